// Bad input to the render layer: a log line, nothing drawn out of bounds, no crash.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/render/graphics.h"
#include "platform/render/material.h"
#include "platform/render/render_texture.h"
#include "render_scene.h"
#include "support/engine_fixture.h"

namespace {

using namespace render;
using rendertest::PixelAt;

// Gives broken or extreme meshes, texture sizes and blits to the render layer and checks the log,
// the draw statistics and the pixels. Meshes are drawn into a viewport set 8 pixels in from each
// edge of a 32x32 target, so a write outside it shows up as a pixel that differs from this colour,
// which must match the clear colour. DrawAndCountOutside clears, draws and stores the statistics;
// Drawn and `last` therefore describe the latest such draw. The perspective tests build their own
// draw lists.
constexpr engine::Color32 BACKGROUND{0, 0, 0, 255};

// The target belongs to the fixture so that a test can go on inspecting the pixels after the
// helper has returned.
class BadInputTest : public testsupport::EngineTest {
protected:
    // Draws `mesh` over a 16x16 target with a guard band of 8 pixels around a 16x16 viewport, and
    // checks that the guard band is untouched.
    FrameBuffer target{32, 32};
    // Returns how many guard pixels changed, so 0 means that nothing leaked.
    int DrawAndCountOutside(const Mesh& mesh, std::optional<RectInt> clip = std::nullopt) {
        target.ClearColor({0, 0, 0, 1});
        Material mat("UI/Default");
        DrawList list;
        list.Reset(&target, {8, 8, 16, 16}, rendertest::PixelView(16, 16));
        list.Add({.mesh = &mesh, .material = &mat, .clip = clip});
        // The list holds the addresses of the mesh and of the local material, so it must be
        // executed before this function returns.
        last = Graphics::Execute(list);
        int outside = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // Both ranges are half-open, 8 to 23, which leaves 1024 - 256 = 768 guard pixels
                // to check.
                const bool inViewport = x >= 8 && x < 24 && y >= 8 && y < 24;
                if (!inViewport && !(PixelAt(target, x, y) == BACKGROUND)) ++outside;
            }
        return outside;
    }
    // Counts viewport pixels that differ from the background; opaque black geometry would count as
    // not drawn.
    int Drawn() const {
        int n = 0;
        for (int y = 8; y < 24; ++y)
            for (int x = 8; x < 24; ++x) n += PixelAt(target, x, y) == BACKGROUND ? 0 : 1;
        return n;
    }
    DrawStats last;
};

TEST_F(BadInputTest, NonFiniteVerticesSkipTheirTrianglesOnly) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        // Takes the place of vertex 3 below. In "nan z" the x and y are good, so z has to be
        // checked as well.
        engine::Vector3 bad;
    } cases[] = {{"nan", {nan, 2, 0}}, {"infinity", {inf, 2, 0}}, {"nan z", {2, 2, nan}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case so that the count of exactly one error below covers this mesh
        // alone.
        log_.clear();
        Mesh mesh(std::string("broken ") + c.name);  // a problem is reported once per mesh
        // The first three vertices form a good triangle and the last three hold the bad one, so
        // one of the two triangles is skipped.
        const engine::Vector3 v[] = {{0, 0, 0}, {8, 0, 0}, {8, 8, 0}, c.bad, {8, 16, 0}, {0, 16, 0}};
        const std::int32_t tri[] = {0, 1, 2, 3, 4, 5};
        mesh.SetVertices(v);
        mesh.SetTriangles(tri);
        EXPECT_EQ(DrawAndCountOutside(mesh), 0);
        EXPECT_GT(Drawn(), 0) << "the good triangle is drawn";
        EXPECT_TRUE(LoggedContains(engine::LogType::Error, "mesh \"broken " + std::string(c.name) +
                                                               "\" has 1 triangle(s) with a vertex that is not a finite number"));
        DrawAndCountOutside(mesh);
        EXPECT_EQ(Logged(engine::LogType::Error).size(), 1u) << "drawn again: not reported again";
    }
}

TEST_F(BadInputTest, IndicesOutsideTheVerticesRefuseTheSubMesh) {
    // With 4 vertices the valid indices are 0 to 3. The cases are one past the end, a negative
    // index, and the largest value, where adding 1 or scaling to a byte offset would overflow 32
    // bits.
    const std::int32_t cases[][3] = {{0, 1, 4}, {0, -1, 2}, {0, 1, std::numeric_limits<std::int32_t>::max()}};
    for (const auto& tri : cases) {
        SCOPED_TRACE(tri[2]);
        Mesh mesh("indexed " + std::to_string(tri[1]) + " " + std::to_string(tri[2]));
        const engine::Vector3 v[] = {{0, 0, 0}, {16, 0, 0}, {16, 16, 0}, {0, 16, 0}};
        // The first triangle is valid, so an empty viewport shows that the whole sub-mesh was
        // refused and not just the bad triangle.
        const std::int32_t indices[] = {0, 1, 2, tri[0], tri[1], tri[2]};
        mesh.SetVertices(v);
        mesh.SetTriangles(indices);
        EXPECT_EQ(DrawAndCountOutside(mesh), 0);
        EXPECT_EQ(Drawn(), 0) << "nothing of a refused sub-mesh is drawn";
        EXPECT_EQ(last.refused, 1);
        EXPECT_TRUE(LoggedContains(engine::LogType::Error, "outside its 4 vertices; not drawn"));
    }
}

TEST_F(BadInputTest, MismatchedStreamsAndMissingSubMeshesAreRefused) {
    Mesh mesh("streams");
    const engine::Vector3 v[] = {{0, 0, 0}, {16, 0, 0}, {16, 16, 0}};
    // One colour for three vertices: reading a colour per vertex would run past the end of this
    // stream.
    const engine::Color32 c[] = {{255, 0, 0, 255}};
    const std::int32_t tri[] = {0, 1, 2};
    mesh.SetVertices(v);
    mesh.SetTriangles(tri);
    mesh.SetColors(c);
    EXPECT_EQ(DrawAndCountOutside(mesh), 0);
    EXPECT_EQ(last.refused, 1);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "whose length differs from its 3 vertices"));
    // No triangles were ever set, so there is not even a first sub-mesh to draw.
    Mesh empty("empty");
    EXPECT_EQ(DrawAndCountOutside(empty), 0);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "mesh \"empty\" has no sub-mesh 0"));
    // Passes two of the three indices; a count that is not a multiple of 3 makes SetTriangles
    // return false.
    EXPECT_FALSE(mesh.SetTriangles(std::span<const std::int32_t>(tri, 2))) << "not whole triangles";
}

TEST_F(BadInputTest, GeometryFarOutsideOrBehindTheViewIsClipped) {
    struct Case {
        const char* name;
        engine::Vector3 a, b, c;
    } cases[] = {
        {"huge", {-1e9f, -1e9f, 0}, {1e9f, -1e9f, 0}, {0, 1e9f, 0}},
        {"far left", {-100, 0, 0}, {-50, 0, 0}, {-60, 16, 0}},
        {"beyond the depth range", {0, 0, 5}, {16, 0, 5}, {0, 16, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh("far");
        const engine::Vector3 v[] = {c.a, c.b, c.c};
        const std::int32_t tri[] = {0, 1, 2};
        mesh.SetVertices(v);
        mesh.SetTriangles(tri);
        EXPECT_EQ(DrawAndCountOutside(mesh), 0);
        // This rectangle spans -100 to 900 on both axes, so it must be narrowed to the viewport
        // and not replace it.
        EXPECT_EQ(DrawAndCountOutside(mesh, RectInt{-100, -100, 1000, 1000}), 0) << "a clip rectangle beyond the target";
    }
}

// Finite but wildly different coordinates seen in perspective: clipping them loses all precision
// and can leave a vertex on or behind the eye. Such triangles must not reach the fixed-point
// conversion (found by the raster fuzzer: fuzz/corpus/raster_mesh/overflowing_clip).
TEST_F(BadInputTest, ClippingExtremeCoordinatesDrawsNothingWrong) {
    const engine::Vector3 v[] = {
        {-1.7616723775863647f, -3.4915082454681396f, 2409796.75f},
        {-2.1011454290964851e-16f, -3.2898407572693774e+34f, -3.027150267170312e+36f},
        {2.2910909979430497e-19f, 2.776028031199156e-21f, -4.780499260337301e-11f},
        {4.940664603719578e+23f, 1.5655189210991598e-24f, 1.2592342522890982e+28f},
        {-1.556704132546235e-21f, 7.535281861135101e-17f, 3.0546149690954234e+29f},
        {-2856260608.0f, 6811776712704.0f, 9809607786496.0f},
        {3.369496903715685e-10f, -1.871952991338555e+25f, -518520000.0f},
        {-1.0084268531329599e-08f, 6.028019554022779e-16f, 10771777978368.0f},
        {0.0f, 0.0f, 7.845645965179734e+26f},
        {-6.557100155679457e-15f, 1.9095514114805742e+29f, 5.440790296220207e+29f},
        {0.0f, 5.220873814572327e+31f, -2.263189905075952e-20f},
        {0.0f, 0.0f, 0.0f}};
    // Ten triangles. Two of them, 5 5 11 and 0 11 11, repeat an index and have no area, and vertex
    // 11 is the origin, where the eye sits and w is 0.
    const std::int32_t tri[] = {5, 5, 11, 5, 9, 7, 9, 7, 1, 1, 4, 7, 11, 10, 1, 0, 11, 11, 4, 10, 9, 10, 7, 4, 11, 6, 10, 5, 0, 7};
    Mesh mesh("extreme");
    mesh.SetVertices(v);
    // Rounds the count down to whole triangles: 30 / 3 * 3 = 30 here, and a list of 31 would also
    // pass 30.
    mesh.SetTriangles(std::span<const std::int32_t>(tri, sizeof tri / sizeof tri[0] / 3 * 3));
    target.ClearColor({0, 0, 0, 1});
    Material mat("UI/Default");
    DrawList list;
    // A perspective matrix is needed to get differing w values, so the fixture's helper with its
    // pixel view does not serve here.
    list.Reset(&target, {8, 8, 16, 16}, engine::Matrix4x4::Perspective(60, 1.2f, 0.1f, 100));
    list.Add({.mesh = &mesh, .material = &mat});
    Graphics::Execute(list);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Only the guard band is checked; what these triangles leave inside the viewport is
            // not specified.
            if (x < 8 || x >= 24 || y < 8 || y >= 24) {
                EXPECT_EQ(PixelAt(target, x, y), BACKGROUND) << x << "," << y;
            }
        }
    }
}

// A floor that passes under and behind the eye: the part behind is clipped at the near plane,
// the part in front draws, and (w <= 0) vertices never reach the screen mapping.
TEST_F(BadInputTest, GeometryCrossingBehindTheEyeIsClippedAtTheNearPlane) {
    Mesh floor("floor behind");
    // The floor lies one unit below the eye and runs from z = 5 behind it to z = -20 in front, so
    // both triangles cross the near plane at z = -0.1.
    const engine::Vector3 v[] = {{-5, -1, 5}, {5, -1, 5}, {5, -1, -20}, {-5, -1, -20}};
    const std::int32_t tri[] = {0, 1, 2, 0, 2, 3};
    floor.SetVertices(v);
    floor.SetTriangles(tri);
    target.ClearColor({0, 0, 0, 1});
    Material mat("UI/Default");
    DrawList list;
    list.Reset(&target, {8, 8, 16, 16}, engine::Matrix4x4::Perspective(90, 1, 0.1f, 100));
    list.Add({.mesh = &floor, .material = &mat});
    const DrawStats stats = Graphics::Execute(list);
    EXPECT_EQ(stats.refused, 0);
    // At 90 degrees, a floor point at distance d lands 8 / d rows below the horizon at row 16. The
    // centre of row 22 is 6.5 rows down, so d is about 1.23, well within the floor.
    EXPECT_EQ(PixelAt(target, 15, 22), (engine::Color32{255, 255, 255, 255})) << "the floor in front, below the horizon";
    EXPECT_EQ(PixelAt(target, 15, 10), BACKGROUND) << "above the horizon";
    int outside = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            outside += (x < 8 || x >= 24 || y < 8 || y >= 24) && !(PixelAt(target, x, y) == BACKGROUND);
    EXPECT_EQ(outside, 0);
    EXPECT_FALSE(LoggedContains(engine::LogType::Error, "floor behind")) << "clipping is not an error";
}

TEST_F(BadInputTest, RenderTextureSizesOutsideTheLimitsAreRefused) {
    struct Case {
        // Covers a zero on each side, negatives and one past the limit. The last case has 2^60
        // pixels, a product that wraps to 0 in 32 bits, so the sides must be checked before they
        // are multiplied.
        int width, height;
    } cases[] = {{0, 16}, {16, 0}, {-1, -1}, {RenderTexture::MAX_SIZE + 1, 4}, {1 << 30, 1 << 30}};
    // Read before the refused calls, so that the comparison after the loop shows up anything they
    // allocated.
    const std::int64_t bytes = RenderTexture::totalBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        log_.clear();
        EXPECT_EQ(RenderTexture::Create(c.width, c.height), nullptr);
        EXPECT_EQ(RenderTexture::GetTemporary(c.width, c.height), nullptr);
        EXPECT_TRUE(LoggedContains(engine::LogType::Error, "refused: each side must be 1 to 8192 pixels"));
    }
    EXPECT_EQ(RenderTexture::totalBytes(), bytes) << "nothing allocated";
    // A refused GetTemporary returns nullptr, and a caller may hand that back, so releasing it
    // must do no harm.
    RenderTexture::ReleaseTemporary(nullptr);
}

TEST_F(BadInputTest, BlitOntoItsOwnSourceAndPassesBeyondTheShaderAreRefused) {
    auto rt = RenderTexture::Create(8, 8);
    // With one texture on both ends, the blit would read pixels it had already overwritten.
    Graphics::Blit(TextureRef(rt), rt);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "Blit: the source is the destination"));
    // A separate destination, so the error below can only come from the pass number and not from
    // the self-blit check.
    auto dest = RenderTexture::Create(8, 8);
    Material mat("UI/Default");
    Graphics::Blit(TextureRef(rt), dest, &mat, 3);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "shader \"UI/Default\" has no pass 3; not drawn"));
}

}  // namespace

// The rasteriser's rules, checked against independent expectations.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/graphics.h"
#include "platform/render/material.h"
#include "platform/render/raster_blend.h"
#include "platform/render/shader_inputs.h"
#include "render_scene.h"
#include "support/engine_fixture.h"

namespace {

using namespace render;
using rendertest::PixelAt;

// Used by the tests that draw whole meshes. The stencil and blend tests further down call their
// functions directly on plain values and need no fixture.
class RasterizerTest : public testsupport::EngineTest {
protected:
    void TearDown() override {
        // Removes the shader registered by the texture coordinate test, so its name is free again
        // for later tests.
        Shader::ResetForTests();
        testsupport::EngineTest::TearDown();
    }
};

// Shared edges are covered exactly once: with additive blending at 1/4 strength a doubly covered
// pixel would read twice as bright.
TEST_F(RasterizerTest, SharedEdgesCoverEachPixelOnce) {
    struct Case {
        const char* name;
        // With 0.5 the vertices and the diagonals run exactly through pixel centres, where two
        // triangles tie for a pixel and the fill rule has to give it to one of them.
        float offset;  // sub-pixel placement of the whole mesh
    } cases[] = {{"on pixel corners", 0}, {"on pixel centres", 0.5f}, {"a third", 0.33f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameBuffer target(24, 24);
        Mesh fan("fan");
        const float o = c.offset;
        // A fan of triangles around a centre point, and a second quad sharing the right edge.
        const engine::Vector3 v[] = {{12 + o, 12 + o, 0}, {2 + o, 2 + o, 0}, {22 + o, 2 + o, 0}, {22 + o, 22 + o, 0},
                                     {2 + o, 22 + o, 0}, {7 + o, 1.5f + o, 0}};
        // Five triangles meet at vertex 0, the centre. Vertex 5 splits the top side and lifts it
        // by half a pixel at x = 7, too little to take in another pixel centre, so the covered
        // count stays that of the plain square.
        const std::int32_t tri[] = {0, 1, 5, 0, 5, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
        fan.SetVertices(v);
        fan.SetTriangles(tri);
        Material add("Harbel/UI/Particles (Additive)");
        // Each covering adds 0.25 * 255 = 63.75, stored as 64. A pixel covered twice would read
        // about 128.
        add.SetColor({1, 1, 1, 0.25f});
        DrawList list;
        list.Reset(&target, target.bounds(), rendertest::PixelView(24, 24));
        list.clear = {true, true, {0, 0, 0, 0}};
        list.Add({.mesh = &fan, .material = &add});
        Graphics::Execute(list);
        int covered = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const int r = PixelAt(target, x, y).r;
                // A single check catches both overlap and partial coverage; gaps inside the square
                // show up in the total below.
                ASSERT_TRUE(r == 0 || r == 64) << x << "," << y << " reads " << r;
                covered += r == 64;
            }
        EXPECT_EQ(covered, 400) << "a 20x20 square has 400 pixel centres";
    }
}

// A shader that shows its texture coordinates: u in red, v in green.
engine::Vector4 ShowUv(const ShaderInputs&, const Fragment& f) { return {f.uv[0].x, f.uv[0].y, 0, 1}; }

TEST_F(RasterizerTest, TextureCoordinatesArePerspectiveCorrect) {
    ASSERT_TRUE(Shader::Register({"Test/ShowUv", {}, {}, {{"", BlendMode::Opaque, ShowUv, 1, -1}}, 2000}));
    Mesh plane("plane");
    // A flat plane from -1 to 1 in x and z. Its coordinates grow evenly with position, u = (x + 1)
    // / 2 and v = (z + 1) / 2, so the expected value at any point is known without the rasteriser.
    const engine::Vector3 v[] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    const engine::Vector2 uv[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::int32_t tri[] = {0, 1, 2, 0, 2, 3};
    plane.SetVertices(v);
    plane.SetUVs(0, uv);
    plane.SetTriangles(tri);
    Material mat("Test/ShowUv");
    FrameBuffer target(128, 128);
    // Turned about the vertical axis too, so depth changes along rows as well as down columns.
    const engine::Matrix4x4 mvp = engine::Matrix4x4::Perspective(70, 1, 0.1f, 20) *
                                  engine::Matrix4x4::TRS({0, 0.8f, 1.2f}, engine::Quaternion::Euler({-35, 0, 0}), {1, 1, 1}).Inverse() *
                                  engine::Matrix4x4::Rotate(engine::Quaternion::Euler({0, 40, 0}));
    DrawList list;
    list.Reset(&target, target.bounds(), mvp);
    // The clear colour has no red or green. The smallest expected value is 0.1 * 255 = 25.5,
    // beyond the tolerance of 6, so a pixel the plane missed fails.
    list.clear = {true, true, {0, 0, 1, 1}};
    list.Add({.mesh = &plane, .material = &mat});
    Graphics::Execute(list);
    // Points of the plane, projected independently: the pixel there must show their coordinates.
    int checked = 0;
    // Five steps each way, 0.1 to 0.9, give 25 sample points that stay clear of the plane's
    // border.
    for (float u = 0.1f; u < 0.95f; u += 0.2f)
        for (float w = 0.1f; w < 0.95f; w += 0.2f) {
            // The inverse of the mapping above: u = 0.1 gives x = -0.8.
            const engine::Vector3 world{-1 + 2 * u, 0, -1 + 2 * w};
            const engine::Vector3 ndc = mvp.MultiplyPoint(world);
            // Maps -1..1 to 0..128. The y axis is flipped because rows count downwards: ndc.y = 1
            // lands on row 0.
            const int px = static_cast<int>((ndc.x * 0.5f + 0.5f) * 128), py = static_cast<int>((0.5f - ndc.y * 0.5f) * 128);
            if (px < 0 || px >= 128 || py < 0 || py >= 128) continue;
            const engine::Color32 c = PixelAt(target, px, py);
            // The sample point lies somewhere within its pixel, not at the centre where the shader
            // ran, so a small difference is allowed. Plain linear interpolation across the screen
            // would ignore the change in depth.
            EXPECT_NEAR(c.r, u * 255, 6) << u << "," << w;
            EXPECT_NEAR(c.g, w * 255, 6) << u << "," << w;
            ++checked;
        }
    // Points outside the target are skipped, so this makes sure that enough of the 25 were really
    // compared.
    EXPECT_GT(checked, 15);
}

TEST(StencilTest, ComparisonsAndOperationsFollowTheirNumbers) {
    struct Case {
        CompareFunction comparison;
        // The reference stands on the left of the comparison: Less with reference 1 and stored 2
        // passes because 1 < 2, and GreaterEqual with the same pair fails.
        std::uint8_t reference, stored;
        bool passes;
    } compares[] = {
        {CompareFunction::Never, 1, 1, false},   {CompareFunction::Less, 1, 2, true},     {CompareFunction::Less, 2, 2, false},
        {CompareFunction::Equal, 3, 3, true},    {CompareFunction::LessEqual, 3, 3, true}, {CompareFunction::Greater, 3, 2, true},
        {CompareFunction::NotEqual, 1, 1, false}, {CompareFunction::NotEqual, 1, 0, true}, {CompareFunction::GreaterEqual, 1, 2, false},
        {CompareFunction::Always, 9, 0, true},   {CompareFunction::Disabled, 9, 0, true},
    };
    for (const Case& c : compares) {
        StencilState s;
        s.comparison = c.comparison;
        s.reference = c.reference;
        EXPECT_EQ(StencilPasses(s, c.stored), c.passes) << static_cast<int>(c.comparison);
    }
    StencilState masked;
    masked.comparison = CompareFunction::Equal;
    masked.reference = 0x13;
    // Both sides are masked: 0x13 and 0xf3 each leave 0x03, so they are equal although the full
    // bytes differ.
    masked.readMask = 0x0f;
    EXPECT_TRUE(StencilPasses(masked, 0xf3)) << "only the read mask's bits compare";

    struct OpCase {
        StencilOp op;
        // The stored values sit at the ends of the range where it matters: at 255 the saturating
        // increment stays and the wrapping one goes to 0, and the decrements mirror this at 0.
        std::uint8_t stored, expected;
    } ops[] = {
        {StencilOp::Keep, 5, 5},         {StencilOp::Zero, 5, 0},          {StencilOp::Replace, 5, 7},
        {StencilOp::IncrementSaturate, 255, 255}, {StencilOp::DecrementSaturate, 0, 0}, {StencilOp::Invert, 0x0f, 0xf0},
        {StencilOp::IncrementWrap, 255, 0}, {StencilOp::DecrementWrap, 0, 255},
    };
    for (const OpCase& c : ops) {
        StencilState s;
        s.comparison = CompareFunction::Always;
        s.passOp = c.op;
        // Only Replace uses the reference, which is why its expected result is 7.
        s.reference = 7;
        EXPECT_EQ(StencilAfterPass(s, c.stored), c.expected) << static_cast<int>(c.op);
    }
    StencilState writeMasked;
    writeMasked.passOp = StencilOp::Replace;
    writeMasked.reference = 0xff;
    // The high half keeps 0x30 and the low half takes 0x0f from the reference, giving 0x3f.
    writeMasked.writeMask = 0x0f;
    EXPECT_EQ(StencilAfterPass(writeMasked, 0x30), 0x3f) << "only the write mask's bits change";
}

TEST(BlendTest, ColorMaskKeepsMaskedChannels) {
    // Four different starting values, so a channel that should be kept cannot be confused with
    // another.
    std::uint8_t px[4] = {10, 20, 30, 40};
    BlendPixel(BlendMode::Opaque, 8 | 1, {1, 1, 1, 1}, px);  // red and alpha only
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 20);
    EXPECT_EQ(px[2], 30);
    EXPECT_EQ(px[3], 255);
    // Starts from the pixel left by the opaque write: red is 255 and green is still 20.
    BlendPixel(BlendMode::Alpha, COLOR_MASK_ALL, {NAN, 2, -1, 0.5f}, px);
    // With NaN taken as 0, only the old red remains at half strength: 127.5, plus 0.5 for
    // rounding, gives 128.
    EXPECT_EQ(px[0], static_cast<std::uint8_t>(255 * 0.5f + 0.5f)) << "NaN reads 0";
    // The clamped source gives 127.5 and the old green gives 10; the last 0.5 rounds.
    EXPECT_EQ(px[1], static_cast<std::uint8_t>(0.5f * 255 + 20 / 255.0f * 0.5f * 255 + 0.5f)) << "2 clamps to 1";
}

}  // namespace

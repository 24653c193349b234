// Scenes rendered by the software rasteriser, compared pixel by pixel with the committed goldens.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "golden_image.h"
#include "platform/render/graphics.h"
#include "platform/render/material.h"
#include "platform/render/material_property_block.h"
#include "platform/engine/engine.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/render/camera.h"
#include "platform/render/render_texture.h"
#include "platform/render/renderer.h"
#include "platform/render/sprite_renderer.h"
#include "render_scene.h"

namespace {

using namespace render;
using rendertest::Checker;
using rendertest::PixelAt;
using rendertest::Quad;

constexpr engine::Color32 WHITE{255, 255, 255, 255};
constexpr engine::Color32 INK{30, 40, 160, 255};

// One row of the table: the name serves both as the golden's file name and as the test's suffix,
// and draw fills a buffer of the given size.
struct Scene {
    const char* name;
    int width, height;
    std::function<void(FrameBuffer&)> draw;
};

DrawList ListFor(FrameBuffer& target, engine::Color background = {0.2f, 0.2f, 0.2f, 1}) {
    DrawList list;
    // The view maps one unit to one pixel, so the meshes of the flat scenes are laid out in pixel
    // coordinates.
    list.Reset(&target, target.bounds(), rendertest::PixelView(target.width(), target.height()));
    list.clear = {true, true, background};
    list.label = "golden";
    return list;
}

void TexturedQuad(FrameBuffer& target) {
    auto quad = Quad(8, 8, 56, 56);
    Material mat("UI/Default");
    mat.SetMainTexture(TextureRef(Checker(8, 4, WHITE, INK), FilterMode::Point));
    DrawList list = ListFor(target);
    // The command refers to the mesh and material by pointer, so these locals have to live until
    // Execute has run.
    list.Add({.mesh = quad.get(), .material = &mat});
    Graphics::Execute(list);
}

void AlphaAndAdditive(FrameBuffer& target) {
    auto red = Quad(6, 6, 40, 40, {255, 0, 0, 128});
    auto green = Quad(24, 24, 58, 58, {0, 255, 0, 255});
    auto blue = Quad(16, 30, 48, 50, {0, 0, 255, 100});
    Material alpha("UI/Default");
    Material additive("Harbel/UI/Particles (Additive)");
    // The quad itself is opaque green; the half strength comes from the material's alpha.
    additive.SetColor({1, 1, 1, 0.5f});
    DrawList list = ListFor(target);
    // The overlaps depend on this order, since each quad blends with what is already there. Pixel
    // (10, 10) is covered by red alone and (56, 56) by green alone, which is where the fact test
    // takes its samples.
    list.Add({.mesh = red.get(), .material = &alpha});
    list.Add({.mesh = green.get(), .material = &additive});
    list.Add({.mesh = blue.get(), .material = &alpha});
    Graphics::Execute(list);
}

// A diamond writes 1 into the stencil (no colour); a checker shows only where it is 1, a bar
// only where it is not (the cut-out comparison "not equal", 6).
void StencilMask(FrameBuffer& target) {
    auto diamond = std::make_unique<Mesh>("diamond");
    const engine::Vector3 v[] = {{32, 4, 0}, {60, 32, 0}, {32, 60, 0}, {4, 32, 0}};
    const std::int32_t tri[] = {0, 1, 2, 0, 2, 3};
    diamond->SetVertices(v);
    diamond->SetTriangles(tri);
    Material mask("UI/Default");
    mask.SetFloat("_StencilComp", 8);
    mask.SetFloat("_StencilOp", 2);
    mask.SetFloat("_Stencil", 1);
    mask.SetFloat("_ColorMask", 0);
    Material inside("UI/Default");
    inside.SetMainTexture(TextureRef(Checker(8, 2, WHITE, INK), FilterMode::Point));
    inside.SetFloat("_StencilComp", 3);
    inside.SetFloat("_Stencil", 1);
    Material outside("UI/Default");
    outside.SetColor({1, 0.6f, 0, 1});
    outside.SetFloat("_StencilComp", 6);
    outside.SetFloat("_Stencil", 1);
    // This quad covers the whole target, so the outline of the checker comes from the stencil and
    // not from the mesh. The bar takes rows 26 to 37, across the widest part of the diamond, and
    // sticks out on both sides.
    auto full = Quad(0, 0, 64, 64);
    auto bar = Quad(0, 26, 64, 38);
    DrawList list = ListFor(target);
    // The mask must come first: the two draws after it test the stencil values it leaves behind.
    list.Add({.mesh = diamond.get(), .material = &mask});
    list.Add({.mesh = full.get(), .material = &inside});
    list.Add({.mesh = bar.get(), .material = &outside});
    Graphics::Execute(list);
}

void ClippedRect(FrameBuffer& target) {
    auto quad = Quad(4, 4, 60, 60, {255, 200, 0, 255});
    auto behind = Quad(0, 0, 64, 64, {40, 90, 40, 255});
    Material mat("UI/Default");
    DrawList list = ListFor(target);
    // The mesh fills the target, but the clip keeps rows 0 to 15.
    list.Add({.mesh = behind.get(), .material = &mat, .clip = RectInt{0, 0, 64, 16}});
    // The rectangle is x, y, width, height, so it keeps columns 20 to 49 and rows 10 to 50. The
    // quad is larger on all sides, which makes each visible edge an edge of the clip. In rows 10
    // to 15 it covers the green drawn before it.
    list.Add({.mesh = quad.get(), .material = &mat, .clip = RectInt{20, 10, 30, 41}});
    Graphics::Execute(list);
}

// A gradient drawn into a render texture, then blitted through the shock-wave shader.
void RenderTextureThroughMaterial(FrameBuffer& target) {
    auto rt = RenderTexture::Create(64, 64);
    ASSERT_TRUE(rt);
    auto quad = Quad(0, 0, 64, 64);
    Material grad("UI/Default");
    grad.SetMainTexture(TextureRef(rendertest::Gradient(16, 16)));
    auto checker = Quad(16, 16, 48, 48);
    Material tiles("UI/Default");
    tiles.SetMainTexture(TextureRef(Checker(8, 2, WHITE, INK), FilterMode::Point));
    tiles.SetMainTextureScale({2, 2});
    // This list draws into the render texture and not into target. It has to be executed before
    // the blit, which reads the finished pixels.
    DrawList list = ListFor(rt->buffer());
    list.Add({.mesh = quad.get(), .material = &grad});
    list.Add({.mesh = checker.get(), .material = &tiles});
    Graphics::Execute(list);

    auto dest = RenderTexture::Create(target.width(), target.height());
    Material boom("Hidden/Custom/boom");
    boom.SetVector("_startPos", {0.4f, 0.6f, 0, 0});
    boom.SetFloat("_curWaveDis", 0.3f);
    Graphics::Blit(TextureRef(rt), dest, &boom, 0);
    // The destination has the size of the target, so its pixels can replace the target's buffer as
    // a whole.
    target.color() = dest->ReadPixels();
}

// A checker floor seen in perspective: texture coordinates must stay straight lines.
void PerspectiveQuad(FrameBuffer& target) {
    auto plane = std::make_unique<Mesh>("floor");
    const engine::Vector3 v[] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    const engine::Vector2 uv[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::int32_t tri[] = {0, 1, 2, 0, 2, 3};
    plane->SetVertices(v);
    plane->SetUVs(0, uv);
    plane->SetTriangles(tri);
    Material mat("Unlit/Texture");
    mat.SetMainTexture(TextureRef(Checker(64, 8, WHITE, INK), FilterMode::Bilinear));
    const engine::Matrix4x4 proj = engine::Matrix4x4::Perspective(60, 1, 0.1f, 10);
    // A view matrix is the inverse of the camera's pose: here the camera stands 0.6 up and 1.6
    // along z, pitched by 20 degrees.
    const engine::Matrix4x4 view =
        engine::Matrix4x4::TRS({0, 0.6f, 1.6f}, engine::Quaternion::Euler({-20, 0, 0}), {1, 1, 1}).Inverse();
    DrawList list;
    list.Reset(&target, target.bounds(), proj * view);
    list.clear = {true, true, {0.5f, 0.7f, 0.9f, 1}};
    // Turning the floor by 30 degrees makes the tile lines run at a slant. Interpolating texture
    // coordinates without regard to depth would show as a kink along the diagonal shared by the
    // two triangles.
    list.Add({.mesh = plane.get(), .material = &mat,
              .localToWorld = engine::Matrix4x4::TRS({0, 0, -1}, engine::Quaternion::Euler({0, 30, 0}), {1, 1, 1})});
    Graphics::Execute(list);
}

// A camera in a running engine: sprites in sorting order over a tinted mesh, seen through an
// orthographic camera into a render texture.
void CameraWithSprites(FrameBuffer& target) {
    // The engine must exist before scene objects are created. As a local it ends with this
    // function, so the scene leaves no objects for the next one.
    engine::Engine engine;
    auto rt = RenderTexture::Create(target.width(), target.height());
    auto* camGo = engine::SceneObject::Create("camera");
    camGo->node().SetPosition({0, 0, -10});
    auto* camera = camGo->AddComponent<Camera>();
    camera->orthographic = true;
    camera->orthographicSize = 0.32f;  // 64 pixels show 0.64 units: one sprite pixel is one pixel
    camera->backgroundColor = {0.1f, 0.1f, 0.15f, 1};
    camera->SetTargetTexture(rt);
    auto sprite = std::make_shared<content::Sprite>(Checker(16, 4, WHITE, INK), engine::Rect{0, 0, 16, 16}, engine::Vector2{0.5f, 0.5f});
    for (int i = 0; i < 3; ++i) {
        auto* go = engine::SceneObject::Create("sprite");
        // The steps are 10 pixels across and 8 up, while a 16-pixel sprite scaled by 1.5 is 24
        // pixels wide. Neighbours therefore overlap, and the sorting order shows in the picture.
        go->node().SetPosition({-0.12f + 0.1f * i, -0.08f + 0.08f * i, 0});
        go->node().SetLocalScale({1.5f, 1.5f, 1});
        auto* r = go->AddComponent<SpriteRenderer>();
        r->SetSprite(sprite);
        r->color = i == 1 ? engine::Color{1, 0.6f, 0.6f, 0.8f} : engine::Color{1, 1, 1, 1};
        r->SetSortingOrder(2 - i);  // the first drawn last
        r->flipX = i == 2;
    }
    auto* meshGo = engine::SceneObject::Create("band");
    meshGo->AddComponent<MeshFilter>()->SetSharedMesh(std::shared_ptr<Mesh>(Quad(-0.3f, -0.05f, 0.3f, 0.05f, {0, 200, 255, 160}).release()));
    auto band = std::make_shared<Material>("UI/Default");
    auto* bandRenderer = meshGo->AddComponent<MeshRenderer>();
    bandRenderer->SetSharedMaterial(band);
    // Order 5 is above the sprites' 0 to 2, so the band is drawn after them, and its alpha of 160
    // lets them show through.
    bandRenderer->SetSortingOrder(5);
    // One frame is enough for the camera to fill its target, which is read back while the engine
    // is still alive.
    engine.RunFrame(0.016f);
    target.color() = rt->ReadPixels();
}

// A new row needs a golden with the same name and size. Names may hold letters, digits and
// underscores and must be unique, because they become test names.
const Scene SCENES[] = {
    {"camera_sprites", 64, 64, CameraWithSprites},
    {"textured_quad", 64, 64, TexturedQuad},
    {"alpha_additive", 64, 64, AlphaAndAdditive},
    {"stencil_mask", 64, 64, StencilMask},
    {"clipped_rect", 64, 64, ClippedRect},
    {"render_texture_blit", 64, 64, RenderTextureThroughMaterial},
    {"perspective_quad", 96, 72, PerspectiveQuad},
};

// GoogleTest finds this function by argument type and uses it to print the parameter; without it,
// a failure would show the struct as raw bytes.
void PrintTo(const Scene& scene, std::ostream* os) { *os << scene.name; }

class GoldenScenes : public ::testing::TestWithParam<Scene> {};

TEST_P(GoldenScenes, MatchesGoldenImage) {
    const Scene& scene = GetParam();
    FrameBuffer target(scene.width, scene.height);
    scene.draw(target);
    // Comparing with an empty string makes GoogleTest print the description of the difference when
    // the images don't match.
    EXPECT_EQ(rendertest::MatchGolden(scene.name, scene.width, scene.height, target.color()), "");
}

INSTANTIATE_TEST_SUITE_P(Rasterizer, GoldenScenes, ::testing::ValuesIn(SCENES),
                         [](const auto& info) { return std::string(info.param.name); });

// The goldens themselves hold what the scenes are about (a golden regenerated from a broken
// rasteriser would otherwise pass).
TEST(GoldenSceneFacts, StencilLimitsDrawingToTheMask) {
    FrameBuffer target(64, 64);
    StencilMask(target);
    EXPECT_EQ(PixelAt(target, 1, 1), (engine::Color32{51, 51, 51, 255})) << "outside the diamond, above the bar: background";
    // A point is inside the diamond when |x - 32| + |y - 32| is below 28. Here the sum is 12, and
    // row 20 lies above the bar.
    const engine::Color32 centre = PixelAt(target, 32, 20);
    EXPECT_TRUE(centre == WHITE || centre == INK) << "inside the diamond: the checker";
    // The sum is 30 + 2 = 32, so this point is outside the diamond but within the bar's rows. The
    // orange is 1, 0.6, 0 times 255.
    EXPECT_EQ(PixelAt(target, 2, 30), (engine::Color32{255, 153, 0, 255})) << "the bar outside the diamond";
    // This point is in the bar's rows and inside the diamond, so it would be orange if the stencil
    // test were ignored.
    EXPECT_NE(PixelAt(target, 32, 30), (engine::Color32{255, 153, 0, 255})) << "the bar is cut out inside the diamond";
}

TEST(GoldenSceneFacts, ClipRectBoundsEveryPixel) {
    FrameBuffer target(64, 64);
    ClippedRect(target);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const engine::Color32 p = PixelAt(target, x, y);
            const bool inQuadClip = x >= 20 && x < 50 && y >= 10 && y < 51;
            const bool inBehindClip = y < 16;
            // The check goes one way: a pixel of this exact colour must lie in the clip. Pixels
            // missing inside the clip are left to the golden comparison.
            if (p == (engine::Color32{255, 200, 0, 255})) {
                EXPECT_TRUE(inQuadClip) << x << "," << y;
            }
            if (p == (engine::Color32{40, 90, 40, 255})) {
                // Green inside the quad's clip would mean that the later, opaque quad didn't cover
                // it.
                EXPECT_TRUE(inBehindClip && !inQuadClip) << x << "," << y;
            }
        }
}

TEST(GoldenSceneFacts, AlphaAndAdditiveBlendAsDocumented) {
    FrameBuffer target(64, 64);
    AlphaAndAdditive(target);
    // Red at alpha 128/255 over 51: 255 * a + 51 * (1 - a).
    const float a = 128.0f / 255.0f;
    // In numbers, 128 + 51 * 127 / 255 = 153.4, which gives 153 for red, and the other channels
    // keep 25.4, which gives 25. Adding 0.5 before the cast rounds to the nearest value.
    const auto r = static_cast<std::uint8_t>(255 * a + 51 * (1 - a) + 0.5f);
    EXPECT_EQ(PixelAt(target, 10, 10), (engine::Color32{r, static_cast<std::uint8_t>(51 * (1 - a) + 0.5f),
                                                        static_cast<std::uint8_t>(51 * (1 - a) + 0.5f), 255}));
    // Green added at half strength on the background: 51 + 255 * 0.5.
    EXPECT_EQ(PixelAt(target, 56, 56).g, 179);
    // The added colour has no red, so the background's 51 stays. For green, 51 + 127.5 = 178.5
    // rounds up to 179.
    EXPECT_EQ(PixelAt(target, 56, 56).r, 51);
}

}  // namespace

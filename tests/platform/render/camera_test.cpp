// Cameras and renderers in a running engine: what is drawn where, in which order, and what the
// frame counters say.
#include <gtest/gtest.h>

#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/render_stats.h"
#include "platform/render/render_texture.h"
#include "platform/render/renderer.h"
#include "platform/render/sorting_layer.h"
#include "platform/render/sprite_renderer.h"
#include "render_scene.h"
#include "support/engine_fixture.h"

namespace {

using namespace render;
using rendertest::PixelAt;

// Each test starts with a 32x32 render target and an orthographic main camera that looks at the
// origin from z = -10. The tests add objects, advance the engine with Frames and read pixels back
// with At, which takes world units.
class CameraTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        testsupport::EngineTest::SetUp();
        // The counters are static, so frames from earlier tests would otherwise still show in
        // them.
        RenderStats::ResetForTests();
        target = RenderTexture::Create(32, 32);
        auto* go = engine::SceneObject::Create("Main Camera");
        // The tag is what Camera::main() goes by; the first test expects to get this camera from
        // it.
        go->SetTag("MainCamera");
        go->node().SetPosition({0, 0, -10});
        camera = go->AddComponent<Camera>();
        camera->orthographic = true;
        camera->orthographicSize = 16;  // one unit per pixel on a 32x32 target
        camera->backgroundColor = {0, 0, 0, 1};
        camera->SetTargetTexture(target);
    }
    void TearDown() override {
        // Sorting layers are shared by the whole process. Without the reset, the layer "Front"
        // that one test adds would still be there for the next.
        SortingLayer::ResetForTests();
        testsupport::EngineTest::TearDown();
    }
    // A coloured square of `size` units centred at (x, y) in front of the camera.
    MeshRenderer* Square(const char* name, float x, float y, float size, engine::Color color) {
        auto* go = engine::SceneObject::Create(name);
        go->node().SetPosition({x, y, 0});
        // The mesh filter shares ownership of its mesh, so the quad is released from its first
        // owner and wrapped in a shared_ptr at once.
        auto mesh = std::shared_ptr<Mesh>(rendertest::Quad(-size / 2, -size / 2, size / 2, size / 2).release());
        go->AddComponent<MeshFilter>()->SetSharedMesh(mesh);
        auto* r = go->AddComponent<MeshRenderer>();
        auto mat = std::make_shared<Material>("Unlit/Color");
        mat->SetColor(color);
        r->SetSharedMaterial(mat);
        return r;
    }
    // World (x, y) to the pixel of the 32x32 target (y up in the world, rows down).
    engine::Color32 At(int x, int y) { return PixelAt(target->buffer(), 16 + x, 15 - y); }

    std::shared_ptr<RenderTexture> target;
    Camera* camera = nullptr;
};

constexpr engine::Color32 RED{255, 0, 0, 255}, BLUE{0, 0, 255, 255}, BLACK{0, 0, 0, 255};

TEST_F(CameraTest, RendersRenderersIntoItsTargetEveryFrame) {
    Square("red", 0, 0, 8, {1, 0, 0, 1});
    Frames(1);
    // At(0, 0) reads column 16, row 15, and At(10, 10) reads column 26, row 5. The square reaches
    // from -4 to 4, so the second point lies outside it.
    EXPECT_EQ(At(0, 0), RED);
    EXPECT_EQ(At(10, 10), BLACK) << "cleared to the background";
    EXPECT_EQ(Camera::main(), camera);
    // Viewport coordinates run from 0 to 1 across the picture: x = 0 gives 0.5, and y = 16, the
    // top edge, gives 0.5 + 16 / 32 = 1. The z value is the distance from the camera, 0 - (-10) =
    // 10.
    EXPECT_NEAR(camera->WorldToViewportPoint({0, 0, 0}).x, 0.5f, 1e-6f);
    EXPECT_NEAR(camera->WorldToViewportPoint({16, 16, 0}).y, 1.0f, 1e-6f);
    EXPECT_NEAR(camera->WorldToViewportPoint({0, 0, 0}).z, 10.0f, 1e-4f);
    // The way back: (0.75 - 0.5) * 32 = 8, (0.25 - 0.5) * 32 = -8, and a distance of 10 from z =
    // -10 is z = 0.
    const engine::Vector3 back = camera->ViewportToWorldPoint({0.75f, 0.25f, 10});
    EXPECT_NEAR(back.x, 8, 1e-3f);
    EXPECT_NEAR(back.y, -8, 1e-3f);
    EXPECT_NEAR(back.z, 0, 1e-3f);
}

TEST_F(CameraTest, CullingMaskLeavesOutOtherLayers) {
    MeshRenderer* r = Square("red", 0, 0, 8, {1, 0, 0, 1});
    r->sceneObject().SetLayer(5);
    // The mask has one bit per layer. First the bit of layer 5 is the one missing, then it is the
    // one set, so the same object disappears and comes back.
    camera->cullingMask = ~(1 << 5);
    Frames(1);
    EXPECT_EQ(At(0, 0), BLACK);
    camera->cullingMask = 1 << 5;
    Frames(1);
    EXPECT_EQ(At(0, 0), RED);
}

TEST_F(CameraTest, SortingLayerAndOrderDecideWhatIsOnTop) {
    MeshRenderer* red = Square("red", 0, 0, 8, {1, 0, 0, 1});
    // Red covers x from -4 to 4 and blue from -2 to 6, so the pixel at x = 1 lies in both and
    // shows which was drawn last.
    MeshRenderer* blue = Square("blue", 2, 0, 8, {0, 0, 1, 1});
    Frames(1);
    EXPECT_EQ(At(1, 0), BLUE) << "same order: the later renderer draws last";
    red->SetSortingOrder(1);
    Frames(1);
    EXPECT_EQ(At(1, 0), RED);
    // Red keeps its higher order of 1 here, so blue can win only if the layer is compared before
    // the order.
    const int front = SortingLayer::Add("Front");
    blue->SetSortingLayerName("Front");
    EXPECT_EQ(blue->sortingLayerID(), front);
    Frames(1);
    EXPECT_EQ(At(1, 0), BLUE) << "a later sorting layer wins over any order";
}

TEST_F(CameraTest, CamerasRenderInDepthOrderWithTheirEvents) {
    Square("red", 0, 0, 8, {1, 0, 0, 1});
    auto* go = engine::SceneObject::Create("Overlay");
    go->node().SetPosition({0, 0, -10});
    auto* overlay = go->AddComponent<Camera>();
    overlay->orthographic = true;
    overlay->orthographicSize = 16;
    // With nothing cleared and an empty culling mask, the overlay leaves the shared target as it
    // is and adds just its events.
    overlay->clearFlags = CameraClearFlags::Nothing;
    overlay->cullingMask = 0;
    overlay->SetTargetTexture(target);
    // The overlay was created second, so running in order of creation would put its events last.
    // The lower depth must move them to the front.
    overlay->depth = -1;  // would clear nothing anyway, but must run first
    std::vector<std::string> order;
    // The listeners capture the local vector by reference, so they have to be removed before the
    // test returns.
    const int pre = Camera::AddPreRenderListener([&](Camera& c) { order.push_back("pre " + c.sceneObject().name()); });
    const int post = Camera::AddPostRenderListener([&](Camera& c) { order.push_back("post " + c.sceneObject().name()); });
    Frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"pre Overlay", "post Overlay", "pre Main Camera", "post Main Camera"}));
    Camera::RemoveListener(pre);
    Camera::RemoveListener(post);
    // The vector must stay at the four entries of the first frame, which shows that both removals
    // worked.
    Frames(1);
    EXPECT_EQ(order.size(), 4u);
}

TEST_F(CameraTest, FrameCountersCountWhatWasDrawn) {
    Square("red", 0, 0, 8, {1, 0, 0, 1});
    Square("blue", 4, 4, 8, {0, 0, 1, 1});
    // Two frames are run but the counters must describe one: two squares are two batches of two
    // triangles each. Counts added up over both frames would give 4 batches and 8 triangles.
    Frames(1);
    Frames(1);
    const FrameCounters last = RenderStats::lastFrame();
    EXPECT_EQ(last.cameras, 1);
    EXPECT_EQ(last.batches, 2);
    EXPECT_EQ(last.triangles, 4);
    EXPECT_GT(last.cameraRenderNanoseconds, 0);
}

TEST_F(CameraTest, MaterialGivesTheRendererItsOwnCopy) {
    MeshRenderer* red = Square("red", 0, 0, 8, {1, 0, 0, 1});
    MeshRenderer* other = Square("other", 8, 8, 4, {1, 0, 0, 1});
    // From here both renderers use the same material object, so a change made through one of them
    // would show on the other unless it has its own copy.
    other->SetSharedMaterial(red->sharedMaterial());
    const int before = Material::liveCount();
    // The first call to material() clones the shared material and keeps the clone in the renderer,
    // hence one more live material. Later calls return that clone.
    auto own = red->material();
    EXPECT_EQ(Material::liveCount(), before + 1);
    EXPECT_NE(own, other->sharedMaterial());
    EXPECT_EQ(red->material(), own) << "made once";
    own->SetColor({0, 0, 1, 1});
    Frames(1);
    EXPECT_EQ(At(0, 0), BLUE);
    EXPECT_EQ(At(8, 8), RED) << "the shared material is untouched";
    MaterialPropertyBlock block;
    block.SetColor("_Color", {0, 1, 0, 1});
    other->SetPropertyBlock(block);
    Frames(1);
    EXPECT_EQ(At(8, 8), (engine::Color32{0, 255, 0, 255})) << "the renderer's block overrides its material";
    // A block for material slot 0 is used for that slot instead of the renderer-wide one.
    MaterialPropertyBlock slot;
    slot.SetColor("_Color", {0, 0, 1, 1});
    other->SetPropertyBlock(slot, 0);
    Frames(1);
    EXPECT_EQ(At(8, 8), BLUE);
    MaterialPropertyBlock read;
    other->GetPropertyBlock(read, 0);
    EXPECT_TRUE(read.HasColor("_Color"));
    other->SetPropertyBlock(MaterialPropertyBlock{}, 0);
    Frames(1);
    EXPECT_EQ(At(8, 8), (engine::Color32{0, 255, 0, 255})) << "an empty slot block removes the override";
    // New shared materials: the next material() copies them instead of handing out the shared one.
    auto shared = other->sharedMaterial();
    // Setting shared materials also drops the clone the renderer had made. Were it kept,
    // material() would still return the old blue one under its old name.
    red->SetSharedMaterials({shared});
    EXPECT_NE(red->material(), shared);
    EXPECT_EQ(red->material()->name(), shared->name() + " (Instance)");
}

TEST_F(CameraTest, ARendererWithoutMaterialsShowsTheErrorShader) {
    MeshRenderer* r = Square("plain", 0, 0, 8, {1, 0, 0, 1});
    r->SetSharedMaterials({});
    Frames(1);
    // Magenta is what the error shader paints. The renderer is still drawn, so a lost material is
    // easy to see.
    EXPECT_EQ(At(0, 0), (engine::Color32{255, 0, 255, 255}));
}

TEST_F(CameraTest, SpriteRenderersDrawTheirSpriteAtItsPivotTintedAndMirrored) {
    // An 8x4 texture, red on the left, blue on the right; 100 sprite pixels per unit, scaled by
    // 100 so one sprite pixel is one target pixel.
    std::vector<std::uint8_t> px(8 * 4 * 4);
    // The index counts pixels row by row, 8 to a row, so i % 8 is the column. Pixel 10 is column 2
    // of row 1: it is red, and its four bytes start at 40.
    for (int i = 0; i < 32; ++i) {
        const bool left = i % 8 < 4;
        px[static_cast<std::size_t>(i) * 4] = left ? 255 : 0;
        px[static_cast<std::size_t>(i) * 4 + 2] = left ? 0 : 255;
        px[static_cast<std::size_t>(i) * 4 + 3] = 255;
    }
    auto texture = std::make_shared<content::Texture2D>(8, 4, std::move(px));
    auto* go = engine::SceneObject::Create("sprite");
    go->node().SetLocalScale({100, 100, 1});
    auto* r = go->AddComponent<SpriteRenderer>();
    EXPECT_EQ(r->sharedMaterial()->shader()->name(), "Sprites/Default");
    r->SetSprite(std::make_shared<content::Sprite>(texture, engine::Rect{0, 0, 8, 4}, engine::Vector2{0, 0}));
    Frames(1);
    // With the pivot at a corner, the sprite covers x from 0 to 8 and y from 0 to 4: red up to x =
    // 4 and blue after that.
    EXPECT_EQ(At(1, 1), RED) << "the pivot at the bottom-left corner puts the sprite right of and above the origin";
    EXPECT_EQ(At(6, 1), BLUE);
    EXPECT_EQ(At(-2, 1), BLACK);
    // Mirroring about the pivot moves the sprite to x from -8 to 0, with the red half next to the
    // pivot. The tint halves red, 255 * 0.5 = 127.5, rounded to 128, and leaves blue unchanged.
    r->flipX = true;
    r->color = {0.5f, 1, 1, 1};
    Frames(1);
    EXPECT_EQ(At(-2, 1), (engine::Color32{128, 0, 0, 255})) << "mirrored about the pivot, tinted";
    EXPECT_EQ(At(-7, 1), BLUE);
    EXPECT_EQ(At(1, 1), BLACK);
}

// What a GPU back-end would receive: the draw list, not pixels.
class RecordingBackend final : public RenderBackend {
public:
    // The pointers are noted as identities to compare with and aren't followed after Execute has
    // returned.
    struct Seen {
        const Mesh* mesh;
        const Material* material;
        bool hasBlock;
    };
    void Execute(const DrawList& list, DrawStats& stats) override {
        ++lists;
        viewport = list.viewport;
        for (const DrawCommand& c : list.commands()) seen.push_back({c.mesh, c.material, c.block != nullptr});
        // A back-end reports its own work by adding to the stats it is handed, so each call
        // increases the count and doesn't replace it.
        stats.batches += static_cast<int>(list.commands().size());
    }
    int lists = 0;
    RectInt viewport;
    std::vector<Seen> seen;
};

TEST_F(CameraTest, AnotherBackEndReceivesTheDrawListInsteadOfPixels) {
    MeshRenderer* red = Square("red", 0, 0, 8, {1, 0, 0, 1});
    MaterialPropertyBlock block;
    block.SetColor("_Color", {0, 1, 0, 1});
    red->SetPropertyBlock(block);
    auto backend = std::make_unique<RecordingBackend>();
    // Install takes ownership of the back-end, so the plain pointer must be taken before the move.
    RecordingBackend* recorder = backend.get();
    RenderBackend::Install(std::move(backend));
    camera->rect = {0.5f, 0, 0.5f, 1};
    Frames(1);
    const std::vector<RecordingBackend::Seen> seen = recorder->seen;  // the recorder goes with the next install
    const RectInt viewport = recorder->viewport;
    // The recorder is replaced before any assertion. ASSERT_EQ returns from the test on failure,
    // and a recorder left installed would keep later tests from drawing pixels.
    RenderBackend::Install(nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].material, red->sharedMaterial().get());
    EXPECT_TRUE(seen[0].hasBlock);
    EXPECT_EQ(viewport, (RectInt{16, 0, 16, 32})) << "the right half, in target pixels";
    // Even alpha is 0, although the camera's background is opaque: clearing is part of the draw
    // list too, so the target was never touched.
    EXPECT_EQ(At(0, 0), (engine::Color32{0, 0, 0, 0})) << "the rasteriser drew nothing";
}

TEST_F(CameraTest, PerspectiveViewportAndClearFlags) {
    Square("red", 0, 0, 4, {1, 0, 0, 1});
    camera->orthographic = false;
    camera->fieldOfView = 90;  // at distance 10 the view is 20 units high: 4 units are 6.4 pixels
    Frames(1);
    EXPECT_EQ(At(0, 0), RED);
    // The square is 6.4 pixels wide, 3.2 to each side of the centre, so x = 5 is outside it.
    EXPECT_EQ(At(5, 0), BLACK);
    // Half of 90 degrees is 45, so at distance 10 the view reaches 10 units to the right, which is
    // viewport x = 1.
    EXPECT_NEAR(camera->WorldToViewportPoint({10, 0, 0}).x, 1.0f, 1e-5f);
    // Nothing: the previous picture stays; a half-width viewport only clears and draws its half.
    camera->clearFlags = CameraClearFlags::Nothing;
    // The left half is columns 0 to 15. At(1, 0) reads column 17, which this viewport doesn't
    // reach, so the red from the frame before must remain.
    camera->rect = {0, 0, 0.5f, 1};
    Frames(1);
    EXPECT_EQ(At(1, 0), RED) << "not cleared, and outside the new viewport";
    camera->clearFlags = CameraClearFlags::SolidColor;
    camera->backgroundColor = {0, 0, 1, 1};
    Frames(1);
    EXPECT_EQ(At(-10, 10), BLUE) << "the left half is cleared";
    EXPECT_EQ(At(10, 10), BLACK) << "the right half is left as it was";
}

}  // namespace

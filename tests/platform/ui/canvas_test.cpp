// Canvases drawing: batching by material, texture and clip; rebatching only when something
// changed; sorting order; overlay placement at the scale factor; camera-mode canvases in their
// camera's picture.
#include <gtest/gtest.h>

#include "platform/content/assets.h"
#include "platform/engine/device.h"
#include "platform/engine/node.h"
#include "platform/engine/time.h"
#include "platform/render/camera.h"
#include "platform/render/graphics.h"
#include "platform/render/material.h"
#include "platform/render/render_stats.h"
#include "platform/render/render_texture.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_batcher.h"
#include "platform/ui/canvas_scaler.h"
#include "platform/ui/image.h"
#include "platform/ui/raw_image.h"
#include "ui_fixture.h"
#include "ui_gallery.h"

namespace {

using ui::Canvas;
using ui::Image;

// Draws small canvases and checks both the picture and the work done for it. A test builds
// canvases and graphics, runs frames, then reads screen or render texture pixels together with
// counters for batches, rebuilds and mesh fills. Graphics are placed from the canvas centre with y
// upward, while pixel rows count from the top, so on a 64-pixel screen position (-20, 20) is pixel
// (12, 12). Counters are compared before and after a change, so the frames between the steps
// matter.
engine::Color32 Pixel(int x, int yFromTop) {
    const std::uint8_t* p = render::Screen::buffer().pixel(x, yFromTop);
    return {p[0], p[1], p[2], p[3]};
}

class CanvasTest : public uitest::UiTest {
protected:
    // Without a sprite the image draws as a plain rectangle in its colour.
    Image* AddImage(engine::SceneObject* parent, engine::Vector2 size, engine::Vector2 pos, engine::Color color,
                    std::shared_ptr<const content::Sprite> sprite = nullptr) {
        auto* img = MakeRect("img", parent, size, pos)->AddComponent<Image>();
        img->SetColor(color);
        img->SetSprite(std::move(sprite));
        return img;
    }
};

TEST_F(CanvasTest, GraphicsSharingMaterialAndTextureMergeIntoOneBatch) {
    Canvas* canvas = MakeCanvas();
    auto framed = uitest::FramedSprite();
    std::vector<Image*> images;
    // Centres at x -20, -10, 0 and 10 leave 2-pixel gaps between the 8-pixel squares.
    for (int i = 0; i < 4; ++i) images.push_back(AddImage(&canvas->sceneObject(), {8, 8}, {-20.0f + 10 * i, 0}, {1, 1, 1, 1}));
    Frames(1);
    EXPECT_EQ(canvas->batcher().batchCount(), 1);
    // The baseline: the idle frames must add nothing to it, and each of the two later changes adds
    // one.
    const int rebuilds = canvas->batcher().rebuildCountForTests();

    Frames(3);  // nothing changed
    EXPECT_EQ(canvas->batcher().rebuildCountForTests(), rebuilds);

    images[1]->SetSprite(framed);  // another texture splits the run: white | framed | white
    Frames(1);
    // Drawing order is kept even though the squares do not overlap: image 0, then the framed one,
    // then images 2 and 3 together. Image 0 is not merged with the other white ones across the
    // framed sprite.
    EXPECT_EQ(canvas->batcher().batchCount(), 3);
    EXPECT_EQ(images[1]->depth(), 1);

    images[2]->SetColor({1, 0, 0, 1});
    Frames(1);
    EXPECT_EQ(canvas->batcher().rebuildCountForTests(), rebuilds + 2);
    // A rebatch does not refill every mesh. Image 0 was filled once at the start, and image 2 a
    // second time for its new colour.
    EXPECT_EQ(images[0]->populateCountForTests(), 1);
    EXPECT_EQ(images[2]->populateCountForTests(), 2);
    // Red where image 2 sits (x 32..40 around the screen's centre + 0), white at image 0.
    EXPECT_EQ(Pixel(32 + 0, 32), (engine::Color32{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(32 - 20, 32), (engine::Color32{255, 255, 255, 255}));
}

TEST_F(CanvasTest, MovingAGraphicRebatchesWithoutRebuildingIt) {
    Canvas* canvas = MakeCanvas();
    Image* img = AddImage(&canvas->sceneObject(), {4, 4}, {0, 0}, {0, 1, 0, 1});
    Frames(1);
    EXPECT_EQ(Pixel(32, 32), (engine::Color32{0, 255, 0, 255}));
    img->rectTransform()->SetAnchoredPosition({-20, 20});
    Frames(1);
    EXPECT_EQ(Pixel(32, 32), (engine::Color32{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(12, 12), (engine::Color32{0, 255, 0, 255}));
    // A move changes only where the mesh is placed, so the batch is rebuilt from the mesh already
    // filled.
    EXPECT_EQ(img->populateCountForTests(), 1);
}

TEST_F(CanvasTest, SortingOrderDecidesWhichCanvasIsOnTop) {
    Canvas* low = MakeCanvas("low");
    Canvas* high = MakeCanvas("high");
    AddImage(&low->sceneObject(), {10, 10}, {}, {1, 0, 0, 1});
    AddImage(&high->sceneObject(), {10, 10}, {}, {0, 0, 1, 1});
    // Despite its name this canvas starts underneath: -1 sorts below the order low was left with.
    // Raising it to 5 brings it on top.
    high->SetSortingOrder(-1);
    Frames(1);
    EXPECT_EQ(Pixel(32, 32), (engine::Color32{255, 0, 0, 255}));
    high->SetSortingOrder(5);
    Frames(1);
    EXPECT_EQ(Pixel(32, 32), (engine::Color32{0, 0, 255, 255}));
}

TEST_F(CanvasTest, OverlayCoversTheScreenAtTheScalersFactor) {
    // Half the reference size on both axes, 180 of 360 and 320 of 640, so the factor is 0.5
    // whatever the match value. Dividing the screen by it gives a canvas of 360 by 640 units.
    engine::Device::SetScreenSize(180, 320);
    Canvas* canvas = MakeCanvas();
    auto* scaler = canvas->sceneObject().AddComponent<ui::CanvasScaler>();
    scaler->uiScaleMode = ui::CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {360, 640};
    scaler->matchWidthOrHeight = 0.5f;
    Frames(1);
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 0.5f);
    EXPECT_EQ(canvas->rectTransform()->sizeDelta, (engine::Vector2{360, 640}));
    // 9:21 at match 0.5: the factor is the geometric mean of the two ratios.
    engine::Device::SetScreenSize(90, 210);
    Frames(1);
    // The ratios are 90 / 360 = 0.25 and 210 / 640 = 0.328, whose geometric mean is about 0.286.
    EXPECT_NEAR(canvas->scaleFactor(), std::sqrt(0.25f * (210.0f / 640)), 1e-5);

    // A reference width of zero gives no usable ratio. Two frames run so that a warning repeated
    // every frame would be counted.
    scaler->referenceResolution = {0, 640};
    Frames(2);
    EXPECT_EQ(Logged(engine::LogType::Warning).size(), 1u);  // logged once, factor kept
}

TEST_F(CanvasTest, CameraCanvasDrawsInItsCamerasPicture) {
    auto target = render::RenderTexture::Create(32, 32);
    auto* camObject = engine::SceneObject::Create("cam");
    auto* cam = camObject->AddComponent<render::Camera>();
    cam->orthographic = true;
    // This is half the visible height, so 32 units span the 32-pixel target and one canvas unit is
    // one pixel.
    cam->orthographicSize = 16;
    cam->backgroundColor = {0, 0, 0, 1};
    cam->SetTargetTexture(target);
    Canvas* canvas = MakeCanvas();
    canvas->SetRenderMode(ui::RenderMode::ScreenSpaceCamera);
    canvas->SetWorldCamera(cam);
    canvas->SetPlaneDistance(10);
    Image* img = AddImage(&canvas->sceneObject(), {16, 16}, {8, 8}, {1, 1, 0, 1});  // the top-right quarter
    Frames(1);
    // Through the camera: screen points (from the bottom-left of its target) hit the quarter.
    EXPECT_EQ(canvas->eventCamera(), cam);
    EXPECT_TRUE(img->Raycast({24, 24}, cam));
    EXPECT_FALSE(img->Raycast({8, 24}, cam));
    // The canvas takes its size from the camera's target, not from the screen.
    EXPECT_EQ(canvas->rectTransform()->sizeDelta, (engine::Vector2{32, 32}));
    const render::FrameBuffer& fb = target->buffer();
    // Buffer rows count from the top, so this is the same spot as screen point (24, 24) in the
    // raycast above: 32 - 24 = 8.
    const std::uint8_t* inside = fb.pixel(24, 8);
    const std::uint8_t* outside = fb.pixel(8, 24);
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(inside[2], 0);
    EXPECT_EQ(outside[0], 0);
}

TEST_F(CanvasTest, WithoutCamerasASteadyScreenIsNotRedrawnAndALastCanvasTakesItsPictureAlong) {
    Canvas* canvas = MakeCanvas();
    Image* img = AddImage(&canvas->sceneObject(), {10, 10}, {}, {1, 0, 0, 1});
    // Whether this frame drew anything (the counters belong to the frame that last drew).
    auto drewThisFrame = [] { return render::RenderStats::currentFrame().batches > 0; };
    Frames(1);
    EXPECT_TRUE(drewThisFrame());
    // Several idle frames, so the last one can only count as drawn if a steady picture were
    // redrawn.
    Frames(3);
    EXPECT_FALSE(drewThisFrame());  // the picture stands
    EXPECT_EQ(Pixel(32, 32), (engine::Color32{255, 0, 0, 255}));
    img->SetColor({0, 0, 1, 1});
    Frames(1);
    EXPECT_TRUE(drewThisFrame());
    // A script changing the material's colour changes the picture too, with no graphic rebuilt.
    auto material = std::make_shared<render::Material>("UI/Default");
    img->SetMaterial(material);
    // The new material is drawn and the picture settles before the change count is taken, so a
    // later rise comes from the material's colour alone.
    Frames(2);
    const std::uint64_t snapshots = Canvas::changeCount();
    material->SetColor({1, 1, 0, 1});  // blue vertex colour times yellow: black
    Frames(1);
    EXPECT_TRUE(drewThisFrame());
    EXPECT_EQ(Pixel(32, 32), (engine::Color32{0, 0, 0, 255}));
    // A colour set on the material goes through no graphic, so the canvas has to notice it by
    // itself and count it as a change.
    EXPECT_GT(Canvas::changeCount(), snapshots);
    material->SetColor({1, 1, 1, 1});
    Frames(1);
    EXPECT_EQ(Pixel(32, 32), (engine::Color32{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(32, 32), (engine::Color32{0, 0, 255, 255}));
    engine::Device::SetScreenSize(32, 32);  // a new screen size draws again
    Frames(1);
    // The centre of a 32-pixel screen is now at 16.
    EXPECT_EQ(Pixel(16, 16), (engine::Color32{0, 0, 255, 255}));
    // With its only canvas off, the screen has nothing left to draw, yet one more redraw is needed
    // to clear the old picture.
    canvas->SetEnabled(false);
    Frames(1);
    EXPECT_EQ(Pixel(16, 16), (engine::Color32{0, 0, 0, 255}));
}

TEST_F(CanvasTest, AScreenCanvasUnderAScaledParentStillCoversTheScreen) {
    auto* parent = engine::SceneObject::Create("scaled");
    // A screen canvas must cancel this scale: its own local scale has to become 1/3 so that the
    // product checked below is 1.
    parent->node().SetLocalScale({3, 3, 3});
    auto* o = engine::SceneObject::Create("Canvas", {.parent = &parent->node(), .rect = true});
    Canvas* canvas = o->AddComponent<Canvas>();
    AddImage(o, {64, 64}, {}, {0, 1, 0, 1});
    Frames(1);
    EXPECT_TRUE(canvas->isRootCanvas());
    EXPECT_FLOAT_EQ(o->node().lossyScale().x, 1.0f);
    EXPECT_EQ(Pixel(1, 1), (engine::Color32{0, 255, 0, 255}));
    // Opposite corners, so the 64-unit image is shown to fill the screen exactly and not merely to
    // cover its middle.
    EXPECT_EQ(Pixel(62, 62), (engine::Color32{0, 255, 0, 255}));
}

TEST_F(CanvasTest, WorldCanvasDrawsForCamerasThatSeeItsLayer) {
    auto target = render::RenderTexture::Create(32, 32);
    auto* camObject = engine::SceneObject::Create("cam");
    // Ten units in front of the canvas plane at z 0, so the camera looks at it from a distance.
    camObject->node().SetPosition({0, 0, -10});
    auto* cam = camObject->AddComponent<render::Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 16;
    cam->backgroundColor = {0, 0, 0, 1};
    cam->SetTargetTexture(target);
    Canvas* canvas = MakeCanvas("World");
    canvas->SetRenderMode(ui::RenderMode::WorldSpace);
    canvas->sceneObject().rectNode()->sizeDelta = {32, 32};
    canvas->sceneObject().node().SetPosition({-8, 0, 0});  // placed by its node, not by the screen
    AddImage(&canvas->sceneObject(), {8, 8}, {}, {0, 1, 1, 1});
    Frames(1);
    EXPECT_EQ(target->buffer().pixel(8, 16)[1], 255);   // world x -8 is target x 8
    EXPECT_EQ(target->buffer().pixel(16, 16)[1], 0);
    canvas->sceneObject().SetLayer(5);
    // Clears bit 5 alone, so every other layer stays visible to this camera.
    cam->cullingMask = ~(1 << 5);
    Frames(1);
    EXPECT_EQ(target->buffer().pixel(8, 16)[1], 0);  // the camera does not see that layer
}

TEST_F(CanvasTest, ARawImageOfARenderTextureShowsItsNewPixelsEveryFrame) {
    auto rt = render::RenderTexture::Create(4, 4);
    // Writes the pixels straight into the buffer, with no camera or blit involved.
    rt->buffer().ClearColor({1, 0, 0, 1});
    Canvas* canvas = MakeCanvas();
    auto* raw = MakeRect("raw", &canvas->sceneObject(), {16, 16})->AddComponent<ui::RawImage>();
    raw->SetTexture(render::TextureRef(rt));
    Frames(2);
    EXPECT_EQ(Pixel(32, 32), (engine::Color32{255, 0, 0, 255}));
    rt->buffer().ClearColor({0, 0, 1, 1});  // drawn into by something else, nothing in the UI changed
    // One frame must be enough: the skipping of steady screens may not apply while a render
    // texture is on show, since its pixels can change without any UI change.
    Frames(1);
    EXPECT_EQ(Pixel(32, 32), (engine::Color32{0, 0, 255, 255}));
}

TEST_F(CanvasTest, GraphicsLeavingACanvasLeaveItsPicture) {
    Canvas* left = MakeCanvas("left");
    Canvas* right = MakeCanvas("right");
    right->SetSortingOrder(1);
    Image* a = AddImage(&left->sceneObject(), {8, 8}, {-16, 0}, {1, 0, 0, 1});
    Image* b = AddImage(&left->sceneObject(), {8, 8}, {16, 0}, {0, 1, 0, 1});
    Frames(1);
    EXPECT_EQ(Pixel(16, 32), (engine::Color32{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(48, 32), (engine::Color32{0, 255, 0, 255}));

    // The false keeps the local placement, so the image stays 16 units left of the centre under
    // its new canvas and is still found at pixel 16.
    a->sceneObject().node().SetParent(&right->sceneObject().node(), false);  // moved to the other canvas
    Frames(1);
    EXPECT_EQ(a->canvas(), right);
    // Depth is numbered within each canvas, so the only graphic on the right one gets 0.
    EXPECT_EQ(a->depth(), 0);
    EXPECT_EQ(Pixel(16, 32), (engine::Color32{255, 0, 0, 255}));
    EXPECT_EQ(a->populateCountForTests(), 1);  // moving did not rebuild it

    b->SetEnabled(false);
    Frames(1);
    EXPECT_EQ(Pixel(48, 32), (engine::Color32{0, 0, 0, 255}));
    b->SetEnabled(true);
    Frames(1);
    EXPECT_EQ(Pixel(48, 32), (engine::Color32{0, 255, 0, 255}));
    engine::Destroy(&b->sceneObject());
    // Destroy need not act at once, unlike DestroyImmediate below, so two frames pass before the
    // pixel is checked.
    Frames(2);
    EXPECT_EQ(Pixel(48, 32), (engine::Color32{0, 0, 0, 255}));
    // Takes the moved image with it and leaves the left canvas empty, so the red square must
    // vanish although no remaining graphic changed.
    engine::DestroyImmediate(&right->sceneObject());  // with a's graphic on it
    Frames(1);
    EXPECT_EQ(Pixel(16, 32), (engine::Color32{0, 0, 0, 255}));
}

}  // namespace

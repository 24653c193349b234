// Masks as pixels and as state: the stencil limits children to the mask's shape, nests, is taken
// back out after the subtree, follows reparenting; RectMask2D clips, nests by intersection and
// culls; both filter raycasts.
#include <gtest/gtest.h>

#include "platform/engine/node.h"
#include "platform/render/graphics.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/mask.h"
#include "ui_fixture.h"
#include "ui_gallery.h"

namespace {

using ui::Image;

engine::Color32 Pixel(int x, int yFromTop) {
    const std::uint8_t* p = render::Screen::buffer().pixel(x, yFromTop);
    return {p[0], p[1], p[2], p[3]};
}

constexpr engine::Color32 BLACK{0, 0, 0, 255}, RED{255, 0, 0, 255}, GREEN{0, 255, 0, 255}, BLUE{0, 0, 255, 255};

class MaskTest : public uitest::UiTest {
protected:
    // 64 x 64 screen; the canvas's origin is its centre (32, 32 from the top-left).
    Image* Add(engine::SceneObject* parent, engine::Vector2 size, engine::Vector2 pos, engine::Color c) {
        auto* img = uitest::Rect("img", parent, size, pos)->AddComponent<Image>();
        img->SetColor(c);
        return img;
    }
};

TEST_F(MaskTest, StencilLimitsChildrenNestsAndIsTakenBackOut) {
    ui::Canvas* canvas = MakeCanvas();
    engine::SceneObject* root = &canvas->sceneObject();
    Image* outer = Add(root, {20, 20}, {0, 0}, {0, 0, 1, 1});          // x 22..42
    outer->sceneObject().AddComponent<ui::Mask>();
    Image* child = Add(&outer->sceneObject(), {60, 4}, {0, 0}, {1, 0, 0, 1});  // a wide red band
    Image* inner = Add(&outer->sceneObject(), {10, 10}, {10, 10}, {1, 1, 1, 1});  // x 37..47, y 17..27 from top
    inner->sceneObject().AddComponent<ui::Mask>()->SetShowMaskGraphic(false);
    Add(&inner->sceneObject(), {30, 30}, {0, 0}, {0, 1, 0, 1});
    Add(root, {64, 2}, {0, -20}, {1, 0, 0, 1});  // after the masks, across the whole width
    Frames(1);

    EXPECT_EQ(Pixel(32, 32), RED);    // band inside the outer mask
    EXPECT_EQ(Pixel(10, 32), BLACK);  // band outside it
    EXPECT_EQ(Pixel(25, 25), BLUE);   // the outer mask shows itself
    EXPECT_EQ(Pixel(39, 24), GREEN);  // inside both masks (the inner one hidden)
    EXPECT_EQ(Pixel(45, 24), BLACK);  // inside the inner mask only: outside the outer
    EXPECT_EQ(Pixel(39, 36), BLUE);   // under the green square, inside the outer mask only: no leak
    EXPECT_EQ(Pixel(5, 52), RED);     // drawn after the masks: not masked
    EXPECT_EQ(Pixel(60, 52), RED);

    // Out of the mask: the same graphic draws everywhere, without any other call.
    child->sceneObject().node().SetParent(&root->node(), false);
    Frames(1);
    EXPECT_EQ(Pixel(10, 32), RED);
    EXPECT_EQ(child->stencilValue(), 0);

    // A disabled mask masks nothing.
    outer->sceneObject().GetComponent<ui::Mask>()->SetEnabled(false);
    Frames(1);
    EXPECT_EQ(Pixel(45, 24), GREEN);
}

TEST_F(MaskTest, RectMask2DClipsNestsAndCulls) {
    ui::Canvas* canvas = MakeCanvas();
    auto* outer = uitest::Rect("outer", &canvas->sceneObject(), {20, 20}, {0, 0});  // 22..42
    outer->AddComponent<ui::RectMask2D>();
    auto* innerClip = uitest::Rect("inner", outer, {20, 20}, {10, 10});  // 32..52 right, up
    innerClip->AddComponent<ui::RectMask2D>();
    Image* img = Add(innerClip, {64, 64}, {-10, -10}, {1, 0, 0, 1});
    Image* far = Add(innerClip, {4, 4}, {-30, -30}, {0, 1, 0, 1});
    int culledCalls = 0;
    far->onCullStateChanged = [&](bool culled) { culledCalls += culled ? 1 : 0; };
    Frames(1);
    EXPECT_EQ(Pixel(35, 29), RED);    // x 32..42, y (from top) 22..32: the overlap
    EXPECT_EQ(Pixel(25, 29), BLACK);  // outer only
    EXPECT_EQ(Pixel(45, 15), BLACK);  // inner only
    EXPECT_TRUE(img->hasClipRect());
    EXPECT_EQ(img->clipRect(), (engine::Rect{0, 0, 10, 10}));
    EXPECT_TRUE(far->isCulled());
    EXPECT_EQ(culledCalls, 1);

    img->SetMaskable(false);  // not maskable: ignores the clip
    Frames(1);
    EXPECT_EQ(Pixel(25, 29), RED);
}

TEST_F(MaskTest, MasksFilterRaycastsOfWhatIsBelowThem) {
    ui::Canvas* canvas = MakeCanvas();
    Image* mask = Add(&canvas->sceneObject(), {20, 20}, {0, 0}, {1, 1, 1, 1});
    mask->sceneObject().AddComponent<ui::Mask>();
    Image* wide = Add(&mask->sceneObject(), {60, 60}, {0, 0}, {1, 0, 0, 1});
    auto* clip = uitest::Rect("clip", &canvas->sceneObject(), {10, 10});
    clip->AddComponent<ui::RectMask2D>();
    Image* clipped = Add(clip, {60, 60}, {0, 0}, {1, 0, 0, 1});
    Frames(1);  // the canvas is placed over the screen
    EXPECT_TRUE(wide->Raycast({32, 32}, nullptr));
    EXPECT_FALSE(wide->Raycast({5, 5}, nullptr));  // outside the mask's rectangle
    EXPECT_FALSE(clipped->Raycast({20, 32}, nullptr));
    EXPECT_TRUE(clipped->Raycast({33, 33}, nullptr));
}

TEST_F(MaskTest, MaskWithoutAGraphicWarnsAndMasksNothing) {
    ui::Canvas* canvas = MakeCanvas();
    auto* empty = uitest::Rect("empty", &canvas->sceneObject(), {10, 10});
    empty->AddComponent<ui::Mask>();
    Add(empty, {64, 2}, {0, 0}, {1, 0, 0, 1});
    Frames(1);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "Mask empty: no graphic on the object"));
    EXPECT_EQ(Pixel(2, 32), RED);
}

}  // namespace

// Scrollbars through the scroll view's scrollbar interface: value and handle size follow the
// view, the user's value moves the view, and the visibility modes show, hide and make room.
#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/scroll_rect_scrollbar.h"
#include "scroll_fixture.h"

namespace {

using layouttest::ScrollTest;
using ui::ScrollRect;

// A scrollbar as the scroll view sees it, on a real rect object.
class TestScrollbar : public ui::IScrollRectScrollbar {
public:
    explicit TestScrollbar(engine::SceneObject& o) : object(&o) {}
    engine::SceneObject* scrollbarObject() override { return object; }
    float value() override { return v; }
    void SetValueWithoutNotify(float value) override { v = value; }
    void SetSize(float s) override { size = s; }
    void SetValueChangedHandler(std::function<void(float)> h) override { handler = std::move(h); }
    // What the widget does when the user moves its handle.
    void UserSets(float value) {
        v = value;
        if (handler) handler(value);
    }
    engine::SceneObject* object;
    float v = -1, size = -1;
    std::function<void(float)> handler;
};

class Scrollbars : public ScrollTest {
protected:
    void SetUp() override {
        ScrollTest::SetUp();
        engine::RectNode& barRect = MakeRect("Scrollbar", view, {20, 300});
        bar = std::make_shared<TestScrollbar>(barRect.sceneObject());
        scroll->SetVerticalScrollbar(bar);
        UiFrame();
    }
    std::shared_ptr<TestScrollbar> bar;
};

TEST_F(Scrollbars, ValueAndSizeFollowTheViewAndTheUserMovesIt) {
    EXPECT_FLOAT_EQ(bar->size, 0.3f);  // 300 of 1000 visible
    EXPECT_FLOAT_EQ(bar->v, 1);        // at the top
    scroll->SetVerticalNormalizedPosition(0.25f);
    UiFrame();
    EXPECT_NEAR(bar->v, 0.25f, 1e-5);
    bar->UserSets(0.5f);
    EXPECT_NEAR(ContentY(), 500, 1e-3);
    // Pulled past the edge, the handle shrinks by the overshoot.
    scroll->SetVerticalNormalizedPosition(1);
    UiFrame();
    BeginDrag({0, 0});
    DragTo({0, -100});
    UiFrame();
    const float pulled = 150 - ContentY();
    EXPECT_NEAR(bar->size, (300 - pulled) / 1000, 1e-4);
    EndDrag();
}

TEST_F(Scrollbars, AutoHideShowsTheBarOnlyWhenTheContentDoesNotFit) {
    scroll->SetVerticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHide);
    UiFrame();
    EXPECT_TRUE(bar->object->activeSelf());
    content->sizeDelta = {200, 200};
    UiFrame();
    EXPECT_FALSE(bar->object->activeSelf());
    scroll->SetVerticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::Permanent);
    UiFrame();
    EXPECT_TRUE(bar->object->activeSelf());
}

TEST_F(Scrollbars, ExpandViewportMakesRoomForAShownBar) {
    scroll->SetVerticalScrollbarSpacing(4);
    scroll->SetVerticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
    UiFrame();
    EXPECT_FLOAT_EQ(viewport->size().x, 200 - 24);  // bar 20 + spacing 4
    EXPECT_FLOAT_EQ(viewport->size().y, 300);
    content->sizeDelta = {200, 200};
    UiFrame();
    UiFrame();
    EXPECT_FALSE(bar->object->activeSelf());
    EXPECT_FLOAT_EQ(viewport->size().x, 200);
}

TEST_F(Scrollbars, ADestroyedScrollViewLeavesTheBarHarmless) {
    engine::DestroyImmediate(&scroll->sceneObject());
    bar->UserSets(0.5f);  // the handler was taken back or is inert
    UiFrame();
    SUCCEED();
}

}  // namespace

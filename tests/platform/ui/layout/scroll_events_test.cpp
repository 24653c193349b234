// The scroll view under the real event system: touches on a canvas of images reach it through
// the graphic raycaster and the input module; a child that takes the press hands its gesture on
// once the finger has moved far enough; a Scrollbar widget drives and follows the view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout_fixture.h"
#include "platform/engine/device.h"
#include "platform/engine/input.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/event_system.h"
#include "platform/ui/execute_events.h"
#include "platform/ui/graphic_raycaster.h"
#include "platform/ui/image.h"
#include "platform/ui/layout_element_component.h"
#include "platform/ui/pass_event.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/standalone_input_module.h"
#include "platform/ui/vertical_layout_group.h"

namespace {

using engine::Vector2;

// Takes the press and the drag itself; once the finger is more than 20 pixels from the press it
// hands the gesture to whatever handles drags beneath it (the scroll view), as a pass-through
// button does. It notes whether it would have clicked.
class HandOn : public engine::Behaviour,
               public ui::IPointerDownHandler,
               public ui::IPointerClickHandler,
               public ui::IBeginDragHandler,
               public ui::IDragHandler,
               public ui::IEndDragHandler {
public:
    void OnPointerDown(ui::PointerEventData& e) override {
        handedOn = false;
        start = e.position;
    }
    void OnPointerClick(ui::PointerEventData&) override {
        if (!handedOn) ++clicks;
    }
    void OnBeginDrag(ui::PointerEventData&) override {}
    void OnDrag(ui::PointerEventData& e) override {
        const Vector2 d = e.position - start;
        if (!handedOn && d.x * d.x + d.y * d.y > 20 * 20) {
            handedOn = true;
            receiver = ui::PassEvent(&sceneObject(), e, ui::ExecuteEvents::beginDragHandler);
        }
        if (handedOn && receiver) ui::ExecuteEvents::Execute(receiver.Get(), e, ui::ExecuteEvents::dragHandler);
    }
    void OnEndDrag(ui::PointerEventData& e) override {
        if (handedOn && receiver) ui::ExecuteEvents::Execute(receiver.Get(), e, ui::ExecuteEvents::endDragHandler);
    }
    bool handedOn = false;
    int clicks = 0;
    Vector2 start{};
    engine::Ref<engine::SceneObject> receiver;
};

class ScrollEvents : public layouttest::LayoutTest {
protected:
    static constexpr int kScreen = 400;
    void SetUp() override {
        LayoutTest::SetUp();
        engine::Input::ResetForTests();
        ui::CanvasUpdateRegistry::ResetForTests();
        engine::Device::SetScreenSize(kScreen, kScreen);
        engine::SceneObject* es = engine::SceneObject::Create("EventSystem");
        es->AddComponent<ui::EventSystem>();
        es->AddComponent<ui::StandaloneInputModule>();
        canvas = &MakeRect("Canvas", nullptr, {kScreen, kScreen});
        canvas->sceneObject().AddComponent<ui::Canvas>();
        canvas->sceneObject().AddComponent<ui::GraphicRaycaster>();
        // A 200 x 300 view in the middle of the screen; 20 rows of 40.
        view = &MakeRect("Scroll", canvas, {200, 300});
        view->sceneObject().AddComponent<ui::Image>();
        content = &MakeRect("Content", view, {200, 800});
        content->pivot = {0.5f, 1};
        content->SetAnchoredPosition({0, 150});
        content->sceneObject().AddComponent<ui::VerticalLayoutGroup>();
        for (int i = 0; i < 20; ++i) {
            engine::RectNode& row = MakeRect("Row" + std::to_string(i), content);
            row.sceneObject().AddComponent<ui::LayoutElement>()->SetPreferredHeight(40);
            row.sceneObject().AddComponent<ui::Image>();
        }
        scroll = view->sceneObject().AddComponent<ui::ScrollRect>();
        scroll->SetContent(content);
        scroll->SetHorizontal(false);
        scroll->SetInertia(false);
        Touch({}, engine::TouchPhase::Canceled, false);
    }
    void TearDown() override {
        LayoutTest::TearDown();
        engine::Input::ResetForTests();
        ui::CanvasUpdateRegistry::ResetForTests();
        engine::Device::ResetForTests();
    }
    void Touch(Vector2 p, engine::TouchPhase phase, bool present = true) {
        std::vector<engine::Touch> touches;
        if (present) touches.push_back(engine::Touch{0, p, {}, phase, 1});
        engine::Input::SetTouches(std::move(touches));
        Frames(1);
    }
    // Press at the screen's centre, move up by `distance` in steps of 5, release.
    void Swipe(float distance) {
        const Vector2 c{kScreen / 2.0f, kScreen / 2.0f};
        Touch(c, engine::TouchPhase::Began);
        for (float d = 5; d <= distance; d += 5) Touch({c.x, c.y + d}, engine::TouchPhase::Moved);
        Touch({c.x, c.y + distance}, engine::TouchPhase::Ended);
        Touch({}, engine::TouchPhase::Canceled, false);
    }
    engine::RectNode* canvas = nullptr;
    engine::RectNode* view = nullptr;
    engine::RectNode* content = nullptr;
    ui::ScrollRect* scroll = nullptr;
};

TEST_F(ScrollEvents, ATouchDragScrollsTheList) {
    Swipe(60);
    // The drag begins when the finger reaches the 10-pixel threshold; the content then follows the
    // remaining 50 pixels.
    EXPECT_NEAR(content->anchoredPosition().y, 150 + 50, 1e-3);
    EXPECT_FALSE(scroll->isDragging());
}

TEST_F(ScrollEvents, AChildHandsItsPressOnPastTwentyPixels) {
    auto* row = content->GetChild(2)->sceneObject().AddComponent<HandOn>();
    // Row 2 spans 70 down to 30 above the view's centre: press at 50.
    Vector2 p{kScreen / 2.0f, kScreen / 2.0f + 50};
    Touch(p, engine::TouchPhase::Began);
    Touch({p.x, p.y + 15}, engine::TouchPhase::Moved);  // within 20: the row keeps it
    EXPECT_FALSE(row->handedOn);
    EXPECT_NEAR(content->anchoredPosition().y, 150, 1e-3);
    for (float d = 25; d <= 65; d += 10) Touch({p.x, p.y + d}, engine::TouchPhase::Moved);
    EXPECT_TRUE(row->handedOn);
    EXPECT_EQ(row->receiver.Get(), &view->sceneObject());
    // Handed on at 25 (where the view's drag starts), followed to 65.
    EXPECT_NEAR(content->anchoredPosition().y, 150 + 40, 1e-3);
    EXPECT_TRUE(scroll->isDragging());
    Touch({p.x, p.y + 65}, engine::TouchPhase::Ended);
    Touch({}, engine::TouchPhase::Canceled, false);
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_EQ(row->clicks, 0);

    // A tap that moves 15 pixels stays with the row (now 40 higher) and clicks it.
    p.y += 40;
    Touch(p, engine::TouchPhase::Began);
    Touch({p.x, p.y + 15}, engine::TouchPhase::Moved);
    Touch({p.x, p.y + 15}, engine::TouchPhase::Ended);
    Touch({}, engine::TouchPhase::Canceled, false);
    EXPECT_FALSE(row->handedOn);
    EXPECT_EQ(row->clicks, 1);
    EXPECT_NEAR(content->anchoredPosition().y, 150 + 40, 1e-3);
}

TEST_F(ScrollEvents, AScrollbarWidgetDrivesAndFollowsTheView) {
    engine::RectNode& barRect = MakeRect("Scrollbar", canvas, {20, 300});
    engine::RectNode& area = MakeRect("Sliding Area", &barRect, {20, 300});
    engine::RectNode& handle = MakeRect("Handle", &area, {20, 20});
    auto* bar = barRect.sceneObject().AddComponent<ui::Scrollbar>();
    bar->SetHandleRect(&handle);
    bar->SetDirection(ui::Scrollbar::Direction::BottomToTop);
    scroll->SetVerticalScrollbar(bar);
    scroll->SetVerticalScrollbarVisibility(ui::ScrollRect::ScrollbarVisibility::AutoHide);
    Frames(1);
    EXPECT_NEAR(bar->size(), 300.f / 800, 1e-5);
    EXPECT_NEAR(bar->value(), 1, 1e-5);  // the top
    bar->SetValue(0);                    // the user moves it to the bottom
    EXPECT_NEAR(content->anchoredPosition().y, 150 + 500, 1e-3);
    scroll->SetVerticalNormalizedPosition(0.5f);
    Frames(1);
    EXPECT_NEAR(bar->value(), 0.5f, 1e-5);
    content->sceneObject().SetActive(false);  // nothing to scroll: the bar hides
    for (int i = 0; i < 10; ++i) content->GetChild(0)->sceneObject().SetActive(false);
    content->sceneObject().SetActive(true);
    content->sizeDelta = {200, 100};
    content->sceneObject().GetComponent<ui::VerticalLayoutGroup>()->SetEnabled(false);
    Frames(2);
    EXPECT_FALSE(barRect.sceneObject().activeSelf());
    scroll->SetVerticalScrollbar(static_cast<ui::Scrollbar*>(nullptr));
    bar->SetValue(1);  // no longer listened to
    Frames(1);
}

}  // namespace

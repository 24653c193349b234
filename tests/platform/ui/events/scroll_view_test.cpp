// A Scrollbar attached to a real scroll view through its adapter drives and follows the view.
#include <memory>

#include "event_fixture.h"
#include "platform/engine/node.h"
#include "platform/ui/canvas.h"
#include "platform/ui/maskable_graphic.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/scrollbar_for_scroll_rect.h"

namespace uitest {
namespace {

// A 200 x 300 view in the screen's middle (100..300 x 50..350), content 1000 high from the top.
class ScrollViewTest : public EventFixture {
protected:
    void SetUp() override {
        EventFixture::SetUp();
        canvas = MakeCanvas();
        Frame();
        engine::SceneObject* view = MakeRect("Scroll", &canvas->sceneObject(), {200, 300});
        engine::SceneObject* viewport = MakeRect("Viewport", view, {200, 300});
        content = MakeRect("Content", viewport, {200, 1000})->rectNode();
        content->pivot = {0.5f, 1};
        content->anchorMin = content->anchorMax = {0.5f, 1};
        content->SetAnchoredPosition({0, 150});
        scroll = view->AddComponent<ui::ScrollRect>();
        scroll->SetViewport(viewport->rectNode());
        scroll->SetContent(content);
        scroll->SetHorizontal(false);
        Frame();
    }
    ui::Canvas* canvas = nullptr;
    engine::RectNode* content = nullptr;
    ui::ScrollRect* scroll = nullptr;
};

TEST_F(ScrollViewTest, AScrollbarThroughItsAdapterDrivesAndFollowsTheView) {
    engine::SceneObject* barObject = MakeRect("Scrollbar", &canvas->sceneObject(), {20, 300}, {120, 0});
    barObject->AddComponent<ui::MaskableGraphic>();
    auto* bar = barObject->AddComponent<ui::Scrollbar>();
    bar->SetDirection(ui::Scrollbar::Direction::BottomToTop);
    scroll->SetVerticalScrollbar(ui::MakeScrollRectScrollbar(bar));
    Frame();
    EXPECT_NEAR(bar->size(), 0.3f, 1e-4);  // 300 of 1000 visible
    EXPECT_NEAR(bar->value(), 1, 1e-4);    // at the top
    bar->SetValue(0);                      // the user's value moves the view to the bottom
    Frame();
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0, 1e-3);
    scroll->SetVerticalNormalizedPosition(0.5f);
    Frame();
    EXPECT_NEAR(bar->value(), 0.5f, 1e-3);
    // Dropped, or with its scrollbar destroyed, the adapter is inert.
    engine::DestroyImmediate(barObject);
    Frame();
    scroll->SetVerticalNormalizedPosition(0.25f);
    Frame();
    scroll->SetVerticalScrollbar(nullptr);
}

}  // namespace
}  // namespace uitest

// The event system's selection (select/deselect, first selected, update-selected every frame, a
// selection asked for from inside a selection), multi-clicks, and buttons other than the left.
#include <string>

#include "event_fixture.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/execute_events.h"

namespace uitest {
namespace {

// Selects another object from inside its own select handler when asked to.
struct Greedy : engine::Behaviour, ui::ISelectHandler, ui::IUpdateSelectedHandler, ui::IPointerClickHandler {
    engine::SceneObject* grab = nullptr;
    int updates = 0;
    std::vector<int> clickCounts;
    void OnSelect(engine::BaseEventData&) override {
        if (grab) ui::EventSystem::current()->SetSelectedObject(grab);
    }
    void OnUpdateSelected(engine::BaseEventData&) override { ++updates; }
    void OnPointerClick(ui::PointerEventData& d) override { clickCounts.push_back(d.clickCount); }
};

class SelectionTest : public EventFixture {};

TEST_F(SelectionTest, SelectDeselectFirstSelectedAndUpdates) {
    engine::SceneObject* a = Object("a");
    engine::SceneObject* b = Object("b");
    AddRecorders(a, kSelect, &log);
    AddRecorders(b, kSelect, &log);
    auto* greedy = a->AddComponent<Greedy>();
    system->SetFirstSelectedObject(a);
    Frame();
    EXPECT_EQ(system->currentSelectedObject(), a);
    Frame();
    Frame();
    EXPECT_EQ(greedy->updates, 3);  // every frame while selected, the first one included
    system->SetSelectedObject(b);
    EXPECT_EQ(log, (Log{"a:Select", "a:Deselect", "b:Select"}));
    system->SetSelectedObject(b);  // already selected: nothing
    EXPECT_EQ(log.size(), 3u);
    // Selecting from inside a select handler is refused and logged; the first selection stands.
    greedy->grab = b;
    system->SetSelectedObject(a);
    EXPECT_EQ(system->currentSelectedObject(), a);
    EXPECT_NE(Joined().find("while already selecting"), std::string::npos);
    // A destroyed selected object reads as nothing selected.
    engine::DestroyImmediate(a);
    EXPECT_EQ(system->currentSelectedObject(), nullptr);
    Frame();
}

TEST_F(SelectionTest, AQuickSecondTapIsADoubleClickAndOtherMouseButtonsClickToo) {
    engine::SceneObject* target = Object("target");
    raycaster->Add(target, {0, 0, 100, 100}, 0);
    auto* greedy = target->AddComponent<Greedy>();
    frameSeconds = 0.05f;
    Tap({10, 10});
    Tap({12, 12});  // 0.1 s later
    for (int i = 0; i < 10; ++i) Frame();
    Tap({10, 10});  // half a second later: a new first click
    EXPECT_EQ(greedy->clickCounts, (std::vector<int>{1, 2, 1}));
    // The right mouse button clicks too (handlers see which; buttons and toggles take the left only).
    Mouse({10, 10}, false);
    engine::Input::SetMouseButton(1, true);
    Frame();
    engine::Input::SetMouseButton(1, false);
    Frame();
    EXPECT_EQ(greedy->clickCounts.size(), 4u);
}

TEST_F(SelectionTest, MovesSelectTheNextControlInTheirDirection) {
    ui::Canvas* canvas = MakeCanvas();
    auto button = [&](const char* name, engine::Vector2 at) {
        return MakeRect(name, &canvas->sceneObject(), {40, 40}, at)->AddComponent<ui::Button>();
    };
    ui::Button* left = button("left", {-100, 0});
    ui::Button* middle = button("middle", {0, 0});
    ui::Button* right = button("right", {100, 10});
    ui::Button* below = button("below", {0, -100});
    auto move = [&](engine::MoveDirection dir) {
        engine::AxisEventData data;
        data.moveDir = dir;
        ui::ExecuteEvents::Execute(system->currentSelectedObject(), data, ui::ExecuteEvents::moveHandler);
        return system->currentSelectedObject() ? system->currentSelectedObject()->name() : std::string("none");
    };
    left->Select();
    EXPECT_EQ(move(engine::MoveDirection::Right), "middle");
    EXPECT_EQ(move(engine::MoveDirection::Right), "right");
    EXPECT_EQ(move(engine::MoveDirection::Right), "right");  // nothing further
    EXPECT_EQ(move(engine::MoveDirection::Left), "middle");
    EXPECT_EQ(move(engine::MoveDirection::Down), "below");
    below->SetInteractable(false);
    middle->Select();
    EXPECT_EQ(move(engine::MoveDirection::Down), "middle");  // a disabled control is passed over
    ui::Navigation horizontal;
    horizontal.mode = ui::Navigation::Mode::Horizontal;
    middle->SetNavigation(horizontal);
    below->SetInteractable(true);
    EXPECT_EQ(move(engine::MoveDirection::Down), "middle");
    ui::Navigation explicitOnly;
    explicitOnly.mode = ui::Navigation::Mode::Explicit;
    explicitOnly.selectOnRight = left;
    middle->SetNavigation(explicitOnly);
    EXPECT_EQ(move(engine::MoveDirection::Right), "left");
    (void)right;
}

}  // namespace
}  // namespace uitest

// Selectables on real graphics: state transitions and the colour tint on the manual clock, the
// animation triggers, buttons, toggles in a group, a slider and a scrollbar moved by drags.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "event_fixture.h"
#include "platform/engine/node.h"
#include "platform/engine/time.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/maskable_graphic.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/slider.h"
#include "platform/ui/toggle.h"
#include "platform/ui/toggle_group.h"

namespace uitest {
namespace {

class SelectableTest : public EventFixture {
protected:
    void SetUp() override {
        EventFixture::SetUp();
        canvas = MakeCanvas();
    }
    ui::Graphic* AddGraphic(const std::string& name, engine::SceneObject* parent, engine::Vector2 size, engine::Vector2 center = {}) {
        return MakeRect(name, parent ? parent : &canvas->sceneObject(), size, center)->AddComponent<ui::MaskableGraphic>();
    }
    template <class T>
    T* AddControl(const std::string& name, engine::Vector2 size, engine::Vector2 center = {}) {
        return AddGraphic(name, nullptr, size, center)->sceneObject().template AddComponent<T>();
    }
    ui::Canvas* canvas = nullptr;
};

::testing::AssertionResult Near(engine::Color actual, engine::Color expected) {
    const float e = 1e-4f;
    if (std::fabs(actual.r - expected.r) < e && std::fabs(actual.g - expected.g) < e && std::fabs(actual.b - expected.b) < e &&
        std::fabs(actual.a - expected.a) < e)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour (" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.a << "), want ("
                                         << expected.r << ", " << expected.g << ", " << expected.b << ", " << expected.a << ")";
}

engine::Color Mix(engine::Color a, engine::Color b, float t) { return engine::Lerp(a, b, t); }

TEST_F(SelectableTest, StatesAndTheirTintFadeOnTheClock) {
    frameSeconds = 0.025f;  // a quarter of the default fade (0.1 s) per frame
    auto* button = AddControl<ui::Button>("button", {200, 100}, {-100, 0});  // 0..200 x 150..250
    const ui::ColorBlock c = button->colors();
    ui::Graphic* g = button->targetGraphic();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(button->currentSelectionState(), State::Normal);
    EXPECT_TRUE(Near(g->canvasRendererColor(), c.normalColor));

    struct Step {
        const char* what;
        std::function<void()> act;
        State state;
        engine::Color target;
    };
    engine::Color before = g->canvasRendererColor();
    const std::vector<Step> steps = {
        {"hover", [&] { Mouse({50, 200}, false); }, State::Highlighted, c.highlightedColor},
        {"press", [&] { Mouse({50, 200}, true); }, State::Pressed, c.pressedColor},
        // A press selects (navigation is automatic): released over it, it shows as selected.
        {"release", [&] { Mouse({50, 200}, false); }, State::Selected, c.selectedColor},
        {"leave, still selected", [&] { Mouse({350, 50}, false); }, State::Selected, c.selectedColor},
        {"press elsewhere deselects", [&] { Mouse({350, 50}, true); }, State::Normal, c.normalColor},
        {"not interactable", [&] { Mouse({350, 50}, false); button->SetInteractable(false); }, State::Disabled, c.disabledColor},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(button->currentSelectionState(), step.state) << ToString(button->currentSelectionState());
        // The frame of the change ran a quarter of the fade (when the change came from the input).
        if (std::string(step.what) != "not interactable") {
            EXPECT_TRUE(Near(g->canvasRendererColor(), Mix(before, step.target, 0.25f)));
        }
        Frame();
        Frame();
        EXPECT_TRUE(Near(g->canvasRendererColor(), Mix(before, step.target, step.what == std::string("not interactable") ? 0.5f : 0.75f)));
        Frame();
        Frame();
        EXPECT_TRUE(Near(g->canvasRendererColor(), step.target));
        before = step.target;
    }
    // The fade runs on unscaled time: a paused game still sees its buttons respond.
    button->SetInteractable(true);
    engine->SetTimeScale(0);
    Frame();
    EXPECT_TRUE(Near(g->canvasRendererColor(), Mix(c.disabledColor, c.normalColor, 0.25f)));
}

TEST_F(SelectableTest, TheMultiplierAndAnInstantFadeShapeTheTint) {
    auto* button = AddControl<ui::Button>("button", {200, 100}, {-100, 0});
    ui::ColorBlock c = button->colors();
    c.colorMultiplier = 2;
    c.fadeDuration = 0;
    c.pressedColor = {0.25f, 0.5f, 0.125f, 0.5f};
    button->SetColors(c);
    TouchDown({50, 200});
    EXPECT_TRUE(Near(button->targetGraphic()->canvasRendererColor(), {0.5f, 1, 0.25f, 1}));
    TouchUp({50, 200});
    // Refused: the block stays as it was.
    ui::ColorBlock bad = c;
    bad.fadeDuration = std::numeric_limits<float>::quiet_NaN();
    button->SetColors(bad);
    EXPECT_EQ(button->colors(), c);
    EXPECT_NE(Joined().find("colour block refused"), std::string::npos);
}

TEST_F(SelectableTest, AGraphicAddedAfterTheButtonIsItsTarget) {
    engine::SceneObject* o = MakeRect("button", &canvas->sceneObject(), {200, 100}, {-100, 0});
    auto* button = o->AddComponent<ui::Button>();  // scripts may add the control first
    EXPECT_EQ(button->targetGraphic(), nullptr);
    ui::Graphic* g = o->AddComponent<ui::MaskableGraphic>();
    ui::ColorBlock c = button->colors();
    c.fadeDuration = 0;
    button->SetColors(c);
    TouchDown({50, 200});
    EXPECT_EQ(button->targetGraphic(), g);
    EXPECT_TRUE(Near(g->canvasRendererColor(), c.pressedColor));
    TouchUp({50, 200});
    // One set on purpose stays, even when it is none.
    button->SetTargetGraphic(nullptr);
    EXPECT_EQ(button->targetGraphic(), nullptr);
}

struct TriggerLog : engine::Behaviour, ui::IAnimationTriggerTarget {
    std::vector<std::string> set;
    int resets = 0;
    void SetTrigger(const std::string& name) override { set.push_back(name); }
    void ResetTrigger(const std::string&) override { ++resets; }
};

TEST_F(SelectableTest, AnimationTransitionsSetTheStatesTrigger) {
    auto* button = AddControl<ui::Button>("button", {200, 100}, {-100, 0});
    auto* animator = button->sceneObject().AddComponent<TriggerLog>();
    button->SetTransition(ui::Selectable::Transition::Animation);
    ui::Graphic* g = button->targetGraphic();
    EXPECT_TRUE(Near(g->canvasRendererColor(), {1, 1, 1, 1}));  // no tint left from the old transition
    EXPECT_EQ(animator->set, (std::vector<std::string>{"Normal"}));
    animator->set.clear();
    TouchDown({50, 200});
    TouchUp({50, 200});
    // Enter, select, press, release (the lifted finger's exit leaves it selected: no change).
    EXPECT_EQ(animator->set, (std::vector<std::string>{"Highlighted", "Selected", "Pressed", "Selected"}));
    EXPECT_EQ(animator->resets, 4 * 5 + 5);  // all five before each trigger, the enabling's Normal included
    EXPECT_TRUE(Near(g->canvasRendererColor(), {1, 1, 1, 1}));
}

TEST_F(SelectableTest, AButtonClicksOnceAndOnlyWhenItMay) {
    auto* button = AddControl<ui::Button>("button", {200, 100}, {-100, 0});
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    Tap({50, 200});
    EXPECT_EQ(clicks, 1);
    button->SetInteractable(false);
    Tap({50, 200});
    EXPECT_EQ(clicks, 1);
    button->SetInteractable(true);
    // Submit clicks and shows the pressed state for the fade duration.
    engine::BaseEventData submit;
    button->OnSubmit(submit);
    EXPECT_EQ(clicks, 2);
    // A listener that destroys its own button mid-click: the others of that click still run.
    int after = 0;
    button->onClick.AddListener([&] { engine::DestroyImmediate(&button->sceneObject()); });
    button->onClick.AddListener([&] { ++after; });
    Tap({50, 200});
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(after, 1);
    Tap({50, 200});
    EXPECT_EQ(clicks, 3);
}

TEST_F(SelectableTest, TogglesInAGroupAreExclusive) {
    auto* group = canvas->sceneObject().AddComponent<ui::ToggleGroup>();
    std::vector<ui::Toggle*> toggles;
    std::vector<std::string> changes;
    for (int i = 0; i < 3; ++i) {
        auto* t = AddControl<ui::Toggle>("t" + std::to_string(i), {100, 100}, {-150.0f + 150 * i, 0});  // 0..100, 150..250, 300..400
        ui::Graphic* check = AddGraphic("check", &t->sceneObject(), {10, 10});
        check->SetRaycastTarget(false);
        t->SetGraphic(check);
        t->SetIsOnWithoutNotify(i == 0);
        t->SetGroup(group);
        t->onValueChanged.AddListener([&changes, i](bool on) { changes.push_back("t" + std::to_string(i) + (on ? ":on" : ":off")); });
        toggles.push_back(t);
    }
    auto on = [&] {
        std::string s;
        for (auto* t : toggles) s += t->isOn() ? '1' : '0';
        return s;
    };
    EXPECT_EQ(on(), "100");
    Tap({200, 200});
    EXPECT_EQ(on(), "010");
    EXPECT_EQ(changes, (std::vector<std::string>{"t0:off", "t1:on"}));
    // The one that is on cannot be switched off...
    Tap({200, 200});
    EXPECT_EQ(on(), "010");
    // ...unless the group allows it.
    group->SetAllowSwitchOff(true);
    Tap({200, 200});
    EXPECT_EQ(on(), "000");
    toggles[2]->SetIsOn(true);
    toggles[0]->SetIsOn(true);
    EXPECT_EQ(on(), "100");
    EXPECT_EQ(group->ActiveToggles().size(), 1u);
    // The checkmark fades with the value.
    Frame();
    Frame();
    Frame();
    Frame();
    Frame();
    Frame();
    Frame();
    EXPECT_NEAR(toggles[0]->graphic()->canvasRendererColor().a, 1, 1e-4);
    EXPECT_NEAR(toggles[1]->graphic()->canvasRendererColor().a, 0, 1e-4);
    // Without switching off, a group with none on turns its first member on when it starts.
    group->SetAllowSwitchOff(false);
    group->SetAllTogglesOff(false);
    EXPECT_EQ(on(), "000");
    group->SetEnabled(false);
    group->SetEnabled(true);
    EXPECT_EQ(on(), "100");
    // A member that is destroyed leaves the group.
    engine::DestroyImmediate(&toggles[0]->sceneObject());
    toggles.erase(toggles.begin());
    EXPECT_EQ(group->memberCount(), 2);
    toggles[1]->SetIsOn(true);
    EXPECT_EQ(on(), "01");
}

// A horizontal control 200 wide (100..300 x 190..210) with a stretched area child holding a
// handle (and, for the slider, a fill).
class SliderTest : public SelectableTest {
protected:
    engine::SceneObject* Area(engine::SceneObject* control, const std::string& name) {
        engine::SceneObject* area = MakeRect(name, control, {0, 0});
        area->rectNode()->anchorMin = {0, 0};
        area->rectNode()->anchorMax = {1, 1};
        return area;
    }
};

TEST_F(SliderTest, ADragSetsTheValueUnderThePointer) {
    auto* slider = AddControl<ui::Slider>("slider", {200, 20});
    engine::SceneObject* fill = MakeRect("fill", Area(&slider->sceneObject(), "fill area"), {0, 0});
    engine::SceneObject* handle = MakeRect("handle", Area(&slider->sceneObject(), "handle area"), {0, 0});
    slider->SetFillRect(fill->rectNode());
    slider->SetHandleRect(handle->rectNode());
    slider->SetMaxValue(10);
    std::vector<float> changes;
    slider->onValueChanged.AddListener([&](float v) { changes.push_back(v); });

    TouchDown({150, 200});  // a quarter along: jumps there
    EXPECT_FLOAT_EQ(slider->value(), 2.5f);
    EXPECT_FLOAT_EQ(handle->rectNode()->anchorMin.x, 0.25f);
    EXPECT_FLOAT_EQ(fill->rectNode()->anchorMax.x, 0.25f);
    TouchMove({152, 200});  // no drag threshold for sliders
    EXPECT_FLOAT_EQ(slider->value(), 2.6f);
    TouchMove({250, 260});  // off the slider vertically: only x counts
    EXPECT_FLOAT_EQ(slider->value(), 7.5f);
    TouchMove({500, 200});
    EXPECT_FLOAT_EQ(slider->value(), 10);
    TouchUp({500, 200});
    EXPECT_EQ(changes, (std::vector<float>{2.5f, 2.6f, 7.5f, 10}));

    slider->SetWholeNumbers(true);
    slider->SetDirection(ui::Slider::Direction::RightToLeft);
    TouchDown({150, 200});  // a quarter from the left is three quarters of the way
    TouchUp({150, 200});
    EXPECT_FLOAT_EQ(slider->value(), 8);  // 7.5 rounded
    EXPECT_FLOAT_EQ(handle->rectNode()->anchorMin.x, 0.2f);

    slider->SetValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(slider->value(), 8);
    EXPECT_NE(Joined().find("not a number was refused"), std::string::npos);
    slider->SetValue(-4);
    EXPECT_FLOAT_EQ(slider->value(), 0);
    slider->SetInteractable(false);
    Tap({280, 200});
    EXPECT_FLOAT_EQ(slider->value(), 0);
}

TEST_F(SliderTest, AScrollbarFollowsItsHandleAndPagesTowardAPress) {
    auto* bar = AddControl<ui::Scrollbar>("bar", {200, 20});
    engine::SceneObject* handle = MakeRect("handle", Area(&bar->sceneObject(), "sliding area"), {0, 0});
    handle->AddComponent<ui::MaskableGraphic>();
    bar->SetHandleRect(handle->rectNode());
    bar->SetSize(0.2f);  // the handle covers 100..140
    EXPECT_FLOAT_EQ(handle->rectNode()->anchorMax.x, 0.2f);

    TouchDown({120, 200});  // on the handle, at its centre
    TouchMove({140, 200});  // not a drag yet: threshold
    TouchMove({200, 200});  // the centre to 200: the corner at 80 of the 160 it can travel
    EXPECT_FLOAT_EQ(bar->value(), 0.5f);
    TouchUp({200, 200});
    EXPECT_FLOAT_EQ(handle->rectNode()->anchorMin.x, 0.4f);

    bar->SetNumberOfSteps(3);  // 0, 0.5, 1
    bar->SetValue(0.3f);
    EXPECT_FLOAT_EQ(bar->value(), 0.5f);
    bar->SetNumberOfSteps(0);
    bar->SetValue(0);

    // A press beside the handle pages by the size, every frame while held.
    TouchDown({290, 200});
    EXPECT_FLOAT_EQ(bar->value(), 0.2f);
    Frame({engine::Touch{0, {290, 200}, {}, engine::TouchPhase::Stationary, 1}});
    EXPECT_FLOAT_EQ(bar->value(), 0.4f);
    TouchUp({290, 200});
    const float released = bar->value();
    Frame();
    EXPECT_FLOAT_EQ(bar->value(), released);
    bar->SetSize(std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(bar->size(), 0.2f);
}

}  // namespace
}  // namespace uitest

// LuaEventTrigger's single-finger tracking over pointer sequences, its Lua callbacks, and
// LuaCanvasRaycastFilter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lua/lua_canvas_raycast_filter.h"
#include "lua/lua_event_trigger.h"
#include "lua/lua_manager.h"
#include "lua_loading_fixture.h"
#include "platform/engine/input.h"
#include "platform/engine/scene_object.h"

namespace luaload {
namespace {

using engine::PointerEventData;

// Just the id and the position are filled in here. A test that needs another field, such as
// scrollDelta, sets it on the returned event before passing it on.
PointerEventData Pointer(int id, engine::Vector2 position = {}) {
    PointerEventData d;
    d.pointerId = id;
    d.position = position;
    return d;
}

// Replaces the whole touch list that Input reports, so a call states all fingers that are down at
// that moment: {0, 1} means two, {} means none. The trigger weighs a press against this list, so
// it has to be set before the OnPointerDown it is meant for.
void Touches(std::vector<int> fingers) {
    std::vector<engine::Touch> touches;
    for (int f : fingers) touches.push_back(engine::Touch{f, {}, {}, engine::TouchPhase::Stationary, 1});
    engine::Input::SetTouches(std::move(touches));
}

class LuaEventTriggerTest : public LuaLoadingTest {
protected:
    void SetUp() override {
        LuaLoadingTest::SetUp();
        trigger = engine::SceneObject::Create("button")->AddComponent<LuaEventTrigger>();
        // Builds a callback that appends its own label and the pointer id, so a press of finger 0
        // is stored as "down:0". The lambda keeps the bare char pointer, which is fine for the
        // string literals passed below but would dangle for a temporary string's buffer.
        auto record = [this](const char* what) {
            return LuaEventTrigger::PointerCallback([this, what](const PointerEventData& d) { calls.push_back(std::string(what) + ":" + std::to_string(d.pointerId)); });
        };
        trigger->OnLuaPointerDown = record("down");
        trigger->OnLuaPointerUp = record("up");
        trigger->OnLuaPointerClick = record("click");
        trigger->OnLuaPointerExit = record("exit");
        trigger->OnLuaBeginDrag = record("begin");
        trigger->OnLuaDrag = record("drag");
        trigger->OnLuaEndDrag = record("end");
        trigger->OnLuaScroll = record("scroll");
    }
    // Joins what the callbacks recorded since the previous call and then empties the list, so an
    // expectation covers just the events after the last Take(). Recorded "up:0" and "down:1" give
    // "up:0,down:1"; no events give an empty string.
    std::string Take() {
        std::string s;
        for (const auto& c : calls) s += (s.empty() ? "" : ",") + c;
        calls.clear();
        return s;
    }
    std::vector<std::string> Infos() const { return Logged(engine::LogType::Log); }

    // Points at the component on the "button" object and does not own it; nothing in the fixture
    // deletes it.
    LuaEventTrigger* trigger = nullptr;
    std::vector<std::string> calls;
};

TEST_F(LuaEventTriggerTest, TwoFingersFollowTheFirstUntilItLifts) {
    // Finger 0 presses alone: tracked.
    Touches({0});
    auto d0 = Pointer(0);
    trigger->OnPointerDown(d0);
    EXPECT_EQ(trigger->pointerId(), 0);
    // Finger 1 presses while finger 0 is still down: ignored and logged.
    Touches({0, 1});
    auto d1 = Pointer(1);
    trigger->OnPointerDown(d1);
    EXPECT_EQ(trigger->pointerId(), 0);
    // The newest info line names the refused finger 1, the finger 0 that stays tracked, and the
    // two touches that caused the refusal.
    EXPECT_EQ(Infos().back(), "LuaEventTrigger OnPointerDown returned 1 cur:0 touches:2");
    // Everything finger 1 does apart from scrolling is refused; finger 0 is forwarded.
    trigger->OnBeginDrag(d1);
    trigger->OnDrag(d1);
    trigger->OnEndDrag(d1);
    trigger->OnPointerUp(d1);
    trigger->OnPointerClick(d1);
    trigger->OnPointerExit(d1);
    // Scrolling is not tied to the tracked finger, which is why "scroll:1" shows up below between
    // finger 0's press and its drag.
    trigger->OnScroll(d1);
    trigger->OnDrag(d0);
    EXPECT_EQ(Take(), "down:0,scroll:1,drag:0");
    const std::vector<std::string> refused = {"LuaEventTrigger OnBeginDrag returned 1", "LuaEventTrigger OnEndDrag returned 1",
                                              "LuaEventTrigger OnPointerUp returned 1", "LuaEventTrigger OnPointerClick returned 1",
                                              "LuaEventTrigger OnPointerExit returned 1"};
    // The refused press already logged an info line of its own, so the comparison takes the last
    // five lines rather than the whole log.
    const auto infos = Infos();
    ASSERT_GE(infos.size(), refused.size());
    EXPECT_EQ(std::vector<std::string>(infos.end() - static_cast<long>(refused.size()), infos.end()), refused);  // drag is silent
    // Finger 0 lifts; finger 1 is alone and presses again: now it is tracked.
    trigger->OnPointerUp(d0);
    Touches({1});
    // The trigger still holds id 0 from the lifted finger. With finger 1 as the sole touch its
    // press is accepted all the same and replaces that id.
    trigger->OnPointerDown(d1);
    EXPECT_EQ(trigger->pointerId(), 1);
    trigger->OnPointerUp(d1);
    EXPECT_EQ(Take(), "up:0,down:1,up:1");
}

TEST_F(LuaEventTriggerTest, TheTrackedFingerAloneOrAMouseIsAlwaysAccepted) {
    // The tracked finger is the only touch: its new press is taken.
    Touches({3});
    auto d3 = Pointer(3);
    trigger->OnPointerDown(d3);
    // A second press with no release in between stands for a lost up event. It must be forwarded
    // again, or the trigger would stay stuck on a finger it believes is down.
    trigger->OnPointerDown(d3);
    EXPECT_EQ(Take(), "down:3,down:3");
    // A mouse has no touches at all.
    Touches({});
    auto mouse = Pointer(-1);
    // Finger 3 was pressed and never released, yet the press with id -1 takes over because the
    // touch list is empty. The events that follow carry the same id and are therefore all
    // forwarded.
    trigger->OnPointerDown(mouse);
    trigger->OnBeginDrag(mouse);
    trigger->OnDrag(mouse);
    trigger->OnEndDrag(mouse);
    trigger->OnPointerUp(mouse);
    trigger->OnPointerClick(mouse);
    trigger->OnPointerExit(mouse);
    EXPECT_EQ(Take(), "down:-1,begin:-1,drag:-1,end:-1,up:-1,click:-1,exit:-1");
    // Lifting does not reset the tracked pointer.
    EXPECT_EQ(trigger->pointerId(), -1);
}

TEST_F(LuaEventTriggerTest, AnUntrackedUpIsLoggedAndNotForwarded) {
    auto d5 = Pointer(5);
    // No press came before, so id 5 does not match the tracked pointer, and the up is logged
    // instead of reaching the recorder.
    trigger->OnPointerUp(d5);
    EXPECT_EQ(Take(), "");
    EXPECT_EQ(Infos().back(), "LuaEventTrigger OnPointerUp returned 5");
    engine::BaseEventData cancel;
    trigger->OnCancel(cancel);
    EXPECT_EQ(Infos().back(), "LuaEventTrigger OnCancel ");
}

TEST_F(LuaEventTriggerTest, HandledEventsSkipTheConfiguredEntriesOthersRunThem) {
    std::vector<std::string> entries;
    // The entry lambdas capture the local list by reference, so the events must be raised while
    // this test body is still running.
    trigger->AddTrigger(engine::EventTriggerType::PointerDown, [&](engine::BaseEventData&) { entries.push_back("down entry"); });
    trigger->AddTrigger(engine::EventTriggerType::PointerEnter, [&](engine::BaseEventData&) { entries.push_back("enter entry"); });
    trigger->AddTrigger(engine::EventTriggerType::Submit, [&](engine::BaseEventData&) { entries.push_back("submit entry"); });
    auto d = Pointer(0);
    trigger->OnPointerDown(d);
    trigger->OnPointerEnter(d);
    engine::BaseEventData submit;
    trigger->OnSubmit(submit);
    // The pointer-down entry is missing although it was configured: that event goes to the Lua
    // callback road alone. Enter and submit still run their configured entries.
    EXPECT_EQ(entries, (std::vector<std::string>{"enter entry", "submit entry"}));
}

TEST_F(LuaEventTriggerTest, ScriptsSetTheCallbacksAndTheHostClearsThem) {
    LuaManager* host = StartHost(MAIN);
    // The script reaches the component through this global, so it has to be set before the chunk
    // runs. The two assignments in the chunk replace the recorders from SetUp for down and scroll;
    // the other recorders stay in place.
    host->luaEnv()->SetGlobal("trigger", trigger);
    Run(host, R"lua(
        got = {}
        trigger.OnLuaPointerDown = function(e) got[#got + 1] = 'down ' .. e.pointerId .. ' ' .. e.position.x .. ',' .. e.position.y end
        trigger.OnLuaScroll = function(e) got[#got + 1] = 'scroll ' .. e.scrollDelta.y end
    )lua");
    auto d = Pointer(2, {10, 20});
    trigger->OnPointerDown(d);
    d.scrollDelta = {0, -3};
    trigger->OnScroll(d);
    // The id is an integer in Lua and prints as 2, while the vector parts are floats, so 10 prints
    // as 10.0 and -3 as -3.0.
    EXPECT_EQ(Eval<std::string>(host, "table.concat(got, '|')"), "down 2 10.0,20.0|scroll -3.0");
    EXPECT_TRUE(static_cast<bool>(trigger->OnLuaPointerDown));
    // A callback that fails propagates into the event system's call.
    Run(host, "trigger.OnLuaPointerDown = function(e) error('handler broke') end");
    // The Lua error surfaces as a C++ exception out of OnPointerDown, so whoever raises the event
    // has to expect it. The test pins the base class, not a concrete type.
    EXPECT_THROW(trigger->OnPointerDown(d), std::exception);
    // Disabling the host clears every trigger's callbacks, active or not.
    trigger->sceneObject().SetActive(false);
    host->OnDisable();
    EXPECT_FALSE(static_cast<bool>(trigger->OnLuaPointerDown));
    EXPECT_FALSE(static_cast<bool>(trigger->OnLuaScroll));
    EXPECT_FALSE(static_cast<bool>(trigger->OnLuaPointerUp));  // the host-side ones too
    trigger->OnScroll(d);  // nothing to call
}

TEST_F(LuaEventTriggerTest, RaycastFilterAsksLuaOrFallsBackToTheDefault) {
    auto* filter = engine::SceneObject::Create("image")->AddComponent<LuaCanvasRaycastFilter>();
    // Without a Lua callback defaultValid alone decides, and it starts out true.
    EXPECT_TRUE(filter->IsRaycastLocationValid({1, 2}, nullptr));
    filter->defaultValid = false;
    EXPECT_FALSE(filter->IsRaycastLocationValid({1, 2}, nullptr));
    LuaManager* host = StartHost(MAIN);
    host->luaEnv()->SetGlobal("filter", filter);
    // The callback stores its arguments in a global for the checks below and accepts points with x
    // above 50: 60 passes and 40 does not.
    Run(host, "filter.OnLuaIsRaycastLocationValid = function(p, cam) asked = {p.x, p.y, cam == nil} return p.x > 50 end");
    EXPECT_TRUE(filter->IsRaycastLocationValid({60, 5}, nullptr));
    EXPECT_FALSE(filter->IsRaycastLocationValid({40, 5}, nullptr));
    // The stored arguments are those of the latest call, (40, 5), and the null camera arrived in
    // Lua as nil.
    EXPECT_TRUE(Eval<bool>(host, "asked[1] == 40 and asked[2] == 5 and asked[3]"));
    // This call goes from Lua into the C++ method and back into the Lua callback, where 70 > 50
    // gives true.
    EXPECT_TRUE(Eval<bool>(host, "filter:IsRaycastLocationValid(Engine.Vector2(70, 0), nil)"));
    // Disposed (the host's disable disposes every filter): the default again.
    host->OnDisable();
    // The Lua callback would accept x = 60, so false proves it is gone and that defaultValid,
    // still false from above, decides again.
    EXPECT_FALSE(filter->IsRaycastLocationValid({60, 5}, nullptr));
    filter->defaultValid = true;
    EXPECT_TRUE(filter->IsRaycastLocationValid({60, 5}, nullptr));
}

}  // namespace
}  // namespace luaload

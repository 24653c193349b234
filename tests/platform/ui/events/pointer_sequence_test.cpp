// Pointer sequences through the event system and the handlers each one reaches, in order.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "event_fixture.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "lua/lua_event_trigger.h"
#include "platform/ui/execute_events.h"

namespace uitest {
namespace {

// panel (drag, scroll, enter/exit; 0..400)
//   button (enter/exit, down/up, click; 50..150)
// blocker (no handlers, drawn above the button's upper right part; 100..150)
// solo (a button outside any drag handler; 500..600 x 0..100)
// well (drop; 200..300 x 0..100, inside the panel's area but drawn above it)
class PointerSequenceTest : public EventFixture {
protected:
    // The base call comes first because it creates the scene and the raycaster used below. Only
    // "button" has a parent: events it does not handle climb to the panel, and entering it also
    // enters the panel. The other objects are roots, so overlapping the panel on screen passes
    // nothing on to it.
    void SetUp() override {
        EventFixture::SetUp();
        panel = Object("panel");
        button = Object("button", panel);
        blocker = Object("blocker");
        solo = Object("solo");
        well = Object("well");
        AddRecorders(panel, kDrag | kScroll | kEnterExit, &log);
        AddRecorders(button, kButtonLike, &log);
        AddRecorders(solo, kButtonLike, &log);
        AddRecorders(well, kDrop, &log);
        // Rectangles are x, y, width, height, and the greater depth wins where they overlap: at
        // (120, 120) the blocker (2) beats the button (1) and the panel (0).
        raycaster->Add(panel, {0, 0, 400, 400}, 0);
        raycaster->Add(button, {50, 50, 100, 100}, 1);
        raycaster->Add(blocker, {100, 100, 50, 50}, 2);
        raycaster->Add(solo, {500, 0, 100, 100}, 0);
        raycaster->Add(well, {200, 0, 100, 100}, 3);
    }
    engine::SceneObject *panel = nullptr, *button = nullptr, *blocker = nullptr, *solo = nullptr, *well = nullptr;
};

// One gesture and the full log it must leave. The gesture receives the fixture as an argument, so
// it works on whatever scene SetUp has just built.
struct Row {
    const char* name;
    std::function<void(PointerSequenceTest&)> gesture;
    std::vector<std::string> expected;
};

// Turns a log into one line, so that a failed comparison shows both sequences whole. An empty log
// gives an empty string, which is what the blocker row expects.
std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& e : v) s += (s.empty() ? "" : " ") + e;
    return s;
}

TEST_F(PointerSequenceTest, EachSequenceReachesItsHandlersInOrder) {
    const std::vector<Row> rows = {
        {"tap", [](PointerSequenceTest& t) { t.Tap({60, 60}); },
         {"button:Enter", "panel:Enter", "button:Down", "panel:InitDrag", "button:Up", "button:Click", "button:Exit", "panel:Exit"}},
        // The blocker is hit first and handles nothing; nothing above it does either.
        {"tap on a blocker above", [](PointerSequenceTest& t) { t.Tap({120, 120}); }, {}},
        // 5 pixels: still a press; 20 pixels: the panel's drag takes the gesture from the button.
        {"drag past the threshold",
         [](PointerSequenceTest& t) {
             // Distances count from the press at x = 60: 5, then 20, then 30 pixels. The second
             // move starts the drag, so BeginDrag, the button's early Up and the first Drag share
             // that frame. Having lost its press, the button gets no Click at the release.
             t.TouchDown({60, 60});
             t.TouchMove({65, 60});
             t.TouchMove({80, 60});
             t.TouchMove({90, 60});
             t.TouchUp({90, 60});
         },
         {"button:Enter", "panel:Enter", "button:Down", "panel:InitDrag", "panel:BeginDrag", "button:Up", "panel:Drag", "panel:Drag",
          "panel:EndDrag", "button:Exit", "panel:Exit"}},
        {"a move below the threshold still clicks",
         [](PointerSequenceTest& t) {
             // 9 pixels from the press is still no drag, so the default threshold has to stay
             // above 9 for this row and within 20 for the one before.
             t.TouchDown({60, 60});
             t.TouchMove({69, 60});
             t.TouchUp({69, 60});
         },
         {"button:Enter", "panel:Enter", "button:Down", "panel:InitDrag", "button:Up", "button:Click", "button:Exit", "panel:Exit"}},
        {"press, move out, release outside",
         [](PointerSequenceTest& t) {
             // Leaving solo sends Exit while the finger is still down. Up still goes to the
             // pressed object, but without a Click, as the release is not over it.
             t.TouchDown({550, 50});
             t.TouchMove({700, 50});
             t.TouchUp({700, 50});
         },
         {"solo:Enter", "solo:Down", "solo:Exit", "solo:Up"}},
        {"press, move out and back, release on it",
         [](PointerSequenceTest& t) {
             t.TouchDown({550, 50});
             t.TouchMove({700, 50});
             // Coming back enters solo again. The press was never cancelled, so a release over the
             // same object clicks.
             t.TouchMove({560, 50});
             t.TouchUp({560, 50});
         },
         {"solo:Enter", "solo:Down", "solo:Exit", "solo:Enter", "solo:Up", "solo:Click", "solo:Exit"}},
        {"press on one button, release on another",
         [](PointerSequenceTest& t) {
             t.TouchDown({550, 50});
             t.TouchMove({60, 60});  // a drag has no handler above solo: no drag
             // Up belongs to solo, where the press began. The button under the release only sees
             // the finger enter and leave, and the panel gets no InitDrag because that is sent at
             // the press.
             t.TouchUp({60, 60});
         },
         {"solo:Enter", "solo:Down", "solo:Exit", "button:Enter", "panel:Enter", "solo:Up", "button:Exit", "panel:Exit"}},
        {"drag dropped on a drop handler",
         [](PointerSequenceTest& t) {
             t.TouchDown({60, 60});
             // (250, 50) lies in both the panel and the well, and the well is on top. As it is not
             // the panel's child, the panel is exited although it is the one being dragged. At the
             // release the well's Drop comes before the panel's EndDrag.
             t.TouchMove({250, 50});
             t.TouchUp({250, 50});
         },
         {"button:Enter", "panel:Enter", "button:Down", "panel:InitDrag", "button:Exit", "panel:Exit", "panel:BeginDrag", "button:Up",
          "panel:Drag", "well:Drop", "panel:EndDrag"}},
        {"mouse wheel over the button scrolls the panel",
         [](PointerSequenceTest& t) {
             // The button does not take Scroll, so the event climbs to the panel. The second call,
             // with no wheel movement, must add nothing.
             t.Mouse({60, 60}, false, {0, 3});
             t.Mouse({60, 60}, false);
         },
         {"button:Enter", "panel:Enter", "panel:Scroll"}},
        {"mouse click",
         [](PointerSequenceTest& t) {
             t.Mouse({560, 50}, false);
             t.Mouse({560, 50}, true);
             t.Mouse({560, 50}, false);
             // A released mouse still hovers, unlike a lifted finger, so Exit comes only with this
             // move off solo.
             t.Mouse({800, 50}, false);
         },
         {"solo:Enter", "solo:Down", "solo:Up", "solo:Click", "solo:Exit"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh scene, so no press, hover or log line carries over. The first
        // TearDown ends the scene the test framework set up, and the framework's own TearDown ends
        // the last row's.
        TearDown();
        SetUp();
        row.gesture(*this);
        EXPECT_EQ(Join(log), Join(row.expected)) << row.name;
    }
}

TEST_F(PointerSequenceTest, TheDragThresholdIsTheEventSystemsSetting) {
    system->SetPixelDragThreshold(30);
    TouchDown({60, 60});
    TouchMove({80, 60});  // 20 < 30
    EXPECT_EQ(Join(log), "button:Enter panel:Enter button:Down panel:InitDrag");
    // The distance is measured from the press, not from the last position: this step is only 11
    // pixels, but 91 - 60 = 31 passes the 30.
    TouchMove({91, 60});  // 31
    TouchUp({91, 60});
    EXPECT_EQ(Join(log),
              "button:Enter panel:Enter button:Down panel:InitDrag panel:BeginDrag button:Up panel:Drag panel:EndDrag button:Exit panel:Exit");
    // A negative threshold is stored as 0.
    system->SetPixelDragThreshold(-5);
    EXPECT_EQ(system->pixelDragThreshold(), 0);
}

TEST_F(PointerSequenceTest, TheEventSystemDescribesItsPointersForDebugging) {
    TouchDown({60, 60});
    const std::string d = system->Describe();
    EXPECT_NE(d.find("Selected: none"), std::string::npos) << d;
    EXPECT_NE(d.find("Pointer: 0 position (60.000000, 60.000000)"), std::string::npos) << d;
    // Press and drag targets are separate: the button holds the press, while the panel, the
    // nearest drag handler above it, is already noted for the drag before any movement.
    EXPECT_NE(d.find("press button"), std::string::npos) << d;
    EXPECT_NE(d.find("drag panel"), std::string::npos) << d;
    TouchUp({60, 60});
    // Compared whole, not searched, to show that a lifted finger leaves no pointer entry behind.
    EXPECT_EQ(system->Describe(), "Selected: none\n");
}

TEST_F(PointerSequenceTest, TwoFingersAreTrackedApart) {
    Frame({engine::Touch{0, {60, 60}, {}, engine::TouchPhase::Began, 1}, engine::Touch{1, {550, 50}, {}, engine::TouchPhase::Began, 1}});
    // Finger 0 is listed as Stationary because a frame carries all the touches still down. Finger
    // 1's click completes in between and must not disturb finger 0's press, which clicks a frame
    // later.
    Frame({engine::Touch{0, {60, 60}, {}, engine::TouchPhase::Stationary, 1}, engine::Touch{1, {550, 50}, {}, engine::TouchPhase::Ended, 1}});
    Frame({engine::Touch{0, {60, 60}, {}, engine::TouchPhase::Ended, 1}});
    EXPECT_EQ(Join(log),
              "button:Enter panel:Enter button:Down panel:InitDrag solo:Enter solo:Down solo:Up solo:Click solo:Exit button:Up button:Click "
              "button:Exit panel:Exit");
}

TEST_F(PointerSequenceTest, EventsBubbleToTheNearestHandlerOnly) {
    engine::SceneObject* label = Object("label", button);  // no handlers: the button's take its events
    raycaster->Add(label, {60, 60, 20, 20}, 5);
    Tap({65, 65});
    EXPECT_EQ(Join(log), "button:Enter panel:Enter button:Down panel:InitDrag button:Up button:Click button:Exit panel:Exit");
    ui::PointerEventData data;
    // This call really runs the handler, adding another "button:Click" to the log, so it has to
    // follow the log check. It returns the object that took the event.
    EXPECT_EQ(ui::ExecuteEvents::ExecuteHierarchy(label, data, ui::ExecuteEvents::pointerClickHandler), button);
    // Only looks the handler up: from the label past the button, which has no scroll, to the
    // panel. CanHandleEvent below asks about the label alone and does not climb.
    EXPECT_EQ(ui::ExecuteEvents::GetEventHandler(label, ui::ExecuteEvents::scrollHandler), panel);
    EXPECT_FALSE(ui::ExecuteEvents::CanHandleEvent(label, ui::ExecuteEvents::pointerClickHandler));
    EXPECT_EQ(ui::ExecuteEvents::ExecuteHierarchy(blocker, data, ui::ExecuteEvents::pointerClickHandler), nullptr);
}

TEST_F(PointerSequenceTest, ADisabledHandlerIsPassedOver) {
    // AddRecorders adds one component per kind, so all of them have to be switched off. The button
    // is still hit by the raycast, but its events now pass to the panel, which takes only Enter,
    // InitDrag and Exit here.
    for (auto* b : button->GetComponents<engine::Behaviour>()) b->SetEnabled(false);
    Tap({60, 60});
    EXPECT_EQ(Join(log), "panel:Enter panel:InitDrag panel:Exit");
}

// A LuaEventTrigger receives the real event system's gestures (through its engine handlers) and
// follows one finger: a second finger's press while the first is down is ignored.
TEST_F(PointerSequenceTest, ALuaEventTriggerFollowsTheGestureOfOneFinger) {
    engine::SceneObject* pad = Object("pad");
    raycaster->Add(pad, {700, 0, 100, 100}, 0);
    auto* trigger = pad->AddComponent<LuaEventTrigger>();
    // Builds a callback that logs its label and the pointer id, as in "down:0", so an event
    // forwarded from the second finger would show up as ":1". It keeps the bare character pointer,
    // so pass string literals only.
    auto note = [this](const char* what) {
        return LuaEventTrigger::PointerCallback([this, what](const engine::PointerEventData& d) {
            log.push_back(std::string(what) + ":" + std::to_string(d.pointerId));
        });
    };
    trigger->OnLuaPointerDown = note("down");
    trigger->OnLuaPointerUp = note("up");
    trigger->OnLuaPointerClick = note("click");
    trigger->OnLuaBeginDrag = note("begin");
    trigger->OnLuaDrag = note("drag");
    trigger->OnLuaEndDrag = note("end");
    trigger->OnLuaPointerExit = note("exit");
    auto touch = [](int finger, engine::Vector2 p, engine::TouchPhase phase) { return engine::Touch{finger, p, {}, phase, 1}; };
    using P = engine::TouchPhase;
    Frame({touch(0, {710, 10}, P::Began)});
    // Finger 0 moves 30 pixels, enough to begin the drag. Finger 1 presses the same pad, but the
    // trigger is already following finger 0.
    Frame({touch(0, {740, 10}, P::Moved), touch(1, {760, 50}, P::Began)});  // the second finger: ignored
    Frame({touch(0, {740, 10}, P::Ended), touch(1, {760, 50}, P::Ended)});
    Frame();
    // The trigger takes the press and the drag, so its release over itself also clicks; finger 1's
    // events reach it but are not forwarded.
    EXPECT_EQ(Join(log), "down:0 begin:0 drag:0 up:0 click:0 end:0 exit:0");
    // The ignored press can still be seen in the engine's log, with finger 0 as the current one
    // and two touches down.
    EXPECT_NE(Joined().find("LuaEventTrigger OnPointerDown returned 1 cur:0 touches:2"), std::string::npos) << Joined();
    EXPECT_NE(Joined().find("LuaEventTrigger OnPointerUp returned 1"), std::string::npos);
}

}  // namespace
}  // namespace uitest

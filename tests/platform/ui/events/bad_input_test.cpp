// Input the event system must survive: positions that are not numbers, handlers that destroy
// their own object or throw, handlers that keep sending events, raycasters that go away.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "event_fixture.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/ui/execute_events.h"

namespace uitest {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Destroys its own object at once when clicked; counts the calls.
struct SelfDestroyingButton : engine::Behaviour, ui::IPointerDownHandler, ui::IPointerClickHandler, ui::IPointerUpHandler {
    int* clicks = nullptr;
    bool onDown = false;
    void OnPointerDown(ui::PointerEventData&) override {
        if (onDown) engine::DestroyImmediate(&sceneObject());
    }
    void OnPointerUp(ui::PointerEventData&) override {}
    void OnPointerClick(ui::PointerEventData&) override {
        ++*clicks;
        engine::DestroyImmediate(&sceneObject());
    }
};

struct ThrowingClick : engine::Behaviour, ui::IPointerClickHandler {
    void OnPointerClick(ui::PointerEventData&) override { throw std::runtime_error("handler failed"); }
};

// Sends the same event to itself again from inside its handler.
struct Echo : engine::Behaviour, ui::IPointerClickHandler {
    int calls = 0;
    void OnPointerClick(ui::PointerEventData& data) override {
        ++calls;
        ui::ExecuteEvents::Execute(&sceneObject(), data, ui::ExecuteEvents::pointerClickHandler);
    }
};

class BadInputTest : public EventFixture {};

TEST_F(BadInputTest, APositionThatIsNotANumberIsLoggedAndNeverHits) {
    engine::SceneObject* button = Object("button");
    AddRecorders(button, kButtonLike, &log);
    raycaster->Add(button, {0, 0, 100, 100}, 0);
    TouchDown({kNaN, 10});  // a new pointer there: ignored
    TouchUp({kNaN, 10});
    EXPECT_TRUE(log.empty());
    EXPECT_NE(Joined().find("not a number"), std::string::npos) << Joined();
    // Mid-gesture: the last good position stands in, so the press ends normally (and clicks).
    TouchDown({10, 10});
    TouchMove({kNaN, kNaN});
    TouchUp({std::numeric_limits<float>::infinity(), 10});
    EXPECT_EQ(log, (Log{"button:Enter", "button:Down", "button:Up", "button:Click", "button:Exit"}));
    // The mouse too.
    Mouse({kNaN, 5}, true);
    Mouse({kNaN, 5}, false);
    EXPECT_EQ(log.size(), 5u);
}

TEST_F(BadInputTest, AHandlerThatDestroysItsOwnObjectEndsTheGestureCleanly) {
    int clicks = 0;
    engine::SceneObject* button = Object("button");
    const engine::Ref<engine::SceneObject> handle(button);
    auto* b = button->AddComponent<SelfDestroyingButton>();
    b->clicks = &clicks;
    AddRecorders(button, kEnterExit, &log);  // runs after the button's own handler
    raycaster->Add(button, {0, 0, 100, 100}, 0);
    Tap({10, 10});
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(handle);
    Tap({10, 10});  // nothing there any more
    EXPECT_EQ(clicks, 1);

    engine::SceneObject* other = Object("other");
    auto* o = other->AddComponent<SelfDestroyingButton>();
    o->clicks = &clicks;
    o->onDown = true;  // gone between the press and the release
    raycaster->Add(other, {0, 0, 100, 100}, 0);
    TouchDown({10, 10});
    TouchMove({50, 50});
    TouchUp({50, 50});
    EXPECT_EQ(clicks, 1);
}

TEST_F(BadInputTest, AThrowingHandlerIsLoggedAndTheOthersStillRun) {
    engine::SceneObject* button = Object("button");
    button->AddComponent<ThrowingClick>();
    AddRecorders(button, kClick, &log);
    raycaster->Add(button, {0, 0, 100, 100}, 0);
    Tap({10, 10});
    EXPECT_EQ(log, (Log{"button:Click"}));
    EXPECT_NE(Joined().find("handler failed"), std::string::npos) << Joined();
}

TEST_F(BadInputTest, EventsNestedTooDeepAreRefused) {
    engine::SceneObject* button = Object("button");
    auto* echo = button->AddComponent<Echo>();
    ui::PointerEventData data;
    EXPECT_TRUE(ui::ExecuteEvents::Execute(button, data, ui::ExecuteEvents::pointerClickHandler));
    EXPECT_EQ(echo->calls, ui::ExecuteEvents::kMaxNesting);
    EXPECT_NE(Joined().find("nested too deep"), std::string::npos);
    // And the next event goes through as usual.
    echo->calls = 0;
    ui::ExecuteEvents::Execute(button, data, ui::ExecuteEvents::pointerClickHandler);
    EXPECT_EQ(echo->calls, ui::ExecuteEvents::kMaxNesting);
}

TEST_F(BadInputTest, ARaycasterDestroyedMidGestureLeavesNoDanglingHit) {
    engine::SceneObject* button = Object("button");
    AddRecorders(button, kButtonLike, &log);
    raycaster->Add(button, {0, 0, 100, 100}, 0);
    TouchDown({10, 10});
    engine::DestroyImmediate(&raycaster->sceneObject());
    TouchMove({12, 10});  // nothing is hit any more: the pointer left the button
    TouchUp({12, 10});
    EXPECT_EQ(log, (Log{"button:Enter", "button:Down", "button:Exit", "button:Up"}));
    EXPECT_TRUE(ui::BaseRaycaster::GetRaycasters().empty());
}

TEST_F(BadInputTest, NoEventSystemOrNoTargetIsNothingToDo) {
    ui::PointerEventData data;
    EXPECT_FALSE(ui::ExecuteEvents::Execute(nullptr, data, ui::ExecuteEvents::pointerClickHandler));
    EXPECT_EQ(ui::ExecuteEvents::ExecuteHierarchy(nullptr, data, ui::ExecuteEvents::pointerClickHandler), nullptr);
    engine::DestroyImmediate(&system->sceneObject());
    EXPECT_EQ(ui::EventSystem::current(), nullptr);
    Tap({10, 10});
}

}  // namespace
}  // namespace uitest

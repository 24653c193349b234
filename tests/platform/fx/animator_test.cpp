// The animator stand-in on the manual clock: states, transitions on parameters and exit times,
// cross-fades, events at their times, state behaviours, culling, and bad calls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "platform/fx/animator.h"
#include "platform/render/camera.h"
#include "support/engine_fixture.h"

namespace {

using namespace fx;

// Disables the animator when its state is left (what a "close on exit" state behaviour does).
class CloseOnExit : public StateMachineBehaviour {
public:
    void OnStateEnter(Animator&, const AnimatorStateInfo& s, int) override { log.push_back("enter " + s.name); }
    void OnStateExit(Animator& a, const AnimatorStateInfo& s, int) override {
        log.push_back("exit " + s.name);
        a.SetEnabled(false);
    }
    std::vector<std::string> log;
};

class AnimatorTest : public testsupport::EngineTest {
protected:
    std::shared_ptr<AnimatorController> Controller() {
        auto c = std::make_shared<AnimatorController>("Hero");
        c->AddState({.name = "Idle", .length = 1, .loop = true, .events = {{.time = 0.5f, .functionName = "Step"}}});
        c->AddState({.name = "Attack",
                     .length = 0.5f,
                     .events = {{.time = 0.25f, .functionName = "Hit", .intParameter = 7}, {.time = 0.5f, .functionName = "Done"}},
                     .behaviours = {closer}});
        c->AddState({.name = "Die", .length = 2});
        c->AddParameter({.name = "attack", .type = AnimatorControllerParameterType::Trigger});
        c->AddParameter({.name = "dead", .type = AnimatorControllerParameterType::Bool});
        c->AddParameter({.name = "hp", .type = AnimatorControllerParameterType::Int, .defaultInt = 3});
        c->AddTransition({.from = "Idle", .to = "Attack", .conditions = {{AnimatorConditionMode::If, "attack", 0}}, .duration = 0.1f});
        c->AddTransition({.from = "Attack", .to = "Idle", .hasExitTime = true, .exitTime = 1});
        c->AddTransition({.from = "", .to = "Die", .conditions = {{AnimatorConditionMode::Less, "hp", 1}}});
        return c;
    }
    Animator* Make() {
        animator = engine::SceneObject::Create("Hero")->AddComponent<Animator>();
        animator->SetController(Controller());
        animator->onAnimationEvent = [this](const AnimationEvent& e) {
            events.push_back(e.functionName + "@" + std::to_string(static_cast<int>(engine::Time::time() * 100 + 0.5)));
        };
        return animator;
    }
    std::shared_ptr<CloseOnExit> closer = std::make_shared<CloseOnExit>();
    Animator* animator = nullptr;
    std::vector<std::string> events;
};

TEST_F(AnimatorTest, StatesTransitionsAndEventsFollowTheClock) {
    Make();
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo().IsName("Idle"));
    Frames(16, 0.1f);  // 1.6 s of a looping 1 s idle: the step event at 0.5 and 1.5
    EXPECT_EQ(events, (std::vector<std::string>{"Step@50", "Step@150"}));
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 1.6f, 1e-4);
    events.clear();
    animator->SetTrigger("attack");
    Frames(1, 0.1f);
    EXPECT_TRUE(animator->IsInTransition());
    EXPECT_TRUE(animator->GetNextAnimatorStateInfo().IsName("Attack"));
    EXPECT_FALSE(animator->GetBool("attack"));  // the transition consumed its trigger
    EXPECT_EQ(closer->log, (std::vector<std::string>{"enter Attack"}));
    Frames(1, 0.1f);
    EXPECT_FALSE(animator->IsInTransition());
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo().IsName("Attack"));
    // The fade began at 1.7 with Attack at 0; one frame of fade later Attack is 0.1 s in.
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.2f, 1e-4);
    Frames(4, 0.1f);
    // Hit (0.25 s in) is passed in the frame ending at 2.0, Done (0.5 s) at 2.2; the exit time then
    // returns to Idle, and Attack's leaving behaviour closes the animator.
    EXPECT_EQ(events, (std::vector<std::string>{"Hit@200", "Done@220"}));
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo().IsName("Idle"));
    EXPECT_EQ(closer->log.back(), "exit Attack");
    EXPECT_FALSE(animator->enabled());
    const float t = animator->GetCurrentAnimatorStateInfo().normalizedTime;
    Frames(5, 0.1f);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo().normalizedTime, t);  // disabled: frozen
}

TEST_F(AnimatorTest, PlayCrossFadeAndAnyStateTransitions) {
    Make();
    animator->Play("Die", -1, 0.5f);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo().IsName("Die"));
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.5f, 1e-6);
    animator->CrossFade("Idle", 0.25f);  // a quarter of Die's 2 s
    Frames(4, 0.1f);
    EXPECT_TRUE(animator->IsInTransition());
    Frames(1, 0.1f);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo().IsName("Idle"));
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.5f, 1e-4);
    animator->SetInteger("hp", 0);
    Frames(1, 0.1f);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo().IsName("Die"));
    Frames(3, 0.1f);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo().IsName("Die"));  // any state does not re-enter
    EXPECT_TRUE(animator->HasState(0, Animator::StringToHash("Attack")));
    EXPECT_TRUE(animator->HasState(0, Animator::StringToHash("Base Layer.Attack")));
    EXPECT_FALSE(animator->HasState(0, Animator::StringToHash("Fly")));
    EXPECT_EQ(animator->GetInteger("hp"), 0);
}

TEST_F(AnimatorTest, CullingCompletelyStopsTheClockOutOfView) {
    Make();
    animator->cullingMode = AnimatorCullingMode::CullCompletely;
    Frames(3, 0.1f);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0);
    engine::SceneObject* eye = engine::SceneObject::Create("Eye");
    eye->node().SetPosition({0, 0, -10});
    auto* camera = eye->AddComponent<render::Camera>();
    Frames(3, 0.1f);
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.3f, 1e-4);
    animator->node().SetPosition({500, 0, 0});
    Frames(3, 0.1f);
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.3f, 1e-4);
    animator->cullingMode = AnimatorCullingMode::AlwaysAnimate;
    Frames(1, 0.1f);
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.4f, 1e-4);
    (void)camera;
}

TEST_F(AnimatorTest, BadCallsAreLoggedAndChangeNothing) {
    Make();
    animator->Play("Fly");
    animator->Play("Attack", 3);
    animator->SetTrigger("jump");
    animator->SetBool("attack", true);  // a trigger is not a bool
    animator->CrossFadeInFixedTime("Nowhere", 1);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo().IsName("Idle"));
    EXPECT_FALSE(animator->GetBool("attack"));
    for (const char* what : {"has no state", "one layer", "has no parameter"})
        EXPECT_TRUE(LoggedContains(engine::LogType::Warning, what)) << what;
    AnimatorController c;
    EXPECT_FALSE(c.AddState({.name = "", .length = 1}));
    EXPECT_FALSE(c.AddState({.name = "Zero", .length = 0}));
    EXPECT_TRUE(c.AddState({.name = "A"}));
    EXPECT_FALSE(c.AddState({.name = "A"}));
    EXPECT_FALSE(c.AddTransition({.from = "A", .to = "B", .hasExitTime = true}));
    EXPECT_FALSE(c.AddTransition({.from = "A", .to = "A"}));  // neither conditions nor exit time
    // A throwing event callback is logged; an animator without a controller does nothing.
    animator->onAnimationEvent = [](const AnimationEvent&) { throw std::runtime_error("bad event"); };
    Frames(6, 0.1f);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "bad event"));
    animator->SetController(nullptr);
    Frames(2, 0.1f);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo().name, "");
}

}  // namespace

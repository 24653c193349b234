// The presentation one-liners: a spin, the scene camera's viewport test, closing an animator on
// leaving a state, and removing an object.
#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/scene_object.h"
#include "platform/fx/animator.h"
#include "platform/render/camera.h"
#include "presentation/small_helpers.h"
#include "support/engine_fixture.h"

namespace {

// Checks four small components by their visible effect on an object: its angle, its place in the
// view, an animator's enabled flag and a removed target. The tests share nothing but the engine
// fixture, and each builds its own objects. Where an effect depends on time, Frames supplies it in
// fixed steps.
class SmallHelpersTest : public testsupport::EngineTest {};

TEST_F(SmallHelpersTest, RotateSpinsAboutYFromWhereItStarted) {
    engine::SceneObject* o = engine::SceneObject::Create("Coin");
    o->node().SetLocalEulerAngles({0, 30, 0});
    o->AddComponent<Rotate>();
    Frames(1, 0.1f);  // Start, then the first turn
    Frames(1, 0.1f);
    // Two frames of 0.1 s add 10 degrees each to the starting 30, so the turn builds on the
    // object's own angle and does not replace it.
    EXPECT_NEAR(o->node().localEulerAngles().y, 50, 1e-3);
}

TEST_F(SmallHelpersTest, TheSceneCameraTellsWhatIsInItsView) {
    engine::SceneObject* near = engine::SceneObject::Create("Near");
    EXPECT_FALSE(SceneCamera::IsInViewport(&near->node()));  // no camera yet
    engine::SceneObject* eye = engine::SceneObject::Create("Eye");
    eye->node().SetPosition({0, 0, -10});
    auto* camera = eye->AddComponent<render::Camera>();
    camera->orthographic = true;
    camera->SetAspect(1);
    eye->AddComponent<SceneCamera>();
    EXPECT_EQ(SceneCamera::current(), camera);
    EXPECT_TRUE(SceneCamera::IsInViewport(&near->node()));
    near->node().SetPosition({0, 6, 0});
    EXPECT_FALSE(SceneCamera::IsInViewport(&near->node()));
    EXPECT_FALSE(SceneCamera::IsInViewport(nullptr));
    engine::DestroyImmediate(eye);
    // The current camera is static state, so it must be cleared when its object is destroyed, or
    // later viewport tests would use a dead camera.
    EXPECT_EQ(SceneCamera::current(), nullptr);
}

TEST_F(SmallHelpersTest, AnimatorCloseDisablesTheAnimatorWhenItsStateIsLeftAndObjectsAreRemoved) {
    auto controller = std::make_shared<fx::AnimatorController>();
    controller->AddState({.name = "Show", .length = 0.5f, .behaviours = {std::make_shared<AnimatorClose>()}});
    controller->AddState({.name = "Idle"});
    controller->AddTransition({.from = "Show", .to = "Idle", .hasExitTime = true, .exitTime = 1});
    auto* animator = engine::SceneObject::Create("Popup")->AddComponent<fx::Animator>();
    animator->SetController(controller);
    // Show lasts 0.5 s and is left after one full run, which three frames of 0.2 s pass. Leaving
    // the state triggers the behaviour that disables the animator.
    Frames(3, 0.2f);
    EXPECT_FALSE(animator->enabled());
    engine::SceneObject* victim = engine::SceneObject::Create("Victim");
    auto* remover = engine::SceneObject::Create("Remover")->AddComponent<DestroyGameObject>();
    remover->obj = victim;
    remover->DestroyObject();
    Frames(1);
    // The reference reads as empty once its object is destroyed, which makes the second call
    // harmless.
    EXPECT_FALSE(remover->obj);
    remover->DestroyObject();  // nothing left to remove
}

}  // namespace

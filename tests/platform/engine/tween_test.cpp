/*
 * Advances tweens by frames of fixed length and compares the values with the expected ones; tests
 * that check a midpoint use Ease::Linear so the number follows from elapsed time. Callbacks and
 * the active count show whether a tween completed, was killed or lost its node. The last test runs
 * no frames and checks the conversion between Euler angles and quaternions.
 */
#include "platform/engine/tween.h"

#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/engine/time.h"
#include "support/engine_fixture.h"

namespace engine {
namespace {

class TweenTest : public testsupport::EngineTest {};

TEST_F(TweenTest, ScaleReachesItsEndAndCompletesOnce) {
    SceneObject* o = SceneObject::Create("o");
    int completed = 0;
    Tweens::DOScale(o->node(), 2.0f, 1.0f).SetEase(Ease::Linear).OnComplete([&] { ++completed; });
    // Half of the 1 s duration, so the scale is halfway from 1 to 2.
    Frames(5, 0.1f);
    EXPECT_NEAR(o->node().localScale().x, 1.5f, 1e-4);
    // The total is now 1.1 s, past the end: the value must land exactly on 2, and the callback
    // must not run again.
    Frames(6, 0.1f);
    EXPECT_EQ(o->node().localScale(), (Vector3{2, 2, 2}));
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, ColourAndRotation) {
    Color c{0, 0, 0, 1};
    // The tween reads and writes c through these two lambdas, so c must outlive it.
    Tweens::DOColor([&] { return c; }, [&](Color v) { c = v; }, Color{1, 0.5f, 0, 1}, 0.5f).SetEase(Ease::Linear);
    SceneObject* o = SceneObject::Create("o");
    Tweens::DOLocalRotate(o->node(), {0, 0, 90}, 0.5f).SetEase(Ease::Linear);
    // Halfway through 0.5 s: red is 0.5, green is half of 0.5, and z is 45 of 90 degrees.
    Frames(1, 0.25f);
    EXPECT_NEAR(c.r, 0.5f, 1e-5);
    EXPECT_NEAR(c.g, 0.25f, 1e-5);
    EXPECT_NEAR(o->node().localEulerAngles().z, 45.0f, 1e-3);
    Frames(1, 0.25f);
    EXPECT_EQ(c, (Color{1, 0.5f, 0, 1}));
    EXPECT_NEAR(o->node().localEulerAngles().z, 90.0f, 1e-3);
}

TEST_F(TweenTest, KillAllWithoutCompletingLeavesValuesAndSkipsCallbacks) {
    SceneObject* o = SceneObject::Create("o");
    bool completed = false;
    Tween t = Tweens::DOScale(o->node(), 3.0f, 1.0f).SetEase(Ease::Linear).OnComplete([&] { completed = true; });
    Frames(1, 0.5f);
    EXPECT_EQ(Tweens::KillAll(false), 1);
    EXPECT_FALSE(t.IsActive());
    Frames(3, 0.5f);
    EXPECT_FALSE(completed);
    // Killed at 0.5 s, at 1 + 2 * 0.5 = 2. The later frames must leave it there.
    EXPECT_NEAR(o->node().localScale().x, 2.0f, 1e-4);
}

TEST_F(TweenTest, TweenOfADestroyedNodeStopsQuietly) {
    SceneObject* o = SceneObject::Create("o");
    bool completed = false;
    Tweens::DOScale(o->node(), 3.0f, 1.0f).OnComplete([&] { completed = true; });
    DestroyImmediate(o);
    Frames(30, 0.1f);  // ASan: the tween must not touch the freed node
    EXPECT_FALSE(completed);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, ThrowingCallbackIsReportedAsAWarningAndTheLoopGoesOn) {
    float v = 0;
    Tweens::To([&] { return v; }, [&](float x) { v = x; }, 1, 0.1f).OnComplete([] { throw std::runtime_error("oops"); });
    Frames(3, 0.1f);
    EXPECT_TRUE(LoggedContains(LogType::Warning, "An error inside a tween callback was silently taken care of"));
    // The end value was stored although the callback threw.
    EXPECT_FLOAT_EQ(v, 1);
}

TEST_F(TweenTest, UnscaledTweenRunsWhileTimeIsStopped) {
    float scaled = 0, unscaled = 0;
    Tweens::To([&] { return scaled; }, [&](float x) { scaled = x; }, 1, 1).SetEase(Ease::Linear);
    Tweens::To([&] { return unscaled; }, [&](float x) { unscaled = x; }, 1, 1).SetEase(Ease::Linear).SetUpdate(true);
    // At scale 0 only the tween with SetUpdate(true) advances, by five frames of 0.1 s to 0.5.
    Time::SetTimeScale(0);
    Frames(5, 0.1f);
    EXPECT_FLOAT_EQ(scaled, 0);
    EXPECT_NEAR(unscaled, 0.5f, 1e-5);
}

TEST(MathTest, EulerRoundTrip) {
    const Vector3 cases[] = {{0, 0, 0}, {10, 20, 30}, {0, 0, 270}, {45, 0, 0}, {0, 135, 0}, {300, 10, 200}};
    for (const Vector3& e : cases) {
        const Quaternion q = Quaternion::Euler(e);
        // Rotations are compared instead of angles, because different Euler triples can describe
        // the same rotation.
        const Quaternion back = Quaternion::Euler(q.EulerAngles());
        EXPECT_LT(Angle(q, back), 0.05f) << e.x << "," << e.y << "," << e.z;
    }
}

}  // namespace
}  // namespace engine

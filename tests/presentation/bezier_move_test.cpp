// Bezier moves on the manual clock and the cubic-Bezier tween ease.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/scene_object.h"
#include "platform/engine/tween.h"
#include "presentation/bezier_move.h"
#include "support/engine_fixture.h"

namespace {

// Runs BezierMove2D over curves simple enough to predict, then samples the cubic-Bezier ease alone
// and inside a tween. Straight supplies a curve on which position equals eased time, so reading x
// checks the ease directly. Frames advances the clock by a fixed step, which makes the halfway
// values and the arrival frame exact. The callback counter shows whether arrival was reported
// once, or not at all after a disable.
class BezierTest : public testsupport::EngineTest {
protected:
    // A straight curve along x whose x(t) = t: the position reads the eased time directly.
    static BezierConfig Straight(EBezierEaseType ease) {
        BezierConfig c;
        c.from = {0, 0};
        // Control points at one and two thirds make the cubic linear: 3(1-t)²t/3 + 3(1-t)t²·2/3 +
        // t³ reduces to t.
        c.control1 = {1.0f / 3, 0};
        c.control2 = {2.0f / 3, 0};
        c.to = {1, 0};
        c.easeType = ease;
        return c;
    }
};

TEST_F(BezierTest, EasesAtHalfTimeAndArrivalCallsBackOnce) {
    struct Case {
        // Expected values at t = 0.5: Linear gives 0.5, In squares it to 0.25, and Sin gives
        // sin(π/4), about 0.7071.
        EBezierEaseType ease;
        float expected;
    } cases[] = {{EBezierEaseType::Linear, 0.5f}, {EBezierEaseType::In, 0.25f}, {EBezierEaseType::Sin, 0.70710678f}};
    for (const Case& c : cases) {
        engine::SceneObject* o = engine::SceneObject::Create("Mover");
        o->node().SetPosition({5, 5, 3});
        auto* move = o->AddComponent<BezierMove2D>();
        int arrived = 0;
        move->MoveTo(Straight(c.ease), 1, [&] { ++arrived; });
        EXPECT_EQ(o->node().position(), (engine::Vector3{0, 0, 3}));  // at `from`, z kept
        Frames(2, 0.25f);
        EXPECT_NEAR(o->node().position().x, c.expected, 1e-5);
        EXPECT_EQ(arrived, 0);
        // This brings the total to 1.5 s for a 1 s move, so the extra frames would expose a second
        // callback or an overshoot past `to`.
        Frames(4, 0.25f);
        EXPECT_EQ(arrived, 1);
        EXPECT_NEAR(o->node().position().x, 1, 1e-6);
        EXPECT_FALSE(move->running());
        engine::DestroyImmediate(o);
    }
}

TEST_F(BezierTest, ZeroTimeJumpsLocalMovesAndDisablingDropsTheCallback) {
    engine::SceneObject* parent = engine::SceneObject::Create("Parent");
    parent->node().SetPosition({10, 0, 0});
    engine::SceneObject* o = engine::SceneObject::Create("Mover", {.parent = &parent->node()});
    auto* move = o->AddComponent<BezierMove2D>();
    BezierConfig c = Straight(EBezierEaseType::Linear);
    c.posType = EBezierPosType::Local;
    int arrived = 0;
    move->MoveTo(c, 0, [&] { ++arrived; });
    Frames(1);
    EXPECT_EQ(arrived, 1);
    EXPECT_NEAR(o->node().position().x, 11, 1e-5);  // `to` in the parent's space
    move->MoveTo(c, 1, [&] { ++arrived; });
    Frames(1, 0.25f);
    // Disabling ends the move for good. After re-enabling, eight frames give 2 s, more than the
    // move needs, yet the count stays at the 1 from the zero-time move.
    move->SetEnabled(false);
    move->SetEnabled(true);
    Frames(8, 0.25f);
    EXPECT_EQ(arrived, 1);
    EXPECT_FALSE(move->running());
}

TEST_F(BezierTest, TheCubicBezierEaseFollowsItsCurve) {
    const engine::EaseFunction linear = CustomEaseFunction::CubicBezier(0, 0, 1, 1, 1);
    // The ease takes elapsed time and duration, so x * 2 out of 2 is the fraction x, and a linear
    // curve must return it.
    for (float x : {0.0f, 0.1f, 0.37f, 0.5f, 0.9f, 1.0f}) EXPECT_NEAR(linear(x * 2, 2), x, 2e-3) << x;
    const engine::EaseFunction inOut = CustomEaseFunction::CubicBezier(0.42f, 0, 0.58f, 1, 1);
    EXPECT_NEAR(inOut(0.5f, 1), 0.5f, 1e-3);
    EXPECT_LT(inOut(0.2f, 1), 0.2f);
    EXPECT_GT(inOut(0.8f, 1), 0.8f);
    // As a tween's ease on the manual clock.
    float v = 0;
    engine::Tweens::To([&] { return v; }, [&](float x) { v = x; }, 1, 1).SetEase(inOut);
    Frames(1, 0.5f);
    EXPECT_NEAR(v, 0.5f, 1e-3);
    // Too few samples is logged and still eases.
    const engine::EaseFunction coarse = CustomEaseFunction::CubicBezier(0, 0, 1, 1, 0);
    EXPECT_NEAR(coarse(1, 1), 1, 1e-6);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "fewer than 2 samples"));
}

}  // namespace

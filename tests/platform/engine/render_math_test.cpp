// The math that drawing and effects use: 4x4 matrices, byte colours, curves, gradients, damping.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/animation_curve.h"
#include "platform/engine/color32.h"
#include "platform/engine/gradient.h"
#include "platform/engine/matrix4x4.h"
#include "platform/engine/smooth_damp.h"

namespace {

using namespace engine;

// Compares each component with an absolute tolerance, so one failure names the axis that is off.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Matrix4x4Test, TrsMatchesTheNodeTransformAndInvertsBack) {
    // Uneven factors and a negative one, which mirrors z, make a wrong order of scale and rotation
    // visible; a uniform scale would hide it.
    const Vector3 p{1, -2, 3}, s{2, 0.5f, -1};
    const Quaternion q = Quaternion::Euler({10, 70, -30});
    const Matrix4x4 m = Matrix4x4::TRS(p, q, s);
    for (const Vector3 v : {Vector3{0, 0, 0}, Vector3{1, 2, 3}, Vector3{-4, 0.5f, 9}}) {
        // The expected order is scale first, then rotation, then translation.
        ExpectNear(m.MultiplyPoint3x4(v), p + q * Scale(v, s));
        ExpectNear(m.MultiplyPoint(v), m.MultiplyPoint3x4(v));
        ExpectNear(m.Inverse().MultiplyPoint3x4(m.MultiplyPoint3x4(v)), v);
        // A direction takes no translation, so p is missing from the expected value.
        ExpectNear(m.MultiplyVector(v), q * Scale(v, s));
    }
    const Matrix4x4 id = m * m.Inverse();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(id(i, j), i == j ? 1 : 0, 1e-5f);
    // The zero factor on x makes the determinant 0. The result is compared exactly, so no
    // infinities or NaN from a division may appear.
    EXPECT_EQ(Matrix4x4::Scale({0, 1, 1}).Inverse(), Matrix4x4{}) << "a singular matrix inverts to zero";
    EXPECT_FLOAT_EQ(Matrix4x4::Scale({2, 3, 4}).Determinant(), 24);
}

TEST(Matrix4x4Test, ProjectionsMapTheirVolumeToClipSpace) {
    const Matrix4x4 persp = Matrix4x4::Perspective(90, 2, 1, 10);
    // The view looks down negative z: the near distance 1 maps to depth -1 and the far distance 10
    // to +1.
    ExpectNear(persp.MultiplyPoint({0, 0, -1}), {0, 0, -1});
    ExpectNear(persp.MultiplyPoint({0, 0, -10}), {0, 0, 1});
    // Half of 90 degrees has tangent 1, so at distance 1 the view reaches 1 up and, with aspect 2,
    // 2 to the side. That point is therefore the corner (1, 1).
    ExpectNear(persp.MultiplyPoint({2, 1, -1}), {1, 1, -1});  // 90 degrees high, twice as wide
    // Passing bottom 50 and top 0 turns the y axis over.
    const Matrix4x4 ortho = Matrix4x4::Ortho(0, 100, 50, 0, -1, 1);
    ExpectNear(ortho.MultiplyPoint({0, 0, 0}), {-1, 1, 0});  // top-left with y down
    ExpectNear(ortho.MultiplyPoint({100, 50, 0}), {1, -1, 0});
}

TEST(Color32Test, FloatToByteRoundsAndByteLerpTruncates) {
    // Input outside 0 to 1 is clamped and NaN gives 0. Halves go to the even neighbour: 127.5
    // becomes 128, but 126.5 becomes 126.
    struct Case {
        float in;
        int out;
    } cases[] = {{0, 0}, {1, 255}, {-0.5f, 0}, {2, 255}, {0.5f, 128}, {127.5f / 255, 128}, {126.5f / 255, 126}, {NAN, 0}};
    for (const Case& c : cases) EXPECT_EQ(Color32::ToByte(c.in), c.out) << c.in;
    for (int b = 0; b < 256; ++b) {
        const auto u = static_cast<std::uint8_t>(b);
        EXPECT_EQ(Color32::FromColor(Color32{u, u, u, u}.ToColor()), (Color32{u, u, u, u})) << "round trip of " << b;
    }
    // Halfway between 255 and 0 is 127.5, which is cut to 127 here, while ToByte would give 128.
    EXPECT_EQ(Color32::Lerp({255, 0, 0, 255}, {0, 0, 255, 255}, 0.5f), (Color32{127, 0, 127, 255}));
}

TEST(AnimationCurveTest, EvaluatesHermiteSegmentsAndClampsOutside) {
    const AnimationCurve linear = AnimationCurve::Linear(0, 0, 2, 4);
    // The line rises by 2 per unit of time, so 0.5 gives 1; before the first key and after the
    // last, the end values 0 and 4 hold.
    struct Case {
        float t, v;
    } linearCases[] = {{-1, 0}, {0, 0}, {0.5f, 1}, {1, 2}, {2, 4}, {5, 4}};
    for (const Case& c : linearCases) EXPECT_NEAR(linear.Evaluate(c.t), c.v, 1e-5f) << c.t;
    const AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
    EXPECT_NEAR(ease.Evaluate(0.5f), 0.5f, 1e-6f);
    // At 0.25 this is 0.1875 - 0.03125 = 0.15625.
    EXPECT_NEAR(ease.Evaluate(0.25f), 0.15625f, 1e-6f) << "3t^2 - 2t^3";
    AnimationCurve step;
    step.AddKey({0, 1, 0, INFINITY});
    step.AddKey({1, 3, 0, 0});
    EXPECT_EQ(step.Evaluate(0.99f), 1) << "an infinite tangent holds the value";
    // A key already stands at time 1, so the new one is refused and -1 is returned in place of an
    // index.
    EXPECT_EQ(step.AddKey(1, 9), -1) << "one key per time";
    EXPECT_EQ(AnimationCurve().Evaluate(3), 0);
}

TEST(AnimationCurveTest, WrapModesRepeatOrMirrorOutsideTheKeys) {
    AnimationCurve c = AnimationCurve::Linear(0, 0, 2, 4);
    c.postWrapMode = WrapMode::Loop;
    c.preWrapMode = WrapMode::PingPong;
    // The keys span 2 units. Looping takes 2.5 and 4.5 back to 0.5, value 1. Mirroring takes -0.5
    // to 0.5, and -2.5 to 1.5, value 3. The huge negative time must still fold into the range.
    struct Case {
        float t, v;
    } cases[] = {{2.5f, 1}, {4.5f, 1}, {-0.5f, 1}, {-2.5f, 3}, {1, 2}, {-1e30f, 0}};
    for (const Case& k : cases) EXPECT_NEAR(c.Evaluate(k.t), k.v, 1e-4f) << k.t;
    // Infinity has no remainder to wrap, so the last key's value is expected instead of NaN.
    EXPECT_EQ(c.Evaluate(INFINITY), 4);
}

TEST(GradientTest, BlendsAndHoldsKeys) {
    Gradient g;
    EXPECT_EQ(g.Evaluate(0.3f), (Color{1, 1, 1, 1}));
    const GradientColorKey colors[] = {{{0, 0, 1, 1}, 1}, {{1, 0, 0, 1}, 0}};  // given out of order
    // Alpha has its own keys and times: it is 0 at time 0 and reaches 1 at 0.5.
    const GradientAlphaKey alphas[] = {{0, 0}, {1, 0.5f}};
    g.SetKeys(colors, alphas);
    // A quarter of the way from red to blue gives 0.75 red and 0.25 blue, while alpha is already
    // halfway to its key at 0.5.
    const Color mid = g.Evaluate(0.25f);
    EXPECT_FLOAT_EQ(mid.r, 0.75f);
    EXPECT_FLOAT_EQ(mid.b, 0.25f);
    EXPECT_FLOAT_EQ(mid.a, 0.5f);
    EXPECT_FLOAT_EQ(g.Evaluate(0.9f).a, 1) << "after the last key";
    g.mode = GradientMode::Fixed;
    EXPECT_EQ(g.Evaluate(0.25f).r, 0) << "fixed: the next key's colour";
    // A time exactly on a key takes that key's colour, here the red one at 0.
    EXPECT_EQ(g.Evaluate(0).r, 1);
}

TEST(SmoothDampTest, ApproachesWithoutOvershootAndIgnoresZeroTime) {
    float velocity = 0, x = 0;
    // 600 steps of 1/60 make 10 seconds, long against the smoothing time of 0.3. The velocity
    // carries over from call to call, so the same variable must be passed each time.
    for (int i = 0; i < 600; ++i) {
        x = SmoothDamp(x, 10, velocity, 0.3f, 1.0f / 60);
        ASSERT_LE(x, 10.0f);
    }
    EXPECT_NEAR(x, 10, 1e-3f);
    velocity = 0;
    EXPECT_EQ(SmoothDamp(3.f, 10.f, velocity, 0.3f, 0), 3) << "no time passed";
    float v2 = 0;
    const float limited = SmoothDamp(0.f, 100.f, v2, 1.f, 0.1f, 5.f);
    // The small allowance covers rounding only.
    EXPECT_LE(limited, 0.5f + 1e-4f) << "max speed 5 over 0.1 s";
    Vector3 vv{};
    const Vector3 moved = SmoothDamp(Vector3{}, Vector3{1, 2, 2}, vv, 0.2f, 0.05f);
    EXPECT_GT(moved.x, 0);
    // y and z have the same start and target, so they must move alike.
    EXPECT_NEAR(moved.y, moved.z, 1e-6f);
}

}  // namespace

/*
 * Checks the tween library by stepping a manual clock and comparing values, callback counts and
 * the number of active tweens with figures worked out by hand. A test builds tweens over local
 * variables or scene nodes, calls Frames(count, seconds) to advance them, then reads the results.
 * Callbacks and setters capture locals by reference, so those locals must outlive the frames that
 * run the tweens. Most arithmetic relies on a linear ease, where value = start + (end - start) *
 * elapsed / duration. The later half covers sequences, which take ownership of tweens and place
 * them on one shared timeline.
 */
#include "platform/engine/tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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
    // Five steps make 0.5 s of a 1 s tween, so the scale is halfway from 1 to 2.
    Frames(5, 0.1f);
    EXPECT_NEAR(o->node().localScale().x, 1.5f, 1e-4);
    // These steps take the clock to 1.1 s, past the end. The exact comparison below therefore
    // needs the value set to the end itself, not extrapolated to 2.1.
    Frames(6, 0.1f);
    EXPECT_EQ(o->node().localScale(), (Vector3{2, 2, 2}));
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, ColourAndRotation) {
    Color c{0, 0, 0, 1};
    // The tween knows the colour only through this getter and setter pair, with no scene object
    // involved.
    Tweens::DOColor([&] { return c; }, [&](Color v) { c = v; }, Color{1, 0.5f, 0, 1}, 0.5f).SetEase(Ease::Linear);
    SceneObject* o = SceneObject::Create("o");
    Tweens::DOLocalRotate(o->node(), {0, 0, 90}, 0.5f).SetEase(Ease::Linear);
    // Half of the 0.5 s duration: red reaches 0.5 of 1, green 0.25 of 0.5, and the angle 45 of 90
    // degrees.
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
    // The return value is the number of tweens killed. The argument false means they stay where
    // they are instead of jumping to their ends.
    EXPECT_EQ(Tweens::KillAll(false), 1);
    EXPECT_FALSE(t.IsActive());
    // Another 1.5 s would carry a live tween past its end, so a scale still at 1 + (3 - 1) * 0.5 =
    // 2 shows that it really stopped.
    Frames(3, 0.5f);
    EXPECT_FALSE(completed);
    EXPECT_NEAR(o->node().localScale().x, 2.0f, 1e-4);
}

TEST_F(TweenTest, TweenOfADestroyedNodeStopsQuietly) {
    SceneObject* o = SceneObject::Create("o");
    bool completed = false;
    Tweens::DOScale(o->node(), 3.0f, 1.0f).OnComplete([&] { completed = true; });
    // The node goes before the tween has run a single frame, so even its first read of the start
    // value must notice the loss.
    DestroyImmediate(o);
    Frames(30, 0.1f);  // ASan: the tween must not touch the freed node
    EXPECT_FALSE(completed);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, ThrowingCallbackIsReportedAsAWarningAndTheLoopGoesOn) {
    float v = 0;
    // The callback throws after the last value has been set, so v still has to be 1 although
    // completion failed.
    Tweens::To([&] { return v; }, [&](float x) { v = x; }, 1, 0.1f).OnComplete([] { throw std::runtime_error("oops"); });
    Frames(3, 0.1f);
    EXPECT_TRUE(LoggedContains(LogType::Warning, "An error inside a tween callback was silently taken care of"));
    EXPECT_FLOAT_EQ(v, 1);
}

TEST_F(TweenTest, UnscaledTweenRunsWhileTimeIsStopped) {
    float scaled = 0, unscaled = 0;
    Tweens::To([&] { return scaled; }, [&](float x) { scaled = x; }, 1, 1).SetEase(Ease::Linear);
    // SetUpdate(true) puts this tween on unscaled time. Its twin above stays on scaled time and
    // serves as the control.
    Tweens::To([&] { return unscaled; }, [&](float x) { unscaled = x; }, 1, 1).SetEase(Ease::Linear).SetUpdate(true);
    Time::SetTimeScale(0);
    // With a time scale of 0 these frames add nothing to scaled time but 0.5 s to unscaled time.
    Frames(5, 0.1f);
    EXPECT_FLOAT_EQ(scaled, 0);
    EXPECT_NEAR(unscaled, 0.5f, 1e-5);
}

TEST(MathTest, EulerRoundTrip) {
    const Vector3 cases[] = {{0, 0, 0}, {10, 20, 30}, {0, 0, 270}, {45, 0, 0}, {0, 135, 0}, {300, 10, 200}};
    for (const Vector3& e : cases) {
        const Quaternion q = Quaternion::Euler(e);
        // The rotations are compared, not the angles, because different Euler triples can describe
        // the same rotation; 300 degrees and -60 degrees are one such pair.
        const Quaternion back = Quaternion::Euler(q.EulerAngles());
        EXPECT_LT(Angle(q, back), 0.05f) << e.x << "," << e.y << "," << e.z;
    }
}


// --- sequences and custom eases -----------------------------------------------------------------

class SequenceTest : public testsupport::EngineTest {
protected:
    // The float is captured by reference and must outlive the tween. The start value is read
    // through the getter when the tween begins to play, not here, which lets a chained tween
    // continue from where the previous one left the variable.
    Tween Linear(float& v, float end, float duration) {
        return Tweens::To([&v] { return v; }, [&v](float x) { v = x; }, end, duration).SetEase(Ease::Linear);
    }
};

TEST_F(SequenceTest, ValuesAndCallbacksAtChosenTimes) {
    float a = 0, b = 0;
    std::vector<std::string> calls;
    Sequence s = Tweens::MakeSequence();
    s.Append(Linear(a, 1, 1))                    // 0 .. 1
        .AppendInterval(0.5f)                    // 1 .. 1.5
        .Append(Linear(a, 3, 1))                 // 1.5 .. 2.5, from where the first ended
        .Join(Linear(b, 10, 0.5f))               // 1.5 .. 2
        .InsertCallback(0.25f, [&] { calls.push_back("quarter"); })
        .AppendCallback([&] { calls.push_back("end"); });
    s.OnComplete([&] { calls.push_back("complete"); });
    // 1 + 0.5 + 1 = 2.5 s. The joined tween ends at 2 s and the inserted callback sits at 0.25 s,
    // so neither lengthens the sequence.
    EXPECT_FLOAT_EQ(s.Duration(), 2.5f);
    EXPECT_EQ(Tweens::ActiveCount(), 1);  // the sequence holds the others
    // One row for each 0.25 s frame. The seventh row is 1.75 s: a is 0.25 s into its run from 1 to
    // 3, giving 1.5, and b is halfway to 10, giving 5. In the last row, at 2.5 s, the appended
    // callback and the completion both fire, taking the count from 1 to 3.
    const struct {
        float a, b;
        std::size_t calls;
    } expected[] = {{0.25f, 0, 1}, {0.5f, 0, 1}, {0.75f, 0, 1}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1},
                    {1.5f, 5, 1}, {2, 10, 1}, {2.5f, 10, 1}, {3, 10, 3}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        Frames(1, 0.25f);
        SCOPED_TRACE(testing::Message() << "at " << 0.25f * static_cast<float>(i + 1) << " s");
        EXPECT_NEAR(a, expected[i].a, 1e-5);
        EXPECT_NEAR(b, expected[i].b, 1e-5);
        EXPECT_EQ(calls.size(), expected[i].calls);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"quarter", "end", "complete"}));
    EXPECT_FALSE(s.IsActive());
    // A finished sequence must not fire again while the clock goes on.
    Frames(4, 0.25f);
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(SequenceTest, KillingMidwayStopsEverythingItHolds) {
    float a = 0;
    int late = 0, completed = 0;
    // The handle is kept so the test can see that killing the sequence also ends the tween inside
    // it.
    Tween inner = Linear(a, 1, 1);
    Sequence s = Tweens::MakeSequence();
    s.Append(inner).AppendCallback([&] { ++late; }).OnComplete([&] { ++completed; });
    Frames(2, 0.25f);
    s.Kill();
    EXPECT_FALSE(s.IsActive());
    EXPECT_FALSE(inner.IsActive());
    // Two more seconds would have finished the 1 s sequence, so a staying at 0.5 and both counters
    // at 0 prove that it stopped.
    Frames(8, 0.25f);
    EXPECT_NEAR(a, 0.5f, 1e-5);
    EXPECT_EQ(late + completed, 0);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    // Killed with complete: everything jumps to its end and the callbacks run once.
    float c = 0;
    Sequence t = Tweens::MakeSequence();
    t.Append(Linear(c, 4, 2)).AppendCallback([&] { ++late; }).OnComplete([&] { ++completed; });
    Frames(1, 0.25f);
    // Only 0.25 s of 2 s has passed, so c is at 0.5 before the jump to 4. Both counters were still
    // 0 after the first kill, so the ones below come from this sequence alone.
    t.Kill(true);
    EXPECT_NEAR(c, 4, 1e-5);
    EXPECT_EQ(late, 1);
    EXPECT_EQ(completed, 1);
}

TEST_F(SequenceTest, LoopsRerunCallbacksAndRewindTheirTweens) {
    float a = 0;
    int ends = 0, completed = 0;
    Sequence s = Tweens::MakeSequence();
    s.Append(Linear(a, 2, 1)).AppendCallback([&] { ++ends; });
    s.SetLoops(3, LoopType::Restart).OnComplete([&] { ++completed; });
    Frames(2, 0.25f);
    // Half of the first loop, so a is halfway to 2.
    EXPECT_NEAR(a, 1, 1e-5);
    Frames(3, 0.25f);  // 1.25 s: the second loop began from the start value again
    EXPECT_EQ(ends, 1);
    // A quarter into the second loop from 0 gives 0.5. Without the rewind a would start this loop
    // at 2 and stay there.
    EXPECT_NEAR(a, 0.5f, 1e-5);
    // This brings the clock to 3.25 s, past the three 1 s loops. The callback has run once per
    // loop, completion once in total, and a keeps its end value since no further loop rewinds it.
    Frames(8, 0.25f);
    EXPECT_EQ(ends, 3);
    EXPECT_EQ(completed, 1);
    EXPECT_NEAR(a, 2, 1e-5);
}

TEST_F(SequenceTest, ADestroyedTargetEndsItsTweens) {
    SceneObject* linked = SceneObject::Create("Linked");
    SceneObject* scaled = SceneObject::Create("Scaled");
    float a = 0;
    int calls = 0;
    Sequence s = Tweens::MakeSequence();
    s.Append(Tweens::DOScale(scaled->node(), 2.0f, 1.0f).SetEase(Ease::Linear))
        .Join(Linear(a, 1, 2))
        .AppendCallback([&] { ++calls; })
        .SetLink(*linked);
    Frames(1, 0.25f);
    // A node tween inside whose object goes is skipped; the sequence goes on.
    Destroy(scaled);
    Frames(2, 0.25f);
    // 0.75 s of the 2 s joined tween has played, which gives 0.375 even though its neighbour lost
    // its target.
    EXPECT_NEAR(a, 0.375f, 1e-5);
    EXPECT_TRUE(s.IsActive());
    // The linked object's destruction ends the sequence without its callbacks (Destroy takes
    // effect at the end of the next frame, whose step still runs).
    Destroy(linked);
    Frames(8, 0.25f);
    EXPECT_FALSE(s.IsActive());
    // One last step took the sequence from 0.75 s to 1 s, hence 0.5. The callback at 2 s was never
    // reached.
    EXPECT_NEAR(a, 0.5f, 1e-5);
    EXPECT_EQ(calls, 0);
    // A plain tween linked to an object ends with it too.
    SceneObject* owner = SceneObject::Create("Owner");
    float v = 0;
    Tween t = Linear(v, 1, 1).SetLink(*owner);
    Frames(1, 0.25f);
    Destroy(owner);
    // Only the first of these steps moves v, from 0.25 to 0.5, before the owner is gone.
    Frames(4, 0.25f);
    EXPECT_FALSE(t.IsActive());
    EXPECT_NEAR(v, 0.5f, 1e-5);
}

TEST_F(SequenceTest, CustomEasesFunctionsAndCurves) {
    float a = 0, b = 0, c = 0;
    std::vector<float> times;
    // A custom ease receives elapsed time and duration and returns the eased fraction. At 0.5 s of
    // 2 s that is 0.25 squared, or 0.0625.
    Linear(a, 1, 2).SetEase([&](float time, float duration) {
        times.push_back(time);
        return (time / duration) * (time / duration);
    });
    Linear(b, 1, 1).SetEase(AnimationCurve::Linear(0, 1, 1, 0));  // runs backwards
    // The explicit return type is needed: a body that only throws would otherwise be deduced as
    // returning void.
    Linear(c, 1, 1).SetEase([](float, float) -> float { throw std::runtime_error("bad ease"); });
    Frames(2, 0.25f);
    EXPECT_NEAR(a, 0.0625f, 1e-5);
    EXPECT_NEAR(times.back(), 0.5f, 1e-6);
    EXPECT_NEAR(b, 0.5f, 1e-5);
    EXPECT_NEAR(c, 0.5f, 1e-5);  // a throwing ease eases linearly
    EXPECT_TRUE(LoggedContains(LogType::Warning, "bad ease"));
}

TEST_F(SequenceTest, TweensThatCannotJoinAreRefused) {
    float a = 0, b = 0;
    Tween running = Linear(a, 1, 1);
    // One frame starts the first tween, which makes it unfit to join a sequence.
    Frames(1, 0.25f);
    Tween fresh = Linear(b, 1, 1);
    Sequence s = Tweens::MakeSequence();
    // Of these five calls only the first append of fresh is accepted. The others offer a started
    // tween, one already owned, an empty handle and a negative time; each is refused without
    // breaking the chain, so the duration is that of one 1 s tween.
    s.Append(running).Append(fresh).Append(fresh).Append(Tween()).Insert(-1, Linear(b, 2, 1));
    EXPECT_FLOAT_EQ(s.Duration(), 1);
    Sequence other = Tweens::MakeSequence();
    // Ownership is exclusive across sequences too, so this one stays empty.
    other.Append(fresh);
    EXPECT_FLOAT_EQ(other.Duration(), 0);
    Frames(1, 0.25f);
    // The sequence has now played a frame, so it takes no more tweens, and a NaN interval must not
    // spoil its duration.
    s.Append(Linear(b, 3, 1)).AppendInterval(std::nanf(""));
    EXPECT_FLOAT_EQ(s.Duration(), 1);
    for (const char* why : {"already started", "already belongs", "empty or has ended", "finite time"})
        EXPECT_TRUE(LoggedContains(LogType::Warning, why)) << why;
    EXPECT_NEAR(a, 0.5f, 1e-5);  // the running tween went on by itself
}

}  // namespace
}  // namespace engine

// Frame-time and jank records, driven by real engine frames.
#include <gtest/gtest.h>

#include "profiling/harbel_profiler.h"
#include "profiling/profiler_fixture.h"

namespace {

namespace CounterCategory = Harbel::Profiling::CounterCategory;
using Harbel::Profiling::FrameTimeProfiler;
using Harbel::Profiling::HarbelProfiler;
using Harbel::Profiling::HiccupProfiler;

// Drives the frame-time and jank records with engine frames of chosen length. A test starts a
// record under a name, runs frames with Frame or FramesOf, and reads the totals back through Times
// or Jank. Both kinds of record gather their numbers frame by frame from the moment they are
// started, so thresholds and main-thread counters must be set before the frame they are meant for.
// Stopping a record and starting it again under the same name gives a fresh one.
class FrameTimeHiccupTest : public testsupport::ProfilerTest {
protected:
    void SetUp() override {
        ProfilerTest::SetUp();
        profiler = MakeProfiler();
    }
    // GetHiccup returns true even for an unknown name and then gives zeros, so a misspelled name
    // shows up only in the numbers.
    HiccupProfiler::Stats Jank(const char* name) {
        HiccupProfiler::Stats s;
        EXPECT_TRUE(profiler->GetHiccup(name, s));
        return s;
    }
    // Unlike Jank, this fails the test for an unknown name, because GetFrameTime returns false.
    FrameTimeProfiler::Stats Times(const char* name) {
        FrameTimeProfiler::Stats s;
        EXPECT_TRUE(profiler->GetFrameTime(name, s));
        return s;
    }
    HarbelProfiler* profiler = nullptr;
};

TEST_F(FrameTimeHiccupTest, FrameMicrosecondsAreTruncatedInFloatArithmetic) {
    // 0.084f is 0.08399999887...: in double it would truncate to 83999 and miss the 84 ms mark.
    EXPECT_EQ(Harbel::Profiling::FrameMicroseconds(0.084f), 84000);
    EXPECT_EQ(Harbel::Profiling::FrameMicroseconds(0.083999f), 83999);
    EXPECT_EQ(Harbel::Profiling::FrameMicroseconds(0.0167f), 16700);
    EXPECT_EQ(Harbel::Profiling::FrameMicroseconds(0.05f), 50000);
    // Zero and negative lengths are not measured, but a positive one is, however small.
    EXPECT_FALSE(Harbel::Profiling::IsMeasuredFrame(0.0f));
    EXPECT_FALSE(Harbel::Profiling::IsMeasuredFrame(-0.1f));
    EXPECT_TRUE(Harbel::Profiling::IsMeasuredFrame(1e-30f));
}

TEST_F(FrameTimeHiccupTest, JankThresholds) {
    struct Case {
        const char* what;
        std::vector<float> frames;
        std::int64_t gjank, gjankMs, pjank, pjankMs;
    };
    // A GJank is a frame of 84 ms or more. A PJank needs three earlier frames, a length above the
    // 166.6 ms mark, and more than twice the average of those three. After three frames of 50 ms,
    // 170 ms passes both tests. After three of 90 ms, 180 ms is exactly twice the average and
    // fails; after three of 100 ms, 201 ms is above 200 and passes. The millisecond columns are
    // sums over the jank frames, such as 3 * 90 + 180 = 450.
    const Case cases[] = {
        {"84 ms is a GJank", {0.084f}, 1, 84, 0, 0},
        {"83.999 ms is not", {0.083999f}, 0, 0, 0, 0},
        {"50, 50, 50 then 170 is one PJank and one GJank", {0.05f, 0.05f, 0.05f, 0.17f}, 1, 170, 1, 170},
        {"the first three frames of a record are never a PJank", {0.5f, 0.5f, 0.5f}, 3, 1500, 0, 0},
        {"166.6 ms is not above the PJank mark", {0.05f, 0.05f, 0.05f, 0.1666f}, 1, 166, 0, 0},
        {"not more than twice the average", {0.09f, 0.09f, 0.09f, 0.18f}, 4, 450, 0, 0},
        {"a fourth long frame after long ones", {0.1f, 0.1f, 0.1f, 0.201f}, 4, 501, 1, 201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the record of the previous case together with its history of earlier frames, which
        // would otherwise affect the PJank test. The result is ignored because the first case has
        // nothing to stop.
        profiler->hiccupProfiler().StopRecord("jank");
        ASSERT_TRUE(profiler->hiccupProfiler().StartRecord("jank"));
        for (float dt : c.frames) Frame(dt);
        const HiccupProfiler::Stats s = Jank("jank");
        EXPECT_EQ(s.frames, static_cast<std::int64_t>(c.frames.size()));
        EXPECT_EQ(s.GJank, c.gjank);
        EXPECT_EQ(s.GJankMilliTime, c.gjankMs);
        EXPECT_EQ(s.PJank, c.pjank);
        EXPECT_EQ(s.PJankMilliTime, c.pjankMs);
    }
}

TEST_F(FrameTimeHiccupTest, FrameHiccupThresholds) {
    struct Case {
        std::int64_t thresholdMs;
        float frame;
        std::int64_t hiccups;
    };
    // The frame is cut to whole milliseconds before a strict comparison: 83.9 ms becomes 83, which
    // is not above 83, and 100.9 ms becomes 100.
    const Case cases[] = {
        {83, 0.0839f, 0},  // 83 ms is not above 83
        {83, 0.084f, 1},   // 84 ms is
        {83, 0.0831f, 0},
        {0, 5.0f, 0},      // 0: no threshold
        {100, 0.101f, 1},
        {100, 0.1009f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.thresholdMs << " ms / " << c.frame);
        profiler->StopFrameTime("t");
        ASSERT_TRUE(profiler->StartFrameTime("t", static_cast<int>(c.thresholdMs), 0));
        Frame(c.frame);
        EXPECT_EQ(Times("t").hiccupFrames, c.hiccups);
    }
}

TEST_F(FrameTimeHiccupTest, RecordsAverageMaximaAndMainThread) {
    ASSERT_TRUE(profiler->StartFrameTime("r", 83, 20));
    EXPECT_FALSE(profiler->StartFrameTime("r", 1, 1));  // exists: unchanged
    const std::pair<float, std::int64_t> frames[] = {{0.010f, 5'000'000}, {0.030f, 25'500'000}, {0.020f, 20'999'999}};
    for (auto [dt, mainNs] : frames) {
        // The counter is in nanoseconds and is set before the frame that samples it.
        counters->Set(CounterCategory::Internal, "Main Thread", mainNs);
        Frame(dt);
    }
    FrameTimeProfiler::Stats s = Times("r");
    EXPECT_EQ(s.frames, 3);
    // (10 + 30 + 20) / 3 = 20 ms.
    EXPECT_FLOAT_EQ(s.avgFrameTimeMilliSecond, 20.0f);
    EXPECT_FLOAT_EQ(s.maxFrameTimeMilliSecond, 30.0f);
    EXPECT_FLOAT_EQ(s.avgMainThreadMilliSecond, 17.166f);  // (5000 + 25500 + 20999) / 3 = 17166 µs
    EXPECT_FLOAT_EQ(s.maxMainThreadMilliSecond, 25.5f);
    EXPECT_EQ(s.hiccupFrames, 0);
    EXPECT_EQ(s.mainThreadHiccupFrames, 1);  // 25 ms over 20; 20.999 ms is 20 whole ms

    ASSERT_TRUE(profiler->ResetFrameTime("r"));  // zeroed, thresholds kept
    counters->Set(CounterCategory::Internal, "Main Thread", 21'000'000);
    Frame(0.090f);
    s = Times("r");
    EXPECT_EQ(s.frames, 1);
    // 90 ms is over 83 and 21 ms is over 20, so both counts show that the thresholds survived the
    // reset.
    EXPECT_EQ(s.hiccupFrames, 1);
    EXPECT_EQ(s.mainThreadHiccupFrames, 1);
    EXPECT_FLOAT_EQ(s.maxFrameTimeMilliSecond, 90.0f);

    FrameTimeProfiler::Stats missing;
    // A non-zero value shows that a failed read clears the caller's struct instead of leaving it
    // alone.
    missing.frames = 9;
    EXPECT_FALSE(profiler->GetFrameTime("none", missing));
    EXPECT_EQ(missing.frames, 0);
    EXPECT_FALSE(profiler->ResetFrameTime("none"));
    EXPECT_TRUE(profiler->StopFrameTime("r"));
    EXPECT_FALSE(profiler->StopFrameTime("r"));
}

TEST_F(FrameTimeHiccupTest, MissingJankRecordReadsZerosAndClearKeepsTheHistory) {
    HiccupProfiler::Stats s;
    // Set beforehand so that the zero read below must come from GetHiccup.
    s.GJank = 5;
    EXPECT_TRUE(profiler->GetHiccup("none", s));
    EXPECT_EQ(s.GJank, 0);
    EXPECT_EQ(s.frames, 0);
    EXPECT_FALSE(profiler->ClearHiccup("none"));

    profiler->hiccupProfiler().StartRecord("h");
    FramesOf({0.05f, 0.05f, 0.05f});
    EXPECT_TRUE(profiler->ClearHiccup("h"));
    EXPECT_EQ(Jank("h").frames, 0);
    Frame(0.17f);  // the three previous frames are still known
    // The kept frames average 50 ms and 170 is above twice that. With an empty history this first
    // frame after the clear could not be a PJank.
    EXPECT_EQ(Jank("h").PJank, 1);
    EXPECT_EQ(Jank("h").frames, 1);
    EXPECT_EQ(Jank("h").totalTimeMilliSecond, 170);
}

TEST_F(FrameTimeHiccupTest, PausedFramesAndTheResumeFrameAreSkipped) {
    profiler->StartFrameTime("f", 83, 0);
    profiler->hiccupProfiler().StartRecord("h");
    Frame(0.1f);
    engine_->SetPaused(true);
    Frame(0.5f);  // a frame while in the background
    Frame(0.5f);
    engine_->SetPaused(false);
    Frame(30.0f);  // the frame that spans the time away
    Frame(0.2f);
    Frame(0.0f);  // zero-length frames count for nothing
    const FrameTimeProfiler::Stats s = Times("f");
    // Only the frames of 0.1 s and 0.2 s count, which gives the average of 150 ms. The 30 s resume
    // frame would swamp it if it were measured.
    EXPECT_EQ(s.frames, 2);
    EXPECT_FLOAT_EQ(s.avgFrameTimeMilliSecond, 150.0f);
    EXPECT_EQ(s.hiccupFrames, 2);
    EXPECT_EQ(Jank("h").frames, 2);
    EXPECT_EQ(Jank("h").GJank, 2);
}

TEST_F(FrameTimeHiccupTest, FpsFromTheAverageFrame) {
    profiler->StartFrameTime("fps", 0, 0);
    // Without frames there is no average to divide by, so the result is 0, the same as for an
    // unknown name.
    EXPECT_EQ(profiler->GetFPS("fps"), 0);  // no frames yet
    EXPECT_EQ(profiler->GetFPS("missing"), 0);
    for (int i = 0; i < 10; ++i) Frame(0.0167f);
    // 1000 / 16.7 is about 59.88, and the fraction is dropped.
    EXPECT_EQ(profiler->GetFPS("fps"), 59);
}

}  // namespace

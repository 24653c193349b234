// The game clock, its time stamps and its frame records.
#include <gtest/gtest.h>

#include "profiling/game_time.h"
#include "profiling/profiler_fixture.h"

namespace {

using Harbel::LocalDateTime;
using Harbel::Profiling::GameTime;
using Harbel::Profiling::TimeStamp;

// Tests the game clock, the time stamps created through the profiler, and the frame records kept
// around pauses. Stamps follow the fixture's clock, which a test can advance without running a
// frame, while the game clock adds up frame lengths and starts with EnterGame. Ending a stamp
// fixes its times at once, but the next frame is what moves it from the running to the stopped
// list. Pausing through the engine affects all three: stamps and the game clock leave the time
// away out, and frame records are written.
class GameTimeTest : public testsupport::ProfilerTest {
protected:
    void SetUp() override {
        ProfilerTest::SetUp();
        profiler = MakeProfiler();
        game = &profiler->gameTime();
    }
    Harbel::Profiling::HarbelProfiler* profiler = nullptr;
    GameTime* game = nullptr;
};

TEST_F(GameTimeTest, StampsLeaveTheTimeInTheBackgroundOut) {
    struct Case {
        const char* what;
        bool createdInBackground;
        double before, away, after;  // seconds: foreground before the pause, away, foreground after
        float time, gameTime;
    };
    // time covers everything from creation to End, and gameTime leaves out the time away. The
    // second case gives 1 + 100 + 2 = 103 and 1 + 2 = 3; the first gives 5 + 3 = 8 and 3.
    const Case cases[] = {
        {"made in the background, ended after 3 s of foreground", true, 0, 5, 3, 8, 3},
        {"running across a pause", false, 1, 100, 2, 103, 3},
        {"never in the background", false, 1.5, 0, 0, 1.5, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<TimeStamp> stamp;
        // Here the pause begins before the stamp exists, so only the part of it after creation may
        // be taken off. The before value is not used in this branch.
        if (c.createdInBackground) {
            engine_->SetPaused(true);
            stamp = profiler->CreateTimeStamp("s", "t");
            clock.Advance(c.away);
            engine_->SetPaused(false);
        } else {
            stamp = profiler->CreateTimeStamp("s", "t");
            clock.Advance(c.before);
            if (c.away > 0) {
                engine_->SetPaused(true);
                clock.Advance(c.away);
                engine_->SetPaused(false);
            }
        }
        clock.Advance(c.after);
        // A running stamp reads -1 until End.
        EXPECT_FLOAT_EQ(stamp->time(), -1.0f);
        EXPECT_TRUE(stamp->End());
        // A second End is refused, and the times checked next are still those of the first.
        EXPECT_FALSE(stamp->End());
        EXPECT_NEAR(stamp->time(), c.time, 1e-4);
        EXPECT_NEAR(stamp->gameTime(), c.gameTime, 1e-4);
    }
}

TEST_F(GameTimeTest, AWallClockChangeNeverGivesNegativeOrHugeTimes) {
    auto stamp = profiler->CreateTimeStamp("across a clock change", "");
    clock.Advance(2);
    // SetLocal changes only the wall clock. The stamp measures by the time passed to Advance: 2 +
    // 1 = 3 s in all, 1 s of it away.
    clock.SetLocal(LocalDateTime::FromFields(1999, 1, 1));  // set back 25 years
    engine_->SetPaused(true);
    clock.SetLocal(LocalDateTime::FromFields(2030, 1, 1));  // and forward again while away
    clock.Advance(1);
    engine_->SetPaused(false);
    stamp->End();
    EXPECT_NEAR(stamp->time(), 3.0f, 1e-4);
    EXPECT_NEAR(stamp->gameTime(), 2.0f, 1e-4);
}

TEST_F(GameTimeTest, TextForms) {
    auto stamp = profiler->CreateTimeStamp("loadlua", "launchTimeProfile");
    clock.Advance(1.5);
    stamp->End();
    // The clock text is the moment of creation, not of End, which came 1.5 s later. The two
    // numbers are time and gameTime.
    EXPECT_EQ(stamp->ToString(), "['launchTimeProfile']'loadlua' 09:05:07.00 1.500 1.500");
    const GameTime::FrameRecord record{"frame", 12, 0.0166f, "09:05:07.123"};
    EXPECT_EQ(record.ToString(), "frame12:09:05:07.123 0.017s");
}

TEST_F(GameTimeTest, DeltaTimeAndGameTime) {
    Frame(0.5f);
    EXPECT_FLOAT_EQ(game->deltaTime(), 0.5f);
    EXPECT_EQ(game->time(), 0);  // the clock runs only once the game was entered
    profiler->EnterGame();
    FramesOf({0.25f, 0.25f});
    // The 0.5 s frame before EnterGame is not included; only the two of 0.25 s are.
    EXPECT_DOUBLE_EQ(game->time(), 0.5);
    EXPECT_EQ(profiler->startupTime(), 0);
    engine_->SetPaused(true);
    // The frame length reads as zero during a pause, although the last frame had one.
    EXPECT_FLOAT_EQ(game->deltaTime(), 0.0f);
    Frame(1.0f);
    engine_->SetPaused(false);
    Frame(40.0f);  // the resume frame
    EXPECT_DOUBLE_EQ(game->time(), 0.5);
    Frame(0.75f);
    EXPECT_DOUBLE_EQ(game->time(), 1.25);
    // The startup time is in whole seconds: 1.25 s gives 1, and 0.5 s gave 0 above.
    EXPECT_EQ(profiler->startupTime(), 1);
    profiler->EnterGame();  // every EnterGame starts the clock over
    EXPECT_DOUBLE_EQ(game->time(), 0.0);
}

TEST_F(GameTimeTest, EndedStampsMoveToTheStoppedListInTheNextFrame) {
    const int before = game->runningTimeStampCount();  // the launch profiler's "enterGame"
    auto a = profiler->CreateTimeStamp("a", "");
    auto b = profiler->CreateTimeStamp("b", "");
    auto c = profiler->CreateTimeStamp("c", "");
    a->End();
    // End alone leaves the stamp in the running list, so all three still count until the next
    // frame.
    EXPECT_EQ(game->runningTimeStampCount(), before + 3);
    EXPECT_EQ(game->GetStoppedTimeStampAt(0), nullptr);
    Frame(0.1f);
    EXPECT_EQ(game->runningTimeStampCount(), before + 2);
    EXPECT_EQ(game->stoppedStampCount(), 1);
    EXPECT_EQ(game->GetStoppedTimeStampAt(0), a);
    EXPECT_EQ(game->GetStoppedTimeStampAt("a"), a);
    EXPECT_EQ(game->GetStoppedTimeStampAt("b"), nullptr);
    EXPECT_EQ(game->GetRunningTimeStamp("c"), c);
    EXPECT_EQ(game->GetRunningTimeStampAt(before), c);  // the last stamp took the ended one's slot
    EXPECT_EQ(game->GetRunningTimeStampAt(-1), nullptr);
    EXPECT_EQ(game->GetRunningTimeStampAt(99), nullptr);
    // Reset drops running stamps as well as stopped ones, including the one counted in before.
    game->Reset();
    EXPECT_EQ(game->runningTimeStampCount(), 0);
    EXPECT_EQ(game->stoppedStampCount(), 0);
}

TEST_F(GameTimeTest, TheStoppedListKeepsTheNewestStamps) {
    const int total = static_cast<int>(GameTime::MAX_STOPPED_STAMPS) + 5;
    for (int i = 0; i < total; ++i) {
        // The returned pointer is dropped right away; the running list keeps the stamp alive until
        // the frame moves it.
        profiler->CreateTimeStamp("s" + std::to_string(i), "")->End();
        Frame(0.01f);  // one stamp moves per frame, so the stopped list is in creation order
    }
    EXPECT_EQ(game->stoppedStampCount(), static_cast<int>(GameTime::MAX_STOPPED_STAMPS));
    // With five more stamps than the limit, s0 to s4 have been pushed out and s5 is the oldest
    // left.
    EXPECT_EQ(game->GetStoppedTimeStampAt(0)->name(), "s5");
    EXPECT_EQ(game->GetStoppedTimeStampAt(game->stoppedStampCount() - 1)->name(), "s" + std::to_string(total - 1));
    EXPECT_EQ(game->GetStoppedTimeStampAt("s4"), nullptr);
    profiler->CreateTimeStamp("one more", "")->End();
    Frame(0.1f);
    // One more stamp at the full limit pushes out exactly one, s5.
    EXPECT_EQ(game->GetStoppedTimeStampAt(0)->name(), "s6");
    EXPECT_EQ(game->GetStoppedTimeStampAt(game->stoppedStampCount() - 1)->name(), "one more");
}

TEST_F(GameTimeTest, FramesAroundPausesAreRecorded) {
    FramesOf({0.1f, 0.2f});
    EXPECT_EQ(game->frameRecordCount(), 0);
    engine_->SetPaused(true);   // the last frame and the pause
    engine_->SetPaused(false);  // the resume
    FramesOf({0.3f, 0.4f, 0.5f});  // two frames after the resume
    std::vector<std::string> seen;
    for (int i = 0; i < game->frameRecordCount(); ++i) {
        const GameTime::FrameRecord r = game->GetGamePauseRecord(i);
        seen.push_back(r.type + std::to_string(r.frameId));
    }
    // The pause first writes the frame before it, number 2, and then itself. Only two frames after
    // the resume are recorded, so the fifth is missing.
    EXPECT_EQ(seen, (std::vector<std::string>{"frame2", "Pause2", "Resume2", "frame3", "frame4"}));
    EXPECT_FLOAT_EQ(game->GetGamePauseRecord(0).deltaTime, 0.2f);
    // The frames of 0.1 s and 0.2 s moved the wall clock on from 09:05:07.
    EXPECT_EQ(game->GetGamePauseRecord(0).datetime, "09:05:07.300");
    // Records are returned by value, so a bad index gives an empty record where the stamp lookups
    // give null.
    EXPECT_EQ(game->GetGamePauseRecord(99).type, "");
    EXPECT_EQ(game->GetGamePauseRecord(-1).frameId, 0);

    // The second call, with no resume between them, is the one that brings the warning.
    engine_->SetPaused(true);
    engine_->SetPaused(true);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "Calling GamePause again before GameResume"));
}

TEST_F(GameTimeTest, AtMost200FrameRecordsThenAllAreDropped) {
    Frame(0.1f);
    engine_->SetPaused(true);  // 2 records; each frame in the background adds one
    struct Step {
        int frames;
        int count;
    };
    // The steps build on each other: 2 + 197 = 199, then 200, which is still allowed. The next
    // frame empties the list and is not stored itself, so the count is 0 and not 1; recording then
    // goes on normally to 5.
    for (const Step s : {Step{197, 199}, Step{1, 200}, Step{1, 0}, Step{5, 5}}) {
        for (int i = 0; i < s.frames; ++i) Frame(0.1f);
        EXPECT_EQ(game->frameRecordCount(), s.count);
    }
    game->Reset();  // the clock's reset keeps them
    EXPECT_EQ(game->frameRecordCount(), 5);
}

}  // namespace

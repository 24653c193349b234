/*
 * Checks a profiler component whose static getters read from a single live instance, and fall back
 * to zero for time and frame rate when there is none. The tests create the component on a scene
 * object and then drive simulated frames, pauses and low-memory notices through the engine
 * fixture. Frame rate is worked out over windows of foreground time, so the frame counts and
 * lengths are chosen to fill whole windows. The rounding and bit helpers and the device figures
 * are static and need no instance. The crash runs in a child process, outside the fixture.
 */
#include "telemetry/in_game_profiler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

#include "platform/engine/device.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_object.h"
#include "support/engine_fixture.h"

namespace {

class InGameProfilerTest : public testsupport::EngineTest {
protected:
    InGameProfiler* Make(const char* name = "debug") { return engine::SceneObject::Create(name)->AddComponent<InGameProfiler>(); }
};

TEST_F(InGameProfilerTest, WithoutAnInstanceTheFiguresAreZero) {
    EXPECT_EQ(InGameProfiler::instance(), nullptr);
    EXPECT_EQ(InGameProfiler::gameTime(), 0);
    EXPECT_EQ(InGameProfiler::fps(), 0.0f);
    EXPECT_EQ(InGameProfiler::roundFps(), 0);
}

TEST_F(InGameProfilerTest, TheFirstOneIsTheInstanceAndIsKept) {
    InGameProfiler* first = Make("first");
    InGameProfiler* second = Make("second");
    // A later component does not replace the first, and only the first is moved to the scene that
    // survives scene loads.
    EXPECT_EQ(InGameProfiler::instance(), first);
    EXPECT_EQ(first->sceneObject().scene(), engine::SceneManager::DontDestroyOnLoadScene());
    EXPECT_NE(second->sceneObject().scene(), engine::SceneManager::DontDestroyOnLoadScene());
    engine::Destroy(&first->sceneObject());
    Frames(1);
    // The second component is still alive, but it does not take over when the first goes.
    EXPECT_EQ(InGameProfiler::instance(), nullptr);
}

TEST_F(InGameProfilerTest, FrameRateWindowsAndForegroundTime) {
    InGameProfiler* p = Make();
    // Nine frames of 0.1 s make 0.9 s, just short of the one-second window.
    Frames(9, 0.1f);
    EXPECT_EQ(InGameProfiler::fps(), 0.0f);  // the first window has not finished
    Frames(2, 0.1f);  // ten frames make a second (float sums may need the eleventh)
    EXPECT_NEAR(InGameProfiler::fps(), 10.0f, 1.01f);
    EXPECT_EQ(InGameProfiler::roundFps(), InGameProfiler::RoundHalfToEven(InGameProfiler::fps()));

    // A window that starts right after the app returns from the background does not count the
    // time spent away, nor the frames while away.
    Frames(20, 0.05f);
    const double before = p->foregroundTime();
    engine_->SetPaused(true);
    // These five simulated seconds pass while paused and must add nothing to the foreground time.
    Frames(50, 0.1f);
    engine_->SetPaused(false);
    EXPECT_DOUBLE_EQ(p->foregroundTime(), before);
    Frames(1, 3600.0f);  // the frame that spans the time away counts as 0
    EXPECT_DOUBLE_EQ(p->foregroundTime(), before);
    Frames(40, 0.025f);
    EXPECT_NEAR(InGameProfiler::fps(), 40.0f, 2.1f);
    // The cast cuts off the fraction, so about 3.1 seconds in the foreground read as 3.
    EXPECT_EQ(InGameProfiler::gameTime(), static_cast<std::int64_t>(p->foregroundTime()));
    EXPECT_EQ(InGameProfiler::gameTime(), 3);  // 1.1 + 1 + 1 seconds in the foreground

    p->SetFpsCheckInterval(0.5f);
    // Thirty frames of 0.05 s last 1.5 s, enough for several half-second windows, so the final one
    // holds only frames at 20 per second.
    Frames(30, 0.05f);  // one window may still mix both frame rates; the last one does not
    EXPECT_NEAR(InGameProfiler::fps(), 20.0f, 2.1f);
}

TEST_F(InGameProfilerTest, RoundingAndBitRules) {
    struct Case {
        float value;
        int rounded;
    };
    // Ties go to the even neighbour: 59.5 gives 60 but 58.5 gives 58, and 0.5 gives 0 while 1.5
    // gives 2.
    for (const Case c : {Case{59.5f, 60}, Case{58.5f, 58}, Case{60.4f, 60}, Case{0.5f, 0}, Case{1.5f, 2}, Case{-0.6f, -1}})
        EXPECT_EQ(InGameProfiler::RoundHalfToEven(c.value), c.rounded) << c.value;
    // A negative level is scaled like any other and not clamped, so -1 comes out as -100.
    EXPECT_EQ(InGameProfiler::BatteryPercent(-1.0f), -100);
    // The same tie rule applies after scaling: 12.5 becomes 12 and 37.5 becomes 38.
    EXPECT_EQ(InGameProfiler::BatteryPercent(0.125f), 12);
    EXPECT_EQ(InGameProfiler::BatteryPercent(0.375f), 38);
    EXPECT_EQ(InGameProfiler::BatteryPercent(1.0f), 100);
    // Each supported block size sets one bit. All six give 63, size 4 alone gives 32, and sizes 12
    // and 6 together give 8 + 1 = 9.
    EXPECT_EQ(InGameProfiler::AstcSupportBits([](int) { return true; }), 63);
    EXPECT_EQ(InGameProfiler::AstcSupportBits([](int b) { return b == 4; }), 32);
    EXPECT_EQ(InGameProfiler::AstcSupportBits([](int b) { return b == 12 || b == 6; }), 9);
    EXPECT_EQ(InGameProfiler::astcSupport(), 0);  // no graphics device headless
}

TEST_F(InGameProfilerTest, DeviceFacts) {
    EXPECT_GE(InGameProfiler::processorCount(), 1);
    EXPECT_GT(InGameProfiler::systemMem(), 0);
    EXPECT_GE(InGameProfiler::processorFrequency(), 0);
    EXPECT_GT(InGameProfiler::monoMemory(), 0);
    EXPECT_FLOAT_EQ(InGameProfiler::monoMemoryInMB(), static_cast<float>(InGameProfiler::monoMemory()) / 1048576.0f);
    const int battery = InGameProfiler::batteryLevel();
    // A machine that reports no battery level yields -100, so that value is accepted beside the
    // normal range.
    EXPECT_TRUE(battery == -100 || (battery >= 0 && battery <= 100)) << battery;
    engine::Device::SetScreenSize(1080, 2400);
    // The inner parentheses keep the macro from splitting the braced value at its comma.
    EXPECT_EQ(InGameProfiler::resolution(), (InGameProfiler::Resolution{1080, 2400}));
    EXPECT_EQ(InGameProfiler::gpu(), "Null Device");
    EXPECT_EQ(InGameProfiler::gpuType(), "Null");
    EXPECT_EQ(InGameProfiler::maxTextureSize(), 0);
    EXPECT_EQ(InGameProfiler::processorType().find('\n'), std::string::npos);
    // The screen size set above is static device state and would otherwise carry over into later
    // tests.
    engine::Device::ResetForTests();
}

TEST_F(InGameProfilerTest, LowMemoryIsWarnedWhileTheProfilerLives) {
    InGameProfiler* p = Make();
    Frames(1);  // subscribed when it starts
    engine_->NotifyLowMemory();
    EXPECT_EQ(Logged(engine::LogType::Warning), std::vector<std::string>{"Low memory warning received."});
    engine::Destroy(&p->sceneObject());
    Frames(1);
    engine_->NotifyLowMemory();
    // The count stays at the one warning from before, so the destroyed profiler no longer listens.
    EXPECT_EQ(Logged(engine::LogType::Warning).size(), 1u);
}

TEST(InGameProfilerDeathTest, CrashEndsTheProcessWithAnAccessViolation) {
    // The threadsafe style starts the test binary afresh for the child instead of continuing from
    // a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern matches any error output, so the exit status alone decides the result.
    EXPECT_EXIT(InGameProfiler::Crash(),
                [](int status) {
                    // Killed by SIGSEGV; a sanitizer in the way reports the access violation and exits.
                    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
                },
                "");
}

}  // namespace

/*
 * Checks the logger component that sits on a scene object and writes through a FileLogger below
 * the persistent data path. Entries come from direct calls or, while receiving is switched on,
 * from the engine's own log. The tests bring the buffer to disk by a flush, a pause, GetLog or
 * destruction and then compare the whole file. The persistent path has to be set before the first
 * Instance call, since the logger's folder is derived from it.
 */
#include "profiling/trace/harbel_logger.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine/paths.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_object.h"
#include "profiling/trace/profiling_clock.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace {

using Harbel::Trace::DefaultLogger;
using Harbel::Trace::HarbelLogger;
namespace fs = std::filesystem;

class HarbelLoggerTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Paths::SetPersistentDataPath(dir.path());
    }
    // The path is shared by the whole process, so it must not keep pointing into a temporary
    // folder that ends with this fixture.
    void TearDown() override {
        EngineTest::TearDown();
        engine::Paths::ResetForTests();
    }
    // Shows only what has reached the disk; entries still in the buffer are missing.
    std::string LogFile() const { return testsupport::ReadFile(dir.path() / "mlogs/log"); }

    testsupport::TempDir dir;
    Harbel::ManualProfilingClockForTests clock;
};

TEST_F(HarbelLoggerTest, InstanceMakesAKeptDefaultLoggerWritingToMlogs) {
    HarbelLogger* logger = HarbelLogger::Instance();
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(HarbelLogger::Instance(), logger);
    EXPECT_EQ(logger->sceneObject().name(), "HarbelLogger");
    // The object belongs to the scene that survives scene changes, so the logger and its buffer
    // are not lost when another scene loads.
    EXPECT_EQ(logger->sceneObject().scene(), engine::SceneManager::DontDestroyOnLoadScene());
    // Instance hands out the base type, and the file logger is reachable only through
    // DefaultLogger.
    auto* defaults = dynamic_cast<DefaultLogger*>(logger);
    ASSERT_NE(defaults, nullptr);
    ASSERT_NE(defaults->fileLogger(), nullptr);
    EXPECT_EQ(defaults->fileLogger()->currentLogFilePath(), dir.str() + "/mlogs/log");
    EXPECT_EQ(defaults->fileLogger()->fileSizeLimit(), 1048576);
    EXPECT_EQ(defaults->fileLogger()->fileCountLimit(), 5);
    EXPECT_TRUE(fs::is_directory(dir.path() / "mlogs"));
}

TEST_F(HarbelLoggerTest, DirectCallsMapToTagsAndCarryTheStackTrace) {
    HarbelLogger* logger = HarbelLogger::Instance();
    logger->Log("plain");
    // The stack trace follows the message on lines of its own, without time or tag. An empty trace
    // adds no blank line.
    logger->Warn("warned", "at Frame()\nat Main()");
    logger->Error("failed");
    // Asserts and exceptions have no tag of their own; both are written as [E].
    logger->LogToFile("asserted", "", engine::LogType::Assert);
    logger->LogToFile("thrown", "", engine::LogType::Exception);
    logger->Flush();
    EXPECT_EQ(LogFile(),
              "09:05:07[I]plain\n09:05:07[W]warned\nat Frame()\nat Main()\n09:05:07[E]failed\n"
              "09:05:07[E]asserted\n09:05:07[E]thrown\n");
    // Nothing has been rotated, so the joined log equals the current file.
    EXPECT_EQ(logger->GetLog(), LogFile());
}

TEST_F(HarbelLoggerTest, ReceivesEngineMessagesOnlyWhileSwitchedOn) {
    HarbelLogger* logger = HarbelLogger::Instance();
    // Messages sent before the switch are dropped, not kept for later delivery.
    engine::Log::Info("before");
    logger->SetReceiveLogMessage(true);
    EXPECT_TRUE(logger->receiveLogMessage());
    // A time inside the message does not replace the prefix; the entry starts with its own.
    engine::Log::Info("game start at 09:05:07");
    engine::Log::Warning("low");
    engine::Log::Error("bad");
    engine::Log::Exception(std::runtime_error("boom"));
    logger->SetReceiveLogMessage(false);
    engine::Log::Info("after");
    logger->Flush();
    EXPECT_EQ(LogFile(),
              "09:05:07[I]game start at 09:05:07\n09:05:07[W]low\n09:05:07[E]bad\n09:05:07[E]runtime_error: boom\n");
}

TEST_F(HarbelLoggerTest, PauseFlushesAndDestroyFlushesAndLetsGo) {
    HarbelLogger* logger = HarbelLogger::Instance();
    logger->SetReceiveLogMessage(true);
    engine::Log::Info("kept in the buffer");
    // The file may exist already, because the first entry opens it, but it must still be empty
    // while the text is buffered.
    EXPECT_FALSE(fs::exists(dir.path() / "mlogs/log") && !LogFile().empty());
    // Pausing has to write the buffer out, as a paused application may be ended without further
    // notice.
    engine_->SetPaused(true);
    EXPECT_EQ(LogFile(), "09:05:07[I]kept in the buffer\n");
    engine_->SetPaused(false);
    engine::Log::Info("last words");
    // Keeps a handle that can tell whether the old logger is gone; comparing addresses would not
    // do, as memory can be reused.
    const engine::Ref<HarbelLogger> old(logger);
    // Destruction is completed by running a frame, and the buffered "last words" must reach the
    // file on the way.
    engine::Destroy(&logger->sceneObject());
    Frames(1);
    EXPECT_EQ(LogFile(), "09:05:07[I]kept in the buffer\n09:05:07[I]last words\n");
    engine::Log::Info("nobody listens");  // no subscriber left behind
    Frames(1);
    HarbelLogger* next = HarbelLogger::Instance();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(old.IsDestroyed());  // a new logger (its memory may be the old one's)
    // The new logger has received nothing, so its flush must leave the file as it was, without
    // "nobody listens".
    next->Flush();
    EXPECT_EQ(LogFile(), "09:05:07[I]kept in the buffer\n09:05:07[I]last words\n");
}

// A logger whose own work logs (a failure report, a listener that logs) is not called again from
// inside itself: the message goes to the engine's output only.
class LoudLogger : public HarbelLogger {
public:
    // depth is the number of calls currently running and maxDepth its peak; a peak of 2 would mean
    // the logger was entered from inside itself.
    int depth = 0, maxDepth = 0, calls = 0;
    void LogToFile(std::string_view condition, std::string_view, engine::LogType) override {
        ++calls;
        maxDepth = std::max(maxDepth, ++depth);
        // Its own message is not answered with another one. If the engine did call back, the test
        // would then fail with a depth of 2 instead of overflowing the stack.
        if (condition != "[Loud] trouble") engine::Log::Error("[Loud] trouble");
        --depth;
    }
};

TEST_F(HarbelLoggerTest, ALoggerThatLogsNeverRecursesIntoItself) {
    auto* loud = engine::SceneObject::Create("loud")->AddComponent<LoudLogger>();
    loud->SetReceiveLogMessage(true);
    engine::Log::Info("one");
    engine::Log::Info("two");
    // Two messages make two calls, since the errors raised inside are not delivered back. The
    // second call also shows that the block is lifted once the first has returned.
    EXPECT_EQ(loud->calls, 2);
    EXPECT_EQ(loud->maxDepth, 1);
    // The inner errors still reach the engine's log, one for each message; only their delivery to
    // the logger is held back.
    EXPECT_EQ(Logged(engine::LogType::Error).size(), 2u);
}

TEST_F(HarbelLoggerTest, AFileLoggerFailureIsReportedOnceAndNotWrittenBack) {
    HarbelLogger* logger = HarbelLogger::Instance();
    logger->SetReceiveLogMessage(true);
    // Fetched before the failure so that its stored error can be examined at the end.
    auto* file = dynamic_cast<DefaultLogger*>(logger)->fileLogger();
    // The rotated-file scan fails (the folder became a file) and reports it through the engine log,
    // which the logger itself listens to.
    fs::remove_all(dir.path() / "mlogs");
    testsupport::WriteFile(dir.path() / "mlogs", "blocker");
    EXPECT_EQ(logger->GetLog(), std::nullopt);
    // Exactly one error: if the report were fed back into the failed file logger, it could cause
    // further reports.
    EXPECT_EQ(Logged(engine::LogType::Error).size(), 1u);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[HarbelLogger] updating the rotated logs failed"));
    // The logger is still listening, so this message reaches it after the failure, and the error
    // must remain stored.
    engine::Log::Info("after the failure");
    EXPECT_TRUE(file->error().has_value());
}

}  // namespace

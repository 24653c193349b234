// The session identity saved while the process is killed (SIGKILL) at random moments: the file is
// always the old or the new identity, so no run after a crash looks like a new install.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <filesystem>
#include <random>

#include "platform/engine/paths.h"
#include "profiling/kill_child_runner.h"
#include "profiling/session_info.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace {

class SessionCrashTest : public testsupport::EngineTest {};

TEST_F(SessionCrashTest, KilledWhileSavingNeverLosesTheIdentity) {
    testsupport::TempDir dir;
    engine::Paths::SetPersistentDataPath(dir.path());
    std::mt19937 random(7);
    std::string uuid;
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 20)(random));
        ASSERT_TRUE(testsupport::RunAndKill({KILL_CHILD_PATH, "session", dir.str()}, true, delay));
        const std::string text = testsupport::ReadFile(dir.path() / "profiling.session");
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        ASSERT_TRUE(doc.IsObject()) << text;
        ASSERT_TRUE(doc.HasMember("uuid") && doc["uuid"].IsString()) << text;
        if (uuid.empty()) uuid = doc["uuid"].GetString();
        EXPECT_EQ(doc["uuid"].GetString(), uuid);
        EXPECT_GE(doc["userid"].GetInt(), 1);

        Harbel::Profiling::SessionInfo info;
        info.Init();
        EXPECT_EQ(info.uuid(), uuid);
    }
    EXPECT_TRUE(Logged(engine::LogType::Error).empty());
    engine::Paths::ResetForTests();
}

}  // namespace

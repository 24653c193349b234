// The profiling toolkit's launch reports reach the BI logger's queue.
#include "telemetry/profiler_bi.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "platform/engine/paths.h"
#include "platform/engine/scene_object.h"
#include "profiling/harbel_profiler.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"
#include "telemetry/cs_bi_manager.h"
#include "util/singleton_registry.h"

namespace {

using Harbel::Profiling::HarbelProfiler;

// Each test gets its own temporary data directory, so files written by one test are not found by
// the next.
class ProfilerBITest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The path is redirected before a test creates any component, so nothing created in a test
        // starts with the real data directory.
        engine::Paths::SetPersistentDataPath(dir.path());
    }
    void TearDown() override {
        EngineTest::TearDown();
        engine::Paths::ResetForTests();
        // The registry is shared by the whole process; without this reset a logger or profiler
        // from one test could be found by the next.
        SingletonRegistry::ResetAllForTests();
    }
    // Init runs before the BI sink is attached, and the tests then advance frames before they
    // expect the launch report.
    HarbelProfiler* Profiler() {
        auto* p = engine::SceneObject::Create("profiler")->AddComponent<HarbelProfiler>();
        p->Init();
        p->SetBI(std::make_shared<ProfilerBI>());
        return p;
    }
    // The "msg" of every queued record of the event "launchTime", with its scene.
    std::vector<std::pair<std::string, std::string>> LaunchRecords(CSBIManager& bi) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const ReqData& entry : bi.Entries()) {
            for (const std::string& record : entry.messageList) {
                rapidjson::Document doc;
                doc.Parse(record.c_str());
                // Texts that do not parse to an object are skipped here, as are other events, so
                // the result holds launch records alone, in queue order.
                if (!doc.IsObject() || !doc.HasMember("event") || std::string(doc["event"].GetString()) != "launchTime") continue;
                out.emplace_back(doc.HasMember("scene") ? doc["scene"].GetString() : "", doc["msg"].GetString());
            }
        }
        return out;
    }
    testsupport::TempDir dir;
};

TEST_F(ProfilerBITest, LaunchReportsBecomeBIEvents) {
    auto* bi = engine::SceneObject::Create("bi")->AddComponent<CSBIManager>();
    // The hook drops the completion callback, so no post is ever reported as finished while the
    // test reads the queue.
    bi->SetPostHookForTests([](const CSBIManager::Post&, CSBIManager::PostDone) {});  // posts stay in flight
    HarbelProfiler* p = Profiler();
    // These frames let the launch report go out before the step below, which fixes the order:
    // record 0 is "launch", record 1 is "setup".
    Frames(2);
    { HarbelProfiler::LaunchTimeStamp step("setup"); }
    const auto records = LaunchRecords(*bi);
    // Fatal, because the next lines index both records.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].first, "launch");
    EXPECT_EQ(records[1].first, "setup");
    rapidjson::Document msg;
    // The "msg" field is JSON text stored as a string inside the JSON record, so it needs a second
    // parse.
    msg.Parse(records[0].second.c_str());
    ASSERT_TRUE(msg.IsObject()) << records[0].second;
    EXPECT_EQ(std::string(msg["uuid"].GetString()), p->uuid());
    EXPECT_EQ(std::string(msg["newInstall"].GetString()), "true");
    // Only the start of the text is compared, since the measured time differs from run to run.
    EXPECT_NE(records[1].second.find(R"({"step":"setup","time":)"), std::string::npos);
}

TEST_F(ProfilerBITest, WithoutABILoggerReportsAreDroppedWithOneWarning) {
    Profiler();
    Frames(2);
    { HarbelProfiler::LaunchTimeStamp step("setup"); }
    { HarbelProfiler::LaunchTimeStamp step("addr"); }
    // Three reports are made here (launch, setup, addr) but one warning is logged, and it names
    // the first of them.
    ASSERT_EQ(Logged(engine::LogType::Warning).size(), 1u);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "[ProfilerBI] no BI logger: the report launchTime/launch is dropped"));
}

}  // namespace

// The error monitor as the boot uses it: Init subscribes to the log, errors become "cserror"
// records of the BI logger (flood-limited), Lua exceptions are counted and past 30 ask for the
// forced-restart window, ResetDatas starts the count again.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/paths.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/tween.h"
#include "sdk/platform_interface.h"
#include "storage/player_prefs.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"
#include "telemetry/cs_bi_manager.h"
#include "telemetry/cs_error_monitor.h"
#include "util/singleton_registry.h"

namespace {

// What Lua errors reaching C++ are: the log prints them as "LuaException: " + message.
struct LuaException : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Fields taken from one JSON record of the BI logger. Records() leaves a field empty when the key
// is absent or not a string, so comparing with "" does not tell the two cases apart.
struct Record {
    std::string event, action, scene, msg;
};

// Each test works in its own temporary directory with a captured BI transport. A test calls
// MakeBI() before Records(), because Records() dereferences bi.
class ErrorMonitorTest : public testsupport::EngineTest {
protected:
    // The static state is put into a known condition before any component exists. The persistent
    // path is set before the shared preference store is reset, so a store opened later does not
    // start from the previous test's directory.
    void SetUp() override {
        EngineTest::SetUp();
        engine::Paths::SetPersistentDataPath(dir.path() / "persistent");
        engine::PreferenceStore::ResetSharedForTests();
        Vantio::PlatformInterface::SetInstanceForTests(nullptr);
        CustomLogHandler::SetTestModeForTests(std::nullopt);
    }
    // The window loader goes first because tests install lambdas that capture their own locals by
    // reference, and those locals are already gone here. The engine is then destroyed before the
    // singleton registry, preferences and paths are reset.
    void TearDown() override {
        CSErrorMonitor::SetRestartWindowLoader(nullptr);
        CustomLogHandler::SetTestModeForTests(std::nullopt);
        engine::Tweens::KillAll();
        engine_.reset();
        SingletonRegistry::ResetAllForTests();
        engine::PreferenceStore::ResetSharedForTests();
        engine::Paths::ResetForTests();
        EngineTest::TearDown();
    }

    // The post hook keeps each post and its completion callback instead of finishing it. A test
    // can therefore count what was sent and choose, through CompletePosts(), when a send succeeds.
    void MakeBI() {
        bi = engine::SceneObject::Create("BI")->AddComponent<CSBIManager>();
        CSBIManager::Options options;
        options.cacheFile = dir.path() / "bi_cache.json";
        bi->SetOptions(options);
        bi->SetPostHookForTests([this](const CSBIManager::Post& post, CSBIManager::PostDone done) {
            posts.push_back(post);
            dones.push_back(std::move(done));
        });
    }
    CSErrorMonitor* MakeMonitor(bool init = true) {
        CSErrorMonitor* m = engine::SceneObject::Create("ErrorMonitor")->AddComponent<CSErrorMonitor>();
        if (init) m->Init();
        return m;
    }
    // The callbacks are moved out before they run, because completing one post may start another,
    // and the hook would then push into the vector being walked. Posts started that way stay
    // pending for the next call.
    void CompletePosts() {
        auto pending = std::move(dones);
        dones.clear();
        for (auto& d : pending) d(true);
    }

    // The queued records of one event.
    std::vector<Record> Records(const std::string& event) {
        // Each queue entry holds a list of JSON texts, so both levels are walked and the records
        // keep queue order. Text that does not parse to an object is skipped rather than failing
        // the test.
        std::vector<Record> out;
        for (const ReqData& entry : bi->Entries())
            for (const std::string& text : entry.messageList) {
                rapidjson::Document doc;
                doc.Parse(text.data(), text.size());
                if (!doc.IsObject()) continue;
                auto get = [&](const char* name) {
                    return doc.HasMember(name) && doc[name].IsString() ? std::string(doc[name].GetString()) : std::string();
                };
                if (get("event") == event) out.push_back({get("event"), get("action"), get("scene"), get("msg")});
            }
        return out;
    }

    testsupport::TempDir dir;
    // The scene object owns the component; this pointer stays null in tests that never call
    // MakeBI().
    CSBIManager* bi = nullptr;
    std::vector<CSBIManager::Post> posts;
    std::vector<CSBIManager::PostDone> dones;
};

TEST_F(ErrorMonitorTest, ErrorsAssertsAndExceptionsAreReportedWarningsAndPlainLinesAreNot) {
    MakeBI();
    CSErrorMonitor* monitor = MakeMonitor();
    EXPECT_TRUE(monitor->subscribed());
    engine::Log::Info("just a line");
    engine::Log::Warning("a warning");
    EXPECT_TRUE(Records("cserror").empty());

    engine::Log::Error("an error");
    engine::Log::Assert(false, "x > 0");
    engine::Log::Exception(std::runtime_error("broken"));
    const std::vector<Record> r = Records("cserror");
    ASSERT_EQ(r.size(), 3u);
    // Only the start is compared, because more text follows the message. The eight characters of
    // "an error" plus the newline make nine, and the assertion text below makes 24 in the same
    // way.
    EXPECT_EQ(r[0].msg.substr(0, 9), "an error\n");
    EXPECT_EQ(r[0].action, "");
    EXPECT_EQ(r[0].scene, "");
    EXPECT_EQ(r[1].msg.substr(0, 24), "Assertion failed: x > 0\n");
    EXPECT_NE(r[2].msg.find("broken"), std::string::npos);
    EXPECT_EQ(monitor->luaExceptionCount(), 0);
    EXPECT_TRUE(posts.empty()) << "below the threshold reports wait for the normal pace";
}

TEST_F(ErrorMonitorTest, TheIgnoredPrefixNeitherReportsNorCounts) {
    MakeBI();
    CSErrorMonitor* monitor = MakeMonitor();
    engine::Log::Error("HTTP/1.1 404 Not Found https://cdn/x.json");
    // The bare prefix must be ignored just like the longer line with an address behind it.
    engine::Log::Error("HTTP/1.1 404 Not Found");
    EXPECT_TRUE(Records("cserror").empty());
    EXPECT_EQ(monitor->ReportCount("HTTP/1.1 404 Not Found"), 0);
    // Another status code shares only the first part of the prefix, so it is reported as usual.
    engine::Log::Error("HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(Records("cserror").size(), 1u);
}

TEST_F(ErrorMonitorTest, TheSameTextIsReportedElevenTimesPerRun) {
    MakeBI();
    CSErrorMonitor* monitor = MakeMonitor();
    // The limit applies to each text separately. Of the twelve equal errors eleven are recorded
    // and the last is dropped; the one different error then brings the queue to 11 + 1 = 12
    // records.
    for (int i = 0; i < 12; ++i) engine::Log::Error("the same error");
    engine::Log::Error("another error");
    EXPECT_EQ(monitor->ReportCount("the same error"), 11);
    EXPECT_EQ(Records("cserror").size(), 12u);
    monitor->ResetDatas();
    engine::Log::Error("the same error");
    EXPECT_EQ(monitor->ReportCount("the same error"), 1);
}

TEST_F(ErrorMonitorTest, PastThirtyLuaExceptionsTheWindowOpensOnceAndReportsGoAtOnce) {
    MakeBI();
    CSErrorMonitor* monitor = MakeMonitor();
    std::vector<std::string> windows;
    CSErrorMonitor::SetRestartWindowLoader(
        [&](engine::SceneObject& parent, const std::string& descKey, std::function<void()> loaded) {
            EXPECT_EQ(&parent, &monitor->sceneObject());
            windows.push_back(descKey);
            // Reporting the window as loaded is what releases the "project" record checked below;
            // a loader that never calls this leaves that record unsent.
            loaded();
        });
    // The number makes every text different, so the limit on repeated texts plays no part here.
    // Thirty is still within the threshold, and only the next exception crosses it.
    for (int i = 1; i <= 30; ++i) engine::Log::Exception(LuaException("attempt to index a nil value #" + std::to_string(i)));
    EXPECT_EQ(monitor->luaExceptionCount(), 30);
    EXPECT_TRUE(windows.empty());
    EXPECT_FALSE(monitor->errorWindowOpened);
    EXPECT_TRUE(posts.empty());

    engine::Log::Exception(LuaException("attempt to index a nil value #31"));
    EXPECT_EQ(windows, std::vector<std::string>{"force_restart_desc"});
    EXPECT_TRUE(monitor->errorWindowOpened);
    EXPECT_EQ(Vantio::PlayerPrefsT::GetInt(CSErrorMonitor::SilentLoginErrorKey), 1);
    EXPECT_EQ(posts.size(), 1u) << "the 31st is sent at once";
    const std::vector<Record> project = Records("project");
    ASSERT_EQ(project.size(), 1u);
    EXPECT_EQ(project[0].action, "-1");
    EXPECT_EQ(project[0].scene, "bd_e_m");
    EXPECT_EQ(project[0].msg, "too many lua exceptions");

    // Answers the captured post with success, so that no send is outstanding when the next error
    // arrives.
    CompletePosts();
    // Counting goes by the "LuaException: " text and not by the log type, so a line from
    // Log::Error raises the count from 31 to 32.
    engine::Log::Error("LuaException: a plain error line counts too");
    EXPECT_EQ(monitor->luaExceptionCount(), 32);
    EXPECT_EQ(windows.size(), 1u) << "the 32nd opens nothing";
    EXPECT_EQ(posts.size(), 2u) << "and is sent at once";

    const std::vector<Record> errors = Records("cserror");
    ASSERT_FALSE(errors.empty());
    // Lua errors get a "[Lua]" mark, and the whole text is equal here, whereas an ordinary error
    // has a newline and more text after its message.
    EXPECT_EQ(errors.back().msg, "[Lua]LuaException: a plain error line counts too");
}

TEST_F(ErrorMonitorTest, AfterResetDatasTheCountStartsAgainAndTheWindowCanOpenAgain) {
    MakeBI();
    CSErrorMonitor* monitor = MakeMonitor();
    int windows = 0;
    // This loader counts the requests and never calls the loaded callback, which keeps the window
    // in its loading state.
    CSErrorMonitor::SetRestartWindowLoader([&](engine::SceneObject&, const std::string&, std::function<void()>) { ++windows; });
    // Repeated texts still count beyond the flood limit.
    for (int i = 0; i < 40; ++i) engine::Log::Error("LuaException: same");
    EXPECT_EQ(monitor->luaExceptionCount(), 40);
    EXPECT_EQ(monitor->ReportCount("LuaException: same"), 11);
    // The 31st error opens the window, and the 32nd to 40th find it already requested.
    EXPECT_EQ(windows, 1);
    EXPECT_TRUE(Records("project").empty()) << "nothing is sent before the window has loaded";

    monitor->ResetDatas();
    EXPECT_EQ(monitor->luaExceptionCount(), 0);
    EXPECT_FALSE(monitor->errorWindowOpened);
    engine::Log::Error("LuaException: same");
    EXPECT_EQ(monitor->luaExceptionCount(), 1);
    // One error since the reset plus these thirty make 31, which crosses the threshold a second
    // time.
    for (int i = 0; i < 30; ++i) engine::Log::Error("LuaException: again");
    EXPECT_EQ(windows, 2);
}

TEST_F(ErrorMonitorTest, InitTwiceSubscribesOnceAndADestroyedMonitorStopsListening) {
    MakeBI();
    CSErrorMonitor* monitor = MakeMonitor();
    // A second subscription would handle the line below twice and give a count of 2.
    monitor->Init();
    engine::Log::Error("once");
    EXPECT_EQ(monitor->ReportCount("once"), 1);
    EXPECT_EQ(Records("cserror").size(), 1u);

    engine::Destroy(&monitor->sceneObject());
    // The destruction needs a frame to take effect. After it the monitor pointer dangles, so the
    // remaining checks use the logger's queue and the preferences.
    Frames(1);
    engine::Log::Error("after the monitor");
    EXPECT_EQ(Records("cserror").size(), 1u);
    CSErrorMonitor::OpenForceRestartWindow("force_restart_desc");  // no monitor: nothing
    EXPECT_EQ(Vantio::PlayerPrefsT::GetInt(CSErrorMonitor::SilentLoginErrorKey), 0);
}

TEST_F(ErrorMonitorTest, WithoutTheBILoggerOrTheWindowItStillCounts) {
    // MakeBI() is left out on purpose, so bi is null and Records() must not be used in this test.
    CSErrorMonitor* monitor = MakeMonitor();
    for (int i = 0; i < 31; ++i) engine::Log::Error("LuaException: x");
    EXPECT_EQ(monitor->luaExceptionCount(), 31);
    // The flag says that the window was asked for, not that one was shown: it is set even though
    // no loader is installed.
    EXPECT_TRUE(monitor->errorWindowOpened);
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "no restart window installed"));
}

TEST_F(ErrorMonitorTest, ErrorsLoggedWhileReportingAreNotCollectedAgain) {
    MakeBI();
    CSErrorMonitor* monitor = MakeMonitor();
    CSErrorMonitor::SetRestartWindowLoader([](engine::SceneObject&, const std::string&, std::function<void()>) {
        // This runs inside the handling of the 31st Lua error. Were it collected, the monitor
        // would re-enter itself while still reporting.
        engine::Log::Error("the window failed to load");
    });
    for (int i = 0; i < 31; ++i) engine::Log::Error("LuaException: y");
    EXPECT_EQ(monitor->ReportCount("the window failed to load"), 0);
    engine::Log::Error("the window failed to load");  // outside a report it counts
    EXPECT_EQ(monitor->ReportCount("the window failed to load"), 1);
}

TEST_F(ErrorMonitorTest, TheTweenCallbackWarningIsPromotedOnlyInTestBuilds) {
    MakeBI();
    CSErrorMonitor* monitor = MakeMonitor();
    std::shared_ptr<CustomLogHandler> handler = CustomLogHandler::Init();
    EXPECT_EQ(CustomLogHandler::Init(), handler) << "installed once";
    // The suffix shows that the warning is recognised by how it begins, not by equality with the
    // whole constant.
    const std::string warning = std::string(CustomLogHandler::TWEEN_CALLBACK_WARNING) + ": boom";

    CustomLogHandler::SetTestModeForTests(false);
    engine::Log::Warning(warning);
    EXPECT_EQ(monitor->ReportCount(warning), 0);

    CustomLogHandler::SetTestModeForTests(true);
    engine::Log::Warning(warning);
    EXPECT_EQ(monitor->ReportCount(warning), 1);
    // Test mode alone is not enough: a warning with other text stays a warning.
    engine::Log::Warning("another warning");
    EXPECT_EQ(monitor->ReportCount("another warning"), 0);

    // The real tween package's warning takes the same way.
    engine::SceneObject* o = engine::SceneObject::Create("Tweened");
    // The exception leaves the completion callback, and the tween package turns it into a warning
    // instead of letting it reach the frame loop.
    engine::Tweens::DOScale(o->node(), 2.0f, 0.05f).OnComplete([] { throw std::runtime_error("callback fault"); });
    Frames(10);
    // One record comes from the warning logged by hand in test mode and one from the real tween.
    EXPECT_EQ(Records("cserror").size(), 2u);

    handler->RestoreDefaultHandler();
    EXPECT_NE(engine::Log::Handler(), handler);
    // Test mode is still on, so the missing report shows that the removed handler did the
    // promoting. The added "!" makes a new text whose count starts at 0.
    engine::Log::Warning(warning + "!");
    EXPECT_EQ(monitor->ReportCount(warning + "!"), 0);
}

}  // namespace

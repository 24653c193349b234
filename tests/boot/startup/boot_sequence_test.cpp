// The boot sequence end to end on real content built by the content tool: states, launch steps,
// the scripts starting, restarts and exit.
#include <gtest/gtest.h>

#include <algorithm>

#include "assets/sprite_atlas_loader.h"
#include "boot/pre_init_view.h"
#include "boot/startup/application_manager.h"
#include "boot/startup/boot_scene.h"
#include "boot/url_config_initializer.h"
#include "content_build.h"
#include "demo_content.h"
#include "lua/lua_manager.h"
#include "platform/content/addressables.h"
#include "platform/engine/application.h"
#include "platform/engine/paths.h"
#include "platform/engine/log.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/web_request.h"
#include "boot/project_config.h"
#include "boot/startup/install_identity.h"
#include "sdk/platform_interface.h"
#include "storage/persistent_dict.h"
#include "storage/player_prefs.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"
#include "util/singleton.h"

namespace {

// Boots the demo content in process and checks what a launch leaves behind: log lines, loading
// view states, stored preferences, the script host, restarts and quitting. SetUp builds the
// content and the scene but runs no boot step, because the boot starts with the next frame, so a
// test can still prepare the device before it calls RunUntilScripts. Results are read from the log
// through Count, from the recorded states and from the application manager. Paths, network
// overrides and singletons are shared by the whole process, so TearDown has to put them back for
// the next test.
class BootSequenceTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Set before the scene is built, so what the boot stores lands in this test's own
        // directory.
        engine::Paths::SetPersistentDataPath(data.path());
        // No server is reachable: every channel at a closed loopback port.
        UrlConfigInitializer::SetLoopbackOverride(9, 9);
        startup::BootSceneOptions options;
        options.content.packagedCatalog = boottest::BuildDemoV1(content.path());
        // A failed build has already been reported and gives an empty path. Stopping here keeps
        // the scene from being built without a catalog, and a fatal failure in SetUp also skips
        // the test body.
        ASSERT_FALSE(options.content.packagedCatalog.empty());
        app = startup::BuildBootScene(options);
        ASSERT_NE(app, nullptr);
        auto views = engine::FindObjectsOfType<PreInitView>(true);
        ASSERT_EQ(views.size(), 1u);
        // Subscribed before the first frame, so the first state is not missed. Repeats in a row
        // collapse, but a return to an earlier state is recorded again: A, A, B, A becomes A, B,
        // A.
        views[0]->changed.Add([this](PreInitView& v, PreInitView::Change c) {
            if (c == PreInitView::Change::State && (states.empty() || states.back() != v.state())) states.push_back(v.state());
        });
    }
    void TearDown() override {
        // The base fixture ends first; the shared state that its objects may still use is reset
        // only afterwards.
        EngineTest::TearDown();
        content::Addressables::ResetForTests();
        engine::WebRequests::ResetForTests();
        UrlConfigInitializer::ClearOverride();
        engine::Paths::ResetForTests();
        SingletonRegistry::ResetAllForTests();
        // Exiting sets this static flag, and it would otherwise carry over into the next test of
        // the same process.
        ApplicationManager::IsShuttingDown = false;
    }
    // The scripts' update check against a closed port takes real time, not frames.
    bool RunUntilScripts() {
        // Returns as soon as a host is initialized. After a restart it therefore waits for the new
        // scripts only because the restart has already destroyed the old host.
        return FramesUntil(
            [] {
                // There may be no host yet, or none after a restart, so null means "keep waiting".
                LuaManager* lua = LuaManager::Instance();
                return lua && lua->Initialized();
            },
            60);
    }
    int Count(const std::string& fragment) const {
        // Counts log lines of every type that contain the fragment; a line holding it twice counts
        // once. The count runs from the start of the log, so it adds up across restarts.
        return static_cast<int>(std::count_if(log_.begin(), log_.end(), [&](const auto& l) {
            return l.second.find(fragment) != std::string::npos;
        }));
    }

    // Both folders are members, so they are still there while TearDown runs.
    testsupport::TempDir data, content;
    ApplicationManager* app = nullptr;
    std::vector<PreInitState> states;
};

TEST_F(BootSequenceTest, BootsThroughItsStepsAndStartsTheScriptsOnce) {
    ASSERT_TRUE(RunUntilScripts());
    EXPECT_EQ(Count("[Demo] Main.Awake on content v1"), 1);
    // Guards the two index reads below; later states are not pinned.
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[0], PreInitState::BeginInit);
    EXPECT_EQ(states[1], PreInitState::CheckGrayRelease);
    // Launch steps in order, each reported once.
    std::vector<std::string> steps;
    // The outer loop follows the log, so the result has the order in which the steps were
    // reported. A step reported twice appears twice and fails the comparison.
    for (const auto& [type, line] : log_)
        for (const char* step : {"\"step\":\"setup\"", "\"step\":\"addr\"", "\"step\":\"localization\"",
                                 "\"step\":\"loaddata\"", "\"step\":\"loadlua\""})
            if (line.find("event = launchTime") != std::string::npos && line.find(step) != std::string::npos)
                steps.push_back(step);
    EXPECT_EQ(steps, (std::vector<std::string>{"\"step\":\"setup\"", "\"step\":\"addr\"", "\"step\":\"localization\"",
                                               "\"step\":\"loaddata\"", "\"step\":\"loadlua\""}));
    EXPECT_EQ(app->installId().size(), 36u);
    EXPECT_TRUE(app->isLocalNewUser());
    EXPECT_TRUE(app->isNewUser);
    EXPECT_TRUE(app->bOrderInited);
    ASSERT_NE(SpriteAtlasLoader::Instance(), nullptr);
    EXPECT_TRUE(SpriteAtlasLoader::Instance()->listening()) << "the boot scene answers the engine's atlas requests";
    // Extra frames give a wrongly repeated boot the chance to show up in the counts.
    Frames(30);
    EXPECT_EQ(Count("[Demo] Main.Awake on content v1"), 1) << "one boot per process";
    EXPECT_EQ(Count("event = demo, scene = main, action = awake"), 1) << "the scripts reach the BI logger";
    EXPECT_TRUE(Logged(engine::LogType::Exception).empty());
}

// What the boot reads and sets before the scripts start, by what the device already holds.
struct BootFactsRow {
    const char* name;
    int storedUserId;           // under "UserIdForHost"; 0: none
    // Zero is not the same as none: zero stores an identity made today, which the boot must keep,
    // while none leaves the boot to make one.
    std::optional<int> installedDaysAgo;  // the install identity was made then; none: a fresh install
    int storedFirstOpen;        // under "FirstOpenTime"; 0: not yet set
    bool logFlag;               // the platform's logging switch
};

void PrintTo(const BootFactsRow& row, std::ostream* os) { *os << row.name; }

// A platform whose logging switch the test sets.
struct LogSwitchPlatform : Vantio::PlatformInterface {
    bool flag = true;
    bool GetLogFlag() override { return flag; }
};

class BootFactsTest : public BootSequenceTest, public ::testing::WithParamInterface<BootFactsRow> {
protected:
    void SetUp() override {
        BootSequenceTest::SetUp();
        engine::PreferenceStore::ResetSharedForTests();  // the boot has not run yet: it starts with the next frame
    }
    void TearDown() override {
        engine::PreferenceStore::ResetSharedForTests();
        Vantio::PlatformInterface::SetInstanceForTests(nullptr);
        // The row with logging off ends with the filter at Assert. Resetting it here also covers a
        // test that stopped at an ASSERT before its own reset.
        engine::Log::SetFilter(engine::LogType::Log);
        BootSequenceTest::TearDown();
    }
};

TEST_P(BootFactsTest, TheBootReadsTheIdentityAndSetsUpTheClient) {
    const BootFactsRow& row = GetParam();
    constexpr std::int64_t kDay = 86400 * startup::kTicksPerSecond;
    // Mid-year and mid-day, so days earlier stay in the same year in any time zone.
    const std::int64_t now = 1781524800LL * startup::kTicksPerSecond;  // 2026-06-15 12:00:00 UTC
    app->nowForTests = [now] { return now; };
    auto platform = std::make_unique<LogSwitchPlatform>();
    platform->flag = row.logFlag;
    // Ownership moves away here, so the flag has to be set beforehand.
    Vantio::PlatformInterface::SetInstanceForTests(std::move(platform));
    // For 0 the key is not written at all, so the boot meets a missing entry rather than a stored
    // zero.
    if (row.storedUserId != 0) engine::PreferenceStore::Shared().SetInt("UserIdForHost", row.storedUserId);
    if (row.storedFirstOpen != 0) engine::PreferenceStore::Shared().SetInt("FirstOpenTime", row.storedFirstOpen);
    std::string installed;
    if (row.installedDaysAgo) {
        startup::CalendarTime at;
        // Called ahead of the boot with an earlier time, this makes the identity that the boot
        // must find again. For three days the time passed is now minus 3 * 86400 seconds, in
        // ticks.
        installed = startup::GetInstallUUID(at, now - *row.installedDaysAgo * kDay);
    }
    // These values differ from the 100 and 3 expected below, so the checks cannot pass on settings
    // the boot never touched.
    engine::Application::SetTargetFrameRate(30);
    engine::Application::SetBackgroundLoadingPriority(0);
    engine::Log::SetFilter(engine::LogType::Log);

    ASSERT_TRUE(RunUntilScripts());
    EXPECT_EQ(app->userId, row.storedUserId);
    EXPECT_EQ(app->isNewUser, row.storedUserId == 0);
    // Independent of isNewUser: SameDaySignedIn has a stored user but a fresh install (false,
    // true), while LoggingSwitchedOff has no user on a day-old install (true, false).
    EXPECT_EQ(app->isLocalNewUser(), !row.installedDaysAgo || *row.installedDaysAgo == 0);
    if (row.installedDaysAgo) {
        EXPECT_EQ(app->installId(), installed) << "the identity of the install is kept";
    }
    // The time is kept in seconds, so 1781524800 still fits an int. A stored 1700000000 must
    // survive unchanged.
    EXPECT_EQ(engine::PreferenceStore::Shared().GetInt("FirstOpenTime", 0),
              row.storedFirstOpen != 0 ? row.storedFirstOpen : static_cast<int>(now / startup::kTicksPerSecond))
        << "written once, on the first open";
    EXPECT_EQ(engine::Log::Filter(), row.logFlag ? engine::LogType::Log : engine::LogType::Assert);
    EXPECT_EQ(engine::Application::targetFrameRate(), 100);
    EXPECT_EQ(engine::Application::backgroundLoadingPriority(), 3);
    engine::Log::SetFilter(engine::LogType::Log);
    Frames(5);
    // With the switch off, the filter stood at Assert during the start, so an ordinary line may
    // not have been recorded and its count would prove nothing.
    if (row.logFlag) {
        EXPECT_EQ(Count("event = net, scene = , action = initialize"), 1) << "sent once the scripts started";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BootFactsTest,
                         ::testing::Values(BootFactsRow{"FreshInstall", 0, std::nullopt, 0, true},
                                           BootFactsRow{"SameDaySignedIn", 4242, 0, 0, true},
                                           BootFactsRow{"LaterDayWithFirstOpen", 77, 3, 1700000000, true},
                                           BootFactsRow{"LoggingSwitchedOff", 0, 1, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BootSequenceTest, ASecondStartStartsNothing) {
    ASSERT_TRUE(RunUntilScripts());
    // A second boot object (a scene that carries the boot objects again) removes itself.
    engine::Ref<engine::SceneObject> second = engine::SceneObject::Create("ApplicationManager (2)");
    second->AddComponent<ApplicationManager>();
    // The running one woken again: its boot already ran.
    app->sceneObject().SetActive(false);
    app->sceneObject().SetActive(true);
    Frames(30);
    // The Ref turns false once its object is destroyed, where a raw pointer would dangle.
    EXPECT_FALSE(second) << "the duplicate destroyed its own object";
    EXPECT_EQ(ApplicationManager::Instance(), app);
    EXPECT_EQ(Count("[Demo] Main.Awake on content v1"), 1);
    EXPECT_EQ(Count("[LuaManager]Initialize"), 1);
    EXPECT_TRUE(Logged(engine::LogType::Exception).empty());
}

TEST_F(BootSequenceTest, NormalRestartResetsAndStartsTheScriptsAgain) {
    ASSERT_TRUE(RunUntilScripts());
    // Taken before the restart, because the member refers to the new host afterwards.
    engine::Ref<engine::SceneObject> firstHost = app->m_luaManager;
    app->NormalRestart();
    EXPECT_FALSE(firstHost) << "the Lua host's object is destroyed at once";
    EXPECT_TRUE(app->m_loadingScene->activeSelf());
    ASSERT_TRUE(RunUntilScripts());
    // One start from the boot plus one from the restart; only the first scripts have been
    // destroyed by now.
    EXPECT_EQ(Count("[Demo] Main.Awake on content v1"), 2);
    EXPECT_EQ(Count("[Demo] LuaDestroy"), 1);
}

TEST_F(BootSequenceTest, HotfixErrorKeepsTheScriptsStoppedUntilASuccessfulRestart) {
    ASSERT_TRUE(RunUntilScripts());
    // Set by hand in place of a failed hot update. A normal restart does not clear it.
    app->bHotfixError = true;
    app->NormalRestart();
    Frames(20);
    // Either no host or one that has not been initialized counts as stopped.
    EXPECT_FALSE(LuaManager::Instance() && LuaManager::Instance()->Initialized());
    EXPECT_EQ(Count("[Addressable]Hotfix error, can't start game"), 1);
}

TEST_F(BootSequenceTest, TheScriptsExitTheGame) {
    ASSERT_TRUE(RunUntilScripts());
    // The test never asks for the exit; it only runs frames until the scripts do.
    EXPECT_TRUE(FramesUntil([] { return engine::Application::isQuitting(); }, 60));
    EXPECT_TRUE(ApplicationManager::IsShuttingDown);
    EXPECT_TRUE(engine::Application::isQuitting());
    EXPECT_EQ(Count("[Demo] EnterGame"), 1);
    EXPECT_EQ(Count("[Demo] LuaDestroy"), 1);
}

TEST_F(BootSequenceTest, ExitTwiceQuitsOnce) {
    ASSERT_TRUE(RunUntilScripts());
    EXPECT_TRUE(app->m_loadingScene);
    PreInitView* view = engine::FindObjectsOfType<PreInitView>(true).at(0);
    // Any value other than 0 makes the reset by EnterGame visible.
    view->SetSliderInitializeValue(0.4f);
    app->EnterGame();
    EXPECT_EQ(view->sliderInitializeValue(), 0.0f) << "the next loading screen starts its bar from 0";
    EXPECT_FALSE(app->m_loadingScene->activeSelf());
    ApplicationManager::Exit();
    // Called again with no frame in between, while the first exit is already under way.
    ApplicationManager::Exit();
    EXPECT_TRUE(engine::Application::isQuitting());
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), "quit");
}

}  // namespace

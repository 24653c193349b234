// The boot sequence end to end on real content built by the content tool: states, launch steps,
// the scripts starting, restarts and exit.
#include <gtest/gtest.h>

#include <algorithm>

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
#include "platform/engine/web_request.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"
#include "util/singleton.h"

namespace {

class BootSequenceTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Paths::SetPersistentDataPath(data.path());
        // No server is reachable: every channel at a closed loopback port.
        UrlConfigInitializer::SetLoopbackOverride(9, 9);
        startup::BootSceneOptions options;
        options.content.packagedCatalog = boottest::BuildDemoV1(content.path());
        ASSERT_FALSE(options.content.packagedCatalog.empty());
        app = startup::BuildBootScene(options);
        ASSERT_NE(app, nullptr);
        auto views = engine::FindObjectsOfType<PreInitView>(true);
        ASSERT_EQ(views.size(), 1u);
        views[0]->changed.Add([this](PreInitView& v, PreInitView::Change c) {
            if (c == PreInitView::Change::State && (states.empty() || states.back() != v.state())) states.push_back(v.state());
        });
    }
    void TearDown() override {
        EngineTest::TearDown();
        content::Addressables::ResetForTests();
        engine::WebRequests::ResetForTests();
        UrlConfigInitializer::ClearOverride();
        engine::Paths::ResetForTests();
        SingletonRegistry::ResetAllForTests();
        ApplicationManager::IsShuttingDown = false;
    }
    // The scripts' update check against a closed port takes real time, not frames.
    bool RunUntilScripts() {
        return FramesUntil(
            [] {
                LuaManager* lua = LuaManager::Instance();
                return lua && lua->Initialized();
            },
            60);
    }
    int Count(const std::string& fragment) const {
        return static_cast<int>(std::count_if(log_.begin(), log_.end(), [&](const auto& l) {
            return l.second.find(fragment) != std::string::npos;
        }));
    }

    testsupport::TempDir data, content;
    ApplicationManager* app = nullptr;
    std::vector<PreInitState> states;
};

TEST_F(BootSequenceTest, BootsThroughItsStepsAndStartsTheScriptsOnce) {
    ASSERT_TRUE(RunUntilScripts());
    EXPECT_EQ(Count("[Demo] Main.Awake on content v1"), 1);
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[0], PreInitState::BeginInit);
    EXPECT_EQ(states[1], PreInitState::CheckGrayRelease);
    // Launch steps in order, each reported once.
    std::vector<std::string> steps;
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
    Frames(30);
    EXPECT_EQ(Count("[Demo] Main.Awake on content v1"), 1) << "one boot per process";
    EXPECT_EQ(Count("event = demo, scene = main, action = awake"), 1) << "the scripts reach the BI logger";
    EXPECT_TRUE(Logged(engine::LogType::Exception).empty());
}

TEST_F(BootSequenceTest, ASecondStartStartsNothing) {
    ASSERT_TRUE(RunUntilScripts());
    // A second boot object (a scene that carries the boot objects again) removes itself.
    engine::Ref<engine::SceneObject> second = engine::SceneObject::Create("ApplicationManager (2)");
    second->AddComponent<ApplicationManager>();
    // The running one woken again: its boot already ran.
    app->sceneObject().SetActive(false);
    app->sceneObject().SetActive(true);
    Frames(30);
    EXPECT_FALSE(second) << "the duplicate destroyed its own object";
    EXPECT_EQ(ApplicationManager::Instance(), app);
    EXPECT_EQ(Count("[Demo] Main.Awake on content v1"), 1);
    EXPECT_EQ(Count("[LuaManager]Initialize"), 1);
    EXPECT_TRUE(Logged(engine::LogType::Exception).empty());
}

TEST_F(BootSequenceTest, NormalRestartResetsAndStartsTheScriptsAgain) {
    ASSERT_TRUE(RunUntilScripts());
    engine::Ref<engine::SceneObject> firstHost = app->m_luaManager;
    app->NormalRestart();
    EXPECT_FALSE(firstHost) << "the Lua host's object is destroyed at once";
    EXPECT_TRUE(app->m_loadingScene->activeSelf());
    ASSERT_TRUE(RunUntilScripts());
    EXPECT_EQ(Count("[Demo] Main.Awake on content v1"), 2);
    EXPECT_EQ(Count("[Demo] LuaDestroy"), 1);
}

TEST_F(BootSequenceTest, HotfixErrorKeepsTheScriptsStoppedUntilASuccessfulRestart) {
    ASSERT_TRUE(RunUntilScripts());
    app->bHotfixError = true;
    app->NormalRestart();
    Frames(20);
    EXPECT_FALSE(LuaManager::Instance() && LuaManager::Instance()->Initialized());
    EXPECT_EQ(Count("[Addressable]Hotfix error, can't start game"), 1);
}

TEST_F(BootSequenceTest, TheScriptsExitTheGame) {
    ASSERT_TRUE(RunUntilScripts());
    EXPECT_TRUE(FramesUntil([] { return engine::Application::isQuitting(); }, 60));
    EXPECT_TRUE(ApplicationManager::IsShuttingDown);
    EXPECT_TRUE(engine::Application::isQuitting());
    EXPECT_EQ(Count("[Demo] EnterGame"), 1);
    EXPECT_EQ(Count("[Demo] LuaDestroy"), 1);
}

TEST_F(BootSequenceTest, ExitTwiceQuitsOnce) {
    ASSERT_TRUE(RunUntilScripts());
    EXPECT_TRUE(app->m_loadingScene);
    app->EnterGame();
    EXPECT_FALSE(app->m_loadingScene->activeSelf());
    ApplicationManager::Exit();
    ApplicationManager::Exit();
    EXPECT_TRUE(engine::Application::isQuitting());
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), "quit");
}

}  // namespace

// The scripts' hooks inside the exit and restart sequences: one that raises or is missing never
// stops the sequence, and a missing optional hook is skipped with one warning. And a start that
// cannot get its content leaves the player the network error window.
#include <gtest/gtest.h>

#include <memory>

#include "assets/hotfix_cdn.h"
#include "boot/startup/initialize_manager.h"
#include "boot_fixture.h"
#include "platform/engine/application.h"
#include "platform/engine/scene.h"
#include "support/closed_port.h"

namespace boottest {
namespace {

// An entry module with the given hooks replaced (a hook given as "" is left out).
std::string MainWith(const std::string& focus, const std::string& pause, bool lateUpdate) {
    std::string lua = "function Awake() print('[BootTest] Awake') end\n"
                      "function LuaUpdate(dt) end\n"
                      "function LuaDestroy() end\n"
                      "function OnLowMemory() end\n"
                      "function CreateLuaComponentByName(sceneObject, typeName) return nil end\n"
                      "function HostCallLuaMethod(script, func, argv) end\n";
    if (!focus.empty()) lua += "function LuaOnApplicationFocus(hasFocus) " + focus + " end\n";
    if (!pause.empty()) lua += "function LuaOnApplicationPause(paused) " + pause + " end\n";
    if (lateUpdate) lua += "function LuaLateUpdate() end\n";
    return lua + "return {}\n";
}

struct HookRow {
    const char* name;
    const char* focus;  // body of LuaOnApplicationFocus ("" missing)
    const char* pause;
    bool lateUpdate;
};

void PrintTo(const HookRow& row, std::ostream* os) { *os << row.name; }

class ScriptHooksTest : public BootTest, public ::testing::WithParamInterface<HookRow> {
protected:
    void Boot(const std::string& mainLua) {
        packaged = BuildVersion(dir.path() / "v1", "v1", true, mainLua);
        cdn = std::make_unique<hotfixtest::MultiHostCdn>(1);
        cdn->Publish(ProjectConfig::CLIENT_INPACK_VERSION, packaged.out);  // nothing newer: the update only fetches extras
        PointNetworkAt("http://127.0.0.1:" + std::to_string(closed.Port()), cdn->Origins());
        BuildScene(packaged);
        ASSERT_TRUE(RunUntilScripts());
    }
    void TearDown() override {
        BootTest::TearDown();
        cdn.reset();
    }

    testsupport::ClosedPort closed;
    ContentVersion packaged;
    std::unique_ptr<hotfixtest::MultiHostCdn> cdn;
};

TEST_P(ScriptHooksTest, RestartsAndExitGoOnPastAFailingOrMissingHook) {
    const HookRow& row = GetParam();
    Boot(MainWith(row.focus, row.pause, row.lateUpdate));
    for (int restart = 0; restart < 2; ++restart) {
        app->CheckRemoteHotfixRestart();
        ASSERT_TRUE(RunUntilRestartEnds());
        ASSERT_TRUE(RunUntilScripts()) << "restart " << restart;
    }
    EXPECT_EQ(Count("[BootTest] Awake"), 3);
    ApplicationManager::Exit();
    EXPECT_TRUE(engine::Application::isQuitting());
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), "quit");
}

INSTANTIATE_TEST_SUITE_P(Rows, ScriptHooksTest,
                         ::testing::Values(HookRow{"FocusRaises", "error('focus broke')", "", true},
                                           HookRow{"PauseRaises", "", "error('pause broke')", true},
                                           HookRow{"BothRaise", "error('focus broke')", "error('pause broke')", true},
                                           HookRow{"FocusAndPauseMissing", "", "", true},
                                           HookRow{"AllPresent", "local _ = hasFocus", "local _ = paused", true}),
                         [](const auto& info) { return std::string(info.param.name); });

class OptionalHookTest : public ScriptHooksTest {};

TEST_F(OptionalHookTest, AMissingOptionalHookWarnsOnceAndRaisesNothing) {
    Boot(MainWith("", "", false));
    Frames(200);
    EXPECT_EQ(Count("[LuaManager]the scripts define no global 'LuaLateUpdate'"), 1);
    EXPECT_TRUE(Exceptions().empty()) << Exceptions().front();
    ApplicationManager::Exit();
    EXPECT_EQ(Count("[LuaManager]the scripts define no global 'LuaOnApplicationFocus'"), 1);
    EXPECT_TRUE(engine::Application::isQuitting());
}

// Every bundle of the catalog in use is on the content network, which cannot be reached: the
// start cannot get its data or code and opens the network error window instead of hanging.
TEST_F(OptionalHookTest, AStartWhoseContentCannotBeFetchedOpensTheNetworkErrorWindow) {
    const ContentVersion remote = BuildVersion(dir.path() / "remote", "v2", false);
    PointNetworkAt("http://127.0.0.1:" + std::to_string(closed.Port()));
    BuildScene(remote);
    ASSERT_TRUE(RunUntil([this] { return view->IsNetworkErrorWindowOpen(); }, 60));
    EXPECT_FALSE(ScriptsRunning());
    ASSERT_TRUE(app->m_initializeManager);
    EXPECT_EQ(app->m_initializeManager->stoppedStep(), "loaddata");
    EXPECT_GE(Count("Load DataConfig Error"), 1);
}

}  // namespace
}  // namespace boottest

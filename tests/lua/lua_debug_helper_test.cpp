// Attaching a remote debugger: the stand-in LuaPanda client (Lua socket library) must reach a
// loopback listener on port 8818, the stand-in EmmyLua library must listen on 9969, for each
// selection; a release build attaches nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "lua/lua_debug_helper.h"
#include "lua_loading_fixture.h"
#include "platform/engine/paths.h"
#include "platform/engine/preference_store.h"
#include "support/tcp_listener.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Debugger = LuaDebugHelper::LuaDebugger;

class LuaDebugHelperTest : public luaload::LuaLoadingTest {
protected:
    void SetUp() override {
        LuaLoadingTest::SetUp();
        LuaDebugHelper::SetForceTestServerForTests(std::nullopt);
        LuaDebugHelper::SetEmmyCorePathForTests(std::nullopt);
    }
    void TearDown() override {
        LuaDebugHelper::SetForceTestServerForTests(std::nullopt);
        LuaDebugHelper::SetEmmyCorePathForTests(std::nullopt);
        LuaLoadingTest::TearDown();
    }
    // A host whose code carries the stand-in LuaPanda client, as a game's packed code would.
    LuaManager* StartDebuggableHost() {
        const char* source = std::getenv("HARBEL_SOURCE_DIR");
        EXPECT_NE(source, nullptr);
        const std::string panda = testsupport::ReadFile(std::filesystem::path(source ? source : ".") / "tests/lua/debugger_standins/LuaPanda.lua");
        return StartHost(luaload::MAIN, {{"LuaPanda", luaload::Bytes(panda)}});
    }
    static void Select(int value) { engine::PreferenceStore::Shared().SetInt(LuaDebugHelper::KEY_LUA_DEBUGGER, value); }
    static bool EmmyListening() {
        const int fd = testsupport::ConnectLoopback(LuaDebugHelper::EMMY_IDE_PORT, 0ms);
        if (fd >= 0) ::close(fd);
        return fd >= 0;
    }
};

TEST_F(LuaDebugHelperTest, SelectionIsStoredWithItsDefault) {
    EXPECT_EQ(LuaDebugHelper::GetCurLuaDebugger(), 2);
    LuaDebugHelper::SelectDebugger(Debugger::EmmyLua);
    EXPECT_EQ(engine::PreferenceStore::Shared().GetInt("lua.debugger"), 1);
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "选择Debugger成功"));
    EXPECT_FALSE(LuaDebugHelper::IsEmmyWaitForIDE());
    LuaDebugHelper::SetEmmyWaitForIDE(true);
    EXPECT_EQ(engine::PreferenceStore::Shared().GetInt("emmy.wait.ide.enable"), 1);
    EXPECT_TRUE(LuaDebugHelper::IsEmmyWaitForIDE());
}

// The host attaches LuaPanda at initialisation whatever the selection, and AddDebugger attaches
// the selected one.
TEST_F(LuaDebugHelperTest, TestBuildAttachesLuaPandaOnItsPortForEachSelection) {
    LuaManager::SetTestModeForTests(true);
    testsupport::TcpListener ide(LuaDebugHelper::LUA_PANDA_PORT);
    for (const int stored : {0, 1, 2}) {
        SCOPED_TRACE(stored);
        Select(stored);
        const int before = ide.ConnectionCount();
        LuaManager* host = StartDebuggableHost();
        ASSERT_TRUE(ide.WaitForConnections(before + 1, 10s)) << "Initialize did not attach LuaPanda";
        EXPECT_NE(Eval<std::string>(host, "package.cpath").find("lua/5.4/?.so"), std::string::npos) << "an attached debugger keeps its library path";
        EXPECT_TRUE(ide.WaitForText("LuaPanda stand-in attached Lua 5.4", 10s));
        // The selected debugger on demand: only LuaPanda reaches port 8818.
        EXPECT_EQ(LuaDebugHelper::AddDebugger(*host->luaEnv()), stored == 2);
        EXPECT_TRUE(LuaDebugHelper::AddDefaultDebugger(*host->luaEnv()));
        EXPECT_TRUE(ide.WaitForConnections(before + (stored == 2 ? 3 : 2), 10s));
        engine::DestroyImmediate(&host->sceneObject());
    }
}

// The module may also sit with the project's raw sources below the data folder.
TEST_F(LuaDebugHelperTest, LuaPandaIsFoundBelowTheDataFolder) {
    LuaManager::SetTestModeForTests(true);
    const char* source = std::getenv("HARBEL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    engine::Paths::SetDataPath(dir.path() / "Assets");
    testsupport::WriteFile(dir.path() / "Assets/Scripts/LuaRaw/LuaPanda.lua",
                           testsupport::ReadFile(std::filesystem::path(source) / "tests/lua/debugger_standins/LuaPanda.lua"));
    testsupport::TcpListener ide(LuaDebugHelper::LUA_PANDA_PORT);
    StartHost(luaload::MAIN);
    EXPECT_TRUE(ide.WaitForText("LuaPanda stand-in attached", 10s));
}

TEST_F(LuaDebugHelperTest, TestBuildAttachesEmmyLuaOnItsPortAndWaitsForTheIde) {
    LuaManager::SetTestModeForTests(true);
    LuaDebugHelper::SetEmmyCorePathForTests(EMMY_CORE_STANDIN_PATH);
    Select(static_cast<int>(Debugger::EmmyLua));
    {
        LuaManager* host = StartHost(luaload::MAIN);
        ASSERT_TRUE(LuaDebugHelper::AddDebugger(*host->luaEnv()));
        EXPECT_TRUE(EmmyListening());
        engine::DestroyImmediate(&host->sceneObject());
        Frames(1);
    }
    EXPECT_FALSE(EmmyListening()) << "the stand-in closes with its Lua state";
    LuaDebugHelper::SetEmmyWaitForIDE(true);
    std::string greeting;
    std::thread idePeer([&] {
        const int fd = testsupport::ConnectLoopback(LuaDebugHelper::EMMY_IDE_PORT, 15s);
        if (fd < 0) return;
        char buffer[64] = {};
        const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
        if (n > 0) greeting.assign(buffer, static_cast<std::size_t>(n));
        ::close(fd);
    });
    LuaManager* host = StartHost(luaload::MAIN);
    EXPECT_TRUE(LuaDebugHelper::AddDebugger(*host->luaEnv())) << "waits until the IDE connects";
    idePeer.join();
    EXPECT_EQ(greeting, "emmy stand-in ready\n");
}

TEST_F(LuaDebugHelperTest, EmmyLuaWithoutItsLibraryAttachesNothing) {
    LuaManager::SetTestModeForTests(true);
    Select(1);
    LuaDebugHelper::SetEmmyCorePathForTests((dir.path() / "missing.so").string());
    LuaManager* host = StartHost(luaload::MAIN);
    EXPECT_FALSE(LuaDebugHelper::AddDebugger(*host->luaEnv()));
    EXPECT_FALSE(EmmyListening());
}

// A stored value that names no debugger is logged and ignored, never a fault for the scripts.
TEST_F(LuaDebugHelperTest, BadStoredSelectionIsLoggedAndIgnored) {
    LuaManager::SetTestModeForTests(true);
    testsupport::TcpListener ide(LuaDebugHelper::LUA_PANDA_PORT);
    LuaManager* host = StartDebuggableHost();
    ASSERT_TRUE(ide.WaitForConnections(1, 10s));
    for (const int bad : {3, -1, 1000}) {
        Select(bad);
        EXPECT_FALSE(LuaDebugHelper::AddDebugger(*host->luaEnv()));
        EXPECT_TRUE(LoggedContains(engine::LogType::Error, "value " + std::to_string(bad) + " names no debugger"));
    }
    EXPECT_EQ(Run(host, "return LuaDebugHelper.AddDebugger()").front().As<bool>(), false);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ide.ConnectionCount(), 1);
}

// A debugger machine that does not listen costs the scripts nothing: logged, the host runs.
TEST_F(LuaDebugHelperTest, UnreachableDebuggerIsLoggedAndTheScriptsStart) {
    LuaManager::SetTestModeForTests(true);
    LuaManager* host = StartDebuggableHost();
    EXPECT_TRUE(host->Initialized());
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "[LuaDebugHelper]LuaPanda could not attach"));
    EXPECT_EQ(ErrorsLogged(), 0);
}

// A test build whose code has no debugger module boots without error lines.
TEST_F(LuaDebugHelperTest, BuildWithoutTheDebuggerModuleNotesIt) {
    LuaManager::SetTestModeForTests(true);
    LuaManager* host = StartHost(luaload::MAIN);
    EXPECT_TRUE(host->Initialized());
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "[LuaDebugHelper]LuaPanda is not part of this build's code"));
    EXPECT_EQ(ErrorsLogged(), 0);
    EXPECT_EQ(Eval<std::string>(host, "package.path"), LuaManager::ModuleSearchPath()) << "the attach's paths are taken back";
    EXPECT_EQ(Eval<std::string>(host, "package.cpath"), "");
    Run(host, "pcall(require, 'missing.module')");
    EXPECT_EQ(ErrorsLogged(), 1) << "outside an attach the loader reports missing modules as before";
}

TEST_F(LuaDebugHelperTest, ReleaseBuildAttachesNothingUnlessATestServerIsForced) {
    LuaManager::SetTestModeForTests(false);
    LuaDebugHelper::SetEmmyCorePathForTests(EMMY_CORE_STANDIN_PATH);
    testsupport::TcpListener ide(LuaDebugHelper::LUA_PANDA_PORT);
    LuaManager* host = StartDebuggableHost();
    for (const int stored : {0, 1, 2}) {
        Select(stored);
        EXPECT_FALSE(LuaDebugHelper::AddDebugger(*host->luaEnv()));
    }
    EXPECT_FALSE(LuaDebugHelper::AddDefaultDebugger(*host->luaEnv()));
    EXPECT_FALSE(EmmyListening());
    const std::string path = Run(host, "return package.path .. package.cpath").front().As<std::string>();
    EXPECT_EQ(path.find("LuaRaw"), std::string::npos) << "a release build never searches the debugger's folders";
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(ide.ConnectionCount(), 0);

    LuaDebugHelper::SetForceTestServerForTests("tamo-test-05");
    Select(2);
    EXPECT_TRUE(LuaDebugHelper::AddDebugger(*host->luaEnv()));
    EXPECT_TRUE(ide.WaitForConnections(1, 10s));
}

TEST_F(LuaDebugHelperTest, ScriptsSeeTheEnumerationAndKeys) {
    LuaManager* host = StartHost(luaload::MAIN);
    EXPECT_EQ(Eval<int>(host, "LuaDebugHelper.LuaDebugger.LuaPanda"), 2);
    EXPECT_EQ(Eval<int>(host, "LuaDebugHelper.LuaDebugger.EmmyLua"), 1);
    EXPECT_EQ(Eval<std::string>(host, "LuaDebugHelper.KEY_LUA_DEBUGGER"), "lua.debugger");
    Run(host, "LuaDebugHelper.SelectDebugger(LuaDebugHelper.LuaDebugger.Null)");
    EXPECT_EQ(Eval<int>(host, "LuaDebugHelper.GetCurLuaDebugger()"), 0);
}

}  // namespace

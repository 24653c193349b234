// Attaches a remote Lua debugger to the host's environment, on test builds (or builds with a forced
// test server) only; a release build attaches nothing.
//
// The selection is the integer preference "lua.debugger" (a LuaDebugger value, default LuaPanda).
// LuaPanda: the module "LuaPanda" (script code, found like any other module, or below the data
// folder's "Scripts/LuaRaw") is started against the debugger machine's "TestDebugAddress"
// (default the local machine) on port 8818. EmmyLua: when the debugger's native library exists at
// its configured path, "emmy_core" listens for the IDE on the local machine's port 9969 and, when
// "emmy.wait.ide.enable" is 1, waits for the IDE to connect.
//
// A debugger that cannot attach is logged with the tag "[LuaDebugHelper]" (its module not in the
// build's code: a note; its machine not listening: a warning) and the scripts start without it;
// the search paths the attach added are taken back.
// A stored selection outside 0 to 2 is logged as an error and ignored.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lua {
class LuaEnv;
}

class LuaDebugHelper {
public:
    enum class LuaDebugger : std::int32_t { Null = 0, EmmyLua = 1, LuaPanda = 2 };

    static constexpr const char* KEY_LUA_DEBUGGER = "lua.debugger";
    static constexpr const char* KEY_EMMY_WAITIDE_ENABLE = "emmy.wait.ide.enable";
    static constexpr const char* KEY_TEST_DEBUG_ADDRESS = "TestDebugAddress";
    static constexpr int DEFAULT_DEBUGGER = 2;
    static constexpr int LUA_PANDA_PORT = 8818;
    static constexpr int EMMY_IDE_PORT = 9969;

    // The stored selection as stored (default 2), even when it names no debugger.
    static int GetCurLuaDebugger();
    // Stores the selection and logs "选择Debugger成功".
    static void SelectDebugger(LuaDebugger debugger);

    // Attaches LuaPanda whatever the selection (the host calls this at initialisation). True when
    // the debugger started.
    static bool AddDefaultDebugger(lua::LuaEnv& environment);
    // Attaches the selected debugger (Null: none). A selection that names no debugger is logged and
    // nothing is attached. True when a debugger started.
    static bool AddDebugger(lua::LuaEnv& environment);

    static bool IsEmmyWaitForIDE();
    static void SetEmmyWaitForIDE(bool wait);

    // True while an attach runs: the host's loader then leaves a module it cannot find to the
    // attach's own report.
    static bool IsAttaching();

    // Whether this build may attach a debugger: a test build, or a forced test server.
    static bool DebuggingAllowed();

    // The module search paths the debuggers need, appended to the environment's own (which in a
    // test build already holds "Assets/Scripts/LuaRaw/?.lua"): the data folder's
    // "Scripts/LuaRaw/?.lua" and the Lua socket library the debugger clients use, Lua files and
    // native modules. Used by the attach steps only, and taken back when the attach fails, so a
    // release build never searches these folders and a test build only while a debugger runs.
    static void AppendDebuggerModulePath(lua::LuaEnv& environment);

    // The configured path of EmmyLua's native library ("" when none).
    static std::string EmmyCorePath();

    // Test-only: the forced test server name instead of the build's (nullopt restores it), and the
    // native library path of EmmyLua instead of the build setting.
    static void SetForceTestServerForTests(std::optional<std::string> name);
    static void SetEmmyCorePathForTests(std::optional<std::string> path);

private:
    static bool AttachLuaPanda(lua::LuaEnv& environment);
    static bool AttachEmmyLua(lua::LuaEnv& environment);
};

const char* ToString(LuaDebugHelper::LuaDebugger debugger);

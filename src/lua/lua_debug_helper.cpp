#include "lua/lua_debug_helper.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "util/build_settings.h"
#include "lua/lua_manager.h"
#include "lua_dev_settings.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/engine/preference_store.h"
#include "platform/lua/lua_env.h"
#include "platform/lua/lua_exception.h"
#include "platform/lua/stack.h"

namespace {

std::optional<std::string> g_forceTestServerOverride;
std::optional<std::string> g_emmyCorePathOverride;

// Each attach chunk returns the function that does the work, so the values it needs travel as
// arguments and never as text spliced into code.
constexpr const char* LUA_PANDA_ATTACH = R"lua(
return function(address, port)
  require('LuaPanda').start(address, port)
end
)lua";

constexpr const char* EMMY_ATTACH = R"lua(
return function(libraryPath, port, waitForIde)
  package.cpath = package.cpath .. ';' .. libraryPath
  local dbg = require('emmy_core')
  dbg.tcpListen('localhost', port)
  if waitForIde then dbg.waitIDE() end
end
)lua";

engine::PreferenceStore& Prefs() { return engine::PreferenceStore::Shared(); }

bool g_attaching = false;

struct SearchPaths {
    std::string path;
    std::string cpath;
};

SearchPaths ReadSearchPaths(lua::LuaEnv& environment) {
    const lua::Table package = environment.Globals().Get<lua::Table>("package");
    return {package.Get<std::string>("path"), package.Get<std::string>("cpath")};
}

void WriteSearchPaths(lua::LuaEnv& environment, const SearchPaths& paths) {
    const lua::Table package = environment.Globals().Get<lua::Table>("package");
    package.Set("path", paths.path);
    package.Set("cpath", paths.cpath);
}

// Runs an attach chunk. A failure is the debugger's, never the scripts': a debugger module the
// build does not carry is noted, any other failure (its machine not listening) is a warning, and
// the search paths the attach added are taken back. An attached debugger keeps them (it may load
// more of its library later).
template <class... A>
bool RunAttach(lua::LuaEnv& environment, const char* debugger, const char* module, const char* chunk, const A&... args) {
    struct AttachingScope {
        AttachingScope() { g_attaching = true; }
        ~AttachingScope() { g_attaching = false; }
    } attaching;
    std::optional<SearchPaths> before;
    try {
        before = ReadSearchPaths(environment);
        LuaDebugHelper::AppendDebuggerModulePath(environment);
        std::vector<lua::Value> results = environment.DoString(chunk, "chunk");
        if (results.empty()) throw lua::LuaException("the attach chunk returned nothing");
        results.front().As<lua::Function>().Call(args...);
        engine::Log::Info(std::string("[LuaDebugHelper]") + debugger + " attached");
        return true;
    } catch (const std::exception& e) {
        const std::string why = e.what();
        if (why.find(std::string("module '") + module + "' not found") != std::string::npos)
            engine::Log::Info(std::string("[LuaDebugHelper]") + debugger + " is not part of this build's code; no debugger attached");
        else
            engine::Log::Warning(std::string("[LuaDebugHelper]") + debugger + " could not attach: " + why);
    }
    try {
        if (before) WriteSearchPaths(environment, *before);
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("[LuaDebugHelper]the search paths could not be restored: ") + e.what());
    }
    return false;
}

}  // namespace

const char* ToString(LuaDebugHelper::LuaDebugger debugger) {
    switch (debugger) {
        case LuaDebugHelper::LuaDebugger::Null: return "Null";
        case LuaDebugHelper::LuaDebugger::EmmyLua: return "EmmyLua";
        case LuaDebugHelper::LuaDebugger::LuaPanda: return "LuaPanda";
    }
    return "?";
}

int LuaDebugHelper::GetCurLuaDebugger() { return Prefs().GetInt(KEY_LUA_DEBUGGER, DEFAULT_DEBUGGER); }

void LuaDebugHelper::SelectDebugger(LuaDebugger debugger) {
    Prefs().SetInt(KEY_LUA_DEBUGGER, static_cast<int>(debugger));
    Prefs().Save();
    engine::Log::Info("选择Debugger成功");
}

bool LuaDebugHelper::IsEmmyWaitForIDE() { return Prefs().GetInt(KEY_EMMY_WAITIDE_ENABLE, 0) == 1; }

void LuaDebugHelper::SetEmmyWaitForIDE(bool wait) {
    Prefs().SetInt(KEY_EMMY_WAITIDE_ENABLE, wait ? 1 : 0);
    Prefs().Save();
}

bool LuaDebugHelper::IsAttaching() { return g_attaching; }

bool LuaDebugHelper::DebuggingAllowed() {
    const std::string forced = g_forceTestServerOverride.value_or(buildsettings::ForceTestServerName());
    return LuaManager::IsTestBuild() || forced != "None";
}

std::string LuaDebugHelper::EmmyCorePath() { return g_emmyCorePathOverride.value_or(HARBEL_EMMY_CORE_PATH); }

void LuaDebugHelper::SetForceTestServerForTests(std::optional<std::string> name) { g_forceTestServerOverride = std::move(name); }

void LuaDebugHelper::SetEmmyCorePathForTests(std::optional<std::string> path) { g_emmyCorePathOverride = std::move(path); }

void LuaDebugHelper::AppendDebuggerModulePath(lua::LuaEnv& environment) {
    // The project's raw sources below the data folder (the host's search path already has them
    // relative to the project folder), and the socket library the debugger clients use.
    const std::string luaRaw = (engine::Paths::DataPath() / "Scripts" / "LuaRaw" / "?.lua").string();
    SearchPaths paths = ReadSearchPaths(environment);
    paths.path += (paths.path.empty() ? "" : ";") + luaRaw + ";" + HARBEL_LUA_SOCKET_PATH;
    paths.cpath += (paths.cpath.empty() ? "" : ";") + std::string(HARBEL_LUA_SOCKET_CPATH);
    WriteSearchPaths(environment, paths);
}

bool LuaDebugHelper::AddDefaultDebugger(lua::LuaEnv& environment) { return AttachLuaPanda(environment); }

bool LuaDebugHelper::AddDebugger(lua::LuaEnv& environment) {
    const int selected = GetCurLuaDebugger();
    switch (selected) {
        case static_cast<int>(LuaDebugger::Null): return false;
        case static_cast<int>(LuaDebugger::EmmyLua): return AttachEmmyLua(environment);
        case static_cast<int>(LuaDebugger::LuaPanda): return AttachLuaPanda(environment);
        default:
            engine::Log::Error("[LuaDebugHelper]the stored \"" + std::string(KEY_LUA_DEBUGGER) + "\" value " +
                               std::to_string(selected) + " names no debugger; none is attached");
            return false;
    }
}

bool LuaDebugHelper::AttachLuaPanda(lua::LuaEnv& environment) {
    if (!DebuggingAllowed()) return false;
    const std::string address = Prefs().GetString(KEY_TEST_DEBUG_ADDRESS, "127.0.0.1");
    return RunAttach(environment, "LuaPanda", "LuaPanda", LUA_PANDA_ATTACH, address, LUA_PANDA_PORT);
}

bool LuaDebugHelper::AttachEmmyLua(lua::LuaEnv& environment) {
    if (!DebuggingAllowed()) return false;
    const std::string library = EmmyCorePath();
    std::error_code ec;
    if (library.empty() || !std::filesystem::is_regular_file(library, ec)) return false;
    return RunAttach(environment, "EmmyLua", "emmy_core", EMMY_ATTACH, library, EMMY_IDE_PORT, IsEmmyWaitForIDE());
}

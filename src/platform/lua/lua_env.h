// A Lua 5.4 environment: one Lua state with the standard libraries, the binding layer and the
// host's module loaders.
//
// Lifetime. Dispose() (or destroying the LuaEnv) closes the state, but never under a running
// call: while a host call into this state is active (a script callback that restarts the game,
// for instance) the close waits until the outermost call returns. From the moment Dispose() is
// called every held value and callback of the state is inert.
//
// Failures. Running a chunk or calling into Lua throws LuaException (message and traceback) when
// the Lua code raises an error; the state stays usable. Operations on a disposed environment do
// nothing and return the failure value noted beside them.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lua/binding.h"
#include "platform/lua/core.h"
#include "platform/lua/stack.h"
#include "platform/lua/value.h"

namespace lua {

struct EnvOptions {
    // Where Lua's own file searchers look: package.path (Lua files) and package.cpath (native
    // modules), as Lua templates ("dir/?.lua;..."). Empty, the default: they find nothing, so
    // every module comes from the built-in modules or the host's loaders; never the working
    // directory, the system's Lua folders or LUA_PATH / LUA_CPATH.
    std::string modulePath;
    std::string nativeModulePath;
    // Accept precompiled chunks. Off: Lua does not verify bytecode, and damaged or hostile
    // bytecode can crash the interpreter, so only source text is loaded.
    bool binaryChunks = false;
    // Bind the engine's classes (Engine.SceneObject, Engine.Node, ...; see engine_bindings.h).
    bool engineBindings = true;
    // Run the binders registered with lua::Bindings.
    bool registeredBindings = true;
    // Further binders for this environment, run last.
    std::vector<BindFn> bindings;
};

// Code handed out by a host module loader.
struct LoadedCode {
    std::vector<std::uint8_t> code;
    std::string chunkName;  // empty: "@" + module name
};
// Answers `require(name)`; nullopt lets the next searcher try. It may throw: the require fails
// with the exception's message.
using ModuleLoader = std::function<std::optional<LoadedCode>(const std::string& name)>;

struct CompileResult {
    bool ok = false;
    std::string error;  // the compiler's message when !ok
};

class LuaEnv {
public:
    // Throws LuaException when the state cannot be created, and rethrows a binder's failure.
    explicit LuaEnv(const EnvOptions& options = {});
    ~LuaEnv();
    LuaEnv(const LuaEnv&) = delete;
    LuaEnv& operator=(const LuaEnv&) = delete;

    // The main state, or null once disposed.
    lua_State* state() const;
    bool IsDisposed() const;
    // Unique per environment for the process lifetime.
    std::uint64_t serial() const { return m_serial; }
    // Host calls into this state that are running now.
    int activeCalls() const;
    detail::EnvStats stats() const;

    // Registers a built-in module: require(name) runs open(L) (package.preload).
    void AddBuiltin(const std::string& name, lua_CFunction open);
    // Adds a module loader asked after the built-in modules and before the file searchers
    // (loaders added later are asked after earlier ones).
    void AddLoader(ModuleLoader loader);

    // Runs a chunk of source text under a chunk name and returns all its results. Throws
    // LuaException on a syntax or run-time error, and when disposed.
    std::vector<Value> DoString(std::string_view code, const std::string& chunkName = "chunk");
    // Compiles without running. A disposed environment answers {false, "disposed"}.
    CompileResult Compile(std::span<const std::uint8_t> code, const std::string& chunkName) const;

    // A global converted to T (raw access, no metamethods); throws LuaException when it does not
    // convert. Disposed: T{}.
    template <class T>
    T GetGlobal(const std::string& name) const;
    template <class T>
    void SetGlobal(const std::string& name, const T& value);
    Table Globals() const;
    Table NewTable();

    // Housekeeping, once per second: frees the references the host released and runs an
    // incremental collection step.
    void Tick();
    // A full garbage collection.
    void FullGc();
    // The Lua heap in kilobytes (rounded down) and in bytes; 0 when disposed.
    int MemoryKb() const;
    std::int64_t MemoryBytes() const;

    // Closes the state now, or when the running host call returns. Idempotent.
    void Dispose();

private:
    friend class CallBatch;
    detail::EnvCore* LiveCore() const;
    detail::EnvCore* m_core = nullptr;
    std::uint64_t m_serial = 0;
};

// Lets a run of calls into one environment from the same host frame (the Lua host's per-frame
// dispatch) share one traceback handler, so each call costs what a hand-written C-API call
// costs. Calls made from deeper (from inside Lua) are unaffected. While it lives the state counts
// as in use: a close requested meanwhile happens when it ends. Host side only; stack discipline:
// leave the stack as you found it between calls.
class CallBatch {
public:
    explicit CallBatch(LuaEnv& env);
    ~CallBatch();
    CallBatch(const CallBatch&) = delete;
    CallBatch& operator=(const CallBatch&) = delete;

private:
    detail::EnvCore* m_core = nullptr;
    int m_handler = 0;
    int m_savedHandler = 0;
    int m_savedDepth = -1;
};

template <class T>
T LuaEnv::GetGlobal(const std::string& name) const {
    detail::EnvCore* core = LiveCore();
    if (!core) return T{};
    detail::CallGuard guard(core);
    lua_State* L = core->L;
    detail::StackRestore restore(L);
    detail::EnsureStack(L, 3);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushlstring(L, name.data(), name.size());
    lua_rawget(L, -2);
    try {
        return GetValue<T>(L, -1);
    } catch (const detail::ArgError& e) {
        throw LuaException("global '" + name + "': " + e.detail);
    }
}

template <class T>
void LuaEnv::SetGlobal(const std::string& name, const T& value) {
    detail::EnvCore* core = LiveCore();
    if (!core) return;
    detail::CallGuard guard(core);
    lua_State* L = core->L;
    detail::StackRestore restore(L);
    detail::EnsureStack(L, 4);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushlstring(L, name.data(), name.size());
    PushValue(L, value);
    lua_rawset(L, -3);
}

}  // namespace lua

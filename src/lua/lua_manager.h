// The Lua host: the one scene component that owns the Lua environment the game's scripts run in.
//
// The start-up code places it on a scene object, hands it the module code map and calls
// Initialize. From then on the host calls the entry module's globals every frame, every late
// frame and on pause, focus and low memory; dispatches the callbacks that scripts and script
// components register; offers the host-to-script call bridge; collects the Lua heap every 30
// seconds; and tears the script world down when it is disabled.
//
// The entry module "Main" defines the globals Awake, LuaUpdate(dt), LuaLateUpdate,
// LuaDestroy, OnLowMemory, LuaOnApplicationFocus(hasFocus), LuaOnApplicationPause(paused),
// CreateLuaComponentByName(sceneObject, typeName) and HostCallLuaMethod(script, func, argv).
// Awake and CreateLuaComponentByName are required (calling a missing one is a Lua error); a
// missing per-frame or event hook is skipped with one warning per host. The
// host sets the globals `json` (the built-in module "rapidjson") and `Root` (the node of its own
// scene object).
//
// States: created (nothing reaches the scripts) -> initialised -> disabled (nothing reaches the
// scripts; the environment still exists) -> destroyed. The newest host wins: creating a host
// destroys the previous one's scene object.
//
// Failures: Initialize throws (lua::LuaException) when building the environment or running Main
// fails; the host stays uninitialised. A Lua error in an entry function or a registered callback
// is thrown out of the engine callback that made the call (the engine logs it as
// "LuaException: ..." and the next frame runs normally).
//
// Every operation is main-thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lua/dispatch_list.h"
#include "platform/engine/component.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/task.h"
#include "platform/lua/lua_env.h"
#include "platform/lua/value.h"
#include "util/callback.h"

class LuaManager : public engine::Behaviour {
public:
    using CodeMap = std::map<std::string, std::vector<std::uint8_t>>;
    using UpdateAction = Callback<void(float)>;
    using Action = Callback<void()>;

    // The profiler's memory watch of the Lua heap (bytes), from StartLua until the host is disabled.
    static constexpr const char* LUA_MEMORY_WATCH = "Lua";

    LuaManager();
    ~LuaManager() override;

    // The current host, or null.
    static LuaManager* Instance();

    // The environment, or null before Initialize.
    lua::LuaEnv* luaEnv() const { return m_luaEnvironment.get(); }
    bool Initialized() const { return m_initialized; }
    bool LuaDisposing() const { return m_luaDisposing; }
    bool disposeLuaEnvWhenDestroy() const { return m_disposeLuaEnvWhenDestroy; }
    void SetDisposeLuaEnvWhenDestroy(bool dispose) { m_disposeLuaEnvWhenDestroy = dispose; }
    // Test builds: the developer switch "use_remote_code", read when the host was created.
    bool USE_REMOTE_CODE() const { return m_useRemoteCode; }

    // Builds the environment, runs "Main" and calls its Awake. Runs once per host: a second call
    // logs an error and does nothing. Throws on failure (see above).
    void Initialize(CodeMap luaAssetsMap);
    // Calls the entry global Awake (Initialize calls it).
    void StartLua();

    // Per-frame, late-frame and once-per-second registrations. Registration appends (duplicates
    // allowed); unregistration removes the first equal callback. Changes made during a dispatch
    // take effect from the next one.
    void RegisterUpdate(const UpdateAction& action) { m_rgUpdateActions.Add(action); }
    void UnregisterUpdate(const UpdateAction& action) { m_rgUpdateActions.Remove(action); }
    void RegisterLateUpdate(const Action& action) { m_rgLateUpdateActions.Add(action); }
    void UnRegisterLateUpdate(const Action& action) { m_rgLateUpdateActions.Remove(action); }
    void RegisterUpdatePerSecond(const Action& action) { m_rgUpdatePerSecondActions.Add(action); }
    void UnregisterUpdatePerSecond(const Action& action) { m_rgUpdatePerSecondActions.Remove(action); }
    // Empties the per-frame and once-per-second lists; the late-frame list is kept.
    // The same for Lua functions (what scripts register).
    void RegisterUpdate(const lua::Function& fn) { m_rgUpdateActions.Add(fn); }
    void UnregisterUpdate(const lua::Function& fn) { m_rgUpdateActions.Remove(fn); }
    void RegisterLateUpdate(const lua::Function& fn) { m_rgLateUpdateActions.Add(fn); }
    void UnRegisterLateUpdate(const lua::Function& fn) { m_rgLateUpdateActions.Remove(fn); }
    void RegisterUpdatePerSecond(const lua::Function& fn) { m_rgUpdatePerSecondActions.Add(fn); }
    void UnregisterUpdatePerSecond(const lua::Function& fn) { m_rgUpdatePerSecondActions.Remove(fn); }
    void ClearComponentsUpdate();
    int UpdateCount() const { return m_rgUpdateActions.Count(); }
    int LateUpdateCount() const { return m_rgLateUpdateActions.Count(); }
    int UpdatePerSecondCount() const { return m_rgUpdatePerSecondActions.Count(); }

    // The Lua table the scripts make for a script component, or an empty table. Outside test
    // builds a type name beginning with "Test" (other than "TestText" and "TestSimpleButton") is
    // refused: logged, the object deactivated, none returned.
    lua::Table CreateLuaComponentByName(engine::SceneObject* go, const std::string& typeName);

    // Host-to-script call bridge: calls the global HostCallLuaMethod(scriptName, funcName, argv)
    // (argv a Lua array, or nil). Logs "can not find lua method ..." when the global is missing.
    // Does nothing when the host is not initialised.
    void HostCallLuaMethod(const std::string& scriptName, const std::string& funcName,
                           const std::optional<std::vector<lua::Variant>>& argv = std::nullopt);

    // The Lua heap in bytes (saturated to 32 bits); 0 without an environment.
    std::int32_t GetMemory() const;

    // Engine events; public because the start-up code also calls them directly.
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool hasFocus) override;
    // Disable: disposes the script components, clears event triggers, calls LuaDestroy, kills all
    // tweens, drops the entry functions and the call bridge's cache. Nothing when not initialised.
    void OnDisable() override;

    // --- code loading ----------------------------------------------------------------------------
    //
    // The host's module loader, asked by `require` before the file searchers. For a module name
    // ("ui.HeroView", path "ui/HeroView") it tries, in order:
    //   1. the CDN code file <cdn folder>/<path>.lua.bytes, when its name is in the CDN override
    //      list and the file exists: deciphered, logged "[CDN]文件使用CDN路径<full path>"; the
    //      packed entry stays in the code map;
    //   2. test builds with the developer switch only: the on-device developer folder
    //      (<writable>/Lua/<path>.lua, logged "Load远端代码(zip) ->name") when the preference
    //      "use_remote_code_ip" is empty, otherwise http://<ip>:8000/<path>.lua ("Load远端代码(url)
    //      ->url"); a missing file, an empty body or an answer other than 2xx logs the matching
    //      "error: Load远端代码(...) ->..." and the search goes on; a transfer that fails ends the
    //      require with an error;
    //   3. the packed code: handed out once, the entry is removed from the code map;
    //   4. nothing: the error "[LuaManager]CustomLoader found no code for module <name>" (not for
    //      "TestCodeExecuter" or names beginning with "perf.") and the other searchers decide.
    // Code from roads 1 and 2 must be source text: a precompiled chunk ends the require with an
    // error (Lua does not verify bytecode, so only the packs may carry it, as far as the
    // environment accepts it at all).
    std::optional<lua::LoadedCode> CustomLoaderMethod(const std::string& name);
    // Road 1 alone: the deciphered CDN code file of a module path, when listed and present.
    std::optional<std::vector<std::uint8_t>> LoadCDNFile(const std::string& path);
    // Empties the CDN override list (CDN file names, e.g. "ui/HeroView.lua.bytes") and returns it
    // for the caller to fill; only its keys matter.
    std::map<std::string, bool>& ResetCdnConfigFileVersionMap();
    const std::map<std::string, bool>& cdnConfigFileVersionMap() const { return m_cdnConfigFileVersionMap; }
    // Packed modules not handed out yet.
    const CodeMap& luaAssetsMap() const { return m_luaAssetsMap; }

    // True when the file exists, deciphers and compiles as Lua source (a temporary environment,
    // chunk name "@" + fullPath; nothing runs). A file that does not compile, or that cannot be
    // read, is false and sends the BI event ("net", "lua_ck_f", "", fullPath [+ " error: " +
    // reason]) when the BI logger exists; a missing file is false without an event.
    bool CheckLuaValid(const std::string& fullPath) const;

    // Loads and runs one configuration chunk (module path of `require`) and calls back exactly
    // once with the table it returns, or with none (nil) when it returns anything else or
    // fails. From the CDN override (see road 1) it runs and calls back before returning;
    // otherwise the enciphered asset "Assets/<path>.lua.bytes" is loaded through the asset
    // loader and the callback comes in a later frame. Failures are logged ("DynamicConfig
    // 动态配置加载失败，路径：<require>\nError: <reason>"; a missing asset names its address). A
    // callback that throws is logged and not called again. A load whose asset arrives after the
    // host was disabled or destroyed is dropped (the scripts it would call are gone).
    using DynamicConfigCallback = std::function<void(const lua::Table& table)>;
    void LoadDynamicConfigAsync(const std::string& require, DynamicConfigCallback callback);
    // package.path of the host's environment: empty in a release build; in a test build the
    // developer code folder (GetWritablePath() + "Lua/") and "Assets/Scripts/LuaRaw/". No
    // package.cpath in either.
    static std::string ModuleSearchPath();
    // True while at least one dynamic configuration load waits for its asset.
    bool IsLoadingDynamicConfig() const { return m_dynamicConfigLoadingCount > 0; }

    // A blocking HTTP GET (content type "text/html;charset=UTF-8") that returns the body of a 2xx
    // answer as text. Throws std::runtime_error when the transfer fails or the answer is not 2xx.
    // Test builds' developer road only; blocks the calling (main) thread, at most 20 seconds.
    static std::string HttpGet(const std::string& Url);
    struct HttpGetResult {
        bool transferred = false;  // a complete answer arrived
        long status = 0;
        std::string body;
        std::string error;         // why the transfer failed
    };
    // The same without throwing.
    static HttpGetResult HttpFetch(const std::string& url);

    // The build's test-mode switch (or the test override).
    static bool IsTestBuild();

    // Test-only: overrides the build's test-mode switch (nullopt restores it).
    static void SetTestModeForTests(std::optional<bool> testMode);
    // Test-only: the developer machine's port instead of 8000 (nullopt restores it), so a loopback
    // server on any free port can stand in for it.
    static void SetDeveloperPortForTests(std::optional<int> port);
    // Test builds: developer code folders given by the host program (harbel-client --lua-dir).
    // While set, every new host uses developer code from them (module a.b is <folder>/a/b.lua in
    // the first folder that has it), whatever the preferences "use_remote_code" and
    // "use_remote_code_ip" say; an empty list clears it. A release build ignores it.
    static void SetDeveloperCodeFolders(std::vector<std::string> folders);
    static const std::vector<std::string>& DeveloperCodeFolders();
    // The timing accumulators (scaled seconds towards the once-per-second step; unscaled seconds
    // since the last full collection).
    float secondAccumulator() const { return m_fDt; }
    float collectGarbageTimer() const { return m_collectGarbageTimer; }

protected:
    void Awake() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    bool Running() const { return m_initialized && IsAlive(); }
    void OnLowMemoryNotified();
    void DropEntryFunctions();
    std::optional<lua::LoadedCode> LoadDeveloperCode(const std::string& name, const std::string& path);
    struct DynamicConfigDelivery;
    engine::Task<void> LoadDynamicConfigAsset(std::string require, std::string address,
                                              std::shared_ptr<DynamicConfigDelivery> delivery);
    template <class F>
    void Guarded(F&& step);
    bool HasHook(const lua::Function& fn, const char* global);

    // Declared first: destroyed last, after every value that refers into it.
    std::unique_ptr<lua::LuaEnv> m_luaEnvironment;

    CodeMap m_luaAssetsMap;
    std::map<std::string, bool> m_cdnConfigFileVersionMap;
    bool m_initialized = false;
    bool m_luaDisposing = false;
    bool m_needDispose = false;
    float m_fDt = 1.0f;
    float m_collectGarbageTimer = 1.0f;
    bool m_useRemoteCode = false;
    bool m_disposeLuaEnvWhenDestroy = false;
    int m_lowMemoryToken = 0;
    int m_dynamicConfigLoadingCount = 0;

    lua::Function _luaUpdate;
    lua::Function _luaLateUpdate;
    lua::Function _luaOnLowMemory;
    lua::Function _luaDestroy;
    lua::Function _luaOnApplicationFocus;
    lua::Function _luaOnApplicationPause;
    lua::Function _createLuaComponentHandler;
    std::unordered_map<std::string, lua::Function> _cacheCallLuaFuncDic;
    std::unordered_set<std::string> m_missingHooksWarned;

    DispatchList<float> m_rgUpdateActions;
    DispatchList<> m_rgLateUpdateActions;
    DispatchList<> m_rgUpdatePerSecondActions;
};

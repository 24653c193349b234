/*
 * Runs the script world's life from creation to teardown. Awake replaces any earlier host,
 * Initialize builds the environment, runs Main and stores its globals as function values, and the
 * engine events then call those values. m_initialized gates the frame, pause, focus and low memory
 * events as well as the host-to-script bridge. Since a script may disable or destroy the host
 * during any call, Update and LateUpdate test Running() again before going on. OnDisable lets
 * scripts clean up while their functions still exist, then drops them; the environment itself
 * lasts until OnDestroy or the destructor.
 */
#include "lua/lua_manager.h"

#include <algorithm>
#include <limits>

#include "util/build_settings.h"
#include "lua/callback_converter.h"
#include "lua/disposable_behaviour.h"
#include "lua/lua_debug_helper.h"
#include "lua/lua_event_holder.h"
#include "lua/lua_host_bindings.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/tween.h"
#include "platform/lua/json_module.h"
#include "profiling/harbel_profiler.h"

namespace {

// OnDestroy does not reset this; Instance() relies on the Ref giving null once the host is gone.
engine::Ref<LuaManager> g_instance;
std::optional<bool> g_testModeOverride;


// Calls an entry global; one that the entry module did not define is a fault like any Lua error.
template <class R = void, class... A>
R CallEntry(const lua::Function& fn, const char* global, const A&... args) {
    // Without this test the fault would not name the global; the text follows Lua's own message
    // for calling a nil global.
    if (fn.IsNil()) throw lua::LuaException(std::string("attempt to call a nil value (global '") + global + "')");
    return fn.Call<R>(args...);
}

}  // namespace

LuaManager::LuaManager() = default;

// The environment is reclaimed with the host: closed now, or when the Lua call that destroyed the
// host returns (the values above are released first, by member order).
LuaManager::~LuaManager() = default;

LuaManager* LuaManager::Instance() { return g_instance.Get(); }

void LuaManager::SetTestModeForTests(std::optional<bool> testMode) { g_testModeOverride = testMode; }

bool LuaManager::IsTestBuild() { return g_testModeOverride.value_or(buildsettings::IsTestMode()); }

// The per-frame and event hooks are optional: a game may leave any of them out. A missing one is
// skipped with one warning per host, not an error every frame.
bool LuaManager::HasHook(const lua::Function& fn, const char* global) {
    if (!fn.IsNil()) return true;
    // insert().second is true only the first time a name goes in, which limits the warning to one
    // per hook for this host.
    if (m_missingHooksWarned.insert(global).second)
        engine::Log::Warning(std::string("[LuaManager]the scripts define no global '") + global + "'; it is skipped");
    return false;
}

template <class F>
void LuaManager::Guarded(F&& step) {
    // Catches everything, not just Lua errors, so that OnDisable reaches its last lines, where the
    // state flags change.
    try {
        step();
    } catch (...) {
        engine::Log::Exception(std::current_exception(), this);
    }
}

void LuaManager::Awake() {
    if (LuaManager* previous = Instance(); previous && previous != this) {
        // The newest host wins. If this host was placed inside the old host's object, only the old
        // component goes, or this one would go with it.
        engine::SceneObject& old = previous->sceneObject();
        // The old host goes before g_instance is reassigned, so code that runs during its teardown
        // does not find this new host through Instance().
        if (node().IsChildOf(&old.node())) engine::DestroyImmediate(previous);
        else engine::DestroyImmediate(&old);
    }
    g_instance = this;
    if (IsTestBuild())
        m_useRemoteCode = !DeveloperCodeFolders().empty() || engine::PreferenceStore::Shared().GetInt("use_remote_code", 0) == 1;
    // The listener holds a Ref, not a bare pointer, so a late notification finds null instead of a
    // destroyed host. OnDestroy removes it by this token, with 0 meaning that none is registered.
    m_lowMemoryToken = engine::Application::AddLowMemoryListener([self = engine::Ref<LuaManager>(this)] {
        if (LuaManager* host = self.Get()) host->OnLowMemoryNotified();
    });
}

void LuaManager::Initialize(CodeMap luaAssetsMap) {
    engine::Log::Info("[LuaManager]Initialize");
    // The environment pointer stays set after a disable, and also after Main has failed, so
    // neither case allows a second attempt on the same host.
    if (m_luaEnvironment || m_initialized) {
        engine::Log::Error("[LuaManager]Initialize: this host was initialised before; a restart needs a new host");
        return;
    }
    {
        Harbel::Profiling::HarbelProfiler::LaunchTimeStamp step("luaEngine");
        m_luaAssetsMap = std::move(luaAssetsMap);
        lua::EnvOptions options;
        options.modulePath = ModuleSearchPath();  // Lua's own searchers: developer folders only
        options.bindings.push_back(&BindLuaHost);
        m_luaEnvironment = std::make_unique<lua::LuaEnv>(options);
        // The built-in must be added before the next line requires it. The json global in turn is
        // set before Main runs, so modules can use it while they load.
        m_luaEnvironment->AddBuiltin("rapidjson", &lua::OpenJson);
        m_luaEnvironment->DoString("json = require 'rapidjson'", "chunk");
        const engine::Scene* active = engine::SceneManager::GetActiveScene();
        // In the scene "MapEditor" the packed code is not consulted; modules then come only from
        // the folders in ModuleSearchPath().
        if (!active || active->name() != "MapEditor") {
            m_luaEnvironment->AddLoader([self = engine::Ref<LuaManager>(this)](const std::string& name) -> std::optional<lua::LoadedCode> {
                LuaManager* host = self.Get();
                return host ? host->CustomLoaderMethod(name) : std::nullopt;
            });
        }
        LuaDebugHelper::AddDefaultDebugger(*m_luaEnvironment);  // test builds only
        m_luaEnvironment->SetGlobal("Root", &node());
    }
    {
        Harbel::Profiling::HarbelProfiler::LaunchTimeStamp step("luaInit");
        m_luaEnvironment->DoString("require('Main')", "chunk");
        // Read after Main has run, because Main defines these globals. The host keeps the function
        // values, so a script that assigns a new LuaUpdate later, even in Awake, does not change
        // what is called each frame.
        _luaUpdate = m_luaEnvironment->GetGlobal<lua::Function>("LuaUpdate");
        _luaLateUpdate = m_luaEnvironment->GetGlobal<lua::Function>("LuaLateUpdate");
        _luaDestroy = m_luaEnvironment->GetGlobal<lua::Function>("LuaDestroy");
        _luaOnLowMemory = m_luaEnvironment->GetGlobal<lua::Function>("OnLowMemory");
        _luaOnApplicationFocus = m_luaEnvironment->GetGlobal<lua::Function>("LuaOnApplicationFocus");
        _luaOnApplicationPause = m_luaEnvironment->GetGlobal<lua::Function>("LuaOnApplicationPause");
        _createLuaComponentHandler = m_luaEnvironment->GetGlobal<lua::Function>("CreateLuaComponentByName");
    }
    // Set before StartLua so that the script's Awake can already use the host-to-script bridge. It
    // stays set if Awake throws.
    m_initialized = true;
    StartLua();
}

void LuaManager::StartLua() {
    if (!m_luaEnvironment || m_luaEnvironment->IsDisposed()) {
        engine::Log::Error("[LuaManager]StartLua: there is no Lua environment");
        return;
    }
    {
        Harbel::Profiling::HarbelProfiler::LaunchTimeStamp step("luaStart");
        const lua::Function awake = m_luaEnvironment->GetGlobal<lua::Function>("Awake");
        CallEntry(awake, "Awake");
    }
    if (auto* profiler = Harbel::Profiling::HarbelProfiler::Instance()) {
        // Installed only after Awake has returned without an error. The watch may outlive the
        // host, so it reads through a Ref and reports 0 when the host or its environment is gone.
        profiler->WatchMemory(LUA_MEMORY_WATCH, [self = engine::Ref<LuaManager>(this)]() -> std::int64_t {
            const LuaManager* host = self.Get();
            return host && host->m_luaEnvironment ? host->m_luaEnvironment->MemoryBytes() : 0;
        });
    }
}

// Every frame. Dispatching allocates nothing in a steady state (the snapshots are reused).
void LuaManager::Update() {
    if (!m_initialized) return;
    const lua::CallBatch batch(*m_luaEnvironment);
    const float dt = engine::Time::deltaTime();
    if (HasHook(_luaUpdate, "LuaUpdate")) CallEntry(_luaUpdate, "LuaUpdate", dt);
    const auto running = [this] { return Running(); };
    // m_initialized turns false on a disable, after which the entry functions are empty. The same
    // test is handed to Dispatch and repeated after each step that runs scripts.
    if (!Running()) return;  // the script disabled or destroyed the host
    m_rgUpdateActions.Dispatch(running, dt);
    if (!Running()) return;
    // The accumulator starts at 1.0, so the first frame with time passing already triggers the
    // step: 1.0 + 0.02 gives 1.02, leaving 0.02. Subtracting rather than zeroing keeps the
    // remainder. After a long frame that brings it to 3.5, the step runs once in this frame and
    // again in the following ones until the value is no longer above 1.
    m_fDt += dt;
    if (m_fDt > 1.0f) {
        m_fDt -= 1.0f;
        m_rgUpdatePerSecondActions.Dispatch(running);
        if (!Running()) return;
        m_luaEnvironment->Tick();
    }
    // Uses unscaled time, so collection goes on while the game is slowed or paused by the time
    // scale. The timer also starts at 1.0, which puts the first full collection about 29 seconds
    // in and later ones 30 seconds apart.
    m_collectGarbageTimer += engine::Time::unscaledDeltaTime();
    if (m_collectGarbageTimer >= 30.0f) {
        m_luaEnvironment->FullGc();
        m_collectGarbageTimer = 0.0f;
    }
}

void LuaManager::LateUpdate() {
    if (!m_initialized) return;
    const lua::CallBatch batch(*m_luaEnvironment);
    if (HasHook(_luaLateUpdate, "LuaLateUpdate")) CallEntry(_luaLateUpdate, "LuaLateUpdate");
    if (!Running()) return;
    m_rgLateUpdateActions.Dispatch([this] { return Running(); });
}

void LuaManager::ClearComponentsUpdate() {
    // The entry hook LuaUpdate is not in these lists and keeps running.
    m_rgUpdateActions.Clear();
    m_rgUpdatePerSecondActions.Clear();
}

void LuaManager::OnLowMemoryNotified() {
    if (m_initialized && HasHook(_luaOnLowMemory, "OnLowMemory")) CallEntry(_luaOnLowMemory, "OnLowMemory");
}

void LuaManager::OnApplicationPause(bool paused) {
    if (m_initialized && HasHook(_luaOnApplicationPause, "LuaOnApplicationPause"))
        CallEntry(_luaOnApplicationPause, "LuaOnApplicationPause", paused);
}

void LuaManager::OnApplicationFocus(bool hasFocus) {
    if (m_initialized && HasHook(_luaOnApplicationFocus, "LuaOnApplicationFocus"))
        CallEntry(_luaOnApplicationFocus, "LuaOnApplicationFocus", hasFocus);
}

// Each step is guarded: a script error while tearing down is logged and the teardown goes on,
// so the host never stays half disabled.
void LuaManager::OnDisable() {
    if (!m_initialized) return;
    m_luaDisposing = true;
    // The list is a snapshot, and disposing one component may destroy another further along, hence
    // the IsAlive test before each call. m_initialized is still true here, so scripts can use the
    // bridge while they clean up.
    for (DisposableBehaviour* component : engine::FindObjectsOfType<DisposableBehaviour>(true))
        if (component->IsAlive()) Guarded([component] { component->LuaDispose(); });
    m_luaDisposing = false;
    // Searched again rather than reusing the first list, since event holders need not be
    // DisposableBehaviours and the disposal may have removed objects.
    for (engine::Behaviour* behaviour : engine::FindObjectsOfType<engine::Behaviour>(true)) {
        auto* holder = dynamic_cast<ILuaEventHolder*>(behaviour);
        if (holder && behaviour->IsAlive()) Guarded([holder] { holder->ClearLuaEvent(); });
    }
    Guarded([this] {
        if (HasHook(_luaDestroy, "LuaDestroy")) CallEntry(_luaDestroy, "LuaDestroy");
    });
    engine::Tweens::KillAll(false);
    if (auto* profiler = Harbel::Profiling::HarbelProfiler::Instance()) profiler->UnwatchMemory(LUA_MEMORY_WATCH);
    // Must follow the LuaDestroy call, which needs one of these functions.
    DropEntryFunctions();
    m_initialized = false;
    // Remembers for OnDestroy that an environment was in use, now that m_initialized is false.
    m_needDispose = true;
}

void LuaManager::DropEntryFunctions() {
    _luaUpdate = {};
    _luaLateUpdate = {};
    _luaOnLowMemory = {};
    _luaDestroy = {};
    _luaOnApplicationFocus = {};
    _luaOnApplicationPause = {};
    // From here on CreateLuaComponentByName throws the nil-global error, as it has no check of
    // m_initialized.
    _createLuaComponentHandler = {};
    _cacheCallLuaFuncDic.clear();  // the bridge must not reach the old scripts after a disable
}

void LuaManager::OnDestroy() {
    // With the flag off, its default, the environment is left to the destructor.
    if ((m_initialized || m_needDispose) && m_disposeLuaEnvWhenDestroy && m_luaEnvironment) m_luaEnvironment->Dispose();
    if (m_lowMemoryToken != 0) {
        engine::Application::RemoveLowMemoryListener(m_lowMemoryToken);
        m_lowMemoryToken = 0;
    }
}

lua::Table LuaManager::CreateLuaComponentByName(engine::SceneObject* go, const std::string& typeName) {
    // The prefix test is case-sensitive: in a release build "TestPanel" is refused, while
    // "TestText" and "testPanel" go through to the scripts.
    if (!IsTestBuild() && typeName.starts_with("Test") && typeName != "TestText" && typeName != "TestSimpleButton") {
        engine::Log::Error("Test lua class " + typeName + " in release mode!");
        if (go) go->SetActive(false);
        return {};
    }
    return CallEntry<lua::Table>(_createLuaComponentHandler, "CreateLuaComponentByName", go, typeName);
}

void LuaManager::HostCallLuaMethod(const std::string& scriptName, const std::string& funcName,
                                   const std::optional<std::vector<lua::Variant>>& argv) {
    if (!m_initialized) {
        engine::Log::Warning("[LuaManager]HostCallLuaMethod " + scriptName + "." + funcName +
                             " ignored: the Lua host is not initialized");
        return;
    }
    // Two name pairs can join to the same key, such as "ab" + "c" and "a" + "bc". That does no
    // harm, because the cached value is the one global dispatcher and the real names are passed
    // with each call.
    const std::string key = scriptName + funcName;
    auto it = _cacheCallLuaFuncDic.find(key);
    if (it == _cacheCallLuaFuncDic.end()) {
        lua::Function fn = m_luaEnvironment->GetGlobal<lua::Function>("HostCallLuaMethod");
        // A missing global is not cached, so a later call looks it up again and succeeds once a
        // script has defined it.
        if (fn.IsNil()) {
            engine::Log::Error("can not find lua method " + scriptName + "." + funcName);
            return;
        }
        it = _cacheCallLuaFuncDic.emplace(key, std::move(fn)).first;
    }
    const lua::Function fn = it->second;  // a copy: the call may disable the host and clear the cache
    fn.Call(scriptName, funcName, argv);
}

std::int32_t LuaManager::GetMemory() const {
    if (!m_luaEnvironment || m_luaEnvironment->IsDisposed()) return 0;
    // Widened to 64 bits before multiplying: 3,000,000 KB is 3,072,000,000 bytes, which would
    // overflow 32 bits and is returned as 2,147,483,647.
    const std::int64_t bytes = static_cast<std::int64_t>(m_luaEnvironment->MemoryKb()) * 1024;
    return static_cast<std::int32_t>(std::min<std::int64_t>(bytes, std::numeric_limits<std::int32_t>::max()));
}

std::map<std::string, bool>& LuaManager::ResetCdnConfigFileVersionMap() {
    // Cleared in place, so references handed out earlier stay valid and now show the empty list.
    // The returned reference is valid only as long as the host.
    m_cdnConfigFileVersionMap.clear();
    return m_cdnConfigFileVersionMap;
}

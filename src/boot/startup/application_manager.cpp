/*
 * Carries the client from its first start to quitting, as main-thread tasks that give up frames
 * between steps. Boot prepares the services and ends in StartLua. The three restarts pass the gate
 * in BeginRestart, tear the running game down with ResetManagers and reach StartLua again through
 * Restart. CheckHotfix and Restart share bHotfixError: a failed update leaves it set, and Restart
 * then refuses to start the scripts. The loading screen is reached through View, which may find
 * none, so its users test for null.
 */
#include "boot/startup/application_manager.h"

#include <algorithm>
#include <chrono>

#include "assets/addressable_manager.h"
#include "assets/data_resource.h"
#include "assets/game_object_pool.h"
#include "boot/pre_init_view.h"
#include "boot/project_config.h"
#include "boot/startup/initialize_manager.h"
#include "boot/startup/install_identity.h"
#include "localization/game_text_model.h"
#include "localization/localization_model.h"
#include "lua/lua_manager.h"
#include "net/net_lib_manager.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene.h"
#include "platform/engine/tween.h"
#include "profiling/harbel_profiler.h"
#include "profiling/trace/harbel_logger.h"
#include "storage/path_helper.h"
#include "storage/player_prefs.h"
#include "telemetry/cs_bi_manager.h"
#include "telemetry/cs_error_monitor.h"
#include "telemetry/profiler_bi.h"

using Harbel::Profiling::HarbelProfiler;

namespace {
constexpr const char* kDefaultLabel = "Default";
constexpr const char* kLuaLabel = "Lua";
}  // namespace

std::int64_t ApplicationManager::NowTicks() const { return nowForTests ? nowForTests() : startup::NowUnixTicks(); }

// The view is looked up on first need and kept. While none has been found, each call searches
// again, so a view that appears later is still picked up.
PreInitView* ApplicationManager::View() {
    if (!m_preinitView) {
        auto views = engine::FindObjectsOfType<PreInitView>(true);
        if (!views.empty()) m_preinitView = views.front();
    }
    return m_preinitView.Get();
}

void ApplicationManager::SetState(int state) {
    if (PreInitView* v = View()) v->UpdateState(static_cast<PreInitState>(state));
}

LoadingSlider* ApplicationManager::GetEaseSlider() {
    PreInitView* v = View();
    return v ? &v->GetSlider() : nullptr;
}

void ApplicationManager::UpdateSliderText(const std::string& text) {
    if (PreInitView* v = View()) v->UpdateSliderText(text);
}

void ApplicationManager::UpdateSliderDescText(const std::string& text) {
    if (PreInitView* v = View()) v->UpdateSliderDescText(text);
}

DebugInfo* ApplicationManager::GetDebugInfo() {
    PreInitView* v = View();
    return v ? v->GetDebugInfo() : nullptr;
}

void ApplicationManager::ClosePreInitView() { SetState(static_cast<int>(PreInitState::None)); }

void ApplicationManager::EnterGame() {
    // Counterpart of the end of ResetManagers, which shows the loading scene again for the next
    // restart.
    if (PreInitView* v = View()) v->ResetSliderInitializeValue();
    if (engine::SceneObject* loading = m_loadingScene.Get()) loading->SetActive(false);
}

// --- boot ---

void ApplicationManager::Start() {
    const startup::CalendarTime now = startup::LocalCalendarTime(NowTicks() / startup::kTicksPerSecond);
    engine::Log::Info("game start at " + now.ToString());
    if (auto* logger = Harbel::Trace::HarbelLogger::Instance()) logger->SetReceiveLogMessage(true);
    // The flag is set before the task starts and is not cleared here, so a second Start repeats
    // the logging lines above but cannot launch a second boot.
    if (bOrderInited) return;
    bOrderInited = true;
    m_boot = engine::StartTask(this, Boot());
}

engine::Task<void> ApplicationManager::Boot() {
    engine::Application::SetBackgroundLoadingPriority(3);
    SetState(static_cast<int>(PreInitState::BeginInit));
    co_await engine::NextFrame{};

    startup::CalendarTime installTime;
    m_installId = GetInstallUUID(installTime);
    const startup::CalendarTime now = startup::LocalCalendarTime(NowTicks() / startup::kTicksPerSecond);
    // Compares local calendar days, not elapsed hours: an install at 23:50 no longer counts as new
    // at 00:10. The year is needed because day 32 comes round every year.
    m_isLocalNewUser = now.year == installTime.year && now.dayOfYear == installTime.dayOfYear;
    userId = Vantio::PlayerPrefsT::GetInt(ProjectConfig::UserIdKey, 0);
    isNewUser = userId == 0;

    HarbelProfiler* profiler = HarbelProfiler::Instance();
    if (profiler) {
        profiler->Init();
        profiler->SetBI(std::make_shared<ProfilerBI>());
    }
    engine::Application::SetTargetFrameRate(100);

    {
        // The enclosing braces bound the lifetime of step, so this stamp object is gone before the
        // one for the next stage is created.
        HarbelProfiler::LaunchTimeStamp step("setup");
        SetFirstOpenTime();
        const bool logEnabled = ProjectConfig::IS_LOG_ENABLED();
        if (!logEnabled) engine::Log::SetFilter(engine::LogType::Assert);
        if (engine::SceneObject* reporter = m_reporter.Get()) reporter->SetActive(logEnabled);
        engine::Log::Info("本地文件存储路径:\n " + PathHelper::GetWritablePath());
        if (auto* net = NetLib::NetLibManager::Instance()) net->Init();
        if (auto* bi = CSBIManager::Instance()) bi->RecoverCacheLogs();
        if (auto* monitor = CSErrorMonitor::Instance()) monitor->Init();
        if (ProjectConfig::IS_TEST_MODE) {
            if (engine::SceneObject* ui = m_profilingUI.Get()) {
                ui->SetActive(true);
                engine::SceneManager::DontDestroyOnLoad(ui);
            }
        }
        // Placed before the content system is initialised in the next block, so old catalogs are
        // removed before that starts. An empty version switches the cleanup off.
        if (!m_cleanupCacheVersion.empty()) CleanupPreviousCache();
        if (auto* pool = GameObjectPool::Instance()) pool->Init();
    }

    {
        HarbelProfiler::LaunchTimeStamp step("addr");
        SetState(static_cast<int>(PreInitState::CheckGrayRelease));
        co_await engine::NextFrame{};
        if (auto* am = AddressableManager::Instance()) am->Init();
        auto init = content::Addressables::InitializeAsync(m_contentSettings);
        co_await init;
        // A failed initialisation is only logged; the boot goes on to localization and the scripts
        // either way.
        if (init.Status() != content::OperationStatus::Succeeded)
            engine::Log::Error("[Addressable]initialize failed: " + content::RemoteProviderErrorText(init.OperationException().get()));
        else
            AddressableManager::ReportDroppedCatalog();
    }
    co_await UpdateLocalization();
    if (PreInitView* v = View()) v->RefreshSliderTextFont();
    StartLua();
}

// Shared by the boot and the hot-update restart. The two models load one after the other, and one
// that has no instance is skipped.
engine::Task<void> ApplicationManager::UpdateLocalization() {
    HarbelProfiler::LaunchTimeStamp step("localization");
    if (auto* model = LocalizationModel::Instance()) co_await model->Init();
    if (auto* texts = GameTextModel::Instance()) co_await texts->Init();
}

void ApplicationManager::StartLua() {
    if (ProjectConfig::IS_TEST_MODE) LogLoadedBundles(true);
    // The Lua host object has to exist before InitializeManager is told to run, so the order of
    // these two steps matters.
    InitializeLuaManager();
    if (InitializeManager* init = m_initializeManager.Get()) init->Initialize();
    else engine::Log::Error("ApplicationManager: no InitializeManager in the boot scene");
}

void ApplicationManager::InitializeLuaManager() {
    // A host that already exists is kept. A restart gets a new one only because ResetManagers
    // empties this reference.
    if (m_luaManager) return;
    engine::InstantiateOptions at;
    at.position = engine::Vector3{};
    at.rotation = engine::Quaternion::Identity();
    m_luaManager = engine::Resources::Instantiate(LuaManagerTemplate, at);
}

void ApplicationManager::SetFirstOpenTime() {
    // Zero means not recorded yet, so the time is written once and later launches leave it alone.
    // The stored value is whole seconds, not ticks.
    if (Vantio::PlayerPrefsT::GetInt(FirstOpenTimeKey, 0) != 0) return;
    const std::int64_t seconds = (NowTicks() / startup::kTicksPerSecond);
    Vantio::PlayerPrefsT::SetInt(FirstOpenTimeKey, static_cast<std::int32_t>(seconds));
    Vantio::PlayerPrefsT::Save();
}

std::string ApplicationManager::GetInstallUUID(startup::CalendarTime& installTime) {
    return startup::GetInstallUUID(installTime, NowTicks());
}

void ApplicationManager::CleanupPreviousCache() {
    try {
        AddressableManager* am = AddressableManager::Instance();
        if (!am) return;
        const std::optional<std::string> latest = am->GetLatestVersionInCache();
        engine::Log::Info("Get Catalog version in cache: " + latest.value_or(""));
        if (!latest || latest->empty()) return;
        engine::Log::Info("Current version: " + m_cleanupCacheVersion);
        // Only a newest cached version below the configured one triggers the deletion; an equal or
        // higher one leaves the cache untouched.
        if (AddressableManager::CompareVersion(*latest, m_cleanupCacheVersion) >= 0) return;
        engine::Log::Info("Deleting catalogs");
        am->DeleteCatalogCache(std::nullopt);
        engine::Log::Info("Cleaning up cache");
        am->ClearCache();
        engine::Log::Info("Clear cache done");
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("exception when clear cache ") + e.what() + " ");
    }
}

void ApplicationManager::LogLoadedBundles(bool isStart) {
    _loadedBundles = content::Addressables::LoadedBundleNames();
    // Sorting makes the same set of bundles give the same text, whatever order they are reported
    // in.
    std::sort(_loadedBundles.begin(), _loadedBundles.end());
    std::string joined;
    for (const std::string& name : _loadedBundles) joined += name + "\n";
    engine::Log::Info("[loaded]" + std::to_string(_loadedBundles.size()) + " " + (isStart ? "Start" : "Loading") +
                      " ~~~" + joined);
}

// --- restarts ---

bool ApplicationManager::restarting() const {
    // A restart runs until the scripts have started again: its last steps are InitializeManager's.
    if (m_restart.IsRunning()) return true;
    const InitializeManager* init = m_initializeManager.Get();
    // NormalRestart runs without a task, so this is the only part that can show it as under way.
    // m_boot is not consulted, which means the boot counts only while InitializeManager is
    // running.
    return init && init->running();
}

// Only tests the state and marks nothing. The caller must start its restart in the same call,
// before other main-thread code can ask again.
bool ApplicationManager::BeginRestart(const char* which) {
    if (restarting()) {
        engine::Log::Warning(std::string("ApplicationManager: ") + which + " ignored, a restart is under way");
        return false;
    }
    return true;
}

void ApplicationManager::CheckRemoteHotfixRestart() {
    if (!BeginRestart("CheckRemoteHotfixRestart")) return;
    // Counted after the gate, so ignored requests do not raise the number. Emptying the override
    // makes CLIENT_CODE_VERSION report the packaged version until the scripts set it again, and
    // the cleared texts are loaded anew by UpdateLocalization later in the task.
    ++m_hotfixRestarts;
    ProjectConfig::SetCLIENT_CODE_VERSION("");
    if (auto* texts = GameTextModel::Instance()) texts->Clear();
    m_restart = engine::StartTask(this, HotfixRestart());
}

// Typical path: CheckHotfix opens the error window while m_restart is still running, and the
// player presses retry. The press becomes m_pendingRetry; the failed restart reloads localization,
// stops in Restart and ends; the waiting task then begins a new one. With nothing running, the
// restart begins directly.
void ApplicationManager::RetryHotfixRestart() {
    if (!restarting()) {
        CheckRemoteHotfixRestart();
        return;
    }
    if (m_pendingRetry.IsRunning()) {
        engine::Log::Warning("ApplicationManager: retry ignored, one already waits for the restart to end");
        return;
    }
    engine::Log::Info("ApplicationManager: retry waits for the running restart to end");
    m_pendingRetry = engine::StartTask(this, RetryWhenRestartEnds());
}

engine::Task<void> ApplicationManager::RetryWhenRestartEnds() {
    engine::WaitUntil restartEnded([this] { return !restarting(); });
    co_await restartEnded;
    // Still passes through BeginRestart, so if another restart has begun by the time this task
    // resumes, the retry is ignored with a warning.
    CheckRemoteHotfixRestart();
}

engine::Task<void> ApplicationManager::HotfixRestart() {
    SetState(static_cast<int>(PreInitState::CheckGrayRelease));
    // The scripts and the network are reset before the content is touched, so the old scripts are
    // not running while the update replaces files under them.
    ResetManagers();
    co_await engine::NextFrame{};
    if (auto* am = AddressableManager::Instance()) co_await am->CheckRemoteHotfixFolder();
    co_await CheckHotfix();
    // Runs even when CheckHotfix failed, because that outcome is not returned but left in
    // bHotfixError for Restart to act on.
    co_await UpdateLocalization();
    Restart();
}

engine::Task<void> ApplicationManager::CheckHotfix() {
    // Cleared at the start of each attempt, so an earlier failure does not block a retry that
    // succeeds.
    bHotfixError = false;
    SetState(static_cast<int>(PreInitState::CheckUpdate));
    co_await engine::NextFrame{};
    bool done = false, error = false;
    AddressableManager* am = AddressableManager::Instance();
    if (am) {
        // The callback writes to locals of this coroutine by reference. That holds because they
        // stay alive while it is suspended in TryHotfix, so the callback must not be called after
        // that task has ended.
        auto onResult = [this, &done, &error](bool ok) {
            done = true;
            if (ok) {
                engine::Log::Info("[Addressable]Hotfix download finish");
            } else {
                if (PreInitView* v = View()) v->OpenNetworkErrorWindow();
                error = true;
            }
        };
        auto onProgress = [this](float percent, double totalBytes) {
            SetState(static_cast<int>(PreInitState::DownLoadUpdate));
            if (PreInitView* v = View()) v->UpdateProgress(percent, v->GetFormattedDownloadText(totalBytes));
        };
        AddressableManager::LabelList labels{kDefaultLabel, kLuaLabel};
        co_await am->TryHotfix(std::move(labels), onResult, onProgress);
    }
    // Also taken when there is no AddressableManager, since nothing has then set done.
    if (!done) {
        // The hot update ended without reporting: treat it as failed rather than wait forever.
        engine::Log::Error("[Addressable]Hotfix ended without a result");
        if (PreInitView* v = View()) v->OpenNetworkErrorWindow();
        error = true;
    }
    if (error) {
        bHotfixError = true;
        co_return;
    }
    SetState(static_cast<int>(PreInitState::HotfixFinish));
    co_await engine::NextFrame{};
}

void ApplicationManager::LocalizationRestart() {
    if (!BeginRestart("LocalizationRestart")) return;
    m_restart = engine::StartTask(this, LocalizationRestartTask());
}

engine::Task<void> ApplicationManager::LocalizationRestartTask() {
    SetState(static_cast<int>(PreInitState::SwitchScene));
    // The scripts are shut down before the language changes, and the slider font is refreshed only
    // after the update has finished.
    ResetManagers();
    if (auto* model = LocalizationModel::Instance()) co_await model->TryUpdateLanguage();
    if (PreInitView* v = View()) v->RefreshSliderTextFont();
    Restart();
}

// Runs to the end within the call, with no frame in between: the old Lua host is destroyed and the
// new one created in the same frame.
void ApplicationManager::NormalRestart() {
    if (!BeginRestart("NormalRestart")) return;
    ResetManagers();
    Restart();
}

void ApplicationManager::Restart() {
    // The flag outlives the restart that set it. After a failed update, LocalizationRestart and
    // NormalRestart also stop here, with the managers already reset, until a later hot-update
    // restart clears it.
    if (bHotfixError) {
        engine::Log::Info("[Addressable]Hotfix error, can't start game");
        return;
    }
    StartLua();
}

// The scripts' hooks run inside the reset and exit sequences; one that raises is logged and the
// sequence goes on, or a single bad hook would stop every later restart and the quit for good.
template <class F>
void ApplicationManager::GuardedHook(const char* hook, F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("ApplicationManager: the scripts' ") + hook + " failed, going on: " + e.what());
    } catch (...) {
        engine::Log::Error(std::string("ApplicationManager: the scripts' ") + hook + " failed, going on");
    }
}

// The order matters: downloads stop first, then the scripts get their focus, pause and disable
// hooks while the host object and the network are still there, and only afterwards are tweens,
// pool, network and host taken down.
void ApplicationManager::ResetManagers() {
    if (auto* am = AddressableManager::Instance()) am->StopDownloadCoroutine();
    if (LuaManager* lua = LuaManager::Instance()) {
        GuardedHook("focus hook", [lua] { lua->OnApplicationFocus(false); });
        GuardedHook("pause hook", [lua] { lua->OnApplicationPause(true); });
        GuardedHook("disable", [lua] { lua->OnDisable(); });
        lua->ClearComponentsUpdate();
    }
    engine::Tweens::KillAll(false);
    if (auto* monitor = CSErrorMonitor::Instance()) monitor->ResetDatas();
    if (auto* pool = GameObjectPool::Instance()) {
        pool->Clear();
        pool->recycleEnabled = false;
    }
    if (auto* net = NetLib::NetLibManager::Instance()) net->RestartNetwork();
    // Destroyed at once rather than at the end of the frame, because NormalRestart creates the
    // next host in this same call and the two would otherwise overlap. The reference is then
    // emptied so that InitializeLuaManager does not take the old host for a live one.
    if (engine::SceneObject* lua = m_luaManager.Get()) engine::DestroyImmediate(lua);
    m_luaManager.Reset();
    if (engine::SceneObject* loading = m_loadingScene.Get()) loading->SetActive(true);
}

void ApplicationManager::Exit() {
    if (IsShuttingDown) return;
    // Set before anything else, so a second call, even one made from a script hook below, returns
    // at once.
    IsShuttingDown = true;
    LuaManager* lua = LuaManager::Instance();
    // Component updates are removed before the hooks here, the reverse of ResetManagers, and the
    // disable hook is not called.
    if (lua) lua->ClearComponentsUpdate();
    engine::Tweens::KillAll(false);
    if (lua) {
        GuardedHook("focus hook", [lua] { lua->OnApplicationFocus(false); });
        GuardedHook("pause hook", [lua] { lua->OnApplicationPause(true); });
    }
    // Fetched before the switch, since afterwards the active scene would be the new one. The empty
    // scene takes over first, so there is an active scene while the old one is unloaded.
    engine::Scene* previous = engine::SceneManager::GetActiveScene();
    engine::Scene* quit = engine::SceneManager::CreateScene("quit");
    engine::SceneManager::SetActiveScene(quit);
    if (previous) engine::SceneManager::UnloadScene(previous);
    engine::Application::Quit();
}

// ApplicationManager: brings the client up, restarts it and shuts it down.
//
// The boot is one task on the main thread, started the first time the component runs: loading
// screen, install identity, profiling, network, BI recovery, error monitor, object pool, asset
// package, localization, then the Lua scripts (through InitializeManager). The hot update runs
// only in the hot-update restart (CheckRemoteHotfixRestart), which the scripts call. Every restart
// resets the running game in a fixed order (ResetManagers) and starts the scripts again, unless
// the last hot update failed.
//
// A restart requested while another one is under way is logged and ignored. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "boot/startup/install_time.h"
#include "boot/startup/user_log_upload.h"
#include "platform/content/addressables.h"
#include "platform/engine/object.h"
#include "platform/engine/task.h"
#include "util/singleton.h"

class InitializeManager;
class PreInitView;
class LoadingSlider;
class DebugInfo;
namespace engine {
class SceneObject;
}

class ApplicationManager : public SingletonInSceneDontDestroy<ApplicationManager> {
public:
    // --- scene fields (set when the boot scene is built) ---
    std::string m_cleanupCacheVersion;
    engine::Ref<engine::SceneObject> m_profilingUI;
    engine::Ref<engine::SceneObject> m_luaManager;
    engine::Ref<InitializeManager> m_initializeManager;
    engine::Ref<engine::SceneObject> m_loadingScene;
    engine::Ref<engine::SceneObject> m_reporter;
    content::Settings m_contentSettings;  // the packaged catalog and cache folders

    // --- state the scripts read (and partly write) ---
    const std::string& installId() const { return m_installId; }
    bool isLocalNewUser() const { return m_isLocalNewUser; }
    std::int32_t userId = 0;
    bool isNewUser = true;
    bool bOrderInited = false;
    bool bHotfixError = false;

    static inline std::string FirstOpenTimeKey = "FirstOpenTime";
    static inline bool IsShuttingDown = false;

    // The built-in template of the Lua host's scene object.
    static constexpr const char* LuaManagerTemplate = "Prefab/LuaManager";

    // --- loading screen ---
    LoadingSlider* GetEaseSlider();
    void UpdateSliderText(const std::string& strSliderText);
    void UpdateSliderDescText(const std::string& strDescText);
    DebugInfo* GetDebugInfo();
    void ClosePreInitView();
    void EnterGame();

    // --- restarts and exit ---
    void CheckRemoteHotfixRestart();
    // The network error window's retry. The window opens while the failed hot-update restart is
    // still finishing, so a retry pressed then runs as soon as that restart has ended instead of
    // being lost (a second press while one waits is ignored).
    void RetryHotfixRestart();
    void LocalizationRestart();
    void NormalRestart();
    static void Exit();
    // A restart (or the boot's last steps) is under way until the scripts have started again.
    bool restarting() const;
    // Hot-update restarts begun in this process: the scripts start afresh after each one, so this
    // is how they tell that they already asked for an update in this run.
    int hotfixRestartCount() const { return m_hotfixRestarts; }

    void LogLoadedBundles(bool isStart);
    // Sends the trace log to the log upload endpoint; callback(ok, text) runs exactly once, on the
    // main thread, with the upload reference or the reason (see UserLogUpload).
    void UploadUserLog(startup::UserLogUpload::Callback callback);
    startup::UserLogUpload& logUpload() { return m_logUpload; }
    std::string GetInstallUUID(startup::CalendarTime& installTime);

    // Test seams: the clock of the identity and first-open time (UTC ticks since 1970).
    static inline std::function<std::int64_t()> nowForTests;

protected:
    void Start() override;

private:
    template <class F>
    static void GuardedHook(const char* hook, F&& call);
    engine::Task<void> Boot();
    engine::Task<void> UpdateLocalization();
    engine::Task<void> CheckHotfix();
    engine::Task<void> HotfixRestart();
    engine::Task<void> LocalizationRestartTask();
    engine::Task<void> RetryWhenRestartEnds();
    void StartLua();
    void InitializeLuaManager();
    void Restart();
    void ResetManagers();
    void SetFirstOpenTime();
    void CleanupPreviousCache();
    bool BeginRestart(const char* which);
    PreInitView* View();
    void SetState(int state);
    std::int64_t NowTicks() const;

    std::string m_installId;
    bool m_isLocalNewUser = true;
    std::vector<std::string> _loadedBundles;
    engine::Ref<PreInitView> m_preinitView;
    engine::TaskHandle m_boot;
    engine::TaskHandle m_restart;
    engine::TaskHandle m_pendingRetry;
    int m_hotfixRestarts = 0;
    startup::UserLogUpload m_logUpload;
};

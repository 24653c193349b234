// The profiling toolkit's front: the one object the rest of the client talks to.
//
// HarbelProfiler is a component of the boot scene (kept across scene loads; the first one alive is
// Instance). It owns the device description, the session identity, the game clock, the engine
// counter registry and the profilers (launch time, frame time, hiccups, memory, asset bundles,
// sessions), drives them every frame, watches for bursts of slow frames and reports launch times
// through an overridable reporter (SetBI).
//
//   profiler->Init();                          // once, at start-up
//   profiler->SetBI(std::make_shared<MyBI>());
//   { HarbelProfiler::LaunchTimeStamp step("setup"); ...; }   // a start-up step, reported on close
//   profiler->EnterGame();                     // the scripts, when the game is entered
//
// Every frame (Update, after Init): the game clock, the memory, frame-time and hiccup profilers,
// then the hiccup burst watch; the clock's resumed-this-frame flag is cleared in LateUpdate. On
// pause and resume the clock is told and the session identity saved.
//
// Burst watch (after EnterGame): a frame-time record "_HiccupCheck" counts frames over 100 ms;
// one quiet second (m_hiccupCheckTime) after the last slow frame of a burst, every burst listener is
// called once with (slow frames, longest frame in whole ms) and the record starts over.
//
// Launch steps are measured and reported only before EnterGame. Failures never leave these
// operations: they return the failure value the operation names.
//
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/task.h"
#include "profiling/asset_bundle_profiler.h"
#include "profiling/device_info.h"
#include "profiling/frame_time_profiler.h"
#include "profiling/game_time.h"
#include "profiling/harbel_profiler_bi.h"
#include "profiling/hiccup_profiler.h"
#include "profiling/launch_time_profiler.h"
#include "profiling/memory_profiler.h"
#include "profiling/orvo_profiler_recorder.h"
#include "profiling/session_info.h"
#include "profiling/session_profiler.h"
#include "util/listener_list.h"
#include "util/singleton.h"

namespace Harbel::Profiling {

class HarbelProfiler : public SingletonInSceneDontDestroy<HarbelProfiler> {
public:
    using HiccupListeners = ListenerList<int, int>;
    using HiccupCallback = HiccupListeners::Listener;  // (hiccupFrames, maxFrameTimeMs)

    static constexpr const char* DEFAULT_RECORD = "Default";
    static constexpr const char* HICCUP_CHECK_RECORD = "_HiccupCheck";
    static constexpr std::int64_t DEFAULT_HICCUP_MS = 83;
    static constexpr std::int64_t HICCUP_CHECK_MS = 100;
    static constexpr const char* ENTER_GAME_STEP = "enterGame";

    // A start-up step: opens the step on Instance at construction, closes it with End() or at the
    // end of the scope (reporting it through the reporter). Nothing is measured without an instance
    // or once the game has been entered.
    class LaunchTimeStamp {
    public:
        explicit LaunchTimeStamp(std::string name);
        ~LaunchTimeStamp();
        LaunchTimeStamp(LaunchTimeStamp&& other) noexcept = default;
        LaunchTimeStamp(const LaunchTimeStamp&) = delete;
        LaunchTimeStamp& operator=(const LaunchTimeStamp&) = delete;
        LaunchTimeStamp& operator=(LaunchTimeStamp&&) = delete;

        // The step's time in seconds the first time; -1 afterwards, or when nothing was measured.
        float End();
        bool closed() const { return m_closed; }
        const std::string& name() const { return m_name; }
        const std::shared_ptr<TimeStamp>& stamp() const { return m_stamp; }

    private:
        std::string m_name;
        engine::Ref<HarbelProfiler> m_profiler;
        std::shared_ptr<TimeStamp> m_stamp;
        bool m_closed = false;
    };

    HarbelProfiler();
    ~HarbelProfiler() override;

    // Creates and initialises everything and starts the launch report task (one frame later, once
    // the launch-time profiler is ready, the installed reporter sends the launch report; without a
    // reporter at that moment nothing is sent). Runs once.
    void Init();
    bool inited() const { return m_inited; }

    // Stores the reporter (null: none) and initialises it with this profiler.
    void SetBI(std::shared_ptr<HarbelProfilerBI> bi);
    HarbelProfilerBI* bi() const { return m_bi.get(); }

    // Empties the game clock, the frame-time, hiccup, memory and session profilers and stops the
    // burst watch (its listeners are dropped). EnterGame is not undone.
    void Stop();

    void SetUserId(int userid, bool newUser) { m_sessionInfo.SetUserId(userid, newUser); }
    std::int64_t session() const { return m_sessionInfo.session(); }
    const std::string& uuid() const { return m_sessionInfo.uuid(); }
    // The game clock's whole seconds.
    std::int64_t startupTime() const { return static_cast<std::int64_t>(m_gameTime.time()); }
    bool isHighPerformanceMode() const { return false; }
    bool isHighPerformancePlusMode() const { return false; }
    // The value of that key in DeviceInfo::GetAllInfo, or "".
    std::string GetDeviceInfo(std::string_view key) const;

    std::shared_ptr<TimeStamp> CreateTimeStamp(std::string name, std::string tag);
    // None once the game has been entered.
    std::shared_ptr<TimeStamp> AddLaunchTimeStamp(std::string name);
    // -1 once the game has been entered, or for a stamp that is no open step; otherwise the step's
    // seconds (reported through the reporter when one is set).
    float EndLaunchTimeStamp(const std::shared_ptr<TimeStamp>& stamp);

    // The first time: ends the enter-game stamp and reports it as the step "enterGame". Every time:
    // the game clock restarts at 0, the records "Default" are started (83 ms thresholds) and the burst
    // watch starts.
    void EnterGame();
    bool gameEntered() const { return m_gameEntered; }

    bool WatchMemory(std::string_view name, MemoryProfiler::MemoryFunc func) { return m_memoryProfiler.WatchMemory(name, std::move(func)); }
    bool UnwatchMemory(std::string_view name) { return m_memoryProfiler.UnwatchMemory(name); }
    // Current size, -1 when not watched.
    std::int64_t GetMemorySize(std::string_view name) const { return m_memoryProfiler.Current(name); }
    int GetLoadedAssetbundleCount() const { return m_assetBundleProfiler.loadedAssetbundleCount(); }

    bool StartFrameTime(std::string_view name, int frameTimeHiccupMS, int mainThreadHiccupMS) {
        return m_frameTimeProfiler.StartRecord(name, frameTimeHiccupMS, mainThreadHiccupMS);
    }
    bool StopFrameTime(std::string_view name) { return m_frameTimeProfiler.StopRecord(name); }
    bool ResetFrameTime(std::string_view name) { return m_frameTimeProfiler.ClearRecord(name); }
    bool GetFrameTime(std::string_view name, FrameTimeProfiler::Stats& out) const { return m_frameTimeProfiler.GetRecord(name, out); }
    // 1000 / the record's average frame ms, truncated; 0 without frames or record.
    int GetFPS(std::string_view name) const;

    bool StartSession(std::string_view name) { return m_sessionProfiler.StartSession(name); }
    bool EndSession(std::string_view name, SessionProfiler::SessionRecord* out = nullptr) {
        return m_sessionProfiler.EndSession(name, out);
    }

    // Always true; a missing record reads zeros.
    bool GetHiccup(std::string_view name, HiccupProfiler::Stats& out) const { return m_hiccupProfiler.GetRecord(name, out); }
    bool ClearHiccup(std::string_view name) { return m_hiccupProfiler.ClearRecord(name); }

    void AddHiccupCallback(HiccupCallback callback) { m_hiccupCallbacks.Add(std::move(callback)); }
    bool RemoveHiccupCallback(const HiccupCallback& callback) { return m_hiccupCallbacks.Remove(callback); }
    int hiccupCallbackCount() const { return m_hiccupCallbacks.Count(); }
    bool hiccupCheckRunning() const { return m_hiccupCheckRunning; }
    // Quiet time after the last slow frame before a burst is reported (1 s).
    float hiccupCheckTime() const { return m_hiccupCheckTime; }
    void SetHiccupCheckTime(float seconds) { m_hiccupCheckTime = seconds; }

    // The per-frame work of Update, callable on its own (benchmarks).
    void UpdateProfilers();

    DeviceInfo& deviceInfo() { return *m_deviceInfo; }
    const DeviceInfo& deviceInfo() const { return *m_deviceInfo; }
    SessionInfo& sessionInfo() { return m_sessionInfo; }
    const SessionInfo& sessionInfo() const { return m_sessionInfo; }
    OrvoProfilerRecorder& orvoProfilerRecorder() { return m_orvoProfilerRecorder; }
    LaunchTimeProfiler& launchTimeProfiler() { return m_launchTimeProfiler; }
    FrameTimeProfiler& frameTimeProfiler() { return m_frameTimeProfiler; }
    const FrameTimeProfiler& frameTimeProfiler() const { return m_frameTimeProfiler; }
    HiccupProfiler& hiccupProfiler() { return m_hiccupProfiler; }
    GameTime& gameTime() { return m_gameTime; }
    const GameTime& gameTime() const { return m_gameTime; }
    MemoryProfiler& memoryProfiler() { return m_memoryProfiler; }
    const MemoryProfiler& memoryProfiler() const { return m_memoryProfiler; }
    AssetBundleProfiler& assetBundleProfiler() { return m_assetBundleProfiler; }
    const AssetBundleProfiler& assetBundleProfiler() const { return m_assetBundleProfiler; }
    SessionProfiler& sessionProfiler() { return m_sessionProfiler; }

protected:
    // The device description Init fills; a game overrides it to report other facts.
    virtual std::unique_ptr<DeviceInfo> CreateDeviceInfo() { return std::make_unique<DeviceInfo>(); }

    void Update() override;
    void LateUpdate() override;
    void OnApplicationPause(bool paused) override;

private:
    engine::Task<void> SendLaunchInfoTask();
    void StartHiccupCheck();
    void StopHiccupCheck();
    void UpdateHiccupCheck();

    float m_hiccupCheckTime = 1.0f;
    bool m_inited = false;
    bool m_launchInfoSent = false;
    std::shared_ptr<HarbelProfilerBI> m_bi;
    bool m_gameEntered = false;
    bool m_hiccupCheckRunning = false;
    std::int64_t m_hiccupCheckedCount = 0;
    float m_hiccupCheckTimer = 0;
    HiccupListeners m_hiccupCallbacks;

    std::unique_ptr<DeviceInfo> m_deviceInfo;
    SessionInfo m_sessionInfo;
    OrvoProfilerRecorder m_orvoProfilerRecorder;
    GameTime m_gameTime;
    LaunchTimeProfiler m_launchTimeProfiler;
    FrameTimeProfiler m_frameTimeProfiler;
    HiccupProfiler m_hiccupProfiler;
    MemoryProfiler m_memoryProfiler;
    AssetBundleProfiler m_assetBundleProfiler;
    SessionProfiler m_sessionProfiler;
};

}  // namespace Harbel::Profiling

/*
 * Forwards engine callbacks and client calls to the profilers, and turns two measurements into
 * outgoing calls: launch steps go to the reporter, bursts of slow frames to the hiccup listeners.
 * A launch step runs from its scope object through AddLaunchTimeStamp to EndLaunchTimeStamp, and
 * both refuse once EnterGame has set m_gameEntered, which nothing here clears. The burst watch
 * starts in EnterGame, reads its own frame-time record after each frame-time update and ends in
 * Stop. Until Init has completed, Update does nothing.
 */
#include "profiling/harbel_profiler.h"

#include <exception>

#include "platform/engine/log.h"
#include "platform/engine/time.h"

namespace Harbel::Profiling {

// Passes a copy of the name on, so name() still answers afterwards. The stamp stays null without
// an instance or after game entry, and End() then returns -1.
HarbelProfiler::LaunchTimeStamp::LaunchTimeStamp(std::string name) : m_name(std::move(name)), m_profiler(HarbelProfiler::Instance()) {
    if (HarbelProfiler* p = m_profiler.Get()) m_stamp = p->AddLaunchTimeStamp(m_name);
}

HarbelProfiler::LaunchTimeStamp::~LaunchTimeStamp() {
    try {
        End();
    } catch (...) {
        engine::Log::Exception(std::current_exception());  // a reporter's fault must not end the process
    }
}

float HarbelProfiler::LaunchTimeStamp::End() {
    m_closed = true;
    if (!m_stamp) return -1.0f;
    // The stamp leaves the member before the reporter can run. A second End(), or the destructor
    // after a reporter threw, therefore finds null and cannot report the step twice.
    const std::shared_ptr<TimeStamp> stamp = std::move(m_stamp);
    m_stamp.reset();
    HarbelProfiler* p = m_profiler.Get();
    return p ? p->EndLaunchTimeStamp(stamp) : -1.0f;
}

// A plain DeviceInfo exists from construction on, so deviceInfo() and GetDeviceInfo can
// dereference it before Init.
HarbelProfiler::HarbelProfiler() : m_deviceInfo(std::make_unique<DeviceInfo>()), m_gameTime(this) {}

HarbelProfiler::~HarbelProfiler() = default;

void HarbelProfiler::Init() {
    if (m_inited) return;
    m_deviceInfo = CreateDeviceInfo();
    // An override may return null; the fallback keeps m_deviceInfo dereferenceable.
    if (!m_deviceInfo) m_deviceInfo = std::make_unique<DeviceInfo>();
    m_deviceInfo->Init();
    m_sessionInfo.Init();
    m_orvoProfilerRecorder.Init();
    m_launchTimeProfiler.Init(*this);
    m_memoryProfiler.Init(*this);
    m_frameTimeProfiler.Init(*this);
    m_hiccupProfiler.Init(*this);
    m_assetBundleProfiler.Init(*this);
    m_sessionProfiler.Init(*this);
    // Set only after every Init above has returned, so if one throws, Update stays idle and a
    // later Init call runs the whole sequence again.
    m_inited = true;
    if (!m_launchInfoSent) {
        m_launchInfoSent = true;
        engine::StartTask(this, SendLaunchInfoTask());
    }
}

engine::Task<void> HarbelProfiler::SendLaunchInfoTask() {
    co_await engine::NextFrame{};
    co_await engine::WaitUntil([this] { return m_launchTimeProfiler.isReady(); });
    // m_bi is read after both waits, so a reporter installed after Init but before this moment
    // still gets the launch report.
    if (m_bi) m_bi->SendLaunchTime();
}

void HarbelProfiler::SetBI(std::shared_ptr<HarbelProfilerBI> bi) {
    m_bi = std::move(bi);
    if (m_bi) m_bi->Init(this);
}

void HarbelProfiler::Stop() {
    m_gameTime.Reset();
    m_frameTimeProfiler.Reset();
    m_hiccupProfiler.Reset();
    m_memoryProfiler.Reset();
    m_sessionProfiler.Reset();
    StopHiccupCheck();
}

std::string HarbelProfiler::GetDeviceInfo(std::string_view key) const {
    DeviceInfo::Pairs pairs;
    m_deviceInfo->GetAllInfo(pairs);
    for (const auto& [k, v] : pairs)
        if (k == key) return v;
    return {};
}

std::shared_ptr<TimeStamp> HarbelProfiler::CreateTimeStamp(std::string name, std::string tag) {
    return m_gameTime.CreateTimeStamp(std::move(name), std::move(tag));
}

std::shared_ptr<TimeStamp> HarbelProfiler::AddLaunchTimeStamp(std::string name) {
    if (m_gameEntered) return nullptr;
    return m_launchTimeProfiler.AddLaunchTimeStamp(std::move(name));
}

// A step opened before EnterGame but closed after it yields -1 and is not reported. A negative
// time from the launch profiler also skips the report.
float HarbelProfiler::EndLaunchTimeStamp(const std::shared_ptr<TimeStamp>& stamp) {
    if (m_gameEntered) return -1.0f;
    const float time = m_launchTimeProfiler.EndLaunchTimeStamp(stamp);
    if (time >= 0 && m_bi) m_bi->SendLaunchTimeStamp(*stamp);
    return time;
}

void HarbelProfiler::EnterGame() {
    if (!m_gameEntered) {
        m_launchTimeProfiler.EnterGame();
        // Set after the launch profiler has closed its own stamp and before the reporter is
        // called, so a reporter that throws is not sent this step again by a later EnterGame.
        m_gameEntered = true;
        if (m_bi) m_bi->SendLaunchTimeStamp(ENTER_GAME_STEP, m_launchTimeProfiler.enterGameRealTime(), m_launchTimeProfiler.enterGameTime());
    }
    m_gameTime.EnterGame();
    m_frameTimeProfiler.StartRecord(DEFAULT_RECORD, DEFAULT_HICCUP_MS, DEFAULT_HICCUP_MS);
    m_hiccupProfiler.StartRecord(DEFAULT_RECORD);
    StartHiccupCheck();
}

int HarbelProfiler::GetFPS(std::string_view name) const {
    FrameTimeProfiler::Stats stats;
    // Written as a negated comparison so that a NaN average also gives 0. An average of 16.7 ms
    // gives 59.88, returned as 59.
    if (!m_frameTimeProfiler.GetRecord(name, stats) || !(stats.avgFrameTimeMilliSecond > 0)) return 0;
    return static_cast<int>(1000.0f / stats.avgFrameTimeMilliSecond);
}

void HarbelProfiler::StartHiccupCheck() {
    m_frameTimeProfiler.StartRecord(HICCUP_CHECK_RECORD, HICCUP_CHECK_MS, 0);
    m_hiccupCheckedCount = 0;
    m_hiccupCheckTimer = 0;
    m_hiccupCheckRunning = true;
}

// Drops the listeners as well, so they must be added again before a later EnterGame;
// StartHiccupCheck leaves them alone.
void HarbelProfiler::StopHiccupCheck() {
    m_frameTimeProfiler.StopRecord(HICCUP_CHECK_RECORD);
    m_hiccupCallbacks.Clear();
    m_hiccupCheckRunning = false;
}

void HarbelProfiler::UpdateHiccupCheck() {
    if (!m_hiccupCheckRunning) return;
    const FrameTimeProfiler::FrameTimeRecord* record = m_frameTimeProfiler.FindRecord(HICCUP_CHECK_RECORD);
    if (!record) return;
    // Each new slow frame rearms the full quiet time and returns, so its own long duration is not
    // deducted. With slow frames of 120 ms and 150 ms, the count goes 0, 1, 2, and after one quiet
    // second the listeners get (2, 150).
    if (record->hiccupFrames > m_hiccupCheckedCount) {
        m_hiccupCheckedCount = record->hiccupFrames;
        m_hiccupCheckTimer = m_hiccupCheckTime;
        return;
    }
    // A timer at 0 means no burst is open.
    if (m_hiccupCheckTimer <= 0) return;
    m_hiccupCheckTimer -= engine::Time::unscaledDeltaTime();
    if (m_hiccupCheckTimer > 0) return;
    m_hiccupCheckTimer = 0;
    if (m_hiccupCheckedCount <= 0) return;
    // Both figures are copied out first, because ClearRecord below resets the record they come
    // from.
    const int frames = static_cast<int>(record->hiccupFrames);
    const int longestMs = static_cast<int>(record->maxFrameTimeMicroSecond / 1000);
    // The burst is over before anyone hears of it, so a failing listener cannot make it repeat.
    m_hiccupCheckedCount = 0;
    m_frameTimeProfiler.ClearRecord(HICCUP_CHECK_RECORD);
    m_hiccupCallbacks.Invoke(frames, longestMs);
}

void HarbelProfiler::UpdateProfilers() {
    m_gameTime.Update();
    m_memoryProfiler.Update();
    m_frameTimeProfiler.Update();
    m_hiccupProfiler.Update();
    // Runs after the frame-time update so that it sees the slow frame counted in this same frame.
    UpdateHiccupCheck();
}

void HarbelProfiler::Update() {
    if (m_inited) UpdateProfilers();
}

void HarbelProfiler::LateUpdate() { m_gameTime.ClearResumedThisFrame(); }

// The clock hears of a pause even before Init, whereas the session is saved only once Init has set
// it up.
void HarbelProfiler::OnApplicationPause(bool paused) {
    m_gameTime.OnGamePaused(paused);
    if (m_inited) m_sessionInfo.Save();
}

}  // namespace Harbel::Profiling

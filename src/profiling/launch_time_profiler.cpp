/*
 * Measures start-up in two ways: one elapsed time taken at Init, and time stamps for entering the
 * game and for single steps. The stamps are created by the profiler's gameTime(), so steps can be
 * added only after Init, and the profiler must stay alive while they are being added.
 */
#include "profiling/launch_time_profiler.h"

#include <algorithm>

#include "platform/engine/time.h"
#include "profiling/harbel_profiler.h"

namespace Harbel::Profiling {

void LaunchTimeProfiler::Init(HarbelProfiler& profiler) {
    m_profiler = &profiler;
    // Seconds become whole milliseconds with the fraction cut off: 2.3457 s gives 2345.
    m_launchTime = static_cast<int>(engine::Time::realtimeSinceStartup() * 1000.0);
    m_isReady = true;
    m_enterGameTimeStamp = profiler.gameTime().CreateTimeStamp("enterGame", "");
}

void LaunchTimeProfiler::EnterGame() {
    if (m_isEnterGame) return;
    if (m_enterGameTimeStamp) m_enterGameTimeStamp->End();
    m_isEnterGame = true;
}

std::shared_ptr<TimeStamp> LaunchTimeProfiler::AddLaunchTimeStamp(std::string name) {
    if (!m_profiler) return nullptr;
    auto stamp = m_profiler->gameTime().CreateTimeStamp(std::move(name), STEP_TAG);
    // The list shares ownership with the caller, so a step can still be read through
    // GetLaunchStepAt after the caller drops it.
    m_launchTimeStamps.push_back(stamp);
    return stamp;
}

float LaunchTimeProfiler::EndLaunchTimeStamp(const std::shared_ptr<TimeStamp>& stamp) {
    // isValid() means that the stamp has ended, as in enterGameTime, so it is the running stamp
    // that passes this test.
    if (!stamp || stamp->isValid()) return -1.0f;
    if (std::find(m_launchTimeStamps.begin(), m_launchTimeStamps.end(), stamp) == m_launchTimeStamps.end()) return -1.0f;
    stamp->End();
    return stamp->time();
}

void LaunchTimeProfiler::GetLaunchTimeInfo(std::vector<std::pair<std::string, int>>& out) const {
    if (m_isReady) out.emplace_back("time", m_launchTime);
}

float LaunchTimeProfiler::enterGameTime() const {
    return m_enterGameTimeStamp && m_enterGameTimeStamp->isValid() ? m_enterGameTimeStamp->gameTime() : 0.0f;
}

float LaunchTimeProfiler::enterGameRealTime() const {
    return m_enterGameTimeStamp && m_enterGameTimeStamp->isValid() ? m_enterGameTimeStamp->time() : 0.0f;
}

std::shared_ptr<TimeStamp> LaunchTimeProfiler::GetLaunchStepAt(int index) const {
    if (index < 0 || index >= launchStepCount()) return nullptr;
    return m_launchTimeStamps[static_cast<std::size_t>(index)];
}

}  // namespace Harbel::Profiling

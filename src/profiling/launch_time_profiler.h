// Launch time: the time from the start of the process to the profiler's Init, the start-up steps
// ("setup", "addr", ...) as time stamps, and the time until the game is entered.
//
// Main thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "profiling/time_stamp.h"

namespace Harbel::Profiling {

class HarbelProfiler;

class LaunchTimeProfiler {
public:
    static constexpr const char* STEP_TAG = "launchTimeProfile";

    // launchTime from the engine's real time, ready, and the stamp "enterGame" started.
    void Init(HarbelProfiler& profiler);
    // The first time only: ends the enter-game stamp.
    void EnterGame();
    // A new step stamp tagged "launchTimeProfile"; none before Init.
    std::shared_ptr<TimeStamp> AddLaunchTimeStamp(std::string name);
    // -1 for none, an ended stamp or one that is not a step; otherwise ends it and returns its time
    // in seconds.
    float EndLaunchTimeStamp(const std::shared_ptr<TimeStamp>& stamp);
    // Once ready: appends ("time", launchTime).
    void GetLaunchTimeInfo(std::vector<std::pair<std::string, int>>& out) const;

    int launchTime() const { return m_launchTime; }
    bool isReady() const { return m_isReady; }
    bool isEnterGame() const { return m_isEnterGame; }
    // The enter-game stamp's game time and real time; 0 while it has not ended.
    float enterGameTime() const;
    float enterGameRealTime() const;
    const std::shared_ptr<TimeStamp>& enterGameTimeStamp() const { return m_enterGameTimeStamp; }
    int launchStepCount() const { return static_cast<int>(m_launchTimeStamps.size()); }
    std::shared_ptr<TimeStamp> GetLaunchStepAt(int index) const;

private:
    HarbelProfiler* m_profiler = nullptr;
    int m_launchTime = 0;
    bool m_isReady = false;
    bool m_isEnterGame = false;
    std::shared_ptr<TimeStamp> m_enterGameTimeStamp;
    std::vector<std::shared_ptr<TimeStamp>> m_launchTimeStamps;
};

}  // namespace Harbel::Profiling

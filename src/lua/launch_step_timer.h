// Measures one start-up step ("luaEngine", "luaInit", "luaStart", ...) and logs its duration
// when it closes: "[LaunchStep]luaInit 12.345 ms". Closing happens on Close() or when the scope
// ends, so a step that fails still reports. Main thread.
//
// A stand-in for the profiler's launch-time stamp, which replaces it at the same call sites.
#pragma once

#include <chrono>
#include <string>

class LaunchStepTimer {
public:
    explicit LaunchStepTimer(std::string name);
    ~LaunchStepTimer();
    LaunchStepTimer(const LaunchStepTimer&) = delete;
    LaunchStepTimer& operator=(const LaunchStepTimer&) = delete;

    // Logs the duration once; later calls do nothing.
    void Close();
    bool closed() const { return m_closed; }
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
    std::chrono::steady_clock::time_point m_start;
    bool m_closed = false;
};

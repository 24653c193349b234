/*
 * Measures the time from construction to the first Close and logs it in milliseconds with the
 * step's name; the destructor closes a timer still open.
 */
#include "lua/launch_step_timer.h"

#include <cstdio>

#include "platform/engine/log.h"

LaunchStepTimer::LaunchStepTimer(std::string name) : m_name(std::move(name)), m_start(std::chrono::steady_clock::now()) {}

LaunchStepTimer::~LaunchStepTimer() {
    try {
        Close();
    } catch (...) {
        // Reporting must never turn a failing step into a crash.
    }
}

void LaunchStepTimer::Close() {
    if (m_closed) return;
    // Set before logging, so if that throws, the destructor does not report again.
    m_closed = true;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ms);
    engine::Log::Info("[LaunchStep]" + m_name + " " + text + " ms");
}

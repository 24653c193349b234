/*
 * Measures one interval and sums up the background time inside it. The constructor takes the
 * start, the background methods add to m_backgroundTime while the stamp runs, and End freezes
 * everything by setting m_valid.
 */
#include "profiling/time_stamp.h"

#include <cstdio>

namespace Harbel::Profiling {

TimeStamp::TimeStamp(std::string name, std::string tag) : m_name(std::move(name)), m_tag(std::move(tag)) {
    m_start = m_end = ProfilingClock::LocalNow();
    m_startNs = m_endNs = ProfilingClock::MonotonicNanoseconds();
}

bool TimeStamp::End() {
    if (m_valid) return false;
    const std::int64_t now = ProfilingClock::MonotonicNanoseconds();
    // Closes an open background interval at the same instant as the stamp. This must precede
    // m_valid = true, because EndBackground adds nothing to an ended stamp. Started at 0 s, in
    // background from 2 s, ended at 5 s: time is 5, gameTime 2.
    EndBackground(now);
    m_valid = true;
    m_endNs = now;
    m_end = ProfilingClock::LocalNow();
    return true;
}

float TimeStamp::time() const {
    if (!m_valid) return -1.0f;
    return static_cast<float>(static_cast<double>(m_endNs - m_startNs) * 1e-9);
}

float TimeStamp::gameTime() const {
    if (!m_valid) return -1.0f;
    const double t = static_cast<double>(m_endNs - m_startNs) * 1e-9 - m_backgroundTime;
    // AddBackgroundSeconds can bring in more than the measured duration, hence the floor at 0.
    return static_cast<float>(t > 0 ? t : 0);
}

std::string TimeStamp::ToString() const {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, " %.3f %.3f", static_cast<double>(time()), static_cast<double>(gameTime()));
    return "['" + m_tag + "']'" + m_name + "' " + m_start.TimeOfDayCentis() + numbers;
}

void TimeStamp::BeginBackground(std::int64_t monotonicNs) {
    if (m_valid || m_isInBackground) return;
    m_isInBackground = true;
    m_backgroundStartNs = monotonicNs;
}

void TimeStamp::EndBackground(std::int64_t monotonicNs) {
    if (!m_isInBackground) return;
    m_isInBackground = false;
    if (m_valid) return;
    if (monotonicNs > m_backgroundStartNs) m_backgroundTime += static_cast<double>(monotonicNs - m_backgroundStartNs) * 1e-9;
}

void TimeStamp::AddBackgroundSeconds(double seconds) {
    if (m_valid) return;
    // Drops an open interval without counting it, so the given seconds replace it.
    m_isInBackground = false;
    if (seconds > 0) m_backgroundTime += seconds;
}

}  // namespace Harbel::Profiling

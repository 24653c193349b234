// A named measurement from its creation to End, with the time spent in the background taken out.
//
// Durations come from the monotonic clock; the local wall-clock start and end are kept only for the
// text form. Stamps are made by the game clock (GameTime::CreateTimeStamp), which opens and closes
// their background intervals when the app is paused and resumed.
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "profiling/trace/profiling_clock.h"

namespace Harbel::Profiling {

class TimeStamp {
public:
    TimeStamp(std::string name, std::string tag);
    TimeStamp(const TimeStamp&) = delete;
    TimeStamp& operator=(const TimeStamp&) = delete;

    // True when this call ended it (false when it had ended before).
    bool End();
    // Ends it (the disposal of a scope).
    void Dispose() { End(); }

    bool isValid() const { return m_valid; }
    // Seconds from creation to End; -1 while running.
    float time() const;
    // time minus the background time (never below 0); -1 while running.
    float gameTime() const;
    double backgroundTime() const { return m_backgroundTime; }
    bool isInBackground() const { return m_isInBackground; }
    const std::string& name() const { return m_name; }
    const std::string& tag() const { return m_tag; }
    const LocalDateTime& start() const { return m_start; }
    const LocalDateTime& end() const { return m_end; }

    // "['tag']'name' HH:mm:ss.ff time gameTime" with three decimals.
    std::string ToString() const;

    // Used by the game clock. Monotonic nanoseconds (ProfilingClock).
    void BeginBackground(std::int64_t monotonicNs);
    void EndBackground(std::int64_t monotonicNs);
    void AddBackgroundSeconds(double seconds);

private:
    std::string m_name;
    std::string m_tag;
    LocalDateTime m_start, m_end;
    std::int64_t m_startNs = 0, m_endNs = 0;
    bool m_valid = false;
    double m_backgroundTime = 0;
    bool m_isInBackground = false;
    std::int64_t m_backgroundStartNs = 0;
};

}  // namespace Harbel::Profiling

// The two clocks of the profiling toolkit.
//
// Every duration (time stamps, background time) is taken from the monotonic clock, so a change of
// the device's wall clock never yields a negative or huge time. The local wall clock is used only
// for what a person reads: time-of-day texts, log line prefixes, rotated log names and the session
// number. Tests replace both with a manual clock (ManualProfilingClockForTests).
//
// Thread-safe to read; the manual clock is changed by tests on the main thread.
#pragma once

#include <cstdint>
#include <string>

namespace Harbel {

// A calendar time of the local wall clock without a time zone attached: microseconds since
// 1970-01-01 00:00:00 of the same calendar (a local 09:05 reads as 09:05, whatever the zone).
struct LocalDateTime {
    std::int64_t microseconds = 0;

    struct Fields {
        int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, microsecond = 0;
    };
    Fields Split() const;
    static LocalDateTime FromFields(const Fields& fields);
    static LocalDateTime FromFields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                                    int microsecond = 0);

    // Whole seconds since 1970-01-01 00:00:00, rounded down.
    std::int64_t WholeSeconds() const;

    // Texts; fractions are truncated, never rounded.
    std::string TimeOfDayMillis() const;  // "HH:mm:ss.fff"
    std::string TimeOfDayCentis() const;  // "HH:mm:ss.ff"
    std::string CompactStamp() const;     // "yyMMddHHmmssffff" (ffff: tenths of a millisecond)

    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

class ProfilingClock {
public:
    // Monotonic time on an arbitrary origin.
    static std::int64_t MonotonicNanoseconds();
    static double MonotonicSeconds() { return static_cast<double>(MonotonicNanoseconds()) * 1e-9; }
    // The local wall-clock time now.
    static LocalDateTime LocalNow();
};

// Test-only: while one exists, both clocks stand still except when moved by it. Nesting is not
// supported. Main thread.
class ManualProfilingClockForTests {
public:
    explicit ManualProfilingClockForTests(LocalDateTime local = LocalDateTime::FromFields(2024, 3, 5, 9, 5, 7));
    ~ManualProfilingClockForTests();
    ManualProfilingClockForTests(const ManualProfilingClockForTests&) = delete;
    ManualProfilingClockForTests& operator=(const ManualProfilingClockForTests&) = delete;

    // Time passes: both clocks move forward.
    void Advance(double seconds);
    // The wall clock is set (a clock change): durations are not affected.
    void SetLocal(LocalDateTime local);
};

}  // namespace Harbel

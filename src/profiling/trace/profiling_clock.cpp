/*
 * Supplies monotonic time for durations and local wall time for display, and converts between
 * microsecond counts and calendar fields. LocalNow turns the system's UTC seconds into local ones;
 * Split breaks such a value into fields, which the text methods format. Both clocks look at
 * g_manual first, so the test class replaces them by setting shared atomics.
 */
#include "profiling/trace/profiling_clock.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace Harbel {
namespace {

constexpr std::int64_t US_PER_SECOND = 1000000;
constexpr std::int64_t US_PER_DAY = 86400 * US_PER_SECOND;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted to round down: year -1 gives
    // era -1 and yoe 399, not era 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day within the March-based year, from 0. For 1 May, m - 3 is 2 and (153 * 2 + 2) / 5 is 61,
    // the days of March and April.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and the last constant moves day 0 to 1970-01-01. That
    // date gives era 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same eras and March-based years.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month index with March as 0. With doy 61, (305 + 2) / 153 is 2, which is May, and the day is
    // 61 - 61 + 1 = 1.
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

// Rounds toward negative infinity where plain division rounds toward zero: -1 by 10 gives -1, not
// 0. Times before 1970 depend on it.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::atomic<bool> g_manual{false};
std::atomic<std::int64_t> g_manualMonotonicNs{0};
std::atomic<std::int64_t> g_manualLocalUs{0};

}  // namespace

LocalDateTime::Fields LocalDateTime::Split() const {
    Fields f;
    // Rounding down keeps the rest within 0 and one day. A value of -1 microsecond is day -1 with
    // all but one microsecond left, so 1969-12-31 23:59:59.999999.
    const std::int64_t days = FloorDiv(microseconds, US_PER_DAY);
    std::int64_t rest = microseconds - days * US_PER_DAY;
    CivilFromDays(days, f.year, f.month, f.day);
    f.hour = static_cast<int>(rest / (3600 * US_PER_SECOND));
    rest %= 3600 * US_PER_SECOND;
    f.minute = static_cast<int>(rest / (60 * US_PER_SECOND));
    rest %= 60 * US_PER_SECOND;
    f.second = static_cast<int>(rest / US_PER_SECOND);
    f.microsecond = static_cast<int>(rest % US_PER_SECOND);
    return f;
}

LocalDateTime LocalDateTime::FromFields(const Fields& f) {
    const std::int64_t days = DaysFromCivil(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day));
    // The time fields are summed without a range check, so hour 25 lands at 01:00 of the next day.
    // The cast makes the sum 64-bit.
    return LocalDateTime{days * US_PER_DAY + (static_cast<std::int64_t>(f.hour) * 3600 + f.minute * 60 + f.second) * US_PER_SECOND +
                         f.microsecond};
}

LocalDateTime LocalDateTime::FromFields(int year, int month, int day, int hour, int minute, int second, int microsecond) {
    return FromFields(Fields{year, month, day, hour, minute, second, microsecond});
}

std::int64_t LocalDateTime::WholeSeconds() const { return FloorDiv(microseconds, US_PER_SECOND); }

std::string LocalDateTime::TimeOfDayMillis() const {
    const Fields f = Split();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", f.hour, f.minute, f.second, f.microsecond / 1000);
    return buf;
}

std::string LocalDateTime::TimeOfDayCentis() const {
    const Fields f = Split();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%02d", f.hour, f.minute, f.second, f.microsecond / 10000);
    return buf;
}

std::string LocalDateTime::CompactStamp() const {
    const Fields f = Split();
    char buf[48];
    // The double modulo keeps the year at two digits even below zero: -1 gives 99. 2024-03-05
    // 09:05:07.123456 becomes "2403050905071234".
    std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d%02d%04d", ((f.year % 100) + 100) % 100, f.month, f.day, f.hour,
                  f.minute, f.second, f.microsecond / 100);
    return buf;
}

std::int64_t ProfilingClock::MonotonicNanoseconds() {
    if (g_manual.load(std::memory_order_relaxed)) return g_manualMonotonicNs.load(std::memory_order_relaxed);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

LocalDateTime ProfilingClock::LocalNow() {
    if (g_manual.load(std::memory_order_relaxed)) return LocalDateTime{g_manualLocalUs.load(std::memory_order_relaxed)};
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // The zone offset is looked up once per wall-clock second: log lines ask for the time often.
    thread_local std::time_t cachedUtc = -1;
    // Belongs to cachedUtc and is updated with it; both are per thread, so no lock is needed.
    thread_local std::int64_t cachedLocalSeconds = 0;
    if (ts.tv_sec != cachedUtc) {
        std::tm tm{};
        localtime_r(&ts.tv_sec, &tm);
        // tm_year counts from 1900 and tm_mon from 0, unlike DaysFromCivil. The local fields are
        // recounted as if they were UTC, which yields the zone-free value LocalDateTime holds.
        cachedLocalSeconds = DaysFromCivil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                                           static_cast<unsigned>(tm.tm_mday)) * 86400 +
                             tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
        cachedUtc = ts.tv_sec;
    }
    return LocalDateTime{cachedLocalSeconds * US_PER_SECOND + ts.tv_nsec / 1000};
}

ManualProfilingClockForTests::ManualProfilingClockForTests(LocalDateTime local) {
    g_manualMonotonicNs = 1000000000;  // an arbitrary origin
    g_manualLocalUs = local.microseconds;
    // Set after both values, since this flag is what switches the clocks over to them.
    g_manual = true;
}

ManualProfilingClockForTests::~ManualProfilingClockForTests() { g_manual = false; }

void ManualProfilingClockForTests::Advance(double seconds) {
    // Each clock converts the seconds to its own unit and drops the remainder: 0.25 adds 250000000
    // nanoseconds here and 250000 microseconds below.
    g_manualMonotonicNs += static_cast<std::int64_t>(seconds * 1e9);
    g_manualLocalUs += static_cast<std::int64_t>(seconds * 1e6);
}

void ManualProfilingClockForTests::SetLocal(LocalDateTime local) { g_manualLocalUs = local.microseconds; }

}  // namespace Harbel

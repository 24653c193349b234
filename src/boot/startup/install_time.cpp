/*
 * Converts between ticks since 1970, the tagged 64-bit value kept in storage, and calendar fields.
 * Encoding shifts the count to year 1 and adds the kind bits; decoding separates them and lets the
 * kind choose between the system's time zone rules and plain calendar arithmetic.
 */
#include "boot/startup/install_time.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace startup {
namespace {

constexpr std::uint64_t kKindMask = 0xC000000000000000ULL;
constexpr std::uint64_t kLocalKind = 0x8000000000000000ULL;
constexpr std::uint64_t kUtcKind = 0x4000000000000000ULL;
constexpr std::uint64_t kTicksMask = 0x3FFFFFFFFFFFFFFFULL;
// Smaller than 2^62, so the largest valid date still leaves the two kind bits free.
constexpr std::int64_t kMaxTicks = 3155378975999999999LL;  // 9999-12-31 23:59:59.9999999

CalendarTime FromTm(const std::tm& tm) {
    // std::tm counts years from 1900 and months and year days from 0: tm_year 124 with tm_mon 1 is
    // February 2024.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_yday + 1};
}

// Days since 0001-01-01 to a civil date and back (proleptic Gregorian, as the ticks count).
CalendarTime CivilFromTicks(std::int64_t ticks) {
    std::int64_t seconds = ticks / kTicksPerSecond;
    std::int64_t days = seconds / 86400;
    const std::int64_t secOfDay = seconds % 86400;
    // Shift to days since 0000-03-01 for the usual civil-from-days computation.
    days += 306;  // 0001-01-01 is 306 days after 0000-03-01
    // An era is 400 years, or 146097 days. For ticks 0, days is 306, so era and yoe are 0, doy is
    // 306, mp is 10, and the result is day 1 of month 1.
    const std::int64_t era = days / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // The computation starts its years in March, so January and February belong to the next civil
    // year; in the example above this turns year 0 into 1.
    if (m <= 2) ++y;
    CalendarTime c;
    c.year = static_cast<int>(y);
    c.month = m;
    c.day = d;
    c.hour = static_cast<int>(secOfDay / 3600);
    c.minute = static_cast<int>(secOfDay / 60 % 60);
    c.second = static_cast<int>(secOfDay % 60);
    static const int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = (c.year % 4 == 0 && c.year % 100 != 0) || c.year % 400 == 0;
    // For 1 March 2024 this is 59 + 1 + 1 = 61; the leap day counts only after February.
    c.dayOfYear = before[m - 1] + d + (leap && m > 2 ? 1 : 0);
    return c;
}

}  // namespace

std::string CalendarTime::ToString() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return buf;
}

CalendarTime LocalCalendarTime(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return FromTm(tm);
}

std::int64_t EncodeLocalTime(std::int64_t unixTicks) {
    // The mask clears the kind bits before the local kind is set. An input of 0 gives
    // -8602016068854775808.
    const auto ticks = static_cast<std::uint64_t>(unixTicks + kUnixEpochTicks) & kTicksMask;
    return static_cast<std::int64_t>(ticks | kLocalKind);
}

std::optional<CalendarTime> DecodeTime(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one number, so "12x" is rejected. A leading minus is accepted, which
    // local values need.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    if (value == 0) return CalendarTime{};
    const auto bits = static_cast<std::uint64_t>(value);
    const auto ticks = static_cast<std::int64_t>(bits & kTicksMask);
    if (ticks > kMaxTicks) return std::nullopt;
    switch (bits & kKindMask) {
        case kLocalKind:
        case kUtcKind:
            // Integer division rounds toward zero, so instants before 1970 need one second less:
            // -5000000 ticks give 0, corrected to -1.
            return LocalCalendarTime((ticks - kUnixEpochTicks) / kTicksPerSecond -
                                     ((ticks - kUnixEpochTicks) % kTicksPerSecond < 0 ? 1 : 0));
        case 0:
            return CivilFromTicks(ticks);  // a clock reading without a zone: as it is
        default:
            return std::nullopt;  // both kind bits set: not a value the encoder makes
    }
}

}  // namespace startup

// The "UUID GenTime" encoding of the install time: the 64-bit binary form of a calendar date and
// time as the original platform wrote it.
//
// A local time is stored as its UTC instant in 100-nanosecond ticks since 0001-01-01 00:00:00 in
// the low 62 bits, with the top two bits 10 (so the value is negative). 0 is 0001-01-01 00:00:00
// with no time zone. Values with top bits 00 are a clock reading without a time zone, 01 a UTC
// instant. Decoding gives the local calendar time of the instant, in the process's time zone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace startup {

struct CalendarTime {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int dayOfYear = 1;  // 1..366

    // "yyyy-MM-dd HH:mm:ss"
    std::string ToString() const;
    friend bool operator==(const CalendarTime&, const CalendarTime&) = default;
};

// Ticks of 1970-01-01 00:00:00 UTC.
inline constexpr std::int64_t kUnixEpochTicks = 621355968000000000LL;
inline constexpr std::int64_t kTicksPerSecond = 10000000LL;

// The encoding of a local time given as a UTC instant (ticks since 1970, may be sub-second).
std::int64_t EncodeLocalTime(std::int64_t unixTicks);

// The local calendar time of an encoded value; none for text that is not a decimal 64-bit
// integer or a value outside the calendar's range.
std::optional<CalendarTime> DecodeTime(std::string_view text);

// The local calendar time of a UTC instant in seconds since 1970.
CalendarTime LocalCalendarTime(std::int64_t unixSeconds);

}  // namespace startup

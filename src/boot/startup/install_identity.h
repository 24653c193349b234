// The install identity kept in the plain persistent dictionary "simplePrefs": "InstallUuid" (a
// 36-character UUID) and "UUID GenTime" (when it was made, see install_time.h).
#pragma once

#include <cstdint>
#include <string>

#include "boot/startup/install_time.h"

namespace startup {

inline constexpr const char* kSimplePrefs = "simplePrefs";
inline constexpr const char* kInstallUuidKey = "InstallUuid";
inline constexpr const char* kUuidGenTimeKey = "UUID GenTime";

// Returns the install identifier, creating and storing one on first use, and its generation
// time (local). A stored identifier without a usable "UUID GenTime" gets "0" written (the time
// then reads 0001-01-01 00:00:00). `nowUnixTicks`: the current UTC time in ticks since 1970.
std::string GetInstallUUID(CalendarTime& installTime, std::int64_t nowUnixTicks);

// The current UTC time in ticks since 1970.
std::int64_t NowUnixTicks();

}  // namespace startup

// The process's peak resident memory (VmHWM), with a reset, for tests that bound what hostile
// input may cost. Linux only: writing "5" to /proc/self/clear_refs resets the peak to the current
// resident size.
#pragma once

#include <cstdint>

namespace testsupport {

// Resets the peak; false when the kernel does not allow it (the test should then skip).
bool ResetPeakResidentBytes();
// The peak resident size since the last reset, in bytes (0 when unknown).
std::int64_t PeakResidentBytes();
std::int64_t ResidentBytes();

}  // namespace testsupport

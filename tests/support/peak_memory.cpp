/*
 * Reads this process's memory figures from procfs and resets the kernel's peak counter.
 */
#include "support/peak_memory.h"

#include <fstream>
#include <string>

namespace testsupport {
namespace {

// A line "VmHWM: 1234 kB" gives 1234 * 1024 = 1263616, since stoll skips leading blanks and stops
// before the unit.
std::int64_t StatusKilobytes(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::stoll(line.substr(prefix.size())) * 1024;
    return 0;
}

}  // namespace

bool ResetPeakResidentBytes() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    // The write is buffered, so a kernel refusal shows in the stream state only after this flush.
    out.flush();
    return static_cast<bool>(out);
}

std::int64_t PeakResidentBytes() { return StatusKilobytes("VmHWM"); }
std::int64_t ResidentBytes() { return StatusKilobytes("VmRSS"); }

}  // namespace testsupport

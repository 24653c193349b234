// Counting of heap allocations per thread, by replacing the global operator new (alloc_counter.cpp,
// its own translation unit so the replacement is never inlined into the code it measures).
#pragma once

#include <cstdint>

struct AllocationCounter {
    static void Start();  // this thread: count from zero
    static void Stop();
    static std::uint64_t Count();  // allocations of this thread since Start
};

// Counting of heap allocations, by replacing the global operator new (alloc_counter.cpp, its own
// translation unit so the replacement is never inlined into the code it measures). Linking
// harbel_bench_support into a benchmark installs the replacement.
#pragma once

#include <cstdint>

struct AllocationCounter {
    // This thread: count from zero, stop, read.
    static void Start();
    static void Stop();
    static std::uint64_t Count();
    // Every thread, since the program started.
    static std::uint64_t Total();
};

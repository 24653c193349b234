// Counts calls of the global operator new (replaced in alloc_counter.cpp, a translation unit of
// its own so the compiler cannot fold the replacement into its callers).
#pragma once

#include <atomic>

extern std::atomic<long> g_allocations;

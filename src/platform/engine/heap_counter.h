// The process's heap figures at O(1) per read, whatever the heap's history.
//
// Walking the allocator's free lists (mallinfo2) costs time in proportion to the free chunks the
// heap holds: after a script run that made a million small objects, one read took 250 ms. So the
// figures come from one of three sources, fixed at build time (`source()` says which):
//
// - Counting (CMake option HARBEL_COUNTING_ALLOCATOR=ON, the default): the engine replaces malloc
//   and its family process-wide by thin wrappers over the C library's own allocator (glibc's
//   `__libc_*`) that add and subtract each block's usable size (one relaxed atomic add per call).
//   Exact for everything that goes through malloc (C++ new, Lua, libcurl, OpenSSL).
// - Sanitizer (ASan/TSan/MSan builds, whatever the option): the sanitizer keeps its own allocator;
//   the figures are its statistics, O(1) too.
// - ProcessPages (HARBEL_COUNTING_ALLOCATOR=OFF: a game that brings its own allocator or must not
//   have malloc replaced): nothing is replaced and "used" is the process's anonymous resident
//   memory (resident minus file-backed and shared pages, one read of /proc/self/statm). It is an
//   upper bound of the live heap: it also holds freed blocks the allocator keeps and the threads'
//   stacks. The exact figure is not sampled instead, even once a second on a worker: mallinfo2
//   holds each arena's lock while it walks that arena, so the main thread's next malloc would wait
//   out the whole walk (the 250 ms frame the walk was removed for).
//
// Every source reads in O(1); the profiler reads once per frame.
#pragma once

#include <cstdint>

namespace engine {

struct HeapCounter {
    enum class Source { Counting, Sanitizer, ProcessPages };

    // Bytes in live heap blocks: counted (usable sizes, since the process started), the
    // sanitizer's allocated bytes, or anonymous resident bytes (see above).
    static std::int64_t UsedBytes();
    // Bytes the heap holds from the system: the sanitizer's heap size, or the process's private
    // writable address space (heap, mapped blocks, thread arenas, stacks) from /proc/self/statm;
    // never below the used figure.
    static std::int64_t ReservedBytes();
    // The resident set of the process (0 when /proc cannot be read).
    static std::int64_t ResidentBytes();
    struct Figures {
        std::int64_t resident = 0, reserved = 0, used = 0;
    };
    // All three with one read of /proc.
    static Figures Read();
    static Source source();
    // True when the counting wrappers are in place.
    static bool counting();
};

const char* ToString(HeapCounter::Source source);

}  // namespace engine

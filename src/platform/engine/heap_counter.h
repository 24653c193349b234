// The process's heap figures at O(1) per read, whatever the heap's history.
//
// Walking the allocator's free lists (mallinfo2) costs time in proportion to the free chunks the
// heap holds: after a script run that made a million small objects, one read took 250 ms. So the
// engine counts instead: it replaces malloc and its family by thin wrappers over the C library's own
// allocator that add and subtract each block's usable size (one relaxed atomic add per call).
//
// Sanitizer builds keep their own allocator (they intercept malloc themselves); there the figures
// come from the sanitizer's statistics, which are O(1) too.
#pragma once

#include <cstdint>

namespace engine {

struct HeapCounter {
    // Bytes in live heap blocks (usable sizes), counted since the process started.
    static std::int64_t UsedBytes();
    // Bytes the heap holds from the system: the sanitizer's heap size, or the process's private
    // writable address space (heap, mapped blocks, thread arenas), read from /proc/self/statm.
    static std::int64_t ReservedBytes();
    // The resident set of the process (0 when /proc cannot be read).
    static std::int64_t ResidentBytes();
    struct Figures {
        std::int64_t resident = 0, reserved = 0, used = 0;
    };
    // All three with one read of /proc.
    static Figures Read();
    // True when the counting wrappers are in place (false in sanitizer builds).
    static bool counting();
};

}  // namespace engine

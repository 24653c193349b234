/*
 * Checks that the heap counter's used figure rises and falls with the blocks a program holds. Each
 * test takes a reading, allocates known sizes and compares the difference, since the absolute
 * figure includes whatever else the process has allocated. The limits leave some room for
 * allocator overhead and for small allocations made by the test itself.
 */
#include "platform/engine/heap_counter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace engine {
namespace {

// The counted figure follows live blocks through every allocation path, and a heap full of free
// chunks does not change what a read reports.
TEST(HeapCounterTest, UsedBytesFollowLiveBlocksThroughEveryAllocationPath) {
    constexpr std::size_t kBlock = 1 << 20;
    struct Path {
        const char* name;
        void* (*make)();
        void (*drop)(void*);
    };
    // The lambdas capture nothing and so convert to plain function pointers. Each allocation is
    // paired with its matching release; memory from new[] must go back through delete[].
    const Path paths[] = {
        {"malloc", [] { return std::malloc(kBlock); }, [](void* p) { std::free(p); }},
        {"calloc", [] { return std::calloc(kBlock / 16, 16); }, [](void* p) { std::free(p); }},
        {"realloc grown", [] { return std::realloc(std::malloc(16), kBlock); }, [](void* p) { std::free(p); }},
        {"aligned_alloc", [] { return std::aligned_alloc(4096, kBlock); }, [](void* p) { std::free(p); }},
        {"posix_memalign", [] {
             void* p = nullptr;
             return posix_memalign(&p, 64, kBlock) == 0 ? p : nullptr;
         }, [](void* p) { std::free(p); }},
        {"operator new[]", [] { return static_cast<void*>(new char[kBlock]); }, [](void* p) { delete[] static_cast<char*>(p); }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        const std::int64_t before = HeapCounter::UsedBytes();
        std::vector<void*> blocks;
        for (int i = 0; i < 8; ++i) {
            blocks.push_back(path.make());
            ASSERT_NE(blocks.back(), nullptr);
            // Only 64 bytes of each 1 MiB block are written, so a figure based on touched pages
            // would fall short of the lower limit below.
            std::memset(blocks.back(), 1, 64);
        }
        const std::int64_t during = HeapCounter::UsedBytes();
        EXPECT_GE(during - before, static_cast<std::int64_t>(8 * kBlock));
        // Eight blocks must add at least 8 MiB and less than 9 MiB, so counting a block twice on
        // any path fails.
        EXPECT_LT(during - before, static_cast<std::int64_t>(8 * kBlock + (1 << 20)));
        for (void* b : blocks) path.drop(b);
        // The limit is half a block, so even one block still counted after its release is noticed.
        EXPECT_LT(HeapCounter::UsedBytes() - before, static_cast<std::int64_t>(kBlock / 2));
    }
    const HeapCounter::Figures f = HeapCounter::Read();
    EXPECT_GT(f.resident, 0);
    EXPECT_GE(f.reserved, f.used);
    EXPECT_GT(f.used, 0);
}

TEST(HeapCounterTest, ReallocShrinkAndFreeBalance) {
    const std::int64_t before = HeapCounter::UsedBytes();
    void* p = std::malloc(4 << 20);
    // Shrinking must take off the old 4 MiB and add the new 1 MiB. The difference then lies
    // between 1 and 2 MiB, and below 512 KiB once the block is freed.
    p = std::realloc(p, 1 << 20);
    ASSERT_NE(p, nullptr);
    const std::int64_t mid = HeapCounter::UsedBytes() - before;
    EXPECT_GE(mid, 1 << 20);
    EXPECT_LT(mid, 2 << 20);
    std::free(p);
    std::free(nullptr);
    EXPECT_LT(HeapCounter::UsedBytes() - before, 1 << 19);
}

}  // namespace
}  // namespace engine

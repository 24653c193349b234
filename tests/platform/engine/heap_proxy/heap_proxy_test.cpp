#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/engine/heap_counter.h"

namespace engine {
namespace {

constexpr std::int64_t kMiB = 1 << 20;

// Without the counting allocator nothing of ours stands in for malloc: the symbol the program
// calls is the C library's (or the sanitizer's, in sanitizer builds).
TEST(HeapProxyTest, MallocIsNotReplaced) {
    EXPECT_FALSE(HeapCounter::counting());
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::malloc), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    const std::string from = info.dli_fname;
    if (HeapCounter::source() == HeapCounter::Source::ProcessPages) {
        EXPECT_NE(from.find("libc.so"), std::string::npos) << from;
    }
}

// The used figure follows touched heap memory up and down, and stays within the reserved one.
TEST(HeapProxyTest, UsedFollowsTouchedMemoryAndStaysWithinReserved) {
    const std::int64_t before = HeapCounter::UsedBytes();
    constexpr std::size_t kBlock = 64 << 20;  // above the mmap threshold: freed back to the system
    char* block = static_cast<char*>(std::malloc(kBlock));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, kBlock);
    const HeapCounter::Figures during = HeapCounter::Read();
    EXPECT_GE(during.used - before, static_cast<std::int64_t>(kBlock) - 4 * kMiB);
    EXPECT_GE(during.reserved, during.used);
    EXPECT_GE(during.resident, during.used);
    std::free(block);
    EXPECT_LT(HeapCounter::UsedBytes() - before, 16 * kMiB);
}

}  // namespace
}  // namespace engine

/*
 * Replaces the global operator new and delete with versions on malloc and free that count
 * allocations. A relaxed atomic totals them for all threads, while a thread-local counter runs
 * only between Start and Stop on its own thread. Array forms forward to the single-object ones, so
 * a call is counted once.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::uint64_t> g_total{0};
thread_local bool t_counting = false;
thread_local std::uint64_t t_allocations = 0;
}  // namespace

void AllocationCounter::Start() {
    t_allocations = 0;
    t_counting = true;
}
// The count stays readable until the next Start on this thread.
void AllocationCounter::Stop() { t_counting = false; }
std::uint64_t AllocationCounter::Count() { return t_allocations; }
std::uint64_t AllocationCounter::Total() { return g_total.load(std::memory_order_relaxed); }

void* operator new(std::size_t size) {
    g_total.fetch_add(1, std::memory_order_relaxed);
    if (t_counting) ++t_allocations;
    // malloc(0) may return null, which would look like exhausted memory, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// The nothrow forms too: left to the runtime (a sanitizer's own), they would hand out blocks that
// the delete below frees with a different allocator, and go uncounted.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_total.fetch_add(1, std::memory_order_relaxed);
    if (t_counting) ++t_allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

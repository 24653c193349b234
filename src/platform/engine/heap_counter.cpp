#include "platform/engine/heap_counter.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#ifndef HARBEL_COUNTING_ALLOCATOR
#define HARBEL_COUNTING_ALLOCATOR 1
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HARBEL_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define HARBEL_SANITIZER_ALLOCATOR 1
#endif
#endif

#if HARBEL_SANITIZER_ALLOCATOR
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
extern "C" std::size_t __sanitizer_get_heap_size();
#elif HARBEL_COUNTING_ALLOCATOR
namespace {
// Starts at 0 before any constructor runs (constant initialisation): blocks the loader made before
// the wrappers were reached are subtracted when freed, so reads clamp at 0.
std::atomic<std::int64_t> g_used{0};

inline void Count(void* block, std::int64_t sign) {
    if (block) g_used.fetch_add(sign * static_cast<std::int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
}
}  // namespace

// The C library's allocator under its own names (glibc exports these for allocator wrappers).
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);

void* malloc(std::size_t size) {
    void* p = __libc_malloc(size);
    Count(p, 1);
    return p;
}
void* calloc(std::size_t n, std::size_t size) {
    void* p = __libc_calloc(n, size);
    Count(p, 1);
    return p;
}
void* realloc(void* old, std::size_t size) {
    const std::int64_t before = old ? static_cast<std::int64_t>(malloc_usable_size(old)) : 0;
    void* p = __libc_realloc(old, size);
    if (p) {
        g_used.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)) - before, std::memory_order_relaxed);
    } else if (old && size == 0) {
        g_used.fetch_sub(before, std::memory_order_relaxed);  // realloc(p, 0) freed the block
    }
    return p;
}
void free(void* block) {
    Count(block, -1);
    __libc_free(block);
}
void* memalign(std::size_t alignment, std::size_t size) {
    void* p = __libc_memalign(alignment, size);
    Count(p, 1);
    return p;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(std::size_t size) {
    void* p = __libc_valloc(size);
    Count(p, 1);
    return p;
}
void* pvalloc(std::size_t size) {
    void* p = __libc_pvalloc(size);
    Count(p, 1);
    return p;
}
}  // extern "C"
#endif

namespace engine {

HeapCounter::Source HeapCounter::source() {
#if HARBEL_SANITIZER_ALLOCATOR
    return Source::Sanitizer;
#elif HARBEL_COUNTING_ALLOCATOR
    return Source::Counting;
#else
    return Source::ProcessPages;
#endif
}

bool HeapCounter::counting() { return source() == Source::Counting; }

const char* ToString(HeapCounter::Source source) {
    switch (source) {
        case HeapCounter::Source::Counting: return "counting";
        case HeapCounter::Source::Sanitizer: return "sanitizer";
        case HeapCounter::Source::ProcessPages: return "process pages";
    }
    return "?";
}

namespace {
// Reads /proc/self/statm's fields "size resident shared text lib data dt" (pages) into bytes.
// The file stays open: a read at offset 0 costs a quarter of open, read and close.
bool ReadStatm(std::int64_t (&fields)[7]) {
    static int fd = -1;
    if (fd < 0) fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[160];
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) {
        ::close(fd);
        fd = -1;
        return false;
    }
    buf[n] = '\0';
    char* at = buf;
    const auto page = static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
    for (std::int64_t& f : fields) f = std::strtoll(at, &at, 10) * page;
    return true;
}
}  // namespace

HeapCounter::Figures HeapCounter::Read() {
    Figures out;
    std::int64_t fields[7] = {};
    const bool read = ReadStatm(fields);
    out.resident = read && fields[1] > 0 ? fields[1] : 0;
#if HARBEL_SANITIZER_ALLOCATOR
    out.used = static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
    out.reserved = static_cast<std::int64_t>(__sanitizer_get_heap_size());
#else
#if HARBEL_COUNTING_ALLOCATOR
    const std::int64_t counted = g_used.load(std::memory_order_relaxed);
    out.used = counted > 0 ? counted : 0;
#else
    // Anonymous resident pages (resident minus file-backed and shared): what the heap, the mapped
    // blocks and the stacks have touched and not given back.
    const std::int64_t anonymous = read ? fields[1] - fields[2] : 0;
    out.used = anonymous > 0 ? anonymous : 0;
#endif
    out.reserved = read && fields[5] > out.used ? fields[5] : out.used;  // "data": private writable memory
#endif
    return out;
}

std::int64_t HeapCounter::UsedBytes() {
#if !HARBEL_SANITIZER_ALLOCATOR && HARBEL_COUNTING_ALLOCATOR
    const std::int64_t counted = g_used.load(std::memory_order_relaxed);
    return counted > 0 ? counted : 0;
#else
    return Read().used;
#endif
}
std::int64_t HeapCounter::ResidentBytes() { return Read().resident; }
std::int64_t HeapCounter::ReservedBytes() { return Read().reserved; }

}  // namespace engine

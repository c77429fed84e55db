/*
 * Replaces the C library's allocation functions with wrappers that keep two process-wide counters,
 * the live bytes and their highest value. Each wrapper passes the request to a glibc entry point,
 * then reports the block to Added; free calls Removed before the block goes. The counters are
 * atomic because any thread may allocate.
 */
#include "bench/HeapCounter.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

// glibc's own entry points, which the wrappers below call.
// NOLINTBEGIN(bugprone-reserved-identifier): the names are glibc's.
extern "C" {
void* __libc_malloc(size_t size);
void __libc_free(void* ptr);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* ptr, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

std::atomic<size_t> live{0};
std::atomic<size_t> peak{0};

// Blocks are counted at their usable size, what the allocator really set aside for them.
void Added(void* ptr)
{
    if (!ptr) return;
    // fetch_add returns the value before the addition, so the size is added again to get the new
    // total.
    const size_t now = live.fetch_add(malloc_usable_size(ptr), std::memory_order_relaxed) + malloc_usable_size(ptr);
    size_t seen = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once this thread's total is stored or
    // another thread has stored one at least as high.
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {}
}

void Removed(void* ptr)
{
    if (ptr) live.fetch_sub(malloc_usable_size(ptr), std::memory_order_relaxed);
}

void* Aligned(size_t alignment, size_t size)
{
    void* ptr = __libc_memalign(alignment, size);
    Added(ptr);
    return ptr;
}

} // namespace

namespace bench {

size_t HeapLiveBytes()
{
    return live.load();
}

size_t HeapPeakBytes()
{
    return peak.load();
}

void ResetHeapPeak()
{
    peak.store(live.load());
}

} // namespace bench

extern "C" {

void* malloc(size_t size) noexcept
{
    void* ptr = __libc_malloc(size);
    Added(ptr);
    return ptr;
}

void free(void* ptr) noexcept
{
    // Has to come first: the usable size can be read only while the block is still allocated.
    Removed(ptr);
    __libc_free(ptr);
}

void* calloc(size_t count, size_t size) noexcept
{
    void* ptr = __libc_calloc(count, size);
    Added(ptr);
    return ptr;
}

void* realloc(void* ptr, size_t size) noexcept
{
    // Taken before the call, since the old block may be gone afterwards.
    const size_t before = ptr ? malloc_usable_size(ptr) : 0;
    void* moved = __libc_realloc(ptr, size);
    // On failure the old block stays; with size 0 glibc frees it and returns null.
    if (moved || (ptr && size == 0)) live.fetch_sub(before, std::memory_order_relaxed);
    Added(moved);
    return moved;
}

void* memalign(size_t alignment, size_t size) noexcept
{
    return Aligned(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    return Aligned(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept
{
    // A power of two shares no bit with the number below it: 16 & 15 is 0, but 24 & 23 is 16 and
    // is refused.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* ptr = Aligned(alignment, size);
    if (!ptr && size != 0) return ENOMEM;
    *out = ptr;
    return 0;
}

void* valloc(size_t size) noexcept
{
    return Aligned(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size);
}

void* pvalloc(size_t size) noexcept
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 9095 / 4096 * 4096 = 8192.
    return Aligned(page, (size + page - 1) / page * page);
}

} // extern "C"

/*
 * Replaces the process's malloc family with wrappers that call glibc's own __libc_ entry points
 * and keep a running total of live heap bytes and its peak. The HeapCounter functions read and
 * reset those totals. A thread can opt out, after which its allocations and frees change neither
 * total.
 */
#include "HeapCounter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {

// Sizes come from malloc_usable_size, so they can exceed the requested sizes.
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};
thread_local bool ignored = false;

[[maybe_unused]] void* counted(void* pointer)
{
    if (pointer && !ignored) {
        const long long now = liveBytes += static_cast<long long>(malloc_usable_size(pointer));
        long long peak = peakBytes.load(std::memory_order_relaxed);
        // On failure compare_exchange_weak reloads peak, so the loop ends once the store succeeds
        // or another thread has stored a value of at least now.
        while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
        }
    }
    return pointer;
}

[[maybe_unused]] void uncount(void* pointer)
{
    if (pointer && !ignored)
        liveBytes -= static_cast<long long>(malloc_usable_size(pointer));
}

} // namespace

// The process's allocator, counted: glibc's own entry points do the work. Not under the
// address sanitizer, whose allocator must see every allocation (the counts stay 0 there).
#ifndef __SANITIZE_ADDRESS__
extern "C" {

void* malloc(size_t size)
{
    return counted(__libc_malloc(size));
}

void* calloc(size_t count, size_t size)
{
    return counted(__libc_calloc(count, size));
}

void* realloc(void* pointer, size_t size)
{
    // The old size is read first because realloc may free the old block.
    const long long before = pointer ? static_cast<long long>(malloc_usable_size(pointer)) : 0;
    void* moved = __libc_realloc(pointer, size);
    // With size 0, glibc frees the old block, so its bytes are subtracted and counted(nullptr)
    // adds nothing. If a nonzero realloc fails, the old block stays and neither total changes.
    if ((moved || size == 0) && !ignored) {
        liveBytes -= before;
        counted(moved);
    }
    return moved;
}

void free(void* pointer)
{
    uncount(pointer);
    __libc_free(pointer);
}

void* memalign(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    void* pointer = counted(__libc_memalign(alignment, size));
    // Returns the error rather than setting errno, and leaves *out untouched.
    if (!pointer)
        return ENOMEM;
    *out = pointer;
    return 0;
}

void* valloc(size_t size)
{
    return counted(__libc_memalign(4096, size));
}

void* pvalloc(size_t size)
{
    // Rounds the size up to a multiple of 4096: 5000 + 4095 = 9095, which masks to 8192.
    return counted(__libc_memalign(4096, (size + 4095) & ~size_t(4095)));
}

} // extern "C"
#endif

namespace HeapCounter {

long long live()
{
    return liveBytes.load();
}

void resetPeak()
{
    // peak() then reports the highest live total reached since this call.
    peakBytes = liveBytes.load();
}

long long peak()
{
    return peakBytes.load();
}

void ignoreThisThread()
{
    ignored = true;
}

} // namespace HeapCounter

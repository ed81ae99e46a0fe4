/*
 * Wraps the C heap for the engine. Every allocation and reallocation first passes a per-thread
 * failure countdown and only then reaches malloc or realloc. The byte-level wrappers print a cause
 * on standard error instead of aborting. The two growth routines work out a new element capacity
 * and check it against INT_MAX and size_t overflow. They then resize through KSutil_realloc_bytes
 * and store the pointer and count only on success.
 */
#include "solver/base/util/allocator.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <malloc.h>

namespace {

// Per thread, so that one test's injected failures never reach a solve on another thread.
thread_local int t_fail_countdown = -1;

// A negative countdown means no injection. At zero, every later call fails until the countdown is
// reset. With n = 2, the first two allocations succeed, and the third and all after it fail.
bool injected_failure()
{
    if (t_fail_countdown < 0) return false;
    if (t_fail_countdown == 0) return true;
    t_fail_countdown--;
    return false;
}

}  // namespace

void KSutil_alloc_keep_freed_memory()
{
#ifdef M_TRIM_THRESHOLD
    // Up to 256 MB of free heap top stays with the process.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

void KSutil_alloc_fail_after(int n)
{
    t_fail_countdown = n < 0 ? -1 : n;
}

void *KSutil_system_alloc(size_t size)
{
    if (injected_failure()) return nullptr;
    return malloc(size);
}

void *KSutil_system_realloc(void *p, size_t size)
{
    if (injected_failure()) return nullptr;
    return realloc(p, size);
}

void *KSutil_alloc_bytes(size_t size)
{
    if (size == 0) fprintf(stderr, "Warning: 0 bytes allocated\n");
    void *p = KSutil_system_alloc(size);
    if (p == nullptr) fprintf(stderr, "Out of memory. Asked for %zu bytes\n", size);
    return p;
}

void KSutil_free_bytes(void *p)
{
    if (p == nullptr) {
        fprintf(stderr, "Warning: null pointer freed\n");
        return;
    }
    free(p);
}

void *KSutil_realloc_bytes(void *p, size_t size)
{
    if (p == nullptr) return KSutil_alloc_bytes(size);
    // realloc to 0 bytes may free the block; keep one byte so the old block's fate is clear.
    void *q = KSutil_system_realloc(p, size == 0 ? 1 : size);
    if (q == nullptr) fprintf(stderr, "Out of memory.  Tried to grow to %zu bytes\n", size);
    return q;
}

// Example: *count = 5000 and scale = 1.5 give scaled = 7500, which is above 6000, so the capacity
// becomes 7500 unless needed is larger. With *count = 100, the additive 1100 wins. The first
// INT_MAX test keeps an out-of-range double from being converted to an integer.
int KSutil_reallocrus_scale_bytes(void **slot, int *count, int needed, double scale, size_t elem_size)
{
    double scaled = static_cast<double>(*count) * scale;
    long long newcount = static_cast<long long>(*count) + 1000;
    if (scaled > static_cast<double>(newcount)) {
        if (scaled >= static_cast<double>(INT_MAX)) {
            fprintf(stderr, "Array of %d elements cannot grow further\n", *count);
            return 1;
        }
        newcount = static_cast<long long>(scaled);
    }
    if (needed > newcount) newcount = needed;
    // The test is done in 64 bits before the multiply, so count times elem_size cannot wrap
    // size_t. An elem_size of 0 divides by 1 instead.
    if (newcount > INT_MAX || static_cast<size_t>(newcount) > SIZE_MAX / (elem_size ? elem_size : 1)) {
        fprintf(stderr, "Array of %d elements cannot grow further\n", *count);
        return 1;
    }
    void *p = KSutil_realloc_bytes(*slot, static_cast<size_t>(newcount) * elem_size);
    if (p == nullptr) return 1;
    *slot = p;
    *count = static_cast<int>(newcount);
    return 0;
}

int KSutil_reallocrus_count_bytes(void **slot, int count, size_t elem_size)
{
    if (count < 0 || static_cast<size_t>(count) > SIZE_MAX / (elem_size ? elem_size : 1)) {
        fprintf(stderr, "Cannot size an array to %d elements\n", count);
        return 1;
    }
    void *p = KSutil_realloc_bytes(*slot, static_cast<size_t>(count) * elem_size);
    if (p == nullptr) return 1;
    *slot = p;
    return 0;
}

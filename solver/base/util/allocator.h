#pragma once
// The engine's allocation layer: every engine block is obtained and released here. Nothing
// aborts: a failed allocation prints its cause on standard error and hands back null (or 1),
// and the caller turns that into its own error return.

#include <cstddef>

// Keeps freed memory in the process: the solver frees and asks again for LP-sized blocks many
// times a second, and handing the heap's top back to the system at each such free made the
// system calls cost more than the solve itself. Programs call it once at start; memory already
// given back by then is unaffected.
void KSutil_alloc_keep_freed_memory();

// Returns a block of size bytes, or null after "Out of memory. Asked for %d bytes\n". A request
// of 0 bytes warns and still asks the system. Cost: one system allocation.
void *KSutil_alloc_bytes(size_t size);

// Frees p; a null p only prints "Warning: null pointer freed\n".
void KSutil_free_bytes(void *p);

// An array of count elements of T through KSutil_alloc_bytes, a count of 0 reported as it
// reports a 0-byte request. Null on failure.
template <typename T>
inline T *KSutil_alloc_array(long long count)
{
    return static_cast<T *>(KSutil_alloc_bytes(static_cast<size_t>(count) * sizeof(T)));
}

// The same for working arrays whose count may be 0: never a 0-byte request.
template <typename T>
inline T *KSutil_alloc_array_nonzero(long long count)
{
    return static_cast<T *>(KSutil_alloc_bytes(static_cast<size_t>(count > 0 ? count : 1) * sizeof(T)));
}

// Frees p when it was ever allocated: arrays of a half-built record go through this, so an
// early failure's cleanup prints no null-free warning.
inline void KSutil_free_if(void *p)
{
    if (p != nullptr) KSutil_free_bytes(p);
}

// Resizes p to size bytes (a null p behaves as KSutil_alloc_bytes). On failure prints its cause
// and returns null; the old block then stays valid and owned by the caller.
void *KSutil_realloc_bytes(void *p, size_t size);

// Grows the array in *slot, whose capacity in elements is *count, to the largest of
// (*count * scale) truncated, *count + 1000 and needed. Returns 0 after storing the new pointer
// and capacity, 1 with both slots unchanged.
int KSutil_reallocrus_scale_bytes(void **slot, int *count, int needed, double scale, size_t elem_size);

// Resizes the array in *slot to exactly count elements. Returns 0 after storing the new pointer,
// 1 with the slot unchanged.
int KSutil_reallocrus_count_bytes(void **slot, int count, size_t elem_size);

// Typed forms of the two growth routines, so that callers pass the address of their own array
// pointer without a cast.
template <typename T>
inline int KSutil_reallocrus_scale(T **slot, int *count, int needed, double scale, size_t elem_size)
{
    void *p = *slot;
    int rc = KSutil_reallocrus_scale_bytes(&p, count, needed, scale, elem_size);
    if (rc == 0) *slot = static_cast<T *>(p);
    return rc;
}

template <typename T>
inline int KSutil_reallocrus_count(T **slot, int count, size_t elem_size)
{
    void *p = *slot;
    int rc = KSutil_reallocrus_count_bytes(&p, count, elem_size);
    if (rc == 0) *slot = static_cast<T *>(p);
    return rc;
}

// Makes the calling thread's system allocations fail after the next n succeed (n < 0: never
// fail again). Lets tests drive every out-of-memory path; a solve never calls it.
void KSutil_alloc_fail_after(int n);

// The system allocation under every engine block and chunk, with the failure hook above.
void *KSutil_system_alloc(size_t size);
void *KSutil_system_realloc(void *p, size_t size);

/*
 * Keeps caller data pointers in a dheap whose entry numbers double as handles: slot[h] holds the
 * data while h is in use and the next free handle while it is free, and the heap's key array is
 * indexed by the same h. Insert takes a handle from the free list, first growing heap and slots
 * together when that list is empty. Remove and pop push the handle back, so the most recently
 * freed handle is reused first. A handle stays valid from its insert until its remove or pop.
 */
#include "solver/base/util/priority_queue.h"

#include <climits>
#include <cstdio>

#include "solver/base/util/allocator.h"

int KSutil_priority_init(priority_queue *q, int capacity)
{
    int rc = 0;
    // Fields start null or empty so that the cleanup path sees a known state if creating the heap
    // fails.
    q->slot = nullptr;
    q->capacity = 0;
    q->freelist = -1;
    q->heap.key = nullptr;
    q->heap.entry = nullptr;
    q->heap.loc = nullptr;

    if (KSutil_dheap_create(&q->heap, capacity)) {
        fprintf(stderr, "KSutil_dheap_create failed\n");
        rc = -1;
        goto CLEANUP;
    }
    q->slot = static_cast<priority_slot *>(KSutil_alloc_bytes(static_cast<size_t>(capacity) * sizeof(priority_slot)));
    if (q->slot == nullptr) {
        rc = -1;
        goto CLEANUP;
    }
    // Chains 0 → 1 → … → capacity - 1 → -1; capacity 0 leaves the list empty, so the first insert
    // grows the queue.
    for (int i = 0; i < capacity; i++) q->slot[i].next = (i + 1 < capacity) ? i + 1 : -1;
    q->freelist = capacity > 0 ? 0 : -1;
    q->capacity = capacity;

CLEANUP:
    if (rc) {
        KSutil_dheap_destroy(&q->heap);
        q->slot = nullptr;
    }
    return rc;
}

void KSutil_priority_release(priority_queue *q)
{
    KSutil_dheap_destroy(&q->heap);
    if (q->slot != nullptr) KSutil_free_bytes(q->slot);
    q->slot = nullptr;
    q->capacity = 0;
    q->freelist = -1;
}

void *KSutil_priority_peek_min(priority_queue *q, double *key_out)
{
    int h = KSutil_dheap_peek_min(&q->heap);
    if (h < 0) return nullptr;
    if (key_out != nullptr) *key_out = q->heap.key[h];
    return q->slot[h].data;
}

int KSutil_priority_insert(priority_queue *q, void *data, double key)
{
    if (q->freelist == -1) {
        // Growth is the larger of 1.3 times and 1000 more: capacity 1000 grows to 2000 and
        // capacity 10000 to 13000. It is computed in wider types so that the INT_MAX test below
        // sees the true size.
        double scaled = static_cast<double>(q->capacity) * 1.3;
        long long newcap = static_cast<long long>(q->capacity) + 1000;
        if (scaled > static_cast<double>(newcap)) newcap = static_cast<long long>(scaled);
        if (newcap > INT_MAX) {
            fprintf(stderr, "Priority queue of %d entries cannot grow further\n", q->capacity);
            return -1;
        }
        int cap = static_cast<int>(newcap);
        if (KSutil_dheap_grow(&q->heap, cap)) {
            fprintf(stderr, "KSutil_dheap_grow failed\n");
            return -1;
        }
        // The heap grows first; any failure returns before capacity and freelist change.
        if (KSutil_reallocrus_count(&q->slot, cap, sizeof(priority_slot))) {
            fprintf(stderr, "KSutil_reallocrus_count failed\n");
            return -1;
        }
        for (int i = q->capacity; i < cap; i++) q->slot[i].next = (i + 1 < cap) ? i + 1 : -1;
        q->freelist = q->capacity;
        q->capacity = cap;
    }

    int h = q->freelist;
    q->freelist = q->slot[h].next;
    q->slot[h].data = data;
    q->heap.key[h] = key;
    if (KSutil_dheap_insert(&q->heap, h)) {
        fprintf(stderr, "Unexpected failure from KSutil_dheap_insert\n");
        q->slot[h].next = q->freelist;
        q->freelist = h;
        return -1;
    }
    return h;
}

void KSutil_priority_remove(priority_queue *q, int handle)
{
    KSutil_dheap_remove(&q->heap, handle);
    q->slot[handle].next = q->freelist;
    q->freelist = handle;
}

void *KSutil_priority_pop_min(priority_queue *q, double *key_out)
{
    int h = KSutil_dheap_peek_min(&q->heap);
    if (h < 0) return nullptr;
    // Data and key are read before the remove, which overwrites the slot's union with the
    // free-list link.
    void *data = q->slot[h].data;
    if (key_out != nullptr) *key_out = q->heap.key[h];
    KSutil_priority_remove(q, h);
    return data;
}

void KSutil_priority_set_key(priority_queue *q, int handle, double key)
{
    KSutil_dheap_set_key(&q->heap, handle, key);
}

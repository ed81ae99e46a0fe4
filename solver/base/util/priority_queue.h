#pragma once
// A priority queue of data pointers over a dheap; the heap's entry numbers are the queue's
// handles. Freed handles are reused, the most recently freed first.

#include "solver/base/util/dheap.h"

union priority_slot {
    void *data;                /* the caller's data pointer while the handle is in use */
    int next;                  /* the next free handle while the handle is free */
};

struct priority_queue {
    dheap heap;                /* the keys and their order */
    priority_slot *slot;       /* one slot per handle */
    int capacity;              /* number of handles */
    int freelist;              /* first free handle, -1 when none */
};

// A queue of the given capacity with every handle free (chained 0, 1, ...). Returns 0, or -1
// with nothing left allocated.
int KSutil_priority_init(priority_queue *q, int capacity);

// Destroys the heap and frees the slots; capacity 0.
void KSutil_priority_release(priority_queue *q);

// The data of the smallest entry, its key through key_out when given; null when empty.
void *KSutil_priority_peek_min(priority_queue *q, double *key_out);

// Inserts data with key and returns its handle, growing the queue first when no handle is free
// (to the larger of 1.3 times and 1000 more handles); -1 when growing fails. Cost: O(log size).
int KSutil_priority_insert(priority_queue *q, void *data, double key);

// Removes the handle's entry and frees the handle.
void KSutil_priority_remove(priority_queue *q, int handle);

// Removes the smallest entry and returns its data, its key through key_out when given; null
// when empty.
void *KSutil_priority_pop_min(priority_queue *q, double *key_out);

// Changes the key of the handle's entry.
void KSutil_priority_set_key(priority_queue *q, int handle, double key);

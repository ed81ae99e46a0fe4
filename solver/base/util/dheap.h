#pragma once
// A ternary min-heap of entry numbers keyed by doubles. The caller writes key[e] before
// inserting entry e; equal keys never move past each other, so the pop order of ties is fixed.

struct dheap {
    double *key;               /* key of each entry number, written by the caller */
    int *entry;                /* entry number at each heap position */
    int *loc;                  /* heap position of each entry number in the heap */
    int capacity;              /* length of the three arrays; entries are 0..capacity-1 */
    int size;                  /* entries in the heap */
};

// Allocates the three arrays for entries 0..capacity-1; size 0. Returns 0, or 1 with every
// pointer null when an allocation fails.
int KSutil_dheap_create(dheap *h, int capacity);

// Frees each array present and empties the record. Safe on a failed or destroyed heap.
void KSutil_dheap_destroy(dheap *h);

// Reallocates the arrays to new_capacity; nothing when new_capacity is below the size or the
// capacity. Returns 0, or -1 when a reallocation fails (the heap stays usable).
int KSutil_dheap_grow(dheap *h, int new_capacity);

// The entry with the smallest key, or -1 when empty. Cost: constant.
int KSutil_dheap_peek_min(const dheap *h);

// Inserts e (its key already stored). Returns 0, or 1 after "Error - heap already full\n".
// Cost: O(log size).
int KSutil_dheap_insert(dheap *h, int e);

// Removes e, which must be in the heap. Cost: O(log size).
void KSutil_dheap_remove(dheap *h, int e);

// Removes and returns the entry with the smallest key, or -1 when empty. Cost: O(log size).
int KSutil_dheap_pop_min(dheap *h);

// Gives e, which must be in the heap, a new key and restores the heap order; an equal key
// changes nothing. Cost: O(log size).
void KSutil_dheap_set_key(dheap *h, int e, double new_key);

// Returns 0 when the heap order and the position array agree, 1 after printing the first
// fault. For tests; cost O(size).
int KSutil_dheap_check(const dheap *h);

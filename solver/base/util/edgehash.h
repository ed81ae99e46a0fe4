#pragma once
// A hash table of node pairs {a, b} with an int value each, over a fixed number of buckets.
// A pair is stored with its smaller end first, so {a, b} and {b, a} are the same pair.

#include "solver/base/util/ptr_pool.h"

// One entry; its layout is the pool's four-word record, the fourth word being the link.
struct edgehash_elem {
    int end1;                  /* smaller end */
    int end2;                  /* larger end */
    int val;                   /* the caller's value */
    edgehash_elem *next;       /* next entry of the bucket, or of the pool's free list */
};

struct edgehash {
    edgehash_elem **table;     /* the buckets */
    ptr_pool pool;             /* the entries */
    unsigned int size;         /* bucket count, a prime; 0 after a failed set-up or a release */
    unsigned int mult;         /* square root of the bucket count, truncated */
};

// A table of KSutil_prime_at_least(expected) buckets (a negative count counts as 0). Returns 0,
// or 1 with bucket count 0 when the buckets cannot be had.
int KSutil_edgehash_init(edgehash *h, int expected);

// Adds {a, b} with val at the front of its bucket, without looking for the pair. Returns 0, or
// 1 when the table has no buckets or no entry can be had. Cost: O(1).
int KSutil_edgehash_add(edgehash *h, int a, int b, int val);

// Removes the first entry of {a, b}. Returns 0, or 1 when the table has no buckets or the pair
// is absent. Cost: one bucket walk.
int KSutil_edgehash_remove(edgehash *h, int a, int b);

// Stores the value of the first entry of {a, b} in *val (0 first). Returns 0, or -1 when the
// table has no buckets or the pair is absent. Cost: one bucket walk.
int KSutil_edgehash_lookup(edgehash *h, int a, int b, int *val);

// Gives every entry back to the pool and empties every bucket.
void KSutil_edgehash_clear(edgehash *h);

// Clears, frees the buckets and drops the pool; bucket count 0. The table may then be set up
// again.
void KSutil_edgehash_release(edgehash *h);

#pragma once
// A chained hash table of (key, value) pointers with caller-given hash and compare callbacks.
// It grows by density and never deletes single entries; an insert does not look for an equal
// key, so the newest of equal keys is found first.

#include "solver/base/util/ptr_pool.h"

// 0 when the two keys are equal.
typedef int (*genhash_compare_fn)(const void *key1, const void *key2, void *u_data);
typedef unsigned int (*genhash_hash_fn)(const void *key, void *u_data);
typedef void (*genhash_free_fn)(void *key, void *value, void *u_data);

// One entry; its layout is the pool's three-word record, the third word being the link.
struct genhash_elem {
    void *key;                 /* the caller's key */
    void *value;               /* the caller's value */
    genhash_elem *next;        /* next entry of the bucket, or of the pool's free list */
};

struct genhash {
    int nelem;                 /* entries in the table */
    int maxelem;               /* entry count at which the table grows; 0: never */
    int size;                  /* bucket count, a prime */
    genhash_compare_fn compare; /* key equality */
    genhash_hash_fn hash;      /* key hash */
    void *u_data;              /* handed to both callbacks and to the free callback */
    double maxdensity;         /* grow density: the table grows at size * maxdensity entries */
    double lowdensity;         /* shrink density: a grown table has about count / lowdensity buckets */
    ptr_pool pool;             /* the entries */
    genhash_elem **table;      /* the buckets */
};

// An empty table of KSutil_prime_at_least(size) buckets (a negative size counts as 0); it
// grows when the grow density is above 0.0. Returns 0, or -1 when the buckets cannot be had.
int KSutil_genhash_init(genhash *h, int size, genhash_compare_fn compare, genhash_hash_fn hash,
                        void *u_data, double maxdensity, double lowdensity);

// The hash callback's value for key.
unsigned int KSutil_genhash_hash(genhash *h, const void *key);

// Inserts (key, value) at the front of the bucket of hashval, growing the table first when it
// has reached its limit. Returns 0, or -1 when growing fails or no entry can be had.
// Cost: O(1), plus a rehash of every entry when the table grows.
int KSutil_genhash_insert_h(genhash *h, unsigned int hashval, void *key, void *value);
int KSutil_genhash_insert(genhash *h, void *key, void *value);

// The value of the first entry of hashval's bucket whose key compares equal to key; null when
// none. Cost: one bucket walk.
void *KSutil_genhash_find_h(genhash *h, unsigned int hashval, const void *key);
void *KSutil_genhash_find(genhash *h, const void *key);

// Calls free_fn (when not null) on every entry, bucket by bucket from the front, then frees
// the entries and the buckets. The table may then be set up again.
void KSutil_genhash_release(genhash *h, genhash_free_fn free_fn);

#pragma once
// The cut pool record, which is also the record of the LP's own cut list, and its two slot
// tables: every node set and every domino is stored once, in a numbered slot with a reference
// count, found again through a chained hash on its segments. Numbers stay valid while a cut
// holds a reference; freed numbers are reused, the last freed first. Tables never rehash.

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/util/genhash.h"

struct cutpool {
    int cutcount;       /* number of stored cuts */
    int savecount;      /* leading cuts already sent to a remote pool server */
    int cliqueend;      /* clique slots in use or once used: 0 .. cliqueend-1 exist */
    int cutspace;       /* allocated length of cuts */
    int cliquespace;    /* allocated length of cliques */
    int cliquehashsize; /* clique buckets, a prime; 0 when the table is not set up */
    int cliquefree;     /* head of the free clique slots, -1 when none */
    int *cliquehash;    /* per bucket, the first clique slot or -1 */
    lpcut *cuts;        /* the stored cuts, in insertion order */
    lpclique *cliques;  /* the clique slots */
    genhash cuthash;    /* the stored cuts, keyed by cut index */
    int reserved[2];    /* read and written by no operation */
    int dominoend;      /* domino slots in use or once used */
    int dominospace;    /* allocated length of dominos */
    int dominohashsize; /* domino buckets, a prime; 0 when not set up */
    int dominofree;     /* head of the free domino slots, -1 when none */
    int *dominohash;    /* per bucket, the first domino slot or -1 */
    lpdomino *dominos;  /* the domino slots */
    void *reserved_ptr; /* none at creation; released with the pool when set */
};

// Buckets = the next prime at or above size (3 below 3), every bucket empty, no free slot.
// Returns 0, or 1 without a message when the buckets cannot be had (cliquehashsize then 0).
int KStsp_init_cliquehash(cutpool *pool, int size);
// Frees the buckets; cliquehashsize 0. The slots stay with the pool.
void KStsp_free_cliquehash(cutpool *pool);
int KStsp_init_dominohash(cutpool *pool, int size);
void KStsp_free_dominohash(cutpool *pool);

// h = h * 65537 + lo * 4099 + hi over the segments in stored order, wrapping; 0 for an empty
// set. The domino hash runs on over the second half without restarting.
unsigned int KStsp_clique_hash(const lpclique *c);
unsigned int KStsp_domino_hash(const lpdomino *d);

// *equal = 1 when both have the same segments in the same order, else 0.
void KStsp_clique_equal(const lpclique *a, const lpclique *b, int *equal);

// The slot now holding c: an equal stored set gains a reference, a new one is copied into the
// last freed slot or the next unused one. -1 when memory runs out (the table unchanged). The
// caller keeps c. Cost: one hash over c's segments plus a chain walk.
int KStsp_register_clique(cutpool *pool, const lpclique *c);
// Drops one reference of slot n; the last one frees the slot. A slot that is not in its bucket
// is reported and otherwise kept (its refcount stays lowered).
void KStsp_unregister_clique(cutpool *pool, int n);
int KStsp_register_domino(cutpool *pool, const lpdomino *d);
void KStsp_unregister_domino(cutpool *pool, int n);

// *out = the stored set of slot num when it exists and is not empty; else -1 after
// "Illegal cliquenum in KStsp_get_clique". The pointer lives until the slots grow or the slot
// is freed.
int KStsp_get_clique(cutpool *pool, int num, lpclique **out);

// Every used slot is in the bucket of its hash exactly once, refcount >= 1; every free slot is
// on the free list exactly once; nothing else is chained. 0, or 1 after printing the first
// fault. For tests; cost O(slots + buckets).
int KStsp_cliquehash_check(const cutpool *pool);
int KStsp_dominohash_check(const cutpool *pool);

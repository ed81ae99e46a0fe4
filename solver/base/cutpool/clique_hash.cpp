// The clique and domino slot tables of a cutpool: chained hash on the segments, reference
// counts, and a free list whose last freed slot is reused first.

#include <cassert>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "solver/base/cutpool/cutpool.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/arith.h"

namespace {

// Sizes the bucket array to the prime KSutil_prime_at_least gives for size, a negative size taken
// as 0, and marks every bucket empty with -1. On allocation failure it returns 1 with the count
// left at 0; otherwise the count is set only once the buckets are filled.
int init_buckets(int **buckets, int *bucketcount, int size)
{
    unsigned int want = KSutil_prime_at_least(size < 0 ? 0u : static_cast<unsigned int>(size));
    *bucketcount = 0;
    *buckets = KSutil_alloc_array<int>(static_cast<int>(want));
    if (*buckets == nullptr) return 1;
    for (unsigned int i = 0; i < want; i++) (*buckets)[i] = -1;
    *bucketcount = static_cast<int>(want);
    return 0;
}

// Folds each segment's ends into h in order, so the hash depends on segment order; unsigned
// arithmetic wraps. Example: from h 0, one segment lo 1, hi 2 gives 0*65537 + 1*4099 + 2 = 4101.
unsigned int hash_segments(unsigned int h, const lpclique *c)
{
    for (int i = 0; i < c->segcount; i++)
        h = h * 65537u + static_cast<unsigned int>(c->nodes[i].lo) * 4099u + static_cast<unsigned int>(c->nodes[i].hi);
    return h;
}

bool same_segments(const lpclique *a, const lpclique *b)
{
    int equal = 0;
    KStsp_clique_equal(a, b, &equal);
    return equal != 0;
}

// A copy of c's segments in *out (none for an empty set). 0, or 1 when memory runs out.
int copy_segments(const lpclique *c, segment **out)
{
    *out = nullptr;
    // An empty or negative segment count copies nothing and leaves *out null, which the register
    // functions store as an empty set.
    if (c->segcount <= 0) return 0;
    segment *s = KSutil_alloc_array<segment>(c->segcount);
    if (s == nullptr) return 1;
    for (int i = 0; i < c->segcount; i++) s[i] = c->nodes[i];
    *out = s;
    return 0;
}

// One table's view for the consistency check.
struct table_view {
    const char *name;
    int end;
    int hashsize;
    int freehead;
    const int *buckets;
    int (*segcount)(const cutpool *, int);
    int (*hashnext)(const cutpool *, int);
    int (*refcount)(const cutpool *, int);
    unsigned int (*hash)(const cutpool *, int);
};

// Walks every bucket chain and then the free list. Each reached index must lie in 0..end-1 and be
// reached once over chains and free list together; a chained slot must be live with at least one
// reference and sit in the bucket its hash picks, a free slot must have segcount -1, and every
// slot below end must be reached. The first problem is printed and gives 1, else 0.
int check_table(const cutpool *pool, const table_view &t)
{
    std::vector<int> seen(static_cast<size_t>(t.end > 0 ? t.end : 0), 0);
    for (int b = 0; b < t.hashsize; b++) {
        int steps = 0;
        for (int n = t.buckets[b]; n != -1; n = t.hashnext(pool, n)) {
            if (n < 0 || n >= t.end) {
                printf("%s: bucket %d reaches slot %d outside 0..%d\n", t.name, b, n, t.end - 1);
                return 1;
            }
            // A chain that loops back reaches a slot already seen, so the walk ends here instead
            // of running forever.
            if (seen[n]++ || ++steps > t.end) {
                printf("%s: slot %d chained twice\n", t.name, n);
                return 1;
            }
            if (t.segcount(pool, n) < 0 || t.refcount(pool, n) < 1) {
                printf("%s: chained slot %d is free or unreferenced\n", t.name, n);
                return 1;
            }
            // The hash is recomputed from the slot's present segments, so a set changed after
            // registration shows as misplaced.
            if (t.hash(pool, n) % static_cast<unsigned int>(t.hashsize) != static_cast<unsigned int>(b)) {
                printf("%s: slot %d in bucket %d, not its own\n", t.name, n, b);
                return 1;
            }
        }
    }
    int steps = 0;
    for (int n = t.freehead; n != -1; n = t.hashnext(pool, n)) {
        if (n < 0 || n >= t.end) {
            printf("%s: free list reaches slot %d outside 0..%d\n", t.name, n, t.end - 1);
            return 1;
        }
        if (seen[n]++ || ++steps > t.end) {
            printf("%s: free slot %d listed twice or also chained\n", t.name, n);
            return 1;
        }
        if (t.segcount(pool, n) != -1) {
            printf("%s: free slot %d still holds a set\n", t.name, n);
            return 1;
        }
    }
    // Only slots below end belong to the table; each of them must be chained or free.
    for (int n = 0; n < t.end; n++)
        if (!seen[n]) {
            printf("%s: slot %d neither chained nor free\n", t.name, n);
            return 1;
        }
    return 0;
}

}  // namespace

int KStsp_init_cliquehash(cutpool *pool, int size)
{
    // The free list starts empty, so new slots are taken at end until some are unregistered.
    pool->cliquefree = -1;
    return init_buckets(&pool->cliquehash, &pool->cliquehashsize, size);
}

void KStsp_free_cliquehash(cutpool *pool)
{
    // The bucket pointer is cleared and the size zeroed, so a second free does nothing.
    if (pool->cliquehash != nullptr) KSutil_free_bytes(pool->cliquehash);
    pool->cliquehash = nullptr;
    pool->cliquehashsize = 0;
}

int KStsp_init_dominohash(cutpool *pool, int size)
{
    pool->dominofree = -1;
    return init_buckets(&pool->dominohash, &pool->dominohashsize, size);
}

void KStsp_free_dominohash(cutpool *pool)
{
    if (pool->dominohash != nullptr) KSutil_free_bytes(pool->dominohash);
    pool->dominohash = nullptr;
    pool->dominohashsize = 0;
}

unsigned int KStsp_clique_hash(const lpclique *c)
{
    return hash_segments(0u, c);
}

unsigned int KStsp_domino_hash(const lpdomino *d)
{
    // The first set's hash seeds the second, so the order of the two sets counts, as it does in
    // matching below.
    return hash_segments(hash_segments(0u, &d->sets[0]), &d->sets[1]);
}

void KStsp_clique_equal(const lpclique *a, const lpclique *b, int *equal)
{
    int diff = 1;
    // diff starts at 1, so if the compare leaves it untouched the sets count as unequal.
    KStsp_lpclique_compare(a, b, &diff);
    *equal = diff ? 0 : 1;
}

int KStsp_register_clique(cutpool *pool, const lpclique *c)
{
    assert(pool->cliquehashsize > 0);
    // Register and unregister keep the bucket count unchanged, so every slot stays in the bucket
    // its hash picked at registration.
    unsigned int b = KStsp_clique_hash(c) % static_cast<unsigned int>(pool->cliquehashsize);
    for (int n = pool->cliquehash[b]; n != -1; n = pool->cliques[n].hashnext) {
        // An equal set already present gets one more reference and its index back, so each
        // distinct set is stored once.
        if (same_segments(&pool->cliques[n], c)) {
            pool->cliques[n].refcount++;
            return n;
        }
    }

    // The segments are copied before a slot is taken, so an allocation failure leaves the table
    // unchanged.
    segment *copy = nullptr;
    if (copy_segments(c, &copy)) {
        fprintf(stderr, "out of memory in KStsp_register_clique\n");
        return -1;
    }
    int n;
    // With no free slot, a full array is grown through KSutil_reallocrus_scale to hold end+1
    // entries; if that fails the copy is freed and -1 returned.
    if (pool->cliquefree == -1) {
        if (pool->cliqueend >= pool->cliquespace &&
            KSutil_reallocrus_scale(&pool->cliques, &pool->cliquespace, pool->cliqueend + 1, 1.3, sizeof(lpclique))) {
            if (copy != nullptr) KSutil_free_bytes(copy);
            return -1;
        }
        n = pool->cliqueend++;
    } else {
        n = pool->cliquefree;
        // A free slot's hashnext links the free list, so the last slot freed is the first reused.
        pool->cliquefree = pool->cliques[n].hashnext;
    }
    lpclique *slot = &pool->cliques[n];
    // A negative count is stored as 0, matching the null copy made for an empty set.
    slot->segcount = c->segcount > 0 ? c->segcount : 0;
    slot->nodes = copy;
    slot->refcount = 1;
    // New entries go to the front of their bucket's chain.
    slot->hashnext = pool->cliquehash[b];
    pool->cliquehash[b] = n;
    return n;
}

void KStsp_unregister_clique(cutpool *pool, int n)
{
    assert(n >= 0 && n < pool->cliqueend);
    lpclique *slot = &pool->cliques[n];
    slot->refcount--;
    // The slot stays registered while any reference remains; only the last unregister unlinks and
    // frees it.
    if (slot->refcount > 0) return;

    unsigned int b = KStsp_clique_hash(slot) % static_cast<unsigned int>(pool->cliquehashsize);
    // link points at whatever holds the current index, bucket head or a hashnext, so unlinking at
    // the head and in the middle is the same store.
    int *link = &pool->cliquehash[b];
    while (*link != -1 && *link != n) link = &pool->cliques[*link].hashnext;
    // A slot missing from its chain is reported and left as it is, with its reference count
    // already at zero or below.
    if (*link == -1) {
        fprintf(stderr, "Couldn't find clique to delete from hash\n");
        return;
    }
    *link = slot->hashnext;
    if (slot->nodes != nullptr) KSutil_free_bytes(slot->nodes);
    slot->nodes = nullptr;
    // segcount -1 marks the slot free; KStsp_get_clique refuses it, as it refuses an empty set of
    // count 0.
    slot->segcount = -1;
    slot->hashnext = pool->cliquefree;
    pool->cliquefree = n;
}

int KStsp_register_domino(cutpool *pool, const lpdomino *d)
{
    assert(pool->dominohashsize > 0);
    unsigned int b = KStsp_domino_hash(d) % static_cast<unsigned int>(pool->dominohashsize);
    for (int n = pool->dominohash[b]; n != -1; n = pool->dominos[n].hashnext) {
        if (same_segments(&pool->dominos[n].sets[0], &d->sets[0]) &&
            same_segments(&pool->dominos[n].sets[1], &d->sets[1])) {
            pool->dominos[n].refcount++;
            return n;
        }
    }

    segment *first = nullptr;
    segment *second = nullptr;
    if (copy_segments(&d->sets[0], &first)) {
        fprintf(stderr, "out of memory in KStsp_register_domino\n");
        return -1;
    }
    if (copy_segments(&d->sets[1], &second)) {
        fprintf(stderr, "out of memory in KStsp_register_domino\n");
        if (first != nullptr) KSutil_free_bytes(first);
        return -1;
    }
    int n;
    if (pool->dominofree == -1) {
        if (pool->dominoend >= pool->dominospace &&
            KSutil_reallocrus_scale(&pool->dominos, &pool->dominospace, pool->dominoend + 1, 1.3, sizeof(lpdomino))) {
            if (first != nullptr) KSutil_free_bytes(first);
            if (second != nullptr) KSutil_free_bytes(second);
            return -1;
        }
        n = pool->dominoend++;
    } else {
        n = pool->dominofree;
        pool->dominofree = pool->dominos[n].hashnext;
    }
    lpdomino *slot = &pool->dominos[n];
    // A slot from growth or from the free list is cleared before its two sets are filled from the
    // copies.
    KStsp_clear_lpdomino(slot);
    slot->sets[0].segcount = d->sets[0].segcount > 0 ? d->sets[0].segcount : 0;
    slot->sets[0].nodes = first;
    slot->sets[1].segcount = d->sets[1].segcount > 0 ? d->sets[1].segcount : 0;
    slot->sets[1].nodes = second;
    slot->refcount = 1;
    slot->hashnext = pool->dominohash[b];
    pool->dominohash[b] = n;
    return n;
}

void KStsp_unregister_domino(cutpool *pool, int n)
{
    assert(n >= 0 && n < pool->dominoend);
    lpdomino *slot = &pool->dominos[n];
    slot->refcount--;
    if (slot->refcount > 0) return;

    unsigned int b = KStsp_domino_hash(slot) % static_cast<unsigned int>(pool->dominohashsize);
    int *link = &pool->dominohash[b];
    while (*link != -1 && *link != n) link = &pool->dominos[*link].hashnext;
    if (*link == -1) {
        fprintf(stderr, "Couldn't find domino to delete from hash\n");
        return;
    }
    *link = slot->hashnext;
    // Both sets are freed and marked -1; the check reads a domino as free when either set is
    // negative.
    for (int k = 0; k < 2; k++) {
        if (slot->sets[k].nodes != nullptr) KSutil_free_bytes(slot->sets[k].nodes);
        slot->sets[k].nodes = nullptr;
        slot->sets[k].segcount = -1;
    }
    slot->hashnext = pool->dominofree;
    pool->dominofree = n;
}

int KStsp_get_clique(cutpool *pool, int num, lpclique **out)
{
    // An index outside 0..end-1, a free slot or an empty set is refused with -1 and *out left
    // unchanged.
    if (num < 0 || num >= pool->cliqueend || pool->cliques[num].segcount <= 0) {
        fprintf(stderr, "Illegal cliquenum in KStsp_get_clique\n");
        return -1;
    }
    *out = &pool->cliques[num];
    return 0;
}

int KStsp_cliquehash_check(const cutpool *pool)
{
    table_view t;
    t.name = "clique table";
    t.end = pool->cliqueend;
    t.hashsize = pool->cliquehashsize;
    t.freehead = pool->cliquefree;
    t.buckets = pool->cliquehash;
    // Captureless lambdas convert to the plain function pointers the view holds.
    t.segcount = [](const cutpool *p, int n) { return p->cliques[n].segcount; };
    t.hashnext = [](const cutpool *p, int n) { return p->cliques[n].hashnext; };
    t.refcount = [](const cutpool *p, int n) { return p->cliques[n].refcount; };
    t.hash = [](const cutpool *p, int n) { return KStsp_clique_hash(&p->cliques[n]); };
    return check_table(pool, t);
}

int KStsp_dominohash_check(const cutpool *pool)
{
    table_view t;
    t.name = "domino table";
    t.end = pool->dominoend;
    t.hashsize = pool->dominohashsize;
    t.freehead = pool->dominofree;
    t.buckets = pool->dominohash;
    t.segcount = [](const cutpool *p, int n) {
        int a = p->dominos[n].sets[0].segcount, b = p->dominos[n].sets[1].segcount;
        // A domino reads as free when either set is -1; otherwise the first set's count, 0 or
        // more, is returned.
        return (a < 0 || b < 0) ? -1 : a;
    };
    t.hashnext = [](const cutpool *p, int n) { return p->dominos[n].hashnext; };
    t.refcount = [](const cutpool *p, int n) { return p->dominos[n].refcount; };
    t.hash = [](const cutpool *p, int n) { return KStsp_domino_hash(&p->dominos[n]); };
    return check_table(pool, t);
}

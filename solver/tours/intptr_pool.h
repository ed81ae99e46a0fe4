#pragma once
// Pools of the small records that the tour and cut modules make by the thousand. Each module
// owns its pools for one run: it takes records from the free list and gives them back one at a
// time, counts at the end how many were never given back, and drops the pool as a whole.
//
// Taking a record: when pool->freelist is null, grow the pool by one record (a failure prints
// "ptr alloc failed\n"); then unlink the free-list head. Its fields are not cleared. Giving one
// back: link it in front of the free-list head. A record given back twice is caught only by the
// leak count, as a duplicate.

#include <cstddef>
#include <cstdio>

#include "solver/base/util/ptr_pool.h"

// The list item of the integer lists kept by most modules.
struct intptr {
    int value;                 /* the payload: a node, an edge, a list entry; the leak count's mark while free */
    intptr *next;              /* next item of the holding list; the free-list link while free */
};

// Adds ceil(n / records per chunk) chunks of intptrs to the pool (none when n <= 0). Returns 0,
// or 1 after "ptr alloc failed\n" (chunks added before the failure stay). Cost: one system
// allocation per chunk.
int intptr_pool_grow(int n, ptr_pool *pool);

// Items of the pool handed out and not given back; *total receives the items in all chunks and
// *nfree those on the free list. Prints "WARNING: %d duplicates on ptr free list \n" when the free
// list holds an item more than once. Cost: two passes over the free list.
int intptr_pool_count_outstanding(ptr_pool *pool, int *total, int *nfree);

// ---- Edge sets kept as one intptr list per node, each edge under its smaller end ----

// Adds edge (i, j) unless it is there already; *count counts the edges held. Returns 0, or 1
// after "ptr list add failed\n" when no item can be had. Cost: the length of the end's list.
int intptr_edge_add(intptr **lists, int i, int j, ptr_pool *pool, int *count);

// The count edges of the lists as a new array of 2 * count node numbers, node by node. Returns
// 0, or 1 when the array cannot be allocated.
int intptr_edge_collect(int ncount, intptr *const *lists, int count, int **elist, int *ecount);

// Gives every item of the lists back to the pool (lists may be null) and warns with
// "WARNING: %d outstanding intptrs in <who>\n" when items stay out.
void intptr_edge_release(int ncount, intptr **lists, ptr_pool *pool, const char *who);

// The leak count for any pooled record type: Link is the record's free-list link, Mark a field
// that only the free list's records may have overwritten (set to 0, then 1, to find repeats).
// A record given back twice makes the free list run in a circle; the walks stop at the first
// repeat, which is counted as a free record and as a duplicate, so the count always ends.
// extra: records the pool's owner holds outside its chunks and put on the free list.
template <typename Rec, typename MarkT>
int KSpool_count_outstanding(ptr_pool *pool, Rec *Rec::*link, MarkT Rec::*mark, int *total, int *nfree, int extra = 0)
{
    const int per_chunk = KSutil_records_per_chunk(sizeof(Rec));
    *total = per_chunk * KSutil_ptr_pool_chunk_count(pool) + extra;
    Rec *head = static_cast<Rec *>(pool->freelist);
    // A list longer than the pool's records has gone round: every record of it is marked by then.
    long long steps = 0;
    for (Rec *r = head; r != nullptr && steps <= *total; r = r->*link, steps++) r->*mark = 0;
    int free_count = 0;
    int duplicates = 0;
    for (Rec *r = head; r != nullptr; r = r->*link) {
        free_count++;
        if (r->*mark == 1) {
            duplicates++;
            break;
        }
        r->*mark = 1;
    }
    if (duplicates > 0) fprintf(stderr, "WARNING: %d duplicates on ptr free list \n", duplicates);
    *nfree = free_count;
    return *total - free_count;
}

// The refill for any pooled record type: adds whole chunks until n records were added.
template <typename Rec>
int KSpool_grow(ptr_pool *pool, int n, Rec *Rec::*link)
{
    // The link's byte offset, taken from a live object rather than offsetof on a member pointer.
    Rec probe{};
    const size_t offset = static_cast<size_t>(reinterpret_cast<char *>(&(probe.*link)) - reinterpret_cast<char *>(&probe));
    return KSutil_ptr_pool_refill(pool, n, sizeof(Rec), offset);
}

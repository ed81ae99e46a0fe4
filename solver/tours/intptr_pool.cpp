/*
 * Gives the intptr record type its pool growth and leak count by passing intptr's next and value
 * members to the generic pool templates. It also keeps edge sets as one list per node, with each
 * edge filed under its smaller end. intptr_edge_add takes items from the pool's free list,
 * intptr_edge_collect copies the lists into one flat array, and intptr_edge_release gives every
 * item back before running the leak count. Collect writes one pair per list item, so its count
 * argument should be the one kept by the adds on these lists.
 */
#include "solver/tours/intptr_pool.h"

#include <cstdio>

#include "solver/base/util/allocator.h"

int intptr_pool_grow(int n, ptr_pool *pool)
{
    return KSpool_grow(pool, n, &intptr::next);
}

int intptr_pool_count_outstanding(ptr_pool *pool, int *total, int *nfree)
{
    return KSpool_count_outstanding(pool, &intptr::next, &intptr::value, total, nfree);
}

int intptr_edge_add(intptr **lists, int i, int j, ptr_pool *pool, int *count)
{
    // Filing under the smaller end makes (3, 1) and (1, 3) both land in list 1 with value 3, so
    // the scan below finds a duplicate in either order.
    const int lo = (i < j) ? i : j;
    const int hi = (i < j) ? j : i;
    for (const intptr *ip = lists[lo]; ip != nullptr; ip = ip->next)
        if (ip->value == hi) return 0;
    // Asking to grow by one record still adds a whole chunk, so later adds find the free list
    // filled.
    if (pool->freelist == nullptr && intptr_pool_grow(1, pool)) {
        fprintf(stderr, "ptr list add failed\n");
        return 1;
    }
    // A pooled item's fields are stale; both are set before it is linked in.
    intptr *item = static_cast<intptr *>(pool->freelist);
    pool->freelist = item->next;
    item->value = hi;
    item->next = lists[lo];
    lists[lo] = item;
    (*count)++;
    return 0;
}

int intptr_edge_collect(int ncount, intptr *const *lists, int count, int **elist, int *ecount)
{
    // An empty set still gets one int, so a non-null array comes back.
    int *out = static_cast<int *>(KSutil_alloc_bytes((count > 0 ? 2 * static_cast<size_t>(count) : 1) * sizeof(int)));
    if (out == nullptr) return 1;
    int e = 0;
    // Pairs come out node by node ascending, and within a node the latest added comes first,
    // because adds push at the list head.
    for (int i = 0; i < ncount; i++) {
        for (const intptr *ip = lists[i]; ip != nullptr; ip = ip->next) {
            out[2 * e] = i;
            out[2 * e + 1] = ip->value;
            e++;
        }
    }
    *elist = out;
    *ecount = count;
    return 0;
}

void intptr_edge_release(int ncount, intptr **lists, ptr_pool *pool, const char *who)
{
    if (lists != nullptr) {
        for (int i = 0; i < ncount; i++) {
            while (lists[i] != nullptr) {
                intptr *item = lists[i];
                lists[i] = item->next;
                item->next = static_cast<intptr *>(pool->freelist);
                pool->freelist = item;
            }
        }
    }
    int total, nfree;
    // With every list item back on the free list, any item still counted as outstanding is held
    // somewhere else.
    const int left = intptr_pool_count_outstanding(pool, &total, &nfree);
    if (left != 0) fprintf(stderr, "WARNING: %d outstanding intptrs in %s\n", left, who);
}

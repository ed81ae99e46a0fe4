// The union table of edge generation.

#include "solver/edgegen/edge_table.h"

#include <cstdio>

#include "solver/base/util/allocator.h"

namespace {

// Pushes every item of every list onto the pool's free list, leaving each list empty and the count
// at zero so the table can be filled again.
void give_back_items(edge_table *t, int ncount)
{
    for (int i = 0; i < ncount; i++) {
        while (t->lists_by_low[i] != nullptr) {
            intptr *item = t->lists_by_low[i];
            t->lists_by_low[i] = item->next;
            item->next = static_cast<intptr *>(t->item_pool->freelist);
            t->item_pool->freelist = item;
        }
    }
    t->edge_count = 0;
}

}  // namespace

int edge_table_init(edge_table *t, int ncount, ptr_pool *pool)
{
    t->edge_count = 0;
    t->item_pool = pool;
    // At least one slot is allocated even when ncount is 0, so a null result always means the
    // allocation failed.
    t->lists_by_low = static_cast<intptr **>(KSutil_alloc_bytes((ncount > 0 ? ncount : 1) * sizeof(intptr *)));
    if (t->lists_by_low == nullptr) return 1;
    for (int i = 0; i < ncount; i++) t->lists_by_low[i] = nullptr;
    return 0;
}

void edge_table_free(edge_table *t, int ncount)
{
    // A null array means the table was never set up or is already freed, so calling this twice
    // does nothing.
    if (t->lists_by_low == nullptr) return;
    give_back_items(t, ncount);
    KSutil_free_bytes(t->lists_by_low);
    t->lists_by_low = nullptr;
}

int put_in_table(int a, int b, edge_table *t)
{
    // edge_count is passed through so the add can update the table's count itself.
    return intptr_edge_add(t->lists_by_low, a, b, t->item_pool, &t->edge_count);
}

int put_list_in_table(int count, const int *elist, edge_table *t)
{
    for (int e = 0; e < count; e++) {
        if (put_in_table(elist[2 * e], elist[2 * e + 1], t)) {
            fprintf(stderr, "put_in_table failed\n");
            return 1;
        }
    }
    return 0;
}

int put_tour_in_table(int ncount, const int *tour, edge_table *t)
{
    // Adds each consecutive pair and then closes the cycle; tour {2,0,3,1} gives (2,0), (0,3),
    // (3,1) and (1,2).
    for (int i = 1; i < ncount; i++) {
        if (put_in_table(tour[i - 1], tour[i], t)) {
            fprintf(stderr, "put_in_table failed\n");
            return 1;
        }
    }
    if (ncount > 0 && put_in_table(tour[ncount - 1], tour[0], t)) {
        fprintf(stderr, "put_in_table failed\n");
        return 1;
    }
    return 0;
}

int collect_table_edges(int *ecount, int **elist, edge_table *t, int ncount)
{
    *ecount = 0;
    *elist = nullptr;
    int *list = nullptr;
    int count = 0;
    if (intptr_edge_collect(ncount, t->lists_by_low, t->edge_count, &list, &count)) {
        fprintf(stderr, "Out of memory in collect_table_edges\n");
        return 1;
    }
    // An empty result is returned as a null list, not as an allocated empty one.
    if (count == 0) {
        KSutil_free_bytes(list);
        list = nullptr;
    }
    // The items go back to the pool; the lists stay for the table's owner to free.
    give_back_items(t, ncount);
    *ecount = count;
    *elist = list;
    return 0;
}

int collect_edge_lengths(const int *elist, int count, datagroup *dat, int **elen)
{
    *elen = static_cast<int *>(KSutil_alloc_bytes((count > 0 ? count : 1) * sizeof(int)));
    if (*elen == nullptr) {
        fprintf(stderr, "Out of memory in collect_edge_lengths\n");
        return 1;
    }
    for (int e = 0; e < count; e++) (*elen)[e] = KSutil_dat_edgelen(elist[2 * e], elist[2 * e + 1], dat);
    return 0;
}

// The pool of candidate moves.

#include "solver/tours/linkern/lk_search.h"

int edgelook_pool_grow(ptr_pool *pool, int n)
{
    return KSpool_grow(pool, n, &edgelook::next);
}

int edgelook_pool_count_outstanding(ptr_pool *pool)
{
    int total = 0;
    int nfree = 0;
    // The score is the third word of the record, as in the other pools' leak counts.
    return KSpool_count_outstanding(pool, &edgelook::next, &edgelook::score, &total, &nfree);
}

void edgelook_list_free(ptr_pool *pool, edgelook *list)
{
    while (list != nullptr) {
        edgelook *e = list;
        list = e->next;
        e->next = static_cast<edgelook *>(pool->freelist);
        pool->freelist = e;
    }
}

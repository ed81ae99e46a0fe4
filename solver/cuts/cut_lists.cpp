/*
 * Helpers over a caller-owned pool of intptr records: pushing takes a record and links it at the
 * list's front, freeing gives each record back in turn, and dropping the pool first reports
 * records not given back.
 */
#include "solver/cuts/cut_lists.h"

#include <cstdio>

int cut_list_push(ptr_pool *pool, intptr **list, int value)
{
    intptr *p = cut_pool_take(pool, &intptr::next);
    if (p == nullptr) {
        fprintf(stderr, "ptr list add failed\n");
        return 1;
    }
    p->value = value;
    // Pushing at the front makes a list read back in the reverse order of its pushes.
    p->next = *list;
    *list = p;
    return 0;
}

void cut_list_free(ptr_pool *pool, intptr **list)
{
    while (*list != nullptr) {
        // The link is read before the record is given back, because giving it back overwrites next
        // with the free-list link.
        intptr *p = *list;
        *list = p->next;
        cut_pool_give(pool, p, &intptr::next);
    }
}

void cut_list_pool_drop(ptr_pool *pool)
{
    int total = 0, nfree = 0;
    int left = intptr_pool_count_outstanding(pool, &total, &nfree);
    if (left != 0) fprintf(stderr, "WARNING: %d outstanding intptrs\n", left);
    KSutil_ptr_pool_drop(pool);
}

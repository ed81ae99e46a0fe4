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
    p->next = *list;
    *list = p;
    return 0;
}

void cut_list_free(ptr_pool *pool, intptr **list)
{
    while (*list != nullptr) {
        intptr *p = *list;
        *list = p->next;
        cut_pool_give(pool, p, &intptr::next);
    }
}

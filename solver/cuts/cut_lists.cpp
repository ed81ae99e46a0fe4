#include "solver/cuts/cut_lists.h"

#include <cstdio>

int cut_list_push(ptr_pool *pool, intptr **list, int value)
{
    if (pool->freelist == nullptr && intptr_pool_grow(1, pool)) {
        fprintf(stderr, "ptr list add failed\n");
        return 1;
    }
    intptr *p = static_cast<intptr *>(pool->freelist);
    pool->freelist = p->next;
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
        p->next = static_cast<intptr *>(pool->freelist);
        pool->freelist = p;
    }
}

#include "solver/tours/intptr_pool.h"

int intptr_pool_grow(int n, ptr_pool *pool)
{
    return KSpool_grow(pool, n, &intptr::next);
}

int intptr_pool_count_outstanding(ptr_pool *pool, int *total, int *nfree)
{
    return KSpool_count_outstanding(pool, &intptr::next, &intptr::value, total, nfree);
}

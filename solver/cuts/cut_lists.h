#pragma once
// The pooled records of the separators: any record type taken from and given back to its pool,
// and the integer lists built from a pool of intptrs (node lists, tooth lists, block lists). The
// pools belong to the caller, which counts their leaks at the end.

#include "solver/tours/intptr_pool.h"

// Item of a list of integer lists (blocks, tried solutions); refilled like the intptr pool.
struct intptrptr {
    intptr *this_;             /* the held list */
    intptrptr *next;           /* next item; free-list link while free */
    int poolmark;              /* written only by the leak count while free */
};

// Puts value in front of *list, growing the pool by one item when its free list is empty.
// Returns 0, or 1 after "ptr list add failed\n" with *list unchanged.
int cut_list_push(ptr_pool *pool, intptr **list, int value);

// Gives every item of *list back to the pool; *list ends null.
void cut_list_free(ptr_pool *pool, intptr **list);

// Drops the pool after "WARNING: %d outstanding intptrs\n" when items were not given back.
void cut_list_pool_drop(ptr_pool *pool);

// A record from the pool (grown by one record when its free list is empty; link is the record's
// free-list link), its fields as they were; null after "ptr alloc failed\n".
template <typename Rec>
Rec *cut_pool_take(ptr_pool *pool, Rec *Rec::*link)
{
    if (pool->freelist == nullptr && KSpool_grow(pool, 1, link)) return nullptr;
    Rec *r = static_cast<Rec *>(pool->freelist);
    pool->freelist = r->*link;
    return r;
}

// Gives r back to the pool, in front of its free list.
template <typename Rec>
void cut_pool_give(ptr_pool *pool, Rec *r, Rec *Rec::*link)
{
    r->*link = static_cast<Rec *>(pool->freelist);
    pool->freelist = r;
}

// The queue of active nodes of the Lin-Kernighan search.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/tours/linkern/lk_search.h"

int build_aqueue(int ncount, aqueue *Q, ptr_pool *intptr_world)
{
    (void) intptr_world;
    Q->head = nullptr;
    Q->tail = nullptr;
    // Asking for at least one byte keeps an ncount of zero or less from becoming a zero-byte
    // request; only the first ncount flags are cleared, and a clear flag means "not queued".
    Q->queued = static_cast<char *>(KSutil_alloc_bytes(ncount > 0 ? ncount : 1));
    if (Q->queued == nullptr) {
        fprintf(stderr, "out of memory in build_aqueue\n");
        return 1;
    }
    for (int i = 0; i < ncount; i++) Q->queued[i] = 0;
    return 0;
}

void aqueue_free(aqueue *Q, ptr_pool *intptr_world)
{
    if (Q == nullptr) return;
    // Queued items go back onto the pool's free list instead of being freed, so the pool keeps
    // owning them; the flags need no clearing because their array is freed below.
    while (Q->head != nullptr) {
        intptr *ip = Q->head;
        Q->head = ip->next;
        ip->next = static_cast<intptr *>(intptr_world->freelist);
        intptr_world->freelist = ip;
    }
    Q->tail = nullptr;
    if (Q->queued != nullptr) KSutil_free_bytes(Q->queued);
    Q->queued = nullptr;
}

void aqueue_push(ptr_pool *intptr_world, int node, aqueue *Q)
{
    // The flag makes a push of a waiting node do nothing, so each node is in the queue at most
    // once. When the pool is empty and cannot grow, the node is dropped and its flag stays 0.
    if (Q->queued[node]) return;
    if (intptr_world->freelist == nullptr && intptr_pool_grow(1, intptr_world)) return;
    intptr *ip = static_cast<intptr *>(intptr_world->freelist);
    intptr_world->freelist = ip->next;
    ip->value = node;
    ip->next = nullptr;
    if (Q->tail != nullptr) {
        Q->tail->next = ip;
    } else {
        Q->head = ip;
    }
    Q->tail = ip;
    // The flag is set only after the item is linked, so a skipped push leaves the node free to be
    // queued later.
    Q->queued[node] = 1;
}

int aqueue_pop(ptr_pool *intptr_world, aqueue *Q)
{
    intptr *ip = Q->head;
    if (ip == nullptr) return -1;
    Q->head = ip->next;
    // Taking out the last item must clear tail as well, or the next push would link onto an item
    // already back in the pool.
    if (Q->head == nullptr) Q->tail = nullptr;
    const int node = ip->value;
    ip->next = static_cast<intptr *>(intptr_world->freelist);
    intptr_world->freelist = ip;
    Q->queued[node] = 0;
    return node;
}

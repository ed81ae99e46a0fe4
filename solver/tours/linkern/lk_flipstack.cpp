// Flip records: the stack of one improvement attempt and the driver's undo stack.

#include <cassert>
#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/tours/linkern/lk_search.h"

int init_flipstack(flipstack *f, int limit, int spare)
{
    f->count = 0;
    f->limit = limit;
    f->room = limit + spare;
    f->entries = static_cast<flippair *>(KSutil_alloc_bytes((f->room > 0 ? f->room : 1) * sizeof(flippair)));
    if (f->entries == nullptr) {
        fprintf(stderr, "out of memory in init_flipstack\n");
        f->room = 0;
        f->limit = 0;
        return 1;
    }
    return 0;
}

void free_flipstack(flipstack *f)
{
    if (f == nullptr) return;
    if (f->entries != nullptr) KSutil_free_bytes(f->entries);
    f->entries = nullptr;
    f->count = 0;
    f->limit = 0;
    f->room = 0;
}

void lk_flip(lk_state *S, int x, int y)
{
    twolevel_flip(S->F, x, y);
    flipstack *f = S->fstack;
    // One attempt keeps at most LK_MAX_LEVEL + 4 flips, far below the limit.
    assert(f->count < f->room);
    f->entries[f->count].first = x;
    f->entries[f->count].last = y;
    f->count++;
}

void lk_undo(lk_state *S, int x, int y)
{
    twolevel_flip(S->F, x, y);
    S->fstack->count--;
}

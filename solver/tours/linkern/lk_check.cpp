// Between-attempt invariants of the Lin-Kernighan search, for tests.

#include <cstdio>

#include "solver/tours/linkern/lk_search.h"

// Returns 1 at the first broken invariant: an edge mark left set, flips left on the flip stack, or
// a stamp ahead of the counter. Returns 0 when all hold.
int lk_state_check(const lk_state *S)
{
    const int n = S->G->ncount;
    // Same slot count as build_adddel: the smallest power of two at or above n, e.g. n 5 gives 8.
    int size = 1;
    while (size < n) size <<= 1;
    for (int i = 0; i < size; i++) {
        if (S->E->added[i] || S->E->removed[i]) {
            fprintf(stderr, "lk_state_check: edge mark left at %d\n", i);
            return 1;
        }
    }
    if (S->fstack->count != 0) {
        fprintf(stderr, "lk_state_check: %d flips left on the flip stack\n", S->fstack->count);
        return 1;
    }
    for (int v = 0; v < n; v++) {
        if (S->G->stamp[v] > S->G->stamp_counter) {
            fprintf(stderr, "lk_state_check: stamp of %d is ahead of the counter\n", v);
            return 1;
        }
    }
    return 0;
}

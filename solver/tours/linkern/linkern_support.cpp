// Small helpers of chained Lin-Kernighan: random cycles, cycle lengths, the save file and the
// release of the item pools.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/tour_file.h"
#include "solver/tours/intptr_pool.h"
#include "solver/tours/linkern/linkern_driver.h"

// Shuffles the identity permutation: for c from ncount down to 2, slot c-1 swaps with a random
// slot k in 0..c-1. Each step fixes one slot, so out always stays a permutation.
void lk_random_cycle(int ncount, int *out, random_state *rstate)
{
    for (int i = 0; i < ncount; i++) out[i] = i;
    for (int c = ncount; c >= 2; c--) {
        const int k = KSutil_rand_next(rstate) % c;
        const int t = out[c - 1];
        out[c - 1] = out[k];
        out[k] = t;
    }
}

double lk_cycle_length(int ncount, const int *cycle, distobj *D)
{
    double len = 0.0;
    // The modulo closes the cycle: for ncount 3, the edges are positions 0-1, 1-2 and 2-0.
    for (int i = 0; i < ncount; i++) len += distobj_length(cycle[i], cycle[(i + 1) % ncount], D);
    return len;
}

// Writes the list's current tour through a temporary array. Returns 1 if that array cannot be
// allocated, otherwise the writer's return code.
int save_tour(int ncount, const char *fname, const twolevel_list *F)
{
    int *cyc = static_cast<int *>(KSutil_alloc_bytes(ncount * sizeof(int)));
    if (cyc == nullptr) {
        fprintf(stderr, "out of memory in save_tour\n");
        return 1;
    }
    twolevel_cycle(F, cyc);
    const int rc = KSutil_writecycle(ncount, fname, cyc, 0);
    if (rc) {
        fprintf(stderr, "KSutil_writecycle failed\n");
    } else {
        printf("Wrote the tour to %s\n", fname);
        fflush(stdout);
    }
    KSutil_free_bytes(cyc);
    return rc;
}

// Warns about items that were never handed back to either pool, then drops both pools.
void lk_pools_release(ptr_pool *intptr_world, ptr_pool *edgelook_world)
{
    int total = 0;
    int nfree = 0;
    const int intptrs = intptr_pool_count_outstanding(intptr_world, &total, &nfree);
    if (intptrs != 0) fprintf(stderr, "WARNING: %d outstanding intptrs\n", intptrs);
    const int edgelooks = edgelook_pool_count_outstanding(edgelook_world);
    if (edgelooks != 0) fprintf(stderr, "WARNING: %d outstanding edgelooks\n", edgelooks);
    KSutil_ptr_pool_drop(intptr_world);
    KSutil_ptr_pool_drop(edgelook_world);
}

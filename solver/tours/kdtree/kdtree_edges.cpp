// The k-nearest and quadrant k-nearest edge sets of all points.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/tours/intptr_pool.h"
#include "solver/tours/kdtree/kdtree.h"

namespace {

// Runs the k-nearest search, or the quadrant one, from every point and gathers the edges in
// per-point lists drawn from one pool; with kt null it builds a temporary tree and releases it at
// CLEANUP.
int kdtree_k_nearest_work(KSkdtree *kt, int ncount, int k, datagroup *dat, const double *wcoord, int wantlist,
                          int *ecount, int **elist, int silent, random_state *rstate, bool quadrant)
{
    int rc = 0;
    int count = 0;
    // A quadrant search fills four groups of k slots, so k 5 gives 20 slots per point.
    const int per_point = quadrant ? 4 * k : k;
    ptr_pool pool;
    KSkdtree local;
    KSkdtree *t = kt;
    intptr **lists = nullptr;
    int *nbrs = nullptr;

    KSutil_ptr_pool_setup(&pool);
    if (wcoord != nullptr) {
        for (int i = 0; i < ncount; i++) {
            if (wcoord[i] < KS_KDTREE_WEIGHT_TOLERANCE) {
                fprintf(stderr, "Cannot KSkdtree with negative node weights\n");
                rc = 1;
                goto CLEANUP;
            }
        }
    }
    // The outputs are cleared only when a list is wanted, after the weight check, so a weight
    // failure leaves them untouched.
    if (wantlist) {
        *ecount = 0;
        *elist = nullptr;
    }
    if (t == nullptr) {
        if (KSkdtree_build(&local, ncount, dat, wcoord, rstate)) {
            fprintf(stderr, "Unable to build KSkdtree\n");
            rc = 1;
            goto CLEANUP;
        }
        t = &local;
    }

    nbrs = static_cast<int *>(KSutil_alloc_bytes(per_point * sizeof(int)));
    lists = static_cast<intptr **>(KSutil_alloc_bytes(ncount * sizeof(intptr *)));
    if (nbrs == nullptr || lists == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    // All list heads start null, so the release at CLEANUP can run after a failure at any point in
    // the loop.
    for (int i = 0; i < ncount; i++) lists[i] = nullptr;

    for (int i = 0; i < ncount; i++) {
        if (quadrant) {
            rc = KSkdtree_node_quadrant_k_nearest(t, ncount, i, k, dat, wcoord, nbrs, rstate);
            if (rc) fprintf(stderr, "KSkdtree_node_quadrant_k_nearest failed\n");
        } else {
            rc = KSkdtree_node_k_nearest(t, ncount, i, k, dat, wcoord, nbrs, rstate);
            if (rc) fprintf(stderr, "KSkdtree_node_k_nearest failed\n");
        }
        if (rc) goto CLEANUP;
        for (int j = 0; j < per_point; j++) {
            // A -1 marks a slot the search could not fill.
            if (nbrs[j] == -1) continue;
            rc = intptr_edge_add(lists, i, nbrs[j], &pool, &count);
            if (rc) goto CLEANUP;
        }
        // Prints one dot after each thousand points as progress.
        if (!silent && i % 1000 == 999) {
            printf(".");
            fflush(stdout);
        }
    }
    if (!silent) {
        printf(" %d edges\n", count);
        fflush(stdout);
    }

    if (wantlist && intptr_edge_collect(ncount, lists, count, elist, ecount)) {
        rc = 1;
        goto CLEANUP;
    }

CLEANUP:
    intptr_edge_release(ncount, lists, &pool, "kdnear");
    KSutil_ptr_pool_drop(&pool);
    if (lists != nullptr) KSutil_free_bytes(lists);
    if (nbrs != nullptr) KSutil_free_bytes(nbrs);
    // t points to local only when the temporary tree was built above.
    if (t == &local) KSkdtree_release(&local);
    return rc;
}

}  // namespace

int KSkdtree_k_nearest(KSkdtree *kt, int ncount, int k, datagroup *dat, const double *wcoord, int wantlist,
                       int *ecount, int **elist, int silent, random_state *rstate)
{
    return kdtree_k_nearest_work(kt, ncount, k, dat, wcoord, wantlist, ecount, elist, silent, rstate, false);
}

int KSkdtree_quadrant_k_nearest(KSkdtree *kt, int ncount, int k, datagroup *dat, const double *wcoord,
                                int wantlist, int *ecount, int **elist, int silent, random_state *rstate)
{
    return kdtree_k_nearest_work(kt, ncount, k, dat, wcoord, wantlist, ecount, elist, silent, rstate, true);
}

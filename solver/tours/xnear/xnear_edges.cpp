// The k-nearest and quadrant k-nearest edge sets of all nodes, by x-sorted or full scans.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/tours/intptr_pool.h"
#include "solver/tours/junk/junk.h"
#include "solver/tours/xnear/xnear.h"

namespace {

// Weights below this are refused: the scans' lower bounds assume none is negative.
constexpr double KS_XNEAR_WEIGHT_TOLERANCE = -1e-8;

// Shared body of both public entry points: for each node it fills nbrs from one of three searches,
// then adds every entry other than -1 to the lists table through intptr_edge_add, which also
// updates count. It returns 0 on success and 1 on any failure, and every exit runs through
// CLEANUP.
int x_k_nearest_work(int ncount, int k, datagroup *dat, const double *weights, int wantlist, int *ecount,
                     int **elist, int silent, bool quadrant)
{
    int rc = 0;
    int count = 0;
    int norm = 0;
    int per_node = k;
    bool use_xnear = false;
    bool built = false;
    ptr_pool pool;
    KSxnear xn;
    intptr **lists = nullptr;
    int *nbrs = nullptr;

    KSutil_ptr_pool_setup(&pool);
    // Outputs are cleared first, so a call that fails leaves the caller with ecount 0 and a null
    // elist.
    if (wantlist) {
        *ecount = 0;
        *elist = nullptr;
    }
    KSutil_dat_norm_code(dat, &norm);
    // Only the kd and x norms use the x-sorted searches. Every other norm takes the junk per-node
    // search, and quadrant mode is dropped for it.
    use_xnear = (norm & KS_NORM_BITS) == KS_KD_NORM || (norm & KS_NORM_BITS) == KS_X_NORM;
    if (!silent) {
        printf(use_xnear ? "Using x-norm nearest code\n" : "Using junk-norm nearest code\n");
        fflush(stdout);
    }
    if (weights != nullptr) {
        for (int i = 0; i < ncount; i++) {
            if (weights[i] < KS_XNEAR_WEIGHT_TOLERANCE) {
                fprintf(stderr, "Cannot use KSxnear with negative weights\n");
                rc = 1;
                goto CLEANUP;
            }
        }
    }
    // per_node must match what the quadrant search writes. That is two x sides times two y halves,
    // and also two z halves in 3D, each up to k: 4k in the plane and 8k in 3D. For example, k = 5
    // gives 20 or 40 slots.
    if (quadrant && use_xnear) per_node = ((norm & KS_NORM_SIZE_BITS) == KS_NORM_SIZE_3D) ? 8 * k : 4 * k;
    if (use_xnear) {
        if (KSedgegen_xnear_build(ncount, dat, weights, &xn)) {
            fprintf(stderr, "build_nodes failed\n");
            rc = 1;
            goto CLEANUP;
        }
        // built tells CLEANUP whether xn holds anything to release, since a failed or skipped
        // build leaves nothing.
        built = true;
    } else if (quadrant) {
        printf("NOTE: Cannot run quadrant nearest with a JUNK norm.\n");
        printf("      Running nearest instead.\n");
        fflush(stdout);
    }

    // A size below one is raised to one, so zero k or ncount still asks for a non-empty block.
    nbrs = static_cast<int *>(KSutil_alloc_bytes((per_node > 0 ? per_node : 1) * sizeof(int)));
    lists = static_cast<intptr **>(KSutil_alloc_bytes((ncount > 0 ? ncount : 1) * sizeof(intptr *)));
    if (nbrs == nullptr || lists == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    // Every entry starts empty before any edge is added and before CLEANUP walks the table.
    for (int i = 0; i < ncount; i++) lists[i] = nullptr;

    for (int i = 0; i < ncount; i++) {
        if (!use_xnear) {
            rc = KSedgegen_junk_node_k_nearest(dat, weights, i, k, ncount, nbrs);
            if (rc) fprintf(stderr, "junk_node_k_nearest_failed\n");
        } else if (quadrant) {
            rc = KSedgegen_x_node_quadrant_k_nearest(&xn, i, k, ncount, nbrs);
            if (rc) fprintf(stderr, "KSedgegen_x_node_quadrant_k_nearest failed\n");
        } else {
            rc = KSedgegen_x_node_k_nearest(&xn, i, k, ncount, nbrs);
            if (rc) fprintf(stderr, "KSedgegen_x_node_k_nearest failed\n");
        }
        if (rc) goto CLEANUP;
        // -1 marks a slot with no neighbour, such as too few other nodes or an empty quadrant, and
        // is skipped.
        for (int j = 0; j < per_node; j++) {
            if (nbrs[j] == -1) continue;
            rc = intptr_edge_add(lists, i, nbrs[j], &pool, &count);
            if (rc) {
                fprintf(stderr, "put_in_table failed\n");
                goto CLEANUP;
            }
        }
        // A progress dot after nodes 999, 1999 and so on.
        if (!silent && i % 1000 == 999) {
            printf(".");
            fflush(stdout);
        }
    }
    if (!silent) {
        printf(" %d edges\n", count);
        fflush(stdout);
    }

    // Edges are only flattened into elist and ecount when asked; otherwise the table served only
    // the count.
    if (wantlist && intptr_edge_collect(ncount, lists, count, elist, ecount)) {
        rc = 1;
        goto CLEANUP;
    }

// Reached on success and on every failure. lists and nbrs are freed only when allocated, and xn
// only when built.
CLEANUP:
    intptr_edge_release(ncount, lists, &pool, "kdnear");
    KSutil_ptr_pool_drop(&pool);
    if (lists != nullptr) KSutil_free_bytes(lists);
    if (nbrs != nullptr) KSutil_free_bytes(nbrs);
    if (built) KSedgegen_xnear_release(&xn);
    return rc;
}

}  // namespace

// The k nearest neighbours of every node, as one edge set.
int KSedgegen_x_k_nearest(int ncount, int k, datagroup *dat, const double *weights, int wantlist, int *ecount,
                          int **elist, int silent)
{
    return x_k_nearest_work(ncount, k, dat, weights, wantlist, ecount, elist, silent, false);
}

// Up to k neighbours per quadrant around each node under the x and kd norms. Other norms fall back
// to plain k nearest.
int KSedgegen_x_quadrant_k_nearest(int ncount, int k, datagroup *dat, const double *weights, int wantlist,
                                   int *ecount, int **elist, int silent)
{
    return x_k_nearest_work(ncount, k, dat, weights, wantlist, ecount, elist, silent, true);
}

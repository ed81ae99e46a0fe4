// The k-nearest and quadrant k-nearest edge sets of all nodes, by x-sorted or full scans.

#include <cstdio>

#include "solver/core/util/allocator.h"
#include "solver/tours/intptr_pool.h"
#include "solver/tours/junk/junk.h"
#include "solver/tours/xnear/xnear.h"

namespace {

// Weights below this are refused: the scans' lower bounds assume none is negative.
constexpr double KS_XNEAR_WEIGHT_TOLERANCE = -1e-8;

// Adds edge (i, j) under its smaller end unless it is there already. Returns 0, or 1 when no
// list item can be had.
int xnear_list_add(intptr **lists, int i, int j, ptr_pool *pool, int *count)
{
    const int lo = (i < j) ? i : j;
    const int hi = (i < j) ? j : i;
    for (const intptr *ip = lists[lo]; ip != nullptr; ip = ip->next)
        if (ip->value == hi) return 0;
    if (pool->freelist == nullptr && intptr_pool_grow(1, pool)) {
        fprintf(stderr, "ptr list add failed\n");
        return 1;
    }
    intptr *item = static_cast<intptr *>(pool->freelist);
    pool->freelist = item->next;
    item->value = hi;
    item->next = lists[lo];
    lists[lo] = item;
    (*count)++;
    return 0;
}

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
    if (wantlist) {
        *ecount = 0;
        *elist = nullptr;
    }
    KSutil_dat_norm_code(dat, &norm);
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
    if (quadrant && use_xnear) per_node = ((norm & KS_NORM_SIZE_BITS) == KS_NORM_SIZE_3D) ? 8 * k : 4 * k;
    if (use_xnear) {
        if (KSedgegen_xnear_build(ncount, dat, weights, &xn)) {
            fprintf(stderr, "build_nodes failed\n");
            rc = 1;
            goto CLEANUP;
        }
        built = true;
    } else if (quadrant) {
        printf("NOTE: Cannot run quadrant nearest with a JUNK norm.\n");
        printf("      Running nearest instead.\n");
        fflush(stdout);
    }

    nbrs = static_cast<int *>(KSutil_alloc_bytes((per_node > 0 ? per_node : 1) * sizeof(int)));
    lists = static_cast<intptr **>(KSutil_alloc_bytes((ncount > 0 ? ncount : 1) * sizeof(intptr *)));
    if (nbrs == nullptr || lists == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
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
        for (int j = 0; j < per_node; j++) {
            if (nbrs[j] == -1) continue;
            rc = xnear_list_add(lists, i, nbrs[j], &pool, &count);
            if (rc) {
                fprintf(stderr, "put_in_table failed\n");
                goto CLEANUP;
            }
        }
        if (!silent && i % 1000 == 999) {
            printf(".");
            fflush(stdout);
        }
    }
    if (!silent) {
        printf(" %d edges\n", count);
        fflush(stdout);
    }

    if (wantlist) {
        int *out = static_cast<int *>(KSutil_alloc_bytes((count > 0 ? 2 * static_cast<size_t>(count) : 1) * sizeof(int)));
        if (out == nullptr) {
            rc = 1;
            goto CLEANUP;
        }
        int e = 0;
        for (int i = 0; i < ncount; i++) {
            for (const intptr *ip = lists[i]; ip != nullptr; ip = ip->next) {
                out[2 * e] = i;
                out[2 * e + 1] = ip->value;
                e++;
            }
        }
        *elist = out;
        *ecount = count;
    }

CLEANUP:
    if (lists != nullptr) {
        for (int i = 0; i < ncount; i++) {
            while (lists[i] != nullptr) {
                intptr *item = lists[i];
                lists[i] = item->next;
                item->next = static_cast<intptr *>(pool.freelist);
                pool.freelist = item;
            }
        }
    }
    {
        int total, nfree;
        const int left = intptr_pool_count_outstanding(&pool, &total, &nfree);
        if (left != 0) fprintf(stderr, "WARNING: %d outstanding intptrs in kdnear\n", left);
    }
    KSutil_ptr_pool_drop(&pool);
    if (lists != nullptr) KSutil_free_bytes(lists);
    if (nbrs != nullptr) KSutil_free_bytes(nbrs);
    if (built) KSedgegen_xnear_release(&xn);
    return rc;
}

}  // namespace

int KSedgegen_x_k_nearest(int ncount, int k, datagroup *dat, const double *weights, int wantlist, int *ecount,
                          int **elist, int silent)
{
    return x_k_nearest_work(ncount, k, dat, weights, wantlist, ecount, elist, silent, false);
}

int KSedgegen_x_quadrant_k_nearest(int ncount, int k, datagroup *dat, const double *weights, int wantlist,
                                   int *ecount, int **elist, int silent)
{
    return x_k_nearest_work(ncount, k, dat, weights, wantlist, ecount, elist, silent, true);
}

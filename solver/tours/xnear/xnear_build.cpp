// Building and releasing the x-sorted copy of the points.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/sort.h"
#include "solver/tours/xnear/xnear.h"

namespace {

// Orders node_at by the keys of its nodes (the engine's middle-pivot quicksort; equal keys
// end in the order it leaves them).
void xnear_sort_by_x(int *node_at, const double *keys, int ncount)
{
    KSutil_sort_perm_by_double(node_at, keys, ncount);
}

// The coordinate array of the nodes in position order, or null when memory runs out.
double *gather(const double *values, const int *node_at, int ncount)
{
    // Asks for at least one slot, so an empty point set still gets an array and null means only
    // that memory ran out.
    double *out = static_cast<double *>(KSutil_alloc_bytes((ncount > 0 ? ncount : 1) * sizeof(double)));
    if (out == nullptr) return nullptr;
    for (int i = 0; i < ncount; i++) out[i] = values[node_at[i]];
    return out;
}

}  // namespace

int KSedgegen_xnear_build(int ncount, datagroup *dat, const double *weights, KSxnear *xn)
{
    int rc = 0;
    int norm = 0;
    double *keys = nullptr;
    bool sorted = true;
    // At least one slot, for the same reason as in gather.
    const size_t slots = ncount > 0 ? ncount : 1;

    // The pointers are nulled first so that a release after a failure frees only what this build
    // allocated.
    xn->sorted_weights = nullptr;
    xn->node_at = nullptr;
    xn->position_of = nullptr;
    KSutil_datagroup_setup(&xn->sorted_dat);
    KSutil_dat_norm_code(dat, &norm);
    // The copy takes the input's norm; when it cannot be installed, nothing else is allocated.
    if (KSutil_dat_choose_norm(&xn->sorted_dat, norm)) {
        rc = 1;
        goto CLEANUP;
    }

    xn->node_at = static_cast<int *>(KSutil_alloc_bytes(slots * sizeof(int)));
    xn->position_of = static_cast<int *>(KSutil_alloc_bytes(slots * sizeof(int)));
    keys = static_cast<double *>(KSutil_alloc_bytes(slots * sizeof(double)));
    if (xn->node_at == nullptr || xn->position_of == nullptr || keys == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < ncount; i++) {
        xn->node_at[i] = i;
        keys[i] = KSutil_x_key(norm, dat->x[i]);
        // Ties count as ascending, so input already in key order (keys 1, 1, 2, for example) skips
        // the sort and keeps node order.
        if (i > 0 && keys[i] < keys[i - 1]) sorted = false;
    }
    if (!sorted) xnear_sort_by_x(xn->node_at, keys, ncount);
    // position_of becomes the inverse of node_at, so a node's position is found without a search.
    for (int i = 0; i < ncount; i++) xn->position_of[xn->node_at[i]] = i;

    xn->sorted_dat.x = gather(dat->x, xn->node_at, ncount);
    // A failed gather only sets rc; later gathers still run, and the cleanup release frees
    // whatever was made.
    if (xn->sorted_dat.x == nullptr) rc = 1;
    if (dat->y != nullptr) {
        xn->sorted_dat.y = gather(dat->y, xn->node_at, ncount);
        if (xn->sorted_dat.y == nullptr) rc = 1;
    }
    if (dat->z != nullptr) {
        xn->sorted_dat.z = gather(dat->z, xn->node_at, ncount);
        if (xn->sorted_dat.z == nullptr) rc = 1;
    }
    if (weights != nullptr) {
        xn->sorted_weights = gather(weights, xn->node_at, ncount);
        if (xn->sorted_weights == nullptr) rc = 1;
    }

CLEANUP:
    if (keys != nullptr) KSutil_free_bytes(keys);
    // Only keys are freed on success; on any failure the whole record is released, so the caller
    // holds nothing.
    if (rc) KSedgegen_xnear_release(xn);
    return rc;
}

void KSedgegen_xnear_release(KSxnear *xn)
{
    if (xn->node_at != nullptr) KSutil_free_bytes(xn->node_at);
    if (xn->position_of != nullptr) KSutil_free_bytes(xn->position_of);
    if (xn->sorted_weights != nullptr) KSutil_free_bytes(xn->sorted_weights);
    // The pointers are nulled so that a later release or a new build does not free them twice.
    xn->node_at = nullptr;
    xn->position_of = nullptr;
    xn->sorted_weights = nullptr;
    KSutil_datagroup_release(&xn->sorted_dat);
}

// Nearest-neighbour, greedy and Quick-Boruvka tours with KSxnear's nearest-unmarked search.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/tours/junk/candidate_tours.h"
#include "solver/tours/xnear/xnear.h"

namespace {

// Wraps KSxnear so its address can travel through candidate_tour_kind's void pointer.
struct xnear_context {
    KSxnear xn;
};

// Adapter matching the callback signature; ctx must point to an xnear_context whose xn has been
// built.
int sorted_nearest_unmarked(void *ctx, int ncount, int p, const char *marks)
{
    return x_nearest_unmarked(&static_cast<xnear_context *>(ctx)->xn, ncount, p, marks);
}

// Only the kd-tree and x norms have the coordinates that the x scans bound lengths with.
bool x_norm_refused(datagroup *dat)
{
    int norm = 0;
    KSutil_dat_norm_code(dat, &norm);
    if ((norm & KS_NORM_BITS) == KS_KD_NORM || (norm & KS_NORM_BITS) == KS_X_NORM) return false;
    fprintf(stderr, "Cannot run x_nearest with norm %d\n", norm);
    return true;
}

enum class candidate_tour { greedy, qboruvka };

int x_candidate_tour(candidate_tour which, int ncount, datagroup *dat, int *outcycle, double *val, int ecount,
                     const int *elist, int silent)
{
    int rc = 0;
    xnear_context ctx;
    // kind bundles the callback, its context and the out-of-memory message. ctx.xn is built below
    // before kind is handed on, so the callback only sees a built structure.
    const candidate_tour_kind kind = {sorted_nearest_unmarked, &ctx, "Out of memory in KSedgegen_x_greedy_tour\n"};

    *val = 0.0;
    if (!silent) {
        printf(which == candidate_tour::greedy ? "Grow a greedy tour \n" : "Grow a Quick-Boruvka tour \n");
        fflush(stdout);
    }
    // The closing step needs two path ends.
    if (ncount < 2) {
        fprintf(stderr, "Cannot find tour in an %d node graph\n", ncount);
        return 1;
    }
    if (x_norm_refused(dat)) return 1;
    // Built without weights, so the nearest-unmarked search ranks by plain edge lengths.
    if (KSedgegen_xnear_build(ncount, dat, nullptr, &ctx.xn)) {
        fprintf(stderr, "Unable to build KSxnear\n");
        return 1;
    }
    if (which == candidate_tour::greedy) {
        rc = candidate_greedy_tour(&kind, ncount, dat, outcycle, val, ecount, elist, silent);
    } else {
        rc = candidate_qboruvka_tour(&kind, ncount, dat, outcycle, val, ecount, elist);
    }
    // Released whether or not the tour builder succeeded.
    KSedgegen_xnear_release(&ctx.xn);
    return rc;
}

}  // namespace

// Walks from start: it marks the current node, steps to its nearest unmarked node and adds that
// length. After ncount-1 steps it closes back to start; with ncount 4 that is three steps and one
// closing edge. outcycle may be null to get only the length, and *val is set only on success.
int KSedgegen_x_nearest_neighbor_tour(int ncount, int start, datagroup *dat, int *outcycle, double *val)
{
    int rc = 0;
    KSxnear xn;
    char *marks = nullptr;
    double len = 0.0;
    int current = start;

    *val = 0.0;
    // At least three nodes are required here, while the candidate tours accept two.
    if (ncount <= 2) {
        fprintf(stderr, "Cannot find tour in an %d node graph\n", ncount);
        return 1;
    }
    if (x_norm_refused(dat)) return 1;
    if (KSedgegen_xnear_build(ncount, dat, nullptr, &xn)) {
        fprintf(stderr, "Unable to build KSxnear\n");
        return 1;
    }
    marks = static_cast<char *>(KSutil_alloc_bytes(ncount * sizeof(char)));
    if (marks == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    // All nodes start unmarked, and a node is marked only once it becomes current.
    for (int i = 0; i < ncount; i++) marks[i] = 0;
    if (outcycle != nullptr) outcycle[0] = start;
    for (int i = 1; i < ncount; i++) {
        marks[current] = 1;
        const int next = x_nearest_unmarked(&xn, ncount, current, marks);
        if (outcycle != nullptr) outcycle[i] = next;
        len += KSutil_dat_edgelen(current, next, dat);
        current = next;
    }
    len += KSutil_dat_edgelen(current, start, dat);
    *val = len;

CLEANUP:
    if (marks != nullptr) KSutil_free_bytes(marks);
    // xn is released on every path past a successful build, including a failed marks allocation.
    KSedgegen_xnear_release(&xn);
    return rc;
}

int KSedgegen_x_greedy_tour(int ncount, datagroup *dat, int *outcycle, double *val, int ecount, const int *elist,
                            int silent)
{
    return x_candidate_tour(candidate_tour::greedy, ncount, dat, outcycle, val, ecount, elist, silent);
}

int KSedgegen_x_qboruvka_tour(int ncount, datagroup *dat, int *outcycle, double *val, int ecount,
                              const int *elist, int silent)
{
    return x_candidate_tour(candidate_tour::qboruvka, ncount, dat, outcycle, val, ecount, elist, silent);
}

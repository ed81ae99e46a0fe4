// The norm-class routines of edge generation: the shared kd-tree, nearest and quadrant-nearest
// edge lists, nearest-neighbour and random tours.

#include <cstdarg>
#include <cstdio>

#include "solver/base/util/stopwatch.h"
#include "solver/edgegen/edgegen_work.h"
#include "solver/tours/junk/junk.h"
#include "solver/tours/kdtree/kdtour.h"
#include "solver/tours/xnear/xnear.h"

namespace {

// The x-sorted and full-scan searches refuse a k above the other nodes' count, where the
// kd-tree pads and succeeds: they are asked for no more than there are.
int capped_k(const edgegen_work *w, int k)
{
    // Example: with 5 nodes, a request for k = 10 becomes 4, the other nodes' count, while k = 3
    // stays 3.
    return k < w->ncount - 1 ? k : w->ncount - 1;
}

}  // namespace

void edgegen_report(const edgegen_work *w, const char *fmt, ...)
{
    // Silent calls return before the arguments are touched. Otherwise the formatted line is
    // flushed at once, so it appears before any later output.
    if (w->silent) return;
    va_list args;
    va_start(args, fmt);
    vprintf(fmt, args);
    va_end(args);
    fflush(stdout);
}

edgegen_norm_class edgegen_class_of(int norm)
{
    // Only the bits under KS_NORM_BITS decide the class, so norm codes that differ in other bits
    // fall in the same class. A code matching neither value falls to the junk class.
    if ((norm & KS_NORM_BITS) == KS_KD_NORM) return EDGEGEN_KD;
    if ((norm & KS_NORM_BITS) == KS_X_NORM) return EDGEGEN_X;
    return EDGEGEN_JUNK;
}

int call_kdtree_build(edgegen_work *w)
{
    // Only kd-tree norms get a shared tree. For the other classes kt stays unbuilt, kt_built stays
    // 0 and the call succeeds.
    if (w->norm_class != EDGEGEN_KD) return 0;
    const double start = KSutil_now_seconds();
    if (KSkdtree_build(&w->kt, w->ncount, w->dat, w->weights, w->rstate)) {
        fprintf(stderr, "KSkdtree_build failed\n");
        return 1;
    }
    // This is set only after a successful build, so the nearest and tour routines below pass
    // &w->kt only when it holds a real tree.
    w->kt_built = 1;
    if (!w->silent) {
        printf("Built KSkdtree: %.2f (seconds)\n", KSutil_now_seconds() - start);
        fflush(stdout);
    }
    return 0;
}

int work_nearest(edgegen_work *w, int k, const double *weights, bool tree, int *ecount, int **elist)
{
    *ecount = 0;
    *elist = nullptr;
    switch (w->norm_class) {
    case EDGEGEN_KD:
        // When tree is false or no tree was built, a null tree is passed and the kd-tree routine
        // works without the shared one. Passing weights other than w->weights is consistent only
        // in that case, since the shared tree holds the caller's weights.
        if (KSkdtree_k_nearest(tree && w->kt_built ? &w->kt : nullptr, w->ncount, k, w->dat, weights, 1, ecount,
                               elist, w->silent, w->rstate)) {
            fprintf(stderr, "KSkdtree_k_nearest failed\n");
            return 1;
        }
        return 0;
    case EDGEGEN_X:
        // The x-sorted search cannot pad, so k is capped to ncount - 1 first.
        if (KSedgegen_x_k_nearest(w->ncount, capped_k(w, k), w->dat, weights, 1, ecount, elist, w->silent)) {
            fprintf(stderr, "KSedgegen_x_k_nearest failed\n");
            return 1;
        }
        return 0;
    default:
        // Other norms are served by the same x-sorted search, also with a capped k.
        if (KSedgegen_x_k_nearest(w->ncount, capped_k(w, k), w->dat, weights, 1, ecount, elist, w->silent)) {
            fprintf(stderr, "KSedgegen_junk_k_nearest failed\n");
            return 1;
        }
        return 0;
    }
}

int work_quadnearest(edgegen_work *w, int k, int *ecount, int **elist)
{
    *ecount = 0;
    *elist = nullptr;
    switch (w->norm_class) {
    case EDGEGEN_KD:
        // Unlike work_nearest, this always uses w->weights, which matches the shared tree, so the
        // tree is used whenever it was built.
        if (KSkdtree_quadrant_k_nearest(w->kt_built ? &w->kt : nullptr, w->ncount, k, w->dat, w->weights, 1, ecount,
                                        elist, w->silent, w->rstate)) {
            fprintf(stderr, "KSkdtree_quadrant_k_nearest failed\n");
            return 1;
        }
        return 0;
    case EDGEGEN_X:
        if (KSedgegen_x_quadrant_k_nearest(w->ncount, k, w->dat, w->weights, 1, ecount, elist, w->silent)) {
            fprintf(stderr, "KSedgegen_x_quadrant_k_nearest failed\n");
            return 1;
        }
        return 0;
    default:
        // No quadrant search exists for this class, so twice k plain neighbours stand in for it.
        // For example, k = 3 asks for 6, which becomes 4 when there are only 5 nodes.
        if (!w->silent) {
            printf("Cannot run quadrant nearest with JUNK norms\n");
            printf("Trying %d-nearest instead\n", 2 * k);
            fflush(stdout);
        }
        if (KSedgegen_x_k_nearest(w->ncount, capped_k(w, 2 * k), w->dat, w->weights, 1, ecount, elist,
                                  w->silent)) {
            fprintf(stderr, "KSedgegen_junk_k_nearest failed\n");
            return 1;
        }
        return 0;
    }
}

KSkdtree *edgegen_tour_tree(edgegen_work *w)
{
    // A tree built with node weights would answer weighted distances.
    return w->kt_built && w->weights == nullptr ? &w->kt : nullptr;
}

int work_nearest_tour(edgegen_work *w, int start, int *tour, double *len)
{
    switch (w->norm_class) {
    case EDGEGEN_KD:
        // The tree passed is null when node weights were given, so the tour routine then searches
        // without the weighted tree.
        if (KSkdtree_nearest_neighbor_tour(edgegen_tour_tree(w), w->ncount, start, w->dat, tour, len, w->rstate)) {
            fprintf(stderr, "KSkdtree_nearest_neighbor_tour failed\n");
            return 1;
        }
        return 0;
    case EDGEGEN_X:
        if (KSedgegen_x_nearest_neighbor_tour(w->ncount, start, w->dat, tour, len)) {
            fprintf(stderr, "KSedgegen_x_nearest_neighbor_tour failed\n");
            return 1;
        }
        return 0;
    default:
        if (KSedgegen_junk_nearest_neighbor_tour(w->ncount, start, w->dat, tour, len, w->silent)) {
            fprintf(stderr, "KSedgegen_junk_nearest_neighbor_tour failed\n");
            return 1;
        }
        return 0;
    }
}

void edgegen_random_tour(edgegen_work *w, int *tour, double *len)
{
    const int n = w->ncount;
    for (int j = 0; j < n; j++) tour[j] = j;
    // This is a Fisher-Yates shuffle. Each step swaps the last of the first c slots with a slot
    // drawn from 0..c-1, with every draw taken from w->rstate.
    for (int c = n; c >= 2; c--) {
        const int r = KSutil_rand_next(w->rstate) % c;
        const int tmp = tour[c - 1];
        tour[c - 1] = tour[r];
        tour[r] = tmp;
    }
    // The closing edge from the last node back to the first is counted first. With n = 0 the
    // length is 0 and tour is never read.
    double sum = n > 0 ? KSutil_dat_edgelen(tour[n - 1], tour[0], w->dat) : 0.0;
    for (int j = 1; j < n; j++) sum += KSutil_dat_edgelen(tour[j - 1], tour[j], w->dat);
    *len = sum;
}

// Nearest-neighbour tour and nearest-neighbour 2-matching over the kd-tree.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/stopwatch.h"
#include "solver/tours/kdtree/kdtour.h"

namespace {

// The caller's tree, or a temporary one in local; null after "Unable to build KSkdtree\n".
KSkdtree *tree_for_run(KSkdtree *kt, KSkdtree *local, int ncount, datagroup *dat, random_state *rstate)
{
    // The caller's tree is used as given; only without one is a local tree built.
    if (kt != nullptr) return kt;
    if (KSkdtree_build(local, ncount, dat, nullptr, rstate)) {
        fprintf(stderr, "Unable to build KSkdtree\n");
        return nullptr;
    }
    return local;
}

void end_run(KSkdtree *kt, KSkdtree *t, int ncount)
{
    if (t == nullptr) return;
    // Tells the two cases apart by pointer: the caller's tree gets its removals undone, the local
    // one is released.
    if (t == kt) {
        KSkdtree_restore_all(kt, ncount);
    } else {
        KSkdtree_release(t);
    }
}

}  // namespace

int KSkdtree_nearest_neighbor_tour(KSkdtree *kt, int ncount, int start, datagroup *dat, int *outcycle,
                                   double *val, random_state *rstate)
{
    *val = 0.0;
    if (ncount < 3) {
        fprintf(stderr, "Cannot find tour in an %d node graph\n", ncount);
        return 1;
    }
    KSkdtree local;
    KSkdtree *t = tree_for_run(kt, &local, ncount, dat, rstate);
    if (t == nullptr) return 1;

    double len = 0.0;
    // Each step removes the current point before querying, so a visited point is never found
    // again. After ncount - 1 steps every point is in outcycle.
    int current = start;
    if (outcycle != nullptr) outcycle[0] = start;
    for (int i = 1; i < ncount; i++) {
        KSkdtree_remove_point(t, current);
        const int next = KSkdtree_node_nearest(t, current, dat, nullptr);
        len += KSutil_dat_edgelen(current, next, dat);
        if (outcycle != nullptr) outcycle[i] = next;
        current = next;
    }
    // Adds the closing edge back to start; for 3 points the length is the sum of the three edges.
    len += KSutil_dat_edgelen(current, start, dat);
    *val = len;
    end_run(kt, t, ncount);
    return 0;
}

int KSkdtree_nearest_neighbor_2match(KSkdtree *kt, int ncount, int start, datagroup *dat, int *outmatch,
                                     double *val, random_state *rstate)
{
    int rc = 0;
    int ecount = 0;
    int cycles = 0;
    double len = 0.0;
    const double started = KSutil_now_seconds();
    char *covered = nullptr;
    KSkdtree local;
    KSkdtree *t = nullptr;

    *val = 0.0;
    if (ncount < 3) {
        fprintf(stderr, "Cannot find 2-matching in an %d node graph\n", ncount);
        return 1;
    }
    // Returns without cleanup because nothing is allocated yet and a failed build leaves nothing
    // to release.
    t = tree_for_run(kt, &local, ncount, dat, rstate);
    if (t == nullptr) return 1;
    covered = static_cast<char *>(KSutil_alloc_bytes(ncount * sizeof(char)));
    if (covered == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < ncount; i++) covered[i] = 0;
    printf("Grow nearest neighbor 2-matching from node %d\n", start);
    fflush(stdout);

    {
        auto add_edge = [&](int a, int b) {
            if (outmatch != nullptr) {
                outmatch[2 * ecount] = a;
                outmatch[2 * ecount + 1] = b;
            }
            ecount++;
            len += KSutil_dat_edgelen(a, b, dat);
        };
        // h takes one more edge, to its nearest point still in the tree.
        auto step = [&](int h) {
            // Each step marks one point covered and adds one edge, so ecount equals the number of
            // covered points.
            covered[h] = 1;
            KSkdtree_remove_point(t, h);
            const int next = KSkdtree_node_nearest(t, h, dat, nullptr);
            add_edge(h, next);
            return next;
        };

        int from = start;
        while (ecount < ncount) {
            int c = -1;
            for (int i = 0; i < ncount && c == -1; i++) {
                // Scans cyclically from the previous cycle's start for the first uncovered point.
                const int v = (from + i) % ncount;
                if (!covered[v]) c = v;
            }
            if (c == -1) {
                fprintf(stderr, "ERROR in near-2match\n");
                rc = 1;
                goto CLEANUP;
            }
            // Two steps come before c is restored, so every cycle has at least three points.
            const int e = step(c);
            int h = step(e);
            // c goes back so that the path may close at it.
            KSkdtree_restore_point(t, c);
            while (h != c && ecount < ncount - 3) h = step(h);
            // c is covered and must not be found by later walks.
            KSkdtree_remove_point(t, c);
            if (h != c) {
                // Too few points are left for another cycle: this one takes them all.
                while (ecount < ncount - 1) h = step(h);
                add_edge(h, c);
            }
            cycles++;
            from = c;
        }
    }

    printf("%d cycles in 2-matching\n", cycles);
    printf("Running time for Nearest Neighbor 2-match: %.2f\n", KSutil_now_seconds() - started);
    fflush(stdout);
    *val = len;

CLEANUP:
    if (covered != nullptr) KSutil_free_bytes(covered);
    // Runs even after a failure, so the caller's tree never keeps removed points.
    end_run(kt, t, ncount);
    return rc;
}

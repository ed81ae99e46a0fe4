// Minimum spanning tree by Prim's method over the kd-tree.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/dheap.h"
#include "solver/tours/kdtree/kdtour.h"
#include "solver/tours/kdtree/kdtree_search.h"

namespace {

// Records e's nearest point outside the spanning tree (which has left the kd-tree) and keys e
// by its distance.
void refresh_outside(KSkdtree *t, datagroup *dat, const double *wcoord, dheap *h, int *nbr, int e)
{
    // Spanning-tree points have left the kd-tree, so the nearest active point is e's nearest point
    // outside the spanning tree. With weights, kdtree_dist includes them.
    nbr[e] = KSkdtree_node_nearest(t, e, dat, wcoord);
    h->key[e] = kdtree_dist(e, nbr[e], dat, wcoord);
}

}  // namespace

// Prim's method with one heap entry per tree point, keyed by its distance to its nearest outside
// point. Each round pops the minimum, queries stale entries again, joins the neighbour, and then
// queries both the new point and e.
int KSkdtree_prim_spanningtree(KSkdtree *kt, int ncount, datagroup *dat, const double *wcoord, int *outtree,
                               double *val, random_state *rstate)
{
    int rc = 0;
    double len = 0.0;
    KSkdtree local;
    KSkdtree *t = kt;
    char *intree = nullptr;
    int *nbr = nullptr;
    dheap h;

    h.key = nullptr;
    h.entry = nullptr;
    h.loc = nullptr;
    *val = 0.0;
    if (wcoord != nullptr) {
        for (int i = 0; i < ncount; i++) {
            // Weights slightly below zero, down to the tolerance, are still accepted.
            if (wcoord[i] < KS_KDTREE_WEIGHT_TOLERANCE) {
                fprintf(stderr, "Cannot build with negative node weights\n");
                return 1;
            }
        }
    }
    if (ncount < 1) {
        fprintf(stderr, "Cannot find spanning tree in an %d node graph\n", ncount);
        return 1;
    }
    if (t == nullptr) {
        if (KSkdtree_build(&local, ncount, dat, wcoord, rstate)) {
            fprintf(stderr, "Unable to build KSkdtree\n");
            return 1;
        }
        t = &local;
    }
    intree = static_cast<char *>(KSutil_alloc_bytes(ncount * sizeof(char)));
    nbr = static_cast<int *>(KSutil_alloc_bytes(ncount * sizeof(int)));
    if (intree == nullptr || nbr == nullptr || KSutil_dheap_create(&h, ncount)) {
        rc = 1;
        goto CLEANUP;
    }
    printf("Find minimum weight spanning tree\n");
    fflush(stdout);
    for (int i = 0; i < ncount; i++) intree[i] = 0;

    // The tree grows from point 0.
    intree[0] = 1;
    KSkdtree_remove_point(t, 0);
    refresh_outside(t, dat, wcoord, &h, nbr, 0);
    KSutil_dheap_insert(&h, 0);
    for (int joined = 1; joined < ncount; joined++) {
        // Prints a dot at joined 1, 10001, 20001 and so on.
        if (joined % 10000 == 1) {
            printf(".");
            fflush(stdout);
        }
        int e = KSutil_dheap_pop_min(&h);
        // Keys are lazy: a neighbour that joined meanwhile sends e back with a fresh one.
        while (intree[nbr[e]]) {
            refresh_outside(t, dat, wcoord, &h, nbr, e);
            KSutil_dheap_insert(&h, e);
            e = KSutil_dheap_pop_min(&h);
        }
        const int v = nbr[e];
        // Adds the key that refresh_outside last stored for e.
        len += h.key[e];
        if (outtree != nullptr) {
            // Edge joined - 1 fills one of the n - 1 slots.
            outtree[2 * (joined - 1)] = e;
            outtree[2 * (joined - 1) + 1] = v;
        }
        intree[v] = 1;
        KSkdtree_remove_point(t, v);
        refresh_outside(t, dat, wcoord, &h, nbr, v);
        KSutil_dheap_insert(&h, v);
        // e's neighbour v has just joined, so e needs a new one.
        refresh_outside(t, dat, wcoord, &h, nbr, e);
        KSutil_dheap_insert(&h, e);
    }

    printf("\nLength of Spanning Tree: %.2f\n", len);
    if (wcoord != nullptr) {
        double wsum = 0.0;
        for (int i = 0; i < ncount; i++) wsum += wcoord[i];
        // Prints the tree length minus twice the sum of the weights.
        printf("TSP BOUND: %.2f\n", len - 2.0 * wsum);
    }
    *val = len;

CLEANUP:
    KSutil_dheap_destroy(&h);
    if (intree != nullptr) KSutil_free_bytes(intree);
    if (nbr != nullptr) KSutil_free_bytes(nbr);
    // The local tree is released; the caller's tree has every removed point put back.
    if (t == &local) {
        KSkdtree_release(&local);
    } else {
        KSkdtree_restore_all(kt, ncount);
    }
    return rc;
}

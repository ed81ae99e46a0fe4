// The greedy-edge tour over the kd-tree.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/dheap.h"
#include "solver/tours/kdtree/kdtour.h"
#include "solver/tours/kdtree/kdtour_fragments.h"

namespace {

// Stores a's nearest feasible neighbour and its distance as a's key; false when it has none.
bool greedy_refresh_nearest(kdtour_fragments *f, dheap *h, int *nbr, int a)
{
    // When there is no feasible neighbour, nbr[a] becomes a itself and a's key is left unchanged.
    const int c = kdtour_nearest_feasible(f, a);
    nbr[a] = c;
    if (c == a) return false;
    h->key[a] = KSutil_dat_edgelen(a, c, f->dat);
    return true;
}

}  // namespace

// A heap keys each point by its distance to its nearest feasible neighbour. When a popped point's
// stored neighbour has gone stale, the point is queried again and reinserted instead of taking an
// edge. After an edge only a is queried again; c keeps whatever heap entry it has and is checked
// when that entry is popped.
int KSkdtree_greedy_tour(KSkdtree *kt, int ncount, datagroup *dat, int *outcycle, double *val, int silent,
                         random_state *rstate)
{
    int rc = 0;
    kdtour_fragments f;
    dheap h;
    int *nbr = nullptr;

    // CLEANUP destroys h unconditionally, so its arrays are nulled before any jump there.
    h.key = nullptr;
    h.entry = nullptr;
    h.loc = nullptr;
    *val = 0.0;
    if (!silent) {
        printf("Grow a greedy tour \n");
        fflush(stdout);
    }
    rc = kdtour_fragments_init(&f, kt, ncount, dat, rstate);
    if (rc) goto CLEANUP;
    nbr = static_cast<int *>(KSutil_alloc_bytes(ncount * sizeof(int)));
    if (nbr == nullptr || KSutil_dheap_create(&h, ncount)) {
        rc = 1;
        goto CLEANUP;
    }

    // Points without a feasible neighbour never enter the heap.
    for (int i = 0; i < ncount; i++)
        if (greedy_refresh_nearest(&f, &h, nbr, i)) KSutil_dheap_insert(&h, i);

    while (f.ecount < ncount - 1) {
        const int a = KSutil_dheap_pop_min(&h);
        if (a == -1) break;  // nothing left to join: reported when closing
        // Skips a stale entry of a point that reached degree 2 through other points' edges.
        if (f.degree[a] == 2) continue;
        const int c = nbr[a];
        if (!kdtour_feasible(&f, a, c)) {
            if (greedy_refresh_nearest(&f, &h, nbr, a)) KSutil_dheap_insert(&h, a);
            continue;
        }
        kdtour_add_edge(&f, a, c);
        // A point at degree 1 still needs one more edge, so it goes back into the heap with a
        // fresh key.
        if (f.degree[a] == 1 && greedy_refresh_nearest(&f, &h, nbr, a)) KSutil_dheap_insert(&h, a);
        if (!silent) kdtour_progress_dot(f.ecount);
    }

    rc = kdtour_fragments_close(&f, ncount, outcycle, "greedy");
    if (rc) goto CLEANUP;
    if (!silent) {
        if (ncount > 9999) printf("\n");
        printf("Length of Greedy Tour: %.2f\n", f.len);
        fflush(stdout);
    }
    *val = f.len;

CLEANUP:
    KSutil_dheap_destroy(&h);
    if (nbr != nullptr) KSutil_free_bytes(nbr);
    kdtour_fragments_free(&f, kt, ncount);
    return rc;
}

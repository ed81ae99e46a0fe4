// The Boruvka and Quick-Boruvka tours over the kd-tree.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/sort.h"
#include "solver/tours/kdtree/kdtour.h"
#include "solver/tours/kdtree/kdtour_fragments.h"

// Each round drops degree-2 points from the candidates and queries every remaining candidate's
// nearest feasible neighbour against the tree as it stood when the round began. It then sorts the
// offers by length and takes those that are still feasible, shortest first. Candidates whose offer
// went stale, and those that only reached degree 1, are carried into the next round.
int KSkdtree_boruvka_tour(KSkdtree *kt, int ncount, datagroup *dat, int *outcycle, double *val,
                          random_state *rstate)
{
    int rc = 0;
    int rounds = 0;
    int ccount = ncount;
    kdtour_fragments f;
    int *nbr = nullptr;
    int *dist = nullptr;
    int *cand = nullptr;
    int *next = nullptr;

    *val = 0.0;
    printf("Grow a Boruvka tour \n");
    fflush(stdout);
    rc = kdtour_fragments_init(&f, kt, ncount, dat, rstate);
    if (rc) goto CLEANUP;
    nbr = static_cast<int *>(KSutil_alloc_bytes(ncount * sizeof(int)));
    dist = static_cast<int *>(KSutil_alloc_bytes(ncount * sizeof(int)));
    cand = static_cast<int *>(KSutil_alloc_bytes(ncount * sizeof(int)));
    next = static_cast<int *>(KSutil_alloc_bytes(ncount * sizeof(int)));
    if (nbr == nullptr || dist == nullptr || cand == nullptr || next == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    // At the start every point is a candidate.
    for (int i = 0; i < ncount; i++) cand[i] = i;

    while (f.ecount < ncount - 1) {
        rounds++;
        for (int i = 0; i < ccount;) {
            if (f.degree[cand[i]] == 2) {
                // Swap-with-last removal breaks the order, which does not matter because the list
                // is sorted right after.
                cand[i] = cand[--ccount];
            } else {
                i++;
            }
        }
        for (int i = 0; i < ccount; i++) {
            const int t = cand[i];
            nbr[t] = kdtour_nearest_feasible(&f, t);
            dist[t] = KSutil_dat_edgelen(t, nbr[t], dat);
        }
        // Sorts cand by dist, so shorter offers are tried first.
        KSutil_sort_perm_by_int(cand, dist, ccount);

        const int before = f.ecount;
        int ncand = 0;
        for (int i = 0; i < ccount && f.ecount < ncount - 1; i++) {
            const int t = cand[i];
            if (f.degree[t] == 2) continue;
            // Earlier edges in this round may have made the neighbour degree 2 or the other end of
            // t's fragment; t is queried again next round.
            if (!kdtour_feasible(&f, t, nbr[t])) {
                next[ncand++] = t;
                continue;
            }
            // A point that had no edge still needs a second one after this edge, so it stays a
            // candidate.
            if (f.degree[t] == 0) next[ncand++] = t;
            kdtour_add_edge(&f, t, nbr[t]);
            kdtour_progress_dot(f.ecount);
        }
        // Without this check, a round that adds nothing would repeat forever.
        if (f.ecount == before) break;  // no end could take an edge: reported when closing
        // Swapping the two buffers reuses them without any new allocation.
        int *swap = cand;
        cand = next;
        next = swap;
        ccount = ncand;
    }

    rc = kdtour_fragments_close(&f, ncount, outcycle, "Boruvka");
    if (rc) goto CLEANUP;
    // Ends the line of progress dots, which start only once 9999 edges exist.
    if (ncount > 9999) printf("\n");
    printf("Length of Boruvka Tour: %.0f  (%d Rounds)\n", f.len, rounds);
    *val = f.len;

CLEANUP:
    if (nbr != nullptr) KSutil_free_bytes(nbr);
    if (dist != nullptr) KSutil_free_bytes(dist);
    if (cand != nullptr) KSutil_free_bytes(cand);
    if (next != nullptr) KSutil_free_bytes(next);
    // Puts back every point removed from the caller's tree, or releases the local one.
    kdtour_fragments_free(&f, kt, ncount);
    return rc;
}

// Makes repeated passes in a fixed spatial order; each point below degree 2 takes its nearest
// feasible edge at once, so every query sees all earlier edges. Passes continue until n - 1 edges
// exist or a pass adds none.
int KSkdtree_qboruvka_tour(KSkdtree *kt, int ncount, datagroup *dat, int *outcycle, double *val,
                           random_state *rstate)
{
    int rc = 0;
    int norm = 0;
    kdtour_fragments f;
    int *order = nullptr;

    *val = 0.0;
    printf("Grow a Quick-Boruvka tour \n");
    fflush(stdout);
    rc = kdtour_fragments_init(&f, kt, ncount, dat, rstate);
    if (rc) goto CLEANUP;
    order = static_cast<int *>(KSutil_alloc_bytes(ncount * sizeof(int)));
    if (order == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    KSutil_dat_norm_code(dat, &norm);
    // Under a two-dimensional norm the curve order keeps consecutive points close; otherwise the
    // points are sorted by x.
    if ((norm & KS_NORM_SIZE_BITS) == KS_NORM_SIZE_2D) {
        double curve_len;
        if (space_fill_curve(ncount, dat, order, &curve_len)) {
            fprintf(stderr, "space_fill_curve failed\n");
            rc = 1;
            goto CLEANUP;
        }
    } else {
        for (int i = 0; i < ncount; i++) order[i] = i;
        KSutil_sort_perm_by_double(order, dat->x, ncount);
    }

    while (f.ecount < ncount - 1) {
        const int before = f.ecount;
        for (int i = 0; i < ncount && f.ecount < ncount - 1; i++) {
            const int c = order[i];
            if (f.degree[c] == 2) continue;
            // Degree-2 points are out of the tree, c's other end is removed for the query, and the
            // query never returns c, so g needs no feasibility check.
            const int g = kdtour_nearest_feasible(&f, c);
            // g equal to c means no feasible point remains.
            if (g == c) continue;
            kdtour_add_edge(&f, c, g);
            kdtour_progress_dot(f.ecount);
        }
        if (f.ecount == before) break;  // no end could take an edge: reported when closing
    }

    rc = kdtour_fragments_close(&f, ncount, outcycle, "Quick-Boruvka");
    if (rc) goto CLEANUP;
    if (ncount > 9999) printf("\n");
    printf("Length of Quick-Boruvka Tour: %.2f\n", f.len);
    *val = f.len;

CLEANUP:
    if (order != nullptr) KSutil_free_bytes(order);
    kdtour_fragments_free(&f, kt, ncount);
    return rc;
}

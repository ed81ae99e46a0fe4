// Generators from a fractional 2-matching: its edges, and nearest neighbours under node
// weights taken from its duals.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/stopwatch.h"
#include "solver/cuts/fractional_2match.h"
#include "solver/edgegen/edgegen_work.h"

namespace {

// The matching's edge set: quadrant 3-nearest edges and one nearest-neighbour tour from a
// random node, collected through a temporary table over the call's item pool, with lengths.
int f2match_initial_edgeset(edgegen_work *w, int *ecount, int **elist, int **elen)
{
    int rc = 0;
    int qcount = 0;
    int *qlist = nullptr;
    int *tour = nullptr;
    double len = 0.0;
    edge_table temp;
    // A null list makes edge_table_free at CLEANUP do nothing if the table was never set up.
    temp.lists_by_low = nullptr;

    *ecount = 0;
    *elist = nullptr;
    *elen = nullptr;
    // The temporary table draws from the main table's item pool. Its items go back there when it
    // is freed.
    if (edge_table_init(&temp, w->ncount, w->table->item_pool)) {
        fprintf(stderr, "Out of memory in f2match_initial_edgeset\n");
        rc = 1;
        goto CLEANUP;
    }
    if (work_quadnearest(w, 3, &qcount, &qlist)) {
        fprintf(stderr, "work_quadnearest failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // Edges that the nearest-neighbour tour shares with the quadrant edges are kept once, because
    // the table drops duplicates.
    if (put_list_in_table(qcount, qlist, &temp)) {
        fprintf(stderr, "put_list_in_table failed\n");
        rc = 1;
        goto CLEANUP;
    }
    tour = static_cast<int *>(KSutil_alloc_bytes(w->ncount * sizeof(int)));
    if (tour == nullptr) {
        fprintf(stderr, "Out of memory in f2match_initial_edgeset\n");
        rc = 1;
        goto CLEANUP;
    }
    // The tour starts from a random node in [0, ncount).
    if (work_nearest_tour(w, KSutil_rand_next(w->rstate) % w->ncount, tour, &len)) {
        fprintf(stderr, "work_nearest_tour failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (put_tour_in_table(w->ncount, tour, &temp)) {
        fprintf(stderr, "put_tour_in_table failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // The collected list holds each distinct edge once, as (smaller, larger) pairs, and leaves
    // temp empty.
    if (collect_table_edges(ecount, elist, &temp, w->ncount)) {
        fprintf(stderr, "collect_table_edges failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // elen[i] is the length of edge i of *elist, so the two arrays stay aligned for the matching
    // solver.
    if (collect_edge_lengths(*elist, *ecount, w->dat, elen)) {
        fprintf(stderr, "collect_edge_lengths failed\n");
        rc = 1;
        goto CLEANUP;
    }

CLEANUP:
    // Only the edge list is cleared on failure. On success the caller owns both *elist and *elen.
    if (rc) {
        if (*elist != nullptr) KSutil_free_bytes(*elist);
        *elist = nullptr;
        *ecount = 0;
    }
    // Runs on both paths. After a successful collect the table is already empty, so this only
    // frees its lists.
    edge_table_free(&temp, w->ncount);
    if (qlist != nullptr) KSutil_free_bytes(qlist);
    if (tour != nullptr) KSutil_free_bytes(tour);
    return rc;
}

}  // namespace

int call_f2match(edgegen_work *w, int basic, int priced)
{
    int rc = 0;
    int ecount = 0;
    int *elist = nullptr;
    int *elen = nullptr;
    int *matching = nullptr;
    double val = 0.0;

    if (f2match_initial_edgeset(w, &ecount, &elist, &elen)) {
        fprintf(stderr, "f2match_initial_edgeset failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // Holds 6 * ncount + 1 ints. The loop below reads it in steps of 3 until an entry -1 starts a
    // step. For ncount 10 that is 61 ints.
    matching = static_cast<int *>(KSutil_alloc_bytes((6 * static_cast<size_t>(w->ncount) + 1) * sizeof(int)));
    if (matching == nullptr) {
        fprintf(stderr, "Out of memory in call_f2match\n");
        rc = 1;
        goto CLEANUP;
    }
    // With priced set, dat is passed for price repair against all pairs; otherwise nullptr is
    // passed. Only the matching output is asked for here.
    if (KSfmatch_fractional_2match(w->ncount, ecount, elist, elen, priced ? w->dat : nullptr, &val, matching, nullptr,
                                   nullptr, basic, w->silent, w->rstate)) {
        fprintf(stderr, "KSfmatch_fractional_2match failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // Each step gives one matching edge by its first two entries. The main table drops edges
    // already present.
    for (int k = 0; matching[k] != -1; k += 3) {
        if (put_in_table(matching[k], matching[k + 1], w->table)) {
            fprintf(stderr, "put_in_table failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }

CLEANUP:
    if (elist != nullptr) KSutil_free_bytes(elist);
    if (elen != nullptr) KSutil_free_bytes(elen);
    if (matching != nullptr) KSutil_free_bytes(matching);
    return rc;
}

int call_f2match_nearest(edgegen_work *w, int k, int basic, int priced)
{
    int rc = 0;
    int ecount = 0;
    int *elist = nullptr;
    int *elen = nullptr;
    int *dual = nullptr;
    double *weights = nullptr;
    int ncount = 0;
    int *nlist = nullptr;
    double val = 0.0;
    double top = 0.0;
    // The edge count before the run, so the report gives only the distinct edges this generator
    // added.
    const int before = w->table->edge_count;
    const double start = KSutil_now_seconds();

    if (f2match_initial_edgeset(w, &ecount, &elist, &elen)) {
        fprintf(stderr, "f2match_initial_edgeset failed\n");
        rc = 1;
        goto CLEANUP;
    }
    dual = static_cast<int *>(KSutil_alloc_bytes(w->ncount * sizeof(int)));
    weights = static_cast<double *>(KSutil_alloc_bytes(w->ncount * sizeof(double)));
    if (dual == nullptr || weights == nullptr) {
        fprintf(stderr, "Out of memory in call_f2match_nearest\n");
        rc = 1;
        goto CLEANUP;
    }
    // Here only the duals are asked for; the matching output is nullptr.
    if (KSfmatch_fractional_2match(w->ncount, ecount, elist, elen, priced ? w->dat : nullptr, &val, nullptr, dual,
                                   nullptr, basic, w->silent, w->rstate)) {
        fprintf(stderr, "KSfmatch_fractional_2match failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // The duals are in half units; the largest becomes weight 0, so no weight is negative.
    top = dual[0];
    for (int i = 1; i < w->ncount; i++)
        if (dual[i] > top) top = dual[i];
    for (int i = 0; i < w->ncount; i++) weights[i] = (top - dual[i]) * 0.5;
    // New weights: the shared tree was built with others.
    if (work_nearest(w, k, weights, false, &ncount, &nlist)) {
        fprintf(stderr, "work_nearest failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // The neighbour edges go into the main table. Only the matching's duals reach it, not the
    // matching's own edge set.
    if (put_list_in_table(ncount, nlist, w->table)) {
        fprintf(stderr, "put_list_in_table failed\n");
        rc = 1;
        goto CLEANUP;
    }
    edgegen_report(w, "Fractional 2-match Nearest-%d added %d edges (%.2f seconds)\n", k,
                   w->table->edge_count - before, KSutil_now_seconds() - start);

CLEANUP:
    if (elist != nullptr) KSutil_free_bytes(elist);
    if (elen != nullptr) KSutil_free_bytes(elen);
    if (dual != nullptr) KSutil_free_bytes(dual);
    if (weights != nullptr) KSutil_free_bytes(weights);
    if (nlist != nullptr) KSutil_free_bytes(nlist);
    return rc;
}

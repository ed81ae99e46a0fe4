// Generators that add tours and 2-matchings: random, nearest-neighbour, greedy, Boruvka and
// Quick-Boruvka tours, 2-opt, 2.5-opt and 3-opt tours, nearest-neighbour 2-matchings.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/stopwatch.h"
#include "solver/edgegen/edgegen_work.h"
#include "solver/tours/junk/junk.h"
#include "solver/tours/kdtree/kdtour.h"
#include "solver/tours/kdtree/kdtree_opt.h"
#include "solver/tours/xnear/xnear.h"

namespace {

int *new_tour(const edgegen_work *w, const char *oom)
{
    // At least one int is asked for, so the request is never 0 bytes. On failure the given message
    // is printed and null returned.
    int *tour = static_cast<int *>(KSutil_alloc_bytes((w->ncount > 0 ? w->ncount : 1) * sizeof(int)));
    if (tour == nullptr) fprintf(stderr, "%s\n", oom);
    return tour;
}

// The candidate edges of the x-norm and junk-norm tour constructions: quadrant 2-nearest for
// x norms, min(n - 1, 8)-nearest for junk norms.
int candidate_edges(edgegen_work *w, int *ecount, int **elist)
{
    *ecount = 0;
    *elist = nullptr;
    // x norms use quadrant 2-nearest edges.
    if (w->norm_class == EDGEGEN_X) {
        if (KSedgegen_x_quadrant_k_nearest(w->ncount, 2, w->dat, nullptr, 1, ecount, elist, w->silent)) {
            fprintf(stderr, "KSedgegen_x_quadrant_k_nearest failed\n");
            return 1;
        }
        return 0;
    }
    // k is min(ncount - 1, 8), so small instances never ask for more neighbours than exist. For 5
    // nodes that is 4; for 100 it is 8.
    const int k = w->ncount - 1 < 8 ? w->ncount - 1 : 8;
    if (KSedgegen_x_k_nearest(w->ncount, k, w->dat, nullptr, 1, ecount, elist, w->silent)) {
        fprintf(stderr, "KSedgegen_junk_k_nearest failed\n");
        return 1;
    }
    return 0;
}

// The greedy (greedy set) or Quick-Boruvka tour of the x-norm and junk-norm code, over the
// given edges or, without them, over the class's own candidate edges.
int candidate_tour(edgegen_work *w, bool greedy, int given_ecount, const int *given_elist, int *tour, double *len)
{
    // Given edges are used as they are and never freed here. Only when none are given are the
    // class's own candidate edges built and freed at CLEANUP.
    int rc = 0;
    int ecount = given_ecount;
    int *own = nullptr;
    const int *elist = given_elist;

    if (elist == nullptr) {
        if (candidate_edges(w, &ecount, &own)) {
            rc = 1;
            goto CLEANUP;
        }
        elist = own;
    }
    // greedy selects the greedy construction; otherwise Quick-Boruvka. Any class other than x goes
    // to the junk code.
    if (w->norm_class == EDGEGEN_X) {
        rc = greedy ? KSedgegen_x_greedy_tour(w->ncount, w->dat, tour, len, ecount, elist, w->silent)
                    : KSedgegen_x_qboruvka_tour(w->ncount, w->dat, tour, len, ecount, elist, w->silent);
        if (rc) fprintf(stderr, greedy ? "KSedgegen_x_greedy_tour failed\n" : "KSedgegen_x_qboruvka_tour failed\n");
    } else {
        rc = greedy ? KSedgegen_junk_greedy_tour(w->ncount, w->dat, tour, len, ecount, elist, w->silent)
                    : KSedgegen_junk_qboruvka_tour(w->ncount, w->dat, tour, len, ecount, elist, w->silent);
        if (rc)
            fprintf(stderr, greedy ? "KSedgegen_junk_greedy_tour failed\n" : "KSedgegen_junk_qboruvka_tour failed\n");
    }

CLEANUP:
    if (own != nullptr) KSutil_free_bytes(own);
    return rc;
}

}  // namespace

// kd-tree norms build the tour with the tour tree and ignore ecount and elist. Any which other
// than EDGEGEN_GREEDY or EDGEGEN_BORUVKA gives Quick-Boruvka there.
int edgegen_start_tour(edgegen_work *w, int which, int ecount, const int *elist, int *tour, double *len)
{
    if (w->norm_class == EDGEGEN_KD) {
        KSkdtree *kt = edgegen_tour_tree(w);
        switch (which) {
        case EDGEGEN_GREEDY:
            if (KSkdtree_greedy_tour(kt, w->ncount, w->dat, tour, len, w->silent, w->rstate)) {
                fprintf(stderr, "KSkdtree_greedy_tour failed\n");
                return 1;
            }
            return 0;
        case EDGEGEN_BORUVKA:
            if (KSkdtree_boruvka_tour(kt, w->ncount, w->dat, tour, len, w->rstate)) {
                fprintf(stderr, "KSkdtree_boruvka_tour failed\n");
                return 1;
            }
            return 0;
        default:
            if (KSkdtree_qboruvka_tour(kt, w->ncount, w->dat, tour, len, w->rstate)) {
                fprintf(stderr, "KSkdtree_qboruvka_tour failed\n");
                return 1;
            }
            return 0;
        }
    }
    // Other classes know only greedy and Quick-Boruvka, so a Boruvka request here becomes
    // Quick-Boruvka.
    return candidate_tour(w, which == EDGEGEN_GREEDY, ecount, elist, tour, len);
}

namespace {

// count random (nearest set: nearest-neighbour) tours into the table, each reported, then the total.
int simple_tours(edgegen_work *w, int count, bool nearest)
{
    int rc = 0;
    int *tour = nullptr;
    const int before_all = w->table->edge_count;
    const double start_all = KSutil_now_seconds();

    edgegen_report(w, nearest ? "Generate %d Nearest Neighbor Tours\n" : "Generate %d Random Tours\n", count);
    tour = new_tour(w, nearest ? "Out of memory in call_nearest_tour" : "Out of memory in call_random_tour");
    if (tour == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    // With count 0 only the header and the total line are reported.
    for (int i = 0; i < count; i++) {
        const int before = w->table->edge_count;
        const double start = KSutil_now_seconds();
        double len = 0.0;
        if (!nearest) {
            edgegen_random_tour(w, tour, &len);
        } else if (work_nearest_tour(w, KSutil_rand_next(w->rstate) % w->ncount, tour, &len)) {
            fprintf(stderr, "work_nearest_tour failed\n");
            rc = 1;
            goto CLEANUP;
        }
        // Each tour adds at most ncount edges, the closing one included, fewer where edges are
        // already present.
        if (put_tour_in_table(w->ncount, tour, w->table)) {
            fprintf(stderr, "put_tour_in_table failed\n");
            rc = 1;
            goto CLEANUP;
        }
        edgegen_report(w, "  %s tour %d: %.0f, added %d edges (%.2f seconds)\n", nearest ? "NN" : "Random", i, len,
                       w->table->edge_count - before, KSutil_now_seconds() - start);
    }
    edgegen_report(w, "  TOTAL: %s tours added %d edges (%.2f seconds)\n", nearest ? "Nearest" : "Random",
                   w->table->edge_count - before_all, KSutil_now_seconds() - start_all);

CLEANUP:
    if (tour != nullptr) KSutil_free_bytes(tour);
    return rc;
}

// One greedy, Boruvka or Quick-Boruvka tour (which) into the table; only the kd-tree norms
// report it, as "<what> tour: ...".
int start_tour_into_table(edgegen_work *w, int which, const char *oom, const char *what)
{
    int rc = 0;
    int *tour = nullptr;
    double len = 0.0;
    const int before = w->table->edge_count;
    const double start = KSutil_now_seconds();

    tour = new_tour(w, oom);
    if (tour == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    // No edges are given, so non-kd norms build their own candidate edges.
    if (edgegen_start_tour(w, which, 0, nullptr, tour, &len)) {
        rc = 1;
        goto CLEANUP;
    }
    if (put_tour_in_table(w->ncount, tour, w->table)) {
        fprintf(stderr, "put_tour_in_table failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // Only kd-tree norms print this line. The x and junk constructions take the silent flag
    // themselves.
    if (w->norm_class == EDGEGEN_KD)
        edgegen_report(w, "%s tour: %.0f, added %d edges (%.2f seconds)\n", what, len, w->table->edge_count - before,
                       KSutil_now_seconds() - start);

CLEANUP:
    if (tour != nullptr) KSutil_free_bytes(tour);
    return rc;
}

}  // namespace

int call_random_tour(edgegen_work *w, int count)
{
    return simple_tours(w, count, false);
}

int call_nearest_tour(edgegen_work *w, int count)
{
    return simple_tours(w, count, true);
}

int call_greedy_tour(edgegen_work *w)
{
    return start_tour_into_table(w, EDGEGEN_GREEDY, "Out of memory in call_greedy_tour", "Greedy");
}

int call_boruvka_tour(edgegen_work *w)
{
    // Boruvka is kd-tree only. Other classes get one nearest-neighbour tour instead.
    if (w->norm_class != EDGEGEN_KD) {
        edgegen_report(w, w->norm_class == EDGEGEN_X ? "No X_NORM boruvka tours, using nearest neighbor\n"
                                                     : "No JUNK_NORM boruvka tours, using nearest neighbor\n");
        return call_nearest_tour(w, 1);
    }
    return start_tour_into_table(w, EDGEGEN_BORUVKA, "Out of memory in call_boruvka_tour", "Boruvka");
}

int call_qboruvka_tour(edgegen_work *w)
{
    // Quick-Boruvka runs on every norm class, through edgegen_start_tour.
    return start_tour_into_table(w, EDGEGEN_QBORUVKA, "Out of memory in call_qboruvka_tour", "Quick boruvka");
}

namespace {

// 2-opt (twopointfive 0), 2.5-opt (1) or 3-opt (threeopt set) tours from nearest-neighbour
// tours; other norm classes get the nearest-neighbour tours themselves.
int opt_tours(edgegen_work *w, int count, int twopointfive, bool threeopt)
{
    int rc = 0;
    int *start_tour = nullptr;
    int *tour = nullptr;
    const int before_all = w->table->edge_count;
    const double start_all = KSutil_now_seconds();
    const char *name = threeopt ? "3OPT" : (twopointfive ? "2.5OPT" : "2OPT");
    const char *oom = threeopt ? "Out of memory in call_threeopt_tour" : "Out of memory in call_twoopt_tour";

    edgegen_report(w, "Generate %d %s Tours from Nearest Neighbor\n", count, name);
    // Other norm classes get count plain nearest-neighbour tours after the notice.
    if (w->norm_class != EDGEGEN_KD) {
        const bool x = w->norm_class == EDGEGEN_X;
        if (threeopt)
            edgegen_report(w, x ? "No X_NORM three-opt, using nearest neighbor\n"
                                : "No JUNK_NORM three-opt, using nearest neighbor\n");
        else
            edgegen_report(w, x ? "No X_NORM two-opt, using nearest neighbor\n"
                                : "No JUNK_NORM two-opt, using nearest neighbor\n");
        return call_nearest_tour(w, count);
    }
    start_tour = new_tour(w, oom);
    // The second tour array is asked for only if the first was had, so a null tour covers either
    // failure. CLEANUP frees whichever exists.
    tour = start_tour == nullptr ? nullptr : new_tour(w, oom);
    if (tour == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < count; i++) {
        const int before = w->table->edge_count;
        const double start = KSutil_now_seconds();
        double start_len = 0.0;
        double len = 0.0;
        // A random start node in [0, ncount) for each tour.
        const int first = KSutil_rand_next(w->rstate) % w->ncount;
        if (work_nearest_tour(w, first, start_tour, &start_len)) {
            fprintf(stderr, "work_nearest_tour failed\n");
            rc = 1;
            goto CLEANUP;
        }
        // With threeopt set, 3-opt runs and twopointfive is ignored. Otherwise twopointfive
        // selects 2.5-opt (1) or 2-opt (0).
        if (threeopt) {
            if (KSkdtree_3opt_tour(edgegen_tour_tree(w), w->ncount, w->dat, start_tour, tour, &len, 1, w->rstate)) {
                fprintf(stderr, "KSkdtree_3opt_tour failed\n");
                rc = 1;
                goto CLEANUP;
            }
        } else if (KSkdtree_twoopt_tour(edgegen_tour_tree(w), w->ncount, w->dat, start_tour, tour, &len, twopointfive, 1,
                                        w->rstate)) {
            fprintf(stderr, "KSkdtree_twoopt_tour failed\n");
            rc = 1;
            goto CLEANUP;
        }
        // Only the improved tour goes into the table, not its nearest-neighbour start.
        if (put_tour_in_table(w->ncount, tour, w->table)) {
            fprintf(stderr, "put_tour_in_table failed\n");
            rc = 1;
            goto CLEANUP;
        }
        edgegen_report(w, "  %s tour %d (from %.0f): %.0f, added %d edges (%.2f sec)\n", name, i, start_len, len,
                       w->table->edge_count - before, KSutil_now_seconds() - start);
    }
    edgegen_report(w, "  TOTAL: %s tours added %d edges (%.2f seconds)\n",
                   threeopt ? "3-opt" : (twopointfive ? "2.5-opt" : "2-opt"), w->table->edge_count - before_all,
                   KSutil_now_seconds() - start_all);

CLEANUP:
    if (start_tour != nullptr) KSutil_free_bytes(start_tour);
    if (tour != nullptr) KSutil_free_bytes(tour);
    return rc;
}

}  // namespace

int call_twoopt_tour(edgegen_work *w, int count, int twopointfive)
{
    return opt_tours(w, count, twopointfive, false);
}

int call_threeopt_tour(edgegen_work *w, int count)
{
    return opt_tours(w, count, 0, true);
}

int call_nearest_twomatch(edgegen_work *w, int count)
{
    int rc = 0;
    int *match = nullptr;
    const int before_all = w->table->edge_count;
    const double start_all = KSutil_now_seconds();

    edgegen_report(w, "Generate %d Nearest Neighbor 2-matchings\n", count);
    // Other norm classes get count nearest-neighbour tours instead.
    if (w->norm_class != EDGEGEN_KD) {
        edgegen_report(w, w->norm_class == EDGEGEN_X ? "No X_NORM NN-2match, using NN-tour instead\n"
                                                     : "No JUNK_NORM NN-2match, using NN-tour instead\n");
        return call_nearest_tour(w, count);
    }
    // 2 * ncount ints: the 2-matching has ncount edges, all passed to put_list_in_table below.
    match = static_cast<int *>(KSutil_alloc_bytes(2 * static_cast<size_t>(w->ncount) * sizeof(int)));
    if (match == nullptr) {
        fprintf(stderr, "Out of memory in call_nearest_twomatch\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < count; i++) {
        const int before = w->table->edge_count;
        const double start = KSutil_now_seconds();
        double len = 0.0;
        // Each matching starts from a random node in [0, ncount).
        const int first = KSutil_rand_next(w->rstate) % w->ncount;
        if (KSkdtree_nearest_neighbor_2match(edgegen_tour_tree(w), w->ncount, first, w->dat, match, &len, w->rstate)) {
            fprintf(stderr, "KSkdtree_nearest_neighbor_2match failed\n");
            rc = 1;
            goto CLEANUP;
        }
        if (put_list_in_table(w->ncount, match, w->table)) {
            fprintf(stderr, "put_list_in_table failed\n");
            rc = 1;
            goto CLEANUP;
        }
        edgegen_report(w, "  NN 2-mat %d: %.0f, added %d edges (%.2f seconds)\n", i, len,
                       w->table->edge_count - before, KSutil_now_seconds() - start);
    }
    edgegen_report(w, "  TOTAL: Nearest 2-matchings added %d edges (%.2f seconds)\n",
                   w->table->edge_count - before_all, KSutil_now_seconds() - start_all);

CLEANUP:
    if (match != nullptr) KSutil_free_bytes(match);
    return rc;
}

// The chained Lin-Kernighan generator: tours from one start tour or from a start per tour,
// each improved over a neighbour edge set and added to the union.

#include <cstdio>
#include <cstring>

#include "solver/base/util/allocator.h"
#include "solver/base/util/stopwatch.h"
#include "solver/edgegen/edgegen_work.h"
#include "solver/tours/linkern/linkern.h"

namespace {

// Kicks of a generated tour never stop on a stall.
constexpr int EDGEGEN_LK_STALL = 100000000;

// Mirrors the choices made below: the start-tour flags in the same priority order, and the edge
// set chosen by linkern_edges with quadrant k defaulting to 3.
void print_header(edgegen_work *w, const KSedgegen_plan *plan)
{
    if (w->silent) return;
    printf("Generate %d Linkern Tours (", plan->lk_tours);
    if (plan->lk_greedy_start)
        printf("Greedy, ");
    else if (plan->lk_boruvka_start)
        printf("Boruvka, ");
    else if (plan->lk_qboruvka_start)
        printf("Quick Boruvka, ");
    else if (plan->lk_random_start)
        printf("Random, ");
    else
        printf("Nneigh, ");
    printf("%d kicks, ", plan->lk_kicks);
    // With lk_near_k 0 the set is quadrant only, 3 when lk_quad_k is also 0. With both nonzero it
    // is their union.
    if (plan->lk_near_k == 0)
        printf("Quad-%d Edgeset)\n", plan->lk_quad_k ? plan->lk_quad_k : 3);
    else if (plan->lk_quad_k)
        printf("Quad-%d + Near-%d Edgeset)\n", plan->lk_quad_k, plan->lk_near_k);
    else
        printf("Near-%d Edgeset)\n", plan->lk_near_k);
    fflush(stdout);
}

// The Lin-Kernighan edge set: quadrant neighbours, nearest neighbours, or the union of both
// through a temporary table over the call's item pool.
int linkern_edges(edgegen_work *w, const KSedgegen_plan *plan, int *ecount, int **elist)
{
    int rc = 0;
    int qcount = 0;
    int *qlist = nullptr;
    int ncount = 0;
    int *nlist = nullptr;
    edge_table temp;
    // A null list makes edge_table_free at CLEANUP do nothing on the early returns and before
    // init.
    temp.lists_by_low = nullptr;

    *ecount = 0;
    *elist = nullptr;
    // Quadrant only: the list comes straight from work_quadnearest, with no table involved.
    if (plan->lk_near_k == 0) {
        if (work_quadnearest(w, plan->lk_quad_k ? plan->lk_quad_k : 3, ecount, elist)) {
            fprintf(stderr, "work_quadnearest failed\n");
            return 1;
        }
        return 0;
    }
    // Nearest only, under the call's node weights.
    if (plan->lk_quad_k == 0) {
        if (work_nearest(w, plan->lk_near_k, w->weights, true, ecount, elist)) {
            fprintf(stderr, "work_nearest failed\n");
            return 1;
        }
        return 0;
    }
    // Both kinds: the union goes through a temporary table, so an edge found by both queries
    // appears once.
    if (edge_table_init(&temp, w->ncount, w->table->item_pool)) {
        fprintf(stderr, "Out of memory in call_linkern\n");
        rc = 1;
        goto CLEANUP;
    }
    if (work_quadnearest(w, plan->lk_quad_k, &qcount, &qlist)) {
        fprintf(stderr, "work_quadnearest failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (work_nearest(w, plan->lk_near_k, w->weights, true, &ncount, &nlist)) {
        fprintf(stderr, "work_nearest failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (put_list_in_table(qcount, qlist, &temp) || put_list_in_table(ncount, nlist, &temp)) {
        fprintf(stderr, "put_list_in_table failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (collect_table_edges(ecount, elist, &temp, w->ncount)) {
        fprintf(stderr, "collect_table_edges failed\n");
        rc = 1;
        goto CLEANUP;
    }

CLEANUP:
    // Also reached after a successful collect, which has already emptied temp.
    edge_table_free(&temp, w->ncount);
    if (qlist != nullptr) KSutil_free_bytes(qlist);
    if (nlist != nullptr) KSutil_free_bytes(nlist);
    return rc;
}

}  // namespace

// Builds one edge set for every tour, picks a shared start tour if the plan asks for one, then
// runs lk_tours Lin-Kernighan tours and adds each result tour to the main table. With lk_tours 0
// the edge set is still built and reported.
int call_linkern(edgegen_work *w, const KSedgegen_plan *plan)
{
    int rc = 0;
    int ecount = 0;
    int *elist = nullptr;
    int *start_tour = nullptr;
    int *tour = nullptr;
    int *result = nullptr;
    double start_len = 0.0;
    bool have_start = false;
    int which = -1;
    const int n = w->ncount;
    const int before_all = w->table->edge_count;
    const double start_all = KSutil_now_seconds();

    print_header(w, plan);
    if (linkern_edges(w, plan, &ecount, &elist)) {
        rc = 1;
        goto CLEANUP;
    }
    edgegen_report(w, "Initial Edgeset: %d\n", ecount);

    start_tour = static_cast<int *>(KSutil_alloc_bytes(n * sizeof(int)));
    tour = static_cast<int *>(KSutil_alloc_bytes(n * sizeof(int)));
    result = static_cast<int *>(KSutil_alloc_bytes(n * sizeof(int)));
    if (start_tour == nullptr || tour == nullptr || result == nullptr) {
        fprintf(stderr, "Out of memory in call_linkern\n");
        rc = 1;
        goto CLEANUP;
    }

    // One start tour for all, where the norm's class can make it; Boruvka needs the kd-tree.
    if (plan->lk_greedy_start)
        which = EDGEGEN_GREEDY;
    else if (plan->lk_boruvka_start && w->norm_class == EDGEGEN_KD)
        which = EDGEGEN_BORUVKA;
    else if (plan->lk_qboruvka_start && !plan->lk_boruvka_start)
        which = EDGEGEN_QBORUVKA;
    // which stays -1 when no start flag applies. Boruvka asked on a non-kd norm also leaves -1,
    // since the Quick-Boruvka branch requires lk_boruvka_start clear. The tours then start from
    // random or nearest-neighbour tours.
    if (which >= 0) {
        const double start = KSutil_now_seconds();
        // On non-kd norms the Lin-Kernighan edge set serves as the candidate edges of the start
        // tour.
        if (edgegen_start_tour(w, which, ecount, elist, start_tour, &start_len)) {
            rc = 1;
            goto CLEANUP;
        }
        have_start = true;
        edgegen_report(w,
                       which == EDGEGEN_GREEDY    ? "Greedy tour: %.0f (%.2f seconds)\n"
                       : which == EDGEGEN_BORUVKA ? "Boruvka tour: %.0f (%.2f seconds)\n"
                                                  : "Quick Boruvka tour: %.0f (%.2f seconds)\n",
                       start_len, KSutil_now_seconds() - start);
    }

    for (int i = 0; i < plan->lk_tours; i++) {
        const int before = w->table->edge_count;
        const double start = KSutil_now_seconds();
        double from = 0.0;
        double len = 0.0;
        // The shared start is copied each time, because the run writes its improved tour into
        // result and every tour must begin from the same start.
        if (have_start) {
            memcpy(tour, start_tour, n * sizeof(int));
            from = start_len;
        } else if (plan->lk_random_start) {
            edgegen_random_tour(w, tour, &from);
        } else if (work_nearest_tour(w, KSutil_rand_next(w->rstate) % n, tour, &from)) {
            fprintf(stderr, "work_nearest_tour failed\n");
            rc = 1;
            goto CLEANUP;
        }
        // The stall bound is set so large that only lk_kicks limits each run.
        if (KSlinkern_tour(n, w->dat, ecount, elist, EDGEGEN_LK_STALL, plan->lk_kicks, tour, result, &len, 1, -1.0,
                           -1.0, nullptr, LK_KICK_GEOMETRIC, w->rstate)) {
            fprintf(stderr, "KSlinkern_tour failed\n");
            rc = 1;
            goto CLEANUP;
        }
        // Only the improved tour is added, with n edges including the closing one.
        if (put_tour_in_table(n, result, w->table)) {
            fprintf(stderr, "put_tour_in_table failed\n");
            rc = 1;
            goto CLEANUP;
        }
        edgegen_report(w, "  LK tour %d (from %.0f): %.0f, added %d edges (%.2f sec)\n", i, from, len,
                       w->table->edge_count - before, KSutil_now_seconds() - start);
    }
    edgegen_report(w, "  TOTAL: Linkern tours added %d edges (%.2f seconds)\n", w->table->edge_count - before_all,
                   KSutil_now_seconds() - start_all);

CLEANUP:
    if (elist != nullptr) KSutil_free_bytes(elist);
    if (start_tour != nullptr) KSutil_free_bytes(start_tour);
    if (tour != nullptr) KSutil_free_bytes(tour);
    if (result != nullptr) KSutil_free_bytes(result);
    return rc;
}

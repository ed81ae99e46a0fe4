/*
 * Thin steps over the LP record: reading its value and support, pricing edges that are not in the
 * LP through an edge generator, and building a tour guided by x. sparse_edge_check prices with a
 * generator the caller owns. KStsp_pricing_loop and full_edge_check each build their own
 * generator, price with it and free it before looking at the result. Columns of reduced cost below
 * kBadRc are added. When the full edge set is valid, the LP value plus the returned penalty counts
 * as a lower bound and may raise lp->lowerbound.
 */
#include "solver/search/pricing_steps.h"

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/edgegen/x_greedy_tour.h"
#include "solver/lp/lp_pricing.h"

namespace {

// Bad edges: reduced cost below this; added while their penalty is below minus the tolerance.
constexpr double kBadRc = -0.00001;
constexpr double kPenaltyTolerance = 0.1;

}  // namespace

int lp_value(tsp_lp_record *lp, double *value)
{
    if (KStsp_get_lp_result(lp, value, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
        fprintf(stderr, "KStsp_get_lp_result failed\n");
        return 1;
    }
    return 0;
}

int lp_x(tsp_lp_record *lp, int *ecount, int **elist, double **x)
{
    if (KStsp_get_lp_result(lp, nullptr, nullptr, ecount, elist, x, nullptr, nullptr, nullptr)) {
        fprintf(stderr, "KStsp_get_lp_result failed\n");
        return 1;
    }
    return 0;
}

int sparse_edge_check(edgegenerator *eg, int silent, tsp_lp_record *lp, int *added, double *bound,
                      random_state *rstate)
{
    // penalty is filled by KStsp_addbad_variables, and the bound below is val + penalty.
    double penalty = 0.0;
    double val = 0.0;
    *added = 0;
    // The bound is set before the early return, so a caller that passes no generator still reads
    // -1e30.
    if (bound != nullptr) *bound = -1e30;
    if (eg == nullptr || eg->ncount == 0) return 0;
    if (KStsp_addbad_variables(lp, eg, &penalty, added, kBadRc, kPenaltyTolerance, 0, nullptr, silent, rstate)) {
        fprintf(stderr, "KStsp_addbad_variables failed\n");
        return 1;
    }
    if (lp_value(lp, &val)) {
        fprintf(stderr, "lp_value failed\n");
        return 1;
    }
    if (!silent) {
        printf("(SPARSE) %d edges added, penalty %f, val %f\n", *added, penalty, val);
        fflush(stdout);
    }
    // Only with a valid full edge set does val + penalty count as a bound. Otherwise *bound stays
    // -1e30 and the record is untouched.
    if (lp->full_edges_valid && lp->fulladj != nullptr) {
        if (val + penalty > lp->lowerbound) {
            if (!silent) {
                printf("New (node) lower bound: %f\n", val + penalty);
                fflush(stdout);
            }
            lp->lowerbound = val + penalty;
        }
        if (bound != nullptr) *bound = val + penalty;
    }
    return 0;
}

int full_edge_check(tsp_lp_record *lp, int silent, int *added, random_state *rstate)
{
    edgegenerator eg;
    double penalty = 0.0;
    double val = 0.0;
    *added = 0;
    // Nothing is done without data or once the full edge set is valid, and *added stays 0.
    if (lp->dat == nullptr || lp->full_edges_valid) return 0;
    if (KStsp_init_edgegenerator(&eg, lp->graph.ncount, lp->dat, nullptr, -1, silent, rstate)) {
        fprintf(stderr, "KStsp_init_edgegenerator failed\n");
        return 1;
    }
    // The generator is freed before rc is checked, so both the failure path and the success path
    // release it.
    int rc = KStsp_addbad_variables(lp, &eg, &penalty, added, kBadRc, kPenaltyTolerance, 0, nullptr, silent, rstate);
    KStsp_free_edgegenerator(&eg);
    if (rc) {
        fprintf(stderr, "KStsp_addbad_variables failed\n");
        return 1;
    }
    if (!silent) {
        printf("%d edges added, penalty %f\n", *added, penalty);
        fflush(stdout);
    }
    if (lp_value(lp, &val)) {
        fprintf(stderr, "lp_value failed\n");
        return 1;
    }
    // The record's lower bound only rises, and the new value is printed even when silent.
    if (val + penalty > lp->lowerbound) {
        printf("New lower bound: %f\n", val + penalty);
        fflush(stdout);
        lp->lowerbound = val + penalty;
    }
    return 0;
}

int KStsp_pricing_loop(tsp_lp_record *lp, double *bound, int silent, random_state *rstate)
{
    edgegenerator eg;
    int added = 0;
    if (!lp->full_edges_valid || lp->fulladj == nullptr) {
        fprintf(stderr, "KStsp_pricing_loop called without valid edges\n");
        return 1;
    }
    // This generator draws on the record's full adjacency, which is why the check above requires
    // it.
    if (KStsp_init_edgegenerator(&eg, lp->graph.ncount, lp->dat, lp->fulladj, 0, silent, rstate)) {
        fprintf(stderr, "KStsp_init_edgegenerator failed\n");
        return 1;
    }
    int rc = sparse_edge_check(&eg, silent, lp, &added, bound, rstate);
    KStsp_free_edgegenerator(&eg);
    if (rc) {
        fprintf(stderr, "sparse_edge_check failed\n");
        return 1;
    }
    return 0;
}

int KStsp_call_x_heuristic(tsp_lp_record *lp, double *value, int *tour, int silent, random_state *rstate)
{
    int rc = 0;
    int n = lp->graph.ncount;
    int ecount = 0;
    int *elist = nullptr;
    double *x = nullptr;
    int *cycle = nullptr;

    *value = 1e30;
    if (lp->dat == nullptr) return 0;
    // The cycle buffer has room for at least one int, so n of 0 still gets a buffer.
    cycle = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(n > 0 ? n : 1) * sizeof(int)));
    if (cycle == nullptr) {
        fprintf(stderr, "out of memory for cycle\n");
        return 1;
    }
    if (KStsp_get_lp_result(lp, nullptr, nullptr, &ecount, &elist, &x, nullptr, nullptr, nullptr)) {
        fprintf(stderr, "KStsp_get_lp_result failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KStsp_x_greedy_tour_lk(lp->dat, n, ecount, elist, x, cycle, value, silent, rstate)) {
        fprintf(stderr, "KStsp_x_greedy_tour_lk failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (!silent) {
        printf("x-heuristic lk  gives: %.2f\n", *value);
        fflush(stdout);
    }
    // A tour is copied out only when it is strictly shorter than the record's upper bound; *value
    // is set either way.
    if (*value < lp->upperbound && tour != nullptr)
        for (int i = 0; i < n; i++) tour[i] = cycle[i];

CLEANUP:
    // elist and x are the copies returned by KStsp_get_lp_result, and they are freed here on both
    // paths.
    if (elist != nullptr) KSutil_free_bytes(elist);
    if (x != nullptr) KSutil_free_bytes(x);
    KSutil_free_bytes(cycle);
    return rc;
}

/*
 * Solves one instance end to end. KStsp_solve_dat works on a copy of the data and refuses unusable
 * or oversized coordinates. It takes a starting tour, the caller's or one from Lin-Kernighan,
 * renumbers the copy so that tour is the identity order, and uses that order's length as the first
 * upper bound. It then builds the initial edges, two cut pools and the root LP, and hands the LP
 * to tsp_solve_lp: cutting loop, x-guided tour, exact pricing, then variable elimination and
 * breadth-first branching unless the bound already closes the gap. The best tour is mapped back
 * through the permutation, and working files named after the LP's label are removed.
 */
#include "solver/search/solve_dat.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/bigguy.h"
#include "solver/base/util/datagroup_copy.h"
#include "solver/base/util/edge_list.h"
#include "solver/base/util/sfile.h"
#include "solver/base/util/stopwatch.h"
#include "solver/edgegen/edgegen.h"
#include "solver/lp/exact_price.h"
#include "solver/lp/lp_build.h"
#include "solver/lp/lp_probfile.h"
#include "solver/lp/proof_check.h"
#include "solver/search/bfs_brancher.h"
#include "solver/search/cutting_loop.h"
#include "solver/search/pricing_steps.h"
#include "solver/tours/linkern/linkern.h"

namespace {

// Exact pricing and branching are out of reach beyond this size.
constexpr int kBranchLimit = 100000;
constexpr int kNameRoom = 1024;
// Lengths that the tour heuristics sum in one int.
constexpr double kLengthTerms = 16.0;

int find_good_tour(int ncount, datagroup *dat, int *tour, double *val, int trials, random_state *rstate)
{
    int rc = 0;
    int kicks = 0;
    int *tour1 = nullptr;
    int *tour2 = nullptr;
    int ecount = 0;
    int *elist = nullptr;
    int tcount = 0;
    int *tlist = nullptr;
    int yes = 0;
    double bestval = 0.0;
    double v = 0.0;
    KSedgegen_plan plan;
    double start = KSutil_now_seconds();

    // With trials -1 the kicks are ncount/4, capped at 100 above 400 nodes; otherwise they are
    // ncount/2, capped at 500 above 1000 nodes, so 600 nodes get 300 kicks.
    if (trials == -1) {
        kicks = ncount > 400 ? 100 : ncount / 4;
    } else {
        kicks = ncount > 1000 ? 500 : ncount / 2;
    }
    printf("Finding a good tour for compression ...\n");
    fflush(stdout);
    tour1 = KSutil_alloc_array_nonzero<int>(ncount);
    tour2 = KSutil_alloc_array_nonzero<int>(ncount);
    if (tour1 == nullptr || tour2 == nullptr) {
        fprintf(stderr, "out of memory in find_good_tour\n");
        rc = 1;
        goto CLEANUP;
    }
    KSedgegen_plan_init(&plan);
    // The first edge set, with quad_k 2, serves as LK's candidate edges. The second plan asks only
    // for a greedy tour.
    plan.quad_k = 2;
    if (KSedgegen_edges(&plan, ncount, dat, nullptr, &ecount, &elist, 1, rstate)) {
        fprintf(stderr, "KSedgegen_edges failed\n");
        rc = 1;
        goto CLEANUP;
    }
    plan.quad_k = 0;
    plan.greedy_tour = 1;
    if (KSedgegen_edges(&plan, ncount, dat, nullptr, &tcount, &tlist, 1, rstate)) {
        fprintf(stderr, "KSedgegen_edges failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // The greedy plan must return exactly ncount edges forming one cycle; anything else ends the
    // search.
    if (tcount != ncount) {
        fprintf(stderr, "wrong edgeset from KSedgegen_edges\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KSutil_edge_to_cycle(ncount, tlist, &yes, tour1)) {
        fprintf(stderr, "KSutil_edge_to_cycle failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (!yes) {
        fprintf(stderr, "Starting tour has an error\n");
        rc = 1;
        goto CLEANUP;
    }
    // The initial LK run starts from the greedy cycle in tour1 and leaves its result and bestval
    // in tour2.
    if (KSlinkern_tour(ncount, dat, ecount, elist, ncount, kicks, tour1, tour2, &bestval, 0, -1.0, -1.0, nullptr, 1,
                       rstate)) {
        fprintf(stderr, "KSlinkern_tour failed\n");
        rc = 1;
        goto CLEANUP;
    }
    printf("LK Initial Run: %.1f\n", bestval);
    fflush(stdout);
    // Each trial writes into tour1; a strictly better result swaps the buffers, so tour2 always
    // holds the best tour so far.
    for (int i = 0; i < trials; i++) {
        if (KSlinkern_tour(ncount, dat, ecount, elist, ncount, kicks, nullptr, tour1, &v, 1, -1.0, -1.0, nullptr, 1,
                           rstate)) {
            fprintf(stderr, "KSlinkern_tour failed\n");
            rc = 1;
            goto CLEANUP;
        }
        printf("LK Run %d: %.1f\n", i, v);
        fflush(stdout);
        if (v < bestval) {
            int *t = tour1;
            tour1 = tour2;
            tour2 = t;
            bestval = v;
        }
    }
    // With trials, one last run from the best tour uses twice the kicks and writes straight into
    // tour. With none, the best tour so far is copied as it is.
    if (trials > 0) {
        if (KSlinkern_tour(ncount, dat, ecount, elist, ncount, 2 * kicks, tour2, tour, val, 1, -1.0, -1.0, nullptr, 1,
                           rstate)) {
            fprintf(stderr, "KSlinkern_tour failed\n");
            rc = 1;
            goto CLEANUP;
        }
        printf("LK Run from best tour: %.1f\n", *val);
    } else {
        for (int i = 0; i < ncount; i++) tour[i] = tour2[i];
        *val = bestval;
    }
    printf("Time to find compression tour: %.2f (seconds)\n", KSutil_now_seconds() - start);
    fflush(stdout);

CLEANUP:
    KSutil_free_if(tour1);
    KSutil_free_if(tour2);
    KSutil_free_if(elist);
    KSutil_free_if(tlist);
    return rc;
}

int grab_plan_edges(int ncount, datagroup *dat, KSedgegen_plan *plan, random_state *rstate, int *ecount,
                    int **elist, int **elen)
{
    *ecount = 0;
    *elist = nullptr;
    *elen = nullptr;
    if (KSedgegen_edges(plan, ncount, dat, nullptr, ecount, elist, 1, rstate)) {
        fprintf(stderr, "KSedgegen_edges failed\n");
        return 1;
    }
    *elen = KSutil_alloc_array_nonzero<int>(*ecount);
    if (*elen == nullptr) {
        fprintf(stderr, "out of memory in grab_plan_edges\n");
        KSutil_free_if(*elist);
        *elist = nullptr;
        *ecount = 0;
        return 1;
    }
    for (int i = 0; i < *ecount; i++) (*elen)[i] = KSutil_dat_edgelen((*elist)[2 * i], (*elist)[2 * i + 1], dat);
    return 0;
}

int build_edges(int ncount, datagroup *dat, random_state *rstate, int *ecount, int **elist, int **elen)
{
    int norm = 0;
    KSedgegen_plan plan;
    *ecount = 0;
    *elist = nullptr;
    *elen = nullptr;
    KSutil_dat_norm_code(dat, &norm);
    KSedgegen_plan_init(&plan);
    // Without the sparse norm, the initial edges come from 10 LK tours with ncount/100 + 1 kicks
    // each (2500 nodes give 26) plus the quadrant neighbours.
    if (norm != SPARSE_NORM) {
        plan.lk_tours = 10;
        plan.lk_kicks = ncount / 100 + 1;
        plan.lk_quad_k = 2;
        if (grab_plan_edges(ncount, dat, &plan, rstate, ecount, elist, elen)) {
            fprintf(stderr, "grab_plan_edges failed\n");
            return 1;
        }
        return 0;
    }
    int scount = 0;
    for (int i = 0; i < ncount; i++) scount += dat->degree[i];
    // The degree sum counts each sparse edge twice, so this asks whether there are more edges than
    // nodes. For example, 100 nodes with 100 edges give 200, which is not above 200, so the whole
    // graph is used.
    if (scount > 2 * ncount) {
        int tcount = 0;
        int *tlist = nullptr;
        int *tlen = nullptr;
        plan.near_k = 4;
        if (grab_plan_edges(ncount, dat, &plan, rstate, &tcount, &tlist, &tlen)) {
            fprintf(stderr, "grab_plan_edges failed\n");
            return 1;
        }
        // The four nearest neighbours are stripped against the sparse data; the temporary lists
        // are freed whether or not that succeeds.
        int r = KSutil_sparse_strip_edges(dat, tcount, tlist, tlen, ecount, elist, elen);
        KSutil_free_if(tlist);
        KSutil_free_if(tlen);
        if (r) {
            fprintf(stderr, "KSutil_sparse_strip_edges failed\n");
            *ecount = 0;
            *elist = nullptr;
            *elen = nullptr;
            return 1;
        }
        return 0;
    }
    printf("Use entire sparse graph as initial edge set\n");
    fflush(stdout);
    if (KSutil_get_sparse_dat_edges(ncount, dat, ecount, elist, elen)) {
        fprintf(stderr, "KSutil_get_sparse_dat_edges failed\n");
        *ecount = 0;
        *elist = nullptr;
        *elen = nullptr;
        return 1;
    }
    return 0;
}

int build_extra_edges(int ncount, datagroup *dat, int *excount, int **exlist, int **exlen, int *valid)
{
    int norm = 0;
    *excount = 0;
    *exlist = nullptr;
    *exlen = nullptr;
    *valid = 0;
    KSutil_dat_norm_code(dat, &norm);
    // Only the sparse norm gets extra edges: the whole sparse graph, marked valid. Any other norm
    // returns none with valid 0.
    if (norm != SPARSE_NORM) return 0;
    if (KSutil_get_sparse_dat_edges(ncount, dat, excount, exlist, exlen)) {
        fprintf(stderr, "KSutil_get_sparse_dat_edges failed\n");
        *excount = 0;
        *exlist = nullptr;
        *exlen = nullptr;
        return 1;
    }
    *valid = 1;
    return 0;
}

int tsp_solve_lp(tsp_lp_record *lp, cutselect *sel, int *besttour, double *optval, int *success, int *foundtour,
                 double *timebound, int *hit_timebound, int silent, random_state *rstate)
{
    int rc = 0;
    int ncount = lp->graph.ncount;
    int *tour = nullptr;
    double start = KSutil_now_seconds();
    double val = 0.0;
    double upbound = 0.0;
    int bbcount = 0;
    double branchzeit = 0.0;
    bigguy exactbound;
    bigguy bound_minus_one;
    char rootname[kNameRoom];

    *success = 0;
    *foundtour = 0;
    *optval = 1e30;
    if (lp->dat == nullptr) {
        fprintf(stderr, "tsp_solve_lp called without a datagroup\n");
        return 1;
    }
    tour = KSutil_alloc_array_nonzero<int>(ncount);
    if (tour == nullptr) {
        fprintf(stderr, "out of memory in tsp_solve_lp failed\n");
        return 1;
    }
    if (KStsp_cutselect_set_tols(sel, lp, 1, silent)) {
        fprintf(stderr, "KStsp_cutselect_set_tols failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // Return code 2 from the cutting loop reports an infeasible LP. It counts as solved, with
    // optval 1e30, only after the infeasibility is verified.
    rc = KStsp_cutting_loop(lp, sel, 1, silent, rstate);
    if (rc == 2) {
        int yes = 0;
        rc = 0;
        printf("KStsp_cutting_loop reports an infeasible LP\n");
        fflush(stdout);
        if (KStsp_verify_infeasible_lp(lp, &yes, silent)) {
            fprintf(stderr, "KStsp_verify_infeasible_lp failed\n");
            rc = 1;
            goto CLEANUP;
        }
        if (!yes) {
            fprintf(stderr, "Couldn't verify infeasibile LP\n");
            rc = 1;
            goto CLEANUP;
        }
        *optval = 1e30;
        *success = 1;
        printf("Final LP has %d rows, %d columns, %d nonzeros\n", KSlp_row_count(lp->lp), KSlp_column_count(lp->lp),
               KSlp_nonzero_count(lp->lp));
        fflush(stdout);
        goto CLEANUP;
    }
    if (rc) {
        fprintf(stderr, "Stsp_cutting_loop failed\n");
        goto CLEANUP;
    }
    if (KStsp_call_x_heuristic(lp, &val, tour, silent, rstate)) {
        fprintf(stderr, "KStsp_call_x_heuristic failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // An x-heuristic tour that beats the record's bound becomes the new upper bound and the first
    // best tour.
    if (val < lp->upperbound) {
        printf("Upperbound from x-heuristic: %.2f\n", val);
        fflush(stdout);
        lp->upperbound = val;
        *foundtour = 1;
        for (int i = 0; i < ncount; i++) besttour[i] = tour[i];
    }
    // This refusal comes after the x-heuristic, but rc 1 makes the caller clear foundtour, so any
    // tour found here is not handed out.
    if (ncount >= kBranchLimit) {
        fprintf(stderr, "Not running branching on problems of this size\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KStsp_exact_price(lp, &exactbound, 0, 0, silent)) {
        fprintf(stderr, "KStsp_exact_price failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // The exact bound is stored on the record before the comparison, so it is kept whether or not
    // it proves optimality.
    lp->exact_lowerbound = exactbound;
    printf("Exact lower bound: %.6f\n", KSbigguy_to_double(exactbound));
    printf("DIFF: %f\n", lp->lowerbound - KSbigguy_to_double(exactbound));
    fflush(stdout);

    // Tour lengths are integers: a bound above upperbound - 1 proves the tour optimal. The
    // conversion of a huge upper bound can overflow; then nothing is proved.
    KSbigguy_clear_overflow();
    bound_minus_one = KSbigguy_dtobigguy(lp->upperbound);
    KSbigguy_addmult(&bound_minus_one, KSbigguy_itobigguy(1), -1);
    if (KSbigguy_overflowed()) {
        fprintf(stderr, "upper bound overflows in tsp_solve_lp\n");
        rc = 1;
        goto CLEANUP;
    }
    // For example, an upper bound of 1000 gives 999: an exact bound of 999.3 proves 1000 optimal,
    // but one of 999.0 does not.
    if (KSbigguy_compare(exactbound, bound_minus_one) > 0) {
        printf("Established Bound: %.0f\n", lp->upperbound);
        fflush(stdout);
        *optval = lp->upperbound;
        *success = 1;
        goto CLEANUP;
    }
    if (KStsp_eliminate_variables(lp, 1, silent)) {
        fprintf(stderr, "KStsp_eliminate_variables failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // The time used here is subtracted from the caller's budget in place, so the brancher gets
    // only what is left. Running out returns rc 0 with success 0.
    if (timebound != nullptr) {
        *timebound -= KSutil_now_seconds() - start;
        if (*timebound <= 0.0) {
            printf("Hit time bound\n");
            fflush(stdout);
            if (hit_timebound != nullptr) *hit_timebound = 1;
            goto CLEANUP;
        }
    }
    snprintf(rootname, sizeof rootname, "%s", lp->probname);
    if (KStsp_write_probroot_id(rootname, lp)) {
        fprintf(stderr, "KStsp_write_probroot_id failed\n");
        rc = 1;
        goto CLEANUP;
    }
    upbound = lp->upperbound;
    // upbound starts at the record's bound, and the brancher lowers it when it finds a shorter
    // tour in tour; the tour is copied out only when upbound fell strictly below.
    if (KStsp_bfs_brancher(lp->probname, lp->id, lp->lowerbound, sel, sel, &upbound, &bbcount, 1, lp->dat, lp->perm,
                           lp->pool, ncount, tour, 0, &branchzeit, 0, 0, 0, timebound, hit_timebound, silent,
                           rstate)) {
        fprintf(stderr, "KStsp_bfs_brancher failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (upbound < lp->upperbound) {
        *foundtour = 1;
        for (int i = 0; i < ncount; i++) besttour[i] = tour[i];
    }
    printf("Total number of nodes in search tree: %d\n", bbcount);
    fflush(stdout);
    *optval = upbound;
    *success = 1;

CLEANUP:
    KSutil_free_if(tour);
    return rc;
}

// The coordinates a norm reads must be there and finite: a NaN compares false with everything,
// so its lengths read as 0 and the search would prove a tour that is none.
bool coordinates_unusable(int ncount, const datagroup *dat)
{
    // Only 2D and 3D norms are checked; any other size passes without looking at coordinates.
    const int size = dat->norm & KS_NORM_SIZE_BITS;
    if (size != KS_NORM_SIZE_2D && size != KS_NORM_SIZE_3D) return false;
    const double *coords[3] = {dat->x, dat->y, size == KS_NORM_SIZE_3D ? dat->z : nullptr};
    const int axes = size == KS_NORM_SIZE_3D ? 3 : 2;
    for (int k = 0; k < axes; k++) {
        // A missing coordinate array fails only when there are nodes to read from it.
        if (coords[k] == nullptr && ncount > 0) {
            fprintf(stderr, "norm %d without its %c coordinates\n", dat->norm, "xyz"[k]);
            return true;
        }
        for (int i = 0; i < ncount; i++) {
            if (!std::isfinite(coords[k][i])) {
                fprintf(stderr, "coordinate %c of node %d is not a finite number\n", "xyz"[k], i);
                return true;
            }
        }
    }
    return false;
}

// The tour heuristics add and subtract a handful of edge lengths in ints; coordinates so far
// apart that a few lengths overflow cannot be solved, and are refused before any arithmetic.
bool lengths_too_large(int ncount, const datagroup *dat)
{
    // With no x or y, or no nodes, there is nothing to measure; z is counted when present and as 0
    // otherwise.
    if (dat->x == nullptr || dat->y == nullptr || ncount <= 0) return false;
    double lo[3] = {dat->x[0], dat->y[0], dat->z != nullptr ? dat->z[0] : 0.0};
    double hi[3] = {lo[0], lo[1], lo[2]};
    for (int i = 1; i < ncount; i++) {
        double v[3] = {dat->x[i], dat->y[i], dat->z != nullptr ? dat->z[i] : 0.0};
        for (int k = 0; k < 3; k++) {
            if (v[k] < lo[k]) lo[k] = v[k];
            if (v[k] > hi[k]) hi[k] = v[k];
        }
    }
    // No length of a coordinate norm exceeds the sum of the coordinate ranges (plus rounding).
    double span = (hi[0] - lo[0]) + (hi[1] - lo[1]) + (hi[2] - lo[2]) + 1.0;
    // For example, spans of 1e8 in x and y give 2e8 + 1, and times 16 that is about 3.2e9, above
    // INT_MAX (about 2.1e9), so the data is refused. The negated comparison also refuses a NaN
    // span.
    return !(span * kLengthTerms < static_cast<double>(INT_MAX));
}

void delete_working_file(const char *fname)
{
    KSutil_sfile_delete(fname);
    KSutil_sfile_delete_backup(fname);
}

}  // namespace

int KStsp_solve_dat(int ncount, datagroup *dat, int *in_tour, int *out_tour, double *in_val, double *optval,
                    int *success, int *foundtour, char *name, double *timebound, int *hit_timebound, int silent,
                    random_state *rstate)
{
    int rc = 0;
    double start = KSutil_now_seconds();
    datagroup copy;
    cutselect sel;
    char probname[kNameRoom];
    int *perm = nullptr;
    int *besttour = nullptr;
    double upbound = 1e30;
    double val = 0.0;
    double tval = 0.0;
    int ecount = 0;
    int *elist = nullptr;
    int *elen = nullptr;
    int excount = 0;
    int *exlist = nullptr;
    int *exlen = nullptr;
    int exvalid = 0;
    int pcount = ncount;
    int dcount = ncount;
    cutpool *pool = nullptr;
    cutpool *dominopool = nullptr;
    tsp_lp_record *lp = nullptr;
    double left = 0.0;
    double *timeleft = nullptr;
    int norm = 0;
    char *label = nullptr;

    printf("KStsp_solve_dat ...\n");
    fflush(stdout);
    KSutil_datagroup_setup(&copy);
    KStsp_cutselect_defaults(&sel);
    *optval = 1e30;
    *success = 0;
    *foundtour = 0;
    if (hit_timebound != nullptr) *hit_timebound = 0;
    // This clears the flag that KSutil_dat_no_norm_called reads after the solve.
    KSutil_dat_clear_no_norm();
    // Names longer than kNameRoom - 5 characters (1019) are refused before anything is allocated.
    if (name != nullptr && strlen(name) > kNameRoom - 5) {
        fprintf(stderr, "problem name too long in KStsp_solve_dat\n");
        return 1;
    }
    snprintf(probname, sizeof probname, "%s", name != nullptr ? name : "noname");

    if (KSutil_copy_datagroup(ncount, dat, &copy)) {
        fprintf(stderr, "KSutil_copy_datagroup failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (coordinates_unusable(ncount, &copy)) {
        fprintf(stderr, "coordinates unusable in KStsp_solve_dat\n");
        rc = 1;
        goto CLEANUP;
    }
    if (lengths_too_large(ncount, &copy)) {
        fprintf(stderr, "edge lengths too large for the solver\n");
        rc = 1;
        goto CLEANUP;
    }
    // The caller's tour is used directly as the permutation and is never freed here, as the check
    // at CLEANUP shows.
    if (in_tour != nullptr) {
        perm = in_tour;
    } else {
        perm = KSutil_alloc_array_nonzero<int>(ncount);
        if (perm == nullptr) {
            fprintf(stderr, "out of memory in KStsp_solve_dat\n");
            rc = 1;
            goto CLEANUP;
        }
        // Trials 1 means an initial LK run, one more run and a final run with twice the kicks. A
        // given bound drops this to the initial run alone.
        int trials = 1;
        if (in_val != nullptr) {
            printf("Initial bnd %f given - use short tour run\n", *in_val);
            fflush(stdout);
            trials = 0;
        }
        if (find_good_tour(ncount, &copy, perm, &tval, trials, rstate)) {
            fprintf(stderr, "find_good_tour failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    // After this, node i of the copy is input node perm[i], so the identity order walks the
    // starting tour and lengths come from the permuted copy.
    if (KSutil_datagroup_perm(ncount, &copy, perm)) {
        fprintf(stderr, "KSutil_datagroup_perm failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KStsp_proof_on()) {
        KStsp_proof_step("root LP");
        if (KStsp_proof_renumber(ncount, perm)) {
            rc = 1;
            goto CLEANUP;
        }
    }
    besttour = KSutil_alloc_array_nonzero<int>(ncount);
    if (besttour == nullptr) {
        fprintf(stderr, "out of memory in KStsp_solve_dat\n");
        rc = 1;
        goto CLEANUP;
    }
    if (in_val != nullptr) upbound = *in_val;
    val = 0.0;
    // This is the length of the cycle 0, 1, ..., n-1, 0; for 3 nodes it is edges 0-1, 1-2 and 2-0.
    // Using <= lets a tour equal to the given bound still count as found.
    for (int i = 1; i < ncount; i++) val += KSutil_dat_edgelen(i - 1, i, &copy);
    val += KSutil_dat_edgelen(ncount - 1, 0, &copy);
    if (val <= upbound) {
        printf("Set initial upperbound to %.0f (from tour)\n", val);
        fflush(stdout);
        upbound = val;
        *foundtour = 1;
        for (int i = 0; i < ncount; i++) besttour[i] = i;
    }

    if (build_edges(ncount, &copy, rstate, &ecount, &elist, &elen)) {
        fprintf(stderr, "build_edges failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (build_extra_edges(ncount, &copy, &excount, &exlist, &exlen, &exvalid)) {
        fprintf(stderr, "build_extra_edges failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // pcount and dcount start at ncount and are passed by address to the pool set-up.
    if (KStsp_init_cutpool(&pcount, nullptr, &pool)) {
        fprintf(stderr, "KStsp_init_cutpool failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KStsp_init_cutpool(&dcount, nullptr, &dominopool)) {
        fprintf(stderr, "KStsp_init_cutpool failed for dominos\n");
        rc = 1;
        goto CLEANUP;
    }

    // The first upper bound and perm go into the LP record, which keeps the pools and the permuted
    // copy.
    rc = KStsp_init_lp(&lp, probname, -1, nullptr, ncount, &copy, ecount, elist, elen, excount, exlist, exlen, exvalid,
                       perm, upbound, pool, dominopool, silent, rstate);
    if (rc == 2) {
        int yes = 0;
        rc = 0;
        printf("KStsp_init_lp reports an infeasible LP\n");
        fflush(stdout);
        if (KStsp_verify_infeasible_lp(lp, &yes, silent)) {
            fprintf(stderr, "KStsp_verify_infeasible_lp failed\n");
            rc = 1;
            goto CLEANUP;
        }
        if (!yes) {
            printf("Couldn't verify infeasible LP\n");
            fflush(stdout);
            rc = 1;
            goto CLEANUP;
        }
        *optval = 1e30;
        *success = 1;
        // A verified infeasible LP skips the report, since there is no tour to map back, but still
        // removes the working files.
        goto DELETE_FILES;
    }
    if (rc) {
        fprintf(stderr, "KStsp_init_lp failed\n");
        goto CLEANUP;
    }
    // The working files are named after the LP's label when it has one, and after probname
    // otherwise.
    if (lp->problabel != nullptr) label = lp->problabel;

    // left is what remains of the caller's budget after set-up; tsp_solve_lp reduces it further.
    if (timebound != nullptr) {
        left = *timebound - (KSutil_now_seconds() - start);
        if (left <= 0.0) {
            printf("Hit time bound\n");
            fflush(stdout);
            if (hit_timebound != nullptr) *hit_timebound = 1;
            goto REPORT;
        }
        timeleft = &left;
    }
    {
        int found = 0;
        rc = tsp_solve_lp(lp, &sel, besttour, optval, success, &found, timeleft, hit_timebound, silent, rstate);
        if (rc) {
            fprintf(stderr, "tsp_solve_lp failed\n");
            goto CLEANUP;
        }
        if (found) *foundtour = 1;
        // With proof recording on, a claimed optimum that the proof step rejects turns the run
        // into a failure.
        if (KStsp_proof_on() && *success && KStsp_proof_optimum(*optval)) {
            rc = 1;
            goto CLEANUP;
        }
    }
    // If any length was read without a norm since the flag was cleared, the result is refused.
    if (KSutil_dat_no_norm_called()) {
        fprintf(stderr, "KStsp_solve_dat read lengths without a norm\n");
        rc = 1;
        goto CLEANUP;
    }

    KSutil_dat_norm_code(&copy, &norm);
    if (*success) {
        // Under the sparse norm, a tour that uses an edge outside the real graph is dropped, along
        // with its value.
        if (norm == SPARSE_NORM && *foundtour) {
            int yes = 0;
            if (KSutil_sparse_real_tour(ncount, &copy, besttour, &yes)) {
                fprintf(stderr, "KSutil_sparse_real_tour failed\n");
                rc = 1;
                goto CLEANUP;
            }
            if (!yes) {
                printf("Tour uses artificial edges\n");
                fflush(stdout);
                *optval = 1e30;
                *foundtour = 0;
                goto REPORT;
            }
        }
        if (*foundtour) {
            printf("Optimal tour: %.0f\n", *optval);
        } else {
            printf("Did not find a tour\n");
        }
    } else {
        printf("Did not succeed in finding optimal tour\n");
    }
    fflush(stdout);

REPORT:
    // A time bound that ran out still hands out the tour it found.
    if (*foundtour && out_tour != nullptr) {
        // This maps back to input numbering: with perm {4, 2, 0} and besttour[0] = 1, out_tour[0]
        // is input node 2.
        for (int i = 0; i < ncount; i++) out_tour[i] = perm[besttour[i]];
    }
    printf("Total Time to solve TSP: %.2f\n", KSutil_now_seconds() - start);
    fflush(stdout);

DELETE_FILES:
    // The loop wrote its files under the label of the LP record's name.
    {
        char fname[kNameRoom + 8];
        const char *base = label != nullptr ? label : probname;
        snprintf(fname, sizeof fname, "%s.pul", base);
        delete_working_file(fname);
        snprintf(fname, sizeof fname, "%s.sav", base);
        delete_working_file(fname);
    }

CLEANUP:
    // The caller's tour is filled only on success: a failure hands out no tour.
    if (rc) {
        *success = 0;
        *foundtour = 0;
    }
    KStsp_release_lp(&lp);
    KStsp_release_cutpool(&pool);
    KStsp_release_cutpool(&dominopool);
    KSutil_datagroup_release(&copy);
    // Only a permutation allocated here is freed; the caller's in_tour is left alone.
    if (perm != in_tour) KSutil_free_if(perm);
    KSutil_free_if(besttour);
    KSutil_free_if(elist);
    KSutil_free_if(elen);
    KSutil_free_if(exlist);
    KSutil_free_if(exlen);
    return rc;
}

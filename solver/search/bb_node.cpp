/*
 * Runs the branch-and-bound steps on one node's LP loaded from a problem file: cutting the node,
 * finding a branch, and splitting it into two children. Each entry loads the LP with
 * KStsp_bb_init_lp, works on it, confirms any prune or infeasibility with exact checks, writes the
 * node back as a problem file or a leaf, and releases the LP. Node bounds come from the pricing
 * loop, and an LP within 0.9 of the upper bound is a prune candidate because tour lengths are
 * integers. With proof mode on, each loaded or branched LP is also recorded.
 */
#include "solver/search/bb_node.h"

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/allocator.h"
#include "solver/lp/exact_price.h"
#include "solver/lp/lp_build.h"
#include "solver/lp/lp_probfile.h"
#include "solver/lp/proof_check.h"
#include "solver/search/branch_exec.h"
#include "solver/search/cutting_loop.h"
#include "solver/search/find_branch.h"
#include "solver/search/pricing_steps.h"

namespace {

// Tour lengths are integers: a bound this close to the upper bound cannot lead to a better tour.
constexpr double kNearUpper = 0.9;

void print_lp_size(tsp_lp_record *lp)
{
    printf("Final LP has %d rows, %d columns, %d nonzeros\n", KSlp_row_count(lp->lp), KSlp_column_count(lp->lp),
           KSlp_nonzero_count(lp->lp));
    fflush(stdout);
}

// Writes the node's LP: as a leaf where nothing below it is left to search, else as a problem
// still to cut and branch on.
int write_node_lp(tsp_lp_record *lp, int leaf)
{
    if (leaf) {
        if (KStsp_write_probleaf_id(lp)) {
            fprintf(stderr, "KStsp_write_probleaf_id failed\n");
            return 1;
        }
    } else if (KStsp_write_probfile_id(lp)) {
        fprintf(stderr, "KStsp_write_probfile_id failed\n");
        return 1;
    }
    return 0;
}

// Sets *prune where exact pricing confirms that the LP's bound prunes the node, and says which.
int verify_prune(tsp_lp_record *lp, int silent, const char *pruned, const char *kept, int *prune)
{
    // The kept message is printed even when silent.
    int yes = 0;
    if (KStsp_verify_lp_prune(lp, &yes, silent)) {
        fprintf(stderr, "KStsp_verify_lp_prune failed\n");
        return 1;
    }
    if (yes) {
        if (!silent) {
            printf("%s\n", pruned);
            fflush(stdout);
        }
        *prune = 1;
        return 0;
    }
    printf("%s\n", kept);
    fflush(stdout);
    return 0;
}

}  // namespace

// Loads LP id and cuts it unless it is already near the upper bound; *bound becomes 1e30 for an
// infeasible LP, else the LP's lower bound. *lp is left for the caller to release.
int bb_cutting_work(tsp_lp_record **lp, const char *probname, int id, int ncount, datagroup *dat, int *perm,
                    double upbound, cutpool *pool, cutselect *sel, double *bound, int level, int silent,
                    random_state *rstate)
{
    int rc = 0;
    *bound = 0.0;
    int r = KStsp_bb_init_lp(lp, probname, id, ncount, dat, perm, upbound, pool, silent, rstate);
    // A return of 2 means the LP is infeasible, not an error; 1e30 is the sentinel bound the
    // caller tests for.
    if (r == 2) {
        printf("LP is reported to be infeasible\n");
        fflush(stdout);
        *bound = 1e30;
        return 0;
    }
    if (r) {
        fprintf(stderr, "KStsp_bb_init_lp failed\n");
        return r;
    }
    if (KStsp_proof_on()) {
        KStsp_proof_step("cutting LP %d", id);
        if (KStsp_proof_lp(*lp, "the problem file")) return 1;
    }
    KSutil_stopwatch_begin(&(*lp)->stats.bbcutting);
    // Example: upper bound 100 and lower bound 99.2 give 100 - 0.9 = 99.1 <= 99.2, so no tour
    // below 100 can exist and cutting is skipped.
    if ((*lp)->upperbound - kNearUpper <= (*lp)->lowerbound) {
        printf("Do not cut, the lp is within 1.0 of the upperbound\n");
        fflush(stdout);
        *bound = (*lp)->lowerbound;
    } else if (KStsp_cutselect_set_tols(sel, *lp, level, silent)) {
        fprintf(stderr, "KStsp_cutselect_set_tols failed\n");
        rc = 1;
    } else {
        r = KStsp_cutting_loop(*lp, sel, 0, silent, rstate);
        // Infeasibility found during cutting is mapped to the same 1e30 bound as at loading.
        if (r == 2) {
            printf("Cut LP is reported to be infeasible\n");
            fflush(stdout);
            *bound = 1e30;
        } else if (r) {
            fprintf(stderr, "KStsp_cutting_loop failed\n");
            rc = r;
        } else {
            *bound = (*lp)->lowerbound;
        }
    }
    // The stopwatch is stopped on every path after it starts, including failures.
    KSutil_stopwatch_end(&(*lp)->stats.bbcutting, silent ? 0 : 1);
    if (rc == 0 && !silent) print_lp_size(*lp);
    return rc;
}

int KStsp_bb_cutting(const char *probname, int id, int newid, int ncount, datagroup *dat, int *perm,
                     double *upbound, cutpool *pool, cutselect *sel, double *bound, int *prune, int *foundtour,
                     int *besttour, int level, int silent, random_state *rstate)
{
    int rc = 0;
    tsp_lp_record *lp = nullptr;
    double val = 0.0;
    *bound = 0.0;
    *prune = 0;
    *foundtour = 0;

    rc = bb_cutting_work(&lp, probname, id, ncount, dat, perm, *upbound, pool, sel, &val, level, silent, rstate);
    if (rc) {
        fprintf(stderr, "bb_cutting_work failed\n");
        goto CLEANUP;
    }
    // The node is written back under newid, as a leaf or a problem file.
    lp->id = newid;

    // Exact comparison holds because 1e30 is only ever assigned as a sentinel, never computed.
    if (val == 1e30) {
        int yes = 0;
        if (KStsp_verify_infeasible_lp(lp, &yes, silent)) {
            fprintf(stderr, "KStsp_verify_infeasible_lp failed\n");
            rc = 1;
            goto CLEANUP;
        }
        if (!yes) {
            fprintf(stderr, "did not verify an infeasible LP\n");
            rc = 1;
            goto CLEANUP;
        }
        printf("verified infeasible LP\n");
        fflush(stdout);
        *bound = 1e30;
        *prune = 1;
        // An infeasible node is written as a leaf, since nothing below it needs searching.
        if (KStsp_write_probleaf_id(lp)) {
            fprintf(stderr, "KStsp_write_probleaf_id failed\n");
            rc = 1;
        }
        goto CLEANUP;
    }

    if (KStsp_pricing_loop(lp, &val, silent, rstate)) {
        fprintf(stderr, "KStsp_pricing_loop failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // The bound kept is the one the pricing loop reports in val, not the cutting bound.
    lp->lowerbound = val;
    *bound = val;
    // The LP may carry a better upper bound than the caller's; *upbound only ever decreases.
    if (lp->upperbound < *upbound) *upbound = lp->upperbound;

    // The heuristic runs only while the node is not already within 0.9 of the upper bound.
    if (lp->upperbound - kNearUpper > lp->lowerbound) {
        double tval = 0.0;
        KSutil_stopwatch_begin(&lp->stats.linkern);
        int r = KStsp_call_x_heuristic(lp, &tval, besttour, silent, rstate);
        KSutil_stopwatch_end(&lp->stats.linkern, silent ? 0 : 1);
        if (r) {
            fprintf(stderr, "KStsp_call_x_heuristic failed\n");
            rc = 1;
            goto CLEANUP;
        }
        if (tval < lp->upperbound) {
            printf("New upperbound from x-heuristic: %.2f\n", tval);
            fflush(stdout);
            lp->upperbound = tval;
            *upbound = tval;
            *foundtour = 1;
        }
    }

    // verify_prune runs only when the node is near the upper bound; if it cannot prune, *prune
    // stays 0 and the node is written as a problem file.
    if (lp->upperbound - kNearUpper <= lp->lowerbound &&
        verify_prune(lp, silent, "verified that LP can be pruned", "exact pricing could not prune the search", prune)) {
        fprintf(stderr, "verify_prune failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (write_node_lp(lp, *prune)) {
        fprintf(stderr, "write_node_lp failed\n");
        rc = 1;
    }

CLEANUP:
    KStsp_release_lp(&lp);
    return rc;
}

int KStsp_bb_find_branch(const char *probname, int id, int ncount, datagroup *dat, int *perm, double *upbound,
                         cutpool *pool, int nwant, int *ngot, KStsp_branchobj **bobj, int usecliques,
                         int uselongedge, int *prune, int *foundtour, int *besttour, int silent,
                         random_state *rstate)
{
    int rc = 0;
    tsp_lp_record *lp = nullptr;
    int *tour = nullptr;
    double val = 0.0;
    *ngot = 0;
    *bobj = nullptr;
    *prune = 0;
    *foundtour = 0;

    if (KStsp_bb_init_lp(&lp, probname, id, ncount, dat, perm, *upbound, pool, silent, rstate)) {
        fprintf(stderr, "KStsp_bb_init_lp failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // The near test here uses the caller's upper bound, not the LP's.
    if (*upbound - kNearUpper <= lp->lowerbound) {
        int yes = 0;
        printf("Do not branch, the lp is within 1.0 of the upperbound\n");
        fflush(stdout);
        if (KStsp_verify_lp_prune(lp, &yes, silent)) {
            fprintf(stderr, "KStsp_verify_lp_prune failed\n");
            rc = 1;
            goto CLEANUP;
        }
        if (yes) {
            if (!silent) {
                printf("verified that LP can be pruned\n");
                fflush(stdout);
            }
            *prune = 1;
            goto CLEANUP;
        }
        printf("exact pricing could not prune search - need to branch\n");
        fflush(stdout);
    }
    tour = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(ncount) * sizeof(int)));
    if (tour == nullptr) {
        fprintf(stderr, "out of memory in KStsp_bb_find_branch\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KStsp_find_branch(lp, nwant, ngot, bobj, &val, tour, usecliques, uselongedge, silent)) {
        fprintf(stderr, "KStsp_find_branch failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // No branch means KStsp_find_branch returned a tour in val and tour; the node must then prune
    // exactly, and failing to do so is an error.
    if (*ngot == 0) {
        int yes = 0;
        if (!silent) {
            printf("No branch, found tour of value %.2f\n", val);
            fflush(stdout);
        }
        if (val < lp->upperbound) lp->upperbound = val;
        if (KStsp_verify_lp_prune(lp, &yes, silent)) {
            fprintf(stderr, "KStsp_verify_lp_prune failed\n");
            rc = 1;
            goto CLEANUP;
        }
        if (!yes) {
            fprintf(stderr, "new tour did not permit exact pruning\n");
            rc = 1;
            goto CLEANUP;
        }
        if (!silent) {
            printf("verified that LP can now be pruned\n");
            fflush(stdout);
        }
        *foundtour = 1;
        // besttour is copied only when the tour beats the caller's bound, while *foundtour is set
        // either way.
        if (val < *upbound) {
            *upbound = val;
            for (int i = 0; i < ncount; i++) besttour[i] = tour[i];
        }
    } else if (!silent) {
        printf("found branch\n");
        fflush(stdout);
    }

CLEANUP:
    // On failure every branch object already returned is freed, so the caller gets none.
    if (rc && *bobj != nullptr) {
        for (int i = 0; i < *ngot; i++) KStsp_free_branchobj(&(*bobj)[i]);
        KSutil_free_if(*bobj);
        *bobj = nullptr;
        *ngot = 0;
    }
    KStsp_release_lp(&lp);
    KSutil_free_if(tour);
    return rc;
}

int branch_side(int silent, KStsp_branchobj *b, tsp_lp_record *lp, int side, int newid, double *bound,
                int *prune, random_state *rstate)
{
    int oldid = lp->id;
    double val = 0.0;
    *bound = 0.0;
    *prune = 0;

    // ends[0] != -1 marks an edge branch whose rhs is the side, 0 or 1; otherwise a clique branch
    // with rhs and sense set from the side. b is changed in place, so each side overwrites what
    // the previous side set.
    if (b->ends[0] != -1) {
        b->rhs = side;
        if (!silent) {
            printf("Creating child %d of LP %d: Set Edge (%d, %d) to %d\n", side, oldid, b->ends[0], b->ends[1], side);
            fflush(stdout);
        }
    } else if (side == 0) {
        b->rhs = 2;
        b->sense = 'L';
        if (!silent) printf("Creating child 0 of LP %d: Set Clique <= 2\n", oldid);
    } else {
        b->rhs = 4;
        b->sense = 'G';
        if (!silent) printf("Creating child 1 of LP %d: Set Clique >= 4\n", oldid);
    }
    fflush(stdout);

    int r = KStsp_execute_branch(lp, b, silent, rstate);
    if (KStsp_proof_on()) {
        KStsp_proof_step("child %d of LP %d", side, oldid);
        // The LP is recorded for the proof when the result is feasible or infeasible, before
        // either case is handled.
        if ((r == 0 || r == 2) && KStsp_proof_lp(lp, "branching")) return 1;
    }
    if (r == 2) {
        int yes = 0;
        printf("Branched-LP is infeasible\n");
        fflush(stdout);
        if (KStsp_verify_infeasible_lp(lp, &yes, silent)) {
            fprintf(stderr, "KStsp_verify_infeasible_lp failed\n");
            return 1;
        }
        if (!yes) {
            fprintf(stderr, "did not verify an infeasible LP\n");
            return 1;
        }
        if (!silent) {
            printf("Creating child leafnode - infeasible\n");
            fflush(stdout);
        }
        *bound = 1e30;
        *prune = 1;
        // The child gets its own id and records its parent before its leaf is written.
        lp->id = newid;
        lp->parent_id = oldid;
        if (KStsp_write_probleaf_id(lp)) {
            fprintf(stderr, "KStsp_write_probleaf_id failed\n");
            return 1;
        }
        return 0;
    }
    if (r) {
        fprintf(stderr, "KStsp_execute_branch failed\n");
        return 1;
    }
    if (KStsp_pricing_loop(lp, &val, silent, rstate)) {
        fprintf(stderr, "KStsp_pricing_loop failed\n");
        return 1;
    }
    *bound = val;
    lp->lowerbound = val;
    // The same near test as for the parent, against the child's priced bound.
    if (val >= lp->upperbound - kNearUpper &&
        verify_prune(lp, silent, "verified that child can be pruned", "exact pricing could not prune child", prune)) {
        fprintf(stderr, "verify_prune failed\n");
        return 1;
    }
    lp->id = newid;
    lp->parent_id = oldid;
    if (write_node_lp(lp, *prune)) {
        fprintf(stderr, "write_node_lp failed\n");
        return 1;
    }
    return 0;
}

int KStsp_bb_splitprob(const char *probname, int id, int ncount, datagroup *dat, int *perm, double ub,
                       cutpool *pool, KStsp_branchobj *b, int child0_id, int child1_id, double *val0, double *val1,
                       int *prune0, int *prune1, int silent, random_state *rstate)
{
    tsp_lp_record *lp = nullptr;
    *val0 = 0.0;
    *val1 = 0.0;
    *prune0 = 0;
    *prune1 = 0;
    const int ids[2] = {child0_id, child1_id};
    double *vals[2] = {val0, val1};
    int *prunes[2] = {prune0, prune1};
    int parent_holds = 0;
    int child_holds[2] = {0, 0};

    // Each child starts from a fresh load of the parent LP, because branch_side changes the LP in
    // place; the parent's proof state is taken from the first load only.
    for (int side = 0; side < 2; side++) {
        if (KStsp_bb_init_lp(&lp, probname, id, ncount, dat, perm, ub, pool, silent, rstate)) {
            fprintf(stderr, "KStsp_bb_init_lp failed\n");
            KStsp_release_lp(&lp);
            return 1;
        }
        if (KStsp_proof_on() && side == 0) parent_holds = KStsp_proof_holds(lp);
        if (branch_side(silent, b, lp, side, ids[side], vals[side], prunes[side], rstate)) {
            fprintf(stderr, "branch_side failed\n");
            KStsp_release_lp(&lp);
            return 1;
        }
        if (KStsp_proof_on()) child_holds[side] = KStsp_proof_holds(lp);
        KStsp_release_lp(&lp);
    }
    // The split is checked against the parent's and both children's proof states only after both
    // children exist.
    if (KStsp_proof_on() && KStsp_proof_split(parent_holds, child_holds, b, id)) return 1;
    return 0;
}

/*
 * Tests whether the LP's current solution is an integral tour, and carries out one branching
 * decision on a subproblem's LP. KStsp_check_integral reads the LP edge values and stops at the
 * first fractional one. Otherwise it collects the edges at 1, sums their lengths, checks that they
 * are connected and, if asked, turns them into a node order. KStsp_execute_branch sends an edge
 * branch to a column bound change and a clique branch to a new cut row, then re-solves and tries
 * infeasibility recovery. It then appends the decision to lp->branchhistory and advances
 * lp->branchdepth, which also stamps branched edges.
 */
#include "solver/search/branch_exec.h"

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/edge_list.h"
#include "solver/cuts/connect_components.h"
#include "solver/lp/cut_rows.h"
#include "solver/lp/lp_pricing.h"

namespace {

// Values within this distance of 0 or 1 count as integral: 0.99995 is taken as 1, while 0.9998 is
// fractional.
constexpr double kIntTol = 0.0001;

}  // namespace

int KStsp_check_integral(tsp_lp_record *lp, double *value, int *tour, int *yes, int silent)
{
    int rc = 0;
    int ecount = 0;
    int *elist = nullptr;
    double *x = nullptr;
    int *ilist = nullptr;
    int *compscount = nullptr;
    int *comps = nullptr;
    int icount = 0;
    int ncomp = 0;
    int ncount = lp->graph.ncount;
    double val = 0.0;

    *yes = 0;
    *value = 0.0;
    // Every tour entry is set to -1 first, so an early exit (fractional or disconnected) leaves no
    // order from an earlier call.
    if (tour != nullptr) {
        for (int i = 0; i < ncount; i++) tour[i] = -1;
    }
    if (KStsp_get_lp_result(lp, nullptr, nullptr, &ecount, &elist, &x, nullptr, nullptr, nullptr)) {
        fprintf(stderr, "KStsp_get_lp_result failed\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < ecount; i++) {
        // A fractional value is not a failure: the function returns 0 with *yes still 0.
        if (x[i] > kIntTol && x[i] < 1.0 - kIntTol) goto CLEANUP;
    }
    // Holds two ends per edge at 1, and there are at most ecount such edges. The +2 keeps the
    // request nonzero when ecount is 0.
    ilist = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(2 * ecount + 2) * sizeof(int)));
    if (ilist == nullptr) {
        fprintf(stderr, "out of memory in KStsp_check_integral\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < ecount; i++) {
        if (x[i] <= kIntTol) continue;
        // Ends and length are taken from graph.edges[k], so the stored pair follows the graph's
        // own edge record rather than elist.
        int k = KStsp_lpgraph_edge_number(&lp->graph, elist[2 * i], elist[2 * i + 1]);
        if (k == -1) {
            fprintf(stderr, "x edge not in graph\n");
            rc = 1;
            goto CLEANUP;
        }
        ilist[2 * icount] = lp->graph.edges[k].ends[0];
        ilist[2 * icount + 1] = lp->graph.edges[k].ends[1];
        // For example, four edges at 1 with lengths 3, 4, 3 and 4 give val 14.
        val += static_cast<double>(lp->graph.edges[k].len);
        icount++;
    }
    if (KScut_connect_components(ncount, icount, ilist, nullptr, &ncomp, &compscount, &comps)) {
        fprintf(stderr, "KScut_connect_components failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // Several components means an integral solution made of subtours: rc stays 0 and *yes stays 0.
    if (ncomp > 1) {
        if (!silent) {
            printf("integral solution not connected\n");
            fflush(stdout);
        }
        goto CLEANUP;
    }
    if (!silent) {
        printf("Integral Solution of Value %.2f\n", val);
        fflush(stdout);
    }
    if (tour != nullptr) {
        // cyc is set only by KSutil_edge_to_cycle. When icount differs from ncount that call is
        // skipped, cyc stays 0, and the error below is returned.
        int cyc = 0;
        // The degree rows make a connected integral solution n edges; anything else is no tour.
        if (icount == ncount) {
            if (KSutil_edge_to_cycle(ncount, ilist, &cyc, tour)) {
                fprintf(stderr, "KSutil_edge_to_cycle failed\n");
                rc = 1;
                goto CLEANUP;
            }
        }
        if (!cyc) {
            fprintf(stderr, "ERROR: integral, connected solution not tour\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    *yes = 1;
    *value = val;

CLEANUP:
    KSutil_free_if(elist);
    KSutil_free_if(x);
    KSutil_free_if(ilist);
    KSutil_free_if(compscount);
    KSutil_free_if(comps);
    return rc;
}

namespace {

// Checks that the ends are in range, orders them smaller first, and finds column k. It refuses
// edges that are fixed or already branched. rhs 1 raises the lower bound to 1, and any other rhs
// sets the upper bound to 0. The edge's branch field then records depth+1, positive for the 1-side
// and negative for the 0-side. At branchdepth 2, a 0-branch stores -3.
int branch_on_edge(tsp_lp_record *lp, KStsp_branchobj *b, int *ends, int silent)
{
    int ncount = lp->graph.ncount;
    if (!silent) {
        printf("Branch Edge (%d,%d), to value %d\n", b->ends[0], b->ends[1], b->rhs);
        fflush(stdout);
    }
    if (b->ends[0] < 0 || b->ends[0] >= ncount || b->ends[1] < 0 || b->ends[1] >= ncount) {
        fprintf(stderr, "KStsp_execute_branch has invalid nodes\n");
        return 1;
    }
    // (7,3) becomes (3,7). The caller's ends array receives this order, and it is later written
    // into the history entry.
    ends[0] = b->ends[0] < b->ends[1] ? b->ends[0] : b->ends[1];
    ends[1] = b->ends[0] < b->ends[1] ? b->ends[1] : b->ends[0];
    int k = KStsp_lpgraph_edge_number(&lp->graph, ends[0], ends[1]);
    if (k == -1) {
        fprintf(stderr, "branching edge is not in the LP edgeset\n");
        return 1;
    }
    if (lp->graph.edges[k].fixed) {
        fprintf(stderr, "branching edge is fixed to 1 in the LP\n");
        return 1;
    }
    if (lp->graph.edges[k].branch) {
        fprintf(stderr, "branching edge has already been branched\n");
        return 1;
    }
    if (b->rhs == 1) {
        if (KSlp_setbnd(lp->lp, k, 'L', 1.0)) {
            fprintf(stderr, "KSlp_setbnd failed\n");
            return 1;
        }
        lp->graph.edges[k].branch = lp->branchdepth + 1;
    } else {
        if (KSlp_setbnd(lp->lp, k, 'U', 0.0)) {
            fprintf(stderr, "KSlp_setbnd failed\n");
            return 1;
        }
        lp->graph.edges[k].branch = -(lp->branchdepth + 1);
    }
    return 0;
}

// Wraps the clique in a one-clique cut with b's rhs and sense, builds its skeleton, and adds it as
// a row in two steps: add_cut fills r, then add_multiple_rows puts r into the LP. Every path frees
// cut and r at CLEANUP.
int branch_on_clique(tsp_lp_record *lp, KStsp_branchobj *b, int silent)
{
    int rc = 0;
    lpcut_in cut;
    rowlist r;
    KStsp_clear_lpcut_in(&cut);
    KStsp_clear_rowlist(&r);

    if (!silent) {
        printf("Branch Clique ");
        for (int i = 0; i < b->clique->segcount; i++) printf("%d->%d ", b->clique->nodes[i].lo, b->clique->nodes[i].hi);
        if (b->sense == 'G') {
            printf("to at least %d\n", b->rhs);
        } else {
            printf("to at most %d\n", b->rhs);
        }
        fflush(stdout);
    }
    cut.cliques = static_cast<lpclique *>(KSutil_alloc_bytes(sizeof(lpclique)));
    if (cut.cliques == nullptr) {
        fprintf(stderr, "out of memory in KStsp_execute_branch\n");
        rc = 1;
        goto CLEANUP;
    }
    KStsp_clear_lpclique(cut.cliques);
    cut.cliquecount = 1;
    if (KStsp_copy_lpclique(b->clique, cut.cliques)) {
        fprintf(stderr, "KStsp_copy_lpclique failed\n");
        rc = 1;
        goto CLEANUP;
    }
    cut.rhs = b->rhs;
    cut.sense = b->sense;
    cut.branch = 1;
    if (KStsp_construct_skeleton(&cut, lp->graph.ncount)) {
        fprintf(stderr, "KStsp_construct_skeleton failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KStsp_add_cut(lp, &cut, &r)) {
        fprintf(stderr, "KStsp_add_cut failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KStsp_add_multiple_rows(lp, &r)) {
        fprintf(stderr, "KStsp_add_multiple_rows failed\n");
        rc = 1;
        goto CLEANUP;
    }

CLEANUP:
    KStsp_release_lpcut_in(&cut);
    KStsp_release_rowlist(&r);
    return rc;
}

}  // namespace

// An edge is chosen whenever b->ends[0] is not -1, even if b->clique is also set. The clique is
// used only when ends[0] is -1.
int KStsp_execute_branch(tsp_lp_record *lp, KStsp_branchobj *b, int silent, random_state *rstate)
{
    int ends[2] = {-1, -1};
    int depth = 0;
    KStsp_branchobj *nb = nullptr;

    if (b == nullptr) {
        fprintf(stderr, "KStsp_execute_branch called without a KStsp_branchobj\n");
        return 1;
    }
    if (b->ends[0] != -1) {
        if (branch_on_edge(lp, b, ends, silent)) return 1;
    } else if (b->clique != nullptr) {
        if (branch_on_clique(lp, b, silent)) return 1;
    } else {
        fprintf(stderr, "KStsp_branchobj has no edge or clique\n");
        return 1;
    }

    int s = KSlp_opt(lp->lp, 1);
    int infeasible = 0;
    // Status 2 goes to recovery. Recovery returning 2 means the child is proven infeasible, 0
    // means the LP was recovered and goes on as usual, and any other value is a failure.
    if (s == 2) {
        int r = KStsp_infeas_recover(lp, silent, rstate);
        if (r == 2) {
            if (!silent) {
                printf("Problem is really infeasible (KStsp_execute_branch)\n");
                fflush(stdout);
            }
            // In the proven-infeasible case a failed update is only reported. The branch is still
            // recorded and 2 is returned.
            if (KStsp_update_result(lp)) fprintf(stderr, "KStsp_update_result failed - ignoring\n");
            infeasible = 1;
        } else if (r != 0) {
            fprintf(stderr, "KStsp_infeas_recover failed\n");
            return 1;
        }
    } else if (s != 0) {
        fprintf(stderr, "KSlp_opt failed\n");
        return 1;
    }
    // Skipped for an infeasible child, whose result was already updated above.
    if (!infeasible && KStsp_update_result(lp)) {
        fprintf(stderr, "KStsp_update_result failed\n");
        return 1;
    }

    // The history records the branch also for an infeasible child: the proof of its
    // infeasibility prices every edge under the decisions that define it.
    KStsp_release_exact_dual(&lp->exact_dual);
    depth = lp->branchdepth;
    // The history has branchdepth entries, so it grows to depth+1 and slot depth becomes the new
    // entry.
    if (KSutil_reallocrus_count(&lp->branchhistory, depth + 1, sizeof(KStsp_branchobj))) {
        fprintf(stderr, "KSutil_reallocrus_count failed\n");
        return 1;
    }
    nb = &lp->branchhistory[depth];
    KStsp_init_branchobj(nb);
    nb->depth = depth + 1;
    nb->ends[0] = ends[0];
    nb->ends[1] = ends[1];
    nb->rhs = b->rhs;
    nb->sense = b->sense;
    // The clique is copied only for clique branches. Their ends stay -1, because ends is changed
    // only by branch_on_edge. If allocation fails the slot is re-initialised, and if the copy
    // fails it is freed, so the slot holds no partial clique.
    if (b->clique != nullptr && b->ends[0] == -1) {
        nb->clique = static_cast<lpclique *>(KSutil_alloc_bytes(sizeof(lpclique)));
        if (nb->clique == nullptr) {
            fprintf(stderr, "out of memory in KStsp_execute_branch\n");
            KStsp_init_branchobj(nb);
            return 1;
        }
        KStsp_clear_lpclique(nb->clique);
        if (KStsp_copy_lpclique(b->clique, nb->clique)) {
            fprintf(stderr, "KStsp_copy_lpclique failed\n");
            KStsp_free_branchobj(nb);
            return 1;
        }
    }
    // branchdepth advances only after the entry is complete, so every failure above leaves the
    // depth unchanged.
    lp->branchdepth = depth + 1;
    return infeasible ? 2 : 0;
}

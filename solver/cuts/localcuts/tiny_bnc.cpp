// The tiny branch and cut: the pruning test with its exact certificate, the depth-first search
// and the tour check.

#include "solver/cuts/localcuts/tiny_bnc.h"

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/cuts/localcuts/tinylp.h"

namespace {

// Edge values beyond these count as zero and as two.
constexpr double TINY_ZERO = 1e-10;
constexpr double TINY_ABOVE_ONE = 1.0000000001;

// Copies of the edge arrays with the edges of upper bound 0 at the back, the permutation from
// positions to the caller's edges, and the count of those kept in front.
int permute_depot_edges(int ecount, const int *elist, const int *elen, const int *lower, const int *upper,
                        int **pelist, int **pelen, int **plower, int **pupper, int **perm, int *kept)
{
    // The count is kept at least 1, so an empty edge list still gets blocks of one entry each.
    const size_t m = ecount > 0 ? static_cast<size_t>(ecount) : 1;
    *pelist = static_cast<int *>(KSutil_alloc_bytes(2 * m * sizeof(int)));
    *pelen = static_cast<int *>(KSutil_alloc_bytes(m * sizeof(int)));
    *plower = static_cast<int *>(KSutil_alloc_bytes(m * sizeof(int)));
    *pupper = static_cast<int *>(KSutil_alloc_bytes(m * sizeof(int)));
    *perm = static_cast<int *>(KSutil_alloc_bytes(m * sizeof(int)));
    // Blocks that were allocated before a failure stay in the out pointers, and the caller frees
    // every non-null one at its cleanup.
    if (*pelist == nullptr || *pelen == nullptr || *plower == nullptr || *pupper == nullptr || *perm == nullptr) {
        fprintf(stderr, "out of memory in permute_depot_edges\n");
        return 1;
    }
    // Kept edges fill positions from the front in the caller's order, and dropped edges fill them
    // from the back in reverse order. For example, with upper {1,0,1,0}: edge 0 goes to 0, edge 1
    // to 3, edge 2 to 1 and edge 3 to 2, giving perm {0,2,3,1} and kept 2.
    int front = 0;
    int back = ecount - 1;
    for (int e = 0; e < ecount; e++) {
        // Without upper no edge is dropped. The copies then get upper 1, and lower 0 when lower is
        // null.
        const bool dropped = upper != nullptr && upper[e] == 0;
        const int pos = dropped ? back-- : front++;
        (*pelist)[2 * pos] = elist[2 * e];
        (*pelist)[2 * pos + 1] = elist[2 * e + 1];
        (*pelen)[pos] = elen[e];
        (*plower)[pos] = lower != nullptr ? lower[e] : 0;
        (*pupper)[pos] = upper != nullptr ? upper[e] : 1;
        (*perm)[pos] = e;
    }
    *kept = front;
    return 0;
}

// The LP's duals (or Farkas multipliers) as node and cut duals in exact arithmetic.
int tiny_pi(tinylp *t)
{
    // Node rows come first and cut rows after them, the same layout that pi is read in below.
    const int rows = t->ncount + t->cutcount;
    // Each array grows by a factor of 1.3 only when it is too small for the current rows.
    if (t->cutcount > t->cutpispace &&
        KSutil_reallocrus_scale(&t->cutpi, &t->cutpispace, t->cutcount, 1.3, sizeof(bigguy))) {
        fprintf(stderr, "KSutil_reallocrus_scale failed\n");
        return 1;
    }
    if (rows > t->pispace && KSutil_reallocrus_scale(&t->pi, &t->pispace, rows, 1.3, sizeof(double))) {
        fprintf(stderr, "KSutil_reallocrus_scale failed\n");
        return 1;
    }
    if (KSlp_pi(t->lp, t->pi)) {
        fprintf(stderr, "KSlp_pi failed\n");
        return 1;
    }
    for (int v = 0; v < t->ncount; v++) t->nodepi[v] = KSbigguy_dtobigguy(t->pi[v]);
    for (int j = 0; j < t->cutcount; j++) t->cutpi[j] = KSbigguy_dtobigguy(t->pi[t->ncount + j]);
    return 0;
}

// Certifies a pruning in exact arithmetic: a positive Farkas bound for an infeasible LP, or a
// lower bound above bound - 1 for a feasible one. A value that cannot be represented proves
// nothing and fails the call rather than prune on it.
int tiny_checkdual(tinylp *t, int *prune)
{
    const bool infeasible = t->lpvalue == TINY_INFEASIBLE;
    bigguy b = KSbigguy_ZERO;
    *prune = 0;
    // The flag is cleared first so that the test after the sums sees only this call's exact
    // operations.
    KSbigguy_clear_overflow();
    if (tiny_pi(t)) {
        fprintf(stderr, "tiny_pi failed\n");
        return 1;
    }
    // b collects the row side of the dual bound. Each node row contributes 2. A cut with teeth
    // contributes 3 times its teeth plus 1, and any other cut contributes 2.
    for (int v = 0; v < t->ncount; v++) KSbigguy_addmult(&b, t->nodepi[v], 2);
    for (int j = 0; j < t->cutcount; j++)
        KSbigguy_addmult(&b, t->cutpi[j], t->cuts[j].nteeth > 0 ? 3 * t->cuts[j].nteeth + 1 : 2);
    for (int e = 0; e < t->ecount; e++) {
        tinyedge *ed = &t->edges[e];
        // Each edge's reduced cost is its objective minus the duals of its two ends and of the
        // cuts it crosses. When the LP is infeasible the objective is left out, so only the Farkas
        // combination remains.
        ed->rc = infeasible ? KSbigguy_ZERO : KSbigguy_itobigguy(ed->obj);
        KSbigguy_addmult(&ed->rc, t->nodepi[ed->ends[0]], -1);
        KSbigguy_addmult(&ed->rc, t->nodepi[ed->ends[1]], -1);
    }
    for (int j = 0; j < t->cutcount; j++) {
        const int head = tinycut_crossings(t, &t->cuts[j]);
        for (int e = head; e != -1; e = t->edges[e].link) {
            // The crossing count is cleared as it is used, so the next cut's list starts from
            // zero.
            KSbigguy_addmult(&t->edges[e].rc, t->cutpi[j], -t->edges[e].count);
            t->edges[e].count = 0;
        }
    }
    // Each edge adds its reduced cost times the bound that minimises its term: the upper bound
    // when the cost is negative, the lower bound when it is positive. Zero bounds add nothing and
    // are skipped. An edge with reduced cost -3 and upper 1 adds -3, which keeps b a lower bound
    // over every x within the bounds.
    for (int e = 0; e < t->ecount; e++) {
        const int sign = KSbigguy_compare(t->edges[e].rc, KSbigguy_ZERO);
        if (sign < 0 && t->upper[e] > 0.0) KSbigguy_addmult(&b, t->edges[e].rc, static_cast<int>(t->upper[e]));
        if (sign > 0 && t->lower[e] > 0.0) KSbigguy_addmult(&b, t->edges[e].rc, static_cast<int>(t->lower[e]));
    }
    // Costs are integers, so a tour better than bound is worth at most bound - 1. With bound 10,
    // an exact bound of 9.2 is above 9 and rules every such tour out.
    const bigguy limit = infeasible ? KSbigguy_ZERO : KSbigguy_dtobigguy(t->bound - 1.0);
    if (KSbigguy_overflowed()) {
        fprintf(stderr, "exact bound overflows its range\n");
        KSbigguy_clear_overflow();
        return 1;
    }
    if (infeasible) {
        if (KSbigguy_compare(b, KSbigguy_ZERO) > 0) {
            *prune = 1;
            return 0;
        }
        // When the Farkas sum is not positive, infeasibility is unproven. The LP is written out
        // and the call fails.
        if (KSlp_dump_to_file(t->lp, "dump.sav")) fprintf(stderr, "KSlp_dump_to_file failed\n");
        fprintf(stderr, "Infeasible LP with Farkas RHS %f\n", KSbigguy_to_double(b));
        return 1;
    }
    // An exact value more than 0.5 below the LP's own value counts as a disagreement and fails the
    // call.
    if (KSbigguy_to_double(b) + 0.5 < t->lpvalue) {
        fprintf(stderr, "Val: %f   Exact Val: %f\n", t->lpvalue, KSbigguy_to_double(b));
        return 1;
    }
    *prune = KSbigguy_compare(b, limit) > 0;
    return 0;
}

// The floating test comes first. With bound 10, an LP value of 9 keeps the node, while 9.5 goes on
// to prune, and it is certified exactly only when exactcheck is set.
int tiny_checkbound(tinylp *t, int *prune)
{
    *prune = 0;
    if (t->lpvalue != TINY_INFEASIBLE && t->bound - 1.0 + 1e-10 >= t->lpvalue) return 0;
    if (!t->exactcheck) {
        *prune = 1;
        return 0;
    }
    if (tiny_checkdual(t, prune)) {
        fprintf(stderr, "tiny_checkdual failed\n");
        return 1;
    }
    return 0;
}

// The bounds are mirrored in t->lower and t->upper because the exact check and the tour check read
// them there. Only a result of 1 from the reoptimisation counts as a failure.
int tiny_setbounds(tinylp *t, int e, double lower, double upper)
{
    t->lower[e] = lower;
    t->upper[e] = upper;
    if (KSlp_setbnd(t->lp, e, 'L', lower) || KSlp_setbnd(t->lp, e, 'U', upper)) {
        fprintf(stderr, "KSlp_setbnd failed\n");
        return 1;
    }
    if (optimize_tinylp(t) == 1) {
        fprintf(stderr, "optimize_tinylp failed\n");
        return 1;
    }
    return 0;
}

// The objective of the integral x, after checking that it is a tour.
int tiny_checktour(tinylp *t, int *value)
{
    int sum = 0;
    int ncomp = 0;
    // The labels serve here as degree counters.
    for (int v = 0; v < t->ncount; v++) t->nodes[v].label = 0;
    for (int e = 0; e < t->ecount; e++) {
        const double x = t->x[e];
        if (x < t->lower[e] - 1e-10 || x > t->upper[e] + 1e-10) {
            fprintf(stderr, "variable not between bounds\n");
            return 1;
        }
        // A value above 1 counts the edge twice, a value above 1e-10 counts it once, and anything
        // else counts zero times.
        const int times = x > TINY_ABOVE_ONE ? 2 : (x > TINY_ZERO ? 1 : 0);
        sum += times * t->edges[e].obj;
        t->nodes[t->edges[e].ends[0]].label += times;
        t->nodes[t->edges[e].ends[1]].label += times;
    }
    // A tour length more than 0.5 above the LP value is reported as a disagreement.
    if (sum - 0.5 > t->lpvalue) {
        fprintf(stderr, "LP val and computed tour length do not agree\n");
        return 1;
    }
    for (int v = 0; v < t->ncount; v++) {
        // The depot is exempt from the degree test.
        if (v != t->depot && t->nodes[v].label != 2) {
            fprintf(stderr, "node in tour does not have degree 2\n");
            return 1;
        }
    }
    if (tiny_connect(t, &ncomp)) {
        fprintf(stderr, "tiny_connect failed\n");
        return 1;
    }
    // Only the component count is needed, so the list is freed right away.
    free_tinycut_list(&t->comp.list);
    if (ncomp > 1) {
        fprintf(stderr, "tour is not connected\n");
        return 1;
    }
    *value = sum;
    return 0;
}

// Runs a test after a pass: 1 in *stop when the node is pruned.
int test(tinylp *t, int *stop)
{
    if (tiny_checkbound(t, stop)) {
        fprintf(stderr, "tiny_checkbound failed\n");
        return 1;
    }
    return 0;
}

// The edge away from the depot with the largest min(x, 1 - x), the lowest on ties; -1 for none.
int branch_edge(const tinylp *t)
{
    // Because the comparison is strict from 0, ties keep the lowest edge. Edges at the depot are
    // never branched on.
    int best = -1;
    double bestval = 0.0;
    for (int e = 0; e < t->ecount; e++) {
        if (t->edges[e].ends[0] == t->depot || t->edges[e].ends[1] == t->depot) continue;
        const double x = t->x[e];
        const double v = x > 0.5 ? 1.0 - x : x;
        if (v > bestval) {
            bestval = v;
            best = e;
        }
    }
    // When every edge away from the depot is within 1e-10 of integral, the node is treated as a
    // leaf.
    return bestval < 1e-10 ? -1 : best;
}

// Depth first; the depth is bounded by the edges, each level fixing one more.
int tiny_brancher(tinylp *t, int depth)
{
    int stop = 0;
    int added = 0;
    // Once the limit is hit, limitflag makes every level above return at once.
    if (t->nodecount >= t->nodelimit) {
        t->limitflag = 1;
        return 0;
    }
    t->nodecount++;
    if (tiny_connectcut(t, nullptr)) {
        fprintf(stderr, "tiny_connectcut failed\n");
        return 1;
    }
    if (test(t, &stop)) return 1;
    if (stop) return 0;
    // Subtour and blossom separation repeat as long as blossoms keep adding cuts, and the pruning
    // test runs after each step.
    do {
        int subtours = 0;
        if (exact_subtours(t, &subtours)) {
            fprintf(stderr, "exact_subtours failed\n");
            return 1;
        }
        if (test(t, &stop)) return 1;
        if (stop) return 0;
        if (tiny_blossom(t, &added)) {
            fprintf(stderr, "tiny_blossom failed\n");
            return 1;
        }
        if (test(t, &stop)) return 1;
        if (stop) return 0;
    } while (added > 0);
    // Tightening and its extra subtour pass run only at the root.
    if (depth == 0) {
        int subtours = 0;
        if (tiny_tighten(t, &added)) {
            fprintf(stderr, "tiny_tighten failed\n");
            return 1;
        }
        if (test(t, &stop)) return 1;
        if (stop) return 0;
        if (exact_subtours(t, &subtours)) {
            fprintf(stderr, "exact_subtours failed\n");
            return 1;
        }
        if (test(t, &stop)) return 1;
        if (stop) return 0;
    }
    if (tiny_connectcut(t, nullptr)) {
        fprintf(stderr, "tiny_connectcut failed\n");
        return 1;
    }
    if (test(t, &stop)) return 1;
    if (stop) return 0;

    const int e = branch_edge(t);
    if (e == -1) {
        int value = 0;
        if (tiny_checktour(t, &value)) {
            fprintf(stderr, "tiny_checktour failed\n");
            return 1;
        }
        // The found tour's value becomes the new bound, so any later tour must beat it by at least
        // 1.
        t->bound = value;
        t->foundflag = 1;
        for (int f = 0; f < t->ecount; f++) t->bestx[f] = t->x[f];
        return 0;
    }
    // The edge is fixed at 0 first, then at 1, and each branch is searched only when the test does
    // not prune it.
    for (int value = 0; value <= 1; value++) {
        if (tiny_setbounds(t, e, value, value)) {
            fprintf(stderr, "tiny_setbounds failed\n");
            return 1;
        }
        if (test(t, &stop)) return 1;
        if (!stop) {
            if (tiny_brancher(t, depth + 1)) {
                fprintf(stderr, "tiny_brancher failed\n");
                return 1;
            }
            if (t->limitflag) return 0;
        }
    }
    // The edge's bounds are reset to 0..1 so that the parent's LP sees it free again.
    if (tiny_setbounds(t, e, 0.0, 1.0)) {
        fprintf(stderr, "tiny_setbounds failed\n");
        return 1;
    }
    return 0;
}

}  // namespace

int KStiny_bnc_msp(int ncount, int ecount, const int *elist, const int *elen, int depot, const int *lower,
                   const int *upper, const double *bound, int objsense, double *objval, int *xsol, int exactcheck,
                   int nodelimit)
{
    int rc = 0;
    int kept = 0;
    int prune = 0;
    int *pelist = nullptr;
    int *pelen = nullptr;
    int *plower = nullptr;
    int *pupper = nullptr;
    int *perm = nullptr;
    tinylp t;

    // *objval is zeroed first, so every failing path leaves 0 in it.
    if (objval != nullptr) *objval = 0.0;
    tinylp_fresh(&t);
    if (permute_depot_edges(ecount, elist, elen, lower, upper, &pelist, &pelen, &plower, &pupper, &perm, &kept)) {
        fprintf(stderr, "permute_depot_edges failed\n");
        rc = -1;
        goto CLEANUP;
    }
    // The bound arrays are passed only when the caller gave both lower and upper.
    if (init_tinylp(&t, ncount, kept, pelist, pelen, lower && upper ? plower : nullptr,
                    lower && upper ? pupper : nullptr, bound, objsense, depot, exactcheck, nodelimit)) {
        fprintf(stderr, "init_tinylp failed\n");
        rc = -1;
        goto CLEANUP;
    }
    if (optimize_tinylp(&t) == 1) {
        fprintf(stderr, "optimize_tinylp failed\n");
        rc = -1;
        goto CLEANUP;
    }
    if (tiny_checkbound(&t, &prune)) {
        fprintf(stderr, "tiny_checkbound failed\n");
        rc = -1;
        goto CLEANUP;
    }
    if (!prune) {
        if (tiny_brancher(&t, 0)) {
            fprintf(stderr, "tiny_brancher failed\n");
            rc = -1;
            goto CLEANUP;
        }
        if (t.limitflag) {
            rc = 1;
            goto CLEANUP;
        }
    }
    if (!t.foundflag) {
        rc = 2;
        goto CLEANUP;
    }
    // The sign is undone here, because t.bound is kept in the minimising sense.
    if (objval != nullptr) *objval = objsense == -1 ? -t.bound : t.bound;
    if (xsol != nullptr) {
        for (int e = 0; e < ecount; e++) xsol[e] = 0;
        // Dropped edges stay 0. Kept positions are mapped back to the caller's edges through perm,
        // and the small offset stops a value just below an integer from truncating down.
        for (int i = 0; i < kept; i++) xsol[perm[i]] = static_cast<int>(t.bestx[i] + 1e-10);
    }
    rc = 0;

CLEANUP:
    free_tinylp(&t);
    // Every non-null copy is freed, including the blocks left by a partial allocation failure.
    int *arrays[] = {pelist, pelen, plower, pupper, perm};
    for (int *a : arrays)
        if (a != nullptr) KSutil_free_bytes(a);
    return rc;
}

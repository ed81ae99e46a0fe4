/*
 * Chooses what to branch on at a node of the TSP search: single LP edges, cliques whose cut
 * x(delta(S)) is split into 2 and 4, or a mix of both. Candidates pass through a fixed-size top
 * list, an ascending array with a 1e30 sentinel that keeps the highest scores with the best in the
 * last slot. Edges come from the LP layer's good list or from all fractional edges, and cliques
 * from the cut pool or the long-edge search. Each set is narrowed by two strong-branching stages,
 * first at 100 dual iterations and then at 500 on the survivors. KStsp_find_branch drives it all:
 * it stops on an integral solution, gathers scored edges and, when asked, cliques, then merges
 * them into branch objects, falling back on the edge with x nearest 0.5. Clique tests add a row to
 * the live LP and must remove it and reload the saved warm start before the next test.
 */
#include "solver/search/find_branch.h"

#include <cstdio>
#include <vector>

#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/allocator.h"
#include "solver/lp/cut_rows.h"
#include "solver/search/branch_exec.h"
#include "solver/search/longedge.h"

namespace {

// Edges with x inside [kFracLo, kFracHi] count as fractional; values within 0.0001 of 0 or 1 are
// treated as integral.
constexpr double kFracLo = 0.0001;
constexpr double kFracHi = 0.9999;
// Dual simplex iteration limits for the first, wide strong-branching stage and for the second
// stage on its survivors, which spends five times as many iterations on fewer candidates.
constexpr int kFirstIterations = 100;
constexpr int kSecondIterations = 500;
// Clique rows go to KSlp_getweight at most this many at a time; 600 cliques are sent as batches of
// 250, 250 and 100.
constexpr int kWeightBatch = 250;

// Combines the two child bounds with the smaller weighted 100 to 1, so a branch is judged mainly
// by its weaker side: d = 10, u = 20 gives (1000 + 20) / 101 = 10.10, while d = 20, u = 20 gives
// 20.
double sb_score(double d, double u)
{
    double lo = d < u ? d : u;
    double hi = d < u ? u : d;
    return (100.0 * lo + hi) / 101.0;
}

// The kept entries of t, best last, counted.
int toplist_count(const toplist *t)
{
    int c = 0;
    // Only the n real slots are scanned, so the sentinel at index n is never counted; slots still
    // at id -1 are ones no insert has reached.
    for (int i = 0; i < t->n; i++)
        if (t->list[i].id != -1) c++;
    return c;
}

// Prints each segment as an inclusive node range lo->hi, all on one line; the caller adds the
// newline.
void print_clique(const lpclique *c)
{
    for (int i = 0; i < c->segcount; i++) printf("%d->%d ", c->nodes[i].lo, c->nodes[i].hi);
}

}  // namespace

// Sets up n slots plus one sentinel. Empty slots carry id -1 and value -1.0, and the sentinel
// carries 1e30, so the list starts sorted ascending and the insertion scan always stops at index n
// at the latest. On allocation failure n is set to 0, which turns later inserts into no-ops.
int KStsp_init_toplist(toplist *t, int n)
{
    t->n = n;
    t->list = KSutil_alloc_array_nonzero<toplist_entry>(n + 1);
    if (t->list == nullptr) {
        fprintf(stderr, "out of memory in KStsp_init_toplist\n");
        t->n = 0;
        return 1;
    }
    for (int i = 0; i <= n; i++) {
        t->list[i].id = -1;
        for (int &o : t->list[i].other) o = -1;
        t->list[i].value = -1.0;
    }
    t->list[n].value = 1e30;
    return 0;
}

// Leaves t empty, with n 0 and a null list, so later inserts return at once.
void KStsp_free_toplist(toplist *t)
{
    KSutil_free_if(t->list);
    t->list = nullptr;
    t->n = 0;
}

// Keeps the n highest values in ascending order. A value enters only if it is strictly greater
// than list[0], the smallest one held. Entries above it shift down one place until the next value
// is not smaller, which drops the old list[0]. Example with n = 3 holding [-1, 3, 5]: inserting 4
// moves 3 into slot 0, stops before 5 and gives [3, 4, 5]. A value equal to list[0] never enters,
// and while empty slots remain, values at or below -1.0 are never kept.
void KStsp_toplist_insert(toplist *t, int id, int o0, int o1, int o2, double value)
{
    if (t->n <= 0 || !(value > t->list[0].value)) return;
    int i = 0;
    while (value > t->list[i + 1].value) {
        t->list[i] = t->list[i + 1];
        i++;
    }
    t->list[i].id = id;
    t->list[i].other[0] = o0;
    t->list[i].other[1] = o1;
    t->list[i].other[2] = o2;
    t->list[i].value = value;
}

namespace {

// Collects the LP graph indices of every support edge whose x lies in the fractional window, in
// the order the LP result lists them. The list is sized for all ecount support edges. A result of
// *ngot = 0 only prints a warning and still returns 0; on failure *list is freed and *ngot is
// reset.
int find_all_candidate_edges(int **list, tsp_lp_record *lp, int *ngot)
{
    int rc = 0;
    int ecount = 0;
    int *elist = nullptr;
    double *x = nullptr;
    *ngot = 0;
    *list = nullptr;
    if (KStsp_get_lp_result(lp, nullptr, nullptr, &ecount, &elist, &x, nullptr, nullptr, nullptr)) {
        fprintf(stderr, "KStsp_get_lp_result failed\n");
        return 1;
    }
    *list = KSutil_alloc_array_nonzero<int>(ecount);
    if (*list == nullptr) {
        fprintf(stderr, "out of memory in find_all_candidate_edges\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < ecount; i++) {
        if (x[i] < kFracLo || x[i] > kFracHi) continue;
        // The LP result names edges by their end nodes, but the list must hold LP graph edge
        // numbers, so an edge missing from the graph is an error.
        int k = KStsp_lpgraph_edge_number(&lp->graph, elist[2 * i], elist[2 * i + 1]);
        if (k == -1) {
            fprintf(stderr, "edge not in lp in find_all_candiate_edges\n");
            rc = 1;
            goto CLEANUP;
        }
        (*list)[(*ngot)++] = k;
    }
    if (*ngot == 0) printf("WARNING: The solution is integral\n");

CLEANUP:
    if (rc) {
        KSutil_free_if(*list);
        *list = nullptr;
        *ngot = 0;
    }
    KSutil_free_if(elist);
    KSutil_free_if(x);
    return rc;
}

}  // namespace

// Picks up to nwant branching edges from the LP layer's good list, or every fractional edge when
// nwant is -1. Each good edge has two values, which are capped at the upper bound and scored as
// (hi + 10 lo) / 11, so the weaker side dominates. The output holds the kept ids from the top
// list's low end upward, so the best edge comes last; empty slots are skipped, so *ngot can be
// below nwant.
int find_candidate_edges(tsp_lp_record *lp, int nwant, int *ngot, int **list, int silent)
{
    int rc = 0;
    int ncols = lp->graph.ecount;
    int count = 0;
    int *good = nullptr;
    double *first = nullptr;
    double *second = nullptr;
    toplist top{0, nullptr};
    *ngot = 0;
    *list = nullptr;

    if (nwant == -1) return find_all_candidate_edges(list, lp, ngot);

    good = KSutil_alloc_array_nonzero<int>(ncols);
    first = KSutil_alloc_array_nonzero<double>(ncols);
    second = KSutil_alloc_array_nonzero<double>(ncols);
    if (good == nullptr || first == nullptr || second == nullptr || KStsp_init_toplist(&top, nwant)) {
        fprintf(stderr, "out of memory in find_candidate_edges\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KSlp_getgoodlist(lp->lp, good, &count, first, second)) {
        fprintf(stderr, "KSlp_getgoodlist failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (!silent) printf("Found %d good edges\n", count);
    for (int i = 0; i < count; i++) {
        // Example: first = 50 and second = 80 with upperbound 70 give a = 50, b = 70 and a score
        // of (70 + 500) / 11 = 51.82. Because of the cap, a side that passes the upper bound
        // scores no higher than one that just reaches it.
        double a = first[i] < lp->upperbound ? first[i] : lp->upperbound;
        double b = second[i] < lp->upperbound ? second[i] : lp->upperbound;
        double lo = a < b ? a : b;
        double hi = a < b ? b : a;
        KStsp_toplist_insert(&top, good[i], 0, 0, 0, (hi + 10.0 * lo) / 11.0);
    }
    *list = KSutil_alloc_array_nonzero<int>(nwant);
    if (*list == nullptr) {
        fprintf(stderr, "out of memory in find_candidate_edges\n");
        rc = 1;
        goto CLEANUP;
    }
    // Only the first nwant slots are read; the sentinel at index nwant is excluded.
    for (int i = 0; i < nwant; i++)
        if (top.list[i].id != -1) (*list)[(*ngot)++] = top.list[i].id;
    if (*ngot == 0 && !silent) printf("WARNING: KSlp_getgoodlist returned no edges\n");

CLEANUP:
    if (rc) {
        KSutil_free_if(*list);
        *list = nullptr;
        *ngot = 0;
    }
    fflush(stdout);
    KSutil_free_if(good);
    KSutil_free_if(first);
    KSutil_free_if(second);
    KStsp_free_toplist(&top);
    return rc;
}

namespace {

// One stage of strong branching: the candidates' scores at the iteration limit into a top
// list of keep places.
int sb_stage(tsp_lp_record *lp, const int *cand, int ncand, int iterations, toplist *top, const char *tag,
             int silent)
{
    int rc = 0;
    double *down = KSutil_alloc_array_nonzero<double>(ncand);
    double *up = KSutil_alloc_array_nonzero<double>(ncand);
    double sum = 0.0;
    if (down == nullptr || up == nullptr) {
        fprintf(stderr, "out of memory in find_strongbranch_edges\n");
        rc = 1;
        goto CLEANUP;
    }
    // Asks the LP layer for a down and an up value per candidate within the iteration limit,
    // passing the upper bound along.
    if (KSlp_strongbranch(lp->lp, cand, ncand, down, up, iterations, lp->upperbound)) {
        fprintf(stderr, "KSlp_strongbranch failed\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < ncand; i++) {
        const lpgraph_edge *e = &lp->graph.edges[cand[i]];
        if (!silent) printf("%s Edge (%d, %d):  %.4f  %.4f\n", tag, e->ends[0], e->ends[1], down[i], up[i]);
        // Every candidate is offered to top by its sb_score, but top keeps only its own number of
        // places, so the rest are dropped here.
        double v = sb_score(down[i], up[i]);
        sum += v;
        KStsp_toplist_insert(top, cand[i], 0, 0, 0, v);
    }
    // The guard makes an empty candidate set print 0 instead of dividing by zero.
    if (!silent) printf("Average Edge Value: %f\n", ncand > 0 ? sum / ncand : 0.0);

CLEANUP:
    fflush(stdout);
    KSutil_free_if(down);
    KSutil_free_if(up);
    return rc;
}

}  // namespace

// Two-stage strong branching over edges. find_candidate_edges supplies up to 5 * nwant candidates,
// the first stage at 100 iterations keeps 2 * nwant and the second at 500 keeps nwant; for nwant =
// 2 that is 10, 4 and 2. The kept LP edge indices come out lowest score first, with their scores
// in *vals when vals is given. No candidates or no survivors give *ngot = 0 and a return of 0.
int find_strongbranch_edges(tsp_lp_record *lp, int nwant, int *ngot, int **list, double **vals, int silent)
{
    int rc = 0;
    int ncand = 0;
    int *cand = nullptr;
    int nsurv = 0;
    int *surv = nullptr;
    toplist first{0, nullptr};
    toplist second{0, nullptr};
    *ngot = 0;
    *list = nullptr;
    if (vals != nullptr) *vals = nullptr;

    if (find_candidate_edges(lp, 5 * nwant, &ncand, &cand, silent)) {
        fprintf(stderr, "find_candidate_edges failed\n");
        return 1;
    }
    if (ncand == 0) {
        if (!silent) printf("WARNING: find_candidate edges did not find anything\n");
        goto CLEANUP;
    }
    if (KStsp_init_toplist(&first, 2 * nwant) || KStsp_init_toplist(&second, nwant)) {
        rc = 1;
        goto CLEANUP;
    }
    if (!silent) printf("Run strongbranch with %d candidate edges\n", ncand);
    // Only the first stage is timed by the strongbranch stopwatch.
    KSutil_stopwatch_begin(&lp->stats.strongbranch);
    rc = sb_stage(lp, cand, ncand, kFirstIterations, &first, "SB", silent);
    KSutil_stopwatch_end(&lp->stats.strongbranch, 0);
    if (rc) goto CLEANUP;

    surv = KSutil_alloc_array_nonzero<int>(2 * nwant);
    if (surv == nullptr) {
        fprintf(stderr, "out of memory in find_strongbranch_edges\n");
        rc = 1;
        goto CLEANUP;
    }
    // Survivors are read from the top slot downward, so surv is ordered best first; empty slots
    // are skipped.
    for (int i = 2 * nwant - 1; i >= 0; i--) {
        if (first.list[i].id == -1) continue;
        const lpgraph_edge *e = &lp->graph.edges[first.list[i].id];
        if (!silent) printf("First Stage Top Edge: (%d, %d)  (%f)\n", e->ends[0], e->ends[1], first.list[i].value);
        surv[nsurv++] = first.list[i].id;
    }
    if (nsurv == 0) {
        if (!silent) printf("WARNING: no edges appeared in strongbranch\n");
        goto CLEANUP;
    }
    rc = sb_stage(lp, surv, nsurv, kSecondIterations, &second, "SB2", silent);
    if (rc) goto CLEANUP;
    for (int i = nwant - 1; i >= 0; i--) {
        if (second.list[i].id == -1) continue;
        const lpgraph_edge *e = &lp->graph.edges[second.list[i].id];
        if (!silent) printf("Top Edge: (%d, %d)  (%f)\n", e->ends[0], e->ends[1], second.list[i].value);
    }
    *ngot = toplist_count(&second);
    if (*ngot > 0) {
        *list = KSutil_alloc_array_nonzero<int>(*ngot);
        if (vals != nullptr) *vals = KSutil_alloc_array_nonzero<double>(*ngot);
        if (*list == nullptr || (vals != nullptr && *vals == nullptr)) {
            fprintf(stderr, "out of memory in find_strongbranch_edges\n");
            rc = 1;
            goto CLEANUP;
        }
        int k = 0;
        // Read upward, so *list and *vals come out in ascending score order and stay parallel.
        for (int i = 0; i < nwant; i++) {
            if (second.list[i].id == -1) continue;
            (*list)[k] = second.list[i].id;
            if (vals != nullptr) (*vals)[k] = second.list[i].value;
            k++;
        }
    }

CLEANUP:
    fflush(stdout);
    // On failure both outputs are released and nulled, so the caller never receives a partial
    // list.
    if (rc) {
        KSutil_free_if(*list);
        *list = nullptr;
        if (vals != nullptr) {
            KSutil_free_if(*vals);
            *vals = nullptr;
        }
        *ngot = 0;
    }
    KSutil_free_if(cand);
    KSutil_free_if(surv);
    KStsp_free_toplist(&first);
    KStsp_free_toplist(&second);
    return rc;
}

namespace {

// Strong branching for a single edge: its end nodes go to *n0 and *n1, or both stay -1 when no
// edge survives. Finding nothing is not an error; only a failing search returns 1.
int find_strong_branch(tsp_lp_record *lp, int silent, int *n0, int *n1)
{
    int ngot = 0;
    int *list = nullptr;
    *n0 = -1;
    *n1 = -1;
    if (find_strongbranch_edges(lp, 1, &ngot, &list, nullptr, silent)) {
        fprintf(stderr, "find_strongbranch_edges failed\n");
        return 1;
    }
    if (ngot > 0) {
        *n0 = lp->graph.edges[list[0]].ends[0];
        *n1 = lp->graph.edges[list[0]].ends[1];
        if (!silent) printf("STRONG branch edge: %d %d\n", *n0, *n1);
    } else if (!silent) {
        printf("WARNING: nothing from find_strongbranch_edges\n");
    }
    fflush(stdout);
    KSutil_free_if(list);
    return 0;
}

}  // namespace

// Picks one branching edge and returns its end nodes. If KStsp_check_integral, which also receives
// val and tour, finds an integral tour, both ends are -1 and nothing else happens. Otherwise the
// winner is the support edge with x > 0, neither fixed nor branched, whose x is nearest 0.5: x =
// 0.3 scores 0.3, and x = 0.6 scores 0.4 and is preferred. branchtype 1 keeps that edge, 2
// replaces it with the strong-branching choice when one exists, and any other value is an error.
int KStsp_find_branch_edge(tsp_lp_record *lp, int *n0, int *n1, double *val, int *tour, int branchtype, int silent)
{
    int rc = 0;
    int yes = 0;
    int ecount = 0;
    int *elist = nullptr;
    double *x = nullptr;
    double best = -1.0;
    *n0 = -2;
    *n1 = -2;

    if (KStsp_check_integral(lp, val, tour, &yes, silent)) {
        fprintf(stderr, "KStsp_check_integral failed\n");
        return 1;
    }
    if (yes) {
        if (!silent) {
            printf("Integral solution detected in KStsp_find_branch_edge\n");
            fflush(stdout);
        }
        *n0 = -1;
        *n1 = -1;
        return 0;
    }
    if (KStsp_get_lp_result(lp, nullptr, nullptr, &ecount, &elist, &x, nullptr, nullptr, nullptr)) {
        fprintf(stderr, "KStsp_get_lp_result failed\n");
        return 1;
    }
    for (int i = 0; i < ecount; i++) {
        if (x[i] <= 0.0) continue;
        int k = KStsp_lpgraph_edge_number(&lp->graph, elist[2 * i], elist[2 * i + 1]);
        if (k == -1) {
            fprintf(stderr, "edge should be in LP\n");
            rc = 1;
            goto CLEANUP;
        }
        if (lp->graph.edges[k].fixed || lp->graph.edges[k].branch) continue;
        // min(x, 1 - x) measures the distance from integrality; because best starts at -1.0, the
        // first eligible edge is always taken.
        double t = x[i] < 1.0 - x[i] ? x[i] : 1.0 - x[i];
        if (t > best) {
            best = t;
            *n0 = lp->graph.edges[k].ends[0];
            *n1 = lp->graph.edges[k].ends[1];
        }
    }
    // The value -2 remains only when no edge passed the filters; -1 is reserved for the integral
    // case, so the two outcomes stay distinct.
    if (*n0 == -2) {
        fprintf(stderr, "All edges are either branched or fixed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (branchtype == 2) {
        int s0 = -1;
        int s1 = -1;
        if (find_strong_branch(lp, silent, &s0, &s1)) {
            fprintf(stderr, "find_strong_branch failed\n");
            rc = 1;
            goto CLEANUP;
        }
        if (s0 != -1) {
            *n0 = s0;
            *n1 = s1;
        }
    } else if (branchtype != 1) {
        // An unknown type still leaves the middle edge in *n0 and *n1, but the call returns 1.
        fprintf(stderr, "unknown branchtype\n");
        rc = 1;
    }

CLEANUP:
    KSutil_free_if(elist);
    KSutil_free_if(x);
    return rc;
}

namespace {

// The row x(delta(S)) of the clique over the LP edges.
int clique_row(tsp_lp_record *lp, const lpclique *c, int rhs, char sense, rowlist *r)
{
    int rc = 0;
    int ncount = lp->graph.ncount;
    char *in = KSutil_alloc_array_nonzero<char>(ncount);
    int *ind = KSutil_alloc_array_nonzero<int>(lp->graph.ecount);
    double *val = KSutil_alloc_array_nonzero<double>(lp->graph.ecount);
    int cnt = 0;
    if (in == nullptr || ind == nullptr || val == nullptr) {
        fprintf(stderr, "out of memory in clique_row\n");
        rc = 1;
        goto CLEANUP;
    }
    // Marks S: every node in any segment lo..hi (inclusive) gets in = 1, and nodes at or past
    // ncount are ignored. Example: segments 0-2 and 5-5 give S = {0, 1, 2, 5}.
    for (int i = 0; i < ncount; i++) in[i] = 0;
    for (int s = 0; s < c->segcount; s++)
        for (int v = c->nodes[s].lo; v <= c->nodes[s].hi && v < ncount; v++) in[v] = 1;
    // An LP edge crosses the cut exactly when its two ends differ in membership, and each such
    // edge gets coefficient 1.
    for (int e = 0; e < lp->graph.ecount; e++) {
        if (in[lp->graph.edges[e].ends[0]] != in[lp->graph.edges[e].ends[1]]) {
            ind[cnt] = e;
            val[cnt] = 1.0;
            cnt++;
        }
    }
    // The row is only appended to r; the caller is the one that puts it into the LP.
    if (addrow_to_list(cnt, static_cast<double>(rhs), sense, ind, val, r)) {
        fprintf(stderr, "KStsp_add_nzlist_to_lp failed\n");
        rc = 1;
    }

CLEANUP:
    KSutil_free_if(in);
    KSutil_free_if(ind);
    KSutil_free_if(val);
    return rc;
}

// One side of test_cut_branch: the bound with the clique row, the row deleted again.
int test_side(tsp_lp_record *lp, const lpclique *c, int rhs, char sense, double *out, int iterations, int silent,
              warmstart *w, const char *side)
{
    rowlist r;
    int status = 0;
    int rc = 0;
    KStsp_clear_rowlist(&r);
    if (clique_row(lp, c, rhs, sense, &r)) {
        KStsp_release_rowlist(&r);
        return 1;
    }
    if (KStsp_add_multiple_rows(lp, &r)) {
        fprintf(stderr, "KStsp_add_multiple_rows failed\n");
        KStsp_release_rowlist(&r);
        return 1;
    }
    KStsp_release_rowlist(&r);
    // The bound comes from at most iterations dual simplex steps. Status 3 is reported as an
    // infeasible side and scored as the upper bound, and status 1 as missing information scored as
    // the lower bound. In all other cases the objective value is capped at the upper bound.
    if (KSlp_limited_dualopt(lp->lp, iterations, &status)) {
        fprintf(stderr, "KSlp_limited_dualopt failed\n");
        rc = 1;
    } else if (status == 3) {
        if (!silent) printf("%s side of cut branch is infeasible\n", side);
        *out = lp->upperbound;
    } else if (status == 1) {
        if (!silent) printf("%s side information is not available\n", side);
        *out = lp->lowerbound;
    } else if (KSlp_objval(lp->lp, out)) {
        fprintf(stderr, "KSlp_objval failed\n");
        rc = 1;
    } else if (*out > lp->upperbound) {
        *out = lp->upperbound;
    }
    fflush(stdout);
    // The row is removed and the warm start reloaded even when the solve failed, so the next test
    // starts from the same rows and basis; w must therefore be the warm start taken before any
    // test row was added.
    if (KStsp_delete_cut(lp, lp->cuts.cutcount)) {
        fprintf(stderr, "KStsp_delete_cut failed\n");
        return 1;
    }
    if (KSlp_load_warmstart(lp->lp, w)) {
        fprintf(stderr, "KSlp_load_warmstart failed\n");
        return 1;
    }
    return rc;
}

}  // namespace

// Scores the two children of a clique branch: down forces x(delta(S)) <= 2 and up forces
// x(delta(S)) >= 4. A tour crosses any proper node subset an even number of times, and at least
// twice, so these two sides cover every tour. Both outputs start at -1e30.
int test_cut_branch(tsp_lp_record *lp, const lpclique *c, double *down, double *up, int iterations, int silent,
                    warmstart *w)
{
    *down = -1e30;
    *up = -1e30;
    if (test_side(lp, c, 2, 'L', down, iterations, silent, w, "Down")) return 1;
    if (test_side(lp, c, 4, 'G', up, iterations, silent, w, "Up")) return 1;
    return 0;
}

namespace {

// Releases the n cliques and then the array; a null array is accepted, so callers can run it on
// outputs that were never filled.
void free_cliques(lpclique *c, int n)
{
    if (c == nullptr) return;
    for (int i = 0; i < n; i++) KStsp_release_lpclique(&c[i]);
    KSutil_free_if(c);
}

// Pool cliques whose x(delta(S)) lies near 3; with weigh, ranked by the LP layer's row weights.
int find_candidate_cliques(tsp_lp_record *lp, int nwant, int *ngot, lpclique **cliques, int weigh, int silent)
{
    int rc = 0;
    int ecount = 0;
    int *elist = nullptr;
    double *x = nullptr;
    int count = 0;
    lpclique *found = nullptr;
    double *prices = nullptr;
    // With weighting, far more cliques are requested than kept: nwant = 25 requests 3500 to rank.
    int want = weigh ? 100 * nwant + 1000 : nwant;
    *ngot = 0;
    *cliques = nullptr;

    // A missing pool is not an error: the result is zero cliques and a return of 0.
    if (lp->pool == nullptr) {
        if (!silent) printf("WARNING: no cutpool cliques were found\n");
        return 0;
    }
    if (KStsp_get_lp_result(lp, nullptr, nullptr, &ecount, &elist, &x, nullptr, nullptr, nullptr)) {
        fprintf(stderr, "KStsp_get_lp_result failed\n");
        return 1;
    }
    if (KStsp_search_cutpool_cliques(lp->pool, &found, &count, lp->graph.ncount, ecount, elist, x, want, &prices,
                                     silent)) {
        fprintf(stderr, "KStsp_branch_cutpool_cliques failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (count == 0) {
        if (!silent) printf("WARNING: no cutpool cliques were found\n");
        goto CLEANUP;
    }
    // Without ranking, ownership of the found array passes to the caller; nulling found keeps
    // CLEANUP from freeing it.
    if (!weigh) {
        *cliques = found;
        *ngot = count;
        found = nullptr;
        goto CLEANUP;
    }
    // Rank by the LP layer's row weights, asked for in batches.
    {
        toplist top{0, nullptr};
        if (KStsp_init_toplist(&top, nwant)) {
            rc = 1;
            goto CLEANUP;
        }
        for (int start = 0; start < count && rc == 0; start += kWeightBatch) {
            rowlist r;
            KStsp_clear_rowlist(&r);
            int batch = count - start < kWeightBatch ? count - start : kWeightBatch;
            // Each clique in the batch becomes a row x(delta(S)) >= 2, so KSlp_getweight gets one
            // row per clique in batch order.
            for (int i = 0; i < batch && rc == 0; i++) rc = clique_row(lp, &found[start + i], 2, 'G', &r);
            double *w = KSutil_alloc_array_nonzero<double>(batch);
            if (rc == 0 && w == nullptr) rc = 1;
            if (rc == 0 && KSlp_getweight(lp->lp, r.nrows, r.rmatbeg, r.rmatind, r.rmatval, w)) {
                fprintf(stderr, "KSlp_getweight failed\n");
                rc = 1;
            }
            for (int i = 0; i < batch && rc == 0; i++) {
                double p = prices[start + i];
                // p is the value the pool search returned for this clique. Its squared distances
                // from 2 and from 4, divided by the row weight, are scored like a down and an up
                // bound. Example: p = 3 with w = 1 gives a = b = 1 and a score of 1, while p = 2.5
                // gives a = 0.25, b = 2.25 and a score of 0.27, so cliques near 3 rank higher.
                double a = (p - 2.0) * (p - 2.0) / w[i];
                double b = (4.0 - p) * (4.0 - p) / w[i];
                KStsp_toplist_insert(&top, start + i, 0, 0, 0, sb_score(a, b));
            }
            KSutil_free_if(w);
            KStsp_release_rowlist(&r);
        }
        // kept counts only the filled slots; after an error it is forced to 0, so no output is
        // built.
        int kept = rc == 0 ? toplist_count(&top) : 0;
        if (rc == 0 && kept == 0 && !silent) printf("WARNING: no candidate branching cliques were found\n");
        if (kept > 0) {
            *cliques = static_cast<lpclique *>(KSutil_alloc_bytes(static_cast<size_t>(kept) * sizeof(lpclique)));
            if (*cliques == nullptr) {
                rc = 1;
            } else {
                // Filled best first through KStsp_copy_lpclique, unlike the edge lists, because
                // found is freed in CLEANUP on every path.
                for (int i = nwant - 1; i >= 0; i--) {
                    if (top.list[i].id == -1) continue;
                    KStsp_clear_lpclique(&(*cliques)[*ngot]);
                    if (KStsp_copy_lpclique(&found[top.list[i].id], &(*cliques)[*ngot])) {
                        rc = 1;
                        break;
                    }
                    (*ngot)++;
                }
                // A failed copy discards every clique copied so far and leaves the outputs empty.
                if (rc) {
                    free_cliques(*cliques, *ngot);
                    *cliques = nullptr;
                    *ngot = 0;
                }
            }
        }
        KStsp_free_toplist(&top);
    }

CLEANUP:
    fflush(stdout);
    free_cliques(found, count);
    KSutil_free_if(prices);
    KSutil_free_if(elist);
    KSutil_free_if(x);
    return rc;
}

}  // namespace

namespace {

// One stage of clique strong branching into a top list; the LP solved again afterwards.
int clique_stage(tsp_lp_record *lp, const lpclique *cand, const int *ids, int ncand, int iterations, toplist *top,
                 warmstart *w, const char *tag, int silent)
{
    double sum = 0.0;
    for (int i = 0; i < ncand; i++) {
        double down = 0.0;
        double up = 0.0;
        // Each test adds its row, removes it and reloads w, so every candidate is scored against
        // the same LP.
        if (test_cut_branch(lp, &cand[ids[i]], &down, &up, iterations, silent, w)) {
            fprintf(stderr, "test_cut_branch failed\n");
            return 1;
        }
        if (!silent) printf("%s %d:  %f  %f  (%.2f seconds)\n", tag, ids[i], down, up, 0.0);
        double v = sb_score(down, up);
        sum += v;
        KStsp_toplist_insert(top, ids[i], 0, 0, 0, v);
    }
    // After the tests the LP is solved again; a failure here is only reported, not returned.
    if (KSlp_opt(lp->lp, 1)) fprintf(stderr, "KSlp_opt failed\n");
    if (!silent) printf("Average Clique Value: %f\n", ncand > 0 ? sum / ncand : 0.0);
    fflush(stdout);
    return 0;
}

}  // namespace

// Two-stage strong branching over cliques: 25 * nwant candidates come from the long-edge search or
// the weighted pool search, 5 * nwant remain after 100 iterations and nwant after 500. Kept
// cliques are copied out lowest score first, with their scores in *vals. Every failure path frees
// what it built and still returns 0 with *ngot at 0, so callers can treat this search as optional.
int KStsp_find_branch_cliques(tsp_lp_record *lp, int nwant, int uselongedge, int *ngot, lpclique **cliques,
                              double **vals, int silent)
{
    int ncand = 0;
    lpclique *cand = nullptr;
    warmstart *w = nullptr;
    toplist first{0, nullptr};
    toplist second{0, nullptr};
    std::vector<int> ids;
    int nsurv = 0;
    *ngot = 0;
    *cliques = nullptr;
    if (vals != nullptr) *vals = nullptr;

    if (uselongedge) {
        if (find_longedge_cliques(lp, 25 * nwant, &ncand, &cand, silent)) {
            fprintf(stderr, "find_longedge_cliques failed\n");
            return 0;
        }
    } else if (find_candidate_cliques(lp, 25 * nwant, &ncand, &cand, 1, silent)) {
        fprintf(stderr, "find_candidate_cliques failed\n");
        return 0;
    }
    if (!silent) printf("Found %d candidate cliques\n", ncand);
    if (ncand == 0) goto NONE;
    // The warm start is taken once, before any test row is added, and every test restores it.
    if (KSlp_get_warmstart(lp->lp, &w)) {
        fprintf(stderr, "KSlp_get_warmstart failed\n");
        goto DONE;
    }
    if (KStsp_init_toplist(&first, 5 * nwant) || KStsp_init_toplist(&second, nwant)) goto DONE;
    for (int i = 0; i < ncand; i++) ids.push_back(i);
    if (clique_stage(lp, cand, ids.data(), ncand, kFirstIterations, &first, w, "SB CLIQUE", silent)) goto DONE;
    ids.clear();
    // Survivor ids index into cand and are taken best first.
    for (int i = 5 * nwant - 1; i >= 0; i--) {
        if (first.list[i].id == -1) continue;
        if (!silent) printf("First Stage Top Clique: %d  (%f)\n", first.list[i].id, first.list[i].value);
        ids.push_back(first.list[i].id);
    }
    nsurv = static_cast<int>(ids.size());
    if (nsurv == 0) goto NONE;
    if (clique_stage(lp, cand, ids.data(), nsurv, kSecondIterations, &second, w, "SB2 CLIQUE", silent)) goto DONE;
    for (int i = nwant - 1; i >= 0; i--)
        if (second.list[i].id != -1 && !silent) printf("Top Clique: %d  (%f)\n", second.list[i].id, second.list[i].value);
    {
        int kept = toplist_count(&second);
        if (kept == 0) goto NONE;
        *cliques = static_cast<lpclique *>(KSutil_alloc_bytes(static_cast<size_t>(kept) * sizeof(lpclique)));
        if (vals != nullptr) *vals = KSutil_alloc_array_nonzero<double>(kept);
        if (*cliques == nullptr || (vals != nullptr && *vals == nullptr)) {
            fprintf(stderr, "out of memory in KStsp_find_branch_cliques\n");
            KSutil_free_if(*cliques);
            *cliques = nullptr;
            if (vals != nullptr) {
                KSutil_free_if(*vals);
                *vals = nullptr;
            }
            goto DONE;
        }
        // Copied upward, lowest score first, with *vals kept parallel to the cliques.
        for (int i = 0; i < nwant; i++) {
            if (second.list[i].id == -1) continue;
            KStsp_clear_lpclique(&(*cliques)[*ngot]);
            if (KStsp_copy_lpclique(&cand[second.list[i].id], &(*cliques)[*ngot])) {
                fprintf(stderr, "KStsp_copy_clique failed\n");
                free_cliques(*cliques, *ngot);
                *cliques = nullptr;
                if (vals != nullptr) {
                    KSutil_free_if(*vals);
                    *vals = nullptr;
                }
                *ngot = 0;
                goto DONE;
            }
            if (vals != nullptr) (*vals)[*ngot] = second.list[i].value;
            (*ngot)++;
        }
    }
    goto DONE;

NONE:
    if (!silent) printf("WARNING: no branching cliques were found\n");

DONE:
    fflush(stdout);
    free_cliques(cand, ncand);
    KSlp_release_warmstart(&w);
    KStsp_free_toplist(&first);
    KStsp_free_toplist(&second);
    return 0;
}

// Merges scored edges and cliques into one top list of nwant places. Edge i gets id i and clique j
// gets id nedges + j, so 2 edges and 1 clique get ids 0, 1 and 2. Both kinds of score come from
// sb_score over child bounds, so they compete on one scale. elist holds LP edge indices, not end
// pairs. Branch objects come out lowest score first, and each clique object gets its own copy of
// the clique.
int merge_edge_clique(int nedges, tsp_lp_record *lp, int nwant, int *nbranch, KStsp_branchobj **bobj,
                      const int *elist, const double *evals, int ncliques, const lpclique *cliques,
                      const double *cvals)
{
    int rc = 0;
    toplist top{0, nullptr};
    int count = 0;
    *nbranch = 0;
    *bobj = nullptr;
    if (nedges == 0 && ncliques == 0) {
        fprintf(stderr, "no elements in merge_edge_clique\n");
        return 1;
    }
    if (KStsp_init_toplist(&top, nwant)) return 1;
    for (int i = 0; i < nedges; i++) KStsp_toplist_insert(&top, i, 0, 0, 0, evals[i]);
    for (int i = 0; i < ncliques; i++) KStsp_toplist_insert(&top, nedges + i, 0, 0, 0, cvals[i]);
    // Empty input is rejected above, but count can still be 0 when no score beats the empty slots'
    // -1.0.
    count = toplist_count(&top);
    if (count == 0) {
        fprintf(stderr, "nothing appeares in merge_edge_clique\n");
        rc = 1;
        goto CLEANUP;
    }
    *bobj = KSutil_alloc_array_nonzero<KStsp_branchobj>(count);
    if (*bobj == nullptr) {
        fprintf(stderr, "out of memory in merge_edge_clique\n");
        rc = 1;
        goto CLEANUP;
    }
    // All count objects are initialised before filling, so the cleanup can free each of them even
    // after a partial failure.
    for (int i = 0; i < count; i++) KStsp_init_branchobj(&(*bobj)[i]);
    for (int i = 0, k = 0; i < nwant; i++) {
        int id = top.list[i].id;
        if (id == -1) continue;
        KStsp_branchobj *b = &(*bobj)[k++];
        if (id < nedges) {
            b->ends[0] = lp->graph.edges[elist[id]].ends[0];
            b->ends[1] = lp->graph.edges[elist[id]].ends[1];
        } else {
            b->clique = static_cast<lpclique *>(KSutil_alloc_bytes(sizeof(lpclique)));
            if (b->clique == nullptr) {
                fprintf(stderr, "out of memory in merge_edge_clique\n");
                rc = 1;
                goto CLEANUP;
            }
            KStsp_clear_lpclique(b->clique);
            if (KStsp_copy_lpclique(&cliques[id - nedges], b->clique)) {
                fprintf(stderr, "KStsp_copy_clique failed\n");
                rc = 1;
                goto CLEANUP;
            }
        }
    }
    *nbranch = count;

CLEANUP:
    if (rc && *bobj != nullptr) {
        for (int i = 0; i < count; i++) KStsp_free_branchobj(&(*bobj)[i]);
        KSutil_free_if(*bobj);
        *bobj = nullptr;
        *nbranch = 0;
    }
    KStsp_free_toplist(&top);
    return rc;
}

// Top of the branch choice, timed in stats.findbranch. It first finds the middle edge with
// branchtype 1, which also detects an integral solution; in that case it returns 0 with *nbranch =
// 0. It then scores edges by strong branching, and cliques too when usecliques or uselongedge is
// set. With nothing scored it returns one branch object on the middle edge; otherwise
// merge_edge_clique builds up to nwant objects.
int KStsp_find_branch(tsp_lp_record *lp, int nwant, int *nbranch, KStsp_branchobj **bobj, double *val, int *tour,
                      int usecliques, int uselongedge, int silent)
{
    int rc = 0;
    int n0 = -1;
    int n1 = -1;
    int nedges = 0;
    int *edges = nullptr;
    double *evals = nullptr;
    int ncliques = 0;
    lpclique *cliques = nullptr;
    double *cvals = nullptr;

    KSutil_stopwatch_begin(&lp->stats.findbranch);
    *nbranch = 0;
    *bobj = nullptr;
    *val = 0.0;
    if (nwant <= 0) {
        fprintf(stderr, "KStsp_find_branch called with no nwant\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KStsp_find_branch_edge(lp, &n0, &n1, val, tour, 1, silent)) {
        fprintf(stderr, "KStsp_find_branch_edge failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (n0 == -1 && n1 == -1) {
        if (!silent) printf("Integral solution: %f\n", *val);
        goto CLEANUP;
    }
    if (find_strongbranch_edges(lp, nwant, &nedges, &edges, &evals, silent)) {
        fprintf(stderr, "find_strongbranch_edges failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (usecliques || uselongedge) {
        // Its return value is ignored because it returns 0 on every path; a failed clique search
        // simply leaves ncliques at 0.
        KStsp_find_branch_cliques(lp, nwant, uselongedge, &ncliques, &cliques, &cvals, silent);
        if (!silent) {
            printf("Cliques found:\n");
            for (int i = 0; i < ncliques; i++) {
                print_clique(&cliques[i]);
                printf("\n");
            }
        }
    }
    // When strong branching scored nothing, the middle edge from the first call becomes the single
    // branch, so the search still has something to branch on.
    if (nedges == 0 && ncliques == 0) {
        if (!silent) printf("found no edges or cliques, use the middle branch edge\n");
        *bobj = KSutil_alloc_array_nonzero<KStsp_branchobj>(1);
        if (*bobj == nullptr) {
            fprintf(stderr, "out of memory in KStsp_find_branch\n");
            rc = 1;
            goto CLEANUP;
        }
        KStsp_init_branchobj(*bobj);
        (*bobj)->ends[0] = n0;
        (*bobj)->ends[1] = n1;
        *nbranch = 1;
    } else if (merge_edge_clique(nedges, lp, nwant, nbranch, bobj, edges, evals, ncliques, cliques, cvals)) {
        fprintf(stderr, "merge_edge_clique failed\n");
        rc = 1;
    }

CLEANUP:
    fflush(stdout);
    KSutil_free_if(edges);
    KSutil_free_if(evals);
    free_cliques(cliques, ncliques);
    KSutil_free_if(cvals);
    // The stopwatch is closed on every path, including the integral exit and failures.
    KSutil_stopwatch_end(&lp->stats.findbranch, silent ? 0 : 1);
    return rc;
}

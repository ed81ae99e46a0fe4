/*
 * Builds the LP of a TSP record and loads it into the LP solver: one column per graph edge with
 * its length as objective, an equality row of value 2 for each node, and one row per pool cut.
 * build_lp_cols lays out the columns in two passes over the cuts, one to count entries and one to
 * fill them. load_lp adds right-hand sides, senses and any warm start. KStsp_init_lp ties these
 * together: it reads a problem file or builds a first LP from a fractional 2-matching, loads it,
 * replays the branch history as bounds and cut marks, and solves it once. Node v's degree row is
 * row v, and cut i sits in row ncount + i throughout.
 */
#include "solver/lp/lp_build.h"

#include <climits>
#include <cstdio>

#include "solver/base/cutpool/cut_coefficients.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/str_util.h"
#include "solver/cuts/fractional_2match.h"
#include "solver/lp/lp_probfile.h"
#include "solver/lp/prob_file.h"

namespace {

// Hands an array to the caller when asked for, frees it otherwise.
template <typename T>
void hand_out(T **out, T *array)
{
    // With out null the array is freed here, so callers pass nullptr for any output they do not
    // want.
    if (out != nullptr) *out = array;
    else KSutil_free_if(array);
}

// Counts (count pass) or fills (fill pass) the cut entries of the columns start .. end-1.
int cut_entries(tsp_lp_record *lp, cutpool *cuts, int start, int *cnt, const int *beg, int *fill, int *matind,
                double *matval)
{
    lpgraph *g = &lp->graph;
    int ncount = g->ncount;
    // Each cut's coefficients come back as a list threaded through the edges' coefnext fields,
    // from head to -1. They are cleared at the end of the loop body, before the next cut is
    // priced.
    for (int i = 0; i < cuts->cutcount; i++) {
        int head = KStsp_lpcut_coefficients(g, &cuts->cuts[i], cuts->cliques, cuts->dominos, 1);
        if (head == KStsp_COEFFICIENTS_FAILED) {
            fprintf(stderr, "KStsp_lpcut_coefficients failed\n");
            return 1;
        }
        for (int e = head; e != -1; e = g->edges[e].coefnext) {
            int c = g->edges[e].coef;
            if (c == 0) continue;
            // k is the column's position within start .. end-1 and indexes cnt, beg and fill.
            int k = e - start;
            // One loop serves both passes, so the fill pass writes exactly the entries the count
            // pass counted.
            if (fill == nullptr) {
                cnt[k]++;
            } else {
                // fill[k] starts at 2 in the caller, so cut entries land after the column's two
                // degree-row entries.
                matind[beg[k] + fill[k]] = ncount + i;
                matval[beg[k] + fill[k]] = static_cast<double>(c);
                fill[k]++;
            }
        }
        KStsp_clear_coefficients(head, g);
    }
    return 0;
}

}  // namespace

// Builds columns start .. end-1 in column-major form (matbeg, matcnt, matind, matval) with
// objective and bounds. Any output pointer, nzcount included, may be nullptr to discard that
// result. On failure nothing is handed out. Returns 0 or 1.
int build_lp_cols(int end, tsp_lp_record *lp, cutpool *cuts, int start, int *nzcount, double **obj, int **matbeg,
                  int **matcnt, int **matind, double **matval, double **lower, double **upper)
{
    int rc = 0;
    lpgraph *g = &lp->graph;
    int n = end - start;
    long long nz = 0;
    double *o = nullptr, *lo = nullptr, *up = nullptr, *val = nullptr;
    int *beg = nullptr, *cnt = nullptr, *ind = nullptr, *fill = nullptr;

    // An empty or reversed range is an error, so n is at least 1 below.
    if (start >= end) {
        fprintf(stderr, "No columns for build_lp_cols to build\n");
        return 1;
    }
    if (KStsp_build_lpadj(g, start, end)) {
        fprintf(stderr, "KStsp_build_lpadj failed\n");
        return 1;
    }
    o = KSutil_alloc_array_nonzero<double>(n);
    lo = KSutil_alloc_array_nonzero<double>(n);
    up = KSutil_alloc_array_nonzero<double>(n);
    beg = KSutil_alloc_array_nonzero<int>(n);
    cnt = KSutil_alloc_array_nonzero<int>(n);
    fill = KSutil_alloc_array_nonzero<int>(n);
    if (o == nullptr || lo == nullptr || up == nullptr || beg == nullptr || cnt == nullptr || fill == nullptr) {
        fprintf(stderr, "out of memory in build_lp_cols\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int k = 0; k < n; k++) {
        const lpgraph_edge *e = &g->edges[start + k];
        o[k] = static_cast<double>(e->len);
        // Bounds follow the branch sign. A fixed edge, or one branched to 1 (branch > 0), gets
        // lower bound 1. One branched to 0 (branch < 0) gets upper bound 0. Every other edge
        // ranges over [0, 1].
        lo[k] = (e->fixed || e->branch > 0) ? 1.0 : 0.0;
        up[k] = e->branch < 0 ? 0.0 : 1.0;
        // Every column begins with its two degree-row entries, counted in cnt and reserved in
        // fill.
        cnt[k] = 2;
        fill[k] = 2;
    }
    if ((rc = cut_entries(lp, cuts, start, cnt, nullptr, nullptr, nullptr, nullptr))) goto CLEANUP;
    // Prefix sums of the counts give the column starts. For example, counts 3, 2, 4 give beg 0, 3,
    // 5 and nz 9. The sum is taken in 64 bits.
    for (int k = 0; k < n; k++) {
        beg[k] = static_cast<int>(nz);
        nz += cnt[k];
    }
    ind = KSutil_alloc_array_nonzero<int>(nz);
    val = KSutil_alloc_array_nonzero<double>(nz);
    if (ind == nullptr || val == nullptr) {
        fprintf(stderr, "out of memory in build_lp_cols\n");
        rc = 1;
        goto CLEANUP;
    }
    // The two ends' degree rows take the reserved first two slots of each column, each with
    // coefficient 1.
    for (int k = 0; k < n; k++) {
        ind[beg[k]] = g->edges[start + k].ends[0];
        val[beg[k]] = 1.0;
        ind[beg[k] + 1] = g->edges[start + k].ends[1];
        val[beg[k] + 1] = 1.0;
    }
    // The fill pass recomputes each cut's coefficients and writes them after the degree entries;
    // afterwards fill[k] equals cnt[k].
    if ((rc = cut_entries(lp, cuts, start, cnt, beg, fill, ind, val))) goto CLEANUP;

    if (nzcount != nullptr) *nzcount = static_cast<int>(nz);
    hand_out(obj, o);
    hand_out(matbeg, beg);
    hand_out(matcnt, cnt);
    hand_out(matind, ind);
    hand_out(matval, val);
    hand_out(lower, lo);
    hand_out(upper, up);
    // fill is scratch only and is freed on success as well.
    KSutil_free_if(fill);
    return 0;

CLEANUP:
    KSutil_free_if(o);
    KSutil_free_if(lo);
    KSutil_free_if(up);
    KSutil_free_if(beg);
    KSutil_free_if(cnt);
    KSutil_free_if(fill);
    KSutil_free_if(ind);
    KSutil_free_if(val);
    return rc;
}

// Loads the record's whole LP into lp->lp, with ecount columns and ncount + cutcount rows, plus
// its warm start when there is one. Timing goes to stats.misc. Returns 0 or 1.
int load_lp(tsp_lp_record *lp, int silent)
{
    int rc = 0;
    int ncount = lp->graph.ncount;
    int nrows = ncount + lp->cuts.cutcount;
    int nz = 0;
    double *rhs = nullptr, *obj = nullptr, *val = nullptr, *lower = nullptr, *upper = nullptr;
    char *sense = nullptr;
    int *beg = nullptr, *cnt = nullptr, *ind = nullptr;

    KSutil_stopwatch_begin(&lp->stats.misc);
    if (!silent) {
        printf("Loading lp...");
        fflush(stdout);
    }
    rhs = KSutil_alloc_array_nonzero<double>(nrows);
    sense = KSutil_alloc_array_nonzero<char>(nrows);
    if (rhs == nullptr || sense == nullptr) {
        fprintf(stderr, "not enough memory to load problem\n");
        rc = 1;
        goto CLEANUP;
    }
    if ((rc = build_lp_cols(lp->graph.ecount, lp, &lp->cuts, 0, &nz, &obj, &beg, &cnt, &ind, &val, &lower, &upper))) {
        fprintf(stderr, "build_lp_cols failed\n");
        goto CLEANUP;
    }
    for (int i = 0; i < ncount; i++) {
        rhs[i] = 2.0;
        sense[i] = 'E';
    }
    for (int i = 0; i < lp->cuts.cutcount; i++) {
        const lpcut *c = &lp->cuts.cuts[i];
        // A cut's stored rhs excludes its mods, and each mod adds twice its multiplier. For
        // example, rhs 10 with multipliers 1 and 3 gives 10 + 2 + 6 = 18. The sum is kept in 64
        // bits and rejected if it falls outside the int range.
        long long r = c->rhs;
        for (int k = 0; k < c->modcount; k++) r += 2LL * KStsp_mod_mult(c->mods[k]);
        if (r < INT_MIN || r > INT_MAX) {
            fprintf(stderr, "cut %d has a modified rhs %lld outside the int range\n", i, r);
            rc = 1;
            goto CLEANUP;
        }
        rhs[ncount + i] = static_cast<double>(r);
        sense[ncount + i] = c->sense;
    }
    if ((rc = KSlp_load_problem(lp->lp, lp->problabel != nullptr ? lp->problabel : "noname", lp->graph.ecount, nrows, 1,
                                obj, rhs, sense, beg, cnt, ind, val, lower, upper))) {
        fprintf(stderr, "couldn't load problem\n");
        goto CLEANUP;
    }
    if (lp->warmstart != nullptr) {
        if ((rc = KSlp_load_warmstart(lp->lp, lp->warmstart))) {
            fprintf(stderr, "KSlp_load_warmstart failed\n");
            goto CLEANUP;
        }
    } else {
        // This message is printed even when silent is set.
        printf("No warmstart, stumbling on anyway\n");
        fflush(stdout);
    }

// Success falls through to here too. The stopwatch is stopped on every path, the summary is
// printed only on success, and every array, including those from build_lp_cols, is freed.
CLEANUP:
    {
        double t = KSutil_stopwatch_end(&lp->stats.misc, 0);
        if (rc == 0 && !silent) {
            printf("done in %.2f seconds\n", t);
            printf("LP has:  %d rows  %d columns  %d nonzeros\n", KSlp_row_count(lp->lp), KSlp_column_count(lp->lp),
                   KSlp_nonzero_count(lp->lp));
            fflush(stdout);
        }
    }
    KSutil_free_if(rhs);
    KSutil_free_if(sense);
    KSutil_free_if(obj);
    KSutil_free_if(beg);
    KSutil_free_if(cnt);
    KSutil_free_if(ind);
    KSutil_free_if(val);
    KSutil_free_if(lower);
    KSutil_free_if(upper);
    return rc;
}

// Finds the single cut holding a branched clique: a cut with exactly one clique, the given sense
// and rhs, and an equal clique. No match or a second match returns 1. When nothing matches, *pos
// stays -1.
int find_branch_clique(tsp_lp_record *lp, int *pos, const lpclique *clique, char sense, int rhs)
{
    int found = 0;
    *pos = -1;
    for (int i = 0; i < lp->cuts.cutcount; i++) {
        const lpcut *c = &lp->cuts.cuts[i];
        if (c->cliquecount != 1 || c->sense != sense || c->rhs != rhs) continue;
        int equal = 0;
        KStsp_clique_equal(&lp->cuts.cliques[c->cliques[0]], clique, &equal);
        if (!equal) continue;
        if (found) {
            fprintf(stderr, "two copies of branched clique\n");
            return 1;
        }
        *pos = i;
        found = 1;
    }
    if (!found) {
        fprintf(stderr, "did not find branched clique\n");
        return 1;
    }
    return 0;
}

// Replays the branch history onto the loaded LP. A clique branch marks its matching cut with
// branch = 1. An edge branch sets the column's bound and stores +depth (set to 1) or -depth (set
// to 0) in the edge's branch field, the sign build_lp_cols reads when it rebuilds columns. Returns
// 0 or 1.
int KStsp_add_branchhistory_to_lp(tsp_lp_record *lp)
{
    lpgraph *g = &lp->graph;
    for (int k = 0; k < lp->branchdepth; k++) {
        const KStsp_branchobj *b = &lp->branchhistory[k];
        if (b->clique != nullptr) {
            int pos = -1;
            if (find_branch_clique(lp, &pos, b->clique, b->sense, b->rhs)) {
                fprintf(stderr, "find_branch_clique failed\n");
                return 1;
            }
            lp->cuts.cuts[pos].branch = 1;
            continue;
        }
        // Without a graph, edge branches are reported and skipped rather than treated as errors.
        if (g->ecount == 0) {
            printf("No graph - can't add edge %d,%d = %d from branch history\n", b->ends[0], b->ends[1], b->rhs);
            fflush(stdout);
            continue;
        }
        int e = KStsp_lpgraph_edge_number(g, b->ends[0], b->ends[1]);
        if (e == -1) {
            fprintf(stderr, "edge in branch history is not in LP\n");
            return 1;
        }
        // An edge may carry only one decision, so a fixed or already branched edge in the history
        // is an error.
        if (g->edges[e].fixed || g->edges[e].branch != 0) {
            fprintf(stderr, "edge in branch history is fixed/branched\n");
            return 1;
        }
        // rhs 1 raises the lower bound to 1; any other rhs lowers the upper bound to 0.
        if (b->rhs == 1) {
            if (KSlp_setbnd(lp->lp, e, 'L', 1.0)) {
                fprintf(stderr, "KSlp_setbnd failed\n");
                return 1;
            }
            g->edges[e].branch = b->depth;
        } else {
            if (KSlp_setbnd(lp->lp, e, 'U', 0.0)) {
                fprintf(stderr, "KSlp_setbnd failed\n");
                return 1;
            }
            g->edges[e].branch = -b->depth;
        }
    }
    return 0;
}

// Prepares a first LP from the edge list: cut hashes, LP graph and adjacency, names, and a warm
// start derived from a fractional 2-matching. It does not load lp->lp; load_lp does that later.
// Returns 0 or 1.
int first_lp(tsp_lp_record *lp, int ncount, const char *name, int ecount, int *elist, int *elen, int silent,
             random_state *rstate)
{
    int rc = 0;
    int *basis = nullptr;
    int *match = nullptr;
    double val = 0.0;
    lp_basis_info *info = nullptr;
    lpgraph *g = &lp->graph;

    KSutil_stopwatch_begin(&lp->stats.misc);
    if (KStsp_init_cliquehash(&lp->cuts, 2 * ncount)) {
        fprintf(stderr, "KStsp_init_cliquehash failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KStsp_init_dominohash(&lp->cuts, 2 * ncount)) {
        fprintf(stderr, "KStsp_init_dominohash failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KStsp_build_lpgraph(g, ncount, ecount, elist, elen)) {
        fprintf(stderr, "KStsp_build_lpgraph failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KStsp_build_lpadj(g, 0, ecount)) {
        fprintf(stderr, "KStsp_build_lpadj failed\n");
        rc = 1;
        goto CLEANUP;
    }
    KSutil_free_if(lp->probname);
    KSutil_free_if(lp->problabel);
    lp->probname = KSutil_strdup(name);
    lp->problabel = KStsp_problabel(name);
    if (lp->probname == nullptr || lp->problabel == nullptr) {
        fprintf(stderr, "out of memory in first_lp\n");
        rc = 1;
        goto CLEANUP;
    }
    lp->id = 0;
    lp->parent_id = -1;
    // The full edge set starts out invalid; KStsp_init_lp may later set it from the extra edges.
    lp->full_edges_valid = 0;

    // basis holds ncount edges as end pairs. match holds (end, end, halves) triples ended by a
    // negative first entry, with room for 2 * ncount triples plus the terminator.
    basis = KSutil_alloc_array_nonzero<int>(2LL * ncount);
    match = KSutil_alloc_array_nonzero<int>(6LL * ncount + 1);
    if (basis == nullptr || match == nullptr) {
        fprintf(stderr, "out of memory in first_lp\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KSfmatch_fractional_2match(ncount, ecount, elist, elen, nullptr, &val, match, nullptr, basis, 1, silent,
                                   rstate)) {
        fprintf(stderr, "Fractional matching routine failed\n");
        goto CLEANUP;
    }
    if (KSlp_create_info(&info, ncount, ecount)) {
        fprintf(stderr, "KSlp_create_info failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // Start status is every degree row tight and every column at its lower bound. The 2-matching's
    // basis edges are then promoted to basic.
    for (int i = 0; i < ncount; i++) KSlp_info_mark_row_tight(info, i);
    for (int j = 0; j < ecount; j++) KSlp_info_mark_col_lower(info, j);
    for (int i = 0; i < ncount; i++) {
        int e = KStsp_lpgraph_edge_number(g, basis[2 * i], basis[2 * i + 1]);
        if (e == -1) {
            fprintf(stderr, "Basis contains edge %d,%d not in edgelist\n", basis[2 * i], basis[2 * i + 1]);
            // A basis edge missing from the graph is reported and skipped, so its column stays at
            // its lower bound.
            continue;
        }
        KSlp_info_mark_col_basic(info, e);
    }
    for (int k = 0; match[3 * k] >= 0; k++) {
        int u = match[3 * k], v = match[3 * k + 1], halves = match[3 * k + 2];
        int e = KStsp_lpgraph_edge_number(g, u, v);
        if (e == -1) {
            fprintf(stderr, "Matching contains edge %d,%d not in edgelist\n", u, v);
            continue;
        }
        // A matching edge not already basic goes to its upper bound, so basic columns are never
        // demoted. Such an edge with halves 1 is reported as an edge at 0.5 outside the basis.
        if (!KSlp_info_basic_or_upper(info, e)) {
            if (halves == 1) {
                printf("Edge at 0.5 not in basis\n");
                fflush(stdout);
            }
            KSlp_info_mark_col_upper(info, e);
        }
    }
    // Any earlier warm start is released before the new one is built from the marked statuses.
    KSlp_release_warmstart(&lp->warmstart);
    if (KSlp_build_warmstart(&lp->warmstart, info)) {
        fprintf(stderr, "KSlp_build_warmstart failed\n");
        rc = 1;
        goto CLEANUP;
    }

CLEANUP:
    {
        double t = KSutil_stopwatch_end(&lp->stats.misc, 0);
        if (rc == 0 && !silent) {
            printf("Total Time for first_lp: %.2f (seconds)\n", t);
            fflush(stdout);
        }
    }
    KSlp_release_info(&info);
    KSutil_free_if(basis);
    KSutil_free_if(match);
    return rc;
}

// Creates the record and its LP, taken from a problem file by name, else by id when probnum is not
// -1, else from first_lp. Extra edges become the full edge set when the record has none. The LP is
// then loaded, the branch history applied, and the LP solved once. Returns 0, 1 on failure, or 2
// when the initial LP is infeasible.
int KStsp_init_lp(tsp_lp_record **plp, const char *probname, int probnum, const char *probfilename, int ncount,
                  datagroup *dat, int ecount, int *elist, int *elen, int excount, int *exlist, int *exlen,
                  int exvalid, int *ptour, double initial_ub, cutpool *pool, cutpool *dominopool, int silent,
                  random_state *rstate)
{
    tsp_lp_record *lp = nullptr;
    int rc = 0;
    *plp = nullptr;

    if (ptour == nullptr) {
        fprintf(stderr, "must have a permutation tour in KStsp_init_lp\n");
        return 1;
    }
    lp = static_cast<tsp_lp_record *>(KSutil_alloc_bytes(sizeof(tsp_lp_record)));
    if (lp == nullptr) return 1;
    // *plp is set right after clearing so the RELEASE path can pass the partial record to
    // KStsp_release_lp.
    KStsp_clear_lp_record(lp);
    *plp = lp;
    lp->perm = ptour;
    lp->dat = dat;
    lp->pool = pool;
    lp->dominopool = dominopool;

    if (probfilename != nullptr) {
        rc = KStsp_read_probfile(lp, probfilename, probname, &ncount, silent);
        // Exact duals read with the problem are dropped.
        if (rc == 0) KStsp_release_exact_dual(&lp->exact_dual);
    } else if (probnum != -1) {
        rc = KStsp_read_probfile_by_id(lp, probname, probnum, &ncount, silent);
        if (rc == 0) KStsp_release_exact_dual(&lp->exact_dual);
    } else {
        rc = first_lp(lp, ncount, probname, ecount, elist, elen, silent, rstate);
    }
    if (rc) {
        fprintf(stderr, "KStsp_read_probfile or first_lp failed\n");
        goto RELEASE;
    }

    // Extra edges are taken only when the problem supplied no full edge set, and count as valid
    // only when exvalid is set.
    if (lp->fullcount == 0 && excount > 0) {
        if (KStsp_edgelist_to_genadj(ncount, excount, exlist, exlen, &lp->fulladj, &lp->fulladjspace)) {
            fprintf(stderr, "KStsp_edgelist_to_genadj failed\n");
            goto RELEASE;
        }
        lp->fullcount = excount;
        if (exvalid) lp->full_edges_valid = 1;
    }
    // The upper bound can only decrease here: initial_ub is taken only when it is below the
    // record's bound.
    if (initial_ub < lp->upperbound) {
        if (!silent) printf("Setting upperbound to the initial bound: %.2f\n", initial_ub);
        lp->upperbound = initial_ub;
    }
    if (KSlp_init(&lp->lp)) {
        fprintf(stderr, "KSlp_init failed\n");
        goto RELEASE;
    }
    // A failed perturbation is reported but is not fatal.
    if (KSlp_force_perturb(lp->lp)) {
        printf("KSlp_force_perturb failed, continuing anyway\n");
        fflush(stdout);
    }
    if (load_lp(lp, silent)) {
        fprintf(stderr, "load_lp failed\n");
        goto RELEASE;
    }
    // load_lp has already handed the warm start to the solver, so the record's copy is released.
    KSlp_release_warmstart(&lp->warmstart);
    lp->edge_life = 1000000;
    lp->cut_life = 10;

    // Branch bounds are set on lp->lp, so this must follow load_lp.
    if (KStsp_add_branchhistory_to_lp(lp)) {
        fprintf(stderr, "KStsp_add_branchhistory_to_lp failed\n");
        return 1;
    }
    if (KSpq_cuttree_trivial(&lp->tree, ncount, 0)) {
        fprintf(stderr, "KSpq_cuttree_trivial failed\n");
        return 1;
    }
    KSutil_stopwatch_begin(&lp->stats.misc_opt);
    rc = KSlp_opt(lp->lp, 1);
    {
        double t = KSutil_stopwatch_end(&lp->stats.misc_opt, 0);
        if (!silent) printf("Dual opt returned after %.2f seconds\n", t);
    }
    // A return of 2 from KSlp_opt is reported as an infeasible initial LP and passed on as 2; any
    // other nonzero code is a failure.
    if (rc == 2) {
        printf("Initial lp infeasible\n");
        fflush(stdout);
        return 2;
    }
    if (rc) {
        fprintf(stderr, "KSlp_opt failed\n");
        return 1;
    }
    if (KStsp_update_result(lp)) {
        fprintf(stderr, "KStsp_update_result failed\n");
        return 1;
    }
    if (!silent) {
        printf("Initial LP value: %.6f\n", lp->result.lb);
        fflush(stdout);
    }
    return 0;

RELEASE:
    KStsp_release_lp(plp);
    return 1;
}

// Starts a record from the problem with id probnum, with no problem file name, edge lists, extra
// edges or domino pool.
int KStsp_bb_init_lp(tsp_lp_record **lp, const char *probname, int probnum, int ncount, datagroup *dat, int *ptour,
                     double initial_ub, cutpool *pool, int silent, random_state *rstate)
{
    return KStsp_init_lp(lp, probname, probnum, nullptr, ncount, dat, 0, nullptr, nullptr, 0, nullptr, nullptr, 0,
                         ptour, initial_ub, pool, nullptr, silent, rstate);
}

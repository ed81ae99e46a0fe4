/*
 * Turns the pure combs in a cut pool into new cuts by one of five reshapings, tightens them and
 * keeps the ones the tightening makes violated at x. Each public entry point runs
 * work_on_combs_in_lp with its own mode. That pass prices the pool on the support of x, builds the
 * adjacency graph and, except for teething, the greedy graph, then filters the pool cuts by
 * branch, clique count and slack, and hands each pure comb to transform. Every new cut is dropped
 * when too slack, tightened, and kept only by the kKeepMargin rule; the kept cuts go with cutlimit
 * to KStsp_hand_over_kept_cuts for *cuts and *cutcount.
 */
#include "solver/cuts/comb_transform.h"

#include <cstddef>
#include <cstdio>

#include "solver/base/cutpool/cut_coefficients.h"
#include "solver/base/cutpool/cutpool.h"
#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/cutpool/tighten.h"
#include "solver/base/lp/lpgraph.h"
#include "solver/base/util/allocator.h"
#include "solver/cuts/comb_shapes.h"
#include "solver/cuts/comb_tests.h"
#include "solver/cuts/greedy_cut.h"
#include "solver/cuts/teething.h"
#include "solver/cuts/tighten_lp.h"

namespace {

// A tightened cut is kept only when sl - 2 improve falls below -kKeepMargin; sl 0.3 with improve
// 0.2 gives -0.1 and is kept, while improve 0.15 gives 0 and is dropped.
const double kKeepMargin = 0.002;
// New cuts whose slack at x is kSlackDrop or more are dropped before any tightening.
const double kSlackDrop = 1.0;

// MODE_TEETHING has no kReshapings entry, since KStsp_teething takes no greedy graph.
enum { MODE_TEETHING = 1, MODE_DOUBLE_DECKER = 2, MODE_CLIQUETREE = 3, MODE_STAR = 4, MODE_HANDLING = 5 };

// Releases a heap cut's contents before freeing the block that holds them.
void drop_cut(lpcut_in *c)
{
    KStsp_release_lpcut_in(c);
    KSutil_free_bytes(c);
}

void drop_list(lpcut_in *c)
{
    while (c != nullptr) {
        // next is read before the cut is freed.
        lpcut_in *next = c->next;
        drop_cut(c);
        c = next;
    }
}

// The reshapings that grow the comb's sets through the greedy graph, by mode.
struct reshaping {
    int mode;
    int (*run)(lpgraph *g, greedy_cut_graph *gc, const double *x, const lpcut_in *comb, lpcut_in **list);
    const char *name;
};

// transform searches this table in order and stops at the mode's entry, whose name goes into the
// failure message.
const reshaping kReshapings[] = {
    {MODE_DOUBLE_DECKER, KStsp_comb_to_double_decker, "KStsp_comb_to_double_decker"},
    {MODE_CLIQUETREE, KStsp_comb_to_cliquetree, "KStsp_comb_to_cliquetree"},
    {MODE_STAR, KStsp_comb_to_star, "KStsp_comb_to_star"},
    {MODE_HANDLING, KStsp_comb_handling, "KStsp_comb_handling"},
};

// The mode's transformation of one pure comb into a list of new cuts.
int transform(int mode, lpgraph *g, greedy_cut_graph *gc, const double *x, const lpcut_in *comb, lpcut_in **list)
{
    *list = nullptr;
    if (mode == MODE_TEETHING) {
        int rc = KStsp_teething(g, x, comb, list);
        if (rc) fprintf(stderr, "KStsp_teething failed\n");
        return rc;
    }
    for (const reshaping &r : kReshapings) {
        if (r.mode != mode) continue;
        int rc = r.run(g, gc, x, comb, list);
        if (rc) fprintf(stderr, "%s failed\n", r.name);
        return rc;
    }
    // A mode matched neither by the teething branch nor by the table is an error, rc 1.
    fprintf(stderr, "unknown caller in work_on_combs_in_lp\n");
    return 1;
}

int work_on_combs_in_lp(cutpool *pool, tighten_info *stats, lpcut_in **cuts, int *cutcount, int ncount, int ecount,
                        const int *elist, const double *x, double slacklimit, int cutlimit, int mode, double *viol,
                        random_state *rstate)
{
    int rc = 0;
    int scount = 0, nkept = 0, keptspace = 0, valspace = 0;
    int *selist = nullptr;
    double *sx = nullptr;
    double *slack = nullptr;
    lpcut_in **kept = nullptr;
    double *values = nullptr;
    lpcut_in *fresh = nullptr;
    lpgraph g;
    greedy_cut_graph gc;

    *cutcount = 0;
    // An absent or empty pool gives no cuts and no error; *cutcount is already 0.
    if (pool == nullptr || pool->cutcount == 0) return 0;
    // Both graphs are cleared before any step can jump to CLEANUP, so releasing them there is
    // valid on every path.
    KStsp_clear_lpgraph(&g);
    KScombs_GC_clear_graph(&gc);
    // Yields the support edges of x (scount, selist, sx) and one slack per pool cut, which the
    // filter below reads.
    rc = KStsp_price_pool_on_support(pool, ncount, ecount, elist, x, &scount, &selist, &sx, &slack, &g,
                                     "work_on_combs_in_lp");
    if (rc) goto CLEANUP;
    // Teething grows nothing greedily: the greedy graph serves the other reshapings only.
    if (mode != MODE_TEETHING) {
        // The greedy graph is built from the same support edges, and only after that may selist
        // go.
        rc = KScombs_GC_build_graph(&gc, ncount, scount, selist, sx);
        if (rc) {
            fprintf(stderr, "KScombs_GC_build_graph failed\n");
            goto CLEANUP;
        }
    }
    KSutil_free_if(selist);
    // Nulling the pointer keeps CLEANUP from freeing it a second time.
    selist = nullptr;
    rc = KStsp_build_lpadj(&g, 0, scount);
    if (rc) {
        fprintf(stderr, "KStsp_build_lpadj failed\n");
        goto CLEANUP;
    }

    for (int i = 0; i < pool->cutcount; i++) {
        const lpcut *c = &pool->cuts[i];
        // A pool cut is tried only with branch 0, an even count of at least 4 cliques and slack
        // below slacklimit; the negated comparison also skips a NaN slack.
        if (c->branch != 0 || c->cliquecount < 4 || c->cliquecount % 2 == 1 || !(slack[i] < slacklimit)) continue;
        lpcut_in comb;
        // comb lives on the stack, so only its contents are released on each path below, never
        // through drop_cut.
        KStsp_clear_lpcut_in(&comb);
        rc = KStsp_lpcut_to_lpcut_in(pool, c, &comb);
        if (rc) {
            fprintf(stderr, "KStsp_lpcut_to_lpcut_in failed\n");
            KStsp_release_lpcut_in(&comb);
            goto CLEANUP;
        }
        int yes = 0;
        rc = KStsp_test_pure_comb(ncount, &comb, &yes, nullptr);
        if (rc) {
            fprintf(stderr, "KStsp_test_pure_comb failed\n");
            KStsp_release_lpcut_in(&comb);
            goto CLEANUP;
        }
        if (!yes) {
            KStsp_release_lpcut_in(&comb);
            continue;
        }
        // transform sets fresh empty first; after a failure, whatever it left there is dropped at
        // CLEANUP.
        rc = transform(mode, &g, &gc, sx, &comb, &fresh);
        KStsp_release_lpcut_in(&comb);
        if (rc) goto CLEANUP;
        while (fresh != nullptr) {
            lpcut_in *nc = fresh;
            fresh = nc->next;
            // Detaching nc lets drop_cut free it alone and leaves the rest of the list in fresh
            // for CLEANUP should a later step fail.
            nc->next = nullptr;
            const double sl = KStsp_cut_slack_at_x(&g, nc, sx);
            if (sl >= kSlackDrop) {
                drop_cut(nc);
                continue;
            }
            lpcut_in tight;
            double improve = 0.0;
            KStsp_clear_lpcut_in(&tight);
            rc = KStsp_tighten_lpcut_in(&g, nc, sx, &tight, stats, &improve);
            // The untightened cut is dropped whether tightening worked or not; only tight goes on.
            drop_cut(nc);
            if (rc) {
                fprintf(stderr, "KStsp_tighten_lpcut_in failed\n");
                KStsp_release_lpcut_in(&tight);
                goto CLEANUP;
            }
            // The negated test also discards a NaN improvement.
            if (!(2.0 * improve - sl > kKeepMargin)) {
                KStsp_release_lpcut_in(&tight);
                continue;
            }
            // The value handed along is sl - 2 improve, which is below -kKeepMargin on this path.
            rc = KStsp_keep_tight_cut(&tight, sl - 2.0 * improve, &kept, &keptspace, &values, &valspace, &nkept,
                                      "work_on_combs_in_lp");
            if (rc) goto CLEANUP;
        }
    }
    rc = KStsp_hand_over_kept_cuts(kept, values, nkept, cutlimit, cuts, cutcount, viol, rstate,
                                   "work_on_combs_in_lp");
    // With nkept 0, CLEANUP drops no kept cut after the hand-over, even when the hand-over failed.
    nkept = 0;

CLEANUP:
    // On failure every cut kept so far is dropped and no count is reported.
    if (rc) {
        for (int i = 0; i < nkept; i++) drop_cut(kept[i]);
        *cutcount = 0;
    }
    // fresh is empty after a full pass; it holds cuts only when an error stopped the list partway.
    drop_list(fresh);
    KSutil_free_if(selist);
    KSutil_free_if(sx);
    KSutil_free_if(slack);
    KSutil_free_if(kept);
    KSutil_free_if(values);
    KStsp_release_lpgraph(&g);
    KScombs_GC_release_graph(&gc);
    return rc;
}

}  // namespace

// Teething pass over the pool; the other four entry points differ only in the mode they pass.
int KStsp_teething_lp(cutpool *pool, tighten_info *stats, lpcut_in **cuts, int *cutcount, int ncount, int ecount,
                      const int *elist, const double *x, double slacklimit, int cutlimit, double *viol,
                      random_state *rstate)
{
    int rc = work_on_combs_in_lp(pool, stats, cuts, cutcount, ncount, ecount, elist, x, slacklimit, cutlimit,
                                 MODE_TEETHING, viol, rstate);
    if (rc) fprintf(stderr, "work_on_combs_in_lp failed\n");
    return rc;
}

int KStsp_double_decker_lp(cutpool *pool, tighten_info *stats, lpcut_in **cuts, int *cutcount, int ncount,
                           int ecount, const int *elist, const double *x, double slacklimit, int cutlimit,
                           double *viol, random_state *rstate)
{
    int rc = work_on_combs_in_lp(pool, stats, cuts, cutcount, ncount, ecount, elist, x, slacklimit, cutlimit,
                                 MODE_DOUBLE_DECKER, viol, rstate);
    if (rc) fprintf(stderr, "work_on_combs_in_lp failed\n");
    return rc;
}

int KStsp_star_lp(cutpool *pool, tighten_info *stats, lpcut_in **cuts, int *cutcount, int ncount, int ecount,
       const int *elist, const double *x, double slacklimit, int cutlimit, double *viol, random_state *rstate)
{
    int rc = work_on_combs_in_lp(pool, stats, cuts, cutcount, ncount, ecount, elist, x, slacklimit, cutlimit,
                                 MODE_STAR, viol, rstate);
    if (rc) fprintf(stderr, "work_on_combs_in_lp failed\n");
    return rc;
}

int KStsp_handling_lp(cutpool *pool, tighten_info *stats, lpcut_in **cuts, int *cutcount, int ncount, int ecount,
       const int *elist, const double *x, double slacklimit, int cutlimit, double *viol, random_state *rstate)
{
    int rc = work_on_combs_in_lp(pool, stats, cuts, cutcount, ncount, ecount, elist, x, slacklimit, cutlimit,
                                 MODE_HANDLING, viol, rstate);
    if (rc) fprintf(stderr, "work_on_combs_in_lp failed\n");
    return rc;
}

int KStsp_cliqutree_lp(cutpool *pool, tighten_info *stats, lpcut_in **cuts, int *cutcount, int ncount, int ecount,
                       const int *elist, const double *x, double slacklimit, int cutlimit, double *viol,
                       random_state *rstate)
{
    int rc = work_on_combs_in_lp(pool, stats, cuts, cutcount, ncount, ecount, elist, x, slacklimit, cutlimit,
                                 MODE_CLIQUETREE, viol, rstate);
    if (rc) fprintf(stderr, "work_on_combs_in_lp failed\n");
    return rc;
}

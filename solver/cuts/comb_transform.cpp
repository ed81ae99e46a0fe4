#include "solver/cuts/comb_transform.h"

#include <cstddef>
#include <cstdio>

#include "solver/core/cutpool/cut_coefficients.h"
#include "solver/core/cutpool/cutpool.h"
#include "solver/core/cutpool/cutpool_ops.h"
#include "solver/core/cutpool/tighten.h"
#include "solver/core/lp/lpgraph.h"
#include "solver/core/util/allocator.h"
#include "solver/cuts/comb_shapes.h"
#include "solver/cuts/comb_tests.h"
#include "solver/cuts/greedy_cut.h"
#include "solver/cuts/teething.h"
#include "solver/cuts/tighten_lp.h"

namespace {

const double kSupportTol = 1e-10;
const double kKeepMargin = 0.002;
const double kSlackDrop = 1.0;

enum { MODE_TEETHING = 1, MODE_DOUBLE_DECKER = 2, MODE_CLIQUETREE = 3, MODE_STAR = 4, MODE_HANDLING = 5 };

void free_if(void *p)
{
    if (p != nullptr) KSutil_free_bytes(p);
}

void drop_cut(lpcut_in *c)
{
    KStsp_release_lpcut_in(c);
    KSutil_free_bytes(c);
}

void drop_list(lpcut_in *c)
{
    while (c != nullptr) {
        lpcut_in *next = c->next;
        drop_cut(c);
        c = next;
    }
}

// The mode's transformation of one pure comb into a list of new cuts.
int transform(int mode, lpgraph *g, greedy_cut_graph *gc, const double *x, const lpcut_in *comb, lpcut_in **list)
{
    *list = nullptr;
    if (mode == MODE_TEETHING) {
        int rc = KStsp_teething(g, x, comb, list);
        if (rc) fprintf(stderr, "KStsp_teething failed\n");
        return rc;
    }
    if (mode == MODE_DOUBLE_DECKER) {
        int rc = KStsp_comb_to_double_decker(g, gc, x, comb, list);
        if (rc) fprintf(stderr, "KStsp_comb_to_double_decker failed\n");
        return rc;
    }
    if (mode == MODE_CLIQUETREE) {
        int rc = KStsp_comb_to_cliquetree(g, gc, x, comb, list);
        if (rc) fprintf(stderr, "KStsp_comb_to_cliquetree failed\n");
        return rc;
    }
    if (mode == MODE_STAR) {
        int rc = KStsp_comb_to_star(g, gc, x, comb, list);
        if (rc) fprintf(stderr, "KStsp_comb_to_star failed\n");
        return rc;
    }
    if (mode == MODE_HANDLING) {
        int rc = KStsp_comb_handling(g, gc, x, comb, list);
        if (rc) fprintf(stderr, "KStsp_comb_handling failed\n");
        return rc;
    }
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
    if (pool == nullptr || pool->cutcount == 0) return 0;
    KStsp_clear_lpgraph(&g);
    KScombs_GC_clear_graph(&gc);
    rc = grab_nonzero_x(ecount, elist, x, &scount, &selist, &sx, kSupportTol);
    if (rc) {
        fprintf(stderr, "grab_nonzero_x failed\n");
        goto CLEANUP;
    }
    slack = static_cast<double *>(KSutil_alloc_bytes(static_cast<size_t>(pool->cutcount) * sizeof(double)));
    if (slack == nullptr) {
        fprintf(stderr, "out of memory in work_on_combs_in_lp\n");
        rc = 1;
        goto CLEANUP;
    }
    rc = KStsp_price_cuts(pool, ncount, scount, selist, sx, slack);
    if (rc) {
        fprintf(stderr, "KStsp_price_cuts failed\n");
        goto CLEANUP;
    }
    rc = KStsp_build_lpgraph(&g, ncount, scount, selist, nullptr);
    if (rc) {
        fprintf(stderr, "KStsp_build_lpgraph failed\n");
        goto CLEANUP;
    }
    // Teething grows nothing greedily: the greedy graph serves the other reshapings only.
    if (mode != MODE_TEETHING) {
        rc = KScombs_GC_build_graph(&gc, ncount, scount, selist, sx);
        if (rc) {
            fprintf(stderr, "KScombs_GC_build_graph failed\n");
            goto CLEANUP;
        }
    }
    free_if(selist);
    selist = nullptr;
    rc = KStsp_build_lpadj(&g, 0, scount);
    if (rc) {
        fprintf(stderr, "KStsp_build_lpadj failed\n");
        goto CLEANUP;
    }

    for (int i = 0; i < pool->cutcount; i++) {
        const lpcut *c = &pool->cuts[i];
        if (c->branch != 0 || c->cliquecount < 4 || c->cliquecount % 2 == 1 || !(slack[i] < slacklimit)) continue;
        lpcut_in comb;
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
        rc = transform(mode, &g, &gc, sx, &comb, &fresh);
        KStsp_release_lpcut_in(&comb);
        if (rc) goto CLEANUP;
        while (fresh != nullptr) {
            lpcut_in *nc = fresh;
            fresh = nc->next;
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
            drop_cut(nc);
            if (rc) {
                fprintf(stderr, "KStsp_tighten_lpcut_in failed\n");
                KStsp_release_lpcut_in(&tight);
                goto CLEANUP;
            }
            if (!(2.0 * improve - sl > kKeepMargin)) {
                KStsp_release_lpcut_in(&tight);
                continue;
            }
            if ((nkept >= keptspace &&
                 KSutil_reallocrus_scale(&kept, &keptspace, nkept + 1, 1.3, sizeof(lpcut_in *))) ||
                (nkept >= valspace && KSutil_reallocrus_scale(&values, &valspace, nkept + 1, 1.3, sizeof(double)))) {
                fprintf(stderr, "KSutil_reallocrus_scale failed\n");
                KStsp_release_lpcut_in(&tight);
                rc = 1;
                goto CLEANUP;
            }
            lpcut_in *rec = static_cast<lpcut_in *>(KSutil_alloc_bytes(sizeof(lpcut_in)));
            if (rec == nullptr) {
                fprintf(stderr, "out of memory in work_on_combs_in_lp\n");
                KStsp_release_lpcut_in(&tight);
                rc = 1;
                goto CLEANUP;
            }
            *rec = tight;
            rec->next = rec->prev = nullptr;
            kept[nkept] = rec;
            values[nkept] = sl - 2.0 * improve;
            nkept++;
        }
    }
    rc = KStsp_hand_over_kept_cuts(kept, values, nkept, cutlimit, cuts, cutcount, viol, rstate,
                                   "work_on_combs_in_lp");
    nkept = 0;

CLEANUP:
    if (rc) {
        for (int i = 0; i < nkept; i++) drop_cut(kept[i]);
        *cutcount = 0;
    }
    drop_list(fresh);
    free_if(selist);
    free_if(sx);
    free_if(slack);
    free_if(kept);
    free_if(values);
    KStsp_release_lpgraph(&g);
    KScombs_GC_release_graph(&gc);
    return rc;
}

}  // namespace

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

/*
 * Finds cuts of a pool that tightening turns into violated cuts at the LP solution x.
 * KStsp_tighten_lp prices every pool cut on the support of x and builds the support graph with
 * adjacency. Each candidate cut is then copied, tightened and, when the gain is large enough,
 * stored by KStsp_keep_tight_cut as a heap record. KStsp_hand_over_kept_cuts finally passes the
 * cheapest of them to the caller's list and takes over their ownership. The two helpers are shared
 * with other LP-cut transformers.
 */
#include "solver/cuts/tighten_lp.h"

#include <cstddef>
#include <cstdio>

#include "solver/base/cutpool/cutpool.h"
#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/cutpool/tighten.h"
#include "solver/base/lp/lpgraph.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/random_select.h"
#include "solver/cuts/comb_tests.h"

namespace {

// Edges with x above this form the support that cuts are priced and tightened on.
const double kSupportTol = 1e-10;
// The gain from tightening must exceed the slack by more than this for a cut to be kept.
const double kKeepMargin = 0.002;

// Only for heap records made by KStsp_keep_tight_cut: frees the cut's contents, then the record
// itself.
void drop_cut(lpcut_in *c)
{
    KStsp_release_lpcut_in(c);
    KSutil_free_bytes(c);
}

}  // namespace

int KStsp_hand_over_kept_cuts(lpcut_in **kept, double *values, int n, int cutlimit, lpcut_in **cuts, int *cutcount,
                              double *viol, random_state *rstate, const char *who)
{
    // At least one entry, so a zero-byte request never happens when n is 0.
    int *perm = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(n > 0 ? n : 1) * sizeof(int)));
    if (perm == nullptr) {
        fprintf(stderr, "out of memory in %s\n", who);
        for (int i = 0; i < n; i++) drop_cut(kept[i]);
        return 1;
    }
    for (int i = 0; i < n; i++) perm[i] = i;
    // Example: n = 5, cutlimit = 2 leaves the two chosen indices in perm[0..1], and perm[2..4] are
    // freed. A cutlimit of 0 or less frees every kept cut.
    if (n > cutlimit) {
        if (cutlimit > 0) KSutil_random_select(perm, 0, n - 1, cutlimit, values, rstate);
        for (int i = (cutlimit > 0 ? cutlimit : 0); i < n; i++) drop_cut(kept[perm[i]]);
        n = cutlimit > 0 ? cutlimit : 0;
    }
    // Starting at 0 keeps *viol at 0 unless some value is negative; values -0.3 and -0.1 give
    // *viol = 0.3.
    double smallest = 0.0;
    for (int i = 0; i < n; i++) {
        lpcut_in *c = kept[perm[i]];
        // Each cut is pushed onto the head of the caller's list, so the earlier entries stay
        // behind the new ones.
        c->next = *cuts;
        *cuts = c;
        if (values[perm[i]] < smallest) smallest = values[perm[i]];
    }
    *cutcount = n;
    if (viol != nullptr) *viol = -smallest;
    KSutil_free_bytes(perm);
    return 0;
}

int KStsp_price_pool_on_support(cutpool *pool, int ncount, int ecount, const int *elist, const double *x, int *scount,
                                int **selist, double **sx, double **slack, lpgraph *g, const char *who)
{
    // On any failure the caller still frees whatever was set here.
    int rc = grab_nonzero_x(ecount, elist, x, scount, selist, sx, kSupportTol);
    if (rc) {
        fprintf(stderr, "grab_nonzero_x failed\n");
        return rc;
    }
    *slack = static_cast<double *>(KSutil_alloc_bytes(static_cast<size_t>(pool->cutcount) * sizeof(double)));
    if (*slack == nullptr) {
        fprintf(stderr, "out of memory in %s\n", who);
        return 1;
    }
    // One slack per pool cut, all priced on the support edges only.
    rc = KStsp_price_cuts(pool, ncount, *scount, *selist, *sx, *slack);
    if (rc) {
        fprintf(stderr, "KStsp_price_cuts failed\n");
        return rc;
    }
    rc = KStsp_build_lpgraph(g, ncount, *scount, *selist, nullptr);
    if (rc) fprintf(stderr, "KStsp_build_lpgraph failed\n");
    return rc;
}

int KStsp_keep_tight_cut(lpcut_in *tight, double value, lpcut_in ***kept, int *keptspace, double **values,
                         int *valspace, int *nkept, const char *who)
{
    // The values array is grown only after kept has room, so a failure leaves both arrays usable.
    if ((*nkept >= *keptspace && KSutil_reallocrus_scale(kept, keptspace, *nkept + 1, 1.3, sizeof(lpcut_in *))) ||
        (*nkept >= *valspace && KSutil_reallocrus_scale(values, valspace, *nkept + 1, 1.3, sizeof(double)))) {
        fprintf(stderr, "KSutil_reallocrus_scale failed\n");
        KStsp_release_lpcut_in(tight);
        return 1;
    }
    lpcut_in *rec = static_cast<lpcut_in *>(KSutil_alloc_bytes(sizeof(lpcut_in)));
    if (rec == nullptr) {
        fprintf(stderr, "out of memory in %s\n", who);
        KStsp_release_lpcut_in(tight);
        return 1;
    }
    *rec = *tight;
    // The copy must not stay linked into any list that tight belonged to.
    rec->next = rec->prev = nullptr;
    (*kept)[*nkept] = rec;
    (*values)[*nkept] = value;
    (*nkept)++;
    return 0;
}

int KStsp_tighten_lp(cutpool *pool, tighten_info *stats, lpcut_in **cuts, int *cutcount, int ncount, int ecount,
                     const int *elist, const double *x, double slacklimit, int cutlimit, double *viol,
                     random_state *rstate)
{
    int rc = 0;
    int scount = 0, nkept = 0, keptspace = 0, valspace = 0;
    int *selist = nullptr;
    double *sx = nullptr;
    double *slack = nullptr;
    lpcut_in **kept = nullptr;
    double *values = nullptr;
    lpgraph g;

    *cutcount = 0;
    // Returns before any pricing, so *viol keeps its old value.
    if (pool == nullptr || pool->cutcount == 0) return 0;
    KStsp_clear_lpgraph(&g);
    rc = KStsp_price_pool_on_support(pool, ncount, ecount, elist, x, &scount, &selist, &sx, &slack, &g,
                                     "KStsp_tighten_lp");
    if (rc) goto CLEANUP;
    // Tightening needs the adjacency; after it is built, selist is no longer read and is freed,
    // while sx stays as the edge values.
    rc = KStsp_build_lpadj(&g, 0, scount);
    if (rc) {
        fprintf(stderr, "KStsp_build_lpadj failed\n");
        goto CLEANUP;
    }
    KSutil_free_if(selist);
    selist = nullptr;

    for (int i = 0; i < pool->cutcount; i++) {
        const lpcut *c = &pool->cuts[i];
        // Written with ! so that a NaN slack is also skipped; cuts with a branch flag are never
        // taken.
        if (!(slack[i] < slacklimit) || c->branch != 0) continue;
        if (!(c->cliquecount > 1 || slack[i] < 0.1 * slacklimit)) continue;
        lpcut_in copy, tight;
        double improve = 0.0;
        KStsp_clear_lpcut_in(&copy);
        KStsp_clear_lpcut_in(&tight);
        rc = KStsp_lpcut_to_lpcut_in(pool, c, &copy);
        if (rc) {
            fprintf(stderr, "KStsp_lpcut_to_lpcut_in failed\n");
            KStsp_release_lpcut_in(&copy);
            goto CLEANUP;
        }
        rc = KStsp_tighten_lpcut_in(&g, &copy, sx, &tight, stats, &improve);
        KStsp_release_lpcut_in(&copy);
        if (rc) {
            fprintf(stderr, "KStsp_tighten_lpcut_in failed\n");
            KStsp_release_lpcut_in(&tight);
            goto CLEANUP;
        }
        // Example: slack 0.01 and improve 0.05 give 0.04 > 0.002, so the cut is kept with value
        // -0.04.
        if (!(improve - slack[i] > kKeepMargin)) {
            KStsp_release_lpcut_in(&tight);
            continue;
        }
        rc = KStsp_keep_tight_cut(&tight, slack[i] - improve, &kept, &keptspace, &values, &valspace, &nkept,
                                  "KStsp_tighte_lp");
        if (rc) goto CLEANUP;
    }
    rc = KStsp_hand_over_kept_cuts(kept, values, nkept, cutlimit, cuts, cutcount, viol, rstate, "KStsp_tighten_lp");
    // The hand-over owns the kept cuts from here, also when it fails.
    nkept = 0;

CLEANUP:
    // On error, the kept copies still owned here are freed and the count reported is 0.
    if (rc) {
        for (int i = 0; i < nkept; i++) drop_cut(kept[i]);
        *cutcount = 0;
    }
    KSutil_free_if(selist);
    KSutil_free_if(sx);
    KSutil_free_if(slack);
    KSutil_free_if(kept);
    KSutil_free_if(values);
    KStsp_release_lpgraph(&g);
    return rc;
}

/*
 * Searches a pool for cuts that an LP solution violates, and for node sets whose boundary value is
 * near 3 as branching candidates. KStsp_search_cutpool prices every cut with KStsp_price_cuts and
 * reorders an index permutation with KSutil_random_select keyed by slack. It copies the violated
 * cuts among the first KS_POOL_SEARCH_MAX positions into a linked list of lpcut_in records.
 * KStsp_search_cutpool_cliques prices the slots with price_cliques and keeps the want nearest in a
 * small sorted table closed by a sentinel. It then copies those sets out nearest first.
 */
#include <cmath>
#include <cstdio>

#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/util/util.h"

namespace {

// Branching candidates are sets valued near 3, closer than this.
constexpr double kCliqueTarget = 3.0;
// The test is strict: values 2.5 and 3.5 (distance 0.5) qualify and 4.0 (distance 1.0) does not.
// An empty slot, priced -1, lies at distance 4.
constexpr double kCliqueNear = 0.99;

// The table is kept in decreasing distance, so entry 0 holds the worst kept set, the one dropped
// when a nearer set arrives. The sentinel's -1 lies below any distance.
struct near_entry {
    int slot;                  /* clique slot, -1 while empty */
    double dist;               /* |3 - value|; 1e30 while empty, -1 for the sentinel */
};

}  // namespace

int KStsp_search_cutpool(cutpool *pool, lpcut_in **cuts, int *cutcount, double *maxviol, int ncount,
                         int ecount, const int *elist, const double *x, int threadcount, random_state *r)
{
    int rc = 0;
    double *slacks = nullptr;
    int *perm = nullptr;
    double minslack = 0.0;

    *cuts = nullptr;
    *cutcount = 0;
    *maxviol = 0.0;
    // Checked before pricing: any domino cut refuses the whole search with empty outputs.
    for (int i = 0; i < pool->cutcount; i++) {
        if (pool->cuts[i].dominocount > 0) {
            fprintf(stderr, "POOL yipes %d\n", pool->cuts[i].dominocount);
            return 1;
        }
    }
    if (pool->cutcount == 0) return 0;

    slacks = static_cast<double *>(KSutil_alloc_bytes(sizeof(double) * pool->cutcount));
    perm = static_cast<int *>(KSutil_alloc_bytes(sizeof(int) * pool->cutcount));
    if (slacks == nullptr || perm == nullptr) {
        fprintf(stderr, "out of memory in KStsp_search_cutpool\n");
        rc = 1;
        goto CLEANUP;
    }
    rc = KStsp_price_cuts(pool, ncount, ecount, elist, x, slacks);
    if (rc) {
        fprintf(stderr, threadcount > 0 ? "KStsp_price_cuts_threaded failed\n" : "KStsp_price_cuts failed\n");
        goto CLEANUP;
    }
    for (int i = 0; i < pool->cutcount; i++) perm[i] = i;
    // Also with fewer cuts than the target: the draws advance r the same way in every solve.
    KSutil_random_select(perm, 0, pool->cutcount - 1, KS_POOL_SEARCH_MAX, slacks, r);

    for (int i = 0; i < pool->cutcount && i < KS_POOL_SEARCH_MAX; i++) {
        double s = slacks[perm[i]];
        if (s < minslack) minslack = s;
        // minslack covers only the positions examined and starts at 0. A slack of -0.0005 is not
        // listed, yet it lowers minslack, so *maxviol becomes 0.0005.
        if (s >= KS_POOL_VIOLATION) continue;
        lpcut_in *c = static_cast<lpcut_in *>(KSutil_alloc_bytes(sizeof(lpcut_in)));
        if (c == nullptr) {
            fprintf(stderr, "out of memory in KStsp_search_cutpool\n");
            // Cuts listed before a failure stay in *cuts and *cutcount, and *maxviol stays 0.
            rc = 1;
            goto CLEANUP;
        }
        KStsp_clear_lpcut_in(c);
        rc = KStsp_lpcut_to_lpcut_in(pool, &pool->cuts[perm[i]], c);
        if (rc) {
            fprintf(stderr, "KStsp_lpcut_to_lpcut_in failed\n");
            KSutil_free_bytes(c);
            goto CLEANUP;
        }
        // Each cut is pushed at the front, so the list runs opposite to perm order.
        c->next = *cuts;
        *cuts = c;
        (*cutcount)++;
    }
    *maxviol = minslack < 0.0 ? -minslack : 0.0;

CLEANUP:
    if (slacks) KSutil_free_bytes(slacks);
    if (perm) KSutil_free_bytes(perm);
    return rc;
}

int KStsp_search_cutpool_cliques(cutpool *pool, lpclique **cliques, int *count, int ncount, int ecount,
                                 const int *elist, const double *x, int want, double **vals, int silent)
{
    int rc = 0;
    int kept = 0;
    double *slotvals = nullptr;
    near_entry *table = nullptr;
    lpclique *out = nullptr;
    double *outvals = nullptr;

    *cliques = nullptr;
    *count = 0;
    if (vals) *vals = nullptr;
    if (pool->cutcount == 0 || want < 1) return 0;

    slotvals = static_cast<double *>(KSutil_alloc_bytes(sizeof(double) * (pool->cliqueend > 0 ? pool->cliqueend : 1)));
    // One entry more than want holds the sentinel.
    table = static_cast<near_entry *>(KSutil_alloc_bytes(sizeof(near_entry) * (want + 1)));
    if (slotvals == nullptr || table == nullptr) {
        fprintf(stderr, "out of memory in KStsp_search_cutpool_cliques\n");
        rc = 1;
        goto CLEANUP;
    }
    rc = price_cliques(x, pool, ncount, ecount, elist, slotvals);
    if (rc) {
        fprintf(stderr, "price_cliques failed\n");
        goto CLEANUP;
    }

    // Largest kept distance first; the sentinel stops the insertion walk.
    for (int i = 0; i < want; i++) table[i] = {-1, 1e30};
    table[want] = {-1, -1.0};
    for (int k = 0; k < pool->cliqueend; k++) {
        double t = std::fabs(kCliqueTarget - slotvals[k]);
        // Strict comparisons keep the earlier slot on equal distances. With want 2 and slots at
        // distances 0.3 then 0.1, the first shifts an empty entry to index 0 and lands at 1. The
        // second shifts the 0.3 entry to 0 and lands at 1.
        if (t < table[0].dist && t < kCliqueNear) {
            int i = 0;
            while (t < table[i + 1].dist) {
                table[i] = table[i + 1];
                i++;
            }
            table[i] = {k, t};
        }
    }
    for (int i = 0; i < want; i++) {
        if (table[i].slot != -1) kept++;
    }
    // Printed whether or not silent is set; the call still succeeds with empty outputs.
    if (kept == 0) {
        printf("Found no nearly tight cliques\n");
        fflush(stdout);
        goto CLEANUP;
    }

    out = static_cast<lpclique *>(KSutil_alloc_bytes(sizeof(lpclique) * kept));
    if (vals) outvals = static_cast<double *>(KSutil_alloc_bytes(sizeof(double) * kept));
    if (out == nullptr || (vals && outvals == nullptr)) {
        fprintf(stderr, "out of memory in KStsp_search_cutpool_cliques\n");
        rc = 1;
        goto CLEANUP;
    }
    {
        double lo = 0.0, hi = 0.0;
        int n = 0;
        // Read from the nearest end down to index 0, skipping empty entries, so out holds the
        // nearest set first.
        for (int i = want - 1; i >= 0; i--) {
            if (table[i].slot == -1) continue;
            KStsp_clear_lpclique(&out[n]);
            rc = KStsp_copy_lpclique(&pool->cliques[table[i].slot], &out[n]);
            if (rc) {
                fprintf(stderr, "KStsp_copy_lpclique failed\n");
                // The copies made so far are released; out itself is freed at CLEANUP.
                for (int k = 0; k < n; k++) KStsp_release_lpclique(&out[k]);
                goto CLEANUP;
            }
            double v = slotvals[table[i].slot];
            if (outvals) outvals[n] = v;
            if (n == 0 || v < lo) lo = v;
            if (n == 0 || v > hi) hi = v;
            n++;
        }
        if (!silent) {
            printf("%d candidate branching cliques, range (%.3f, %.3f)\n", kept, lo, hi);
            fflush(stdout);
        }
    }
    *cliques = out;
    *count = kept;
    if (vals) *vals = outvals;
    // Nulling the locals hands the arrays to the caller, so CLEANUP leaves them alone.
    out = nullptr;
    outvals = nullptr;

CLEANUP:
    if (out) KSutil_free_bytes(out);
    if (outvals) KSutil_free_bytes(outvals);
    if (slotvals) KSutil_free_bytes(slotvals);
    if (table) KSutil_free_bytes(table);
    return rc;
}

// Combs with three teeth from the cut pool's cheap cliques that cannot be made consecutive
// together with the tight sets of the cut tree.

#include "solver/cuts/pq/consecutive_ones.h"

#include <cstdio>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/cutpool/cutpool.h"
#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/sort.h"
#include "solver/cuts/pq/cuttree.h"
#include "solver/cuts/pq/pq_convert.h"
#include "solver/cuts/pq/pq_tree.h"

namespace {

// Price window passed to KStsp_get_clique_prices; only the pool cliques it returns for this range
// become candidates.
constexpr double kPriceLow = 0.0;
constexpr double kPriceHigh = 3.999;
constexpr double kCombGap = 9.999;  /* a comb's right-hand side 10, less a little */
// Largest number of cliques or family sets gathered into one conflict; the list arrays here are
// sized by it, and the comb test needs exactly this many.
constexpr int kMaxConflict = 4;

// The comb's cut over four cliques as stored, in front of the list.
int add_conflict_to_cuts(lpcut_in **cuts, int *cutcount, lpclique *const q[4], int ncount)
{
    int rc = 0;
    // The cut is owned here until it is linked into *cuts; on any failure below, CLEANUP releases
    // its cliques and frees it.
    lpcut_in *c = static_cast<lpcut_in *>(KSutil_alloc_bytes(sizeof(lpcut_in)));
    if (c == nullptr) {
        fprintf(stderr, "Out of memory in add_conflict_to_cuts\n");
        return 1;
    }
    KStsp_clear_lpcut_in(c);
    c->cliques = static_cast<lpclique *>(KSutil_alloc_bytes(4 * sizeof(lpclique)));
    if (c->cliques == nullptr) {
        fprintf(stderr, "Out of memory in add_conflict_to_cuts\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < 4; i++) KStsp_clear_lpclique(&c->cliques[i]);
    c->cliquecount = 4;
    for (int i = 0; i < 4; i++) {
        if (KStsp_copy_lpclique(q[i], &c->cliques[i])) {
            fprintf(stderr, "KStsp_copy_lpclique failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    // A greater-or-equal row with right-hand side 10, built over the copies, so the pool's own
    // cliques stay untouched.
    c->rhs = 10;
    c->sense = 'G';
    c->branch = 0;
    if (KStsp_construct_skeleton(c, ncount)) {
        fprintf(stderr, "KStsp_construct_skeleton failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // Prepended, so the newest cut heads the list.
    c->next = *cuts;
    *cuts = c;
    (*cutcount)++;

CLEANUP:
    if (rc) {
        KStsp_release_lpcut_in(c);
        KSutil_free_bytes(c);
    }
    return rc;
}

// Counts for the memberships of the four cliques decide whether some choice of complements
// and of the handle makes a comb of them.
int found_comb_conflict(lpcut_in **cuts, int *cutcount, int ncount, lpclique *const q[4])
{
    // Each entry is XORed into every membership pattern, so a set bit k makes the test read the
    // complement of clique k; the leading 0 tries the cliques as they are.
    static const int complement_order[] = {0, 2, 4, 8, 6, 10, 12, 14, 3, 5, 9, 7, 11, 13};
    // count[p] is the number of nodes whose membership pattern is p, with bit k set when the node
    // lies in q[k].
    int count[16] = {0};
    int *mask = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(ncount > 0 ? ncount : 1) * sizeof(int)));
    if (mask == nullptr) {
        fprintf(stderr, "Out of memory in found_comb_conflict\n");
        return 1;
    }
    for (int v = 0; v < ncount; v++) mask[v] = 0;
    for (int k = 0; k < 4; k++) {
        for (int s = 0; s < q[k]->segcount; s++) {
            for (int v = q[k]->nodes[s].lo; v <= q[k]->nodes[s].hi; v++) {
                // Segment entries outside 0 .. ncount-1 are skipped and add to no pattern.
                if (v >= 0 && v < ncount) mask[v] |= 1 << k;
            }
        }
    }
    for (int v = 0; v < ncount; v++) count[mask[v]]++;
    KSutil_free_bytes(mask);

    for (int c : complement_order) {
        for (int d = 0; d < 4; d++) {
            int cnt[16] = {0};
            for (int m = 0; m < 16; m++) {
                // Bits 0 and d of the complemented pattern are swapped, making clique d the handle
                // in bit 0; d = 0 leaves the pattern as it is. Example with d = 2: pattern 0100
                // (only clique 2) becomes 0001, a node in the handle and in no tooth.
                int p = m ^ c;
                int b0 = p & 1;
                int bd = (p >> d) & 1;
                p &= ~(1 | (1 << d));
                p |= (bd << 0) | (b0 << d);
                cnt[p] += count[m];
            }
            // With bit 0 the handle and bits 1 to 3 the teeth, each tooth needs nodes inside the
            // handle (3, 5, 9) and outside it (2, 4, 8), and no node may lie in two teeth (6, 7,
            // 10 to 15 empty); patterns 0 and 1 are free.
            bool comb = cnt[2] && cnt[3] && cnt[4] && cnt[5] && cnt[8] && cnt[9];
            for (int p = 6; p <= 15 && comb; p++) {
                if (p == 8 || p == 9) continue;
                if (cnt[p] != 0) comb = false;
            }
            // The first choice that passes adds one cut and ends the search.
            if (comb) {
                if (add_conflict_to_cuts(cuts, cutcount, q, ncount)) {
                    fprintf(stderr, "add_conflict_to_cuts failed\n");
                    return 1;
                }
                return 0;
            }
        }
    }
    return 0;
}

// Passed to conflict_callback through the generator's user pointer; found goes to the caller, who
// must release it.
struct conflict_data {
    KSpq_tree *tree;           /* the PQ tree the family sets are offered to */
    lpclique *found;           /* the first set that conflicts, made here; none before */
};

int conflict_callback(const int *nodes, int count, int *stop, void *u_data)
{
    conflict_data *cd = static_cast<conflict_data *>(u_data);
    int status = 0;
    // Sets that do not conflict stay applied, so each later set is tested against the tree
    // narrowed by all earlier ones.
    KSpq_pending_clear(cd->tree);
    for (int i = 0; i < count; i++) KSpq_pending_add(cd->tree, nodes[i]);
    if (KSpq_apply(cd->tree, &status)) {
        fprintf(stderr, "KSpq_apply failed\n");
        return 1;
    }
    if (status != KSpq_STATUS_CONFLICT) return 0;

    int rc = 0;
    int *copy = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(count > 0 ? count : 1) * sizeof(int)));
    lpclique *c = static_cast<lpclique *>(KSutil_alloc_bytes(sizeof(lpclique)));
    if (copy == nullptr || c == nullptr) {
        fprintf(stderr, "Out of memory in conflict_callback\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < count; i++) copy[i] = nodes[i];
    KStsp_clear_lpclique(c);
    if (KStsp_array_to_lpclique(copy, count, c)) {
        fprintf(stderr, "KStsp_array_to_lpclique failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // Ownership moves to the caller; clearing c keeps CLEANUP from freeing it, and *stop asks the
    // generator to offer no more sets.
    cd->found = c;
    c = nullptr;
    *stop = 1;

CLEANUP:
    if (copy != nullptr) KSutil_free_bytes(copy);
    if (c != nullptr) {
        KStsp_release_lpclique(c);
        KSutil_free_bytes(c);
    }
    return rc;
}

// Narrows a conflict of k pool cliques with the cut tree down to plain sets: family sets of
// the cut tree stand in for the tree, until four sets conflict on a trivial tree.
int found_ctree_conflict(const int *cliquenums, lpcut_in **cuts, int *cutcount, int k, KSpq_cuttree *ct,
                         cutpool *pool)
{
    int rc = 0;
    int have = 0;
    int made = 0;                        /* list entries from index made_from on are owned */
    int made_from = 0;
    // The first k entries come from KStsp_get_clique and are not released here.
    lpclique *list[kMaxConflict] = {nullptr, nullptr, nullptr, nullptr};
    KSpq_tree T;
    KSpq_tree_init(&T);

    if (k > kMaxConflict) {
        fprintf(stderr, "Whoa, bogus conflict count %d\n", k);
        return 1;
    }
    for (int i = 0; i < k; i++) {
        if (KStsp_get_clique(pool, cliquenums[i], &list[i])) {
            fprintf(stderr, "KStsp_get_clique failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    have = k;
    made_from = k;
    for (;;) {
        // Each round starts from a trivial tree, not the cut tree, so a conflict found now comes
        // from the listed sets alone.
        if (KSpq_tree_trivial(&T, ct->nodecount, ct->extranode)) {
            fprintf(stderr, "KSpq_tree_trivial failed\n");
            rc = 1;
            goto CLEANUP;
        }
        for (int j = 0; j < have; j++) {
            int status = 0;
            if (KSpq_apply_clique(&T, list[j], &status)) {
                fprintf(stderr, "KSpq_apply_clique failed\n");
                rc = 1;
                goto CLEANUP;
            }
            if (status == KSpq_STATUS_CONFLICT) {
                // A comb is tried only when the fourth set is the first to conflict; a conflict
                // among fewer sets ends the search with no cut, still returning 0.
                if (j == 3 && found_comb_conflict(cuts, cutcount, ct->nodecount, list)) {
                    fprintf(stderr, "found_comb_conflict failed\n");
                    rc = 1;
                }
                goto CLEANUP;
            }
        }
        // Four sets that fit together on the trivial tree give nothing to report.
        if (have >= kMaxConflict) goto CLEANUP;
        conflict_data cd{&T, nullptr};
        // T now holds every listed set; conflict_callback keeps the first family set that
        // conflicts with them.
        if (KSpq_cuttree_gen_cliques(ct, &cd, conflict_callback)) {
            fprintf(stderr, "KSpq_cuttree_gen_cliques failed\n");
            rc = 1;
            goto CLEANUP;
        }
        // No family set conflicts with the listed ones, so the narrowing stops.
        if (cd.found == nullptr) goto CLEANUP;
        list[have++] = cd.found;
        made++;
    }

CLEANUP:
    KSpq_tree_free(&T);
    // Only sets made by conflict_callback are released; the pool's cliques are left alone.
    for (int i = made_from; i < made_from + made; i++) {
        KStsp_release_lpclique(list[i]);
        KSutil_free_bytes(list[i]);
    }
    return rc;
}

// The price of the candidate at sorted position pos; a dropped one reads -1.
double position_price(const int *perm, const double *prices, int pos)
{
    return perm[pos] < 0 ? -1.0 : prices[perm[pos]];
}

// Offers the pool's clique cliquenum to T: applied, or with check_only only tested against it.
int apply_pool_clique(KSpq_tree *T, cutpool *pool, int cliquenum, int check_only, int *status)
{
    lpclique *c = nullptr;
    *status = 0;
    if (KStsp_get_clique(pool, cliquenum, &c)) {
        fprintf(stderr, "KStsp_get_clique failed\n");
        return 1;
    }
    if (check_only) {
        if (KSpq_check_clique(T, c, status)) {
            fprintf(stderr, "KSpq_check_clique failed\n");
            return 1;
        }
    } else if (KSpq_apply_clique(T, c, status)) {
        fprintf(stderr, "KSpq_apply_clique failed\n");
        return 1;
    }
    return 0;
}

// Offers c0 and then the kept cheaper candidates to fresh trees of the cut tree, collecting
// at most four pool cliques that conflict together.
int found_clique_conflict(lpcut_in **cuts, int *cutcount, KSpq_cuttree *ct, int c0, cutpool *pool,
                          const int *cliquenums, const int *perm, int low)
{
    int rc = 0;
    int list[kMaxConflict];
    // list[0..k) holds pool clique numbers, started by c0 alone.
    int k = 1;
    KSpq_tree T;
    KSpq_tree_init(&T);
    list[0] = c0;

    for (;;) {
        // A fresh tree each round, so only the listed cliques are tested against the cut tree.
        if (KSpq_cuttree_to_pq(ct, &T)) {
            fprintf(stderr, "KSpq_cuttree_to_pq failed\n");
            rc = 1;
            goto CLEANUP;
        }
        for (int j = 0; j < k; j++) {
            int status = 0;
            if (apply_pool_clique(&T, pool, list[j], 0, &status)) {
                fprintf(stderr, "apply_pool_clique failed\n");
                rc = 1;
                goto CLEANUP;
            }
            if (status == KSpq_STATUS_CONFLICT) {
                if (found_ctree_conflict(list, cuts, cutcount, k, ct, pool)) {
                    fprintf(stderr, "found_ctree_conflict failed\n");
                    rc = 1;
                }
                goto CLEANUP;
            }
        }
        if (k == kMaxConflict) goto CLEANUP;
        int next = -1;
        // Kept candidates before position low are applied onto the same tree in sorted order, so
        // they accumulate; the first whose offer conflicts joins the list. Dropped positions (perm
        // -1) are passed over.
        for (int m = 0; m < low && next < 0; m++) {
            if (perm[m] < 0) continue;
            int status = 0;
            if (apply_pool_clique(&T, pool, cliquenums[perm[m]], 0, &status)) {
                fprintf(stderr, "apply_pool_clique failed\n");
                rc = 1;
                goto CLEANUP;
            }
            if (status == KSpq_STATUS_CONFLICT) next = m;
        }
        if (next < 0) goto CLEANUP;
        list[k++] = cliquenums[perm[next]];
        // Later rounds look only before the new member's position. Example: low 6 and the
        // candidate at 3 conflicts, so the list gains it and positions 0 .. 2 remain.
        low = next;
    }

CLEANUP:
    KSpq_tree_free(&T);
    return rc;
}

// Per-thread counters set by KSpq_consecutiveones_stats_set; null turns counting and timing off.
thread_local KSpq_consecutiveones_stats *g_stats = nullptr;

void count_offer(int status)
{
    if (g_stats == nullptr) return;
    g_stats->offered++;
    if (status == KSpq_STATUS_CONFLICT) g_stats->conflicts++;
}

int consecutiveones_work(lpcut_in **cuts, int *cutcount, KSpq_cuttree *ct, cutpool *pool, int ecount,
                         const int *elist, const double *x)
{
    int rc = 0;
    int count = 0;
    int *cliquenums = nullptr;
    double *prices = nullptr;
    int *perm = nullptr;
    KSpq_tree T;
    KSpq_tree_init(&T);

    *cutcount = 0;
    if (KSpq_cuttree_to_pq(ct, &T)) {
        fprintf(stderr, "KSpq_cuttree_to_pq failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // Fills cliquenums and prices with count entries for the pool cliques priced in the window at
    // x; both arrays are freed at CLEANUP.
    if (KStsp_get_clique_prices(pool, &cliquenums, &prices, kPriceLow, kPriceHigh, &count, ct->nodecount, ecount,
                                elist, x)) {
        fprintf(stderr, "KStsp_get_clique_prices failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (g_stats != nullptr) g_stats->cliques += count;
    if (count == 0) goto CLEANUP;
    perm = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(count) * sizeof(int)));
    if (perm == nullptr) {
        fprintf(stderr, "Out of memory in KSpq_consecutiveones\n");
        rc = 1;
        goto CLEANUP;
    }
    // perm orders candidate indices by price, leaving cliquenums and prices in place; a dropped
    // position is later marked -1.
    for (int i = 0; i < count; i++) perm[i] = i;
    KSutil_sort_perm_by_double(perm, prices, count);

    {
        int i = 0;
        int h = count - 1;
        // i walks up and h down the sorted order; s is a running price total that each step at i
        // updates with the price at i+1, less the price at i-2, dropped positions reading -1.
        double s = 0.0;
        while (i < h) {
            // While s plus the price at h stays below kCombGap, the candidate at i is applied to
            // T; otherwise the one at h is only checked and h moves down.
            if (s + prices[perm[h]] < kCombGap) {
                int status = 0;
                if (apply_pool_clique(&T, pool, cliquenums[perm[i]], 0, &status)) {
                    fprintf(stderr, "apply_pool_clique failed\n");
                    rc = 1;
                    goto CLEANUP;
                }
                count_offer(status);
                // A conflict is traced to at most four cliques among this one and the kept
                // positions below i; the clique is then dropped, as is one the tree reports HELD,
                // while CHANGED keeps it applied.
                if (status == KSpq_STATUS_CONFLICT) {
                    if (found_clique_conflict(cuts, cutcount, ct, cliquenums[perm[i]], pool, cliquenums, perm, i)) {
                        fprintf(stderr, "found_clique_conflict failed\n");
                        rc = 1;
                        goto CLEANUP;
                    }
                    perm[i] = -1;
                } else if (status == KSpq_STATUS_HELD) {
                    perm[i] = -1;
                } else if (status != KSpq_STATUS_CHANGED) {
                    fprintf(stderr, "Unknown PQ status %d\n", status);
                    rc = 1;
                    goto CLEANUP;
                }
                s += position_price(perm, prices, i + 1);
                if (i >= 2) s -= position_price(perm, prices, i - 2);
                i++;
            } else {
                int status = 0;
                // check_only leaves T as it is; the candidate at h is never applied and stays in
                // perm.
                if (apply_pool_clique(&T, pool, cliquenums[perm[h]], 1, &status)) {
                    fprintf(stderr, "apply_pool_clique failed\n");
                    rc = 1;
                    goto CLEANUP;
                }
                count_offer(status);
                if (status == KSpq_STATUS_CONFLICT &&
                    found_clique_conflict(cuts, cutcount, ct, cliquenums[perm[h]], pool, cliquenums, perm, i)) {
                    fprintf(stderr, "found_clique_conflict failed\n");
                    rc = 1;
                    goto CLEANUP;
                }
                h--;
            }
        }
    }

// Reached on success and on every failure; the tree and the three arrays are released either way.
CLEANUP:
    KSpq_tree_free(&T);
    if (cliquenums != nullptr) KSutil_free_bytes(cliquenums);
    if (prices != nullptr) KSutil_free_bytes(prices);
    if (perm != nullptr) KSutil_free_bytes(perm);
    return rc;
}

}  // namespace

// Binds stats to the calling thread only; null stops counting.
void KSpq_consecutiveones_stats_set(KSpq_consecutiveones_stats *stats) { g_stats = stats; }

int KSpq_consecutiveones(lpcut_in **cuts, int *cutcount, KSpq_cuttree *ct, cutpool *pool, int ecount,
                         const int *elist, const double *x)
{
    // Read once, so the same stats receive both the timing and the counts of this call.
    KSpq_consecutiveones_stats *st = g_stats;
    if (st == nullptr) return consecutiveones_work(cuts, cutcount, ct, pool, ecount, elist, x);
    double start = st->clock != nullptr ? st->clock() : 0.0;
    int rc = consecutiveones_work(cuts, cutcount, ct, pool, ecount, elist, x);
    // Time is added only with a clock; calls and cuts are counted either way, and *cutcount holds
    // just this call's new cuts since the work resets it first.
    if (st->clock != nullptr) st->secs += st->clock() - start;
    st->calls++;
    st->cuts += *cutcount;
    return rc;
}

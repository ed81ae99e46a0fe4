/*
 * Turns the LP's floating-point duals into a fixed-point lower bound on the objective, or in phase
 * 1 into a proof that the LP is infeasible. KStsp_exact_dual snapshots the node and cut duals as
 * bigguy values. big_pricing_duals folds the cut duals into per-node and per-clique values and
 * computes the dual objective. big_generate_edges then lists candidate edges in resumable slices,
 * screening them with an estimate, and big_price_list computes their exact reduced costs.
 * KStsp_exact_price adds every negative reduced cost, plus corrections for fixed and branch edges,
 * to the dual objective; the two verify functions compare that bound with zero or with the upper
 * bound.
 */
#include "solver/lp/exact_price.h"

#include <cstdint>
#include <cstdio>

#include "solver/base/cutpool/cut_coefficients.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/datagroup.h"
#include "solver/lp/price_list_graph.h"
#include "solver/lp/proof_check.h"

namespace {

// The words as one two's-complement integer: the value times 2^32.
std::int64_t raw(bigguy x)
{
    // w0 is the high word, so the packed integer orders and adds like the bigguy values. For
    // example, 1.5 has w1 = 1 and w2 = 0x8000, giving 0x180000000, which is 1.5 * 2^32.
    std::uint64_t u = (static_cast<std::uint64_t>(x.w0) << 48) | (static_cast<std::uint64_t>(x.w1) << 32) |
                      (static_cast<std::uint64_t>(x.w2) << 16) | x.w3;
    return static_cast<std::int64_t>(u);
}

bool is_negative(bigguy x)
{
    // The top bit of the high word is the sign.
    return (x.w0 & 0x8000) != 0;
}

bool is_zero(bigguy x)
{
    return x.w0 == 0 && x.w1 == 0 && x.w2 == 0 && x.w3 == 0;
}

// A clique is a list of inclusive node ranges lo..hi, and f is called for every node in each
// range.
template <typename F>
void for_clique_nodes(const lpclique *c, F f)
{
    for (int s = 0; s < c->segcount; s++)
        for (int v = c->nodes[s].lo; v <= c->nodes[s].hi; v++) f(v);
}

// A fixed-point overflow since the entry point began: reported once with the entry's name.
bool overflowed(const char *where)
{
    // The flag covers everything since the entry point's KSbigguy_clear_overflow, so one check
    // after a group of operations catches an overflow anywhere in them.
    if (!KSbigguy_overflowed()) return false;
    fprintf(stderr, "fixed-point overflow in %s\n", where);
    return true;
}

bool exact_dual_current(const tsp_lp_record *lp)
{
    // The snapshot counts as current only by its cut count; adding and deleting the same number of
    // cuts would not change that count.
    return lp->exact_dual != nullptr && lp->exact_dual->cutcount == lp->cuts.cutcount;
}

int history_edges(const tsp_lp_record *lp)
{
    int count = 0;
    // Branch objects without a clique branch on a single edge, and only those are counted.
    for (int k = 0; k < lp->branchdepth; k++)
        if (lp->branchhistory[k].clique == nullptr) count++;
    return count;
}

}  // namespace

// Builds the new snapshot completely before it replaces lp->exact_dual. On any failure, including
// overflow while converting, the old snapshot stays and the partial one is released. cut_pi stays
// null when there are no cuts.
int KStsp_exact_dual(tsp_lp_record *lp)
{
    int rc = 0;
    int n = lp->graph.ncount;
    int k = lp->cuts.cutcount;
    double *node_pi = nullptr;
    double *cut_pi = nullptr;
    exact_dual *d = nullptr;

    KSbigguy_clear_overflow();
    if (KStsp_get_lp_result(lp, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &node_pi, &cut_pi)) {
        fprintf(stderr, "get_lp_result failed\n");
        return 1;
    }
    d = static_cast<exact_dual *>(KSutil_alloc_bytes(sizeof(exact_dual)));
    if (d == nullptr) {
        fprintf(stderr, "out of memory in KStsp_exact_dual C\n");
        rc = 1;
        goto CLEANUP;
    }
    d->cutcount = k;
    // The pointers are nulled before allocation, so the release at CLEANUP sees defined values if
    // a later allocation fails.
    d->node_pi = nullptr;
    d->cut_pi = nullptr;
    d->node_pi = KSutil_alloc_array_nonzero<bigguy>(n);
    if (d->node_pi == nullptr) {
        fprintf(stderr, "out of memory in KStsp_exact_dual B\n");
        rc = 1;
        goto CLEANUP;
    }
    if (k > 0) {
        d->cut_pi = KSutil_alloc_array_nonzero<bigguy>(k);
        if (d->cut_pi == nullptr) {
            fprintf(stderr, "out of memory in KStsp_exact_dual A\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    for (int i = 0; i < n; i++) d->node_pi[i] = KSbigguy_dtobigguy(node_pi[i]);
    for (int i = 0; i < k; i++) d->cut_pi[i] = KSbigguy_dtobigguy(cut_pi[i]);
    if (overflowed("KStsp_exact_dual")) {
        rc = 1;
        goto CLEANUP;
    }
    KStsp_release_exact_dual(&lp->exact_dual);
    lp->exact_dual = d;
    d = nullptr;

CLEANUP:
    KStsp_release_exact_dual(&d);
    KSutil_free_if(node_pi);
    KSutil_free_if(cut_pi);
    return rc;
}

// Requires a current exact dual. Fills node_pi, node_piest, node_domino (when not null), cut_pi
// and clique_pi, and sets the dual objective. Node duals are weighted by 2; each cut's dual is
// weighted by its rhs plus twice each mod multiplier, matching the rows built by KStsp_add_cut.
int big_pricing_duals(tsp_lp_record *lp, bigguy *node_pi, bigguy *node_piest, bigguy *node_domino, bigguy *cut_pi,
                      bigguy *clique_pi, bigguy *dual_obj)
{
    cutpool *cl = &lp->cuts;
    int n = lp->graph.ncount;
    if (!exact_dual_current(lp)) {
        fprintf(stderr, "no exact_dual in big_pricing_duals\n");
        return 1;
    }
    const exact_dual *d = lp->exact_dual;
    bigguy obj = KSbigguy_ZERO;
    for (int v = 0; v < n; v++) {
        node_pi[v] = d->node_pi[v];
        KSbigguy_addmult(&obj, node_pi[v], 2);
    }
    for (int i = 0; i < cl->cutcount; i++) {
        const lpcut *c = &cl->cuts[i];
        cut_pi[i] = d->cut_pi[i];
        KSbigguy_addmult(&obj, cut_pi[i], c->rhs);
        for (int q = 0; q < c->modcount; q++) KSbigguy_addmult(&obj, cut_pi[i], 2 * KStsp_mod_mult(c->mods[q]));
    }
    *dual_obj = obj;

    for (int s = 0; s < cl->cliqueend; s++) clique_pi[s] = KSbigguy_ZERO;
    for (int i = 0; i < cl->cutcount; i++) {
        const lpcut *c = &cl->cuts[i];
        for (int q = 0; q < c->modcount; q++)
            KSbigguy_addmult(&node_pi[KStsp_mod_node(c->mods[q])], cut_pi[i], KStsp_mod_mult(c->mods[q]));
        if (c->dominocount == 0)
            for (int q = 0; q < c->cliquecount; q++) KSbigguy_addmult(&clique_pi[c->cliques[q]], cut_pi[i], 1);
    }
    for (int v = 0; v < n; v++) node_piest[v] = node_pi[v];
    // node_pi gets every clique dual on each member node; node_piest gets only the positive ones.
    // For a clique with dual 3 holding one end of an edge, both give -3. Holding both ends, the
    // exact term is 0 but the estimate gives -6. For a dual of -2 crossing the edge, the exact
    // term is +2 but the estimate gives 0. So the estimate's clique part never exceeds the exact
    // one.
    for (int s = 0; s < cl->cliqueend; s++) {
        bigguy p = clique_pi[s];
        if (is_zero(p)) continue;
        bool positive = !is_negative(p);
        for_clique_nodes(&cl->cliques[s], [&](int v) {
            KSbigguy_addmult(&node_pi[v], p, 1);
            if (positive) KSbigguy_addmult(&node_piest[v], p, 1);
        });
    }
    // Each domino cut with a positive dual adds that dual once over its handle nodes and twice
    // over both halves of every domino. A negative dual, or a domino cut without exactly one
    // clique as its handle, is rejected with an error.
    if (node_domino != nullptr) {
        for (int v = 0; v < n; v++) node_domino[v] = KSbigguy_ZERO;
        for (int i = 0; i < cl->cutcount; i++) {
            const lpcut *c = &cl->cuts[i];
            if (c->dominocount == 0) continue;
            if (is_negative(cut_pi[i])) {
                fprintf(stderr, "YIPES: negative domino\n");
                return 1;
            }
            if (is_zero(cut_pi[i])) continue;
            if (c->cliquecount != 1) {
                fprintf(stderr, "YIPES: No handle for domino\n");
                return 1;
            }
            for_clique_nodes(&cl->cliques[c->cliques[0]], [&](int v) { KSbigguy_addmult(&node_domino[v], cut_pi[i], 1); });
            for (int q = 0; q < c->dominocount; q++)
                for (int h = 0; h < 2; h++)
                    for_clique_nodes(&cl->dominos[c->dominos[q]].sets[h],
                                     [&](int v) { KSbigguy_addmult(&node_domino[v], cut_pi[i], 2); });
        }
    }
    return 0;
}

// Resumable: *node and *pos hold where to continue, at most capacity edges are stored per call,
// and *finished is set once every node is done. Candidate edges get their rc set to zero, to be
// filled by big_price_list. With phase1 every length is taken as 0.
int big_generate_edges(tsp_lp_record *lp, int use_full, const bigguy *node_piest, const bigguy *node_domino,
                       int capacity, int *count, bigpriced_edge *list, int *node, int *pos, int *finished,
                       bigguy cutoff, int phase1)
{
    int n = lp->graph.ncount;
    std::int64_t *a = nullptr;
    const __int128 cut = raw(cutoff);
    int i = *node, j = *pos;

    *count = 0;
    *finished = 0;
    // The requested edge source must exist; otherwise the call fails before allocating anything.
    if (use_full ? lp->fulladj == nullptr : lp->dat == nullptr) {
        fprintf(stderr, "no source of edges in big_generate_edges\n");
        return 1;
    }
    a = KSutil_alloc_array_nonzero<std::int64_t>(n);
    if (a == nullptr) {
        fprintf(stderr, "out of memory in big_generate_edges\n");
        return 1;
    }
    // Per node what the estimate subtracts, as value times 2^32; a sum of two fits easily in
    // 128 bits, so the estimate is exact.
    for (int v = 0; v < n; v++) a[v] = raw(node_piest[v]) + (node_domino != nullptr ? raw(node_domino[v]) : 0);

    for (; i < n; i++) {
        if (use_full) {
            const genadj *g = &lp->fulladj[i];
            for (; j < g->deg; j++) {
                int w = g->list[j].end;
                int len = phase1 ? 0 : g->list[j].len;
                // The length shifted by 32 is on the same scale as raw. For example, length 10
                // with 4 and 3 subtracted at the ends gives an estimate of 3. It is skipped with
                // cutoff 0, as in KStsp_exact_price, and kept with cutoff 9.
                __int128 est = (static_cast<__int128>(len) << 32) - a[i] - a[w];
                if (est > cut) continue;
                // When the slice is full, the position is saved at this edge, so the next call
                // starts by storing it.
                if (*count == capacity) goto SAVE;
                list[(*count)++] = {i, w, len, KSbigguy_ZERO};
            }
            j = 0;
        } else {
            // From the dat only pairs with j > i are generated, which also holds when resuming or
            // starting a row.
            if (j <= i) j = i + 1;
            for (; j < n; j++) {
                int len = phase1 ? 0 : KSutil_dat_edgelen(i, j, lp->dat);
                __int128 est = (static_cast<__int128>(len) << 32) - a[i] - a[j];
                if (est > cut) continue;
                if (*count == capacity) goto SAVE;
                list[(*count)++] = {i, j, len, KSbigguy_ZERO};
            }
            j = 0;
        }
    }
    *finished = 1;
SAVE:
    *node = i;
    *pos = j;
    KSutil_free_bytes(a);
    return 0;
}

// Computes exact reduced costs in place. It starts from the length minus both node duals, adds
// back the clique terms for edges inside a clique, and subtracts each domino cut's coefficient
// times its dual. A count of 0 or less returns at once.
int big_price_list(const bigguy *node_pi, tsp_lp_record *lp, int count, bigpriced_edge *list, const bigguy *clique_pi,
                   const bigguy *cut_pi)
{
    int rc = 0;
    cutpool *cl = &lp->cuts;
    int n = lp->graph.ncount;
    int *deg = nullptr, *start = nullptr, *adj = nullptr, *mark = nullptr;
    lpgraph tmp;
    KStsp_clear_lpgraph(&tmp);

    if (count <= 0) return 0;
    deg = KSutil_alloc_array_nonzero<int>(n);
    start = KSutil_alloc_array_nonzero<int>(n + 1);
    adj = KSutil_alloc_array_nonzero<int>(2LL * count);
    mark = KSutil_alloc_array_nonzero<int>(n);
    if (deg == nullptr || start == nullptr || adj == nullptr || mark == nullptr) {
        fprintf(stderr, "out of memory in big_price_list\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int k = 0; k < count; k++) {
        bigpriced_edge *p = &list[k];
        p->rc = KSbigguy_itobigguy(p->len);
        KSbigguy_addmult(&p->rc, node_pi[p->end0], -1);
        KSbigguy_addmult(&p->rc, node_pi[p->end1], -1);
    }
    KStsp_price_list_adjacency(n, count, list, deg, start, adj);
    for (int v = 0; v < n; v++) mark[v] = -1;
    // Nodes of clique s are marked with s as they are visited. An edge whose other end is already
    // marked lies inside the clique and gets +2p, cancelling the two -p from node_pi; the
    // later-visited end is the one that sees it, so no edge is counted twice. Because marks carry
    // the clique number, they never need resetting between cliques.
    for (int s = 0; s < cl->cliqueend; s++) {
        bigguy p = clique_pi[s];
        if (is_zero(p)) continue;
        for_clique_nodes(&cl->cliques[s], [&](int v) {
            for (int q = start[v]; q < start[v] + deg[v]; q++) {
                bigpriced_edge *e = &list[adj[q]];
                int w = e->end0 == v ? e->end1 : e->end0;
                if (mark[w] == s) KSbigguy_addmult(&e->rc, p, 2);
            }
            mark[v] = s;
        });
    }
    if (cl->dominoend > 0) {
        // The temporary graph's edge numbers are list positions, which is why the coefficient list
        // from it indexes list directly.
        if (KStsp_price_list_graph(&tmp, n, count, list)) {
            rc = 1;
            goto CLEANUP;
        }
        for (int i = 0; i < cl->cutcount; i++) {
            const lpcut *c = &cl->cuts[i];
            if (c->dominocount == 0) continue;
            if (is_negative(cut_pi[i])) {
                fprintf(stderr, "YIPES: negative domino\n");
                rc = 1;
                goto CLEANUP;
            }
            if (is_zero(cut_pi[i])) continue;
            if (c->cliquecount != 1) {
                fprintf(stderr, "YIPES: No handle for domino\n");
                rc = 1;
                goto CLEANUP;
            }
            int head = KStsp_lpcut_coefficients(&tmp, c, cl->cliques, cl->dominos, 0);
            if (head == KStsp_COEFFICIENTS_FAILED) {
                fprintf(stderr, "KStsp_lpcut_coefficients failed\n");
                rc = 1;
                goto CLEANUP;
            }
            for (int e = head; e != -1; e = tmp.edges[e].coefnext) KSbigguy_addmult(&list[e].rc, cut_pi[i], -tmp.edges[e].coef);
            // Clearing after each cut leaves the temporary graph's coefficient marks unset for the
            // next cut.
            KStsp_clear_coefficients(head, &tmp);
        }
    }

CLEANUP:
    KStsp_release_lpgraph(&tmp);
    KSutil_free_if(deg);
    KSutil_free_if(start);
    KSutil_free_if(adj);
    KSutil_free_if(mark);
    return rc;
}

int exact_edge_len(const tsp_lp_record *lp, int lo, int hi, int use_full, const char *what, const char *who,
                   int *len)
{
    // With the full set, the edge is looked up by a linear scan of lo's slice; otherwise its
    // length comes from the dat. what and who only name the edge and the caller in error messages.
    if (use_full) {
        const genadj *g = &lp->fulladj[lo];
        int k = 0;
        while (k < g->deg && g->list[k].end != hi) k++;
        if (k == g->deg) {
            fprintf(stderr, "ERROR: %s edge not in fulladj\n", what);
            return 1;
        }
        *len = g->list[k].len;
    } else if (lp->dat != nullptr) {
        *len = KSutil_dat_edgelen(lo, hi, lp->dat);
    } else {
        fprintf(stderr, "no source of edge lengths in %s\n", who);
        return 1;
    }
    return 0;
}

int add_to_inlist(tsp_lp_record *lp, int a, int b, int *count, int use_full, bigpriced_edge *list, int phase1)
{
    // Stores the pair smaller end first, with length 0 in phase 1. Nothing checks capacity;
    // KStsp_exact_price sizes list for all fixed and history edges.
    int lo = a < b ? a : b, hi = a < b ? b : a;
    int len = 0;
    if (!phase1 && exact_edge_len(lp, lo, hi, use_full, "fixed", "add_to_inlist", &len)) return 1;
    list[(*count)++] = {lo, hi, len, KSbigguy_ZERO};
    return 0;
}

// The bound is the dual objective plus every negative reduced cost from generation with cutoff 0.
// The estimate never exceeds the clique part, so edges whose exact reduced cost is negative reach
// pricing. Fixed and rhs-1 branch edges sit at 1, so a positive reduced cost also counts. For
// rhs-0 branch edges, a negative reduced cost is taken back out.
int KStsp_exact_price(tsp_lp_record *lp, bigguy *bound, int complete, int phase1, int silent)
{
    int rc = 0;
    int n = lp->graph.ncount;
    cutpool *cl = &lp->cuts;
    int hcount = 0, listsize = 0, use_full = 0;
    bigpriced_edge *list = nullptr;
    bigguy *node_pi = nullptr, *node_piest = nullptr, *node_domino = nullptr, *cut_pi = nullptr, *clique_pi = nullptr;
    bigguy obj = KSbigguy_ZERO, penalty = KSbigguy_ZERO;
    double t0 = KSutil_now_seconds();

    *bound = KSbigguy_ZERO;
    if (lp->dat == nullptr && !(lp->full_edges_valid && lp->fulladj != nullptr)) {
        fprintf(stderr, "must have dat file or full edge set\n");
        return 1;
    }
    if (complete && lp->dat == nullptr) {
        fprintf(stderr, "must have dat file for complete price\n");
        return 1;
    }
    if (phase1) {
        printf("phase 1 pricing\n");
        fflush(stdout);
    }
    // complete ignores the full set and prices every pair from the dat.
    use_full = lp->full_edges_valid && lp->fulladj != nullptr;
    if (complete) {
        printf("Pricing COMPLETE GRAPH\n");
        fflush(stdout);
        use_full = 0;
    }
    // A stale or missing snapshot is replaced here before pricing.
    if (!exact_dual_current(lp) && KStsp_exact_dual(lp)) {
        fprintf(stderr, "KStsp_exact_dual failed\n");
        return 1;
    }
    KSbigguy_clear_overflow();

    hcount = history_edges(lp);
    listsize = KStsp_EXACT_SLICE;
    // The list must also hold every fixed and single-edge branch pair at once for the second
    // pricing call.
    if (lp->nfixededges + hcount > listsize) listsize = lp->nfixededges + hcount;
    list = KSutil_alloc_array_nonzero<bigpriced_edge>(listsize);
    node_pi = KSutil_alloc_array_nonzero<bigguy>(n);
    node_piest = KSutil_alloc_array_nonzero<bigguy>(n);
    cut_pi = KSutil_alloc_array_nonzero<bigguy>(cl->cutcount);
    clique_pi = KSutil_alloc_array_nonzero<bigguy>(cl->cliqueend);
    if (cl->dominoend > 0) node_domino = KSutil_alloc_array_nonzero<bigguy>(n);
    if (list == nullptr || node_pi == nullptr || node_piest == nullptr || cut_pi == nullptr || clique_pi == nullptr ||
        (cl->dominoend > 0 && node_domino == nullptr)) {
        fprintf(stderr, "out of memory in KStsp_exact_price\n");
        rc = 1;
        goto CLEANUP;
    }
    if (big_pricing_duals(lp, node_pi, node_piest, node_domino, cut_pi, clique_pi, &obj) ||
        overflowed("big_pricing_duals")) {
        fprintf(stderr, "big_pricing_duals failed\n");
        rc = 1;
        goto CLEANUP;
    }
    {
        int node = 0, pos = 0, finished = 0, count = 0;
        while (!finished) {
            if (big_generate_edges(lp, use_full, node_piest, node_domino, KStsp_EXACT_SLICE, &count, list, &node, &pos,
                                   &finished, KSbigguy_ZERO, phase1)) {
                fprintf(stderr, "big_generate_edges failed\n");
                rc = 1;
                goto CLEANUP;
            }
            if (big_price_list(node_pi, lp, count, list, clique_pi, cut_pi) || overflowed("big_price_list")) {
                fprintf(stderr, "big_price_list failed\n");
                rc = 1;
                goto CLEANUP;
            }
            for (int k = 0; k < count; k++)
                if (is_negative(list[k].rc)) KSbigguy_addmult(&penalty, list[k].rc, 1);
        }
    }
    if (lp->nfixededges > 0 || hcount > 0) {
        int count = 0;
        for (int k = 0; k < lp->nfixededges; k++) {
            if (add_to_inlist(lp, lp->fixededges[2 * k], lp->fixededges[2 * k + 1], &count, use_full, list, phase1)) {
                fprintf(stderr, "add_to_inlist failed\n");
                rc = 1;
                goto CLEANUP;
            }
        }
        for (int k = 0; k < lp->branchdepth; k++) {
            const KStsp_branchobj *b = &lp->branchhistory[k];
            if (b->clique != nullptr) continue;
            if (add_to_inlist(lp, b->ends[0], b->ends[1], &count, use_full, list, phase1)) {
                fprintf(stderr, "add_to_inlist failed\n");
                rc = 1;
                goto CLEANUP;
            }
        }
        if (big_price_list(node_pi, lp, count, list, clique_pi, cut_pi) || overflowed("big_price_list")) {
            fprintf(stderr, "big_price_list failed\n");
            rc = 1;
            goto CLEANUP;
        }
        // k walks the list in insertion order: fixed pairs first, then history edges in branch
        // order, skipping clique branches exactly as the filling loop did.
        int k = 0;
        for (; k < lp->nfixededges; k++)
            if (!is_negative(list[k].rc) && !is_zero(list[k].rc)) KSbigguy_addmult(&penalty, list[k].rc, 1);
        for (int q = 0; q < lp->branchdepth; q++) {
            const KStsp_branchobj *b = &lp->branchhistory[q];
            if (b->clique != nullptr) continue;
            bigguy r = list[k++].rc;
            if (b->rhs == 1 && !is_negative(r) && !is_zero(r)) KSbigguy_addmult(&penalty, r, 1);
            if (b->rhs == 0 && is_negative(r)) KSbigguy_addmult(&penalty, r, -1);
        }
    }
    KSbigguy_addmult(&obj, penalty, 1);
    if (overflowed("KStsp_exact_price")) {
        rc = 1;
        goto CLEANUP;
    }
    *bound = obj;
    if (KStsp_proof_on() && KStsp_proof_exact_bound(lp, obj, phase1, "exact pricing")) {
        rc = 1;
        goto CLEANUP;
    }
    if (!silent) {
        printf("Exact Price Time: %.2f seconds\n", KSutil_now_seconds() - t0);
        fflush(stdout);
    }

CLEANUP:
    KSutil_free_if(list);
    KSutil_free_if(node_pi);
    KSutil_free_if(node_piest);
    KSutil_free_if(node_domino);
    KSutil_free_if(cut_pi);
    KSutil_free_if(clique_pi);
    return rc;
}

// Phase 1 prices every length as 0, so a positive bound means no solution satisfies the rows. The
// LP is then marked infeasible with both lower bounds at their maximum. The function returns 0
// whether or not infeasibility was shown; *yes carries the answer.
int KStsp_verify_infeasible_lp(tsp_lp_record *lp, int *yes, int silent)
{
    bigguy bound;
    *yes = 0;
    if (KStsp_exact_price(lp, &bound, 0, 1, silent)) {
        fprintf(stderr, "KStsp_exact_price_failed\n");
        return 1;
    }
    if (!silent) printf("Exactbound: %f\n", KSbigguy_to_double(bound));
    if (KSbigguy_compare(bound, KSbigguy_ZERO) <= 0) {
        printf("Did not verify an infeasible LP\n");
    } else {
        printf("Problem is shown to be infeasible\n");
        *yes = 1;
        lp->lowerbound = 1e30;
        lp->infeasible = 1;
        lp->exact_lowerbound = KSbigguy_MAXBIGGUY;
    }
    fflush(stdout);
    return 0;
}

int KStsp_verify_lp_prune(tsp_lp_record *lp, int *yes, int silent)
{
    bigguy bound;
    *yes = 0;
    if (KStsp_exact_price(lp, &bound, 0, 0, silent)) {
        fprintf(stderr, "KStsp_exact_price_failed\n");
        return 1;
    }
    if (!silent) printf("Exact LP bound: %f\n", KSbigguy_to_double(bound));
    // The flag is cleared again because only the bound arithmetic below is checked for overflow.
    KSbigguy_clear_overflow();
    bigguy limit = KSbigguy_dtobigguy(lp->upperbound);
    KSbigguy_addmult(&limit, KSbigguy_ONE, -1);
    if (overflowed("KStsp_verify_lp_prune")) return 1;
    // The LP is pruned only when the exact bound exceeds upperbound - 1; that bound then becomes
    // exact_lowerbound.
    if (KSbigguy_compare(bound, limit) <= 0) {
        if (!silent) printf("Cannot prune lp.\n");
    } else {
        if (!silent) printf("Can prune lp.\n");
        *yes = 1;
        lp->exact_lowerbound = bound;
    }
    fflush(stdout);
    return 0;
}

// Edge elimination: the edges whose exact reduced cost exceeds the gap between the bounds
// cannot be in a better tour; LP edges below minus the gap must be in every one.

#include <cstdint>
#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/datagroup.h"
#include "solver/lp/exact_price.h"
#include "solver/lp/proof_check.h"

namespace {

bool overflowed(const char *where)
{
    // Reads the global fixed-point overflow flag, which is set since the last
    // KSbigguy_clear_overflow, and prints the caller's name only when the flag is set.
    if (!KSbigguy_overflowed()) return false;
    fprintf(stderr, "fixed-point overflow in %s\n", where);
    return true;
}

bool in_list(const genadj *g, int end)
{
    // Linear scan over the node's adjacency slice.
    for (int k = 0; k < g->deg; k++)
        if (g->list[k].end == end) return true;
    return false;
}

// Per surviving edge of the generation: counts (fill 0) or appends (fill 1).
struct elim_state {
    tsp_lp_record *lp;
    // Scratch slice of KStsp_EXACT_SLICE generated edges, reused by every generation call.
    bigpriced_edge *list;
    // Duals from big_pricing_duals. node_domino stays null when the cut list has no dominos, and
    // big_generate_edges then adds nothing for it.
    bigguy *node_pi, *node_piest, *node_domino, *cut_pi, *clique_pi;
    // cutoff is upperbound minus the exact lower bound minus 1; negcutoff is its negation.
    bigguy cutoff, negcutoff;
    // Nonzero means edges come from the current fulladj; zero means from lp->dat.
    int use_full;
};

// One generation pass over the edges. visit(edge, is_new_fixed) for every survivor.
template <typename F>
int elim_pass(elim_state *s, F visit)
{
    int node = 0, pos = 0, finished = 0, count = 0;
    tsp_lp_record *lp = s->lp;
    while (!finished) {
        if (big_generate_edges(lp, s->use_full, s->node_piest, s->node_domino, KStsp_EXACT_SLICE, &count, s->list,
                               &node, &pos, &finished, s->cutoff, 0)) {
            fprintf(stderr, "big_generate_edges failed\n");
            return 1;
        }
        if (big_price_list(s->node_pi, lp, count, s->list, s->clique_pi, s->cut_pi) || overflowed("big_price_list")) {
            fprintf(stderr, "big_price_list failed\n");
            return 1;
        }
        for (int k = 0; k < count; k++) {
            const bigpriced_edge *p = &s->list[k];
            // Example: upper bound 1000 and exact lower bound 990 give a cutoff of 9. An edge with
            // reduced cost 10 is dropped. An edge with -12 is kept and, if it is an LP edge not
            // yet fixed or branched on, it is reported as newly fixed.
            if (KSbigguy_compare(p->rc, s->cutoff) > 0) continue;
            bool newfixed = false;
            if (KSbigguy_compare(p->rc, s->negcutoff) < 0) {
                int e = KStsp_lpgraph_edge_number(&lp->graph, p->end0, p->end1);
                // Edges not in the LP graph (e == -1) are never newly fixed.
                newfixed = e != -1 && !lp->graph.edges[e].fixed && lp->graph.edges[e].branch == 0;
            }
            visit(p, newfixed);
        }
    }
    return 0;
}

}  // namespace

int add_to_adj(tsp_lp_record *lp, int a, int b, genadj *adj, int *total)
{
    // Each edge is stored under its smaller end. An edge already present, such as a fixed edge
    // that also survived pricing, is skipped, although a slot was reserved for it in the count.
    int lo = a < b ? a : b, hi = a < b ? b : a;
    genadj *g = &adj[lo];
    if (in_list(g, hi)) return 0;
    int len = 0;
    // The length comes from the existing fulladj while it is valid, and from the dat otherwise.
    if (exact_edge_len(lp, lo, hi, lp->full_edges_valid && lp->fulladj != nullptr, "fixed/branch", "add_to_adj", &len))
        return 1;
    g->list[g->deg].end = hi;
    g->list[g->deg].len = len;
    g->deg++;
    (*total)++;
    return 0;
}

// Builds a new full edge set in two generation passes: one counts the survivors per node, then one
// block is carved into per-node slices and filled. Branch and old fixed edges are then added, and
// the result replaces lp->fulladj. It returns 1 when a bound is missing or the cutoff is negative.
int KStsp_edge_elimination(tsp_lp_record *lp, int keep, int silent)
{
    int rc = 0;
    int n = lp->graph.ncount;
    cutpool *cl = &lp->cuts;
    elim_state s{};
    bigguy obj;
    genadj *adj = nullptr;
    genadj_entry *space = nullptr;
    int *cnt = nullptr;
    int total = 0, nfixed_new = 0, nfixed_old = lp->nfixededges;
    long long room = 0;
    double t0 = KSutil_now_seconds();

    KSbigguy_clear_overflow();
    // A lower bound equal to KSbigguy_MINBIGGUY is taken as no exact lower bound yet.
    if (KSbigguy_compare(lp->exact_lowerbound, KSbigguy_MINBIGGUY) == 0) {
        fprintf(stderr, "need an exact lowerbound to run elimination\n");
        return 1;
    }
    // Written as a negated comparison, so a NaN upper bound also fails.
    if (!(lp->upperbound < 1e30)) {
        fprintf(stderr, "need an exact upperbound to run elimination\n");
        return 1;
    }
    // The exact duals must belong to the current cut list, judged by its cut count.
    if (lp->exact_dual == nullptr || lp->exact_dual->cutcount != cl->cutcount) {
        fprintf(stderr, "no exact_dual in KStsp_edge_elimination\n");
        return 1;
    }
    s.cutoff = KSbigguy_dtobigguy(lp->upperbound);
    KSbigguy_addmult(&s.cutoff, lp->exact_lowerbound, -1);
    // Edge lengths are integers, so the extra -1 keeps just the edges that could lie in a tour of
    // cost at most upperbound - 1.
    KSbigguy_addmult(&s.cutoff, KSbigguy_ONE, -1);
    if (overflowed("KStsp_edge_elimination")) return 1;
    if (!silent) printf("Edge Elimination Cutoff: %f\n", KSbigguy_to_double(s.cutoff));
    // A negative cutoff is reported to the caller as a failure.
    if (KSbigguy_compare(s.cutoff, KSbigguy_ZERO) < 0) {
        printf("Cutoff is less than ZERO, do not eliminate\n");
        fflush(stdout);
        return 1;
    }
    s.negcutoff = KSbigguy_ZERO;
    KSbigguy_addmult(&s.negcutoff, s.cutoff, -1);
    s.lp = lp;

    s.list = KSutil_alloc_array_nonzero<bigpriced_edge>(KStsp_EXACT_SLICE);
    adj = KSutil_alloc_array_nonzero<genadj>(n);
    cnt = KSutil_alloc_array_nonzero<int>(n);
    s.node_pi = KSutil_alloc_array_nonzero<bigguy>(n);
    s.node_piest = KSutil_alloc_array_nonzero<bigguy>(n);
    s.cut_pi = KSutil_alloc_array_nonzero<bigguy>(cl->cutcount);
    s.clique_pi = KSutil_alloc_array_nonzero<bigguy>(cl->cliqueend);
    if (cl->dominoend > 0) s.node_domino = KSutil_alloc_array_nonzero<bigguy>(n);
    if (s.list == nullptr || adj == nullptr || cnt == nullptr || s.node_pi == nullptr || s.node_piest == nullptr ||
        s.cut_pi == nullptr || s.clique_pi == nullptr || (cl->dominoend > 0 && s.node_domino == nullptr)) {
        fprintf(stderr, "out of memory in KStsp_edge_elimination\n");
        rc = 1;
        goto CLEANUP;
    }
    if (big_pricing_duals(lp, s.node_pi, s.node_piest, s.node_domino, s.cut_pi, s.clique_pi, &obj) ||
        overflowed("big_pricing_duals")) {
        fprintf(stderr, "big_pricing_duals failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // Without keep, the old full set is not used as the source, so all pairs are generated from
    // lp->dat, and add_to_adj then takes its lengths from lp->dat as well.
    if (!keep) lp->full_edges_valid = 0;
    s.use_full = lp->full_edges_valid && lp->fulladj != nullptr;

    for (int v = 0; v < n; v++) cnt[v] = 0;
    if ((rc = elim_pass(&s, [&](const bigpriced_edge *p, bool newfixed) {
             cnt[p->end0]++;
             total++;
             if (newfixed) nfixed_new++;
         })))
        goto CLEANUP;
    // Reserves a slot at the smaller end for each single-edge branch (no clique) and each
    // previously fixed edge, so add_to_adj has room for them even if pricing dropped them.
    for (int k = 0; k < lp->branchdepth; k++) {
        const KStsp_branchobj *b = &lp->branchhistory[k];
        if (b->clique == nullptr) cnt[b->ends[0] < b->ends[1] ? b->ends[0] : b->ends[1]]++;
    }
    for (int k = 0; k < nfixed_old; k++) {
        int a = lp->fixededges[2 * k], b = lp->fixededges[2 * k + 1];
        cnt[a < b ? a : b]++;
    }
    // The total is summed in long long, because the number of surviving edges can exceed the int
    // range.
    for (int v = 0; v < n; v++) room += cnt[v];
    space = KSutil_alloc_array_nonzero<genadj_entry>(room);
    if (space == nullptr) {
        fprintf(stderr, "out of memory in KStsp_edge_elimination\n");
        rc = 1;
        goto CLEANUP;
    }
    // fixededges holds pairs; it is grown so the new pairs fit after the nfixed_old old ones.
    if (nfixed_new > 0 &&
        KSutil_reallocrus_count(&lp->fixededges, 2 * (nfixed_old + nfixed_new), sizeof(int))) {
        fprintf(stderr, "out of memory in KStsp_edge_elimination\n");
        rc = 1;
        goto CLEANUP;
    }
    {
        // Splits space into per-node slices, each cnt[v] long, with deg starting at 0.
        long long at = 0;
        for (int v = 0; v < n; v++) {
            adj[v].deg = 0;
            adj[v].list = space + at;
            at += cnt[v];
        }
    }
    // total is recounted during the fill, so it ends up counting each stored edge once.
    total = 0;
    if ((rc = elim_pass(&s, [&](const bigpriced_edge *p, bool newfixed) {
             genadj *g = &adj[p->end0];
             g->list[g->deg].end = p->end1;
             g->list[g->deg].len = p->len;
             g->deg++;
             total++;
             if (newfixed) {
                 // New fixed pairs are appended after the old ones. The loop further down re-adds
                 // only the nfixed_old old pairs, because the new ones survived pricing and are
                 // already in adj.
                 lp->fixededges[2 * lp->nfixededges] = p->end0;
                 lp->fixededges[2 * lp->nfixededges + 1] = p->end1;
                 lp->nfixededges++;
             }
         })))
        goto CLEANUP;
    for (int k = 0; k < lp->branchdepth; k++) {
        const KStsp_branchobj *b = &lp->branchhistory[k];
        if (b->clique == nullptr && add_to_adj(lp, b->ends[0], b->ends[1], adj, &total)) {
            fprintf(stderr, "add_to_adj failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    for (int k = 0; k < nfixed_old; k++) {
        if (add_to_adj(lp, lp->fixededges[2 * k], lp->fixededges[2 * k + 1], adj, &total)) {
            fprintf(stderr, "add_to_adj failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    // Ownership passes to lp; nulling the locals keeps CLEANUP from freeing them.
    KSutil_free_if(lp->fulladj);
    KSutil_free_if(lp->fulladjspace);
    lp->fulladj = adj;
    lp->fulladjspace = space;
    lp->fullcount = total;
    lp->full_edges_valid = 1;
    adj = nullptr;
    space = nullptr;
    // A proof failure here leaves the new full edge set in place.
    if (KStsp_proof_on() && KStsp_proof_lp(lp, "edge elimination")) {
        rc = 1;
        goto CLEANUP;
    }
    if (!silent) {
        printf("Remaining Edges: %d (with %d new fixed)\n", total, nfixed_new);
        printf("Edge Elimination Time: %.2f seconds\n", KSutil_now_seconds() - t0);
        fflush(stdout);
    }

CLEANUP:
    KSutil_free_if(s.list);
    KSutil_free_if(adj);
    KSutil_free_if(space);
    KSutil_free_if(cnt);
    KSutil_free_if(s.node_pi);
    KSutil_free_if(s.node_piest);
    KSutil_free_if(s.node_domino);
    KSutil_free_if(s.cut_pi);
    KSutil_free_if(s.clique_pi);
    return rc;
}

int KStsp_eliminate_variables(tsp_lp_record *lp, int keep, int silent)
{
    lpgraph *g = &lp->graph;
    int removed = 0;

    KSbigguy_clear_overflow();
    // A missing bound is not an error here; the function returns 0 without work.
    if (lp->upperbound == 1e30 || KSbigguy_compare(lp->exact_lowerbound, KSbigguy_MINBIGGUY) == 0) {
        printf("Can't elmininate without upper and lower bounds\n");
        fflush(stdout);
        return 0;
    }
    bigguy limit = KSbigguy_dtobigguy(lp->upperbound);
    KSbigguy_addmult(&limit, KSbigguy_ONE, -1);
    if (overflowed("KStsp_eliminate_variables")) return 1;
    // A lower bound above upperbound - 1 means no better tour remains to be found.
    if (KSbigguy_compare(lp->exact_lowerbound, limit) > 0) {
        printf("No need for elimination, bounds are optimal\n");
        fflush(stdout);
        return 0;
    }
    if (KStsp_edge_elimination(lp, keep, silent)) {
        fprintf(stderr, "tsp_edge_elimination failed\n");
        return 1;
    }
    // Each fixed pair, old and new, gets lower bound 1 on its LP column. Pairs without an LP edge
    // are warned about and skipped.
    for (int k = 0; k < lp->nfixededges; k++) {
        int a = lp->fixededges[2 * k], b = lp->fixededges[2 * k + 1];
        int e = KStsp_lpgraph_edge_number(g, a, b);
        if (e == -1) {
            printf("WARNING: Fixed edge (%d, %d) is not in LP\n", a, b);
            continue;
        }
        if (KSlp_setbnd(lp->lp, e, 'L', 1.0)) {
            fprintf(stderr, "KSlp_setbnd failed\n");
            return 1;
        }
        g->edges[e].fixed = 1;
    }
    // The adjacency is dropped because compaction changes edge numbers; it is rebuilt afterwards.
    KStsp_drop_lpadj(g);
    // Walks from the last edge down, so that if a deletion renumbers the columns after it, the
    // edges still to visit keep their numbers. An edge stays when fulladj lists it under ends[0].
    // Deleted edges are marked with ends (0, 0), which no real edge has.
    for (int e = g->ecount - 1; e >= 0; e--) {
        lpgraph_edge *ed = &g->edges[e];
        if (in_list(&lp->fulladj[ed->ends[0]], ed->ends[1])) continue;
        if (ed->fixed || ed->branch != 0) {
            printf("WARNING: Tried to eliminate a fixed/branch edge\n");
            continue;
        }
        if (KSlp_delete_column(lp->lp, e)) {
            fprintf(stderr, "KSlp_delete_column failed\n");
            // The columns deleted so far are gone from the LP: take them out of the graph too.
            int k = 0;
            // On failure the graph is still compacted and its adjacency rebuilt, so it matches the
            // columns already gone from the LP.
            for (int q = 0; q < g->ecount; q++)
                if (g->edges[q].ends[0] != 0 || g->edges[q].ends[1] != 0) g->edges[k++] = g->edges[q];
            g->ecount = k;
            KStsp_build_lpadj(g, 0, g->ecount);
            return 1;
        }
        ed->ends[0] = 0;
        ed->ends[1] = 0;
        removed++;
    }
    {
        int k = 0;
        for (int q = 0; q < g->ecount; q++)
            if (g->edges[q].ends[0] != 0 || g->edges[q].ends[1] != 0) g->edges[k++] = g->edges[q];
        g->ecount = k;
    }
    if (!silent) printf("Eliminated %d LP edges\n", removed);
    fflush(stdout);
    if (KStsp_build_lpadj(g, 0, g->ecount)) {
        fprintf(stderr, "KStsp_build_lpadj failed\n");
        return 1;
    }
    // A return of 2 from KSlp_opt is reported as an infeasible LP.
    int orc = KSlp_opt(lp->lp, 1);
    if (orc == 2) {
        fprintf(stderr, "ERROR: edge_elimination created an infeasible LP\n");
        return 1;
    }
    if (orc) {
        fprintf(stderr, "KSlp_opt failed\n");
        return 1;
    }
    if (KStsp_update_result(lp)) {
        fprintf(stderr, "KStsp_update_result failed\n");
        return 1;
    }
    return 0;
}

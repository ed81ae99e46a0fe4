/*
 * Separates comb cuts from a fractional x by shrinking its support, splitting the shrunk graph
 * into blocks with their cut nodes, and trying each block, and each pair of blocks that share a
 * cut node, as a comb handle. KStsp_block_combs builds the shrunk graphs and hands each one to
 * run_pass and block_combs_work, which fill one bc_pass shared by greedy_block_comb, block_combs
 * and take_or_drop. greedy_block_comb grows a tooth from each cut node of the handle and gives
 * handle and teeth to KStsp_teething_list. take_or_drop then keeps the resulting comb or frees it.
 * The mark counters in bc_pass only increase, so each handle gets fresh marks without the node
 * arrays being cleared.
 */
#include "solver/cuts/block_combs.h"

#include <cstddef>
#include <cstdio>

#include "solver/base/cutpool/cut_coefficients.h"
#include "solver/base/cutpool/cut_records.h"
#include "solver/base/lp/lpgraph.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/stopwatch.h"
#include "solver/cuts/blocks.h"
#include "solver/cuts/comb_tests.h"
#include "solver/cuts/cut_lists.h"
#include "solver/cuts/greedy_cut.h"
#include "solver/cuts/shrink.h"
#include "solver/cuts/teething.h"
#include "solver/tours/intptr_pool.h"

namespace {

// Edges with x at or below this are left out of the support in KScombs_shrunk_support.
const double kSupportTol = 1e-10;
// A comb must exceed this violation to be listed; weaker combs still raise maxviol.
const double kKeepViolation = 0.002;
// A pass that lists this many cuts ends the later shrinkings and the blends.
const int kPassStop = 1000;
// A further shrinking is searched only when its node count falls below this share of the last
// searched count.
const double kSkipRatio = 0.9;
// Tolerance handed to the shrinking rules in shrink_extra and shrink_blend.
const double kHeavyEps = 0.001;

// Per shrunk node of one pass.
struct bc_node {
    int mark;                  /* last union mark */
    int cutnode;               /* 1 for a listed cut node */
    intptr *blocks;            /* the blocks holding a cut node, newest first */
};

// Everything one pass shares.
struct bc_pass {
    int n;                     /* shrunk nodes */
    bc_node *nodes;            /* per shrunk node */
    int markcount;             /* union marks handed out */
    int handlemark;            /* greedy-graph marks handed out */
    greedy_cut_graph gc;       /* greedy growth over the shrunk graph */
    lpgraph *g;                /* the input support */
    const double *x;           /* input x */
    const shrink_expansion *exp; /* shrunk node members */
    int *work;                 /* greedy set array, one per shrunk node */
    int *scratch;              /* expansion room, one per input node */
    lpcut_in **cuts;           /* caller's list */
    int count;                 /* cuts added by the pass */
    double maxviol;            /* largest violation of any comb made */
    ptr_pool items;            /* "intptrs" */
};

// memindex is a prefix index of members, so the difference counts the input nodes shrunk into v;
// memindex[v]=4 and memindex[v+1]=7 give 3.
int members_of(const shrink_expansion *exp, int v) { return exp->memindex[v + 1] - exp->memindex[v]; }

// Builds one comb for handle hnodes under mark. The handle becomes an lpclique, KScombs_greedy_cut
// grows a tooth from each cut node in it, and KStsp_teething_list completes both into *out, whose
// violation is the negated slack at x. Returns 0 with *out null when no comb results, and 1 on a
// failed call.
int greedy_block_comb(bc_pass *P, int hcount, const int *hnodes, lpcut_in **out, double *viol, int mark)
{
    int rc = 0;
    int j = 0, nteeth = 0;
    lpclique handle;
    lpclique *teeth = nullptr;
    lpclique **slots = nullptr;

    *out = nullptr;
    *viol = 0.0;
    // Handles of fewer than three shrunk nodes give no comb; this returns before any allocation,
    // with *out null.
    if (hcount < 3) return 0;
    KStsp_clear_lpclique(&handle);
    if (KStsp_shrunk_set_to_lpclique(hcount, hnodes, P->scratch, P->exp, &handle)) {
        fprintf(stderr, "KStsp_shrunk_set_to_lpclique failed\n");
        return 1;
    }
    // Stamps the handle with mark in the greedy graph and counts its cut nodes, so j bounds the
    // number of teeth.
    for (int i = 0; i < hcount; i++) {
        P->gc.nodes[hnodes[i]].mark = mark;
        if (P->nodes[hnodes[i]].cutnode) j++;
    }
    if (j > 0) {
        teeth = KSutil_alloc_array_nonzero<lpclique>(j);
        // The teeth are cleared before anything can fail, since CLEANUP releases all j of them.
        if (teeth != nullptr)
            for (int i = 0; i < j; i++) KStsp_clear_lpclique(&teeth[i]);
        slots = KSutil_alloc_array_nonzero<lpclique *>(j + 1);
        if (teeth == nullptr || slots == nullptr) {
            fprintf(stderr, "out of memory in greedy_block_comb\n");
            rc = 1;
            goto CLEANUP;
        }
        for (int i = 0; i < hcount; i++) {
            const int u = hnodes[i];
            if (!P->nodes[u].cutnode) continue;
            // Growth starts from the single cut node u in work[0]; size returns the length of the
            // grown set in work.
            int size = 1;
            double val = 0.0;
            P->work[0] = u;
            if (KScombs_greedy_cut(&P->gc, &size, P->work, mark, 2, 0, 2, nullptr, &val)) {
                fprintf(stderr, "KScombs_greedy_cut failed\n");
                rc = 1;
                goto CLEANUP;
            }
            // A set that grew nothing, or spans fewer than three input nodes, is not a tooth; two
            // shrunk nodes of one member each total 2 and are skipped.
            if (size <= 1) continue;
            int total = 0;
            for (int k = 0; k < size; k++) total += members_of(P->exp, P->work[k]);
            if (total < 3) continue;
            if (KStsp_shrunk_set_to_lpclique(size, P->work, P->scratch, P->exp, &teeth[nteeth])) {
                fprintf(stderr, "shrunk_set_to_lpclique failed\n");
                rc = 1;
                goto CLEANUP;
            }
            // Teeth go into slots from index 1 on, so slots has j+1 entries.
            slots[nteeth + 1] = &teeth[nteeth];
            nteeth++;
            // The tooth's nodes take the handle's mark before growth starts from the next cut
            // node.
            for (int k = 0; k < size; k++) P->gc.nodes[P->work[k]].mark = mark;
        }
    }
    if (KStsp_teething_list(P->g, P->x, &handle, nteeth, slots, out)) {
        fprintf(stderr, "KStsp_teething_list failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // The violation is the negated slack: a slack of -0.01 gives 0.01.
    if (*out != nullptr) *viol = -KStsp_cut_slack_at_x(P->g, *out, P->x);

// Reached on success and on failure; the handle and all j tooth cliques are released, and *out
// stays with the caller.
CLEANUP:
    KStsp_release_lpclique(&handle);
    if (teeth != nullptr)
        for (int i = 0; i < j; i++) KStsp_release_lpclique(&teeth[i]);
    KSutil_free_if(teeth);
    KSutil_free_if(slots);
    return rc;
}

// A comb made for the pass goes on the list when violated by more than 0.002.
void take_or_drop(bc_pass *P, lpcut_in *cut, double v)
{
    if (cut == nullptr) return;
    // maxviol covers every comb made, kept or dropped; a kept cut goes to the front of the
    // caller's list.
    if (v > P->maxviol) P->maxviol = v;
    if (v > kKeepViolation) {
        cut->next = *P->cuts;
        *P->cuts = cut;
        P->count++;
    } else {
        KStsp_release_lpcut_in(cut);
        KSutil_free_bytes(cut);
    }
}

// The union of two blocks as one handle.
int block_combs(bc_pass *P, int acount, const int *a, int bcount, const int *b)
{
    // Two empty blocks give no handle and no allocation.
    if (acount == 0 && bcount == 0) return 0;
    // acount+bcount is room for the union when the blocks do not overlap.
    int *handle = KSutil_alloc_array_nonzero<int>(acount + bcount);
    if (handle == nullptr) {
        fprintf(stderr, "out of memory in block_combs\n");
        return 1;
    }
    // A fresh markcount value tags a's nodes, so nodes of b already in a are not added again:
    // a={1,2,3} and b={3,4} give h=4 handle nodes {1,2,3,4}.
    const int m = ++P->markcount;
    int h = 0;
    for (int i = 0; i < acount; i++) {
        P->nodes[a[i]].mark = m;
        handle[h++] = a[i];
    }
    for (int i = 0; i < bcount; i++)
        if (P->nodes[b[i]].mark != m) handle[h++] = b[i];
    lpcut_in *cut = nullptr;
    double v = 0.0;
    int rc = greedy_block_comb(P, h, handle, &cut, &v, ++P->handlemark);
    if (rc)
        fprintf(stderr, "greedy_block_comb failed\n");
    else
        take_or_drop(P, cut, v);
    KSutil_free_bytes(handle);
    return rc;
}

// One pass over a shrunk graph: blocks and cut nodes come from KScombs_find_blocks, each block is
// tried as a handle, then block pairs that share a cut node. n, m, elist and sx describe the
// shrunk graph; g and x describe the input; exp gives the members. *count, *maxviol and *seconds
// are written also on failure, and cuts already listed stay on *cuts.
int block_combs_work(int n, lpgraph *g, const double *x, int m, const int *elist, const double *sx,
                     const shrink_expansion *exp, lpcut_in **cuts, int *count, double *maxviol, double *seconds)
{
    int rc = 0;
    const double start = KSutil_now_seconds();
    int nblocks = 0, ncut = 0, *blockcnts = nullptr, **blocks = nullptr, *cutnodes = nullptr;
    // Every field is set before the first goto, so CLEANUP finds each pointer null or allocated.
    bc_pass P;
    P.n = n;
    P.nodes = nullptr;
    P.markcount = 0;
    P.handlemark = 0;
    KScombs_GC_clear_graph(&P.gc);
    P.g = g;
    P.x = x;
    P.exp = exp;
    P.work = nullptr;
    P.scratch = nullptr;
    P.cuts = cuts;
    P.count = 0;
    P.maxviol = 0.0;
    KSutil_ptr_pool_setup(&P.items);

    *count = 0;
    *maxviol = 0.0;
    // An empty shrunk graph is no error: zero cuts and rc 0.
    if (n == 0 || m == 0) goto CLEANUP;
    if (KScombs_find_blocks(n, m, elist, sx, &nblocks, &blockcnts, &blocks, &ncut, &cutnodes)) {
        fprintf(stderr, "KScombs_find_blocks failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KScombs_GC_build_graph(&P.gc, n, m, elist, sx)) {
        fprintf(stderr, "KScombs_GC_build_graph failed\n");
        rc = 1;
        goto CLEANUP;
    }
    P.work = KSutil_alloc_array_nonzero<int>(n);
    P.scratch = KSutil_alloc_array_nonzero<int>(g->ncount);
    if (P.work == nullptr || P.scratch == nullptr) {
        fprintf(stderr, "out of memory in KStsp_block_combs\n");
        rc = 1;
        goto CLEANUP;
    }
    P.nodes = KSutil_alloc_array_nonzero<bc_node>(n);
    if (P.nodes == nullptr) {
        fprintf(stderr, "out of memory in buildgraph\n");
        fprintf(stderr, "buildgraph failed\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < n; i++) {
        P.nodes[i].mark = 0;
        P.nodes[i].cutnode = 0;
        P.nodes[i].blocks = nullptr;
    }
    // Only cut nodes listed by the block search may start a tooth.
    for (int i = 0; i < ncut; i++) P.nodes[cutnodes[i]].cutnode = 1;

    for (int b = 0; b < nblocks; b++) {
        lpcut_in *cut = nullptr;
        double v = 0.0;
        if (greedy_block_comb(&P, blockcnts[b], blocks[b], &cut, &v, ++P.handlemark)) {
            fprintf(stderr, "greedy_block_comb failed\n");
            rc = 1;
            goto CLEANUP;
        }
        take_or_drop(&P, cut, v);
    }
    // Pairs of blocks meeting at a cut node.
    for (int b = 0; b < nblocks; b++) {
        for (int k = 0; k < blockcnts[b]; k++) {
            bc_node *u = &P.nodes[blocks[b][k]];
            if (!u->cutnode) continue;
            // Each cut node collects the indices of the blocks holding it; since pushes follow
            // block order, its list runs from the highest index down.
            if (cut_list_push(&P.items, &u->blocks, b)) {
                rc = 1;
                goto CLEANUP;
            }
        }
    }
    for (int i = 0; i < ncut; i++) {
        bc_node *c = &P.nodes[cutnodes[i]];
        int k = 0;
        for (intptr *p = c->blocks; p != nullptr; p = p->next) k++;
        // A cut node lying in only one block has no pair to try.
        if (k <= 1) continue;
        // While the pairs at c are tried, c is not a cut node, so greedy_block_comb grows no tooth
        // from the node the two blocks share; the flag is set back on both success and failure.
        c->cutnode = 0;
        for (intptr *p = c->blocks; p != nullptr; p = p->next) {
            // With ten or more blocks at c, q stops after p->next, so only neighbouring pairs in
            // the list are tried: k=12 gives 11 pairs, while k=4 gives all 6.
            for (intptr *q = p->next; q != nullptr; q = (k >= 10 ? nullptr : q->next)) {
                if (block_combs(&P, blockcnts[p->value], blocks[p->value], blockcnts[q->value], blocks[q->value])) {
                    fprintf(stderr, k >= 10 ? "greedy_doubleblock_comb failed\n" : "doubleblock_comb failed\n");
                    c->cutnode = 1;
                    rc = 1;
                    goto CLEANUP;
                }
            }
        }
        c->cutnode = 1;
    }

// The totals are reported before anything is freed, so a failed pass still reports the cuts it
// listed.
CLEANUP:
    *count = P.count;
    *maxviol = P.maxviol;
    *seconds = KSutil_now_seconds() - start;
    if (P.nodes != nullptr) {
        // Each node's block list goes back to items before the pool itself is dropped.
        for (int i = 0; i < n; i++) cut_list_free(&P.items, &P.nodes[i].blocks);
    }
    cut_list_pool_drop(&P.items);
    for (int b = 0; b < nblocks; b++) KSutil_free_if(blocks[b]);
    KSutil_free_if(blocks);
    KSutil_free_if(blockcnts);
    KSutil_free_if(cutnodes);
    KScombs_GC_release_graph(&P.gc);
    KSutil_free_if(P.nodes);
    KSutil_free_if(P.work);
    KSutil_free_if(P.scratch);
    return rc;
}

// Frees one exported shrunk graph and nulls the pointers, so a later call, such as the one in
// KStsp_block_combs's CLEANUP, does not free them again.
void free_shrunk(int **selist, double **sx, shrink_expansion *exp)
{
    KSutil_free_if(*selist);
    KSutil_free_if(*sx);
    *selist = nullptr;
    *sx = nullptr;
    KScut_SRK_expand_free(exp);
}

// One further shrinking step of the type on the same graph.
void shrink_extra(int type, shrink_graph *G)
{
    // Types 1 to 4 each pick one rule; any other type, 5 in KStsp_block_combs, applies the quad
    // rule. The rules change G in place, so shrinkings add up across calls.
    switch (type) {
    case 1: KScut_SRK_pr_heavy_edge(G, nullptr, nullptr, kHeavyEps, 2.0, 1); break;
    case 2: KScut_SRK_pr_braced_triangle(G, nullptr, kHeavyEps, 1); break;
    case 3: KScut_SRK_pr_edge_pair(G, nullptr, kHeavyEps, 1.0, 1); break;
    case 4: KScut_SRK_pr_triangle(G, nullptr, 2.0, 1); break;
    default: KScut_SRK_pr_quad(G, nullptr, 2.0, 1); break;
    }
}

// Merges the paths at 1, then applies two rules chosen by type; types above 3 use edge-pair with
// heavy-edge, and type 3 differs from type 1 only in the heavy-edge factor, 1.5 instead of 2.0.
void shrink_blend(shrink_graph *G, int type)
{
    int n = 0;
    KScut_SRK_merge_one_paths(G, &n, 0);
    switch (type) {
    case 1:
        KScut_SRK_pr_heavy_edge(G, nullptr, nullptr, kHeavyEps, 2.0, 1);
        KScut_SRK_pr_quad(G, nullptr, 2.0, 1);
        break;
    case 2:
        KScut_SRK_pr_edge_pair(G, nullptr, kHeavyEps, 1.0, 1);
        KScut_SRK_pr_quad(G, nullptr, 2.0, 1);
        break;
    case 3:
        KScut_SRK_pr_heavy_edge(G, nullptr, nullptr, kHeavyEps, 1.5, 1);
        KScut_SRK_pr_quad(G, nullptr, 2.0, 1);
        break;
    default:
        KScut_SRK_pr_edge_pair(G, nullptr, kHeavyEps, 1.0, 1);
        KScut_SRK_pr_heavy_edge(G, nullptr, nullptr, kHeavyEps, 1.5, 1);
        break;
    }
}

// A fresh shrink graph of the input with its defluffing; 0, or 1 after its message.
int fresh_graph(const double *x, const int *elist, int ecount, shrink_graph *G, int ncount, const char *who)
{
    KScut_SRK_graph_zero(G);
    if (KScut_SRK_buildgraph(G, ncount, ecount, elist, x)) {
        fprintf(stderr, "buildgraph failed in %s\n", who);
        return 1;
    }
    KScut_SRK_next_marker(G);
    // On a failed defluff G is released here, so the caller must not release it.
    if (KScut_SRK_defluff(G)) {
        fprintf(stderr, "KScut_SRK_defluff failed in %s\n", who);
        KScut_SRK_graph_release(G);
        return 1;
    }
    return 0;
}

// One search over the shrunk graph, its cuts added to *cutcount (also when it fails) and, unless
// silent, reported as "  <kind> <number>: ..."; *count = the pass's cuts. 0, or nonzero after
// "block_combs_work failed".
int run_pass(const char *kind, int number, int silent, int sn, lpgraph *g, const double *x, int sm,
             const int *selist, const double *sx, const shrink_expansion *exp, lpcut_in **cuts, int *cutcount,
             int *count)
{
    double viol = 0.0, secs = 0.0;
    // The pass's count is added to *cutcount before rc is checked, since its cuts are already on
    // the list.
    int rc = block_combs_work(sn, g, x, sm, selist, sx, exp, cuts, count, &viol, &secs);
    *cutcount += *count;
    if (rc) {
        fprintf(stderr, "block_combs_work failed\n");
        return rc;
    }
    if (!silent) printf("  %s %d: %d cuts  %.4f max violation  %.2f seconds\n", kind, number, *count, viol, secs);
    return 0;
}

}  // namespace

// Leaves the merged graph in G, where KStsp_block_combs shrinks it further; the caller releases G.
int shrink_ones(const double *x, const int *elist, int ecount, shrink_graph *G, int ncount, int *sncount,
                int *secount, int **selist, double **sx, shrink_expansion *exp)
{
    if (fresh_graph(x, elist, ecount, G, ncount, "shrink_ones")) return 1;
    int n = 0;
    KScut_SRK_merge_one_paths(G, &n, 0);
    if (grab_edges(G, sncount, secount, selist, sx, exp)) {
        fprintf(stderr, "grab edges failed in shrink_ones\n");
        return 1;
    }
    return 0;
}

// Only the shrunk edges in *shelist, with their x in *shx, outlive this call beside *sx, so the
// local support edge list and G are freed here.
int KScombs_shrunk_support(int ncount, int ecount, const int *elist, const double *x, double **sx, lpgraph *g,
                           int *sn, int *sm, int **shelist, double **shx, shrink_expansion *exp)
{
    int rc = 0;
    int scount = 0, *selist = nullptr;
    shrink_graph G;

    KScut_SRK_graph_zero(&G);
    if (grab_nonzero_x(ecount, elist, x, &scount, &selist, sx, kSupportTol)) {
        fprintf(stderr, "grab_nonzero_x failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KStsp_build_lpgraph(g, ncount, scount, selist, nullptr)) {
        fprintf(stderr, "KStsp_build_lpgraph failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KStsp_build_lpadj(g, 0, scount)) {
        fprintf(stderr, "KStsp_build_lpadj failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (shrink_ones(*sx, selist, scount, &G, ncount, sn, sm, shelist, shx, exp)) {
        fprintf(stderr, "shrink_ones failed\n");
        rc = 1;
        goto CLEANUP;
    }

CLEANUP:
    KScut_SRK_graph_release(&G);
    KSutil_free_if(selist);
    return rc;
}

// Runs the passes on the shared g built from the full edge list, each pass adding to *cuts and
// *cutcount.
int KStsp_block_combs(lpcut_in **cuts, int *cutcount, int ncount, int ecount, const int *elist, const double *x,
                      int silent)
{
    int rc = 0;
    const double start = KSutil_now_seconds();
    lpgraph g;
    shrink_graph G;
    shrink_expansion exp;
    int sn = 0, sm = 0, *selist = nullptr;
    double *sx = nullptr;
    int count = 0, last = 0, ref = 0;

    *cutcount = 0;
    if (!silent) printf("Block Combs\n");
    KStsp_clear_lpgraph(&g);
    KScut_SRK_graph_zero(&G);
    KScut_SRK_expand_init(&exp);
    if (KStsp_build_lpgraph(&g, ncount, ecount, elist, nullptr)) {
        fprintf(stderr, "KStsp_build_lpgraph failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KStsp_build_lpadj(&g, 0, ecount)) {
        fprintf(stderr, "KStsp_build_lpadj failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // Pass 0 uses the graph with its paths at 1 merged; G is kept afterwards and shrunk further by
    // each type.
    if (shrink_ones(x, elist, ecount, &G, ncount, &sn, &sm, &selist, &sx, &exp)) {
        fprintf(stderr, "shrink_ones failed\n");
        rc = 1;
        goto CLEANUP;
    }
    rc = run_pass("Type", 0, silent, sn, &g, x, sm, selist, sx, &exp, cuts, cutcount, &count);
    if (rc) goto CLEANUP;
    // The exported arrays are freed before grab_edges fills them again.
    free_shrunk(&selist, &sx, &exp);
    ref = sn;
    last = count;
    // last and ref come from the most recent pass that ran: with ref=1000, sn=950 is skipped (950
    // is not below 900), while sn=880 runs and sets ref=880.
    for (int t = 1; t <= 5 && last < kPassStop; t++) {
        KScut_SRK_next_marker(&G);
        shrink_extra(t, &G);
        if (grab_edges(&G, &sn, &sm, &selist, &sx, &exp)) {
            fprintf(stderr, "grab edges failed\n");
            fprintf(stderr, "shrink_extra failed\n");
            rc = 1;
            goto CLEANUP;
        }
        if (sn < kSkipRatio * ref) {
            rc = run_pass("Type", t, silent, sn, &g, x, sm, selist, sx, &exp, cuts, cutcount, &count);
            if (rc) goto CLEANUP;
            last = count;
            ref = sn;
        }
        free_shrunk(&selist, &sx, &exp);
    }
    // The typed shrinkings are finished; each blend starts from a fresh graph of the input.
    KScut_SRK_graph_release(&G);
    if (last < kPassStop) {
        for (int i = 1; i <= 4; i++) {
            if (fresh_graph(x, elist, ecount, &G, ncount, "shrink_blend_new")) {
                fprintf(stderr, "shrink_blend_new failed\n");
                rc = 1;
                goto CLEANUP;
            }
            shrink_blend(&G, i);
            if (grab_edges(&G, &sn, &sm, &selist, &sx, &exp)) {
                fprintf(stderr, "grab edges failed\n");
                fprintf(stderr, "shrink_blend failed\n");
                fprintf(stderr, "shrink_blend_new failed\n");
                rc = 1;
                goto CLEANUP;
            }
            rc = run_pass("Blend", i, silent, sn, &g, x, sm, selist, sx, &exp, cuts, cutcount, &count);
            if (rc) goto CLEANUP;
            free_shrunk(&selist, &sx, &exp);
            KScut_SRK_graph_release(&G);
            // A blend listing 1000 or more cuts ends the remaining blends.
            if (count >= kPassStop) break;
        }
    }
    if (!silent) printf("  Total Time in block_combs: %.2f\n", KSutil_now_seconds() - start);

// Reached on success and on failure; arrays already freed by the passes are null, so free_shrunk
// does not free them twice.
CLEANUP:
    if (!silent) fflush(stdout);
    free_shrunk(&selist, &sx, &exp);
    KScut_SRK_graph_release(&G);
    KStsp_release_lpgraph(&g);
    return rc;
}

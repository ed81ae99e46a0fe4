/*
 * Finds comb-like cuts by growing handles around blocks of the shrunk support. For each block,
 * each edge of x at least 0.999 that leaves it becomes a pair made of its outside node and its
 * block node. Every two pairs with four distinct ends seed a greedy growth, started from one end
 * of each pair, with all four ends frozen by a fresh mark. A grown set of 3 to n/4 shrunk nodes
 * becomes the first of four cliques in a cut of rhs 10, which is tightened against the support x.
 * The cut is kept when its violation exceeds 0.002. The greedy graph is built once, and between
 * calls only its marks change.
 */
#include <cstddef>
#include <cstdio>

#include "solver/base/cutpool/cut_coefficients.h"
#include "solver/base/cutpool/cut_records.h"
#include "solver/base/cutpool/tighten.h"
#include "solver/base/lp/lpgraph.h"
#include "solver/base/util/allocator.h"
#include "solver/cuts/block_combs.h"
#include "solver/cuts/blocks.h"
#include "solver/cuts/comb_tests.h"
#include "solver/cuts/cut_lists.h"
#include "solver/cuts/greedy_cut.h"
#include "solver/cuts/shrink.h"
#include "solver/tours/intptr_pool.h"

namespace {

// An edge leaving a block forms a pair only when its x is at least this.
const double kOneEdge = 0.999;
// A tightened cut is kept only when its violation (minus its slack at x) exceeds this. Otherwise
// it is freed.
const double kKeepViolation = 0.002;

// Adjacency entry of the module's graph.
struct grown_adj {
    double x;                  /* the edge's value */
    int to;                    /* the other end */
};

struct grown_graph {
    int *deg;                  /* entries per node */
    grown_adj **adj;           /* each node's entries inside space */
    grown_adj *space;          /* two entries per edge */
};

// Nulls the pointers, so a second call frees nothing twice. buildgraph's failure path calls it,
// and so does the caller's cleanup.
void graph_free(grown_graph *g)
{
    KSutil_free_if(g->deg);
    KSutil_free_if(g->adj);
    KSutil_free_if(g->space);
    g->deg = nullptr;
    g->adj = nullptr;
    g->space = nullptr;
}

// Counts degrees, turns them into offsets into space, then fills. Example: edges (0,1) and (1,2)
// give deg 1, 2, 1, with adj[0] = space, adj[1] = space + 1 and adj[2] = space + 3. Returns 1 with
// all arrays freed when an allocation fails.
int buildgraph(grown_graph *g, int n, int m, const int *elist, const double *x)
{
    g->deg = KSutil_alloc_array_nonzero<int>(n);
    g->adj = KSutil_alloc_array_nonzero<grown_adj *>(n);
    g->space = KSutil_alloc_array_nonzero<grown_adj>(2LL * m);
    if (g->deg == nullptr || g->adj == nullptr || g->space == nullptr) {
        fprintf(stderr, "out of memory in buildgraph\n");
        graph_free(g);
        return 1;
    }
    for (int i = 0; i < n; i++) g->deg[i] = 0;
    for (int e = 0; e < m; e++) {
        g->deg[elist[2 * e]]++;
        g->deg[elist[2 * e + 1]]++;
    }
    grown_adj *p = g->space;
    for (int i = 0; i < n; i++) {
        g->adj[i] = p;
        p += g->deg[i];
        // deg is reset so it can serve as each node's fill cursor. After the last loop it again
        // holds the entry count.
        g->deg[i] = 0;
    }
    for (int e = 0; e < m; e++) {
        int u = elist[2 * e], v = elist[2 * e + 1];
        g->adj[u][g->deg[u]++] = {x[e], v};
        g->adj[v][g->deg[v]++] = {x[e], u};
    }
    return 0;
}

struct grow_ctx {
    int *work;                 /* greedy set array, one per shrunk node */
    lpgraph *g;                /* the support */
    tighten_info *stats;       /* passed to the tightening */
    const double *x;           /* support x */
    greedy_cut_graph *gc;      /* greedy growth graph */
    const shrink_expansion *exp; /* shrunk node members */
    int *scratch;              /* expansion room */
    int n;                     /* shrunk nodes */
    int ncount;                /* input nodes */
};

// Grows a handle from s1 and s2, builds and tightens a four-clique cut, and returns it in *out
// with its violation in *viol. A null *out with return 0 means no cut. Return 1 means a failure,
// also with *out null.
int grow_the_comb(grow_ctx *C, int mark, int s1, int t1, int s2, int t2, lpcut_in **out, double *viol)
{
    int rc = 0;
    int size = 2;
    double val = 0.0;
    lpcut_in seed;
    lpcut_in *tight = nullptr;

    *out = nullptr;
    *viol = 0.0;
    if (C->n < 6) return 0;
    // These nodes get the call's fresh mark, which is also passed as frozen, so they never move.
    // Nodes from earlier calls keep older marks and may move.
    C->gc->nodes[s1].mark = C->gc->nodes[t1].mark = C->gc->nodes[s2].mark = C->gc->nodes[t2].mark = mark;
    C->work[0] = s1;
    C->work[1] = s2;
    // Every move counts a and c down, so with a = 1, b = 0 and c = 1 a worsening move can only be
    // the first move.
    if (KScombs_greedy_cut(C->gc, &size, C->work, mark, 1, 0, 1, nullptr, &val)) {
        fprintf(stderr, "KScombs_greedy_cut failed\n");
        return 1;
    }
    // The set must stay small. Example: n = 20 allows at most 5 nodes, so a grown set of 6 yields
    // no cut.
    if (size > C->n / 4 || size < 3) return 0;
    KStsp_clear_lpcut_in(&seed);
    if (KStsp_create_lpcliques(&seed, 4)) {
        fprintf(stderr, "out of memory in build_star\n");
        return 1;
    }
    {
        const int all[4] = {s1, t1, s2, t2};
        const int one[2] = {s1, t1};
        const int two[2] = {s2, t2};
        // Clique 0 is the grown set, clique 1 is all four ends, and cliques 2 and 3 are the two
        // pairs. Each is expanded to input nodes through exp, using scratch.
        if (KStsp_shrunk_set_to_lpclique(size, C->work, C->scratch, C->exp, &seed.cliques[0]) ||
            KStsp_shrunk_set_to_lpclique(4, all, C->scratch, C->exp, &seed.cliques[1]) ||
            KStsp_shrunk_set_to_lpclique(2, one, C->scratch, C->exp, &seed.cliques[2]) ||
            KStsp_shrunk_set_to_lpclique(2, two, C->scratch, C->exp, &seed.cliques[3])) {
            fprintf(stderr, "KStsp_shrunk_set_to_lpclique failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    seed.rhs = 10;
    seed.sense = 'G';
    if (KStsp_construct_skeleton(&seed, C->ncount)) {
        fprintf(stderr, "KStsp_construct_skeleton failed\n");
        rc = 1;
        goto CLEANUP;
    }
    tight = KSutil_alloc_array_nonzero<lpcut_in>(1);
    if (tight == nullptr) {
        fprintf(stderr, "out of memory in grow_the_comb\n");
        rc = 1;
        goto CLEANUP;
    }
    KStsp_clear_lpcut_in(tight);
    // On failure tight is freed here, so *out stays null.
    if (KStsp_tighten_lpcut_in(C->g, &seed, C->x, tight, C->stats, nullptr)) {
        fprintf(stderr, "KStsp_tighten_lpcut_in failed\n");
        KStsp_release_lpcut_in(tight);
        KSutil_free_bytes(tight);
        tight = nullptr;
        rc = 1;
        goto CLEANUP;
    }
    *out = tight;
    *viol = -KStsp_cut_slack_at_x(C->g, tight, C->x);

// seed is released on every path. tight, once stored in *out, belongs to the caller.
CLEANUP:
    KStsp_release_lpcut_in(&seed);
    return rc;
}

}  // namespace

int KScombs_block_combs(lpcut_in **cuts, int *cutcount, int ncount, int ecount, const int *elist, const double *x,
                        tighten_info *stats)
{
    int rc = 0;
    double *sx = nullptr;
    lpgraph g;
    shrink_expansion exp;
    int sn = 0, sm = 0, *shelist = nullptr;
    double *shx = nullptr;
    int nblocks = 0, ncut = 0, *blockcnts = nullptr, **blocks = nullptr, *cutnodes = nullptr;
    greedy_cut_graph gc;
    // Null arrays let cleanup call graph_free before buildgraph has run.
    grown_graph mg = {nullptr, nullptr, nullptr};
    int *work = nullptr, *scratch = nullptr, *inblock = nullptr;
    ptr_pool items;
    intptr *pairs = nullptr;
    // Build leaves every mark at 0, so ++mark gives each grow_the_comb call a value no node holds
    // yet.
    int mark = 0;

    *cutcount = 0;
    KStsp_clear_lpgraph(&g);
    KScut_SRK_expand_init(&exp);
    KScombs_GC_clear_graph(&gc);
    KSutil_ptr_pool_setup(&items);
    if (KScombs_shrunk_support(ncount, ecount, elist, x, &sx, &g, &sn, &sm, &shelist, &shx, &exp)) {
        rc = 1;
        goto CLEANUP;
    }
    // An empty shrunk support ends with return 0 and no cuts.
    if (sn < 1 || sm < 1) goto CLEANUP;
    if (KScombs_find_blocks(sn, sm, shelist, shx, &nblocks, &blockcnts, &blocks, &ncut, &cutnodes)) {
        fprintf(stderr, "KScombs_find_blocks failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KScombs_GC_build_graph(&gc, sn, sm, shelist, shx)) {
        fprintf(stderr, "KScombs_GC_build_graph failed\n");
        rc = 1;
        goto CLEANUP;
    }
    work = KSutil_alloc_array_nonzero<int>(sn);
    // Sized by input nodes, since cliques are expanded from shrunk nodes to input nodes.
    scratch = KSutil_alloc_array_nonzero<int>(ncount);
    inblock = KSutil_alloc_array_nonzero<int>(sn);
    if (work == nullptr || scratch == nullptr || inblock == nullptr) {
        fprintf(stderr, "out of memory in KScombs_block_combs\n");
        rc = 1;
        goto CLEANUP;
    }
    if (buildgraph(&mg, sn, sm, shelist, shx)) {
        fprintf(stderr, "buildgraph failed\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < sn; i++) inblock[i] = 0;
    {
        grow_ctx C = {work, &g, stats, sx, &gc, &exp, scratch, sn, ncount};
        for (int b = 0; b < nblocks; b++) {
            for (int k = 0; k < blockcnts[b]; k++) inblock[blocks[b][k]] = 1;
            int c = 0;
            for (int k = 0; k < blockcnts[b]; k++) {
                const int v = blocks[b][k];
                for (int a = 0; a < mg.deg[v]; a++) {
                    const grown_adj *e = &mg.adj[v][a];
                    // Edges inside the block are skipped, and so are edges with x below 0.999.
                    if (inblock[e->to] || e->x < kOneEdge) continue;
                    if (cut_list_push(&items, &pairs, e->to) || cut_list_push(&items, &pairs, v)) {
                        rc = 1;
                        goto CLEANUP;
                    }
                    c++;
                }
            }
            // The pairs are combined once, after the block's last node: the same cuts as
            // combining after every node, without the repeats.
            for (intptr *p = pairs; p != nullptr; p = p->next->next) {
                const int s1 = p->value, t1 = p->next->value;
                // When the block has 10 or more pairs, q stops after one step, so each pair is
                // tried only with the pair right after it. Example: with c = 10 there are 9 trials
                // instead of 45.
                for (intptr *q = p->next->next; q != nullptr; q = (c >= 10 ? nullptr : q->next->next)) {
                    const int s2 = q->value, t2 = q->next->value;
                    // Pairs sharing a node are skipped, because the comb needs four distinct ends.
                    if (s1 == s2 || s1 == t2 || t1 == s2 || t1 == t2) continue;
                    lpcut_in *cut = nullptr;
                    double v = 0.0;
                    if (grow_the_comb(&C, ++mark, s1, t1, s2, t2, &cut, &v)) {
                        fprintf(stderr, "grow_the_comb failed\n");
                        // The failure is only reported. The loop moves on, and rc stays 0.
                        continue;
                    }
                    if (cut == nullptr) continue;
                    // The kept cut is pushed onto the front of *cuts, and the caller takes
                    // ownership.
                    if (v > kKeepViolation) {
                        cut->next = *cuts;
                        *cuts = cut;
                        (*cutcount)++;
                    } else {
                        KStsp_release_lpcut_in(cut);
                        KSutil_free_bytes(cut);
                    }
                }
            }
            for (int k = 0; k < blockcnts[b]; k++) inblock[blocks[b][k]] = 0;
            // The pair list is emptied per block, so pairs from different blocks are never
            // combined.
            cut_list_free(&items, &pairs);
        }
    }

CLEANUP:
    cut_list_free(&items, &pairs);
    cut_list_pool_drop(&items);
    KSutil_free_if(sx);
    KSutil_free_if(shelist);
    KSutil_free_if(shx);
    KScut_SRK_expand_free(&exp);
    KStsp_release_lpgraph(&g);
    for (int b = 0; b < nblocks; b++) KSutil_free_if(blocks[b]);
    KSutil_free_if(blocks);
    KSutil_free_if(blockcnts);
    KSutil_free_if(cutnodes);
    KScombs_GC_release_graph(&gc);
    graph_free(&mg);
    KSutil_free_if(work);
    KSutil_free_if(scratch);
    KSutil_free_if(inblock);
    return rc;
}

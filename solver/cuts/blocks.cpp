/*
 * Finds the blocks and cut nodes of the graph formed by the edges whose x lies strictly between
 * kLow and kHigh, using one iterative depth-first search with low points. build_graph turns the
 * edge list into per-node adjacency slices. findblocks walks each component with an explicit frame
 * stack and pushes edges onto an edge stack. It calls close_block whenever a child's low point
 * does not reach above its parent. close_block pops that block's edges, records the parent as a
 * cut record and gathers the block's nodes into a pooled list. KScombs_find_blocks then copies the
 * lists into caller arrays and gives every list item back to the pools before they are dropped.
 */
#include "solver/cuts/blocks.h"
#include "solver/cuts/support_adjacency.h"

#include <cstddef>
#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/cuts/cut_lists.h"
#include "solver/cuts/edge_check.h"
#include "solver/tours/intptr_pool.h"

namespace {

// Edges whose x is at or below kLow or at or above kHigh stay out of the graph; see in_graph.
const double kLow = 1e-10;
const double kHigh = 0.9999999999;

// num, low and blockmark start at 0 for every node. A nonzero num marks a visited node, and
// blockmark 0 never equals a real block number because blockcount is bumped before its first use.
struct blocks_graph {
    int ncount;                /* nodes */
    int *adjspace;             /* all neighbour slices */
    int *start;                /* first slot of each node's slice */
    int *degree;               /* neighbours of each node */
    int *num;                  /* depth-first number, 0 while unvisited */
    int *low;                  /* low point */
    int *blockmark;            /* number of the last block the node was put in */
};

// One open call of the depth-first search.
struct blocks_frame {
    int v;                     /* the node */
    int parent;                /* its tree parent, -1 at a root */
    int next;                  /* next adjacency slot to look at */
    int child;                 /* the neighbour just returned from, -1 when none */
};

struct blocks_work {
    blocks_graph g;            /* the graph */
    // Sized to 2 * nedges ints. Each edge is pushed at most once: a tree edge when its far end is
    // new, a back edge only from its later-numbered end. So the stack never holds more than nedges
    // entries.
    int *stack;                /* edge stack, two ints per entry */
    int stacktop;              /* entries on the edge stack */
    // One frame per node on the current depth-first path, so ncount frames suffice.
    blocks_frame *frames;      /* the recursion */
    int counter;               /* last depth-first number */
    int blockcount;            /* last block number */
    intptr *cutlist;           /* one record per closed block, newest first */
    int ncut;                  /* records on cutlist */
    intptrptr *blocklist;      /* the blocks, newest first */
    int nblocks;               /* blocks on blocklist */
    bool want_blocks;          /* blocks asked for */
    bool want_cuts;            /* cut nodes asked for */
    ptr_pool intptrs;          /* "intptrs" */
    ptr_pool intptrptrs;       /* "intptrptrs" */
};

void graph_free(blocks_graph *g)
{
    KSutil_free_if(g->adjspace);
    KSutil_free_if(g->start);
    KSutil_free_if(g->degree);
    KSutil_free_if(g->num);
    KSutil_free_if(g->low);
    KSutil_free_if(g->blockmark);
    g->adjspace = g->start = g->degree = g->num = g->low = g->blockmark = nullptr;
}

// A null x keeps every edge; otherwise only strictly fractional values pass.
bool in_graph(const double *x, int e) { return x == nullptr || (x[e] > kLow && x[e] < kHigh); }

// KScut_support_adjacency fills start, degree and adjspace, with in_graph as the edge filter.
// slots counts adjacency entries, two per kept edge, so halving it gives nedges. On any failure
// everything allocated so far is freed and 1 is returned.
int build_graph(blocks_graph *g, int ncount, int ecount, const int *elist, const double *x, int *nedges)
{
    long long slots = 0;
    g->ncount = ncount;
    g->start = KSutil_alloc_array_nonzero<int>(ncount);
    g->degree = KSutil_alloc_array_nonzero<int>(ncount);
    g->num = KSutil_alloc_array_nonzero<int>(ncount);
    g->low = KSutil_alloc_array_nonzero<int>(ncount);
    g->blockmark = KSutil_alloc_array_nonzero<int>(ncount);
    if (g->start == nullptr || g->degree == nullptr || g->num == nullptr || g->low == nullptr ||
        g->blockmark == nullptr)
        goto OOM;
    for (int i = 0; i < ncount; i++) g->degree[i] = g->num[i] = g->low[i] = g->blockmark[i] = 0;
    if (KScut_support_adjacency(ncount, ecount, elist, [x](int e) { return in_graph(x, e); }, g->start, g->degree,
                                &g->adjspace, &slots))
        goto OOM;
    *nedges = static_cast<int>(slots / 2);
    return 0;

OOM:
    fprintf(stderr, "out of memory in build_graph\n");
    graph_free(g);
    return 1;
}

// Adds node v to the block unless it is there already.
int blocks_add_once(blocks_work *W, intptr **block, int v)
{
    // blockmark equal to blockcount means v already went into this block, as happens when v ends
    // several popped edges.
    if (W->g.blockmark[v] == W->blockcount) return 0;
    W->g.blockmark[v] = W->blockcount;
    return cut_list_push(&W->intptrs, block, v);
}

// A block closes at v, the tree edge to w being the last to pop.
int close_block(blocks_work *W, int v, int w)
{
    blocks_graph *g = &W->g;
    // Every closing records v, so a node separating several blocks appears once per block, and a
    // depth-first root appears once per child.
    if (W->want_cuts) {
        if (cut_list_push(&W->intptrs, &W->cutlist, v)) return 1;
        W->ncut++;
    }
    if (!W->want_blocks) {
        // Without blocks the edges are only discarded: every entry whose first end was numbered at
        // or after w lies in w's subtree, hence in this block.
        while (W->stacktop > 0) {
            int a = W->stack[2 * (W->stacktop - 1)];
            if (g->num[a] < g->num[w]) break;
            W->stacktop--;
        }
        // The last pop removes the tree edge (v, w), which sits just below the subtree's edges.
        W->stacktop--;
        return 0;
    }
    W->blockcount++;
    // Takes a block record from the pool's free list, growing the pool when the list is empty.
    intptrptr *b = static_cast<intptrptr *>(W->intptrptrs.freelist);
    if (b == nullptr) {
        if (KSpool_grow(&W->intptrptrs, 1, &intptrptr::next)) {
            fprintf(stderr, "ptr list add failed\n");
            return 1;
        }
        b = static_cast<intptrptr *>(W->intptrptrs.freelist);
    }
    W->intptrptrs.freelist = b->next;
    b->this_ = nullptr;
    b->next = W->blocklist;
    W->blocklist = b;
    W->nblocks++;
    while (W->stacktop > 0) {
        int a = W->stack[2 * (W->stacktop - 1)];
        if (g->num[a] < g->num[w]) break;
        int c = W->stack[2 * (W->stacktop - 1) + 1];
        if (blocks_add_once(W, &b->this_, a) || blocks_add_once(W, &b->this_, c)) return 1;
        W->stacktop--;
    }
    // The tree edge (v, w) itself.
    W->stacktop--;
    if (blocks_add_once(W, &b->this_, v) || blocks_add_once(W, &b->this_, w)) return 1;
    return 0;
}

// The caller keeps stacktop within the 2 * nedges capacity; each edge comes here at most once.
void push_edge(blocks_work *W, int v, int w)
{
    W->stack[2 * W->stacktop] = v;
    W->stack[2 * W->stacktop + 1] = w;
    W->stacktop++;
}

// Depth first from root in the recursive order, with an explicit stack of calls.
int findblocks(blocks_work *W, int root)
{
    // Example, the path 0-1-2 from root 0: nums are 1, 2, 3. Node 2 returns with low 3 >= num[1] =
    // 2, so block {1, 2} closes at 1. Node 1 returns with low 2 >= num[0] = 1, so block {0, 1}
    // closes at 0.
    blocks_graph *g = &W->g;
    int top = 0;
    blocks_frame *f = &W->frames[top++];
    f->v = root;
    f->parent = -1;
    f->next = 0;
    f->child = -1;
    // counter runs on across components, so every node gets a distinct number.
    g->num[root] = g->low[root] = ++W->counter;
    while (top > 0) {
        f = &W->frames[top - 1];
        const int v = f->v;
        // A child just finished: fold its low point into v's, then test whether v separates it.
        if (f->child != -1) {
            const int w = f->child;
            f->child = -1;
            if (g->low[w] < g->low[v]) g->low[v] = g->low[w];
            // low[w] >= num[v] means no edge from w's subtree reaches above v, so that subtree
            // plus v is a block. At a root this holds for every child.
            if (g->low[w] >= g->num[v] && close_block(W, v, w)) return 1;
        }
        // All of v's slots are seen: pop its frame and hand v to the parent frame as the returning
        // child.
        if (f->next == g->degree[v]) {
            top--;
            if (top > 0) W->frames[top - 1].child = v;
            continue;
        }
        const int w = g->adjspace[g->start[v] + f->next++];
        if (g->num[w] == 0) {
            push_edge(W, v, w);
            blocks_frame *nf = &W->frames[top++];
            nf->v = w;
            nf->parent = v;
            nf->next = 0;
            nf->child = -1;
            g->num[w] = g->low[w] = ++W->counter;
        } else if (g->num[w] < g->num[v] && w != f->parent) {
            push_edge(W, v, w);
            if (g->num[w] < g->low[v]) g->low[v] = g->num[w];
        }
    }
    return 0;
}

void blocks_pools_release(blocks_work *W)
{
    int total = 0, nfree = 0;
    cut_list_pool_drop(&W->intptrs);
    int n = KSpool_count_outstanding(&W->intptrptrs, &intptrptr::next, &intptrptr::poolmark, &total, &nfree);
    if (n != 0) fprintf(stderr, "WARNING: %d outstanding intptrptrs\n", n);
    KSutil_ptr_pool_drop(&W->intptrptrs);
}

}  // namespace

int KScombs_find_blocks(int ncount, int ecount, const int *elist, const double *x, int *nblocks, int **blockcnts,
                        int ***blocks, int *ncutnodes, int **cutnodes)
{
    int rc = 0;
    int nedges = 0;
    blocks_work W;

    // Outputs are cleared before any check, so every early return leaves them empty.
    if (nblocks != nullptr) *nblocks = 0;
    if (blockcnts != nullptr) *blockcnts = nullptr;
    if (blocks != nullptr) *blocks = nullptr;
    if (ncutnodes != nullptr) *ncutnodes = 0;
    if (cutnodes != nullptr) *cutnodes = nullptr;
    if (blocks != nullptr && (nblocks == nullptr || blockcnts == nullptr)) {
        fprintf(stderr, "must use nblocks and blockcnts if using blocks\n");
        return 1;
    }
    if (cutnodes != nullptr && ncutnodes == nullptr) {
        fprintf(stderr, "must use ncutnodes if using cutnodes\n");
        return 1;
    }
    if (KScut_check_input("KScombs_find_blocks", ncount, ecount, elist)) return 1;

    W.g = {0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    W.stack = nullptr;
    W.stacktop = 0;
    W.frames = nullptr;
    W.counter = 0;
    W.blockcount = 0;
    W.cutlist = nullptr;
    W.ncut = 0;
    W.blocklist = nullptr;
    W.nblocks = 0;
    W.want_blocks = blocks != nullptr;
    W.want_cuts = cutnodes != nullptr;
    KSutil_ptr_pool_setup(&W.intptrs);
    KSutil_ptr_pool_setup(&W.intptrptrs);

    if (build_graph(&W.g, ncount, ecount, elist, x, &nedges)) {
        fprintf(stderr, "build_graph failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // With no edge there is no block; the result is 0 with empty outputs.
    if (nedges == 0) goto CLEANUP;
    W.stack = KSutil_alloc_array_nonzero<int>(2LL * nedges);
    W.frames = KSutil_alloc_array_nonzero<blocks_frame>(ncount);
    if (W.stack == nullptr || W.frames == nullptr) goto OOM;
    // Isolated nodes get a number here but close no block.
    for (int i = 0; i < ncount; i++) {
        if (W.g.num[i] != 0) continue;
        if (findblocks(&W, i)) {
            fprintf(stderr, "findblocks failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    // The newest record is the last root's final closing and is skipped. In the path example the
    // records are 0 then 1, newest first, so the output is just [1].
    if (W.want_cuts && W.ncut > 1) {
        // Every record but the newest.
        *cutnodes = KSutil_alloc_array_nonzero<int>(W.ncut - 1);
        if (*cutnodes == nullptr) goto OOM;
        int k = 0;
        for (intptr *p = W.cutlist->next; p != nullptr; p = p->next) (*cutnodes)[k++] = p->value;
        *ncutnodes = k;
    }
    if (W.want_blocks) {
        *blockcnts = KSutil_alloc_array_nonzero<int>(W.nblocks);
        *blocks = KSutil_alloc_array_nonzero<int *>(W.nblocks);
        if (*blockcnts == nullptr || *blocks == nullptr) goto OOM;
        // Entries are nulled first so the failure path can free exactly those already filled.
        for (int i = 0; i < W.nblocks; i++) (*blocks)[i] = nullptr;
        *nblocks = W.nblocks;
        int k = 0;
        for (intptrptr *b = W.blocklist; b != nullptr; b = b->next, k++) {
            int size = 0;
            for (intptr *p = b->this_; p != nullptr; p = p->next) size++;
            (*blocks)[k] = KSutil_alloc_array_nonzero<int>(size);
            if ((*blocks)[k] == nullptr) goto OOM;
            (*blockcnts)[k] = size;
            size = 0;
            for (intptr *p = b->this_; p != nullptr; p = p->next) (*blocks)[k][size++] = p->value;
        }
    }
    goto CLEANUP;

OOM:
    fprintf(stderr, "out of memory in KScombs_find_blocks\n");
    rc = 1;
CLEANUP:
    // On failure all caller arrays are freed and their counts zeroed.
    if (rc) {
        if (cutnodes != nullptr) {
            KSutil_free_if(*cutnodes);
            *cutnodes = nullptr;
            *ncutnodes = 0;
        }
        if (blocks != nullptr) {
            if (*blocks != nullptr)
                for (int i = 0; i < W.nblocks; i++) KSutil_free_if((*blocks)[i]);
            KSutil_free_if(*blocks);
            KSutil_free_if(*blockcnts);
            *blocks = nullptr;
            *blockcnts = nullptr;
            *nblocks = 0;
        }
    }
    // Every list item goes back to its pool before blocks_pools_release counts the items still
    // out.
    cut_list_free(&W.intptrs, &W.cutlist);
    while (W.blocklist != nullptr) {
        intptrptr *b = W.blocklist;
        W.blocklist = b->next;
        cut_list_free(&W.intptrs, &b->this_);
        b->next = static_cast<intptrptr *>(W.intptrptrs.freelist);
        W.intptrptrs.freelist = b;
    }
    KSutil_free_if(W.stack);
    KSutil_free_if(W.frames);
    graph_free(&W.g);
    blocks_pools_release(&W);
    return rc;
}

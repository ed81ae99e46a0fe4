// Set-up and release of the fractional 2-matching graph and its four record pools.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/cuts/cut_lists.h"
#include "solver/cuts/fmatch.h"

namespace fmatch {

namespace {

// Prints a warning only when some records are still out; total is the pool's overall count as
// reported by the caller's count routine.
void report(const char *what, int outstanding, int total)
{
    if (outstanding > 0) fprintf(stderr, "WARNING: Outstanding %s %d (total %d)\n", what, outstanding, total);
}

}  // namespace

// Each wrapper hands its pool the record type's next member, so one pair of pool routines serves
// all four record types.
fmatch_node *node_take(fmatch_graph *G) { return cut_pool_take(&G->node_pool, &fmatch_node::next); }
fmatch_edge *edge_take(fmatch_graph *G) { return cut_pool_take(&G->edge_pool, &fmatch_edge::next); }
edgeptr *edgeptr_take(fmatch_graph *G) { return cut_pool_take(&G->edgeptr_pool, &edgeptr::next); }
shortedge *shortedge_take(fmatch_graph *G) { return cut_pool_take(&G->shortedge_pool, &shortedge::next); }
void node_give(fmatch_graph *G, fmatch_node *n) { cut_pool_give(&G->node_pool, n, &fmatch_node::next); }
void edge_give(fmatch_graph *G, fmatch_edge *e) { cut_pool_give(&G->edge_pool, e, &fmatch_edge::next); }
void edgeptr_give(fmatch_graph *G, edgeptr *c) { cut_pool_give(&G->edgeptr_pool, c, &edgeptr::next); }
void shortedge_give(fmatch_graph *G, shortedge *s) { cut_pool_give(&G->shortedge_pool, s, &shortedge::next); }

// Nulls every array and list so that fmatch_free_graph, which tests each array for null, also
// works on a graph that buildgraph never filled or filled only partly. Labels start at 1 and 2
// because label 0 marks an unvisited node elsewhere.
void fmatch_graph_init(fmatch_graph *G)
{
    G->nnodes = 0;
    G->node_list = nullptr;
    G->edge_list = nullptr;
    G->node_array = nullptr;
    G->even_label = 1;
    G->odd_label = 2;
    G->frames = nullptr;
    G->frames2 = nullptr;
    G->order = nullptr;
    KSutil_ptr_pool_setup(&G->node_pool);
    KSutil_ptr_pool_setup(&G->edge_pool);
    KSutil_ptr_pool_setup(&G->edgeptr_pool);
    KSutil_ptr_pool_setup(&G->shortedge_pool);
}

// Takes one edge and two adjacency cells; if a later take fails, the records already taken go back
// to their pools and null is returned. Both cells point to the same edge, and each is pushed onto
// the front of its end's list. len2 is stored as given, with no check for an existing p-q edge.
// The new edge starts with zero dual, x2 0 and not basic.
fmatch_edge *fmatch_add_edge(fmatch_graph *G, fmatch_node *p, fmatch_node *q, int len2)
{
    fmatch_edge *e = edge_take(G);
    if (e == nullptr) return nullptr;
    edgeptr *cp = edgeptr_take(G);
    if (cp == nullptr) {
        edge_give(G, e);
        return nullptr;
    }
    edgeptr *cq = edgeptr_take(G);
    if (cq == nullptr) {
        edgeptr_give(G, cp);
        edge_give(G, e);
        return nullptr;
    }
    e->end0 = p;
    e->end1 = q;
    e->len2 = len2;
    e->z = 0;
    e->x2 = 0;
    e->basic = 0;
    e->circuit_next = nullptr;
    e->next = G->edge_list;
    G->edge_list = e;
    cp->this_edge = e;
    cp->other = q;
    cp->next = p->adj;
    p->adj = cp;
    cq->this_edge = e;
    cq->other = p;
    cq->next = q->adj;
    q->adj = cq;
    return e;
}

// Every failure returns 1 without freeing anything, so the caller must still call
// fmatch_free_graph; nodes and edges built before the failure stay in the graph.
int buildgraph(fmatch_graph *G, int ncount, int ecount, const int *elist, const int *elen)
{
    if (ncount < 1) {
        fprintf(stderr, "No nodes in buildgraph\n");
        return 1;
    }
    if (ecount < 0) {
        fprintf(stderr, "Negative edge count %d in buildgraph\n", ecount);
        return 1;
    }
    // frames, frames2 and order get one slot per node, which bounds the depth of the stack walks
    // and the length of the post-order.
    G->node_array = static_cast<fmatch_node **>(KSutil_alloc_bytes(ncount * sizeof(fmatch_node *)));
    G->frames = static_cast<walk_frame *>(KSutil_alloc_bytes(ncount * sizeof(walk_frame)));
    G->frames2 = static_cast<walk_frame *>(KSutil_alloc_bytes(ncount * sizeof(walk_frame)));
    G->order = static_cast<fmatch_node **>(KSutil_alloc_bytes(ncount * sizeof(fmatch_node *)));
    if (G->node_array == nullptr || G->frames == nullptr || G->frames2 == nullptr || G->order == nullptr) goto OOM;
    for (int i = 0; i < ncount; i++) {
        fmatch_node *n = node_take(G);
        if (n == nullptr) goto OOM;
        n->name = i;
        n->adj = nullptr;
        n->tnext = nullptr;
        n->parent_edge = nullptr;
        n->y = 0;
        n->label = 0;
        n->sort_key = 0;
        n->sort_next = nullptr;
        n->sort_prev = nullptr;
        n->mark = 0;
        n->degree = 0;
        // Prepending reverses the list: node_list starts at node ncount-1, while node_array[i] is
        // node i.
        n->next = G->node_list;
        G->node_list = n;
        G->node_array[i] = n;
        // Updated on every step, so after a failed take nnodes counts only the nodes that were
        // made.
        G->nnodes = i + 1;
    }
    for (int i = 0; i < ecount; i++) {
        const int a = elist[2 * i];
        const int b = elist[2 * i + 1];
        if (a < 0 || a >= ncount || b < 0 || b >= ncount) {
            fprintf(stderr, "Edge %d (%d-%d) has an end outside 0 to %d\n", i, a, b, ncount - 1);
            return 1;
        }
        if (a == b) {
            fprintf(stderr, "Edge %d is a loop at node %d\n", i, a);
            return 1;
        }
        // Doubled and combined with duals, a longer edge would leave the int range.
        if (elen[i] < 0 || elen[i] > KS_FMATCH_MAXLEN) {
            fprintf(stderr, "Edge %d (%d-%d) has length %d, outside 0 to %d\n", i, a, b, elen[i], KS_FMATCH_MAXLEN);
            return 1;
        }
        // Stores the doubled length: elen 7 gives len2 14, and that edge is tight exactly when the
        // duals of its two ends sum to 14.
        if (fmatch_add_edge(G, G->node_array[a], G->node_array[b], 2 * elen[i]) == nullptr) goto OOM;
    }
    return 0;

OOM:
    fprintf(stderr, "out of memory in buildgraph\n");
    return 1;
}

// Clears duals, degrees and matching values but keeps the edges, their basic flags and the nodes'
// mark and tnext fields; find_basis resets basic and mark itself.
void fmatch_init_matching(fmatch_graph *G)
{
    for (fmatch_node *n = G->node_list; n != nullptr; n = n->next) {
        n->y = 0;
        n->degree = 0;
        n->parent_edge = nullptr;
        n->label = 0;
    }
    for (fmatch_edge *e = G->edge_list; e != nullptr; e = e->next) {
        e->z = 0;
        e->x2 = 0;
        e->circuit_next = nullptr;
    }
    G->even_label = 1;
    G->odd_label = 2;
}

// Each cell sits in exactly one node's adjacency list, so walking every node's list returns every
// cell once. Records go back to the pools rather than being released, so the pools can be reused
// until fmatch_free_pools drops them.
void fmatch_free_graph(fmatch_graph *G)
{
    fmatch_node *n = G->node_list;
    while (n != nullptr) {
        fmatch_node *next = n->next;
        edgeptr *c = n->adj;
        while (c != nullptr) {
            edgeptr *cnext = c->next;
            edgeptr_give(G, c);
            c = cnext;
        }
        node_give(G, n);
        n = next;
    }
    fmatch_edge *e = G->edge_list;
    while (e != nullptr) {
        fmatch_edge *next = e->next;
        edge_give(G, e);
        e = next;
    }
    if (G->node_array != nullptr) KSutil_free_bytes(G->node_array);
    if (G->frames != nullptr) KSutil_free_bytes(G->frames);
    if (G->frames2 != nullptr) KSutil_free_bytes(G->frames2);
    if (G->order != nullptr) KSutil_free_bytes(G->order);
    G->node_array = nullptr;
    G->frames = nullptr;
    G->frames2 = nullptr;
    G->order = nullptr;
    G->node_list = nullptr;
    G->edge_list = nullptr;
    G->nnodes = 0;
}

// Call this only after fmatch_free_graph: any node, edge or cell still linked into a graph is
// counted as outstanding and reported.
void fmatch_free_pools(fmatch_graph *G)
{
    int total = 0, nfree = 0;
    int out = KSpool_count_outstanding(&G->node_pool, &fmatch_node::next, &fmatch_node::name, &total, &nfree);
    report("nodes", out, total);
    KSutil_ptr_pool_drop(&G->node_pool);

    out = KSpool_count_outstanding(&G->edge_pool, &fmatch_edge::next, &fmatch_edge::len2, &total, &nfree);
    report("edges", out, total);
    KSutil_ptr_pool_drop(&G->edge_pool);

    // Cells and candidates have the pools' three-word layout, whose leak count marks the first word.
    out = ptr_pool_count_outstanding_12(&G->edgeptr_pool, &total, &nfree);
    report("edgeptrs", out, total);
    KSutil_ptr_pool_drop(&G->edgeptr_pool);

    out = ptr_pool_count_outstanding_12(&G->shortedge_pool, &total, &nfree);
    report("shortedges", out, total);
    KSutil_ptr_pool_drop(&G->shortedge_pool);
}

}  // namespace fmatch

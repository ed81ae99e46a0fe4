/*
 * Separates blossom inequalities, combs whose teeth are single edges, from an LP point x, using
 * two component heuristics and an exact search. All three build a blossom_graph of pooled nodes,
 * edges and adjacency items. The heuristics label components of the edges inside a value window
 * with grab_component and pass each one to a routine that picks a handle and teeth. The exact
 * search splits every fractional edge into two halves, gives each node a parity, builds a
 * Gomory-Hu tree over the odd nodes and reads a candidate handle off each light odd cut of that
 * tree. Every candidate goes through work_blossom, which resolves shared tooth ends and adds a cut
 * with add_blossom; blossom_graph_free gives everything back before blossom_pools_release counts
 * what is still out.
 */
#include "solver/cuts/blossom.h"

#include <cstddef>
#include <cstdio>
#include <initializer_list>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/sort.h"
#include "solver/cuts/cut_lists.h"
#include "solver/cuts/edge_check.h"
#include "solver/cuts/gomory_hu.h"
#include "solver/tours/intptr_pool.h"

namespace {

// These thresholds decide when a value counts as 0 or 1. kGhHigh is both the lowest tooth value
// and the component edge bound of the Groetschel-Holland heuristic. kGhSlack is the margin a
// violation must exceed, and kTreeCutLimit is the largest tree cut value searched.
const double kZeroEps = 1e-6;
const double kOneEps = 0.999999;
const double kGhHigh = 0.7;
const double kGhSlack = 0.01;
const double kTreeCutLimit = 0.99;

struct blossom_edge;
struct blossom_node;

struct blossom_edgeptr {
    blossom_edge *this_;       /* the edge */
    blossom_edgeptr *next;     /* next item of the list; free-list link while free */
    int poolmark;              /* written only by the leak count while free */
};

struct blossom_nodeptr {
    blossom_node *this_;       /* the node */
    blossom_nodeptr *next;     /* next item of the list; free-list link while free */
    int poolmark;              /* written only by the leak count while free */
};

struct blossom_node {
    blossom_edgeptr *adj;      /* adjacency list, newest first */
    int mark;                  /* last mark given; leak mark while a split node is free */
    blossom_node *next;        /* next in the node list; free-list link while free */
    blossom_node *prev;        /* previous in the node list */
    blossom_node *splitend;    /* for a split node: the end at which its edge was split */
    blossom_edge *splitedge;   /* for a split node: the edge it subdivides */
    int label;                 /* component label (heuristics) or parity (exact search) */
    int index;                 /* position in the arrays handed to the cut tree */
    int number;                /* the node's own number; -1 for a split node */
};

struct blossom_edge {
    blossom_node *ends[2];     /* the two end nodes */
    blossom_node *splitnode;   /* node subdividing it, the graph's tag node for an edge at 1 or 0 */
    double x;                  /* LP value */
    int copied;                /* scratch flag; leak mark while free */
    int number;                /* input edge index, -1 for an edge made by splitting */
    blossom_edge *next;        /* link of the new-edge list; free-list link while free */
};

struct blossom_graph {
    int ncount;                /* input nodes */
    blossom_node *nodes;       /* the input nodes */
    int ecount;                /* input edges */
    blossom_edge *edges;       /* the input edges */
    // The node list is circular through head; an empty list has head pointing at itself, which is
    // also every walk's end test.
    blossom_node head;         /* head record of the doubly linked node list */
    // Only its address is used, to tell an edge at 0 or 1 from an unsplit fractional edge (null)
    // and from a split one.
    blossom_node tag;          /* split-node value of an edge that is not to be split */
    blossom_edge *newedges;    /* edges made by splitting, newest first */
    int markcount;             /* last mark handed out */
    ptr_pool edge_pool;        /* "BLOSSOM-edges" */
    ptr_pool edgeptr_pool;     /* "BLOSSOM-edgeptrs" */
    ptr_pool node_pool;        /* "BLOSSOM-nodes" */
    ptr_pool nodeptr_pool;     /* "BLOSSOM-nodeptrs" */
};

// Where new cuts go.
struct blossom_out {
    lpcut_in **cuts;           /* head of the caller's list */
    int *cutcount;             /* cuts added */
};

// Anything that is not ends[0] yields ends[0], so v must be an end of e.
blossom_node *other_end(const blossom_edge *e, const blossom_node *v)
{
    return e->ends[0] == v ? e->ends[1] : e->ends[0];
}

// Marks only grow, so a fresh mark never equals one left on a node by an earlier pass and nothing
// needs clearing.
int new_mark(blossom_graph *G) { return ++G->markcount; }

void init_graph(blossom_graph *G)
{
    G->ncount = G->ecount = 0;
    G->nodes = nullptr;
    G->edges = nullptr;
    G->head.next = G->head.prev = &G->head;
    G->newedges = nullptr;
    G->markcount = 0;
    KSutil_ptr_pool_setup(&G->edge_pool);
    KSutil_ptr_pool_setup(&G->edgeptr_pool);
    KSutil_ptr_pool_setup(&G->node_pool);
    KSutil_ptr_pool_setup(&G->nodeptr_pool);
}

// For each pool, KSpool_count_outstanding reports the items still out, using the named field as
// the leak mark. Every item must be given back before this runs, or a warning is printed.
void blossom_pools_release(blossom_graph *G)
{
    int total = 0, nfree = 0;
    int n = KSpool_count_outstanding(&G->edge_pool, &blossom_edge::next, &blossom_edge::copied, &total, &nfree);
    if (n != 0) fprintf(stderr, "WARNING: %d outstanding BLOSSOM-edges\n", n);
    n = KSpool_count_outstanding(&G->edgeptr_pool, &blossom_edgeptr::next, &blossom_edgeptr::poolmark, &total,
                                 &nfree);
    if (n != 0) fprintf(stderr, "WARNING: %d outstanding BLOSSOM-edgeptrs\n", n);
    n = KSpool_count_outstanding(&G->node_pool, &blossom_node::next, &blossom_node::mark, &total, &nfree);
    if (n != 0) fprintf(stderr, "WARNING: %d outstanding BLOSSOM-nodes\n", n);
    n = KSpool_count_outstanding(&G->nodeptr_pool, &blossom_nodeptr::next, &blossom_nodeptr::poolmark, &total,
                                 &nfree);
    if (n != 0) fprintf(stderr, "WARNING: %d outstanding BLOSSOM-nodeptrs\n", n);
    KSutil_ptr_pool_drop(&G->edge_pool);
    KSutil_ptr_pool_drop(&G->edgeptr_pool);
    KSutil_ptr_pool_drop(&G->node_pool);
    KSutil_ptr_pool_drop(&G->nodeptr_pool);
}

void free_adjacency(blossom_graph *G, blossom_node *v)
{
    while (v->adj != nullptr) {
        blossom_edgeptr *p = v->adj;
        v->adj = p->next;
        cut_pool_give(&G->edgeptr_pool, p, &blossom_edgeptr::next);
    }
}

// Gives back every adjacency item, split node and new edge, and frees the arrays.
void blossom_graph_free(blossom_graph *G)
{
    // Split nodes are the list entries with a negative number; they come from node_pool. Input
    // nodes live in the nodes array and only lose their adjacency.
    blossom_node *v = G->head.next;
    while (v != &G->head) {
        blossom_node *next = v->next;
        if (v->number < 0) {
            free_adjacency(G, v);
            cut_pool_give(&G->node_pool, v, &blossom_node::next);
        }
        v = next;
    }
    G->head.next = G->head.prev = &G->head;
    for (int i = 0; i < G->ncount; i++) free_adjacency(G, &G->nodes[i]);
    while (G->newedges != nullptr) {
        blossom_edge *e = G->newedges;
        G->newedges = e->next;
        cut_pool_give(&G->edge_pool, e, &blossom_edge::next);
    }
    KSutil_free_if(G->nodes);
    KSutil_free_if(G->edges);
    G->nodes = nullptr;
    G->edges = nullptr;
}

// Prepends, so each adjacency list is newest first.
int add_adjacency(blossom_graph *G, blossom_node *v, blossom_edge *e)
{
    blossom_edgeptr *p = cut_pool_take(&G->edgeptr_pool, &blossom_edgeptr::next);
    if (p == nullptr) {
        fprintf(stderr, "ptr list add failed\n");
        return 1;
    }
    p->this_ = e;
    p->next = v->adj;
    v->adj = p;
    return 0;
}

void link_front(blossom_graph *G, blossom_node *v)
{
    v->next = G->head.next;
    v->prev = &G->head;
    G->head.next->prev = v;
    G->head.next = v;
}

void unlink_node(blossom_node *v)
{
    v->prev->next = v->next;
    v->next->prev = v->prev;
}

// On failure the caller still runs blossom_graph_free, which gives back whatever adjacency items
// were already added.
int buildgraph(blossom_graph *G, int ncount, int ecount, const int *elist, const double *x)
{
    G->nodes = KSutil_alloc_array_nonzero<blossom_node>(ncount);
    G->edges = KSutil_alloc_array_nonzero<blossom_edge>(ecount);
    if (G->nodes == nullptr || G->edges == nullptr) {
        fprintf(stderr, "out of memory in buildgraph\n");
        return 1;
    }
    G->ncount = ncount;
    G->ecount = ecount;
    for (int i = 0; i < ncount; i++) {
        blossom_node *v = &G->nodes[i];
        v->adj = nullptr;
        v->mark = 0;
        v->splitend = nullptr;
        v->splitedge = nullptr;
        v->label = 0;
        v->index = 0;
        v->number = i;
        // Number order: each node goes behind the previous one.
        v->next = &G->head;
        v->prev = G->head.prev;
        G->head.prev->next = v;
        G->head.prev = v;
    }
    for (int i = 0; i < ecount; i++) {
        blossom_edge *e = &G->edges[i];
        // elist holds two node numbers per edge.
        e->ends[0] = &G->nodes[elist[2 * i]];
        e->ends[1] = &G->nodes[elist[2 * i + 1]];
        e->splitnode = nullptr;
        e->x = x[i];
        e->copied = 0;
        e->number = i;
        e->next = nullptr;
        if (add_adjacency(G, e->ends[0], e) || add_adjacency(G, e->ends[1], e)) {
            fprintf(stderr, "out of memory in buildgraph\n");
            return 1;
        }
    }
    return 0;
}

int blossom_list_push(blossom_graph *G, blossom_nodeptr **list, blossom_node *v)
{
    blossom_nodeptr *p = cut_pool_take(&G->nodeptr_pool, &blossom_nodeptr::next);
    if (p == nullptr) {
        fprintf(stderr, "ptr list add failed\n");
        return 1;
    }
    p->this_ = v;
    p->next = *list;
    *list = p;
    return 0;
}

void list_free(blossom_graph *G, blossom_nodeptr **list)
{
    while (*list != nullptr) {
        blossom_nodeptr *p = *list;
        *list = p->next;
        cut_pool_give(&G->nodeptr_pool, p, &blossom_nodeptr::next);
    }
}

// Depth first from v over the edges with low < x < high, in the recursive order; stack holds
// one cursor per node.
int grab_component(blossom_graph *G, blossom_node *v, int label, blossom_nodeptr **list, double low, double high,
                   blossom_edgeptr **stack, blossom_node **stacknode)
{
    // A node is labelled when it is pushed, so each node enters the list and the stack once and
    // ncount cursors suffice. stack[top - 1] is the next adjacency item still to try at
    // stacknode[top - 1].
    int top = 0;
    v->label = label;
    if (blossom_list_push(G, list, v)) return 1;
    stacknode[top] = v;
    stack[top++] = v->adj;
    while (top > 0) {
        blossom_edgeptr *p = stack[top - 1];
        if (p == nullptr) {
            top--;
            continue;
        }
        stack[top - 1] = p->next;
        blossom_edge *e = p->this_;
        // The window is open at both ends; the heuristics pass low kZeroEps and high kOneEps or
        // kGhHigh.
        if (!(e->x > low && e->x < high)) continue;
        blossom_node *w = other_end(e, stacknode[top - 1]);
        if (w->label != 0) continue;
        w->label = label;
        if (blossom_list_push(G, list, w)) return 1;
        stacknode[top] = w;
        stack[top++] = w->adj;
    }
    return 0;
}

// Builds k + 1 cliques: the handle, then one two-node clique per tooth. The right side is 3(k + 1)
// - 2 with sense 'G', so k = 3 gives 10. The cut is prepended to *out->cuts and counted. On
// failure it is released and freed, leaving the list untouched.
int add_blossom(blossom_graph *G, int hcount, int *handle, int k, blossom_edge **teeth, blossom_out *out)
{
    lpcut_in *c = KSutil_alloc_array_nonzero<lpcut_in>(1);
    if (c == nullptr) {
        fprintf(stderr, "%s\n", "out of memory in add_blossom");
        return 1;
    }
    KStsp_clear_lpcut_in(c);
    if (KStsp_create_lpcliques(c, k + 1)) {
        fprintf(stderr, "%s\n", "KStsp_creat_lpcliques_failed");
        goto FAILURE;
    }
    if (KStsp_array_to_lpclique(handle, hcount, &c->cliques[0])) {
        fprintf(stderr, "%s\n", "KStsp_array_to_lpclique_failed");
        goto FAILURE;
    }
    for (int i = 0; i < k; i++) {
        int ends[2] = {teeth[i]->ends[0]->number, teeth[i]->ends[1]->number};
        if (KStsp_array_to_lpclique(ends, 2, &c->cliques[i + 1])) {
            fprintf(stderr, "%s\n", "KStsp_array_to_lpclique_failed");
            goto FAILURE;
        }
    }
    c->rhs = 3 * (k + 1) - 2;
    c->sense = 'G';
    c->branch = 0;
    if (KStsp_construct_skeleton(c, G->ncount)) {
        fprintf(stderr, "KStsp_construct_skeleton failed\n");
        goto FAILURE;
    }
    c->next = *out->cuts;
    *out->cuts = c;
    (*out->cutcount)++;
    return 0;

FAILURE:
    KStsp_release_lpcut_in(c);
    KSutil_free_bytes(c);
    return 1;
}

// Normalises the handle against its teeth (shared inner ends leave it, shared outer ends join
// it) and makes the blossom when it keeps at least 3 nodes and an odd number of crossing teeth.
// A pass can make new shared ends (a path of teeth along the handle's border: its inner node
// leaves, both outer ones join, and the two teeth at the inner node cross again, sharing it), so
// the passes repeat until the crossing teeth are disjoint; teeth that share a node make no comb.
int work_blossom(blossom_graph *G, int hcount, blossom_node **handle, int k, blossom_edge **teeth, blossom_out *out)
{
    // Returns 0 without a cut when a tooth does not cross the handle or the passes do not settle;
    // only an allocation or add_blossom failure returns 1.
    int rc = 0;
    int *inside = KSutil_alloc_array_nonzero<int>(k);
    int *outside = KSutil_alloc_array_nonzero<int>(k);
    int *newhandle = KSutil_alloc_array_nonzero<int>(hcount + 2 * k);
    blossom_edge **crossing = KSutil_alloc_array_nonzero<blossom_edge *>(k);
    int h = 0, kept = 0;
    // m marks handle members. mout marks nodes pushed out, which only makes their mark differ from
    // m, so later passes see them as outside.
    const int m = new_mark(G);
    const int mout = new_mark(G);
    if (inside == nullptr || outside == nullptr || newhandle == nullptr || crossing == nullptr) {
        fprintf(stderr, "out of memory in work_blossom\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < hcount; i++) handle[i]->mark = m;
    for (int i = 0; i < k; i++) {
        blossom_node *a = teeth[i]->ends[0], *b = teeth[i]->ends[1];
        // A tooth with both ends, or neither end, in the handle ends the attempt with rc 0.
        if ((a->mark == m) == (b->mark == m)) goto CLEANUP;
        if (b->mark == m) {
            blossom_node *t = a;
            a = b;
            b = t;
        }
        inside[i] = a->number;
        outside[i] = b->number;
    }
    // Crossing teeth are collected again each pass because membership changed. Example: handle
    // {1,2,3,4} with teeth (1,5), (1,6), (2,7). Inner end 1 is shared, so node 1 leaves. On the
    // next pass only (2,7) crosses, no end is shared, and handle {2,3,4} with one tooth passes the
    // final test.
    for (int pass = 0;; pass++) {
        kept = 0;
        for (int i = 0; i < k; i++) {
            blossom_node *a = teeth[i]->ends[0], *b = teeth[i]->ends[1];
            if ((a->mark == m) == (b->mark == m)) continue;
            if (b->mark == m) {
                blossom_node *t = a;
                a = b;
                b = t;
            }
            crossing[kept] = teeth[i];
            inside[kept] = a->number;
            outside[kept] = b->number;
            kept++;
        }
        // Sorting puts equal ends next to each other, so one scan finds every repeat.
        KSutil_sort_ints(inside, kept);
        KSutil_sort_ints(outside, kept);
        bool shared = false;
        for (int i = 0; i + 1 < kept; i++)
            if (inside[i] == inside[i + 1] || outside[i] == outside[i + 1]) shared = true;
        if (!shared) break;
        // Each pass moves a node in or out; more passes than teeth would be a cycle.
        if (pass == k) goto CLEANUP;
        // Shared inner ends leave the handle, shared outer ends join it.
        for (int i = 0; i + 1 < kept; i++)
            if (inside[i] == inside[i + 1]) G->nodes[inside[i]].mark = mout;
        for (int i = 0; i + 1 < kept; i++)
            if (outside[i] == outside[i + 1]) G->nodes[outside[i]].mark = m;
    }
    // The handle: its own nodes still in, and the teeth's ends that joined.
    for (int i = 0; i < hcount; i++)
        if (handle[i]->mark == m) newhandle[h++] = handle[i]->number;
    // Joined outer ends are found through the teeth, since they are not in handle. The scan stops
    // a node that ends two teeth from being listed twice; newhandle never needs more than hcount +
    // 2k slots.
    for (int i = 0; i < k; i++)
        for (blossom_node *v : teeth[i]->ends) {
            if (v->mark != m) continue;
            bool listed = false;
            for (int j = 0; j < h && !listed; j++) listed = newhandle[j] == v->number;
            if (!listed) newhandle[h++] = v->number;
        }
    // A blossom needs at least 3 handle nodes and an odd number of teeth.
    if (h >= 3 && kept % 2 == 1) {
        KSutil_sort_ints(newhandle, h);
        if (add_blossom(G, h, newhandle, kept, crossing, out)) {
            fprintf(stderr, "%s\n", "add_blossom failed");
            rc = 1;
        }
    }

CLEANUP:
    KSutil_free_if(inside);
    KSutil_free_if(outside);
    KSutil_free_if(newhandle);
    KSutil_free_if(crossing);
    return rc;
}

// The nodes of a component list as an array.
blossom_node **list_to_array(blossom_nodeptr *list, int *count)
{
    // count is written only on success; a null return means allocation failed.
    int n = 0;
    for (blossom_nodeptr *p = list; p != nullptr; p = p->next) n++;
    blossom_node **arr = KSutil_alloc_array_nonzero<blossom_node *>(n);
    if (arr == nullptr) return nullptr;
    n = 0;
    for (blossom_nodeptr *p = list; p != nullptr; p = p->next) arr[n++] = p->this_;
    *count = n;
    return arr;
}

// Teeth: the edges at 1 from a component node to another label, each found from its inside end.
int component_blossom(blossom_graph *G, blossom_nodeptr *list, int label, blossom_out *out)
{
    // Runs right after grab_component for this label, so nodes of later components still carry
    // label 0 and count as outside. An edge at 1 leaving the component is met only from its inside
    // end and is counted once. An edge at 1 between two component nodes has one label at both ends
    // and is no tooth.
    int rc = 0;
    int h = 0, k = 0;
    blossom_node **handle = nullptr;
    blossom_edge **teeth = nullptr;
    for (blossom_nodeptr *p = list; p != nullptr; p = p->next) h++;
    // Fewer than 3 nodes here, or an even tooth count below, gives no blossom.
    if (h < 3) return 0;
    for (blossom_nodeptr *p = list; p != nullptr; p = p->next)
        for (blossom_edgeptr *q = p->this_->adj; q != nullptr; q = q->next)
            if (q->this_->x >= kOneEps && other_end(q->this_, p->this_)->label != label) k++;
    if (k % 2 == 0) return 0;
    handle = list_to_array(list, &h);
    teeth = KSutil_alloc_array_nonzero<blossom_edge *>(k);
    if (handle == nullptr || teeth == nullptr) {
        fprintf(stderr, "out of memory in component_blossom\n");
        rc = 1;
        goto CLEANUP;
    }
    // The second pass fills teeth in the same order as the count.
    k = 0;
    for (blossom_nodeptr *p = list; p != nullptr; p = p->next)
        for (blossom_edgeptr *q = p->this_->adj; q != nullptr; q = q->next)
            if (q->this_->x >= kOneEps && other_end(q->this_, p->this_)->label != label) teeth[k++] = q->this_;
    if (work_blossom(G, h, handle, k, teeth, out)) {
        fprintf(stderr, "work_blossom failed\n");
        rc = 1;
    }

CLEANUP:
    KSutil_free_if(handle);
    KSutil_free_if(teeth);
    return rc;
}

// Groetschel-Holland teeth: the heaviest crossing edges at 0.7 or more, one, then two at a time.
int grow_ghteeth(blossom_graph *G, blossom_nodeptr *list, int label, blossom_out *out)
{
    int rc = 0;
    int h = 0, k = 0;
    double S = 0.0;
    blossom_node **handle = nullptr;
    blossom_edge **cand = nullptr;
    double *keys = nullptr;
    int *perm = nullptr;
    blossom_edge **teeth = nullptr;
    for (blossom_nodeptr *p = list; p != nullptr; p = p->next) h++;
    if (h < 3) return 0;
    for (blossom_nodeptr *p = list; p != nullptr; p = p->next) {
        for (blossom_edgeptr *q = p->this_->adj; q != nullptr; q = q->next) {
            blossom_edge *e = q->this_;
            if (e->x <= kZeroEps) continue;
            // Edges inside the component are met from both ends, so S is halved below to give the
            // handle's inner edge sum.
            if (other_end(e, p->this_)->label == label)
                S += e->x;
            else if (e->x >= kGhHigh)
                k++;
        }
    }
    S *= 0.5;
    if (k == 0) return 0;
    handle = list_to_array(list, &h);
    cand = KSutil_alloc_array_nonzero<blossom_edge *>(k);
    keys = KSutil_alloc_array_nonzero<double>(k);
    perm = KSutil_alloc_array_nonzero<int>(k);
    teeth = KSutil_alloc_array_nonzero<blossom_edge *>(k);
    if (handle == nullptr || cand == nullptr || keys == nullptr || perm == nullptr || teeth == nullptr) {
        fprintf(stderr, "out of memory in grow_ghteeth\n");
        rc = 1;
        goto CLEANUP;
    }
    k = 0;
    for (blossom_nodeptr *p = list; p != nullptr; p = p->next) {
        for (blossom_edgeptr *q = p->this_->adj; q != nullptr; q = q->next) {
            blossom_edge *e = q->this_;
            if (e->x > kZeroEps && other_end(e, p->this_)->label != label && e->x >= kGhHigh) {
                cand[k] = e;
                // Negative keys make an ascending sort put candidates in order of decreasing x.
                keys[k] = -e->x;
                perm[k] = k;
                k++;
            }
        }
    }
    KSutil_sort_perm_by_double(perm, keys, k);
    // Keeps an odd number of candidates by dropping the lightest when k is even. k is at least 1
    // here, so perm[0] exists.
    if (k % 2 == 0) k--;
    {
        int t = 0;
        double f = S + cand[perm[0]]->x;
        // t teeth are taken when S plus their x exceeds h + (t - 1) / 2 by more than kGhSlack,
        // trying the heaviest 1, then 3, 5 and so on. Example: h = 3, S = 2.2, candidates 0.8,
        // 0.8, 0.8. One tooth gives 3.0, not above 3.01; three give 4.6 > 4.01, so t = 3.
        if (f > h + kGhSlack) {
            t = 1;
        } else {
            // 2 * i < k keeps perm[2 * i] within the candidates.
            for (int i = 1; 2 * i < k; i++) {
                f += cand[perm[2 * i - 1]]->x + cand[perm[2 * i]]->x;
                if (f > h + i + kGhSlack) {
                    t = 2 * i + 1;
                    break;
                }
            }
        }
        if (t > 0) {
            for (int i = 0; i < t; i++) teeth[i] = cand[perm[i]];
            if (work_blossom(G, h, handle, t, teeth, out)) {
                fprintf(stderr, "work_blossom failed\n");
                rc = 1;
            }
        }
    }

CLEANUP:
    KSutil_free_if(handle);
    KSutil_free_if(cand);
    KSutil_free_if(keys);
    KSutil_free_if(perm);
    KSutil_free_if(teeth);
    return rc;
}

// The two heuristics: components of the edges with 1e-6 < x < high, each handed to work.
int heuristic_blossoms(lpcut_in **cuts, int *cutcount, int ncount, int ecount, const int *elist, const double *x,
                       double high, int (*work)(blossom_graph *, blossom_nodeptr *, int, blossom_out *),
                       const char *workname)
{
    // New cuts are prepended to *cuts; entries already there stay, but *cutcount restarts at 0.
    int rc = 0;
    blossom_graph G;
    blossom_out out = {cuts, cutcount};
    blossom_edgeptr **stack = nullptr;
    blossom_node **stacknode = nullptr;
    blossom_nodeptr *list = nullptr;
    int label = 0;

    *cutcount = 0;
    init_graph(&G);
    if (buildgraph(&G, ncount, ecount, elist, x)) {
        fprintf(stderr, "buildgraph failed\n");
        rc = 1;
        goto CLEANUP;
    }
    stack = KSutil_alloc_array_nonzero<blossom_edgeptr *>(ncount);
    stacknode = KSutil_alloc_array_nonzero<blossom_node *>(ncount);
    if (stack == nullptr || stacknode == nullptr) {
        fprintf(stderr, "out of memory in %s\n", workname);
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < ncount; i++) {
        if (G.nodes[i].label != 0) continue;
        // Label 0 means not yet in any component, so labels handed out start at 1.
        if (grab_component(&G, &G.nodes[i], ++label, &list, kZeroEps, high, stack, stacknode)) {
            fprintf(stderr, "grab_component failed\n");
            rc = 1;
            goto CLEANUP;
        }
        // A failure inside one component does not stop the others.
        if (work(&G, list, label, &out)) fprintf(stderr, "%s failed\n", workname);
        list_free(&G, &list);
    }

CLEANUP:
    list_free(&G, &list);
    KSutil_free_if(stack);
    KSutil_free_if(stacknode);
    blossom_graph_free(&G);
    blossom_pools_release(&G);
    return rc;
}

// ---- exact search ----

int split_edge(blossom_graph *G, blossom_edge *e, blossom_node *w)
{
    // Subdivides e with a new node q: the half w-q carries 1 - x, the half u-q carries x, w's
    // parity flips and q starts odd. Example: e at 0.3 split at w gives w-q at 0.7 and q-u at 0.3.
    // The halves go only onto newedges until rebuild_adjacency, so walking w's list while
    // splitting is unaffected. On pool failure everything taken is given back and e stays unsplit.
    blossom_node *u = other_end(e, w);
    blossom_node *q = cut_pool_take(&G->node_pool, &blossom_node::next);
    if (q == nullptr) return 1;
    blossom_edge *e1 = cut_pool_take(&G->edge_pool, &blossom_edge::next);
    if (e1 == nullptr) {
        cut_pool_give(&G->node_pool, q, &blossom_node::next);
        return 1;
    }
    blossom_edge *e2 = cut_pool_take(&G->edge_pool, &blossom_edge::next);
    if (e2 == nullptr) {
        cut_pool_give(&G->node_pool, q, &blossom_node::next);
        cut_pool_give(&G->edge_pool, e1, &blossom_edge::next);
        return 1;
    }
    w->label = 1 - w->label;
    q->adj = nullptr;
    q->mark = 0;
    q->label = 1;
    q->splitend = w;
    q->splitedge = e;
    q->index = 0;
    q->number = -1;
    // q goes to the list front, behind any cursor walking forward from head.
    link_front(G, q);
    // A nonnull splitnode makes every later walk skip e.
    e->splitnode = q;
    e1->ends[0] = w;
    e1->ends[1] = q;
    e1->x = 1.0 - e->x;
    e2->ends[0] = u;
    e2->ends[1] = q;
    e2->x = e->x;
    for (blossom_edge *ne : {e1, e2}) {
        ne->splitnode = nullptr;
        ne->copied = 0;
        ne->number = -1;
        ne->next = G->newedges;
        G->newedges = ne;
    }
    return 0;
}

// Splits every fractional edge so that every input node ends even; depth first from v in the
// recursive order, each node's edges split once its subtree is done.
int split_fractional_edges(blossom_graph *G, blossom_node *v, int mark, blossom_edgeptr **stack,
                           blossom_node **stacknode)
{
    // Edges with a nonnull splitnode (already split, or tagged at 0 or 1) are never walked or
    // split, so the walk stays on input nodes and ncount cursors suffice.
    int top = 0;
    v->mark = mark;
    stacknode[top] = v;
    stack[top++] = v->adj;
    while (top > 0) {
        blossom_node *u = stacknode[top - 1];
        blossom_edgeptr *p = stack[top - 1];
        if (p != nullptr) {
            stack[top - 1] = p->next;
            blossom_edge *e = p->this_;
            if (e->splitnode != nullptr) continue;
            blossom_node *w = other_end(e, u);
            if (w->mark == mark) continue;
            w->mark = mark;
            stacknode[top] = w;
            stack[top++] = w->adj;
            continue;
        }
        // When u's subtree is done, its children have already split their edges to u. Each split
        // at u flips u: all but the last edge split there, and the last splits at u when u is odd,
        // else at its other end, so u ends even. Example: u odd with three unsplit edges goes
        // even, odd, even.
        top--;
        blossom_edge *last = nullptr;
        for (blossom_edgeptr *q = u->adj; q != nullptr; q = q->next) {
            if (q->this_->splitnode != nullptr) continue;
            // The previous item is split, not the current one, so the final edge is left for the
            // parity choice after the loop.
            if (last != nullptr && split_edge(G, last, u)) return 1;
            last = q->this_;
        }
        if (last != nullptr && split_edge(G, last, u->label == 1 ? u : other_end(last, u))) return 1;
    }
    return 0;
}

// Marks the nodes of every class in v's subtree.
void mark_subtree_classes(const gomory_hu_tree_node *v, blossom_node **nodes, int mark)
{
    // Walks v's subtree in preorder through child, sibling and parent links, never climbing above
    // v. nclass entries index nodes, which is ordered by blossom_node::index.
    const gomory_hu_tree_node *u = v;
    while (true) {
        for (int i = 0; i < u->classcount; i++) nodes[u->nclass[i]]->mark = mark;
        if (u->child != nullptr) {
            u = u->child;
            continue;
        }
        while (u != v && u->sibling == nullptr) u = u->parent;
        if (u == v) return;
        u = u->sibling;
    }
}

// The blossom read off the marked side of a tree cut.
int loadcuttree_blossom(blossom_graph *G, int mark, blossom_node **handle, blossom_edge **teeth, blossom_out *out)
{
    // Only input nodes form the handle and only input edges can be teeth. An edge at 1 crossing
    // the cut is a tooth. A split fractional edge is one when its split node lies on the other
    // side from the end it was split at, so the cut passes through the half carrying 1 - x.
    int h = 0, k = 0;
    for (int i = 0; i < G->ncount; i++)
        if (G->nodes[i].mark == mark) handle[h++] = &G->nodes[i];
    for (int i = 0; i < G->ecount; i++) {
        blossom_edge *e = &G->edges[i];
        if ((e->ends[0]->mark == mark) == (e->ends[1]->mark == mark)) continue;
        bool tooth = e->x > kOneEps;
        if (!tooth && e->x >= kZeroEps && e->splitnode != nullptr && e->splitnode != &G->tag) {
            blossom_node *q = e->splitnode;
            tooth = (q->mark == mark) != (q->splitend->mark == mark);
        }
        if (tooth) teeth[k++] = e;
    }
    // handle and teeth are sized ncount and ecount, and each input node or edge enters at most
    // once.
    if (h >= 3 && k % 2 == 1) {
        if (work_blossom(G, h, handle, k, teeth, out)) {
            fprintf(stderr, "work_blossom failed\n");
            return 1;
        }
    }
    return 0;
}

// Preorder over the tree: every odd cut below the limit is tried; the first failure ends it.
int searchtree(blossom_graph *G, gomory_hu_tree_node *root, blossom_node **nodes, blossom_node **handle,
               blossom_edge **teeth, blossom_out *out)
{
    gomory_hu_tree_node *v = root;
    while (v != nullptr) {
        // Only subtrees with an odd ndescendants above 1 and a cut value below kTreeCutLimit are
        // tried. Each gets a fresh mark, so sides of earlier cuts do not carry over.
        if (v->ndescendants % 2 == 1 && v->ndescendants > 1 && v->cutval < kTreeCutLimit) {
            const int m = new_mark(G);
            mark_subtree_classes(v, nodes, m);
            if (loadcuttree_blossom(G, m, handle, teeth, out)) {
                fprintf(stderr, "loadcuttree_blossom failed\n");
                return 1;
            }
        }
        if (v->child != nullptr) {
            v = v->child;
            continue;
        }
        while (v != nullptr && v->sibling == nullptr) v = v->parent;
        if (v != nullptr) v = v->sibling;
    }
    return 0;
}

// Every adjacency item goes back; each new edge enters both ends' lists.
int rebuild_adjacency(blossom_graph *G)
{
    // Afterwards the adjacency holds only split halves. Input edges at 0 or 1 leave the graph,
    // with their parity already in the labels, and split nodes, whose lists were empty, gain their
    // two halves.
    for (int i = 0; i < G->ncount; i++) free_adjacency(G, &G->nodes[i]);
    for (blossom_edge *e = G->newedges; e != nullptr; e = e->next)
        if (add_adjacency(G, e->ends[0], e) || add_adjacency(G, e->ends[1], e)) return 1;
    return 0;
}

}  // namespace

int KStsp_fastblossom(lpcut_in **cuts, int *cutcount, int ncount, int ecount, const int *elist, const double *x)
{
    *cutcount = 0;
    // Components over edges strictly between kZeroEps and kOneEps; teeth are the edges at 1
    // leaving them.
    if (KScut_check_input("KStsp_fastblossom", ncount, ecount, elist)) return 1;
    return heuristic_blossoms(cuts, cutcount, ncount, ecount, elist, x, kOneEps, component_blossom,
                              "component_blossom");
}

int KStsp_ghfastblossom(lpcut_in **cuts, int *cutcount, int ncount, int ecount, const int *elist, const double *x)
{
    *cutcount = 0;
    if (KScut_check_input("KStsp_ghfastblossom", ncount, ecount, elist)) return 1;
    // Components over edges strictly between kZeroEps and kGhHigh; teeth are crossing edges at
    // kGhHigh or more.
    return heuristic_blossoms(cuts, cutcount, ncount, ecount, elist, x, kGhHigh, grow_ghteeth, "grow_ghteeth");
}

int KStsp_exactblossom(lpcut_in **cuts, int *cutcount, int ncount, int ecount, const int *elist, const double *x,
                       random_state *rstate)
{
    int rc = 0;
    blossom_graph G;
    blossom_out out = {cuts, cutcount};
    gomory_hu_tree tree;
    blossom_edgeptr **stack = nullptr;
    blossom_node **stacknode = nullptr;
    blossom_node **nodearr = nullptr;
    int *gh_elist = nullptr;
    double *gh_cap = nullptr;
    int *odd = nullptr;
    blossom_node **handle = nullptr;
    blossom_edge **teeth = nullptr;
    int m = 0, nedges = 0, nodd = 0;

    *cutcount = 0;
    KScut_gomory_hu_tree_init(&tree);
    if (KScut_check_input("KStsp_exactblossom", ncount, ecount, elist)) return 1;
    init_graph(&G);
    if (buildgraph(&G, ncount, ecount, elist, x)) {
        fprintf(stderr, "buildgraph failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // Labels start at 0, meaning even. Each edge at 1 flips the parity of both ends, and edges at
    // 0 or 1 are tagged so that splitting and the tree graph skip them.
    for (int i = 0; i < ecount; i++) {
        blossom_edge *e = &G.edges[i];
        if (e->x > kOneEps) {
            e->splitnode = &G.tag;
            e->ends[0]->label = 1 - e->ends[0]->label;
            e->ends[1]->label = 1 - e->ends[1]->label;
        } else if (e->x < kZeroEps) {
            e->splitnode = &G.tag;
        }
    }
    stack = KSutil_alloc_array_nonzero<blossom_edgeptr *>(ncount);
    stacknode = KSutil_alloc_array_nonzero<blossom_node *>(ncount);
    if (stack == nullptr || stacknode == nullptr) goto OOM;
    {
        const int mark = new_mark(&G);
        // Every input node starts a walk unless an earlier walk reached it. Split nodes linked at
        // the front during the loop lie behind the cursor and never start one.
        for (blossom_node *v = G.head.next; v != &G.head; v = v->next) {
            if (v->mark == mark) continue;
            if (split_fractional_edges(&G, v, mark, stack, stacknode)) {
                // No tree is built from a half-split graph; the pool printed "ptr alloc failed".
                fprintf(stderr, "split_fractional_edges failed\n");
                rc = 1;
                goto CLEANUP;
            }
        }
    }
    if (rebuild_adjacency(&G)) {
        fprintf(stderr, "rebuild_adjacency failed\n");
        rc = 1;
        goto CLEANUP;
    }
    {
        // Nodes left without edges leave the list. The rest are numbered 0..m-1 for the tree, and
        // each edge is counted at both ends, hence the halving below.
        blossom_node *v = G.head.next;
        while (v != &G.head) {
            blossom_node *next = v->next;
            if (v->adj == nullptr) {
                unlink_node(v);
            } else {
                v->index = m++;
                for (blossom_edgeptr *p = v->adj; p != nullptr; p = p->next) nedges++;
                if (v->label == 1) nodd++;
            }
            v = next;
        }
    }
    nedges /= 2;
    // No fractional edge means no cut, with rc 0.
    if (nedges == 0) goto CLEANUP;
    nodearr = KSutil_alloc_array_nonzero<blossom_node *>(m);
    gh_elist = KSutil_alloc_array_nonzero<int>(2LL * nedges);
    gh_cap = KSutil_alloc_array_nonzero<double>(nedges);
    odd = KSutil_alloc_array_nonzero<int>(nodd);
    handle = KSutil_alloc_array_nonzero<blossom_node *>(ncount);
    teeth = KSutil_alloc_array_nonzero<blossom_edge *>(ecount);
    if (nodearr == nullptr || gh_elist == nullptr || gh_cap == nullptr || odd == nullptr || handle == nullptr ||
        teeth == nullptr)
        goto OOM;
    {
        int k = 0;
        for (blossom_node *v = G.head.next; v != &G.head; v = v->next) {
            nodearr[v->index] = v;
            if (v->label == 1) odd[k++] = v->index;
        }
        k = 0;
        // newedges holds exactly the edges in the adjacency lists, so there are nedges of them.
        for (blossom_edge *e = G.newedges; e != nullptr; e = e->next) {
            gh_elist[2 * k] = e->ends[0]->index;
            gh_elist[2 * k + 1] = e->ends[1]->index;
            gh_cap[k] = e->x;
            k++;
        }
    }
    // The terminals are the odd nodes; with none there is no odd cut and no tree is built.
    if (nodd > 0) {
        if (KScut_gomory_hu(&tree, m, nedges, gh_elist, gh_cap, nodd, odd, rstate)) {
            fprintf(stderr, "KScut_gomory_hu failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    if (tree.root != nullptr) {
        if (searchtree(&G, tree.root, nodearr, handle, teeth, &out)) {
            fprintf(stderr, "searchtree failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    goto CLEANUP;

OOM:
    fprintf(stderr, "out of memory in Xblossom\n");
    rc = 1;
CLEANUP:
    KScut_gomory_hu_tree_free(&tree);
    KSutil_free_if(stack);
    KSutil_free_if(stacknode);
    KSutil_free_if(nodearr);
    KSutil_free_if(gh_elist);
    KSutil_free_if(gh_cap);
    KSutil_free_if(odd);
    KSutil_free_if(handle);
    KSutil_free_if(teeth);
    blossom_graph_free(&G);
    blossom_pools_release(&G);
    return rc;
}

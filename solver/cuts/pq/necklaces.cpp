// Combs from the necklaces of the cut tree: an odd set of necklaces whose first bead pairs cut
// every cycle of the support an even number of times; each chosen necklace gives a tooth (two
// adjacent beads) and the edges between its first two beads separate the handle.

#include "solver/cuts/pq/necklaces.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/genhash.h"
#include "solver/base/util/sort.h"
#include "solver/cuts/cut_lists.h"
#include "solver/cuts/pq/cutgrtree.h"
#include "solver/cuts/pq/frame_stack.h"
#include "solver/cuts/pq/necklace_binsys.h"
#include "solver/cuts/verify_cut.h"

namespace {

constexpr double kMinX = 0.00001;
constexpr int kAttempts = 50;

struct necknode;

struct neckedge {
    necknode *ends[2];         /* the two graph nodes */
    double x;                  /* LP value */
    int used;                  /* on the handle's side of the search */
    int tree;                  /* in the spanning tree */
    int label;                 /* necklace whose first two beads it joins; -1 none */
    int toothmark;             /* joins the two beads of a tooth of the cut being built */
};

struct neckedgeptr {
    neckedge *edge;            /* the edge; the leak count's mark while free */
    necknode *other;           /* its end that does not own the list */
    neckedgeptr *next;         /* next of the owner's list; free-list link while free */
};

static_assert(sizeof(neckedgeptr) == sizeof(ptr_pool_item12) &&
              offsetof(neckedgeptr, next) == offsetof(ptr_pool_item12, link));

// A graph node and, for the same record, a leaf of the necklace tree; internal tree nodes
// come from the pool and use the tree fields only.
struct necknode {
    neckedgeptr *adj;          /* incident edges (graph) */
    neckedge *parent_edge;     /* spanning-tree edge to the parent; none at the root (graph) */
    necknode *uf_parent;       /* union-find parent while the spanning tree is built (graph) */
    int rank;                  /* union-find rank (graph) */
    necknode *pool_link;       /* free-list link while pooled (internal tree nodes) */
    intptr *toroot;            /* necklaces labelled an odd number of times up to node 0 (graph) */
    int type;                  /* the cut node's type; the leak count's mark while pooled (tree) */
    necknode *child;           /* first child; children in reverse cut-tree order (tree) */
    necknode *sibling;         /* next sibling (tree) */
    int mark;                  /* visited flag of the tree search, then compared with the serial */
    int count;                 /* queue link of the tree search, then marked nodes in the subtree */
};

struct necklace_graph {
    int ncount;                /* graph nodes */
    int ecount;                /* edges kept */
    int neckcount;             /* necklaces */
    int markserial;            /* marks equal to it are of the current pass */
    necknode *nodes;           /* the graph nodes, also the tree's leaves */
    neckedge *edges;           /* by decreasing x */
    necknode **necklist;       /* the tree node of each necklace */
    necknode *spantree_root;   /* node 0, or none when the graph is not connected */
    necknode *necktree_root;   /* the copy of the cut tree's root */
    ptr_pool intptrs;          /* "NECKLACE-intptr's" */
    ptr_pool intptrptrs;       /* "NECKLACE-intptrptr's" */
    ptr_pool neckedgeptrs;     /* "NECKLACE-neckedgeptr's" */
    ptr_pool necknodes;        /* "NECKLACE-necknode's" */
    ptr_pool eqns;             /* "NECKLACE-eqn's" */
};

bool is_leaf(const necknode *u)
{
    return u->type == KSpq_CUTNODE_LEAF || u->type == KSpq_CUTNODE_EXTRA;
}

int node_number(const necklace_graph *g, const necknode *u)
{
    return static_cast<int>(u - g->nodes);
}

neckedgeptr *neckedgeptr_alloc(ptr_pool *pool)
{
    if (pool->freelist == nullptr && ptr_pool_refill_12(pool, 1)) return nullptr;
    neckedgeptr *p = static_cast<neckedgeptr *>(pool->freelist);
    pool->freelist = p->next;
    return p;
}

void necklace_graph_init(necklace_graph *g)
{
    g->ncount = 0;
    g->ecount = 0;
    g->neckcount = 0;
    g->markserial = 2;
    g->nodes = nullptr;
    g->edges = nullptr;
    g->necklist = nullptr;
    g->spantree_root = nullptr;
    g->necktree_root = nullptr;
    KSutil_ptr_pool_setup(&g->intptrs);
    KSutil_ptr_pool_setup(&g->intptrptrs);
    KSutil_ptr_pool_setup(&g->neckedgeptrs);
    KSutil_ptr_pool_setup(&g->necknodes);
    KSutil_ptr_pool_setup(&g->eqns);
}

void free_adj(necklace_graph *g)
{
    for (int v = 0; v < g->ncount; v++) {
        necknode *u = &g->nodes[v];
        while (u->adj != nullptr) {
            neckedgeptr *p = u->adj;
            u->adj = p->next;
            p->next = static_cast<neckedgeptr *>(g->neckedgeptrs.freelist);
            g->neckedgeptrs.freelist = p;
        }
    }
}

// Gives every internal tree node back without a stack: the first-child, next-sibling tree is
// rotated into a chain of siblings as it is taken apart.
void free_necktree(necklace_graph *g)
{
    necknode *cur = g->necktree_root;
    while (cur != nullptr) {
        if (cur->child != nullptr) {
            necknode *c = cur->child;
            cur->child = c->sibling;
            c->sibling = cur;
            cur = c;
            continue;
        }
        necknode *next = cur->sibling;
        if (!is_leaf(cur)) cut_pool_give(&g->necknodes, cur, &necknode::pool_link);
        cur = next;
    }
    g->necktree_root = nullptr;
}

void necklace_graph_free(necklace_graph *g)
{
    if (g->nodes != nullptr) {
        free_adj(g);
        for (int v = 0; v < g->ncount; v++) cut_list_free(&g->intptrs, &g->nodes[v].toroot);
    }
    free_necktree(g);
    KSutil_free_if(g->nodes);
    KSutil_free_if(g->edges);
    KSutil_free_if(g->necklist);
    g->nodes = nullptr;
    g->edges = nullptr;
    g->necklist = nullptr;

    int total = 0, nfree = 0;
    int n = intptr_pool_count_outstanding(&g->intptrs, &total, &nfree);
    if (n != 0) fprintf(stderr, "WARNING: %d outstanding NECKLACE-intptr's\n", n);
    n = KSpool_count_outstanding(&g->intptrptrs, &intptrptr::next, &intptrptr::poolmark, &total, &nfree);
    if (n != 0) fprintf(stderr, "WARNING: %d outstanding NECKLACE-intptrptr's\n", n);
    n = ptr_pool_count_outstanding_12(&g->neckedgeptrs, &total, &nfree);
    if (n != 0) fprintf(stderr, "WARNING: %d outstanding NECKLACE-neckedgeptr's\n", n);
    n = KSpool_count_outstanding(&g->necknodes, &necknode::pool_link, &necknode::type, &total, &nfree);
    if (n != 0) fprintf(stderr, "WARNING: %d outstanding NECKLACE-necknode's\n", n);
    n = eqn_pool_count_outstanding(&g->eqns, &total, &nfree);
    if (n != 0) fprintf(stderr, "WARNING: %d outstanding NECKLACE-eqn's\n", n);
    KSutil_ptr_pool_drop(&g->intptrs);
    KSutil_ptr_pool_drop(&g->intptrptrs);
    KSutil_ptr_pool_drop(&g->neckedgeptrs);
    KSutil_ptr_pool_drop(&g->necknodes);
    KSutil_ptr_pool_drop(&g->eqns);
}

// ---- The graph ----

int neckgraph_build_adj(necklace_graph *g)
{
    for (int i = 0; i < g->ecount; i++) {
        neckedge *e = &g->edges[i];
        for (int k = 0; k < 2; k++) {
            neckedgeptr *p = neckedgeptr_alloc(&g->neckedgeptrs);
            if (p == nullptr) {
                fprintf(stderr, "neckedgeptr_alloc failed\n");
                free_adj(g);
                return 1;
            }
            p->edge = e;
            p->other = e->ends[1 - k];
            p->next = e->ends[k]->adj;
            e->ends[k]->adj = p;
        }
    }
    return 0;
}

int necklace_build_graph(const int *elist, necklace_graph *g, int ncount, int ecount, const double *x,
                         const int *edgelabels)
{
    int rc = 0;
    int kept = 0;
    int *perm = nullptr;
    int *which = nullptr;
    double *key = nullptr;

    g->ncount = ncount;
    g->nodes = KSutil_alloc_array_nonzero<necknode>(ncount);
    if (g->nodes == nullptr) {
        fprintf(stderr, "Out of memory in necklace_build_graph\n");
        return 1;
    }
    for (int v = 0; v < ncount; v++) {
        g->nodes[v] = necknode{nullptr, nullptr, &g->nodes[v], 0, nullptr, nullptr, KSpq_CUTNODE_LEAF, nullptr, nullptr,
                               0, 0};
    }
    for (int e = 0; e < ecount; e++) {
        if (x[e] > kMinX) kept++;
    }
    perm = KSutil_alloc_array_nonzero<int>(kept);
    which = KSutil_alloc_array_nonzero<int>(kept);
    key = KSutil_alloc_array_nonzero<double>(kept);
    g->edges = KSutil_alloc_array_nonzero<neckedge>(kept);
    if (perm == nullptr || which == nullptr || key == nullptr || g->edges == nullptr) {
        fprintf(stderr, "Out of memory in necklace_build_graph\n");
        rc = 1;
        goto CLEANUP;
    }
    kept = 0;
    for (int e = 0; e < ecount; e++) {
        if (x[e] <= kMinX) continue;
        perm[kept] = kept;
        which[kept] = e;
        key[kept] = -x[e];
        kept++;
    }
    KSutil_sort_perm_by_double(perm, key, kept);
    for (int i = 0; i < kept; i++) {
        int e = which[perm[i]];
        g->edges[i] = neckedge{{&g->nodes[elist[2 * e]], &g->nodes[elist[2 * e + 1]]}, x[e], 0, 0, edgelabels[e], 0};
    }
    g->ecount = kept;
    if (neckgraph_build_adj(g)) {
        fprintf(stderr, "neckgraph_build_adj failed\n");
        rc = 1;
    }

CLEANUP:
    KSutil_free_if(perm);
    KSutil_free_if(which);
    KSutil_free_if(key);
    return rc;
}

// ---- The necklace tree ----

unsigned int hash_self(const void *key, void *)
{
    return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(key));
}

int compare_int(const void *key1, const void *key2, void *)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(key1), b = reinterpret_cast<uintptr_t>(key2);
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The copy of cut node c: a leaf is the graph node of its number, an internal node a new
// record, mapped in h. None after the cause.
necknode *copy_cutnode(KSpq_cuttree *ct, necklace_graph *g, genhash *h, cutnode *c)
{
    necknode *u;
    if (c->type == KSpq_CUTNODE_LEAF || c->type == KSpq_CUTNODE_EXTRA) {
        u = &g->nodes[c - ct->nodelist];
    } else {
        u = cut_pool_take(&g->necknodes, &necknode::pool_link);
        if (u == nullptr) {
            fprintf(stderr, "out of memory in cuttree_to_necktree_work\n");
            return nullptr;
        }
        if (KSutil_genhash_insert(h, c, u)) {
            fprintf(stderr, "KSutil_genhash_insert failed\n");
            cut_pool_give(&g->necknodes, u, &necknode::pool_link);
            return nullptr;
        }
    }
    u->type = c->type;
    u->child = nullptr;
    u->sibling = nullptr;
    u->mark = 0;
    u->count = 0;
    return u;
}

struct copy_frame {
    cutnode *next;             /* next child of the cut node to copy */
    necknode *copy;            /* the cut node's copy */
};

// Copies the cut tree depth-first in child order, each child linked in front of its parent's
// copy as soon as it exists, so that a failure leaves every copy reachable from the root.
int cuttree_to_necktree_work(KSpq_cuttree *ct, necklace_graph *g, genhash *h)
{
    frame_stack<copy_frame> stack;
    necknode *root = copy_cutnode(ct, g, h, ct->root);
    if (root == nullptr) return 1;
    g->necktree_root = root;
    if (stack.push(copy_frame{ct->root->child, root})) {
        fprintf(stderr, "out of memory in cuttree_to_necktree_work\n");
        return 1;
    }
    while (stack.count > 0) {
        copy_frame *top = &stack.frames[stack.count - 1];
        cutnode *c = top->next;
        if (c == nullptr) {
            stack.count--;
            continue;
        }
        top->next = c->sibling;
        necknode *parent = top->copy;
        necknode *u = copy_cutnode(ct, g, h, c);
        if (u == nullptr) return 1;
        u->sibling = parent->child;
        parent->child = u;
        if (c->child != nullptr && stack.push(copy_frame{c->child, u})) {
            fprintf(stderr, "out of memory in cuttree_to_necktree_work\n");
            return 1;
        }
    }
    return 0;
}

int cuttree_to_necktree(KSpq_cuttree *ct, necklace_graph *g, int neckcount, cutnode **necks)
{
    int rc = 0;
    genhash h;
    if (KSutil_genhash_init(&h, 2 * ct->nodecount, compare_int, hash_self, nullptr, 1.0, 0.5)) {
        fprintf(stderr, "KSutil_genhash_init failed\n");
        return 1;
    }
    if (cuttree_to_necktree_work(ct, g, &h)) {
        rc = 1;
        goto CLEANUP;
    }
    g->necklist = KSutil_alloc_array_nonzero<necknode *>(neckcount);
    if (g->necklist == nullptr) {
        fprintf(stderr, "Out of memory in cuttree_to_necktree\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < neckcount; i++) {
        g->necklist[i] = static_cast<necknode *>(KSutil_genhash_find(&h, necks[i]));
        if (g->necklist[i] == nullptr) {
            fprintf(stderr, "Couldn't map necklist\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    g->neckcount = neckcount;

CLEANUP:
    KSutil_genhash_release(&h, nullptr);
    return rc;
}

// ---- The spanning tree and the to-root vectors ----

necknode *uf_find(necknode *v)
{
    necknode *r = v;
    while (r->uf_parent != r) r = r->uf_parent;
    while (v->uf_parent != r) {
        necknode *next = v->uf_parent;
        v->uf_parent = r;
        v = next;
    }
    return r;
}

// Kruskal over the edges in order (largest x first), then node 0's breadth-first parents.
// 0 (no tree when the graph is not connected) or 1.
int necklace_build_spantree(necklace_graph *g)
{
    const int n = g->ncount;
    int chosen = 0;
    g->spantree_root = nullptr;
    for (int v = 0; v < n; v++) {
        g->nodes[v].uf_parent = &g->nodes[v];
        g->nodes[v].rank = 0;
    }
    for (int i = 0; i < g->ecount && chosen < n - 1; i++) {
        neckedge *e = &g->edges[i];
        necknode *a = uf_find(e->ends[0]), *b = uf_find(e->ends[1]);
        if (a == b) continue;
        if (a->rank < b->rank) {
            necknode *t = a;
            a = b;
            b = t;
        }
        b->uf_parent = a;
        if (a->rank == b->rank) a->rank++;
        e->tree = 1;
        chosen++;
    }
    if (chosen < n - 1) {
        fprintf(stderr, "necklace graph is not connected\n");
        return 0;
    }
    for (int v = 0; v < n; v++) {
        g->nodes[v].mark = 0;
        g->nodes[v].parent_edge = nullptr;
    }
    // The queue runs through the count fields: the number of the next node, -1 at the end.
    necknode *root = &g->nodes[0];
    necknode *tail = root;
    root->mark = 1;
    root->count = -1;
    int reached = 1;
    for (necknode *u = root; u != nullptr; u = u->count >= 0 ? &g->nodes[u->count] : nullptr) {
        for (neckedgeptr *p = u->adj; p != nullptr; p = p->next) {
            necknode *v = p->other;
            if (!p->edge->tree || v->mark) continue;
            v->mark = 1;
            v->parent_edge = p->edge;
            v->count = -1;
            tail->count = node_number(g, v);
            tail = v;
            reached++;
        }
    }
    if (reached < n) {
        fprintf(stderr, "lost the spanning tree\n");
        return 1;
    }
    g->spantree_root = root;
    return 0;
}

struct adj_frame {
    necknode *u;               /* the node whose children are being visited */
    neckedgeptr *next;         /* its next incidence to look at */
};

// Root's vector empty; a child's is its parent's with the tree edge's label added modulo 2.
int compute_toroots(necknode *root, ptr_pool *intptrs)
{
    frame_stack<adj_frame> stack;
    root->toroot = nullptr;
    if (stack.push(adj_frame{root, root->adj})) {
        fprintf(stderr, "out of memory in compute_toroots\n");
        return 1;
    }
    while (stack.count > 0) {
        adj_frame *top = &stack.frames[stack.count - 1];
        neckedgeptr *p = top->next;
        if (p == nullptr) {
            stack.count--;
            continue;
        }
        top->next = p->next;
        necknode *u = top->u;
        necknode *v = p->other;
        if (v->parent_edge != p->edge) continue;
        if (p->edge->label == -1) {
            if (intptr_copy(intptrs, u->toroot, &v->toroot)) {
                fprintf(stderr, "intptr_copy failed\n");
                return 1;
            }
        } else {
            intptr own{p->edge->label, nullptr};
            if (intptr_add(intptrs, u->toroot, &own, &v->toroot)) {
                fprintf(stderr, "intptr_add failed\n");
                return 1;
            }
        }
        if (stack.push(adj_frame{v, v->adj})) {
            fprintf(stderr, "out of memory in compute_toroots\n");
            return 1;
        }
    }
    return 0;
}

// ---- The system of a crunch ----

// to-root(u) XOR to-root(v), XOR the edge's own label: the chosen necklaces occur an even
// number of times on the edge's fundamental cycle.
int necklace_edge_to_eqn(ptr_pool *intptrs, ptr_pool *eqns, const neckedge *e, eqn **out)
{
    eqn *q = eqn_alloc(eqns);
    if (q == nullptr) {
        fprintf(stderr, "eqn_alloc failed\n");
        return 1;
    }
    if (intptr_add(intptrs, e->ends[0]->toroot, e->ends[1]->toroot, &q->list)) {
        fprintf(stderr, "intptr_add failed\n");
        eqn_free(intptrs, eqns, q);
        return 1;
    }
    if (e->label >= 0) {
        intptr own{e->label, nullptr};
        if (intptr_addto(intptrs, &q->list, &own)) {
            fprintf(stderr, "intptr_addto failed\n");
            eqn_free(intptrs, eqns, q);
            return 1;
        }
    }
    *out = q;
    return 0;
}

int necklace_add_edge_to_sys(binsys *S, const neckedge *e, int *outcome)
{
    eqn *q = nullptr;
    if (necklace_edge_to_eqn(S->intptrs, S->eqns, e, &q)) {
        fprintf(stderr, "necklace_edge_to_eqn failed\n");
        return 1;
    }
    if (binsys_add_sparse(S, q, outcome)) {
        fprintf(stderr, "binsys_add_sparse failed\n");
        return 1;
    }
    return 0;
}

// ---- A solution's comb ----

struct walk_frame {
    necknode *u;               /* the tree node */
    necknode *next;            /* its next child to visit */
};

// Marked tree nodes in every subtree (the node itself included) into the count fields.
int count_marked(necklace_graph *g)
{
    frame_stack<walk_frame> stack;
    necknode *root = g->necktree_root;
    root->count = root->mark == g->markserial;
    if (stack.push(walk_frame{root, root->child})) return 1;
    while (stack.count > 0) {
        walk_frame *top = &stack.frames[stack.count - 1];
        necknode *c = top->next;
        if (c == nullptr) {
            necknode *u = top->u;
            stack.count--;
            if (stack.count > 0) stack.frames[stack.count - 1].u->count += u->count;
            continue;
        }
        top->next = c->sibling;
        c->count = c->mark == g->markserial;
        if (c->child == nullptr) {
            top->u->count += c->count;
        } else if (stack.push(walk_frame{c, c->child})) {
            return 1;
        }
    }
    return 0;
}

// Appends the leaves below top, skipping the subtree of skip (may be none), to nodes.
int collect_leaves(necklace_graph *g, necknode *top, const necknode *skip, int *nodes, int *cnt)
{
    if (top == skip) return 0;
    if (top->child == nullptr) {
        if (is_leaf(top)) nodes[(*cnt)++] = node_number(g, top);
        return 0;
    }
    frame_stack<walk_frame> stack;
    if (stack.push(walk_frame{top, top->child})) return 1;
    while (stack.count > 0) {
        walk_frame *top_frame = &stack.frames[stack.count - 1];
        necknode *c = top_frame->next;
        if (c == nullptr) {
            stack.count--;
            continue;
        }
        top_frame->next = c->sibling;
        if (c == skip) continue;
        if (c->child == nullptr) {
            if (is_leaf(c)) nodes[(*cnt)++] = node_number(g, c);
        } else if (stack.push(walk_frame{c, c->child})) {
            return 1;
        }
    }
    return 0;
}

// The tooth of necklace N: the leaves of q and those of r (or, for r none, every leaf outside
// N); the edges between the two parts get their tooth mark.
int collect_necklace_tooth(necklace_graph *g, necknode *N, necknode *q, necknode *r, lpclique *c)
{
    int rc = 0;
    int cnt = 0;
    int *nodes = KSutil_alloc_array_nonzero<int>(g->ncount);
    if (nodes == nullptr) {
        fprintf(stderr, "out of memory in collect_necklace_tooth\n");
        return 1;
    }
    g->markserial++;
    if (collect_leaves(g, q, nullptr, nodes, &cnt)) {
        fprintf(stderr, "out of memory in collect_necklace_tooth\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < cnt; i++) g->nodes[nodes[i]].mark = g->markserial;
    {
        int start = cnt;
        int failed = r != nullptr ? collect_leaves(g, r, nullptr, nodes, &cnt)
                                  : collect_leaves(g, g->necktree_root, N, nodes, &cnt);
        if (failed) {
            fprintf(stderr, "out of memory in collect_necklace_tooth\n");
            rc = 1;
            goto CLEANUP;
        }
        for (int i = start; i < cnt; i++) {
            for (neckedgeptr *p = g->nodes[nodes[i]].adj; p != nullptr; p = p->next) {
                if (p->other->mark == g->markserial) p->edge->toothmark = 1;
            }
        }
    }
    if (KStsp_array_to_lpclique(nodes, cnt, c)) {
        fprintf(stderr, "KStsp_array_to_lpclique failed\n");
        rc = 1;
    }

CLEANUP:
    KSutil_free_bytes(nodes);
    return rc;
}

// The handle: what node 0 reaches over used edges without a tooth mark when that is at most
// half the graph or all of it, else the rest.
int collect_necklace_handle(necklace_graph *g, lpclique *c)
{
    int rc = 0;
    const int n = g->ncount;
    int reached = 1;
    int cnt = 0;
    const int serial = ++g->markserial;
    adj_frame *stack = KSutil_alloc_array_nonzero<adj_frame>(n);
    int *nodes = KSutil_alloc_array_nonzero<int>(n);
    if (stack == nullptr || nodes == nullptr) {
        fprintf(stderr, "out of memory in collect_necklace_handle\n");
        rc = 1;
        goto CLEANUP;
    }
    {
        // Depth-first in incidence order; a node goes on the stack once, when it is reached.
        int top = 0;
        g->nodes[0].mark = serial;
        stack[top++] = adj_frame{&g->nodes[0], g->nodes[0].adj};
        while (top > 0) {
            adj_frame *f = &stack[top - 1];
            neckedgeptr *p = f->next;
            if (p == nullptr) {
                top--;
                continue;
            }
            f->next = p->next;
            if (!p->edge->used || p->edge->toothmark || p->other->mark == serial) continue;
            p->other->mark = serial;
            reached++;
            stack[top++] = adj_frame{p->other, p->other->adj};
        }
    }
    {
        bool inside = 2 * reached <= n || reached == n;
        for (int v = 0; v < n; v++) {
            if ((g->nodes[v].mark == serial) == inside) nodes[cnt++] = v;
        }
    }
    if (KStsp_array_to_lpclique(nodes, cnt, c)) {
        fprintf(stderr, "KStsp_array_to_lpclique failed\n");
        rc = 1;
    }

CLEANUP:
    KSutil_free_if(stack);
    KSutil_free_if(nodes);
    return rc;
}

int list_length(const intptr *L)
{
    int k = 0;
    for (; L != nullptr; L = L->next) k++;
    return k;
}

// The comb of the necklaces in L, when each has its bead pair. 0 (with or without a cut) or 1.
int necklace_checkout_solution(lpcut_in **cuts, int *cutcount, necklace_graph *g, const intptr *L)
{
    int rc = 0;
    const int k = list_length(L);
    necknode **q = nullptr;
    necknode **r = nullptr;
    lpcut_in *cut = nullptr;

    g->markserial++;
    for (const intptr *p = L; p != nullptr; p = p->next) g->necklist[p->value]->mark = g->markserial;
    if (k % 2 == 0) return 0;
    q = KSutil_alloc_array_nonzero<necknode *>(k);
    r = KSutil_alloc_array_nonzero<necknode *>(k);
    if (q == nullptr || r == nullptr || count_marked(g)) {
        fprintf(stderr, "%s\n", "out of memory in necklace_checkout_solution");
        rc = 1;
        goto CLEANUP;
    }
    {
        int i = 0;
        for (const intptr *p = L; p != nullptr; p = p->next, i++) {
            necknode *N = g->necklist[p->value];
            q[i] = nullptr;
            r[i] = nullptr;
            for (necknode *c = N->child; c != nullptr && c->sibling != nullptr; c = c->sibling) {
                if (c->count == 0 && c->sibling->count == 0) {
                    q[i] = c;
                    r[i] = c->sibling;
                    break;
                }
            }
            if (q[i] != nullptr) continue;
            // The beads outside N's subtree stand in for the second bead.
            if (N->count != k) goto CLEANUP;
            necknode *last = N->child;
            while (last->sibling != nullptr) last = last->sibling;
            if (last->count == 0) q[i] = last;
            else if (N->child->count == 0) q[i] = N->child;
            else goto CLEANUP;
        }
    }

    cut = static_cast<lpcut_in *>(KSutil_alloc_bytes(sizeof(lpcut_in)));
    if (cut == nullptr) {
        fprintf(stderr, "Out of memory in necklace_checkout_solution\n");
        rc = 1;
        goto CLEANUP;
    }
    KStsp_clear_lpcut_in(cut);
    if (KStsp_create_lpcliques(cut, k + 1)) {
        fprintf(stderr, "Out of memory in necklace_checkout_solution\n");
        rc = 1;
        goto CLEANUP;
    }
    cut->rhs = 3 * (k + 1) - 2;
    cut->sense = 'G';
    cut->branch = 0;
    for (int i = 0; i < g->ecount; i++) g->edges[i].toothmark = 0;
    {
        int i = 0;
        for (const intptr *p = L; p != nullptr; p = p->next, i++) {
            if (q[i] == nullptr) {
                fprintf(stderr, "ZZZ Whoops, necklace broke\n");
                rc = 1;
                goto CLEANUP;
            }
            if (collect_necklace_tooth(g, g->necklist[p->value], q[i], r[i], &cut->cliques[i + 1])) {
                fprintf(stderr, "collect_necklace_tooth failed\n");
                rc = 1;
                goto CLEANUP;
            }
        }
    }
    if (collect_necklace_handle(g, &cut->cliques[0])) {
        fprintf(stderr, "collect_necklace_handle failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KStsp_construct_skeleton(cut, g->ncount)) {
        fprintf(stderr, "KStsp_construct_skeleton failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (verify_cut_shape(cut, KSverify_COMB, nullptr)) {
        printf("V");
        fflush(stdout);
        goto CLEANUP;
    }
    cut->next = *cuts;
    *cuts = cut;
    (*cutcount)++;
    cut = nullptr;

CLEANUP:
    if (cut != nullptr) {
        KStsp_release_lpcut_in(cut);
        KSutil_free_bytes(cut);
    }
    KSutil_free_if(q);
    KSutil_free_if(r);
    return rc;
}

bool tried_before(const intptrptr *tried, const intptr *L)
{
    for (; tried != nullptr; tried = tried->next) {
        const intptr *a = tried->this_, *b = L;
        while (a != nullptr && b != nullptr && a->value == b->value) {
            a = a->next;
            b = b->next;
        }
        if (a == nullptr && b == nullptr) return true;
    }
    return false;
}

int necklace_try_solutions(lpcut_in **cuts, int *cutcount, necklace_graph *g, binsys *S, intptrptr **tried)
{
    for (int attempt = 0; attempt < kAttempts; attempt++) {
        intptr *L = nullptr;
        if (binsys_random_minimal_solution(S, &L)) {
            fprintf(stderr, "binsys_random_minimal_solution failed\n");
            return 1;
        }
        if (list_length(L) < 3 || tried_before(*tried, L)) {
            cut_list_free(&g->intptrs, &L);
            continue;
        }
        intptrptr *item = cut_pool_take(&g->intptrptrs, &intptrptr::next);
        if (item == nullptr) {
            fprintf(stderr, "intptrptr_alloc failed\n");
            cut_list_free(&g->intptrs, &L);
            return 1;
        }
        item->this_ = L;
        item->next = *tried;
        *tried = item;
        if (necklace_checkout_solution(cuts, cutcount, g, L)) return 1;
    }
    return 0;
}

int necklace_crunch_cuts(lpcut_in **cuts, int *cutcount, necklace_graph *g, random_state *rstate)
{
    int rc = 0;
    int outcome = 0;
    intptrptr *tried = nullptr;
    binsys S;
    if (binsys_init(&S, g->neckcount, &g->intptrs, &g->eqns, rstate)) {
        fprintf(stderr, "binsys_init failed\n");
        return 1;
    }
    for (int i = 0; i < g->ecount; i++) g->edges[i].used = g->edges[i].tree;
    {
        // An odd number of necklaces.
        eqn *odd = eqn_alloc(&g->eqns);
        if (odd == nullptr) {
            fprintf(stderr, "eqn_alloc failed\n");
            rc = 1;
            goto CLEANUP;
        }
        odd->rhs = 1;
        for (int v = g->neckcount - 1; v >= 0; v--) {
            intptr *p = intptr_alloc(&g->intptrs);
            if (p == nullptr) {
                fprintf(stderr, "intptr_alloc failed\n");
                eqn_free(&g->intptrs, &g->eqns, odd);
                rc = 1;
                goto CLEANUP;
            }
            p->value = v;
            p->next = odd->list;
            odd->list = p;
        }
        if (binsys_add_dense(&S, odd, &outcome)) {
            fprintf(stderr, "binsys_add_dense failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    if (outcome == KSbinsys_CONTRADICTION) {
        // Only a tree without necklaces (the trivial tree of the first rounds) gets here; that
        // is no cut rather than a failure, which would end the cutting loop.
        fprintf(stderr, "ZZZ ODDNESS CONSTRAINT FAILED\n");
        goto CLEANUP;
    }
    {
        int c = 2 * S.nvars / 3;
        bool tried_after_last = false;
        for (int i = 0; i < g->ecount && S.nfree > 5; i++) {
            neckedge *e = &g->edges[i];
            if (e->tree) continue;
            if (necklace_add_edge_to_sys(&S, e, &outcome)) {
                fprintf(stderr, "necklace_add_edge_to_sys failed\n");
                rc = 1;
                goto CLEANUP;
            }
            if (outcome == KSbinsys_ADDED) {
                e->used = 1;
                tried_after_last = false;
                if (S.nfree <= c) {
                    if (necklace_try_solutions(cuts, cutcount, g, &S, &tried)) {
                        fprintf(stderr, "necklace_try_solutions failed\n");
                        rc = 1;
                        goto CLEANUP;
                    }
                    c = 2 * c / 3;
                    tried_after_last = true;
                }
            } else if (outcome == KSbinsys_REDUNDANT) {
                e->used = 1;
            }
        }
        if (!tried_after_last && necklace_try_solutions(cuts, cutcount, g, &S, &tried)) {
            fprintf(stderr, "necklace_try_solutions failed\n");
            rc = 1;
        }
    }

CLEANUP:
    binsys_free(&S);
    while (tried != nullptr) {
        intptrptr *item = tried;
        tried = item->next;
        cut_list_free(&g->intptrs, &item->this_);
        cut_pool_give(&g->intptrptrs, item, &intptrptr::next);
    }
    return rc;
}

}  // namespace

int KSpq_necklaces(lpcut_in **cuts, int *cutcount, KSpq_cuttree *ct, int ecount, const int *elist, const double *x,
                   random_state *rstate)
{
    int rc = 0;
    int count = 0;
    cutnode **necks = nullptr;
    int *labels = nullptr;
    necklace_graph g;
    necklace_graph_init(&g);
    *cutcount = 0;

    labels = KSutil_alloc_array_nonzero<int>(ecount);
    if (labels == nullptr) {
        fprintf(stderr, "Out of memory in KSpq_necklaces\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KSpq_cuttree_build_necklaces(ct, ecount, elist, x, &count, &necks, labels)) {
        fprintf(stderr, "KSpq_cuttree_build_necklaces failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (necklace_build_graph(elist, &g, ct->nodecount, ecount, x, labels)) {
        fprintf(stderr, "necklace_build_graph failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (cuttree_to_necktree(ct, &g, count, necks)) {
        fprintf(stderr, "cuttree_to_necktree failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (necklace_build_spantree(&g)) {
        fprintf(stderr, "necklace_build_spantree failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (g.spantree_root == nullptr) {
        fprintf(stderr, "necklace_build_spantree couldn't build spantree\n");
        goto CLEANUP;
    }
    if (compute_toroots(g.spantree_root, &g.intptrs)) {
        fprintf(stderr, "compute_toroots failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (necklace_crunch_cuts(cuts, cutcount, &g, rstate)) {
        fprintf(stderr, "necklace_crunch_cuts failed\n");
        rc = 1;
    }

CLEANUP:
    KSutil_free_if(necks);
    KSutil_free_if(labels);
    necklace_graph_free(&g);
    return rc;
}

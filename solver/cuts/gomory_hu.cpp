#include "solver/cuts/gomory_hu.h"

#include <cstddef>
#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/random_state.h"
#include "solver/cuts/cut_lists.h"
#include "solver/cuts/edge_check.h"
#include "solver/cuts/mincut_st.h"
#include "solver/tours/intptr_pool.h"

namespace {

const double kRootCutval = 1e30;

struct gh_flow_edge;
struct gh_flow_node;

// Adjacency item: one per edge end.
struct gh_edgeptr {
    gh_flow_edge *this_;       /* the edge */
    gh_edgeptr *next;          /* next item of the holding list; free-list link while free */
    int poolmark;              /* written only by the leak count while free */
};

// Node-set item.
struct gh_nodeptr {
    gh_flow_node *this_;       /* the node */
    gh_nodeptr *next;          /* next item of the holding set; free-list link while free */
    int poolmark;              /* written only by the leak count while free */
};

struct gh_flow_node {
    gh_edgeptr *adj;           /* adjacency list, newest first */
    int mark;                  /* last mark given, 0 at start */
    int special;               /* 1 for a special node */
    int scratch;               /* position in the arrays handed to the s-t cut */
    int number;                /* the caller's node number, -1 for a stand-for node */
};

struct gh_flow_edge {
    gh_flow_node *ends[2];     /* the two end nodes */
    double cap;                /* capacity */
    int copied;                /* 1 once put into the current edge list; leak mark while free */
    gh_flow_edge *link;        /* free-list link while free */
};

struct gh_nodeset {
    gh_nodeptr *head;          /* first item, none when empty */
    gh_nodeptr *tail;          /* last item, none when empty */
};

struct gh_split_node {
    gh_split_node *parent;     /* parent, possibly stale until the final repair walk */
    gh_split_node *sibling;    /* next child of the same parent */
    gh_split_node *child;      /* first child */
    double cutval;             /* cut between this node's special node and its parent's */
    int ndescendants;          /* tree nodes in the subtree, itself included */
    gh_flow_node *special;     /* graph node this tree node was made for */
    gh_nodeset classlist;      /* the class, decided at the leaf */
    gh_flow_node *standfor;    /* node standing for this tree node in a neighbour's part */
    int num;                   /* preorder index, given at copy time */
};

struct gh_flow_graph {
    int ncount;                /* input nodes */
    gh_flow_node *nodes;       /* the input nodes */
    int markcount;             /* last mark handed out; only grows */
    ptr_pool edge_pool;        /* "GH-edges" */
    ptr_pool edgeptr_pool;     /* "GH-edgeptrs" */
    ptr_pool nodeptr_pool;     /* "GH-nodeptrs" */
};

// One split of gh_work: the recursion kept on an explicit stack, resumable between its calls.
struct gh_frame {
    gh_split_node *T;          /* tree node of this part */
    gh_nodeset *N;             /* the part's nodes (owned by the caller frame) */
    gh_nodeset *S;             /* the part's special nodes */
    int phase;                 /* 0 not split, 1 in A's part, 2 in B's part */
    int split;                 /* 1 once N and S are dealt into N1/N0 and S1/S0 */
    int shrunk;                /* 0, or 1/2: D stands for the other side inside N1/N0 */
    gh_nodeset N1;             /* t's side */
    gh_nodeset N0;             /* s's side */
    gh_nodeset S1;             /* special nodes on t's side */
    gh_nodeset S0;             /* special nodes on s's side */
    gh_split_node *A;          /* tree node that keeps t's side */
    gh_split_node *B;          /* tree node that keeps s's side */
    gh_flow_node D;            /* the stand-for node of this split */
    gh_edgeptr *saved;         /* adjacency items moved out by the shrink */
};

void give_edge(gh_flow_graph *G, gh_flow_edge *e) { cut_pool_give(&G->edge_pool, e, &gh_flow_edge::link); }
void give_edgeptr(gh_flow_graph *G, gh_edgeptr *p) { cut_pool_give(&G->edgeptr_pool, p, &gh_edgeptr::next); }
void give_nodeptr(gh_flow_graph *G, gh_nodeptr *p) { cut_pool_give(&G->nodeptr_pool, p, &gh_nodeptr::next); }

gh_flow_node *other_end(const gh_flow_edge *e, const gh_flow_node *v)
{
    return e->ends[0] == v ? e->ends[1] : e->ends[0];
}

int new_mark(gh_flow_graph *G) { return ++G->markcount; }

void gh_pools_release(gh_flow_graph *G)
{
    int total = 0, nfree = 0;
    int n = KSpool_count_outstanding(&G->edge_pool, &gh_flow_edge::link, &gh_flow_edge::copied, &total, &nfree);
    if (n != 0) fprintf(stderr, "WARNING: %d outstanding GH-edges\n", n);
    n = KSpool_count_outstanding(&G->edgeptr_pool, &gh_edgeptr::next, &gh_edgeptr::poolmark, &total, &nfree);
    if (n != 0) fprintf(stderr, "WARNING: %d outstanding GH-edgeptrs\n", n);
    n = KSpool_count_outstanding(&G->nodeptr_pool, &gh_nodeptr::next, &gh_nodeptr::poolmark, &total, &nfree);
    if (n != 0) fprintf(stderr, "WARNING: %d outstanding GH-nodeptrs\n", n);
    KSutil_ptr_pool_drop(&G->edge_pool);
    KSutil_ptr_pool_drop(&G->edgeptr_pool);
    KSutil_ptr_pool_drop(&G->nodeptr_pool);
}

// Gives every edge back once (from its first end's item) and every adjacency item.
void gh_flow_graph_free(gh_flow_graph *G)
{
    if (G->nodes == nullptr) return;
    for (int i = 0; i < G->ncount; i++) {
        gh_flow_node *v = &G->nodes[i];
        while (v->adj != nullptr) {
            gh_edgeptr *p = v->adj;
            v->adj = p->next;
            if (p->this_->ends[0] == v) give_edge(G, p->this_);
            give_edgeptr(G, p);
        }
    }
    KSutil_free_bytes(G->nodes);
    G->nodes = nullptr;
}

void set_free(gh_flow_graph *G, gh_nodeset *s)
{
    while (s->head != nullptr) {
        gh_nodeptr *p = s->head;
        s->head = p->next;
        give_nodeptr(G, p);
    }
    s->tail = nullptr;
}

int addtonodeset(gh_flow_graph *G, gh_nodeset *s, gh_flow_node *v)
{
    gh_nodeptr *p = cut_pool_take(&G->nodeptr_pool, &gh_nodeptr::next);
    if (p == nullptr) {
        fprintf(stderr, "nodeptralloc failed\n");
        return 1;
    }
    p->this_ = v;
    p->next = s->head;
    s->head = p;
    if (s->tail == nullptr) s->tail = p;
    return 0;
}

// Moves the item of v out of the set and gives it back.
void remove_from_nodeset(gh_flow_graph *G, gh_nodeset *s, gh_flow_node *v)
{
    gh_nodeptr *prev = nullptr;
    for (gh_nodeptr *p = s->head; p != nullptr; prev = p, p = p->next) {
        if (p->this_ != v) continue;
        if (prev == nullptr)
            s->head = p->next;
        else
            prev->next = p->next;
        if (s->tail == p) s->tail = prev;
        give_nodeptr(G, p);
        return;
    }
}

// Appends b to a; b ends empty.
void join_sets(gh_nodeset *a, gh_nodeset *b)
{
    if (b->head == nullptr) return;
    if (a->head == nullptr)
        a->head = b->head;
    else
        a->tail->next = b->head;
    a->tail = b->tail;
    b->head = b->tail = nullptr;
}

// Deals the items of s to in (nodes carrying mark) and out, each by front insertion.
void gh_split_by_mark(gh_nodeset *s, int mark, gh_nodeset *in, gh_nodeset *out)
{
    in->head = in->tail = out->head = out->tail = nullptr;
    gh_nodeptr *p = s->head;
    while (p != nullptr) {
        gh_nodeptr *next = p->next;
        gh_nodeset *to = p->this_->mark == mark ? in : out;
        p->next = to->head;
        to->head = p;
        if (to->tail == nullptr) to->tail = p;
        p = next;
    }
    s->head = s->tail = nullptr;
}

int buildgraph(gh_flow_graph *G, int ncount, int ecount, const int *elist, const double *ecap, int nspecial,
               const int *special)
{
    G->nodes = static_cast<gh_flow_node *>(KSutil_alloc_bytes(static_cast<size_t>(ncount) * sizeof(gh_flow_node)));
    if (G->nodes == nullptr) {
        fprintf(stderr, "out of memory in buildgraph\n");
        return 1;
    }
    G->ncount = ncount;
    for (int i = 0; i < ncount; i++) {
        G->nodes[i].adj = nullptr;
        G->nodes[i].mark = 0;
        G->nodes[i].special = 0;
        G->nodes[i].scratch = 0;
        G->nodes[i].number = i;
    }
    for (int e = 0; e < ecount; e++) {
        gh_flow_edge *edge = cut_pool_take(&G->edge_pool, &gh_flow_edge::link);
        if (edge == nullptr) {
            fprintf(stderr, "out of memory in buildgraph\n");
            return 1;
        }
        edge->ends[0] = &G->nodes[elist[2 * e]];
        edge->ends[1] = &G->nodes[elist[2 * e + 1]];
        edge->cap = ecap[e];
        edge->copied = 0;
        gh_edgeptr *p0 = cut_pool_take(&G->edgeptr_pool, &gh_edgeptr::next);
        gh_edgeptr *p1 = p0 == nullptr ? nullptr : cut_pool_take(&G->edgeptr_pool, &gh_edgeptr::next);
        if (p1 == nullptr) {
            if (p0 != nullptr) give_edgeptr(G, p0);
            give_edge(G, edge);
            fprintf(stderr, "out of memory in buildgraph\n");
            return 1;
        }
        p0->this_ = edge;
        p0->next = edge->ends[0]->adj;
        edge->ends[0]->adj = p0;
        p1->this_ = edge;
        p1->next = edge->ends[1]->adj;
        edge->ends[1]->adj = p1;
    }
    if (nspecial == 0) {
        for (int i = 0; i < ncount; i++) G->nodes[i].special = 1;
    } else {
        for (int i = 0; i < nspecial; i++) G->nodes[special[i]].special = 1;
    }
    return 0;
}

// Every entry of a node of N whose far end lacks mark moves to the saved list; the moved
// capacity of each node becomes one edge to D.
int shrinkdown(gh_flow_graph *G, gh_nodeset *N, gh_flow_node *D, gh_edgeptr **saved, int mark)
{
    for (gh_nodeptr *np = N->head; np != nullptr; np = np->next) {
        gh_flow_node *v = np->this_;
        if (v == D) continue;
        double sum = 0.0;
        for (gh_edgeptr *p = v->adj; p != nullptr; p = p->next)
            if (other_end(p->this_, v)->mark != mark) sum += p->this_->cap;
        // The new edge and its items come first, so a failure leaves v as it was.
        gh_flow_edge *e = nullptr;
        gh_edgeptr *pv = nullptr, *pd = nullptr;
        if (sum > 0.0) {
            pv = cut_pool_take(&G->edgeptr_pool, &gh_edgeptr::next);
            pd = pv == nullptr ? nullptr : cut_pool_take(&G->edgeptr_pool, &gh_edgeptr::next);
            if (pd == nullptr) {
                if (pv != nullptr) give_edgeptr(G, pv);
                fprintf(stderr, "edgeptralloc failed\n");
                return 1;
            }
            e = cut_pool_take(&G->edge_pool, &gh_flow_edge::link);
            if (e == nullptr) {
                give_edgeptr(G, pv);
                give_edgeptr(G, pd);
                fprintf(stderr, "edgealloc failed\n");
                return 1;
            }
        }
        gh_edgeptr **slot = &v->adj;
        while (*slot != nullptr) {
            gh_edgeptr *p = *slot;
            if (other_end(p->this_, v)->mark != mark) {
                *slot = p->next;
                p->next = *saved;
                *saved = p;
            } else {
                slot = &p->next;
            }
        }
        if (e != nullptr) {
            e->ends[0] = v;
            e->ends[1] = D;
            e->cap = sum;
            e->copied = 0;
            pv->this_ = e;
            pv->next = v->adj;
            v->adj = pv;
            pd->this_ = e;
            pd->next = D->adj;
            D->adj = pd;
        }
    }
    return 0;
}

// Undoes shrinkdown: D's edges leave their other ends, and the saved items go back to the end
// of their edge that does not carry mark.
void gh_restore_edges(gh_flow_graph *G, gh_flow_node *D, gh_edgeptr **saved, int mark)
{
    while (D->adj != nullptr) {
        gh_edgeptr *pd = D->adj;
        D->adj = pd->next;
        gh_flow_edge *e = pd->this_;
        gh_flow_node *v = other_end(e, D);
        for (gh_edgeptr **slot = &v->adj; *slot != nullptr; slot = &(*slot)->next) {
            if ((*slot)->this_ == e) {
                gh_edgeptr *pv = *slot;
                *slot = pv->next;
                give_edgeptr(G, pv);
                break;
            }
        }
        give_edgeptr(G, pd);
        give_edge(G, e);
    }
    while (*saved != nullptr) {
        gh_edgeptr *p = *saved;
        *saved = p->next;
        gh_flow_edge *e = p->this_;
        gh_flow_node *w = e->ends[0]->mark != mark ? e->ends[0] : e->ends[1];
        p->next = w->adj;
        w->adj = p;
    }
}

void give_mark(gh_nodeset *s, int mark)
{
    for (gh_nodeptr *p = s->head; p != nullptr; p = p->next) p->this_->mark = mark;
}

// Ends the frame's current shrink, taking D out of its side; returns the mark given to the
// other side (0 when nothing was shrunk). Used on the normal path and when unwinding.
int gh_unshrink(gh_flow_graph *G, gh_frame *f)
{
    int m = 0;
    if (f->shrunk == 1) {
        remove_from_nodeset(G, &f->N1, &f->D);
        m = new_mark(G);
        give_mark(&f->N0, m);
        gh_restore_edges(G, &f->D, &f->saved, m);
    } else if (f->shrunk == 2) {
        remove_from_nodeset(G, &f->N0, &f->D);
        m = new_mark(G);
        give_mark(&f->N1, m);
        gh_restore_edges(G, &f->D, &f->saved, m);
    }
    f->shrunk = 0;
    return m;
}

void gh_join(gh_frame *f)
{
    if (!f->split) return;
    join_sets(f->N, &f->N1);
    join_sets(f->N, &f->N0);
    join_sets(f->S, &f->S1);
    join_sets(f->S, &f->S0);
    f->split = 0;
}

void fresh_standfor(gh_flow_node *D)
{
    D->adj = nullptr;
    D->mark = 0;
    D->special = 0;
    D->scratch = 0;
    D->number = -1;
}

// The leaf: T's class is N less the stand-for nodes of T's tree neighbours.
int gh_leaf(gh_flow_graph *G, gh_frame *f)
{
    gh_split_node *T = f->T;
    const int m = new_mark(G);
    if (T->parent != nullptr && T->parent->standfor != nullptr) T->parent->standfor->mark = m;
    for (gh_split_node *c = T->child; c != nullptr; c = c->sibling)
        if (c->standfor != nullptr) c->standfor->mark = m;
    T->special = f->S->head->this_;
    for (gh_nodeptr *p = f->N->head; p != nullptr; p = p->next) {
        if (p->this_->mark == m) continue;
        if (addtonodeset(G, &T->classlist, p->this_)) return 1;
    }
    return 0;
}

// Reservoir sampling over the special nodes other than skip.
gh_flow_node *draw_special(gh_nodeset *S, gh_flow_node *skip, random_state *rstate)
{
    gh_flow_node *pick = nullptr;
    int k = 0;
    for (gh_nodeptr *p = S->head; p != nullptr; p = p->next) {
        if (p->this_ == skip) continue;
        k++;
        if (KSutil_rand_next(rstate) % k == 0) pick = p->this_;
    }
    return pick;
}

// Steps of a split up to the recursion into A's part.
int gh_split(gh_flow_graph *G, gh_frame *f, gh_split_node *splits, int *nsplits, random_state *rstate)
{
    int rc = 0;
    int n = 0, nentries = 0, ecount = 0, cutcount = 0;
    gh_flow_node **arr = nullptr;
    int *elist = nullptr;
    double *ecap = nullptr;
    int *cut = nullptr;
    double value = 0.0;
    gh_flow_node *s = nullptr, *t = nullptr;
    gh_split_node *T = f->T, *U = nullptr;

    for (gh_nodeptr *p = f->N->head; p != nullptr; p = p->next) n++;
    arr = static_cast<gh_flow_node **>(KSutil_alloc_bytes(static_cast<size_t>(n) * sizeof(gh_flow_node *)));
    if (arr == nullptr) goto OOM;
    n = 0;
    for (gh_nodeptr *p = f->N->head; p != nullptr; p = p->next) {
        p->this_->scratch = n;
        arr[n++] = p->this_;
        for (gh_edgeptr *q = p->this_->adj; q != nullptr; q = q->next) {
            q->this_->copied = 0;
            nentries++;
        }
    }
    ecount = nentries / 2;
    elist = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(2 * ecount + 1) * sizeof(int)));
    ecap = static_cast<double *>(KSutil_alloc_bytes(static_cast<size_t>(ecount + 1) * sizeof(double)));
    if (elist == nullptr || ecap == nullptr) goto OOM;
    {
        int k = 0;
        for (int i = 0; i < n; i++) {
            for (gh_edgeptr *q = arr[i]->adj; q != nullptr; q = q->next) {
                gh_flow_edge *e = q->this_;
                if (e->copied) continue;
                e->copied = 1;
                elist[2 * k] = e->ends[0]->scratch;
                elist[2 * k + 1] = e->ends[1]->scratch;
                ecap[k] = e->cap;
                k++;
            }
        }
    }

    s = draw_special(f->S, nullptr, rstate);
    t = draw_special(f->S, s, rstate);
    if (KScut_mincut_st(n, ecount, elist, ecap, s->scratch, t->scratch, &value, &cut, &cutcount)) {
        fprintf(stderr, "KScut_mincut_st failed\n");
        rc = 1;
        goto CLEANUP;
    }
    KSutil_free_bytes(elist);
    KSutil_free_bytes(ecap);
    elist = nullptr;
    ecap = nullptr;

    {
        const int m1 = new_mark(G);
        for (int i = 0; i < cutcount; i++) arr[cut[i]]->mark = m1;
        gh_split_by_mark(f->N, m1, &f->N1, &f->N0);
        gh_split_by_mark(f->S, m1, &f->S1, &f->S0);
        f->split = 1;
        if (f->S1.head == nullptr) {
            fprintf(stderr, "Yipes! a_special is null\n");
            if (f->S0.head == nullptr) fprintf(stderr, "And so is b_special\n");
            rc = 1;
            goto CLEANUP;
        }
        if (f->S0.head == nullptr) {
            fprintf(stderr, "Yipes! b_special is null\n");
            rc = 1;
            goto CLEANUP;
        }

        U = &splits[(*nsplits)++];
        U->parent = T;
        U->sibling = U->child = nullptr;
        U->cutval = value;
        U->ndescendants = 0;
        U->special = nullptr;
        U->classlist.head = U->classlist.tail = nullptr;
        U->standfor = nullptr;
        U->num = 0;

        if (T->parent != nullptr && T->parent->standfor != nullptr && T->parent->standfor->mark == m1) {
            f->A = T;
            f->B = U;
        } else {
            f->A = U;
            f->B = T;
        }
        gh_split_node *c = T->child;
        T->child = nullptr;
        while (c != nullptr) {
            gh_split_node *next = c->sibling;
            gh_split_node *to = (c->standfor != nullptr && c->standfor->mark == m1) ? f->A : f->B;
            c->sibling = to->child;
            to->child = c;
            c = next;
        }
        U->sibling = T->child;
        T->child = U;

        fresh_standfor(&f->D);
        f->saved = nullptr;
        if (addtonodeset(G, &f->N1, &f->D)) {
            fprintf(stderr, "shrinkdown failed\n");
            rc = 1;
            goto CLEANUP;
        }
        f->shrunk = 1;
        if (shrinkdown(G, &f->N1, &f->D, &f->saved, m1)) {
            fprintf(stderr, "shrinkdown failed\n");
            rc = 1;
            goto CLEANUP;
        }
        f->A->standfor = nullptr;
        f->B->standfor = &f->D;
    }
    goto CLEANUP;

OOM:
    fprintf(stderr, "out of memory in gh_work\n");
    rc = 1;
CLEANUP:
    if (arr != nullptr) KSutil_free_bytes(arr);
    if (elist != nullptr) KSutil_free_bytes(elist);
    if (ecap != nullptr) KSutil_free_bytes(ecap);
    if (cut != nullptr) KSutil_free_bytes(cut);
    return rc;
}

// Between the two recursive calls: D now stands for t's side inside s's side.
int gh_between(gh_flow_graph *G, gh_frame *f)
{
    const int m2 = gh_unshrink(G, f);
    fresh_standfor(&f->D);
    if (addtonodeset(G, &f->N0, &f->D)) {
        fprintf(stderr, "shrinkdown failed\n");
        return 1;
    }
    f->shrunk = 2;
    if (shrinkdown(G, &f->N0, &f->D, &f->saved, m2)) {
        fprintf(stderr, "shrinkdown failed\n");
        return 1;
    }
    f->A->standfor = &f->D;
    f->B->standfor = nullptr;
    return 0;
}

// The recursive split, on an explicit stack of frames in the recursive order.
int gh_work(gh_flow_graph *G, gh_split_node *root, gh_nodeset *N, gh_nodeset *S, gh_split_node *splits,
            int *nsplits, gh_frame *frames, random_state *rstate)
{
    int depth = 0;
    gh_frame *f = &frames[depth++];
    f->T = root;
    f->N = N;
    f->S = S;
    f->phase = 0;
    f->split = 0;
    f->shrunk = 0;
    while (depth > 0) {
        f = &frames[depth - 1];
        gh_frame *g = nullptr;
        if (f->phase == 0) {
            if (f->S->head == f->S->tail) {
                if (gh_leaf(G, f)) goto FAILURE;
                depth--;
                continue;
            }
            if (gh_split(G, f, splits, nsplits, rstate)) goto FAILURE;
            f->phase = 1;
            g = &frames[depth++];
            g->T = f->A;
            g->N = &f->N1;
            g->S = &f->S1;
        } else if (f->phase == 1) {
            if (gh_between(G, f)) goto FAILURE;
            f->phase = 2;
            g = &frames[depth++];
            g->T = f->B;
            g->N = &f->N0;
            g->S = &f->S0;
        } else {
            gh_unshrink(G, f);
            gh_join(f);
            depth--;
            continue;
        }
        g->phase = 0;
        g->split = 0;
        g->shrunk = 0;
    }
    return 0;

FAILURE:
    // Undo the open splits innermost first, so that every item and edge is back in place.
    while (depth > 0) {
        f = &frames[--depth];
        gh_unshrink(G, f);
        gh_join(f);
    }
    return 1;
}

// Descendant counts, root value and the parent repair walk (children moved by a split keep the
// parent they had).
int gh_finish_tree(gh_split_node *root, int count)
{
    gh_split_node **stack =
        static_cast<gh_split_node **>(KSutil_alloc_bytes(static_cast<size_t>(count + 1) * sizeof(gh_split_node *)));
    if (stack == nullptr) {
        fprintf(stderr, "out of memory in KScut_gomory_hu\n");
        return 1;
    }
    int top = 0;
    root->parent = nullptr;
    stack[top++] = root;
    while (top > 0) {
        gh_split_node *v = stack[--top];
        for (gh_split_node *c = v->child; c != nullptr; c = c->sibling) {
            c->parent = v;
            stack[top++] = c;
        }
    }
    KSutil_free_bytes(stack);
    // Post order over the repaired pointers: counts from the leaves up.
    gh_split_node *v = root;
    while (v->child != nullptr) v = v->child;
    while (v != nullptr) {
        v->ndescendants = 1;
        for (gh_split_node *c = v->child; c != nullptr; c = c->sibling) v->ndescendants += c->ndescendants;
        if (v->sibling != nullptr) {
            v = v->sibling;
            while (v->child != nullptr) v = v->child;
        } else {
            v = v->parent;
        }
    }
    root->cutval = kRootCutval;
    return 0;
}

gh_split_node *preorder_next(gh_split_node *v)
{
    if (v->child != nullptr) return v->child;
    while (v != nullptr && v->sibling == nullptr) v = v->parent;
    return v == nullptr ? nullptr : v->sibling;
}

int copy_cuttree(int nspecial, gh_split_node *root, gomory_hu_tree *tree, int ncount)
{
    tree->nodes = static_cast<gomory_hu_tree_node *>(
        KSutil_alloc_bytes(static_cast<size_t>(nspecial + 1) * sizeof(gomory_hu_tree_node)));
    tree->numbers = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(ncount + 1) * sizeof(int)));
    if (tree->nodes == nullptr || tree->numbers == nullptr) {
        fprintf(stderr, "out of memory in copy_cuttree\n");
        KScut_gomory_hu_tree_free(tree);
        return 1;
    }
    int k = 0;
    for (gh_split_node *v = root; v != nullptr; v = preorder_next(v)) v->num = k++;
    int used = 0;
    for (gh_split_node *v = root; v != nullptr; v = preorder_next(v)) {
        gomory_hu_tree_node *o = &tree->nodes[v->num];
        o->parent = v->parent ? &tree->nodes[v->parent->num] : nullptr;
        o->sibling = v->sibling ? &tree->nodes[v->sibling->num] : nullptr;
        o->child = v->child ? &tree->nodes[v->child->num] : nullptr;
        o->cutval = v->cutval;
        o->ndescendants = v->ndescendants;
        o->special = v->special->number;
        o->nclass = tree->numbers + used;
        o->classcount = 0;
        for (gh_nodeptr *p = v->classlist.head; p != nullptr; p = p->next) {
            tree->numbers[used++] = p->this_->number;
            o->classcount++;
        }
        o->num = v->num;
    }
    tree->root = &tree->nodes[0];
    return 0;
}

// Refuses what would index outside the arrays.
int check_input(int ncount, int ecount, const int *elist, int nspecial, const int *special)
{
    if (ncount < 1) {
        fprintf(stderr, "KScut_gomory_hu needs at least one node, got %d\n", ncount);
        return 1;
    }
    if (ecount < 0 || nspecial < 0) {
        fprintf(stderr, "Bad counts in KScut_gomory_hu: %d edges, %d special nodes\n", ecount, nspecial);
        return 1;
    }
    for (int i = 0; i < nspecial; i++) {
        if (special[i] < 0 || special[i] >= ncount) {
            fprintf(stderr, "Special node %d outside the %d nodes in KScut_gomory_hu\n", special[i], ncount);
            return 1;
        }
    }
    return KScut_check_edges(ncount, ecount, elist);
}

}  // namespace

void KScut_gomory_hu_tree_init(gomory_hu_tree *tree)
{
    if (tree == nullptr) return;
    tree->root = nullptr;
    tree->nodes = nullptr;
    tree->numbers = nullptr;
}

void KScut_gomory_hu_tree_free(gomory_hu_tree *tree)
{
    if (tree == nullptr) return;
    if (tree->nodes != nullptr) KSutil_free_bytes(tree->nodes);
    if (tree->numbers != nullptr) KSutil_free_bytes(tree->numbers);
    tree->root = nullptr;
    tree->nodes = nullptr;
    tree->numbers = nullptr;
}

int KScut_gomory_hu(gomory_hu_tree *tree, int ncount, int ecount, const int *elist, const double *ecap, int nspecial,
                    const int *special, random_state *rstate)
{
    int rc = 0;
    int nsplits = 0;
    gh_flow_graph G;
    gh_split_node *splits = nullptr;
    gh_frame *frames = nullptr;
    gh_nodeset N = {nullptr, nullptr};
    gh_nodeset S = {nullptr, nullptr};

    KScut_gomory_hu_tree_init(tree);
    if (check_input(ncount, ecount, elist, nspecial, special)) return 1;

    G.ncount = 0;
    G.nodes = nullptr;
    G.markcount = 0;
    KSutil_ptr_pool_setup(&G.edge_pool);
    KSutil_ptr_pool_setup(&G.edgeptr_pool);
    KSutil_ptr_pool_setup(&G.nodeptr_pool);

    if (buildgraph(&G, ncount, ecount, elist, ecap, nspecial, special)) {
        fprintf(stderr, "buildgraph failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (nspecial == 0) nspecial = ncount;
    splits = static_cast<gh_split_node *>(
        KSutil_alloc_bytes(static_cast<size_t>(nspecial + 1) * sizeof(gh_split_node)));
    if (splits == nullptr) {
        fprintf(stderr, "out of memory in KScut_gomory_hu\n");
        rc = 1;
        goto CLEANUP;
    }
    splits[0].parent = splits[0].sibling = splits[0].child = nullptr;
    splits[0].cutval = 0.0;
    splits[0].ndescendants = 0;
    splits[0].special = nullptr;
    splits[0].classlist.head = splits[0].classlist.tail = nullptr;
    splits[0].standfor = nullptr;
    splits[0].num = 0;
    nsplits = 1;

    {
        int distinct = 0;
        for (int i = 0; i < ncount; i++) {
            if (addtonodeset(&G, &N, &G.nodes[i])) {
                fprintf(stderr, "addtonodeset failed\n");
                rc = 1;
                goto CLEANUP;
            }
            if (G.nodes[i].special) {
                distinct++;
                if (addtonodeset(&G, &S, &G.nodes[i])) {
                    fprintf(stderr, "addtonodeset failed\n");
                    rc = 1;
                    goto CLEANUP;
                }
            }
        }
        // The split recursion is at most as deep as the special nodes.
        frames = static_cast<gh_frame *>(KSutil_alloc_bytes(static_cast<size_t>(distinct + 1) * sizeof(gh_frame)));
        if (frames == nullptr) {
            fprintf(stderr, "out of memory in gh_work\n");
            fprintf(stderr, "gh_work failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    if (gh_work(&G, &splits[0], &N, &S, splits, &nsplits, frames, rstate)) {
        fprintf(stderr, "gh_work failed\n");
        rc = 1;
        goto CLEANUP;
    }
    set_free(&G, &N);
    set_free(&G, &S);
    if (gh_finish_tree(&splits[0], nsplits)) {
        rc = 1;
        goto CLEANUP;
    }
    if (copy_cuttree(nspecial, &splits[0], tree, ncount)) {
        fprintf(stderr, "copy_cuttree failed\n");
        fflush(stdout);
        rc = 1;
        goto CLEANUP;
    }

CLEANUP:
    set_free(&G, &N);
    set_free(&G, &S);
    if (splits != nullptr) {
        for (int i = 0; i < nsplits; i++) set_free(&G, &splits[i].classlist);
        KSutil_free_bytes(splits);
    }
    if (frames != nullptr) KSutil_free_bytes(frames);
    gh_flow_graph_free(&G);
    gh_pools_release(&G);
    if (rc) KScut_gomory_hu_tree_free(tree);
    return rc;
}

#include "solver/cuts/mincut_st.h"

#include <cstddef>
#include <cstdio>

#include "solver/base/util/allocator.h"

namespace {

// Labels look only at residual capacities above this, so that rounding dust in the flow
// cannot keep a node attached to t.
const double kResidualEps = 1e-9;
const int kNoLabel = 1073741824;

struct mincut_edge;

struct mincut_node {
    mincut_node *qnext;        /* breadth-first queue link */
    mincut_node *levnext;      /* next node of the same label */
    mincut_node *levprev;      /* previous node of the same label */
    mincut_node *anext;        /* next node of the same active bucket */
    mincut_edge *in;           /* edges whose head is this node */
    mincut_edge *out;          /* edges whose tail is this node */
    mincut_edge *incur;        /* current incoming edge */
    mincut_edge *outcur;       /* current outgoing edge */
    double excess;             /* flow in minus flow out */
    int stamp;                 /* search stamp */
    int level;                 /* distance label; ncount or more when t cannot be reached */
    int outscan;               /* 1 while the outgoing edges are being scanned */
    int active;                /* in a bucket (s and t carry it always and never enter one) */
};

struct mincut_edge {
    mincut_node *tail;         /* first end */
    mincut_node *head;         /* second end */
    mincut_edge *innext;       /* next edge into the same head */
    mincut_edge *outnext;      /* next edge out of the same tail */
    double cap;                /* capacity in either direction */
    double flow;               /* flow from tail to head, within [-cap, cap] */
};

struct mincut_graph {
    mincut_node *nodes;        /* one per node */
    mincut_edge *edges;        /* one per input edge */
    mincut_node **level;       /* head of each label's list, labels 0 .. ncount */
    mincut_node **bucket;      /* head of each label's active bucket, labels 0 .. ncount-1 */
    int highest;               /* highest label that may hold an active node */
    int ncount;                /* node count */
    int ecount;                /* edge count */
    int stampcount;            /* last stamp handed out */
};

void graph_free(mincut_graph *G)
{
    KSutil_free_if(G->nodes);
    KSutil_free_if(G->edges);
    KSutil_free_if(G->level);
    KSutil_free_if(G->bucket);
    G->nodes = nullptr;
    G->edges = nullptr;
    G->level = nullptr;
    G->bucket = nullptr;
}

int buildgraph(mincut_graph *G, int ncount, int ecount, const int *elist, const double *ecap)
{
    for (int i = 0; i < ecount; i++) {
        int u = elist[2 * i], v = elist[2 * i + 1];
        if (u < 0 || u >= ncount || v < 0 || v >= ncount) {
            fprintf(stderr, "Edge list in wrong format: Edge %d = [%d, %d]\n", i, u, v);
            return 1;
        }
    }
    G->ncount = ncount;
    G->ecount = ecount;
    G->highest = 0;
    G->stampcount = 0;
    G->nodes = static_cast<mincut_node *>(KSutil_alloc_bytes(static_cast<size_t>(ncount) * sizeof(mincut_node)));
    G->edges = static_cast<mincut_edge *>(
        KSutil_alloc_bytes(static_cast<size_t>(ecount > 0 ? ecount : 1) * sizeof(mincut_edge)));
    G->level = static_cast<mincut_node **>(
        KSutil_alloc_bytes(static_cast<size_t>(ncount + 1) * sizeof(mincut_node *)));
    G->bucket = static_cast<mincut_node **>(
        KSutil_alloc_bytes(static_cast<size_t>(ncount) * sizeof(mincut_node *)));
    if (G->nodes == nullptr || G->edges == nullptr || G->level == nullptr || G->bucket == nullptr) {
        fprintf(stderr, "Out of memory in buildgraph\n");
        graph_free(G);
        return 1;
    }
    for (int i = 0; i <= ncount; i++) G->level[i] = nullptr;
    for (int i = 0; i < ncount; i++) {
        mincut_node *n = &G->nodes[i];
        n->qnext = n->levnext = n->levprev = n->anext = nullptr;
        n->in = n->out = n->incur = n->outcur = nullptr;
        n->excess = 0.0;
        n->stamp = 0;
        n->level = 0;
        n->outscan = 1;
        n->active = 0;
        G->bucket[i] = nullptr;
    }
    for (int i = 0; i < ecount; i++) {
        mincut_edge *e = &G->edges[i];
        mincut_node *tail = &G->nodes[elist[2 * i]];
        mincut_node *head = &G->nodes[elist[2 * i + 1]];
        e->tail = tail;
        e->head = head;
        e->cap = ecap[i];
        e->flow = 0.0;
        e->outnext = tail->out;
        tail->out = e;
        e->innext = head->in;
        head->in = e;
    }
    return 0;
}

void bucket_push(mincut_graph *G, mincut_node *n)
{
    n->anext = G->bucket[n->level];
    G->bucket[n->level] = n;
    n->active = 1;
    if (n->level > G->highest) G->highest = n->level;
}

void level_add(mincut_graph *G, mincut_node *n)
{
    n->levprev = nullptr;
    n->levnext = G->level[n->level];
    if (n->levnext != nullptr) n->levnext->levprev = n;
    G->level[n->level] = n;
}

void level_remove(mincut_graph *G, mincut_node *n)
{
    if (n->levprev != nullptr) n->levprev->levnext = n->levnext;
    else G->level[n->level] = n->levnext;
    if (n->levnext != nullptr) n->levnext->levprev = n->levprev;
    n->levnext = nullptr;
    n->levprev = nullptr;
}

// Exact distances to t over residual capacities above kResidualEps; rebuilds every level list
// and bucket. Nodes that cannot reach t get level ncount.
void global_relabel(mincut_graph *G, mincut_node *s, mincut_node *t)
{
    const int n = G->ncount;
    const int stamp = ++G->stampcount;
    for (int i = 0; i <= n; i++) G->level[i] = nullptr;
    for (int i = 0; i < n; i++) G->bucket[i] = nullptr;
    G->highest = 0;

    t->stamp = stamp;
    t->level = 0;
    level_add(G, t);
    mincut_node *qhead = t, *qtail = t;
    t->qnext = nullptr;
    while (qhead != nullptr) {
        mincut_node *v = qhead;
        qhead = v->qnext;
        if (qhead == nullptr) qtail = nullptr;
        for (int pass = 0; pass < 2; pass++) {
            mincut_edge *e = (pass == 0) ? v->out : v->in;
            for (; e != nullptr; e = (pass == 0) ? e->outnext : e->innext) {
                mincut_node *d = (pass == 0) ? e->head : e->tail;
                double resid = (pass == 0) ? e->cap + e->flow : e->cap - e->flow;
                if (d->stamp == stamp || !(resid > kResidualEps)) continue;
                d->stamp = stamp;
                if (d == s) {
                    printf("Help - s should not get a label\n");
                    fflush(stdout);
                    d->level = n;
                    continue;
                }
                d->level = v->level + 1;
                level_add(G, d);
                if (d->active) {
                    d->anext = G->bucket[d->level];
                    G->bucket[d->level] = d;
                    // Levels are met in increasing order: the last bucketed is the highest.
                    G->highest = d->level;
                }
                d->qnext = nullptr;
                if (qtail != nullptr) qtail->qnext = d;
                else qhead = d;
                qtail = d;
            }
        }
    }

    for (int i = 0; i < n; i++) {
        mincut_node *m = &G->nodes[i];
        m->incur = m->in;
        m->outcur = m->out;
        m->outscan = 1;
        if (m->stamp != stamp) m->level = n;
    }
    // s counts as unreachable whatever the search met.
    s->level = n;
}

// Pushes delta from m to p; p enters its bucket when it was not active yet.
void push(mincut_graph *G, mincut_node *m, mincut_node *p, double delta)
{
    m->excess -= delta;
    p->excess += delta;
    if (!p->active) bucket_push(G, p);
}

void relabel(mincut_graph *G, mincut_node *m)
{
    const int n = G->ncount;
    int minlevel = kNoLabel;
    m->incur = m->in;
    m->outscan = 1;
    for (mincut_edge *e = m->out; e != nullptr; e = e->outnext)
        if (e->cap - e->flow > kResidualEps && e->head->level < minlevel) minlevel = e->head->level;
    for (mincut_edge *e = m->in; e != nullptr; e = e->innext)
        if (e->cap + e->flow > kResidualEps && e->tail->level < minlevel) minlevel = e->tail->level;

    int old = m->level;
    level_remove(G, m);
    m->level = minlevel + 1;
    if (m->level < n) level_add(G, m);
    if (G->level[old] == nullptr) {
        // Gap: nothing above the empty label can reach t any more.
        for (int l = old + 1; l < n && G->level[l] != nullptr; l++) {
            for (mincut_node *x = G->level[l]; x != nullptr;) {
                mincut_node *next = x->levnext;
                x->level = n;
                x->levnext = nullptr;
                x->levprev = nullptr;
                x = next;
            }
            G->level[l] = nullptr;
        }
    }
}

void discharge(mincut_graph *G, mincut_node *m)
{
    if (m->outscan) {
        while (m->outcur != nullptr) {
            mincut_edge *e = m->outcur;
            mincut_node *p = e->head;
            double resid = e->cap - e->flow;
            if (m->level == p->level + 1 && resid > 0.0) {
                if (m->excess <= resid) {
                    e->flow += m->excess;
                    push(G, m, p, m->excess);
                    m->excess = 0.0;
                    return;
                }
                e->flow += resid;
                push(G, m, p, resid);
            }
            m->outcur = e->outnext;
        }
        m->outcur = m->out;
        m->outscan = 0;
    }
    while (m->incur != nullptr) {
        mincut_edge *e = m->incur;
        mincut_node *p = e->tail;
        double resid = e->cap + e->flow;
        if (m->level == p->level + 1 && resid > 0.0) {
            if (m->excess <= resid) {
                e->flow -= m->excess;
                push(G, m, p, m->excess);
                m->excess = 0.0;
                return;
            }
            e->flow -= resid;
            push(G, m, p, resid);
        }
        m->incur = e->innext;
    }
    relabel(G, m);
}

void mincut_flow(mincut_graph *G, mincut_node *s, mincut_node *t)
{
    const int n = G->ncount;
    for (int i = 0; i < n; i++) {
        G->nodes[i].excess = 0.0;
        G->nodes[i].active = 0;
    }
    for (int i = 0; i < G->ecount; i++) G->edges[i].flow = 0.0;
    G->highest = 0;
    s->active = 1;
    t->active = 1;
    for (mincut_edge *e = s->out; e != nullptr; e = e->outnext) {
        if (!(e->cap > 0.0)) continue;
        e->flow = e->cap;
        e->head->excess += e->cap;
        e->head->active = 1;
    }
    for (mincut_edge *e = s->in; e != nullptr; e = e->innext) {
        if (!(e->cap > 0.0)) continue;
        e->flow = -e->cap;
        e->tail->excess += e->cap;
        e->tail->active = 1;
    }
    // Flow pushed around a loop at s leaves and returns to s; s keeps no excess of its own.
    s->excess = 0.0;
    // Flagged nodes enter their buckets in the first relabelling; those that cannot reach t
    // keep their excess, which is not part of the flow to t.
    global_relabel(G, s, t);

    int selections = 0;
    while (G->highest > 0) {
        mincut_node *m = G->bucket[G->highest];
        G->bucket[G->highest] = m->anext;
        m->anext = nullptr;
        m->active = 0;
        while (G->highest > 0 && G->bucket[G->highest] == nullptr) G->highest--;
        if (selections >= n) {
            global_relabel(G, s, t);
            if (m->level >= n) continue;
            selections = 0;
        } else {
            selections++;
        }
        discharge(G, m);
        if (m->excess > 0.0 && m->level < n && !m->active) bucket_push(G, m);
    }
}

// t and every node that reaches a collected node over residual capacity above kResidualEps,
// in the order found. The same threshold as the labels: excess stranded at a node that reaches
// t only over dust must stay on s's side, or the side would not be a minimum cut.
int grab_the_cut(mincut_graph *G, mincut_node *t, int **cut, int *cutcount)
{
    const int stamp = ++G->stampcount;
    int *found = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(G->ncount) * sizeof(int)));
    mincut_node **stack =
        static_cast<mincut_node **>(KSutil_alloc_bytes(static_cast<size_t>(G->ncount) * sizeof(mincut_node *)));
    int *out = nullptr;
    int nfound = 0, top = 0;
    if (found == nullptr || stack == nullptr) goto OOM;

    t->stamp = stamp;
    found[nfound++] = static_cast<int>(t - G->nodes);
    stack[top++] = t;
    while (top > 0) {
        mincut_node *v = stack[--top];
        for (mincut_edge *e = v->out; e != nullptr; e = e->outnext) {
            mincut_node *d = e->head;
            if (d->stamp != stamp && e->cap + e->flow > kResidualEps) {
                d->stamp = stamp;
                found[nfound++] = static_cast<int>(d - G->nodes);
                stack[top++] = d;
            }
        }
        for (mincut_edge *e = v->in; e != nullptr; e = e->innext) {
            mincut_node *d = e->tail;
            if (d->stamp != stamp && e->cap - e->flow > kResidualEps) {
                d->stamp = stamp;
                found[nfound++] = static_cast<int>(d - G->nodes);
                stack[top++] = d;
            }
        }
    }
    out = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(nfound) * sizeof(int)));
    if (out == nullptr) goto OOM;
    for (int i = 0; i < nfound; i++) out[i] = found[i];
    KSutil_free_bytes(found);
    KSutil_free_bytes(stack);
    *cut = out;
    *cutcount = nfound;
    return 0;

OOM:
    fprintf(stderr, "out of memory in grab_the_cut\n");
    KSutil_free_if(found);
    KSutil_free_if(stack);
    return 1;
}

}  // namespace

int KScut_mincut_st(int ncount, int ecount, const int *elist, const double *ecap, int s, int t, double *value,
                    int **cut, int *cutcount)
{
    int rc = 0;
    mincut_graph G = {nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0};

    *value = 0.0;
    if (cut != nullptr) {
        *cut = nullptr;
        if (cutcount == nullptr) {
            fprintf(stderr, "cut is specified but not cutcount\n");
            return 1;
        }
        *cutcount = 0;
    }
    if (s < 0 || s >= ncount || t < 0 || t >= ncount || s == t) {
        fprintf(stderr, "Bad source or sink in KScut_mincut_st: s = %d, t = %d, %d nodes\n", s, t, ncount);
        return 1;
    }
    if (ecount < 0) {
        fprintf(stderr, "Bad edge count in KScut_mincut_st: %d\n", ecount);
        return 1;
    }
    if (buildgraph(&G, ncount, ecount, elist, ecap)) {
        fprintf(stderr, "Buildgraph failed\n");
        return 1;
    }
    mincut_flow(&G, &G.nodes[s], &G.nodes[t]);
    *value = G.nodes[t].excess;
    if (cut != nullptr && grab_the_cut(&G, &G.nodes[t], cut, cutcount)) {
        fprintf(stderr, "grab_the_cut failed\n");
        rc = 1;
    }
    graph_free(&G);
    return rc;
}

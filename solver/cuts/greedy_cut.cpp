/*
 * Greedily moves nodes into and out of a node set S of a weighted graph to lower the weight of
 * edges leaving S, and can force further moves. KScombs_GC_build_graph turns an edge list into
 * per-node adjacency slices. KScombs_greedy_cut loads the caller's set, keys each node in or next
 * to S by the effect of moving it, and repeatedly moves the minimum-key node. Per-node fields hold
 * state for one call only: nodes are initialised when first touched, and flags and queue handles
 * are reset before returning.
 */
#include "solver/cuts/greedy_cut.h"

#include <cstddef>
#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/priority_queue.h"

namespace {

// A move value within kNeutral of 0 counts as neutral; a weight in [kOneLow, kOneHigh] counts as
// 1.
const double kNeutral = 1e-6;
const double kOneLow = 0.999999;
const double kOneHigh = 1.000001;

enum {
    GC_INIT = 1,               /* initialised in this call */
    GC_LEFT_AT_ONE = 2,        /* left S with a weight of about 1 */
    GC_FROZEN = 4,             /* never moved */
};

// S is the first setsize entries of set, and each member's setloc is its index there.
struct greedy_state {
    priority_queue queue;      /* nodes keyed by move value */
    greedy_cut_graph *g;       /* the graph */
    double cutval;             /* x(delta(S)) */
    int *set;                  /* the caller's set array */
    int setsize;               /* nodes in S */
    int frozen;                /* the mark value that freezes a node */
};

bool weight_at_one(double w) { return w >= kOneLow && w <= kOneHigh; }

// setloc -1 and qhandle -1 mean outside S and outside the queue; a node whose mark equals the
// call's frozen value is frozen from the start.
void init_node(greedy_state *st, greedy_cut_node *r)
{
    r->weight = 0.0;
    r->setdeg = 0;
    r->setloc = -1;
    r->qhandle = -1;
    r->flags = r->mark == st->frozen ? (GC_INIT | GC_FROZEN) : GC_INIT;
}

void leave_queue(greedy_state *st, greedy_cut_node *v)
{
    if (v->qhandle == -1) return;
    KSutil_priority_remove(&st->queue, v->qhandle);
    v->qhandle = -1;
}

int update_node(greedy_state *st, greedy_cut_node *v)
{
    const bool in_set = v->setloc != -1;
    // An outside node with no edge to S has no move to key; clearing GC_INIT makes its weight
    // restart from 0 when it is next touched.
    if (!in_set && v->setdeg == 0) {
        leave_queue(st, v);
        v->flags = 0;
        return 0;
    }
    // A node that left S at weight about 1 stays unqueued while still at 1, so a neutral removal
    // is not undone by a neutral addition and the loop cannot cycle between them.
    if ((v->flags & GC_FROZEN) || (!in_set && (v->flags & GC_LEFT_AT_ONE) && weight_at_one(v->weight))) {
        leave_queue(st, v);
        return 0;
    }
    // weight is the edge weight from v to S. Example: v outside with 0.7 to S and 1.3 to other
    // nodes; adding it raises the cut by 0.6, d = 0.3 and key = 0.8.
    const double d = in_set ? v->weight - 1.0 : 1.0 - v->weight;
    // Improving moves and neutral additions have negative keys, ahead of every other move.
    double key;
    // The 0.5 shift keeps the groups apart: worsening moves and neutral removals get keys of at
    // least 0.5 - kNeutral; an in-set node at weight 0.4 has d = -0.6 and key -1.1.
    if (d > kNeutral || (d >= -kNeutral && in_set))
        key = d + 0.5;
    else
        key = d - 0.5;
    if (v->qhandle == -1) {
        v->qhandle = KSutil_priority_insert(&st->queue, v, key);
        if (v->qhandle == -1) {
            fprintf(stderr, "KSutil_priority_insert failed\n");
            return 1;
        }
    } else {
        KSutil_priority_set_key(&st->queue, v->qhandle, key);
    }
    return 0;
}

// Each edge to an outside neighbour enters the cut and each edge to a member leaves it. v itself
// is not initialised here. With update false, keys are left to the caller.
int add_node(greedy_state *st, int v, bool update)
{
    greedy_cut_node *nodes = st->g->nodes;
    greedy_cut_node *n = &nodes[v];
    n->setloc = st->setsize;
    st->set[st->setsize++] = v;
    for (int i = 0; i < n->deg; i++) {
        greedy_cut_node *r = &nodes[n->adj[i].neighbor];
        const double a = n->adj[i].weight;
        if (!(r->flags & GC_INIT)) init_node(st, r);
        if (r->setloc == -1)
            st->cutval += a;
        else
            st->cutval -= a;
        r->setdeg++;
        r->weight += a;
        if (update && update_node(st, r)) return 1;
    }
    if (update) {
        n->flags &= ~GC_LEFT_AT_ONE;
        if (update_node(st, n)) return 1;
    }
    return 0;
}

// Moves the last member into v's slot so S stays dense; edge effects reverse those of add_node.
int del_node(greedy_state *st, int v, bool update)
{
    greedy_cut_node *nodes = st->g->nodes;
    greedy_cut_node *n = &nodes[v];
    const int last = st->set[--st->setsize];
    st->set[n->setloc] = last;
    nodes[last].setloc = n->setloc;
    // Done after the swap so that, when v is itself the last member, it does not get its slot
    // back.
    n->setloc = -1;
    for (int i = 0; i < n->deg; i++) {
        greedy_cut_node *r = &nodes[n->adj[i].neighbor];
        const double a = n->adj[i].weight;
        if (!(r->flags & GC_INIT)) init_node(st, r);
        if (r->setloc == -1)
            st->cutval -= a;
        else
            st->cutval += a;
        r->setdeg--;
        r->weight -= a;
        if (update && update_node(st, r)) return 1;
    }
    // Recorded for the check in update_node.
    if (update) {
        if (weight_at_one(n->weight))
            n->flags |= GC_LEFT_AT_ONE;
        else
            n->flags &= ~GC_LEFT_AT_ONE;
        if (update_node(st, n)) return 1;
    }
    return 0;
}

int init_greedy(greedy_state *st, int count)
{
    greedy_cut_node *nodes = st->g->nodes;
    st->cutval = 0.0;
    st->setsize = 0;
    // Every member is initialised before any add, since add_node initialises only neighbours.
    for (int i = 0; i < count; i++) init_node(st, &nodes[st->set[i]]);
    for (int i = 0; i < count; i++) {
        if (add_node(st, st->set[i], false)) {
            fprintf(stderr, "add_node failed\n");
            return 1;
        }
    }
    // Keys are computed once from final weights, for members and their neighbours.
    for (int i = 0; i < st->setsize; i++) {
        greedy_cut_node *n = &nodes[st->set[i]];
        if (update_node(st, n)) {
            fprintf(stderr, "update_node failed\n");
            return 1;
        }
        for (int k = 0; k < n->deg; k++) {
            if (update_node(st, &nodes[n->adj[k].neighbor])) {
                fprintf(stderr, "update_node failed\n");
                return 1;
            }
        }
    }
    return 0;
}

// Needed because the queue is released next; outside nodes that lost all edges to S were already
// reset by update_node.
void greedy_clear_flags(greedy_state *st)
{
    greedy_cut_node *nodes = st->g->nodes;
    for (int i = 0; i < st->setsize; i++) {
        greedy_cut_node *n = &nodes[st->set[i]];
        n->flags = 0;
        n->qhandle = -1;
        for (int k = 0; k < n->deg; k++) {
            nodes[n->adj[k].neighbor].flags = 0;
            nodes[n->adj[k].neighbor].qhandle = -1;
        }
    }
}

}  // namespace

void KScombs_GC_clear_graph(greedy_cut_graph *g)
{
    if (g == nullptr) return;
    g->ncount = 0;
    g->ecount = 0;
    g->nodes = nullptr;
    g->adjspace = nullptr;
}

void KScombs_GC_release_graph(greedy_cut_graph *g)
{
    if (g == nullptr) return;
    if (g->nodes != nullptr) KSutil_free_bytes(g->nodes);
    if (g->adjspace != nullptr) KSutil_free_bytes(g->adjspace);
    KScombs_GC_clear_graph(g);
}

// Degrees are counted first, each node gets a slice of adjspace, then slices are filled, so each
// edge appears in both ends' lists (2 * ecount entries). Edge ends are not checked against ncount.
// On allocation failure returns 1 with the graph emptied.
int KScombs_GC_build_graph(greedy_cut_graph *g, int ncount, int ecount, const int *elist, const double *weights)
{
    KScombs_GC_clear_graph(g);
    g->nodes = static_cast<greedy_cut_node *>(
        KSutil_alloc_bytes(static_cast<size_t>(ncount > 0 ? ncount : 1) * sizeof(greedy_cut_node)));
    g->adjspace = static_cast<greedy_cut_adj *>(
        KSutil_alloc_bytes(static_cast<size_t>(ecount > 0 ? 2 * ecount : 1) * sizeof(greedy_cut_adj)));
    if (g->nodes == nullptr || g->adjspace == nullptr) {
        fprintf(stderr, "out of memory in KScombs_GC_build_graph\n");
        KScombs_GC_release_graph(g);
        return 1;
    }
    g->ncount = ncount;
    g->ecount = ecount;
    for (int i = 0; i < ncount; i++) {
        greedy_cut_node *n = &g->nodes[i];
        n->deg = 0;
        n->qhandle = 0;
        n->weight = 0.0;
        n->setloc = 0;
        n->setdeg = 0;
        n->flags = 0;
        // With marks all 0, a call with frozen 0 freezes every node until marks are changed.
        n->mark = 0;
    }
    for (int e = 0; e < ecount; e++) {
        g->nodes[elist[2 * e]].deg++;
        g->nodes[elist[2 * e + 1]].deg++;
    }
    greedy_cut_adj *p = g->adjspace;
    for (int i = 0; i < ncount; i++) {
        g->nodes[i].adj = p;
        p += g->nodes[i].deg;
        g->nodes[i].deg = 0;
    }
    for (int e = 0; e < ecount; e++) {
        greedy_cut_node *u = &g->nodes[elist[2 * e]];
        greedy_cut_node *v = &g->nodes[elist[2 * e + 1]];
        u->adj[u->deg].neighbor = elist[2 * e + 1];
        u->adj[u->deg++].weight = weights[e];
        v->adj[v->deg].neighbor = elist[2 * e];
        v->adj[v->deg++].weight = weights[e];
    }
    return 0;
}

// set holds the starting S in its first *setsize entries and receives the final S, so it needs
// room for every node S can reach. Improving moves and neutral additions are always taken; after
// that, positive-key moves continue while a, b or c is positive. a and c drop on every move, b on
// each positive-key move; that move, and any move made while c is positive, freezes the moved
// node.
int KScombs_greedy_cut(greedy_cut_graph *g, int *setsize, int *set, int frozen, int a, int b, int c, int *success,
                       double *cutval)
{
    int rc = 0;
    greedy_state st;
    st.g = g;
    st.set = set;
    st.setsize = 0;
    st.cutval = 0.0;
    st.frozen = frozen;
    if (success != nullptr) *success = 0;
    if (KSutil_priority_init(&st.queue, *setsize > 0 ? *setsize : 1)) {
        fprintf(stderr, "KSutil_priority_init failed\n");
        return 1;
    }
    if (init_greedy(&st, *setsize)) {
        fprintf(stderr, "init_greedy failed\n");
        rc = 1;
        goto CLEANUP;
    }
    while (true) {
        double key = 0.0;
        greedy_cut_node *s = static_cast<greedy_cut_node *>(KSutil_priority_peek_min(&st.queue, &key));
        if (s == nullptr) break;
        if (key > 0.0) {
            if (a <= 0 && b <= 0 && c <= 0) break;
            s->flags |= GC_FROZEN;
            b--;
        }
        if (c > 0) s->flags |= GC_FROZEN;
        a--;
        c--;
        const int v = static_cast<int>(s - g->nodes);
        if (s->setloc != -1) {
            if (del_node(&st, v, true)) {
                fprintf(stderr, "del_node failed\n");
                rc = 1;
                goto CLEANUP;
            }
        } else if (add_node(&st, v, true)) {
            fprintf(stderr, "add_node failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    // An empty queue can end the loop before the counters are used up, leaving success 0.
    if (success != nullptr && a <= 0 && b <= 0 && c <= 0) *success = 1;

// Size and cut value are written back on every path after queue setup, errors included.
CLEANUP:
    *setsize = st.setsize;
    *cutval = st.cutval;
    greedy_clear_flags(&st);
    KSutil_priority_release(&st.queue);
    return rc;
}

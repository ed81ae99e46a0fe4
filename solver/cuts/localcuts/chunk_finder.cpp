// Cutting chunks out of the support graph: spheres (breadth first, permuted, weighted, by
// degree score) and classes of edges that share triangles or 4-cycles.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/random_state.h"
#include "solver/cuts/localcuts/chunk.h"
#include "solver/cuts/localcuts/chunk_grab.h"

namespace {

// An x at or below this counts as no support edge. Edges with x in [ONE_LO, ONE_HI] are fixed at 1
// in a chunk, and a chunk with an inside edge above HEAVY is not handed on.
constexpr double SUPPORT_EPS = 0.0001;
constexpr double ONE_LO = 0.9999;
constexpr double ONE_HI = 1.0001;
constexpr double HEAVY = 1.001;
// The fewest chunk nodes (list slots 1 onward) for which a chunk is built.
constexpr int MIN_CHUNK_NODES = 5;

// first heads a singly linked incidence list, and pos is the node's slot in the list being grown.
// Between chunks every pos is -1, which every sphere and class relies on to tell members apart.
// weight and degcount feed the greedy sphere scores.
struct cf_node {
    int first;      /* first incidence, -1 when none */
    int nmark;      /* edge to a marked neighbour, -1 when none */
    int pos;        /* chunk position, -1 outside the current chunk */
    int degcount;
    double weight;
};

// classlink is first a union-find parent, with rank as its rank. After edge_class_lists it becomes
// the next edge of the class, -1 at the end, and root marks the class heads.
struct cf_edge {
    int end0, end1;
    int classlink;
    double x;
    int rank;
    char root;
};

// Incidence 2e belongs to end0 of edge e and 2e + 1 to end1; next links the incidences of one
// node.
struct cf_inc {
    int edge, next;
};

struct chunk_finder_graph {
    int ncount, ecount;
    cf_node *nodes;
    cf_edge *edges;
    cf_inc *incs;
};

// Set per thread by KSchunk_finder_set_observer. It sees every built chunk before the chunk's
// depot edges are reset.
thread_local const KSchunk_grab_observer *observer = nullptr;

// civil set to 1 extends chunks along edges at 1. locate is paused while the chunk callback runs,
// so the callback's time is left out of it.
struct finder_ctx {
    chunk_finder_graph *g;
    double threshold;
    int chunksize, spheresize, civil;
    stopwatch *locate;
    KSchunk_chunk_callback *callback;
};

int other_end(const cf_edge &e, int v)
{
    return e.end0 == v ? e.end1 : e.end0;
}

// Each edge is prepended to both end lists, so a node's list runs in decreasing edge order. This
// must be rerun whenever edges move, since incidences hold edge indices.
void build_adjacency(chunk_finder_graph *g)
{
    for (int i = 0; i < g->ncount; i++) g->nodes[i].first = -1;
    for (int e = 0; e < g->ecount; e++) {
        cf_node &a = g->nodes[g->edges[e].end0], &b = g->nodes[g->edges[e].end1];
        g->incs[2 * e] = {e, a.first};
        a.first = 2 * e;
        g->incs[2 * e + 1] = {e, b.first};
        b.first = 2 * e + 1;
    }
}

void chunk_finder_graph_free(chunk_finder_graph *g)
{
    KSutil_free_if(g->nodes);
    KSutil_free_if(g->edges);
    KSutil_free_if(g->incs);
    g->nodes = nullptr;
    g->edges = nullptr;
    g->incs = nullptr;
}

// Keeps only edges with x above SUPPORT_EPS, in input order, each starting as its own class.
// Returns 1, after freeing, when memory runs out.
int getedges(chunk_finder_graph *g, int ncount, int ecount, const int *elist, const double *x)
{
    int m = 0;
    for (int e = 0; e < ecount; e++)
        if (x[e] > SUPPORT_EPS) m++;
    g->ncount = ncount;
    g->ecount = m;
    g->nodes = KSutil_alloc_array_nonzero<cf_node>(ncount);
    g->edges = KSutil_alloc_array_nonzero<cf_edge>(m);
    g->incs = KSutil_alloc_array_nonzero<cf_inc>(2 * m);
    if (g->nodes == nullptr || g->edges == nullptr || g->incs == nullptr) {
        printf("out of memory in getedges\n");
        chunk_finder_graph_free(g);
        return 1;
    }
    for (int i = 0; i < ncount; i++) g->nodes[i] = {-1, -1, -1, 0, 0.0};
    int k = 0;
    for (int e = 0; e < ecount; e++) {
        if (x[e] <= SUPPORT_EPS) continue;
        g->edges[k] = {elist[2 * e], elist[2 * e + 1], k, x[e], 0, 0};
        k++;
    }
    build_adjacency(g);
    return 0;
}

// Clears pos for slots 1 .. next - 1, restoring every pos to -1 for the next chunk; slot 0 is
// never used.
void reset_positions(chunk_finder_graph *g, const int *list, int next)
{
    for (int i = 1; i < next; i++) g->nodes[list[i]].pos = -1;
}

// Does no bound check; callers stop at chunksize or spheresize.
void take_slot(chunk_finder_graph *g, int *list, int *next, int v)
{
    g->nodes[v].pos = *next;
    list[(*next)++] = v;
}

// Nodes joined to the chunk by an edge at 1 belong with it.
void civilize(chunk_finder_graph *g, int *list, int *next, int chunksize)
{
    // The outer loop also visits nodes added during it, so a run of edges at 1 is followed to its
    // end or until chunksize - 1 nodes are reached. An edge at 1 with both ends already inside is
    // ignored.
    for (int i = 1; i < *next && *next < chunksize; i++) {
        for (int k = g->nodes[list[i]].first; k != -1 && *next < chunksize; k = g->incs[k].next) {
            const cf_edge &e = g->edges[g->incs[k].edge];
            const bool in0 = g->nodes[e.end0].pos != -1, in1 = g->nodes[e.end1].pos != -1;
            if (in0 != in1 && e.x >= ONE_LO) take_slot(g, list, next, in0 ? e.end1 : e.end0);
        }
    }
}

void graph_chunk_old_free(graph_chunk_old *c)
{
    if (c == nullptr) return;
    KSutil_free_if(c->end0);
    KSutil_free_if(c->end1);
    KSutil_free_if(c->lower);
    KSutil_free_if(c->upper);
    KSutil_free_if(c->x);
    KSutil_free_if(c->member);
    KSutil_free_bytes(c);
}

graph_chunk_old *graph_chunk_old_alloc(int ncount, int ecount)
{
    graph_chunk_old *c = static_cast<graph_chunk_old *>(KSutil_alloc_bytes(sizeof(graph_chunk_old)));
    if (c == nullptr) {
        printf("out of memory in graph_chunk_old_alloc\n");
        return nullptr;
    }
    c->ncount = ncount;
    c->ecount = ecount;
    c->end0 = KSutil_alloc_array_nonzero<int>(ecount);
    c->end1 = KSutil_alloc_array_nonzero<int>(ecount);
    c->lower = KSutil_alloc_array_nonzero<int>(ecount);
    c->upper = KSutil_alloc_array_nonzero<int>(ecount);
    c->x = KSutil_alloc_array_nonzero<double>(ecount);
    c->member = KSutil_alloc_array_nonzero<int>(ncount);
    if (c->end0 == nullptr || c->end1 == nullptr || c->lower == nullptr || c->upper == nullptr ||
        c->x == nullptr || c->member == nullptr) {
        printf("out of memory in graph_chunk_old_alloc\n");
        graph_chunk_old_free(c);
        return nullptr;
    }
    return c;
}

// Only slots below L count as inside, so nodes cut off by clamping L count as outside.
bool inside(const chunk_finder_graph *g, int v, int L)
{
    const int p = g->nodes[v].pos;
    return p != -1 && p < L;
}

// The chunk of the nodes in slots 1 .. L - 1, the rest of the graph as node 0. Null when it
// cannot be built.
graph_chunk_old *grab_chunks(chunk_finder_graph *g, const int *list, int L)
{
    // The chunk has L - 1 nodes, at most ncount - 2. For example, ncount 8 and L 10 give L 7: six
    // chunk nodes and two outside.
    if (L >= g->ncount) L = g->ncount - 1;  /* two graph nodes stay outside */
    int m = 0;
    // This first pass only counts: each inside edge once, at the node that is its end1, plus one
    // depot edge per node with any outside neighbour. The second pass walks the same lists in the
    // same order, so it writes exactly m edges.
    for (int j = 1; j < L; j++) {
        bool out = false;
        for (int k = g->nodes[list[j]].first; k != -1; k = g->incs[k].next) {
            const cf_edge &e = g->edges[g->incs[k].edge];
            const int w = other_end(e, list[j]);
            if (!inside(g, w, L))
                out = true;
            else if (e.end1 == list[j])
                m++;
        }
        if (out) m++;
    }
    graph_chunk_old *c = graph_chunk_old_alloc(L, m);
    if (c == nullptr) {
        printf("graph_chunk_old_alloc failed\n");
        return nullptr;
    }
    int k2 = 0;
    for (int j = 1; j < L; j++) {
        bool out = false;
        double outsum = 0.0;
        for (int k = g->nodes[list[j]].first; k != -1; k = g->incs[k].next) {
            const cf_edge &e = g->edges[g->incs[k].edge];
            const int w = other_end(e, list[j]);
            if (!inside(g, w, L)) {
                out = true;
                outsum += e.x;
            } else if (e.end1 == list[j]) {
                // Chunk edges use slots as node numbers, with slot 0 as the depot.
                c->end0[k2] = g->nodes[e.end0].pos;
                c->end1[k2] = j;
                // An edge at about 1 is fixed at 1 and its x is rounded to 1.0.
                if (e.x >= ONE_LO && e.x <= ONE_HI) {
                    c->lower[k2] = 1;
                    c->upper[k2] = 1;
                    c->x[k2] = 1.0;
                } else {
                    c->lower[k2] = 0;
                    c->upper[k2] = 1;
                    c->x[k2] = e.x;
                }
                k2++;
            }
        }
        // The depot edge carries the node's total outside x and may be used up to twice.
        if (out) {
            c->end0[k2] = 0;
            c->end1[k2] = j;
            c->lower[k2] = 0;
            c->upper[k2] = 2;
            c->x[k2] = outsum;
            k2++;
        }
    }
    c->member[0] = -1;
    for (int j = 1; j < L; j++) c->member[j] = list[j];
    return c;
}

// The chunk graph handed to the callback: the outside dropped, its links as inner flags.
KSchunk_graph *strip_outside(const graph_chunk_old *c)
{
    // Only edges with no depot end are kept, and slots shift down by one.
    int inside_edges = 0;
    for (int e = 0; e < c->ecount; e++)
        if (c->end0[e] != 0) inside_edges++;
    // A chunk of fewer than four nodes, or with at most one inside edge, is dropped without a
    // message.
    if (c->ncount <= 4 || inside_edges <= 1) return nullptr;
    KSchunk_graph *s = KSchunk_graph_alloc(c->ncount - 1, inside_edges);
    if (s == nullptr) {
        fprintf(stderr, "KSchunk_graph_alloc failed\n");
        return nullptr;
    }
    for (int j = 1; j < c->ncount; j++) {
        // Every node starts as inner and loses that flag at its depot edge below.
        s->inner[j - 1] = 1;
        int *list = KSutil_alloc_array_nonzero<int>(2);
        if (list == nullptr) {
            fprintf(stderr, "member_dup failed\n");
            KSchunk_graph_free(s);
            return nullptr;
        }
        list[0] = c->member[j];
        list[1] = -1;
        s->origs[j - 1] = list;
    }
    for (int e = 0, k = 0; e < c->ecount; e++) {
        if (c->end0[e] == 0) {
            if (c->lower[e] != 0 || c->upper[e] != 2) {
                fprintf(stderr, "strip_outside, outside edge bounds %d %d\n", c->lower[e], c->upper[e]);
                KSchunk_graph_free(s);
                return nullptr;
            }
            s->inner[c->end1[e] - 1] = 0;
            continue;
        }
        int fix;
        // Bounds map to fixed as follows: [0,1] is free, [0,0] is fixed at 0 and [1,1] at 1. Any
        // other bounds are reported and the chunk is dropped.
        if (c->lower[e] == 0 && c->upper[e] == 1)
            fix = -1;
        else if (c->lower[e] == 0 && c->upper[e] == 0)
            fix = 0;
        else if (c->lower[e] == 1 && c->upper[e] == 1)
            fix = 1;
        else {
            fprintf(stderr, "strip_outside, non-outside edge bounds %d %d\n", c->lower[e], c->upper[e]);
            KSchunk_graph_free(s);
            return nullptr;
        }
        s->end0[k] = c->end0[e] - 1;
        s->end1[k] = c->end1[e] - 1;
        s->fixed[k] = fix;
        s->weight[k] = c->x[e];
        k++;
    }
    return s;
}

int checkout_chunk(graph_chunk_old *c, finder_ctx *f)
{
    // The observer sees the chunk before its depot bounds are reset.
    if (observer != nullptr) observer->func(c, observer->u_data);
    for (int e = 0; e < c->ecount; e++)
        if (c->end0[e] == 0 || c->end1[e] == 0) {
            c->lower[e] = 0;
            c->upper[e] = 2;
        }
    for (int e = 0; e < c->ecount; e++)
        if (c->end0[e] != 0 && c->end1[e] != 0 && c->x[e] > HEAVY) return 0;
    KSchunk_graph *s = strip_outside(c);
    if (s == nullptr) return 0;
    int flag = 0;
    KSutil_stopwatch_pause(f->locate);
    const int rval = f->callback->func(s, &flag, f->callback->u_data);
    KSutil_stopwatch_continue(f->locate);
    // The chunk is freed as soon as the callback returns, so the callback must not keep it.
    KSchunk_graph_free(s);
    return rval;
}

// Builds, checks out and frees the chunk of the list; false when the sphere yields no chunk.
bool finish_sphere(finder_ctx *f, int *list, int *next)
{
    if (f->civil) civilize(f->g, list, next, f->chunksize);
    // The size check comes after civilize, so edges at 1 can bring a small sphere up to five
    // nodes.
    if (*next - 1 < MIN_CHUNK_NODES) return false;
    graph_chunk_old *c = grab_chunks(f->g, list, *next);
    if (c == nullptr) {
        fprintf(stderr, "grab_chunk failed\n");
        return false;
    }
    // A failing chunk callback is only reported; the sphere still counts as having yielded a
    // chunk.
    if (checkout_chunk(c, f)) fprintf(stderr, "checkout_chunk failed\n");
    graph_chunk_old_free(c);
    return true;
}

int *new_list(finder_ctx *f, int start, int *next)
{
    // Holds chunksize ints: slot 0 stays free for the depot, and the start node takes slot 1.
    int *list = KSutil_alloc_array_nonzero<int>(f->chunksize);
    if (list == nullptr) {
        fprintf(stderr, "Out of memory in get_sphere\n");
        return nullptr;
    }
    *next = 1;
    take_slot(f->g, list, next, start);
    return list;
}

bool get_sphere(finder_ctx *f, int start)
{
    chunk_finder_graph *g = f->g;
    int next;
    int *list = new_list(f, start, &next);
    if (list == nullptr) return false;
    // Grows breadth first over edges above threshold, in incidence order, up to spheresize - 1
    // nodes. Since spheresize <= chunksize, the list cannot overflow before civilize.
    for (int i = 1; i < next && next < f->spheresize; i++)
        for (int k = g->nodes[list[i]].first; k != -1 && next < f->spheresize; k = g->incs[k].next) {
            const cf_edge &e = g->edges[g->incs[k].edge];
            const int w = other_end(e, list[i]);
            if (e.x > f->threshold && g->nodes[w].pos == -1) take_slot(g, list, &next, w);
        }
    const bool found = finish_sphere(f, list, &next);
    reset_positions(g, list, next);
    KSutil_free_bytes(list);
    return found;
}

// Greedy spheres: the outside node with the best score joins next; dummy scores count edges
// against the degree, weighted ones add x.
bool get_scored_sphere(finder_ctx *f, int start, bool dummy)
{
    chunk_finder_graph *g = f->g;
    int next;
    int *list = new_list(f, start, &next);
    if (list == nullptr) return false;
    // Each round first adds list[p]'s edges above threshold to its neighbours' weight, so an
    // outside node's weight sums over all members joined so far. One node is then picked.
    for (int p = 1; next < f->spheresize && p < next; p++) {
        const int v = list[p];
        for (int k = g->nodes[v].first; k != -1; k = g->incs[k].next) {
            const cf_edge &e = g->edges[g->incs[k].edge];
            if (e.x > f->threshold) g->nodes[other_end(e, v)].weight += dummy ? 1.0 : e.x;
        }
        // The dummy score 2 * weight - degcount is the number of edges into the sphere minus the
        // edges elsewhere. For example, 2 edges into the sphere out of degcount 3 give 1. Ties
        // keep the first candidate met, and the weighted start of -1.0 lets any candidate win.
        double best = dummy ? -static_cast<double>(g->ncount) : -1.0;
        int pick = -1;
        for (int i = 1; i <= p; i++)
            for (int k = g->nodes[list[i]].first; k != -1; k = g->incs[k].next) {
                const cf_edge &e = g->edges[g->incs[k].edge];
                const int w = other_end(e, list[i]);
                if (e.x <= f->threshold || g->nodes[w].pos != -1) continue;
                const double score = dummy ? 2.0 * g->nodes[w].weight - g->nodes[w].degcount : g->nodes[w].weight;
                if (score > best) {
                    best = score;
                    pick = w;
                }
            }
        // With no candidate, next stops growing and the loop ends at p == next.
        if (pick != -1) take_slot(g, list, &next, pick);
    }
    const bool found = finish_sphere(f, list, &next);
    // Zeroes weight on the members and their neighbours, which are all the nodes the sphere
    // touched, so the next start begins from all 0.
    for (int i = 1; i < next; i++) {
        g->nodes[list[i]].weight = 0.0;
        for (int k = g->nodes[list[i]].first; k != -1; k = g->incs[k].next)
            g->nodes[other_end(g->edges[g->incs[k].edge], list[i])].weight = 0.0;
    }
    reset_positions(g, list, next);
    KSutil_free_bytes(list);
    return found;
}

void sphere_pass(finder_ctx *f, int kind)
{
    chunk_finder_graph *g = f->g;
    for (int v = 0; v < g->ncount; v++) {
        // Kind 3 starts only at nodes with an edge above threshold; the other kinds start at any
        // node with a support edge.
        const bool starts = (kind == 3) ? g->nodes[v].degcount > 0 : g->nodes[v].first != -1;
        if (!starts) continue;
        const bool found = (kind == 0) ? get_sphere(f, v) : get_scored_sphere(f, v, kind == 3);
        // The first start whose sphere yields no chunk ends the whole pass.
        if (!found) return;
    }
}

void permute_edges(chunk_finder_graph *g, random_state *rstate)
{
    // Shuffles the edge array Fisher-Yates style, drawing with rand % n. The rebuilt adjacency
    // changes the order in which spheres meet neighbours.
    for (int n = g->ecount; n >= 2; n--) {
        const int r = KSutil_rand_next(rstate) % n;
        const cf_edge t = g->edges[n - 1];
        g->edges[n - 1] = g->edges[r];
        g->edges[r] = t;
    }
    build_adjacency(g);
}

// Find with path compression: every edge on the path is pointed straight at the root.
int class_root(chunk_finder_graph *g, int e)
{
    int r = e;
    while (g->edges[r].classlink != r) r = g->edges[r].classlink;
    while (g->edges[e].classlink != r) {
        const int up = g->edges[e].classlink;
        g->edges[e].classlink = r;
        e = up;
    }
    return r;
}

// Union by rank; on equal ranks, ra becomes the root and its rank grows.
void edge_class_union(chunk_finder_graph *g, int a, int b)
{
    const int ra = class_root(g, a), rb = class_root(g, b);
    if (ra == rb) return;
    if (g->edges[ra].rank < g->edges[rb].rank) {
        g->edges[ra].classlink = rb;
    } else if (g->edges[ra].rank > g->edges[rb].rank) {
        g->edges[rb].classlink = ra;
    } else {
        g->edges[ra].rank++;
        g->edges[rb].classlink = ra;
    }
}

// For each edge e = (v, u), the neighbours y of u are marked with their edge to u. Each later edge
// ge = (v, t) of v is then matched against t's edges h = (t, y). y == u closes a triangle v-u-t,
// and a marked y closes a 4-cycle v-u-y-t; all their edges join e's class. Marks are cleared after
// each e, keeping every nmark at -1 between calls.
void edge_class_node(chunk_finder_graph *g, int v)
{
    for (int ki = g->nodes[v].first; ki != -1; ki = g->incs[ki].next) {
        const int e = g->incs[ki].edge;
        const int u = other_end(g->edges[e], v);
        for (int k = g->nodes[u].first; k != -1; k = g->incs[k].next)
            g->nodes[other_end(g->edges[g->incs[k].edge], u)].nmark = g->incs[k].edge;
        for (int kj = g->incs[ki].next; kj != -1; kj = g->incs[kj].next) {
            const int ge = g->incs[kj].edge;
            // A pair of edges already in one class is not searched.
            if (class_root(g, e) == class_root(g, ge)) continue;
            const int t = other_end(g->edges[ge], v);
            for (int k = g->nodes[t].first; k != -1; k = g->incs[k].next) {
                const int h = g->incs[k].edge;
                if (h == ge) continue;
                const int y = other_end(g->edges[h], t);
                if (y == u) {
                    edge_class_union(g, e, ge);
                    edge_class_union(g, e, h);
                } else if (g->nodes[y].nmark != -1) {
                    edge_class_union(g, e, ge);
                    edge_class_union(g, e, g->nodes[y].nmark);
                    edge_class_union(g, e, h);
                }
            }
        }
        for (int k = g->nodes[u].first; k != -1; k = g->incs[k].next) {
            const cf_edge &h = g->edges[g->incs[k].edge];
            g->nodes[h.end0].nmark = -1;
            g->nodes[h.end1].nmark = -1;
        }
    }
}

// Each class becomes a list: its root, then its other edges in reverse edge order.
void edge_class_lists(chunk_finder_graph *g)
{
    // Compresses fully first, so each classlink names its root directly. The prepending below
    // needs that, because the roots' links are reused as list heads.
    for (int e = 0; e < g->ecount; e++) class_root(g, e);
    for (int e = 0; e < g->ecount; e++) g->edges[e].root = g->edges[e].classlink == e ? 1 : 0;
    for (int e = 0; e < g->ecount; e++)
        if (g->edges[e].root) g->edges[e].classlink = -1;
    for (int e = 0; e < g->ecount; e++) {
        if (g->edges[e].root) continue;
        const int r = g->edges[e].classlink;
        g->edges[e].classlink = g->edges[r].classlink;
        g->edges[r].classlink = e;
    }
}

int grab_all_chunks(finder_ctx *f)
{
    chunk_finder_graph *g = f->g;
    int *list = KSutil_alloc_array_nonzero<int>(f->chunksize);
    if (list == nullptr) {
        fprintf(stderr, "Out of memory in grab_all_chunks\n");
        return -1;
    }
    int rval = 0;
    for (int r = 0; r < g->ecount && rval == 0; r++) {
        if (!g->edges[r].root) continue;
        int next = 1;
        // The ends of the class's edges enter the list in class order until the list is full.
        for (int e = r; e != -1 && next < f->chunksize; e = g->edges[e].classlink) {
            if (g->nodes[g->edges[e].end0].pos == -1) take_slot(g, list, &next, g->edges[e].end0);
            if (next < f->chunksize && g->nodes[g->edges[e].end1].pos == -1)
                take_slot(g, list, &next, g->edges[e].end1);
        }
        // A class that filled the list is skipped whole, like a class of fewer than five nodes.
        // civilize can then extend the chunk up to chunksize - 1 nodes.
        if (next - 1 >= MIN_CHUNK_NODES && next < f->chunksize) {
            if (f->civil) civilize(g, list, &next, f->chunksize);
            graph_chunk_old *c = grab_chunks(g, list, next);
            if (c == nullptr) {
                fprintf(stderr, "grab_chunk failed\n");
                rval = -1;
            } else {
                if (checkout_chunk(c, f)) fprintf(stderr, "checkout_chunk failed\n");
                graph_chunk_old_free(c);
            }
        }
        reset_positions(g, list, next);
    }
    KSutil_free_bytes(list);
    return rval;
}

int equiv_chunkfinder(finder_ctx *f)
{
    chunk_finder_graph *g = f->g;
    // Each edge starts as its own class of rank 0, and no node is marked.
    for (int e = 0; e < g->ecount; e++) {
        g->edges[e].classlink = e;
        g->edges[e].rank = 0;
    }
    for (int v = 0; v < g->ncount; v++) g->nodes[v].nmark = -1;
    for (int v = 0; v < g->ncount; v++) edge_class_node(g, v);
    edge_class_lists(g);
    if (grab_all_chunks(f)) {
        printf("grab_all_chunks failed\n");
        return 1;
    }
    return 0;
}

} // namespace

void KSchunk_finder_set_observer(const KSchunk_grab_observer *o)
{
    observer = o;
}

int KSchunk_finder(int ncount, int ecount, const int *elist, const double *x, double threshold, int flags,
                   KSchunk_timing *timer, KSchunk_chunk_callback *callback, random_state *rstate)
{
    KSutil_stopwatch_begin(&timer->find_chunks);
    // For example, flags 0x0A0C04 give chunksize 12, spheresize 10, weighted spheres and the
    // extension along edges at 1.
    const int chunksize = (flags >> 8) & 0xff;
    int spheresize = (flags >> 16) & 0xff;
    // A larger sphere would overrun the chunk list; below 6 slots no chunk of five nodes fits.
    if (spheresize > chunksize) spheresize = chunksize;
    if (chunksize < MIN_CHUNK_NODES + 1) {
        KSutil_stopwatch_end(&timer->find_chunks, 0);
        return 0;
    }
    chunk_finder_graph g = {};
    if (getedges(&g, ncount, ecount, elist, x)) {
        printf("buildgraph failed\n");
        KSutil_stopwatch_end(&timer->find_chunks, 0);
        return 1;
    }
    // civil is on unless bit 4 of flags is set.
    finder_ctx f = {&g, threshold, chunksize, spheresize, (flags & 16) ? 0 : 1, &timer->find_locate, callback};
    int rval = 0;
    KSutil_stopwatch_begin(&timer->find_locate);
    // Starts with every pos at -1, the state the chunk builders keep between chunks.
    for (int v = 0; v < ncount; v++) g.nodes[v].pos = -1;
    if (flags & 1) {
        for (int v = 0; v < ncount; v++) {
            g.nodes[v].weight = 0.0;
            g.nodes[v].degcount = 0;
        }
        // degcount counts each node's edges above threshold, which the dummy score and the kind 3
        // start test use.
        for (int e = 0; e < g.ecount; e++)
            if (g.edges[e].x > threshold) {
                g.nodes[g.edges[e].end0].degcount++;
                g.nodes[g.edges[e].end1].degcount++;
            }
        sphere_pass(&f, 3);
    } else if (flags & 2) {
        permute_edges(&g, rstate);
        sphere_pass(&f, 0);
    } else if (flags & 4) {
        for (int v = 0; v < ncount; v++) g.nodes[v].weight = 0.0;
        sphere_pass(&f, 2);
    } else if (flags & 8) {
        sphere_pass(&f, 0);
    } else if (equiv_chunkfinder(&f)) {
        fprintf(stderr, "equiv_chunkfinder failed\n");
        rval = 1;
    }
    KSutil_stopwatch_end(&timer->find_locate, 0);
    chunk_finder_graph_free(&g);
    KSutil_stopwatch_end(&timer->find_chunks, 0);
    return rval;
}

/*
 * Finds node sets S for clique branching from the LP support alone. find_longedge_cliques copies
 * the LP edges into an le_graph sorted by length. le_foreach_clique then scores the two end nodes
 * of each edge as a pair, and afterwards contracts edges shortest first, scoring the merged
 * component together with each neighbouring component after every merge. Each scored union whose
 * x(delta(S)) lies strictly between kLow and kHigh gets a down cost and an up cost. The angle of
 * that point picks one of nwant sectors, and each sector keeps only the union farthest from the
 * origin.
 */
#include "solver/search/longedge.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/sort.h"

namespace {

// A union is scored only when its delta lies strictly inside this window, so a set with delta
// 2.005 or 3.995 is never kept.
constexpr double kLow = 2.01;
constexpr double kHigh = 3.99;
// The down cost is (delta - 2) * inlen / 10 and the up cost is (4 - delta) * outlen / 3, so
// pushing up is weighted more than pushing down.
constexpr double kDownDivisor = 10.0;
constexpr double kUpDivisor = 3.0;
// This is 2/pi: it maps the atan2 angle from [0, pi/2] onto [0, 1], and multiplying by k then
// gives the sector number.
constexpr double kTwoOverPi = 0.6366197723675814;

// Once a contraction has merged parallel edges, the surviving active edge carries the summed x, so
// delta sums over it stay exact.
struct le_edge {
    int len;    /* length */
    int active; /* still an edge between two components */
    double x;   /* summed x of the edges it stands for */
    int ends[2]; /* end nodes; their components are looked up */
};

// Members of a component are linked through next in a ring, so walking from the head visits each
// member once.
struct le_node {
    int mark;             /* scratch */
    int next;             /* next member of its component (a ring) */
    std::vector<int> adj; /* incident edges while the node heads a component */
};

struct le_graph {
    std::vector<le_node> nodes;
    std::vector<le_edge> edges; /* in increasing length */
    // comp holds the head of each node's component; contract rewrites it for every node of the
    // absorbed ring.
    std::vector<int> comp;      /* the component (its head) of every node */
    int ncomp;                  /* components left */
};

// What the verbose listing shows of a set; only delta, inlen and outlen place it.
struct le_stats {
    double delta;
    int inlen;
    int outlen;
    double uppen_bad, downpen_bad, uppen, downpen, uppen2, downpen2, uppen3, downpen3, uppen4, downpen4;
    int ncomps;
    int comps[4];
};

// Slot d of cliques, values and stats belongs to sector d; a value of -1.0 marks a slot as empty.
// nodebuf holds one set's nodes and is sized to ncount.
struct le_store {
    int k;
    std::vector<lpclique> cliques;
    std::vector<double> values;
    std::vector<le_stats> stats;
    std::vector<int> nodebuf;
};

// When both ends lie in c this returns c, which the callers use to recognise edges inside a
// component.
int other_comp(const le_graph *g, const le_edge *e, int c)
{
    int a = g->comp[e->ends[0]];
    int b = g->comp[e->ends[1]];
    return a == c ? b : a;
}

// Edges are stored in increasing length, so the contraction loop below takes them shortest first.
// Each node starts as its own one-node ring and component.
int build_le_graph(int xcount, le_graph *g, int ncount, const int *elist, const int *elen, const double *x)
{
    std::vector<int> perm(xcount);
    for (int i = 0; i < xcount; i++) perm[i] = i;
    // perm is reordered so that elen[perm[i]] is nondecreasing; g->edges[i] copies edge perm[i].
    if (xcount > 0) KSutil_sort_perm_by_int(perm.data(), elen, xcount);
    g->nodes.assign(ncount, le_node{});
    g->comp.resize(ncount);
    for (int i = 0; i < ncount; i++) {
        g->nodes[i].mark = 0;
        g->nodes[i].next = i;
        g->comp[i] = i;
    }
    g->edges.resize(xcount);
    for (int i = 0; i < xcount; i++) {
        le_edge &e = g->edges[i];
        int j = perm[i];
        e.len = elen[j];
        e.active = 1;
        e.x = x[j];
        e.ends[0] = elist[2 * j];
        e.ends[1] = elist[2 * j + 1];
        // Adjacency lists hold indices into the sorted edges, and each edge is listed at both of
        // its ends.
        g->nodes[e.ends[0]].adj.push_back(i);
        g->nodes[e.ends[1]].adj.push_back(i);
    }
    g->ncomp = ncount;
    return 0;
}

// The statistics of S = A u B.
void set_stats(const le_graph *g, int a, int b, le_stats *st)
{
    // Only the two heads' active edges are scanned. Edges to A or B lie inside S; every other edge
    // crosses delta(S) and adds its x to delta.
    st->delta = 0.0;
    st->inlen = -1;
    st->outlen = -1;
    int heads[2] = {a, b};
    for (int h : heads) {
        int shortest_in = -1;
        for (int ei : g->nodes[h].adj) {
            const le_edge *e = &g->edges[ei];
            if (!e->active) continue;
            int o = other_comp(g, e, h);
            // inlen becomes the larger of the two heads' shortest inside edges, and outlen the
            // shortest crossing edge; -1 means none was seen.
            if (o == a || o == b) {
                if (shortest_in == -1 || e->len < shortest_in) shortest_in = e->len;
            } else {
                st->delta += e->x;
                if (st->outlen == -1 || e->len < st->outlen) st->outlen = e->len;
            }
        }
        if (shortest_in > st->inlen) st->inlen = shortest_in;
    }
    if (st->outlen < 0) st->outlen = 0;
    if (st->inlen < 0) st->inlen = 0;
    // For example, delta 3.0, outlen 30 and inlen 20 give uppen_bad 30 and uppen 10, and
    // downpen_bad 20 and downpen 2.
    double upgap = 4.0 - st->delta;
    double downgap = st->delta - 2.0;
    st->uppen_bad = upgap * st->outlen;
    st->downpen_bad = downgap * st->inlen;
    st->uppen = st->uppen_bad / kUpDivisor;
    st->downpen = st->downpen_bad / kDownDivisor;
    st->uppen2 = st->uppen * st->uppen;
    st->downpen2 = st->downpen * st->downpen;
    st->uppen3 = upgap;
    st->downpen3 = downgap;
    st->uppen4 = st->outlen;
    st->downpen4 = st->inlen;
    st->ncomps = 2;
    st->comps[0] = a;
    st->comps[1] = b;
    st->comps[2] = -1;
    st->comps[3] = -1;
}

int newclique2(le_store *s, const le_graph *g, int a, int b, double down, double up, const le_stats *st)
{
    int k = s->k;
    // For example, with k 4, down 2 and up 10: atan2 gives 0.197, and 0.197 * 4 * 0.6366 = 0.50
    // truncates to sector 0; the score is 4 + 100 = 104. An angle of exactly pi/2 would give k, so
    // it is clamped to k - 1.
    int d = static_cast<int>(std::atan2(down, up) * k * kTwoOverPi);
    if (d >= k) d = k - 1;
    if (d < 0) d = 0;
    double score = down * down + up * up;
    // A score must be strictly larger than the one held to replace it, so on a tie the first set
    // found stays.
    if (!(score > s->values[d])) return 0;
    KStsp_release_lpclique(&s->cliques[d]);
    int cnt = 0;
    int heads[2] = {a, b};
    for (int h : heads) {
        int v = h;
        // The set is written as the members of A's ring followed by those of B's ring.
        do {
            s->nodebuf[cnt++] = v;
            v = g->nodes[v].next;
        } while (v != h);
    }
    if (KStsp_array_to_lpclique(s->nodebuf.data(), cnt, &s->cliques[d])) {
        fprintf(stderr, "KStsp_array_to_lpclique failed\n");
        return 1;
    }
    s->values[d] = score;
    s->stats[d] = *st;
    return 0;
}

int clique_callback(const le_graph *g, int a, int b, le_store *s)
{
    le_stats st;
    set_stats(g, a, b, &st);
    // The filter is applied before scoring, so a set outside the delta window never reaches the
    // store.
    if (!(st.delta > kLow && st.delta < kHigh)) return 0;
    if (newclique2(s, g, a, b, st.downpen, st.uppen, &st)) {
        fprintf(stderr, "newclique2 failed\n");
        return 1;
    }
    return 0;
}

// B joins A: rings joined, B's edges moved to A, edges between them dropped and parallel edges
// merged (the strictly shorter stays, the one already at A on a tie, with both x summed).
void contract(le_graph *g, int a, int b)
{
    std::vector<int> &aadj = g->nodes[a].adj;
    std::vector<int> &badj = g->nodes[b].adj;
    // B's members are relabelled to A first, so other_comp already treats the edges between A and
    // B as internal.
    int v = b;
    do {
        g->comp[v] = a;
        v = g->nodes[v].next;
    } while (v != b);
    // Swapping the two next pointers splices the rings: a->a1->a and b->b become a->b->a1->a.
    int an = g->nodes[a].next;
    g->nodes[a].next = g->nodes[b].next;
    g->nodes[b].next = an;
    // Each neighbour's active edge at A, by the neighbour.
    std::vector<int> at(g->nodes.size(), -1);
    std::vector<int> keep;
    for (int ei : aadj) {
        le_edge *e = &g->edges[ei];
        if (!e->active) continue;
        int o = other_comp(g, e, a);
        if (o == a) {
            e->active = 0;
            continue;
        }
        at[o] = ei;
        keep.push_back(ei);
    }
    for (int ei : badj) {
        le_edge *e = &g->edges[ei];
        if (!e->active) continue;
        int o = other_comp(g, e, a);
        if (o == a) {
            e->active = 0;
            continue;
        }
        if (at[o] == -1) {
            at[o] = ei;
            keep.push_back(ei);
            continue;
        }
        le_edge *f = &g->edges[at[o]];
        // Only a strictly shorter edge from B replaces the one held, and the survivor takes the
        // loser's x.
        if (e->len < f->len) {
            e->x += f->x;
            f->active = 0;
            at[o] = ei;
            keep.push_back(ei);
        } else {
            f->x += e->x;
            e->active = 0;
        }
    }
    // Edges deactivated later in the scan are filtered out here, so A keeps only active edges. B's
    // list is emptied because B is no longer a head.
    aadj.clear();
    for (int ei : keep)
        if (g->edges[ei].active) aadj.push_back(ei);
    badj.clear();
    g->ncomp--;
}

int le_foreach_clique(le_graph *g, le_store *s)
{
    // The first pass runs before any contraction, so each edge scores the pair of its two end
    // nodes.
    for (const le_edge &e : g->edges) {
        if (clique_callback(g, g->comp[e.ends[0]], g->comp[e.ends[1]], s)) {
            fprintf(stderr, "le_foreach_clique callback failed\n");
            return 1;
        }
    }
    // This contracts shortest first and stops as soon as three components remain. Inactive edges,
    // which are internal or lost a parallel merge, are skipped.
    for (size_t i = 0; i < g->edges.size() && g->ncomp > 3; i++) {
        le_edge *e = &g->edges[i];
        if (!e->active) continue;
        int a = g->comp[e->ends[0]];
        int b = g->comp[e->ends[1]];
        if (a == b) {
            fprintf(stderr, "Whoops, trying to contract self-loop\n");
            continue;
        }
        contract(g, a, b);
        // After a merge, A is scored together with each neighbour it still has an active edge to.
        std::vector<int> adj = g->nodes[a].adj;
        for (int ei : adj) {
            const le_edge *f = &g->edges[ei];
            if (!f->active) continue;
            if (clique_callback(g, a, other_comp(g, f, a), s)) {
                fprintf(stderr, "le_foreach_clique callback failed\n");
                return 1;
            }
        }
    }
    return 0;
}

void print_clique(const lpclique *c)
{
    for (int i = 0; i < c->segcount; i++) printf("%d->%d ", c->nodes[i].lo, c->nodes[i].hi);
}

}  // namespace

int find_longedge_cliques(tsp_lp_record *lp, int nwant, int *ngot, lpclique **cliques, int silent)
{
    int rc = 0;
    int xcount = 0;
    int *xlist = nullptr;
    double *x = nullptr;
    le_store s;
    le_graph g;
    std::vector<int> elist;
    std::vector<int> elen;
    int ncount = lp->graph.ncount;
    double secs = 0.0;
    *ngot = 0;
    *cliques = nullptr;

    KSutil_stopwatch_begin(&lp->stats.longedge);
    if (!silent) printf("Finding long-edge cliques\n");
    if (nwant <= 0) {
        fprintf(stderr, "find_longedge_cliques called with no nwant\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KStsp_get_lp_result(lp, nullptr, nullptr, &xcount, &xlist, &x, nullptr, nullptr, nullptr)) {
        fprintf(stderr, "KStsp_get_lp_result failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // x is paired with lp->graph.edges by index to get the ends and lengths, so the two counts
    // must agree.
    if (xcount != lp->graph.ecount) {
        fprintf(stderr, "Whoops, xcount %d ecount %d\n", xcount, lp->graph.ecount);
        rc = 1;
        goto CLEANUP;
    }
    // There is one sector per wanted set. Every slot starts cleared with value -1.0, so a filled
    // slot, whose score is at least 0, is distinguishable from an empty one.
    s.k = nwant;
    s.cliques.resize(nwant);
    for (lpclique &c : s.cliques) KStsp_clear_lpclique(&c);
    s.values.assign(nwant, -1.0);
    s.stats.resize(nwant);
    s.nodebuf.resize(ncount > 0 ? ncount : 1);
    for (int e = 0; e < xcount; e++) {
        elist.push_back(lp->graph.edges[e].ends[0]);
        elist.push_back(lp->graph.edges[e].ends[1]);
        elen.push_back(lp->graph.edges[e].len);
    }
    if (build_le_graph(xcount, &g, ncount, elist.data(), elen.data(), x)) {
        fprintf(stderr, "build_le_graph failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (le_foreach_clique(&g, &s)) {
        fprintf(stderr, "le_foreach_clique failed\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int d = 0; d < nwant; d++)
        if (s.values[d] >= 0.0) (*ngot)++;
    if (*ngot > 0) {
        *cliques = static_cast<lpclique *>(KSutil_alloc_bytes(static_cast<size_t>(*ngot) * sizeof(lpclique)));
        if (*cliques == nullptr) {
            fprintf(stderr, "Out of memory in find_longedge_cliques\n");
            rc = 1;
            *ngot = 0;
            goto CLEANUP;
        }
        int k = 0;
        for (int d = 0; d < nwant; d++) {
            if (s.values[d] < 0.0) continue;
            (*cliques)[k] = s.cliques[d];
            KStsp_clear_lpclique(&s.cliques[d]);
            if (!silent) {
                const le_stats &st = s.stats[d];
                printf("%d: (%.6f) ", k, s.values[d]);
                print_clique(&(*cliques)[k]);
                printf("\n");
                printf("%d: delta %.6f inlen %d outlen %d uppen_bad %.6f downpen_bad %.6f uppen %.6f downpen %.6f "
                       "uppen2 %.6f downpen2 %.6f uppen3 %.6f downpen3 %.6f uppen4 %.6f downpen4 %.6f\n",
                       k, st.delta, st.inlen, st.outlen, st.uppen_bad, st.downpen_bad, st.uppen, st.downpen, st.uppen2,
                       st.downpen2, st.uppen3, st.downpen3, st.uppen4, st.downpen4);
                printf("%d: nodes", k);
                for (int c = 0; c < st.ncomps && c < 4; c++) printf(" %d", st.comps[c]);
                printf("\n");
            }
            k++;
        }
    }

CLEANUP:
    // Only the sets that were not handed out are still owned here, and this loop releases them.
    for (lpclique &c : s.cliques) KStsp_release_lpclique(&c);
    KSutil_free_if(xlist);
    KSutil_free_if(x);
    secs = KSutil_stopwatch_end(&lp->stats.longedge, 0);
    if (rc == 0 && !silent) printf("%d long-edge cliques found in %.2f seconds\n", *ngot, secs);
    fflush(stdout);
    return rc;
}

/*
 * Computes x(delta(S)), the LP weight on edges leaving each stored node set, and from those values
 * the slacks of stored cuts. price_cliques checks every slot's segments against the node count and
 * builds a compressed adjacency of the support edges with make_pricing_graph. It then values each
 * slot with set_value under a fresh marker number. KStsp_price_cuts and KStsp_get_clique_prices
 * both call price_cliques into a scratch array of cliqueend values, then sum or filter them.
 */
#include <cstdio>

#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/util/util.h"

namespace {

// Edges below this LP value are not part of the support.
constexpr double kSupportZero = 1e-10;

// The slack given to a cut with dominos, which pricing by sets cannot value.
constexpr double kDominoSlack = 1000.0;

struct price_adj {
    int to;                    /* the other end */
    double x;                  /* the edge's LP value */
};

// The support graph: the adjacency of node v is adj[start[v] .. start[v+1]-1].
struct pricing_graph {
    int ncount;                /* nodes */
    int *start;                /* ncount + 1 offsets */
    price_adj *adj;            /* both directions of every support edge */
    // Reused as the fill cursor while the adjacency is built. It is then reset to 0, so markers,
    // which start at 1, never match before a set marks its nodes.
    int *mark;                 /* per node, the marker of the last set priced over it */
};

void free_pricing_graph(pricing_graph *g)
{
    // Each pointer is nulled after freeing, so a second call on the same graph frees nothing more.
    if (g->start) KSutil_free_bytes(g->start);
    if (g->adj) KSutil_free_bytes(g->adj);
    if (g->mark) KSutil_free_bytes(g->mark);
    g->start = nullptr;
    g->adj = nullptr;
    g->mark = nullptr;
}

// Builds the adjacency in two passes: count each support edge at both ends into start[v+1], turn
// the counts into offsets, then fill. Edges (0,1) and (1,2), both at least 1e-10, with ncount 3
// give start = [0,1,3,4], so node 1's two neighbours sit at adj[1..2].
int make_pricing_graph(int ncount, int ecount, const int *elist, const double *x, pricing_graph *g)
{
    int support = 0;
    g->ncount = ncount;
    g->adj = nullptr;
    g->start = static_cast<int *>(KSutil_alloc_bytes(sizeof(int) * (ncount + 1)));
    // A zero node count or empty support still asks for one entry, here and for adj.
    g->mark = static_cast<int *>(KSutil_alloc_bytes(sizeof(int) * (ncount > 0 ? ncount : 1)));
    if (g->start == nullptr || g->mark == nullptr) {
        fprintf(stderr, "out of memory in make_pricing_graph\n");
        free_pricing_graph(g);
        return 1;
    }
    for (int v = 0; v <= ncount; v++) g->start[v] = 0;
    for (int v = 0; v < ncount; v++) g->mark[v] = 0;
    for (int e = 0; e < ecount; e++) {
        // The fill pass below uses the same test, so it writes exactly the slots counted here. The
        // range check in this pass also covers the endpoints used there.
        if (x[e] < kSupportZero) continue;
        int a = elist[2 * e];
        int b = elist[2 * e + 1];
        if (a < 0 || a >= ncount || b < 0 || b >= ncount) {
            fprintf(stderr, "edge %d outside the node count in make_pricing_graph\n", e);
            free_pricing_graph(g);
            return 1;
        }
        g->start[a + 1]++;
        g->start[b + 1]++;
        support++;
    }
    g->adj = static_cast<price_adj *>(KSutil_alloc_bytes(sizeof(price_adj) * (support > 0 ? 2 * support : 1)));
    if (g->adj == nullptr) {
        fprintf(stderr, "out of memory in price_cliques\n");
        free_pricing_graph(g);
        return 1;
    }
    for (int v = 0; v < ncount; v++) g->start[v + 1] += g->start[v];
    // The marks serve as fill cursors, so that each list keeps the edge order.
    for (int v = 0; v < ncount; v++) g->mark[v] = g->start[v];
    for (int e = 0; e < ecount; e++) {
        if (x[e] < kSupportZero) continue;
        int a = elist[2 * e];
        int b = elist[2 * e + 1];
        g->adj[g->mark[a]++] = {b, x[e]};
        g->adj[g->mark[b]++] = {a, x[e]};
    }
    for (int v = 0; v < ncount; v++) g->mark[v] = 0;
    return 0;
}

// Marks the set's nodes with marker, then adds each support edge from a set node whose other end
// lacks the marker. An edge with both ends inside adds nothing. For example, set {1} with edges
// (0,1) at 0.5 and (1,2) at 1.0 gives 1.5.
double set_value(pricing_graph *g, const lpclique *c, int marker)
{
    double val = 0.0;
    for (int s = 0; s < c->segcount; s++) {
        for (int v = c->nodes[s].lo; v <= c->nodes[s].hi; v++) g->mark[v] = marker;
    }
    for (int s = 0; s < c->segcount; s++) {
        for (int v = c->nodes[s].lo; v <= c->nodes[s].hi; v++) {
            for (int a = g->start[v]; a < g->start[v + 1]; a++) {
                if (g->mark[g->adj[a].to] != marker) val += g->adj[a].x;
            }
        }
    }
    return val;
}

}  // namespace

int price_cliques(const double *x, cutpool *pool, int ncount, int ecount, const int *elist, double *vals)
{
    pricing_graph g;
    int marker = 0;

    // A set reaching past the node count would be priced outside the marks.
    for (int k = 0; k < pool->cliqueend; k++) {
        const lpclique *c = &pool->cliques[k];
        for (int s = 0; s < c->segcount; s++) {
            if (c->nodes[s].lo < 0 || c->nodes[s].hi >= ncount) {
                fprintf(stderr, "clique %d outside the node count in price_cliques\n", k);
                return 1;
            }
        }
    }
    if (make_pricing_graph(ncount, ecount, elist, x, &g)) {
        fprintf(stderr, "make_pricing_graph failed\n");
        return 1;
    }
    for (int k = 0; k < pool->cliqueend; k++) {
        const lpclique *c = &pool->cliques[k];
        // A fresh marker per set avoids clearing marks between sets; slots with no segments get
        // -1.
        vals[k] = c->segcount > 0 ? set_value(&g, c, ++marker) : -1.0;
    }
    free_pricing_graph(&g);
    return 0;
}

int KStsp_price_cuts(cutpool *pool, int ncount, int ecount, const int *elist, const double *x, double *slacks)
{
    double *vals = static_cast<double *>(KSutil_alloc_bytes(sizeof(double) * (pool->cliqueend > 0 ? pool->cliqueend : 1)));
    if (vals == nullptr) {
        fprintf(stderr, "out of memory in KStsp_price_cuts\n");
        return 1;
    }
    if (price_cliques(x, pool, ncount, ecount, elist, vals)) {
        fprintf(stderr, "price_cliques failed\n");
        KSutil_free_bytes(vals);
        return 1;
    }
    for (int i = 0; i < pool->cutcount; i++) {
        const lpcut *c = &pool->cuts[i];
        // A slack of 1000 keeps a domino cut far above KS_POOL_VIOLATION, so it is never counted
        // as violated.
        if (c->dominocount > 0) {
            slacks[i] = kDominoSlack;
            continue;
        }
        double sum = 0.0;
        // The cut's clique entries are slot numbers into vals. Sets valued 2.0, 2.5 and 3.0 with
        // rhs 8 give slack -0.5.
        for (int k = 0; k < c->cliquecount; k++) sum += vals[c->cliques[k]];
        slacks[i] = sum - c->rhs;
    }
    KSutil_free_bytes(vals);
    return 0;
}

int KStsp_get_clique_prices(cutpool *pool, int **cliquenums, double **cliquevals, double lower, double upper,
                            int *count, int ncount, int ecount, const int *elist, const double *x)
{
    int rc = 0;
    int n = 0;
    double *vals = nullptr;
    int *nums = nullptr;
    double *outvals = nullptr;

    *count = 0;
    *cliquenums = nullptr;
    if (cliquevals) *cliquevals = nullptr;
    // A pool without cuts returns an empty result without pricing, even if it still holds slots.
    if (pool->cutcount == 0) return 0;

    vals = static_cast<double *>(KSutil_alloc_bytes(sizeof(double) * (pool->cliqueend > 0 ? pool->cliqueend : 1)));
    if (vals == nullptr) {
        fprintf(stderr, "Out of memory in KStsp_get_clique_prices\n");
        return 1;
    }
    rc = price_cliques(x, pool, ncount, ecount, elist, vals);
    if (rc) {
        fprintf(stderr, "price_cliques failed\n");
        goto CLEANUP;
    }
    for (int k = 0; k < pool->cliqueend; k++) {
        // Counted first so both outputs are allocated at their exact size. Empty slots are
        // excluded because their -1 could fall inside a range reaching below zero.
        if (pool->cliques[k].segcount > 0 && vals[k] >= lower && vals[k] <= upper) n++;
    }
    if (n > 0) {
        nums = static_cast<int *>(KSutil_alloc_bytes(sizeof(int) * n));
        if (cliquevals) outvals = static_cast<double *>(KSutil_alloc_bytes(sizeof(double) * n));
        // On this failure the outputs keep the empty values set above.
        if (nums == nullptr || (cliquevals && outvals == nullptr)) {
            fprintf(stderr, "Out of memory in KStsp_get_clique_prices\n");
            if (nums) KSutil_free_bytes(nums);
            if (outvals) KSutil_free_bytes(outvals);
            rc = 1;
            goto CLEANUP;
        }
        int i = 0;
        for (int k = 0; k < pool->cliqueend; k++) {
            if (pool->cliques[k].segcount > 0 && vals[k] >= lower && vals[k] <= upper) {
                nums[i] = k;
                if (outvals) outvals[i] = vals[k];
                i++;
            }
        }
    }
    *count = n;
    *cliquenums = nums;
    if (cliquevals) *cliquevals = outvals;

CLEANUP:
    KSutil_free_bytes(vals);
    return rc;
}

/*
 * Keeps the graph that mirrors the LP edge columns. KStsp_build_lpgraph checks and copies an edge
 * list into owned node and edge arrays. KStsp_build_lpadj then derives per-node adjacency over a
 * chosen range of edge numbers. Lookups through KStsp_lpgraph_edge_number see only edges inside
 * that range, so the adjacency must be built, and rebuilt after edges change, before lookups.
 * KStsp_drop_lpadj and KStsp_release_lpgraph undo those steps; the record must have been cleared
 * or built before either is used.
 */
#include "solver/base/lp/lpgraph.h"

#include <cassert>
#include <cstddef>
#include <cstdio>

#include "solver/base/util/allocator.h"

namespace {

}  // namespace

// Touches ncount nodes, so the node array must still be present. Afterwards every degree is 0 and
// the range is [0, 0).
void KStsp_drop_lpadj(lpgraph *g)
{
    if (g->adjspace != nullptr) KSutil_free_bytes(g->adjspace);
    g->adjspace = nullptr;
    g->adjstart = 0;
    g->adjend = 0;
    for (int i = 0; i < g->ncount; i++) {
        g->nodes[i].deg = 0;
        g->nodes[i].adj = nullptr;
    }
}

void KStsp_clear_lpgraph(lpgraph *g)
{
    // Frees nothing. Clearing a record that still owns arrays would lose them, so this is meant
    // for fresh or already freed records.
    g->ncount = 0;
    g->espace = 0;
    g->ecount = 0;
    g->nodemarker = 0;
    g->nodes = nullptr;
    g->edges = nullptr;
    g->adjspace = nullptr;
    g->adjstart = 0;
    g->adjend = 0;
}

int KStsp_build_lpgraph(lpgraph *g, int ncount, int ecount, const int *elist, const int *elen)
{
    int rc = 0;
    // Clearing first lets the failure path call release without seeing stale pointers from an
    // earlier graph.
    KStsp_clear_lpgraph(g);
    if (ncount < 0 || ecount < 0) {
        rc = 1;
        goto CLEANUP;
    }
    // A bad end would index outside the node array when the adjacency is built.
    for (int e = 0; e < ecount; e++) {
        int a = elist[2 * e];
        int b = elist[2 * e + 1];
        if (a < 0 || a >= ncount || b < 0 || b >= ncount) {
            fprintf(stderr, "edge %d (%d, %d) is not an edge of %d nodes\n", e, a, b, ncount);
            rc = 1;
            goto CLEANUP;
        }
    }
    if (ncount > 0) {
        g->nodes = KSutil_alloc_array<lpgraph_node>(ncount);
        if (g->nodes == nullptr) {
            rc = 1;
            goto CLEANUP;
        }
    }
    if (ecount > 0) {
        g->edges = KSutil_alloc_array<lpgraph_edge>(ecount);
        if (g->edges == nullptr) {
            rc = 1;
            goto CLEANUP;
        }
    }
    g->ncount = ncount;
    g->espace = ecount;
    g->ecount = ecount;
    for (int i = 0; i < ncount; i++) {
        g->nodes[i].deg = 0;
        g->nodes[i].mark = 0;
        g->nodes[i].adj = nullptr;
    }
    for (int e = 0; e < ecount; e++) {
        int a = elist[2 * e];
        int b = elist[2 * e + 1];
        lpgraph_edge *edge = &g->edges[e];
        // Ends are stored smaller first; edge (5, 2) becomes ends {2, 5}.
        edge->ends[0] = a < b ? a : b;
        edge->ends[1] = a < b ? b : a;
        edge->fixed = 0;
        edge->branch = 0;
        edge->len = elen != nullptr ? elen[e] : 0;
        edge->age = 0;
        edge->coef = 0;
        edge->coefnext = -2;
    }

CLEANUP:
    if (rc) KStsp_release_lpgraph(g);
    return rc;
}

int KStsp_build_lpadj(lpgraph *g, int start, int end)
{
    // The same range asked for again keeps the current lists. An empty range leaves adjspace null,
    // so it is dropped and set again each time.
    if (g->adjspace != nullptr && g->adjstart == start && g->adjend == end) return 0;
    KStsp_drop_lpadj(g);
    if (start >= end) {
        g->adjstart = start;
        g->adjend = end;
        return 0;
    }
    // Edges being appended are filled in before ecount grows: any range within the slots will do.
    if (start < 0 || end > g->espace) {
        fprintf(stderr, "adjacency range [%d, %d) lies outside the %d edge slots\n", start, end, g->espace);
        g->adjstart = g->adjend = 0;
        return 1;
    }
    g->adjspace = KSutil_alloc_array<lpgraph_adj>(2 * (end - start));
    if (g->adjspace == nullptr) {
        g->adjstart = g->adjend = 0;
        return 1;
    }
    // Count, hand out consecutive slices in node order, then fill in edge order.
    for (int e = start; e < end; e++) {
        // First pass: deg counts the edges of the range at each node.
        g->nodes[g->edges[e].ends[0]].deg++;
        g->nodes[g->edges[e].ends[1]].deg++;
    }
    lpgraph_adj *p = g->adjspace;
    // Second pass: each node with edges gets a consecutive slice of adjspace, and deg is reset to
    // serve as a fill cursor. For degrees 2, 0, 1, node 0 gets slots 0 and 1, node 1 keeps a null
    // adj, and node 2 gets slot 2.
    for (int i = 0; i < g->ncount; i++) {
        if (g->nodes[i].deg > 0) g->nodes[i].adj = p;
        p += g->nodes[i].deg;
        g->nodes[i].deg = 0;
    }
    // Third pass: the edges are placed in increasing number at both ends, which brings every deg
    // back to its counted value.
    for (int e = start; e < end; e++) {
        int a = g->edges[e].ends[0];
        int b = g->edges[e].ends[1];
        lpgraph_node *na = &g->nodes[a];
        lpgraph_node *nb = &g->nodes[b];
        na->adj[na->deg].to = b;
        na->adj[na->deg].edge = e;
        na->deg++;
        nb->adj[nb->deg].to = a;
        nb->adj[nb->deg].edge = e;
        nb->deg++;
    }
    g->adjstart = start;
    g->adjend = end;
    return 0;
}

int KStsp_lpgraph_edge_number(const lpgraph *g, int a, int b)
{
    int lo = a < b ? a : b;
    int hi = a < b ? b : a;
    // Ends outside the nodes yield -1 without indexing the node array. Only edges in the adjacency
    // range are found.
    if (lo < 0 || hi >= g->ncount) return -1;
    const lpgraph_node *n = &g->nodes[lo];
    for (int k = 0; k < n->deg; k++)
        if (n->adj[k].to == hi) return n->adj[k].edge;
    return -1;
}

void KStsp_release_lpgraph(lpgraph *g)
{
    // After freeing, the record is cleared, so releasing it again frees nothing twice.
    if (g->nodes != nullptr) KSutil_free_bytes(g->nodes);
    if (g->edges != nullptr) KSutil_free_bytes(g->edges);
    if (g->adjspace != nullptr) KSutil_free_bytes(g->adjspace);
    KStsp_clear_lpgraph(g);
}

#pragma once
// What the floating-point and the exact edge pricers share over their list of candidate edges:
// the list's own adjacency, for the clique correction, and the list as an LP graph, for the
// coefficients of domino cuts. Edge is either pricer's record (end0, end1 in range).

#include <cstddef>
#include <cstdio>

#include "solver/base/lp/lpgraph.h"
#include "solver/base/util/allocator.h"

// The entries at node v are adj[start[v]] .. adj[start[v] + deg[v] - 1], in list order.
// deg holds ncount ints, start ncount + 1, adj 2 * count.
template <typename Edge>
void KStsp_price_list_adjacency(int ncount, int count, const Edge *list, int *deg, int *start, int *adj)
{
    for (int v = 0; v < ncount; v++) deg[v] = 0;
    for (int k = 0; k < count; k++) {
        deg[list[k].end0]++;
        deg[list[k].end1]++;
    }
    start[0] = 0;
    for (int v = 0; v < ncount; v++) {
        start[v + 1] = start[v] + deg[v];
        deg[v] = 0;
    }
    for (int k = 0; k < count; k++) {
        adj[start[list[k].end0] + deg[list[k].end0]++] = k;
        adj[start[list[k].end1] + deg[list[k].end1]++] = k;
    }
}

// Builds g (cleared; the caller releases it, also on failure) over the count edges of list, edge
// k being entry k, with its adjacency. 0, or 1 after "out of memory in price_list" or
// "<callee> failed".
template <typename Edge>
int KStsp_price_list_graph(lpgraph *g, int ncount, int count, const Edge *list)
{
    int *el = static_cast<int *>(KSutil_alloc_bytes((count > 0 ? 2 * static_cast<size_t>(count) : 1) * sizeof(int)));
    if (el == nullptr) {
        fprintf(stderr, "out of memory in price_list\n");
        return 1;
    }
    for (int k = 0; k < count; k++) {
        el[2 * k] = list[k].end0;
        el[2 * k + 1] = list[k].end1;
    }
    int brc = KStsp_build_lpgraph(g, ncount, count, el, nullptr);
    KSutil_free_bytes(el);
    if (brc) {
        fprintf(stderr, "KStsp_build_lpgraph failed\n");
        return 1;
    }
    if (KStsp_build_lpadj(g, 0, count)) {
        fprintf(stderr, "KStsp_build_lpadj failed\n");
        return 1;
    }
    return 0;
}

// Neighbour lists of the Lin-Kernighan search.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/tours/linkern/lk_search.h"

namespace {

void clear_graph(lk_graph *G)
{
    G->lists = nullptr;
    G->list_space = nullptr;
    G->degree = nullptr;
    G->stamp = nullptr;
    G->stamp_counter = 0;
    G->ncount = 0;
    G->rstate = nullptr;
}

// Puts (other, w) before every entry of node's list that is at least as long; the list holds
// `filled` entries so far.
void insert_sorted(lk_edge *list, int filled, int other, int w)
{
    int k = filled;
    while (k > 0 && list[k - 1].weight >= w) {
        list[k] = list[k - 1];
        k--;
    }
    list[k].other = other;
    list[k].weight = w;
}

}  // namespace

int buildgraph(lk_graph *G, int ncount, int ecount, const int *elist, distobj *D)
{
    int rc = 0;
    int *filled = nullptr;
    long long space = 0;

    clear_graph(G);
    for (int e = 0; e < ecount; e++) {
        const int a = elist[2 * e], b = elist[2 * e + 1];
        if (a < 0 || a >= ncount || b < 0 || b >= ncount) {
            fprintf(stderr, "buildgraph: edge %d (%d %d) has an end outside 0..%d\n", e, a, b, ncount - 1);
            return 1;
        }
    }

    G->ncount = ncount;
    G->degree = static_cast<int *>(KSutil_alloc_bytes(ncount * sizeof(int)));
    G->stamp = static_cast<int *>(KSutil_alloc_bytes(ncount * sizeof(int)));
    G->lists = static_cast<lk_edge **>(KSutil_alloc_bytes(ncount * sizeof(lk_edge *)));
    filled = static_cast<int *>(KSutil_alloc_bytes(ncount * sizeof(int)));
    if (G->degree == nullptr || G->stamp == nullptr || G->lists == nullptr || filled == nullptr) goto OUT_OF_MEMORY;

    for (int i = 0; i < ncount; i++) {
        G->degree[i] = 0;
        G->stamp[i] = 0;
        filled[i] = 0;
    }
    // A self-loop can never join a tour; it would only make the search flip the whole cycle.
    for (int e = 0; e < ecount; e++) {
        const int a = elist[2 * e], b = elist[2 * e + 1];
        if (a == b) continue;
        G->degree[a]++;
        G->degree[b]++;
    }
    for (int i = 0; i < ncount; i++) space += G->degree[i] + 1;
    G->list_space = static_cast<lk_edge *>(KSutil_alloc_bytes(static_cast<size_t>(space) * sizeof(lk_edge)));
    if (G->list_space == nullptr) goto OUT_OF_MEMORY;
    space = 0;
    for (int i = 0; i < ncount; i++) {
        G->lists[i] = G->list_space + space;
        G->lists[i][G->degree[i]].other = -1;
        G->lists[i][G->degree[i]].weight = LK_INFINITY;
        space += G->degree[i] + 1;
    }
    // From the last edge to the first, each before its equals: the first edge ends up ahead.
    for (int e = ecount - 1; e >= 0; e--) {
        const int a = elist[2 * e], b = elist[2 * e + 1];
        if (a == b) continue;
        const int w = distobj_length(a, b, D);
        insert_sorted(G->lists[a], filled[a]++, b, w);
        insert_sorted(G->lists[b], filled[b]++, a, w);
    }
    goto CLEANUP;

OUT_OF_MEMORY:
    fprintf(stderr, "out of memory in buildgraph\n");
    lk_graph_free(G);
    rc = 1;

CLEANUP:
    if (filled != nullptr) KSutil_free_bytes(filled);
    return rc;
}

void lk_graph_free(lk_graph *G)
{
    if (G == nullptr) return;
    if (G->lists != nullptr) KSutil_free_bytes(G->lists);
    if (G->list_space != nullptr) KSutil_free_bytes(G->list_space);
    if (G->degree != nullptr) KSutil_free_bytes(G->degree);
    if (G->stamp != nullptr) KSutil_free_bytes(G->stamp);
    clear_graph(G);
}

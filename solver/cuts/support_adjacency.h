#pragma once
// Neighbour lists of the edges of a support that a predicate keeps, packed into one array.

#include "solver/base/util/allocator.h"

// Counts into degree (zeroed by the caller) the kept edges of elist at each node, allocates
// *adjspace with two slots an edge, points start[i] at node i's slice and fills the slices in
// edge order; degree ends as the kept degrees and *slots as twice the kept edges. Returns 1
// when the array cannot be had (degree then holds the counts), else 0. Cost: two passes over
// the edges.
template <class Keep>
int KScut_support_adjacency(int ncount, int ecount, const int *elist, Keep keep, int *start, int *degree,
                            int **adjspace, long long *slots)
{
    long long n = 0;
    for (int e = 0; e < ecount; e++) {
        if (!keep(e)) continue;
        degree[elist[2 * e]]++;
        degree[elist[2 * e + 1]]++;
        n += 2;
    }
    *slots = n;
    *adjspace = KSutil_alloc_array_nonzero<int>(n);
    if (*adjspace == nullptr) return 1;
    int pos = 0;
    for (int i = 0; i < ncount; i++) {
        start[i] = pos;
        pos += degree[i];
        degree[i] = 0;
    }
    for (int e = 0; e < ecount; e++) {
        if (!keep(e)) continue;
        int u = elist[2 * e], v = elist[2 * e + 1];
        (*adjspace)[start[u] + degree[u]++] = v;
        (*adjspace)[start[v] + degree[v]++] = u;
    }
    return 0;
}

/*
 * Builds per-node adjacency lists from an edge list by a counting sort: one pass counts each edge
 * at its smaller end, prefix offsets cut one shared entry array into per-node slices in node
 * order, and a second pass fills those slices in edge order.
 */
#include "solver/price/genadj.h"

#include <cstdio>

#include "solver/base/util/allocator.h"

int KStsp_edgelist_to_genadj(int ncount, int ecount, const int *elist, const int *elen, genadj **adj,
                             genadj_entry **adjspace)
{
    // Each array gets at least one slot, so a graph with no nodes or no edges does not come back
    // as out of memory.
    genadj *a = static_cast<genadj *>(KSutil_alloc_bytes((ncount > 0 ? ncount : 1) * sizeof(genadj)));
    genadj_entry *space =
        static_cast<genadj_entry *>(KSutil_alloc_bytes((ecount > 0 ? ecount : 1) * sizeof(genadj_entry)));
    *adj = nullptr;
    *adjspace = nullptr;
    if (a == nullptr || space == nullptr) {
        fprintf(stderr, "out of memory in KStsp_edgelist_to_genadj\n");
        if (a != nullptr) KSutil_free_bytes(a);
        if (space != nullptr) KSutil_free_bytes(space);
        return 1;
    }
    for (int i = 0; i < ncount; i++) a[i].deg = 0;
    for (int e = 0; e < ecount; e++) {
        const int u = elist[2 * e], v = elist[2 * e + 1];
        a[u < v ? u : v].deg++;
    }
    int offset = 0;
    for (int i = 0; i < ncount; i++) {
        a[i].list = space + offset;
        offset += a[i].deg;
        // deg is zeroed once its offset is taken, so the fill pass below can use it as the write
        // cursor of each slice.
        a[i].deg = 0;
    }
    for (int e = 0; e < ecount; e++) {
        const int u = elist[2 * e], v = elist[2 * e + 1];
        genadj *g = &a[u < v ? u : v];
        g->list[g->deg].end = u < v ? v : u;
        g->list[g->deg].len = elen[e];
        g->deg++;
    }
    *adj = a;
    *adjspace = space;
    return 0;
}

#pragma once
// Adjacency lists of an edge set for pricing: every edge once, in the list of its smaller end.

struct genadj_entry {
    int end;                   /* the larger end of the edge */
    int len;                   /* its length */
};

struct genadj {
    int deg;                   /* entries in list */
    genadj_entry *list;        /* this node's slice of the shared storage */
};

// Builds one genadj per node over the ecount edges (elist pairs, elen lengths): each edge at
// its smaller end, the slices in node order, the entries in edge-list order. *adj and
// *adjspace become new arrays that the caller frees. Returns 0, or 1 after "out of memory in
// KStsp_edgelist_to_genadj\n" with both null. Cost: two passes over the edges.
int KStsp_edgelist_to_genadj(int ncount, int ecount, const int *elist, const int *elen, genadj **adj,
                             genadj_entry **adjspace);

#pragma once
// The graph of the LP edges: nodes with adjacency lists over a range of edge numbers, and
// per-edge fields that the cut and branching code keep beside each LP column.

struct lpgraph_adj {
    int to;   /* the other end */
    int edge; /* the edge number */
};

struct lpgraph_node {
    int deg;          /* number of adjacency entries */
    int mark;         /* last marker value written */
    lpgraph_adj *adj; /* deg consecutive entries in the graph's adjspace; null when deg is 0 */
};

struct lpgraph_edge {
    int ends[2];  /* end nodes, the smaller first */
    int fixed;    /* 1 when the edge is fixed to value 1, else 0 */
    int branch;   /* 0 when branching has not fixed it; +d fixed to 1, -d fixed to 0 at depth d */
    int len;      /* edge length */
    int age;      /* aging passes in which the edge was idle */
    int coef;     /* scratch coefficient while a row is built; 0 otherwise */
    int coefnext; /* next edge in the scratch list, -1 at its end, -2 when not in the list */
};

struct lpgraph {
    int ncount;            /* number of nodes */
    int espace;            /* edge slots allocated */
    int ecount;            /* edges in use */
    int nodemarker;        /* last marker value handed out; marking needs no clearing pass */
    lpgraph_node *nodes;   /* ncount nodes, owned */
    lpgraph_edge *edges;   /* espace edges, owned */
    lpgraph_adj *adjspace; /* two entries per edge of the adjacency range, owned; null when none */
    int adjstart;          /* first edge number of the adjacency range */
    int adjend;            /* one past the last edge number of the adjacency range */
};

// All counts 0, all arrays null, range [0, 0), so that a release is safe at once.
void KStsp_clear_lpgraph(lpgraph *g);

// Sets up ncount nodes without neighbours and ecount edges from elist (two ends per edge,
// stored the smaller first) with lengths from elen (0 when elen is null), every other field 0
// and coefnext -2; no adjacency. 0, or 1 when memory runs out or an end lies outside
// 0 .. ncount-1 (nothing then stays allocated).
int KStsp_build_lpgraph(lpgraph *g, int ncount, int ecount, const int *elist, const int *elen);

// Builds the adjacency lists of every node over the edges numbered start to end - 1, each list
// in edge order. Lists already built for exactly that range are kept. The range may reach past
// ecount into the allocated slots (edges being appended). 0, or 1 when memory runs out or the
// range lies outside the slots. Cost: O(ncount + end - start).
int KStsp_build_lpadj(lpgraph *g, int start, int end);

// Frees the adjacency: every node without neighbours, no range storage.
void KStsp_drop_lpadj(lpgraph *g);

// The number of the edge joining a and b (either order) within the adjacency range, or -1.
// Cost: the degree of the smaller end.
int KStsp_lpgraph_edge_number(const lpgraph *g, int a, int b);

// Frees the node, edge and adjacency arrays and clears the record; safe on a cleared record.
void KStsp_release_lpgraph(lpgraph *g);

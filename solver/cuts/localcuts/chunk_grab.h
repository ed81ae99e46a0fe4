#pragma once
// The chunk as the finder cuts it out, with the outside still one node, and a hook that lets
// tests see it before the chunk graph leaves the outside out.

// The chunk with the outside as node 0: chunk node j (1 .. ncount - 1) is the graph node in
// member[j]; an edge (0, j) carries j's outside sum, the x of all its edges leaving the chunk.
struct graph_chunk_old {
    int ncount;   /* chunk nodes plus the outside */
    int ecount;   /* inside edges plus one per node with edges to the outside */
    int *end0;    /* first end of each edge (0 for the outside) */
    int *end1;    /* second end of each edge */
    int *lower;   /* lower bound of each edge */
    int *upper;   /* upper bound of each edge */
    double *x;    /* x of each edge; an outside edge carries the outside sum */
    int *member;  /* the graph node of each chunk node, -1 for the outside */
};

// Called with every chunk the finder builds, before its checkout. Null: none.
struct KSchunk_grab_observer {
    void (*func)(const graph_chunk_old *c, void *u_data);  /* called with each chunk */
    void *u_data;                                          /* handed to func */
};
// Installs o for the calling thread (null: none); for tests.
void KSchunk_finder_set_observer(const KSchunk_grab_observer *o);

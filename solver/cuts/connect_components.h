#pragma once
// Connected components of a weighted edge list.

// Splits the graph into components: with x, only edges with x > 1e-10 count; with x null,
// every edge. On success comps (ncount ints) lists the nodes component by component, each in
// increasing order, and compscount (*ncomp ints) gives each component's size; components are
// numbered in the order of their smallest node and the caller frees both arrays. Returns 0, or
// 1 with both arrays null. Cost: O(ncount + ecount), no recursion.
int KScut_connect_components(int ncount, int ecount, const int *elist, const double *x, int *ncomp,
                             int **compscount, int **comps);

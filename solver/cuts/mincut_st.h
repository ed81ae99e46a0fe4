#pragma once
// Minimum s-t cuts of an undirected graph with real capacities.

// A minimum cut separating s from t: *value receives its capacity (the value of a maximum
// flow, every edge carrying up to its capacity either way). With cut, a new array of the nodes
// on t's side (t first, in the order found; nodes that reach t over residual capacity above
// 1e-9) and its length in *cutcount. Returns 0, or 1 after its message (bad edge ends, s or t
// outside the nodes or equal, no memory) with *cut null. Cost: highest-label push-relabel
// with global relabelling and the gap rule, O(ncount^2 sqrt(ecount)) at worst.
int KScut_mincut_st(int ncount, int ecount, const int *elist, const double *ecap, int s, int t, double *value,
                    int **cut, int *cutcount);

#pragma once
// Exact separation of subtour cuts: shrinking by the Padberg-Rinaldi rules, then s-t minimum
// cuts between two shrunk nodes, merging them after each cut.

// Every node set found with a cut value below cutoff reaches doit_fn (value, count, nodes,
// user_data), which returns 0 to go on; the node array is freed after the call. Sets may
// repeat. Sets met while shrinking are passed at values up to and including the cutoff.
// Returns 0, or 1 after "mincut_work failed\n". Cost: near-linear shrinking, then one s-t cut
// and one export of the shrunk graph per shrunk node left.
int KScut_violated_cuts(int ncount, int ecount, const int *elist, const double *x, double cutoff,
                        int (*doit_fn)(double, int, int *, void *), void *user_data);

// The loop itself. With minval, the smallest value met; with cut, a node set of that value
// (its complement, in increasing order, when it holds more than half the nodes) and its length
// in *cutcount. Returns 0, or nonzero after its message ("Disconnected graph\n" when a shrunk
// node has no edge; the code of doit_fn when it fails), with *cut null.
int mincut_work(int ncount, int ecount, const int *elist, const double *x, double *minval, int **cut,
                int *cutcount, double cutoff, int (*doit_fn)(double, int, int *, void *), void *user_data);

// Replaces *cut by the nodes of 0 .. ncount-1 outside it, in increasing order. Returns 0, or 1
// after "cut is the entire graph\n" (nothing would be left) or a memory failure, with *cut kept.
int flip_the_cut(int ncount, int **cut, int *cutcount);

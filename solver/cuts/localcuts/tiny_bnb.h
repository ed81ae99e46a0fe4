#pragma once
// Exact tours of tiny graphs with a depot by combinatorial branch and bound: edges fixed one
// at a time, degree consequences propagated, path ends linked to forbid cycles that avoid the
// depot, and a degree-based lower bound. No LP.

// Finds the best tour of the ncount nodes over the ecount edges of elist (pairs) with integer
// lengths elen and per-edge bounds lower and upper (required). Node 0 is the depot (depot must
// be 0): it meets an even number of at least 2 edge ends, every other node exactly 2, an edge
// at value 2 counting twice, and no cycle of positive edges avoids it. A later edge between
// the same two nodes overrides an earlier one. objsense -1 maximises, 1 minimises; with bound,
// only tours better than *bound are sought. nodelimit < 0 means 1073741824.
// Result: 0 with sense x the best objective in *objval and each edge's value in xsol (either
// may be null); 1 the node limit was reached (nothing written); 2 no such tour (after a
// search, *objval holds the bound, or sense x 1e30 without one); -1 a depot other than 0, no
// nodes at all, an edge this search cannot bound soundly (an edge between two nodes other than
// 0 with an upper bound above 1, or an edge at node 0 whose length times the sense is negative
// with an upper bound above 1 and above its lower bound), an edge end out of range or at both
// ends the same, or no memory. Cost: O(n^2) memory; time exponential in the free edges at worst.
int KStiny_bnb_msp(int ncount, int ecount, const int *elist, const int *elen, int depot, const int *lower,
                   const int *upper, const double *bound, int objsense, double *objval, int *xsol, int nodelimit);

#pragma once
// Exact TSP on at most 100 nodes by branch and bound over Held-Karp 1-tree bounds with integer
// node penalties; used to prove that no tour of a small graph is shorter than a bound.

// Solves the TSP on ncount nodes and the ecount edges of elist (a later parallel edge replaces
// an earlier one) with lengths elen, |length| <= 32768. Only tours strictly shorter than the
// upper bound count: *upbound truncated (clamped to the int range), or ncount * 32768 + 1 when
// upbound is null; each accepted tour lowers it to its length. anytour nonzero stops entering
// include branches once a tour was accepted. On success *optval is the final upper bound and
// *foundtour tells whether a tour was accepted; tour_elist (2 * ncount ints, may be null) then
// receives the ends of the best tour's edges. nodelimit -1: no limit on search nodes. silent 0
// prints a branching trace on standard output; below 2, "Tour found: %d" per accepted tour and
// "BBnodes: %d" at the end.
// Returns 0, 1 when the node limit was exceeded (*optval not written), -1 on bad input or lack
// of memory. Cost: exponential in the worst case; O(ncount^2) per subgradient step.
int KSheldkarp_small_elist(int ncount, int ecount, const int *elist, const int *elen, const double *upbound,
                           double *optval, int *foundtour, int anytour, int *tour_elist, int nodelimit, int silent);

#pragma once
// Exact tours of tiny graphs, with or without a depot, by branch and cut over a small LP.

// Finds the best tour of the ncount nodes over the ecount edges of elist (pairs) with integer
// lengths elen: an integral x within the per-edge bounds (lower and upper, both or neither;
// without them 0 and 1) giving every node other than the depot degree 2 (an edge at 2 counts
// twice) and the depot (a node, or -1) at least 2, whose positive edges are connected.
// objsense -1 maximises, else minimises; with bound, only tours better than *bound by at least
// 1 are sought. With exactcheck, every pruning is certified in exact arithmetic on the LP's
// duals (a Farkas certificate for an infeasible LP), and a certificate that cannot be
// represented fails the call. nodelimit < 0 means 1048576.
// Result: 0 with the objective in *objval (set to 0.0 at entry) and each edge's value in xsol
// (either may be null); 1 the node limit was reached (nothing written); 2 no tour (none better
// than the bound); -1 failure (an unconfirmed infeasible LP leaves "dump.sav" in the current
// folder). Cost: one LP for the whole search; time exponential in the fractional edges.
int KStiny_bnc_msp(int ncount, int ecount, const int *elist, const int *elen, int depot, const int *lower,
                   const int *upper, const double *bound, int objsense, double *objval, int *xsol, int exactcheck,
                   int nodelimit);

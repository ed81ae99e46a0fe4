#pragma once
// Separators of violated blossoms (combs whose teeth are single edges) in an LP solution x over
// its support edges. A blossom with k teeth (k odd) has k + 1 cliques: the handle, then the two
// ends of each tooth; rhs 3k + 1, sense 'G', branch 0, skeleton built. Each separator sets
// *cutcount to 0 first, puts every cut it finds at the front of *cuts and counts it, and keeps
// those cuts when it fails later. Returns 0, or 1 after its message.

struct lpcut_in;
struct random_state;

// Handles: the components of the edges with 1e-6 < x < 0.999999; teeth: the edges at 1 leaving
// them. Cost: linear in the support.
int KStsp_fastblossom(lpcut_in **cuts, int *cutcount, int ncount, int ecount, const int *elist, const double *x);

// Handles: the components of the edges with 1e-6 < x < 0.7; teeth: the heaviest edges at 0.7
// or more leaving them, taken one, then two at a time while the blossom is not violated by
// 0.01. A failure inside one component is printed and the next component follows. Cost: linear
// in the support plus a sort of each handle's candidate teeth.
int KStsp_ghfastblossom(lpcut_in **cuts, int *cutcount, int ncount, int ecount, const int *elist,
                        const double *x);

// Exact separation through odd minimum cuts: every fractional edge is split by a node so that
// the odd nodes mark the candidate handles' parity, and each odd cut of a cut tree over them
// below 0.99 gives a blossom. rstate draws the tree's splits. Cost: one s-t minimum cut per odd
// node, on shrinking parts.
int KStsp_exactblossom(lpcut_in **cuts, int *cutcount, int ncount, int ecount, const int *elist, const double *x,
                       random_state *rstate);

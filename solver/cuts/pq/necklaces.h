#pragma once
// Necklace combs from the cut tree: a necklace is a Q node, or a P node of two children, whose
// children are its beads. An odd set of necklaces, chosen by a GF(2) system so that their first
// bead pairs cut every cycle of the support an even number of times, gives a comb with one
// tooth (two adjacent beads) per necklace and right-hand side 3|L| + 1; each comb passes the
// shape check before it is kept.

struct KSpq_cuttree;
struct lpcut_in;
struct random_state;

// Links each new cut in front of *cuts and counts it (*cutcount set to 0 first). The cut tree
// is only read. A support that is not connected, or a tree without necklaces, gives no cut and
// 0. Nonzero after a failure (cuts added before stay listed).
int KSpq_necklaces(lpcut_in **cuts, int *cutcount, KSpq_cuttree *ct, int ecount, const int *elist, const double *x,
                   random_state *rstate);

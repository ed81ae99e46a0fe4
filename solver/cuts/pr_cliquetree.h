#pragma once
// Blossoms and two-handle clique trees from the components of the fractional edges of the
// shrunk support graph.

struct lpcut_in;
struct tighten_info;

// Per component of the shrunk edges below 1 with at least 7 nodes: its single teeth (edges at
// 1 to an outside node with no other edge at 1 into it); one tooth node count odd gives a
// blossom (violation taken as 1), even and at least 4 a search for a clique tree (a set grown in
// the component as the tooth between two handles split from the rest), tightened at x. Cuts
// violated by more than 0.002 go in front of *cuts, counted in *cutcount. Prints
// "KStsp_pr_cliquetree ..." and the summary line always. Returns 0, or 1 after its message with
// the cuts found so far kept. Cost: the shrinking, then per component a local graph and at most
// one growth per seed edge.
int KStsp_pr_cliquetree(lpcut_in **cuts, int *cutcount, int ncount, int ecount, const int *elist, const double *x,
                        tighten_info *stats);

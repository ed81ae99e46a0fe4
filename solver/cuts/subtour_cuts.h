#pragma once
// The subtour separators of the cutting loop, and cuts read from a file. Each takes the LP
// support (ecount edges of elist with their x, in the solver's numbering, which follows the
// best tour), sets *cutcount to the number of cuts it adds, and keeps the cuts that were in the
// list, also when it fails. The three separators prepend their cuts; a cut is x(delta(S)) >= 2:
// one clique, rhs 2, sense 'G', branch 0, skeleton built.

struct lpcut_in;

// One cut per connected component of the support (edges with x > 1e-10) but the last, the
// components taken in the order of their smallest node. Returns 0 or 1. Cost: O(n + m).
int KStsp_connect_cuts(lpcut_in **cuts, int *cutcount, int ncount, int ecount, const int *elist, const double *x);

// The tour segments of cut value below 1.9999, at most one per start; a node with exactly two
// edges at x >= 0.999999 neither starts nor ends one. Returns 0 or 1. Cost: O((n + m) log n).
int KStsp_segment_cuts(lpcut_in **cuts, int *cutcount, int ncount, int ecount, const int *elist, const double *x);

// The component cuts; only when there are none, every node set of value below 1.9999 that
// shrinking and minimum cuts report (the same set may come more than once). Returns 0 or the
// failing code. Cost: that of the violated-set search.
int KStsp_exact_subtours(lpcut_in **cuts, int *cutcount, int ncount, int ecount, const int *elist,
                         const double *x);

// Cuts from the text file cutfile, appended at the end of the list in file order: per cut its
// clique count, per clique its size and nodes in the input numbering (tour[i] is the input
// number of solver node i), then its rhs; sense 'G'. Each cut is checked against every known
// shape, printing "File cut type %d\n". A file that cannot be opened adds nothing and is no
// failure. A malformed cut ends the reading with a message and a nonzero result, without
// adding it; a cut of no known shape stays in the list and the result is verify_cut_shape's.
// Cost: linear in the file.
int KStsp_file_cuts(const char *cutfile, lpcut_in **cuts, int *cutcount, int ncount, const int *tour);

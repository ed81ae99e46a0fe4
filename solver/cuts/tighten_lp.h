#pragma once
// Tightening of the nearly tight cuts of a cut set against the LP solution, keeping those that
// become violated.

struct cutpool;
struct lpcut_in;
struct random_state;
struct tighten_info;

// Takes every cut of pool (in order) with slack below slacklimit at x, branch flag 0, and more
// than one clique or slack below a tenth of slacklimit; tightens a stand-alone copy at x and
// keeps it, valued slack - improvement, when improvement - slack > 0.002. Of the kept cuts at
// most cutlimit, those of the smallest values (by random selection with rstate), go in front
// of *cuts in selection order. *cutcount = their number; *viol (when given) = minus the smallest
// kept value, 0 when none. An absent or empty pool gives 0 with *cutcount 0 and *viol as it
// was. Returns 0, or nonzero after its message with the kept cuts discarded and *cuts as it
// was. Cost: one pricing pass and one tightening per taken cut.
int KStsp_tighten_lp(cutpool *pool, tighten_info *stats, lpcut_in **cuts, int *cutcount, int ncount, int ecount,
                     const int *elist, const double *x, double slacklimit, int cutlimit, double *viol,
                     random_state *rstate);

// The hand-over shared by the LP-cut transformers: of the n cuts in kept with their values,
// keeps the cutlimit of smallest value (random selection with rstate; the rest released and
// freed), puts them in front of *cuts in selection order, sets *cutcount and, when given,
// *viol = minus the smallest value (0 when none is below 0). Returns 0, or 1 after "out of
// memory in <who>" with every kept cut released and freed and *cuts as it was.
int KStsp_hand_over_kept_cuts(lpcut_in **kept, double *values, int n, int cutlimit, lpcut_in **cuts, int *cutcount,
                              double *viol, random_state *rstate, const char *who);

#pragma once
// Tightening of the nearly tight cuts of a cut set against the LP solution, keeping those that
// become violated.

struct cutpool;
struct lpcut_in;
struct lpgraph;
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

// The start shared by the LP-cut transformers: the support of x (edges with x above 1e-10)
// into *scount, *selist and *sx, the slack at x of every cut of pool (pool->cutcount > 0) into
// *slack, and g (cleared by the caller) built over the support, without adjacency. Returns 0,
// or nonzero after "<callee> failed" or "out of memory in <who>"; the caller frees what was
// set and releases g, also on failure.
int KStsp_price_pool_on_support(cutpool *pool, int ncount, int ecount, const int *elist, const double *x, int *scount,
                                int **selist, double **sx, double **slack, lpgraph *g, const char *who);

// Adds tight to the kept cuts as a fresh record valued value, growing kept and values as
// needed. Returns 0, or 1 after "KSutil_reallocrus_scale failed" or "out of memory in <who>"
// with tight released; the kept cuts stay as they were.
int KStsp_keep_tight_cut(lpcut_in *tight, double value, lpcut_in ***kept, int *keptspace, double **values,
                         int *valspace, int *nkept, const char *who);

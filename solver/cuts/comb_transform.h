#pragma once
// New cuts from the nearly tight pure combs of a cut set: each comb is reshaped, the results
// are tightened at x and the most violated kept.

struct cutpool;
struct lpcut_in;
struct random_state;
struct tighten_info;

// Teething of every pure comb of pool (branch flag 0, an even count of at least 4 cliques,
// slack below slacklimit at x). Each new cut of slack below 1.0 is tightened and kept, valued
// slack - 2 x improvement, when 2 x improvement - slack > 0.002. Of the kept cuts at most
// cutlimit, those of smallest value (random selection with rstate), go in front of *cuts;
// *cutcount = their number, *viol (when given) = minus the smallest value, 0 when none. An
// absent or empty pool gives 0 with *cutcount 0. Returns 0, or nonzero after
// "work_on_combs_in_lp failed" with the kept cuts discarded and *cuts as it was. Cost: one
// pricing pass, then per taken comb one teething and one tightening.
int KStsp_teething_lp(cutpool *pool, tighten_info *stats, lpcut_in **cuts, int *cutcount, int ncount, int ecount,
                      const int *elist, const double *x, double slacklimit, int cutlimit, double *viol,
                      random_state *rstate);

// The same with the double and triple deckers of each comb (on its teeth, then on its teeth
// stretched by two greedy moves) in place of its teething.
int KStsp_double_decker_lp(cutpool *pool, tighten_info *stats, lpcut_in **cuts, int *cutcount, int ncount,
                           int ecount, const int *elist, const double *x, double slacklimit, int cutlimit,
                           double *viol, random_state *rstate);

// The same with the stars of each comb (on its teeth, then on its teeth stretched).
int KStsp_star_lp(cutpool *pool, tighten_info *stats, lpcut_in **cuts, int *cutcount, int ncount, int ecount,
                  const int *elist, const double *x, double slacklimit, int cutlimit, double *viol,
                  random_state *rstate);

// The same with the stars of each comb's handle grown pass after pass.
int KStsp_handling_lp(cutpool *pool, tighten_info *stats, lpcut_in **cuts, int *cutcount, int ncount, int ecount,
                      const int *elist, const double *x, double slacklimit, int cutlimit, double *viol,
                      random_state *rstate);

// The same with the clique trees grown from each comb's long teeth.
int KStsp_cliqutree_lp(cutpool *pool, tighten_info *stats, lpcut_in **cuts, int *cutcount, int ncount, int ecount,
                       const int *elist, const double *x, double slacklimit, int cutlimit, double *viol,
                       random_state *rstate);

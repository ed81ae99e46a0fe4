#pragma once
// Exact pricing: the LP's duals converted once to fixed point, and from them, over the integer
// edge lengths, the exact reduced cost of every edge that could matter and the Lagrangian bound
// of the duals over all tours. It proves an LP infeasible (from the infeasibility multipliers),
// decides whether a subproblem can be pruned, and underlies edge elimination.
//
// A fixed-point overflow is a failure: every entry point clears the thread's overflow status
// first and tests it after its conversions and sums.

#include "solver/lp/tsp_lp_record.h"

// Entries of an exact pricing slice.
constexpr int KStsp_EXACT_SLICE = 20000;

// An edge priced exactly.
struct bigpriced_edge {
    int end0;   /* smaller end */
    int end1;   /* larger end */
    int len;    /* length, 0 in phase 1 */
    bigguy rc;  /* exact reduced cost */
};

// Replaces the record's exact duals with the LP's current ones. 0 or 1 (the old ones kept).
int KStsp_exact_dual(tsp_lp_record *lp);

// From the record's exact duals (taken at the current cut count): node_pi with mods and the
// sums of the cliques of cuts without dominos, node_piest with only the positive sums,
// node_domino (when given) the contributions of domino cuts, cut_pi, clique_pi, and the dual
// objective. 0 or 1.
int big_pricing_duals(tsp_lp_record *lp, bigguy *node_pi, bigguy *node_piest, bigguy *node_domino, bigguy *cut_pi,
                      bigguy *clique_pi, bigguy *dual_obj);

// Appends, from (*node, *pos) on in increasing order, the edges (i < j) whose estimate len -
// node_piest[i] - node_piest[j] (- node_domino[i] - node_domino[j]) is at most cutoff, from the
// full edge set (use_full) or all pairs with the data group's lengths; len 0 in phase 1. Stops at
// capacity entries (finished 0) or after the last edge (finished 1). The estimate is exact
// integer arithmetic, never above the exact reduced cost. 0 or 1.
int big_generate_edges(tsp_lp_record *lp, int use_full, const bigguy *node_piest, const bigguy *node_domino,
                       int capacity, int *count, bigpriced_edge *list, int *node, int *pos, int *finished,
                       bigguy cutoff, int phase1);

// The exact reduced cost of every entry. 0 or 1.
int big_price_list(const bigguy *node_pi, tsp_lp_record *lp, int count, bigpriced_edge *list, const bigguy *clique_pi,
                   const bigguy *cut_pi);

// The length of edge (lo, hi), lo < hi: from the full edge set when use_full, else from the
// data group. Returns 0, or 1 after "ERROR: <what> edge not in fulladj" when the full edge set
// lacks it, or "no source of edge lengths in <who>" without a data group.
int exact_edge_len(const tsp_lp_record *lp, int lo, int hi, int use_full, const char *what, const char *who,
                   int *len);

// Appends (a, b) with its length (0 in phase 1, from the full edge set when use_full, else the
// data group). 0 or 1.
int add_to_inlist(tsp_lp_record *lp, int a, int b, int *count, int use_full, bigpriced_edge *list, int phase1);

// The exact bound of the record's duals over every tour of the subproblem: the dual objective
// plus every negative reduced cost, corrected for fixed edges and the history's edge decisions.
// complete prices all pairs even with a valid full edge set; phase1 counts lengths as 0. 0 or 1
// (*bound 0).
int KStsp_exact_price(tsp_lp_record *lp, bigguy *bound, int complete, int phase1, int silent);

// *yes = 1 when the phase-1 bound is positive: the subproblem has no solution (lowerbound 1e30,
// infeasible, the largest exact lower bound). 0 or 1.
int KStsp_verify_infeasible_lp(tsp_lp_record *lp, int *yes, int silent);

// *yes = 1 when the exact bound exceeds upperbound - 1 (then stored as exact_lowerbound). 0 or 1.
int KStsp_verify_lp_prune(tsp_lp_record *lp, int *yes, int silent);

// Replaces the full edge set by the edges whose exact reduced cost is at most upperbound -
// exact_lowerbound - 1 and appends the LP edges below minus that to the fixed edges. keep 0
// prices all pairs instead of the full edge set. 0 or 1 (the full edge set then as it was).
int KStsp_edge_elimination(tsp_lp_record *lp, int keep, int silent);

// Edge elimination on the record and its LP: fixed edges get lower bound 1, eliminated LP edges
// leave the LP, which is solved again. 0 also when the bounds do not allow it.
int KStsp_eliminate_variables(tsp_lp_record *lp, int keep, int silent);

// Adds (a, b) to the list of its smaller end in adj (room counted beforehand) unless it is
// there; the length from the old full edge set when valid, else the data group. 0 or 1.
int add_to_adj(tsp_lp_record *lp, int a, int b, genadj *adj, int *total);

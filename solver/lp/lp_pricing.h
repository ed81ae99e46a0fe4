#pragma once
// Pricing edges outside the LP against the LP's duals and adding the bad ones (negative reduced
// cost) as columns in batches; in phase 1, against the infeasibility multipliers, to repair an
// infeasible LP.

#include "solver/base/util/random_state.h"
#include "solver/lp/tsp_lp_record.h"
#include "solver/price/price_edges.h"

// An edge priced against node duals.
struct priced_edge {
    int end0;  /* smaller end */
    int end1;  /* larger end */
    int len;   /* length */
    double rc; /* reduced cost of the column it would be */
};

// Node duals with every cut's contribution folded in: mods at their nodes, clique dual sums at
// their nodes, twice the positive domino sums at the dominos' nodes. node_piest counts only
// positive clique sums. cut_pi (cutcount), clique_pi (cliqueend), domino_pi (dominoend) receive
// the per-cut and summed per-slot duals. 0 or 1.
int pricing_duals(tsp_lp_record *lp, double *node_pi, double *node_piest, double *cut_pi, double *clique_pi,
                  double *domino_pi);

// The reduced cost of every entry's column (a zero objective in phase 1), from the arrays of
// pricing_duals, which are not changed. 0 or 1.
int price_list(tsp_lp_record *lp, int count, priced_edge *list, const double *node_pi, const double *cut_pi,
               const double *clique_pi, const double *domino_pi, int phase1);

// Up to capacity edges with node_piest[i] + node_piest[j] > 0 from a sweep over the full edge
// set (when valid) or all pairs, resuming at *node and *pos and ending (*finished) when the sweep
// comes back to start. 0 or 1.
int phase1_generate_edges(tsp_lp_record *lp, const double *node_piest, int capacity, int *count, int *elist,
                          int *elen, int start, int *node, int *pos, int *finished);

// Adds the entries as LP edges and columns. 0 or 1 (the LP and graph as they were).
int add_priced_edges(tsp_lp_record *lp, const priced_edge *list, int count);

// Prices the candidates of eg (phase 1: the sweep) against the current duals and adds the most
// negative ones, at most 100 per solve, until their penalty (sum of negative reduced costs) is
// no longer below -tolerance. *nadded counts the edges added; *feasible (phase 1) tells whether
// the LP became feasible. 0 or 1.
int KStsp_addbad_variables(tsp_lp_record *lp, edgegenerator *eg, double *penalty, int *nadded, double rcthresh,
                           double tolerance, int phase1, int *feasible, int silent, random_state *rstate);

// Tries to make an infeasible LP feasible by adding edges. 0 feasible again, 2 still
// infeasible, 1 error.
int KStsp_infeas_recover(tsp_lp_record *lp, int silent, random_state *rstate);

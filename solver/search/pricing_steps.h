#pragma once
// Steps shared by the cutting loop, the solve driver and branch and bound: the LP value and
// support, bringing edges of negative reduced cost into the LP with the bound that follows,
// and the LP-guided tour.

#include "solver/base/util/random_state.h"
#include "solver/lp/tsp_lp_record.h"
#include "solver/price/price_edges.h"

// The LP value of the record's current result. 0 or 1.
int lp_value(tsp_lp_record *lp, double *value);

// New copies (the caller's) of the result's edges and x. 0 or 1.
int lp_x(tsp_lp_record *lp, int *ecount, int **elist, double **x);

// Adds the edges of negative reduced cost that the generator finds (none from a generator never
// set up). With a valid full edge set LP value + penalty is a proven bound: it raises the
// record's lower bound and goes to *bound (when given; -1e30 otherwise). 0 or 1.
int sparse_edge_check(edgegenerator *eg, int silent, tsp_lp_record *lp, int *added, double *bound,
                      random_state *rstate);

// Prices every node pair from the data group (nothing without one or with a valid full edge
// set) and raises the lower bound to LP value + penalty. 0 or 1.
int full_edge_check(tsp_lp_record *lp, int silent, int *added, random_state *rstate);

// Prices the full edge set of a subproblem and gives its bound. 0 or 1.
int KStsp_pricing_loop(tsp_lp_record *lp, double *bound, int silent, random_state *rstate);

// The LP-guided tour: greedy on the LP's x, then Lin-Kernighan. *value = its length (1e30 without
// a data group, when nothing is done); the tour goes to tour (when given) only when it is
// strictly shorter than the record's upper bound. 0 or 1.
int KStsp_call_x_heuristic(tsp_lp_record *lp, double *value, int *tour, int silent, random_state *rstate);

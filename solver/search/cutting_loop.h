#pragma once
// The cutting loop: separators in a fixed order on the LP solution, their cuts into the LP,
// re-solve, pricing, until the bound stops moving or nears the upper bound.

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/util/random_state.h"
#include "solver/lp/tsp_lp_record.h"
#include "solver/search/cutselect.h"

// Runs the loop on the record's LP with the separators switched on in sel. With savelp the LP
// is saved as "<label>.sav" and the pool as "<label>.pul" after every round. Both tolerances
// of sel are as they were on return. 0 done, 2 the LP became infeasible, 1 failure.
int KStsp_cutting_loop(tsp_lp_record *lp, cutselect *sel, int savelp, int silent, random_state *rstate);

// Frees the support arrays, hands the cuts of *cuts (the list becomes none) to the LP, re-solves
// and reads the new value into *current and the new support; *integral (when given) tells
// whether it is an integral tour. *added counts the cuts that entered. 0, 2 when the LP became
// infeasible, 1 on failure.
int call_add_cuts(tsp_lp_record *lp, int *integral, lpcut_in **cuts, int *added, int *ecount, int **elist,
                  double **x, double *current, int tighten_queued_cuts, int silent, random_state *rstate);

// The point alpha x + (1 - alpha) T between x and the best tour T = 0, 1, ..., n-1 (the nodes
// are numbered in tour order): support edges scaled, tour edges raised, missing tour edges
// appended. Earlier arrays in *close_x and *close_elist are freed first. 0, or 1 on memory.
int grab_close_x(int ncount, int ecount, const int *elist, const double *x, double alpha, int *close_ecount,
                 double **close_x, int **close_elist);

// *flag = 1 when merging the paths of edges at 1 leaves fewer than fraction * ncount nodes: x is
// then too near a tour for the comb transformations to pay. 0 or 1.
int no_tighten(int ncount, int ecount, const int *elist, const double *x, double fraction, int *flag);

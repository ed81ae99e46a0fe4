#pragma once
// Whether an LP solution is an integral tour, and carrying out a branch on a subproblem's LP.

#include "solver/base/cutpool/branchobj.h"
#include "solver/base/util/random_state.h"
#include "solver/lp/tsp_lp_record.h"

// *yes = 1 when every x is within 0.0001 of 0 or 1 and the edges at 1 form one connected
// graph (a tour, given the degree rows); then *value is their length and tour (when given)
// their node order. A disconnected integral solution is no tour: *yes 0, result 0. 0, or 1 on
// failure. Cost: O(n + m).
int KStsp_check_integral(tsp_lp_record *lp, double *value, int *tour, int *yes, int silent);

// Applies the branch to the LP (edge bound, or a branch cut for a clique), re-solves with the
// dual simplex and appends the branch to the history. 0; 2 when the branched LP is proved
// infeasible (the result updated); 1 on failure.
int KStsp_execute_branch(tsp_lp_record *lp, KStsp_branchobj *b, int silent, random_state *rstate);

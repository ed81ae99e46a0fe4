#pragma once
// The exact solver's entry point: a problem in, an optimal tour out.

#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"

// Solves the ncount-node problem dat (never changed) to optimality: a starting tour (in_tour,
// or three Lin-Kernighan runs), the root LP cut, then exact pricing, edge elimination and
// best-first branch and bound. out_tour (when given) receives the best tour in dat's numbering
// when *foundtour is set; *optval its length; *success 1 when optimality (or infeasibility) was
// proved. Working files are named from name ("noname" when none) in the current directory.
// 0 when the run ended normally, nonzero on failure; everything is freed on every path.
int KStsp_solve_dat(int ncount, datagroup *dat, int *in_tour, int *out_tour, double *in_val, double *optval,
                    int *success, int *foundtour, char *name, double *timebound, int *hit_timebound, int silent,
                    random_state *rstate);

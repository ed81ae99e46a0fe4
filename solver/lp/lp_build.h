#pragma once
// Building a subproblem's LP (the root from an edge set and a fractional 2-matching basis, a
// node from its problem file), loading it into the LP solver, and re-applying a branch history.
//
// The LP as loaded: column j is LP edge j with objective len, bounds [1, 1] when fixed or
// branched to 1, [0, 0] when branched to 0, else [0, 1], coefficient 1 in the degree rows of
// both ends and the cut's coefficient (mods included) in row ncount + i; degree rows 'E' 2; cut
// rows the cut's sense with rhs + 2 * (sum of mod multipliers); minimised.

#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"
#include "solver/lp/tsp_lp_record.h"

// Builds and solves a subproblem's LP into a new record *lp: from the problem file
// probfilename, from the node file of probname and probnum (not -1), or else the root over the
// ecount edges elist/elen. excount > 0 gives the full edge set (exvalid: complete). ptour is
// required. 0; 2 when the first LP is infeasible (the record stays for the caller's proof);
// 1 on failure (after the LP was loaded the record also stays: the caller releases it).
int KStsp_init_lp(tsp_lp_record **lp, const char *probname, int probnum, const char *probfilename, int ncount,
                  datagroup *dat, int ecount, int *elist, int *elen, int excount, int *exlist, int *exlen,
                  int exvalid, int *ptour, double initial_ub, cutpool *pool, cutpool *dominopool, int silent,
                  random_state *rstate);

// KStsp_init_lp for a branch-and-bound node: its node file, no edges, no full edge set.
int KStsp_bb_init_lp(tsp_lp_record **lp, const char *probname, int probnum, int ncount, datagroup *dat, int *ptour,
                     double initial_ub, cutpool *pool, int silent, random_state *rstate);

// The root LP's graph, names, cut tables and starting basis (from a fractional 2-matching; a
// failed matching leaves the LP without one). 0 or 1.
int first_lp(tsp_lp_record *lp, int ncount, const char *name, int ecount, int *elist, int *elen, int silent,
             random_state *rstate);

// Column data of LP edges start .. end-1 in column-start form, row coefficients from the cut
// list cuts (mods included). Leaves the graph's adjacency over that range. Each out argument may
// be none. 0, or 1 (an empty range, memory, a broken cut) with nothing handed out.
int build_lp_cols(int end, tsp_lp_record *lp, cutpool *cuts, int start, int *nzcount, double **obj, int **matbeg,
                  int **matcnt, int **matind, double **matval, double **lower, double **upper);

// Builds the whole LP from the record and loads it, with the record's warmstart when it has
// one. 0 or nonzero.
int load_lp(tsp_lp_record *lp, int silent);

// *pos = the LP cut with one clique equal to clique and the given sense and rhs. 0, or 1 when
// there is none or more than one.
int find_branch_clique(tsp_lp_record *lp, int *pos, const lpclique *clique, char sense, int rhs);

// Re-applies the branch history: clique branches flag their cut, edge branches set their
// column's bound and the edge's branch field (+depth to 1, -depth to 0). 0 or 1.
int KStsp_add_branchhistory_to_lp(tsp_lp_record *lp);

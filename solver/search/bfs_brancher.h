#pragma once
// Best-first branch and bound: the node of smallest lower bound is cut or branched next, one
// task at a time, with every open subproblem kept only in its problem file.

#include "solver/base/cutpool/cutpool.h"
#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"
#include "solver/search/cutselect.h"

// Most tentative branches per node.
constexpr int KStsp_MAX_TENTATIVE = 50;

// Searches from the root (already cut: its problem file is probname's node rootid) until no node
// is open. *upbound is lowered, and the tour written to besttour (when given) and to
// "<label>.sol", as better tours turn up; *bbcount counts the nodes created. A nonzero port is
// refused ("Network code is disabled"). 0 when the search ended or hit the time bound, else 1.
int KStsp_bfs_brancher(const char *probname, int rootid, double lowerbound, cutselect *sel, cutselect *tsel,
                       double *upbound, int *bbcount, int usecliques, datagroup *dat, int *perm, cutpool *pool,
                       int ncount, int *besttour, unsigned short hostport, double *branchzeit, int save_prob,
                       int tentative_branch_num, int longedge_branching, double *timebound, int *hit_timebound,
                       int silent, random_state *rstate);

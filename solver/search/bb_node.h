#pragma once
// The work of one branch-and-bound task, each on an LP rebuilt from the node's problem file
// and freed before returning: cutting a node, choosing its branch, creating its two children.

#include "solver/base/cutpool/branchobj.h"
#include "solver/base/cutpool/cutpool.h"
#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"
#include "solver/search/cutselect.h"

struct tsp_lp_record;

// Rebuilds node id, cuts it at the given tolerance level, prices it and writes it back under
// newid (a leaf file when pruned or infeasible). *bound 1e30 for an infeasible node; *prune
// when it can go; *foundtour with the tour in besttour and *upbound lowered when the
// x-heuristic improved it. 0 or 1.
int KStsp_bb_cutting(const char *probname, int id, int newid, int ncount, datagroup *dat, int *perm,
                     double *upbound, cutpool *pool, cutselect *sel, double *bound, int *prune, int *foundtour,
                     int *besttour, int level, int silent, random_state *rstate);

// The node's LP, cut unless it is within 0.9 of the upper bound; *bound 1e30 when infeasible.
// The record is the caller's (none when it could not be built). 0 or 1.
int bb_cutting_work(tsp_lp_record **lp, const char *probname, int id, int ncount, datagroup *dat, int *perm,
                    double upbound, cutpool *pool, cutselect *sel, double *bound, int level, int silent,
                    random_state *rstate);

// The branches of node id (*ngot in *bobj, the caller's), or *prune when the node can be
// pruned, or, when its LP solution is a tour, *foundtour (the tour in besttour when it lowers
// *upbound). 0 or 1.
int KStsp_bb_find_branch(const char *probname, int id, int ncount, datagroup *dat, int *perm, double *upbound,
                         cutpool *pool, int nwant, int *ngot, KStsp_branchobj **bobj, int usecliques,
                         int uselongedge, int *prune, int *foundtour, int *besttour, int silent,
                         random_state *rstate);

// Both children of node id on branch b, each from the node's own problem file: child 0 (edge to
// 0, clique <= 2) as child0_id, child 1 as child1_id, with their bounds and prune flags. 0 or 1.
int KStsp_bb_splitprob(const char *probname, int id, int ncount, datagroup *dat, int *perm, double ub,
                       cutpool *pool, KStsp_branchobj *b, int child0_id, int child1_id, double *val0, double *val1,
                       int *prune0, int *prune1, int silent, random_state *rstate);

// One child on the record's LP: the branch set to side, executed, priced, written under newid.
int branch_side(int silent, KStsp_branchobj *b, tsp_lp_record *lp, int side, int newid, double *bound,
                int *prune, random_state *rstate);

#pragma once
// Candidate edges from good perfect matchings of the points: a nearest-neighbour matching
// improved by a Lin-Kernighan-style search over alternating paths, then kicked at random and
// improved again, iterations times; the edges are the union of the matchings after each pass.

#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"
#include "solver/tours/kdtree/kdtree.h"

// kt must be a tree over the ncount points; it ends with every point active. With wantlist,
// *ecount and a new list *elist of 2 * *ecount ints (the caller frees it): for each node i
// ascending, its collected edges (i, j) with j > i, the most recently collected first; at most
// (iterations + 1) * ncount / 2 of them. Prints one dot per pass. A norm outside the kd-tree
// class ("Cannot run matching Lin-Kernighan with this norm\n"), an odd count or one of 10 or
// fewer points (no perfect matching, or short neighbour lists) give 0 without edges. Returns 0,
// or 1 after "m_lin_ker failed\n" (outputs then 0 and null). Draws from rstate only.
// Cost: per pass, a bounded search from every node whose matched edge changed; memory O(n).
int mlinkern(int ncount, datagroup *dat, int wantlist, int *ecount, int **elist, KSkdtree *kt, int iterations,
             random_state *rstate);

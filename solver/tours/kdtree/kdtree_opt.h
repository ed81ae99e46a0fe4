#pragma once
// 2-opt, 2.5-opt and 3-opt improvement of a tour for the kd-tree norms. Partners of a node are
// found with the tree's fixed-radius walk, moves are taken at the first improvement, and nodes
// touched by a move wait in a first-in first-out queue for another attempt.

#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"
#include "solver/tours/kdtree/kdtree.h"

// Improves the tour start (ncount nodes in tour order) by 2-opt moves, and with twopointfive
// also by moving one node between the ends of an edge. With a null kt a temporary tree is
// built and released; a given tree is left as it was. The result goes to outcycle (when not
// null) in tour order and its length to *val; it is never longer than the start. Returns 0,
// or 1 when the tree, an array or a queue item cannot be had (outputs then untouched apart
// from *val = 0). Not silent, prints its progress on standard output. Draws from rstate.
// Cost: per attempt, one radius walk around the node; memory O(n).
int KSkdtree_twoopt_tour(KSkdtree *kt, int ncount, datagroup *dat, const int *start, int *outcycle, double *val,
                         int twopointfive, int silent, random_state *rstate);

// The same with 3-opt moves (2-opt, the node move, then a third edge found by a second radius
// walk around the far end of the second edge).
int KSkdtree_3opt_tour(KSkdtree *kt, int ncount, datagroup *dat, const int *start, int *outcycle, double *val,
                       int silent, random_state *rstate);

#pragma once
// Starting tours, a 2-matching and a spanning tree for the kd-tree norms, built with nearest
// neighbour queries among the points that may still take an edge. A tree passed in has every
// point restored on return; without one a temporary tree is built and released. Lengths are
// sums of KSutil_dat_edgelen values. All return 0 or 1.

#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"
#include "solver/tours/kdtree/kdtree.h"

// Nearest-neighbour tour from start; refused for ncount < 3 ("Cannot find tour in an %d node
// graph\n"). Cost: n nearest queries.
int KSkdtree_nearest_neighbor_tour(KSkdtree *kt, int ncount, int start, datagroup *dat, int *outcycle,
                                   double *val, random_state *rstate);

// Cycles of at least three nodes covering every node, grown by nearest neighbours from start;
// the 2n ends of the n edges, in the order added, into outmatch when given.
int KSkdtree_nearest_neighbor_2match(KSkdtree *kt, int ncount, int start, datagroup *dat, int *outmatch,
                                     double *val, random_state *rstate);

// Greedy-edge tour: always the shortest edge that keeps every degree at most 2 and closes no
// early cycle, found lazily through a heap of nearest neighbours. Cost: O(n log n) expected.
int KSkdtree_greedy_tour(KSkdtree *kt, int ncount, datagroup *dat, int *outcycle, double *val, int silent,
                         random_state *rstate);

// Boruvka-style tour: rounds in which every fragment end offers its nearest feasible edge and
// the offers are taken shortest first.
int KSkdtree_boruvka_tour(KSkdtree *kt, int ncount, datagroup *dat, int *outcycle, double *val,
                          random_state *rstate);

// Quick-Boruvka tour: passes over the points in space-filling-curve (or x) order, each point
// of degree below 2 taking its nearest feasible edge at once.
int KSkdtree_qboruvka_tour(KSkdtree *kt, int ncount, datagroup *dat, int *outcycle, double *val,
                           random_state *rstate);

// Minimum spanning tree by Prim's method under the (weighted) query distance; the 2(n-1) edge
// ends into outtree when given. With weights also prints the tour bound it gives.
int KSkdtree_prim_spanningtree(KSkdtree *kt, int ncount, datagroup *dat, const double *wcoord, int *outtree,
                               double *val, random_state *rstate);

// The points in the order of a Sierpinski curve over the plane, and the length of that tour;
// only for norms over two coordinates. Cost: one sort.
int space_fill_curve(int ncount, datagroup *dat, int *outcycle, double *val);

#pragma once
// A tour guided by an LP solution: edges taken greedily by decreasing x, then improved by
// chained Lin-Kernighan.

#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"

// Builds a tour of the ncount nodes from the ecount edges of elist taken by decreasing x (of
// equal x, as the sort leaves them), each edge kept when both ends have degree below 2 and it
// closes no cycle; paths left over are joined smallest node first, and the two last path ends
// close the tour. outcycle (ncount ints) receives the tour, *val its length (1e30 until then).
// Unless silent, prints its progress. Returns 0, or 1 after the cause. Cost: a sort of the
// edges plus O(n^2) at worst for the joins.
int KStsp_x_greedy_tour(datagroup *dat, int ncount, int ecount, const int *elist, const double *x, int *outcycle,
                        double *val, int silent);

// The tour above improved by chained Lin-Kernighan over the quadrant 2-nearest edges (stall
// count n, n div 2 kicks up to 1000 nodes, 500 above), into outcycle and *val (1e30 until
// then). The Lin-Kernighan run is silent; with silent, so is the rest. Returns 0 or 1.
int KStsp_x_greedy_tour_lk(datagroup *dat, int ncount, int ecount, const int *elist, const double *x, int *outcycle,
                           double *val, int silent, random_state *rstate);

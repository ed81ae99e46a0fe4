#pragma once
// Neighbours and tours for the norms without geometric structure (neither the kd-tree class
// nor the x class): every query scans all nodes, from p - 1 down to 0 and then from p + 1 up
// to n - 1. Lengths are KSutil_dat_edgelen; tour lengths are their sums.

#include "solver/base/util/datagroup.h"

// The k nearest nodes of p into list (k entries), farthest first; with weights the distance
// is the length plus both weights, truncated toward zero. Of equal distances the node scanned
// first counts as nearer, and one equal to the k-th found is not taken. When fewer than k
// other nodes exist, prints "WARNING: There do not exist %d neighbors\n", pads with -1 and
// returns 1. Returns 0, or 1 also when memory runs out. Cost: n length evaluations, O(nk)
// slot moves at worst.
int KSedgegen_junk_node_k_nearest(datagroup *dat, const double *weights, int p, int k, int ncount, int *list);

// The nearest node to p whose mark is 0 (length plus both weights when given, not truncated);
// the first scanned among equals; node 0 when every other node is marked. Cost: n lengths.
int junk_nearest_unmarked(datagroup *dat, const double *weights, int ncount, int p, const char *marks);

// Nearest-neighbour tour from start; refused for ncount <= 2 ("Cannot find tour in an %d node
// graph\n"). outcycle (ncount entries) may be null. Returns 0 or 1. Cost: n^2 lengths.
int KSedgegen_junk_nearest_neighbor_tour(int ncount, int start, datagroup *dat, int *outcycle, double *val,
                                         int silent);

// Greedy tour: the candidate edges (ecount pairs in elist) shortest first, each taken when
// both ends have degree below 2 and it closes no cycle; the path fragments left are joined by
// nearest unmarked neighbours from node 0's side, and the two path ends close the tour.
// Refused for ncount < 2 ("Cannot find tour in an %d node graph\n"). Returns 0 or 1.
// Cost: a sort of the candidates plus a full scan per completion edge.
int KSedgegen_junk_greedy_tour(int ncount, datagroup *dat, int *outcycle, double *val, int ecount,
                               const int *elist, int silent);

// Quick-Boruvka tour: passes over the nodes, each node of degree below 2 taking its shortest
// feasible candidate (a full scan when none is left). Prints "Length of Quick-Boruvka Tour:
// %.2f\n" and the progress dots whatever silent says. Refused for ncount < 2. Returns 0 or 1.
int KSedgegen_junk_qboruvka_tour(int ncount, datagroup *dat, int *outcycle, double *val, int ecount,
                                 const int *elist, int silent);

#pragma once
// Copies and renumbering of a datagroup, and the edge lists of a sparse one. The solve driver
// works on a renumbered copy so that its starting tour reads 0, 1, 2, ...

#include "solver/base/util/datagroup.h"

// Sets up copy as an independent group with the source's norm and data for ncount nodes.
// Refuses the user and marker norms and groups with depots. Returns 0, or 1 with the copy
// released. Cost: O(ncount), or O(ncount^2) for a full matrix.
int KSutil_copy_datagroup(int ncount, const datagroup *src, datagroup *copy);

// Renumbers dat in place: node k becomes old node perm[k]. Returns 0, or 1 (a failed
// renumbering of coordinates or matrix may leave some arrays renumbered; the caller abandons
// the group).
int KSutil_datagroup_perm(int ncount, datagroup *dat, const int *perm);

// Every edge of a sparse group, in node and list order, as (node, neighbour) with its length.
// The caller passes null slots and owns the lists after success. Returns 0, or 1 with count 0
// and null lists.
int KSutil_get_sparse_dat_edges(int ncount, datagroup *dat, int *ecount, int **elist, int **elen);

// The edges of the list whose length differs from the sparse group's default length, in
// order. Returns 0 (with count 0 and null lists when none is left), or 1 with empty outputs.
int KSutil_sparse_strip_edges(datagroup *dat, int ecount, const int *elist, const int *elen, int *new_ecount,
                              int **new_elist, int **new_elen);

// *yes = 1 when every edge of the tour, the closing one included, is an edge of the sparse
// group. Returns 0, or 1 for a group that is not sparse.
int KSutil_sparse_real_tour(int ncount, datagroup *dat, const int *tour, int *yes);

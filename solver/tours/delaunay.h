#pragma once
// The edges of the Delaunay triangulation of a problem's points in the plane, by a sweep line
// over the points in order of increasing y.

#include "solver/base/util/datagroup.h"

// With wantlist, *ecount and a new list *elist of 2 * *ecount ints (the caller frees it): for
// each point i ascending, its edges (i, j) with j > i, the most recently found first. Points in
// general position give 3n - 3 - h edges (h on the hull); collinear points give none. A norm
// that is not over two coordinates prints "Cannot compute Delaunay triangulation with norm
// %d\n" on standard output and gives 0 without edges, as do n = 0 and n = 1. Returns 0, or 1
// for two points at the same coordinates or when memory runs out (outputs then 0 and null).
// Cost: O(n^1.5) worst case for the bucketed front and event queue, near n log n on spread
// points; memory O(n).
int delaunay(int ncount, datagroup *dat, int wantlist, int *ecount, int **elist);

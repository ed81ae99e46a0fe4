#pragma once
// The search walk shared by the kd-tree queries (internal to the kd-tree module).

#include <cmath>

#include "solver/base/util/datagroup.h"
#include "solver/tours/kdtree/kdtree.h"

// A coordinate difference as the searches compare it with a radius: truncated toward zero, which
// never exceeds the integer distance of the kd norms.
inline double kdtree_gap(double d)
{
    return std::trunc(d);
}

// The distance of p and q as the queries measure it.
inline double kdtree_dist(int p, int q, datagroup *dat, const double *wcoord)
{
    const int len = KSutil_dat_edgelen(p, q, dat);
    if (wcoord == nullptr) return static_cast<double>(len);
    return static_cast<double>(len) + wcoord[p] + wcoord[q];
}

// True when every side of the cell lies at least r from (x, y): nothing outside can come closer.
inline bool kdtree_cell_covers(const kdbnd *cell, double x, double y, double r)
{
    return kdtree_gap(x - cell->x_low) >= r && kdtree_gap(cell->x_high - x) >= r &&
           kdtree_gap(y - cell->y_low) >= r && kdtree_gap(cell->y_high - y) >= r;
}

// The k nearest of p (within box when given) into list: a sorted array below 100, a heap above;
// missing entries -1, with a warning only without a box. Returns 0, or 1 when the heap store
// cannot be had.
int kdtree_node_k_search(KSkdtree *kt, int p, datagroup *dat, const double *wcoord, int *list, int k,
                         const kdbnd *box);

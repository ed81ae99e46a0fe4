#pragma once
// Neighbours for the x norms (ATT, geographic, 1297 and the 3-D norms), also usable for the
// kd-tree norms: the points sorted by x, and scans outwards from a point's position that stop
// as soon as the x gap alone rules out anything nearer. The x gap of positions a and b is
// KSutil_x_scale(norm) * |key(a) - key(b)| truncated toward zero (KSutil_x_key: x, or the
// latitude in degrees for the geographic norm), which never exceeds their length.

#include "solver/base/util/datagroup.h"

struct KSxnear {
    datagroup sorted_dat;      /* the norm and the coordinates (x, y, z when given) in ascending key order; no depots */
    double *sorted_weights;    /* node weights in the same order, or null */
    int *node_at;              /* the node at each position */
    int *position_of;          /* the position of each node */
};

// Sorts the n points of dat (with their weights when given) into xn. Returns 0, or 1 when the
// norm cannot be installed or memory runs out (nothing is then held). Cost: one sort.
int KSedgegen_xnear_build(int ncount, datagroup *dat, const double *weights, KSxnear *xn);

// Frees what a build made; the record may be built again.
void KSedgegen_xnear_release(KSxnear *xn);

// The k nearest nodes of p into list (k entries), farthest first; distances as in the
// full scans (length, plus both weights truncated toward zero). When fewer than k other nodes
// exist, prints "WARNING: There do not exist %d neighbors\n", pads with -1 and returns 1.
// Returns 0, or 1 when memory runs out. Cost: the points within the final radius in x.
int KSedgegen_x_node_k_nearest(KSxnear *xn, int p, int k, int ncount, int *list);

// The k nearest of p on each side in x (positions below p's, then above) among the points
// with y <= y_p and among those with y >= y_p (with z, the four combinations of y and z),
// each search's nodes appended farthest first; a point on a boundary is listed by both
// searches of its side. list holds 4k entries (8k for a three-dimensional norm), padded with
// -1. Returns 0, or 1 when memory runs out.
int KSedgegen_x_node_quadrant_k_nearest(KSxnear *xn, int p, int k, int ncount, int *list);

// The edge set joining every node to its k nearest (KSxnear for the kd-tree and x norms, full
// scans otherwise); with wantlist, *ecount and a new list *elist of 2 * *ecount ints (smaller
// end first, grouped by smaller end ascending), which the caller frees. Weights below -1e-8
// are refused ("Cannot use KSxnear with negative weights\n"). Returns 0 or 1.
int KSedgegen_x_k_nearest(int ncount, int k, datagroup *dat, const double *weights, int wantlist, int *ecount,
                          int **elist, int silent);

// The same with the quadrant neighbours; the full-scan norms get the plain k nearest after a
// note saying so.
int KSedgegen_x_quadrant_k_nearest(int ncount, int k, datagroup *dat, const double *weights, int wantlist,
                                   int *ecount, int **elist, int silent);

// The nearest node to p whose mark (indexed by node) is 0, by length plus both weights when
// kept (not truncated); the node at position 0 when there is none.
int x_nearest_unmarked(KSxnear *xn, int ncount, int p, const char *marks);

// Nearest-neighbour tour from start for the kd-tree and x norms; refused for ncount <= 2 and
// for other norms ("Cannot run x_nearest with norm %d\n"). Returns 0 or 1.
int KSedgegen_x_nearest_neighbor_tour(int ncount, int start, datagroup *dat, int *outcycle, double *val);

// The greedy and Quick-Boruvka tours of the full-scan code with KSxnear's nearest-unmarked
// search, for the kd-tree and x norms. Refused for ncount < 2. Return 0 or 1.
int KSedgegen_x_greedy_tour(int ncount, datagroup *dat, int *outcycle, double *val, int ecount, const int *elist,
                            int silent);
int KSedgegen_x_qboruvka_tour(int ncount, datagroup *dat, int *outcycle, double *val, int ecount,
                              const int *elist, int silent);

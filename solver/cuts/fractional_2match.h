#pragma once
// A minimum fractional 2-matching of a sparse edge set (x of 0, 1/2 or 1 on each edge, summing
// to 2 at every node), with its integral dual certificate and, on request, a basic optimum: the
// first basis of the root LP. Given the problem's data group, the result is price-repaired
// against the complete graph.

#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"

// Computes the matching of the ecount edges elist (pairs) with lengths elen (0..100000000).
// *val receives its value (sum of length times x). Outputs, written only on success:
// thematching (room for 6 ncount + 1): per edge with x > 0, newest edge first (edges added by
// the price repair, then the input edges from the last to the first), the two ends and 1 for
// x = 1/2 or 2 for x = 1, then -1; thedual: node i's dual at position i in half-length units;
// thebasis, when wantbasic: the two ends of each of the ncount basic edges in the same order.
// With dat, node pairs of negative reduced cost are inserted until none is left (rstate feeds
// the kd-tree of the kd norms). silent drops this routine's own report lines. Returns 0, or
// nonzero after its cause, with everything freed and no output written. Cost: near-linear on
// sparse geometric edge sets; the price repair of the non-kd norms is quadratic per pass.
int KSfmatch_fractional_2match(int ncount, int ecount, int *elist, int *elen, datagroup *dat, double *val,
                               int *thematching, int *thedual, int *thebasis, int wantbasic, int silent,
                               random_state *rstate);

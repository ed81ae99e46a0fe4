#pragma once
// Local cuts: chunks of the (shrunk) support, their faults found by exact separation and lifted
// to cuts of the whole graph.

#include "solver/base/cutpool/cut_records.h"
#include "solver/cuts/localcuts/chunk_timing.h"

struct random_state;

// One pass for one chunk size and finder kind. flags: bits 0-3 the finder (the lowest set bit:
// dummy, permuted spheres, weighted spheres, spheres; none: classes), bit 4 no extension along
// edges at 1, bit 5 no shrinking, bits 6-7 nolift (1 count faults, 2 print them, 3 with their
// tight tours), bits 8-15 the chunk size, bits 16-23 the sphere size. New cuts (sum over the
// cliques of x(delta(S)) >= rhs, over LP-graph nodes, with skeletons) go in front of *cuts,
// counted in *cutcount. The caller's elist and x are never changed. 0, or the failing step's
// code after its message.
int KSchunk_run_local_cuts(lpcut_in **cuts, int *cutcount, int ncount, int ecount, const int *elist,
                           const double *x, double chunk_threshold, int flags, KSchunk_timing *timing, int silent,
                           random_state *rstate);

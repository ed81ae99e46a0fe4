#pragma once
// Edge lists: 2 * (edge count) ints, edge e joining list[2e] and list[2e+1].

#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"

// *yes = 1 when the ncount edges of elist form one cycle through all ncount nodes; then cyc,
// when not null, receives the tour from node 0 towards its first listed neighbour. Returns 0,
// or 1 after "out of memory in KSutil_edge_to_cycle\n". Cost: O(ncount).
int KSutil_edge_to_cycle(int ncount, const int *elist, int *yes, int *cyc);

// ecount distinct random pairs (smaller end first) of ncount nodes with their lengths: from
// dat when given, otherwise a draw modulo maxlen. Returns 0 with both lists owned by the
// caller, or 1 with both null.
int KSutil_genedgelist(int ncount, int ecount, int **elist, int **elen, datagroup *dat, int maxlen,
                       random_state *rstate);

#pragma once
// The last step of a lift on its own: an inequality over the edges of a complete chunk graph
// written as a sum of clique cuts and handed to the callbacks. For tests of that step; the lift
// itself reaches it only through a full tilt.

#include "solver/cuts/localcuts/chunk.h"

// g is complete (its edges in pair order, each node's origs set); coef has one value per edge.
// 0 also when no cut came out (a negative coefficient, or a right-hand side outside the int
// range); nonzero on a failure. *stop as finish_cut sets it.
int KSchunk_collect_facet(const KSchunk_graph *g, const int *coef, int rhs, KSchunk_lift_timing *timer,
                          KSchunk_lift_callbacks *cb, int *stop);

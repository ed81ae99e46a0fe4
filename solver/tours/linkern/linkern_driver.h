#pragma once
// The parts of chained Lin-Kernighan below KSlinkern_tour: the kick loop, the kicks and their
// helpers.

#include "solver/base/util/ptr_pool.h"
#include "solver/base/util/random_state.h"
#include "solver/tours/kdtree/kdtree.h"
#include "solver/tours/linkern/lk_search.h"

// Limit of the undo stack for n nodes, and its spare room past the limit.
inline int lk_undo_limit(int ncount) { return ncount / 50 + 500; }
constexpr int LK_UNDO_SPARE = 164;
// Items the edgelook pool is filled with before a run: one chunk.
constexpr int LK_INITIAL_EDGELOOKS = 84;

// The kick loop on G's nodes: a full pass over cycle (of length *val), then kicks until the step
// limit, the length bound or the time bound ends it. cycle and *val hold the final tour and its
// recomputed length. Returns 0, or 1 after printing the cause.
int repeated_lin_kernighan(lk_graph *G, distobj *D, int *cycle, int stallcount, int repeatcount, double *val,
                           double time_bound, double length_bound, const char *saveit_name, int silent, int kicktype,
                           ptr_pool *intptr_world, ptr_pool *edgelook_world, random_state *rstate);

// One kick of the given type on S's tour: a double bridge recorded on the flip stack and, below
// its limit, on the undo stack; the kicked nodes and their surroundings are queued and *delta
// receives the change of the tour length. kt is needed for the geometric kick only. Returns 0,
// or 1 after "find_geometric_four failed" or "unknown kick type %d".
int random_four_swap(lk_state *S, int kicktype, KSkdtree *kt, flipstack *undo, int *delta);

// Writes the tour of F to fname in text form. Returns 0 or 1.
int save_tour(int ncount, const char *fname, const twolevel_list *F);

// A uniformly random order of 0..ncount-1 into out.
void lk_random_cycle(int ncount, int *out, random_state *rstate);

// The length of the closed cycle, as a double sum of cached lengths.
double lk_cycle_length(int ncount, const int *cycle, distobj *D);

// Warns about items of either pool not given back, then drops both pools.
void lk_pools_release(ptr_pool *intptr_world, ptr_pool *edgelook_world);

#pragma once
// Tightening of a >= cut: single nodes move into or out of its sets while that lowers the cut's
// left side at the LP solution, and every atom of the cut keeps at least one node.

#include "solver/base/cutpool/cutpool.h"
#include "solver/base/lp/lpgraph.h"

// Statistics of the tightening calls of one owner (the LP, a separator).
struct tighten_info {
    int calls;                 /* calls that passed the refusals */
    int failures;              /* of those, the calls that failed */
    int adds;                  /* moves that put a node into a set */
    int zero_adds;             /* of those, moves with a gain of at most 1e-6 */
    int removals;              /* moves that took a node out of a set */
    int zero_removals;         /* of those, moves with a gain of at most 1e-6 */
    double add_gain;           /* sum of the gains of the adds */
    double removal_gain;       /* sum of the gains of the removals */
    double time;               /* engine-clock seconds spent in counted calls */
};

// Every count and total 0.
void KStsp_init_tighten_info(tighten_info *s);

// Tightens cut (sense 'G', no dominos, skeleton built) at x, one value per edge of g's
// adjacency range, into newcut (cleared here; the caller releases it, also after a failure).
// newcut keeps the set count, rhs, sense and atom count; its skeleton comes from the atoms.
// *improvement (when given) receives the sum of the gains of the moves made: with degree-2
// x, the left side falls by twice that. A branch cut or a <= cut is refused (1); a cut of more
// than 100 sets is copied with improvement 0 and not counted. Raises g's node marker.
// Returns 0 or nonzero. Cost: the sets' nodes, their neighbours and the moves made, each move
// O(log queue); plus one small record per graph node.
int KStsp_tighten_lpcut_in(lpgraph *g, const lpcut_in *cut, const double *x, lpcut_in *newcut,
                           tighten_info *stats, double *improvement);

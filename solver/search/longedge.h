#pragma once
// Node sets for clique branching from the LP's edges alone: edges contracted shortest first,
// and every union of two adjacent components met on the way placed by what it would cost to
// push x(delta(S)) down to 2 and up to 4.

#include "solver/base/cutpool/cut_records.h"
#include "solver/lp/tsp_lp_record.h"

// Up to nwant sets, one per angular sector of the (up, down) cost plane, the farthest in each;
// *ngot of them in *cliques (the caller's), in sector order. 0, or 1 on failure (nothing out).
int find_longedge_cliques(tsp_lp_record *lp, int nwant, int *ngot, lpclique **cliques, int silent);

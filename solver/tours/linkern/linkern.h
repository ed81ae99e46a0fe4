#pragma once
// Chained Lin-Kernighan: the engine's tour heuristic. One full Lin-Kernighan pass from a starting
// cycle, then a run of kicks (a double-bridge change of four tour edges, followed by a local pass
// from the kicked nodes); a kicked tour that is not longer than the best one is kept, any other is
// taken back. The search only adds edges of the given edge list.

#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"

// Kick types.
constexpr int LK_KICK_RANDOM = 0;    /* four random tour edges */
constexpr int LK_KICK_GEOMETRIC = 1; /* edges near the first one, from a kd-tree (kd-tree norms only) */
constexpr int LK_KICK_CLOSE = 2;     /* edges near the first one, from a random sample */
constexpr int LK_KICK_WALK = 3;      /* edges at the ends of random walks on the edge list */

// Improves incycle (or a random cycle when it is null) by chained Lin-Kernighan over the ecount
// edges of elist: at most repeatcount kicks, ending stallcount kicks after the last improvement,
// or when the tour reaches length_bound or the time reaches time_bound (each ignored when 0 or
// less; the engine's clock reads 0, so the time bound never fires). Writes the tour into outcycle
// when given and its length into *val; the final tour is never longer than the starting one. With
// fewer than 4 nodes the starting cycle is returned as it is (every cycle is optimal); with fewer
// than 10 no kicks are made. With saveit_name, improved tours are written to that file now and
// then and at the end. Progress goes to standard output unless silent. Returns 0, or 1 after
// printing the cause ("KSlinkern_tour failed" is the caller's). Cost: one pass of O(n) attempts,
// then per kick a few attempts near the kicked nodes; O(n + m) memory.
int KSlinkern_tour(int ncount, datagroup *dat, int ecount, const int *elist, int stallcount, int repeatcount,
                   const int *incycle, int *outcycle, double *val, int silent, double time_bound, double length_bound,
                   const char *saveit_name, int kicktype, random_state *rstate);

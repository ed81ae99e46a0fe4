#pragma once
// The greedy and Quick-Boruvka tours from candidate edges, shared by the full-scan and the
// x-sorted code, which differ only in their nearest-unmarked search and their messages
// (internal).

#include "solver/base/util/datagroup.h"

struct candidate_tour_kind {
    // The nearest node to p with mark 0 other than p, or node 0 / the first position's node
    // when there is none.
    int (*nearest_unmarked)(void *ctx, int ncount, int p, const char *marks);
    void *ctx;
    const char *oom_message;   /* printed when sorting or listing the candidates runs out of memory */
};

// The two constructions; arguments as KSedgegen_junk_greedy_tour and
// KSedgegen_junk_qboruvka_tour, after the caller printed its first line and refused n < 2.
int candidate_greedy_tour(const candidate_tour_kind *kind, int ncount, datagroup *dat, int *outcycle, double *val,
                          int ecount, const int *elist, int silent);
int candidate_qboruvka_tour(const candidate_tour_kind *kind, int ncount, datagroup *dat, int *outcycle,
                            double *val, int ecount, const int *elist);

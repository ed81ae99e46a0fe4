#pragma once
// Comb inequalities with three teeth among the cut pool's cliques: the cheap cliques are
// offered, cheapest first, to the PQ tree of the cut tree; a clique that cannot be made
// consecutive with the others is narrowed down to at most four sets, and four sets that form a
// handle and three disjoint teeth (each possibly complemented) give the comb
// x(delta(H)) + x(delta(T1)) + x(delta(T2)) + x(delta(T3)) >= 10.

struct KSpq_cuttree;
struct cutpool;
struct lpcut_in;

// Figures for a caller that measures the separator (a benchmark) on its own wall clock, or
// counts only without one. Off by default.
struct KSpq_consecutiveones_stats {
    double (*clock)();   /* seconds on the caller's clock, or none */
    int calls;
    long cliques;        /* cheap pool cliques considered */
    long offered;        /* of them offered to or checked against the PQ tree */
    long conflicts;      /* offers that did not fit */
    long cuts;
    double secs;
};

// The record the separator adds into on the calling thread from now on; none (the default)
// switches the figures off.
void KSpq_consecutiveones_stats_set(KSpq_consecutiveones_stats *stats);

// Links each new cut in front of *cuts and counts it in *cutcount (set to 0 first). The cut
// tree and the pool are only read. 0, or nonzero after a failure (cuts added before stay on the
// list). Cost: one PQ offer per candidate clique, a few fresh trees per conflict.
int KSpq_consecutiveones(lpcut_in **cuts, int *cutcount, KSpq_cuttree *ct, cutpool *pool, int ecount,
                         const int *elist, const double *x);

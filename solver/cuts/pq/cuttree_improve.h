#pragma once
// Refreshing the cut tree from an LP solution before the separators that read it.

struct KSpq_cuttree;
struct KSpq_tree;
struct cutpool;

// Figures of the improvement for a caller that measures it (a benchmark). The engine's own clock
// is not used: the caller installs a wall clock, or none to count only. Off by default.
struct KSpq_improve_stats {
    double (*clock)();     /* seconds on the caller's clock, or none */
    int calls;             /* KSpq_cuttree_improve_quick calls */
    double clean_secs;     /* both cleanings of each call */
    double interval_secs;  /* edges at one and intervals of the node numbering */
    double pool_secs;      /* pool cliques */
    double total_secs;     /* the whole call, conversions included */
    long tight_sets;       /* sets offered per source: tight sets of the old tree */
    long sibling_sets;     /*   unions of siblings joined at one and their complements */
    long edges_at_one;     /*   pairs of ends of edges at one */
    long intervals;        /*   intervals of the node numbering */
    long pool_cliques;     /*   pool cliques */
};

// The record the improvement adds into on the calling thread from now on; none (the default)
// switches the figures off.
void KSpq_improve_stats_set(KSpq_improve_stats *stats);

// Drops the sets no longer tight within 0.001, adds tight edges, tight intervals of the node
// numbering, tight pool cliques (pool may be none) and tight unions of siblings, and replaces
// the caller's tree by the result. 0, or nonzero with the caller's tree as after the last step
// that completed.
int KSpq_cuttree_improve_quick(KSpq_cuttree *ct, cutpool *pool, int ecount, const int *elist, const double *x);

// Keeps the tree's tight sets and adds the unions of siblings joined at one; replaces the
// caller's tree on success only.
int KSpq_cuttree_update_clean(KSpq_cuttree *ct, int ecount, const int *elist, const double *x);

// Offers the pairs of edges at one and the intervals of the node numbering with cut value at
// most 2 + tol (one-node intervals skipped). 0, -1 out of memory, 1 other failures.
int PQ_tree_load_segments(KSpq_tree *T, double tol, int ecount, const int *elist, const double *x);

// Offers the pool's cliques with x(delta(S)) within tol of 2.
int PQ_tree_load_pool(KSpq_tree *T, double tol, int ecount, const int *elist, const double *x, cutpool *pool);

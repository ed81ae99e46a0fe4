#pragma once
// Sparse edge sets for a problem: the union of the edges of the generators a plan asks for
// (neighbour graphs, Delaunay edges, heuristic and Lin-Kernighan tours, spanning trees,
// 2-matchings), each edge once. Every generator serves the kd-tree norms with the kd-tree, the
// x norms with the x-sorted scans and all other norms with full scans, or falls back to what
// that class can do.

#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"

// What to generate; 0 leaves a generator out.
struct KSedgegen_plan {
    int lk_tours;              /* number of chained Lin-Kernighan tours */
    int lk_quad_k;             /* quadrant k of their edge set */
    int lk_near_k;             /* nearest k of their edge set */
    int lk_greedy_start;       /* start them from one greedy tour */
    int lk_boruvka_start;      /* start them from one Boruvka tour */
    int lk_qboruvka_start;     /* start them from one Quick-Boruvka tour */
    int lk_random_start;       /* start each from a random tour (none of the four: nearest-neighbour tours) */
    int lk_kicks;              /* kicks of each Lin-Kernighan tour */
    int twoopt_tours;          /* number of 2-opt tours */
    int twohalfopt_tours;      /* number of 2.5-opt tours */
    int threeopt_tours;        /* number of 3-opt tours */
    int greedy_tour;           /* one greedy tour */
    int boruvka_tour;          /* one Boruvka tour */
    int qboruvka_tour;         /* one Quick-Boruvka tour */
    int nn_tours;              /* number of nearest-neighbour tours */
    int random_tours;          /* number of random tours */
    int f2match;               /* the edges of a fractional 2-matching */
    int f2match_basic;         /* that matching is a basic solution */
    int f2match_priced;        /* that matching is price-repaired against all pairs */
    int f2match_near_k;        /* k nearest under node weights from a fractional 2-matching's duals */
    int f2match_near_basic;    /* that matching is a basic solution */
    int f2match_near_priced;   /* that matching is price-repaired */
    int random_edges;          /* number of random edges */
    int near_k;                /* k of the k-nearest edges */
    int quad_k;                /* k of the quadrant k-nearest edges */
    int spanning_tree;         /* a minimum spanning tree */
    int nn_twomatches;         /* number of nearest-neighbour 2-matchings */
    int delaunay_edges;        /* the Delaunay triangulation */
    int mlinkern_iterations;   /* matching Lin-Kernighan with this many iterations */
};

// Every field 0.
void KSedgegen_plan_init(KSedgegen_plan *plan);

// Runs the generators of plan over the ncount nodes of dat (node weights, when given, are
// those of the neighbour queries) and returns their union in *ecount and a new list *elist of
// 2 * *ecount ints, grouped by smaller end ascending, the most recently added first within a
// group, each pair (smaller, larger); the caller frees it. Count 0 gives a null list. Unless
// silent, each generator prints its report lines. Returns 0, or 1 after the failing
// generator's lines (then 0 and null). Draws from rstate. Cost: that of the generators; each
// edge costs a scan of its smaller end's list.
int KSedgegen_edges(const KSedgegen_plan *plan, int ncount, datagroup *dat, const double *weights, int *ecount,
                    int **elist, int silent, random_state *rstate);

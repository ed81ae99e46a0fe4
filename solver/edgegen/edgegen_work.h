#pragma once
// What the generators of one KSedgegen_edges call share, and the norm-class routines they
// build on. Each generator returns 0, or 1 after the failing callee's message, with what it
// allocated freed.

#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"
#include "solver/edgegen/edge_table.h"
#include "solver/edgegen/edgegen.h"
#include "solver/tours/kdtree/kdtree.h"

enum edgegen_norm_class { EDGEGEN_KD, EDGEGEN_X, EDGEGEN_JUNK };

struct edgegen_work {
    int ncount;                /* nodes of the problem */
    datagroup *dat;            /* the problem */
    const double *weights;     /* the caller's node weights, or null */
    int silent;                /* 1: no report lines */
    random_state *rstate;      /* every draw of the call */
    edgegen_norm_class norm_class; /* which neighbour code serves the norm */
    int norm;                  /* the norm code */
    KSkdtree kt;               /* the shared kd-tree, built with the caller's weights */
    int kt_built;              /* 1 once kt is built (kd-tree norms only) */
    edge_table *table;         /* the union */
};

// Prints a report line on standard output, flushed, unless the call is silent.
void edgegen_report(const edgegen_work *w, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// The class of a norm code: kd-tree (0x80), x (0x100) or any other.
edgegen_norm_class edgegen_class_of(int norm);

// Builds the shared tree for kd-tree norms ("KSkdtree_build failed"); nothing for others.
int call_kdtree_build(edgegen_work *w);

// The k-nearest edge list under the given weights: with the shared tree when tree is set
// (the weights must then be the caller's), else a tree built for the query.
int work_nearest(edgegen_work *w, int k, const double *weights, bool tree, int *ecount, int **elist);

// The quadrant k-nearest edge list under the caller's weights; junk norms get the 2k-nearest.
int work_quadnearest(edgegen_work *w, int k, int *ecount, int **elist);

// A nearest-neighbour tour from start into tour (ncount ints) and its length.
int work_nearest_tour(edgegen_work *w, int start, int *tour, double *len);

// The random tour of the Part's draw order into tour, and its length.
void edgegen_random_tour(edgegen_work *w, int *tour, double *len);

// Start tours: greedy, Boruvka (kd-tree norms only) and Quick-Boruvka, by the norm's class;
// the x-norm and junk-norm constructions run over elist when given, else over their own
// candidate edges (quadrant 2-nearest, min(n - 1, 8)-nearest).
enum { EDGEGEN_GREEDY, EDGEGEN_BORUVKA, EDGEGEN_QBORUVKA };
int edgegen_start_tour(edgegen_work *w, int which, int ecount, const int *elist, int *tour, double *len);

// The shared tree for tour constructions, or null when it was built with node weights (a tour
// then builds its own, unweighted).
KSkdtree *edgegen_tour_tree(edgegen_work *w);

// The generators, in the order KSedgegen_edges runs them.
int call_random_edge(edgegen_work *w, int count);
int call_nearest(edgegen_work *w, int k);
int call_quadnearest(edgegen_work *w, int k);
int call_delaunay(edgegen_work *w);
int call_mlinkern(edgegen_work *w, int iterations);
int call_random_tour(edgegen_work *w, int count);
int call_nearest_tour(edgegen_work *w, int count);
int call_greedy_tour(edgegen_work *w);
int call_boruvka_tour(edgegen_work *w);
int call_qboruvka_tour(edgegen_work *w);
int call_twoopt_tour(edgegen_work *w, int count, int twopointfive);
int call_threeopt_tour(edgegen_work *w, int count);
int call_linkern(edgegen_work *w, const KSedgegen_plan *plan);
int call_spanning_tree(edgegen_work *w);
int call_nearest_twomatch(edgegen_work *w, int count);
int call_f2match(edgegen_work *w, int basic, int priced);
int call_f2match_nearest(edgegen_work *w, int k, int basic, int priced);

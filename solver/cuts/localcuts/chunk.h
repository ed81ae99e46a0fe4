#pragma once
// The records shared by local-cut separation and lifting: a chunk of the support graph with
// the outside shrunk to one depot, an integer inequality over the chunk's edges, and the
// exact oracle that finds a chunk's best tour under such an inequality.

#include "solver/cuts/localcuts/chunk_timing.h"

// A tour of a chunk: the outside is one depot that may be entered and left any number of
// times; every chunk node has degree 2 counting its depot links; an inner node has none; an
// edge fixed at 1 (or 0) is used (or not) by every tour.
struct KSchunk_graph {
    int ncount;     /* chunk nodes */
    int ecount;     /* chunk edges */
    int *end0;      /* first end of each edge */
    int *end1;      /* second end of each edge */
    int *fixed;     /* -1 free, 0 fixed at 0, 1 fixed at 1 */
    double *weight; /* x of each edge */
    int *inner;     /* 1 when all the node's support edges lie in the chunk */
    int **origs;    /* per node the finder's nodes it stands for, ended by -1; null until set */
};

// sum of coefficient * x over the chunk edges <= rhs.
struct chunk_inequality {
    int *coef;
    int rhs;
};

// What separation hands to the fault callback; lives only for the length of the call.
struct KSchunk_fault {
    chunk_inequality c;
    int ntight;  /* tight tours */
    int *tight;  /* ntight rows of ecount 0/1 values, in edge order */
};

// Allocates the record and its arrays, every member list null; null after
// "out of memory in KSchunk_graph_alloc\n" on standard output.
KSchunk_graph *KSchunk_graph_alloc(int ncount, int ecount);
// Frees the arrays, every member list and the record; null is fine.
void KSchunk_graph_free(KSchunk_graph *c);

// Integer multiples of the m values v, in out: exact for small-denominator ratios, never above
// 12252240 in magnitude (the fallback scales to that bound). Prints "bad integerize error"
// with the vectors when the result strays by more than 0.001.
void integerize_vector(int m, const double *v, int *out);
// The fallback: v / max|v| * 12252240 rounded, then divided by the gcd of the outputs.
void integerize_vector2(int m, const double *v, int *out);
// The continued-fraction approximation p/q of y that integerize_vector uses.
void nearest_fraction(double y, int *p, int *q);

// The best tour of chunk c under the coefficients of ineq, maximised. With bound, only a tour
// whose value exceeds ineq->rhs is sought. Branch and bound with 20 * nodelimit nodes first,
// then branch and cut (exact check) with nodelimit. Result 0 a tour (tour per chunk edge and
// value written when not null); 1 node limit ("-" on standard output); 2 no tour (with bound:
// none above rhs); -1 failure, also when a solver contradicts its bound or the value leaves the
// int range.
int KSchunk_oracle(const KSchunk_graph *c, const chunk_inequality *ineq, int *tour, int *value, int bound,
                   int nodelimit, KSchunk_oracle_timing *timer);

// The two tiny solvers the oracle calls, replaceable so that tests can stand in for them.
struct KSchunk_oracle_solvers {
    int (*bnb)(int ncount, int ecount, const int *elist, const int *elen, int depot, const int *lower,
               const int *upper, const double *bound, int objsense, double *objval, int *xsol, int nodelimit);
    int (*bnc)(int ncount, int ecount, const int *elist, const int *elen, int depot, const int *lower,
               const int *upper, const double *bound, int objsense, double *objval, int *xsol, int exactcheck,
               int nodelimit);
};
// Installs s (null: the real solvers again).
void KSchunk_oracle_set_solvers(const KSchunk_oracle_solvers *s);

// Called with each fault found; nonzero is an error; *stop set to 1 ends this chunk.
struct KSchunk_fault_callback {
    int (*func)(KSchunk_graph *c, KSchunk_fault *f, int *stop, void *u_data);
    void *u_data;
};

// Looks for inequalities valid for every tour of chunk c and violated by its x, handing each to
// the callback; a fault the callback does not stop at frees the row of its first used edge so
// that the next one avoids it. 0, or nonzero on a failure.
int KSchunk_separate_chunk(KSchunk_graph *c, KSchunk_separate_timing *timer, KSchunk_fault_callback *callback);

// The separation LP over the n active edges: maximise the scale s with the tour weights summing
// to s and, per active edge, their weighted sum plus a slack in [-1, 1] equal to s * x.
struct chunk_lp;
int KSchunk_lpinit(chunk_lp **lp, const char *name, int n, const double *x);
int KSchunk_lpaddcol(chunk_lp *lp, const int *col);
int KSchunk_lprelaxrow(chunk_lp *lp, int k);
// Status 1 with a hyperplane c (per active position) and rhs b that the LP's tours do not
// reach; status 0 when s reaches 100 (x in the hull up to the slack).
int KSchunk_lpsolve(chunk_lp *lp, int *status, double *c, double *b);
int KSchunk_lpbasis(chunk_lp *lp, int ntours, int *basic);
void KSchunk_lpfree(chunk_lp **lp);

// Called with each chunk the finder cuts out; the chunk belongs to the finder and is freed when
// the call returns. The out flag starts at 0. Nonzero is reported and the finder goes on.
struct KSchunk_chunk_callback {
    int (*func)(KSchunk_graph *c, int *flag, void *u_data);
    void *u_data;
};

struct random_state;

// Cuts chunks out of the support graph (edges with x above 0.0001) and hands each to the
// callback. Bits 0-3 of flags pick the finder (the lowest set bit: dummy, permuted spheres,
// weighted spheres, spheres; none: classes of edges sharing triangles and 4-cycles), bit 4
// switches off the extension along edges at 1, bits 8-15 give the chunk size and bits 16-23
// the sphere size (at most the chunk size). A chunk holds 5 to chunk size - 1 nodes (fewer on
// graphs of 6 nodes or fewer) and leaves at least two graph nodes outside. 0, or 1 when the
// graph cannot be built or the class finder fails.
int KSchunk_finder(int ncount, int ecount, const int *elist, const double *x, double threshold, int flags,
                   KSchunk_timing *timer, KSchunk_chunk_callback *callback, random_state *rstate);

// Receives the cuts of a lift, each as: begin_cut, add_clique once per clique (graph node
// numbers), finish_cut with the right-hand side; the cut reads: sum over the cliques S of
// x(delta(S)) >= rhs. A failing callback makes the lift call abandon_cut and drop that cut.
struct KSchunk_lift_callbacks {
    int (*begin_cut)(void *u_data);
    int (*add_clique)(int *nodes, int count, void *u_data);
    int (*abandon_cut)(void *u_data);
    int (*finish_cut)(int rhs, int *stop, void *u_data);
    void *u_data;
};

// Lifts fault f of chunk c to cuts of the whole graph, handed to the callbacks. 0 also when no
// cut came out (a fault violated by 0.01 or less, or one whose arithmetic leaves the int
// range); nonzero on a failure.
int KSchunk_lift(KSchunk_graph *c, KSchunk_fault *f, KSchunk_lift_timing *timer, KSchunk_lift_callbacks *cb);

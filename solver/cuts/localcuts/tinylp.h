#pragma once
// The small LP of the tiny branch and cut: degree rows of a tiny graph that may have a depot,
// one column per edge, and the subtour and two-node-tooth blossom rows its separation passes
// add. Every routine returns 0, or 1 after its cause (the failing callee's name and " failed").

#include "solver/base/lp/lp_handle.h"
#include "solver/base/util/bigguy.h"

struct lpcut_in;

// Value of the LP after a solve that found it infeasible.
constexpr double TINY_INFEASIBLE = 1e15;

// One cut; also the cell of the lists the passes collect cuts in. Without teeth the subtour
// row x(delta(H)) >= 2; with teeth T1..Tt, x(delta(H)) + sum x(delta(Ti)) >= 3t + 1.
struct tinycut {
    int *handle;               /* node numbers of the handle */
    int handlesize;            /* its node count */
    int *teeth;                /* node pairs of the teeth, or null */
    int nteeth;                /* tooth count */
    tinycut *next;             /* next cell of a list */
};

struct tinycomp {
    tinycut *list;             /* new cuts, newest first */
    int *comp;                 /* nodes of the component being labelled */
    int *stack;                /* depth-first stack */
    int ncomp;                 /* components labelled */
};

struct tinyadj {
    int edge;                  /* the edge */
    int other;                 /* its other end */
};

struct tinynode {
    tinyadj *adj;              /* adjacent edges, in edge order */
    int degree;                /* entries of adj */
    int label;                 /* component label; the degree counter of the tour check */
    int stamp;                 /* marked when equal to the record's marker */
    int parity;                /* 0 or 1: parity of the edges at one */
};

struct tinyedge {
    int count;                 /* crossings while a cut row is built; rests at 0 */
    int link;                  /* next touched edge while a cut row is built */
    int ends[2];               /* the two ends */
    int obj;                   /* objective coefficient: the length, negated when maximising */
    bigguy rc;                 /* reduced cost of the exact certificate */
};

struct tinylp {
    tinynode *nodes;           /* the graph's nodes */
    tinyadj *adjspace;         /* two entries per edge, shared by the nodes */
    tinyedge *edges;           /* the graph's edges (the kept edges of the caller) */
    int ncount;                /* nodes */
    int ecount;                /* edges */
    int marker;                /* raised before each marking pass */
    tinycomp comp;             /* component workspace */
    lp_handle *lp;             /* the LP "tinylp" */
    double *upper;             /* per edge */
    double *lower;             /* per edge */
    double *x;                 /* per edge, the last solve's values */
    double *bestx;             /* per edge, the best tour's values */
    double lpvalue;            /* value of the last solve; TINY_INFEASIBLE when infeasible; -1e15 before any */
    double bound;              /* best tour's objective, else the caller's bound, else 1e15, in the LP's sense */
    tinycut *cuts;             /* the cuts in the LP, in row order */
    int cutspace;              /* capacity of cuts */
    int cutcount;              /* cuts in the LP */
    int nodecount;             /* search nodes so far */
    int nodelimit;             /* most search nodes */
    int limitflag;             /* 1 once the node limit stopped the search */
    int foundflag;             /* 1 once a tour better than the bound was found */
    bigguy *nodepi;            /* exact check: node duals */
    bigguy *cutpi;             /* exact check: cut duals */
    int cutpispace;            /* capacity of cutpi */
    double *pi;                /* exact check: raw duals, one per row */
    int pispace;               /* capacity of pi */
    int exactcheck;            /* 1: prunings are certified */
    int depot;                 /* depot node, or -1 */
    int objsense;              /* -1 maximise, else minimise */
};

// A fresh record: LP value -1e15, bound 1e15, depot -1, everything else 0 or null.
void tinylp_fresh(tinylp *t);

// Sets up the record and its LP for ncount nodes and the ecount edges of elist with lengths
// elen and bounds lower and upper (both or neither; without them 0 and 1). Returns 0 or 1.
int init_tinylp(tinylp *t, int ncount, int ecount, const int *elist, const int *elen, const int *lower,
                const int *upper, const double *bound, int objsense, int depot, int exactcheck, int nodelimit);

// Frees every array, every added cut's arrays and the LP; the record becomes fresh.
void free_tinylp(tinylp *t);

// Dual simplex. 0 with the value and x; 2 when infeasible (value TINY_INFEASIBLE); 1 failure.
int optimize_tinylp(tinylp *t);

// Adds the cut as a row when it is well formed (warnings drop it); *added says whether it was.
int add_tinycut(tinylp *t, const tinycut *c, int *added);

// Offers every cut of t->comp.list to add_tinycut (without a depot, handles of more than half
// the nodes are skipped), keeps the added ones in t->cuts, frees the rest and empties the list.
int add_tinycut_list(tinylp *t, int *count);

// Frees a list of cut cells with their arrays.
void free_tinycut_list(tinycut **list);

// Labels the components of the support graph (x > 1e-10), the depot's first, and puts a
// subtour cut for each other component of more than 2 and fewer than n nodes in the list.
int tiny_connect(tinylp *t, int *ncomp);

// The separation passes; each re-solves after adding a cut (an infeasible LP is no failure).
int tiny_connectcut(tinylp *t, int *count);
int exact_subtours(tinylp *t, int *count);
int tiny_blossom(tinylp *t, int *count);
// The exact blossom pass of the root: blossoms from the exact separator over the nonzero edges,
// with its random state seeded 99.
int tiny_tighten(tinylp *t, int *count);

// The edges with x > 1e-10, in edge order, as a new edge list (pairs) and values; the
// caller frees both. The exact blossom pass separates over them.
int grab_nonzero_x(tinylp *t, int *count, int **elist, double **x);

// Turns a separated cut into a tinycut cell: the handle is its first clique, each further
// clique a tooth, which must hold exactly two nodes ("Not a blossom" on standard output drops
// the cut, *out null). Leaves the cut itself to the caller.
int lpcut_in_to_tinycut(const lpcut_in *c, tinycut **out);

// Sets each edge's count to the number of the cut's set boundaries it crosses (its row
// coefficient) and links the edges with a nonzero count; returns the first (-1 for none). The
// caller walks the links and puts each count back to 0.
int tinycut_crossings(tinylp *t, const tinycut *c);

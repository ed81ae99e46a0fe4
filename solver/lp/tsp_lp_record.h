#pragma once
// The record of one subproblem's LP: the graph of LP edges, the cut list, the LP solver
// problem, bounds, fixed edges, the full edge set, the saved basis, the last result, the branch
// history and the statistics.
//
// Numbering invariant: column j of the LP is LP edge j of the graph; rows 0 .. ncount-1 are the
// degree rows (sense 'E', rhs 2) of nodes 0 .. ncount-1; row ncount + i is cut i of the cut
// list. Every operation that adds or deletes columns or rows keeps the three in step.

#include "solver/base/cutpool/branchobj.h"
#include "solver/base/cutpool/cut_records.h"
#include "solver/base/cutpool/cutpool.h"
#include "solver/base/cutpool/qsparsify.h"
#include "solver/base/cutpool/tighten.h"
#include "solver/base/lp/lp_basis.h"
#include "solver/base/lp/lp_handle.h"
#include "solver/base/lp/lpgraph.h"
#include "solver/base/util/bigguy.h"
#include "solver/base/util/stopwatch.h"
#include "solver/cuts/pq/cuttree.h"
#include "solver/price/genadj.h"

struct datagroup;

// Duals converted to fixed point for the exact bound; valid while the cut count is unchanged.
struct exact_dual {
    int cutcount;     /* cuts when the values were taken */
    bigguy *node_pi;  /* ncount degree-row duals, owned */
    bigguy *cut_pi;   /* cutcount cut duals, owned; none when there are no cuts */
};

// The last successful solve.
struct stored_lp_result {
    double ub;        /* the record's upper bound at the time of the result */
    double lb;        /* the LP objective value */
    int ecount;       /* number of LP edges */
    int *elist;       /* 2 * ecount edge ends, owned */
    double *x;        /* ecount primal values, owned */
    double *rc;       /* ecount reduced costs, owned */
};

// The stopwatches of one subproblem, in their fixed order, and two tightening counters.
struct tsp_lp_stats {
    stopwatch cutting_loop;              /* "Cutting Loop" */
    stopwatch cutting_inside_loop;       /* "Cutting inside loop" */
    stopwatch file_cuts;                 /* each separator: finding, then the LP solve after it */
    stopwatch file_cuts_opt;
    stopwatch cutpool_cuts;
    stopwatch cutpool_cuts_opt;
    stopwatch connect_cuts;
    stopwatch connect_cuts_opt;
    stopwatch segment_cuts;
    stopwatch segment_cuts_opt;
    stopwatch remotepool_cuts;
    stopwatch remotepool_cuts_opt;
    stopwatch blockcomb_cuts;
    stopwatch blockcomb_cuts_opt;
    stopwatch growcomb_cuts;
    stopwatch growcomb_cuts_opt;
    stopwatch exactsubtour_cuts;
    stopwatch exactsubtour_cuts_opt;
    stopwatch tighten_lp_cuts;
    stopwatch tighten_lp_cuts_opt;
    stopwatch tighten_lp_close_cuts;
    stopwatch tighten_lp_close_cuts_opt;
    stopwatch decker_lp_cuts;
    stopwatch decker_lp_cuts_opt;
    stopwatch decker_lp_close_cuts;
    stopwatch decker_lp_close_cuts_opt;
    stopwatch star_lp_cuts;
    stopwatch star_lp_cuts_opt;
    stopwatch handling_lp_cuts;
    stopwatch handling_lp_cuts_opt;
    stopwatch cliquetree_lp_cuts;
    stopwatch cliquetree_lp_cuts_opt;
    stopwatch teething_lp_cuts;
    stopwatch teething_lp_cuts_opt;
    stopwatch fastblossom_cuts;
    stopwatch fastblossom_cuts_opt;
    stopwatch ghfastblossom_cuts;
    stopwatch ghfastblossom_cuts_opt;
    stopwatch exactblossom_cuts;
    stopwatch exactblossom_cuts_opt;
    stopwatch tighten_pool_cuts;
    stopwatch tighten_pool_cuts_opt;
    stopwatch decker_pool_cuts;
    stopwatch decker_pool_cuts_opt;
    stopwatch star_pool_cuts;
    stopwatch star_pool_cuts_opt;
    stopwatch handling_pool_cuts;        /* named "Handling lp cuts" too */
    stopwatch handling_pool_cuts_opt;
    stopwatch teething_pool_cuts;
    stopwatch teething_pool_cuts_opt;
    stopwatch consecutiveones_cuts;
    stopwatch consecutiveones_cuts_opt;
    stopwatch necklace_cuts;
    stopwatch necklace_cuts_opt;
    stopwatch localcut_cuts;
    stopwatch localcut_cuts_opt;
    stopwatch extraconnect_cuts;
    stopwatch extraconnect_cuts_opt;
    stopwatch sparse_edge_check;         /* "Sparse edge check" */
    stopwatch full_edge_check;           /* "Full edge check" */
    stopwatch addcuts;                   /* "Add cuts" */
    stopwatch addcuts_opt;
    stopwatch agecuts;                   /* "Age cuts" */
    stopwatch agecuts_opt;
    stopwatch ageedges;                  /* "Age edges" */
    stopwatch ageedges_opt;
    stopwatch addedges;                  /* "Add edges" */
    stopwatch addedges_opt;
    stopwatch strongbranch;              /* "Strong branching" */
    stopwatch strongbranch_opt;
    stopwatch linkern;                   /* "Lin-Kernighan" */
    stopwatch misc;                      /* "Miscellaneous" */
    stopwatch misc_opt;
    stopwatch total;                     /* "Total" */
    stopwatch bbcutting;                 /* "Node cutting": a branch-and-bound node's cutting */
    stopwatch findbranch;                /* "Finding branch" */
    stopwatch longedge;                  /* "Long-edge search" */
    tighten_info tighten_stats;          /* tightening of cuts as they enter the LP */
    tighten_info extra_tighten_stats;    /* passed to the separators of the cutting loop */
};

// Number of stopwatches of a tsp_lp_stats.
constexpr int KStsp_LP_STOPWATCHES = 77;

// Every stopwatch of a tsp_lp_stats with its name, in the record's order.
struct tsp_lp_stopwatch_name {
    stopwatch tsp_lp_stats::*watch; /* the field */
    const char *name;               /* the name it is set up under */
};
extern const tsp_lp_stopwatch_name KStsp_lp_stopwatch_names[KStsp_LP_STOPWATCHES];

struct tsp_lp_record {
    lpgraph graph;                 /* the LP edges: column j is edge j */
    cutpool cuts;                  /* the LP's cut list: cut i is row ncount + i */
    cutpool *pool;                 /* receives useful cuts without dominos; not owned */
    cutpool *dominopool;           /* receives useful cuts with dominos; not owned */
    lp_handle *lp;                 /* the LP solver problem, owned */
    int *perm;                     /* node order of the starting tour; not owned */
    datagroup *dat;                /* gives any edge's length; not owned; none when only fulladj is known */
    int fullcount;                 /* edges of the full edge set */
    genadj *fulladj;               /* the full edge set per node, each edge at its smaller end; owned */
    genadj_entry *fulladjspace;    /* storage of the fulladj lists, owned */
    int nfixededges;               /* edges fixed to 1 */
    int *fixededges;               /* their 2 * nfixededges ends, owned */
    qsparse_work *sparsifier;      /* row sparsification workspace, owned */
    int edge_life;                 /* idle aging passes after which an edge leaves the LP */
    int cut_life;                  /* idle aging passes after which a cut leaves the LP */
    char *problabel;               /* label of the problem, for file names; owned */
    char *probname;                /* name of the problem; owned */
    int id;                        /* number of the subproblem, 0 for the root */
    int parent_id;                 /* number of the parent subproblem, -1 for none */
    double upperbound;             /* length of the best known tour; 1e30 for none */
    double lowerbound;             /* best valid bound of this subproblem; -1e30 for none */
    bigguy exact_lowerbound;       /* proved bound; the smallest bigguy for none, the largest when infeasible */
    struct exact_dual *exact_dual; /* fixed-point duals, owned; none */
    int infeasible;                /* 1 when the subproblem is proved infeasible */
    int full_edges_valid;          /* 1 when fulladj holds every edge that can still be in an optimal tour */
    struct warmstart *warmstart;   /* basis for the next problem load, owned; none */
    lpcut_in cutqueue;             /* sentinel of the circular list of cuts waiting to enter the LP */
    stored_lp_result result;       /* the last successful solve */
    int branchdepth;               /* entries of branchhistory */
    KStsp_branchobj *branchhistory; /* the branching decisions defining this subproblem, owned */
    KSpq_cuttree tree;             /* tight sets of the LP solution */
    tsp_lp_stats stats;            /* stopwatches and tightening counters */
};

// The initial state: nothing owned, counts 0, ids -1, bounds 1e30 and -1e30, no exact bound,
// an empty cut queue and cut tree, every stopwatch set up under its name.
void KStsp_clear_lp_record(tsp_lp_record *lp);

// Frees everything the record owns and the record itself; *lp becomes none. Safe on a record
// that was cleared and then built only in part. The pool, domino pool, perm and dat are not
// the record's and stay.
void KStsp_release_lp(tsp_lp_record **lp);

// Moves every cut of the singly linked list *cuts, in list order, to the tail of the cut queue;
// *cuts becomes none.
void KStsp_queue_cuts(tsp_lp_record *lp, lpcut_in **cuts);

// Stores the objective, the edges, x and the reduced costs of the last successful solve. 0, or
// 1 with the old result kept.
int KStsp_update_result(tsp_lp_record *lp);

// The stored bounds and edge count, new copies (the caller's) of the stored edges, x and
// reduced costs, and the LP's current degree-row and cut duals (the infeasibility multipliers
// after an infeasible solve). Any argument may be none. 0, or 1 with every output untouched.
int KStsp_get_lp_result(tsp_lp_record *lp, double *lb, double *ub, int *ecount, int **elist, double **x,
                        double **rc, double **node_pi, double **cut_pi);

// All ncount + cutcount row duals of the LP: the first ncount into node_pi, the rest into
// cut_pi, each only when given. 0 or 1.
int get_pi(tsp_lp_record *lp, double *node_pi, double *cut_pi);

// Frees an exact_dual with its arrays; *d becomes none.
void KStsp_release_exact_dual(struct exact_dual **d);

// Sparsifies a row over the record's graph with the record's workspace (see the graph-level
// KStsp_qsparsify).
int KStsp_qsparsify(tsp_lp_record *lp, int *head, int *modcount, lpcut_mod **mods, int *saved);

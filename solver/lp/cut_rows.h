#pragma once
// Cuts as rows of the LP: rows collected into a rowlist and handed to the LP solver in one call,
// adding and deleting cut rows, the cut queue after separation, and aging of cuts and edges.

#include "solver/base/util/random_state.h"
#include "solver/lp/tsp_lp_record.h"

// Rows collected before they go to the LP solver in one call.
struct rowlist {
    int nrows;         /* rows collected */
    int nzcount;       /* nonzeros collected */
    char *sense;       /* nrows senses, owned */
    double *rhs;       /* nrows right-hand sides, owned */
    int *rmatbeg;      /* nrows starts in rmatind and rmatval, owned */
    int indspace;      /* capacity of rmatind */
    int *rmatind;      /* column (LP edge) numbers, owned */
    int valspace;      /* capacity of rmatval */
    double *rmatval;   /* coefficients, owned */
};

// Rows per call to the LP solver, and cuts added between two solves, in process_cuts.
constexpr int KStsp_ROW_BATCH = 250;

void KStsp_clear_rowlist(rowlist *r);
void KStsp_release_rowlist(rowlist *r);

// Appends one row of count entries. 0, or 1 after "out of memory in addrow_to_list".
int addrow_to_list(int count, double rhs, char sense, const int *ind, const double *val, rowlist *r);

// Adds every row of the list to the LP in one call (none: nothing). 0 or 1.
int KStsp_add_multiple_rows(tsp_lp_record *lp, rowlist *r);

// One row from a coefficient list (cleared here in every case); a list without a nonzero
// coefficient still becomes an empty row, after a warning, so row numbers stay in step. 0 or 1.
int KStsp_add_nzlist_to_lp(tsp_lp_record *lp, int head, int rhs, char sense, rowlist *r);

// Registers the cut in the LP's cut list (age -1, sparsified, with mods) and adds its row to r.
// 0, or 1 with the cut list and the coefficient marks as they were.
int KStsp_add_cut(tsp_lp_record *lp, const lpcut_in *cut, rowlist *r);

// Deletes row ncount + i of the LP; the cut list is the caller's to update. 0 or 1.
int KStsp_delete_cut(tsp_lp_record *lp, int i);

// Deletes the rows of the cuts flagged in del (one int per cut). 0 or 1.
int lp_delete_cut_set(tsp_lp_record *lp, const int *del);

// Adds a copy of the cut (tightened at x when asked and it has no dominos) unless its slack at
// x is at least -0.002. 0 not added, 1 added, 2 error.
int add_queued_cut(const lpcut_in *cut, int tighten, tsp_lp_record *lp, const double *x, rowlist *r);

// Empties the cut queue into the LP in batches of rows, re-solving after every 250 added cuts
// and at the end; *added counts them. 0, 1 error, 2 the LP is infeasible.
int process_cuts(tsp_lp_record *lp, int *added, int tighten, int silent, random_state *rstate);

// Solves after new rows (recovering from infeasibility when edges can), then ages cuts and edges
// when the objective rose by more than 1e-6. 0, 1 error, 2 infeasible.
int update_newcuts(tsp_lp_record *lp, int silent, random_state *rstate);

// Judges every cut but branch cuts: active (dual > 0.01 or new) and tight rows are kept (new
// ones pooled), others age; new ones and those reaching cut_life are deleted, order kept.
int age_cuts(tsp_lp_record *lp, int *removed);

// Ages the edges that are idle in the solution; deletes those reaching edge_life at their lower
// bound. Fixed and branched edges never age.
int age_edges(tsp_lp_record *lp, int *removed);

// Re-sparsifies every cut row and reloads the LP from its basis, then re-solves. 0 or nonzero.
int KStsp_resparsify_lp(tsp_lp_record *lp, int silent);

#pragma once
// The engine's only door to the LP solver library: one handle per library problem and thin
// operations that turn the engine's arrays into the library's, set its parameters, turn its
// statuses into the engine's return codes and print the engine's messages.
//
// Every int operation returns 0 on success and nonzero on failure after printing the cause on
// standard error (the library's own code where it gave one), unless a result is described.
// Progress lines (iteration and time limits, the files saved) go to standard output, flushed.
// Arrays passed in or out are the caller's, sized to the current column or row counts.

struct qsdata;

struct lp_handle {
    struct qsdata *problem; /* the library's problem; null while none is loaded */
};

/* Life cycle. */

// Frees the handle in *lp with its problem, if any, and stores a fresh handle without a
// problem. 1 after "Out of memory in KSlp_init" (then *lp is null).
int KSlp_init(lp_handle **lp);

// Frees the problem and the handle in *lp, if any, and sets *lp to null.
void KSlp_release(lp_handle **lp);

// Frees the problem of the handle in *lp, if any; the handle stays, without a problem.
void KSlp_free_problem(lp_handle **lp);

// Puts a new empty minimising problem of that name in the handle (in place of any old one),
// with dual steepest-edge pricing and no scaling.
int KSlp_create(lp_handle *lp, const char *name);

// Loads a whole problem given column-wise (matbeg/matcnt/matind/matval) in place of any old
// one, with dual steepest-edge pricing, no display and no scaling. objsense 1 minimises. A
// failed load leaves the old problem in the handle.
int KSlp_load_problem(lp_handle *lp, const char *name, int ncols, int nrows, int objsense,
                      const double *obj, const double *rhs, const char *sense, const int *matbeg,
                      const int *matcnt, const int *matind, const double *matval,
                      const double *lower, const double *upper);

// Parameters for the small LPs of cut separation: primal devex, dual Dantzig, no display, no
// scaling, set in that order up to the first failure.
int KSlp_tune_small(lp_handle *lp);

// Both only check that a handle is given; the library offers nothing to change.
int KSlp_force_perturb(lp_handle *lp);
int KSlp_disable_presolve(lp_handle *lp);

/* Rows and columns. The library keeps its basis through every change, so the next solve
 * starts warm. */

// Appends one empty row of sense 'E', 'G' or 'L'.
int KSlp_new_row(lp_handle *lp, char sense, double rhs);

int KSlp_change_sense(lp_handle *lp, int row, char sense);

// Appends newrows rows given by their starts in rmatind/rmatval (newnz entries in all). A
// count of 0 or less adds nothing and returns 0.
int KSlp_addrows(lp_handle *lp, int newrows, int newnz, const double *rhs, const char *sense,
                 const int *rmatbeg, const int *rmatind, const double *rmatval);

// Appends newcols columns given by their starts, nonbasic at their lower bounds. A count of 0
// or less adds nothing and returns 0.
int KSlp_addcols(lp_handle *lp, int newcols, int newnz, const double *obj, const int *cmatbeg,
                 const int *cmatind, const double *cmatval, const double *lower,
                 const double *upper);

// Single deletions; the later rows or columns move up by one.
int KSlp_delete_row(lp_handle *lp, int row);
int KSlp_delete_column(lp_handle *lp, int column);

// Deletes every row whose flag (one per current row) is nonzero, keeping the others in order.
// The flagged rows' slacks are first pivoted into the basis so that the basis stays valid.
// Nothing flagged: a message, the LP untouched, result 0.
int KSlp_delete_set_of_rows(lp_handle *lp, const int *flags);

// The same for columns, without the pivoting.
int KSlp_delete_set_of_columns(lp_handle *lp, const int *flags);

// Sets the lower ('L') or upper ('U') bound of one column.
int KSlp_setbnd(lp_handle *lp, int column, char which, double bound);

/* Solving. */

// Solves from the current basis: method 1 dual simplex, 2 primal simplex (3 and others are
// refused). 0 optimal, 2 infeasible, 1 otherwise. An iteration limit writes the problem and
// its basis to "iter.lp" and "iter.bas" ("piter.lp", "piter.bas" for the primal method).
int KSlp_opt(lp_handle *lp, int method);

// Runs the dual simplex for at most iterations * 0.25 + 1 iterations and puts the iteration
// limit back afterwards (the library default when the old one could not be read). *status,
// when given: 0 optimal or stopped at the limit, 1 unsolved, 2 unbounded, 3 infeasible.
int KSlp_limited_dualopt(lp_handle *lp, int iterations, int *status);

// For each candidate column, the objective after iterations * 0.25 + 1 dual iterations with
// the column rounded down and up, capped at upperbound (an infeasible side gets upperbound).
// The LP, its basis and its solution stay as they were.
int KSlp_strongbranch(lp_handle *lp, const int *candidates, int ncand, double *downpen,
                      double *uppen, int iterations, double upperbound);

/* Results of the last solve. */

int KSlp_x(lp_handle *lp, double *x);
int KSlp_reduced_costs(lp_handle *lp, double *rc);

// The duals (pi >= 0 on 'G' rows, <= 0 on 'L' rows, rc = obj - pi A); after an infeasible
// solve, multipliers with the same sign rules that prove the infeasibility instead.
int KSlp_pi(lp_handle *lp, double *pi);

int KSlp_objval(lp_handle *lp, double *value);

// The counts; a count of 0 prints that the library call "failed" and is returned all the same.
int KSlp_row_count(lp_handle *lp);
int KSlp_column_count(lp_handle *lp);
int KSlp_nonzero_count(lp_handle *lp);

// The columns with 0.0001 <= x <= 0.9999 in increasing order, with x and 1 - x. The three
// out arrays need room for every column.
int KSlp_getgoodlist(lp_handle *lp, int *list, int *count, double *first, double *second);

// The library gives no row weights: 0 when every argument is empty, 1 otherwise.
int KSlp_getweight(lp_handle *lp, int nrows, const int *rmatbeg, const int *rmatind,
                   const double *rmatval, double *weights);

// Writes the problem in the library's "LP" text format under exactly that file name.
int KSlp_dump_to_file(lp_handle *lp, const char *fname);

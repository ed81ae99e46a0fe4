#ifndef OVIX_PLATFORM_LP_QS_LP_H
#define OVIX_PLATFORM_LP_QS_LP_H
/* The LP solver library of the exact solver: a plain C interface over one LP
 * problem (minimisation), solved by the dual or primal simplex method from the
 * problem's current basis.
 *
 * Conventions:
 *  - Every int function returns 0 on success and nonzero on failure (after a
 *    short cause on stderr), except the count and test functions.
 *  - Row senses are 'E', 'G' and 'L'; a value of magnitude QS_MAXDOUBLE or more
 *    is an absent bound.
 *  - Duals pi and reduced costs rc satisfy rc[j] = obj[j] - sum_i pi[i] a[i][j];
 *    pi >= 0 on 'G' rows, pi <= 0 on 'L' rows.
 *  - After an infeasible solve, QSget_infeas_array gives multipliers y with the
 *    same sign rules and y.rhs > max over the column bounds of (y A) x, a proof
 *    that no x within the bounds meets the rows.
 *  - Basis characters: columns '0' nonbasic at lower bound, '1' basic, '2'
 *    nonbasic at upper bound; rows '0' slack nonbasic (row tight), '1' basic.
 *  - Adding rows makes their slacks basic, adding columns puts them nonbasic at
 *    their lower bound; deletions keep the remaining rows and columns in order;
 *    every change keeps the basis, so the next solve starts warm.
 *  - Names: the problem keeps none; pass NULL for row and column names.
 */

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qsdata *QSprob;
/* A stored basis. None can be made through this interface: QSwrite_basis
 * takes NULL and writes the problem's current basis. */
typedef struct qsbasis *QSbas;

#define QS_MIN 1
#define QS_MAXDOUBLE 1e30

/* Solution statuses. */
#define QS_LP_OPTIMAL 1
#define QS_LP_INFEASIBLE 2
#define QS_LP_UNBOUNDED 3
#define QS_LP_ITER_LIMIT 4
#define QS_LP_TIME_LIMIT 5
#define QS_LP_UNSOLVED 6

/* Parameters and their values. */
#define QS_PARAM_PRIMAL_PRICING 0
#define QS_PARAM_DUAL_PRICING 2
#define QS_PARAM_SIMPLEX_DISPLAY 4
#define QS_PARAM_SIMPLEX_MAX_ITERATIONS 5
#define QS_PARAM_SIMPLEX_SCALING 7

#define QS_PRICE_PDEVEX 2
#define QS_PRICE_DDANTZIG 6
#define QS_PRICE_DSTEEP 7

#define QS_DEFAULT_MAX_ITERATIONS 2147483647

/* Problems. objsense must be QS_MIN. */
QSprob QScreate_prob(const char *name, int objsense);
QSprob QSload_prob(const char *probname, int ncols, int nrows, const int *cmatcnt,
                   const int *cmatbeg, const int *cmatind, const double *cmatval,
                   int objsense, const double *obj, const double *rhs, const char *sense,
                   const double *lower, const double *upper, const char **colnames,
                   const char **rownames);
void QSfree_prob(QSprob p);

int QSset_param(QSprob p, int whichparam, int newvalue);
int QSget_param(QSprob p, int whichparam, int *value);

/* Rows and columns. Rows and columns come as (count, start, index, value). */
int QSnew_row(QSprob p, double rhs, int sense, const char *name);
int QSadd_rows(QSprob p, int num, const int *rmatcnt, const int *rmatbeg, const int *rmatind,
               const double *rmatval, const double *rhs, const char *sense, const char **names);
int QSadd_cols(QSprob p, int num, const int *cmatcnt, const int *cmatbeg, const int *cmatind,
               const double *cmatval, const double *obj, const double *lower,
               const double *upper, const char **names);
int QSdelete_rows(QSprob p, int num, const int *dellist);
int QSdelete_cols(QSprob p, int num, const int *dellist);
int QSchange_sense(QSprob p, int rowindex, int sense);
/* lu[i] is 'L' (lower bound) or 'U' (upper bound) of column collist[i]. */
int QSchange_bounds(QSprob p, int num, const int *collist, const char *lu, const double *bounds);

int QSget_rowcount(QSprob p);
int QSget_colcount(QSprob p);
int QSget_nzcount(QSprob p);

/* Solving, from the current basis. status receives a QS_LP_ value. */
int QSopt_dual(QSprob p, int *status);
int QSopt_primal(QSprob p, int *status);
/* Makes the slacks of the listed rows basic, each replacing a basic variable
 * so that the basis stays nonsingular; deleting those rows then leaves a valid
 * basis. */
int QSopt_pivotin_row(QSprob p, int rcnt, const int *rlist);
/* For each candidate column, the objective after at most `iterations` dual
 * simplex iterations with the column's upper bound set to floor(x) (down) and
 * its lower bound set to ceil(x) (up), each capped at objbound; an infeasible
 * side gets objbound. x is the current solution when xlist is NULL. The
 * problem, its basis and its solution are left as they were. */
int QSopt_strongbranch(QSprob p, int ncand, const int *candidatelist, const double *xlist,
                       double *down_vals, double *up_vals, int iterations, double objbound);

/* Results of the last solve; arrays are sized to the current counts. */
int QSget_status(QSprob p, int *status);
int QSget_objval(QSprob p, double *value);
int QSget_x_array(QSprob p, double *x);
int QSget_rc_array(QSprob p, double *rc);
int QSget_pi_array(QSprob p, double *pi);
int QSget_infeas_array(QSprob p, double *pi);

/* Bases and dual steepest-edge row norms. */
int QSget_basis_array(QSprob p, char *cstat, char *rstat);
int QSload_basis_array(QSprob p, const char *cstat, const char *rstat);
int QSget_basis_and_row_norms_array(QSprob p, char *cstat, char *rstat, double *rownorms);
int QSload_basis_and_row_norms_array(QSprob p, const char *cstat, const char *rstat,
                                     const double *rownorms);
/* 1 when the problem has row norms to give with its basis, else 0. */
int QStest_row_norms(QSprob p);
int QScompute_row_norms(QSprob p);

/* Files, created under exactly the name given. filetype must be "LP". */
int QSwrite_prob(QSprob p, const char *filename, const char *filetype);
int QSwrite_basis(QSprob p, QSbas B, const char *filename);

#ifdef __cplusplus
}
#endif

#endif

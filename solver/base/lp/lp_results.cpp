// Reading the results of the last solve, the counts, and the problem dump.

#include <cstdio>

#include "solver/base/lp/lp_handle.h"
#include "solver/base/lp/lp_problem.h"
#include "solver/base/util/allocator.h"

namespace {

// Columns this close to 0 or 1 count as integral for branching.
constexpr double kGoodLow = 0.0001;
// Columns whose value lies from kGoodLow to kGoodHigh count as fractional. A value of 0.5 is
// listed, while 0.99995 and 0.00005 are taken as integral and skipped.
constexpr double kGoodHigh = 0.9999;

}  // namespace

// Fills x with the primal values of the last solve, one per column, so x needs room for the column
// count. Any nonzero library code is passed back unchanged.
int KSlp_x(lp_handle *lp, double *x)
{
    int rc = QSget_x_array(lp_problem(lp), x);
    if (rc) fprintf(stderr, "QSget_x_array\n");
    return rc;
}

// Here rc is the output array of reduced costs, one per column, and rval carries the library code.
int KSlp_reduced_costs(lp_handle *lp, double *rc)
{
    int rval = QSget_rc_array(lp_problem(lp), rc);
    if (rval) fprintf(stderr, "QSget_rc_array failed");
    return rval;
}

// The status of the last solve decides what pi receives: the infeasibility multipliers when the LP
// proved infeasible, otherwise the row duals. Either way pi needs one entry per row.
int KSlp_pi(lp_handle *lp, double *pi)
{
    QSprob p = lp_problem(lp);
    int status = 0;
    int rc = QSget_status(p, &status);
    if (rc) {
        fprintf(stderr, "QSget_status failed");
        return rc;
    }
    // After an infeasible solve the multipliers of the proof stand in for the duals: bounds
    // computed from them show that the LP has no solution.
    if (status == QS_LP_INFEASIBLE) {
        rc = QSget_infeas_array(p, pi);
        if (rc) fprintf(stderr, "QSget_infeas_array failed");
        return rc;
    }
    rc = QSget_pi_array(p, pi);
    if (rc) fprintf(stderr, "QSget_pi_array failed");
    return rc;
}

// Stores the objective value of the last solve in *value and returns the library code.
int KSlp_objval(lp_handle *lp, double *value)
{
    int rc = QSget_objval(lp_problem(lp), value);
    if (rc) fprintf(stderr, "QSget_objval failed");
    return rc;
}

// The count itself is returned, not a status. A 0 is reported on stderr but still handed back, so
// an empty LP and a failed query look the same to the caller.
int KSlp_row_count(lp_handle *lp)
{
    int n = QSget_rowcount(lp_problem(lp));
    if (n == 0) fprintf(stderr, "QSget_rowcount failed - continue anyway\n");
    return n;
}

int KSlp_column_count(lp_handle *lp)
{
    int n = QSget_colcount(lp_problem(lp));
    if (n == 0) fprintf(stderr, "QSget_colcount failed - continue anyway\n");
    return n;
}

int KSlp_nonzero_count(lp_handle *lp)
{
    int n = QSget_nzcount(lp_problem(lp));
    if (n == 0) fprintf(stderr, "QSget_nzcount failed - continue anyway\n");
    return n;
}

// list, first and second need room for one entry per column. Each fractional column j adds j, x[j]
// and 1 - x[j]; for example, x = 0.3 gives first 0.3 and second 0.7. *count is reset before
// anything can fail, so on any error it reads 0, and the scratch array is freed on every path
// through CLEANUP.
int KSlp_getgoodlist(lp_handle *lp, int *list, int *count, double *first, double *second)
{
    int rc = 0;
    double *x = nullptr;
    QSprob p = lp_problem(lp);
    int ncols = QSget_colcount(p);
    int k = 0;

    *count = 0;
    // With no columns (or a failed count) there is nothing to scan: *count stays 0 and the result
    // is 0.
    if (ncols <= 0) goto CLEANUP;
    x = static_cast<double *>(KSutil_alloc_bytes(static_cast<size_t>(ncols) * sizeof(double)));
    if (x == nullptr) {
        fprintf(stderr, "out of memory in KSlp_getgoodlist\n");
        rc = 1;
        goto CLEANUP;
    }
    rc = QSget_x_array(p, x);
    if (rc) {
        fprintf(stderr, "QSget_x_array\n");
        goto CLEANUP;
    }
    for (int j = 0; j < ncols; j++) {
        if (x[j] >= kGoodLow && x[j] <= kGoodHigh) {
            list[k] = j;
            first[k] = x[j];
            second[k] = 1.0 - x[j];
            k++;
        }
    }
    *count = k;

CLEANUP:
    if (x != nullptr) KSutil_free_bytes(x);
    return rc;
}

// Returns 0 only when every argument is null or zero; every other call returns 1 with weights
// untouched.
int KSlp_getweight(lp_handle *lp, int nrows, const int *rmatbeg, const int *rmatind,
                   const double *rmatval, double *weights)
{
    fprintf(stdout, "KSlp_getweight ...\n");
    fflush(stdout);
    if (lp == nullptr && nrows == 0 && rmatbeg == nullptr && rmatind == nullptr &&
        rmatval == nullptr && weights == nullptr)
        return 0;
    // The library has no row weights to give; callers fall back on other choices.
    fprintf(stderr, "need to link an lp solver to use this function\n");
    return 1;
}

// Writes the current problem in LP format to fname.
int KSlp_dump_to_file(lp_handle *lp, const char *fname)
{
    int rc = QSwrite_prob(lp_problem(lp), fname, "LP");
    if (rc) fprintf(stderr, "QSwrite_prob failed\n");
    return rc;
}

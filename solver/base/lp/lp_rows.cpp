// Rows and columns of the LP: adding, deleting, senses and bounds.

#include <cstdio>

#include "solver/base/lp/lp_handle.h"
#include "solver/base/lp/lp_problem.h"
#include "solver/base/util/allocator.h"

namespace {

// Per-item counts from starts: item i runs to the start of item i + 1, the last one to nz.
// Null after the allocator's message when memory runs out.
int *counts_from_starts(int items, int nz, const int *beg)
{
    int *cnt = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(items) * sizeof(int)));
    if (cnt == nullptr) return nullptr;
    for (int i = 0; i < items - 1; i++) cnt[i] = beg[i + 1] - beg[i];
    cnt[items - 1] = nz - beg[items - 1];
    return cnt;
}

// The numbers of the flagged entries among count, in increasing order, in *list; -1 when
// memory runs out.
int flagged_list(const int *flags, int count, int **list)
{
    int n = 0;
    for (int i = 0; i < count; i++)
        if (flags[i]) n++;
    *list = nullptr;
    if (n == 0) return 0;
    *list = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(n) * sizeof(int)));
    if (*list == nullptr) return -1;
    n = 0;
    for (int i = 0; i < count; i++)
        if (flags[i]) (*list)[n++] = i;
    return n;
}

}  // namespace

int KSlp_new_row(lp_handle *lp, char sense, double rhs)
{
    int rc = QSnew_row(lp_problem(lp), rhs, sense, nullptr);
    if (rc) fprintf(stderr, "QSnew_row failed\n");
    return rc;
}

int KSlp_change_sense(lp_handle *lp, int row, char sense)
{
    int rc = QSchange_sense(lp_problem(lp), row, sense);
    if (rc) fprintf(stderr, "QSchange_sense failed\n");
    return rc;
}

int KSlp_addrows(lp_handle *lp, int newrows, int newnz, const double *rhs, const char *sense,
                 const int *rmatbeg, const int *rmatind, const double *rmatval)
{
    int rc = 0;
    int *rmatcnt = nullptr;
    // An empty batch has no last row whose count could be read.
    if (newrows <= 0) return 0;
    rmatcnt = counts_from_starts(newrows, newnz, rmatbeg);
    if (rmatcnt == nullptr) {
        fprintf(stderr, "out of memory in KSlp_addrows\n");
        rc = 1;
        goto CLEANUP;
    }
    rc = QSadd_rows(lp_problem(lp), newrows, rmatcnt, rmatbeg, rmatind, rmatval, rhs, sense, nullptr);
    if (rc) fprintf(stderr, "QSadd_rows failed\n");

CLEANUP:
    if (rmatcnt != nullptr) KSutil_free_bytes(rmatcnt);
    return rc;
}

int KSlp_addcols(lp_handle *lp, int newcols, int newnz, const double *obj, const int *cmatbeg,
                 const int *cmatind, const double *cmatval, const double *lower,
                 const double *upper)
{
    int rc = 0;
    int *cmatcnt = nullptr;
    if (newcols <= 0) return 0;
    cmatcnt = counts_from_starts(newcols, newnz, cmatbeg);
    if (cmatcnt == nullptr) {
        fprintf(stderr, "out of memory in KSlp_addcols\n");
        rc = 1;
        goto CLEANUP;
    }
    rc = QSadd_cols(lp_problem(lp), newcols, cmatcnt, cmatbeg, cmatind, cmatval, obj, lower, upper,
                    nullptr);
    if (rc) fprintf(stderr, "QSadd_cols failed\n");

CLEANUP:
    if (cmatcnt != nullptr) KSutil_free_bytes(cmatcnt);
    return rc;
}

int KSlp_delete_row(lp_handle *lp, int row)
{
    int rc = QSdelete_rows(lp_problem(lp), 1, &row);
    // The engine has always reported this one under the column deleter's name.
    if (rc) fprintf(stderr, "QSdelete_cols failed\n");
    return rc;
}

int KSlp_delete_column(lp_handle *lp, int column)
{
    int rc = QSdelete_cols(lp_problem(lp), 1, &column);
    if (rc) fprintf(stderr, "QSdelete_cols failed\n");
    return rc;
}

int KSlp_delete_set_of_rows(lp_handle *lp, const int *flags)
{
    int rc = 0;
    int *dellist = nullptr;
    QSprob p = lp_problem(lp);
    int n = flagged_list(flags, QSget_rowcount(p), &dellist);
    if (n == 0) {
        fprintf(stderr, "delete_set_of_rows with no deleted rows\n");
        return 0;
    }
    if (n < 0) {
        fprintf(stderr, "out of memory in delete_set_of_rows\n");
        rc = 1;
        goto CLEANUP;
    }
    // With the slacks basic, removing the rows leaves a basis of the right size.
    if (QSopt_pivotin_row(p, n, dellist)) fprintf(stderr, "QSopt_pivotin_row failded, continuing anyway\n");
    rc = QSdelete_rows(p, n, dellist);
    if (rc) fprintf(stderr, "QSdelete_rows failed\n");

CLEANUP:
    if (dellist != nullptr) KSutil_free_bytes(dellist);
    return rc;
}

int KSlp_delete_set_of_columns(lp_handle *lp, const int *flags)
{
    int rc = 0;
    int *dellist = nullptr;
    QSprob p = lp_problem(lp);
    int n = flagged_list(flags, QSget_colcount(p), &dellist);
    if (n == 0) {
        fprintf(stderr, "delete_set_of_columns with no deleted columns\n");
        return 0;
    }
    if (n < 0) {
        fprintf(stderr, "out of memory in delete_set_of_rows\n");
        rc = 1;
        goto CLEANUP;
    }
    rc = QSdelete_cols(p, n, dellist);
    if (rc) fprintf(stderr, "QSdelete_cols failed\n");

CLEANUP:
    if (dellist != nullptr) KSutil_free_bytes(dellist);
    return rc;
}

int KSlp_setbnd(lp_handle *lp, int column, char which, double bound)
{
    int rc = QSchange_bounds(lp_problem(lp), 1, &column, &which, &bound);
    if (rc) fprintf(stderr, "QSchange_bounds failed\n");
    return rc;
}

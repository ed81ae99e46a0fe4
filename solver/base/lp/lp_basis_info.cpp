// Basis snapshots: the LP's statuses read out, or a basis built status by status.

#include <cstdio>
#include <cstring>

#include "solver/base/lp/lp_basis.h"
#include "solver/base/lp/lp_problem.h"
#include "solver/base/util/allocator.h"

namespace {

// Builds a record with zero counts and null arrays, so KSlp_release_info can free it at any later
// failure point. Prints record_msg and gives null when allocation fails.
lp_basis_info *new_info(const char *record_msg)
{
    lp_basis_info *info = static_cast<lp_basis_info *>(KSutil_alloc_bytes(sizeof(lp_basis_info)));
    if (info == nullptr) {
        fprintf(stderr, "%s\n", record_msg);
        return nullptr;
    }
    info->ccount = 0;
    info->rcount = 0;
    info->cstat = nullptr;
    info->rstat = nullptr;
    return info;
}

}  // namespace

int KSlp_get_info(lp_handle *lp, lp_basis_info **info)
{
    int rc = 0;
    QSprob p = lp_problem(lp);
    // Releasing first means an old record never leaks, and *info ends up null if the new one
    // cannot be made.
    KSlp_release_info(info);
    *info = new_info("Out of memory in KSlp_get_info");
    if (*info == nullptr) return 1;
    (*info)->ccount = QSget_colcount(p);
    (*info)->rcount = QSget_rowcount(p);
    (*info)->cstat = KSutil_alloc_array_nonzero<char>((*info)->ccount);
    (*info)->rstat = KSutil_alloc_array_nonzero<char>((*info)->rcount);
    // Both allocations are made before the check; release then frees whichever of the two
    // succeeded.
    if ((*info)->cstat == nullptr || (*info)->rstat == nullptr) {
        fprintf(stderr, "out of memory in KSlp_get_info\n");
        rc = 1;
        goto CLEANUP;
    }
    // The library writes its status characters into both arrays, and its nonzero code becomes the
    // result.
    rc = QSget_basis_array(p, (*info)->cstat, (*info)->rstat);
    if (rc) fprintf(stderr, "QSget_basis_array failed\n");

CLEANUP:
    // On any failure the partial record is freed, leaving *info null.
    if (rc) KSlp_release_info(info);
    return rc;
}

int KSlp_create_info(lp_basis_info **info, int rcount, int ccount)
{
    int rc = 0;
    KSlp_release_info(info);
    *info = new_info("Out of memory in KSlp_create_info");
    if (*info == nullptr) return 1;
    // The counts are checked after the record exists, so a refusal still goes through release and
    // leaves *info null.
    if (ccount <= 0) {
        fprintf(stderr, "No columns in KSlp_create_info\n");
        rc = 1;
        goto CLEANUP;
    }
    if (rcount <= 0) {
        fprintf(stderr, "No rows in KSlp_create_info\n");
        rc = 1;
        goto CLEANUP;
    }
    (*info)->cstat = KSutil_alloc_array_nonzero<char>(ccount);
    (*info)->rstat = KSutil_alloc_array_nonzero<char>(rcount);
    if ((*info)->cstat == nullptr || (*info)->rstat == nullptr) {
        fprintf(stderr, "out of memory in KSlp_create_info\n");
        rc = 1;
        goto CLEANUP;
    }
    // These are byte 0, not '0', so every status reads as unmarked: basic_or_upper and row_tight
    // both give 0 until something is marked.
    memset((*info)->cstat, 0, static_cast<size_t>(ccount));
    memset((*info)->rstat, 0, static_cast<size_t>(rcount));
    (*info)->ccount = ccount;
    (*info)->rcount = rcount;

CLEANUP:
    if (rc) KSlp_release_info(info);
    return rc;
}

int KSlp_info_basic_or_upper(const lp_basis_info *info, int column)
{
    // Out-of-range indices return 0 before the array is read.
    if (column < 0 || column >= info->ccount) return 0;
    return info->cstat[column] == '1' || info->cstat[column] == '2';
}

int KSlp_info_row_tight(const lp_basis_info *info, int row)
{
    if (row < 0 || row >= info->rcount) return 0;
    return info->rstat[row] == '0';
}

void KSlp_info_mark_col_basic(lp_basis_info *info, int column)
{
    if (column >= 0 && column < info->ccount) info->cstat[column] = '1';
}

void KSlp_info_mark_col_lower(lp_basis_info *info, int column)
{
    if (column >= 0 && column < info->ccount) info->cstat[column] = '0';
}

void KSlp_info_mark_col_upper(lp_basis_info *info, int column)
{
    if (column >= 0 && column < info->ccount) info->cstat[column] = '2';
}

void KSlp_info_mark_row_tight(lp_basis_info *info, int row)
{
    if (row >= 0 && row < info->rcount) info->rstat[row] = '0';
}

void KSlp_release_info(lp_basis_info **info)
{
    if (*info == nullptr) return;
    // Each array is freed only when present, so a record that failed halfway releases cleanly.
    if ((*info)->cstat != nullptr) KSutil_free_bytes((*info)->cstat);
    if ((*info)->rstat != nullptr) KSutil_free_bytes((*info)->rstat);
    KSutil_free_bytes(*info);
    *info = nullptr;
}

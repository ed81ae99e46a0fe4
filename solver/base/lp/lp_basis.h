#pragma once
// Bases of the LP: status snapshots to inspect and build a basis (lp_basis_info) and warm
// starts (warmstart) that are loaded into the solver and kept in the engine's binary files.
//
// Status characters: columns '0' nonbasic at the lower bound, '1' basic, '2' nonbasic at the
// upper bound; rows '0' slack nonbasic (the row is tight), '1' slack basic.
//
// Binary form of a warmstart (big-endian, through the safe binary files): the tag bytes 'Q',
// 'S', 'O', 0; ccount and rcount as 4-byte integers; ccount 2-bit column statuses (status
// minus '0'); rcount 1-bit row statuses (the status's low bit); a 4-byte flag, 1 when rcount
// row norms follow as doubles.

#include "solver/base/lp/lp_handle.h"
#include "solver/base/util/sfile.h"

struct lp_basis_info {
    int ccount;  /* number of columns */
    int rcount;  /* number of rows */
    char *cstat; /* ccount column status characters, owned */
    char *rstat; /* rcount row status characters, owned */
};

struct warmstart {
    int ccount;       /* number of columns */
    int rcount;       /* number of rows */
    char *cstat;      /* ccount column status characters, owned */
    char *rstat;      /* rcount row status characters, owned */
    double *rownorms; /* rcount dual steepest-edge row norms, owned; null when none */
};

/* Basis snapshots. */

// Replaces *info with the LP's current basis. On failure *info is null.
int KSlp_get_info(lp_handle *lp, lp_basis_info **info);

// Replaces *info with a record of rcount rows and ccount columns (rows first) whose statuses
// are all the byte 0 until marked. Counts below 1 are refused; on failure *info is null.
int KSlp_create_info(lp_basis_info **info, int rcount, int ccount);

// 1 when the column is basic or at its upper bound; 0 otherwise and out of range.
int KSlp_info_basic_or_upper(const lp_basis_info *info, int column);

// 1 when the row's slack is nonbasic; 0 otherwise and out of range.
int KSlp_info_row_tight(const lp_basis_info *info, int row);

// Mark one status; an index out of range is ignored.
void KSlp_info_mark_col_basic(lp_basis_info *info, int column);
void KSlp_info_mark_col_lower(lp_basis_info *info, int column);
void KSlp_info_mark_col_upper(lp_basis_info *info, int column);
void KSlp_info_mark_row_tight(lp_basis_info *info, int row);

// Frees the record in *info, if any, and sets *info to null.
void KSlp_release_info(lp_basis_info **info);

/* Warm starts. */

// Replaces *w with the LP's basis and row norms (the basis alone when the norms cannot be
// had). Whatever was built stays in *w also on failure; the caller releases it.
int KSlp_get_warmstart(lp_handle *lp, warmstart **w);

// Replaces *w with a copy of info's statuses, without row norms. On failure *w is null.
int KSlp_build_warmstart(warmstart **w, const lp_basis_info *info);

// Loads the warm start into the LP (with its row norms when it has them). A warm start
// without statuses, or whose counts differ from the LP's, loads nothing: a warning, result 0.
int KSlp_load_warmstart(lp_handle *lp, const warmstart *w);

// Frees the record in *w, if any, and sets *w to null.
void KSlp_release_warmstart(warmstart **w);

// Writes the binary form. 1 at the first failing write.
int KSlp_swrite_warmstart(KS_SFILE *f, const warmstart *w);

// Replaces *w with a warm start read in the binary form. A warm start of another solver, or a
// file that ends before the counts, gives 0 with *w null; a count that is negative or that the
// rest of the file cannot hold, or a file that ends inside the statuses or norms, gives 1 with
// *w null.
int KSlp_sread_warmstart(KS_SFILE *f, warmstart **w);

// Warm starts: the basis (and row norms) taken from the LP, built from a snapshot, loaded back,
// and kept in the engine's binary files.

#include <cstdio>
#include <cstring>

#include "solver/base/lp/lp_basis.h"
#include "solver/base/lp/lp_problem.h"
#include "solver/base/util/allocator.h"

namespace {

// Bytes of one double in the binary files.
constexpr long long kDoubleBytes = 10;

// At least one element is asked for, so an empty LP needs no zero-byte request.
warmstart *new_warmstart(const char *record_msg)
{
    // The record starts with zero counts and null arrays, so releasing it at any later failure
    // frees only what was set. record_msg is printed when even the record cannot be had.
    warmstart *w = static_cast<warmstart *>(KSutil_alloc_bytes(sizeof(warmstart)));
    if (w == nullptr) {
        fprintf(stderr, "%s\n", record_msg);
        return nullptr;
    }
    w->ccount = 0;
    w->rcount = 0;
    w->cstat = nullptr;
    w->rstat = nullptr;
    w->rownorms = nullptr;
    return w;
}

// Refuses what the rest of the file cannot hold, so that a damaged count never turns into a
// huge allocation. A stream of unknown length is taken on trust.
int fits_in_rest(KS_SFILE *f, long long need, const char *what)
{
    // A negative remainder means the length is unknown, and then the check passes.
    long long left = KSutil_sinput_left(f);
    if (left >= 0 && need > left) {
        fprintf(stderr, "warmstart %s need %lld bytes, %s holds only %lld more\n", what, need,
                f->fname, left);
        return 0;
    }
    return 1;
}

}  // namespace

// Any basis already in *w is released first. Column and row statuses are then taken from the LP,
// along with the row norms, computing the norms when the library lacks them. If the combined read
// fails, the statuses alone are read and rownorms is left null, which loading and writing treat as
// a basis without norms.
int KSlp_get_warmstart(lp_handle *lp, warmstart **w)
{
    int rc = 0;
    QSprob p = lp_problem(lp);
    warmstart *ws;

    KSlp_release_warmstart(w);
    *w = new_warmstart("Out of memory in KSlp_get_warmstart");
    if (*w == nullptr) return 1;
    ws = *w;
    ws->ccount = QSget_colcount(p);
    ws->rcount = QSget_rowcount(p);
    ws->cstat = KSutil_alloc_array_nonzero<char>(ws->ccount);
    ws->rstat = KSutil_alloc_array_nonzero<char>(ws->rcount);
    ws->rownorms = KSutil_alloc_array_nonzero<double>(ws->rcount);
    if (ws->cstat == nullptr || ws->rstat == nullptr || ws->rownorms == nullptr) {
        fprintf(stderr, "out of memory in KSlp_get_warmstart\n");
        return 1;
    }

    // Norms are computed only when the library reports it has none.
    if (!QStest_row_norms(p)) {
        fprintf(stdout, "recomputing rownorms ...\n");
        fflush(stdout);
        rc = QScompute_row_norms(p);
        if (rc) {
            fprintf(stderr, "QScompute_row_norms failed\n");
            return rc;
        }
    }

    rc = QSget_basis_and_row_norms_array(p, ws->cstat, ws->rstat, ws->rownorms);
    if (rc == 0) return 0;

    // The basis alone still spares the next solve most of its work.
    fprintf(stderr, "QSget_basis_and_row_norms_array failed\n");
    fprintf(stderr, "Trying to get basis\n");
    KSutil_free_bytes(ws->rownorms);
    ws->rownorms = nullptr;
    rc = QSget_basis_array(p, ws->cstat, ws->rstat);
    if (rc) fprintf(stderr, "QSget_basis_array failed\n");
    return rc;
}

// Copies the column and row statuses of info into a fresh record without row norms. On any failure
// *w is released back to null.
int KSlp_build_warmstart(warmstart **w, const lp_basis_info *info)
{
    int rc = 0;
    KSlp_release_warmstart(w);
    *w = new_warmstart("Out of memory in KSlp_get_warmstart");
    if (*w == nullptr) return 1;
    if (info->ccount <= 0) {
        fprintf(stderr, "No columns in KSlp_info\n");
        rc = 1;
        goto CLEANUP;
    }
    if (info->rcount <= 0) {
        fprintf(stderr, "No rows in KSlp_info\n");
        rc = 1;
        goto CLEANUP;
    }
    (*w)->cstat = KSutil_alloc_array_nonzero<char>(info->ccount);
    (*w)->rstat = KSutil_alloc_array_nonzero<char>(info->rcount);
    if ((*w)->cstat == nullptr || (*w)->rstat == nullptr) {
        fprintf(stderr, "out of memory in KSlp_get_warmstart\n");
        rc = 1;
        goto CLEANUP;
    }
    memcpy((*w)->cstat, info->cstat, static_cast<size_t>(info->ccount));
    memcpy((*w)->rstat, info->rstat, static_cast<size_t>(info->rcount));
    (*w)->ccount = info->ccount;
    (*w)->rcount = info->rcount;

CLEANUP:
    if (rc) KSlp_release_warmstart(w);
    return rc;
}

// A missing basis or a size mismatch is only a warning and returns 0, so the caller carries on
// with a cold start.
int KSlp_load_warmstart(lp_handle *lp, const warmstart *w)
{
    int rc = 0;
    QSprob p = lp_problem(lp);
    if (w == nullptr || w->cstat == nullptr || w->rstat == nullptr) {
        fprintf(stderr, "WARNING: no basis in call to load_warmstart\n");
        return 0;
    }
    // A basis kept for another LP (a stale or mismatched file) would be read past its ends.
    if (w->ccount != QSget_colcount(p) || w->rcount != QSget_rowcount(p)) {
        fprintf(stderr,
                "WARNING: warmstart of %d columns and %d rows does not fit the LP of %d columns "
                "and %d rows, no basis loaded\n",
                w->ccount, w->rcount, QSget_colcount(p), QSget_rowcount(p));
        return 0;
    }
    // Norms are loaded with the basis only when present; a record without them loads the statuses
    // alone.
    if (w->rownorms != nullptr) {
        rc = QSload_basis_and_row_norms_array(p, w->cstat, w->rstat, w->rownorms);
        if (rc) fprintf(stderr, "QSload_basis_and_row_norms_array failed");
    } else {
        rc = QSload_basis_array(p, w->cstat, w->rstat);
        if (rc) fprintf(stderr, "QSload_basis_array failed");
    }
    return rc;
}

// Takes the pointer's address so that it ends null; a second call then does nothing.
void KSlp_release_warmstart(warmstart **w)
{
    if (*w == nullptr) return;
    if ((*w)->cstat != nullptr) KSutil_free_bytes((*w)->cstat);
    if ((*w)->rstat != nullptr) KSutil_free_bytes((*w)->rstat);
    if ((*w)->rownorms != nullptr) KSutil_free_bytes((*w)->rownorms);
    KSutil_free_bytes(*w);
    *w = nullptr;
}

// Layout: four tag characters, the column count, the row count, 2 bits per column status, 1 bit
// per row status, an int flag for row norms, then the norms when the flag is 1. A record without
// statuses returns 1 before anything is written.
int KSlp_swrite_warmstart(KS_SFILE *f, const warmstart *w)
{
    static const char tag[4] = {'Q', 'S', 'O', 0};
    if (w == nullptr || w->cstat == nullptr || w->rstat == nullptr) {
        fprintf(stderr, "KSlp_swrite_warmstart called without a basis\n");
        return 1;
    }
    for (char c : tag)
        if (KSutil_swrite_char(f, c)) return 1;
    if (KSutil_swrite_int(f, w->ccount) || KSutil_swrite_int(f, w->rcount)) return 1;
    for (int j = 0; j < w->ccount; j++)
        if (KSutil_swrite_bits(f, w->cstat[j] - '0', 2)) return 1;
    for (int i = 0; i < w->rcount; i++)
        if (KSutil_swrite_bits(f, w->rstat[i] & 1, 1)) return 1;
    if (KSutil_swrite_int(f, w->rownorms != nullptr ? 1 : 0)) return 1;
    if (w->rownorms != nullptr)
        for (int i = 0; i < w->rcount; i++)
            if (KSutil_swrite_double(f, w->rownorms[i])) return 1;
    return 0;
}

// *w is released first and set only after a complete read. A foreign tag, or a file that ends
// inside the counts, returns 0 with *w null. Any later failure returns 1 and frees the partial
// record.
int KSlp_sread_warmstart(KS_SFILE *f, warmstart **w)
{
    int rc = 0;
    char tag[5] = {0, 0, 0, 0, 0};
    int ccount = 0;
    int rcount = 0;
    int flag = 0;
    int v = 0;
    warmstart *ws = nullptr;

    KSlp_release_warmstart(w);
    for (int i = 0; i < 4; i++)
        if (KSutil_sread_char(f, &tag[i])) return 1;
    // Two tags are accepted and read with the same layout; any other tag leaves no basis.
    if (strncmp(tag, "QSO", 4) != 0 && strncmp(tag, "CPL5", 4) != 0) {
        fprintf(stderr, "warmstart for another solver (%s) ignored\n", tag);
        return 0;
    }
    if (KSutil_sread_int(f, &ccount) || KSutil_sread_int(f, &rcount)) return 0;

    // Negative counts are refused. The size check that follows then covers the status bits plus 4
    // bytes for the flag; 10 columns and 5 rows need (20 + 5 + 7) / 8 = 4 bytes of bits, 8 in all.
    if (ccount < 0 || rcount < 0) {
        fprintf(stderr, "warmstart with %d columns and %d rows in %s\n", ccount, rcount, f->fname);
        rc = 1;
        goto CLEANUP;
    }
    // The statuses and the row-norm flag must still be there.
    if (!fits_in_rest(f, (2LL * ccount + rcount + 7) / 8 + 4, "statuses")) {
        rc = 1;
        goto CLEANUP;
    }

    ws = new_warmstart("Out of memory in KSlp_sread_warmstart");
    if (ws == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    ws->cstat = KSutil_alloc_array_nonzero<char>(ccount);
    ws->rstat = KSutil_alloc_array_nonzero<char>(rcount);
    if (ws->cstat == nullptr || ws->rstat == nullptr) {
        fprintf(stderr, "out of memory in KSlp_sread_warmstart\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int j = 0; j < ccount; j++) {
        if (KSutil_sread_bits(f, &v, 2)) {
            rc = 1;
            goto CLEANUP;
        }
        // The inverse of the writer: 2 bits become '0' through '3'.
        ws->cstat[j] = static_cast<char>('0' + v);
    }
    for (int i = 0; i < rcount; i++) {
        if (KSutil_sread_bits(f, &v, 1)) {
            rc = 1;
            goto CLEANUP;
        }
        ws->rstat[i] = static_cast<char>('0' + v);
    }

    if (KSutil_sread_int(f, &flag)) {
        rc = 1;
        goto CLEANUP;
    }
    if (flag) {
        // Row norms are allocated only when the rest of the file can hold kDoubleBytes per row.
        if (!fits_in_rest(f, kDoubleBytes * rcount, "row norms")) {
            rc = 1;
            goto CLEANUP;
        }
        ws->rownorms = KSutil_alloc_array_nonzero<double>(rcount);
        if (ws->rownorms == nullptr) {
            fprintf(stderr, "out of memory in KSlp_sread_warmstart\n");
            rc = 1;
            goto CLEANUP;
        }
        for (int i = 0; i < rcount; i++) {
            if (KSutil_sread_double(f, &ws->rownorms[i])) {
                rc = 1;
                goto CLEANUP;
            }
        }
    }
    // Counts go into the record only once every field has been read. Handing ws to *w and nulling
    // it keeps the cleanup from freeing the result.
    ws->ccount = ccount;
    ws->rcount = rcount;
    *w = ws;
    ws = nullptr;

CLEANUP:
    // Reached with ws set only on failure; the partial record and its arrays are freed here.
    if (ws != nullptr) KSlp_release_warmstart(&ws);
    return rc;
}

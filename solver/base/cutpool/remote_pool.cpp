/*
 * Exchanges cuts with a pool server over a KS_SFILE stream opened by open_remote. A 'P' message
 * sends the pool's cuts from savecount up to cutcount. A 'G' message sends an LP solution as an
 * edge list with values, and reads back a maximum violation and a list of cuts. Each value goes
 * out through one KSutil_swrite_* call, and each failure prints its message and stops the
 * exchange.
 */
#include <cstdio>

#include "solver/base/cutpool/cut_file.h"
#include "solver/base/util/util.h"

namespace {

// The stream to a pool server. This system has no network transport: the stream stays absent
// and the safe-file operations refuse it.
KS_SFILE *open_remote(const char *remotehost, unsigned short remoteport)
{
    (void) remotehost;
    (void) remoteport;
    return nullptr;
}

// Writes one int and prints a message if the write fails, so callers can chain sends with || and
// stop at the first failure.
int send_int(KS_SFILE *s, int v)
{
    int rc = KSutil_swrite_int(s, v);
    if (rc) fprintf(stderr, "KSutil_swrite_int failed\n");
    return rc;
}

// The 'G' message and its reply. 0, or the first failure after printing it.
int ask_remote(KS_SFILE *s, lpcut_in **cuts, int *cutcount, double *maxviol, int ncount, int ecount,
               const int *elist, const double *x)
{
    int rc = 0;
    int n = 0;
    if ((rc = KSutil_swrite_char(s, 'G'))) {
        fprintf(stderr, "KSutil_swrite_char failed\n");
        return rc;
    }
    // Message layout: ncount, ecount, then for each edge its two ends followed by its x value.
    if ((rc = send_int(s, ncount)) || (rc = send_int(s, ecount))) return rc;
    for (int e = 0; e < ecount; e++) {
        if ((rc = send_int(s, elist[2 * e])) || (rc = send_int(s, elist[2 * e + 1]))) return rc;
        if ((rc = KSutil_swrite_double(s, x[e]))) {
            fprintf(stderr, "KSutil_swrite_double failed\n");
            return rc;
        }
    }
    // Reply layout: the number of cuts, the maximum violation, then each cut as read by
    // KStsp_read_lpcut_in over ncount nodes.
    if ((rc = KSutil_sread_int(s, &n))) {
        fprintf(stderr, "KSutil_sread_int failed\n");
        return rc;
    }
    if ((rc = KSutil_sread_double(s, maxviol))) {
        fprintf(stderr, "KSutil_sread_double failed\n");
        return rc;
    }
    for (int i = 0; i < n; i++) {
        lpcut_in *c = static_cast<lpcut_in *>(KSutil_alloc_bytes(sizeof(lpcut_in)));
        if (c == nullptr) {
            fprintf(stderr, "out of memory in KStsp_search_cutpool\n");
            return 1;
        }
        KStsp_clear_lpcut_in(c);
        if ((rc = KStsp_read_lpcut_in(s, c, ncount))) {
            fprintf(stderr, "read_lpcut_in failed\n");
            KSutil_free_bytes(c);
            return rc;
        }
        // Each cut is pushed onto the front of *cuts, so the list ends up in reverse order of
        // arrival. On a later failure, the cuts already linked stay in the list and stay counted.
        c->next = *cuts;
        *cuts = c;
        (*cutcount)++;
    }
    return 0;
}

}  // namespace

int KStsp_send_newcuts(int ncount, cutpool *pool, const char *remotehost, unsigned short remoteport)
{
    int rc = 0;
    KS_SFILE *s = open_remote(remotehost, remoteport);

    // 'P' message: ncount, the number of new cuts, then each cut written from the pool's own
    // tables.
    if ((rc = KSutil_swrite_char(s, 'P'))) {
        fprintf(stderr, "KSutil_swrite_char failed\n");
        goto CLEANUP;
    }
    if ((rc = send_int(s, ncount)) || (rc = send_int(s, pool->cutcount - pool->savecount))) goto CLEANUP;
    for (int i = pool->savecount; i < pool->cutcount; i++) {
        if ((rc = KStsp_write_lpcut(s, pool, &pool->cuts[i], ncount))) {
            fprintf(stderr, "KStsp_write_lpcut failed\n");
            goto CLEANUP;
        }
    }
    rc = KSutil_sclose(s);
    s = nullptr;
    if (rc) {
        fprintf(stderr, "KSutil_sclose failed\n");
        goto CLEANUP;
    }
    // savecount moves forward only after the stream closes without error, so a failed send leaves
    // these cuts to be sent again by the next call.
    pool->savecount = pool->cutcount;

CLEANUP:
    if (s) KSutil_sclose(s);
    return rc;
}

// Always returns 0; a failure is only printed. Any cuts read before the failure are still handed
// back in *cuts.
int KStsp_search_remotepool(const char *remotehost, unsigned short remoteport, lpcut_in **cuts, int *cutcount,
                            double *maxviol, int ncount, int ecount, const int *elist, const double *x)
{
    *cuts = nullptr;
    *cutcount = 0;
    *maxviol = 0.0;
    KS_SFILE *s = open_remote(remotehost, remoteport);
    int rc = ask_remote(s, cuts, cutcount, maxviol, ncount, ecount, elist, x);
    if (s != nullptr && KSutil_sclose(s)) {
        fprintf(stderr, "KSutil_sclose failed\n");
        rc = 1;
    }
    if (rc) fprintf(stderr, "Failure in KStsp_search_remotepool, continuing anyway\n");
    return 0;
}

/*
 * Writes a tour in binary through the engine's buffered file or in text through stdio; both start
 * with the node count, stop at the first failed write and return 1 after printing why.
 */
#include "solver/base/util/tour_file.h"

#include <cstdio>

#include "solver/base/util/sfile.h"

int KSutil_writecycle(int ncount, const char *fname, const int *cyc, int binary)
{
    if (binary) {
        KS_SFILE *f = KSutil_sopen(fname, "w");
        if (f == nullptr) {
            fprintf(stderr, "Unable to open %s for output\n", fname);
            return 1;
        }
        int rc = KSutil_swrite_int(f, ncount);
        for (int i = 0; rc == 0 && i < ncount; i++) rc = KSutil_swrite_int(f, cyc[i]);
        if (rc) {
            fprintf(stderr, "KSutil_swrite_int failed\n");
            // The file is still closed so that its record is freed.
            KSutil_sclose(f);
            return 1;
        }
        if (KSutil_sclose(f)) {
            fprintf(stderr, "KSutil_sclose failed\n");
            return 1;
        }
        return 0;
    }

    FILE *out = fopen(fname, "w");
    if (out == nullptr) {
        perror(fname);
        fprintf(stderr, "Unable to open %s for output\n", fname);
        return 1;
    }
    bool ok = fprintf(out, "%d\n", ncount) > 0;
    for (int i = 0; ok && i < ncount; i++) {
        ok = fprintf(out, "%d ", cyc[i]) > 0;
        if (ok && i % 10 == 9) ok = fputc('\n', out) != EOF;
    }
    // A last break only when the final line was not already ended: 25 nodes end with a line of
    // five, 20 or 0 nodes need none.
    if (ok && ncount % 10 != 0) ok = fputc('\n', out) != EOF;
    // A tour that did not reach the disk must not pass for a written one.
    if (fclose(out) != 0) ok = false;
    if (!ok) {
        perror(fname);
        fprintf(stderr, "Unable to write %s\n", fname);
        return 1;
    }
    return 0;
}

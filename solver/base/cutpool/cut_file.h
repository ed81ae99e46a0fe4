#pragma once
// The cut file: a cutpool in the engine's safe binary encoding. The pool file "%s.pul" holds
// the cut pool without row modifications; the cut section of a problem file holds the LP's cut
// list with them. The file does not say which: writer and reader are told the same.

#include "solver/base/cutpool/cutpool.h"
#include "solver/base/util/sfile.h"

// Writes the version 2 body: the referred sets and dominos in slot order, then every cut.
// Refuses a pool whose slot refcounts disagree with the cuts' references. 0, or the first
// failure after printing it.
int KStsp_write_cuts(KS_SFILE *f, int ncount, cutpool *pool, int write_mods);

// Reads a version 1 or 2 body into an empty pool: sets and dominos take the slots of their
// file positions. With buildhash, the tables and cut hash are set up here and duplicates
// reported. Every count and reference is checked against the file and the node count. Returns
// 0, or -1 with the pool as it was before the call.
int KStsp_read_cuts(KS_SFILE *f, int *ncount, cutpool *pool, int read_mods, int buildhash);

// Writes pool to the named file. 0 or 1.
int KStsp_write_cutpool(int ncount, const char *poolfilename, cutpool *pool);

// Reads the named pool file into an empty pool. A positive *ncount must match the file's; a
// non-positive one receives it. 0 or nonzero.
int read_cutpool(const char *poolfilename, int *ncount, cutpool *pool);

// The remote pool exchange. This system opens no connection to a pool server, so both calls
// meet an absent stream: sending fails with savecount unchanged; the search reports the
// failure, goes on and returns 0 with no cuts.
int KStsp_send_newcuts(int ncount, cutpool *pool, const char *remotehost, unsigned short remoteport);
int KStsp_search_remotepool(const char *remotehost, unsigned short remoteport, lpcut_in **cuts, int *cutcount,
                            double *maxviol, int ncount, int ecount, const int *elist, const double *x);

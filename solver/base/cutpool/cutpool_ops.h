#pragma once
// Operations on a cutpool: the cut pool and domino pool of a solve, and the LP's own cut list,
// which is the same record. A pool stores each node set and domino once (by slot number) and
// each cut once; pricing values every stored set once per call.

#include "solver/base/cutpool/cutpool.h"
#include "solver/base/util/random_state.h"

// Most cuts a pool search returns.
constexpr int KS_POOL_SEARCH_MAX = 500;

// Slack below which a pool cut counts as violated.
constexpr double KS_POOL_VIOLATION = -0.001;

// A new pool. With poolfile, read from that file (its node count checked against *ncount when
// that is positive, stored there when it is not); otherwise tables for *ncount nodes. Returns
// 0, or 1 after printing the cause ("Neither poolfilename nor ncount" when there is neither);
// *pool is then none.
int KStsp_init_cutpool(int *ncount, const char *poolfile, cutpool **pool);

// Sets up the clique and domino tables and the cut hash for n nodes. 0, or 1 after printing
// the cause (what was set up is released again).
int init_empty_cutpool_hash(int n, cutpool *pool);

// Releases the tables and cut hash that init_empty_cutpool_hash set up; the pool keeps its
// cuts and slots.
void release_cutpool_hash(cutpool *pool);

// Frees every cut, slot, table and the record; *pool becomes none. A none pool is ignored.
void KStsp_release_cutpool(cutpool **pool);

// Adds a copy of cut unless an equal cut is stored (then 0 and nothing changes). A none pool
// does nothing. Returns 0 or nonzero with the pool unchanged. Cost: the cut's segments plus a
// hash lookup.
int KStsp_add_to_cutpool_lpcut_in(cutpool *pool, const lpcut_in *cut);

// Pools a cut that the LP (cut list lplist) dropped; cuts of fewer than two sets are skipped.
int KStsp_add_to_cutpool(cutpool *pool, cutpool *lplist, lpcut *cut);

// The same for the domino pool, without the two-set test; a none pool is an error.
int KStsp_add_to_dominopool(cutpool *pool, cutpool *lplist, lpcut *cut);

// Register the cut's sets (dominos) in pool and store their numbers in lcut. 0, or 1 with
// nothing registered.
int KStsp_register_cliques(cutpool *pool, const lpcut_in *cut, lpcut *lcut);
int KStsp_register_dominos(cutpool *pool, const lpcut_in *cut, lpcut *lcut);

// Drop lcut's references to its sets (dominos) and free its number list.
void KStsp_unregister_cliques(cutpool *pool, lpcut *lcut);
void KStsp_unregister_dominos(cutpool *pool, lpcut *lcut);

// Appends a copy of the record (its arrays now belong to the pool); its index, or -1 when the
// cut array cannot grow.
int KStsp_add_cut_to_cutlist(cutpool *pool, const lpcut *cut);

// Deletes cut i, dropping its references; later cuts move down one place. The new cut count.
int KStsp_delete_cut_from_cutlist(cutpool *pool, int i);

// The cut hash and compare over stored cuts (keys are cut indices, u_data the pool).
unsigned int KStsp_cut_hash(const void *key, void *u_data);
int KStsp_cut_compare(const void *key1, const void *key2, void *u_data);

// x(delta(S)) for every slot of the clique table, -1 for free or empty slots, into vals
// (cliqueend entries). 0, or 1 after printing the cause. Cost: one pass over the support
// (x >= 1e-10) plus the slots' nodes and their support neighbours.
int price_cliques(const double *x, cutpool *pool, int ncount, int ecount, const int *elist, double *vals);

// The slack of every stored cut at x into slacks (cutcount entries): the sum of its sets'
// values minus rhs; 1000 for a cut with dominos. 0 or 1.
int KStsp_price_cuts(cutpool *pool, int ncount, int ecount, const int *elist, const double *x,
                     double *slacks);

// Lists (pushed at the front of *cuts) copies of the pool's cuts with slack below -0.001 among
// the 500 smallest slacks, chosen by random selection from r; *cutcount counts them and
// *maxviol receives minus the smallest slack seen (0 when none is negative). A pool holding a
// domino cut is refused. threadcount only chooses the failure message. Returns 0 or nonzero
// (cuts already listed belong to the caller). Cost: pricing plus O(cutcount) expected.
int KStsp_search_cutpool(cutpool *pool, lpcut_in **cuts, int *cutcount, double *maxviol, int ncount,
                         int ecount, const int *elist, const double *x, int threadcount, random_state *r);

// Copies of up to want sets whose value lies within 0.99 of 3, nearest first (lower slot first
// on ties), into *cliques (*count of them) with their values in *vals when asked. Prints the
// count and range unless silent. 0 or nonzero.
int KStsp_search_cutpool_cliques(cutpool *pool, lpclique **cliques, int *count, int ncount, int ecount,
                                 const int *elist, const double *x, int want, double **vals, int silent);

// Numbers (increasing) and, when asked, values of the used slots valued in [lower, upper].
// 0 or 1; nothing is handed out on failure.
int KStsp_get_clique_prices(cutpool *pool, int **cliquenums, double **cliquevals, double lower, double upper,
                            int *count, int ncount, int ecount, const int *elist, const double *x);

// Checks the pool's invariants: number lists increasing and in range, slot refcounts equal to
// the references, every cut found in the cut hash and no two cuts equal. 0, or 1 after
// printing the first fault. Cost: O(pool size); for tests.
int KStsp_cutpool_check(cutpool *pool);

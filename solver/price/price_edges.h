#pragma once
// The pricing edge generator: for given node duals pi, the edges whose reduced cost
// c(u, v) - pi(u) - pi(v) is below 0.0001, delivered in batches over one pass that visits every
// candidate edge once and resumes where the previous call stopped. Candidates: the complete
// graph (the x sweep for the kd-tree and x norms without depots, otherwise every pair), or
// each node's nneighbors nearest (a given adjacency, lists computed once for up to 50
// neighbours, per-node queries above that).

#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"
#include "solver/price/genadj.h"
#include "solver/price/xprice.h"
#include "solver/tours/kdtree/kdtree.h"
#include "solver/tours/xnear/xnear.h"

// Edges with a reduced cost below this are offered.
constexpr double KS_PRICE_EDGE_TOLERANCE = 0.0001;
// Up to this many neighbours per node the lists are computed once for all nodes.
constexpr int KS_PRICE_STORED_NEIGHBORS = 50;

struct edgegenerator {
    const double *node_piest;  /* node duals of the current pass (borrowed); null before the first reset */
    datagroup *dat;            /* the problem (borrowed) */
    int *supply;               /* neighbour buffer: nneighbors entries for per-node queries, ncount for the sweep */
    KSkdtree *kdtree;          /* per-node queries of kd-tree norms, or null */
    KSxnear *xnear;            /* per-node queries of x norms, or null */
    xprice *sweep;             /* the x sweep, or null */
    genadj_entry *adjspace;    /* storage of an adjacency built here, or null */
    genadj *adj;               /* the adjacency offered (the caller's or built here), or null */
    int ncount;                /* nodes */
    int nneighbors;            /* -1: complete graph; otherwise neighbours per node, at most ncount - 1 */
    int start;                 /* node (x position for the sweep) at which the current pass began */
    int current;               /* node (x position) being processed */
    int next;                  /* next entry of current's candidates; -1 when they are still to be found */
    int count;                 /* length of current's candidate list */
};

// Sets the generator up over dat (and adj when given; it stays the caller's). A negative
// nneighbors asks for the complete graph; a larger one than ncount - 1 is cut to it. With adj
// and a non-negative nneighbors dat is not read and may be none. Prints
// "KStsp_init_edgegenerator (%d)\n" unless silent. Returns 0, or 1 with nothing held.
// Cost: a sort for the sweep, a kd-tree or x-sorted build for more than 50 neighbours, the
// k-nearest lists for up to 50.
int KStsp_init_edgegenerator(edgegenerator *eg, int ncount, datagroup *dat, genadj *adj, int nneighbors,
                             int silent, random_state *rstate);

// Starts a new pass with the duals pi (kept by pointer) at the current node. Returns 0, or 1
// after "xprice_reset failed\n".
int KStsp_reset_edgegenerator(edgegenerator *eg, const double *pi, int silent);

// Up to w qualifying edges into elist (2 ints each, the node first visited first) and elen;
// *finished = 1 when the pass came back to its start (a later call without a reset makes the
// same pass again). Prints "KStsp_generate_edges (%d)\n" unless silent, and "Y[%d]" after every
// 100000th edge of a call in the sweep. Returns 0, or 1 ("generate, but no node_piest\n"
// before any reset, or a failed neighbour query).
int KStsp_generate_edges(edgegenerator *eg, int w, int *count, int *elist, int *elen, int *finished, int silent,
                         random_state *rstate);

// Frees what the generator owns; the borrowed pointers become null.
void KStsp_free_edgegenerator(edgegenerator *eg);

#pragma once
// Teething: a comb keeps its handle and gets the odd set of teeth of least slack at x, chosen
// among given big teeth and the two-node teeth of the LP edges leaving the handle. Overlapping
// teeth are cleaned into a comb.

#include "solver/base/util/ptr_pool.h"
#include "solver/tours/intptr_pool.h"

struct lpclique;
struct lpcut_in;
struct lpgraph;

// For a pure comb (or a cut of one clique, taken as a bare handle), the teething of its handle
// with its teeth of three or more nodes as candidates. *out = one new heap cut with skeleton, or
// none (not a pure comb, or no comb of at least 3 cliques results). x is indexed by g's edges.
// Returns 0, or 1 after its message. Cost: the handle's adjacency, the candidates' deltas and
// the cleaning, each linear in the cut's nodes and their adjacency.
int KStsp_teething(lpgraph *g, const double *x, const lpcut_in *cut, lpcut_in **out);

// The teething of handle with candidates cands[1 .. count] (position 0 is not read). A
// pseudocomb that fails its test prints "Not a pseudocomb", shows it and gives 1. *out as above.
int KStsp_teething_list(lpgraph *g, const double *x, const lpclique *handle, int count, lpclique **cands,
                        lpcut_in **out);

// One change of a group's even or odd cost in the search for the cheapest teeth.
struct parity_record {
    int evenedge;              /* edge that lowered the even cost, -1 when none; leak mark while free */
    int oddedge;               /* edge that lowered the odd cost, -1 when none */
    parity_record *next;       /* older record; free-list link while free */
};

// Records of each kind that a teething run has at hand before its pools take a chunk.
constexpr int kTeethingSeeds = 64;

// The two pools of one teething run: list items and parity records. A run needs a handful of
// records, so each free list starts with the seeds held here; a chunk (and the leak count's walk
// over it) is paid only by the runs that need more. The record must not move while in use.
struct teething_pools {
    ptr_pool items;            /* intptr list items */
    ptr_pool records;          /* parity records */
    intptr item_seeds[kTeethingSeeds];           /* the items' first free records */
    parity_record record_seeds[kTeethingSeeds];  /* the parity records' first free records */
};

// Both pools empty of chunks, their free lists holding the seeds.
void teething_pools_setup(teething_pools *pools);

// Warns about items still handed out and drops both pools.
void teething_pools_release(teething_pools *pools);

// The pseudocomb P (cleared first): handle H, then the odd set of teeth of least total cost
// (x(delta(T)) - 3 for candidate T, 1 - 2 x(e) for a two-node tooth on an edge e with x > 0
// from H to a node outside it) among cands[1 .. q] and those edges, where an edge with both ends
// in candidate i competes only with candidate i; rhs 3 x cliques - 2, sense 'G', no skeleton.
// Returns 0, or 1 after its message with P released.
int optimal_pseudocomb(lpgraph *g, const double *x, const lpclique *H, int q, lpclique **cands, lpcut_in *P,
                       teething_pools *pools);

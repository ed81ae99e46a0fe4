#pragma once
// The primal-dual fractional 2-matching, kept in integers: every length and every x is stored
// doubled, and the node duals y and edge duals z are integers in half-length units, so that
// optimality is exact. These records and operations are shared by the matching, its basis and
// the price repair; the one entry point is KSfmatch_fractional_2match.
//
// Every walk over search trees, circuits and basis components uses an explicit stack that
// visits in the order of the natural recursion (the optimum and the basis that come out depend
// on that order), so that paths as long as the problem cannot overflow a thread stack.

#include "solver/base/util/datagroup.h"
#include "solver/base/util/ptr_pool.h"
#include "solver/base/util/random_state.h"

namespace fmatch {

// Infinity of every minimum; stored duals stay strictly inside (-it, it), so that sums of two
// of them fit an int.
constexpr int KS_FMATCH_INF = 1000000000;
// Longest edge accepted: doubled and combined with duals it stays far from int overflow.
constexpr int KS_FMATCH_MAXLEN = 100000000;

struct fmatch_node;
struct fmatch_edge;

struct edgeptr {
    fmatch_edge *this_edge;    /* the edge */
    fmatch_node *other;        /* its end that is not the owner of the list */
    edgeptr *next;             /* next cell of the owner's adjacency list; free-list link while free */
};

struct shortedge {
    fmatch_node *n1;           /* first node: the one whose dual the insertion lowers */
    fmatch_node *n2;           /* second node */
    shortedge *next;           /* next candidate; free-list link while free */
};

// Both are counted at release by the pools' three-word leak count (mark first, link third).
static_assert(sizeof(edgeptr) == sizeof(ptr_pool_item12) && offsetof(edgeptr, next) == offsetof(ptr_pool_item12, link));
static_assert(sizeof(shortedge) == sizeof(ptr_pool_item12) && offsetof(shortedge, next) == offsetof(ptr_pool_item12, link));

struct fmatch_node {
    fmatch_node *next;         /* node-list link; free-list link while free */
    fmatch_node *tnext;        /* link of the node lists that the dual changes return */
    edgeptr *adj;              /* incident edges, newest first */
    fmatch_edge *parent_edge;  /* edge through which the current search or basis component reached it; null at a root */
    int name;                  /* node number */
    int y;                     /* node dual, half-length units */
    int label;                 /* even or odd label of the search that last reached it; 0 fresh; -1 found clean by price repair */
    int sort_key;              /* key in the sorted lists of x_fixmatch */
    fmatch_node *sort_next;    /* next member of its sorted list */
    fmatch_node **sort_prev;   /* address of the previous member's sort_next */
    char mark;                 /* mark of the join and basis routines */
    char degree;               /* matched degree in whole units, 0 to 2 (a half edge counts one half) */
};

struct fmatch_edge {
    fmatch_edge *next;         /* edge-list link; free-list link while free */
    fmatch_edge *circuit_next; /* next edge of its odd circuit of half edges (cyclic); null outside circuits */
    fmatch_node *end0;         /* first end, as given */
    fmatch_node *end1;         /* second end */
    int len2;                  /* twice the length */
    int z;                     /* dual of x <= 1; nonzero only while x2 = 2 */
    char x2;                   /* twice x: 0, 1 or 2 */
    char basic;                /* 1 while in the basis */
};

// One level of a depth-first walk: the node and its next adjacency cell to look at.
struct walk_frame {
    fmatch_node *node;         /* the node of this level */
    edgeptr *cell;             /* next cell of node->adj to consider; null when exhausted */
};

struct fmatch_graph {
    int nnodes;                /* node count */
    fmatch_node *node_list;    /* all nodes, node n-1 first */
    fmatch_edge *edge_list;    /* all edges, newest first */
    fmatch_node **node_array;  /* node records by number */
    int even_label;            /* outer label of the current search */
    int odd_label;             /* odd label of the current search */
    walk_frame *frames;        /* stack of the searches and tree walks, one level per node */
    walk_frame *frames2;       /* stack of the component labelling nested inside basis growth */
    fmatch_node **order;       /* nodes of a tree walk in evaluation order */
    ptr_pool node_pool;        /* fmatch_node records */
    ptr_pool edge_pool;        /* fmatch_edge records */
    ptr_pool edgeptr_pool;     /* edgeptr cells */
    ptr_pool shortedge_pool;   /* shortedge candidates */
};

// ---- Graph set-up and release ----

// Empties every field and sets up the four pools, so that the release is safe at once.
void fmatch_graph_init(fmatch_graph *G);

// Nodes 0..ncount-1 and one edge per input pair with len2 = 2 elen[i]. Returns 0, or 1 after
// its cause: "out of memory in buildgraph\n", or an input it refuses (no nodes, an end outside
// the nodes, a loop, a length outside 0..KS_FMATCH_MAXLEN). Cost: O(ncount + ecount).
int buildgraph(fmatch_graph *G, int ncount, int ecount, const int *elist, const int *elen);

// A new edge p-q with len2, z 0, x2 0, pushed on the edge list and both adjacency lists; null
// when a record cannot be had, the graph then as it was.
fmatch_edge *fmatch_add_edge(fmatch_graph *G, fmatch_node *p, fmatch_node *q, int len2);

// Every dual, degree, label, parent, x2 and circuit link back to 0; labels 1 and 2.
void fmatch_init_matching(fmatch_graph *G);

// Cells, nodes and edges back to their pools, arrays freed, counts zeroed.
void fmatch_free_graph(fmatch_graph *G);

// Warns about records of each pool not given back, then drops the pools.
void fmatch_free_pools(fmatch_graph *G);

// ---- The matching ----

// Augments at every node until its degree is 2. 0, or the failing code after
// "augment failed - probably no fmatching\n".
int twomatch(fmatch_graph *G);

// Delivers one unit of degree to p by a search in a new labelling, with dual changes until a
// search succeeds. 0, or nonzero after its cause.
int augment(fmatch_graph *G, fmatch_node *p);

// Checks every invariant of an optimal matching and dual solution and the exact equality of
// primal and dual value; *val receives the value (sum of length times x). 0, or 1 after the
// first violated condition.
int check_matching(fmatch_graph *G, double *val);

// ---- The basis ----

// Makes exactly ncount edges basic, one odd circuit in every component, changing duals only.
// 0, or 1 after its cause.
int find_basis(fmatch_graph *G);

// ---- Price repair against the complete graph of dat ----

// Inserts the node pairs of negative reduced cost and re-optimises until none is left; *added
// receives the edges inserted. The method follows the norm class. 0, or 1 after its cause.
int fixmatch(fmatch_graph *G, datagroup *dat, int *added, random_state *rstate);

int kd_fixmatch(fmatch_graph *G, datagroup *dat, int *added, random_state *rstate);
int x_fixmatch(fmatch_graph *G, datagroup *dat, int *added);
int junk_fixmatch(fmatch_graph *G, datagroup *dat, int *added);

// Inserts the pair p-q when its reduced cost is negative and it is not an edge yet (*added 1,
// else 0). 0, or 1 after its cause.
int checkoutedge(fmatch_graph *G, fmatch_node *p, fmatch_node *q, datagroup *dat, int *added);

// Lowers y(p) so that the new edge p-q of len2 is tight, repairs p's matched edges and
// re-augments. 0, or 1 after its cause.
int addbadedge(fmatch_graph *G, fmatch_node *p, fmatch_node *q, int len2);

// Breaks the odd circuit through p's half edge f so that both circuit edges at p get the value
// first (2 or 0) and the rest of the circuit alternates; the circuit links are cleared.
void break_circuit(fmatch_node *p, fmatch_edge *f, char first);

// The edge of p's adjacency joining it to q, or null.
fmatch_edge *find_edge(fmatch_node *p, fmatch_node *q);

// The other end of e.
inline fmatch_node *other_end(const fmatch_edge *e, const fmatch_node *v)
{
    return e->end0 == v ? e->end1 : e->end0;
}

// Whether a dual value stays inside the range that keeps every sum of two in an int.
inline bool dual_in_range(long long v)
{
    return v > -KS_FMATCH_INF && v < KS_FMATCH_INF;
}

// Pool records: take one (growing the pool by a chunk when empty; null after "ptr alloc
// failed\n") or give one back.
fmatch_node *node_take(fmatch_graph *G);
fmatch_edge *edge_take(fmatch_graph *G);
edgeptr *edgeptr_take(fmatch_graph *G);
shortedge *shortedge_take(fmatch_graph *G);
void node_give(fmatch_graph *G, fmatch_node *n);
void edge_give(fmatch_graph *G, fmatch_edge *e);
void edgeptr_give(fmatch_graph *G, edgeptr *c);
void shortedge_give(fmatch_graph *G, shortedge *s);

}  // namespace fmatch

#pragma once
// The shrink graph: the support of an LP solution x (edges with x above 1e-10) whose nodes are
// identified step by step into super-nodes. Each super-node stands for a set S of input nodes
// and keeps x(delta(S)) and one edge, with summed x, to each neighbouring super-node. The
// identification passes follow the Padberg-Rinaldi rules, which keep the violated subtour cuts
// that matter while making the graph small for the expensive separators.

#include "solver/base/cutpool/shrink_expansion.h"

struct shrink_edge;

struct shrink_node {
    shrink_edge *adj;          /* first record of the adjacency list (doubly linked) */
    shrink_node *next;         /* next node of the active list */
    shrink_node *prev;         /* previous node of the active list */
    shrink_node *members;      /* next input node of the same super-node; the chain starts at the representative */
    shrink_node *parent;       /* the node this one was merged into; itself while active */
    shrink_node *qnext;        /* link of the work queue */
    double prweight;           /* scratch of the identification passes; -1e30 outside them */
    double weight;             /* x(delta(S)) of the node's set S */
    int num;                   /* input node number */
    int newnum;                /* number in the graph that grab_edges exports */
    int onecnt;                /* incident records with x exactly 1; 3 marks the far end of a contracted path */
    int onqueue;               /* 1 while on the work queue */
    int mark;                  /* equals the graph's marker when produced by a merge since the last marker step */
};

struct shrink_edge {
    shrink_node *end;          /* the node this record reaches */
    shrink_edge *other;        /* the record of the same edge at the other end */
    shrink_edge *next;         /* next record of the owner's adjacency list */
    shrink_edge *prev;         /* previous record of the owner's adjacency list */
    double weight;             /* x of the edge */
};

struct shrink_graph {
    shrink_node *nodes;        /* one node per input node, indexed by node number */
    shrink_edge *edges;        /* the edge-end records, two per kept edge */
    shrink_node *active_head;  /* first node of the active list (nodes not merged into another) */
    shrink_edge **hit;         /* per input node, one record; all null except during a merge */
    int ncount;                /* input node count */
    int ecount;                /* input edge count */
    int marker;                /* 0 after building; raised by KScut_SRK_next_marker */
};


// How node sets of small cut value are reported: doit_fn (value, member count, members,
// user_data) returns 0 to go on. The member array belongs to the caller of doit_fn.
struct srk_callback {
    double cutoff;             /* sets of value up to this reach doit_fn */
    void *user_data;           /* passed through to doit_fn */
    int (*doit_fn)(double, int, int *, void *);
};

// Empties every field, so that a release is safe without a build.
void KScut_SRK_graph_zero(shrink_graph *G);

// Frees the node, record and hit arrays and sets them to null.
void KScut_SRK_graph_release(shrink_graph *G);

// Builds the graph of the edges with x > 1e-10; onecnt counts the edges with x exactly 1.0.
// Returns 0, or 1 after its message with nothing allocated. Cost: O(ncount + ecount).
int KScut_SRK_buildgraph(shrink_graph *G, int ncount, int ecount, const int *elist, const double *x);

// Starts a new generation of marks: no node counts as marked afterwards.
void KScut_SRK_next_marker(shrink_graph *G);

// Rounds records at 0.9999999999 or more to exactly 1 and drops the fractional records at
// nodes with two or more edges at 1. Node weights are left as they were. Returns 0, or -1
// when an odd number of records was dropped (the records were inconsistent).
int KScut_SRK_defluff(shrink_graph *G);

// Contracts every path of two or more edges at 1 into one edge at 1 between the path's first
// node and a super-node holding the rest; writes the active node count. Node weights are left
// stale. onecnt_known 0 recounts onecnt first. The input must have no parallel edges.
void KScut_SRK_merge_one_paths(shrink_graph *G, int *out_ncount, int onecnt_known);

// Identifies q into p: p's set grows by q's, parallel records are combined and the records
// between them disappear. Cost: the lengths of both adjacency lists and of p's member chain.
void shrink_merge_nodes(shrink_graph *G, shrink_node *p, shrink_node *q);

// Shrinks by the two Padberg-Rinaldi rules over all active nodes, reporting small node sets as
// KScut_SRK_identify_pr_edges does. Returns 0 or 1.
int KScut_SRK_subtour_shrink(shrink_graph *G, double *minval, double epsilon, srk_callback *cb, int **cut,
                             int *cutcount);

// The identification pass with node weights. Its queue is every active node, or with
// queue_start the chain the caller linked through qnext from that node. Every node it merges
// is tested first: a weight below *minval becomes the new minimum (with its node set in *cut
// when cut is given) and a weight at most cb->cutoff is passed to cb. *merges receives the
// number of merges. Returns 0, or the failing step's code.
int KScut_SRK_identify_pr_edges(shrink_graph *G, double *minval, int *merges, shrink_node *queue_start,
                                double epsilon, srk_callback *cb, int **cut, int *cutcount);

// The parameterised passes of the comb and local-cut separators. *merges (when given)
// receives the number of nodes merged away; marked_only restricts the pass to
// nodes not merged since the last KScut_SRK_next_marker. A record is heavy when its x is at
// least 1 - eps.
void KScut_SRK_pr_heavy_edge(shrink_graph *G, int *merges, shrink_node *queue_start, double eps, double bound,
                             int marked_only);
void KScut_SRK_pr_triangle(shrink_graph *G, int *merges, double bound, int marked_only);
void KScut_SRK_pr_quad(shrink_graph *G, int *merges, double bound, int marked_only);
void KScut_SRK_pr_braced_triangle(shrink_graph *G, int *merges, double eps, int marked_only);
void KScut_SRK_pr_edge_pair(shrink_graph *G, int *merges, double eps, double bound, int marked_only);

// Exports the shrunk graph: active nodes numbered 0, 1, ... in list order, one edge per
// neighbouring pair with its x. Without records: 0 nodes, 0 edges, nothing allocated. With exp,
// also fills the expansion record. Returns 0, or 1 with every output empty.
int grab_edges(shrink_graph *G, int *out_ncount, int *out_ecount, int **out_elist, double **out_x,
               shrink_expansion *exp);

// Fills exp with the input nodes of every active node, in list order. Returns 0 or 1.
int KScut_SRK_grab_nodes(shrink_graph *G, shrink_expansion *exp);

// The input nodes of the listed shrunk nodes, run after run, in a new array. Returns 0 or -1.
int KScut_SRK_expand(const shrink_expansion *exp, const int *shrunk_nodes, int count, int **out_list,
                     int *out_count);

// The expansion of a graph that was not shrunk: node i stands for itself. Returns 0 or -1.
int KScut_SRK_trivial(int ncount, shrink_expansion *exp);

void KScut_SRK_expand_init(shrink_expansion *exp);
void KScut_SRK_expand_free(shrink_expansion *exp);
int KScut_SRK_expand_size(const shrink_expansion *exp);

// Checks the graph's invariants: every input node in exactly one active chain, adjacency and
// active lists well linked, every record's other symmetric and reaching an active node, no
// record to its own node or two to one neighbour, hit empty, no node queued, prweight at
// -1e30; with weights_current, every active weight the sum of its records within 1e-9.
// Returns 0, or 1 after printing the first fault. For tests; cost O(ncount + records).
int KScut_SRK_graph_check(const shrink_graph *G, int weights_current);

#pragma once
// The working copy of a cut tree with the LP solution loaded into it: every edge of positive x
// sits between the two children of its lowest common ancestor that hold its ends, so each node
// knows its leaf count, the x inside its leaf set, the x towards each sibling and the x leaving
// its parent's set. The PQ leaves under every node form one run of a single chain, so the leaf
// set of a node, of two siblings or of all children of a node but one is offered to a PQ tree
// without copying.

#include "solver/base/util/ptr_pool.h"
#include "solver/cuts/pq/cuttree.h"

struct KSpq_tree;
struct PQ_node;
struct cutgrnode;

struct cutgradj {
    double weight;             /* x of the edge (merged: of all parallel edges) */
    cutgrnode *to;             /* the neighbouring node */
    cutgrnode *from;           /* the owning node */
    cutgradj *next;            /* next adjacency of the owner; the free-list link while pooled */
    int edge;                  /* the LP edge it came from (the first one when merged); leak mark */
};

struct cutgrnode {
    int type;                  /* the cut node's type; the leak mark while pooled */
    cutgrnode *parent;         /* none for the root */
    cutgrnode *child;          /* first child; children stand in reverse cut-tree order */
    cutgrnode *sibling;        /* next sibling */
    double inside;             /* x(E(S)) of the leaf set S (with weights) */
    double outside;            /* 2 (|S| - inside) - adjacency weights: x leaving the parent's set */
    int leafcount;             /* |S| (with weights) */
    cutgradj *adj;             /* adjacencies to siblings */
    cutgradj *scratch;         /* first adjacency to this node while its siblings are merged */
    int rank;                  /* union-find rank */
    cutgrnode *uf_parent;      /* union-find parent; itself for a representative */
    cutgrnode *ancestor;       /* the representative's lowest-common-ancestor node */
    cutgrnode *pool_link;      /* free-list link while pooled */
    PQ_node *first_leaf;       /* first PQ leaf of S's run in the chain */
    PQ_node **last_link;       /* set link of S's last PQ leaf */
    PQ_node *saved_link;       /* that link's value while runs are joined for an offer */
    cutnode *cut;              /* the cut node copied */
    int mark;                  /* scratch mark of the walks */
};

struct cutgrtree {
    int nodecount;             /* graph nodes, from the cut tree */
    int extranode;             /* the cut tree's extra node */
    cutgrnode *leaves;         /* nodecount leaves indexed by node number, owned */
    cutgrnode *root;           /* the copy of the cut tree's root */
    KSpq_tree *pq;             /* the PQ tree whose leaves are chained; none before */
    ptr_pool nodepool;         /* internal nodes */
    ptr_pool adjpool;          /* adjacencies */
};

// Empty copy with fresh pools.
void cutgrtree_init(cutgrtree *G);

// Gives every node and adjacency back, warns about records still out ("WARNING: %d outstanding
// cutgradjs\n", "WARNING: %d outstanding cutgrnodes\n"), frees the leaves, drops the pools.
void cutgrtree_free(cutgrtree *G);

// Copies the cut tree's shape. 0, or -1 with nothing left allocated. No recursion.
int cuttree_to_cutgrtree(cutgrtree *G, KSpq_cuttree *ct);

// Loads x (edges with x > 0) into the copy; with weights, also the leaf counts, inside and
// outside weights and merged parallel adjacencies. 0, or nonzero with the adjacencies given
// back. Cost: ecount times the inverse Ackermann function plus the tree's size.
int cutgrtree_loadx(cutgrtree *G, int ecount, const int *elist, const double *x, int weights);

// Chains the PQ tree's leaves so that every node's leaves are one run. Rebuild after every
// structural change of the copy. Cost: the tree's size; no recursion.
int cutgrtree_leaflists(cutgrtree *G, KSpq_tree *T);

// Offer a node's leaf set, the sets of b then a, or the sets of all of parent's children but
// leave_out, to the PQ tree of the leaf lists. Status 1 only warns on standard output. Every
// link changed is restored. 0, or nonzero when KSpq_apply fails.
int add_node(cutgrtree *G, cutgrnode *n);
int add_node_pair(cutgrtree *G, cutgrnode *a, cutgrnode *b);
int add_node_complement(cutgrtree *G, cutgrnode *leave_out, cutgrnode *parent);

// Every node of the copy in pre-order or post-order (children in list order), in a new array
// (caller frees). 0, or 1 when memory runs out. No recursion.
int cutgrtree_order(cutgrtree *G, bool post, cutgrnode ***out, int *count);

// Records handed out and not given back (for tests).
int cutgrtree_outstanding_nodes(cutgrtree *G);
int cutgrtree_outstanding_adjs(cutgrtree *G);

// The necklaces of the cut tree (Q nodes and P nodes of exactly two children), numbered in
// post-order of the working copy: *necklaces (allocated here, freed by the caller) holds each
// one's cut node; edgelabels[e] receives the necklace whose first two children edge e joins,
// or -1. 0, or 1 with *count 0 and no array.
int KSpq_cuttree_build_necklaces(KSpq_cuttree *ct, int ecount, const int *elist, const double *x, int *count,
                                 cutnode ***necklaces, int *edgelabels);

#pragma once
// The cut tree: the tight sets of the LP solution kept in the shape of a PQ tree over every
// node but one (the extra node, fixed outside every set). The LP record holds one from its
// set-up to its release; the PQ-tree separators read its family of sets.

#include "solver/base/util/ptr_pool.h"

// cutnode types.
constexpr int KSpq_CUTNODE_ROOT = 0;
constexpr int KSpq_CUTNODE_P = 1;     /* children may be permuted freely */
constexpr int KSpq_CUTNODE_Q = 2;     /* children in a fixed order, up to reversal */
constexpr int KSpq_CUTNODE_LEAF = 4;
constexpr int KSpq_CUTNODE_EXTRA = 5; /* the extra node's leaf */

struct cutnode {
    int type;                  /* one of the KSpq_CUTNODE values; the leak count's mark while free */
    cutnode *child;            /* first child, none for leaves */
    cutnode *sibling;          /* next sibling, none for the last child */
    cutnode *pool_link;        /* free-list link while the record lies in the node pool */
};

struct KSpq_cuttree {
    int nodecount;             /* graph nodes n; -1 while empty */
    int extranode;             /* the node kept outside the tree; -1 while empty */
    cutnode *nodelist;         /* n leaf records indexed by node number, owned; none while empty */
    cutnode *root;             /* the root, none while empty */
    ptr_pool pool;             /* the internal nodes */
};

// Empty tree: counts -1, no leaves, no root, a fresh node pool.
void KSpq_cuttree_setup(KSpq_cuttree *t);

// Gives every internal node back to the pool, frees the leaf array, warns
// "WARNING: %d outstanding cutnodes\n" when the pool misses records and drops the pool. The
// counts keep their values. Cost: the tree's size; no recursion.
void KSpq_cuttree_dispose(KSpq_cuttree *t);

// Replaces the tree by the trivial tree over n >= 3 nodes: root -> the extra node's leaf, then
// one P node whose leaves run from the highest node down. 0, or -1 with the tree disposed.
int KSpq_cuttree_trivial(KSpq_cuttree *t, int n, int extranode);

// Called once per set of the clique family with its nodes; set *stop to end the walk early.
// Nonzero is an error.
using KSpq_cut_callback = int (*)(const int *nodes, int count, int *stop, void *u_data);

// Walks the tree depth-first in child order and calls back once for every P node (its leaf
// set, after its subtree) and for every two adjacent children of a Q node (their union). 0, or
// nonzero after a callback error or when memory runs out. Cost: the tree's size plus the sets
// handed out; no recursion.
int KSpq_cuttree_gen_cliques(KSpq_cuttree *t, void *u_data, KSpq_cut_callback cut_callback);

// An internal node from the tree's pool (its fields not cleared), or none after
// "cutnode_alloc failed\n".
cutnode *cutnode_alloc(KSpq_cuttree *t);

// Gives an internal node back to the pool.
void cutnode_free(KSpq_cuttree *t, cutnode *n);

// Gives top and every internal node below it back to the pool (leaves are skipped). No recursion.
void KSpq_cuttree_free_nodes(KSpq_cuttree *t, cutnode *top);

// Internal nodes handed out and not given back.
int KSpq_cuttree_outstanding(KSpq_cuttree *t);

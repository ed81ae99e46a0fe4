#pragma once
// The PQ tree over the graph's nodes less one excluded node: the family of node orders in which
// every set offered so far is consecutive. Offering a set first checks whether it can be made
// consecutive together with the tree's sets, and only reduces the tree when it must change.
// A set holding the excluded node is offered as its complement (the same cut).
//
// Every list of the tree (children, full and partial children, the work queue, the blocked
// list) is two-ended with undirected neighbour links: a walk keeps the item it came from, so a
// run of children is spliced or reversed in constant time per end. Marks and labels are read
// relative to a base raised by 4 at every pass, so no walk ever clears them.

#include "solver/base/util/ptr_pool.h"

struct KSpq_cuttree;
struct lpclique;

// PQ_node types.
constexpr int KSpq_PQ_LEAF = 0;
constexpr int KSpq_PQ_P = 1;
constexpr int KSpq_PQ_Q = 2;
constexpr int KSpq_PQ_EXCLUDED = 3; /* the excluded leaf, never in the tree */

// Statuses of an offer.
constexpr int KSpq_STATUS_CONFLICT = 1;  /* the set cannot be made consecutive; tree unchanged */
constexpr int KSpq_STATUS_HELD = 2;      /* the set is consecutive in every allowed order already */
constexpr int KSpq_STATUS_CHANGED = 3;   /* the tree was (or, when checking, would be) reduced */

struct PQ_node {
    int number;                /* a leaf's node number; an internal node's serial */
    PQ_node *setlink;          /* next leaf of the pending set; the free-list link while pooled */
    PQ_node *queue[2];         /* neighbours in the work queue of a pass */
    int childcount;            /* number of children; exact for P nodes (Q nodes grown inside a blocked run keep the old count) */
    PQ_node *child_end[2];     /* the two end children */
    PQ_node *sibling[2];       /* neighbours in the parent's child list */
    int fullcount;             /* number of full children in this pass */
    PQ_node *full_end[2];      /* the two ends of the full-children list */
    PQ_node *full_link[2];     /* neighbours in the parent's full-children list */
    int partialcount;          /* number of partial children in this pass */
    PQ_node *partial_end[2];   /* the two ends of the partial-children list */
    PQ_node *partial_link[2];  /* neighbours in the parent's partial-children list */
    PQ_node *blocked[2];       /* neighbours in the bubble pass's blocked list */
    PQ_node *parent;           /* trusted for P children and Q end children only */
    int pertinent_childcount;  /* pertinent children still to be reduced */
    int pertinent_leafcount;   /* pending-set leaves below the node */
    int mark;                  /* relative to the base b: b fresh, +1 queued, +2 blocked, +3 unblocked */
    int type;                  /* one of the KSpq_PQ values */
    int parenttype;            /* 1 below a P node (and for the root), 2 below a Q node */
    int label;                 /* relative to the base b: b or below empty, +1 partial, +2 full */
};

struct KSpq_tree {
    int nodecount;             /* graph nodes n; -1 while empty */
    int excluded;              /* the node kept outside the tree; -1 while empty */
    PQ_node *leaves;           /* n leaf records indexed by node number, owned; none while empty */
    PQ_node *pending;          /* head of the set to offer, linked through setlink */
    int markbase;              /* the base b of marks and labels; +4 per bubble pass */
    PQ_node pseudonode;        /* temporary parent of a blocked run of Q children */
    int serial;                /* number of the next internal node; counts down from -1 */
    int changed;               /* set by a template that changes, or would change, the tree */
    ptr_pool pool;             /* the internal nodes */
};

// Empty tree: counts -1, no leaves, no pending set, base 0, a fresh pool.
void KSpq_tree_init(KSpq_tree *T);

// Drops every internal node and the leaves; the record is then as after KSpq_tree_init.
void KSpq_tree_free(KSpq_tree *T);

// Replaces the tree by one P node over every leaf but the excluded one. 0, or 1 with the tree
// empty ("Can't build PQ tree with %d nodes\n" below 3 nodes). Cost: n.
int KSpq_tree_trivial(KSpq_tree *T, int n, int excluded);

// Replaces the tree by a copy of the cut tree's shape (its extra node excluded). 0, or 1 with
// the tree empty. Cost: the cut tree's size; no recursion.
int KSpq_cuttree_to_pq(KSpq_cuttree *ct, KSpq_tree *T);

// Offers the pending set: *status 1 (conflict, unchanged), 2 (held already, unchanged) or 3
// (reduced). An empty set gives 1, one leaf 2. Returns 0, 1 when memory runs out (the tree
// then is unusable: free it), -1 when the reduction disagreed with its own check. Cost: the set
// and the pertinent subtree, plus n when the set holds the excluded leaf.
int KSpq_apply(KSpq_tree *T, int *status);

// KSpq_apply without changing the tree's shape; status 3 means applying would change it.
int KSpq_check(KSpq_tree *T, int *status);

// The pending set made of a clique's nodes, then KSpq_apply or KSpq_check.
int KSpq_apply_clique(KSpq_tree *T, const lpclique *c, int *status);
int KSpq_check_clique(KSpq_tree *T, const lpclique *c, int *status);

// Clears the pending set, then links node v in front of it.
void KSpq_pending_clear(KSpq_tree *T);
void KSpq_pending_add(KSpq_tree *T, int v);

// The root, found from leaf 0 (leaf 1 when 0 is excluded) through trusted parents; none for
// an empty tree.
PQ_node *KSpq_tree_root(KSpq_tree *T);

// The neighbour of cur along a two-ended list that is not prev (links: the item's two links).
inline PQ_node *KSpq_list_next(PQ_node *const links[2], const PQ_node *prev)
{
    return links[0] == prev ? links[1] : links[0];
}

// Conversions between the cut tree and the PQ tree of the same shape.

#include "solver/cuts/pq/pq_convert.h"

#include <cstdio>
#include <cstring>

#include "solver/base/util/allocator.h"
#include "solver/cuts/pq/frame_stack.h"
#include "solver/tours/intptr_pool.h"

namespace {

// A pool node for the copy; its serial as in the tree's own templates.
PQ_node *copy_node_alloc(KSpq_tree *T, int type)
{
    // Refills the pool's free list only when it is empty; a failed grow gives nullptr, and the
    // callers print the messages and free the whole tree.
    if (T->pool.freelist == nullptr && KSpool_grow(&T->pool, 1, &PQ_node::setlink)) return nullptr;
    PQ_node *x = static_cast<PQ_node *>(T->pool.freelist);
    T->pool.freelist = x->setlink;
    memset(x, 0, sizeof(*x));
    // Numbers count down from T->serial, which the conversion sets to -1 first, so copied inner
    // nodes get -1, -2, ... and stay apart from the leaf numbers 0..n-1.
    x->number = T->serial--;
    x->type = type;
    // A label equal to markbase reads as empty to the reduction code.
    x->mark = T->markbase;
    x->label = T->markbase;
    return x;
}

// Links c in front of x's child list.
void link_child_front(PQ_node *x, PQ_node *c)
{
    c->parent = x;
    c->parenttype = x->type;
    c->sibling[0] = nullptr;
    c->sibling[1] = nullptr;
    if (x->child_end[0] == nullptr) {
        x->child_end[0] = c;
        x->child_end[1] = c;
    } else {
        // The current front child has at most one neighbour, so the free slot of its undirected
        // pair takes c; children linked one after another end up in the reverse of the order they
        // were linked.
        PQ_node *e = x->child_end[0];
        if (e->sibling[0] == nullptr) e->sibling[0] = c;
        else e->sibling[1] = c;
        c->sibling[0] = e;
        x->child_end[0] = c;
    }
    x->childcount++;
}

}  // namespace

// Builds into T a PQ tree shaped like the cut tree: each leaf cut node maps to the PQ leaf with
// its nodelist index, and each P or Q cut node maps to a new pool node, using an explicit stack
// instead of recursion. Returns 0, or 1 with T freed back to the empty state.
int KSpq_cuttree_to_pq(KSpq_cuttree *ct, KSpq_tree *T)
{
    struct frame {
        cutnode *cut;
        PQ_node *pq;
        cutnode *next;
    };
    int rc = 0;
    int n = ct->nodecount;
    cutnode *top = nullptr;
    PQ_node *pqtop = nullptr;
    frame_stack<frame> st;

    // T is emptied first, so it must have been set up by KSpq_tree_init; a failure below leaves it
    // empty again.
    KSpq_tree_free(T);
    if (n < 3 || ct->root == nullptr) {
        fprintf(stderr, "Can't build PQ tree with %d nodes\n", n);
        return 1;
    }
    T->leaves = static_cast<PQ_node *>(KSutil_alloc_bytes(static_cast<size_t>(n) * sizeof(PQ_node)));
    if (T->leaves == nullptr) {
        fprintf(stderr, "Out of memory in KSpq_cuttree_to_pq\n");
        rc = 1;
        goto CLEANUP;
    }
    memset(T->leaves, 0, static_cast<size_t>(n) * sizeof(PQ_node));
    // One leaf slot per cut tree node, numbered by its index; the slot of the extra node becomes
    // the excluded leaf.
    for (int i = 0; i < n; i++) {
        T->leaves[i].number = i;
        T->leaves[i].type = (i == ct->extranode) ? KSpq_PQ_EXCLUDED : KSpq_PQ_LEAF;
        T->leaves[i].parenttype = KSpq_PQ_P;
    }
    T->nodecount = n;
    T->excluded = ct->extranode;
    T->serial = -1;

    // The root's last child that is not the extra node is taken as the top of the tree; only a P
    // or Q top is accepted.
    for (cutnode *c = ct->root->child; c != nullptr; c = c->sibling) {
        if (c->type != KSpq_CUTNODE_EXTRA) top = c;
    }
    if (top == nullptr || (top->type != KSpq_CUTNODE_P && top->type != KSpq_CUTNODE_Q)) {
        fprintf(stderr, "Unknown node type %d\n", top == nullptr ? -1 : top->type);
        fprintf(stderr, "cuttree_to_pqtree_work failed\n");
        rc = 1;
        goto CLEANUP;
    }
    pqtop = copy_node_alloc(T, top->type == KSpq_CUTNODE_P ? KSpq_PQ_P : KSpq_PQ_Q);
    // Each frame keeps the cut node, its PQ copy and the next cut child still to copy; a frame is
    // popped once that cursor runs out.
    if (pqtop == nullptr || st.push({top, pqtop, top->child})) {
        fprintf(stderr, "Out of memory in cuttree_to_pqtree_work\n");
        fprintf(stderr, "cuttree_to_pqtree_work failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // The PQ root gets parent type P and no parent, so a climb from any leaf in KSpq_tree_root
    // ends at it.
    pqtop->parenttype = KSpq_PQ_P;
    while (st.count > 0) {
        frame *f = &st.frames[st.count - 1];
        cutnode *c = f->next;
        if (c == nullptr) {
            st.count--;
            continue;
        }
        // The cursor advances and the parent copy is read before any push, so nothing in this
        // frame is needed once a child frame is on top.
        f->next = c->sibling;
        PQ_node *parent = f->pq;
        if (c->type == KSpq_CUTNODE_LEAF) {
            // A leaf cut node's position in nodelist picks its PQ leaf, so leaf cut nodes must be
            // entries of ct->nodelist.
            link_child_front(parent, &T->leaves[c - ct->nodelist]);
        } else if (c->type == KSpq_CUTNODE_P || c->type == KSpq_CUTNODE_Q) {
            PQ_node *x = copy_node_alloc(T, c->type == KSpq_CUTNODE_P ? KSpq_PQ_P : KSpq_PQ_Q);
            if (x == nullptr || st.push({c, x, c->child})) {
                fprintf(stderr, "Out of memory in cuttree_to_pqtree_work\n");
                fprintf(stderr, "cuttree_to_pqtree_work failed\n");
                rc = 1;
                goto CLEANUP;
            }
            // Linked at the front, so every PQ child list runs in the reverse of the cut node's
            // child order.
            link_child_front(parent, x);
        } else {
            fprintf(stderr, "Unknown node type %d\n", c->type);
            fprintf(stderr, "cuttree_to_pqtree_work failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }

CLEANUP:
    // Dropping the pool also returns every inner node copied so far.
    if (rc) KSpq_tree_free(T);
    return rc;
}

int PQ_tree_to_cuttree(KSpq_tree *T, KSpq_cuttree *ct)
{
    struct frame {
        PQ_node *pq;
        cutnode *cut;
        PQ_node *prev;  /* the PQ child visited last */
        PQ_node *next;  /* the next PQ child to copy */
    };
    int rc = 0;
    int n = T->nodecount;
    cutnode *leaves = nullptr;
    cutnode *top = nullptr;
    cutnode *root = nullptr;
    // The root is found by climbing from a leaf; a tree with no leaves, or with a leaf on top, is
    // refused.
    PQ_node *pqroot = KSpq_tree_root(T);
    frame_stack<frame> st;

    if (pqroot == nullptr || (pqroot->type != KSpq_PQ_P && pqroot->type != KSpq_PQ_Q)) {
        fprintf(stderr, "Unknown node type %d\n", pqroot == nullptr ? -1 : pqroot->type);
        return 1;
    }
    leaves = static_cast<cutnode *>(KSutil_alloc_bytes(static_cast<size_t>(n) * sizeof(cutnode)));
    if (leaves == nullptr) {
        fprintf(stderr, "Out of memory in PQ_tree_to_cuttree\n");
        return 1;
    }
    // Every slot starts as an extra node; slots whose leaf the walk reaches become leaf nodes, and
    // the rest keep the extra type.
    for (int i = 0; i < n; i++) {
        leaves[i].type = KSpq_CUTNODE_EXTRA;
        leaves[i].child = nullptr;
        leaves[i].sibling = nullptr;
    }
    top = cutnode_alloc(ct);
    // On a failed push the new top is given back and cleared, so the cleanup does not free it a
    // second time.
    if (top == nullptr || st.push({pqroot, top, nullptr, pqroot->child_end[0]})) {
        if (top != nullptr) fprintf(stderr, "Out of memory in pqtree_to_cuttree_work\n");
        if (top != nullptr) cutnode_free(ct, top);
        top = nullptr;
        rc = 1;
        goto CLEANUP;
    }
    top->type = pqroot->type == KSpq_PQ_P ? KSpq_CUTNODE_P : KSpq_CUTNODE_Q;
    top->child = nullptr;
    top->sibling = nullptr;
    while (st.count > 0) {
        frame *f = &st.frames[st.count - 1];
        PQ_node *c = f->next;
        if (c == nullptr) {
            st.count--;
            continue;
        }
        // Sibling links are undirected: the next child is the neighbour of c other than the one
        // just visited, so prev moves along with the cursor.
        f->next = KSpq_list_next(c->sibling, f->prev);
        f->prev = c;
        cutnode *copy;
        if (c->type == KSpq_PQ_LEAF) {
            // A PQ leaf's number is its index, so its copy is the slot with the same index in the
            // new leaf array.
            copy = &leaves[c->number];
            copy->type = KSpq_CUTNODE_LEAF;
            copy->child = nullptr;
        } else if (c->type == KSpq_PQ_P || c->type == KSpq_PQ_Q) {
            copy = cutnode_alloc(ct);
            // A failed push frees only the new copy, which is not yet linked under its parent, so
            // the cleanup walk from top cannot reach it.
            if (copy == nullptr || st.push({c, copy, nullptr, c->child_end[0]})) {
                if (copy != nullptr) {
                    fprintf(stderr, "Out of memory in pqtree_to_cuttree_work\n");
                    cutnode_free(ct, copy);
                }
                rc = 1;
                goto CLEANUP;
            }
            copy->type = c->type == KSpq_PQ_P ? KSpq_CUTNODE_P : KSpq_CUTNODE_Q;
            copy->child = nullptr;
        } else {
            fprintf(stderr, "Unknown node type %d\n", c->type);
            rc = 1;
            goto CLEANUP;
        }
        // Putting each copy in front of its parent's child chain is what reverses each child list.
        copy->sibling = f->cut->child;
        f->cut->child = copy;
    }
    root = cutnode_alloc(ct);
    if (root == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    // The root's first child is the extra node, the slot of the excluded leaf, with the top after
    // it as its sibling: the shape KSpq_cuttree_to_pq reads back when it takes the root's
    // non-extra child as the top.
    root->type = KSpq_CUTNODE_ROOT;
    root->child = &leaves[T->excluded];
    root->sibling = nullptr;
    leaves[T->excluded].type = KSpq_CUTNODE_EXTRA;
    leaves[T->excluded].child = nullptr;
    leaves[T->excluded].sibling = top;
    // The record is filled only after every step succeeded, so on a failure ct keeps its earlier
    // contents.
    ct->nodecount = n;
    ct->extranode = T->excluded;
    ct->nodelist = leaves;
    ct->root = root;

CLEANUP:
    if (rc) {
        fprintf(stderr, "pqtree_to_cuttree_work failed\n");
        // Nodes already linked under top go back through the cut tree's free routine; the leaf
        // slots are freed as one array.
        if (top != nullptr) KSpq_cuttree_free_nodes(ct, top);
        KSutil_free_bytes(leaves);
    }
    return rc;
}

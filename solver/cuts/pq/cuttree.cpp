/*
 * Manages cut trees whose leaves sit in one array, nodelist, indexed by node number, while
 * internal nodes come from a free-list pool. Freeing walks the tree iteratively and, when stack
 * memory runs out, threads the remaining internal nodes through their own sibling links so that
 * they are still freed. KSpq_cuttree_trivial builds a two-level starting tree.
 * KSpq_cuttree_gen_cliques walks any tree depth first and hands a callback the leaves under each P
 * node and the leaves of each pair of neighbouring Q-node children.
 */
#include "solver/cuts/pq/cuttree.h"

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/cuts/pq/frame_stack.h"
#include "solver/tours/intptr_pool.h"

namespace {

bool is_leaf(const cutnode *n)
{
    return n->type == KSpq_CUTNODE_LEAF || n->type == KSpq_CUTNODE_EXTRA;
}

// Frees the internal nodes of a chain linked through sibling, and everything below them, with
// no memory beyond the links themselves.
void free_chain(KSpq_cuttree *t, cutnode *chain)
{
    while (chain != nullptr) {
        cutnode *n = chain;
        // The node's own sibling is read before that field is reused as the chain link. Each
        // internal child is threaded on through its sibling, so the tree's sibling links do not
        // survive the walk.
        chain = n->sibling;
        for (cutnode *c = n->child; c != nullptr;) {
            cutnode *s = c->sibling;
            if (!is_leaf(c)) {
                c->sibling = chain;
                chain = c;
            }
            c = s;
        }
        // Leaves are skipped because they belong to nodelist, not to the pool.
        cutnode_free(t, n);
    }
}

// Post-order over the internal nodes below top (top included), leaves skipped, each freed
// after its children as the recursive walk does. When no stack can be had the rest is freed
// in another order: a leak is worse than a different free-list order.
void free_work(KSpq_cuttree *t, cutnode *top)
{
    struct frame {
        cutnode *node;
        cutnode *next;
    };
    frame_stack<frame> st;
    // A leaf top frees nothing.
    if (top == nullptr || is_leaf(top)) return;
    if (st.push({top, top->child})) {
        // Cuts off top's real siblings so that the chain holds top alone.
        top->sibling = nullptr;
        free_chain(t, top);
        return;
    }
    while (st.count > 0) {
        frame *f = &st.frames[st.count - 1];
        if (f->next == nullptr) {
            cutnode *done = f->node;
            st.count--;
            cutnode_free(t, done);
            continue;
        }
        cutnode *c = f->next;
        if (is_leaf(c)) {
            f->next = c->sibling;
            continue;
        }
        // c stays the parent frame's next until its push succeeds, so after a failed push the
        // fallback below still frees c's subtree.
        if (st.push({c, c->child})) break;
        st.frames[st.count - 2].next = c->sibling;
    }
    // Only after a failed push: every frame's node and its children not yet visited are left.
    cutnode *chain = nullptr;
    // Each frame's next is its first child not yet entered, and the node of the frame above has
    // already been passed over by it, so setting child to next gives free_chain exactly the
    // unfreed part. After a normal finish the stack is empty and this loop does nothing.
    for (int i = 0; i < st.count; i++) {
        cutnode *n = st.frames[i].node;
        n->child = st.frames[i].next;
        n->sibling = chain;
        chain = n;
    }
    free_chain(t, chain);
}

}  // namespace

void KSpq_cuttree_free_nodes(KSpq_cuttree *t, cutnode *top)
{
    free_work(t, top);
}

cutnode *cutnode_alloc(KSpq_cuttree *t)
{
    if (t->pool.freelist == nullptr && KSpool_grow(&t->pool, 1, &cutnode::pool_link)) {
        fprintf(stderr, "cutnode_alloc failed\n");
        return nullptr;
    }
    cutnode *n = static_cast<cutnode *>(t->pool.freelist);
    t->pool.freelist = n->pool_link;
    return n;
}

void cutnode_free(KSpq_cuttree *t, cutnode *n)
{
    n->pool_link = static_cast<cutnode *>(t->pool.freelist);
    t->pool.freelist = n;
}

int KSpq_cuttree_outstanding(KSpq_cuttree *t)
{
    int total = 0, nfree = 0;
    return KSpool_count_outstanding(&t->pool, &cutnode::pool_link, &cutnode::type, &total, &nfree);
}

// Resets fields without freeing anything; a tree that holds nodes needs KSpq_cuttree_dispose
// first.
void KSpq_cuttree_setup(KSpq_cuttree *t)
{
    t->nodecount = -1;
    t->extranode = -1;
    t->nodelist = nullptr;
    t->root = nullptr;
    KSutil_ptr_pool_setup(&t->pool);
}

// Does not set the tree up again; KSpq_cuttree_trivial calls setup right after it.
void KSpq_cuttree_dispose(KSpq_cuttree *t)
{
    free_work(t, t->root);
    t->root = nullptr;
    if (t->nodelist != nullptr) KSutil_free_bytes(t->nodelist);
    t->nodelist = nullptr;
    int outstanding = KSpq_cuttree_outstanding(t);
    if (outstanding != 0) fprintf(stderr, "WARNING: %d outstanding cutnodes\n", outstanding);
    KSutil_ptr_pool_drop(&t->pool);
}

// Example: n 4 with extranode 0 gives a root with the extra leaf 0 and a P node whose children are
// 3, 2, 1, since each leaf is pushed in front.
int KSpq_cuttree_trivial(KSpq_cuttree *t, int n, int extranode)
{
    int rc = 0;
    cutnode *leaves = nullptr;
    cutnode *root = nullptr;
    cutnode *pnode = nullptr;

    KSpq_cuttree_dispose(t);
    KSpq_cuttree_setup(t);

    if (n < 3) {
        fprintf(stderr, "KSpq_cuttree_trivial can only handle graphs with >= 3 nodes\n");
        return -1;
    }
    if (extranode < 0 || extranode >= n) {
        fprintf(stderr, "KSpq_cuttree_trivial: extra node %d is not a node\n", extranode);
        return -1;
    }
    leaves = static_cast<cutnode *>(KSutil_alloc_bytes(static_cast<size_t>(n) * sizeof(cutnode)));
    if (leaves == nullptr) {
        fprintf(stderr, "Out of memory in KSpq_cuttree_trivial\n");
        rc = -1;
        goto CLEANUP;
    }
    root = cutnode_alloc(t);
    if (root == nullptr) {
        rc = -1;
        goto CLEANUP;
    }
    pnode = cutnode_alloc(t);
    if (pnode == nullptr) {
        rc = -1;
        goto CLEANUP;
    }
    root->type = KSpq_CUTNODE_ROOT;
    root->child = &leaves[extranode];
    root->sibling = nullptr;
    leaves[extranode].type = KSpq_CUTNODE_EXTRA;
    leaves[extranode].child = nullptr;
    leaves[extranode].sibling = pnode;
    pnode->type = KSpq_CUTNODE_P;
    pnode->child = nullptr;
    pnode->sibling = nullptr;
    for (int i = 0; i < n; i++) {
        if (i == extranode) continue;
        leaves[i].type = KSpq_CUTNODE_LEAF;
        leaves[i].child = nullptr;
        leaves[i].sibling = pnode->child;
        pnode->child = &leaves[i];
    }
    t->nodecount = n;
    t->extranode = extranode;
    t->nodelist = leaves;
    t->root = root;

CLEANUP:
    // t->root and nodelist are assigned only on success, so the pieces are freed here and dispose
    // sees an empty tree.
    if (rc) {
        if (pnode != nullptr) cutnode_free(t, pnode);
        if (root != nullptr) cutnode_free(t, root);
        if (leaves != nullptr) KSutil_free_bytes(leaves);
        KSpq_cuttree_dispose(t);
    }
    return rc;
}

// Leaf numbers are appended to arr in depth-first order, so the leaves under a node fill
// arr[start, cnt) once it finishes. A P node reports that range. A Q node, at the end of each
// child from the second on, reports the range from the previous child's start. Example: a Q with
// children A (5, 6), B (7), C (8) reports {5, 6, 7}, then {7, 8}. A callback that sets stop ends
// the walk with 0.
int KSpq_cuttree_gen_cliques(KSpq_cuttree *t, void *u_data, KSpq_cut_callback cut_callback)
{
    struct frame {
        cutnode *node;
        cutnode *next;  /* next child to visit */
        int start;      /* nodes appended before the node was entered */
        int prevstart;  /* Q node: where the previous child's nodes begin */
        int curstart;   /* where the current child's nodes begin */
        int seen;       /* children finished */
    };
    int rc = 0;
    int stop = 0;
    int cnt = 0;
    int *arr = nullptr;
    frame_stack<frame> st;

    if (t->root == nullptr) return 0;
    arr = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(t->nodecount > 0 ? t->nodecount : 1) * sizeof(int)));
    if (arr == nullptr) {
        fprintf(stderr, "Out of memory in KSpq_cuttree_gen_cliques\n");
        return 1;
    }

    auto call = [&](int from) -> int {
        if (cut_callback(arr + from, cnt - from, &stop, u_data)) {
            fprintf(stderr, "cut_callback failed\n");
            fprintf(stderr, "cuttree_gen_work failed\n");
            return 1;
        }
        return 0;
    };
    // The child of f that began at f->curstart is finished: a Q node reports the pair it ends.
    auto child_done = [&](frame *f) -> int {
        f->seen++;
        if (f->node->type == KSpq_CUTNODE_Q && f->seen >= 2 && call(f->prevstart)) return 1;
        f->prevstart = f->curstart;
        return 0;
    };

    // A root that is a leaf returns 1.
    if (is_leaf(t->root) || st.push({t->root, t->root->child, 0, 0, 0, 0})) {
        if (!is_leaf(t->root)) fprintf(stderr, "Out of memory in KSpq_cuttree_gen_cliques\n");
        rc = 1;
        goto CLEANUP;
    }
    while (st.count > 0 && !stop) {
        frame *f = &st.frames[st.count - 1];
        if (f->next == nullptr) {
            cutnode *n = f->node;
            int start = f->start;
            st.count--;
            if (n->type == KSpq_CUTNODE_P) {
                if ((rc = call(start))) goto CLEANUP;
                if (stop) break;
            }
            // The popped node was a child of the frame now on top, which counts it as finished.
            if (st.count > 0 && (rc = child_done(&st.frames[st.count - 1]))) goto CLEANUP;
            continue;
        }
        cutnode *c = f->next;
        f->next = c->sibling;
        // Set before the child is entered so that child_done knows where its leaves begin.
        f->curstart = cnt;
        if (is_leaf(c)) {
            // Each slot holds one leaf, so more than nodecount leaves is reported as an error
            // before arr is written past its end.
            if (cnt >= t->nodecount) {
                fprintf(stderr, "cut tree holds more leaves than nodes\n");
                rc = 1;
                goto CLEANUP;
            }
            arr[cnt++] = static_cast<int>(c - t->nodelist);
            if ((rc = child_done(f))) goto CLEANUP;
        } else if (st.push({c, c->child, cnt, cnt, cnt, 0})) {
            fprintf(stderr, "Out of memory in KSpq_cuttree_gen_cliques\n");
            rc = 1;
            goto CLEANUP;
        }
    }

CLEANUP:
    KSutil_free_bytes(arr);
    return rc;
}

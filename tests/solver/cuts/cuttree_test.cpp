// The cut tree: the trivial tree, disposal and its leak count, and the clique family walk on
// hand-built trees (P and Q nodes, the stop flag, errors, a chain as deep as the node count).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/cuts/pq/cuttree.h"
#include "tests/solver/fail_alloc.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using Sets = std::vector<std::vector<int>>;

struct Tree {
    KSpq_cuttree t;
    Tree() { KSpq_cuttree_setup(&t); }
    ~Tree() { KSpq_cuttree_dispose(&t); }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
};

// A tree shape: a leaf (node >= 0) or an internal node of a type with children.
struct Shape {
    int node = -1;
    int type = KSpq_CUTNODE_P;
    std::vector<Shape> kids;
};
Shape L(int v) { return Shape{v, KSpq_CUTNODE_LEAF, {}}; }
Shape P(std::vector<Shape> k) { return Shape{-1, KSpq_CUTNODE_P, std::move(k)}; }
Shape Q(std::vector<Shape> k) { return Shape{-1, KSpq_CUTNODE_Q, std::move(k)}; }

cutnode* BuildNode(KSpq_cuttree* t, const Shape& s) {
    cutnode* n;
    if (s.node >= 0) {
        n = &t->nodelist[s.node];
        n->type = KSpq_CUTNODE_LEAF;
    } else {
        n = cutnode_alloc(t);
        n->type = s.type;
    }
    n->child = nullptr;
    n->sibling = nullptr;
    cutnode* last = nullptr;
    for (const Shape& k : s.kids) {
        cutnode* c = BuildNode(t, k);
        if (last == nullptr) n->child = c;
        else last->sibling = c;
        last = c;
    }
    return n;
}

// root -> the extra node's leaf, then the top shape.
void Build(KSpq_cuttree* t, int n, int extra, const Shape& top) {
    t->nodecount = n;
    t->extranode = extra;
    t->nodelist = static_cast<cutnode*>(KSutil_alloc_bytes(n * sizeof(cutnode)));
    t->root = cutnode_alloc(t);
    t->root->type = KSpq_CUTNODE_ROOT;
    t->root->sibling = nullptr;
    cutnode* x = &t->nodelist[extra];
    x->type = KSpq_CUTNODE_EXTRA;
    x->child = nullptr;
    t->root->child = x;
    x->sibling = BuildNode(t, top);
}

struct Walk {
    Sets sets;
    int stop_at = -1;  // set the stop flag in this call (counted from 0)
    int fail_at = -1;  // return an error from this call
};

int Collect(const int* nodes, int count, int* stop, void* u) {
    Walk* w = static_cast<Walk*>(u);
    w->sets.emplace_back(nodes, nodes + count);
    int call = static_cast<int>(w->sets.size()) - 1;
    if (call == w->stop_at) *stop = 1;
    return call == w->fail_at ? 1 : 0;
}

TEST(CutTree, TrivialTreeShape) {
    struct Case {
        int n, extra;
        std::vector<int> leaves;  // the P node's children in order
    };
    const Case cases[] = {
        {3, 0, {2, 1}},
        {5, 0, {4, 3, 2, 1}},
        {5, 2, {4, 3, 1, 0}},
        {4, 3, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n * 10 + c.extra);
        Tree tr;
        KSpq_cuttree* t = &tr.t;
        ASSERT_EQ(KSpq_cuttree_trivial(t, c.n, c.extra), 0);
        EXPECT_EQ(t->nodecount, c.n);
        EXPECT_EQ(t->extranode, c.extra);
        ASSERT_NE(t->root, nullptr);
        EXPECT_EQ(t->root->type, KSpq_CUTNODE_ROOT);
        EXPECT_EQ(t->root->sibling, nullptr);
        cutnode* x = t->root->child;
        ASSERT_EQ(x, &t->nodelist[c.extra]);
        EXPECT_EQ(x->type, KSpq_CUTNODE_EXTRA);
        EXPECT_EQ(x->child, nullptr);
        cutnode* p = x->sibling;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->type, KSpq_CUTNODE_P);
        EXPECT_EQ(p->sibling, nullptr);
        std::vector<int> got;
        for (cutnode* l = p->child; l != nullptr; l = l->sibling) {
            EXPECT_EQ(l->type, KSpq_CUTNODE_LEAF);
            EXPECT_EQ(l->child, nullptr);
            got.push_back(static_cast<int>(l - t->nodelist));
        }
        EXPECT_EQ(got, c.leaves);
        EXPECT_EQ(KSpq_cuttree_outstanding(t), 2);

        // Its family is exactly one set: every node but the extra one.
        Walk w;
        EXPECT_EQ(KSpq_cuttree_gen_cliques(t, &w, Collect), 0);
        EXPECT_EQ(w.sets, Sets{c.leaves});
    }
}

TEST(CutTree, TrivialTreeRefusalsLeaveAnEmptyTree) {
    struct Case {
        int n, extra, fail_after;
        std::string err;
    };
    const Case cases[] = {
        {2, 0, -1, "KSpq_cuttree_trivial can only handle graphs with >= 3 nodes\n"},
        {0, 0, -1, "KSpq_cuttree_trivial can only handle graphs with >= 3 nodes\n"},
        {-4, 0, -1, "KSpq_cuttree_trivial can only handle graphs with >= 3 nodes\n"},
        // Disposing the old tree takes one allocation (its walk's stack).
        {5, 0, 1, "Out of memory in KSpq_cuttree_trivial\n"},
        {5, 0, 2, "ptr alloc failed\ncutnode_alloc failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n * 10 + c.fail_after);
        Tree tr;
        // A tree that was there before is replaced even when the new one cannot be built.
        ASSERT_EQ(KSpq_cuttree_trivial(&tr.t, 4, 0), 0);
        CaptureStderr();
        int rc;
        {
            FailAllocAfter fail(c.fail_after);
            rc = KSpq_cuttree_trivial(&tr.t, c.n, c.extra);
        }
        std::string err = GetCapturedStderr();
        EXPECT_EQ(rc, -1);
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
        EXPECT_EQ(err.find("outstanding"), std::string::npos) << err;
        EXPECT_EQ(tr.t.root, nullptr);
        EXPECT_EQ(tr.t.nodelist, nullptr);
        Walk w;
        EXPECT_EQ(KSpq_cuttree_gen_cliques(&tr.t, &w, Collect), 0);
        EXPECT_TRUE(w.sets.empty());
    }
}

TEST(CutTree, DisposeWarnsOnlyAboutNodesNotGivenBack) {
    {
        Tree tr;
        CaptureStderr();
        KSpq_cuttree_dispose(&tr.t);
        EXPECT_EQ(GetCapturedStderr(), "");
        EXPECT_EQ(tr.t.nodecount, -1);
        KSpq_cuttree_setup(&tr.t);
    }
    {
        Tree tr;
        ASSERT_EQ(KSpq_cuttree_trivial(&tr.t, 6, 0), 0);
        cutnode* stray = cutnode_alloc(&tr.t);
        ASSERT_NE(stray, nullptr);
        CaptureStderr();
        KSpq_cuttree_dispose(&tr.t);
        EXPECT_EQ(GetCapturedStderr(), "WARNING: 1 outstanding cutnodes\n");
        // The counts stay; root and leaves are gone.
        EXPECT_EQ(tr.t.nodecount, 6);
        EXPECT_EQ(tr.t.extranode, 0);
        EXPECT_EQ(tr.t.root, nullptr);
        EXPECT_EQ(tr.t.nodelist, nullptr);
        KSpq_cuttree_setup(&tr.t);
    }
}

TEST(CutTree, CliqueFamilyOfHandBuiltTrees) {
    struct Case {
        const char* name;
        int n;
        Shape top;
        Sets want;
    };
    const std::vector<Case> cases = {
        {"Q node of three leaves", 4, Q({L(1), L(2), L(3)}), {{1, 2}, {2, 3}}},
        {"Q node with a P child", 5, Q({L(1), P({L(2), L(3)}), L(4)}), {{2, 3}, {1, 2, 3}, {2, 3, 4}}},
        {"P node over Q nodes", 7, P({Q({L(1), L(2), L(3)}), Q({L(6), L(5), L(4)})}),
         {{1, 2}, {2, 3}, {6, 5}, {5, 4}, {1, 2, 3, 6, 5, 4}}},
        {"Q node of Q nodes", 7, Q({Q({L(3), L(1)}), L(2), Q({L(4), L(6), L(5)})}),
         {{3, 1}, {3, 1, 2}, {4, 6}, {6, 5}, {2, 4, 6, 5}}},
        {"nested P nodes", 6, P({L(5), P({L(4), P({L(1), L(2)})}), L(3)}),
         {{1, 2}, {4, 1, 2}, {5, 4, 1, 2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tr;
        Build(&tr.t, c.n, 0, c.top);
        Walk w;
        EXPECT_EQ(KSpq_cuttree_gen_cliques(&tr.t, &w, Collect), 0);
        EXPECT_EQ(w.sets, c.want);
    }
}

TEST(CutTree, StopFlagAndCallbackErrorsEndTheWalk) {
    struct Case {
        int stop_at, fail_at, rc;
        size_t calls;
        std::string err;
    };
    const Case cases[] = {
        {0, -1, 0, 1, ""},
        {1, -1, 0, 2, ""},
        {2, -1, 0, 3, ""},
        {-1, 0, 1, 1, "cut_callback failed\ncuttree_gen_work failed\n"},
        {-1, 1, 1, 2, "cut_callback failed\ncuttree_gen_work failed\n"},
        {-1, -1, 0, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop_at * 10 + c.fail_at);
        Tree tr;
        Build(&tr.t, 5, 0, Q({L(1), P({L(2), L(3)}), L(4)}));
        Walk w;
        w.stop_at = c.stop_at;
        w.fail_at = c.fail_at;
        CaptureStderr();
        EXPECT_EQ(KSpq_cuttree_gen_cliques(&tr.t, &w, Collect), c.rc);
        EXPECT_EQ(GetCapturedStderr(), c.err);
        EXPECT_EQ(w.sets.size(), c.calls);
    }
}

// P_k holds leaf k and P_{k+1}; the last P node holds the two highest leaves: a tree as deep as
// its node count.
void BuildChain(KSpq_cuttree* t, int n) {
    t->nodecount = n;
    t->extranode = 0;
    t->nodelist = static_cast<cutnode*>(KSutil_alloc_bytes(n * sizeof(cutnode)));
    t->root = cutnode_alloc(t);
    t->root->type = KSpq_CUTNODE_ROOT;
    t->root->sibling = nullptr;
    t->root->child = &t->nodelist[0];
    t->nodelist[0] = {KSpq_CUTNODE_EXTRA, nullptr, nullptr, nullptr};
    cutnode* up = &t->nodelist[0];
    for (int k = 1; k < n - 2; ++k) {
        cutnode* p = cutnode_alloc(t);
        p->type = KSpq_CUTNODE_P;
        p->sibling = nullptr;
        p->child = &t->nodelist[k];
        t->nodelist[k] = {KSpq_CUTNODE_LEAF, nullptr, nullptr, nullptr};
        up->sibling = p;  // the extra leaf, then each leaf k-1, is followed by the next P node
        up = &t->nodelist[k];
    }
    cutnode* last = cutnode_alloc(t);
    last->type = KSpq_CUTNODE_P;
    last->sibling = nullptr;
    last->child = &t->nodelist[n - 2];
    t->nodelist[n - 2] = {KSpq_CUTNODE_LEAF, nullptr, &t->nodelist[n - 1], nullptr};
    t->nodelist[n - 1] = {KSpq_CUTNODE_LEAF, nullptr, nullptr, nullptr};
    up->sibling = last;
}

TEST(CutTree, MillionDeepChainIsWalkedAndDisposedWithoutRecursion) {
    const int n = 1000002;
    Tree tr;
    KSpq_cuttree* t = &tr.t;
    BuildChain(t, n);
    EXPECT_EQ(KSpq_cuttree_outstanding(t), n - 1);  // the root and n - 2 P nodes

    // The first set reported is the deepest P node's.
    Walk w;
    w.stop_at = 0;
    EXPECT_EQ(KSpq_cuttree_gen_cliques(t, &w, Collect), 0);
    ASSERT_EQ(w.sets.size(), 1u);
    EXPECT_EQ(w.sets[0], (std::vector<int>{n - 2, n - 1}));

    CaptureStderr();
    KSpq_cuttree_dispose(t);
    EXPECT_EQ(GetCapturedStderr(), "");
    KSpq_cuttree_setup(t);
}

TEST(CutTree, DisposeGivesEveryNodeBackWhenItsStackCannotGrow) {
    // The walk's stack starts with room for 1000 frames: fail its first and its second growth.
    for (int fail_after : {0, 1}) {
        SCOPED_TRACE(fail_after);
        Tree tr;
        BuildChain(&tr.t, 3000);
        CaptureStderr();
        {
            FailAllocAfter fail(fail_after);
            KSpq_cuttree_dispose(&tr.t);
        }
        std::string err = GetCapturedStderr();
        EXPECT_EQ(err.find("outstanding"), std::string::npos) << err;
        EXPECT_EQ(tr.t.root, nullptr);
        KSpq_cuttree_setup(&tr.t);
    }
}

}  // namespace

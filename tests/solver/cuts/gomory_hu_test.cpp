/*
 * Builds Gomory-Hu trees with KScut_gomory_hu over small graphs and checks each tree's links, node
 * numbering, classes and cut values. Each cut value is checked against a direct cut sum and, where
 * the graph is small enough, against an exhaustive minimum-cut search. build seeds a fresh
 * random_state and fills a Tree wrapper, which owns init and free, and check_tree then walks the
 * tree's node array. The tests cover hand-made edge cases, rejected input, agreement between two
 * builds with the same seed, a 3000-leaf star run on a small stack, and failure of each allocation
 * in turn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "solver/base/util/random_state.h"
#include "solver/cuts/gomory_hu.h"
#include "tests/solver/cuts/small_stack.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Undirected graph on nodes 0..n-1: edge e joins elist[2e] and elist[2e+1] with capacity cap[e],
// so the edge count is cap.size().
struct Graph {
    int n = 0;
    std::vector<int> elist;
    std::vector<double> cap;
};

// A tree released at the end of its scope.
struct Tree {
    gomory_hu_tree t;
    Tree() { KScut_gomory_hu_tree_init(&t); }
    ~Tree() { KScut_gomory_hu_tree_free(&t); }
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;
};

// A fresh state per call means two calls with the same graph, specials and seed draw the same
// random stream; the tests treat an empty special list as every node being special and expect 0 on
// success.
int build(Tree *tree, const Graph &g, const std::vector<int> &special, int seed)
{
    random_state r;
    KSutil_rand_seed(seed, &r);
    return KScut_gomory_hu(&tree->t, g.n, static_cast<int>(g.cap.size()), g.elist.data(), g.cap.data(),
                           static_cast<int>(special.size()), special.data(), &r);
}

// Sums the capacity of edges with exactly one end marked in `in`, which must have one entry per
// node; e.g. on the path 0-1-2-3 with capacities 1, 2, 3 and in = {0,1}, only edge 1-2 crosses,
// giving 2.
double delta(const Graph &g, const std::vector<char> &in)
{
    double sum = 0.0;
    for (size_t e = 0; e < g.cap.size(); e++)
        if (in[static_cast<size_t>(g.elist[2 * e])] != in[static_cast<size_t>(g.elist[2 * e + 1])]) sum += g.cap[e];
    return sum;
}

// The minimum cut between s and t by enumerating every side of s.
double brute_mincut(const Graph &g, int s, int t)
{
    // Sentinel above any real cut; it is also what comes back when s == t, since no mask can hold
    // s and exclude t.
    double best = 1e300;
    std::vector<char> in(static_cast<size_t>(g.n));
    // Walks all 2^n subsets, so callers keep n small; the tests reach at most 12 nodes here (4096
    // masks).
    for (long mask = 0; mask < (1L << g.n); mask++) {
        // Keeps only sides that contain s and leave out t.
        if (!((mask >> s) & 1) || ((mask >> t) & 1)) continue;
        for (int i = 0; i < g.n; i++) in[static_cast<size_t>(i)] = static_cast<char>((mask >> i) & 1);
        best = std::min(best, delta(g, in));
    }
    return best;
}

// The graph nodes of the classes in v's subtree.
std::vector<char> subtree_nodes(const Graph &g, const gomory_hu_tree_node *v)
{
    std::vector<char> in(static_cast<size_t>(g.n), 0);
    // An explicit stack instead of recursion, so deep trees do not grow the call stack.
    std::vector<const gomory_hu_tree_node *> stack = {v};
    while (!stack.empty()) {
        const gomory_hu_tree_node *u = stack.back();
        stack.pop_back();
        for (int i = 0; i < u->classcount; i++) in[static_cast<size_t>(u->nclass[i])] = 1;
        // Children form a singly linked list through child and then sibling.
        for (const gomory_hu_tree_node *c = u->child; c != nullptr; c = c->sibling) stack.push_back(c);
    }
    return in;
}

// The tree's shape, classes and the cut property; returns the number of tree nodes.
int check_tree(const Graph &g, const gomory_hu_tree &t, const std::set<int> &specials, bool brute)
{
    // The tree must have exactly one node per distinct special, occupying nodes[0..count-1].
    const int count = static_cast<int>(specials.size());
    EXPECT_NE(t.root, nullptr);
    if (t.root == nullptr) return 0;
    EXPECT_EQ(t.root, &t.nodes[0]);
    EXPECT_EQ(t.root->parent, nullptr);
    // The root carries 1e30 as its cut value, compared exactly.
    EXPECT_EQ(t.root->cutval, 1e30);
    EXPECT_EQ(t.root->ndescendants, count);
    // Maps each graph node to the tree node whose class holds it; -1 means unclaimed, which
    // catches both a node in two classes and a node in none.
    std::vector<int> owner(static_cast<size_t>(g.n), -1);
    std::set<int> seen;
    for (int i = 0; i < count; i++) {
        const gomory_hu_tree_node *v = &t.nodes[i];
        EXPECT_EQ(v->num, i);
        seen.insert(v->special);
        int desc = 1;
        for (const gomory_hu_tree_node *c = v->child; c != nullptr; c = c->sibling) {
            EXPECT_EQ(c->parent, v);
            // Every child numbered after its parent, as a preorder numbering gives.
            EXPECT_GT(c->num, v->num);  // preorder
            desc += c->ndescendants;
        }
        // ndescendants counts the node itself plus every child's ndescendants.
        EXPECT_EQ(v->ndescendants, desc);
        bool has_special = false;
        for (int k = 0; k < v->classcount; k++) {
            int node = v->nclass[k];
            EXPECT_TRUE(node >= 0 && node < g.n);
            // Skips out-of-range entries so the owner index stays in bounds after the failure is
            // reported.
            if (node < 0 || node >= g.n) continue;
            EXPECT_EQ(owner[static_cast<size_t>(node)], -1) << "node " << node << " in two classes";
            owner[static_cast<size_t>(node)] = i;
            if (node == v->special) has_special = true;
        }
        EXPECT_TRUE(has_special) << "tree node " << i;
        if (v->parent == nullptr) continue;
        // The tree edge above v must cut exactly the graph nodes in v's subtree classes from the
        // rest.
        EXPECT_NEAR(delta(g, subtree_nodes(g, v)), v->cutval, 1e-8);
        if (brute) {
            // The Gomory-Hu property: the tree edge's value is the true minimum cut between the
            // two specials it joins; only run when enumeration is affordable.
            EXPECT_NEAR(v->cutval, brute_mincut(g, v->special, v->parent->special), 1e-8);
        }
    }
    // With count tree nodes and this set equal to the count distinct specials, no special can
    // appear twice.
    EXPECT_EQ(seen, specials);
    for (int i = 0; i < g.n; i++) EXPECT_NE(owner[static_cast<size_t>(i)], -1) << "node " << i << " in no class";
    return count;
}

// Each pair becomes an edge unless rng() % 3 == 0; kind 0 gives zero capacities, 1 a tiny 5e-10, 2
// a multiple of 0.5 from 0 to 2, and any other kind a uniform value in [0, 3).
Graph random_graph(int n, int kind, std::mt19937_64 &rng)
{
    Graph g;
    g.n = n;
    std::uniform_real_distribution<double> real(0.0, 3.0);
    for (int i = 0; i < n; i++) {
        for (int j = i + 1; j < n; j++) {
            if (rng() % 3 == 0) continue;
            double c = 0.0;
            switch (kind) {
            case 0: c = 0.0; break;
            case 1: c = 5e-10; break;
            case 2: c = 0.5 * static_cast<double>(rng() % 5); break;
            default: c = real(rng); break;
            }
            g.elist.push_back(i);
            g.elist.push_back(j);
            g.cap.push_back(c);
        }
    }
    return g;
}

TEST(GomoryHu, EdgeCases)
{
    struct Case {
        const char *name;
        Graph g;
        std::vector<int> special;
        std::vector<double> cutvals;   // of the non-root tree nodes, sorted
    };
    // Path 0-1-2-3; its minimum cut between the two ends is its lightest edge, 1.0.
    Graph path = {4, {0, 1, 1, 2, 2, 3}, {1.0, 2.0, 3.0}};
    // Two components {0,1} and {2,3}, so one tree edge must have cut value 0.
    Graph two_parts = {4, {0, 1, 2, 3}, {1.5, 2.5}};
    const std::vector<Case> cases = {
        {"one node, all special", {1, {}, {}}, {}, {}},
        {"one special of a path", path, {2}, {}},
        {"all nodes of a path", path, {}, {1.0, 2.0, 3.0}},
        {"two ends of a path", path, {0, 3}, {1.0}},
        {"repeated specials", path, {3, 0, 3, 0}, {1.0}},
        {"disconnected", two_parts, {}, {0.0, 1.5, 2.5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        // An empty special list is passed as count 0, and every node is then expected to be
        // special.
        ASSERT_EQ(build(&tree, c.g, c.special, 7), 0);
        std::set<int> specials(c.special.begin(), c.special.end());
        if (c.special.empty())
            for (int i = 0; i < c.g.n; i++) specials.insert(i);
        int count = check_tree(c.g, tree.t, specials, true);
        std::vector<double> vals;
        // Skips index 0, the root, whose value is the 1e30 sentinel.
        for (int i = 1; i < count; i++) vals.push_back(tree.t.nodes[i].cutval);
        std::sort(vals.begin(), vals.end());
        EXPECT_EQ(vals, c.cutvals);
        // With one special, the single tree node's class must hold every graph node; with all
        // nodes special, each class is a singleton.
        if (specials.size() == 1) {
            EXPECT_EQ(tree.t.root->classcount, c.g.n);
        } else if (c.special.empty()) {
            for (int i = 0; i < count; i++) EXPECT_EQ(tree.t.nodes[i].classcount, 1);
        }
    }
}

TEST(GomoryHu, RefusesBadInput)
{
    struct Case {
        const char *name;
        Graph g;
        std::vector<int> special;
        int nspecial;
    };
    const std::vector<Case> cases = {
        {"no nodes", {0, {}, {}}, {}, 0},
        {"special beyond the nodes", {5, {0, 1}, {1.0}}, {1, 7}, 2},
        {"negative special count", {5, {0, 1}, {1.0}}, {1}, -1},
        {"edge end -1", {5, {0, 1, -1, 2}, {1.0, 1.0}}, {}, 0},
        {"edge end n", {5, {0, 5}, {1.0}}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gomory_hu_tree t;
        // A bogus non-null root, so the later null check proves the failing call writes the field.
        t.root = reinterpret_cast<gomory_hu_tree_node *>(&t);  // must be reset
        random_state r;
        KSutil_rand_seed(1, &r);
        CaptureStderr();
        int rc = KScut_gomory_hu(&t, c.g.n, static_cast<int>(c.g.cap.size()), c.g.elist.data(), c.g.cap.data(),
                                 c.nspecial, c.special.data(), &r);
        std::string err = GetCapturedStderr();
        EXPECT_EQ(rc, 1);
        EXPECT_FALSE(err.empty());
        EXPECT_EQ(t.root, nullptr);
        EXPECT_EQ(t.nodes, nullptr);
        EXPECT_EQ(t.numbers, nullptr);
    }
}

TEST(GomoryHu, RandomGraphsAgainstEnumeration)
{
    std::mt19937_64 rng(42);
    for (int trial = 0; trial < 160; trial++) {
        const int n = 2 + trial % 11;
        const int kind = (trial / 11) % 4;
        Graph g = random_graph(n, kind, rng);
        std::vector<int> special;
        if (trial % 2 == 1) {
            // Odd trials draw k in 1..n specials with repetition, so duplicates and a single
            // special both occur.
            int k = 1 + static_cast<int>(rng() % static_cast<unsigned>(n));
            for (int i = 0; i < k; i++) special.push_back(static_cast<int>(rng() % static_cast<unsigned>(n)));
        }
        std::set<int> specials(special.begin(), special.end());
        if (special.empty())
            for (int i = 0; i < n; i++) specials.insert(i);
        SCOPED_TRACE("trial " + std::to_string(trial));
        // Per seed, two builds must agree field by field, compared exactly since the same
        // computation runs twice.
        for (int seed : {1, 99}) {
            Tree a, b;
            ASSERT_EQ(build(&a, g, special, seed), 0);
            ASSERT_EQ(build(&b, g, special, seed), 0);
            int count = check_tree(g, a.t, specials, true);
            // One state, one tree.
            for (int i = 0; i < count; i++) {
                EXPECT_EQ(a.t.nodes[i].special, b.t.nodes[i].special);
                EXPECT_EQ(a.t.nodes[i].cutval, b.t.nodes[i].cutval);
                EXPECT_EQ(a.t.nodes[i].ndescendants, b.t.nodes[i].ndescendants);
                EXPECT_EQ(std::vector<int>(a.t.nodes[i].nclass, a.t.nodes[i].nclass + a.t.nodes[i].classcount),
                          std::vector<int>(b.t.nodes[i].nclass, b.t.nodes[i].nclass + b.t.nodes[i].classcount));
            }
        }
    }
}

TEST(GomoryHu, DeepStarOnSmallStack)
{
    const int leaves = 3000;
    Graph g;
    g.n = leaves + 1;
    for (int i = 1; i <= leaves; i++) {
        g.elist.push_back(0);
        g.elist.push_back(i);
        // Capacities cycle through 1.0, 1.25, ..., 2.5 by i % 7.
        g.cap.push_back(1.0 + (i % 7) * 0.25);
    }
    int rc = -1;
    Tree tree;
    // The whole build must finish on a 256 KiB stack.
    ASSERT_TRUE(run_on_small_stack(256 * 1024, [&] { rc = build(&tree, g, {}, 3); }));
    ASSERT_EQ(rc, 0);
    std::set<int> all;
    for (int i = 0; i < g.n; i++) all.insert(i);
    // No enumeration: 3001 nodes is far beyond what brute_mincut can walk.
    check_tree(g, tree.t, all, false);
    // In a star every leaf's minimum cut to anything is its own edge.
    for (int i = 0; i < g.n; i++) {
        const gomory_hu_tree_node *v = &tree.t.nodes[i];
        if (v->parent == nullptr) continue;
        // Takes v's special unless it is the centre 0, in which case the parent's; e.g. leaf 9
        // gives 1 + (9 % 7) * 0.25 = 1.5.
        int leaf = v->special != 0 ? v->special : v->parent->special;
        EXPECT_DOUBLE_EQ(v->cutval, 1.0 + (leaf % 7) * 0.25);
    }
}

TEST(GomoryHu, AllocationFailures)
{
    std::mt19937_64 rng(5);
    Graph g = random_graph(9, 3, rng);
    std::set<int> all;
    for (int i = 0; i < g.n; i++) all.insert(i);
    // k grows from 0 until the build returns 0; every earlier k must fail with 1, print a message
    // and leave the tree's arrays null.
    for (int k = 0;; k++) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        Tree tree;
        int rc;
        CaptureStderr();
        {
            // The guard's scope ends before check_tree runs, so the check itself allocates
            // normally.
            FailAllocAfter fail(k);
            rc = build(&tree, g, {}, 11);
        }
        std::string err = GetCapturedStderr();
        EXPECT_EQ(err.find("outstanding"), std::string::npos) << err;
        if (rc == 0) {
            check_tree(g, tree.t, all, true);
            break;
        }
        EXPECT_EQ(rc, 1);
        EXPECT_FALSE(err.empty());
        EXPECT_EQ(tree.t.root, nullptr);
        EXPECT_EQ(tree.t.nodes, nullptr);
        // Bounds the loop in case the build never succeeds.
        ASSERT_LT(k, 10000);
    }
}

}  // namespace

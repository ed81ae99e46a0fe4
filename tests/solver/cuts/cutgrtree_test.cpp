// The weighted working copy of a cut tree: counts and weights against direct sums over x,
// the leaf chain and the three kinds of offers, necklaces, and allocation failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "solver/cuts/pq/cutgrtree.h"
#include "solver/cuts/pq/pq_tree.h"
#include "tests/solver/cuts/cuttree_shapes.h"
#include "tests/solver/cuts/support_gen.h"
#include "tests/solver/fail_alloc.h"

namespace {

using cuttree_shapes::BuildCutTree;
using cuttree_shapes::CutShape;
using cuttree_shapes::RandomShape;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using Set = std::set<int>;

using cuttree_shapes::CutTree;
// Owns one cutgrtree: cutgrtree_init runs on construction and cutgrtree_free runs on destruction.
// Copying is deleted, so each tree is freed by exactly one owner.
struct Copy {
    cutgrtree g;
    Copy() { cutgrtree_init(&g); }
    ~Copy() { cutgrtree_free(&g); }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;
};

using PQ = cuttree_shapes::PQTree;
// A leaf's number is its offset in G->leaves, so leaf and extra nodes live in that array indexed
// by node number; internal nodes add nothing to the set but are walked through.
Set Leaves(cutgrtree* G, cutgrnode* g) {
    Set s;
    std::function<void(cutgrnode*)> walk = [&](cutgrnode* u) {
        if (u->type == KSpq_CUTNODE_LEAF || u->type == KSpq_CUTNODE_EXTRA) s.insert(static_cast<int>(u - G->leaves));
        for (cutgrnode* c = u->child; c != nullptr; c = c->sibling) walk(c);
    };
    walk(g);
    return s;
}

// Breadth-first, with the root first. out grows while it is scanned, so it is indexed rather than
// iterated, because push_back may reallocate.
std::vector<cutgrnode*> AllNodes(cutgrnode* root) {
    std::vector<cutgrnode*> out{root};
    for (size_t i = 0; i < out.size(); i++) {
        for (cutgrnode* c = out[i]->child; c != nullptr; c = c->sibling) out.push_back(c);
    }
    return out;
}

// An edge counts in either orientation. Because of the ||, an edge is added at most once even if a
// and b overlap.
double Between(const support_gen::Support& s, const Set& a, const Set& b) {
    double sum = 0.0;
    for (size_t e = 0; e < s.x.size(); e++) {
        int u = s.elist[2 * e], v = s.elist[2 * e + 1];
        if ((a.count(u) && b.count(v)) || (a.count(v) && b.count(u))) sum += s.x[e];
    }
    return sum;
}

double Inside(const support_gen::Support& s, const Set& a) {
    double sum = 0.0;
    for (size_t e = 0; e < s.x.size(); e++) {
        if (a.count(s.elist[2 * e]) && a.count(s.elist[2 * e + 1])) sum += s.x[e];
    }
    return sum;
}

// Counts and weights of every node against sums straight from x.
void CheckWeights(cutgrtree* G, const support_gen::Support& s) {
    Set all;
    for (int v = 0; v < s.ncount; v++) all.insert(v);
    // Every node's leafcount and inside weight must match its leaf set; the root has no siblings
    // or outside weight, so its check stops there.
    for (cutgrnode* g : AllNodes(G->root)) {
        Set S = Leaves(G, g);
        EXPECT_EQ(g->leafcount, static_cast<int>(S.size()));
        EXPECT_NEAR(g->inside, Inside(s, S), 1e-9);
        if (g->parent == nullptr) continue;
        // One adjacency per sibling with positive x between them, carrying that x.
        std::map<cutgrnode*, int> seen;
        // Each adjacency must start at g and end at a sibling, appear once per target, carry the x
        // between the two leaf sets, and name an edge that really joins them.
        for (cutgradj* a = g->adj; a != nullptr; a = a->next) {
            EXPECT_EQ(a->from, g);
            EXPECT_EQ(a->to->parent, g->parent);
            EXPECT_EQ(++seen[a->to], 1) << "parallel adjacencies left";
            EXPECT_NEAR(a->weight, Between(s, S, Leaves(G, a->to)), 1e-9);
            int u = s.elist[2 * a->edge], v = s.elist[2 * a->edge + 1];
            Set T = Leaves(G, a->to);
            EXPECT_TRUE((S.count(u) && T.count(v)) || (S.count(v) && T.count(u))) << "edge number of another pair";
        }
        // The reverse check: every sibling with positive x between it and g must have its
        // adjacency, so none is missing.
        for (cutgrnode* sib = g->parent->child; sib != nullptr; sib = sib->sibling) {
            if (sib != g && Between(s, S, Leaves(G, sib)) > 0) {
                EXPECT_EQ(seen[sib], 1);
            }
        }
        // With x-degree 2, the outside weight is the x leaving the parent's set.
        Set P = Leaves(G, g->parent), out;
        std::set_difference(all.begin(), all.end(), P.begin(), P.end(), std::inserter(out, out.begin()));
        EXPECT_NEAR(g->outside, Between(s, S, out), 1e-9);
    }
}

// The cap of 100000 steps stops a setlink cycle from looping forever; the test then sees a wrong
// length instead of hanging.
std::vector<int> Chain(PQ_node* first) {
    std::vector<int> out;
    for (PQ_node* p = first; p != nullptr && out.size() < 100000; p = p->setlink) out.push_back(p->number);
    return out;
}

// The set a trivial PQ tree has gathered under one internal node after one offer.
std::set<Set> GatheredSets(KSpq_tree* T) {
    std::set<Set> out;
    PQ_node* root = KSpq_tree_root(T);
    std::function<Set(PQ_node*)> walk = [&](PQ_node* x) -> Set {
        if (x->type == KSpq_PQ_LEAF) return {x->number};
        Set s;
        PQ_node* prev = nullptr;
        for (PQ_node* c = x->child_end[0]; c != nullptr;) {
            Set k = walk(c);
            s.insert(k.begin(), k.end());
            PQ_node* next = KSpq_list_next(c->sibling, prev);
            prev = c;
            c = next;
        }
        if (x != root) out.insert(s);
        return s;
    };
    walk(root);
    return out;
}

TEST(CutGrTree, TrivialTreeWeights) {
    std::mt19937_64 rng(1);
    // Twelve nodes, with node 0 as the extra node of the trivial cut tree.
    support_gen::Support s = support_gen::two_tours(12, rng);
    CutTree ct;
    ASSERT_EQ(KSpq_cuttree_trivial(&ct.t, 12, 0), 0);
    Copy c;
    ASSERT_EQ(cuttree_to_cutgrtree(&c.g, &ct.t), 0);
    ASSERT_EQ(cutgrtree_loadx(&c.g, static_cast<int>(s.x.size()), s.elist.data(), s.x.data(), 1), 0);
    cutgrnode* top = nullptr;
    // In the trivial tree the P child of the root holds every leaf except the extra node 0, so it
    // has 11 leaves.
    for (cutgrnode* g = c.g.root->child; g != nullptr; g = g->sibling) {
        if (g->type == KSpq_CUTNODE_P) top = g;
    }
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->leafcount, 11);
    // Each leaf's parent is that P node over 1..11, so the only node outside it is 0, and the
    // leaf's outside weight is its x to node 0.
    for (int v = 1; v < 12; v++) EXPECT_NEAR(c.g.leaves[v].outside, Between(s, {v}, {0}), 1e-9) << v;
    CheckWeights(&c.g, s);
}

TEST(CutGrTree, EdgeCases) {
    // Leaves 1..5 under P(Q(1, 2, 3), 4, 5); extra node 0.
    CutShape top{-1, KSpq_CUTNODE_P, {CutShape{-1, KSpq_CUTNODE_Q, {{1, 4, {}}, {2, 4, {}}, {3, 4, {}}}},
                                      {4, 4, {}}, {5, 4, {}}}};
    CutTree ct;
    BuildCutTree(&ct.t, 6, 0, top);
    // Edges: a zero edge (1, 2); two edges (1, 4) and (3, 4) between the Q node and leaf 4; an
    // edge (4, 5) between two leaves of one parent.
    std::vector<int> elist{1, 2, 1, 4, 3, 4, 4, 5, 0, 5};
    // Edges 1 and 2 both join the Q node's set {1, 2, 3} to leaf 4, so they merge into one
    // adjacency of 0.5 + 0.25 = 0.75. Edge 0 has x 0 and must leave Q's children without
    // adjacencies. Edge 3, (4, 5), joins two leaves of the top P node.
    std::vector<double> x{0.0, 0.5, 0.25, 1.0, 1.0};
    Copy c;
    ASSERT_EQ(cuttree_to_cutgrtree(&c.g, &ct.t), 0);
    ASSERT_EQ(cutgrtree_loadx(&c.g, 5, elist.data(), x.data(), 1), 0);
    cutgrnode* q = nullptr;
    for (cutgrnode* g : AllNodes(c.g.root)) {
        if (g->type == KSpq_CUTNODE_Q) q = g;
    }
    ASSERT_NE(q, nullptr);
    for (cutgrnode* g = q->child; g != nullptr; g = g->sibling) EXPECT_EQ(g->adj, nullptr) << "x = 0 left an adjacency";
    ASSERT_NE(q->adj, nullptr);
    EXPECT_EQ(q->adj->next, nullptr);
    EXPECT_EQ(q->adj->to, &c.g.leaves[4]);
    EXPECT_NEAR(q->adj->weight, 0.75, 1e-12);
    // Either of the two merged edges may be kept as the adjacency's edge number.
    EXPECT_TRUE(q->adj->edge == 1 || q->adj->edge == 2);
    int to_q = 0, to_5 = 0;
    // From leaf 4's side: exactly one adjacency back to the Q node and exactly one to leaf 5,
    // carrying edge 3 with x 1.0.
    for (cutgradj* a = c.g.leaves[4].adj; a != nullptr; a = a->next) {
        if (a->to == q) to_q++;
        if (a->to == &c.g.leaves[5]) {
            to_5++;
            EXPECT_EQ(a->edge, 3);
            EXPECT_EQ(a->weight, 1.0);
        }
    }
    EXPECT_EQ(to_q, 1);
    EXPECT_EQ(to_5, 1);
}

TEST(CutGrTree, RandomTreesAndSupports) {
    std::mt19937 rng(134);
    std::mt19937_64 srng(134);
    for (int trial = 0; trial < 60; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // n is 6..25 and extra is any node; the other nodes are shuffled into a random shape.
        int n = 6 + static_cast<int>(rng() % 20);
        int extra = static_cast<int>(rng() % n);
        std::vector<int> leaves;
        for (int v = 0; v < n; v++) {
            if (v != extra) leaves.push_back(v);
        }
        std::shuffle(leaves.begin(), leaves.end(), rng);
        CutShape top = RandomShape(leaves, rng);
        CutTree ct;
        BuildCutTree(&ct.t, n, extra, top);
        // Odd trials use two_tours and even trials use random_cycles.
        support_gen::Support s = trial % 2 ? support_gen::two_tours(n, srng) : support_gen::random_cycles(n, srng);
        Copy c;
        ASSERT_EQ(cuttree_to_cutgrtree(&c.g, &ct.t), 0);
        ASSERT_EQ(cutgrtree_loadx(&c.g, static_cast<int>(s.x.size()), s.elist.data(), s.x.data(), 1), 0);
        CheckWeights(&c.g, s);

        // Offers: the chain, a fresh trivial PQ tree per offer; the set delivered is the one
        // gathered, the chain afterwards as before.
        std::vector<cutgrnode*> nodes = AllNodes(c.g.root);
        for (int k = 0; k < 6; k++) {
            // nodes[0] is the root, so the draw starts at index 1.
            cutgrnode* g = nodes[1 + rng() % (nodes.size() - 1)];
            if (g->parent == nullptr) continue;
            PQ pq;
            ASSERT_EQ(KSpq_tree_trivial(&pq.t, n, extra), 0);
            // Each offer gets a fresh trivial PQ tree; cutgrtree_leaflists links the copy's leaves
            // to it, and the chain must then cover all n nodes.
            ASSERT_EQ(cutgrtree_leaflists(&c.g, &pq.t), 0);
            std::vector<int> chain = Chain(c.g.root->first_leaf);
            ASSERT_EQ(static_cast<int>(chain.size()), n);
            Set want;
            // Kind 0 offers g's set. Kind 1 offers g with one sibling: the parent's first child,
            // or the second child when g is first. Kind 2 offers the union of all of g's siblings.
            int kind = static_cast<int>(rng() % 3);
            // Output printed during the offer is captured and dropped.
            testing::internal::CaptureStdout();
            if (kind == 0) {
                want = Leaves(&c.g, g);
                ASSERT_EQ(add_node(&c.g, g), 0);
            } else if (kind == 1) {
                cutgrnode* other = g->parent->child == g ? g->sibling : g->parent->child;
                want = Leaves(&c.g, g);
                Set o = Leaves(&c.g, other);
                want.insert(o.begin(), o.end());
                ASSERT_EQ(add_node_pair(&c.g, g, other), 0);
            } else {
                for (cutgrnode* sib = g->parent->child; sib != nullptr; sib = sib->sibling) {
                    if (sib == g) continue;
                    Set o = Leaves(&c.g, sib);
                    want.insert(o.begin(), o.end());
                }
                ASSERT_EQ(add_node_complement(&c.g, g, g->parent), 0);
            }
            testing::internal::GetCapturedStdout();
            // The tree gathers the set, or its complement when it holds the extra node.
            if (want.count(extra)) {
                Set comp;
                for (int v = 0; v < n; v++) {
                    if (!want.count(v)) comp.insert(v);
                }
                want = comp;
            } else {
                EXPECT_EQ(Chain(c.g.root->first_leaf), chain) << "the chain was not restored";
            }
            // Only sets of 2 to n - 2 nodes are looked for among the gathered sets.
            if (want.size() >= 2 && static_cast<int>(want.size()) <= n - 2) {
                EXPECT_TRUE(GatheredSets(&pq.t).count(want)) << "kind " << kind;
            }
            // Whatever the kind, the chain must still list n nodes.
            ASSERT_EQ(Chain(c.g.root->first_leaf).size(), static_cast<size_t>(n));
        }
    }
}

TEST(CutGrTree, Necklaces) {
    std::mt19937 rng(133);
    std::mt19937_64 srng(133);
    for (int trial = 0; trial < 60; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        int n = 5 + static_cast<int>(rng() % 15);
        std::vector<int> leaves;
        for (int v = 1; v < n; v++) leaves.push_back(v);
        std::shuffle(leaves.begin(), leaves.end(), rng);
        CutShape top = RandomShape(leaves, rng);
        CutTree ct;
        BuildCutTree(&ct.t, n, 0, top);
        support_gen::Support s = support_gen::two_tours(n, srng);
        // Expected: post-order over children in reverse cut order; the first two children
        // there are the cut node's last two.
        std::vector<int> labels(s.x.size(), -1);
        std::vector<cutnode*> want;
        // Children are taken in reverse cut order and a node is recorded after its children, so
        // want is in post-order. sets[0] and sets[1] are then the node's last two children in cut
        // order.
        std::function<Set(cutnode*)> walk = [&](cutnode* u) -> Set {
            if (u->type == KSpq_CUTNODE_LEAF || u->type == KSpq_CUTNODE_EXTRA) {
                return {static_cast<int>(u - ct.t.nodelist)};
            }
            std::vector<cutnode*> kids;
            for (cutnode* c = u->child; c != nullptr; c = c->sibling) kids.push_back(c);
            std::reverse(kids.begin(), kids.end());
            std::vector<Set> sets;
            Set all;
            for (cutnode* c : kids) {
                sets.push_back(walk(c));
                all.insert(sets.back().begin(), sets.back().end());
            }
            // Only Q nodes and P nodes with exactly two children are necklaces. An edge with
            // positive x between those two children is labelled with the necklace's index; every
            // other edge keeps -1.
            if (u->type == KSpq_CUTNODE_Q || (u->type == KSpq_CUTNODE_P && kids.size() == 2)) {
                int k = static_cast<int>(want.size());
                want.push_back(u);
                for (size_t e = 0; e < s.x.size(); e++) {
                    int a = s.elist[2 * e], b = s.elist[2 * e + 1];
                    if (s.x[e] > 0 && ((sets[0].count(a) && sets[1].count(b)) || (sets[0].count(b) && sets[1].count(a))))
                        labels[e] = k;
                }
            }
            return all;
        };
        walk(ct.t.root);
        int count = -1;
        cutnode** neck = nullptr;
        // got is prefilled with 7, so an entry the library fails to write shows up as a mismatch.
        std::vector<int> got(s.x.size(), 7);
        ASSERT_EQ(KSpq_cuttree_build_necklaces(&ct.t, static_cast<int>(s.x.size()), s.elist.data(), s.x.data(),
                                               &count, &neck, got.data()),
                  0);
        EXPECT_EQ(count, static_cast<int>(want.size()));
        // The library must return the necklaces in the same post-order, not only the same set.
        EXPECT_EQ(std::vector<cutnode*>(neck, neck + count), want);
        EXPECT_EQ(got, labels);
        KSutil_free_bytes(neck);
    }
    // Without necklaces: count 0, labels -1.
    CutTree ct;
    ASSERT_EQ(KSpq_cuttree_trivial(&ct.t, 6, 0), 0);
    std::vector<int> elist{1, 2, 2, 3};
    std::vector<double> x{1.0, 0.5};
    std::vector<int> got{5, 5};
    int count = -1;
    cutnode** neck = nullptr;
    ASSERT_EQ(KSpq_cuttree_build_necklaces(&ct.t, 2, elist.data(), x.data(), &count, &neck, got.data()), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(got, (std::vector<int>{-1, -1}));
    KSutil_free_bytes(neck);
}

TEST(CutGrTree, AllocationFailures) {
    std::mt19937 rng(5);
    std::mt19937_64 srng(5);
    // Each pass lets one more allocation succeed. The first pass that gets through both conversion
    // and loading must give correct weights and ends the loop; before that, at least four passes
    // must fail.
    const int n = 400;  // enough adjacencies to need a second chunk
    std::vector<int> leaves;
    for (int v = 1; v < n; v++) leaves.push_back(v);
    CutShape top = RandomShape(leaves, rng);
    CutTree ct;
    BuildCutTree(&ct.t, n, 0, top);
    support_gen::Support s = support_gen::two_tours(n, srng);
    int failures = 0;
    for (int succeed = 0; succeed < 100; succeed++) {
        SCOPED_TRACE(succeed);
        Copy c;
        CaptureStderr();
        int rc;
        {
            FailAllocAfter fail(succeed);
            rc = cuttree_to_cutgrtree(&c.g, &ct.t);
            // loadx runs only on a tree that was fully converted.
            if (rc == 0) rc = cutgrtree_loadx(&c.g, static_cast<int>(s.x.size()), s.elist.data(), s.x.data(), 1);
        }
        if (rc == 0) {
            // Capture is ended before CheckWeights so that its failures are reported normally.
            GetCapturedStderr();
            CheckWeights(&c.g, s);
            break;
        }
        failures++;
        // The partial copy is freed while stderr is still captured, so a message about outstanding
        // memory printed by the free is caught by the check below.
        cutgrtree_free(&c.g);
        std::string err = GetCapturedStderr();
        EXPECT_TRUE(err.find("failed\n") != std::string::npos || err.find("Out of memory in ") != std::string::npos)
            << err;
        EXPECT_EQ(err.find("outstanding"), std::string::npos) << err;
    }
    EXPECT_GT(failures, 3);
}

}  // namespace

// PQ trees: every offer against an enumeration of the orders in which the accepted sets are
// consecutive; check mode against apply mode; the tree's invariants and its pool; the
// conversions from and to cut trees; allocation failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/cuts/pq/cuttree.h"
#include "solver/cuts/pq/pq_convert.h"
#include "solver/cuts/pq/pq_tree.h"
#include "solver/tours/intptr_pool.h"
#include "tests/solver/cuts/cuttree_shapes.h"
#include "tests/solver/fail_alloc.h"

namespace {

using cuttree_shapes::BuildCutTree;
using cuttree_shapes::CutShape;
using cuttree_shapes::RandomShape;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using Order = std::vector<int>;
using Orders = std::set<Order>;
using Set = std::vector<int>;

using Tree = cuttree_shapes::PQTree;
using cuttree_shapes::CutTree;
// Lists a node's children from the end child `child_end[0]` onward. Each step passes the node the
// walk came from together with the sibling link, and `KSpq_list_next` works out the next child
// from both, so the walk's direction comes only from where it started.
std::vector<PQ_node*> Children(PQ_node* x) {
    std::vector<PQ_node*> out;
    PQ_node* prev = nullptr;
    for (PQ_node* c = x->child_end[0]; c != nullptr;) {
        out.push_back(c);
        PQ_node* next = KSpq_list_next(c->sibling, prev);
        prev = c;
        c = next;
        if (out.size() > 100000) break;  // a broken chain must not hang the test
    }
    return out;
}

// The structural invariants the passes rely on; empty when they hold. Also counts the
// internal nodes.
std::string CheckTree(KSpq_tree* T, int* internal) {
    *internal = 0;
    // Walks the tree with an explicit stack rather than recursion. The first broken rule it meets
    // is returned as text, and `internal` counts the P and Q nodes visited before that point.
    PQ_node* root = KSpq_tree_root(T);
    if (root == nullptr) return "no root";
    if (root->parent != nullptr) return "root with a parent";
    // Indexed by leaf number. Each leaf reached adds one, and the loop after the walk requires
    // every leaf but the excluded one to be reached exactly once.
    std::vector<int> seen(T->nodecount, 0);
    std::vector<PQ_node*> stack{root};
    while (!stack.empty()) {
        PQ_node* x = stack.back();
        stack.pop_back();
        if (x->type == KSpq_PQ_LEAF) {
            // Leaves are entries of `T->leaves` rather than pool nodes, so a leaf must be the very
            // array entry at its own number, not a copy of it.
            if (x != &T->leaves[x->number]) return "leaf not in the leaf array";
            seen[x->number]++;
            continue;
        }
        if (x->type != KSpq_PQ_P && x->type != KSpq_PQ_Q) return "bad node type " + std::to_string(x->type);
        (*internal)++;
        std::vector<PQ_node*> kids = Children(x);
        if (kids.size() < 2) return "internal node with fewer than two children";
        if (kids.back() != x->child_end[1]) return "child chain does not end at the end child";
        if (x->type == KSpq_PQ_P && x->childcount != static_cast<int>(kids.size())) return "P node child count";
        for (size_t i = 0; i < kids.size(); i++) {
            PQ_node* c = kids[i];
            if (c->parenttype != x->type) return "parent type";
            // Under a P node every child's parent pointer must be correct. Under a Q node only the
            // two end children are held to it, and interior children may carry any parent value.
            bool trusted = x->type == KSpq_PQ_P || i == 0 || i + 1 == kids.size();
            if (trusted && c->parent != x) return "untrusted parent pointer where it must hold";
            stack.push_back(c);
        }
    }
    for (int v = 0; v < T->nodecount; v++) {
        // The excluded leaf must not appear in the tree at all, and every other leaf must appear
        // once. For example, with `n` = 5 and `excluded` = 2, the counts must read 1 1 0 1 1.
        int want = v == T->excluded ? 0 : 1;
        if (seen[v] != want) return "leaf " + std::to_string(v) + " seen " + std::to_string(seen[v]) + " times";
    }
    return "";
}

int PoolOutstanding(KSpq_tree* T) {
    int total = 0, nfree = 0;
    // Counts the pool records handed out and not returned, reading each record's `setlink` and
    // `number` members. Leaves come from the leaf array, so `RunFamily` expects this count to
    // equal the number of internal nodes.
    return KSpool_count_outstanding(&T->pool, &PQ_node::setlink, &PQ_node::number, &total, &nfree);
}

// The tree's shape as text, to see that a check left it alone.
std::string Shape(PQ_node* x) {
    // A leaf is its number; an internal node is `P(` or `Q(` followed by its children's shapes,
    // each followed by a space. Two trees give the same text only if their types and child orders
    // agree.
    if (x->type == KSpq_PQ_LEAF) return std::to_string(x->number);
    std::string out = x->type == KSpq_PQ_P ? "P(" : "Q(";
    for (PQ_node* c : Children(x)) out += Shape(c) + " ";
    return out + ")";
}

// Every order of the leaves that the tree allows.
Orders TreeOrders(PQ_node* x) {
    // A P node allows its children in every permutation, and a Q node only in its order or the
    // reverse. Each arrangement joins one allowed order of every child in turn. For example, Q(1 2
    // 3) gives {123, 321}, while P(1 2 3) gives all six orders. The result grows factorially, so
    // it is only used on small trees.
    if (x->type == KSpq_PQ_LEAF) return {Order{x->number}};
    std::vector<Orders> parts;
    for (PQ_node* c : Children(x)) parts.push_back(TreeOrders(c));
    std::vector<std::vector<int>> arrangements;
    std::vector<int> idx(parts.size());
    for (size_t i = 0; i < idx.size(); i++) idx[i] = static_cast<int>(i);
    if (x->type == KSpq_PQ_P) {
        do {
            arrangements.push_back(idx);
        } while (std::next_permutation(idx.begin(), idx.end()));
    } else {
        arrangements.push_back(idx);
        std::reverse(idx.begin(), idx.end());
        arrangements.push_back(idx);
    }
    Orders out;
    for (const auto& arr : arrangements) {
        // Starts from one empty order. Each child in the arrangement multiplies the partial orders
        // by the number of orders that child allows.
        std::vector<Order> partial{Order{}};
        for (int k : arr) {
            std::vector<Order> next;
            for (const Order& pre : partial) {
                for (const Order& o : parts[k]) {
                    Order cat = pre;
                    cat.insert(cat.end(), o.begin(), o.end());
                    next.push_back(cat);
                }
            }
            partial.swap(next);
        }
        out.insert(partial.begin(), partial.end());
    }
    return out;
}

// The set as the tree sees it: the complement when it holds the excluded leaf.
Set Effective(const Set& s, int n, int excluded) {
    // A set holding the excluded leaf is read as its complement over 0..n-1, which never holds the
    // excluded leaf itself. For example, with `n` = 5 and `excluded` = 0, {0, 1, 2} becomes {3,
    // 4}.
    if (std::find(s.begin(), s.end(), excluded) == s.end()) return s;
    Set c;
    for (int v = 0; v < n; v++) {
        if (std::find(s.begin(), s.end(), v) == s.end()) c.push_back(v);
    }
    return c;
}

bool Consecutive(const Order& o, const Set& s) {
    // The set is consecutive when the span of its members' positions equals its size. For example,
    // in the order 3 1 2 4, the set {1, 2} sits at positions 1 and 2 (span 2, so consecutive),
    // while {3, 2} sits at 0 and 2 (span 3, so not consecutive).
    if (s.empty()) return true;
    std::vector<int> pos;
    for (int v : s) pos.push_back(static_cast<int>(std::find(o.begin(), o.end(), v) - o.begin()));
    auto mm = std::minmax_element(pos.begin(), pos.end());
    return *mm.second - *mm.first + 1 == static_cast<int>(s.size());
}

Orders Filter(const Orders& orders, const Set& s) {
    Orders out;
    for (const Order& o : orders) {
        if (Consecutive(o, s)) out.insert(o);
    }
    return out;
}

Orders AllOrders(int n, int excluded) {
    // `o` starts sorted, so `next_permutation` visits every order of the n-1 non-excluded leaves
    // exactly once. At n = 8 that is 5040 orders.
    Order o;
    for (int v = 0; v < n; v++) {
        if (v != excluded) o.push_back(v);
    }
    Orders out;
    do {
        out.insert(o);
    } while (std::next_permutation(o.begin(), o.end()));
    return out;
}

int Offer(KSpq_tree* T, const Set& s, bool apply, int* status) {
    // The pending set is cleared first, so leaves from an earlier offer cannot leak into this one.
    // The return value is the call's error code, and the verdict is written through `status`.
    KSpq_pending_clear(T);
    for (int v : s) KSpq_pending_add(T, v);
    return apply ? KSpq_apply(T, status) : KSpq_check(T, status);
}

// What an offer must give against the orders allowed before it.
int ExpectedStatus(const Orders& before, const Set& s, int n, int excluded) {
    Set e = Effective(s, n, excluded);
    // An empty set conflicts, and so does a set whose effective form is empty, such as every leaf
    // including the excluded one. Otherwise the offer conflicts if no allowed order keeps the set
    // consecutive, holds if every allowed order does, and changes the tree in any other case.
    if (s.empty() || e.empty()) return KSpq_STATUS_CONFLICT;
    Orders after = Filter(before, e);
    if (after.empty()) return KSpq_STATUS_CONFLICT;
    return after.size() == before.size() ? KSpq_STATUS_HELD : KSpq_STATUS_CHANGED;
}

// Offers the sets in turn; after each, the status, the tree's orders and invariants are
// checked against the enumeration, and a check before the apply must agree with it.
void RunFamily(int n, int excluded, const std::vector<Set>& sets, const std::vector<int>* want_status = nullptr) {
    // The trivial tree must allow every order before any offer. After each offer, the orders the
    // tree allows must equal the enumeration exactly, not merely include it.
    Tree tr;
    KSpq_tree* T = &tr.t;
    ASSERT_EQ(KSpq_tree_trivial(T, n, excluded), 0);
    Orders allowed = AllOrders(n, excluded);
    ASSERT_EQ(TreeOrders(KSpq_tree_root(T)), allowed);
    for (size_t i = 0; i < sets.size(); i++) {
        SCOPED_TRACE("offer " + std::to_string(i));
        const Set& s = sets[i];
        int expect = ExpectedStatus(allowed, s, n, excluded);
        if (want_status != nullptr) {
            ASSERT_EQ(expect, (*want_status)[i]) << "the enumeration disagrees with the case";
        }
        // A check must give the same verdict as the apply that follows it, and must leave the
        // shape text unchanged.
        int checked = -1;
        std::string shape = Shape(KSpq_tree_root(T));
        ASSERT_EQ(Offer(T, s, false, &checked), 0);
        EXPECT_EQ(checked, expect);
        ASSERT_EQ(Shape(KSpq_tree_root(T)), shape) << "check changed the tree";
        int status = -1;
        ASSERT_EQ(Offer(T, s, true, &status), 0);
        EXPECT_EQ(status, expect);
        // A conflicting apply does not narrow `allowed`. Because the tree's orders are compared
        // with `allowed` below, a refused offer must leave the tree allowing exactly what it
        // allowed before.
        if (status != KSpq_STATUS_CONFLICT) allowed = Filter(allowed, Effective(s, n, excluded));
        int internal = 0;
        std::string bad = CheckTree(T, &internal);
        ASSERT_EQ(bad, "");
        EXPECT_EQ(PoolOutstanding(T), internal) << "pool nodes lost or doubly freed";
        ASSERT_EQ(TreeOrders(KSpq_tree_root(T)), allowed);
    }
}

TEST(PQTree, EdgeCases) {
    struct Case {
        const char* name;
        int n, excluded;
        std::vector<Set> sets;
        std::vector<int> status;
    };
    // The status numbers in this table are tied to the enumeration by the assert in `RunFamily`: 1
    // is conflict (the empty set), 2 is held (one leaf), and 3 is changed.
    const Case cases[] = {
        {"a pair is gathered, then held", 4, 0, {{1, 2}, {1, 2}}, {3, 2}},
        {"three overlapping pairs conflict", 4, 0, {{1, 2}, {2, 3}, {1, 3}}, {3, 3, 1}},
        {"a set with the excluded leaf acts as its complement", 5, 0, {{0, 1, 2}, {3, 4}}, {3, 2}},
        {"empty set", 5, 0, {{}}, {1}},
        {"one leaf", 5, 0, {{3}}, {2}},
        {"every leaf but the excluded one", 5, 0, {{1, 2, 3, 4}}, {2}},
        {"every leaf", 5, 2, {{0, 1, 2, 3, 4}}, {1}},
        {"the excluded leaf alone", 5, 2, {{2}}, {2}},
        {"a chain of pairs makes one Q node", 6, 0, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {1, 5}}, {3, 3, 3, 3, 1}},
        {"a run inside a Q node (pseudonode)", 7, 0, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {3, 4, 5}, {2, 3}},
         {3, 3, 3, 3, 3, 2, 2}},
        {"two partial children at the root", 7, 6, {{0, 1}, {1, 2}, {3, 4}, {4, 5}, {2, 3}}, {3, 3, 3, 3, 3}},
        {"partial Q under a P node", 7, 0, {{1, 2}, {2, 3}, {3, 4, 5, 6}, {4, 5}, {1, 2, 3, 4, 5}},
         {3, 3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFamily(c.n, c.excluded, c.sets, &c.status);
    }
}

TEST(PQTree, RandomFamiliesMatchEnumeration) {
    std::mt19937 rng(4511);
    for (int trial = 0; trial < 80; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // Keeps the enumeration small: at most 7! orders per family.
        int n = 4 + static_cast<int>(rng() % 5);  // 4..8 nodes, one excluded
        int excluded = static_cast<int>(rng() % n);
        int count = 1 + static_cast<int>(rng() % 10);
        // Small sets first make conflicts rarer, so that deeper trees get built.
        std::vector<Set> sets;
        for (int k = 0; k < count; k++) {
            Set s;
            // `size` runs from 2 to 4 on most trials, and from 2 to n on every third trial. Each
            // leaf joins the set with probability size/n, so a set holds about `size` leaves on
            // average.
            int size = 2 + static_cast<int>(rng() % (trial % 3 == 0 ? n - 1 : 3));
            for (int v = 0; v < n; v++) {
                if (static_cast<int>(rng() % n) < size) s.push_back(v);
            }
            std::shuffle(s.begin(), s.end(), rng);
            sets.push_back(s);
        }
        RunFamily(n, excluded, sets);
        // Stops at the first failing trial, so one fault does not repeat over every later trial.
        if (HasFatalFailure() || HasFailure()) return;
    }
}

// Sets built to be consecutive in one hidden order, so that they are all accepted and deep
// trees of Q nodes and nested P nodes arise.
TEST(PQTree, IntervalsOfOneOrderAreAllAccepted) {
    std::mt19937 rng(77);
    for (int trial = 0; trial < 30; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        int n = 5 + static_cast<int>(rng() % 4);
        int excluded = static_cast<int>(rng() % n);
        Order hidden;
        for (int v = 0; v < n; v++) hidden.push_back(v);
        std::shuffle(hidden.begin(), hidden.end(), rng);
        std::vector<Set> sets;
        for (int k = 0; k < 8; k++) {
            // The run starts anywhere and holds 2 to n-1 leaves of `hidden`, wrapping around the
            // end.
            int a = static_cast<int>(rng() % n), len = 2 + static_cast<int>(rng() % (n - 2));
            Set s;
            // In the rotation of `hidden` that begins just after the excluded leaf, a wrapped
            // interval without that leaf is consecutive, and one with it becomes a consecutive
            // complement. So the enumeration always keeps at least that rotation.
            for (int j = 0; j < len; j++) s.push_back(hidden[(a + j) % n]);  // cyclic intervals
            sets.push_back(s);
        }
        RunFamily(n, excluded, sets);
        if (HasFailure()) return;
    }
}

TEST(PQTree, BuildRefusalsLeaveAnEmptyTree) {
    struct Case {
        int n, excluded, fail_after;
        std::string err;
    };
    const Case cases[] = {
        {2, 0, -1, "Can't build PQ tree with 2 nodes\n"},
        {0, 0, -1, "Can't build PQ tree with 0 nodes\n"},
        {5, 0, 0, "Out of memory in KSpq_tree_trivial\n"},
        {5, 0, 1, "PQ_node_alloc failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        Tree tr;
        CaptureStderr();
        int rc;
        {
            // -1 maps to a count so high that no allocation of the call fails, leaving only the
            // size refusals.
            FailAllocAfter fail(c.fail_after < 0 ? 1 << 30 : c.fail_after);
            rc = KSpq_tree_trivial(&tr.t, c.n, c.excluded);
        }
        std::string err = GetCapturedStderr();
        EXPECT_EQ(rc, 1);
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
        // After each refusal the tree must be left empty: no leaf array, a node count of -1, and
        // no pool chunk.
        EXPECT_EQ(tr.t.leaves, nullptr);
        EXPECT_EQ(tr.t.nodecount, -1);
        EXPECT_EQ(KSutil_ptr_pool_chunk_count(&tr.t.pool), 0);
    }
}

// Offers that need new nodes once the pool's first chunk is used up: a failure leaves the
// tree as it was, and the same offer succeeds afterwards.
TEST(PQTree, AllocationFailureInAnOfferLeavesTheTree) {
    const int n = 2000;
    Tree tr;
    KSpq_tree* T = &tr.t;
    ASSERT_EQ(KSpq_tree_trivial(T, n, 0), 0);
    int failures = 0;
    // Offers the disjoint pairs {1,2}, {3,4}, ..., {1997,1998}, which is 999 pairs. Leaf 1999
    // stays alone under the root.
    for (int v = 1; v + 1 < n; v += 2) {
        int before = 0;
        ASSERT_EQ(CheckTree(T, &before), "");
        int status = -1;
        CaptureStderr();
        int rc;
        {
            // Any allocation inside this offer fails. Offers served from records already in the
            // pool succeed anyway, and only those that need a fresh chunk return nonzero.
            FailAllocAfter fail(0);
            rc = Offer(T, {v, v + 1}, true, &status);
        }
        std::string err = GetCapturedStderr();
        if (rc != 0) {
            failures++;
            EXPECT_EQ(rc, 1);
            // The messages of one failure, printed from the innermost call outward.
            EXPECT_NE(err.find("ptr alloc failed\nPQ_node_alloc failed\ncollect_full_children failed\n"
                               "template_p2_root failed\nreduce failed\napply_checked failed\n"),
                      std::string::npos)
                << err;
            int after = 0;
            ASSERT_EQ(CheckTree(T, &after), "");
            // The failed offer left the internal node count as it was, and the retry below must
            // succeed.
            EXPECT_EQ(after, before);
            ASSERT_EQ(Offer(T, {v, v + 1}, true, &status), 0);
        }
        // Whether the first try or the retry succeeded, a new pair always changes the tree.
        EXPECT_EQ(status, KSpq_STATUS_CHANGED);
    }
    EXPECT_GT(failures, 0) << "no offer needed a new chunk";
    int internal = 0;
    ASSERT_EQ(CheckTree(T, &internal), "");
    // One root plus one P node per pair: 1 + 999.
    EXPECT_EQ(internal, 1 + (n - 2) / 2);
}

// ---- conversions ----

int CollectSet(const int* nodes, int count, int*, void* u) {
    // Called once per clique. The nodes are sorted so that the same set compares equal however the
    // cut tree orders them. The third parameter is ignored, and 0 lets the walk go on.
    Set s(nodes, nodes + count);
    std::sort(s.begin(), s.end());
    static_cast<std::set<Set>*>(u)->insert(s);
    return 0;
}

std::set<Set> Family(KSpq_cuttree* t) {
    std::set<Set> f;
    EXPECT_EQ(KSpq_cuttree_gen_cliques(t, &f, CollectSet), 0);
    return f;
}

TEST(PQTree, CutTreeRoundTripKeepsTheFamily) {
    std::mt19937 rng(135);
    for (int trial = 0; trial < 300; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        int n = 3 + static_cast<int>(rng() % 14);  // up to 15 leaves besides the extra node
        int extra = static_cast<int>(rng() % n);
        std::vector<int> leaves;
        for (int v = 0; v < n; v++) {
            if (v != extra) leaves.push_back(v);
        }
        std::shuffle(leaves.begin(), leaves.end(), rng);
        CutShape top = RandomShape(leaves, rng);
        // A shape that is a single leaf gives no tree to convert, so the trial is skipped.
        if (top.leaf >= 0) continue;
        CutTree a;
        BuildCutTree(&a.t, n, extra, top);
        Tree pq;
        ASSERT_EQ(KSpq_cuttree_to_pq(&a.t, &pq.t), 0);
        int internal = 0;
        ASSERT_EQ(CheckTree(&pq.t, &internal), "");
        // The PQ tree holds one internal node fewer than the cut tree's outstanding count.
        EXPECT_EQ(internal, KSpq_cuttree_outstanding(&a.t) - 1);
        CutTree b;
        ASSERT_EQ(PQ_tree_to_cuttree(&pq.t, &b.t), 0);
        EXPECT_EQ(b.t.nodecount, n);
        EXPECT_EQ(b.t.extranode, extra);
        // The round trip must keep the node count, the extra node, the family of cliques and the
        // outstanding node count.
        EXPECT_EQ(Family(&b.t), Family(&a.t));
        EXPECT_EQ(KSpq_cuttree_outstanding(&b.t), KSpq_cuttree_outstanding(&a.t));
    }
}

// A reduced PQ tree turned into a cut tree has as its family exactly the sets the PQ tree
// keeps consecutive in every order (checked through the enumeration).
TEST(PQTree, ReducedTreeToCutTreeKeepsItsOrders) {
    std::mt19937 rng(7135);
    for (int trial = 0; trial < 100; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        int n = 5 + static_cast<int>(rng() % 4);
        Tree pq;
        ASSERT_EQ(KSpq_tree_trivial(&pq.t, n, 0), 0);
        for (int k = 0; k < 6; k++) {
            // Pairs of adjacent leaves from 1 to n-1, never the excluded leaf 0. Whether each pair
            // is accepted is not checked; only the final tree's orders are compared after the
            // round trip.
            int a = 1 + static_cast<int>(rng() % (n - 2));
            int status;
            ASSERT_EQ(Offer(&pq.t, {a, a + 1}, true, &status), 0);
        }
        Orders want = TreeOrders(KSpq_tree_root(&pq.t));
        CutTree ct;
        ASSERT_EQ(PQ_tree_to_cuttree(&pq.t, &ct.t), 0);
        Tree back;
        ASSERT_EQ(KSpq_cuttree_to_pq(&ct.t, &back.t), 0);
        EXPECT_EQ(TreeOrders(KSpq_tree_root(&back.t)), want);
    }
}

TEST(PQTree, ConversionFailuresReleaseEverything) {
    std::mt19937 rng(9);
    std::vector<int> leaves;
    for (int v = 1; v < 12; v++) leaves.push_back(v);
    CutShape top = RandomShape(leaves, rng);
    CutTree a;
    BuildCutTree(&a.t, 12, 0, top);
    // A fresh pool needs one chunk, the leaf array one block: fail each in turn.
    for (int succeed = 0; succeed < 2; succeed++) {
        SCOPED_TRACE(succeed);
        Tree pq;
        CaptureStderr();
        int rc;
        {
            FailAllocAfter fail(succeed);
            rc = KSpq_cuttree_to_pq(&a.t, &pq.t);
        }
        std::string err = GetCapturedStderr();
        EXPECT_EQ(rc, 1);
        EXPECT_NE(err.find(succeed == 0 ? "Out of memory in KSpq_cuttree_to_pq\n"
                                        : "Out of memory in cuttree_to_pqtree_work\ncuttree_to_pqtree_work failed\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(pq.t.leaves, nullptr);
        EXPECT_EQ(KSutil_ptr_pool_chunk_count(&pq.t.pool), 0);
    }
    Tree pq;
    ASSERT_EQ(KSpq_cuttree_to_pq(&a.t, &pq.t), 0);
    for (int succeed = 0; succeed < 2; succeed++) {
        SCOPED_TRACE(succeed);
        CutTree b;
        CaptureStderr();
        int rc;
        {
            FailAllocAfter fail(succeed);
            rc = PQ_tree_to_cuttree(&pq.t, &b.t);
        }
        std::string err = GetCapturedStderr();
        EXPECT_EQ(rc, 1);
        EXPECT_NE(err.find(succeed == 0 ? "Out of memory in PQ_tree_to_cuttree\n" : "pqtree_to_cuttree_work failed\n"),
                  std::string::npos)
            << err;
        // A failed conversion to a cut tree must leave no root and no outstanding cut nodes.
        EXPECT_EQ(b.t.root, nullptr);
        EXPECT_EQ(KSpq_cuttree_outstanding(&b.t), 0);
    }
}

TEST(PQTree, UnknownCutNodeTypeIsRefused) {
    CutTree a;
    // Type 7 is not a known cut node type, so the conversion must refuse it, print the type, and
    // leave the PQ tree without a leaf array.
    BuildCutTree(&a.t, 5, 0, CutShape{-1, KSpq_CUTNODE_P, {CutShape{1, KSpq_CUTNODE_LEAF, {}}, CutShape{-1, 7, {
        CutShape{2, KSpq_CUTNODE_LEAF, {}}, CutShape{3, KSpq_CUTNODE_LEAF, {}}}}, CutShape{4, KSpq_CUTNODE_LEAF, {}}}});
    Tree pq;
    CaptureStderr();
    EXPECT_EQ(KSpq_cuttree_to_pq(&a.t, &pq.t), 1);
    std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("Unknown node type 7\n"), std::string::npos) << err;
    EXPECT_EQ(pq.t.leaves, nullptr);
    // Give the cut tree a disposable shape again.
    ASSERT_EQ(KSpq_cuttree_trivial(&a.t, 5, 0), 0);
}

}  // namespace

/*
 * Tests the shrink-graph routines: building from an edge list, defluffing near-one edges,
 * contracting paths of ones, pairwise node merges, the identification pass with its reporting
 * callback, the parameterised merge passes, export to an edge list with an expansion table, and
 * expanding shrunk node lists. Results are read back through shrink_fixture as sets keyed by their
 * smallest node and as weights between sets. KScut_SRK_graph_check runs after each mutating step.
 * Failure paths are driven by FailAllocAfter and by callbacks that refuse, and they check the
 * printed message, the return code and that outputs are left null.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/cuts/shrink.h"
#include "tests/solver/cuts/shrink_fixture.h"
#include "tests/solver/cuts/support_gen.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using shrink_fixture::Built;
using shrink_fixture::Graph;
using shrink_fixture::Sets;
using shrink_fixture::Weights;
using shrink_fixture::sets_of;
using shrink_fixture::weights_of;

// Expected sets when nothing has merged: each node alone, keyed by itself.
Sets singletons(int n)
{
    Sets s;
    for (int i = 0; i < n; i++) s[i] = {i};
    return s;
}

TEST(ShrinkBuild, KeepsStrictSupportAndCountsExactOnes)
{
    // Edges: 0-1 at exactly 1, 1-2 just above 1, 2-3 at the support bound (dropped),
    // 3-0 just above it (kept), a self-loop 1-1 (in no cut, dropped).
    Graph g{4, {0, 1, 1, 2, 2, 3, 3, 0, 1, 1}, {1.0, 1.0 + 1e-12, 1e-10, 2e-10, 0.7}};
    Built b(g);
    ASSERT_EQ(KScut_SRK_graph_check(&b.G, 1), 0);
    // Adjacency lists keep the input edge order, and dropped edges leave no record.
    EXPECT_EQ(shrink_fixture::adjacency(b.G, 0), (std::vector<int>{1, 3}));
    EXPECT_EQ(shrink_fixture::adjacency(b.G, 1), (std::vector<int>{0, 2}));
    EXPECT_EQ(shrink_fixture::adjacency(b.G, 2), (std::vector<int>{1}));
    EXPECT_EQ(shrink_fixture::adjacency(b.G, 3), (std::vector<int>{0}));
    // Only the 0-1 edge at exactly 1.0 counts; 1 + 1e-12 does not. Each weight is the sum of the
    // kept x, e.g. node 1 = 1.0 + (1.0 + 1e-12).
    const int onecnt[] = {1, 1, 0, 0};
    const double weight[] = {1.0 + 2e-10, 2.0 + 1e-12, 1.0 + 1e-12, 2e-10};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(b.node(i)->onecnt, onecnt[i]) << i;
        EXPECT_DOUBLE_EQ(b.node(i)->weight, weight[i]) << i;
        EXPECT_EQ(b.node(i)->parent, b.node(i));
        // Builds start every prweight at -1e30 and every node as its own parent.
        EXPECT_EQ(b.node(i)->prweight, -1e30);
    }
    EXPECT_EQ(shrink_fixture::active_order(b.G), (std::vector<int>{0, 1, 2, 3}));
    // A fresh graph has marker 0, so KScut_SRK_next_marker must run before any marks are compared.
    EXPECT_EQ(b.G.marker, 0);
}

TEST(ShrinkBuild, Failures)
{
    struct Case {
        const char *name;
        int n;
        std::vector<int> elist;
        int fail_after;  // -1: no injected failure
        std::string message;
    } cases[] = {
        {"end above the nodes", 3, {0, 1, 1, 3}, -1, "Edge list in wrong format: Edge 1 = [1, 3]\n"},
        {"negative end", 3, {-1, 1}, -1, "Edge list in wrong format: Edge 0 = [-1, 1]\n"},
        {"no memory for the nodes", 3, {0, 1}, 0, "out of memory in KScut_SRK_buildgraph\n"},
        {"no memory for the records", 3, {0, 1}, 2, "out of memory in KScut_SRK_buildgraph\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The value of x does not matter here; the failures come from bad ends or from the
        // injected allocation failure.
        std::vector<double> x(c.elist.size() / 2, 0.5);
        shrink_graph G;
        KScut_SRK_graph_zero(&G);
        CaptureStderr();
        int rc;
        {
            // fail_after 0 fails the node allocation; 2 fails the edge-record allocation.
            FailAllocAfter guard(c.fail_after < 0 ? -1 : c.fail_after);
            rc = KScut_SRK_buildgraph(&G, c.n, static_cast<int>(x.size()), c.elist.data(), x.data());
        }
        std::string err = GetCapturedStderr();
        EXPECT_EQ(rc, 1);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // After any failure the build leaves its arrays null, and the test still calls release.
        EXPECT_EQ(G.nodes, nullptr);
        EXPECT_EQ(G.edges, nullptr);
        EXPECT_EQ(G.hit, nullptr);
        KScut_SRK_graph_release(&G);
    }
}

// A support with no edge above 1e-10 exports nothing and allocates nothing.
TEST(ShrinkExport, NoRecordsGivesEmptyGraphWithoutAllocating)
{
    Graph g{3, {0, 1, 1, 2}, {1e-10, 0.0}};
    Built b(g);
    int n = 7, m = 7;
    // elist and x point at dummy storage and n, m start at 7, so the test can see that the export
    // resets all four.
    int *elist = reinterpret_cast<int *>(&n);
    double *x = reinterpret_cast<double *>(&m);
    shrink_expansion exp;
    KScut_SRK_expand_init(&exp);
    // With the first allocation set to fail, any allocation the export made would show up as an
    // error.
    FailAllocAfter guard(0);
    EXPECT_EQ(grab_edges(&b.G, &n, &m, &elist, &x, &exp), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(elist, nullptr);
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(exp.members, nullptr);
}

TEST(ShrinkDefluff, RoundsAndDropsNearOnes)
{
    // 0-1 at 0.99999999995 rounds to 1; node 1 then has two edges at 1 (0-1, 1-2), so its
    // 0.3 edge to 3 goes; 3-4 at 0.3 stays (both ends have fewer than two edges at 1).
    Graph g{5, {0, 1, 1, 2, 1, 3, 3, 4, 0, 4}, {0.99999999995, 1.0, 0.3, 0.3, 0.7}};
    Built b(g);
    // Saved so the test can show that defluff does not recompute node weights.
    double w1 = b.node(1)->weight;
    EXPECT_EQ(KScut_SRK_defluff(&b.G), 0);
    EXPECT_EQ(KScut_SRK_graph_check(&b.G, 0), 0);
    // Edge 1-3 is gone, while 3-4 at the same 0.3 stays.
    Weights expect = {{{0, 1}, 1.0}, {{1, 2}, 1.0}, {{3, 4}, 0.3}, {{0, 4}, 0.7}};
    EXPECT_EQ(weights_of(b.G), expect);
    EXPECT_EQ(b.node(1)->onecnt, 2);
    EXPECT_EQ(b.node(0)->onecnt, 1);
    // Kept records are pushed at the front: each list comes out reversed.
    EXPECT_EQ(shrink_fixture::adjacency(b.G, 0), (std::vector<int>{4, 1}));
    EXPECT_EQ(shrink_fixture::adjacency(b.G, 1), (std::vector<int>{2, 0}));
    // Weights are left stale.
    EXPECT_EQ(b.node(1)->weight, w1);
}

TEST(ShrinkDefluff, OddDropCountFails)
{
    Graph g{3, {0, 1, 1, 2}, {0.5, 0.5}};
    Built b(g);
    // Records of one edge that disagree: the record at 0 falls to the support bound.
    b.node(0)->adj->weight = 1e-11;
    CaptureStderr();
    // Only one record of the edge is dropped, so defluff returns -1 with an odd endpoint count.
    EXPECT_EQ(KScut_SRK_defluff(&b.G), -1);
    EXPECT_EQ(GetCapturedStderr(), "Whoa, deleted 1 (odd) endpoints in KScut_SRK_defluff\n");
}

TEST(ShrinkOnePaths, Cases)
{
    struct Case {
        const char *name;
        Graph g;
        bool defluff;
        Sets sets;
        Weights weights;
        std::vector<int> order;
    } cases[] = {
        {"path a-b-c-d becomes a and {b, c, d}", {4, {0, 1, 1, 2, 2, 3}, {1.0, 1.0, 1.0}}, false,
         {{0, {0}}, {1, {1, 2, 3}}}, {{{0, 1}, 1.0}}, {0, 1}},
        {"path listed from its far end", {4, {3, 2, 2, 1, 1, 0}, {1.0, 1.0, 1.0}}, false,
         {{0, {0}}, {1, {1, 2, 3}}}, {{{0, 1}, 1.0}}, {0, 1}},
        {"single edge at 1 stays", {2, {0, 1}, {1.0}}, false, singletons(2), {{{0, 1}, 1.0}}, {0, 1}},
        {"cycle at 1 is left alone", {3, {0, 1, 1, 2, 2, 0}, {1.0, 1.0, 1.0}}, false, singletons(3),
         {{{0, 1}, 1.0}, {{1, 2}, 1.0}, {{0, 2}, 1.0}}, {0, 1, 2}},
        // An LP point: path 1-2-3-4 at 1 closed through 0 and 5 at one half, 0-5 at 1.
        {"LP point",
         {6, {1, 2, 2, 3, 3, 4, 0, 1, 1, 5, 0, 4, 4, 5, 0, 5}, {1.0, 1.0, 1.0, 0.5, 0.5, 0.5, 0.5, 1.0}},
         true,
         {{0, {0}}, {1, {1}}, {2, {2, 3, 4}}, {5, {5}}},
         {{{1, 2}, 1.0}, {{0, 1}, 0.5}, {{1, 5}, 0.5}, {{0, 2}, 0.5}, {{2, 5}, 0.5}, {{0, 5}, 1.0}},
         {0, 1, 2, 5}},
        // Not defluffed: inner node 2 still has a fractional edge, which must survive on the
        // super-node instead of dangling.
        {"fractional edge at an inner node",
         {5, {0, 1, 1, 2, 2, 3, 2, 4}, {1.0, 1.0, 1.0, 0.25}}, false,
         {{0, {0}}, {1, {1, 2, 3}}, {4, {4}}}, {{{0, 1}, 1.0}, {{1, 4}, 0.25}}, {0, 1, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Built b(c.g);
        // The marker is advanced first so that merged nodes can be compared against b.G.marker
        // below.
        KScut_SRK_next_marker(&b.G);
        if (c.defluff) {
            ASSERT_EQ(KScut_SRK_defluff(&b.G), 0);
        }
        int count = -1;
        // count receives the number of active sets left after the paths are contracted.
        KScut_SRK_merge_one_paths(&b.G, &count, 0);
        EXPECT_EQ(KScut_SRK_graph_check(&b.G, 0), 0);
        EXPECT_EQ(count, static_cast<int>(c.sets.size()));
        EXPECT_EQ(sets_of(b.G), c.sets);
        EXPECT_EQ(weights_of(b.G), c.weights);
        EXPECT_EQ(shrink_fixture::active_order(b.G), c.order);
        for (const auto &[key, members] : c.sets) {
            // Singletons absorbed nothing, so their mark is not checked.
            if (members.size() < 2) continue;
            const shrink_node *q = b.node(key);
            EXPECT_EQ(q->mark, b.G.marker);
            // The far end heads the chain and is marked as used.
            EXPECT_EQ(q->members->onecnt, 3);
        }
    }
}

// Three edges at 1 at one node lie outside the contract; the walk must still end.
TEST(ShrinkOnePaths, BranchingOnesTerminate)
{
    // Triangle 1-2-3 at 1 with a tail 0-1 at 1: node 1 has three edges at 1.
    Graph g{4, {0, 1, 1, 2, 2, 3, 3, 1}, {1.0, 1.0, 1.0, 1.0}};
    Built b(g);
    int count = 0;
    KScut_SRK_merge_one_paths(&b.G, &count, 0);
    EXPECT_EQ(KScut_SRK_graph_check(&b.G, 0), 0);
    // The tail 0 stays alone and the triangle ends as one set, two active sets in all.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(sets_of(b.G), (Sets{{0, {0}}, {1, {1, 2, 3}}}));
}

TEST(ShrinkMerge, ParallelEdgesCombineAndChainsOrder)
{
    // u = 0, v = 1, both adjacent to w = 2; u-v at 0.5.
    Graph g{4, {0, 1, 0, 2, 1, 2, 2, 3, 1, 3}, {0.5, 0.75, 0.25, 1.0, 1.25}};
    Built b(g);
    double wu = b.node(0)->weight, wv = b.node(1)->weight;
    shrink_merge_nodes(&b.G, b.node(0), b.node(1));
    ASSERT_EQ(KScut_SRK_graph_check(&b.G, 1), 0);
    // wu = 0.5 + 0.75 = 1.25 and wv = 0.5 + 0.25 + 1.25 = 2.0. The 0-1 edge at 0.5 becomes
    // internal, so the merged weight is 1.25 + 2.0 - 1.0 = 2.25, the sum of the remaining edges
    // 1.0 + 1.25.
    EXPECT_DOUBLE_EQ(b.node(0)->weight, wu + wv - 2 * 0.5);
    Weights expect = {{{0, 2}, 1.0}, {{2, 3}, 1.0}, {{0, 3}, 1.25}};
    EXPECT_EQ(weights_of(b.G), expect);
    // Both records of the combined edge carry the sum.
    const shrink_edge *e = b.node(0)->adj;
    while (e->end != b.node(2)) e = e->next;
    EXPECT_EQ(e->weight, 1.0);
    EXPECT_EQ(e->other->weight, 1.0);
    // The absorbed node points at its representative.
    EXPECT_EQ(b.node(1)->parent, b.node(0));

    // A node without members goes right after the representative; one with members goes,
    // with its chain, to the end.
    shrink_merge_nodes(&b.G, b.node(3), b.node(2));
    ASSERT_EQ(KScut_SRK_graph_check(&b.G, 1), 0);
    EXPECT_EQ(shrink_fixture::members_of(b.node(3)), (std::vector<int>{3, 2}));
    // Node 0 already holds 1, so {0, 1} goes to the end of 3's chain.
    shrink_merge_nodes(&b.G, b.node(3), b.node(0));
    ASSERT_EQ(KScut_SRK_graph_check(&b.G, 1), 0);
    EXPECT_EQ(shrink_fixture::members_of(b.node(3)), (std::vector<int>{3, 2, 0, 1}));
    // All four nodes are now one set, so no edge leaves it.
    EXPECT_EQ(b.node(3)->weight, 0.0);
    EXPECT_EQ(b.node(3)->adj, nullptr);
}

// Random merges against a dense contraction: the naive twin keeps a matrix of x between sets.
TEST(ShrinkMerge, AgreesWithDenseContraction)
{
    std::mt19937_64 rng(20240601);
    for (int trial = 0; trial < 40; trial++) {
        int n = 4 + support_gen::draw(rng, 30);
        support_gen::Support s = support_gen::two_tours(n, rng);
        Graph g{n, s.elist, s.x};
        // A few extra random edges so that lists are longer than two.
        for (int k = 0; k < n / 3; k++) {
            int a = support_gen::draw(rng, n), c = support_gen::draw(rng, n);
            // Self-loops and edges already present in either orientation are skipped.
            bool dup = a == c;
            for (size_t e = 0; e < g.x.size() && !dup; e++)
                dup = (g.elist[2 * e] == std::min(a, c) && g.elist[2 * e + 1] == std::max(a, c)) ||
                      (g.elist[2 * e] == std::max(a, c) && g.elist[2 * e + 1] == std::min(a, c));
            if (dup) continue;
            g.elist.push_back(a);
            g.elist.push_back(c);
            g.x.push_back(0.125 * (1 + support_gen::draw(rng, 8)));
        }
        Built b(g);
        // X holds the x between representatives and is kept symmetric, as the dense twin of the
        // shrink graph.
        std::vector<std::vector<double>> X(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n), 0.0));
        for (size_t e = 0; e < g.x.size(); e++) {
            X[static_cast<size_t>(g.elist[2 * e])][static_cast<size_t>(g.elist[2 * e + 1])] += g.x[e];
            X[static_cast<size_t>(g.elist[2 * e + 1])][static_cast<size_t>(g.elist[2 * e])] += g.x[e];
        }
        std::vector<int> rep(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) rep[static_cast<size_t>(i)] = i;
        std::vector<int> alive = rep;
        while (alive.size() > 1) {
            size_t i = static_cast<size_t>(support_gen::draw(rng, static_cast<int>(alive.size())));
            // j is drawn from one fewer slot and moved past i, so p and q are always distinct.
            size_t j = static_cast<size_t>(support_gen::draw(rng, static_cast<int>(alive.size()) - 1));
            if (j >= i) j++;
            int p = alive[i], q = alive[j];
            shrink_merge_nodes(&b.G, b.node(p), b.node(q));
            // Row and column q are folded into p and then cleared, so X stays symmetric and q
            // drops out.
            for (int k = 0; k < n; k++) {
                X[static_cast<size_t>(p)][static_cast<size_t>(k)] += X[static_cast<size_t>(q)][static_cast<size_t>(k)];
                X[static_cast<size_t>(k)][static_cast<size_t>(p)] = X[static_cast<size_t>(p)][static_cast<size_t>(k)];
                X[static_cast<size_t>(q)][static_cast<size_t>(k)] = X[static_cast<size_t>(k)][static_cast<size_t>(q)] = 0.0;
            }
            // Edges inside the merged set no longer cross any cut, so the diagonal is zeroed.
            X[static_cast<size_t>(p)][static_cast<size_t>(p)] = 0.0;
            for (int k = 0; k < n; k++)
                if (rep[static_cast<size_t>(k)] == q) rep[static_cast<size_t>(k)] = p;
            // q is removed from the alive list at its index j.
            alive.erase(alive.begin() + static_cast<long>(j));

            ASSERT_EQ(KScut_SRK_graph_check(&b.G, 1), 0) << "trial " << trial;
            for (int a : alive) {
                const shrink_node *na = b.node(a);
                std::vector<int> members = shrink_fixture::members_of(na);
                std::sort(members.begin(), members.end());
                std::vector<int> want;
                for (int k = 0; k < n; k++)
                    if (rep[static_cast<size_t>(k)] == a) want.push_back(k);
                ASSERT_EQ(members, want);
                double wsum = 0.0;
                int degree = 0;
                for (int c : alive) {
                    double xv = X[static_cast<size_t>(a)][static_cast<size_t>(c)];
                    wsum += xv;
                    if (xv > 0.0) degree++;
                }
                // A set's weight must equal the x from it to all other alive sets.
                EXPECT_NEAR(na->weight, wsum, 1e-9);
                int listed = 0;
                for (const shrink_edge *e = na->adj; e != nullptr; e = e->next, listed++)
                    EXPECT_NEAR(e->weight, X[static_cast<size_t>(a)][static_cast<size_t>(e->end->num)], 1e-12);
                // One record per neighbouring set: parallel edges must have been combined, not
                // listed twice.
                EXPECT_EQ(listed, degree);
            }
        }
    }
}

// One callback report: the cut value and the input nodes of the set.
struct Reported {
    double value;
    std::vector<int> nodes;
};

// Appends a copy of each reported set and returns 0 so that the search continues.
int record_set(double value, int count, int *nodes, void *data)
{
    auto *out = static_cast<std::vector<Reported> *>(data);
    out->push_back({value, std::vector<int>(nodes, nodes + count)});
    return 0;
}

// Returns 7 so the test can check that a refusing callback's code is passed back unchanged.
int refuse_set(double, int, int *, void *)
{
    return 7;
}

TEST(ShrinkIdentify, TriangleOfOnes)
{
    Graph g{3, {0, 1, 1, 2, 2, 0}, {1.0, 1.0, 1.0}};
    Built b(g);
    std::vector<Reported> seen;
    // The cutoff 2.0 lets every cut of value 2 reach record_set.
    srk_callback cb{2.0, &seen, record_set};
    double minval = 1e30;
    int *cut = nullptr;
    int cutcount = 0, merges = -1;
    // With the queue start passed as null, the call is expected to test all four sets listed
    // below.
    ASSERT_EQ(KScut_SRK_identify_pr_edges(&b.G, &minval, &merges, nullptr, 1e-6, &cb, &cut, &cutcount), 0);
    ASSERT_EQ(KScut_SRK_graph_check(&b.G, 1), 0);
    // Two merges collapse the three nodes into one set.
    EXPECT_EQ(merges, 2);
    EXPECT_EQ(minval, 2.0);
    ASSERT_EQ(cutcount, 1);
    // The best cut returned is the single node 0.
    EXPECT_EQ(cut[0], 0);
    // a and b are tested before the first merge, c and {a, b} before the second; the final
    // node of weight 0 is never tested.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].nodes, (std::vector<int>{0}));
    EXPECT_EQ(seen[1].nodes, (std::vector<int>{1}));
    EXPECT_EQ(seen[2].nodes, (std::vector<int>{2}));
    EXPECT_EQ(seen[3].nodes, (std::vector<int>{0, 1}));
    for (const Reported &r : seen) EXPECT_EQ(r.value, 2.0);
    EXPECT_EQ(sets_of(b.G), (Sets{{0, {0, 1, 2}}}));
    // The cut array comes from the library allocator and is freed with it.
    KSutil_free_bytes(cut);
}

// Rule 2: no edge carries half a node's cut, but two neighbours share a third.
TEST(ShrinkIdentify, TriangleRuleAndQueueStart)
{
    const double t = 2.0 / 3.0;
    // Every node has x-degree 3 * 2/3 = 2, and no single edge reaches half of that.
    Graph g{4, {0, 1, 0, 2, 0, 3, 1, 2, 1, 3, 2, 3}, {t, t, t, t, t, t}};
    Built b(g);
    std::vector<Reported> seen;
    // The cutoff 1.9 lies below every cut value here, so the callback never fires.
    srk_callback cb{1.9, &seen, record_set};
    double minval = 1e30;
    int merges = 0;
    // The queue holds node 2 alone at first.
    b.node(2)->qnext = nullptr;
    ASSERT_EQ(KScut_SRK_identify_pr_edges(&b.G, &minval, &merges, b.node(2), 1e-6, &cb, nullptr, nullptr), 0);
    ASSERT_EQ(KScut_SRK_graph_check(&b.G, 1), 0);
    // Three merges turn four nodes into one set.
    EXPECT_EQ(merges, 3);
    EXPECT_NEAR(minval, 2.0, 1e-12);
    EXPECT_TRUE(seen.empty());  // nothing at or below 1.9
    EXPECT_EQ(sets_of(b.G), (Sets{{0, {0, 1, 2, 3}}}));
}

TEST(ShrinkIdentify, CallbackTakesValuesUpToTheCutoff)
{
    struct Case {
        double cutoff;
        size_t reported;
    } cases[] = {{1.9999, 0}, {2.0, 4}};
    for (const Case &c : cases) {
        Graph g{3, {0, 1, 1, 2, 2, 0}, {1.0, 1.0, 1.0}};
        Built b(g);
        std::vector<Reported> seen;
        srk_callback cb{c.cutoff, &seen, record_set};
        double minval = 1e30;
        ASSERT_EQ(KScut_SRK_subtour_shrink(&b.G, &minval, 1e-6, &cb, nullptr, nullptr), 0);
        EXPECT_EQ(seen.size(), c.reported) << c.cutoff;
    }
}

TEST(ShrinkIdentify, Failures)
{
    Graph g{3, {0, 1, 1, 2, 2, 0}, {1.0, 1.0, 1.0}};
    {
        Built b(g);
        // The refusal unwinds through four levels; each prints one line and passes back the
        // callback's 7.
        srk_callback cb{2.0, nullptr, refuse_set};
        double minval = 1e30;
        CaptureStderr();
        int rc = KScut_SRK_subtour_shrink(&b.G, &minval, 1e-6, &cb, nullptr, nullptr);
        EXPECT_EQ(GetCapturedStderr(),
                  "doit_fn failed\nexpand_and_pass failed\ntest_node failed\nKScut_SRK_identify_pr_edges failed\n");
        EXPECT_EQ(rc, 7);
        EXPECT_EQ(KScut_SRK_graph_check(&b.G, 1), 0);  // nothing left queued
    }
    {
        Built b(g);
        double minval = 1e30;
        int *cut = nullptr;
        CaptureStderr();
        // A cut pointer without a cutcount pointer is rejected with return code 1.
        EXPECT_EQ(KScut_SRK_identify_pr_edges(&b.G, &minval, nullptr, nullptr, 1e-6, nullptr, &cut, nullptr), 1);
        EXPECT_EQ(GetCapturedStderr(), "cut defined, but not cutcount\n");
    }
    {
        Built b(g);
        double minval = 1e30;
        int *cut = nullptr, cutcount = 0;
        CaptureStderr();
        int rc;
        {
            // The first allocation fails inside expand_the_node; cut must stay null and the graph
            // must still check.
            FailAllocAfter guard(0);
            rc = KScut_SRK_identify_pr_edges(&b.G, &minval, nullptr, nullptr, 1e-6, nullptr, &cut, &cutcount);
        }
        EXPECT_NE(GetCapturedStderr().find("out of memory in expand_the_node\n"), std::string::npos);
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(cut, nullptr);
        EXPECT_EQ(KScut_SRK_graph_check(&b.G, 1), 0);
    }
}

// The parameterised passes, each on a fixture where it merges and one where it must not.
TEST(ShrinkPasses, Cases)
{
    enum Pass { kHeavy, kTriangle, kQuad, kBraced, kEdgePair };
    struct Case {
        const char *name;
        Pass pass;
        double eps, bound;
        Graph g;
        Sets sets;
        int merges;
    };
    // u-v heavy; v's other edges carry one half each and do not touch u.
    Graph heavy{6, {0, 1, 1, 2, 1, 3, 0, 4, 0, 5}, {1.0, 0.5, 0.5, 0.5, 0.5}};
    Graph tri2{4, {0, 1, 1, 2, 0, 2, 2, 3}, {0.5, 0.5, 1.0, 0.5}};
    Graph tri15{3, {0, 1, 1, 2, 0, 2}, {0.5, 0.5, 0.5}};
    Graph square{4, {0, 1, 1, 2, 2, 3, 3, 0}, {0.5, 0.5, 0.5, 0.5}};
    Graph path{4, {0, 1, 1, 2, 2, 3}, {0.5, 0.5, 0.5}};
    // braced and unbraced differ only in x(2,3), 1.0 against 0.5.
    Graph braced{4, {0, 1, 1, 2, 0, 2, 2, 3}, {1.0, 0.5, 0.5, 1.0}};
    Graph unbraced{4, {0, 1, 1, 2, 0, 2, 2, 3}, {1.0, 0.5, 0.5, 0.5}};
    // Edges 0-1 and 2-3 at 1 are joined by two edges at 0.5; bound 1 merges both pairs and bound
    // 1.5 merges none.
    Graph pair{4, {0, 1, 2, 3, 1, 2, 0, 3}, {1.0, 1.0, 0.5, 0.5}};
    const Case cases[] = {
        {"heavy edge, bound 2", kHeavy, 0.001, 2.0, heavy, singletons(6), 0},
        {"heavy edge, bound 1.5", kHeavy, 0.001, 1.5, heavy, {{0, {0, 1}}, {2, {2}}, {3, {3}}, {4, {4}}, {5, {5}}}, 1},
        {"triangle of sum 2", kTriangle, 0, 2.0, tri2, {{0, {0, 1, 2}}, {3, {3}}}, 2},
        {"triangle of sum 1.5", kTriangle, 0, 2.0, tri15, singletons(3), 0},
        {"square of sum 2", kQuad, 0, 2.0, square, {{0, {0, 1, 2, 3}}}, 3},
        {"path of sum 1.5", kQuad, 0, 2.0, path, singletons(4), 0},
        {"braced triangle", kBraced, 0.001, 0, braced, {{0, {0, 1, 2}}, {3, {3}}}, 2},
        {"triangle without a brace", kBraced, 0.001, 0, unbraced, singletons(4), 0},
        {"edge pair, bound 1", kEdgePair, 0.001, 1.0, pair, {{0, {0, 1}}, {2, {2, 3}}}, 2},
        {"edge pair, bound 1.5", kEdgePair, 0.001, 1.5, pair, singletons(4), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Built b(c.g);
        // The marker is advanced so that absorbing nodes can be checked against it below.
        KScut_SRK_next_marker(&b.G);
        // Starting at -1 shows that each pass writes the count even when it merges nothing.
        int merges = -1;
        switch (c.pass) {
        case kHeavy: KScut_SRK_pr_heavy_edge(&b.G, &merges, nullptr, c.eps, c.bound, 0); break;
        case kTriangle: KScut_SRK_pr_triangle(&b.G, &merges, c.bound, 0); break;
        case kQuad: KScut_SRK_pr_quad(&b.G, &merges, c.bound, 0); break;
        case kBraced: KScut_SRK_pr_braced_triangle(&b.G, &merges, c.eps, 0); break;
        case kEdgePair: KScut_SRK_pr_edge_pair(&b.G, &merges, c.eps, c.bound, 0); break;
        }
        EXPECT_EQ(KScut_SRK_graph_check(&b.G, 1), 0);
        EXPECT_EQ(sets_of(b.G), c.sets);
        EXPECT_EQ(merges, c.merges);
        // Every node that absorbed another is marked.
        for (const auto &[key, members] : c.sets)
            if (members.size() > 1) {
                EXPECT_EQ(b.node(key)->mark, b.G.marker) << key;
            }
    }
}

TEST(ShrinkPasses, MarkedOnlySkipsMarkedNodes)
{
    // Two triangles of sum 2 (0, 1, 2 and 3, 4, 5), node 0 marked.
    Graph two{6, {0, 1, 1, 2, 0, 2, 3, 4, 4, 5, 3, 5, 2, 3}, {0.5, 0.5, 1.0, 0.5, 0.5, 1.0, 0.5}};
    {
        Built b(two);
        KScut_SRK_next_marker(&b.G);
        b.node(0)->mark = b.G.marker;
        int merges = 0;
        // The final 1 is the marked-only flag: the triangle holding marked node 0 stays apart, and
        // 3, 4, 5 merge in two steps.
        KScut_SRK_pr_triangle(&b.G, &merges, 2.0, 1);
        EXPECT_EQ(KScut_SRK_graph_check(&b.G, 1), 0);
        EXPECT_EQ(sets_of(b.G), (Sets{{0, {0}}, {1, {1}}, {2, {2}}, {3, {3, 4, 5}}}));
        EXPECT_EQ(merges, 2);
    }
    // In the heavy-edge pass the heavy record's end is taken even when marked.
    Graph heavy{4, {0, 1, 0, 2, 1, 3}, {1.0, 1.0, 0.5}};
    {
        Built b(heavy);
        KScut_SRK_next_marker(&b.G);
        b.node(0)->mark = b.G.marker;
        int merges = 0;
        KScut_SRK_pr_heavy_edge(&b.G, &merges, nullptr, 0.001, 2.0, 1);
        EXPECT_EQ(KScut_SRK_graph_check(&b.G, 1), 0);
        EXPECT_EQ(sets_of(b.G), (Sets{{0, {0, 1}}, {2, {2}}, {3, {3}}}));
        EXPECT_EQ(merges, 1);
    }
}

TEST(ShrinkExport, NumbersActiveNodesAndExpands)
{
    Graph g{5, {0, 1, 1, 2, 2, 3, 3, 4, 4, 0}, {1.0, 0.5, 1.0, 0.5, 1.0}};
    Built b(g);
    // Node 3 absorbs 2 and node 0 absorbs 4, leaving the sets {0, 4}, {1} and {3, 2}.
    shrink_merge_nodes(&b.G, b.node(3), b.node(2));
    shrink_merge_nodes(&b.G, b.node(0), b.node(4));
    int n = 0, m = 0;
    int *elist = nullptr;
    double *x = nullptr;
    shrink_expansion exp;
    KScut_SRK_expand_init(&exp);
    ASSERT_EQ(grab_edges(&b.G, &n, &m, &elist, &x, &exp), 0);
    // Active order 0, 1, 3: numbered 0, 1, 2.
    EXPECT_EQ(n, 3);
    ASSERT_EQ(m, 3);
    std::vector<std::vector<double>> X(3, std::vector<double>(3, 0.0));
    for (int e = 0; e < m; e++) {
        ASSERT_LT(elist[2 * e], elist[2 * e + 1]);
        X[static_cast<size_t>(elist[2 * e])][static_cast<size_t>(elist[2 * e + 1])] = x[e];
    }
    // X[0][2] is edge 3-4 at 0.5, the only edge between {0, 4} and {3, 2}.
    EXPECT_EQ(X[0][1], 1.0);
    EXPECT_EQ(X[1][2], 0.5);
    EXPECT_EQ(X[0][2], 0.5);
    ASSERT_EQ(exp.ncount, 3);
    EXPECT_EQ(KScut_SRK_expand_size(&exp), 5);
    // Set i lists its members in members[memindex[i] .. memindex[i+1]); the set sizes are 2, 1 and
    // 2.
    EXPECT_EQ(std::vector<int>(exp.memindex, exp.memindex + 4), (std::vector<int>{0, 2, 3, 5}));
    EXPECT_EQ(std::vector<int>(exp.members, exp.members + 5), (std::vector<int>{0, 4, 1, 3, 2}));
    int shrunk[] = {2, 0};
    int *list = nullptr, count = 0;
    ASSERT_EQ(KScut_SRK_expand(&exp, shrunk, 2, &list, &count), 0);
    // Each shrunk node expands to its members in chain order, and the sets follow the order given.
    EXPECT_EQ(std::vector<int>(list, list + count), (std::vector<int>{3, 2, 0, 4}));
    KSutil_free_bytes(list);
    KSutil_free_bytes(elist);
    KSutil_free_bytes(x);
    KScut_SRK_expand_free(&exp);
    // expand_free clears the pointers and the count.
    EXPECT_EQ(exp.members, nullptr);
    EXPECT_EQ(exp.ncount, 0);
}

TEST(ShrinkExport, Failures)
{
    Graph g{3, {0, 1, 1, 2}, {0.5, 0.5}};
    {
        // One record unlinked by hand: the count is odd.
        Built b(g);
        // Unlinking node 0's record leaves an odd record count; it is relinked afterwards so that
        // release sees the full list.
        shrink_edge *e = b.node(0)->adj;
        b.node(0)->adj = nullptr;
        int n = 1, m = 1;
        int *elist = nullptr;
        double *x = nullptr;
        shrink_expansion exp;
        KScut_SRK_expand_init(&exp);
        CaptureStderr();
        EXPECT_EQ(grab_edges(&b.G, &n, &m, &elist, &x, &exp), 1);
        EXPECT_EQ(GetCapturedStderr(), "Error in grab_edges\n");
        EXPECT_EQ(n, 0);
        EXPECT_EQ(elist, nullptr);
        EXPECT_EQ(x, nullptr);
        b.node(0)->adj = e;
    }
    // Failures 0 and 1 hit grab_edges' arrays; failures 2 and 3 hit grab_nodes.
    for (int fail_after = 0; fail_after < 4; fail_after++) {
        Built b(g);
        int n = 1, m = 1;
        int *elist = nullptr;
        double *x = nullptr;
        shrink_expansion exp;
        KScut_SRK_expand_init(&exp);
        CaptureStderr();
        int rc;
        {
            FailAllocAfter guard(fail_after);
            rc = grab_edges(&b.G, &n, &m, &elist, &x, &exp);
        }
        std::string err = GetCapturedStderr();
        EXPECT_EQ(rc, 1) << fail_after;
        EXPECT_EQ(elist, nullptr);
        EXPECT_EQ(x, nullptr);
        EXPECT_EQ(exp.members, nullptr);
        EXPECT_EQ(exp.memindex, nullptr);
        // Every output pointer must be left null, whichever allocation failed.
        EXPECT_NE(err.find(fail_after < 2 ? "out of memory in grab_edges\n" : "out of memory in grab_nodes\n"),
                  std::string::npos)
            << err;
    }
    {
        Built b(g);
        CaptureStderr();
        // A null expansion struct is rejected with return code 1.
        EXPECT_EQ(KScut_SRK_grab_nodes(&b.G, nullptr), 1);
        EXPECT_EQ(GetCapturedStderr(), "KScut_SRK_grab_nodes called without an expand struct\n");
    }
}

TEST(ShrinkExpansion, TrivialAndFailures)
{
    shrink_expansion exp;
    // Sets up the trivial expansion, where each node is its own set.
    ASSERT_EQ(KScut_SRK_trivial(4, &exp), 0);
    EXPECT_EQ(exp.ncount, 4);
    EXPECT_EQ(KScut_SRK_expand_size(&exp), 4);
    int shrunk[] = {3, 1};
    int *list = nullptr, count = 0;
    ASSERT_EQ(KScut_SRK_expand(&exp, shrunk, 2, &list, &count), 0);
    EXPECT_EQ(std::vector<int>(list, list + count), (std::vector<int>{3, 1}));
    KSutil_free_bytes(list);

    CaptureStderr();
    {
        FailAllocAfter guard(0);
        // Unlike most calls here, expand signals failure with -1 and leaves list null.
        EXPECT_EQ(KScut_SRK_expand(&exp, shrunk, 2, &list, &count), -1);
    }
    EXPECT_NE(GetCapturedStderr().find("Out of memory in KScut_SRK_expand\n"), std::string::npos);
    EXPECT_EQ(list, nullptr);
    KScut_SRK_expand_free(&exp);

    // Failing either of trivial's two allocations must leave both arrays null.
    for (int fail_after = 0; fail_after < 2; fail_after++) {
        CaptureStderr();
        {
            FailAllocAfter guard(fail_after);
            EXPECT_EQ(KScut_SRK_trivial(4, &exp), -1);
        }
        EXPECT_NE(GetCapturedStderr().find("Out of memory in KScut_SRK_trivial\n"), std::string::npos);
        EXPECT_EQ(exp.members, nullptr);
        EXPECT_EQ(exp.memindex, nullptr);
    }
}

// The subsystem-5 sequence on random LP-like supports: build, marker, defluff, one-paths, then
// the identification pass, with the check after every step.
TEST(ShrinkSequence, CheckHoldsAfterEveryPass)
{
    std::mt19937_64 rng(77);
    for (int trial = 0; trial < 30; trial++) {
        int n = 60 + support_gen::draw(rng, 200);
        // The check must hold after every step on larger random supports.
        support_gen::Support s = support_gen::windowed(n, rng);
        Graph g{n, s.elist, s.x};
        {
            Built b(g);
            KScut_SRK_next_marker(&b.G);
            ASSERT_EQ(KScut_SRK_defluff(&b.G), 0);
            ASSERT_EQ(KScut_SRK_graph_check(&b.G, 0), 0);
            int count = 0;
            KScut_SRK_merge_one_paths(&b.G, &count, 0);
            ASSERT_EQ(KScut_SRK_graph_check(&b.G, 0), 0);
            // count counts sets, so a value below n means at least one path was contracted.
            EXPECT_LT(count, n);
        }
        {
            Built b(g);
            double minval = 1e30;
            ASSERT_EQ(KScut_SRK_subtour_shrink(&b.G, &minval, 1e-6, nullptr, nullptr, nullptr), 0);
            ASSERT_EQ(KScut_SRK_graph_check(&b.G, 1), 0);
            // No cut below 2 is found on these supports.
            EXPECT_NEAR(minval, 2.0, 1e-9);
            // A new marker comes before the passes, which alternate between the marked-only flag 1
            // and 0.
            KScut_SRK_next_marker(&b.G);
            int merges = 0;
            KScut_SRK_pr_heavy_edge(&b.G, &merges, nullptr, 0.001, 2.0, 1);
            ASSERT_EQ(KScut_SRK_graph_check(&b.G, 1), 0);
            KScut_SRK_pr_triangle(&b.G, &merges, 2.0, 0);
            ASSERT_EQ(KScut_SRK_graph_check(&b.G, 1), 0);
            KScut_SRK_pr_quad(&b.G, &merges, 2.0, 1);
            ASSERT_EQ(KScut_SRK_graph_check(&b.G, 1), 0);
            KScut_SRK_pr_braced_triangle(&b.G, &merges, 0.001, 0);
            ASSERT_EQ(KScut_SRK_graph_check(&b.G, 1), 0);
            KScut_SRK_pr_edge_pair(&b.G, &merges, 0.001, 1.0, 1);
            ASSERT_EQ(KScut_SRK_graph_check(&b.G, 1), 0);
        }
    }
}

}  // namespace

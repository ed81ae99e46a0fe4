/*
 * Tests KScombs_greedy_cut, which moves nodes into or out of a starting set over a graph built by
 * KScombs_GC_build_graph, returning the final set, its cut value and a success flag. GcGraph
 * builds the graph once and releases it at scope end. grow copies a start set into a buffer the
 * call rewrites, then trims it to the size the call reports. The tests check hand-made cases with
 * known answers, random supports (cut value agreement, frozen nodes left in place, flags cleared),
 * and a failure at each allocation in turn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "solver/cuts/greedy_cut.h"
#include "tests/solver/cuts/support_gen.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using support_gen::Support;

// A graph released at the end of its scope.
struct GcGraph {
    greedy_cut_graph g;
    explicit GcGraph(const Support &s)
    {
        // Build failure is reported through the test but the object is still constructed.
        EXPECT_EQ(KScombs_GC_build_graph(&g, s.ncount, static_cast<int>(s.x.size()), s.elist.data(), s.x.data()), 0);
    }
    ~GcGraph() { KScombs_GC_release_graph(&g); }
    GcGraph(const GcGraph &) = delete;
    GcGraph &operator=(const GcGraph &) = delete;
};

// Counts membership through a std::set, so duplicate entries in the set vector do not change the
// sum.
double delta(const Support &s, const std::vector<int> &set)
{
    std::set<int> in(set.begin(), set.end());
    double sum = 0.0;
    for (size_t e = 0; e < s.x.size(); e++)
        if (in.count(s.elist[2 * e]) != in.count(s.elist[2 * e + 1])) sum += s.x[e];
    return sum;
}

struct GrowResult {
    int rc;
    std::vector<int> set;
    double cutval;
    int success;
};

// start is taken by value; its buffer is widened to ncount + 1 entries for the call to write the
// final set into, then cut back to the size the call returns.
GrowResult grow(greedy_cut_graph *g, std::vector<int> start, int frozen, int a, int b, int c)
{
    GrowResult r;
    int size = static_cast<int>(start.size());
    start.resize(static_cast<size_t>(g->ncount) + 1);
    // -1 sentinels make an output the call never wrote visible to the tests.
    r.success = -1;
    r.cutval = -1.0;
    r.rc = KScombs_greedy_cut(g, &size, start.data(), frozen, a, b, c, &r.success, &r.cutval);
    start.resize(static_cast<size_t>(size));
    r.set = start;
    return r;
}

Support make(int n, const std::vector<std::pair<std::pair<int, int>, double>> &edges)
{
    Support s;
    s.ncount = n;
    for (const auto &e : edges) {
        s.elist.push_back(e.first.first);
        s.elist.push_back(e.first.second);
        s.x.push_back(e.second);
    }
    return s;
}

std::vector<int> sorted(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST(GreedyCut, EdgeCases)
{
    Support path = make(4, {{{0, 1}, 1.0}, {{1, 2}, 1.0}, {{2, 3}, 1.0}});
    // Triangles 0-1-2 and 3-4-5 joined by 2-3, 0-6, 6-7 and 7-4; cut of {0,1} is 1.0 (1-2) + 0.5
    // (2-0) + 0.5 (0-6) = 2.0, and adding 2 gives 2.0 - 1.5 + 0.5 = 1.0.
    Support two = make(8, {{{0, 1}, 1.0}, {{1, 2}, 1.0}, {{2, 0}, 0.5}, {{2, 3}, 0.5}, {{3, 4}, 1.0},
                           {{4, 5}, 1.0}, {{5, 3}, 0.5}, {{0, 6}, 0.5}, {{6, 7}, 1.0}, {{7, 4}, 0.5}});
    struct Case {
        const char *name;
        Support s;
        std::vector<int> start;
        std::vector<int> frozen_nodes;   // carry mark 1, the frozen value
        int a, b, c;
        std::vector<int> set;            // sorted
        double cutval;
        int success;
    };
    const std::vector<Case> cases = {
        // Node 2 joins (weight 1.5); then 3 and 6 (weight 0.5) would only worsen the cut.
        {"no forced moves", two, {0, 1}, {}, 0, 0, 0, {0, 1, 2}, 1.0, 1},
        {"everything frozen", two, {0, 1}, {0, 1, 2, 6}, 0, 0, 0, {0, 1}, 2.0, 1},
        // The path's end leaves at weight 1 (a forced move) and is not put back.
        {"left at weight one", path, {0, 1, 2, 3}, {}, 0, 1, 0, {1, 2, 3}, 1.0, 1},
        // The lone end leaves (improving), the queue runs dry with a forced move still owed.
        {"queue runs dry", path, {0}, {1, 2, 3}, 3, 0, 0, {}, 0.0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GcGraph g(c.s);
        // Marking with 1 matches the frozen value passed to grow, so these nodes count as frozen.
        for (int v : c.frozen_nodes) g.g.nodes[v].mark = 1;
        GrowResult r = grow(&g.g, c.start, 1, c.a, c.b, c.c);
        ASSERT_EQ(r.rc, 0);
        // The one case whose answer depends on tie order is picked out by name.
        if (std::string(c.name) == "left at weight one") {
            // Either end may go first, by the queue's tie order.
            EXPECT_TRUE(sorted(r.set) == c.set || sorted(r.set) == (std::vector<int>{0, 1, 2}));
        } else {
            EXPECT_EQ(sorted(r.set), c.set);
        }
        EXPECT_NEAR(r.cutval, c.cutval, 1e-12);
        EXPECT_EQ(r.success, c.success);
    }
}

TEST(GreedyCut, RandomSupports)
{
    std::mt19937_64 rng(31);
    for (int trial = 0; trial < 200; trial++) {
        // n ranges over 4..40; the windowed generator is given at least 20 nodes.
        const int n = 4 + static_cast<int>(rng() % 37);
        Support s = trial % 3 == 0   ? support_gen::two_tours(n, rng)
                    : trial % 3 == 1 ? support_gen::random_cycles(n, rng)
                                     : support_gen::windowed(std::max(n, 20), rng);
        GcGraph g(s);
        // One graph serves several calls with different marks and starts.
        for (int call = 0; call < 3; call++) {
            SCOPED_TRACE("trial " + std::to_string(trial) + " call " + std::to_string(call));
            std::vector<int> perm = support_gen::random_tour(s.ncount, rng);
            // Start has 1..ncount/2 distinct nodes, taken from the front of a random permutation.
            const int size = 1 + static_cast<int>(rng() % static_cast<unsigned>(s.ncount / 2));
            std::vector<int> start(perm.begin(), perm.begin() + size);
            // The frozen value differs on each call and every mark is rewritten, so marks left
            // from an earlier call with another value never count as frozen.
            const int frozen = call + 1;
            std::vector<char> frozen_node(static_cast<size_t>(s.ncount), 0);
            for (int v = 0; v < s.ncount; v++) {
                bool f = rng() % 5 == 0;
                g.g.nodes[v].mark = f ? frozen : 0;
                frozen_node[static_cast<size_t>(v)] = f;
            }
            // Plain calls use a = b = c = 0, and then must report success and end close to the
            // start's cut.
            const bool plain = trial % 2 == 0;
            const int a = plain ? 0 : static_cast<int>(rng() % 4);
            const int b = plain ? 0 : static_cast<int>(rng() % 4);
            const int c = plain ? 0 : static_cast<int>(rng() % 4);
            GrowResult r = grow(&g.g, start, frozen, a, b, c);
            ASSERT_EQ(r.rc, 0);
            EXPECT_NEAR(r.cutval, delta(s, r.set), 1e-9);
            // No node may appear twice in the returned set.
            EXPECT_EQ(std::set<int>(r.set.begin(), r.set.end()).size(), r.set.size());
            std::set<int> before(start.begin(), start.end()), after(r.set.begin(), r.set.end());
            for (int v = 0; v < s.ncount; v++)
                if (frozen_node[static_cast<size_t>(v)]) {
                    // A frozen node's membership must be the same before and after.
                    EXPECT_EQ(before.count(v), after.count(v)) << "node " << v;
                }
            if (plain) {
                EXPECT_EQ(r.success, 1);
                // Only improving and neutral moves: each adds at most 2e-6.
                EXPECT_LE(r.cutval, delta(s, start) + 2e-6 * s.ncount);
            }
        }
        // Calls leave no flags behind.
        for (int v = 0; v < s.ncount; v++) EXPECT_EQ(g.g.nodes[v].flags, 0);
    }
}

TEST(GreedyCut, AllocationFailures)
{
    std::mt19937_64 rng(2);
    Support s = support_gen::two_tours(30, rng);
    GcGraph g(s);
    // One graph serves every attempt, so any flag left by a failed call would show up in the next
    // check.
    std::vector<int> start = {0, 1, 2};
    for (int k = 0;; k++) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        GrowResult r;
        CaptureStderr();
        {
            FailAllocAfter fail(k);
            r = grow(&g.g, start, 1, 5, 5, 5);
        }
        std::string err = GetCapturedStderr();
        for (int v = 0; v < s.ncount; v++) EXPECT_EQ(g.g.nodes[v].flags, 0);
        // When the priority queue could not be set up, the set must come back unchanged; otherwise
        // the reported cut value must still match whatever set came back.
        if (err.find("KSutil_priority_init failed") != std::string::npos) {
            // Nothing was moved yet.
            EXPECT_EQ(r.set, start);
        } else {
            EXPECT_NEAR(r.cutval, delta(s, r.set), 1e-9);
        }
        if (r.rc == 0) break;
        EXPECT_EQ(r.rc, 1);
        EXPECT_FALSE(err.empty());
        // Bounds the loop in case the call never succeeds.
        ASSERT_LT(k, 1000);
    }
    greedy_cut_graph h;
    CaptureStderr();
    {
        // Failing from the first allocation, the build must return 1, print its message and leave
        // nodes null.
        FailAllocAfter fail(0);
        EXPECT_EQ(KScombs_GC_build_graph(&h, s.ncount, static_cast<int>(s.x.size()), s.elist.data(), s.x.data()), 1);
    }
    EXPECT_NE(GetCapturedStderr().find("out of memory in KScombs_GC_build_graph\n"), std::string::npos);
    EXPECT_EQ(h.nodes, nullptr);
}

}  // namespace

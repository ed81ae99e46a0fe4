// The tiny branch and bound against an enumeration of every depot tour.

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "solver/base/util/random_state.h"
#include "solver/cuts/localcuts/tiny_bnb.h"
#include "tests/solver/cuts/tiny_fixture.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Checks the tiny branch and bound against the fixture's enumeration of every depot tour. Solve
// wraps each call, captures stderr, and prefills the answer with sentinels (rc -3, objective -7.0,
// every x entry -5), so a test can tell whether the solver wrote anything. The cases pin down the
// return codes: 0 with an optimum, 2 when no tour is strictly better than the bound or none
// exists, 1 when the node limit stops the search, and -1 for refused input or a failed allocation.
// Random chunks, chunks padded past 16 nodes, and allocation failures each get their own test.
struct Answer {
    int rc = -3;
    double obj = -7.0;
    std::vector<int> x;
    std::string err;
};

// A limit of -1 runs the search without a node limit, and depot defaults to node 0.
Answer Solve(const TinyGraph& g, int sense, const double *bound, int limit = -1, int depot = 0) {
    Answer a;
    a.x.assign(g.Edges(), -5);
    CaptureStderr();
    a.rc = KStiny_bnb_msp(g.n, g.Edges(), g.ends.data(), g.len.data(), depot, g.lo.data(), g.up.data(), bound,
                          sense, &a.obj, a.x.data(), limit);
    a.err = GetCapturedStderr();
    return a;
}

// The only tour uses all three edges, so the optimum is 4 + 5 + 6 = 15.
TinyGraph Triangle() {
    TinyGraph g;
    g.n = 3;
    g.Add(0, 1, 4, 0, 1);
    g.Add(0, 2, 5, 0, 1);
    g.Add(1, 2, 6, 0, 1);
    return g;
}

// Minimise, depot 0, edges 01 02 03 12 13 23 with the given lengths and upper bounds.
TinyGraph K4(const std::vector<int>& len, const std::vector<int>& up) {
    TinyGraph g;
    g.n = 4;
    const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    // Every edge gets lower bound 0, so only the upper bounds in up restrict the tours.
    for (int e = 0; e < 6; e++) g.Add(pairs[e][0], pairs[e][1], len[e], 0, up[e]);
    return g;
}

TEST(TinyBnb, EdgeCases) {
    const double fifteen = 15.0;
    // Edges 1-2, 2-3 and 1-3 have lower bound 1, so they form a cycle that leaves out node 0. No
    // tour can exist, and the case expects rc 2 with the objective left at its sentinel.
    TinyGraph closed;
    closed.n = 4;
    closed.Add(0, 1, 1, 0, 2);
    closed.Add(1, 2, 1, 1, 1);
    closed.Add(2, 3, 1, 1, 1);
    closed.Add(1, 3, 1, 1, 1);
    // The tour 0-1-2-3-0 costs 1 + 1 + 1 + 1 = 4 only because the length-1 edge 2-1 stands for the
    // pair 1-2. The expected x marks both copies of that pair with 1.
    TinyGraph twice;
    twice.n = 4;
    twice.Add(0, 1, 1, 0, 1);
    twice.Add(1, 2, 100, 0, 1);
    twice.Add(2, 3, 1, 0, 1);
    twice.Add(0, 3, 1, 0, 1);
    twice.Add(0, 2, 1, 0, 1);
    twice.Add(1, 3, 50, 0, 1);
    twice.Add(2, 1, 1, 0, 1);  // overrides the first 1-2 edge
    struct Case {
        std::string name;
        TinyGraph g;
        int sense;
        const double *bound;
        int limit;
        int depot;
        int rc;
        double obj;            // checked when rc is 0 or 2
        std::vector<int> x;    // checked when rc is 0
        std::string err;
    };
    // Depot 3 is rejected because it equals n for three nodes. The triangle with bound 15 gives 2
    // because its only tour is not strictly shorter than 15.
    const std::vector<Case> cases = {
        {"depot -1", Triangle(), 1, nullptr, -1, -1, -1, -7.0, {}, "bnbtsp doesn't know how to handle depot -1\n"},
        {"depot 3", Triangle(), 1, nullptr, -1, 3, -1, -7.0, {}, "bnbtsp doesn't know how to handle depot 3\n"},
        {"no nodes", TinyGraph(), 1, nullptr, -1, 0, -1, -7.0, {}, "bnbtsp cannot search a graph of 0 nodes\n"},
        {"triangle", Triangle(), 1, nullptr, -1, 0, 0, 15.0, {1, 1, 1}, ""},
        {"triangle with its own length as the bound", Triangle(), 1, &fifteen, -1, 0, 2, 15.0, {}, ""},
        {"forced edges close a cycle avoiding node 0", closed, 1, nullptr, -1, 0, 2, -7.0, {}, ""},
        {"node limit 0", Triangle(), 1, nullptr, 0, 0, 1, -7.0, {}, ""},
        {"a later edge between the same nodes holds for both", twice, 1, nullptr, -1, 0, 0, 4.0,
         {1, 1, 1, 1, 0, 0, 1}, ""},
        // Node 0's negative pairs may each take 2: the optimum uses 01 and 02 twice and 03 twice.
        {"negative pair at node 0 with upper bound 2 is refused", K4({-10, -10, -10, 0, 0, 0}, {2, 2, 2, 1, 1, 1}),
         1, nullptr, -1, 0, -1, -7.0, {}, "bnbtsp cannot bound edge 0 1 with upper bound 2\n"},
        // 1-2 at 2 would be a cycle of two nodes away from node 0.
        {"pair away from node 0 with upper bound 2 is refused", K4({0, 0, 0, -100, 0, 0}, {1, 1, 2, 2, 1, 1}), 1,
         nullptr, -1, 0, -1, -7.0, {}, "bnbtsp cannot bound edge 1 2 with upper bound 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer a = Solve(c.g, c.sense, c.bound, c.limit, c.depot);
        EXPECT_EQ(a.rc, c.rc);
        EXPECT_EQ(a.err, c.err);
        // The objective is compared only for rc 0 and 2. For rc 1 it must still hold the sentinel
        // -7.0, and for -1 any value passes.
        if (c.rc == 0 || c.rc == 2) {
            EXPECT_EQ(a.obj, c.obj);
        } else {
            EXPECT_EQ(a.obj, c.rc == 1 ? -7.0 : a.obj);
        }
        if (c.rc == 0) {
            EXPECT_EQ(a.x, c.x);
        } else {
            // Every result other than 0 must leave all x entries at -5.
            EXPECT_EQ(a.x, std::vector<int>(c.g.Edges(), -5)) << "nothing is written";
        }
    }
}

TEST(TinyBnb, RandomChunksAgreeWithEnumeration) {
    random_state r;
    KSutil_rand_seed(2026, &r);
    int found = 0, none = 0;
    for (int k = 0; k < 120; k++) {
        // k % 6 cycles the chunk size through 3 to 8.
        const int chunk = 3 + k % 6;
        TinyGraph g = RandomChunk(chunk, &r);
        for (int sense : {1, -1}) {
            Best free = Enumerate(g, sense, nullptr);
            std::vector<double> bounds = {};
            // A bound equal to the optimum admits no tour, because tours must be strictly better.
            // A bound one step worse (value + sense) admits the optimum again, so each graph
            // exercises both outcomes.
            if (free.found) bounds = {static_cast<double>(free.value), static_cast<double>(free.value + sense)};
            std::vector<const double *> tries = {nullptr};
            // The pointers aim into bounds, which is not resized afterwards, so they stay valid
            // through the loop.
            for (const double& b : bounds) tries.push_back(&b);
            for (const double *bound : tries) {
                SCOPED_TRACE("graph " + std::to_string(k) + ", sense " + std::to_string(sense) +
                             (bound ? ", bound " + std::to_string(*bound) : ""));
                Best want = bound ? Enumerate(g, sense, bound) : free;
                Answer a = Solve(g, sense, bound);
                if (want.found) {
                    ++found;
                    ASSERT_EQ(a.rc, 0) << a.err;
                    EXPECT_EQ(a.obj, want.value);
                    EXPECT_TRUE(IsTour(Merged(g), a.x));
                    long long value = 0;
                    // The sum is taken in long long so that length times multiplicity cannot
                    // overflow int, and it must equal the reported objective.
                    for (int e = 0; e < g.Edges(); e++) value += static_cast<long long>(g.len[e]) * a.x[e];
                    EXPECT_EQ(value, want.value);
                } else {
                    ++none;
                    EXPECT_EQ(a.rc, 2);
                }
            }
        }
        // The test stops at the first graph that fails, so a single fault does not flood the
        // output.
        if (HasFailure()) break;
    }
    if (!HasFailure()) {
        // Both counters must pass their thresholds, which shows that the draws produced plenty of
        // both outcomes.
        EXPECT_GT(found, 300);
        EXPECT_GT(none, 150);
    }
}

// Above 16 nodes the records are heap blocks; a chunk padded with a fixed path through node 0
// keeps the optimum of the chunk plus the path's length.
TEST(TinyBnb, LargerGraphsAgreeWithEnumeration) {
    random_state r;
    KSutil_rand_seed(31, &r);
    for (int k = 0; k < 24; k++) {
        const int chunk = 3 + k % 6;
        TinyGraph g = RandomChunk(chunk, &r);
        TinyGraph padded = g;
        // The padding aims for at least 17 nodes, which the ASSERT below confirms.
        const int extra = 17 - chunk;
        padded.n = g.n + extra;
        long long path = 0;
        for (int i = 0; i <= extra; i++) {
            // Step i joins consecutive new nodes, starting and ending at node 0. For extra = 2 the
            // path is 0 to n, n to n+1, and n+1 back to 0.
            const int a = i == 0 ? 0 : g.n + i - 1, b = i == extra ? 0 : g.n + i;
            const int len = KSutil_rand_next(&r) % 21 - 10;
            // Lower and upper bound 1 force every path edge into the tour, so the padded optimum
            // shifts by exactly path.
            padded.Add(a, b, len, 1, 1);
            path += len;
        }
        ASSERT_GT(padded.n, 16);
        for (int sense : {1, -1}) {
            SCOPED_TRACE("graph " + std::to_string(k) + ", sense " + std::to_string(sense));
            Best want = Enumerate(g, sense, nullptr);
            Answer a = Solve(padded, sense, nullptr);
            if (!want.found) {
                EXPECT_EQ(a.rc, 2);
                continue;
            }
            ASSERT_EQ(a.rc, 0) << a.err;
            EXPECT_EQ(a.obj, want.value + path);
            EXPECT_TRUE(IsTour(Merged(padded), a.x));
        }
    }
}

// Only graphs above 16 nodes take heap blocks; each of the three failing gives -1.
TEST(TinyBnb, AllocationFailuresGiveMinusOne) {
    // Each pass lets succeed heap allocations through and then makes the next one fail, covering
    // the first, second and third.
    random_state r;
    KSutil_rand_seed(5, &r);
    TinyGraph g = RandomChunk(20, &r);
    for (int succeed = 0; succeed < 3; succeed++) {
        SCOPED_TRACE(succeed);
        Answer a;
        {
            FailAllocAfter fail(succeed);
            a = Solve(g, -1, nullptr, 1000);
        }
        EXPECT_EQ(a.rc, -1);
        EXPECT_EQ(a.x, std::vector<int>(g.Edges(), -5));
    }
    // Without failures the same 20-node solve does not return -1, so the -1 results above came
    // from the failed allocations.
    EXPECT_NE(Solve(g, -1, nullptr, 1000).rc, -1);
    TinyGraph small = RandomChunk(6, &r);
    FailAllocAfter fail(0);
    EXPECT_NE(Solve(small, -1, nullptr).rc, -1) << "a small graph needs no heap block";
}

}  // namespace

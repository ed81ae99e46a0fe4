/*
 * Tests KSheldkarp_small_elist, an exact tour search over graphs of up to 100 nodes with integer
 * edge lengths in [-32768, 32768], through the wrapper solve. Results are checked against
 * enumeration of every tour, a checker that the returned edges form one Hamiltonian cycle, and a
 * known optimum on points of a circle. Other tests make sure the node limit is exact using the
 * node count the search prints, check size and length bounds, tiny and malformed graphs, the trace
 * printed at each verbosity, and out-of-memory handling.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "solver/cuts/heldkarp_small.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Edge e joins elist[2e] and elist[2e+1] with integer length len[e]; direction is ignored.
struct Graph {
    int n = 0;
    std::vector<int> elist;
    std::vector<int> len;
    int ecount() const { return static_cast<int>(len.size()); }
};

// Each field starts at a sentinel, so an output the call never writes stays recognisable;
// NodeLimit relies on optval staying -12345.
struct Result {
    int rc = -2;
    int found = -1;
    double optval = -12345.0;
    std::vector<int> tour;
};

// The tour buffer holds n edges as 2n endpoints, prefilled with -1; the tests pass nodelimit -1
// where the search must run to the end, and silent 2 prints nothing to stdout.
Result solve(const Graph &g, const double *upper, int anytour, int nodelimit, int silent = 2)
{
    Result r;
    r.tour.assign(2 * static_cast<size_t>(g.n), -1);
    r.rc = KSheldkarp_small_elist(g.n, g.ecount(), g.elist.data(), g.len.data(), upper, &r.optval, &r.found, anytour,
                                  r.tour.data(), nodelimit, silent);
    return r;
}

// The length of the pair {u, v} as the search sees it: the last parallel edge wins.
std::map<std::pair<int, int>, int> pair_lengths(const Graph &g)
{
    std::map<std::pair<int, int>, int> m;
    for (int e = 0; e < g.ecount(); e++) {
        int u = g.elist[2 * static_cast<size_t>(e)], v = g.elist[2 * static_cast<size_t>(e) + 1];
        // Keys use (min, max), so (3,1) and (1,3) are the same pair.
        m[{std::min(u, v), std::max(u, v)}] = g.len[static_cast<size_t>(e)];
    }
    return m;
}

// The naive twin: every tour through node 0. false when the graph has none.
bool brute_optimum(const Graph &g, long long *best)
{
    auto m = pair_lengths(g);
    std::vector<int> rest;
    // Node 0 stays first and the rest start sorted, so next_permutation visits all (n-1)! orders;
    // each cycle is seen in both directions, which does not change the minimum.
    for (int v = 1; v < g.n; v++) rest.push_back(v);
    bool any = false;
    do {
        long long total = 0;
        bool ok = true;
        for (int i = 0; i < g.n && ok; i++) {
            int u = i == 0 ? 0 : rest[static_cast<size_t>(i - 1)];
            int v = i + 1 == g.n ? 0 : rest[static_cast<size_t>(i)];
            auto it = m.find({std::min(u, v), std::max(u, v)});
            if (it == m.end()) ok = false;
            else total += it->second;
        }
        // A tour counts only if every consecutive pair is an edge; *best is written only once such
        // a tour exists.
        if (ok && (!any || total < *best)) {
            *best = total;
            any = true;
        }
    } while (std::next_permutation(rest.begin(), rest.end()));
    return any;
}

// The tour out must be a Hamiltonian cycle over graph pairs; returns its length.
long long checked_tour_length(const Graph &g, const std::vector<int> &tour)
{
    auto m = pair_lengths(g);
    std::vector<std::vector<int>> adj(static_cast<size_t>(g.n));
    long long total = 0;
    for (int i = 0; i < g.n; i++) {
        int u = tour[2 * static_cast<size_t>(i)], v = tour[2 * static_cast<size_t>(i) + 1];
        EXPECT_TRUE(u >= 0 && u < g.n && v >= 0 && v < g.n && u != v);
        // Stops before indexing adj with a bad endpoint; the failure is already reported.
        if (!(u >= 0 && u < g.n && v >= 0 && v < g.n)) return 0;
        auto it = m.find({std::min(u, v), std::max(u, v)});
        EXPECT_NE(it, m.end());
        if (it != m.end()) total += it->second;
        adj[static_cast<size_t>(u)].push_back(v);
        adj[static_cast<size_t>(v)].push_back(u);
    }
    // Every node must have degree exactly 2 in the tour.
    for (const auto &a : adj) EXPECT_EQ(a.size(), 2u);
    int prev = -1, cur = 0, seen = 0;
    do {
        // A node of wrong degree was already reported; the walk cannot continue through it.
        if (adj[static_cast<size_t>(cur)].size() != 2) return total;
        // Takes the neighbour that is not the node just left.
        int next = adj[static_cast<size_t>(cur)][0] != prev ? adj[static_cast<size_t>(cur)][0]
                                                           : adj[static_cast<size_t>(cur)][1];
        prev = cur;
        cur = next;
        seen++;
    } while (cur != 0 && seen <= g.n);
    EXPECT_EQ(seen, g.n) << "the tour's edges form more than one cycle";
    return total;
}

Graph random_graph(std::mt19937_64 &rng, int n, double density, int maxlen, bool parallel)
{
    Graph g;
    g.n = n;
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    std::uniform_int_distribution<int> length(-maxlen, maxlen);
    for (int u = 0; u < n; u++)
        for (int v = u + 1; v < n; v++) {
            // Each pair is an edge with probability density, with its ends stored in a random
            // order and a length uniform in [-maxlen, maxlen].
            if (coin(rng) >= density) continue;
            bool flip = coin(rng) < 0.5;
            g.elist.push_back(flip ? v : u);
            g.elist.push_back(flip ? u : v);
            g.len.push_back(length(rng));
        }
    // Adds three reversed copies of existing edges with fresh lengths, exercising the
    // last-edge-wins rule.
    if (parallel && g.ecount() > 0) {
        for (int k = 0; k < 3; k++) {
            int e = static_cast<int>(rng() % static_cast<unsigned>(g.ecount()));
            g.elist.push_back(g.elist[2 * static_cast<size_t>(e) + 1]);
            g.elist.push_back(g.elist[2 * static_cast<size_t>(e)]);
            g.len.push_back(length(rng));
        }
    }
    return g;
}

TEST(HeldKarpSmall, AgainstEveryTour)
{
    struct Case {
        const char *name;
        double density;
        int maxlen;
        bool parallel;
    } graphs[] = {
        {"complete, small lengths", 1.0, 20, false},
        {"complete, extreme lengths", 1.0, 32768, false},
        {"sparse with parallel edges", 0.6, 100, true},
    };
    // How the upper bound is set relative to the optimum found by enumeration.
    enum Bound { NONE, AT_OPT, ABOVE_OPT, BELOW_OPT };
    std::mt19937_64 rng(31);
    for (const Case &c : graphs) {
        SCOPED_TRACE(c.name);
        int with_tour = 0, without_tour = 0;
        for (int trial = 0; trial < 60; trial++) {
            // n ranges over 3..9, so enumeration visits at most 8! orders.
            int n = 3 + static_cast<int>(rng() % 7);
            Graph g = random_graph(rng, n, c.density, c.maxlen, c.parallel);
            long long opt = 0;
            bool exists = brute_optimum(g, &opt);
            (exists ? with_tour : without_tour)++;
            for (Bound b : {NONE, AT_OPT, ABOVE_OPT, BELOW_OPT}) {
                if (b != NONE && !exists) continue;
                for (int anytour : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << "trial " << trial << " bound " << b << " any " << anytour);
                    // BELOW_OPT uses opt - 3, a bound that no tour beats.
                    double ub = b == AT_OPT ? opt : b == ABOVE_OPT ? opt + 1 : opt - 3;
                    Result r = solve(g, b == NONE ? nullptr : &ub, anytour, -1);
                    ASSERT_EQ(r.rc, 0);
                    // With no bound, the start is n * 32768 + 1, above any tour since each edge is
                    // at most 32768.
                    double start = b == NONE ? n * 32768.0 + 1 : ub;
                    // A tour is found only if one is strictly below the start, so AT_OPT must
                    // report none.
                    bool expect_found = exists && opt < start;
                    ASSERT_EQ(r.found, expect_found ? 1 : 0);
                    if (!expect_found) {
                        // With nothing found, optval reports the starting bound.
                        EXPECT_EQ(r.optval, start);
                        continue;
                    }
                    long long len = checked_tour_length(g, r.tour);
                    EXPECT_EQ(static_cast<double>(len), r.optval);
                    // anytour lets the search stop at any tour below the bound, so only a range
                    // can be checked.
                    if (anytour) {
                        EXPECT_TRUE(r.optval >= opt && r.optval < start);
                    } else {
                        EXPECT_EQ(r.optval, opt);
                    }
                }
            }
        }
        // Each family must produce a graph with a tour, and the sparse one also a graph without.
        EXPECT_GT(with_tour, 0);
        if (c.density < 1.0) {
            EXPECT_GT(without_tour, 0);
        }
    }
}

// The node limit decides exactly: the least limit that succeeds is the node count printed,
// one less returns 1 without touching the value out.
TEST(HeldKarpSmall, NodeLimit)
{
    std::mt19937_64 rng(77);
    int branched = 0;
    for (int trial = 0; trial < 40; trial++) {
        Graph g = random_graph(rng, 6 + static_cast<int>(rng() % 4), 1.0, 50, false);
        CaptureStdout();
        // silent 1 prints the branch-and-bound node count as the last line.
        Result full = solve(g, nullptr, 0, -1, 1);
        std::string out = GetCapturedStdout();
        ASSERT_EQ(full.rc, 0);
        std::smatch m;
        // The regex is anchored to the end of the output.
        ASSERT_TRUE(std::regex_search(out, m, std::regex("BBnodes: (\\d+)\n$"))) << out;
        int nodes = std::stoi(m[1]);
        ASSERT_GE(nodes, 1);
        if (nodes > 1) branched++;

        Result enough = solve(g, nullptr, 0, nodes);
        EXPECT_EQ(enough.rc, 0);
        EXPECT_EQ(enough.optval, full.optval);
        Result short_by_one = solve(g, nullptr, 0, nodes - 1);
        EXPECT_EQ(short_by_one.rc, 1);
        EXPECT_EQ(short_by_one.optval, -12345.0);
    }
    // At least one trial must have branched, or the limit would only ever be tested at 1.
    EXPECT_GT(branched, 0);
}

// n points on a circle of radius 5000: the optimum is the polygon, and 100 is within the size.
Graph circle(int n)
{
    Graph g;
    g.n = n;
    std::vector<double> px, py;
    for (int i = 0; i < n; i++) {
        // Scattered labels, so the order is not handed to the search.
        int k = (i * 37) % n;
        px.push_back(5000.0 * std::cos(2 * M_PI * k / n));
        py.push_back(5000.0 * std::sin(2 * M_PI * k / n));
    }
    for (int u = 0; u < n; u++)
        for (int v = u + 1; v < n; v++) {
            g.elist.push_back(u);
            g.elist.push_back(v);
            // Rounded Euclidean lengths; the longest, a diameter, is 10000, well inside the length
            // bound.
            g.len.push_back(static_cast<int>(std::lround(std::hypot(px[static_cast<size_t>(u)] - px[static_cast<size_t>(v)],
                                                                    py[static_cast<size_t>(u)] - py[static_cast<size_t>(v)]))));
        }
    return g;
}

TEST(HeldKarpSmall, SizeAndLengthLimits)
{
    Graph hundred = circle(100);
    Result r = solve(hundred, nullptr, 0, -1);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.found, 1);
    // The polygon in label order of its positions.
    long long polygon = 0;
    {
        std::vector<int> at(100);
        // at[k] is the label placed at position k, inverting the labelling of circle.
        for (int i = 0; i < 100; i++) at[static_cast<size_t>((i * 37) % 100)] = i;
        auto m = pair_lengths(hundred);
        for (int k = 0; k < 100; k++) {
            int u = at[static_cast<size_t>(k)], v = at[static_cast<size_t>((k + 1) % 100)];
            // Sums the lengths between neighbouring positions, the polygon in order around the
            // circle.
            polygon += m[{std::min(u, v), std::max(u, v)}];
        }
    }
    EXPECT_EQ(r.optval, static_cast<double>(polygon));
    EXPECT_EQ(checked_tour_length(hundred, r.tour), polygon);

    // Complete graph on 4 nodes with equal lengths: every tour has 4 edges, so its length is 4 *
    // len.
    auto square = [](int len) {
        Graph g;
        g.n = 4;
        for (int u = 0; u < 4; u++)
            for (int v = u + 1; v < 4; v++) {
                g.elist.push_back(u);
                g.elist.push_back(v);
                g.len.push_back(len);
            }
        return g;
    };
    struct Case {
        const char *name;
        Graph g;
        int rc;
        double optval;
        std::string err;
    } cases[] = {
        {"101 nodes", circle(101), -1, 0, "too many nodes\n"},
        {"longest length", square(32768), 0, 4.0 * 32768, ""},
        {"most negative length", square(-32768), 0, -4.0 * 32768, ""},
        {"too long", square(32769), -1, 0, "edge too long\n"},
        {"too negative", square(-32769), -1, 0, "edge too long\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CaptureStderr();
        Result got = solve(c.g, nullptr, 0, -1);
        EXPECT_EQ(GetCapturedStderr(), c.err);
        EXPECT_EQ(got.rc, c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(got.optval, c.optval);
        }
    }
}

TEST(HeldKarpSmall, TinyAndBadGraphs)
{
    struct Case {
        const char *name;
        Graph g;
        int rc;
        int found;
    } cases[] = {
        {"one node", {1, {}, {}}, 0, 0},
        {"two nodes, doubled edge", {2, {0, 1, 1, 0}, {3, 4}}, 0, 0},
        {"triangle", {3, {0, 1, 1, 2, 2, 0}, {1, 2, 3}}, 0, 1},
        {"triangle with a loop", {3, {0, 1, 1, 1, 1, 2, 2, 0}, {1, 9, 2, 3}}, 0, 1},
        {"no nodes", {0, {}, {}}, -1, 0},
        {"end outside", {3, {0, 1, 1, 3}, {1, 1}}, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CaptureStderr();
        Result r = solve(c.g, nullptr, 0, -1);
        std::string err = GetCapturedStderr();
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(r.found, c.found);
        // A message is printed exactly when the call fails.
        EXPECT_EQ(err.empty(), c.rc == 0) << err;
        if (c.found) {
            EXPECT_EQ(r.optval, 6.0);
        }
    }
}

TEST(HeldKarpSmall, Messages)
{
    std::mt19937_64 rng(8);
    Graph g = random_graph(rng, 8, 1.0, 30, false);
    CaptureStdout();
    // silent 0 prints the full trace; silent 2 must print nothing and still give the same optimum.
    Result loud = solve(g, nullptr, 0, -1, 0);
    std::string trace = GetCapturedStdout();
    CaptureStdout();
    Result quiet = solve(g, nullptr, 0, -1, 2);
    EXPECT_EQ(GetCapturedStdout(), "");
    ASSERT_EQ(loud.rc, 0);
    EXPECT_EQ(loud.optval, quiet.optval);

    // Tours found and the node count, with the branching trace around them: every "0" or "1"
    // is taken back by "\b \b".
    std::smatch m;
    // The trace must include the optimum as a "Tour found" line.
    ASSERT_TRUE(std::regex_search(trace, m, std::regex("Tour found: " + std::to_string(static_cast<int>(loud.optval)) +
                                                       "\n")));
    std::string rest = std::regex_replace(trace, std::regex("Tour found: -?\\d+\n|BBnodes: \\d+\n"), "");
    int depth = 0, deepest = 0;
    for (size_t i = 0; i < rest.size();) {
        // Each digit goes one level deeper and each "\b \b" undoes one; the depth must never go
        // below zero and must end at zero.
        if (rest[i] == '0' || rest[i] == '1') {
            depth++;
            deepest = std::max(deepest, depth);
            i++;
        } else {
            ASSERT_EQ(rest.compare(i, 3, "\b \b"), 0) << "at " << i;
            depth--;
            ASSERT_GE(depth, 0);
            i += 3;
        }
    }
    EXPECT_EQ(depth, 0);
    EXPECT_GT(deepest, 0) << "the fixture should branch";
    EXPECT_TRUE(std::regex_search(trace, std::regex("BBnodes: \\d+\n$")));

    // Out of memory: -1 after the message, at every allocation.
    for (int fail_after = 0; fail_after < 12; fail_after++) {
        CaptureStderr();
        Result r;
        {
            FailAllocAfter guard(fail_after);
            r = solve(g, nullptr, 0, -1);
        }
        std::string err = GetCapturedStderr();
        EXPECT_EQ(r.rc, -1) << fail_after;
        EXPECT_NE(err.find("out of memory in tiny_heldkarp\n"), std::string::npos);
    }
}

}  // namespace

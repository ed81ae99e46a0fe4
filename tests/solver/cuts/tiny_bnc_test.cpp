// The tiny branch and cut and its LP passes against an enumeration of every tour.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/util/allocator.h"
#include "solver/cuts/localcuts/tiny_bnc.h"
#include "solver/cuts/localcuts/tinylp.h"
#include "tests/solver/cuts/tiny_fixture.h"
#include "tests/solver/cwd_fixture.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Checks the tiny branch and cut, and the LP routines it uses, against the fixture's enumeration
// of every tour. Solve captures stdout and stderr around each call and keeps only stderr. It
// prefills sentinels (rc -3, objective -7.0, every x entry -5) so that untouched outputs stay
// visible. Depot -1 means no depot, and bounds = false passes null lower and upper arrays. The LP
// tests set up a tinylp with tinylp_fresh and init_tinylp, then either optimise it or write x by
// hand, run a separation pass, and release it with free_tinylp. CheckRows tests each row that was
// added against every enumerated tour and the LP point, using Crossings and Slack.
struct Answer {
    int rc = -3;
    double obj = -7.0;
    std::vector<int> x;
    std::string err;
};

Answer Solve(const TinyGraph& g, int depot, int sense, const double *bound, int exact, int limit = -1,
             bool bounds = true) {
    Answer a;
    a.x.assign(g.Edges(), -5);
    CaptureStdout();
    CaptureStderr();
    // exact turns the exact certificate check on (1) or off (0), and limit -1 means no node limit.
    a.rc = KStiny_bnc_msp(g.n, g.Edges(), g.ends.data(), g.len.data(), depot, bounds ? g.lo.data() : nullptr,
                          bounds ? g.up.data() : nullptr, bound, sense, &a.obj, a.x.data(), exact, limit);
    a.err = GetCapturedStderr();
    // Whatever the solver prints to stdout is discarded.
    GetCapturedStdout();
    return a;
}

// Every pair of n nodes, lengths drawn from r in [0, 99], bounds 0 and 1.
TinyGraph Complete(int n, random_state *r) {
    TinyGraph g;
    g.n = n;
    for (int a = 0; a < n; a++)
        for (int b = a + 1; b < n; b++) g.Add(a, b, KSutil_rand_next(r) % 100, 0, 1);
    return g;
}

// Runs in a temporary folder: an unconfirmed certificate leaves "dump.sav" behind.
class TinyBnc : public InTempDir {};

TEST_F(TinyBnc, EdgeCases) {
    const double fifteen = 15.0;
    const double twenty = 20.0;
    TinyGraph triangle;
    triangle.n = 3;
    triangle.Add(0, 1, 4, 0, 1);
    triangle.Add(0, 2, 5, 0, 1);
    triangle.Add(1, 2, 6, 0, 1);
    TinyGraph dropped = triangle;
    // This fourth edge has upper bound 0, and the case expects its x entry to come back 0.
    dropped.Add(1, 2, 1, 0, 0);  // never enters the LP
    // Node 1 is forced to degree 3.
    TinyGraph forced;
    forced.n = 4;
    forced.Add(1, 0, 1, 1, 1);
    forced.Add(1, 2, 1, 1, 1);
    forced.Add(1, 3, 1, 1, 1);
    forced.Add(2, 3, 1, 0, 1);
    forced.Add(0, 2, 1, 0, 1);
    forced.Add(0, 3, 1, 0, 1);
    // Depot 0 with pairs that may take 2: the best tour uses them twice.
    TinyGraph star;
    star.n = 4;
    star.Add(1, 2, 50, 0, 1);
    star.Add(2, 3, 50, 0, 1);
    star.Add(1, 3, 50, 0, 1);
    for (int v = 1; v <= 3; v++) star.Add(0, v, 1, 0, 2);
    // Lengths near 2^30: the exact certificate cannot hold the tour's length.
    TinyGraph huge;
    huge.n = 3;
    huge.Add(0, 1, 1 << 30, 0, 1);
    huge.Add(0, 2, (1 << 30) + 1, 0, 1);
    huge.Add(1, 2, (1 << 30) + 2, 0, 1);
    // This equals the tour length 3 × 2^30 + 3, which is beyond the range of a 32-bit int. No tour
    // is strictly shorter, and proving that exactly has to overflow.
    const double huge_len = 3.0 * (1 << 30) + 3.0;
    struct Case {
        std::string name;
        TinyGraph g;
        int depot;
        int sense;
        const double *bound;
        int exact;
        int rc;
        double obj;
        std::vector<int> x;
    };
    // When maximising, a bound of 15 or 20 leaves no tour strictly longer than the length 15, so
    // both cases give 2. The obj column is 0.0 whenever rc is not 0.
    const std::vector<Case> cases = {
        {"triangle", triangle, -1, 1, nullptr, 1, 0, 15.0, {1, 1, 1}},
        {"triangle with its length as the bound", triangle, -1, 1, &fifteen, 1, 2, 0.0, {}},
        {"triangle, maximised beyond its length", triangle, -1, -1, &fifteen, 1, 2, 0.0, {}},
        {"triangle, maximised below its length", triangle, -1, -1, &twenty, 0, 2, 0.0, {}},
        {"an edge of upper bound 0 comes back 0", dropped, -1, 1, nullptr, 1, 0, 15.0, {1, 1, 1, 0}},
        {"infeasible root pruned by its Farkas certificate", forced, 0, 1, nullptr, 1, 2, 0.0, {}},
        {"infeasible root without the exact check", forced, 0, 1, nullptr, 0, 2, 0.0, {}},
        {"depot pairs at 2", star, 0, 1, nullptr, 1, 0, 6.0, {0, 0, 0, 2, 2, 2}},
        {"certificate beyond the exact range", huge, -1, 1, &huge_len, 1, -1, 0.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer a = Solve(c.g, c.depot, c.sense, c.bound, c.exact);
        EXPECT_EQ(a.rc, c.rc) << a.err;
        // The objective is checked in every case, so a result other than 0 must write 0.0.
        EXPECT_EQ(a.obj, c.obj);
        if (c.rc == 0) {
            EXPECT_EQ(a.x, c.x);
        } else {
            EXPECT_EQ(a.x, std::vector<int>(c.g.Edges(), -5)) << "nothing is written";
        }
    }
    // None of the certificates above may have been left unconfirmed.
    EXPECT_FALSE(std::filesystem::exists("dump.sav"));
    // The certificate fails on the overflow, not on some other path.
    Answer over = Solve(huge, -1, 1, &huge_len, 1);
    // Only the search with the exact check on hits the overflow, and it returns -1.
    EXPECT_NE(over.err.find("exact bound overflows its range\n"), std::string::npos) << over.err;
    // Without the exact check the same search prunes on the LP's value alone.
    EXPECT_EQ(Solve(huge, -1, 1, &huge_len, 0).rc, 2);
}

// Small limits either finish with the optimum or stop with 1 and write nothing; a limit of 1 on
// a root that stays fractional stops.
TEST_F(TinyBnc, NodeLimitStopsWithNothingWritten) {
    random_state r;
    KSutil_rand_seed(3, &r);
    int stopped_at_one = 0;
    for (int k = 0; k < 200 && !HasFailure(); k++) {
        TinyGraph g = Complete(8, &r);
        // A complete graph always has a tour, so the unlimited run must succeed and gives the
        // reference optimum.
        Answer all = Solve(g, -1, 1, nullptr, 1);
        ASSERT_EQ(all.rc, 0) << all.err;
        for (int limit : {1, 2, 3, 5}) {
            SCOPED_TRACE("graph " + std::to_string(k) + ", limit " + std::to_string(limit));
            Answer a = Solve(g, -1, 1, nullptr, 1, limit);
            if (a.rc == 0) {
                EXPECT_EQ(a.obj, all.obj);
                continue;
            }
            EXPECT_EQ(a.rc, 1);
            // A stopped search writes 0.0 as the objective and leaves x at its sentinels.
            EXPECT_EQ(a.obj, 0.0);
            EXPECT_EQ(a.x, std::vector<int>(g.Edges(), -5));
            stopped_at_one += limit == 1;
        }
        // The test passes once three graphs have stopped at limit 1. If 200 draws never reach
        // that, the FAIL below fires.
        if (stopped_at_one >= 3) return;
    }
    FAIL() << "too few draws needed a branch";
}

TEST_F(TinyBnc, RandomGraphsAgreeWithEnumeration) {
    random_state r;
    KSutil_rand_seed(77, &r);
    int found = 0, none = 0;
    for (int k = 0; k < 60 && !HasFailure(); k++) {
        // Oracle-shaped chunks with the depot, and complete graphs without one.
        const bool depot = k % 2 == 0;
        // Even k draws chunks of 3 to 8 nodes with depot 0. Odd k draws complete graphs of 4 to 8
        // nodes with no depot.
        TinyGraph g = depot ? RandomChunk(3 + k % 6, &r) : Complete(4 + k % 5, &r);
        const int d = depot ? 0 : -1;
        for (int sense : {1, -1}) {
            Best free = Enumerate(g, sense, nullptr, d);
            std::vector<double> bounds;
            // The bounds are the optimum itself, which gives no tour, and one step worse, which
            // gives the optimum again. The LP test and the enumeration then meet both outcomes
            // under each setting of the exact check.
            if (free.found) bounds = {static_cast<double>(free.value), static_cast<double>(free.value + sense)};
            std::vector<const double *> tries = {nullptr};
            for (const double& b : bounds) tries.push_back(&b);
            for (const double *bound : tries) {
                for (int exact : {1, 0}) {
                    SCOPED_TRACE("graph " + std::to_string(k) + ", sense " + std::to_string(sense) +
                                 (bound ? ", bound " + std::to_string(*bound) : "") + (exact ? ", exact" : ""));
                    Best want = bound ? Enumerate(g, sense, bound, d) : free;
                    Answer a = Solve(g, d, sense, bound, exact);
                    if (want.found) {
                        ++found;
                        ASSERT_EQ(a.rc, 0) << a.err;
                        EXPECT_EQ(a.obj, want.value);
                        // The graph goes to IsTour directly with the depot, so multiplicities of 2
                        // at the depot count as a tour.
                        EXPECT_TRUE(IsTour(g, a.x, d));
                        long long value = 0;
                        for (int e = 0; e < g.Edges(); e++) value += static_cast<long long>(g.len[e]) * a.x[e];
                        EXPECT_EQ(value, want.value);
                    } else {
                        ++none;
                        EXPECT_EQ(a.rc, 2) << a.err;
                    }
                }
            }
        }
    }
    if (!HasFailure()) {
        EXPECT_GT(found, 150);
        EXPECT_GT(none, 60);
    }
}

// Each cut's row: the number of its set boundaries an edge crosses.
int Crossings(const tinycut& c, int a, int b) {
    auto in = [](const int *set, int size, int v) {
        for (int k = 0; k < size; k++)
            if (set[k] == v) return true;
        return false;
    };
    // An edge crosses a set when exactly one of its ends lies in it. Each tooth is the pair at
    // teeth + 2i. For handle {0,1,2} and tooth {0,3}, edge 0-3 crosses the handle but not the
    // tooth, so it counts 1.
    int count = in(c.handle, c.handlesize, a) != in(c.handle, c.handlesize, b);
    for (int i = 0; i < c.nteeth; i++) count += in(c.teeth + 2 * i, 2, a) != in(c.teeth + 2 * i, 2, b);
    return count;
}

// Left side minus right side of a cut at x.
double Slack(const tinycut& c, const TinyGraph& g, const std::vector<double>& x) {
    double lhs = 0.0;
    for (int e = 0; e < g.Edges(); e++) lhs += Crossings(c, g.ends[2 * e], g.ends[2 * e + 1]) * x[e];
    // A blossom with t teeth needs at least 3t + 1 crossings, which is 10 for three teeth. A
    // subtour row needs at least 2.
    return lhs - (c.nteeth > 0 ? 3.0 * c.nteeth + 1.0 : 2.0);
}

// Checks every row the passes added to t: each tour of g meets it (the cut is valid) and, after
// a re-solve, the LP's solution meets it (the row is in the LP with the crossing counts as
// coefficients). Counts the rows and the blossoms among them.
void CheckRows(const tinylp& t, const TinyGraph& g, const std::vector<std::vector<int>>& tours, int *rows,
               int *blossoms) {
    // The LP point is copied once, and every row is checked against that copy.
    std::vector<double> x(t.x, t.x + g.Edges());
    for (int j = 0; j < t.cutcount; j++) {
        const tinycut& c = t.cuts[j];
        (*rows)++;
        *blossoms += c.nteeth > 0;
        for (const std::vector<int>& tour : tours) {
            std::vector<double> tx(tour.begin(), tour.end());
            // Tours are integral, so a slack below -1e-9 means the row is not valid for tours.
            EXPECT_GE(Slack(c, g, tx), -1e-9) << "cut " << j << " cuts off a tour";
        }
        // An infeasible LP has no point to check. Otherwise the looser 1e-6 tolerance allows for
        // LP round-off.
        if (t.lpvalue != TINY_INFEASIBLE) {
            EXPECT_GE(Slack(c, g, x), -1e-6) << "cut " << j;
        }
    }
}

// Points in two or three tight clusters far apart, so that the LP's solutions have subtours and
// odd fractional cycles: the passes run on them for a few rounds, with and without a depot.
TEST_F(TinyBnc, PassesAddValidRowsWithTheirCrossingCounts) {
    random_state r;
    KSutil_rand_seed(11, &r);
    int rows = 0, blossoms = 0;
    for (int k = 0; k < 40 && !HasFailure(); k++) {
        const bool depot = k % 2 == 1;
        const int d = depot ? 0 : -1;
        TinyGraph g;
        g.n = 6 + k % 3;
        const int clusters = 2 + k % 2;
        std::vector<double> px, py;
        for (int v = 0; v < g.n; v++) {
            // Clusters sit 1000 apart in x, and odd-indexed clusters are raised by 500 in y. Each
            // point then gets a small jitter from the draw.
            px.push_back(1000.0 * (v % clusters) + KSutil_rand_next(&r) % 30);
            py.push_back(500.0 * ((v % clusters) % 2) + KSutil_rand_next(&r) % 30);
        }
        for (int a = 0; a < g.n; a++)
            for (int b = a + 1; b < g.n; b++)
                g.Add(a, b, static_cast<int>(std::lround(std::hypot(px[a] - px[b], py[a] - py[b]))), 0,
                      a == d ? 2 : 1);
        SCOPED_TRACE("graph " + std::to_string(k));
        std::vector<std::vector<int>> tours;
        // All tours are listed before the passes run, so CheckRows can test every added row
        // against each of them.
        ForEachTour(g, d, [&](const std::vector<int>& x) { tours.push_back(x); });
        tinylp t;
        tinylp_fresh(&t);
        CaptureStdout();
        CaptureStderr();
        ASSERT_EQ(init_tinylp(&t, g.n, g.Edges(), g.ends.data(), g.len.data(), g.lo.data(), g.up.data(), nullptr, 1,
                              d, 0, -1),
                  0);
        int rc = optimize_tinylp(&t);
        int count = 0;
        // Each round runs four passes in turn. The round stops as soon as a pass leaves the LP
        // infeasible, because the later passes and the point checks need a feasible LP.
        for (int round = 0; round < 4 && rc == 0 && t.lpvalue != TINY_INFEASIBLE; round++) {
            EXPECT_EQ(tiny_connectcut(&t, &count), 0);
            if (t.lpvalue == TINY_INFEASIBLE) break;
            EXPECT_EQ(tiny_blossom(&t, &count), 0);
            if (t.lpvalue == TINY_INFEASIBLE) break;
            EXPECT_EQ(exact_subtours(&t, &count), 0);
            if (t.lpvalue == TINY_INFEASIBLE) break;
            EXPECT_EQ(tiny_tighten(&t, &count), 0);
        }
        GetCapturedStderr();
        GetCapturedStdout();
        CheckRows(t, g, tours, &rows, &blossoms);
        free_tinylp(&t);
    }
    // The total is taken over all 40 graphs, so the passes must have added rows on a fair share of
    // them.
    EXPECT_GT(rows, 20);
}

// The classic blossom point: two triangles at one half joined by three edges at one. Both the
// heuristic and the exact blossom pass find blossoms there.
TEST_F(TinyBnc, BlossomPassesFindTheBlossomOfTwoHalfTriangles) {
    TinyGraph g;
    g.n = 6;
    std::vector<std::vector<int>> index(6, std::vector<int>(6, -1));
    for (int a = 0; a < 6; a++)
        for (int b = a + 1; b < 6; b++) {
            // index maps both orders of a pair to its edge number, for setting x by node pairs.
            index[a][b] = index[b][a] = g.Edges();
            g.Add(a, b, 10 + a * b, 0, 1);
        }
    std::vector<std::vector<int>> tours;
    ForEachTour(g, -1, [&](const std::vector<int>& x) { tours.push_back(x); });
    tinylp t;
    tinylp_fresh(&t);
    ASSERT_EQ(init_tinylp(&t, g.n, g.Edges(), g.ends.data(), g.len.data(), g.lo.data(), g.up.data(), nullptr, 1, -1,
                          0, -1),
              0);
    // Every node gets degree 0.5 + 0.5 + 1 = 2. With handle {0,1,2} and teeth {0,3}, {1,4} and
    // {2,5}, the handle is crossed 3 times and each tooth 2 times, giving 9, which is below the
    // needed 10.
    for (auto [a, b] : std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {0, 2}, {3, 4}, {4, 5}, {3, 5}})
        t.x[index[a][b]] = 0.5;
    for (auto [a, b] : std::vector<std::pair<int, int>>{{0, 3}, {1, 4}, {2, 5}}) t.x[index[a][b]] = 1.0;
    // lpvalue is set to something other than TINY_INFEASIBLE, so the pass and CheckRows treat this
    // hand-set point as a feasible LP.
    t.lpvalue = 0.0;
    int count = 0;
    ASSERT_EQ(tiny_blossom(&t, &count), 0);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(t.cutcount, 2);
    for (int j = 0; j < 2; j++) {
        EXPECT_EQ(t.cuts[j].handlesize, 3);
        EXPECT_EQ(t.cuts[j].nteeth, 3);
    }
    int rows = 0, blossoms = 0;
    CheckRows(t, g, tours, &rows, &blossoms);
    EXPECT_EQ(blossoms, 2);
    free_tinylp(&t);

    // A fresh LP with the same hand-set point gives tiny_tighten the same violated blossom to
    // find.
    tinylp_fresh(&t);
    ASSERT_EQ(init_tinylp(&t, g.n, g.Edges(), g.ends.data(), g.len.data(), g.lo.data(), g.up.data(), nullptr, 1, -1,
                          0, -1),
              0);
    for (auto [a, b] : std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {0, 2}, {3, 4}, {4, 5}, {3, 5}})
        t.x[index[a][b]] = 0.5;
    for (auto [a, b] : std::vector<std::pair<int, int>>{{0, 3}, {1, 4}, {2, 5}}) t.x[index[a][b]] = 1.0;
    t.lpvalue = 0.0;
    CaptureStdout();
    ASSERT_EQ(tiny_tighten(&t, &count), 0);
    GetCapturedStdout();
    EXPECT_GE(count, 1);
    rows = blossoms = 0;
    CheckRows(t, g, tours, &rows, &blossoms);
    EXPECT_EQ(blossoms, count);
    free_tinylp(&t);
}

TEST_F(TinyBnc, TwoTrianglesGiveEmptyRowsAndAnInfeasibleLp) {
    TinyGraph g;
    g.n = 6;
    // The two triangles share no edge, so no tour covers all six nodes.
    for (int base : {0, 3}) {
        g.Add(base, base + 1, 1, 0, 1);
        g.Add(base + 1, base + 2, 1, 0, 1);
        g.Add(base, base + 2, 1, 0, 1);
    }
    tinylp t;
    tinylp_fresh(&t);
    ASSERT_EQ(init_tinylp(&t, g.n, g.Edges(), g.ends.data(), g.len.data(), g.lo.data(), g.up.data(), nullptr, 1, -1,
                          1, -1),
              0);
    ASSERT_EQ(optimize_tinylp(&t), 0);
    int count = 0;
    CaptureStdout();
    EXPECT_EQ(tiny_connectcut(&t, &count), 0);
    GetCapturedStdout();
    // One connectivity row is added for each of the two components, and the pass marks the LP
    // infeasible.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(t.lpvalue, TINY_INFEASIBLE);
    free_tinylp(&t);
    // The whole search proves it: no tour.
    Answer a = Solve(g, -1, 1, nullptr, 1);
    EXPECT_EQ(a.rc, 2) << a.err;
}

TEST_F(TinyBnc, CutsOfTheWrongShapeAreDroppedWithTheirWarnings) {
    TinyGraph g;
    g.n = 8;
    for (int a = 0; a < 8; a++)
        for (int b = a + 1; b < 8; b++) g.Add(a, b, a + b, 0, 1);
    tinylp t;
    tinylp_fresh(&t);
    ASSERT_EQ(init_tinylp(&t, g.n, g.Edges(), g.ends.data(), g.len.data(), g.lo.data(), g.up.data(), nullptr, 1, -1,
                          0, -1),
              0);
    struct Case {
        std::string name;
        std::vector<int> handle, teeth;
        bool added;
        std::string warning;
    };
    const std::vector<Case> cases = {
        {"handle of two nodes", {0, 1}, {}, false, "TT Warning: Handle with less than 3 nodes\n"},
        {"even number of teeth", {0, 1, 2}, {0, 3, 1, 4}, false, "TT Warning: Even number of teeth\n"},
        {"one tooth", {0, 1, 2}, {0, 3}, false, ""},
        {"tooth outside the handle", {0, 1, 2}, {0, 3, 1, 4, 5, 6}, false, "TT Warning: Tooth outside of Handle\n"},
        {"tooth inside the handle", {0, 1, 2}, {0, 3, 1, 4, 1, 2}, false, "TT Warning: Tooth inside of Handle\n"},
        {"two teeth on the same nodes", {0, 1, 2}, {0, 3, 3, 0, 2, 5}, false, ""},
        {"blossom", {0, 1, 2}, {0, 3, 1, 4, 2, 5}, true, ""},
        {"subtour", {0, 1, 2}, {}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cut borrows the case's arrays, and an empty tooth list is passed as null.
        tinycut cut{const_cast<int *>(c.handle.data()), static_cast<int>(c.handle.size()),
                    c.teeth.empty() ? nullptr : const_cast<int *>(c.teeth.data()),
                    static_cast<int>(c.teeth.size() / 2), nullptr};
        int added = -1;
        CaptureStdout();
        CaptureStderr();
        EXPECT_EQ(add_tinycut(&t, &cut, &added), 0);
        const std::string err = GetCapturedStderr();
        GetCapturedStdout();
        // added reports 1 when the row enters the LP and 0 when the cut is dropped.
        EXPECT_EQ(added, c.added ? 1 : 0);
        if (c.warning.empty()) {
            EXPECT_EQ(err, "");
        } else {
            // Only the warning's prefix is compared, so any text printed after it is ignored.
            EXPECT_EQ(err.substr(0, c.warning.size()), c.warning);
        }
        // The counts of the row rest at 0 afterwards.
        for (int e = 0; e < t.ecount; e++) EXPECT_EQ(t.edges[e].count, 0);
    }
    free_tinylp(&t);
}

// Cuts from the exact blossom separator: the first clique is the handle, every further one a
// tooth of two nodes.
TEST_F(TinyBnc, SeparatedCutsBecomeTinycutsOnlyAsBlossoms) {
    struct Case {
        std::string name;
        std::vector<std::vector<int>> cliques;
        bool kept;
        std::vector<int> handle, teeth;
    };
    const std::vector<Case> cases = {
        {"blossom", {{2, 0, 1}, {3, 0}, {1, 4}, {5, 2}}, true, {0, 1, 2}, {0, 3, 1, 4, 2, 5}},
        {"subtour", {{4, 5, 6}}, true, {4, 5, 6}, {}},
        {"tooth of three nodes", {{0, 1, 2}, {0, 3}, {1, 4, 6}, {2, 5}}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lpcut_in cut;
        KStsp_clear_lpcut_in(&cut);
        cut.cliquecount = static_cast<int>(c.cliques.size());
        // The clique array comes from KSutil_alloc_bytes, and KStsp_release_lpcut_in below frees
        // it together with the clique contents.
        cut.cliques = static_cast<lpclique *>(KSutil_alloc_bytes(c.cliques.size() * sizeof(lpclique)));
        for (size_t i = 0; i < c.cliques.size(); i++) {
            std::vector<int> nodes = c.cliques[i];
            KStsp_clear_lpclique(&cut.cliques[i]);
            ASSERT_EQ(KStsp_array_to_lpclique(nodes.data(), static_cast<int>(nodes.size()), &cut.cliques[i]), 0);
        }
        tinycut *out = nullptr;
        CaptureStdout();
        EXPECT_EQ(lpcut_in_to_tinycut(&cut, &out), 0);
        const std::string said = GetCapturedStdout();
        // out is read only after the lpcut_in has been released.
        KStsp_release_lpcut_in(&cut);
        if (!c.kept) {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(said, "Not a blossom\n");
            continue;
        }
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::vector<int>(out->handle, out->handle + out->handlesize), c.handle);
        EXPECT_EQ(std::vector<int>(out->teeth, out->teeth + 2 * out->nteeth), c.teeth);
        // A kept cut is released with free_tinycut_list.
        free_tinycut_list(&out);
    }
}

TEST_F(TinyBnc, NonzeroEdgesAreGrabbedInEdgeOrder) {
    TinyGraph g;
    g.n = 4;
    for (int a = 0; a < 4; a++)
        for (int b = a + 1; b < 4; b++) g.Add(a, b, 1, 0, 1);
    tinylp t;
    tinylp_fresh(&t);
    ASSERT_EQ(init_tinylp(&t, g.n, g.Edges(), g.ends.data(), g.len.data(), g.lo.data(), g.up.data(), nullptr, 1, -1,
                          0, -1),
              0);
    // Edge 02 is 0 and edge 03 is only 1e-11. Neither is grabbed, leaving 01, 12, 13 and 23 in
    // edge order.
    const double x[6] = {1.0, 0.0, 1e-11, 0.5, 1.0, 0.5};
    for (int e = 0; e < 6; e++) t.x[e] = x[e];
    int count = 0;
    int *elist = nullptr;
    double *vals = nullptr;
    ASSERT_EQ(grab_nonzero_x(&t, &count, &elist, &vals), 0);
    EXPECT_EQ(std::vector<int>(elist, elist + 2 * count), (std::vector<int>{0, 1, 1, 2, 1, 3, 2, 3}));
    EXPECT_EQ(std::vector<double>(vals, vals + count), (std::vector<double>{1.0, 0.5, 1.0, 0.5}));
    // The caller owns both grabbed arrays and frees them with KSutil_free_bytes.
    KSutil_free_bytes(elist);
    KSutil_free_bytes(vals);
    free_tinylp(&t);
}

TEST_F(TinyBnc, EveryAllocationFailureGivesMinusOne) {
    random_state r;
    KSutil_rand_seed(19, &r);
    TinyGraph g = RandomChunk(6, &r);
    Answer whole = Solve(g, 0, -1, nullptr, 1);
    ASSERT_NE(whole.rc, -1);
    bool finished = false;
    // Each attempt lets succeed allocations through before one fails. Every failing attempt must
    // return -1 with nothing written. The first attempt that gets through all its allocations must
    // reproduce the full run's rc and x.
    for (int succeed = 0; succeed < 100000 && !finished; succeed++) {
        Answer a;
        {
            FailAllocAfter fail(succeed);
            a = Solve(g, 0, -1, nullptr, 1);
        }
        if (a.rc != -1) {
            EXPECT_EQ(a.rc, whole.rc);
            EXPECT_EQ(a.x, whole.x);
            finished = true;
            break;
        }
        EXPECT_EQ(a.x, std::vector<int>(g.Edges(), -5)) << "after " << succeed << " allocations";
    }
    EXPECT_TRUE(finished);
}

}  // namespace

// 2-opt, 2.5-opt and 3-opt: valid tours never longer than their start, the moves that only
// one of them can make, reproducibility and the failure paths.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/tours/kdtree/kdtour.h"
#include "solver/tours/kdtree/kdtree_opt.h"
#include "tests/solver/fail_alloc.h"
#include "tests/solver/kd_fixture.h"

namespace {

// Sums the edge lengths around the closed cycle; the modulo joins the last node back to the first.
// On the square corners (0,0),(10,0),(0,10),(10,10) under EUC_2D_NORM, order {0,1,2,3} gives 10 +
// 14 + 10 + 14 = 48, as the cases below expect.
double CycleLength(const std::vector<int>& order, datagroup *dat) {
    double len = 0;
    for (size_t i = 0; i < order.size(); i++) len += KSutil_dat_edgelen(order[i], order[(i + 1) % order.size()], dat);
    return len;
}

// Takes the order by value so the sort leaves the caller's tour alone. Once sorted, a permutation
// of 0..n-1 must hold i at index i, so a duplicate node or a leftover -1 fails here.
bool IsPermutation(std::vector<int> order) {
    std::sort(order.begin(), order.end());
    for (int i = 0; i < static_cast<int>(order.size()); i++)
        if (order[i] != i) return false;
    return true;
}

// The cycle from node 0, turned so that its second node is the smaller neighbour of 0.
std::vector<int> Canonical(const std::vector<int>& order) {
    const int n = static_cast<int>(order.size());
    // Position of node 0, where both walks start.
    const int at = static_cast<int>(std::find(order.begin(), order.end(), 0) - order.begin());
    // fwd walks the cycle forwards from 0 and bwd walks it backwards. Both begin with 0, so
    // std::min picks the walk whose second node is smaller. Example: {2,0,3,1} gives fwd {0,3,1,2}
    // and bwd {0,2,1,3}, and bwd is returned.
    std::vector<int> fwd, bwd;
    for (int i = 0; i < n; i++) {
        fwd.push_back(order[(at + i) % n]);
        bwd.push_back(order[(at - i + n) % n]);
    }
    return std::min(fwd, bwd);
}

// True when a and b are consecutive in either orientation, including the wrap-around pair of the
// last and first entries.
bool Adjacent(const std::vector<int>& order, int a, int b) {
    const int n = static_cast<int>(order.size());
    for (int i = 0; i < n; i++)
        if ((order[i] == a && order[(i + 1) % n] == b) || (order[i] == b && order[(i + 1) % n] == a)) return true;
    return false;
}

// Chooses which routine Improve calls; KindName only labels traces.
enum Kind { TWO, TWO_FIVE, THREE };
const char *KindName(Kind k) { return k == TWO ? "2-opt" : k == TWO_FIVE ? "2.5-opt" : "3-opt"; }

// rc and val start at -1, so after a call -1 shows the routine never set them. tour holds the
// routine's output and out its captured stdout.
struct Outcome {
    int rc = -1;
    double val = -1;
    std::vector<int> tour;
    std::string out;
};

// Seeds a fresh random_state from seed on every call, so two calls with the same seed and start
// begin in the same state. The output is prefilled with -1 so any slot left unwritten fails
// IsPermutation. Stdout is captured only around the call, so out holds just the routine's report;
// with the default silent of 1 the tests expect it empty. 2.5-opt is the 2-opt routine with its
// flag set.
Outcome Improve(Kind kind, KSkdtree *kt, datagroup *dat, const std::vector<int>& start, int seed, int silent = 1) {
    Outcome r;
    random_state rs;
    KSutil_rand_seed(seed, &rs);
    r.tour.assign(start.size(), -1);
    const int n = static_cast<int>(start.size());
    testing::internal::CaptureStdout();
    if (kind == THREE) {
        r.rc = KSkdtree_3opt_tour(kt, n, dat, start.data(), r.tour.data(), &r.val, silent, &rs);
    } else {
        r.rc = KSkdtree_twoopt_tour(kt, n, dat, start.data(), r.tour.data(), &r.val, kind == TWO_FIVE, silent, &rs);
    }
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

// Builds a start tour from node 0 with no tree passed and a fixed seed of 3, discarding the
// length. EXPECT rather than ASSERT is used because gtest's ASSERT macros cannot return from a
// function returning a value.
std::vector<int> NearestNeighbourTour(int n, datagroup *dat) {
    std::vector<int> order(n);
    double len;
    random_state rs;
    KSutil_rand_seed(3, &rs);
    EXPECT_EQ(KSkdtree_nearest_neighbor_tour(nullptr, n, 0, dat, order.data(), &len, &rs), 0);
    return order;
}

// The points in input order; for the Uniform sets this is a random tour.
std::vector<int> Identity(int n) {
    std::vector<int> order(n);
    for (int i = 0; i < n; i++) order[i] = i;
    return order;
}

TEST(KdOptTours, ValidToursNeverLongerThanTheStart) {
    struct Case {
        PointSet set;
        int norm;
        bool nn_start;         // else the points in input order
    };
    // Covers the smallest inputs (3 and 4 points), all four 2-D norms, clustered, coincident and
    // collinear points, and both kinds of start.
    const std::vector<Case> cases = {
        {Uniform(3, 100, 1), EUC_2D_NORM, false},      {Uniform(4, 100, 2), EUC_2D_NORM, false},
        {Uniform(200, 1000, 3), EUC_2D_NORM, true},    {Uniform(200, 1000, 4), EUC_2D_NORM, false},
        {Uniform(1500, 100000, 5), CEIL_2D_NORM, true}, {Uniform(300, 1000, 6), MAN_2D_NORM, false},
        {Uniform(300, 1000, 7), MAX_2D_NORM, true},    {Clusters(300, 8), EUC_2D_NORM, false},
        {Coincident(120, 9), EUC_2D_NORM, false},      {VerticalLine(60, 10), EUC_2D_NORM, false},
        {DiagonalLine(60, 11), EUC_2D_NORM, false},
    };
    for (const Case& c : cases) {
        const int n = c.set.Count();
        Group g(c.set, c.norm);
        // The start and its length are computed once per case, so every kind and tree option is
        // measured against the same baseline.
        const std::vector<int> start = c.nn_start ? NearestNeighbourTour(n, g.get()) : Identity(n);
        const double start_len = CycleLength(start, g.get());
        for (Kind kind : {TWO, TWO_FIVE, THREE}) {
            for (bool own_tree : {false, true}) {
                SCOPED_TRACE(c.set.name + " n " + std::to_string(n) + " norm " + std::to_string(c.norm) + " " +
                             KindName(kind) + (own_tree ? " with a tree" : ""));
                // A tree is built even when none is passed, so the check at the end of this body
                // covers both an untouched tree and one the routine was given.
                Tree t(n, g.get(), nullptr, 5);
                const Outcome r = Improve(kind, own_tree ? t.get() : nullptr, g.get(), start, 17);
                ASSERT_EQ(r.rc, 0);
                EXPECT_TRUE(IsPermutation(r.tour));
                // Exact equality: the reported value must match the recomputed cycle length, not
                // just approximate it.
                EXPECT_EQ(r.val, CycleLength(r.tour, g.get()));
                EXPECT_LE(r.val, start_len);
                // A random order of a few hundred points always has crossings to remove.
                if (!c.nn_start && c.set.name == "uniform" && n >= 200) {
                    // Only random input orders of the uniform sets with at least 200 points must
                    // halve; the tiny sets and nearest-neighbour starts are held only to not
                    // getting longer.
                    EXPECT_LT(r.val, 0.5 * start_len);
                }
                EXPECT_EQ(r.out, "");
                // Every point is marked active for the checker.
                EXPECT_EQ(TreeChecker(t.get(), n, g.get(), nullptr, std::vector<char>(n, 1)).Run(), "");
            }
        }
    }
}

// Small tours that each move kind alone can improve, found by exhaustive search: the 2-opt
// tour has no gaining 2-opt move in either direction, the 2.5-opt one has exactly one gaining
// node move (3 goes between 0 and 4), and the 3-opt one has only a gaining three-edge exchange.
TEST(KdOptTours, EachMoveKindImprovesWhatTheSimplerOnesCannot) {
    struct Case {
        const char *name;
        std::vector<double> x, y;
        std::vector<int> start;
        double start_len;
        Kind kind;
        double len;            // afterwards
        std::vector<int> tour; // afterwards, canonical
        int swaps;
    };
    // x5/y5 feed the 2-opt and 2.5-opt cases, x3/y3 the 2.5-opt and 3-opt ones.
    const std::vector<double> x5 = {18, 36, 39, 20, 5, 10}, y5 = {17, 22, 0, 2, 21, 36};
    const std::vector<double> x3 = {25, 21, 31, 15, 16, 20}, y3 = {25, 35, 26, 3, 5, 11};
    const std::vector<int> id = {0, 1, 2, 3, 4, 5};
    // The square start {0,1,2,3} crosses its diagonals: 48 becomes 40 with {0,1,3,2}, and all
    // three kinds fix it in one swap.
    const std::vector<Case> cases = {
        {"square crossed", {0, 10, 0, 10}, {0, 0, 10, 10}, {0, 1, 2, 3}, 48, TWO, 40, {0, 1, 3, 2}, 1},
        {"square, node move set", {0, 10, 0, 10}, {0, 0, 10, 10}, {0, 1, 2, 3}, 48, TWO_FIVE, 40, {0, 1, 3, 2}, 1},
        {"square, 3-opt", {0, 10, 0, 10}, {0, 0, 10, 10}, {0, 1, 2, 3}, 48, THREE, 40, {0, 1, 3, 2}, 1},
        {"2-optimal", x5, y5, id, 121, TWO, 121, id, 0},
        {"node move", x5, y5, id, 121, TWO_FIVE, 116, {0, 3, 2, 1, 5, 4}, 1},
        {"node move by 3-opt", x5, y5, id, 121, THREE, 116, {0, 3, 2, 1, 5, 4}, 1},
        {"2.5-optimal", x3, y3, id, 76, TWO_FIVE, 76, id, 0},
        {"three edges", x3, y3, id, 76, THREE, 75, {0, 2, 1, 4, 3, 5}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Group g(c.x, c.y, EUC_2D_NORM);
        ASSERT_EQ(CycleLength(c.start, g.get()), c.start_len);
        // silent is 0 here so the swap count can be read from the report.
        const Outcome r = Improve(c.kind, nullptr, g.get(), c.start, 1, 0);
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(r.val, c.len);
        EXPECT_EQ(Canonical(r.tour), c.tour);
        // The swap count is matched as a whole report line, so "Made 1 swaps" does not also match
        // "Made 11 swaps".
        EXPECT_NE(r.out.find("\nMade " + std::to_string(c.swaps) + " swaps\n"), std::string::npos) << r.out;
        // When no gaining move exists the same array order must come back, not merely the same
        // cycle.
        if (c.swaps == 0) {
            EXPECT_EQ(r.tour, c.start) << "an unchanged tour comes back as it went in";
        }
    }
    // The node move leaves 0 between 3 and 4, and 5 beside 1.
    Group g(x5, y5, EUC_2D_NORM);
    // Same points, start and seed as the node-move case, now checked edge by edge.
    const Outcome r = Improve(TWO_FIVE, nullptr, g.get(), id, 1);
    EXPECT_TRUE(Adjacent(r.tour, 3, 0) && Adjacent(r.tour, 0, 4) && Adjacent(r.tour, 5, 1));
}

// The reports must match exactly: the start length with two decimals, an empty line where progress
// dots would go, the swap count, the final length and the running time.
TEST(KdOptTours, ReportLines) {
    Group g(std::vector<double>{0, 10, 0, 10}, std::vector<double>{0, 0, 10, 10}, EUC_2D_NORM);
    const Outcome two = Improve(TWO, nullptr, g.get(), {0, 1, 2, 3}, 1, 0);
    EXPECT_EQ(two.out,
              "Find 2-opt Tour starting with tour of length 48.00\n\nMade 1 swaps\nLength of Two-opt Cycle: 40.00\n"
              "Running time for Two Opt: 0.00\n");
    const Outcome three = Improve(THREE, nullptr, g.get(), {0, 1, 2, 3}, 1, 0);
    EXPECT_EQ(three.out,
              "Find 3-opt Tour starting with tour of length 48.00\n\nMade 1 swaps\nLength of 3-opt Cycle: 40.00\n"
              "Running time for 3-Opt: 0.00\n");
}

// Progress dots every thousand swaps: a random order of many points needs thousands of them.
TEST(KdOptTours, ProgressDots) {
    const PointSet s = Uniform(4000, 100000, 12);
    Group g(s, EUC_2D_NORM);
    // Identity order on 4000 uniform points is a random tour, so it needs many swaps.
    const Outcome r = Improve(TWO, nullptr, g.get(), Identity(s.Count()), 1, 0);
    ASSERT_EQ(r.rc, 0);
    const size_t made = r.out.find("\nMade ");
    ASSERT_NE(made, std::string::npos);
    // made + 6 skips "\nMade "; std::stoi stops at the space before "swaps".
    const int swaps = std::stoi(r.out.substr(made + 6));
    const size_t first_line_end = r.out.find('\n');
    // The dots sit between the end of the first line and "\nMade". One dot is expected per full
    // thousand swaps, so 2345 swaps must give "..".
    EXPECT_EQ(r.out.substr(first_line_end + 1, made - first_line_end - 1), std::string(swaps / 1000, '.'));
    // Ensures at least one dot is actually checked.
    EXPECT_GE(swaps, 1000);
}

// Two runs from the same start with the same seed must give the same tour and the same length.
TEST(KdOptTours, IdenticalRunsForIdenticalStates) {
    const PointSet s = Uniform(800, 5000, 13);
    Group g(s, EUC_2D_NORM);
    const std::vector<int> start = Identity(s.Count());
    for (Kind kind : {TWO, TWO_FIVE, THREE}) {
        SCOPED_TRACE(KindName(kind));
        const Outcome a = Improve(kind, nullptr, g.get(), start, 21);
        const Outcome b = Improve(kind, nullptr, g.get(), start, 21);
        ASSERT_EQ(a.rc, 0);
        EXPECT_EQ(a.tour, b.tour);
        EXPECT_EQ(a.val, b.val);
    }
}

// Every allocation in turn fails: the run reports it and frees everything (the sanitizer sees
// leaks), a given tree stays whole, and once enough succeed the full result comes back.
TEST(KdOptTours, OutOfMemoryAtEveryAllocation) {
    const PointSet s = Uniform(300, 3000, 14);
    Group g(s, EUC_2D_NORM);
    const std::vector<int> start = Identity(s.Count());
    // 2.5-opt is left out because it goes through the same routine as 2-opt.
    for (Kind kind : {TWO, THREE}) {
        for (bool own_tree : {false, true}) {
            SCOPED_TRACE(std::string(KindName(kind)) + (own_tree ? " with a tree" : ""));
            Tree t(s.Count(), g.get(), nullptr, 5);
            // The reference run without failures, which any later successful run must equal.
            const Outcome full = Improve(kind, own_tree ? t.get() : nullptr, g.get(), start, 2);
            ASSERT_EQ(full.rc, 0);
            bool succeeded = false;
            // ok counts the allocations allowed to succeed. It grows until one run completes,
            // giving up after 200.
            for (int ok = 0; ok < 200 && !succeeded; ok++) {
                SCOPED_TRACE(ok);
                // Failed runs print to stderr; the capture keeps that out of the test log and is
                // then discarded.
                testing::internal::CaptureStderr();
                Outcome r;
                {
                    FailAllocAfter fail(ok);
                    r = Improve(kind, own_tree ? t.get() : nullptr, g.get(), start, 2);
                }
                testing::internal::GetCapturedStderr();
                EXPECT_EQ(TreeChecker(t.get(), s.Count(), g.get(), nullptr, std::vector<char>(s.Count(), 1)).Run(), "");
                if (r.rc == 0) {
                    succeeded = true;
                    // Same seed and start, so a run that gets past every allocation must end on
                    // the reference tour.
                    EXPECT_EQ(r.tour, full.tour);
                } else {
                    // A failed run returns 1 and zeroes the length it reports.
                    EXPECT_EQ(r.rc, 1);
                    EXPECT_EQ(r.val, 0.0);
                }
            }
            EXPECT_TRUE(succeeded);
        }
    }
}

}  // namespace

// Delaunay edges against a brute-force triangulation, the degenerate inputs and the failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/tours/delaunay.h"
#include "tests/solver/fail_alloc.h"
#include "tests/solver/kd_fixture.h"

namespace {

using Edge = std::pair<int, int>;
using EdgeSet = std::set<Edge>;

// rc and count start at -1, so an output that delaunay never set shows up as a mismatch.
struct Result {
    int rc = -1;
    int count = -1;
    std::vector<Edge> edges;   // in list order
};

Result Triangulate(const PointSet& s, int norm = EUC_2D_NORM) {
    Group g(s, norm);
    Result r;
    int *elist = nullptr;
    // The 1 asks for the edge list, which comes back as interleaved pairs in an engine buffer; it
    // is copied into edges and freed only when set.
    r.rc = delaunay(s.Count(), g.get(), 1, &r.count, &elist);
    for (int k = 0; k < r.count; k++) r.edges.emplace_back(elist[2 * k], elist[2 * k + 1]);
    if (elist != nullptr) KSutil_free_bytes(elist);
    return r;
}

std::vector<int> Flatten(const std::vector<Edge>& edges) {
    // Back to the interleaved form a0 b0 a1 b1 used by delaunay, so whole lists can be compared in
    // order.
    std::vector<int> out;
    for (const Edge& e : edges) {
        out.push_back(e.first);
        out.push_back(e.second);
    }
    return out;
}

EdgeSet AsSet(const std::vector<Edge>& edges) { return EdgeSet(edges.begin(), edges.end()); }

// Exact predicates on integer coordinates.
__int128 Orient(const PointSet& s, int a, int b, int c) {
    // Differences go to __int128 before multiplying, so the product is exact; the value is twice
    // the signed area, positive when a, b, c turn counter-clockwise.
    const __int128 abx = s.x[b] - s.x[a], aby = s.y[b] - s.y[a];
    const __int128 acx = s.x[c] - s.x[a], acy = s.y[c] - s.y[a];
    return abx * acy - aby * acx;
}

// Positive when d lies inside the circle through a, b, c (counter-clockwise).
__int128 InCircle(const PointSet& s, int a, int b, int c, int d) {
    // Coordinates are taken relative to d, then the 3x3 determinant is expanded along the column
    // of squared lengths.
    const __int128 ax = s.x[a] - s.x[d], ay = s.y[a] - s.y[d];
    const __int128 bx = s.x[b] - s.x[d], by = s.y[b] - s.y[d];
    const __int128 cx = s.x[c] - s.x[d], cy = s.y[c] - s.y[d];
    return (ax * ax + ay * ay) * (bx * cy - cx * by) - (bx * bx + by * by) * (ax * cy - cx * ay) +
           (cx * cx + cy * cy) * (ax * by - bx * ay);
}

__int128 Abs(__int128 v) { return v < 0 ? -v : v; }

// Integer points far from any collinear triple or cocircular quadruple, so that the sweep's
// floating point and the exact brute force see the same triangulation.
PointSet GeneralPosition(int n, int seed) {
    constexpr int range = 10000;
    const __int128 orient_margin = 1000;                     // against areas near 1e8
    const __int128 circle_margin = static_cast<__int128>(1e9);  // against values near 1e16
    random_state r;
    KSutil_rand_seed(seed, &r);
    PointSet s{"general position", {}, {}};
    // Rejection sampling: a new point d stays only if it is far from every line through two
    // earlier points and every circle through three, and equals none of them.
    while (s.Count() < n) {
        s.x.push_back(Draw(&r, range));
        s.y.push_back(Draw(&r, range));
        const int d = s.Count() - 1;
        bool ok = true;
        for (int a = 0; a < d && ok; a++)
            for (int b = a + 1; b < d && ok; b++) {
                if (Abs(Orient(s, a, b, d)) < orient_margin) ok = false;
                for (int c = b + 1; c < d && ok; c++)
                    if (Abs(InCircle(s, a, b, c, d)) < circle_margin) ok = false;
            }
        for (int a = 0; a < d && ok; a++) ok = s.x[a] != s.x[d] || s.y[a] != s.y[d];
        if (!ok) {
            s.x.pop_back();
            s.y.pop_back();
        }
    }
    return s;
}

// Every triangle whose circumcircle holds no other point, by its sides.
EdgeSet BruteDelaunay(const PointSet& s) {
    const int n = s.Count();
    EdgeSet out;
    for (int a = 0; a < n; a++)
        for (int b = a + 1; b < n; b++)
            for (int c = b + 1; c < n; c++) {
                const __int128 o = Orient(s, a, b, c);
                if (o == 0) continue;
                bool empty = true;
                for (int d = 0; d < n && empty; d++) {
                    if (d == a || d == b || d == c) continue;
                    // A clockwise triple is passed as a, c, b so InCircle sees counter-clockwise
                    // order; a point exactly on the circle does not spoil emptiness, which general
                    // position rules out.
                    const __int128 in = (o > 0) ? InCircle(s, a, b, c, d) : InCircle(s, a, c, b, d);
                    if (in > 0) empty = false;
                }
                if (empty) {
                    out.emplace(a, b);
                    out.emplace(a, c);
                    out.emplace(b, c);
                }
            }
    return out;
}

int HullSize(const PointSet& s) {
    const int n = s.Count();
    int h = 0;
    // A point is on the hull when some line through it has every other point on one side.
    for (int a = 0; a < n; a++) {
        bool on_hull = false;
        for (int b = 0; b < n && !on_hull; b++) {
            if (b == a) continue;
            bool left = true;
            // Orient below zero puts c right of the line a-b; if no c does, every other point is
            // on the left or on the line.
            for (int c = 0; c < n && left; c++)
                if (c != a && c != b && Orient(s, a, b, c) < 0) left = false;
            on_hull = left;
        }
        if (on_hull) h++;
    }
    return h;
}

// Smaller end first, grouped by it in ascending order, each edge once.
void ExpectListForm(const std::vector<Edge>& edges) {
    EXPECT_EQ(AsSet(edges).size(), edges.size()) << "an edge listed twice";
    for (size_t k = 0; k < edges.size(); k++) {
        EXPECT_LT(edges[k].first, edges[k].second);
        if (k > 0) {
            EXPECT_LE(edges[k - 1].first, edges[k].first);
        }
    }
}

TEST(DelaunayTest, MatchesBruteForceInGeneralPosition) {
    struct Case {
        int n;
        int seed;
    };
    const Case cases[] = {{3, 1}, {4, 2}, {5, 3}, {7, 4}, {10, 5}, {16, 6}, {25, 7}, {33, 8}, {47, 9}, {60, 10}, {60, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE("n " + std::to_string(c.n) + " seed " + std::to_string(c.seed));
        const PointSet s = GeneralPosition(c.n, c.seed);
        const Result r = Triangulate(s);
        ASSERT_EQ(r.rc, 0);
        ExpectListForm(r.edges);
        // Compared as sets against the exact construction; ExpectListForm has already checked the
        // order.
        EXPECT_EQ(AsSet(r.edges), BruteDelaunay(s));
        // Euler's formula: a triangulation of n points with h on the hull has 3n - 3 - h edges,
        // e.g. four points with one inside the triangle give 12 - 3 - 3 = 6.
        EXPECT_EQ(r.count, 3 * c.n - 3 - HullSize(s));
    }
}

TEST(DelaunayTest, SmallAndDegenerateSets) {
    struct Case {
        const char *name;
        std::vector<double> x, y;
        EdgeSet expected;
    };
    // Fewer than three points, or all of them collinear, leave no triangle: no edges at all, and
    // rc is still 0.
    const std::vector<Case> cases = {
        {"no point", {}, {}, {}},
        {"one point", {4}, {5}, {}},
        {"two points", {0, 3}, {0, 4}, {}},
        {"triangle", {10, 0, 5}, {0, 0, 9}, {{0, 1}, {0, 2}, {1, 2}}},
        {"horizontal line", {0, 5, 2, 9, 7}, {3, 3, 3, 3, 3}, {}},
        {"vertical line", {1, 1, 1, 1}, {8, 0, 4, 2}, {}},
        {"diagonal line", {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Triangulate(PointSet{c.name, c.x, c.y});
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.count, static_cast<int>(c.expected.size()));
        ExpectListForm(r.edges);
        EXPECT_EQ(AsSet(r.edges), c.expected);
    }
}

// Cocircular points: every cell of a grid gets exactly one diagonal, so the triangulation has
// (k - 1)(3k - 1) edges, and nothing longer than a diagonal.
TEST(DelaunayTest, SquaresGetOneDiagonalEach) {
    for (int k : {2, 3, 5, 12}) {
        SCOPED_TRACE("grid " + std::to_string(k));
        PointSet s{"grid", {}, {}};
        for (int i = 0; i < k; i++)
            for (int j = 0; j < k; j++) {
                s.x.push_back(7 * i);
                s.y.push_back(7 * j);
            }
        const Result r = Triangulate(s);
        ASSERT_EQ(r.rc, 0);
        ExpectListForm(r.edges);
        // k(k - 1) horizontal sides, as many vertical ones, and one diagonal per cell: for k = 3
        // that is 6 + 6 + 4 = 16 = (3 - 1)(9 - 1).
        EXPECT_EQ(r.count, (k - 1) * (3 * k - 1));
        std::set<std::pair<double, double>> cells_with_diagonal;
        for (const Edge& e : r.edges) {
            const double dx = std::abs(s.x[e.first] - s.x[e.second]), dy = std::abs(s.y[e.first] - s.y[e.second]);
            const bool side = (dx == 7 && dy == 0) || (dx == 0 && dy == 7);
            const bool diagonal = dx == 7 && dy == 7;
            EXPECT_TRUE(side || diagonal) << e.first << "-" << e.second;
            if (diagonal) {
                // A cell is keyed by its lower-left corner, so a second diagonal would insert the
                // same key again.
                const auto cell = std::make_pair(std::min(s.x[e.first], s.x[e.second]), std::min(s.y[e.first], s.y[e.second]));
                EXPECT_TRUE(cells_with_diagonal.insert(cell).second) << "a cell with two diagonals";
            }
        }
        EXPECT_EQ(static_cast<int>(cells_with_diagonal.size()), (k - 1) * (k - 1));
    }
}

TEST(DelaunayTest, NormsOverTwoCoordinatesOnly) {
    const PointSet s = GeneralPosition(12, 21);
    const EdgeSet expected = BruteDelaunay(s);
    // One expected set serves all five norms: the triangulation follows the coordinates, not how
    // lengths are measured.
    for (int norm : {EUC_2D_NORM, CEIL_2D_NORM, MAX_2D_NORM, MAN_2D_NORM, ATT_NORM}) {
        SCOPED_TRACE(norm);
        const Result r = Triangulate(s, norm);
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(AsSet(r.edges), expected);
    }

    std::vector<double> z(s.Count(), 1.0);
    datagroup dat;
    CoordGroup(&dat, EUC_3D_NORM, s.x, s.y, z);
    int count = -1;
    int *elist = reinterpret_cast<int *>(&count);  // must be reset to null
    testing::internal::CaptureStdout();
    // A 3D norm is reported on stdout yet returns 0, with no edges and a null list.
    EXPECT_EQ(delaunay(s.Count(), &dat, 1, &count, &elist), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot compute Delaunay triangulation with norm 2307\n");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(elist, nullptr);
    KSutil_datagroup_release(&dat);
}

TEST(DelaunayTest, CoincidentPointsAreRefused) {
    // Nodes 1 and 3 both sit at (10, 0); the message names them by index and no edges come back.
    const PointSet s{"coincident", {0, 10, 5, 10, 3}, {0, 0, 8, 0, 2}};
    testing::internal::CaptureStderr();
    const Result r = Triangulate(s);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.count, 0);
    EXPECT_NE(err.find("Points 1 and 3 coincide"), std::string::npos) << err;
}

TEST(DelaunayTest, WithoutTheListNothingIsReturned) {
    const PointSet s = GeneralPosition(20, 31);
    Group g(s, EUC_2D_NORM);
    int count = 77;
    int *elist = nullptr;
    // With 0 for the list flag, count and elist are left as they were: 77 survives.
    EXPECT_EQ(delaunay(s.Count(), g.get(), 0, &count, &elist), 0);
    EXPECT_EQ(count, 77);
    EXPECT_EQ(elist, nullptr);
}

// Every allocation in turn fails: the call reports it and hands everything back (the sanitizer
// sees a leak otherwise); a failing block of the sweep itself gives the sweep's own line; once
// enough succeed, the full result comes back.
TEST(DelaunayTest, OutOfMemoryAtEveryAllocation) {
    // Reference run with no allocation limit.
    const PointSet s = Uniform(400, 100000, 41);
    const Result full = Triangulate(s);
    ASSERT_EQ(full.rc, 0);
    bool succeeded = false;
    int sweep_failures = 0;
    // ok is the number of allocations allowed through, raised from zero until the first success;
    // 1000 only bounds the loop.
    for (int ok = 0; ok < 1000 && !succeeded; ok++) {
        SCOPED_TRACE(ok);
        Group g(s, EUC_2D_NORM);
        int count = -1;
        int *elist = nullptr;
        testing::internal::CaptureStderr();
        int rc;
        {
            // Held only around the delaunay call, so the checks and vector building below are
            // outside it.
            FailAllocAfter fail(ok);
            rc = delaunay(s.Count(), g.get(), 1, &count, &elist);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        if (rc == 0) {
            succeeded = true;
            EXPECT_EQ(count, full.count);
            // The first success must match the unlimited run in order, not just as a set.
            EXPECT_EQ(std::vector<int>(elist, elist + 2 * count), Flatten(full.edges));
            KSutil_free_bytes(elist);
        } else {
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(count, 0);
            EXPECT_EQ(elist, nullptr);
            EXPECT_FALSE(err.empty());
            // Counts failures reported by the sweep's own message; at least one is expected.
            if (err.find("Out of memory processing ") != std::string::npos) sweep_failures++;
        }
    }
    EXPECT_TRUE(succeeded);
    EXPECT_GT(sweep_failures, 0);
}

}  // namespace

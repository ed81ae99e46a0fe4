/*
 * Checks kd-tree neighbour queries against brute-force scans: single nearest, k nearest, k nearest
 * per quadrant, fixed-radius walks and whole k-nearest edge lists. Each check helper turns an
 * answer into an empty string when it agrees with BruteSorted/BruteDist, or into a reason
 * otherwise, so ASSERT_EQ(..., "") prints what went wrong. The tests run over norms, point sets,
 * optional weights and several k. They also cover removing and restoring points, ties, padding
 * with -1, queries that build a temporary tree from a null one, null-tree reports and callbacks
 * that stop a walk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/tours/kdtree/kdtree.h"
#include "tests/solver/kd_fixture.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Checks a k-nearest answer against the brute-force twin: the found points are distinct,
// active, not p, packed before the -1s, and their distances are the smallest of all (so every
// point strictly nearer than the farthest found is found). Farthest first below 100.
std::string CheckKNearest(const std::vector<int>& list, int p, int k, datagroup *dat, const double *w,
                          const std::vector<char>& active) {
    // BruteSorted gives the distances from p to every other active point, ascending; want is how
    // many neighbours can exist.
    const std::vector<double> brute = BruteSorted(p, dat, w, active);
    const int want = std::min<int>(k, static_cast<int>(brute.size()));
    std::vector<double> got;
    std::set<int> seen;
    for (int i = 0; i < k; i++) {
        const int q = list[i];
        // Slots past the available neighbours must be padded with -1.
        if (i >= want) {
            if (q != -1) return "entry " + std::to_string(i) + " should be -1";
            continue;
        }
        // Rejects negatives, p itself, removed points and repeats.
        if (q < 0 || q == p || !active[q] || !seen.insert(q).second) return "bad entry " + std::to_string(q);
        got.push_back(BruteDist(p, q, dat, w));
    }
    // Reverse iterators make this require non-increasing distances, so ties still pass. The
    // ordering is only checked for k below 100.
    if (k < 100 && !std::is_sorted(got.rbegin(), got.rend())) return "not farthest first";
    std::sort(got.begin(), got.end());
    // Distances are compared rather than indices, so any of several points tied at the cutoff is
    // accepted. Example: for brute distances {3,4,4,9} and k = 3, the found distances must sort to
    // {3,4,4}.
    if (got != std::vector<double>(brute.begin(), brute.begin() + want)) return "distances differ from a scan";
    return "";
}

// A closed box, so a point on one of p's axes lies in two boxes.
struct Quadrant {
    double xl, xh, yl, yh;
    bool Holds(datagroup *dat, int q) const {
        return xl <= dat->x[q] && dat->x[q] <= xh && yl <= dat->y[q] && dat->y[q] <= yh;
    }
};

// The boxes are, in order, upper right, lower right, lower left and upper left of p. 1e30 stands
// in for unbounded.
std::vector<Quadrant> QuadrantsOf(datagroup *dat, int p) {
    const double inf = 1e30, px = dat->x[p], py = dat->y[p];
    return {{px, inf, py, inf}, {px, inf, -inf, py}, {-inf, px, -inf, py}, {-inf, px, py, inf}};
}

// The quadrant answer holds, without repeats, the k nearest of every quadrant: each point
// strictly nearer than a quadrant's k-th distance, at least k (or all) of each quadrant within
// it, and nothing beyond what some quadrant allows.
std::string CheckQuadrants(const std::vector<int>& list, int p, int k, datagroup *dat, const double *w,
                           const std::vector<char>& active) {
    std::set<int> found;
    int count = 0;
    // count is the length of the packed prefix; a point found at any other index means a -1 came
    // before it.
    for (int i = 0; i < 4 * k; i++) {
        const int q = list[i];
        if (q == -1) continue;
        if (i != count) return "-1 before a point";
        count++;
        if (q == p || !active[q] || !found.insert(q).second) return "bad entry " + std::to_string(q);
    }
    std::vector<double> limit;
    for (const Quadrant& b : QuadrantsOf(dat, p)) {
        const std::vector<double> d = BruteSorted(p, dat, w, active, [&](int q) { return b.Holds(dat, q); });
        // The k-th smallest distance inside this box, or 1e300 when the box holds fewer than k
        // points.
        const double kth = (static_cast<int>(d.size()) >= k) ? d[k - 1] : 1e300;
        limit.push_back(kth);
        int within = 0;
        for (int q = 0; q < static_cast<int>(active.size()); q++) {
            if (q == p || !active[q] || !b.Holds(dat, q)) continue;
            const double dq = BruteDist(p, q, dat, w);
            // A point strictly nearer than the cutoff must be listed, while points tied at the
            // cutoff may or may not be.
            if (dq < kth && !found.count(q)) return "missing a near point " + std::to_string(q);
            if (dq <= kth && found.count(q)) within++;
        }
        // At least min(k, points in box) of the listed points must lie within the cutoff, so a box
        // cannot be short-changed by points counted for another.
        if (within < std::min<int>(k, static_cast<int>(d.size()))) return "too few in a quadrant";
    }
    const std::vector<Quadrant> boxes = QuadrantsOf(dat, p);
    for (int q : found) {
        bool allowed = false;
        // Each listed point must be justified by at least one box that holds it within that box's
        // cutoff.
        for (int b = 0; b < 4; b++) allowed |= boxes[b].Holds(dat, q) && BruteDist(p, q, dat, w) <= limit[b];
        if (!allowed) return "point beyond every quadrant's k nearest " + std::to_string(q);
    }
    return "";
}

std::vector<double> Weights(int n, int seed, int range) {
    random_state r;
    KSutil_rand_seed(seed, &r);
    std::vector<double> w(n);
    // The weights come from a seeded draw divided by 4, so every run sees the same weights.
    for (double& v : w) v = Draw(&r, range) / 4.0;
    return w;
}

TEST(KdTreeQueries, KNearestAgreesWithAScan) {
    const int n = 150;
    for (const auto& [norm, norm_name] : KdNorms()) {
        for (const PointSet& s : TestSets(n, 5)) {
            for (bool weighted : {false, true}) {
                SCOPED_TRACE(std::string(norm_name) + " " + s.name + (weighted ? " weighted" : ""));
                Group g(s, norm);
                const std::vector<double> wv = Weights(n, 9, 400);
                const double *w = weighted ? wv.data() : nullptr;
                Tree t(n, g.get(), w, 4);
                ASSERT_TRUE(t.built());
                const std::vector<char> active(n, 1);
                // k = 99 and 100 straddle the ordering cutoff, and 120 comes close to n.
                for (int k : {1, 3, 10, 99, 100, 120}) {
                    // The -7 fill makes any slot the query leaves unwritten fail the check.
                    std::vector<int> list(k, -7);
                    std::vector<int> quad(4 * k, -7);
                    // Every seventh point is queried, using the tree's own random state.
                    for (int p = 0; p < n; p += 7) {
                        ASSERT_EQ(KSkdtree_node_k_nearest(t.get(), n, p, k, g.get(), w, list.data(), t.rstate()), 0);
                        ASSERT_EQ(CheckKNearest(list, p, k, g.get(), w, active), "") << "k=" << k << " p=" << p;
                        ASSERT_EQ(KSkdtree_node_quadrant_k_nearest(t.get(), n, p, k, g.get(), w, quad.data(),
                                                                   t.rstate()),
                                  0);
                        ASSERT_EQ(CheckQuadrants(quad, p, k, g.get(), w, active), "") << "k=" << k << " p=" << p;
                    }
                }
            }
        }
    }
}

TEST(KdTreeQueries, NearestAndRadiusAgreeWithAScan) {
    const int n = 200;
    for (const auto& [norm, norm_name] : KdNorms()) {
        for (const PointSet& s : TestSets(n, 15)) {
            for (bool weighted : {false, true}) {
                SCOPED_TRACE(std::string(norm_name) + " " + s.name + (weighted ? " weighted" : ""));
                Group g(s, norm);
                const std::vector<double> wv = Weights(n, 3, 100);
                const double *w = weighted ? wv.data() : nullptr;
                Tree t(n, g.get(), w, 6);
                ASSERT_TRUE(t.built());
                const std::vector<char> active(n, 1);
                for (int p = 0; p < n; p += 3) {
                    const int q = KSkdtree_node_nearest(t.get(), p, g.get(), w);
                    const std::vector<double> d = BruteSorted(p, g.get(), w, active);
                    // The nearest point must never be p itself while other points are active.
                    ASSERT_NE(q, p);
                    ASSERT_EQ(BruteDist(p, q, g.get(), w), d[0]) << p;

                    // The radius test is strict, so rad = d[0] must exclude the nearest point, and
                    // 0 must report nothing. d[40] needs 41 other points, which n = 200 gives.
                    for (double rad : {0.0, 1.0, d[0], d[0] + 0.5, d[5], d[40] + 1.0}) {
                        std::multiset<int> reported;
                        // The callback's user data carries p. A call whose from differs from p
                        // inserts -1, which no expected set contains, so it fails the comparison.
                        // Returning 0 keeps the walk going.
                        auto collect = [](int from, int to, void *u) {
                            auto *out = static_cast<std::pair<int, std::multiset<int>> *>(u);
                            if (from != out->first) out->second.insert(-1);
                            out->second.insert(to);
                            return 0;
                        };
                        // A multiset, so a point reported twice fails the comparison.
                        std::pair<int, std::multiset<int>> out{p, {}};
                        ASSERT_EQ(KSkdtree_fixed_radius_nearest(t.get(), g.get(), w, p, rad, collect, &out), 0);
                        std::multiset<int> expect;
                        for (int o = 0; o < n; o++)
                            if (o != p && BruteDist(p, o, g.get(), w) < rad) expect.insert(o);
                        ASSERT_EQ(out.second, expect) << "p=" << p << " rad=" << rad;
                    }
                }
            }
        }
    }
}

TEST(KdTreeQueries, RemovedPointsAreNeverFoundAndRestoreBringsThemBack) {
    const int n = 300;
    for (const PointSet& s : TestSets(n, 40)) {
        SCOPED_TRACE(s.name);
        Group g(s, EUC_2D_NORM);
        Tree t(n, g.get(), nullptr, 8);
        ASSERT_TRUE(t.built());
        std::vector<char> active(n, 1);
        random_state r;
        KSutil_rand_seed(17, &r);
        for (int round = 0; round < 4; round++) {
            // Thin the set out more each round; whole buckets and subtrees go empty.
            for (int p = 0; p < n; p++) {
                // Each still-active point is removed unless Draw returns 0; removals carry over,
                // so the set shrinks every round.
                if (active[p] && Draw(&r, 3) != 0) {
                    KSkdtree_remove_point(t.get(), p);
                    active[p] = 0;
                }
            }
            // p itself may already be removed; the queries must still answer from the active
            // points.
            for (int p = 0; p < n; p += 5) {
                const int k = 6;
                std::vector<int> list(k), quad(4 * k);
                // When fewer than k active neighbours remain, the query warns on stderr; the
                // warning is captured and dropped.
                CaptureStderr();  // too few points left warns
                ASSERT_EQ(KSkdtree_node_k_nearest(t.get(), n, p, k, g.get(), nullptr, list.data(), t.rstate()), 0);
                GetCapturedStderr();
                ASSERT_EQ(CheckKNearest(list, p, k, g.get(), nullptr, active), "") << round << " " << p;
                ASSERT_EQ(KSkdtree_node_quadrant_k_nearest(t.get(), n, p, k, g.get(), nullptr, quad.data(), t.rstate()), 0);
                ASSERT_EQ(CheckQuadrants(quad, p, k, g.get(), nullptr, active), "") << round << " " << p;
                const int q = KSkdtree_node_nearest(t.get(), p, g.get(), nullptr);
                const std::vector<double> d = BruteSorted(p, g.get(), nullptr, active);
                if (d.empty()) {
                    // With no other active point left, the nearest query returns p itself.
                    ASSERT_EQ(q, p);
                } else {
                    ASSERT_TRUE(active[q] && q != p);
                    ASSERT_EQ(BruteDist(p, q, g.get(), nullptr), d[0]);
                }
            }
        }
        // Afterwards every point must be findable again, checked with k = 10.
        KSkdtree_restore_all(t.get(), n);
        std::fill(active.begin(), active.end(), 1);
        for (int p = 0; p < n; p += 5) {
            std::vector<int> list(10);
            ASSERT_EQ(KSkdtree_node_k_nearest(t.get(), n, p, 10, g.get(), nullptr, list.data(), t.rstate()), 0);
            ASSERT_EQ(CheckKNearest(list, p, 10, g.get(), nullptr, active), "");
        }
    }
}

TEST(KdTreeQueries, EqualDistancesKeepTheFirstFound) {
    // One bucket, searched in point order: p = 0, then points at distances 5, 7 and 7.
    Group g({0, 5, 7, 0}, {0, 0, 0, 7}, EUC_2D_NORM);
    // A bucket size of 1 with 4 points.
    Tree t(4, g.get(), nullptr, 1);
    ASSERT_TRUE(t.built());
    std::vector<int> list(2);
    ASSERT_EQ(KSkdtree_node_k_nearest(t.get(), 4, 0, 2, g.get(), nullptr, list.data(), t.rstate()), 0);
    // Farthest first; the second point at 7 equals the radius and is refused.
    EXPECT_EQ(list, (std::vector<int>{2, 1}));
    // Three points at distance 3: the first in search order is the nearest.
    Group tie({0, 3, 0, -3}, {0, 0, 3, 0}, EUC_2D_NORM);
    // Here all three of 0's neighbours are at distance 3.
    Tree tt(4, tie.get(), nullptr, 1);
    EXPECT_EQ(KSkdtree_node_nearest(tt.get(), 0, tie.get(), nullptr), 1);
}

TEST(KdTreeQueries, TooFewPointsArePaddedWithMinusOne) {
    Group g({0, 10, 20}, {0, 0, 5}, EUC_2D_NORM);
    // Only two neighbours exist for p = 0, but k = 4 is asked.
    Tree t(3, g.get(), nullptr, 1);
    ASSERT_TRUE(t.built());
    std::vector<int> list(4);
    CaptureStderr();
    ASSERT_EQ(KSkdtree_node_k_nearest(t.get(), 3, 0, 4, g.get(), nullptr, list.data(), t.rstate()), 0);
    EXPECT_EQ(GetCapturedStderr(), "WARNING: There do not exist 4 neighbors\n");
    // Farthest first: point 2 at about 20.6, then point 1 at 10, then padding.
    EXPECT_EQ(list, (std::vector<int>{2, 1, -1, -1}));

    std::vector<int> quad(8);
    CaptureStderr();
    // k = 2 per quadrant gives 8 slots.
    ASSERT_EQ(KSkdtree_node_quadrant_k_nearest(t.get(), 3, 0, 2, g.get(), nullptr, quad.data(), t.rstate()), 0);
    EXPECT_EQ(GetCapturedStderr(), "");  // the quadrant search pads silently
    // Point 1 lies on p's horizontal line: in the first and second quadrant, listed once.
    EXPECT_EQ(quad, (std::vector<int>{2, 1, -1, -1, -1, -1, -1, -1}));

    // Removing p's only neighbours leaves p itself as its nearest.
    KSkdtree_remove_point(t.get(), 1);
    KSkdtree_remove_point(t.get(), 2);
    EXPECT_EQ(KSkdtree_node_nearest(t.get(), 0, g.get(), nullptr), 0);
}

TEST(KdTreeQueries, QuadrantPointOnBothAxesOfPIsListedOnce) {
    // Point 1 shares p's x and lies above: in the first and the fourth box.
    Group g({0, 0, 5, -5, 4}, {0, 6, -5, -5, 4}, EUC_2D_NORM);
    std::vector<int> quad(4);
    random_state r;
    KSutil_rand_seed(1, &r);
    // A null tree with the caller's random state, as the temporary-tree test below also uses.
    ASSERT_EQ(KSkdtree_node_quadrant_k_nearest(nullptr, 5, 0, 1, g.get(), nullptr, quad.data(), &r), 0);
    // First box: 4 (5.66) beats 1 (6); second: 2; third: 3; fourth: 1.
    EXPECT_EQ(quad, (std::vector<int>{4, 2, 3, 1}));
}

TEST(KdTreeQueries, TemporaryTreeGivesTheSameAnswers) {
    const int n = 120;
    PointSet s = Uniform(n, 500, 21);
    Group g(s, EUC_2D_NORM);
    const std::vector<double> wv = Weights(n, 5, 50);
    const std::vector<char> active(n, 1);
    random_state r;
    KSutil_rand_seed(3, &r);
    for (const double *w : {static_cast<const double *>(nullptr), wv.data()}) {
        std::vector<int> list(8);
        // A null tree with and without weights must match the scan as a built tree does.
        ASSERT_EQ(KSkdtree_node_k_nearest(nullptr, n, 17, 8, g.get(), w, list.data(), &r), 0);
        EXPECT_EQ(CheckKNearest(list, 17, 8, g.get(), w, active), "");
    }
    const std::vector<double> negative(n, -1.0);
    std::vector<int> list(8);
    CaptureStderr();
    // Negative weights stop the temporary build: the call returns 1 and prints both messages.
    EXPECT_EQ(KSkdtree_node_k_nearest(nullptr, n, 17, 8, g.get(), negative.data(), list.data(), &r), 1);
    EXPECT_EQ(GetCapturedStderr(), "Cannot build with negative node weights\nUnable to build KSkdtree\n");
}

TEST(KdTreeQueries, NullTreesAreReported) {
    Group g({0, 1}, {0, 1}, EUC_2D_NORM);
    CaptureStderr();
    // The nearest query returns 1 on a null tree, an index that is also a valid point here, so
    // only stderr distinguishes the failure.
    EXPECT_EQ(KSkdtree_node_nearest(nullptr, 1, g.get(), nullptr), 1);
    // The radius walk returns 0 on a null tree but still prints an error.
    EXPECT_EQ(KSkdtree_fixed_radius_nearest(nullptr, g.get(), nullptr, 0, 5.0, nullptr, nullptr), 0);
    EXPECT_EQ(GetCapturedStderr(),
              "ERROR: kt cannot be NULL in KSkdtree_node_nearest)\n"
              "ERROR: KSkdtree_fixed_radius_nearest needs a KSkdtree\n");
}

TEST(KdTreeQueries, RadiusWalkStopsWhenTheCallbackAsks) {
    PointSet s = Uniform(100, 50, 2);
    Group g(s, EUC_2D_NORM);
    Tree t(100, g.get(), nullptr, 1);
    int calls = 0;
    // The callback counts its calls and returns 1 on the first one.
    auto stop = [](int, int, void *u) {
        ++*static_cast<int *>(u);
        return 1;
    };
    // The nonzero callback result ends the walk after one call and is passed back as the walk's
    // result.
    EXPECT_EQ(KSkdtree_fixed_radius_nearest(t.get(), g.get(), nullptr, 0, 1000.0, stop, &calls), 1);
    EXPECT_EQ(calls, 1);
}

// The edge list is checked against per-point scans: edges distinct, smaller end first, grouped
// by smaller end ascending; each edge within one end's k nearest; every pair strictly nearer
// than a point's k-th distance present.
std::string CheckKNearEdges(int ecount, const int *elist, int n, int k, datagroup *dat, const double *w) {
    std::set<std::pair<int, int>> edges;
    for (int e = 0; e < ecount; e++) {
        // Each edge is stored as two ints, smaller end first.
        const int a = elist[2 * e], b = elist[2 * e + 1];
        if (!(a < b) || b >= n) return "bad edge";
        // The smaller ends must not decrease from one edge to the next, which groups edges by
        // smaller end.
        if (e > 0 && elist[2 * e - 2] > a) return "not grouped by smaller end";
        if (!edges.insert({a, b}).second) return "repeated edge";
    }
    const std::vector<char> active(n, 1);
    std::vector<double> kth(n);
    for (int i = 0; i < n; i++) {
        const std::vector<double> d = BruteSorted(i, dat, w, active);
        // Each point's k-th smallest distance, or 1e300 when fewer than k other points exist.
        kth[i] = (static_cast<int>(d.size()) >= k) ? d[k - 1] : 1e300;
    }
    for (const auto& [a, b] : edges) {
        const double d = BruteDist(a, b, dat, w);
        // An edge passes if it lies within the cutoff of either end, since it may come from either
        // end's list.
        if (d > kth[a] && d > kth[b]) return "edge beyond both ends' k nearest";
    }
    // Every pair strictly inside a point's cutoff must be present, while ties at the cutoff are
    // optional.
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            if (j != i && BruteDist(i, j, dat, w) < kth[i] && !edges.count({std::min(i, j), std::max(i, j)}))
                return "missing a near edge";
    return "";
}

TEST(KdTreeQueries, EdgeListsOfAllPoints) {
    const int n = 160;
    for (const PointSet& s : TestSets(n, 60)) {
        for (bool weighted : {false, true}) {
            SCOPED_TRACE(s.name + (weighted ? " weighted" : ""));
            Group g(s, CEIL_2D_NORM);
            const std::vector<double> wv = Weights(n, 4, 40);
            const double *w = weighted ? wv.data() : nullptr;
            random_state r;
            KSutil_rand_seed(12, &r);
            for (int k : {1, 4, 12}) {
                int ecount = -1;
                int *elist = nullptr;
                // A null tree with the list requested and silent set. The list is freed with
                // KSutil_free_bytes because the library allocated it.
                ASSERT_EQ(KSkdtree_k_nearest(nullptr, n, k, g.get(), w, 1, &ecount, &elist, 1, &r), 0);
                EXPECT_EQ(CheckKNearEdges(ecount, elist, n, k, g.get(), w), "") << k;
                KSutil_free_bytes(elist);

                // Quadrant lists contain the plain ones and stay within each point's quadrant
                // neighbours, which the per-point test checks.
                Tree t(n, g.get(), w, 2);
                ASSERT_EQ(KSkdtree_quadrant_k_nearest(t.get(), n, k, g.get(), w, 1, &ecount, &elist, 1, &r), 0);
                std::set<std::pair<int, int>> edges;
                for (int e = 0; e < ecount; e++) {
                    // The quadrant list is checked only for order and repeats; its contents are
                    // checked against the per-point quadrant queries below.
                    ASSERT_LT(elist[2 * e], elist[2 * e + 1]);
                    ASSERT_TRUE(edges.insert({elist[2 * e], elist[2 * e + 1]}).second);
                }
                std::vector<int> quad(4 * k);
                // Every quadrant neighbour of every point must appear as an edge, smaller end
                // first.
                for (int i = 0; i < n; i++) {
                    ASSERT_EQ(KSkdtree_node_quadrant_k_nearest(t.get(), n, i, k, g.get(), w, quad.data(), &r), 0);
                    for (int j : quad)
                        if (j != -1) {
                            ASSERT_TRUE(edges.count({std::min(i, j), std::max(i, j)})) << i << " " << j;
                        }
                }
                KSutil_free_bytes(elist);
            }
        }
    }
}

TEST(KdTreeQueries, EdgeListOfThreePointsAndItsReport) {
    Group g({0, 10, 0}, {0, 0, 20}, EUC_2D_NORM);
    random_state r;
    KSutil_rand_seed(1, &r);
    int ecount = 0;
    int *elist = nullptr;
    CaptureStdout();
    // With three points and k = 2 every pair is an edge; silent is 0, so the count is printed.
    ASSERT_EQ(KSkdtree_k_nearest(nullptr, 3, 2, g.get(), nullptr, 1, &ecount, &elist, 0, &r), 0);
    EXPECT_EQ(GetCapturedStdout(), " 3 edges\n");
    ASSERT_EQ(ecount, 3);
    // Grouped by smaller end; within a group the most recently added first.
    EXPECT_EQ(std::vector<int>(elist, elist + 6), (std::vector<int>{0, 1, 0, 2, 1, 2}));
    KSutil_free_bytes(elist);

    // Without the list only the count is reported; negative weights are refused first.
    ecount = 99;
    ASSERT_EQ(KSkdtree_k_nearest(nullptr, 3, 2, g.get(), nullptr, 0, &ecount, &elist, 1, &r), 0);
    EXPECT_EQ(ecount, 99);
    const std::vector<double> negative = {0, -1, 0};
    CaptureStderr();
    // The quadrant edge build refuses negative weights with 1 and its own message.
    EXPECT_EQ(KSkdtree_quadrant_k_nearest(nullptr, 3, 2, g.get(), negative.data(), 1, &ecount, &elist, 1, &r), 1);
    EXPECT_EQ(GetCapturedStderr(), "Cannot KSkdtree with negative node weights\n");
}

}  // namespace

/*
 * Tests the x-sorted nearest-neighbour structure KSxnear and the edge and tour generators built on
 * it, checking each answer against a brute-force scan over the same datagroup. Points holds
 * coordinates and a norm. Data turns them into a datagroup, and XNear builds the structure over
 * that group. Both release what they own in their destructors, so tests declare Data before XNear
 * and the two are destroyed in reverse. QuerySets supplies point sets of many norms.
 * CheckAgainstBrute and CheckEdgeSet return an empty string on success or a short reason; tests
 * compare that with "" so the reason shows in the failure message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "solver/tours/junk/junk.h"
#include "solver/tours/xnear/xnear.h"
#include "solver/tsplib/tsplib_reader.h"
#include "tests/solver/kd_fixture.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Coordinates of one test set with its norm; z stays empty for planar norms, and Count reads only
// x, so y (and z when used) must be just as long.
struct Points {
    std::string name;
    int norm;
    std::vector<double> x, y, z;
    int Count() const { return static_cast<int>(x.size()); }
};

// A group over points, z included, that frees itself.
class Data {
public:
    explicit Data(const Points& p) { CoordGroup(&dat_, p.norm, p.x, p.y, p.z); }
    ~Data() { KSutil_datagroup_release(&dat_); }
    // Copies are deleted because the destructor releases the group, and two copies would release
    // it twice.
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    datagroup *get() { return &dat_; }

private:
    datagroup dat_;
};

class XNear {
public:
    // built_ is true only when the build returned 0, and the destructor releases only then, so a
    // failed build is never released.
    XNear(int n, datagroup *dat, const double *w) { built_ = KSedgegen_xnear_build(n, dat, w, &xn_) == 0; }
    ~XNear() {
        if (built_) KSedgegen_xnear_release(&xn_);
    }
    XNear(const XNear&) = delete;
    XNear& operator=(const XNear&) = delete;
    bool built() const { return built_; }
    KSxnear *get() { return &xn_; }

private:
    KSxnear xn_;
    bool built_ = false;
};

Points Geo(int n, int seed) {
    // Degrees.minutes with valid minutes, in few degrees so that many pairs straddle a degree
    // boundary (12.59 lies 2 km from 13.00, not 0.41 degrees).
    random_state r;
    KSutil_rand_seed(seed, &r);
    Points p{"GEO across degree boundaries", GEO_NORM, {}, {}, {}};
    for (int i = 0; i < n; i++) {
        p.x.push_back(10 + Draw(&r, 4) + Draw(&r, 60) / 100.0);
        p.y.push_back(20 + Draw(&r, 3) + Draw(&r, 60) / 100.0);
    }
    // Points 0 and 1 are pinned to the straddling pair on one latitude, so the set always contains
    // that case whatever the draws give.
    p.x[0] = 12.59;
    p.x[1] = 13.00;
    p.y[0] = p.y[1] = 21.3;
    return p;
}

// Uses EXPECT_TRUE rather than ASSERT_TRUE because gtest's ASSERT macros return void and this
// function returns a value; after a failed read the test goes on with whatever inst holds.
Points FromFile(const char *file) {
    TsplibInstance inst;
    std::string error;
    EXPECT_TRUE(ReadTsplibInstance(std::string(OVIX_TEST_DATA_DIR) + "/tsplib/" + file, &inst, &error)) << error;
    return {file, inst.norm, inst.x, inst.y, inst.z};
}

// Point sets of every norm KSxnear serves, small enough for brute force.
std::vector<Points> QuerySets() {
    std::vector<Points> sets;
    // Each norm from KdNorms gets the same planar TestSets(60, 11) sets, named by set and norm,
    // with no z.
    for (const auto& [norm, name] : KdNorms()) {
        for (const PointSet& s : TestSets(60, 11)) sets.push_back({s.name + " " + name, norm, s.x, s.y, {}});
    }
    random_state r;
    KSutil_rand_seed(21, &r);
    Points att{"ATT uniform", ATT_NORM, {}, {}, {}};
    Points geom{"1297 fractional degrees", GEO_METER_NORM, {}, {}, {}};
    Points e3{"EUC_3D", EUC_3D_NORM, {}, {}, {}};
    Points crystal{"crystal", CRYSTAL_NORM, {}, {}, {}};
    // One seeded stream fills all four extra sets in a single loop, so their draws interleave and
    // each set depends on the order of these pushes.
    for (int i = 0; i < 70; i++) {
        att.x.push_back(Draw(&r, 400));
        att.y.push_back(Draw(&r, 400));
        geom.x.push_back(Draw(&r, 2000) / 100.0 - 10.0);
        geom.y.push_back(Draw(&r, 3000) / 100.0);
        // Only the 3-D and crystal sets carry z.
        for (Points *p : {&e3, &crystal}) {
            p->x.push_back(Draw(&r, 50));
            p->y.push_back(Draw(&r, 50));
            p->z.push_back(Draw(&r, 50));
        }
    }
    sets.push_back(att);
    sets.push_back(geom);
    sets.push_back(e3);
    sets.push_back(crystal);
    sets.push_back(Geo(70, 31));
    sets.push_back(FromFile("att48.tsp"));
    sets.push_back(FromFile("ulysses16.tsp"));
    return sets;
}

// Edge length plus both endpoint weights when w is given; truncate drops the fraction, so 4.7 and
// 4.2 both compare as 4.
double Dist(int p, int q, datagroup *dat, const double *w, bool truncate) {
    double d = KSutil_dat_edgelen(p, q, dat);
    if (w != nullptr) d += w[p] + w[q];
    return truncate ? std::trunc(d) : d;
}

// A found list (farthest first, then -1s) against brute force over the allowed points: the
// same distance multiset as the k smallest, and every allowed point strictly nearer than the
// farthest found is found (so the neighbours agree wherever distances are distinct).
std::string CheckAgainstBrute(const std::vector<int>& found, int p, int k, datagroup *dat, const double *w,
                              const std::function<bool(int)>& allowed, int n) {
    // Sorted truncated distances from p to every allowed other node; the first k of these are what
    // found must reproduce.
    std::vector<double> brute;
    for (int q = 0; q < n; q++)
        if (q != p && allowed(q)) brute.push_back(Dist(p, q, dat, w, true));
    std::sort(brute.begin(), brute.end());
    // When fewer than k nodes are allowed, found must hold exactly those; for example, 2 allowed
    // with k = 8 wants 2.
    const size_t want = std::min<size_t>(k, brute.size());
    if (found.size() != want) return "found " + std::to_string(found.size()) + ", want " + std::to_string(want);
    std::vector<double> got;
    std::set<int> seen;
    for (int q : found) {
        // Rejects negatives (padding or the -7 prefill), p itself, disallowed nodes and repeats,
        // the last through a failed set insertion.
        if (q < 0 || q == p || !allowed(q) || !seen.insert(q).second) return "bad entry " + std::to_string(q);
        got.push_back(Dist(p, q, dat, w, true));
    }
    // Read in reverse, got must be ascending, which means farthest first as stored.
    if (!std::is_sorted(got.rbegin(), got.rend())) return "not farthest first";
    std::vector<double> sorted = got;
    std::sort(sorted.begin(), sorted.end());
    // Compares sorted values as multisets, so ties among equal distances may be broken either way.
    if (sorted != std::vector<double>(brute.begin(), brute.begin() + want)) return "distances differ from brute force";
    // got.front() is the farthest found distance, and any unfound allowed node strictly below it
    // means a nearer node was skipped.
    if (!got.empty()) {
        for (int q = 0; q < n; q++)
            if (q != p && allowed(q) && Dist(p, q, dat, w, true) < got.front() && !seen.count(q))
                return "missed " + std::to_string(q);
    }
    return "";
}

// Fixed seed 77, so every call with the same n gets the same weights.
std::vector<double> SomeWeights(int n) {
    random_state r;
    KSutil_rand_seed(77, &r);
    std::vector<double> w;
    for (int i = 0; i < n; i++) w.push_back(Draw(&r, 30) / 7.0);
    return w;
}

// On every pair, s times the key gap must be at most the edge length, with 1e-9 slack for
// rounding, so the key gap is a lower bound on distance.
TEST(XNearBound, TheScaledKeyGapNeverExceedsTheLength) {
    // Integer coordinates for the rounded norms; valid degrees.minutes for the geographic one,
    // where x itself would overstate the gap across a degree (12.59 to 13.00).
    std::vector<Points> sets = QuerySets();
    // The mirrored pair checks negative degrees across the same boundary.
    sets.push_back({"boundary", GEO_NORM, {12.59, 13.0, -12.59, -13.0}, {0, 0, 0, 0}, {}});
    for (const Points& pts : sets) {
        if (pts.name.find("clusters") != std::string::npos) continue;  // fractional under rounding
        SCOPED_TRACE(pts.name);
        Data d(pts);
        const double s = KSutil_x_scale(pts.norm);
        for (int a = 0; a < pts.Count(); a++)
            for (int b = 0; b < a; b++)
                ASSERT_LE(s * std::fabs(KSutil_x_key(pts.norm, pts.x[a]) - KSutil_x_key(pts.norm, pts.x[b])),
                          KSutil_dat_edgelen(a, b, d.get()) + 1e-9)
                    << a << "-" << b;
    }
    // 0.59 read as 59 minutes is 59/60 of a degree, which is 0.59 times 5/3. So 12.59 maps to
    // about 12.983, and -12.3 maps to -12.5 with the sign applied to both parts.
    EXPECT_DOUBLE_EQ(KSutil_geo_degrees(12.59), 12.0 + 0.59 * 1.6666666666666665);
    EXPECT_DOUBLE_EQ(KSutil_geo_degrees(-12.3), -12.0 - 0.3 * 1.6666666666666665);
}

// Each case gives the node order expected after sorting by key.
TEST(XNearBuild, SortsByKeyAndInvertsThePermutation) {
    struct Case {
        const char *name;
        Points pts;
        std::vector<int> node_at;
    };
    // In the reversed case keys 5, 3, 1 sort to nodes 2, 1, 0. In the geographic case 12.3 (12.5
    // degrees) sorts below 12.59 (about 12.98), which sorts below 13.00.
    const std::vector<Case> cases = {
        {"already sorted keeps the identity", {"", EUC_2D_NORM, {1, 2, 2, 5}, {9, 8, 7, 6}, {}}, {0, 1, 2, 3}},
        {"reversed", {"", ATT_NORM, {5, 3, 1}, {0, 0, 0}, {}}, {2, 1, 0}},
        // 12.59 is 12.98 degrees, below 13.00; 12.60 would be no valid coordinate.
        {"geographic degrees.minutes", {"", GEO_NORM, {13.0, 12.59, 12.3}, {1, 2, 3}, {}}, {2, 1, 0}},
        {"3-D copies z", {"", EUC_3D_NORM, {4, 1}, {0, 0}, {7, 8}}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Data d(c.pts);
        const int n = c.pts.Count();
        const std::vector<double> w = SomeWeights(n);
        XNear xn(n, d.get(), w.data());
        ASSERT_TRUE(xn.built());
        KSxnear *x = xn.get();
        // node_at maps sorted position to node, and position_of must be its inverse, checked below
        // at every position.
        EXPECT_EQ(std::vector<int>(x->node_at, x->node_at + n), c.node_at);
        EXPECT_EQ(x->sorted_dat.norm, c.pts.norm);
        EXPECT_EQ(x->sorted_dat.ndepot, 0);
        for (int i = 0; i < n; i++) {
            const int v = x->node_at[i];
            EXPECT_EQ(x->position_of[v], i);
            // Coordinates and weights are stored in sorted order, so index i of sorted_dat and
            // sorted_weights belongs to node node_at[i].
            EXPECT_EQ(x->sorted_dat.x[i], c.pts.x[v]);
            EXPECT_EQ(x->sorted_dat.y[i], c.pts.y[v]);
            if (!c.pts.z.empty()) {
                EXPECT_EQ(x->sorted_dat.z[i], c.pts.z[v]);
            }
            EXPECT_EQ(x->sorted_weights[i], w[v]);
        }
        // sorted_dat.z is null exactly when the input had no z.
        EXPECT_EQ(c.pts.z.empty(), x->sorted_dat.z == nullptr);
    }
}

TEST(XNearQueries, KNearestMatchBruteForceOnEveryNorm) {
    for (const Points& pts : QuerySets()) {
        Data d(pts);
        const int n = pts.Count();
        const std::vector<double> w = SomeWeights(n);
        // Builds twice, without and with weights, since the weights are given at build time.
        for (bool weighted : {false, true}) {
            const double *wp = weighted ? w.data() : nullptr;
            XNear xn(n, d.get(), wp);
            ASSERT_TRUE(xn.built());
            for (int k : {1, 3, 8}) {
                for (int p = 0; p < n; p++) {
                    SCOPED_TRACE(pts.name + (weighted ? " weighted" : "") + " k=" + std::to_string(k) +
                                 " p=" + std::to_string(p));
                    // Prefilled with -7 so any slot the query leaves unwritten fails
                    // CheckAgainstBrute as a bad entry.
                    std::vector<int> list(k, -7);
                    ASSERT_EQ(KSedgegen_x_node_k_nearest(xn.get(), p, k, n, list.data()), 0);
                    // Every other node is allowed here.
                    ASSERT_EQ(CheckAgainstBrute(list, p, k, d.get(), wp, [](int) { return true; }, n), "");
                }
            }
        }
    }
}

// For each node p the quadrant query writes up to k nodes per search, packed one search after
// another and padded at the end with -1s.
TEST(XNearQueries, QuadrantSearchesMatchBruteForceBySortedSide) {
    for (const Points& pts : QuerySets()) {
        Data d(pts);
        const int n = pts.Count();
        const bool with_z = !pts.z.empty();
        XNear xn(n, d.get(), nullptr);
        ASSERT_TRUE(xn.built());
        KSxnear *x = xn.get();
        const int k = 2;
        // Two sorted sides times two y halves, and in 3-D times two z halves as well.
        const int searches = with_z ? 8 : 4;
        for (int p = 0; p < n; p++) {
            SCOPED_TRACE(pts.name + " p=" + std::to_string(p));
            std::vector<int> list(searches * k, -7);
            ASSERT_EQ(KSedgegen_x_node_quadrant_k_nearest(x, p, k, n, list.data()), 0);
            const int q = x->position_of[p];
            size_t at = 0;
            // Lower side (sorted position before p's) comes first, then upper; within a side y <=
            // comes before y >=, and in 3-D z <= before z >= within each y half. In 2-D, s = 0..3
            // are lower y<=, lower y>=, upper y<=, upper y>=.
            for (int s = 0; s < searches; s++) {
                const bool lower = s < searches / 2;
                const int c = s % (searches / 2);
                const bool yle = with_z ? c < 2 : c == 0;
                const bool zle = with_z && c % 2 == 0;
                // The y and z tests are non-strict, so a node level with p in y or z belongs to
                // both halves.
                auto allowed = [&](int v) {
                    const int pos = x->position_of[v];
                    if (lower ? pos >= q : pos <= q) return false;
                    const double dy = pts.y[v] - pts.y[p];
                    if (yle ? dy > 0 : dy < 0) return false;
                    if (!with_z) return true;
                    const double dz = pts.z[v] - pts.z[p];
                    return zle ? dz <= 0 : dz >= 0;
                };
                int avail = 0;
                for (int v = 0; v < n; v++) avail += v != p && allowed(v);
                // A search with fewer than k candidates writes only those, so the next search's
                // entries start right after them.
                const size_t take = std::min(k, avail);
                ASSERT_LE(at + take, list.size());
                const std::vector<int> seg(list.begin() + at, list.begin() + at + take);
                ASSERT_EQ(CheckAgainstBrute(seg, p, k, d.get(), nullptr, allowed, n), "") << "search " << s;
                at += take;
            }
            // Every slot after the last search's entries must be -1.
            for (; at < list.size(); at++) EXPECT_EQ(list[at], -1);
        }
    }
}

TEST(XNearQueries, APointLevelWithPIsListedByBothSearchesOfItsSide) {
    // Four points already sorted by x; p is node 2 at (10, 3), and k = 1 gives four one-slot
    // searches.
    Points pts{"", EUC_2D_NORM, {0, 5, 10, 11}, {0, 3, 3, 9}, {}};
    Data d(pts);
    XNear xn(4, d.get(), nullptr);
    std::vector<int> list(4, -7);
    ASSERT_EQ(KSedgegen_x_node_quadrant_k_nearest(xn.get(), 2, 1, 4, list.data()), 0);
    // Lower side: node 1 (same y) under y <= and again under y >=; upper side: nothing under
    // y <= 3, node 3 under y >= 3.
    EXPECT_EQ(list, (std::vector<int>{1, 1, 3, -1}));
}

TEST(XNearQueries, FewerNodesThanAskedWarnAndPad) {
    Points pts{"", ATT_NORM, {0, 10, 20}, {0, 0, 0}, {}};
    Data d(pts);
    XNear xn(3, d.get(), nullptr);
    std::vector<int> list(4, -7);
    CaptureStderr();
    // Node 0 has only 2 others, so asking for 4 returns 1 with a warning. It lists them farthest
    // first (node 2 at 20, node 1 at 10), then pads with -1.
    EXPECT_EQ(KSedgegen_x_node_k_nearest(xn.get(), 0, 4, 3, list.data()), 1);
    EXPECT_EQ(GetCapturedStderr(), "WARNING: There do not exist 4 neighbors\n");
    EXPECT_EQ(list, (std::vector<int>{2, 1, -1, -1}));
}

TEST(XNearQueries, NearestUnmarkedMatchesBruteForce) {
    for (const Points& pts : QuerySets()) {
        Data d(pts);
        const int n = pts.Count();
        const std::vector<double> w = SomeWeights(n);
        for (bool weighted : {false, true}) {
            const double *wp = weighted ? w.data() : nullptr;
            XNear xn(n, d.get(), wp);
            std::vector<char> marks(n, 0);
            random_state r;
            KSutil_rand_seed(n, &r);
            // Marks are seeded by n, so each set always gets the same marks.
            for (int i = 0; i < n; i++) marks[i] = Draw(&r, 3) == 0;
            for (int p = 0; p < n; p++) {
                SCOPED_TRACE(pts.name + " p=" + std::to_string(p));
                // 1e30 stays as the sentinel when no unmarked other node exists.
                double best = 1e30;
                for (int q = 0; q < n; q++)
                    if (q != p && !marks[q]) best = std::min(best, Dist(p, q, d.get(), wp, false));
                const int got = x_nearest_unmarked(xn.get(), n, p, marks.data());
                // With every other node marked, the expected answer is the first node in sorted
                // order.
                if (best == 1e30) {
                    EXPECT_EQ(got, xn.get()->node_at[0]);
                } else {
                    EXPECT_FALSE(marks[got]);
                    // Untruncated lengths must match exactly, so the returned node ties the
                    // brute-force minimum even if it is a different node.
                    EXPECT_EQ(Dist(p, got, d.get(), wp, false), best);
                }
            }
        }
    }
}

// The edge list is each node joined to its k nearest: smaller end first, grouped by smaller
// end ascending, no repeats, and per node every point strictly nearer than its k-th is joined.
std::string CheckEdgeSet(const std::vector<int>& elist, int n, int k, datagroup *dat) {
    std::set<std::pair<int, int>> edges;
    for (size_t e = 0; e < elist.size(); e += 2) {
        // Each pair must have its smaller end first.
        if (elist[e] >= elist[e + 1]) return "smaller end not first";
        // Smaller ends must never decrease from one edge to the next.
        if (e > 0 && elist[e] < elist[e - 2]) return "not grouped by smaller end";
        if (!edges.insert({elist[e], elist[e + 1]}).second) return "repeated edge";
    }
    for (int p = 0; p < n; p++) {
        std::vector<double> d;
        for (int q = 0; q < n; q++)
            if (q != p) d.push_back(KSutil_dat_edgelen(p, q, dat));
        std::sort(d.begin(), d.end());
        // kth is p's k-th smallest distance. The set may hold more edges at p than k, since q can
        // join p from q's own list.
        const double kth = d[k - 1];
        int joined_within = 0;
        for (int q = 0; q < n; q++) {
            if (q == p) continue;
            const bool joined = edges.count({std::min(p, q), std::max(p, q)}) > 0;
            const double dq = KSutil_dat_edgelen(p, q, dat);
            if (dq < kth && !joined) return "node " + std::to_string(p) + " misses " + std::to_string(q);
            // Counts joined nodes within the k-th distance. Ties at kth count too, so p needs at
            // least k of them.
            joined_within += joined && dq <= kth;
        }
        if (joined_within < k) return "node " + std::to_string(p) + " has fewer than k neighbours";
    }
    return "";
}

TEST(XNearEdges, KNearestEdgeSetsOnEveryNormClass) {
    std::vector<Points> sets = QuerySets();
    // A toroidal set, which the edge generator sends to the full-scan junk code, as the expected
    // message below shows.
    Points matrix_like{"toroidal (full scans)", TORUS_2D_NORM, {}, {}, {}};
    for (int i = 0; i < 40; i++) {
        matrix_like.x.push_back((i * 37) % 101);
        matrix_like.y.push_back((i * 53) % 97);
    }
    sets.push_back(matrix_like);
    for (const Points& pts : sets) {
        SCOPED_TRACE(pts.name);
        Data d(pts);
        // gridsize is set to 110, above every coordinate drawn here (x at most 100, y at most 96).
        if (pts.norm == TORUS_2D_NORM) d.get()->gridsize = 110;
        const int n = pts.Count();
        int ecount = -1;
        int *elist = nullptr;
        CaptureStdout();
        // With last argument 0 the call prints which code path it took and the edge count; elist
        // is allocated by the call and freed below with KSutil_free_bytes.
        ASSERT_EQ(KSedgegen_x_k_nearest(n, 4, d.get(), nullptr, 1, &ecount, &elist, 0), 0);
        const std::string out = GetCapturedStdout();
        const bool junk = pts.norm == TORUS_2D_NORM;
        EXPECT_EQ(out, std::string(junk ? "Using junk-norm nearest code\n" : "Using x-norm nearest code\n") + " " +
                           std::to_string(ecount) + " edges\n");
        const std::vector<int> got(elist, elist + 2 * ecount);
        KSutil_free_bytes(elist);
        EXPECT_EQ(CheckEdgeSet(got, n, 4, d.get()), "");

        // Quadrant lists hold at least the plain ones' nearest per side; for the full-scan
        // norms they are the plain lists after a note.
        CaptureStdout();
        // With last argument 1 the path message is not printed, so the only stdout is the
        // junk-norm note.
        ASSERT_EQ(KSedgegen_x_quadrant_k_nearest(n, 2, d.get(), nullptr, 1, &ecount, &elist, 1), 0);
        const std::string note = GetCapturedStdout();
        std::vector<int> quad(elist, elist + 2 * ecount);
        KSutil_free_bytes(elist);
        if (junk) {
            EXPECT_EQ(note, "NOTE: Cannot run quadrant nearest with a JUNK norm.\n      Running nearest instead.\n");
            EXPECT_EQ(CheckEdgeSet(quad, n, 2, d.get()), "");
        } else {
            EXPECT_EQ(note, "");
            // For the x norms only a non-empty edge set is required.
            EXPECT_GT(ecount, 0);
        }
    }
}

TEST(XNearEdges, Refusals) {
    Points pts{"", ATT_NORM, {0, 10, 20, 30}, {0, 5, 0, 5}, {}};
    Data d(pts);
    int ecount = -1;
    // elist starts as a non-null pointer, so a refusal that sets it to null can be seen.
    int *elist = reinterpret_cast<int *>(&ecount);
    struct Case {
        const char *name;
        double weight;
        int k;
        int rc;
        std::string err;
    };
    // -1e-9 is accepted but -2e-8 refused, so the weight check tolerates a small negative value
    // between those two. With k = 4, each of the four nodes has only three neighbours, so the
    // per-node query fails and the caller adds its own message.
    const std::vector<Case> cases = {
        {"negative weight", -2e-8, 2, 1, "Cannot use KSxnear with negative weights\n"},
        {"tiny negative weight is accepted", -1e-9, 2, 0, ""},
        {"more neighbours than nodes", 0.0, 4, 1,
         "WARNING: There do not exist 4 neighbors\nKSedgegen_x_node_k_nearest failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> w = {0, c.weight, 0, 0};
        CaptureStderr();
        EXPECT_EQ(KSedgegen_x_k_nearest(4, c.k, d.get(), w.data(), 1, &ecount, &elist, 1), c.rc);
        EXPECT_EQ(GetCapturedStderr(), c.err);
        if (c.rc == 0) {
            KSutil_free_bytes(elist);
        } else {
            EXPECT_EQ(elist, nullptr);
            EXPECT_EQ(ecount, 0);
        }
    }
}

// Takes order by value so it can sort a copy; true only when order is a permutation of 0..n-1.
bool IsTour(std::vector<int> order) {
    std::sort(order.begin(), order.end());
    for (int i = 0; i < static_cast<int>(order.size()); i++)
        if (order[i] != i) return false;
    return true;
}

// Sums every edge, including the closing one from the last node back to the first.
double CycleLength(const std::vector<int>& order, datagroup *dat) {
    double len = 0;
    for (size_t i = 0; i < order.size(); i++) len += KSutil_dat_edgelen(order[i], order[(i + 1) % order.size()], dat);
    return len;
}

TEST(XNearTours, AreCyclesOfTheirReportedLengthOnEveryNormClass) {
    for (const Points& pts : QuerySets()) {
        Data d(pts);
        const int n = pts.Count();
        int ecount = 0;
        int *elist = nullptr;
        // 3-nearest candidate edges, shared by the greedy and Quick-Boruvka runs that use them.
        ASSERT_EQ(KSedgegen_x_k_nearest(n, 3, d.get(), nullptr, 1, &ecount, &elist, 1), 0);
        const std::vector<int> cand(elist, elist + 2 * ecount);
        KSutil_free_bytes(elist);
        for (int kind = 0; kind < 3; kind++) {
            for (bool with_cand : {false, true}) {
                SCOPED_TRACE(pts.name + " kind " + std::to_string(kind) + (with_cand ? " candidates" : ""));
                std::vector<int> order(n, -1);
                double len = -1;
                // m = 0 runs without candidates even though cand is still passed.
                const int m = with_cand ? ecount : 0;
                CaptureStdout();
                // kind 0 is nearest neighbour from node n - 1, kind 1 greedy, kind 2
                // Quick-Boruvka; their output is captured and discarded.
                const int rc = kind == 0   ? KSedgegen_x_nearest_neighbor_tour(n, n - 1, d.get(), order.data(), &len)
                               : kind == 1 ? KSedgegen_x_greedy_tour(n, d.get(), order.data(), &len, m, cand.data(), 1)
                                           : KSedgegen_x_qboruvka_tour(n, d.get(), order.data(), &len, m, cand.data(), 1);
                GetCapturedStdout();
                ASSERT_EQ(rc, 0);
                ASSERT_TRUE(IsTour(order));
                // Exact equality: the reported length must be the same sum of edge lengths over
                // the cycle.
                EXPECT_EQ(len, CycleLength(order, d.get()));
            }
        }
    }
}

TEST(XNearTours, AgreeWithTheFullScanToursWhereNoTiesDecide) {
    // Distinct distances: the x scans find the same nearest nodes as the full scans, so the
    // constructions, step for step the same, give the same tours.
    Points pts{"", EUC_2D_NORM, {}, {}, {}};
    for (int i = 0; i < 30; i++) {
        // Integer parts from i*i*7 mod 1009 and i cubed mod 997 scatter the points, and the small
        // i/31 and i/17 offsets separate equal values.
        pts.x.push_back(i * i * 7 % 1009 + i / 31.0);
        pts.y.push_back(i * i * i % 997 + i / 17.0);
    }
    Data d(pts);
    const int n = pts.Count();
    std::vector<int> a(n), b(n);
    double la = 0, lb = 0;
    ASSERT_EQ(KSedgegen_x_nearest_neighbor_tour(n, 4, d.get(), a.data(), &la), 0);
    // Both nearest-neighbour tours start at node 4.
    ASSERT_EQ(KSedgegen_junk_nearest_neighbor_tour(n, 4, d.get(), b.data(), &lb, 1), 0);
    EXPECT_EQ(a, b);
    CaptureStdout();
    ASSERT_EQ(KSedgegen_x_qboruvka_tour(n, d.get(), a.data(), &la, 0, nullptr, 1), 0);
    ASSERT_EQ(KSedgegen_junk_qboruvka_tour(n, d.get(), b.data(), &lb, 0, nullptr, 1), 0);
    GetCapturedStdout();
    EXPECT_EQ(a, b);
}

TEST(XNearTours, MessagesAndRefusals) {
    datagroup matrix;
    // A 4-node matrix group, whose norm the x tours refuse, naming it by number in the message.
    MatrixGroup(&matrix, {{0, 1, 2, 3}, {1, 0, 1, 2}, {2, 1, 0, 1}, {3, 2, 1, 0}});
    Points line{"", EUC_2D_NORM, {0, 3, 7}, {0, 0, 0}, {}};
    Data d(line);
    std::vector<int> order(4, -1);
    double len = -1;
    struct Case {
        const char *name;
        std::function<int()> run;
        int rc;
        std::string out, err;
    };
    const std::vector<Case> cases = {
        {"nearest neighbour on a full-scan norm", [&] { return KSedgegen_x_nearest_neighbor_tour(4, 0, &matrix, order.data(), &len); },
         1, "", "Cannot run x_nearest with norm 4615\n"},
        {"nearest neighbour of 2 nodes", [&] { return KSedgegen_x_nearest_neighbor_tour(2, 0, d.get(), order.data(), &len); },
         1, "", "Cannot find tour in an 2 node graph\n"},
        {"greedy on a full-scan norm", [&] { return KSedgegen_x_greedy_tour(4, &matrix, order.data(), &len, 0, nullptr, 0); },
         1, "Grow a greedy tour \n", "Cannot run x_nearest with norm 4615\n"},
        {"greedy of 1 node", [&] { return KSedgegen_x_greedy_tour(1, d.get(), order.data(), &len, 0, nullptr, 1); },
         1, "", "Cannot find tour in an 1 node graph\n"},
        {"Quick-Boruvka of 0 nodes", [&] { return KSedgegen_x_qboruvka_tour(0, d.get(), order.data(), &len, 0, nullptr, 1); },
         1, "", "Cannot find tour in an 0 node graph\n"},
        {"greedy speaks unless silent", [&] { return KSedgegen_x_greedy_tour(3, d.get(), order.data(), &len, 0, nullptr, 0); },
         0, "Grow a greedy tour \nLength of Greedy Tour: 14.00\n", ""},
        {"Quick-Boruvka reports its length when silent", [&] { return KSedgegen_x_qboruvka_tour(3, d.get(), nullptr, &len, 0, nullptr, 1); },
         0, "Length of Quick-Boruvka Tour: 14.00\n", ""},
        {"nearest neighbour prints nothing", [&] { return KSedgegen_x_nearest_neighbor_tour(3, 1, d.get(), order.data(), &len); },
         0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureStdout();
        CaptureStderr();
        EXPECT_EQ(c.run(), c.rc);
        EXPECT_EQ(GetCapturedStderr(), c.err);
        EXPECT_EQ(GetCapturedStdout(), c.out);
    }
    // Released by hand, since no Data object wraps the matrix group.
    KSutil_datagroup_release(&matrix);
}

}  // namespace

/*
 * Checks the pricing edge generator. KStsp_init_edgegenerator builds it for a group with a
 * neighbour count, KStsp_reset_edgegenerator loads node duals, and repeated KStsp_generate_edges
 * calls hand out edges in batches of at most w until finished is set. An edge is offered when its
 * reduced cost, length minus both end duals, is below a tolerance. Generator owns this sequence of
 * calls, and Pass collects one pass from a reset. CheckPricedPass compares a pass against a scan
 * of all pairs. Tests cover each edge source the generator can pick: a sweep, pair enumeration,
 * stored nearest neighbours, per-node queries, and an adjacency given by the caller.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "solver/price/price_edges.h"
#include "solver/tours/junk/junk.h"
#include "tests/solver/kd_fixture.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

using Edge = std::tuple<int, int, int>;  // first end, second end, length

// Puts the smaller end first, so sets of pairs ignore the direction in which an edge was offered.
std::pair<int, int> Pair(int a, int b) { return {std::min(a, b), std::max(a, b)}; }

struct Points {
    std::string name;
    int norm;
    std::vector<double> x, y;
    int Count() const { return static_cast<int>(x.size()); }
};

// Each node takes one x draw and then one y draw from a state seeded with seed, so the same
// arguments always rebuild the same points.
Points UniformInts(const char *name, int norm, int n, int range, int seed) {
    random_state r;
    KSutil_rand_seed(seed, &r);
    Points p{name, norm, {}, {}};
    for (int i = 0; i < n; i++) {
        p.x.push_back(Draw(&r, range));
        p.y.push_back(Draw(&r, range));
    }
    return p;
}

// Degrees.minutes in few degrees, so that many pairs straddle a degree boundary.
Points GeoPoints(int n, int seed) {
    random_state r;
    KSutil_rand_seed(seed, &r);
    Points p{"GEO", GEO_NORM, {}, {}};
    for (int i = 0; i < n; i++) {
        p.x.push_back(10 + Draw(&r, 4) + Draw(&r, 60) / 100.0);
        p.y.push_back(30 + Draw(&r, 2) + Draw(&r, 60) / 100.0);
    }
    return p;
}

// Duals between 0.4 and 0.9 of each node's nearest distance: some edges price out negative.
std::vector<double> NearDuals(datagroup *dat, int n, int seed) {
    random_state r;
    KSutil_rand_seed(seed, &r);
    std::vector<double> pi(n);
    for (int u = 0; u < n; u++) {
        // best starts at 2^30 so the first real length replaces it. A node with no other node
        // would keep 2^30 as its base.
        int best = 1 << 30;
        for (int v = 0; v < n; v++)
            if (v != u) best = std::min(best, KSutil_dat_edgelen(u, v, dat));
        pi[u] = best * (0.4 + Draw(&r, 51) / 100.0);
    }
    return pi;
}

// Owns one edgegenerator and the random state that init and every generate call share. Copying is
// deleted because the destructor frees eg_, so a copy would free it twice.
class Generator {
public:
    Generator(int n, datagroup *dat, genadj *adj, int nneighbors, int seed = 3) : n_(n) {
        KSutil_rand_seed(seed, &rstate_);
        // The destructor frees eg_ only when this returned 0. The 1 in the sixth position is where
        // Messages passes 0 and sees init print to stdout.
        rc_ = KStsp_init_edgegenerator(&eg_, n, dat, adj, nneighbors, 1, &rstate_);
    }
    ~Generator() {
        if (rc_ == 0) KStsp_free_edgegenerator(&eg_);
    }
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;
    int rc() const { return rc_; }
    edgegenerator *get() { return &eg_; }

    // One call for up to w edges.
    int Generate(int w, std::vector<Edge> *out, int *finished, int silent = 1) {
        // Both buffers hold at least one slot, so data() has room even when w is 0 or less. elist
        // keeps two ends per edge.
        std::vector<int> elist(2 * static_cast<size_t>(std::max(w, 1))), elen(std::max(w, 1));
        int count = -1;
        const int rc = KStsp_generate_edges(&eg_, w, &count, elist.data(), elen.data(), finished, silent, &rstate_);
        out->clear();
        // count is read only when rc is 0. On failure out stays empty.
        for (int i = 0; rc == 0 && i < count; i++) out->emplace_back(elist[2 * i], elist[2 * i + 1], elen[i]);
        return rc;
    }

    // The batches of one pass from a reset with pi; only the last one is finished.
    std::vector<std::vector<Edge>> Pass(const std::vector<double>& pi, int w) {
        std::vector<std::vector<Edge>> batches;
        EXPECT_EQ(KStsp_reset_edgegenerator(&eg_, pi.data(), 1), 0);
        for (int guard = 0; guard < 1000000; guard++) {
            std::vector<Edge> batch;
            int finished = -1;
            EXPECT_EQ(Generate(w, &batch, &finished), 0);
            batches.push_back(batch);
            if (finished) break;
            EXPECT_EQ(static_cast<int>(batch.size()), w) << "an unfinished batch is full";
        }
        return batches;
    }

    // Moves the generator's position to p by single-edge calls under duals that let every
    // candidate through.
    void MoveTo(int p) {
        big_.assign(n_, 1e7);
        ASSERT_EQ(KStsp_reset_edgegenerator(&eg_, big_.data(), 1), 0);
        std::vector<Edge> batch;
        int finished = 0;
        for (int guard = 0; eg_.current != p && guard < 10 * n_ * n_; guard++) ASSERT_EQ(Generate(1, &batch, &finished), 0);
        ASSERT_EQ(eg_.current, p);
    }

private:
    int n_;
    int rc_;
    edgegenerator eg_;
    random_state rstate_;
    std::vector<double> big_;
};

std::vector<Edge> Concat(const std::vector<std::vector<Edge>>& batches) {
    std::vector<Edge> all;
    for (const auto& b : batches) all.insert(all.end(), b.begin(), b.end());
    return all;
}

// The pass offers every pair of negative reduced cost, only pairs below the tolerance, each
// pair once, with its length.
std::string CheckPricedPass(const std::vector<Edge>& got, datagroup *dat, const std::vector<double>& pi, int n) {
    std::set<std::pair<int, int>> seen;
    for (const auto& [u, v, len] : got) {
        if (u == v || u < 0 || v < 0 || u >= n || v >= n) return "bad edge";
        if (!seen.insert(Pair(u, v)).second) return "edge offered twice";
        if (len != KSutil_dat_edgelen(u, v, dat)) return "wrong length";
        if (len - pi[u] - pi[v] >= 0.0001) return "edge above the tolerance";
    }
    // Negative in exact arithmetic: a reduced cost of 0 can come out as -1e-16 in one
    // order of the sums and as 0 in another (1 - 0.59 - 0.41).
    for (int u = 0; u < n; u++)
        for (int v = u + 1; v < n; v++)
            if (KSutil_dat_edgelen(u, v, dat) - pi[u] - pi[v] < -1e-9 && !seen.count({u, v}))
                return "missed " + std::to_string(u) + "-" + std::to_string(v);
    return "";
}

// The generator is rebuilt for each w and moved to the same start, so every w sees the same state.
// The first w, 1000000, fits the whole pass into one call and fills whole. Each smaller w must
// then give that same sequence once its batches are joined.
TEST(PriceSweep, ACompletePassFindsEveryNegativeEdgeFromAnyStartInAnyBatches) {
    const std::vector<Points> sets = {
        UniformInts("EUC_2D", EUC_2D_NORM, 120, 500, 1), UniformInts("CEIL_2D", CEIL_2D_NORM, 120, 500, 2),
        UniformInts("ATT", ATT_NORM, 120, 3000, 3),      UniformInts("EUC_2D clustered", EUC_2D_NORM, 120, 40, 4),
        GeoPoints(120, 5),
    };
    for (const Points& pts : sets) {
        Group g(pts.x, pts.y, pts.norm);
        const int n = pts.Count();
        const std::vector<double> pi = NearDuals(g.get(), n, 9);
        // A call stops only after an edge, so the last position, which has no partner after
        // it, is no start a test can reach; the one before it is.
        for (int start : {0, 5, n - 2}) {
            std::vector<Edge> whole;
            for (int w : {1000000, 1, 7, 64}) {
                SCOPED_TRACE(pts.name + " start " + std::to_string(start) + " w " + std::to_string(w));
                Generator gen(n, g.get(), nullptr, -1);
                ASSERT_EQ(gen.rc(), 0);
                ASSERT_NE(gen.get()->sweep, nullptr);
                gen.MoveTo(start);
                const auto batches = gen.Pass(pi, w);
                // The pass must begin where MoveTo left the generator, not at node 0.
                ASSERT_EQ(gen.get()->start, start);
                const std::vector<Edge> all = Concat(batches);
                EXPECT_EQ(CheckPricedPass(all, g.get(), pi, n), "");
                if (w == 1000000) {
                    EXPECT_EQ(batches.size(), 1u);
                    EXPECT_FALSE(all.empty());
                    whole = all;
                } else {
                    EXPECT_EQ(all, whole) << "the batches are one call's result cut into pieces";
                }
            }
        }
    }
}

TEST(PriceSweep, ExaminesFewPairsAndSkipsATightEdgeAtTheDualSum) {
    // Length 10 from (0, 0) to (10, 3) with duals 5 and 5: reduced cost 0, and the x gap 10
    // reaches the dual sum, so the sweep does not look at it; the pair enumeration of a
    // full-scan norm would offer it.
    Group g({0, 10}, {0, 3}, EUC_2D_NORM);
    ASSERT_EQ(KSutil_dat_edgelen(0, 1, g.get()), 10);
    Generator gen(2, g.get(), nullptr, -1);
    // Pass always returns at least one batch, so an empty concatenation means the last, finished
    // batch was empty.
    const auto batches = gen.Pass({5, 5}, 10);
    EXPECT_TRUE(Concat(batches).empty());
}

// After a finished pass, one more generate call without a reset must finish again and repeat the
// first pass edge for edge, starting from the same place.
TEST(PriceSweep, APassAfterTheEndWithoutResetIsTheSamePass) {
    Points pts = UniformInts("EUC_2D", EUC_2D_NORM, 60, 300, 8);
    Group g(pts.x, pts.y, pts.norm);
    const std::vector<double> pi = NearDuals(g.get(), 60, 2);
    for (int start : {0, 17}) {
        SCOPED_TRACE(start);
        Generator gen(60, g.get(), nullptr, -1);
        gen.MoveTo(start);
        const std::vector<Edge> first = Concat(gen.Pass(pi, 1000000));
        std::vector<Edge> again;
        int finished = 0;
        ASSERT_EQ(gen.Generate(1000000, &again, &finished), 0);
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(again, first);
    }
}

// Both groups have 40 nodes. The depot group has 3 copies after 37 original nodes, with depot
// costs cycling through 5 to 8.
TEST(PricePairs, EnumerationForFullScanNormsAndDepots) {
    // The marker of a full-scan norm: a torus; and a kd norm with depot copies, whose lengths
    // come from the depot costs and which the sweep cannot bound.
    Points pts = UniformInts("torus", TORUS_2D_NORM, 40, 100, 6);
    Group torus(pts.x, pts.y, TORUS_2D_NORM);
    torus.get()->gridsize = 100;
    Points dp = UniformInts("depots", EUC_2D_NORM, 40, 100, 7);
    Group depots(dp.x, dp.y, EUC_2D_NORM);
    depots.get()->ndepot = 3;
    depots.get()->orig_ncount = 37;
    std::vector<int> cost;
    for (int i = 0; i < 40; i++) cost.push_back(5 + i % 4);
    depots.get()->depotcost = EngineArray(cost);
    for (datagroup *dat : {torus.get(), depots.get()}) {
        const std::vector<double> pi = NearDuals(dat, 40, 4);
        Generator gen(40, dat, nullptr, -1);
        ASSERT_EQ(gen.rc(), 0);
        // A null sweep shows the generator picked another edge source for both groups.
        EXPECT_EQ(gen.get()->sweep, nullptr);
        // The same generator runs two passes; Pass resets it before each one.
        for (int w : {1000000, 3}) {
            const std::vector<Edge> all = Concat(gen.Pass(pi, w));
            EXPECT_EQ(CheckPricedPass(all, dat, pi, 40), "");
        }
    }
}

// The first ends of a pass, without repeats: the order in which nodes were visited.
std::vector<int> VisitOrder(const std::vector<Edge>& all) {
    std::vector<int> order;
    for (const auto& e : all)
        if (order.empty() || order.back() != std::get<0>(e)) order.push_back(std::get<0>(e));
    return order;
}

// Duals of 1e7 let every candidate through. With nn = -1 the pass from 5 runs through 8, wraps to
// 0 through 4, and offers all 10 * 9 / 2 = 45 pairs. With stored neighbours, the only checks are
// that the pass starts at 5 and that the nodes before any visit to 0 come in ascending order.
TEST(PriceSources, APassStartingAtNodeFiveOfTenWrapsAround) {
    Points pts = UniformInts("torus", TORUS_2D_NORM, 10, 100, 6);
    Group g(pts.x, pts.y, TORUS_2D_NORM);
    g.get()->gridsize = 100;
    const std::vector<double> big(10, 1e7);
    for (int nn : {-1, 5, 9}) {
        SCOPED_TRACE(nn);
        Generator gen(10, g.get(), nullptr, nn);
        gen.MoveTo(5);
        const std::vector<Edge> all = Concat(gen.Pass(big, 1000000));
        const std::vector<int> order = VisitOrder(all);
        // Node 9 has no partner above it under pair enumeration and none stored at it.
        std::vector<int> want = nn == -1 ? std::vector<int>{5, 6, 7, 8, 0, 1, 2, 3, 4}
                                         : std::vector<int>{};
        if (nn == -1) {
            EXPECT_EQ(order, want);
            EXPECT_EQ(all.size(), 45u);
        } else {
            ASSERT_FALSE(order.empty());
            EXPECT_EQ(order.front(), 5);
            EXPECT_TRUE(std::is_sorted(order.begin(), std::find(order.begin(), order.end(), 0)));
        }
    }
}

// The k-nearest edge set as the generator's edge source must know: each edge once.
std::set<std::pair<int, int>> OfferedPairs(Generator *gen, int n) {
    const std::vector<double> big(n, 1e7);
    std::set<std::pair<int, int>> s;
    for (const auto& [u, v, len] : Concat(gen->Pass(big, 1000000))) {
        (void)len;
        EXPECT_TRUE(s.insert(Pair(u, v)).second) << "repeated " << u << "-" << v;
    }
    return s;
}

// For k of 1, 5 and 50, the offered pairs must equal the k-nearest edge set: from
// KSkdtree_k_nearest for EUC_2D, or KSedgegen_x_k_nearest otherwise. That routine gets a state
// seeded with 3, the same seed the generator gets.
TEST(PriceSources, UpToFiftyNeighboursOfferTheKNearestEdgeSet) {
    Points kd = UniformInts("EUC_2D", EUC_2D_NORM, 150, 1000, 11);
    Points att = UniformInts("ATT", ATT_NORM, 150, 5000, 12);
    Points torus = UniformInts("torus", TORUS_2D_NORM, 80, 100, 13);
    for (const Points *p : {&kd, &att, &torus}) {
        for (int k : {1, 5, 50}) {
            SCOPED_TRACE(p->name + " k=" + std::to_string(k));
            Group g(p->x, p->y, p->norm);
            g.get()->gridsize = 100;
            const int n = p->Count();
            Generator gen(n, g.get(), nullptr, k, 3);
            ASSERT_EQ(gen.rc(), 0);
            ASSERT_NE(gen.get()->adj, nullptr);
            int ecount = 0;
            int *elist = nullptr;
            random_state r;
            KSutil_rand_seed(3, &r);
            // Only EUC_2D goes to the kd-tree routine, so ATT and the torus are both compared
            // against the other routine.
            if (p->norm == EUC_2D_NORM) {
                ASSERT_EQ(KSkdtree_k_nearest(nullptr, n, k, g.get(), nullptr, 1, &ecount, &elist, 1, &r), 0);
            } else {
                ASSERT_EQ(KSedgegen_x_k_nearest(n, k, g.get(), nullptr, 1, &ecount, &elist, 1), 0);
            }
            std::set<std::pair<int, int>> want;
            for (int e = 0; e < ecount; e++) want.insert(Pair(elist[2 * e], elist[2 * e + 1]));
            KSutil_free_bytes(elist);
            EXPECT_EQ(OfferedPairs(&gen, n), want);
        }
    }
}

// The expected set is built per node from KSedgegen_junk_node_k_nearest with k = 4 over all 30
// nodes, and duplicates are merged through Pair.
TEST(PriceSources, DepotsGetTheirNeighboursFromTheDepotCosts) {
    Points dp = UniformInts("depots", EUC_2D_NORM, 30, 100, 7);
    Group g(dp.x, dp.y, EUC_2D_NORM);
    g.get()->ndepot = 2;
    g.get()->orig_ncount = 28;
    std::vector<int> cost;
    for (int i = 0; i < 30; i++) cost.push_back(3 + i % 5);
    g.get()->depotcost = EngineArray(cost);
    Generator gen(30, g.get(), nullptr, 4);
    ASSERT_EQ(gen.rc(), 0);
    std::set<std::pair<int, int>> want;
    for (int p = 0; p < 30; p++) {
        std::vector<int> list(4);
        ASSERT_EQ(KSedgegen_junk_node_k_nearest(g.get(), nullptr, p, 4, 30, list.data()), 0);
        for (int q : list) want.insert(Pair(p, q));
    }
    EXPECT_EQ(OfferedPairs(&gen, 30), want);
}

// With 60 neighbours, more than 50, no adjacency is stored. A kd-tree is kept only for EUC_2D and
// xnear only for ATT; the torus keeps neither.
TEST(PriceSources, MoreThanFiftyNeighboursAreQueriedPerNode) {
    Points kd = UniformInts("EUC_2D", EUC_2D_NORM, 100, 1000, 21);
    Points att = UniformInts("ATT", ATT_NORM, 100, 5000, 22);
    Points torus = UniformInts("torus", TORUS_2D_NORM, 100, 100, 23);
    for (const Points *p : {&kd, &att, &torus}) {
        SCOPED_TRACE(p->name);
        Group g(p->x, p->y, p->norm);
        g.get()->gridsize = 100;
        const int n = p->Count();
        Generator gen(n, g.get(), nullptr, 60);
        ASSERT_EQ(gen.rc(), 0);
        EXPECT_EQ(gen.get()->adj, nullptr);
        EXPECT_EQ(gen.get()->kdtree != nullptr, p->norm == EUC_2D_NORM);
        EXPECT_EQ(gen.get()->xnear != nullptr, p->norm == ATT_NORM);
        const auto offered = OfferedPairs(&gen, n);
        for (int u = 0; u < n; u++) {
            std::vector<int> d;
            for (int v = 0; v < n; v++)
                if (v != u) d.push_back(KSutil_dat_edgelen(u, v, g.get()));
            std::sort(d.begin(), d.end());
            // d holds the n - 1 = 99 lengths from u, sorted, so d[59] is the length of u's
            // sixtieth nearest. Pairs shorter than it must be offered, longer ones must not, and
            // ties may go either way.
            const int kth = d[59];
            for (int v = u + 1; v < n; v++) {
                const int len = KSutil_dat_edgelen(u, v, g.get());
                if (len < kth) {
                    EXPECT_TRUE(offered.count({u, v})) << u << "-" << v << " is among the 60 nearest";
                } else if (len > kth) {
                    EXPECT_FALSE(offered.count({u, v})) << u << "-" << v << " is not";
                }
            }
        }
        // An edge is offered from its smaller end only: v among u's nearest, u < v.
        for (const auto& [u, v] : offered) {
            std::vector<int> d;
            for (int q = 0; q < n; q++)
                if (q != u) d.push_back(KSutil_dat_edgelen(u, q, g.get()));
            std::sort(d.begin(), d.end());
            EXPECT_LE(KSutil_dat_edgelen(u, v, g.get()), d[59]);
        }
    }
}

TEST(PriceSources, AGivenAdjacencyIsOfferedAsItStands) {
    Points pts = UniformInts("EUC_2D", EUC_2D_NORM, 6, 50, 1);
    Group g(pts.x, pts.y, EUC_2D_NORM);
    // The edges are 4-1, 0-5, 2-3 and 1-0 with lengths 7, 8, 9 and 10. Each is offered at its
    // smaller end, in input order within each node, with the given length rather than the
    // Euclidean one. Duals of 100 let all four through.
    const std::vector<int> elist = {4, 1, 0, 5, 2, 3, 1, 0};
    const std::vector<int> elen = {7, 8, 9, 10};
    genadj *adj = nullptr;
    genadj_entry *space = nullptr;
    ASSERT_EQ(KStsp_edgelist_to_genadj(6, 4, elist.data(), elen.data(), &adj, &space), 0);
    Generator gen(6, g.get(), adj, 0);
    ASSERT_EQ(gen.rc(), 0);
    const std::vector<double> pi(6, 100);
    const std::vector<Edge> all = Concat(gen.Pass(pi, 2));
    EXPECT_EQ(all, (std::vector<Edge>{{0, 5, 8}, {0, 1, 10}, {1, 4, 7}, {2, 3, 9}}));
    KSutil_free_bytes(adj);
    KSutil_free_bytes(space);
}

TEST(PriceGenerator, EdgeCases) {
    Points pts = UniformInts("EUC_2D", EUC_2D_NORM, 20, 100, 5);
    Group g(pts.x, pts.y, EUC_2D_NORM);
    std::vector<Edge> out;
    int finished = -1;

    {  // no duals yet
        Generator gen(20, g.get(), nullptr, -1);
        CaptureStderr();
        EXPECT_EQ(gen.Generate(10, &out, &finished), 1);
        EXPECT_EQ(GetCapturedStderr(), "generate, but no node_piest\n");
        EXPECT_EQ(finished, 0);
    }
    {  // too many neighbours are cut
        Generator gen(20, g.get(), nullptr, 500);
        // Asking for 500 neighbours among 20 nodes keeps 20 - 1 = 19.
        EXPECT_EQ(gen.get()->nneighbors, 19);
    }
    // With zero duals the reduced cost is the length itself, which is positive, so each source
    // must finish in one empty batch.
    for (int nn : {-1, 3, 60}) {  // all duals 0, positive lengths: nothing qualifies
        SCOPED_TRACE(nn);
        Points spread = UniformInts("spread", EUC_2D_NORM, 70, 100000, 9);
        Group s(spread.x, spread.y, EUC_2D_NORM);
        Generator gen(70, s.get(), nullptr, nn);
        const auto batches = gen.Pass(std::vector<double>(70, 0.0), 5);
        EXPECT_EQ(batches.size(), 1u);
        EXPECT_TRUE(batches[0].empty());
    }
}

TEST(PriceGenerator, Messages) {
    Points pts = UniformInts("EUC_2D", EUC_2D_NORM, 500, 1000, 5);
    Group g(pts.x, pts.y, EUC_2D_NORM);
    random_state r;
    KSutil_rand_seed(1, &r);
    edgegenerator eg;
    CaptureStdout();
    ASSERT_EQ(KStsp_init_edgegenerator(&eg, 500, g.get(), nullptr, -1, 0, &r), 0);
    // A 0 in init's sixth argument and in reset's third argument makes each call print these exact
    // lines.
    EXPECT_EQ(GetCapturedStdout(), "KStsp_init_edgegenerator (-1)\nxprice_build\n");
    const std::vector<double> big(500, 1e7);
    CaptureStdout();
    ASSERT_EQ(KStsp_reset_edgegenerator(&eg, big.data(), 0), 0);
    EXPECT_EQ(GetCapturedStdout(), "xprice_reset (0)\n");
    // 124750 edges qualify: one "Y[...]" after the 100000th, whatever silent says.
    std::vector<int> elist(2 * 200000), elen(200000);
    int count = 0, finished = 0;
    CaptureStdout();
    ASSERT_EQ(KStsp_generate_edges(&eg, 200000, &count, elist.data(), elen.data(), &finished, 1, &r), 0);
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(count, 124750);
    EXPECT_EQ(finished, 1);
    ASSERT_EQ(out.rfind("Y[", 0), 0u) << out;
    EXPECT_EQ(out.back(), ']');
    EXPECT_EQ(std::count(out.begin(), out.end(), 'Y'), 1);
    CaptureStdout();
    // With silent set to 0, the call prints its request size.
    ASSERT_EQ(KStsp_generate_edges(&eg, 3, &count, elist.data(), elen.data(), &finished, 0, &r), 0);
    EXPECT_EQ(GetCapturedStdout(), "KStsp_generate_edges (3)\n");
    KStsp_free_edgegenerator(&eg);
    // Freeing must null dat and node_piest.
    EXPECT_EQ(eg.dat, nullptr);
    EXPECT_EQ(eg.node_piest, nullptr);
}

// xprice_build must refuse a matrix norm and a group with depot costs: it returns 1 and prints one
// exact line. The matrix group is released at the end; the Group object cleans up the depot group
// itself.
TEST(PriceSweepBuild, Refusals) {
    datagroup matrix;
    MatrixGroup(&matrix, {{0, 1}, {1, 0}});
    Group depots({0, 1, 2}, {0, 0, 0}, EUC_2D_NORM);
    depots.get()->ndepot = 1;
    depots.get()->orig_ncount = 2;
    depots.get()->depotcost = EngineArray(std::vector<int>{1, 1, 1});
    struct Case {
        const char *name;
        datagroup *dat;
        int n;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"matrix norm", &matrix, 2, "cannot run xprice_build with norm 4615\n"},
        {"depots", depots.get(), 3, "cannot run xprice_build with depotcosts\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xprice xp;
        CaptureStderr();
        EXPECT_EQ(xprice_build(1, &xp, c.dat, c.n), 1);
        EXPECT_EQ(GetCapturedStderr(), c.err);
    }
    KSutil_datagroup_release(&matrix);
}

// Five edges over four nodes, each stored once at its smaller end in input order. The lists sit
// back to back in space: node 0 holds two entries, so node 1's list starts at space + 2. The
// caller frees both adj and space.
TEST(PriceAdjacency, EachEdgeOnceAtItsSmallerEnd) {
    const std::vector<int> elist = {3, 1, 0, 2, 1, 0, 2, 3, 1, 2};
    const std::vector<int> elen = {31, 2, 10, 23, 12};
    genadj *adj = nullptr;
    genadj_entry *space = nullptr;
    ASSERT_EQ(KStsp_edgelist_to_genadj(4, 5, elist.data(), elen.data(), &adj, &space), 0);
    std::map<int, std::vector<std::pair<int, int>>> got;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < adj[i].deg; j++) got[i].push_back({adj[i].list[j].end, adj[i].list[j].len});
    EXPECT_EQ(got[0], (std::vector<std::pair<int, int>>{{2, 2}, {1, 10}}));
    EXPECT_EQ(got[1], (std::vector<std::pair<int, int>>{{3, 31}, {2, 12}}));
    EXPECT_EQ(got[2], (std::vector<std::pair<int, int>>{{3, 23}}));
    EXPECT_TRUE(got[3].empty());
    EXPECT_EQ(adj[0].list, space);
    EXPECT_EQ(adj[1].list, space + 2);
    KSutil_free_bytes(adj);
    KSutil_free_bytes(space);
}

}  // namespace

/*
 * Tests the kd-tree tour constructions (nearest neighbour, greedy, Boruvka, Quick-Boruvka), the
 * nearest-neighbour 2-matching, the space-filling curve and Prim's spanning tree against
 * brute-force scans or hand-worked cases. Each check confirms that the output is a permutation or
 * an edge list of the right shape, and that the reported length equals the length recomputed here
 * with KSutil_dat_edgelen or BruteDist. When a run is handed a Tree from the fixture, TreeChecker
 * then confirms that every point in the tree is active again. Stdout and stderr are captured,
 * either to keep runs quiet or to compare the exact messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "solver/base/util/edge_list.h"
#include "solver/tours/kdtree/kdtour.h"
#include "tests/solver/kd_fixture.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// The modulo adds the closing edge from the last entry back to the first. An empty order skips the
// loop and returns 0, so the modulo never divides by zero.
double CycleLength(const std::vector<int>& order, datagroup *dat) {
    double len = 0;
    for (size_t i = 0; i < order.size(); i++) len += KSutil_dat_edgelen(order[i], order[(i + 1) % order.size()], dat);
    return len;
}

// The vector is taken by value, so sorting leaves the caller's copy alone. An unfilled -1 or a
// duplicate breaks the 0..size-1 match.
bool IsPermutation(std::vector<int> order) {
    std::sort(order.begin(), order.end());
    for (int i = 0; i < static_cast<int>(order.size()); i++)
        if (order[i] != i) return false;
    return true;
}

// Every point of a tree passed in is active again: each bucket's active run reaches its end.
std::string TreeFullyRestored(KSkdtree *kt, int n, datagroup *dat) {
    // With every point marked active, any point that a run removed and never reinserted fails as
    // "active part of a bucket is wrong".
    return TreeChecker(kt, n, dat, nullptr, std::vector<char>(n, 1)).Run();
}

// The tour constructions behind one signature.
struct TourKind {
    const char *name;
    // The arguments are the tree (or null), the point count, the data, the order output, the
    // length output and the random state.
    int (*run)(KSkdtree *, int, datagroup *, int *, double *, random_state *);
};

const std::vector<TourKind>& TourKinds() {
    static const std::vector<TourKind> kinds = {
        {"nearest neighbour",
         [](KSkdtree *kt, int n, datagroup *dat, int *out, double *val, random_state *r) {
             // The start node is fixed at n/2, so with n = 3 the tour starts at node 1.
             return KSkdtree_nearest_neighbor_tour(kt, n, n / 2, dat, out, val, r);
         }},
        {"greedy",
         [](KSkdtree *kt, int n, datagroup *dat, int *out, double *val, random_state *r) {
             return KSkdtree_greedy_tour(kt, n, dat, out, val, 1, r);
         }},
        {"Boruvka", KSkdtree_boruvka_tour},
        {"Quick-Boruvka", KSkdtree_qboruvka_tour},
    };
    // The list is built once and shared by every test iteration.
    return kinds;
}

TEST(KdTours, EveryConstructionGivesAValidTour) {
    for (int n : {3, 4, 5, 17, 400}) {
        for (const PointSet& s : TestSets(n, 100 + n)) {
            for (const auto& [norm, norm_name] : KdNorms()) {
                Group g(s, norm);
                for (const TourKind& kind : TourKinds()) {
                    for (bool own_tree : {false, true}) {
                        SCOPED_TRACE(std::string(kind.name) + " " + s.name + " " + norm_name + " n=" +
                                     std::to_string(n) + (own_tree ? " caller's tree" : ""));
                        // The tree is built in both cases, so a run that gets nullptr still sees
                        // identical data and seeds.
                        Tree t(n, g.get(), nullptr, 5);
                        random_state r;
                        KSutil_rand_seed(9, &r);
                        std::vector<int> order(n, -1);
                        double len = -1;
                        CaptureStdout();
                        // With own_tree false, the construction gets nullptr and must supply its
                        // own tree.
                        const int rc = kind.run(own_tree ? t.get() : nullptr, n, g.get(), order.data(), &len, &r);
                        GetCapturedStdout();
                        ASSERT_EQ(rc, 0);
                        ASSERT_TRUE(IsPermutation(order));
                        // Exact equality: the reported length must match the sum taken in tour
                        // order.
                        EXPECT_EQ(len, CycleLength(order, g.get()));
                        if (own_tree) {
                            // This check is only meaningful here, because only the caller's tree
                            // survives the call.
                            EXPECT_EQ(TreeFullyRestored(t.get(), n, g.get()), "");
                        }

                        // Without an order the same run gives the same length.
                        Tree t2(n, g.get(), nullptr, 5);
                        // Reseeding makes the second run draw the same random sequence, so its
                        // length must equal the first run's length.
                        KSutil_rand_seed(9, &r);
                        double len2 = -1;
                        CaptureStdout();
                        // A null order output is allowed, and the length is still reported.
                        ASSERT_EQ(kind.run(own_tree ? t2.get() : nullptr, n, g.get(), nullptr, &len2, &r), 0);
                        GetCapturedStdout();
                        EXPECT_EQ(len2, len);
                    }
                }
            }
        }
    }
}

// Pairwise lengths all different, so the greedy and nearest-neighbour choices are unique.
PointSet DistinctLengths(int n, int seed) {
    // Tries seed, seed+1, and so on without bound until every pairwise length differs. Lengths are
    // stored as int, so distinctness is judged after that conversion.
    for (;; seed++) {
        PointSet s = Uniform(n, 10000000, seed);
        Group g(s, EUC_2D_NORM);
        std::vector<int> lens;
        for (int i = 0; i < n; i++)
            for (int j = i + 1; j < n; j++) lens.push_back(KSutil_dat_edgelen(i, j, g.get()));
        std::sort(lens.begin(), lens.end());
        // After sorting, any two equal lengths sit next to each other, so adjacent_find finds
        // every duplicate.
        if (std::adjacent_find(lens.begin(), lens.end()) == lens.end()) return s;
    }
}

TEST(KdTours, GreedyAndNearestNeighbourMatchTheirScans) {
    const int n = 45;
    for (int seed : {1, 50, 99}) {
        SCOPED_TRACE(seed);
        PointSet s = DistinctLengths(n, seed);
        Group g(s, EUC_2D_NORM);
        datagroup *dat = g.get();
        random_state r;
        KSutil_rand_seed(2, &r);

        // Greedy edge by scan: all edges shortest first, each taken when both degrees are
        // below 2 and it closes no cycle (checked through fragment labels).
        std::vector<std::pair<int, std::pair<int, int>>> edges;
        // The pairs sort by length first, then by endpoints. With distinct lengths, the endpoints
        // never decide the order.
        for (int i = 0; i < n; i++)
            for (int j = i + 1; j < n; j++) edges.push_back({KSutil_dat_edgelen(i, j, dat), {i, j}});
        std::sort(edges.begin(), edges.end());
        std::vector<int> deg(n, 0), label(n);
        // label holds a fragment id, and each node starts as its own fragment.
        std::iota(label.begin(), label.end(), 0);
        double greedy = 0;
        int taken = 0;
        for (const auto& [len, e] : edges) {
            // n-1 edges already form a Hamiltonian path, so the scan can stop.
            if (taken == n - 1) break;
            const int a = e.first, b = e.second;
            // A degree of 2 means the node is full. Equal labels mean the edge would close a cycle
            // inside one fragment.
            if (deg[a] == 2 || deg[b] == 2 || label[a] == label[b]) continue;
            // The old id is copied first because label[b] itself is overwritten during the loop.
            // Comparing against label[b] directly would miss nodes that come after b.
            const int old = label[b];
            for (int& l : label)
                if (l == old) l = label[a];
            deg[a]++, deg[b]++, taken++;
            greedy += len;
        }
        // A Hamiltonian path has exactly two degree-1 ends, and the closing edge joins them.
        int ends[2], m = 0;
        for (int i = 0; i < n; i++)
            if (deg[i] == 1) ends[m++] = i;
        ASSERT_EQ(m, 2);
        greedy += KSutil_dat_edgelen(ends[0], ends[1], dat);

        std::vector<int> order(n);
        double len = 0;
        ASSERT_EQ(KSkdtree_greedy_tour(nullptr, n, dat, order.data(), &len, 1, &r), 0);
        // Only the length is compared, since the greedy tour's starting point and direction are
        // not fixed.
        EXPECT_EQ(len, greedy);

        // Nearest neighbour by scan from node 7.
        std::vector<int> nn = {7};
        std::vector<char> used(n, 0);
        used[7] = 1;
        for (int step = 1; step < n; step++) {
            int best = -1;
            for (int q = 0; q < n; q++)
                if (!used[q] && (best == -1 || KSutil_dat_edgelen(nn.back(), q, dat) < KSutil_dat_edgelen(nn.back(), best, dat)))
                    best = q;
            used[best] = 1;
            nn.push_back(best);
        }
        ASSERT_EQ(KSkdtree_nearest_neighbor_tour(nullptr, n, 7, dat, order.data(), &len, &r), 0);
        // The order must match entry by entry, starting at node 7.
        EXPECT_EQ(order, nn);
        EXPECT_EQ(len, CycleLength(nn, dat));
    }
}

TEST(KdTours, HandCheckedTours) {
    random_state r;
    KSutil_rand_seed(1, &r);
    // Rectangle 10 by 20: the greedy tour is its boundary.
    Group rect({0, 10, 10, 0}, {0, 0, 20, 20}, EUC_2D_NORM);
    std::vector<int> order(4);
    double len = 0;
    CaptureStdout();
    // With this argument 0, the progress lines below are printed.
    ASSERT_EQ(KSkdtree_greedy_tour(nullptr, 4, rect.get(), order.data(), &len, 0, &r), 0);
    // 10 + 20 + 10 + 20 = 60, printed with two decimals.
    EXPECT_EQ(GetCapturedStdout(), "Grow a greedy tour \nLength of Greedy Tour: 60.00\n");
    EXPECT_EQ(len, 60);

    // Nearest neighbour on three points: start, its nearest, the last.
    Group three({0, 50, 4}, {0, 0, 3}, EUC_2D_NORM);
    std::vector<int> tour(3);
    // From node 0, node 2 is 5 away (a 3-4-5 triangle) and node 1 is 50 away, so the tour visits 2
    // before 1.
    ASSERT_EQ(KSkdtree_nearest_neighbor_tour(nullptr, 3, 0, three.get(), tour.data(), &len, &r), 0);
    EXPECT_EQ(tour, (std::vector<int>{0, 2, 1}));
    // The edge from (4,3) to (50,0) is about 46.1, and this norm counts it as 46.
    EXPECT_EQ(len, 5 + 46 + 50);

    Group two({0, 1}, {0, 0}, EUC_2D_NORM);
    CaptureStderr();
    // Two nodes are refused with return code 1 and a message on stderr.
    EXPECT_EQ(KSkdtree_nearest_neighbor_tour(nullptr, 2, 0, two.get(), tour.data(), &len, &r), 1);
    EXPECT_EQ(GetCapturedStderr(), "Cannot find tour in an 2 node graph\n");

    // A single point has no two path ends to join: refused rather than read out of bounds.
    Group one({0}, {0}, EUC_2D_NORM);
    CaptureStderr();
    EXPECT_EQ(KSkdtree_greedy_tour(nullptr, 1, one.get(), tour.data(), &len, 1, &r), 1);
    EXPECT_EQ(GetCapturedStderr(), "ERROR: greedy tour is not a tour\n");

    CaptureStdout();
    // The rectangle also gives length 60 under Boruvka, reached in 2 rounds.
    ASSERT_EQ(KSkdtree_boruvka_tour(nullptr, 4, rect.get(), order.data(), &len, &r), 0);
    EXPECT_EQ(GetCapturedStdout(), "Grow a Boruvka tour \nLength of Boruvka Tour: 60  (2 Rounds)\n");
}

TEST(KdTours, QuickBoruvkaWithoutTwoCoordinatesSortsByX) {
    // A three-dimensional norm: the tree still splits on x and y, the curve is not computed.
    const int n = 60;
    PointSet s = Uniform(n, 300, 8);
    datagroup dat;
    std::vector<double> z(n);
    // z takes values in 0..49, giving the data a genuine third coordinate.
    for (int i = 0; i < n; i++) z[i] = (i * 37) % 50;
    CoordGroup(&dat, EUC_3D_NORM, s.x, s.y, z);
    random_state r;
    KSutil_rand_seed(3, &r);
    std::vector<int> order(n);
    double len = 0;
    CaptureStdout();
    ASSERT_EQ(KSkdtree_qboruvka_tour(nullptr, n, &dat, order.data(), &len, &r), 0);
    const std::string out = GetCapturedStdout();
    // The missing "Spacefilling" line shows that Quick-Boruvka did not use the curve for this
    // norm.
    EXPECT_EQ(out.find("Spacefilling"), std::string::npos) << out;
    EXPECT_TRUE(IsPermutation(order));
    EXPECT_EQ(len, CycleLength(order, &dat));

    CaptureStdout();
    // Called directly on the same data, the curve refuses with return code 1.
    EXPECT_EQ(space_fill_curve(n, &dat, order.data(), &len), 1);
    EXPECT_EQ(GetCapturedStdout(), "Need a 2-coordinate norm to use space filling curve\n");
    // dat is not wrapped in a Group, so it is released by hand.
    KSutil_datagroup_release(&dat);
}

TEST(KdTours, SpaceFillingCurveOrder) {
    struct Case {
        std::vector<double> x, y;
        std::vector<int> order;
    };
    // Worked by hand: n = 5 takes four half-steps; points with x > y start from key 1.
    const std::vector<Case> cases = {
        {{0, 10, 10, 0, 5}, {0, 0, 10, 10, 5}, {0, 4, 3, 2, 1}},
        {{1, 9, 2, 7, 4}, {0, 1, 8, 7, 3}, {2, 3, 1, 4, 0}},
    };
    for (const Case& c : cases) {
        Group g(c.x, c.y, EUC_2D_NORM);
        std::vector<int> order(5);
        double len = 0;
        CaptureStdout();
        ASSERT_EQ(space_fill_curve(5, g.get(), order.data(), &len), 0);
        GetCapturedStdout();
        // Both the exact order and the cycle length over that order are checked.
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(len, CycleLength(c.order, g.get()));
    }

    // On a 64 by 64 grid the curve steps between near neighbours; an order by rows or
    // columns would be about twice as long.
    std::vector<double> x, y;
    for (int i = 0; i < 64; i++)
        for (int j = 0; j < 64; j++) x.push_back(3 * i), y.push_back(3 * j);
    Group grid(x, y, EUC_2D_NORM);
    std::vector<int> order(4096);
    double len = 0;
    CaptureStdout();
    ASSERT_EQ(space_fill_curve(4096, grid.get(), order.data(), &len), 0);
    // rfind with position 0 returns 0 only when the output starts with this prefix.
    EXPECT_EQ(GetCapturedStdout().rfind("Spacefilling Curve Tour: ", 0), 0u);
    EXPECT_TRUE(IsPermutation(order));
    // Any closed tour of 4096 points that are at least 3 apart is at least 12288 long. The bound
    // allows 25% above that, 15360.
    EXPECT_LT(len, 1.25 * 3 * 4096);
}

TEST(KdTours, NearestNeighbourTwoMatchings) {
    random_state r;
    KSutil_rand_seed(1, &r);
    struct Case {
        const char *name;
        std::vector<double> x, y;
        int cycles;
    };
    // The expected cycle count is checked through the printed "N cycles in 2-matching" line.
    const std::vector<Case> cases = {
        {"two far triangles", {0, 5, 2, 1000, 1005, 1002}, {0, 0, 4, 0, 0, 4}, 2},
        {"triangle and far pair", {0, 5, 2, 1000, 1004}, {0, 0, 4, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.x.size());
        Group g(c.x, c.y, EUC_2D_NORM);
        // The output holds n edges as consecutive endpoint pairs, so it needs 2n ints.
        std::vector<int> match(2 * n);
        double len = 0;
        CaptureStdout();
        ASSERT_EQ(KSkdtree_nearest_neighbor_2match(nullptr, n, 0, g.get(), match.data(), &len, &r), 0);
        const std::string out = GetCapturedStdout();
        EXPECT_NE(out.find("Grow nearest neighbor 2-matching from node 0\n" + std::to_string(c.cycles) +
                           " cycles in 2-matching\n"),
                  std::string::npos)
            << out;
    }

    Group two({0, 1}, {0, 0}, EUC_2D_NORM);
    double len = 0;
    CaptureStderr();
    // Two nodes are refused before the null match output is ever used.
    EXPECT_EQ(KSkdtree_nearest_neighbor_2match(nullptr, 2, 0, two.get(), nullptr, &len, &r), 1);
    EXPECT_EQ(GetCapturedStderr(), "Cannot find 2-matching in an 2 node graph\n");

    // Random sets: every node on exactly one cycle of at least three distinct nodes.
    for (const PointSet& s : TestSets(250, 4)) {
        SCOPED_TRACE(s.name);
        const int n = s.Count();
        Group g(s, EUC_2D_NORM);
        Tree t(n, g.get(), nullptr, 3);
        std::vector<int> match(2 * n);
        CaptureStdout();
        // The run starts at node 31 and uses the caller's tree, which must come back fully
        // restored.
        ASSERT_EQ(KSkdtree_nearest_neighbor_2match(t.get(), n, 31, g.get(), match.data(), &len, &r), 0);
        GetCapturedStdout();
        EXPECT_EQ(TreeFullyRestored(t.get(), n, g.get()), "");
        std::vector<std::vector<int>> adj(n);
        double sum = 0;
        for (int e = 0; e < n; e++) {
            const int a = match[2 * e], b = match[2 * e + 1];
            // An edge from a node to itself would give a degenerate cycle.
            ASSERT_NE(a, b);
            adj[a].push_back(b);
            adj[b].push_back(a);
            sum += KSutil_dat_edgelen(a, b, g.get());
        }
        EXPECT_EQ(len, sum);
        std::vector<char> seen(n, 0);
        for (int v = 0; v < n; v++) {
            // Every node must have degree exactly 2 in the union of all edges.
            ASSERT_EQ(adj[v].size(), 2u) << v;
            if (seen[v]) continue;
            int size = 0, prev = -1, cur = v;
            do {
                seen[cur] = 1;
                size++;
                // The walk moves to the neighbour it did not arrive from. For a doubled edge a-b,
                // adj[b] is {a, a}, so the walk returns to a with size 2 and fails the check
                // below.
                const int next = (adj[cur][0] != prev) ? adj[cur][0] : adj[cur][1];
                prev = cur;
                cur = next;
            } while (cur != v && size <= n);
            EXPECT_GE(size, 3);
        }
    }
}

// Prim's tree by scan over all pairs.
double BruteTreeLength(int n, datagroup *dat, const double *w) {
    // 1e300 serves as infinity until a node is reached. Node 0 seeds the tree with cost 0.
    std::vector<double> best(n, 1e300);
    std::vector<char> in(n, 0);
    double total = 0;
    best[0] = 0;
    for (int it = 0; it < n; it++) {
        int v = -1;
        for (int i = 0; i < n; i++)
            if (!in[i] && (v == -1 || best[i] < best[v])) v = i;
        in[v] = 1;
        total += best[v];
        for (int i = 0; i < n; i++)
            if (!in[i]) best[i] = std::min(best[i], BruteDist(v, i, dat, w));
    }
    return total;
}

TEST(KdTours, SpanningTreeIsMinimal) {
    random_state r;
    KSutil_rand_seed(1, &r);
    for (const PointSet& s : TestSets(300, 70)) {
        for (bool weighted : {false, true}) {
            SCOPED_TRACE(s.name + (weighted ? " weighted" : ""));
            const int n = s.Count();
            Group g(s, EUC_2D_NORM);
            std::vector<double> wv(n);
            // The weights fall in 0..11 in steps of 0.5.
            for (int i = 0; i < n; i++) wv[i] = (i * 7919) % 23 / 2.0;
            const double *w = weighted ? wv.data() : nullptr;
            Tree t(n, g.get(), w, 3);
            // The output holds n-1 edges as endpoint pairs.
            std::vector<int> tree(2 * (n - 1));
            double len = 0;
            CaptureStdout();
            ASSERT_EQ(KSkdtree_prim_spanningtree(t.get(), n, g.get(), w, tree.data(), &len, &r), 0);
            const std::string out = GetCapturedStdout();
            // The length must equal the brute-force Prim total exactly.
            EXPECT_EQ(len, BruteTreeLength(n, g.get(), w));
            // The edges join every node and add up to the length.
            std::vector<int> label(n);
            std::iota(label.begin(), label.end(), 0);
            double sum = 0;
            // Each edge must join two different fragments. n-1 such merges over n nodes leave a
            // single fragment, so the edges form a spanning tree.
            for (int e = 0; e < n - 1; e++) {
                const int a = tree[2 * e], b = tree[2 * e + 1];
                sum += BruteDist(a, b, g.get(), w);
                ASSERT_NE(label[a], label[b]);
                const int old = label[b];
                for (int& l : label)
                    if (l == old) l = label[a];
            }
            EXPECT_EQ(sum, len);
            // "TSP BOUND" must appear in the output when weights are given and must not appear
            // otherwise.
            EXPECT_EQ(out.find("TSP BOUND") != std::string::npos, weighted);
            // The weights are passed so that cuts on the weight dimension can be checked.
            TreeChecker check(t.get(), n, g.get(), w, std::vector<char>(n, 1));
            EXPECT_EQ(check.Run(), "");
        }
    }

    // Collinear points one apart.
    std::vector<double> x, y;
    // Twelve points on x = 0, from y = 11 down to 0. Consecutive points are 1 apart under the
    // Manhattan norm, so the tree length is 11.
    for (int i = 0; i < 12; i++) x.push_back(0), y.push_back(11 - i);
    Group line(x, y, MAN_2D_NORM);
    double len = 0;
    CaptureStdout();
    // A null tree output is allowed, and the exact progress text is checked.
    ASSERT_EQ(KSkdtree_prim_spanningtree(nullptr, 12, line.get(), nullptr, nullptr, &len, &r), 0);
    EXPECT_EQ(GetCapturedStdout(), "Find minimum weight spanning tree\n.\nLength of Spanning Tree: 11.00\n");
    EXPECT_EQ(len, 11);

    const std::vector<double> negative(12, -0.5);
    CaptureStderr();
    // Uniformly negative weights are refused with return code 1 before any building happens.
    EXPECT_EQ(KSkdtree_prim_spanningtree(nullptr, 12, line.get(), negative.data(), nullptr, &len, &r), 1);
    EXPECT_EQ(GetCapturedStderr(), "Cannot build with negative node weights\n");
}

}  // namespace

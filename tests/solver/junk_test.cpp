/*
 * Tests the full-scan tour code: k-nearest lists, the nearest unmarked node, and
 * nearest-neighbour, greedy and Quick-Boruvka tours, mostly on small integer matrices wrapped by
 * MatrixData. StableScanNearest is the twin for the nearest lists and pins down how ties break: by
 * scan order, downwards from p first, then upwards. The tour tests check that every construction
 * returns a permutation whose cycle length matches the reported value, and that a candidate edge
 * closing a cycle early is skipped. They also check the printed messages, the refusal of one- and
 * two-node inputs, and the progress output on a large input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "solver/tours/junk/junk.h"
#include "tests/solver/kd_fixture.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// The twin of the full-scan k nearest: the scan order stably sorted by distance, the first k
// of it, farthest first.
std::vector<int> StableScanNearest(datagroup *dat, const double *w, int p, int k, int n) {
    // The scan order is p − 1 down to 0, then p + 1 up to n − 1.
    std::vector<int> order;
    for (int q = p - 1; q >= 0; q--) order.push_back(q);
    for (int q = p + 1; q < n; q++) order.push_back(q);
    auto dist = [&](int q) {
        double d = KSutil_dat_edgelen(p, q, dat);
        // A weighted distance is truncated toward zero.
        return w == nullptr ? d : std::trunc(d + w[p] + w[q]);
    };
    // The stable sort keeps scan order among equal distances.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return dist(a) < dist(b); });
    if (static_cast<int>(order.size()) > k) order.resize(k);
    // For example, p = 0 on the matrix {0,4,9},{4,0,2},{9,2,0} with k = 5 gives the order [1, 2],
    // reversed to [2, 1] and padded to [2, 1, −1, −1, −1].
    std::reverse(order.begin(), order.end());
    while (static_cast<int>(order.size()) < k) order.push_back(-1);
    return order;
}

// A symmetric matrix with many equal lengths, so that ties decide the answers.
std::vector<std::vector<int>> TieMatrix(int n, int seed, int range) {
    random_state r;
    KSutil_rand_seed(seed, &r);
    std::vector<std::vector<int>> m(n, std::vector<int>(n, 0));
    for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++) m[i][j] = m[j][i] = 1 + Draw(&r, range);
    return m;
}

// Releases the datagroup when it goes out of scope; copying is deleted so the data is released
// only once.
class MatrixData {
public:
    explicit MatrixData(const std::vector<std::vector<int>>& m) { MatrixGroup(&dat_, m); }
    ~MatrixData() { KSutil_datagroup_release(&dat_); }
    MatrixData(const MatrixData&) = delete;
    MatrixData& operator=(const MatrixData&) = delete;
    datagroup *get() { return &dat_; }

private:
    datagroup dat_;
};

TEST(JunkNearest, EqualsTheStableSortOfTheScanOrder) {
    struct Case {
        const char *name;
        int n, k, range;
        bool weights;
    };
    const std::vector<Case> cases = {
        {"many ties", 30, 5, 4, false},    {"distinct-ish", 40, 7, 1000, false}, {"k = n - 1", 9, 8, 3, false},
        {"k = 1", 25, 1, 2, false},        {"weights with ties", 30, 6, 5, true}, {"weights", 50, 10, 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatrixData m(TieMatrix(c.n, 7 + c.n, c.range));
        std::vector<double> w;
        random_state r;
        KSutil_rand_seed(3, &r);
        // The weights are drawn even for cases that do not use them, which keeps the random
        // sequence the same for every case.
        for (int i = 0; i < c.n; i++) w.push_back(Draw(&r, 10) / 4.0);
        const double *wp = c.weights ? w.data() : nullptr;
        for (int p = 0; p < c.n; p++) {
            // Prefilled with −7 so that any slot the call leaves unwritten shows up as a mismatch.
            std::vector<int> list(c.k, -7);
            ASSERT_EQ(KSedgegen_junk_node_k_nearest(m.get(), wp, p, c.k, c.n, list.data()), 0);
            EXPECT_EQ(list, StableScanNearest(m.get(), wp, p, c.k, c.n)) << "p=" << p;
        }
    }
}

TEST(JunkNearest, FewerNodesThanAskedArePaddedWithAWarning) {
    MatrixData m({{0, 4, 9}, {4, 0, 2}, {9, 2, 0}});
    std::vector<int> list(5, -7);
    CaptureStderr();
    // Asking for 5 neighbours among 3 nodes returns 1, prints a warning and pads the list with −1.
    EXPECT_EQ(KSedgegen_junk_node_k_nearest(m.get(), nullptr, 0, 5, 3, list.data()), 1);
    EXPECT_EQ(GetCapturedStderr(), "WARNING: There do not exist 5 neighbors\n");
    EXPECT_EQ(list, (std::vector<int>{2, 1, -1, -1, -1}));
}

TEST(JunkNearest, WeightedDistanceIsTruncated) {
    // From node 1, node 0 offers 3 + 0.4 + 0.4 = 3.8 and node 2 offers 3 + 0.4 + 0 = 3.4: both
    // truncate to 3, so node 0, scanned first, wins the tie; untruncated, node 2 would.
    MatrixData m({{0, 3, 3}, {3, 0, 3}, {3, 3, 0}});
    const std::vector<double> w = {0.4, 0.4, 0.0};
    std::vector<int> list(1, -7);
    ASSERT_EQ(KSedgegen_junk_node_k_nearest(m.get(), w.data(), 1, 1, 3, list.data()), 0);
    EXPECT_EQ(list[0], 0);
}

TEST(JunkNearest, NearestUnmarked) {
    MatrixData m({{0, 5, 2, 2, 9}, {5, 0, 7, 1, 3}, {2, 7, 0, 6, 4}, {2, 1, 6, 0, 8}, {9, 3, 4, 8, 0}});
    struct Case {
        const char *name;
        int p;
        std::vector<char> marks;
        std::vector<double> w;
        int want;
    };
    // From node 1 the row is 5, 0, 7, 1, 3, so node 3 is nearest, and node 4 once 3 is marked.
    // From node 0, nodes 2 and 3 are both at 2 and 2 is scanned first. With weights, 2.5 against
    // 2.2 favours node 3, which holds only without truncation. When all others are marked, the
    // result is 0.
    const std::vector<Case> cases = {
        {"nearest", 1, {0, 0, 0, 0, 0}, {}, 3},
        {"marked one is passed over", 1, {0, 0, 0, 1, 0}, {}, 4},
        {"tie goes to the first scanned (downwards first)", 0, {0, 0, 0, 0, 0}, {}, 2},
        {"weights are not truncated", 0, {0, 0, 0, 0, 0}, {0, 0, 0.5, 0.2, 0}, 3},
        {"all others marked gives node 0", 4, {1, 1, 1, 1, 0}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(junk_nearest_unmarked(m.get(), c.w.empty() ? nullptr : c.w.data(), 5, c.p, c.marks.data()), c.want);
    }
}

// A valid order is a permutation of 0 to n − 1.
bool IsTour(std::vector<int> order) {
    std::sort(order.begin(), order.end());
    for (int i = 0; i < static_cast<int>(order.size()); i++)
        if (order[i] != i) return false;
    return true;
}

// Includes the closing edge from the last node back to the first.
double CycleLength(const std::vector<int>& order, datagroup *dat) {
    double len = 0;
    for (size_t i = 0; i < order.size(); i++) len += KSutil_dat_edgelen(order[i], order[(i + 1) % order.size()], dat);
    return len;
}

// The candidate edges of the k-nearest lists (a pair may come twice, as from two lists).
std::vector<int> NearestCandidates(datagroup *dat, int n, int k) {
    std::vector<int> elist;
    for (int p = 0; p < n; p++) {
        std::vector<int> list(k);
        KSedgegen_junk_node_k_nearest(dat, nullptr, p, k, n, list.data());
        for (int q : list) {
            elist.push_back(p);
            elist.push_back(q);
        }
    }
    return elist;
}

TEST(JunkTours, AreCyclesOfTheirReportedLength) {
    struct Kind {
        const char *name;
        std::function<int(int, datagroup *, int *, double *, const std::vector<int>&)> run;
    };
    const std::vector<Kind> kinds = {
        {"nearest neighbour",
         [](int n, datagroup *dat, int *out, double *val, const std::vector<int>&) {
             // The nearest-neighbour tour starts at node n / 2.
             return KSedgegen_junk_nearest_neighbor_tour(n, n / 2, dat, out, val, 1);
         }},
        {"greedy",
         [](int n, datagroup *dat, int *out, double *val, const std::vector<int>& c) {
             // The candidate count is the number of pairs, half the list length.
             return KSedgegen_junk_greedy_tour(n, dat, out, val, static_cast<int>(c.size() / 2), c.data(), 1);
         }},
        {"Quick-Boruvka",
         [](int n, datagroup *dat, int *out, double *val, const std::vector<int>& c) {
             return KSedgegen_junk_qboruvka_tour(n, dat, out, val, static_cast<int>(c.size() / 2), c.data(), 1);
         }},
    };
    for (int n : {3, 4, 7, 60}) {
        for (int k : {0, 2, 5}) {
            MatrixData m(TieMatrix(n, 100 + n, 20));
            // With k = 0 no candidates are given, so each construction must build a tour without
            // any.
            const std::vector<int> cand = k == 0 ? std::vector<int>{} : NearestCandidates(m.get(), n, std::min(k, n - 1));
            for (const Kind& kind : kinds) {
                SCOPED_TRACE(std::string(kind.name) + " n=" + std::to_string(n) + " k=" + std::to_string(k));
                std::vector<int> order(n, -1);
                double len = -1;
                CaptureStdout();
                ASSERT_EQ(kind.run(n, m.get(), order.data(), &len, cand), 0);
                GetCapturedStdout();
                ASSERT_TRUE(IsTour(order));
                // Integer lengths add up exactly, so the doubles can be compared for equality.
                EXPECT_EQ(len, CycleLength(order, m.get()));
            }
        }
    }
}

TEST(JunkTours, GreedyWithoutCandidatesIsTheNearestNeighbourPathFromNodeZero) {
    MatrixData m(TieMatrix(12, 5, 30));
    std::vector<int> greedy(12), nn(12);
    double glen = 0, nlen = 0;
    ASSERT_EQ(KSedgegen_junk_greedy_tour(12, m.get(), greedy.data(), &glen, 0, nullptr, 1), 0);
    ASSERT_EQ(KSedgegen_junk_nearest_neighbor_tour(12, 0, m.get(), nn.data(), &nlen, 1), 0);
    // The same cycle (the greedy order may run the other way round).
    std::vector<int> reversed = nn;
    // Reversing everything after index 0 gives the same cycle run the other way, still starting at
    // node 0.
    std::reverse(reversed.begin() + 1, reversed.end());
    EXPECT_TRUE(greedy == nn || greedy == reversed);
    EXPECT_EQ(glen, nlen);
}

TEST(JunkTours, ACandidateClosingACycleIsSkipped) {
    // Candidates 0-1, 1-2 and 0-2 are the shortest; 0-2 would close a triangle, so both
    // constructions must go on to node 3 and the cycle is 0-1-2-3 with the edge 2-3 or 0-3.
    MatrixData m({{0, 1, 2, 50}, {1, 0, 1, 50}, {2, 1, 0, 40}, {50, 50, 40, 0}});
    const std::vector<int> cand = {0, 1, 1, 2, 0, 2};
    for (bool qb : {false, true}) {
        SCOPED_TRACE(qb ? "Quick-Boruvka" : "greedy");
        std::vector<int> order(4);
        double len = 0;
        CaptureStdout();
        const int rc = qb ? KSedgegen_junk_qboruvka_tour(4, m.get(), order.data(), &len, 3, cand.data(), 1)
                          : KSedgegen_junk_greedy_tour(4, m.get(), order.data(), &len, 3, cand.data(), 1);
        GetCapturedStdout();
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
        // The edges are 0-1, 1-2, 2-3 and the closing 3-0: 1 + 1 + 40 + 50 = 92.
        EXPECT_EQ(len, 1 + 1 + 40 + 50);
    }
}

TEST(JunkTours, MessagesAndRefusals) {
    MatrixData m3({{0, 1, 2}, {1, 0, 1}, {2, 1, 0}});
    MatrixData m2({{0, 4}, {4, 0}});
    MatrixData m1(std::vector<std::vector<int>>{{0}});
    std::vector<int> order(3);
    double len = -1;

    CaptureStdout();
    CaptureStderr();
    // With silent set to 0 the banner goes to stdout even though the two-node tour is refused.
    EXPECT_EQ(KSedgegen_junk_nearest_neighbor_tour(2, 0, m2.get(), order.data(), &len, 0), 1);
    EXPECT_EQ(GetCapturedStderr(), "Cannot find tour in an 2 node graph\n");
    EXPECT_EQ(GetCapturedStdout(), "This is a JUNK norm, so expect a quadratic running time\n");

    EXPECT_EQ(KSedgegen_junk_nearest_neighbor_tour(3, 2, m3.get(), order.data(), &len, 1), 0);
    // From node 2, node 1 is nearest (1), then node 0 (1), and the closing edge 0-2 adds 2, for a
    // length of 4.
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(len, 4);

    // A single node has no two path ends to close: refused instead of reading past the arrays.
    for (bool qb : {false, true}) {
        CaptureStderr();
        CaptureStdout();
        EXPECT_EQ(qb ? KSedgegen_junk_qboruvka_tour(1, m1.get(), order.data(), &len, 0, nullptr, 1)
                     : KSedgegen_junk_greedy_tour(1, m1.get(), order.data(), &len, 0, nullptr, 1),
                  1);
        GetCapturedStdout();
        EXPECT_EQ(GetCapturedStderr(), "Cannot find tour in an 1 node graph\n");
    }

    // Two nodes: the path's one edge and the closing edge join the same pair.
    const std::vector<int> cand = {0, 1};
    CaptureStdout();
    EXPECT_EQ(KSedgegen_junk_greedy_tour(2, m2.get(), order.data(), &len, 1, cand.data(), 0), 0);
    // The one pair gives both the path edge and the closing edge: 4 + 4 = 8.
    EXPECT_EQ(GetCapturedStdout(), "Grow a greedy tour \nLength of Greedy Tour: 8.00\n");
    EXPECT_EQ(order[0], 0);
    EXPECT_EQ(order[1], 1);

    // Quick-Boruvka reports its length whatever silent says.
    CaptureStdout();
    // The order pointer may be null; only the length comes back.
    EXPECT_EQ(KSedgegen_junk_qboruvka_tour(3, m3.get(), nullptr, &len, 0, nullptr, 1), 0);
    EXPECT_EQ(GetCapturedStdout(), "Length of Quick-Boruvka Tour: 4.00\n");
    CaptureStdout();
    EXPECT_EQ(KSedgegen_junk_qboruvka_tour(3, m3.get(), nullptr, &len, 0, nullptr, 0), 0);
    EXPECT_EQ(GetCapturedStdout(), "Grow a Quick-Boruvka tour \nLength of Quick-Boruvka Tour: 4.00\n");
}

TEST(JunkTours, QuickBoruvkaProgressOnLargeInputs) {
    // A dot after the 9999th edge and a line break for more than 9999 nodes, also when silent.
    // The full-scan code runs on any norm; a line of points keeps the fixture small.
    const int n = 10001;
    std::vector<double> x(n), y(n, 0.0);
    std::iota(x.begin(), x.end(), 0.0);
    Group g(x, y, EUC_2D_NORM);
    std::vector<int> cand;
    // The candidates link each point to the next one along the line.
    for (int i = 0; i + 1 < n; i++) {
        cand.push_back(i);
        cand.push_back(i + 1);
    }
    double len = 0;
    CaptureStdout();
    ASSERT_EQ(KSedgegen_junk_qboruvka_tour(n, g.get(), nullptr, &len, n - 1, cand.data(), 1), 0);
    // The path 0 to 10000 has length 10000 and the closing edge adds another 10000.
    EXPECT_EQ(GetCapturedStdout(), ".\nLength of Quick-Boruvka Tour: 20000.00\n");
}

}  // namespace

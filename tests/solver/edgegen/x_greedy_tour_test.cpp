// The LP-guided greedy tour and its Lin-Kernighan improvement.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/edgegen/x_greedy_tour.h"
#include "tests/solver/edgegen/edgegen_fixture.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

struct Tour {
    int rc = -1;
    double len = 0.0;
    std::vector<int> cycle;
    std::string out, err;
};

// The pairs are flattened in the given order and each pair keeps its orientation. The cycle is
// prefilled with -1, so any entry the call does not write stays visible.
Tour Greedy(Problem& p, const std::vector<Edge>& edges, const std::vector<double>& x, int silent = 1) {
    std::vector<int> elist;
    for (const Edge& e : edges) {
        elist.push_back(e.first);
        elist.push_back(e.second);
    }
    Tour t;
    t.cycle.assign(p.n(), -1);
    CaptureStdout();
    CaptureStderr();
    t.rc = KStsp_x_greedy_tour(p.dat(), p.n(), static_cast<int>(edges.size()), elist.data(), x.data(),
                               t.cycle.data(), &t.len, silent);
    t.err = GetCapturedStderr();
    t.out = GetCapturedStdout();
    return t;
}

// Same as Greedy, but with a random_state seeded from seed for the Lin-Kernighan variant.
Tour GreedyLk(Problem& p, const std::vector<Edge>& edges, const std::vector<double>& x, int seed, int silent = 1) {
    std::vector<int> elist;
    for (const Edge& e : edges) {
        elist.push_back(e.first);
        elist.push_back(e.second);
    }
    random_state r;
    KSutil_rand_seed(seed, &r);
    Tour t;
    t.cycle.assign(p.n(), -1);
    CaptureStdout();
    CaptureStderr();
    t.rc = KStsp_x_greedy_tour_lk(p.dat(), p.n(), static_cast<int>(edges.size()), elist.data(), x.data(),
                                  t.cycle.data(), &t.len, silent, &r);
    t.err = GetCapturedStderr();
    t.out = GetCapturedStdout();
    return t;
}

// Sums the integer edge lengths over the tour, including the closing edge. Tests compare the
// reported length with this sum exactly.
double Length(Problem& p, const std::vector<int>& tour) {
    double sum = 0.0;
    for (const Edge& e : TourEdges(tour)) sum += p.Length(e.first, e.second);
    return sum;
}

// Every pair of the n nodes with a random x in [0, 1] drawn from seed, or x all zero.
void AllPairs(int n, int seed, bool zero, std::vector<Edge>& edges, std::vector<double>& x) {
    random_state r;
    KSutil_rand_seed(seed, &r);
    for (int a = 0; a < n; a++)
        for (int b = a + 1; b < n; b++) {
            // Both orders of the ends occur in the engine's lists.
            edges.push_back(KSutil_rand_next(&r) % 2 ? Edge{a, b} : Edge{b, a});
            x.push_back(zero ? 0.0 : (KSutil_rand_next(&r) % 5) / 4.0);
        }
}

TEST(XGreedyTour, AnLpSolutionThatIsATourGivesThatTour) {
    Problem p(12, EUC_2D_NORM, 31);
    std::vector<int> tour = {0, 7, 3, 11, 5, 1, 9, 2, 8, 4, 10, 6};
    std::vector<Edge> edges;
    std::vector<double> x;
    // The tour's edges, some listed from their larger end, among edges of x = 0.
    for (const Edge& e : TourEdges(tour)) {
        edges.push_back(e);
        x.push_back(1.0);
        // Each tour edge gets a partner with x = 0, from e.first to e.second+5 mod 12, or to +6 if
        // +5 lands on e.first. For example, edge (0,7) gets (0,1).
        edges.push_back({e.first, (e.second + 5) % 12 == e.first ? (e.second + 6) % 12 : (e.second + 5) % 12});
        x.push_back(0.0);
    }
    Tour t = Greedy(p, edges, x);
    ASSERT_EQ(t.rc, 0) << t.err;
    std::vector<int> back(tour.rbegin(), tour.rend());
    // The reversed tour is rotated to start at 0, so either direction of travel from node 0 is
    // accepted.
    std::rotate(back.begin(), std::find(back.begin(), back.end(), 0), back.end());
    EXPECT_TRUE(t.cycle == tour || t.cycle == back);
    EXPECT_EQ(t.len, Length(p, tour));
}

TEST(XGreedyTour, NodesLeftBelowDegreeTwoAreJoinedInIncreasingOrder) {
    Problem p(6, EUC_2D_NORM, 2);
    // (0, 1) alone; then 0-2, 1-3 (2 is 1's path end), 2-4, 3-5, and 4-5 closes.
    Tour t = Greedy(p, {{0, 1}}, {1.0});
    ASSERT_EQ(t.rc, 0) << t.err;
    // The expected cycle, as traced in the comment above.
    EXPECT_EQ(t.cycle, (std::vector<int>{0, 1, 3, 5, 4, 2}));
    EXPECT_EQ(t.len, Length(p, t.cycle));
}

TEST(XGreedyTour, AnyLpSolutionGivesATourOfItsStatedLength) {
    struct Case {
        std::string name;
        int n;
        bool zero;
        bool coincident;
        int norm;
    };
    const std::vector<Case> cases = {
        {"random x", 25, false, false, EUC_2D_NORM},
        {"x all zero", 25, true, false, EUC_2D_NORM},
        {"coincident points", 12, false, true, EUC_2D_NORM},
        {"random x, junk norm", 15, false, false, FULL_MATRIX_NORM},
        {"three nodes", 3, false, false, ATT_NORM},
    };
    for (const Case& c : cases) {
        for (int seed = 1; seed <= 5; seed++) {
            SCOPED_TRACE(c.name + ", seed " + std::to_string(seed));
            std::vector<double> px, py;
            random_state r;
            KSutil_rand_seed(seed, &r);
            for (int i = 0; i < c.n; i++) {
                // Coincident: only three places for all the points.
                px.push_back(c.coincident ? 10.0 * (i % 3) : KSutil_rand_next(&r) % 500);
                py.push_back(c.coincident ? 0.0 : KSutil_rand_next(&r) % 500);
            }
            Problem p(px, py, c.norm);
            std::vector<Edge> edges;
            std::vector<double> x;
            AllPairs(c.n, seed, c.zero, edges, x);
            Tour t = Greedy(p, edges, x);
            ASSERT_EQ(t.rc, 0) << t.err;
            EXPECT_TRUE(IsTour(t.cycle, c.n));
            EXPECT_EQ(t.len, Length(p, t.cycle));
            // The LK variant is run only for n >= 10 and must produce a valid tour no longer than
            // the plain greedy tour.
            if (c.n >= 10) {
                Tour lk = GreedyLk(p, edges, x, seed);
                ASSERT_EQ(lk.rc, 0) << lk.err;
                EXPECT_TRUE(IsTour(lk.cycle, c.n));
                EXPECT_EQ(lk.len, Length(p, lk.cycle));
                EXPECT_LE(lk.len, t.len);
            }
        }
    }
}

TEST(XGreedyTour, LinesUnlessSilent) {
    Problem p(20, EUC_2D_NORM, 5);
    std::vector<Edge> edges;
    std::vector<double> x;
    AllPairs(20, 3, false, edges, x);
    Tour quiet = Greedy(p, edges, x, 1);
    EXPECT_EQ(quiet.out, "");
    Tour quiet_lk = GreedyLk(p, edges, x, 4, 1);
    EXPECT_EQ(quiet_lk.out, "");
    EXPECT_EQ(quiet_lk.err, "");
    Tour loud = Greedy(p, edges, x, 0);
    char tail[64];
    // The tail is built from the reported length, so the printed value must equal t.len at two
    // decimals.
    snprintf(tail, sizeof tail, "tour length: %.2f (0.00 seconds)\n", loud.len);
    EXPECT_EQ(loud.out.substr(0, 23), "KStsp_x_greedy_tour ...");
    EXPECT_NE(loud.out.find(" edges in x-tour\n"), std::string::npos);
    EXPECT_EQ(loud.out.substr(loud.out.size() - std::string(tail).size()), tail);
}

TEST(XGreedyTour, FailuresPrintTheirCauseAndLeaveTheLengthUnset) {
    Problem p(20, EUC_2D_NORM, 6);
    std::vector<Edge> edges;
    std::vector<double> x;
    AllPairs(20, 2, false, edges, x);
    std::vector<int> elist;
    for (const Edge& e : edges) {
        elist.push_back(e.first);
        elist.push_back(e.second);
    }
    std::vector<int> cycle(20);
    double len = 0.0;
    random_state r;
    KSutil_rand_seed(1, &r);
    CaptureStderr();
    // A null dat must give rc 1 and its message, and must set len to 1e30.
    EXPECT_EQ(KStsp_x_greedy_tour(nullptr, 20, static_cast<int>(edges.size()), elist.data(), x.data(),
                                  cycle.data(), &len, 1),
              1);
    EXPECT_EQ(GetCapturedStderr(), "no dat in KStsp_x_greedy_tour\n");
    EXPECT_EQ(len, 1e30);
    // len is reset so the second check sees the value set by the _lk call.
    len = 0.0;
    CaptureStderr();
    EXPECT_EQ(KStsp_x_greedy_tour_lk(nullptr, 20, static_cast<int>(edges.size()), elist.data(), x.data(),
                                     cycle.data(), &len, 1, &r),
              1);
    EXPECT_EQ(GetCapturedStderr(), "no dat in KStsp_x_greedy_tour_lk\n");
    EXPECT_EQ(len, 1e30);

    // Every allocation in turn, until the whole run gets through.
    Tour whole = GreedyLk(p, edges, x, 9);
    ASSERT_EQ(whole.rc, 0);
    bool finished = false;
    // Allocations are failed one position at a time until a run succeeds. That run's cycle must
    // equal the reference cycle.
    for (int succeed = 0; succeed < 100000 && !finished; succeed++) {
        Tour t;
        {
            FailAllocAfter fail(succeed);
            t = GreedyLk(p, edges, x, 9);
        }
        if (t.rc == 0) {
            EXPECT_EQ(t.cycle, whole.cycle);
            finished = true;
            break;
        }
        SCOPED_TRACE("failing after " + std::to_string(succeed) + " allocations");
        // A failed run passes if any one of these four messages appears.
        const bool named = t.err.find("out of memory in KStsp_x_greedy_tour") != std::string::npos ||
                           t.err.find("KStsp_x_greedy_tour failed\n") != std::string::npos ||
                           t.err.find("KSedgegen_edges failed\n") != std::string::npos ||
                           t.err.find("KSlinkern_tour failed\n") != std::string::npos;
        EXPECT_TRUE(named) << t.err;
        EXPECT_EQ(t.err.find("outstanding"), std::string::npos);
    }
    EXPECT_TRUE(finished);
}

}  // namespace

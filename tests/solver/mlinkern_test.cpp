// Matching Lin-Kernighan: perfect matchings, the union over passes, refusals, reproducibility
// and the out-of-memory paths.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/tours/mlinkern.h"
#include "tests/solver/fail_alloc.h"
#include "tests/solver/kd_fixture.h"

namespace {

using Edge = std::pair<int, int>;

struct Result {
    int rc = -1;
    int count = -1;
    std::vector<Edge> edges;   // in list order
    std::string out;           // standard output
    std::string tree_fault;    // the tree's first broken invariant afterwards, "" when sound
};

Result Match(const PointSet& s, int norm, int iterations, int seed, const std::vector<int>& removed = {}) {
    Group g(s, norm);
    const int n = s.Count();
    Tree t(n, g.get(), nullptr, 7);
    Result r;
    if (!t.built()) return r;
    for (int p : removed) KSkdtree_remove_point(t.get(), p);
    random_state rs;
    KSutil_rand_seed(seed, &rs);
    int *elist = nullptr;
    testing::internal::CaptureStdout();
    r.rc = mlinkern(n, g.get(), 1, &r.count, &elist, t.get(), iterations, &rs);
    r.out = testing::internal::GetCapturedStdout();
    for (int k = 0; k < r.count; k++) r.edges.emplace_back(elist[2 * k], elist[2 * k + 1]);
    if (elist != nullptr) KSutil_free_bytes(elist);
    r.tree_fault = TreeChecker(t.get(), n, g.get(), nullptr, std::vector<char>(n, 1)).Run();
    return r;
}

// Each edge once, smaller end first, grouped by it in ascending order; returns the degree of
// every node.
std::vector<int> CheckListForm(const std::vector<Edge>& edges, int n) {
    std::vector<int> degree(n, 0);
    std::set<Edge> seen;
    for (size_t k = 0; k < edges.size(); k++) {
        const Edge& e = edges[k];
        EXPECT_TRUE(e.first >= 0 && e.second < n && e.first < e.second) << e.first << "-" << e.second;
        if (e.first < 0 || e.second >= n) continue;
        EXPECT_TRUE(seen.insert(e).second) << "repeated " << e.first << "-" << e.second;
        if (k > 0) {
            EXPECT_LE(edges[k - 1].first, e.first);
        }
        degree[e.first]++;
        degree[e.second]++;
    }
    return degree;
}

double Weight(const std::vector<Edge>& edges, datagroup *dat) {
    double w = 0;
    for (const Edge& e : edges) w += KSutil_dat_edgelen(e.first, e.second, dat);
    return w;
}

// The starting matching, brute force: the same draws, each drawn node (or the next unmatched
// one) matched to its nearest unmatched point. Ties would make it differ from the tree's
// first-found rule, so it serves only point sets with distinct distances.
double StartWeight(const PointSet& s, int norm, int seed) {
    Group g(s, norm);
    const int n = s.Count();
    random_state rs;
    KSutil_rand_seed(seed, &rs);
    std::vector<int> mate(n, -1);
    double w = 0;
    for (int k = 0; k < n / 2; k++) {
        int j = KSutil_rand_next(&rs) % n;
        while (mate[j] != -1) j = (j + 1) % n;
        int best = -1;
        int bestlen = std::numeric_limits<int>::max();
        for (int q = 0; q < n; q++) {
            if (q == j || mate[q] != -1) continue;
            const int l = KSutil_dat_edgelen(j, q, g.get());
            if (l < bestlen) {
                bestlen = l;
                best = q;
            }
        }
        mate[j] = best;
        mate[best] = j;
        w += bestlen;
    }
    return w;
}

TEST(MlinkernTest, WithoutIterationsOnePerfectMatching) {
    struct Case {
        PointSet set;
        int norm;
        bool distinct;         // distances distinct enough for the brute-force start
    };
    const std::vector<Case> cases = {
        {Uniform(12, 1000000, 1), EUC_2D_NORM, true},   {Uniform(100, 1000000, 2), EUC_2D_NORM, true},
        {Uniform(500, 1000000, 3), CEIL_2D_NORM, true}, {Uniform(240, 1000000, 4), MAN_2D_NORM, true},
        {Uniform(240, 1000000, 5), MAX_2D_NORM, true},  {Clusters(300, 6), EUC_2D_NORM, false},
        {Coincident(60, 7), EUC_2D_NORM, false},        {Uniform(2000, 300, 8), EUC_2D_NORM, false},
    };
    for (const Case& c : cases) {
        const int n = c.set.Count();
        SCOPED_TRACE(c.set.name + " n " + std::to_string(n) + " norm " + std::to_string(c.norm));
        const Result r = Match(c.set, c.norm, 0, 11);
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(r.count, n / 2);
        const std::vector<int> degree = CheckListForm(r.edges, n);
        EXPECT_EQ(std::count(degree.begin(), degree.end(), 1), n) << "not a perfect matching";
        EXPECT_EQ(r.out, ".");
        EXPECT_EQ(r.tree_fault, "");
        if (c.distinct) {
            Group g(c.set, c.norm);
            // The nearest-neighbour start of a hundred points or more always leaves something to gain.
            const double start = StartWeight(c.set, c.norm, 11);
            if (n >= 100) {
                EXPECT_LT(Weight(r.edges, g.get()), start);
            } else {
                EXPECT_LE(Weight(r.edges, g.get()), start);
            }
        }
    }
}

// More passes add the matchings they reach; the first pass is the same as without iterations.
TEST(MlinkernTest, IterationsCollectTheUnionOfMatchings) {
    const PointSet s = Uniform(400, 100000, 21);
    const Result first = Match(s, EUC_2D_NORM, 0, 5);
    ASSERT_EQ(first.rc, 0);
    for (int k : {1, 2, 6}) {
        SCOPED_TRACE("iterations " + std::to_string(k));
        const Result r = Match(s, EUC_2D_NORM, k, 5);
        ASSERT_EQ(r.rc, 0);
        const int n = s.Count();
        EXPECT_LE(r.count, (k + 1) * n / 2);
        EXPECT_GT(r.count, n / 2) << "the kicks changed nothing";
        const std::vector<int> degree = CheckListForm(r.edges, n);
        EXPECT_EQ(std::count(degree.begin(), degree.end(), 0), 0) << "a node left uncovered";
        const std::set<Edge> all(r.edges.begin(), r.edges.end());
        for (const Edge& e : first.edges) EXPECT_TRUE(all.count(e)) << e.first << "-" << e.second;
        EXPECT_EQ(r.out, std::string(k + 1, '.'));
        EXPECT_EQ(r.tree_fault, "");
    }
}

TEST(MlinkernTest, IdenticalRunsForIdenticalStates) {
    const PointSet s = Uniform(300, 5000, 31);
    const Result a = Match(s, EUC_2D_NORM, 3, 9);
    // Points the caller left removed are brought back first, so the run is the same.
    const Result b = Match(s, EUC_2D_NORM, 3, 9, {4, 17, 250});
    const Result c = Match(s, EUC_2D_NORM, 3, 10);
    ASSERT_EQ(a.rc, 0);
    EXPECT_EQ(a.edges, b.edges);
    EXPECT_EQ(b.tree_fault, "");
    EXPECT_NE(a.edges, c.edges) << "the seed changed nothing";
}

TEST(MlinkernTest, RefusalsGiveNoEdges) {
    struct Case {
        const char *name;
        int n;
        int norm;
        const char *message;
    };
    const Case cases[] = {
        {"odd count", 13, EUC_2D_NORM, "Cannot run matching Lin-Kernighan on 13 nodes\n"},
        {"ten points", 10, EUC_2D_NORM, "Cannot run matching Lin-Kernighan on 10 nodes\n"},
        {"two points", 2, EUC_2D_NORM, "Cannot run matching Lin-Kernighan on 2 nodes\n"},
        {"sorted-x norm", 20, ATT_NORM, "Cannot run matching Lin-Kernighan with this norm\n"},
        {"3-D norm", 20, EUC_3D_NORM, "Cannot run matching Lin-Kernighan with this norm\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PointSet s = Uniform(c.n, 1000, 41);
        datagroup dat;
        CoordGroup(&dat, c.norm, s.x, s.y, c.norm == EUC_3D_NORM ? std::vector<double>(c.n, 3.0) : std::vector<double>{});
        random_state rs;
        KSutil_rand_seed(1, &rs);
        int count = 99;
        int *elist = reinterpret_cast<int *>(&count);  // must be reset
        testing::internal::CaptureStdout();
        // No tree is needed to refuse.
        EXPECT_EQ(mlinkern(c.n, &dat, 1, &count, &elist, nullptr, 2, &rs), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(elist, nullptr);
        KSutil_datagroup_release(&dat);
    }
}

// Every allocation in turn fails: the run reports it, frees everything (the sanitizer sees
// leaks) and leaves the tree whole; once enough succeed, the full result comes back.
TEST(MlinkernTest, OutOfMemoryAtEveryAllocation) {
    const PointSet s = Uniform(60, 10000, 51);
    const Result full = Match(s, EUC_2D_NORM, 2, 3);
    ASSERT_EQ(full.rc, 0);
    bool succeeded = false;
    for (int ok = 0; ok < 100 && !succeeded; ok++) {
        SCOPED_TRACE(ok);
        Group g(s, EUC_2D_NORM);
        Tree t(s.Count(), g.get(), nullptr, 7);
        ASSERT_TRUE(t.built());
        random_state rs;
        KSutil_rand_seed(3, &rs);
        int count = -1;
        int *elist = nullptr;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int rc;
        {
            FailAllocAfter fail(ok);
            rc = mlinkern(s.Count(), g.get(), 1, &count, &elist, t.get(), 2, &rs);
        }
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(TreeChecker(t.get(), s.Count(), g.get(), nullptr, std::vector<char>(s.Count(), 1)).Run(), "");
        if (rc == 0) {
            succeeded = true;
            std::vector<Edge> edges;
            for (int k = 0; k < count; k++) edges.emplace_back(elist[2 * k], elist[2 * k + 1]);
            EXPECT_EQ(edges, full.edges);
            KSutil_free_bytes(elist);
        } else {
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(count, 0);
            EXPECT_EQ(elist, nullptr);
            EXPECT_TRUE(err.find("m_lin_ker failed\n") != std::string::npos ||
                        err.find("out of memory in mlinkern\n") != std::string::npos)
                << err;
        }
    }
    EXPECT_TRUE(succeeded);
}

}  // namespace

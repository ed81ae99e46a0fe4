/*
 * Checks KScut_mincut_st against enumeration of every node set that holds t but not s, on small
 * random graphs with and without near-zero capacities. Fixed cases pin the exact side list, its
 * order and the error messages. The mincut wrapper copies the returned side into a vector and
 * frees the array with KSutil_free_bytes. In that list t always comes first and s never appears.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/cuts/mincut_st.h"
#include "tests/solver/cuts/support_gen.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Parallel edges each add their own capacity.
double cut_capacity(const std::vector<int> &elist, const std::vector<double> &cap, const std::vector<char> &in)
{
    double sum = 0.0;
    for (size_t e = 0; e < cap.size(); e++)
        if (in[static_cast<size_t>(elist[2 * e])] != in[static_cast<size_t>(elist[2 * e + 1])]) sum += cap[e];
    return sum;
}

// The naive twin: every node set that holds t and not s.
double enumerated_min(int n, const std::vector<int> &elist, const std::vector<double> &cap, int s, int t)
{
    double best = 1e300;
    std::vector<char> in(static_cast<size_t>(n));
    // This visits 2^n masks, at most 16384 at the largest sizes drawn here.
    for (unsigned mask = 0; mask < (1u << n); mask++) {
        // Keeps only masks that hold t and leave s out.
        if (!(mask >> t & 1u) || (mask >> s & 1u)) continue;
        for (int i = 0; i < n; i++) in[static_cast<size_t>(i)] = static_cast<char>(mask >> i & 1u);
        best = std::min(best, cut_capacity(elist, cap, in));
    }
    return best;
}

struct Result {
    int rc;
    double value;
    std::vector<int> side;
};

Result mincut(int n, const std::vector<int> &elist, const std::vector<double> &cap, int s, int t)
{
    Result r;
    int *cut = nullptr, count = -1;
    // The side array belongs to the caller once returned and is freed right after copying.
    r.rc = KScut_mincut_st(n, static_cast<int>(cap.size()), elist.data(), cap.data(), s, t, &r.value, &cut, &count);
    if (cut != nullptr) {
        r.side.assign(cut, cut + count);
        KSutil_free_bytes(cut);
    }
    return r;
}

TEST(MincutSt, AgreesWithEnumeration)
{
    struct Case {
        const char *name;
        int max_nodes;
        double density;     // edges per node
        double dust_share;  // share of capacities at 5e-10
    } cases[] = {
        {"sparse", 14, 1.5, 0.0},
        {"dense", 12, 4.0, 0.0},
        {"sparse with dust", 14, 1.5, 0.3},
        {"dense with dust", 12, 4.0, 0.3},
    };
    std::mt19937_64 rng(31);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int trial = 0; trial < 150; trial++) {
            int n = 2 + support_gen::draw(rng, c.max_nodes - 1);
            int m = static_cast<int>(c.density * n);
            std::vector<int> elist;
            std::vector<double> cap;
            for (int e = 0; e < m; e++) {
                int a = support_gen::draw(rng, n), b = support_gen::draw(rng, n);
                if (a == b) continue;
                elist.push_back(a);
                elist.push_back(b);
                // dust_share is a share per thousand draws: 0.3 makes draws below 300 dust.
                bool dust = support_gen::draw(rng, 1000) < c.dust_share * 1000;
                // Capacities are multiples of 0.125 up to 2 plus up to 0.006, and can be exactly
                // 0. Dust at 5e-10 lies well under the 1e-7 tolerance.
                cap.push_back(dust ? 5e-10 : 0.125 * support_gen::draw(rng, 17) + 1e-3 * support_gen::draw(rng, 7));
            }
            int s = support_gen::draw(rng, n);
            // t is drawn from n - 1 values and shifted past s, so it never equals s.
            int t = support_gen::draw(rng, n - 1);
            if (t >= s) t++;
            Result r = mincut(n, elist, cap, s, t);
            ASSERT_EQ(r.rc, 0);
            double want = enumerated_min(n, elist, cap, s, t);
            EXPECT_NEAR(r.value, want, 1e-7) << "trial " << trial;
            ASSERT_FALSE(r.side.empty());
            EXPECT_EQ(r.side.front(), t);
            std::vector<char> in(static_cast<size_t>(n), 0);
            // The side must list each node once and lie in range, and the set it forms must reach
            // the enumerated minimum.
            for (int v : r.side) {
                ASSERT_TRUE(v >= 0 && v < n);
                EXPECT_EQ(in[static_cast<size_t>(v)], 0) << "node listed twice";
                in[static_cast<size_t>(v)] = 1;
            }
            EXPECT_EQ(in[static_cast<size_t>(s)], 0);
            EXPECT_NEAR(cut_capacity(elist, cap, in), want, 1e-7) << "trial " << trial;
        }
    }
}

TEST(MincutSt, EdgeCases)
{
    struct Case {
        const char *name;
        int n;
        std::vector<int> elist;
        std::vector<double> cap;
        int s, t;
        double value;
        std::vector<int> side;  // in the order found
    } cases[] = {
        {"two nodes, parallel edges", 2, {0, 1, 1, 0, 0, 1}, {0.25, 0.5, 1.0}, 0, 1, 1.75, {1}},
        // Excess stranded at a, which reaches t only over dust, stays on s's side.
        {"stranded flow", 4, {0, 1, 1, 3, 0, 2, 2, 3}, {1.0, 5e-10, 0.5, 0.5}, 0, 3, 0.5, {3}},
        {"no path: t's side is what t reaches", 5, {0, 1, 2, 3, 3, 4}, {1.0, 0.5, 0.25}, 0, 3, 0.0, {3, 4, 2}},
        {"zero capacity does not join", 3, {0, 1, 1, 2}, {1.0, 0.0}, 0, 2, 0.0, {2}},
        {"path", 4, {0, 1, 1, 2, 2, 3}, {1.0, 0.25, 1.0}, 0, 3, 0.25, {3, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Result r = mincut(c.n, c.elist, c.cap, c.s, c.t);
        ASSERT_EQ(r.rc, 0);
        EXPECT_NEAR(r.value, c.value, 1e-12);
        EXPECT_EQ(r.side, c.side);
    }
}

TEST(MincutSt, ValueWithoutCut)
{
    std::vector<int> elist = {0, 1, 1, 2};
    std::vector<double> cap = {0.75, 0.5};
    double value = -1.0;
    ASSERT_EQ(KScut_mincut_st(3, 2, elist.data(), cap.data(), 2, 0, &value, nullptr, nullptr), 0);
    EXPECT_EQ(value, 0.5);
}

TEST(MincutSt, Failures)
{
    std::vector<int> elist = {0, 1, 1, 2};
    std::vector<double> cap = {1.0, 1.0};
    struct Case {
        const char *name;
        int n, s, t;
        std::vector<int> elist;
        std::string message;
    } cases[] = {
        {"s equals t", 3, 1, 1, elist, "Bad source or sink in KScut_mincut_st: s = 1, t = 1, 3 nodes\n"},
        {"s outside", 3, 3, 0, elist, "Bad source or sink in KScut_mincut_st: s = 3, t = 0, 3 nodes\n"},
        {"t negative", 3, 0, -1, elist, "Bad source or sink in KScut_mincut_st: s = 0, t = -1, 3 nodes\n"},
        {"edge end outside", 3, 0, 2, {0, 1, 1, 5},
         "Edge list in wrong format: Edge 1 = [1, 5]\nBuildgraph failed\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double value = -1.0;
        // cut and count start as non-null and non-zero so the test sees both reset to nullptr and
        // 0 on failure.
        int *cut = reinterpret_cast<int *>(&value);
        int count = 9;
        CaptureStderr();
        EXPECT_EQ(KScut_mincut_st(c.n, 2, c.elist.data(), cap.data(), c.s, c.t, &value, &cut, &count), 1);
        EXPECT_EQ(GetCapturedStderr(), c.message);
        EXPECT_EQ(cut, nullptr);
        EXPECT_EQ(count, 0);
    }
    {
        double value;
        int *cut = nullptr;
        CaptureStderr();
        // Passing cut without cutcount is rejected before any work.
        EXPECT_EQ(KScut_mincut_st(3, 2, elist.data(), cap.data(), 0, 2, &value, &cut, nullptr), 1);
        EXPECT_EQ(GetCapturedStderr(), "cut is specified but not cutcount\n");
    }
    for (int fail_after = 0; fail_after < 7; fail_after++) {
        double value;
        int *cut = nullptr, count = 0;
        CaptureStderr();
        int rc;
        {
            FailAllocAfter guard(fail_after);
            rc = KScut_mincut_st(3, 2, elist.data(), cap.data(), 0, 2, &value, &cut, &count);
        }
        std::string err = GetCapturedStderr();
        EXPECT_EQ(rc, 1) << fail_after;
        EXPECT_EQ(cut, nullptr);
        // By the messages, the first four injected failures hit buildgraph and later ones hit
        // grab_the_cut. Every count below 7 still fails with 1.
        const char *want = fail_after < 4 ? "Out of memory in buildgraph\nBuildgraph failed\n"
                                          : "out of memory in grab_the_cut\ngrab_the_cut failed\n";
        EXPECT_NE(err.find(want), std::string::npos) << err;
    }
}

}  // namespace

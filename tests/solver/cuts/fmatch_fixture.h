#pragma once
// Runs of the fractional 2-matching, an independent optimality certificate for its results and
// the same degree LP solved through the LP layer.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/lp/qs_lp.h"
#include "solver/base/lp/lp_basis.h"
#include "solver/base/lp/lp_handle.h"
#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"
#include "solver/cuts/fractional_2match.h"

namespace fmatch_test {

struct Graph {
    int n = 0;
    std::vector<int> elist;  // 2 ints per edge
    std::vector<int> elen;
    int Edges() const { return static_cast<int>(elen.size()); }
};

struct Entry {
    int a, b, x2;  // ends and twice x
};

struct Result {
    int rc = -1;
    double val = -1.0;
    std::vector<Entry> matching;
    std::vector<int> dual;
    std::vector<std::pair<int, int>> basis;
    std::string out;  // standard output of the run
    std::string err;  // standard error of the run
    std::vector<int> raw_matching;
};

constexpr int kUntouched = -77;

// One run with output buffers prefilled, so that a test sees whether anything was written.
inline Result Match(Graph g, datagroup *dat, int wantbasic, int silent, int seed = 99)
{
    Result r;
    random_state rs;
    KSutil_rand_seed(seed, &rs);
    std::vector<int> m(6 * g.n + 1, kUntouched), y(g.n, kUntouched), b(2 * g.n + 2, kUntouched);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.rc = KSfmatch_fractional_2match(g.n, g.Edges(), g.elist.data(), g.elen.data(), dat, &r.val, m.data(),
                                      y.data(), b.data(), wantbasic, silent, &rs);
    r.err = testing::internal::GetCapturedStderr();
    r.out = testing::internal::GetCapturedStdout();
    r.raw_matching = m;
    if (r.rc != 0) {
        EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](int v) { return v == kUntouched; })) << "matching written";
        EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](int v) { return v == kUntouched; })) << "duals written";
        EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](int v) { return v == kUntouched; })) << "basis written";
        return r;
    }
    size_t k = 0;
    while (k + 2 < m.size() && m[k] != -1) {
        r.matching.push_back({m[k], m[k + 1], m[k + 2]});
        k += 3;
    }
    EXPECT_EQ(m[k], -1) << "matching list not ended by -1";
    r.dual = y;
    if (wantbasic) {
        for (int i = 0; i < g.n; i++) r.basis.emplace_back(b[2 * i], b[2 * i + 1]);
        EXPECT_EQ(b[2 * g.n], kUntouched) << "more than ncount basis pairs";
    }
    return r;
}

inline std::pair<int, int> Key(int a, int b)
{
    return {std::min(a, b), std::max(a, b)};
}

// Checks r against the edges of g (and, with dat and all_pairs, every node pair; dat gives the
// lengths of edges that the price repair added): x of 0, 1/2 or 1 with
// degree 2 everywhere, complementary slackness with nonnegative z, no negative reduced cost,
// and the primal value equal to the dual value. Together these prove optimality.
inline void ExpectCertificate(const Graph& g, const Result& r, datagroup *dat, bool all_pairs = true)
{
    ASSERT_EQ(r.rc, 0);
    std::map<std::pair<int, int>, int> len;
    for (int e = 0; e < g.Edges(); e++) len[Key(g.elist[2 * e], g.elist[2 * e + 1])] = g.elen[e];
    std::vector<int> deg(g.n, 0);
    std::map<std::pair<int, int>, int> x2;
    long long twice_primal = 0;  // 2 sum len x
    long long sumz = 0;          // half-length units
    for (const Entry& t : r.matching) {
        ASSERT_TRUE(t.x2 == 1 || t.x2 == 2) << "x is not 1/2 or 1";
        ASSERT_TRUE(t.a >= 0 && t.a < g.n && t.b >= 0 && t.b < g.n);
        auto k = Key(t.a, t.b);
        ASSERT_EQ(x2.count(k), 0u) << "edge listed twice";
        x2[k] = t.x2;
        const int l = dat != nullptr ? KSutil_dat_edgelen(t.a, t.b, dat) : len.at(k);
        deg[t.a] += t.x2;
        deg[t.b] += t.x2;
        twice_primal += static_cast<long long>(l) * t.x2;
        const long long slack = static_cast<long long>(r.dual[t.a]) + r.dual[t.b] - 2LL * l;
        if (t.x2 == 1) EXPECT_EQ(slack, 0) << "half edge " << t.a << "-" << t.b << " not tight";
        else EXPECT_GE(slack, 0) << "edge " << t.a << "-" << t.b << " at 1 with negative z";
        if (t.x2 == 2) sumz += slack;
    }
    for (int i = 0; i < g.n; i++) ASSERT_EQ(deg[i], 4) << "node " << i << " has x-degree " << deg[i] / 2.0;
    auto feasible = [&](int a, int b, int l) {
        if (x2.count(Key(a, b))) return;
        EXPECT_GE(2LL * l - r.dual[a] - r.dual[b], 0) << "pair " << a << "-" << b << " has negative reduced cost";
    };
    if (dat != nullptr && all_pairs) {
        for (int a = 0; a < g.n; a++)
            for (int b = a + 1; b < g.n; b++) feasible(a, b, KSutil_dat_edgelen(a, b, dat));
    } else {
        for (int e = 0; e < g.Edges(); e++) feasible(g.elist[2 * e], g.elist[2 * e + 1], g.elen[e]);
    }
    long long sumy = 0;
    for (int v : r.dual) sumy += v;
    EXPECT_EQ(twice_primal, 2 * sumy - sumz) << "primal and dual values differ";
    EXPECT_EQ(twice_primal, static_cast<long long>(2 * r.val)) << "reported value differs";
}

// The degree LP (x(delta(v)) = 2, 0 <= x <= 1) over the edges, loaded through the LP layer.
inline lp_handle *LoadDegreeLp(const Graph& g)
{
    lp_handle *lp = nullptr;
    EXPECT_EQ(KSlp_init(&lp), 0);
    const int m = g.Edges();
    std::vector<double> obj(m), lo(m, 0.0), up(m, 1.0), val(2 * m, 1.0), rhs(g.n, 2.0);
    std::vector<int> beg(m), cnt(m, 2), ind(2 * m);
    std::vector<char> sense(g.n, 'E');
    for (int e = 0; e < m; e++) {
        obj[e] = g.elen[e];
        beg[e] = 2 * e;
        ind[2 * e] = g.elist[2 * e];
        ind[2 * e + 1] = g.elist[2 * e + 1];
    }
    EXPECT_EQ(KSlp_load_problem(lp, "fmatch", m, g.n, QS_MIN, obj.data(), rhs.data(), sense.data(), beg.data(),
                                cnt.data(), ind.data(), val.data(), lo.data(), up.data()),
              0);
    return lp;
}

inline double LpOptimum(const Graph& g)
{
    lp_handle *lp = LoadDegreeLp(g);
    double v = -1.0;
    EXPECT_EQ(KSlp_opt(lp, 1), 0);
    EXPECT_EQ(KSlp_objval(lp, &v), 0);
    KSlp_release(&lp);
    return v;
}

// The complete graph of dat on n nodes.
inline Graph Complete(int n, datagroup *dat)
{
    Graph g;
    g.n = n;
    for (int a = 0; a < n; a++)
        for (int b = a + 1; b < n; b++) {
            g.elist.push_back(a);
            g.elist.push_back(b);
            g.elen.push_back(KSutil_dat_edgelen(a, b, dat));
        }
    return g;
}

// A random tour (so that a 2-matching exists) with a triangle chord plus `extra` further
// distinct edges; lengths
// from dat, or drawn below maxlen.
inline Graph TourPlus(int n, int extra, unsigned seed, datagroup *dat, int maxlen = 1000)
{
    std::mt19937 rng(seed);
    Graph g;
    g.n = n;
    std::vector<int> perm(n);
    for (int i = 0; i < n; i++) perm[i] = i;
    for (int i = n - 1; i > 0; i--) std::swap(perm[i], perm[rng() % (i + 1)]);
    std::map<std::pair<int, int>, bool> seen;
    auto add = [&](int a, int b) {
        if (a == b || seen.count(Key(a, b))) return false;
        seen[Key(a, b)] = true;
        g.elist.push_back(a);
        g.elist.push_back(b);
        g.elen.push_back(dat != nullptr ? KSutil_dat_edgelen(a, b, dat) : static_cast<int>(rng() % maxlen));
        return true;
    };
    for (int i = 0; i < n; i++) add(perm[i], perm[(i + 1) % n]);
    // A chord closing a triangle, so that the graph is not bipartite and has a basis.
    if (n >= 4) add(perm[0], perm[2]);
    const long long room = static_cast<long long>(n) * (n - 1) / 2 - n;
    for (int k = 0; k < extra && k < room;)
        if (add(rng() % n, rng() % n)) k++;
    return g;
}

}  // namespace fmatch_test

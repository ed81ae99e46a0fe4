/*
 * Checks KScut_connect_components against a naive union-find twin on random edge lists, with and
 * without x, and checks how it fails. twin joins the ends of each edge whose x is above 1e-10, or
 * of every edge when x is null. It lists components in order of their smallest node, with the
 * nodes of each in ascending order. run calls the library and cuts the flat comps array into the
 * same shape using counts, so the equality in AgreeWithUnionFind also checks the order of
 * components and of nodes. Failures checks the message for a bad edge and that each of the first
 * seven allocation failures leaves null outputs.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/cuts/connect_components.h"
#include "tests/solver/cuts/support_gen.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// The naive twin: union-find, then components listed by their smallest node.
std::vector<std::vector<int>> twin(int n, const std::vector<int> &elist, const std::vector<double> *x)
{
    std::vector<int> parent(static_cast<size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    // No path compression; with n at most 40 the walk to the root stays short.
    auto find = [&](int a) {
        while (parent[static_cast<size_t>(a)] != a) a = parent[static_cast<size_t>(a)];
        return a;
    };
    for (size_t e = 0; e < elist.size() / 2; e++) {
        // The test is strict, so an edge of exactly 1e-10 is skipped, like 0.0.
        if (x != nullptr && !((*x)[e] > 1e-10)) continue;
        int a = find(elist[2 * e]), b = find(elist[2 * e + 1]);
        // The larger root is hung under the smaller one, so every root is the smallest node of its
        // component. For example, edges (3,1) then (1,0) give 3→1 and then 1→0.
        if (a != b) parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }
    std::vector<std::vector<int>> comps;
    std::vector<int> index(static_cast<size_t>(n), -1);
    // i rises, so each component is first met at its smallest node, which fixes its place in
    // comps; later members are appended in ascending order.
    for (int i = 0; i < n; i++) {
        int r = find(i);
        if (index[static_cast<size_t>(r)] < 0) {
            index[static_cast<size_t>(r)] = static_cast<int>(comps.size());
            comps.emplace_back();
        }
        comps[static_cast<size_t>(index[static_cast<size_t>(r)])].push_back(i);
    }
    return comps;
}

std::vector<std::vector<int>> run(int n, const std::vector<int> &elist, const std::vector<double> *x)
{
    // ncomp starts at -1, so a call that never sets it yields no components, and the pos == n
    // check then fails.
    int ncomp = -1;
    int *counts = nullptr, *comps = nullptr;
    EXPECT_EQ(KScut_connect_components(n, static_cast<int>(elist.size() / 2), elist.data(),
                                       x != nullptr ? x->data() : nullptr, &ncomp, &counts, &comps),
              0);
    std::vector<std::vector<int>> out;
    int pos = 0;
    // comps holds the components back to back. For example, counts {2, 1} and comps {0, 2, 1} give
    // {{0, 2}, {1}}.
    for (int k = 0; k < ncomp; k++) {
        out.emplace_back(comps + pos, comps + pos + counts[k]);
        pos += counts[k];
    }
    // Every node lies in exactly one component, so the sizes must add up to n.
    EXPECT_EQ(pos, n);
    KSutil_free_bytes(counts);
    KSutil_free_bytes(comps);
    return out;
}

TEST(Components, AgreeWithUnionFind)
{
    struct Case {
        const char *name;
        int n;
        int edges;
        double tiny_share;  // share of edges at or below 1e-10
        bool with_x;
    } cases[] = {
        {"sparse", 40, 25, 0.2, true},
        {"dense", 40, 120, 0.3, true},
        {"every edge counts without x", 40, 30, 0.5, false},
        {"nothing above 1e-10", 12, 30, 1.0, true},
        {"no edges", 7, 0, 0.0, true},
    };
    std::mt19937_64 rng(5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int trial = 0; trial < 20; trial++) {
            std::vector<int> elist;
            std::vector<double> x;
            for (int e = 0; e < c.edges; e++) {
                elist.push_back(support_gen::draw(rng, c.n));
                elist.push_back(support_gen::draw(rng, c.n));
                // A tiny edge gets exactly 1e-10 or 0.0, so both ends of the threshold are
                // exercised; every other edge gets 0.5.
                bool tiny = support_gen::draw(rng, 1000) < c.tiny_share * 1000;
                x.push_back(tiny ? (support_gen::draw(rng, 2) ? 1e-10 : 0.0) : 0.5);
            }
            // Without x every edge counts, tiny ones included.
            const std::vector<double> *px = c.with_x ? &x : nullptr;
            EXPECT_EQ(run(c.n, elist, px), twin(c.n, elist, px));
        }
    }
    // With no edge above 1e-10: one component per node, in node order.
    std::vector<int> elist = {0, 1, 1, 2, 2, 3};
    std::vector<double> x = {1e-10, 1e-11, 0.0};
    EXPECT_EQ(run(4, elist, &x), (std::vector<std::vector<int>>{{0}, {1}, {2}, {3}}));
}

TEST(Components, Failures)
{
    // ncomp starts at 5, so reading 0 afterwards shows that the failure path reset it.
    int ncomp = 5;
    int *counts = nullptr, *comps = nullptr;
    // Edge 1 is (1, 4), and node 4 is out of range for n = 4.
    std::vector<int> bad = {0, 1, 1, 4};
    CaptureStderr();
    EXPECT_EQ(KScut_connect_components(4, 2, bad.data(), nullptr, &ncomp, &counts, &comps), 1);
    EXPECT_EQ(GetCapturedStderr(), "Edge list in wrong format: Edge 1 = [1, 4]\n");
    EXPECT_EQ(ncomp, 0);
    EXPECT_EQ(comps, nullptr);

    std::vector<int> elist = {0, 1, 2, 3};
    // Each pass moves the failing allocation one later; every pass must still return 1 with both
    // arrays null and an out-of-memory message.
    for (int fail_after = 0; fail_after < 7; fail_after++) {
        CaptureStderr();
        int rc;
        {
            // The guard's scope ends before GetCapturedStderr and the assertions, so their own
            // allocations are not made to fail.
            FailAllocAfter guard(fail_after);
            rc = KScut_connect_components(4, 2, elist.data(), nullptr, &ncomp, &counts, &comps);
        }
        std::string err = GetCapturedStderr();
        EXPECT_EQ(rc, 1) << fail_after;
        EXPECT_EQ(comps, nullptr);
        EXPECT_EQ(counts, nullptr);
        EXPECT_NE(err.find("out of memory in"), std::string::npos) << err;
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/base/util/sort.h"
#include "solver/lp/tsp_lp_record.h"
#include "solver/search/longedge.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

template <typename T>
T* Copy(const std::vector<T>& v) {
    T* p = static_cast<T*>(KSutil_alloc_bytes(v.size() * sizeof(T)));
    std::copy(v.begin(), v.end(), p);
    return p;
}

// A record with only a graph and a stored solution: what the long-edge search reads.
struct CraftedLp {
    tsp_lp_record* lp;
    CraftedLp(int n, const std::vector<int>& el, const std::vector<int>& len, const std::vector<double>& x) {
        lp = static_cast<tsp_lp_record*>(KSutil_alloc_bytes(sizeof(tsp_lp_record)));
        KStsp_clear_lp_record(lp);
        int m = static_cast<int>(len.size());
        EXPECT_EQ(KStsp_build_lpgraph(&lp->graph, n, m, el.data(), len.data()), 0);
        lp->result.ecount = m;
        lp->result.elist = Copy(el);
        lp->result.x = Copy(x);
        lp->result.rc = Copy(std::vector<double>(m, 0.0));
    }
    ~CraftedLp() { KStsp_release_lp(&lp); }
    std::vector<std::vector<int>> Find(int k, int* rc) {
        int ngot = -1;
        lpclique* c = nullptr;
        CaptureStdout();
        *rc = find_longedge_cliques(lp, k, &ngot, &c, 0);
        GetCapturedStdout();
        std::vector<std::vector<int>> sets;
        for (int i = 0; i < ngot; ++i) {
            int* nodes = nullptr;
            int cnt = 0;
            KStsp_clique_to_array(&c[i], &nodes, &cnt);
            std::vector<int> s(nodes, nodes + cnt);
            std::sort(s.begin(), s.end());
            sets.push_back(s);
            if (nodes) KSutil_free_bytes(nodes);
            KStsp_release_lpclique(&c[i]);
        }
        if (c) KSutil_free_bytes(c);
        return sets;
    }
};

// K4 with x = 2/3 on every edge: each pair has x(delta) 8/3 and is placed at (4 outlen / 9,
// inlen / 15); the one contraction (edge 01) leaves three components, whose unions have 2.
const std::vector<int> kK4 = {0, 1, 2, 3, 0, 2, 1, 3, 0, 3, 1, 2};
const std::vector<double> kThirds(6, 2.0 / 3.0);

TEST(LongEdgeCliques, SectorsKeepTheirFarthestSet) {
    CraftedLp lp(4, kK4, {1, 2, 3, 4, 5, 6}, kThirds);
    struct Case {
        int k;
        std::vector<std::vector<int>> want;
    } cases[] = {
        {1, {{2, 3}}},          // every set competes for one sector
        {2, {{2, 3}}},          // all lie below the diagonal
        {4, {{2, 3}, {1, 2}}},  // sectors 0 and 1 of four
    };
    for (const Case& c : cases) {
        int rc = -1;
        EXPECT_EQ(lp.Find(c.k, &rc), c.want) << c.k;
        EXPECT_EQ(rc, 0);
    }
}

TEST(LongEdgeCliques, TiesGoToTheFirstSetMet) {
    std::vector<int> len(6, 3);
    CraftedLp lp(4, kK4, len, kThirds);
    std::vector<int> perm = {0, 1, 2, 3, 4, 5};
    KSutil_sort_perm_by_int(perm.data(), len.data(), 6);
    std::vector<int> first = {kK4[2 * perm[0]], kK4[2 * perm[0] + 1]};
    std::sort(first.begin(), first.end());
    int rc = -1;
    EXPECT_EQ(lp.Find(1, &rc), (std::vector<std::vector<int>>{first}));
}

TEST(LongEdgeCliques, NoCandidatesAndErrors) {
    int rc = -1;
    {  // a tour: every union of neighbours is crossed exactly twice
        CraftedLp lp(6, {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 0, 5}, {1, 2, 3, 4, 5, 6}, std::vector<double>(6, 1.0));
        EXPECT_TRUE(lp.Find(3, &rc).empty());
        EXPECT_EQ(rc, 0);
    }
    {  // three nodes: only the first pass, and a triangle at 1 gives nothing
        CraftedLp lp(3, {0, 1, 1, 2, 0, 2}, {1, 2, 3}, std::vector<double>(3, 1.0));
        EXPECT_TRUE(lp.Find(1, &rc).empty());
        EXPECT_EQ(rc, 0);
    }
    {
        CraftedLp lp(4, kK4, {1, 2, 3, 4, 5, 6}, kThirds);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(lp.Find(0, &rc).empty());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "find_longedge_cliques called with no nwant\n");
        EXPECT_EQ(rc, 1);
    }
}

}  // namespace

/*
 * Tests three functions. KSutil_edge_to_cycle decides whether n edges on n nodes form one tour and
 * returns its order. KSutil_genedgelist draws distinct random edges, with lengths taken from a
 * group or drawn below a bound. KSutil_writecycle writes a tour as text or as big-endian binary.
 * The tour-file tests run inside InTempDir, so their files land in a fresh folder.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/base/util/edge_list.h"
#include "solver/base/util/tour_file.h"
#include "tests/solver/cwd_fixture.h"
#include "tests/solver/dat_fixture.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

TEST(EdgeToCycle, TellsToursFromOtherEdgeSets) {
    struct Case {
        const char *what;
        int n;
        std::vector<int> edges;
        std::vector<int> cycle;  // empty: not a tour
    };
    // Edges come as flat pairs. For the tour listed from elsewhere, the expected order 0 4 1 3 2
    // follows edges 0-4, 1-4, 3-1 and 2-3 and closes with 2-0.
    const Case cases[] = {
        {"triangle", 3, {0, 1, 1, 2, 2, 0}, {0, 1, 2}},
        {"tour listed from elsewhere", 5, {3, 1, 0, 4, 2, 0, 1, 4, 2, 3}, {0, 4, 1, 3, 2}},
        {"two 2-cycles", 4, {0, 1, 1, 0, 2, 3, 3, 2}, {}},
        {"two triangles", 6, {0, 1, 1, 2, 2, 0, 3, 4, 4, 5, 5, 3}, {}},
        {"node of degree three", 4, {0, 1, 0, 2, 0, 3, 1, 2}, {}},
        {"parallel pair is the tour of two", 2, {0, 1, 1, 0}, {0, 1}},
        {"a node outside", 3, {0, 1, 1, 7, 7, 0}, {}},
        // Every end has two neighbours and the walk closes after n steps, but it passes node 1
        // twice and never reaches node 4.
        {"walk that repeats a node", 5, {0, 1, 0, 1, 1, 2, 2, 3, 3, 1}, {}},
    };
    for (const Case& c : cases) {
        int yes = -1;
        std::vector<int> cyc(c.n, -1);
        ASSERT_EQ(KSutil_edge_to_cycle(c.n, c.edges.data(), &yes, cyc.data()), 0) << c.what;
        EXPECT_EQ(yes, c.cycle.empty() ? 0 : 1) << c.what;
        if (!c.cycle.empty()) {
            EXPECT_EQ(cyc, c.cycle) << c.what;
        }
        // A null cycle array is accepted when only the answer is wanted.
        ASSERT_EQ(KSutil_edge_to_cycle(c.n, c.edges.data(), &yes, nullptr), 0);
    }
}

TEST(GenEdgeList, DistinctPairsInBothRegimes) {
    datagroup dat;
    CoordGroup(&dat, EUC_2D_NORM, {0, 3, 6, 9, 12, 15, 18, 21, 24, 27}, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36});
    struct Case {
        int n, m;
        bool with_dat;
    };
    // 10 nodes have 45 pairs: 6 is dense (above a tenth), 3 sparse; 200 nodes make 100 sparse.
    const Case cases[] = {{10, 6, true}, {10, 3, true}, {10, 45, false}, {200, 100, false}, {4, 6, false}};
    for (const Case& c : cases) {
        random_state r;
        KSutil_rand_seed(99, &r);
        int *elist = nullptr, *elen = nullptr;
        // Without a group the lengths are drawn below the bound 50, as the else branch checks.
        ASSERT_EQ(KSutil_genedgelist(c.n, c.m, &elist, &elen, c.with_dat ? &dat : nullptr, 50, &r), 0);
        std::set<std::pair<int, int>> pairs;
        for (int e = 0; e < c.m; e++) {
            int a = elist[2 * e], b = elist[2 * e + 1];
            ASSERT_LT(a, b);
            ASSERT_GE(a, 0);
            ASSERT_LT(b, c.n);
            pairs.insert({a, b});
            if (c.with_dat) {
                EXPECT_EQ(elen[e], KSutil_dat_edgelen(a, b, &dat));
            } else {
                EXPECT_GE(elen[e], 0);
                EXPECT_LT(elen[e], 50);
            }
        }
        // Only distinct pairs reach m, so a repeated pair would show here.
        EXPECT_EQ(static_cast<int>(pairs.size()), c.m);

        // The same state gives the same list.
        random_state again;
        KSutil_rand_seed(99, &again);
        int *elist2 = nullptr, *elen2 = nullptr;
        ASSERT_EQ(KSutil_genedgelist(c.n, c.m, &elist2, &elen2, c.with_dat ? &dat : nullptr, 50, &again), 0);
        EXPECT_EQ(std::vector<int>(elist, elist + 2 * c.m), std::vector<int>(elist2, elist2 + 2 * c.m));
        for (int *p : {elist, elen, elist2, elen2}) KSutil_free_bytes(p);
    }
    KSutil_datagroup_release(&dat);
}

TEST(GenEdgeList, RefusesImpossibleRequests) {
    random_state r;
    KSutil_rand_seed(1, &r);
    // Outputs point at r so the test sees them reset to null on refusal.
    int *elist = reinterpret_cast<int *>(&r), *elen = reinterpret_cast<int *>(&r);
    CaptureStderr();
    // Four nodes have only six pairs.
    EXPECT_EQ(KSutil_genedgelist(4, 7, &elist, &elen, nullptr, 10, &r), 1);
    EXPECT_EQ(GetCapturedStderr(), "Cannot generate 7 edges in a 4 node graph\n");
    EXPECT_EQ(elist, nullptr);
    EXPECT_EQ(elen, nullptr);
    // n(n-1) passes the int range from 46341 nodes on: a modest request on 50000 nodes works.
    ASSERT_EQ(KSutil_genedgelist(50000, 1000, &elist, &elen, nullptr, 10, &r), 0);
    KSutil_free_bytes(elist);
    KSutil_free_bytes(elen);
    CaptureStderr();
    // A length bound of 0 is refused too.
    EXPECT_EQ(KSutil_genedgelist(5, 3, &elist, &elen, nullptr, 0, &r), 1);
    EXPECT_NE(GetCapturedStderr(), "");
}

class TourFile : public InTempDir {};

TEST_F(TourFile, TextForm) {
    struct Case {
        int n;
        std::string text;
    };
    const Case cases[] = {
        {0, "0\n"},
        {3, "3\n0 1 2 \n"},
        {10, "10\n0 1 2 3 4 5 6 7 8 9 \n"},
        {11, "11\n0 1 2 3 4 5 6 7 8 9 \n10 \n"},
    };
    for (const Case& c : cases) {
        std::vector<int> cyc(c.n);
        for (int i = 0; i < c.n; i++) cyc[i] = i;
        // Text form: the count, then node numbers each followed by a space, ten per line; n = 11
        // puts 10 alone on a line.
        ASSERT_EQ(KSutil_writecycle(c.n, "tour.txt", cyc.data(), 0), 0);
        EXPECT_EQ(Text("tour.txt"), c.text) << c.n;
    }
    CaptureStderr();
    // A path whose folder does not exist cannot be opened, giving 1 and a message naming it.
    EXPECT_EQ(KSutil_writecycle(1, "no/such/dir/tour.txt", std::vector<int>{0}.data(), 0), 1);
    EXPECT_NE(GetCapturedStderr().find("Unable to open no/such/dir/tour.txt for output\n"), std::string::npos);
}

TEST_F(TourFile, BinaryForm) {
    Write("tour.bin", "previous");
    const int cyc[] = {2, 0, 258};
    ASSERT_EQ(KSutil_writecycle(3, "tour.bin", cyc, 1), 0);
    // Each integer is four big-endian bytes: count 3, then 2, 0, and 258 = 1 * 256 + 2.
    EXPECT_EQ(Bytes("tour.bin"), (std::vector<unsigned char>{0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1, 2}));
    // The earlier file is kept as Otour.bin before the new one is written.
    EXPECT_EQ(Text("Otour.bin"), "previous");
}

}  // namespace

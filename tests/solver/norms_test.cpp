/*
 * Checks how a datagroup turns two node numbers into an edge length under each norm. Tests build a
 * group either through fixture helpers or through KSutil_datagroup_setup followed by
 * KSutil_dat_choose_norm. They then ask KSutil_dat_edgelen for a pair, usually in both orders, and
 * release the group at the end. Other tests cover what setup and release leave behind, how an
 * unknown code is refused, the class and size bits inside each norm code, depot copies, and the
 * process-wide flag raised when a length is asked with no norm chosen.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "solver/base/util/datagroup.h"
#include "tests/solver/dat_fixture.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Release has to null each array it frees (x, z, userx, depotcost here) and keep the norm code, so
// KSutil_dat_norm_code still reports the norm after the arrays are gone.
TEST(Datagroup, SetUpIsEmptyAndReleaseFreesEverything) {
    datagroup dat;
    KSutil_datagroup_setup(&dat);
    EXPECT_EQ(dat.edgelen, KSutil_dat_no_norm);
    EXPECT_EQ(dat.norm, 0);
    EXPECT_EQ(dat.dsjrand_param, 1);
    EXPECT_EQ(dat.dsjrand_factor, 1.0);
    EXPECT_EQ(dat.default_len, 100000);
    EXPECT_EQ(dat.ndepot, 0);
    EXPECT_EQ(dat.x, nullptr);

    // The third vector gives the nodes a z coordinate, so the test can check that release also
    // nulls z.
    CoordGroup(&dat, EUC_2D_NORM, {0, 3}, {0, 4}, {1, 1});
    dat.userx = EngineArray(std::vector<double>{1.0});
    dat.depotcost = EngineArray(std::vector<int>{1});
    KSutil_datagroup_release(&dat);  // ASan reports anything left behind
    EXPECT_EQ(dat.x, nullptr);
    EXPECT_EQ(dat.z, nullptr);
    EXPECT_EQ(dat.userx, nullptr);
    EXPECT_EQ(dat.depotcost, nullptr);
    EXPECT_EQ(dat.norm, EUC_2D_NORM);  // the norm stays
    int code = 0;
    KSutil_dat_norm_code(&dat, &code);
    EXPECT_EQ(code, EUC_2D_NORM);
}

// The refused codes include 0 and -1. Each refusal returns 1 and prints one exact line. It changes
// neither the norm nor its length function, so the 3-4-5 pair still measures 5 after every
// refusal.
TEST(Datagroup, UnknownNormIsRefusedAndLeavesTheGroup) {
    datagroup dat;
    CoordGroup(&dat, EUC_2D_NORM, {0, 3}, {0, 4});
    for (int code : {0, 1155, 4096, -1}) {
        CaptureStderr();
        EXPECT_EQ(KSutil_dat_choose_norm(&dat, code), 1);
        EXPECT_EQ(GetCapturedStderr(), "ERROR:  Unknown NORM " + std::to_string(code) + ".\n");
        EXPECT_EQ(dat.norm, EUC_2D_NORM);
        EXPECT_EQ(KSutil_dat_edgelen(0, 1, &dat), 5);
    }
    KSutil_datagroup_release(&dat);
}

// Masking a code with KS_NORM_BITS must give its class, and masking with KS_NORM_SIZE_BITS must
// give its size. Choosing the code on a freshly set-up group must then return 0 and replace the
// no-norm length function.
TEST(Datagroup, NormCodesCarryTheirClassBits) {
    struct Case {
        int code, cls, size;
    };
    const Case cases[] = {
        {MAX_2D_NORM, KS_KD_NORM, KS_NORM_SIZE_2D},    {CEIL_2D_NORM, KS_KD_NORM, KS_NORM_SIZE_2D},
        {EUC_2D_NORM, KS_KD_NORM, KS_NORM_SIZE_2D},    {MAN_2D_NORM, KS_KD_NORM, KS_NORM_SIZE_2D},
        {ATT_NORM, KS_X_NORM, KS_NORM_SIZE_2D},        {GEO_NORM, KS_X_NORM, KS_NORM_SIZE_2D},
        {GEO_METER_NORM, KS_X_NORM, KS_NORM_SIZE_2D},  {TORUS_2D_NORM, KS_JUNK_NORM, KS_NORM_SIZE_2D},
        {EUC_3D_NORM, KS_X_NORM, KS_NORM_SIZE_3D},     {CRYSTAL_NORM, KS_X_NORM, KS_NORM_SIZE_3D},
        {FULL_MATRIX_NORM, KS_JUNK_NORM, KS_NORM_SIZE_MATRIX}, {USER_NORM, KS_JUNK_NORM, 0},
        {RANDOM_NORM, KS_JUNK_NORM, 0},  {SPARSE_NORM, KS_JUNK_NORM, 0}, {RH_MAP1_NORM, KS_JUNK_NORM, 0},
        {RH_MAP2_NORM, KS_JUNK_NORM, 0}, {RH_MAP3_NORM, KS_JUNK_NORM, 0}, {RH_MAP4_NORM, KS_JUNK_NORM, 0},
        {RH_MAP5_NORM, KS_JUNK_NORM, 0},
    };
    for (const Case& c : cases) {
        // Streaming c.code labels each failure with the raw number of the norm code.
        EXPECT_EQ(c.code & KS_NORM_BITS, c.cls) << c.code;
        EXPECT_EQ(c.code & KS_NORM_SIZE_BITS, c.size) << c.code;
        datagroup dat;
        KSutil_datagroup_setup(&dat);
        EXPECT_EQ(KSutil_dat_choose_norm(&dat, c.code), 0) << c.code;
        EXPECT_NE(dat.edgelen, KSutil_dat_no_norm);
    }
}

// Worked pairs: (x, y[, z]) of node 0 and node 1, and the length the norm's formula gives.
TEST(Norms, CoordinateNormsOnWorkedPairs) {
    // z stays empty for the 2D norms; only the 3D and crystal cases fill it.
    struct Case {
        const char *what;
        int norm;
        std::vector<double> x, y, z;
        int length;
    };
    // Traced: ceil turns sqrt(2) = 1.414 into 2. With gaps 2.4 and 1.6, max gives 2 and man gives
    // 4. Att takes sqrt((dx^2 + dy^2) / 10) and raises a fraction to the next integer, so a gap of
    // 10 gives sqrt(10) = 3.16, which becomes 4. The gaps 3 and 4 give sqrt(2.5) = 1.58, which
    // becomes 2, and 10 and 30 give exactly 10. Euc 3d gives sqrt(1 + 4 + 4) = 3. Geo on one point
    // gives 1, not 0.
    const Case cases[] = {
        {"euc 3-4-5", EUC_2D_NORM, {0, 3}, {0, 4}, {}, 5},
        {"euc root 2 rounds down", EUC_2D_NORM, {0, 1}, {0, 1}, {}, 1},
        {"euc half rounds up", EUC_2D_NORM, {0, 0.5}, {0, 0}, {}, 1},
        // 152.4 and 114.3 make exactly 190.5, but in doubles the sum of squares falls just below
        // 190.5 squared: lengths follow double arithmetic, as published optima on such files do.
        {"euc decimal half in doubles", EUC_2D_NORM, {1548.2, 1700.6}, {1059.9, 1174.2}, {}, 190},
        {"ceil", CEIL_2D_NORM, {0, 1}, {0, 1}, {}, 2},
        {"ceil exact", CEIL_2D_NORM, {0, 3}, {0, 4}, {}, 5},
        {"max", MAX_2D_NORM, {0, 2.4}, {0, 1.6}, {}, 2},
        {"man", MAN_2D_NORM, {0, 2.4}, {0, 1.6}, {}, 4},
        {"att rounds up", ATT_NORM, {0, 10}, {0, 0}, {}, 4},
        {"att", ATT_NORM, {0, 3}, {0, 4}, {}, 2},
        {"att exact", ATT_NORM, {0, 10}, {0, 30}, {}, 10},
        {"att beyond int stays at the largest int", ATT_NORM, {0, 1e10}, {0, 0}, {}, 2147483647},
        {"geo same point", GEO_NORM, {38.24, 38.24}, {20.42, 20.42}, {}, 1},
        {"geo ulysses 1-2", GEO_NORM, {38.24, 39.57}, {20.42, 26.15}, {}, 509},
        {"geo far", GEO_NORM, {-33.55, 51.30}, {18.22, -0.10}, {}, 9681},
        {"geo meters", GEO_METER_NORM, {52.52, 48.85}, {13.40, 2.35}, {}, 878695},
        {"geo meters one degree", GEO_METER_NORM, {0, 0}, {0, 1}, {}, 111324},
        {"euc 3d", EUC_3D_NORM, {0, 1}, {0, 2}, {0, 2}, 3},
        {"crystal wraps y", CRYSTAL_NORM, {0, 1}, {0, 2000000}, {0, 3}, 880000},
        {"crystal truncates", CRYSTAL_NORM, {0, 5.9}, {0, 1}, {0, 2}, 5},
    };
    for (const Case& c : cases) {
        datagroup dat;
        CoordGroup(&dat, c.norm, c.x, c.y, c.z);
        EXPECT_EQ(KSutil_dat_edgelen(0, 1, &dat), c.length) << c.what;
        // Asking in reverse order must give the same length, so every norm here has to be
        // symmetric.
        EXPECT_EQ(KSutil_dat_edgelen(1, 0, &dat), c.length) << c.what << " reversed";
        KSutil_datagroup_release(&dat);
    }
}

TEST(Norms, TorusWrapsBothAxes) {
    datagroup dat;
    CoordGroup(&dat, TORUS_2D_NORM, {5, 95, 5}, {0, 0, 93});
    // gridsize is set after CoordGroup and before the first length, and the wrapped lengths come
    // out right, so the length uses the gridsize the group holds at the call.
    dat.gridsize = 100.0;
    EXPECT_EQ(KSutil_dat_edgelen(0, 1, &dat), 10);  // ax = 10, not 90
    EXPECT_EQ(KSutil_dat_edgelen(1, 2, &dat), 12);  // sqrt(10^2 + 7^2): 93 wraps to 7
    KSutil_datagroup_release(&dat);
}

TEST(Norms, MatrixReadsRowMaxColumnMin) {
    datagroup dat;
    // The matrix is symmetric, so 2-3 and 3-2 both read 2, 0-2 reads 7 and 1-3 reads 9.
    MatrixGroup(&dat, {{0, 4, 7, 1}, {4, 0, 3, 9}, {7, 3, 0, 2}, {1, 9, 2, 0}});
    EXPECT_EQ(KSutil_dat_edgelen(2, 3, &dat), 2);
    EXPECT_EQ(KSutil_dat_edgelen(3, 2, &dat), 2);
    EXPECT_EQ(KSutil_dat_edgelen(0, 2, &dat), 7);
    EXPECT_EQ(KSutil_dat_edgelen(1, 3, &dat), 9);
    KSutil_datagroup_release(&dat);
}

// Node 0 sits at the origin and node 1 at (dx, dy). The length must depend only on the travel
// along each axis, and the reverse order must give the same value.
TEST(Norms, UserNormTimesEachAxis) {
    struct Case {
        double dx, dy;
        int length;
    };
    const Case cases[] = {
        {25400, 0, 413},  // u = 1: the far line of x
        {2540, 0, 212},   // u = 0.1: slope 300, intercept 182.5
        {0, 5000, 244},
        {100, 120, 70},   // short moves: the 15500 and 15000 factors
        {3000, 4000, 234},
    };
    for (const Case& c : cases) {
        datagroup dat;
        KSutil_datagroup_setup(&dat);
        dat.userx = EngineArray(std::vector<double>{0.0, c.dx});
        dat.usery = EngineArray(std::vector<double>{0.0, c.dy});
        ASSERT_EQ(KSutil_dat_choose_norm(&dat, USER_NORM), 0);
        EXPECT_EQ(KSutil_dat_edgelen(0, 1, &dat), c.length) << c.dx << ", " << c.dy;
        EXPECT_EQ(KSutil_dat_edgelen(1, 0, &dat), c.length);
        KSutil_datagroup_release(&dat);
    }
}

// The expected values are fixed numbers. The first two cases share coordinates, and changing param
// and factor changes the result, so both fields feed the length.
TEST(Norms, RandomNormWrapsIn32Bits) {
    struct Case {
        double xi, xj;
        int param;
        double factor;
        int length;
    };
    const Case cases[] = {
        {12345, 67890, 1, 1.0, 2136689259},
        {12345, 67890, 7, 0.001, 1507060},
        {1000003, 999, 3, 1.0, 697622774},
    };
    for (const Case& c : cases) {
        datagroup dat;
        CoordGroup(&dat, RANDOM_NORM, {c.xi, c.xj}, {0, 0});
        dat.dsjrand_param = c.param;
        dat.dsjrand_factor = c.factor;
        EXPECT_EQ(KSutil_dat_edgelen(0, 1, &dat), c.length) << c.xi << " " << c.param;
        EXPECT_EQ(KSutil_dat_edgelen(1, 0, &dat), c.length);
        KSutil_datagroup_release(&dat);
    }
}

TEST(Norms, SparseFindsListedEdgesOrTheDefault) {
    datagroup dat;
    // The edge 2-0 is listed in reverse and is still found for 0-2. The unlisted 2-3 gets 100000,
    // the same value setup gives default_len.
    SparseGroup(&dat, 4, {{0, 1, 10}, {2, 0, 20}, {1, 3, 30}});
    EXPECT_EQ(KSutil_dat_edgelen(0, 2, &dat), 20);
    EXPECT_EQ(KSutil_dat_edgelen(2, 0, &dat), 20);
    EXPECT_EQ(KSutil_dat_edgelen(3, 1, &dat), 30);
    EXPECT_EQ(KSutil_dat_edgelen(2, 3, &dat), 100000);
    KSutil_datagroup_release(&dat);
}

// Every case uses the same weight table and measures two things: the pair 0-1 in both orders, and
// node 0 against node 2, which has an empty vector. Only rhmap_r changes from case to case.
TEST(Norms, MarkerNorms) {
    // Vectors of length 4: node 0 = (0, 1, ?, 0), node 1 = (0, 0, 1, ?), node 2 has none.
    const std::vector<std::vector<char>> vectors{{0, 1, 2, 0}, {0, 0, 1, 2}, {}};
    struct Case {
        const char *what;
        int norm;
        double r;
        int pair, absent;  // length of nodes 0-1, and of 0 with the node without a vector
    };
    const Case cases[] = {
        {"weights", RH_MAP1_NORM, 0.0, 1111, 0},
        {"expected differences", RH_MAP2_NORM, 0.25, 200, 0},
        {"likelihood over shared positions", RH_MAP3_NORM, 0.25, 8, 4},
        {"likelihood over known positions: no estimate", RH_MAP4_NORM, 0.25, KS_RH_NO_ESTIMATE, 4},
        {"scaled differences", RH_MAP5_NORM, 0.0, 20, 0},
    };
    for (const Case& c : cases) {
        datagroup dat;
        MarkerGroup(&dat, c.norm, 4, vectors);
        dat.rhmap_r = c.r;
        int weights[5] = {1, 10, 100, 1000, 10000};
        // rhvector_weights takes five entries, indexes 0 to 4, one per value in the table.
        for (int k = 0; k < 5; k++) dat.rhvector_weights[k] = weights[k];
        EXPECT_EQ(KSutil_dat_edgelen(0, 1, &dat), c.pair) << c.what;
        EXPECT_EQ(KSutil_dat_edgelen(1, 0, &dat), c.pair) << c.what;
        EXPECT_EQ(KSutil_dat_edgelen(0, 2, &dat), c.absent) << c.what;
        KSutil_datagroup_release(&dat);
    }
}

// Under both likelihood norms with r = 0, a pair with a vector and a pair with an empty one must
// both come back as KS_RH_NO_ESTIMATE rather than a number.
TEST(Norms, MarkerLikelihoodOfZeroIsNoEstimate) {
    // r = 0 makes the likelihood of a known 1 zero; its logarithm is not a length.
    for (int norm : {RH_MAP3_NORM, RH_MAP4_NORM}) {
        datagroup dat;
        MarkerGroup(&dat, norm, 2, {{1, 1}, {}, {1, 0}});
        dat.rhmap_r = 0.0;
        EXPECT_EQ(KSutil_dat_edgelen(0, 1, &dat), KS_RH_NO_ESTIMATE) << norm;
        EXPECT_EQ(KSutil_dat_edgelen(0, 2, &dat), KS_RH_NO_ESTIMATE) << norm;
        KSutil_datagroup_release(&dat);
    }
}

TEST(Datagroup, DepotCopiesCostTheOtherNodesDepotCost) {
    datagroup dat;
    // With 12 nodes, ndepot 2 and orig_ncount 10, nodes 10 and 11 are the depot copies.
    std::vector<double> x(12, 0.0), y(12, 0.0);
    x[3] = 30;
    CoordGroup(&dat, EUC_2D_NORM, x, y);
    dat.ndepot = 2;
    dat.orig_ncount = 10;
    std::vector<int> cost(12);
    for (int i = 0; i < 12; i++) cost[i] = 100 + i;
    dat.depotcost = EngineArray(cost);
    // Node 3 to copy 11 costs depotcost[3] = 103 in both orders: the length is the depot cost of
    // the node that is not a copy. Between the two copies, 10 to 11 gives depotcost[11] = 111.
    // Node 0 to node 3 is an ordinary Euclidean length, 30.
    EXPECT_EQ(KSutil_dat_edgelen(3, 11, &dat), 103);
    EXPECT_EQ(KSutil_dat_edgelen(11, 3, &dat), 103);
    EXPECT_EQ(KSutil_dat_edgelen(10, 11, &dat), 111);
    EXPECT_EQ(KSutil_dat_edgelen(0, 3, &dat), 30);
    KSutil_datagroup_release(&dat);
}

// A length asked of a group without a norm is reported and flagged for the solve that asked;
// the process goes on.
TEST(Datagroup, NoNormIsReportedAndFlagged) {
    datagroup dat;
    KSutil_datagroup_setup(&dat);
    // The flag is cleared first, so the nonzero check below proves that this call raised it. The
    // call itself returns 0 and the test goes on running.
    KSutil_dat_clear_no_norm();
    testing::internal::CaptureStderr();
    EXPECT_EQ(KSutil_dat_edgelen(0, 1, &dat), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "KSutil_dat_edgelen has been called with no norm set\nThis is a FATAL ERROR\n");
    EXPECT_NE(KSutil_dat_no_norm_called(), 0);
    KSutil_dat_clear_no_norm();
    EXPECT_EQ(KSutil_dat_no_norm_called(), 0);
}

}  // namespace

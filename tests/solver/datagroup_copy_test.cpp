/*
 * Checks copying and renumbering of datagroups, and the helpers that work only on sparse groups.
 * Each test builds a source with the dat_fixture builders, copies or renumbers it, and judges the
 * result through KSutil_dat_edgelen over every pair, so coordinate, matrix and sparse layouts are
 * all checked by the lengths they yield. Refusals are checked by their exact stderr text and by
 * outputs left empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solver/base/util/datagroup_copy.h"
#include "solver/base/util/random_state.h"
#include "tests/solver/dat_fixture.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Compares all n*n ordered pairs, diagonal and both directions included; the ASSERT leaves this
// helper at the first mismatch and prints the pair.
void ExpectSameLengths(datagroup *a, datagroup *b, int n) {
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) ASSERT_EQ(KSutil_dat_edgelen(i, j, a), KSutil_dat_edgelen(i, j, b)) << i << "-" << j;
}

// After renumbering, new nodes k and l are old nodes perm[k] and perm[l].
void ExpectRenumbered(datagroup *old_group, datagroup *renumbered, const std::vector<int>& perm) {
    // Example: with perm {2, 0, 1}, the renumbered length between new nodes 0 and 1 must equal the
    // old length between nodes 2 and 0.
    const int n = static_cast<int>(perm.size());
    for (int k = 0; k < n; k++)
        for (int l = 0; l < n; l++)
            ASSERT_EQ(KSutil_dat_edgelen(k, l, renumbered), KSutil_dat_edgelen(perm[k], perm[l], old_group))
                << k << "-" << l;
}

std::vector<int> Shuffled(int n, int seed) {
    random_state r;
    KSutil_rand_seed(seed, &r);
    std::vector<int> p(n);
    for (int i = 0; i < n; i++) p[i] = i;
    // Fisher-Yates shuffle on the engine's generator: position i swaps with a position drawn from
    // 0 to i, so a given seed yields a given permutation.
    for (int i = n - 1; i > 0; i--) std::swap(p[i], p[KSutil_rand_next(&r) % (i + 1)]);
    return p;
}

TEST(DatagroupCopy, CoordinateCopyIsIndependentAndKeepsEveryLength) {
    const int n = 30;
    random_state r;
    KSutil_rand_seed(12, &r);
    std::vector<double> x(n), y(n), z(n);
    for (int i = 0; i < n; i++) {
        x[i] = KSutil_rand_next(&r) % 1000;
        y[i] = KSutil_rand_next(&r) % 1000;
        z[i] = KSutil_rand_next(&r) % 1000;
    }
    // The same points serve each norm; z is passed only when the norm has the 3D size bit, so the
    // copy must keep z null for planar norms.
    for (int norm : {EUC_2D_NORM, CEIL_2D_NORM, ATT_NORM, GEO_NORM, EUC_3D_NORM, TORUS_2D_NORM, RANDOM_NORM}) {
        datagroup src, copy;
        CoordGroup(&src, norm, x, y, (norm & KS_NORM_SIZE_3D) ? z : std::vector<double>{});
        src.gridsize = 700.0;
        src.dsjrand_param = 5;
        src.dsjrand_factor = 0.5;
        ASSERT_EQ(KSutil_copy_datagroup(n, &src, &copy), 0) << norm;
        EXPECT_EQ(copy.norm, norm);
        EXPECT_EQ(copy.edgelen, src.edgelen);
        // A different x pointer shows the coordinates were duplicated, not shared; equal edgelen
        // shows the same length function was installed.
        EXPECT_NE(copy.x, src.x);
        EXPECT_EQ(copy.z == nullptr, src.z == nullptr);
        ExpectSameLengths(&src, &copy, n);

        const std::vector<int> perm = Shuffled(n, norm);
        ASSERT_EQ(KSutil_datagroup_perm(n, &copy, perm.data()), 0);
        ExpectRenumbered(&src, &copy, perm);
        KSutil_datagroup_release(&src);
        KSutil_datagroup_release(&copy);
    }
}

TEST(DatagroupCopy, SmallRenumberings) {
    datagroup src, copy;
    CoordGroup(&src, EUC_2D_NORM, {0, 10, 20}, {0, 0, 5});
    ASSERT_EQ(KSutil_copy_datagroup(3, &src, &copy), 0);
    const int identity[] = {0, 1, 2};
    ASSERT_EQ(KSutil_datagroup_perm(3, &copy, identity), 0);
    ExpectSameLengths(&src, &copy, 3);
    // Applied on top of the identity, so new node k is old node rotate[k]: node 0 takes old node 2
    // at (20, 5).
    const int rotate[] = {2, 0, 1};
    ASSERT_EQ(KSutil_datagroup_perm(3, &copy, rotate), 0);
    EXPECT_EQ(copy.x[0], 20.0);  // new node 0 is old node 2
    EXPECT_EQ(copy.y[0], 5.0);
    // Node 0 appears twice and node 2 never, so this is not a permutation and the call returns 1
    // with a message.
    const int broken[] = {0, 0, 1};
    CaptureStderr();
    EXPECT_EQ(KSutil_datagroup_perm(3, &copy, broken), 1);
    EXPECT_NE(GetCapturedStderr(), "");
    EXPECT_EQ(copy.x[0], 20.0);  // refused before anything moved
    KSutil_datagroup_release(&src);
    KSutil_datagroup_release(&copy);
}

TEST(DatagroupCopy, MatrixCopyAndRenumbering) {
    const int n = 7;
    std::vector<std::vector<int>> full(n, std::vector<int>(n, 0));
    // Length 10*i + j + 1 for j < i makes each pair distinct, e.g. pair (3, 1) has 32, so a wrong
    // renumbering changes some compared value.
    for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++) full[i][j] = full[j][i] = 10 * i + j + 1;
    datagroup src, copy;
    MatrixGroup(&src, full);
    ASSERT_EQ(KSutil_copy_datagroup(n, &src, &copy), 0);
    ExpectSameLengths(&src, &copy, n);
    const std::vector<int> perm = Shuffled(n, 3);
    ASSERT_EQ(KSutil_datagroup_perm(n, &copy, perm.data()), 0);
    ExpectRenumbered(&src, &copy, perm);
    KSutil_datagroup_release(&src);
    KSutil_datagroup_release(&copy);
}

TEST(DatagroupCopy, SparseCopyRenumberingAndEdges) {
    const int n = 6;
    datagroup src, copy;
    // A ring 0-1-2-3-4-5-0 plus the chord 1-4; the eight node pairs without an edge must read the
    // same in both groups, which needs default_len copied.
    SparseGroup(&src, n, {{0, 1, 5}, {1, 2, 6}, {2, 3, 7}, {3, 4, 8}, {4, 5, 9}, {5, 0, 10}, {1, 4, 11}});
    src.default_len = 999;
    ASSERT_EQ(KSutil_copy_datagroup(n, &src, &copy), 0);
    EXPECT_EQ(copy.default_len, 999);
    ExpectSameLengths(&src, &copy, n);  // missing pairs included

    const std::vector<int> perm = {3, 5, 0, 1, 4, 2};
    ASSERT_EQ(KSutil_datagroup_perm(n, &copy, perm.data()), 0);
    ExpectRenumbered(&src, &copy, perm);
    // Still in the sparse layout: rows at running sums, each edge under its smaller end.
    int total = 0;
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(copy.adj[i], copy.adjspace + total);
        for (int k = 0; k < copy.degree[i]; k++) EXPECT_GT(copy.adj[i][k], i);
        total += copy.degree[i];
    }
    EXPECT_EQ(total, copy.sparse_ecount);

    int ecount = -1;
    int *elist = nullptr, *elen = nullptr;
    ASSERT_EQ(KSutil_get_sparse_dat_edges(n, &src, &ecount, &elist, &elen), 0);
    ASSERT_EQ(ecount, 7);
    // Node 0 owns edges 0-1 and 5-0, the latter stored under its smaller end, so the list opens 0
    // 1, 0 5 with lengths 5 and 10.
    EXPECT_EQ(std::vector<int>(elist, elist + 4), (std::vector<int>{0, 1, 0, 5}));  // node order, list order
    EXPECT_EQ(std::vector<int>(elen, elen + 2), (std::vector<int>{5, 10}));

    // Stripping keeps the edges whose length differs from the default.
    elen[1] = 999;
    int necount = -1;
    int *nelist = nullptr, *nelen = nullptr;
    ASSERT_EQ(KSutil_sparse_strip_edges(&src, ecount, elist, elen, &necount, &nelist, &nelen), 0);
    // Edge 0-5 now has the default length, so six of seven remain and the list goes from 0 1
    // straight to node 1's first edge, 1 2.
    EXPECT_EQ(necount, 6);
    EXPECT_EQ(std::vector<int>(nelist, nelist + 4), (std::vector<int>{0, 1, 1, 2}));
    KSutil_free_bytes(nelist);
    KSutil_free_bytes(nelen);
    for (int e = 0; e < ecount; e++) elen[e] = 999;
    ASSERT_EQ(KSutil_sparse_strip_edges(&src, ecount, elist, elen, &necount, &nelist, &nelen), 0);
    EXPECT_EQ(necount, 0);
    // With nothing kept, both outputs come back null rather than as empty arrays.
    EXPECT_EQ(nelist, nullptr);
    EXPECT_EQ(nelen, nullptr);
    KSutil_free_bytes(elist);
    KSutil_free_bytes(elen);

    int yes = -1;
    const int ring[] = {0, 1, 2, 3, 4, 5};
    // The ring uses edges 0-1 through 4-5 and the closing 5-0, all present, so yes is 1.
    ASSERT_EQ(KSutil_sparse_real_tour(n, &src, ring, &yes), 0);
    EXPECT_EQ(yes, 1);
    const int open_ring[] = {0, 5, 4, 1, 2, 3};  // only the closing edge 3-0 is missing
    ASSERT_EQ(KSutil_sparse_real_tour(n, &src, open_ring, &yes), 0);
    EXPECT_EQ(yes, 0);
    KSutil_datagroup_release(&src);
    KSutil_datagroup_release(&copy);
}

TEST(DatagroupCopy, SparseOperationsRefuseOtherNorms) {
    datagroup dat;
    CoordGroup(&dat, EUC_2D_NORM, {0, 1}, {0, 1});
    // Outputs start nonzero so the test can see the refusals reset ecount, the edge list and yes.
    int ecount = 5, yes = 5;
    int *elist = nullptr, *elen = nullptr;
    const int pair[] = {0, 1};
    CaptureStderr();
    EXPECT_EQ(KSutil_get_sparse_dat_edges(2, &dat, &ecount, &elist, &elen), 1);
    EXPECT_EQ(KSutil_sparse_strip_edges(&dat, 1, pair, pair, &ecount, &elist, &elen), 1);
    EXPECT_EQ(KSutil_sparse_real_tour(2, &dat, pair, &yes), 1);
    EXPECT_EQ(GetCapturedStderr(),
              "KSutil_get_sparse_dat_edges called with norm 1154\nKSutil_sparse_strip_edges called with norm 1154\n"
              "KSutil_sparse_real_tour called with norm 1154\n");
    EXPECT_EQ(ecount, 0);
    EXPECT_EQ(elist, nullptr);
    EXPECT_EQ(yes, 0);
    KSutil_datagroup_release(&dat);
}

TEST(DatagroupCopy, RefusedGroups) {
    struct Case {
        const char *what;
        void (*build)(datagroup *);
        std::string message;
    };
    // Each case builds a group the copier turns down, with the exact stderr expected; copy.x still
    // null shows nothing was left in the copy. In the no-norm case the text captured during the
    // copy comes from KSutil_dat_choose_norm failing on norm 0.
    const Case cases[] = {
        {"user", [](datagroup *d) {
             KSutil_datagroup_setup(d);
             d->userx = EngineArray(std::vector<double>{0, 1});
             d->usery = EngineArray(std::vector<double>{0, 1});
             KSutil_dat_choose_norm(d, USER_NORM);
         }, "KSutil_copy_datagroup not set up for user norm\n"},
        {"marker", [](datagroup *d) { MarkerGroup(d, RH_MAP2_NORM, 1, {{0}, {1}}); },
         "KSutil_copy_datagroup not set up for rh vectors\n"},
        {"no norm", [](datagroup *d) { KSutil_datagroup_setup(d); }, "ERROR:  Unknown NORM 0.\nKSutil_dat_choose_norm failed\n"},
        {"depots", [](datagroup *d) {
             CoordGroup(d, EUC_2D_NORM, {0, 1}, {0, 1});
             // One depot over one original node, with depot costs set: enough for the copier to
             // see depots and refuse.
             d->ndepot = 1;
             d->orig_ncount = 1;
             d->depotcost = EngineArray(std::vector<int>{3, 3});
         }, "KSutil_copy_datagroup not set up for depots\n"},
    };
    for (const Case& c : cases) {
        datagroup src, copy;
        c.build(&src);
        CaptureStderr();
        EXPECT_EQ(KSutil_copy_datagroup(2, &src, &copy), 1) << c.what;
        EXPECT_EQ(GetCapturedStderr(), c.message) << c.what;
        EXPECT_EQ(copy.x, nullptr);
        KSutil_datagroup_release(&src);
    }
}

TEST(DatagroupCopy, FailedCopyHoldsNoMemory) {
    datagroup src, copy;
    CoordGroup(&src, EUC_2D_NORM, {0, 1, 2}, {0, 1, 2});
    FailAllocAfter fail(1);  // x is copied, y is not
    CaptureStderr();
    EXPECT_EQ(KSutil_copy_datagroup(3, &src, &copy), 1);
    EXPECT_NE(GetCapturedStderr().find("out of memory in KSutil_copy_datagroup\n"), std::string::npos);
    EXPECT_EQ(copy.x, nullptr);  // released; ASan reports a leak otherwise
    KSutil_datagroup_release(&src);
}

}  // namespace

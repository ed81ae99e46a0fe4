/*
 * Tests the kd-tree build, release and point removal, mostly through the Tree and Group helpers,
 * and in places by calling KSkdtree_build and KSkdtree_release directly on a KSkdtree. After each
 * build or change, TreeChecker is run with an active-flag vector that mirrors which points should
 * still be in the tree, and an empty report counts as a sound tree. Other tests pin down single
 * rules: bucket size, which dimension is cut, how weights are treated, the stderr messages, and
 * that a failed build or a release leaves point_order, bucket_of and root null.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solver/tours/kdtree/kdtree.h"
#include "tests/solver/fail_alloc.h"
#include "tests/solver/kd_fixture.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Each size from 1 to 1000 is built on every set TestSets gives, with seed 31 + n. All points are
// active, so the checker compares the tree against the full set.
TEST(KdTreeBuild, EveryPointSetGivesASoundTree) {
    for (int n : {1, 4, 5, 9, 137, 1000}) {
        for (const PointSet& s : TestSets(n, 31 + n)) {
            SCOPED_TRACE(s.name + " n=" + std::to_string(n));
            Group g(s, EUC_2D_NORM);
            Tree t(n, g.get(), nullptr, 7);
            ASSERT_TRUE(t.built());
            std::vector<char> active(n, 1);
            EXPECT_EQ(TreeChecker(t.get(), n, g.get(), nullptr, active).Run(), "");
        }
    }
}

// Four points fit in one bucket covering positions 0 to 3 of the order, while a fifth point forces
// the root to split.
TEST(KdTreeBuild, FourPointsAreOneBucketAndFiveSplit) {
    Group four({0, 1, 2, 3}, {0, 0, 0, 0}, EUC_2D_NORM);
    Tree t4(4, four.get(), nullptr, 1);
    ASSERT_TRUE(t4.built());
    const kdnode *root = t4.get()->root;
    EXPECT_TRUE(root->is_bucket);
    EXPECT_EQ(root->first, 0);
    EXPECT_EQ(root->last, 3);

    Group five({0, 1, 2, 3, 4}, {0, 0, 0, 0, 0}, EUC_2D_NORM);
    Tree t5(5, five.get(), nullptr, 1);
    ASSERT_TRUE(t5.built());
    EXPECT_FALSE(t5.get()->root->is_bucket);
    EXPECT_EQ(t5.get()->root->box, nullptr);  // the root is at depth 1
}

// Each case lists the expected cut at the root. "same x" has an x spread of 0 and a y spread of 9,
// so Y is cut. "equal spreads" has spreads of 8 and 8, and the tie goes to X. In "weights spread
// most", x and y spread 5 but w spreads 50. In "y over weights", y spreads 60 against w's 50.
TEST(KdTreeBuild, CutDimensionFollowsTheLargestSpread) {
    struct Case {
        const char *name;
        std::vector<double> x, y, w;
        char dim;
    };
    const std::vector<Case> cases = {
        {"same x", {5, 5, 5, 5, 5, 5}, {0, 9, 3, 4, 1, 7}, {}, KS_KDTREE_CUT_Y},
        {"equal spreads go to x", {0, 8, 1, 2, 3, 4}, {0, 8, 7, 6, 5, 4}, {}, KS_KDTREE_CUT_X},
        {"weights spread most", {0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {0, 50, 10, 20, 30, 40}, KS_KDTREE_CUT_W},
        {"y over weights", {0, 0, 0, 0, 0, 0}, {0, 60, 1, 2, 3, 4}, {0, 50, 10, 20, 30, 40}, KS_KDTREE_CUT_Y},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Group g(c.x, c.y, EUC_2D_NORM);
        // An empty weight list builds without weights, so W cannot be chosen.
        const double *w = c.w.empty() ? nullptr : c.w.data();
        Tree t(6, g.get(), w, 3);
        ASSERT_TRUE(t.built());
        EXPECT_EQ(t.get()->root->cut_dim, c.dim);
    }
}

TEST(KdTreeBuild, WeightCutsLeaveTheCellAlone) {
    // Weights spread far more than the coordinates: every cut is on the weight, and the boxes
    // at depth 5 keep the unbounded cell.
    const int n = 200;
    PointSet s = Uniform(n, 10, 5);
    std::vector<double> w(n);
    for (int i = 0; i < n; i++) w[i] = 1000.0 * i;
    Group g(s, EUC_2D_NORM);
    Tree t(n, g.get(), w.data(), 5);
    ASSERT_TRUE(t.built());
    std::vector<char> active(n, 1);
    EXPECT_EQ(TreeChecker(t.get(), n, g.get(), w.data(), active).Run(), "");
    EXPECT_EQ(t.get()->root->cut_dim, KS_KDTREE_CUT_W);
    int boxes = 0;
    // Depth-first walk over internal nodes only, since buckets are skipped before their children
    // would be pushed.
    std::vector<const kdnode *> stack = {t.get()->root};
    while (!stack.empty()) {
        const kdnode *node = stack.back();
        stack.pop_back();
        if (node->is_bucket) continue;
        if (node->box != nullptr) {
            boxes++;
            EXPECT_EQ(node->box->x_low, -KS_KDTREE_INFINITY);
            EXPECT_EQ(node->box->y_high, KS_KDTREE_INFINITY);
        }
        stack.push_back(node->low_child);
        stack.push_back(node->high_child);
    }
    // Requiring at least one boxed node keeps the loop from passing when it checked nothing.
    EXPECT_GT(boxes, 0);
}

// The refusal limit lies between -1e-9, which is accepted, and -1e-7, which is refused.
TEST(KdTreeBuild, NegativeWeightsAreRefusedBelowTheTolerance) {
    Group g({0, 1, 2}, {0, 1, 2}, EUC_2D_NORM);
    const std::vector<double> slightly = {0, -1e-9, 0};
    Tree ok(3, g.get(), slightly.data(), 1);
    EXPECT_TRUE(ok.built());

    const std::vector<double> negative = {0, -1e-7, 0};
    CaptureStderr();
    Tree refused(3, g.get(), negative.data(), 1);
    EXPECT_EQ(GetCapturedStderr(), "Cannot build with negative node weights\n");
    EXPECT_FALSE(refused.built());
    // A refused build leaves no root behind.
    EXPECT_EQ(refused.get()->root, nullptr);
}

TEST(KdTreeBuild, OutOfMemoryLeavesNothingBehind) {
    PointSet s = Uniform(5000, 1000, 2);
    Group g(s, EUC_2D_NORM);
    // Fail the first array, the second, and chunks deep inside the tree.
    for (int succeed : {0, 1, 2, 4}) {
        SCOPED_TRACE(succeed);
        KSkdtree kt;
        random_state r;
        KSutil_rand_seed(1, &r);
        int rc;
        CaptureStderr();
        {
            FailAllocAfter fail(succeed);
            rc = KSkdtree_build(&kt, 5000, g.get(), nullptr, &r);
        }
        std::string err = GetCapturedStderr();
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(kt.point_order, nullptr);
        EXPECT_EQ(kt.bucket_of, nullptr);
        EXPECT_EQ(kt.root, nullptr);
        // The build message is checked only when the failure falls after the first two arrays,
        // inside the tree itself.
        if (succeed >= 2) {
            EXPECT_NE(err.find("Unable to build KSkdtree\n"), std::string::npos) << err;
        }
        // ASan reports any chunk the failed build kept.
    }
}

TEST(KdTreeRelease, ReportsNodesNotGivenBack) {
    PointSet s = Uniform(50, 100, 4);
    Group g(s, EUC_2D_NORM);
    KSkdtree kt;
    random_state r;
    KSutil_rand_seed(1, &r);
    ASSERT_EQ(KSkdtree_build(&kt, 50, g.get(), nullptr, &r), 0);
    // Someone took a node from the tree's pool and never gave it back.
    if (kt.node_pool.freelist == nullptr) {
        ASSERT_EQ(kdnode_pool_grow(1, &kt.node_pool), 0);
    }
    // Unlinking the freelist head through pool_link leaves that node counted as taken, so release
    // must report exactly one.
    kdnode *stray = static_cast<kdnode *>(kt.node_pool.freelist);
    kt.node_pool.freelist = stray->pool_link;
    CaptureStderr();
    KSkdtree_release(&kt);
    EXPECT_EQ(GetCapturedStderr(), "WARNING: 1 outstanding kdnodes\n");
    EXPECT_EQ(kt.root, nullptr);
    EXPECT_EQ(kt.point_order, nullptr);
    EXPECT_EQ(kt.bucket_of, nullptr);

    // The same KSkdtree is rebuilt after release, and a second release with nothing taken prints
    // nothing.
    ASSERT_EQ(KSkdtree_build(&kt, 50, g.get(), nullptr, &r), 0);
    CaptureStderr();
    KSkdtree_release(&kt);
    EXPECT_EQ(GetCapturedStderr(), "");
}

// Over 3n steps a drawn point is removed with chance 3 in 4 if active, or restored with chance 1
// in 4 if inactive. The tree is checked every 50 steps.
TEST(KdTreeRemoval, MarksFollowRemovalAndRestore) {
    for (const PointSet& s : TestSets(300, 77)) {
        SCOPED_TRACE(s.name);
        const int n = s.Count();
        Group g(s, EUC_2D_NORM);
        Tree t(n, g.get(), nullptr, 11);
        ASSERT_TRUE(t.built());
        std::vector<char> active(n, 1);
        random_state r;
        KSutil_rand_seed(99, &r);
        // Remove most points in random order, checking the marks as buckets and subtrees empty.
        for (int step = 0; step < 3 * n; step++) {
            const int p = Draw(&r, n);
            if (active[p] && Draw(&r, 4) != 0) {
                KSkdtree_remove_point(t.get(), p);
                active[p] = 0;
            } else if (!active[p] && Draw(&r, 4) == 0) {
                KSkdtree_restore_point(t.get(), p);
                active[p] = 1;
            }
            if (step % 50 == 0) {
                ASSERT_EQ(TreeChecker(t.get(), n, g.get(), nullptr, active).Run(), "") << step;
            }
        }
        for (int p = 0; p < n; p++) {
            if (active[p]) KSkdtree_remove_point(t.get(), p);
            active[p] = 0;
        }
        ASSERT_EQ(TreeChecker(t.get(), n, g.get(), nullptr, active).Run(), "");
        // With every point removed, the empty mark must reach the root.
        EXPECT_TRUE(t.get()->root->is_empty);

        // One point back clears the marks up to the root.
        KSkdtree_restore_point(t.get(), n / 2);
        active[n / 2] = 1;
        EXPECT_FALSE(t.get()->root->is_empty);
        EXPECT_EQ(TreeChecker(t.get(), n, g.get(), nullptr, active).Run(), "");

        // KSkdtree_restore_all brings back every point, so active is set to all ones to match.
        KSkdtree_restore_all(t.get(), n);
        std::fill(active.begin(), active.end(), 1);
        EXPECT_EQ(TreeChecker(t.get(), n, g.get(), nullptr, active).Run(), "");
    }
}

// Restoring points that were never removed must leave point_order and each bucket's last index
// untouched.
TEST(KdTreeRemoval, RestoringAnActivePointChangesNothing) {
    PointSet s = Uniform(40, 100, 8);
    Group g(s, EUC_2D_NORM);
    Tree t(40, g.get(), nullptr, 2);
    ASSERT_TRUE(t.built());
    KSkdtree_remove_point(t.get(), 3);
    // Snapshot taken after removing point 3, which stays removed through the restores below.
    const std::vector<int> order(t.get()->point_order, t.get()->point_order + 40);
    std::vector<int> lasts;
    for (int p = 0; p < 40; p++) lasts.push_back(t.get()->bucket_of[p]->last);
    for (int p = 0; p < 40; p++)
        if (p != 3) KSkdtree_restore_point(t.get(), p);
    EXPECT_EQ(std::vector<int>(t.get()->point_order, t.get()->point_order + 40), order);
    for (int p = 0; p < 40; p++) EXPECT_EQ(t.get()->bucket_of[p]->last, lasts[p]) << p;
}

}  // namespace

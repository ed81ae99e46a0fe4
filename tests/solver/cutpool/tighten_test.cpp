/*
 * Tests cut tightening on LP points built from two random tours. Every node has x(delta(v)) = 2
 * and every sum is exact in binary, so a tightened cut's left side can be compared exactly with a
 * naive recount over the edges. Each test builds a Graph over the support and calls
 * KStsp_tighten_lpcut_in into a fresh NewCut. A tighten_info is shared across the calls of a test,
 * and the tests check how its counters move. The cases cover random cuts and their membership
 * classes, refused cuts, the hundred-set limit, the last node outside a set, and allocation
 * failures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "solver/base/cutpool/tighten.h"
#include "tests/solver/cutpool/pool_fixture.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Per node, the sets that hold it, one character per set ('1' inside).
std::vector<std::string> Membership(const lpcut_in& c, int ncount) {
    // Each node gets one character per set, so nodes with equal strings belong to the same atom.
    std::vector<std::string> m(ncount, std::string(c.cliquecount, '0'));
    for (int j = 0; j < c.cliquecount; j++)
        for (int v : Nodes(c.cliques[j])) m[v][j] = '1';
    return m;
}

// Each call makes 1..maxsets sets. Each set is either a run starting below ncount - 1 and clipped
// at ncount, or a scatter of up to ncount / 3 random draws, where repeats leave fewer nodes.
std::vector<NodeSet> RandomSets(random_state *r, int ncount, int maxsets) {
    std::vector<NodeSet> sets;
    for (int k = 1 + Draw(r, maxsets); k > 0; k--) {
        NodeSet s;
        if (Draw(r, 2)) {
            int lo = Draw(r, ncount - 1), len = 1 + Draw(r, ncount / 3);
            for (int v = lo; v < std::min(ncount, lo + len); v++) s.push_back(v);
        } else {
            std::vector<char> in(ncount, 0);
            for (int t = 1 + Draw(r, ncount / 3); t > 0; t--) in[Draw(r, ncount)] = 1;
            for (int v = 0; v < ncount; v++)
                if (in[v]) s.push_back(v);
        }
        sets.push_back(s);
    }
    return sets;
}

// The cut is cleared at construction, so releasing it is valid whether or not the call under test
// filled it.
struct NewCut {
    lpcut_in cut;
    NewCut() { KStsp_clear_lpcut_in(&cut); }
    ~NewCut() { KStsp_release_lpcut_in(&cut); }
};

TEST(Tighten, RandomCutsOnDegreeTwoPoints) {
    struct Case {
        int seed, ncount, cuts, maxsets;
    };
    // The last case has up to the hundred sets that a cut may have.
    const Case cases[] = {{1, 12, 200, 3}, {2, 40, 200, 5}, {3, 150, 60, 8}, {4, 7, 200, 2}, {5, 120, 40, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        Support s = TwoTours(c.ncount, c.seed);
        Graph g(s);
        random_state r;
        KSutil_rand_seed(c.seed, &r);
        tighten_info st;
        KStsp_init_tighten_info(&st);
        int moved_cuts = 0;
        for (int t = 0; t < c.cuts; t++) {
            CutIn cut(RandomSets(&r, c.ncount, c.maxsets), 2, c.ncount);
            const double before = NaiveLeftSide(s, cut.cut);
            const tighten_info old = st;
            // Each call must advance the graph's node marker by exactly one.
            const int marker = g.g.nodemarker;
            NewCut nc;
            double imp = -1;
            ASSERT_EQ(KStsp_tighten_lpcut_in(&g.g, &cut.cut, s.x.data(), &nc.cut, &st, &imp), 0);
            EXPECT_EQ(g.g.nodemarker, marker + 1);
            ASSERT_EQ(nc.cut.cliquecount, cut.cut.cliquecount);
            EXPECT_EQ(nc.cut.rhs, cut.cut.rhs);
            EXPECT_EQ(nc.cut.sense, 'G');
            EXPECT_EQ(nc.cut.branch, 0);
            EXPECT_EQ(nc.cut.dominocount, 0);
            EXPECT_GE(imp, 0.0);
            // Degree-2 x: each move changes its set's x(delta) by minus twice its gain; all exact.
            EXPECT_EQ(NaiveLeftSide(s, nc.cut), before - 2 * imp);
            EXPECT_EQ(st.calls, old.calls + 1);
            EXPECT_EQ(st.failures, 0);
            // The improvement reported equals the total of the add and removal gains recorded in
            // the statistics for this call.
            EXPECT_EQ((st.add_gain - old.add_gain) + (st.removal_gain - old.removal_gain), imp);
            // A cut counts as moved only if the call made at least one add or removal.
            if (st.adds + st.removals > old.adds + old.removals) moved_cuts++;

            // Atoms: no atom empties (a node alone in its atom stays until another joins it),
            // so every old membership class is still there, and the new skeleton has one node
            // per old class.
            std::vector<std::string> m0 = Membership(cut.cut, c.ncount), m1 = Membership(nc.cut, c.ncount);
            std::set<std::string> classes0(m0.begin(), m0.end()), classes1(m1.begin(), m1.end());
            for (const std::string& m : classes0) EXPECT_TRUE(classes1.count(m)) << "class " << m << " emptied";
            ASSERT_EQ(nc.cut.skel.atomcount, cut.cut.skel.atomcount);
            std::set<std::string> atomclasses;
            for (int a = 0; a < nc.cut.skel.atomcount; a++) {
                int v = nc.cut.skel.atoms[a];
                if (a > 0) {
                    EXPECT_LT(nc.cut.skel.atoms[a - 1], v);
                }
                EXPECT_TRUE(classes0.count(m1[v]));
                atomclasses.insert(m1[v]);
            }
            EXPECT_EQ(static_cast<int>(atomclasses.size()), nc.cut.skel.atomcount);
            for (int j = 0; j < nc.cut.cliquecount; j++) EXPECT_GT(nc.cut.cliques[j].segcount, 0);
        }
        EXPECT_GT(moved_cuts, c.cuts / 4);  // the cases exercise moves, not only refusals
        EXPECT_EQ(st.time, 0.0);             // the engine clock reads 0
    }
}

// A branch cut or a <= cut is refused with return code 1 and a message on stderr. Neither calls
// nor failures change, so the refusal happens before anything is counted.
TEST(Tighten, RefusedCutsAreNotCounted) {
    Support s = TwoTours(8, 1);
    Graph g(s);
    struct Case {
        const char *err;
        char sense;
        char branch;
    };
    const Case cases[] = {{"try to tighten a branch cut\n", 'G', 1},
                          {"try to tighten a <= cut\n", 'L', 0},
                          {"try to tighten a branch cut\n", 'L', 1}};
    for (const Case& c : cases) {
        CutIn cut({{0, 1, 2}}, 2, 8, c.sense);
        cut.cut.branch = c.branch;
        tighten_info st;
        KStsp_init_tighten_info(&st);
        NewCut nc;
        double imp = -1;
        CaptureStderr();
        EXPECT_EQ(KStsp_tighten_lpcut_in(&g.g, &cut.cut, s.x.data(), &nc.cut, &st, &imp), 1);
        EXPECT_EQ(GetCapturedStderr(), c.err);
        EXPECT_EQ(st.calls, 0);
        EXPECT_EQ(st.failures, 0);
    }
}

TEST(Tighten, MoreThanAHundredSetsAreCopied) {
    const int n = 120;
    Support s = TwoTours(n, 2);
    Graph g(s);
    struct Case {
        int sets;
        bool copied;
    };
    // With 101 sets the cut comes back unchanged with improvement 0 and no call counted. With 100
    // sets it is tightened and counted. The sets {i, i+1} need nodes only up to 101, which is
    // below n = 120.
    for (const Case& c : {Case{101, true}, Case{100, false}}) {
        std::vector<NodeSet> sets;
        for (int i = 0; i < c.sets; i++) sets.push_back({i, i + 1});
        CutIn cut(sets, 2 * c.sets, n);
        tighten_info st;
        KStsp_init_tighten_info(&st);
        NewCut nc;
        double imp = -1;
        ASSERT_EQ(KStsp_tighten_lpcut_in(&g.g, &cut.cut, s.x.data(), &nc.cut, &st, &imp), 0);
        EXPECT_EQ(st.calls, c.copied ? 0 : 1);
        ASSERT_EQ(nc.cut.cliquecount, c.sets);
        if (c.copied) {
            EXPECT_EQ(imp, 0.0);
            for (int j = 0; j < c.sets; j++) EXPECT_EQ(Nodes(nc.cut.cliques[j]), sets[j]);
            EXPECT_EQ(nc.cut.skel.atomcount, cut.cut.skel.atomcount);
        }
    }
}

// For {0, 1, 2, 3} the crossing edges are 0-4 (1.0), 1-4 (0.5), 2-5 (0.5) and 3-5 (1.0), so
// x(delta) = 3. Node 4 sends 1.5 into the set and 0.5 out of it, so joining drops x(delta) by 1 to
// 2, which is reported as an improvement of 0.5.
TEST(Tighten, AGainingNodeJoinsUnlessItIsTheLastOneOutside) {
    // Degree 2 everywhere; nodes 4 and 5 each have 1.5 of x into {0, 1, 2, 3}, so joining it
    // gains 0.5. No set has x(delta) below 2.
    Support s{6,
              {0, 1, 0, 3, 0, 4, 1, 2, 1, 4, 2, 3, 2, 5, 3, 5, 4, 5},
              {0.5, 0.5, 1.0, 1.0, 0.5, 0.5, 0.5, 1.0, 0.5}};
    Graph g(s);
    struct Case {
        NodeSet set;
        double improvement;
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, 0.5},     // 4 or 5 joins: x(delta) from 3 to 2
        {{0, 1, 2, 3, 5}, 0.0},  // 4 alone outside: joining (gain 1) would empty the outside atom
    };
    for (const Case& c : cases) {
        CutIn cut({c.set}, 2, 6);
        ASSERT_EQ(cut.cut.skel.atomcount, 2);
        tighten_info st;
        KStsp_init_tighten_info(&st);
        NewCut nc;
        double imp = -1;
        ASSERT_EQ(KStsp_tighten_lpcut_in(&g.g, &cut.cut, s.x.data(), &nc.cut, &st, &imp), 0);
        EXPECT_EQ(imp, c.improvement);
        int size = 0;
        // A size below 6 shows that no set grew to cover every node.
        KStsp_clique_size(&nc.cut.cliques[0], &size);
        EXPECT_LT(size, 6);
        EXPECT_EQ(NaiveLeftSide(s, nc.cut), 2.0);
    }
}

TEST(Tighten, FailuresAreCountedAndReleaseTheirWork) {
    Support s = TwoTours(30, 3);
    Graph g(s);
    CutIn cut({{0, 1, 2, 3, 4, 5}, {5, 6, 7}, {2, 20}, {3, 11, 12}}, 10, 30);
    tighten_info st;
    KStsp_init_tighten_info(&st);

    NewCut empty;
    CutIn noskel({{0, 1, 2}}, 2, 30);
    // Releasing the skeleton makes the call fail with a message. This failure is counted both as a
    // call and as a failure.
    KStsp_release_skeleton(&noskel.cut.skel);
    CaptureStderr();
    EXPECT_EQ(KStsp_tighten_lpcut_in(&g.g, &noskel.cut, s.x.data(), &empty.cut, &st, nullptr), 1);
    EXPECT_EQ(GetCapturedStderr(), "error, cut in tighten has empty skeleton\n");
    EXPECT_EQ(st.calls, 1);
    EXPECT_EQ(st.failures, 1);

    int failures = 0;
    // The number of allowed allocations rises until the tightening succeeds, and each failing
    // attempt is tallied.
    for (int succeed = 0;; succeed++) {
        NewCut nc;
        int rc;
        CaptureStderr();
        {
            FailAllocAfter fail(succeed);
            rc = KStsp_tighten_lpcut_in(&g.g, &cut.cut, s.x.data(), &nc.cut, &st, nullptr);
        }
        GetCapturedStderr();
        if (rc == 0) break;
        failures++;
    }
    EXPECT_GT(failures, 3);
    // The calls are each allocation failure, plus the empty-skeleton call, plus the final success.
    // The failures are the allocation failures plus the empty-skeleton one.
    EXPECT_EQ(st.calls, failures + 2);
    EXPECT_EQ(st.failures, failures + 1);
}

}  // namespace

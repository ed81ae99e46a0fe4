#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solver/tours/linkern/lk_search.h"
#include "tests/solver/fail_alloc.h"
#include "tests/solver/lk_fixture.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// A norm over node numbers alone, so that the cache can be tried with numbers far beyond any
// coordinate array.
int NumberNorm(int i, int j, datagroup *) { return (i % 1000) * 7 + (j % 1000) * 3 + (i ^ j) % 11; }

TEST(LkDistanceCache, AgreesWithTheNormOnEveryPair) {
    Instance inst = Instance::Uniform(150, 500, 3);
    distobj D;
    ASSERT_EQ(build_distobj(inst.dat(), &D, inst.n()), 0);
    EXPECT_EQ(D.mask + 1, 1024u);  // the smallest power of two of at least 4 * 150
    // Two rounds: the second reads through slots that other pairs have taken over.
    for (int round = 0; round < 2; round++)
        for (int i = 0; i < inst.n(); i++)
            for (int j = 0; j < inst.n(); j++)
                ASSERT_EQ(distobj_length(i, j, &D), KSutil_dat_edgelen(i, j, inst.dat())) << i << " " << j;
    distobj_free(&D);
}

TEST(LkDistanceCache, LargeNodeNumbersFindTheirSlot) {
    // lo * 257 passes the largest int for these numbers; the slot must still be exact.
    datagroup dat;
    KSutil_datagroup_setup(&dat);
    dat.edgelen = NumberNorm;
    distobj D;
    ASSERT_EQ(build_distobj(&dat, &D, 64), 0);
    const std::vector<std::pair<int, int>> pairs = {
        {9000001, 9000002}, {2000000000, 2000000001}, {12, 2100000000}, {8400000, 13}, {9000001, 9000002}};
    for (const auto& [i, j] : pairs) EXPECT_EQ(distobj_length(j, i, &D), NumberNorm(std::min(i, j), std::max(i, j), &dat));
    distobj_free(&D);
}

TEST(LkGraph, ListsAreSortedWithTheFirstEdgeAheadAmongEquals) {
    // Node 0 at the centre, 1..4 at distance 10, 5 at 5, 6 at 20.
    datagroup dat;
    CoordGroup(&dat, EUC_2D_NORM, {0, 10, 0, -10, 0, 5, 20}, {0, 0, 10, 0, -10, 0, 0});
    distobj D;
    ASSERT_EQ(build_distobj(&dat, &D, 7), 0);
    // Edges in list order: 0-3, 0-1, 0-6, 0-5, 4-0, 2-0, a duplicate 1-0 and a self-loop 2-2.
    const std::vector<int> elist = {0, 3, 0, 1, 0, 6, 0, 5, 4, 0, 2, 0, 1, 0, 2, 2};
    lk_graph G;
    ASSERT_EQ(buildgraph(&G, 7, static_cast<int>(elist.size() / 2), elist.data(), &D), 0);
    std::vector<int> others, weights;
    for (const lk_edge *e = G.lists[0]; e->weight != LK_INFINITY; e++) {
        others.push_back(e->other);
        weights.push_back(e->weight);
    }
    EXPECT_EQ(others, (std::vector<int>{5, 3, 1, 4, 2, 1, 6}));
    EXPECT_EQ(weights, (std::vector<int>{5, 10, 10, 10, 10, 10, 20}));
    EXPECT_EQ(G.degree[0], 7);
    EXPECT_EQ(G.degree[1], 2);
    EXPECT_EQ(G.degree[2], 1);  // the self-loop is left out
    EXPECT_EQ(G.lists[2][1].weight, LK_INFINITY);
    lk_graph_free(&G);

    CaptureStderr();
    const std::vector<int> bad = {0, 1, 3, 7};
    EXPECT_EQ(buildgraph(&G, 7, 2, bad.data(), &D), 1);
    EXPECT_NE(GetCapturedStderr().find("outside 0..6"), std::string::npos);
    lk_graph_free(&G);
    distobj_free(&D);
    KSutil_datagroup_release(&dat);
}

// Instances for the attempts: small TSPLIB files of four norms and random points.
std::vector<Instance> AttemptInstances() {
    std::vector<Instance> v;
    for (const char *name : {"ulysses16", "att48", "eil51", "tsp225"}) v.push_back(Instance::Tsplib(name));
    v.push_back(Instance::Uniform(10, 50, 8));
    v.push_back(Instance::Uniform(400, 1000, 9));
    // Many equal lengths: a small grid of coordinates.
    v.push_back(Instance::Uniform(300, 12, 10));
    return v;
}

// Every attempt from every node of a random tour: a gain shortens the tour by exactly that much
// and leaves only its own flips; no gain leaves the tour, the marks and the stacks as they were.
TEST(LkSearch, AttemptsChangeTheTourByExactlyTheirGain) {
    for (Instance& inst : AttemptInstances()) {
        ASSERT_TRUE(inst.ok()) << inst.name();
        SCOPED_TRACE(inst.name());
        const int n = inst.n();
        const std::vector<int> elist = inst.NearestEdges(8);
        for (int mode = 0; mode < 2; mode++) {
            LkWorld w(inst.dat(), n, elist, RandomOrder(n, 5 + mode), 77);
            ASSERT_TRUE(w.ok());
            int gains = 0, failures = 0;
            for (int round = 0; round < 3; round++) {
                for (int t1 = 0; t1 < n; t1++) {
                    const std::vector<int> before = w.Tour();
                    const double len = inst.Length(before);
                    double gain;
                    if (mode == 0) {
                        gain = lk_improve_from(w.state(), t1);
                    } else {
                        // The alternate first step alone, with the mark lk_improve_from sets.
                        const int t2 = twolevel_next(w.list(), t1);
                        lk_mark_removed(w.state()->E, t1, t2);
                        gain = lk_alt_step(w.state(), t1, t2);
                        lk_unmark_removed(w.state()->E, t1, t2);
                    }
                    const std::vector<int> after = w.Tour();
                    ASSERT_TRUE(IsTour(after, n));
                    ASSERT_EQ(twolevel_check(w.list(), n), 0);
                    ASSERT_EQ(w.OutstandingEdgelooks(), 0);
                    if (gain > 0) {
                        gains++;
                        ASSERT_EQ(inst.Length(after), len - gain) << "t1 " << t1;
                        ASSERT_GT(w.state()->fstack->count, 0);
                        // The recorded flips, taken back newest first, give the old tour.
                        while (w.state()->fstack->count > 0) {
                            const flippair f = w.state()->fstack->entries[w.state()->fstack->count - 1];
                            lk_undo(w.state(), f.last, f.first);
                        }
                        ASSERT_EQ(w.Tour(), before);
                        // And apply the move again for the next attempt.
                        if (mode == 0) {
                            ASSERT_EQ(lk_improve_from(w.state(), t1), gain);
                        } else {
                            const int t2 = twolevel_next(w.list(), t1);
                            lk_mark_removed(w.state()->E, t1, t2);
                            ASSERT_EQ(lk_alt_step(w.state(), t1, t2), gain);
                            lk_unmark_removed(w.state()->E, t1, t2);
                        }
                        ASSERT_EQ(w.Tour(), after);
                        w.state()->fstack->count = 0;
                    } else {
                        failures++;
                        ASSERT_EQ(gain, 0.0);
                        ASSERT_EQ(after, before) << "t1 " << t1;
                        ASSERT_EQ(w.state()->fstack->count, 0);
                    }
                    ASSERT_EQ(lk_state_check(w.state()), 0) << "t1 " << t1;
                }
            }
            EXPECT_GT(gains, 0);
            EXPECT_GT(failures, 0);
        }
    }
}

// A pass with an undo stack that overflows at once: the tour is saved once, and reloading it and
// taking back the recorded flips gives the tour before the pass, as a rejected kick needs.
TEST(LkSearch, PassPastTheUndoLimitSavesTheTourOnce) {
    Instance inst = Instance::Tsplib("tsp225");
    ASSERT_TRUE(inst.ok());
    const int n = inst.n();
    const std::vector<int> start = RandomOrder(n, 11);
    LkWorld w(inst.dat(), n, inst.NearestEdges(8), start, 3, /*undo_limit=*/4);
    ASSERT_TRUE(w.ok());
    std::vector<int> saved(n, -1);
    w.QueueAll();
    double len = inst.Length(start);
    lk_pass(w.state(), w.undo(), &len, saved.data());
    EXPECT_EQ(w.Queued(), 0);
    const std::vector<int> after = w.Tour();
    EXPECT_EQ(inst.Length(after), len);
    EXPECT_LT(len, inst.Length(start));
    ASSERT_NE(saved[0], -1);
    EXPECT_TRUE(IsTour(saved, n));
    EXPECT_GE(w.undo()->count, w.undo()->limit);
    EXPECT_LE(w.undo()->count, w.undo()->room);

    twolevel_list F;
    ASSERT_EQ(twolevel_setup(&F, n, saved.data()), 0);
    for (int k = w.undo()->count - 1; k >= 0; k--) twolevel_flip(&F, w.undo()->entries[k].last, w.undo()->entries[k].first);
    std::vector<int> back(n);
    twolevel_cycle(&F, back.data());
    twolevel_free(&F);
    std::vector<int> start_from_zero(n);
    {
        twolevel_list G;
        ASSERT_EQ(twolevel_setup(&G, n, start.data()), 0);
        twolevel_cycle(&G, start_from_zero.data());
        twolevel_free(&G);
    }
    EXPECT_EQ(back, start_from_zero);
}

TEST(LkSearch, PoolFailuresAreSkipped) {
    // With every further allocation failing, no candidate item can be had: the attempts find
    // less, but the tour stays a tour and its length stays exact.
    Instance inst = Instance::Tsplib("eil51");
    ASSERT_TRUE(inst.ok());
    const int n = inst.n();
    const std::vector<int> start = RandomOrder(n, 2);
    LkWorld w(inst.dat(), n, inst.NearestEdges(6), start, 3);
    ASSERT_TRUE(w.ok());
    std::vector<int> saved(n, -1);
    double len = inst.Length(start);
    w.QueueAll();
    {
        FailAllocAfter fail(0);
        CaptureStderr();
        lk_pass(w.state(), w.undo(), &len, saved.data());
        GetCapturedStderr();
    }
    EXPECT_TRUE(IsTour(w.Tour(), n));
    EXPECT_EQ(inst.Length(w.Tour()), len);
}

}  // namespace

// Lifting chunk faults: every cut checked against every tour of the whole graph, on small
// supports whose x lies outside the tour polytope.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/base/util/random_state.h"
#include "solver/cuts/localcuts/chunk.h"
#include "solver/cuts/localcuts/chunk_cover.h"
#include "tests/solver/cuts/cut_check.h"
#include "tests/solver/cuts/support_gen.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// One cut as the lift callbacks hand it over: a list of cliques, each a list of graph nodes, and a
// right-hand side. CutValue reads it as the sum over the cliques of x(delta(S)), which must be at
// least rhs.
struct Cut {
    std::vector<std::vector<int>> cliques;
    int rhs = 0;
};

// State shared by every callback through the void* user pointer. open is the cut between Begin and
// Finish or Abandon, and building checks that the calls come in that order. fail_at makes one
// callback report failure. timer points at a KSchunk_timing local to FindAndLift, so it is nulled
// before that function returns.
struct Cuts {
    std::vector<Cut> done;
    Cut open;
    bool building = false;
    int begun = 0, abandoned = 0, faults = 0;
    int fail_at = -1;  // 0 begin, 1 add, 2 finish
    int lifts_failed = 0;
    KSchunk_timing *timer = nullptr;
};

// Clears the open cut. It reports failure only when fail_at is 0. The EXPECT_FALSE catches a Begin
// that arrives while a cut is still open.
int Begin(void *u) {
    Cuts *c = static_cast<Cuts *>(u);
    EXPECT_FALSE(c->building);
    c->begun++;
    c->building = true;
    c->open = Cut{};
    return c->fail_at == 0;
}
// Copies count node ids from nodes as one more clique of the open cut. It fails only when fail_at
// is 1.
int AddClique(int *nodes, int count, void *u) {
    Cuts *c = static_cast<Cuts *>(u);
    EXPECT_TRUE(c->building);
    c->open.cliques.emplace_back(nodes, nodes + count);
    return c->fail_at == 1;
}
// Drops the open cut without storing it. Counting abandoned lets the tests check begun == done +
// abandoned.
int Abandon(void *u) {
    Cuts *c = static_cast<Cuts *>(u);
    EXPECT_TRUE(c->building);
    c->building = false;
    c->abandoned++;
    return 0;
}
// With fail_at 2 this returns 1 and leaves building true, so the lifter must follow with Abandon;
// CallbackFailuresLeaveNoHalfCut checks this. On success it stores the cut and sets *stop to 1,
// asking the caller to end after this cut.
int Finish(int rhs, int *stop, void *u) {
    Cuts *c = static_cast<Cuts *>(u);
    EXPECT_TRUE(c->building);
    if (c->fail_at == 2) return 1;
    c->building = false;
    c->open.rhs = rhs;
    c->done.push_back(c->open);
    *stop = 1;
    return 0;
}

// Fault callback of the separation. It lifts each fault into cuts with the same Cuts state. A
// failed lift is only counted and never returned, and *stop stays 0, so separation goes on to
// later faults.
int LiftFault(KSchunk_graph *g, KSchunk_fault *f, int *stop, void *u) {
    Cuts *c = static_cast<Cuts *>(u);
    c->faults++;
    KSchunk_lift_callbacks cb = {Begin, AddClique, Abandon, Finish, c};
    const int rc = KSchunk_lift(g, f, &c->timer->lift_timing, &cb);
    if (rc) c->lifts_failed++;
    *stop = 0;
    return 0;
}

// Chunk callback of the finder. The unnamed stop flag is left alone, and the separation's status
// is returned as the callback's.
int SeparateChunk(KSchunk_graph *g, int *, void *u) {
    Cuts *c = static_cast<Cuts *>(u);
    KSchunk_fault_callback fcb = {LiftFault, c};
    return KSchunk_separate_chunk(g, &c->timer->separate_timing, &fcb);
}

// Runs the whole finder, separation and lift chain on one support. The random state is always
// seeded with 3, so the same support and flags reach the same faults on each call;
// CallbackFailuresLeaveNoHalfCut relies on this. stdout is discarded, and stderr is kept to
// explain failures.
Cuts FindAndLift(const support_gen::Support& s, int flags, int fail_at = -1) {
    KSchunk_timing t;
    KSchunk_timing_init(&t);
    random_state r;
    KSutil_rand_seed(3, &r);
    Cuts cuts;
    cuts.timer = &t;
    cuts.fail_at = fail_at;
    KSchunk_chunk_callback cb = {SeparateChunk, &cuts};
    CaptureStdout();
    CaptureStderr();
    // elist holds two ends per edge, so the edge count is x.size().
    const int rc = KSchunk_finder(s.ncount, static_cast<int>(s.x.size()), s.elist.data(), s.x.data(), 0.0, flags,
                                  &t, &cb, &r);
    GetCapturedStdout();
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(rc, 0) << err;
    EXPECT_EQ(cuts.lifts_failed, 0) << err;
    cuts.timer = nullptr;
    return cuts;
}

// x-degree 2, outside the tour polytope: a cycle at 0.5 on the first small nodes, one on the
// others, and a random tour at 0.5; each part has x(delta) = 1.
support_gen::Support HalfCycles(int n, std::mt19937_64& rng, int small = 3) {
    support_gen::Builder b(n);
    std::vector<int> t = support_gen::random_tour(n, rng);
    support_gen::add_cycle(b, t, 0.5);
    std::vector<int> lo, hi;
    // Nodes below small form one part and the rest the other; with n 7 and small 3 that is {0,1,2}
    // and {3,...,6}.
    for (int i = 0; i < n; i++) (i < small ? lo : hi).push_back(i);
    support_gen::shuffle(lo, rng);
    support_gen::shuffle(hi, rng);
    support_gen::add_cycle(b, lo, 0.5);
    support_gen::add_cycle(b, hi, 0.5);
    return b.finish();
}

// Left side of the cut at a 0/1 or fractional edge vector over the pairs of n nodes.
double CutValue(const Cut& c, int n, const std::function<double(int, int)>& x) {
    // For each clique, one membership vector is built and every pair with exactly one end inside
    // is summed, which gives x(delta(S)). For example, clique {0,1} on a tour counts the two or
    // more tour edges leaving it.
    double v = 0.0;
    for (const std::vector<int>& S : c.cliques) {
        std::vector<char> in(n, 0);
        for (int a : S) in[a] = 1;
        for (int a = 0; a < n; a++)
            for (int b = a + 1; b < n; b++)
                if (in[a] != in[b]) v += x(a, b);
    }
    return v;
}

TEST(ChunkLift, CutsHoldForEveryTour) {
    std::mt19937_64 rng(143);
    int cuts_seen = 0, violated = 0;
    for (int trial = 0; trial < 12; trial++) {
        // n cycles through 7, 8 and 9.
        const int n = 7 + trial % 3;
        support_gen::Support s = HalfCycles(n, rng);
        for (int kind : {0, 8, 4}) {
            const int chunk = 8;
            // The kind goes in the low bits, and the value 8 goes in both fields starting at bits
            // 8 and 16; 8 << 8 is 2048 and 8 << 16 is 524288.
            const Cuts cuts = FindAndLift(s, kind | (chunk << 8) | (chunk << 16));
            SCOPED_TRACE(testing::Message() << "trial " << trial << " kind " << kind);
            // Every begun cut must end in exactly one Finish or Abandon.
            EXPECT_EQ(cuts.begun, static_cast<int>(cuts.done.size()) + cuts.abandoned);
            // X is the symmetric n by n matrix of x. It uses += so that repeated pairs in the
            // support add up.
            std::vector<double> X(n * n, 0.0);
            for (size_t e = 0; e < s.x.size(); e++) {
                X[s.elist[2 * e] * n + s.elist[2 * e + 1]] += s.x[e];
                X[s.elist[2 * e + 1] * n + s.elist[2 * e]] += s.x[e];
            }
            for (const Cut& c : cuts.done) {
                cuts_seen++;
                for (const auto& S : c.cliques) {
                    EXPECT_GE(S.size(), 2u);
                    for (int a : S) {
                        EXPECT_GE(a, 0);
                        EXPECT_LT(a, n);
                    }
                }
                double worst = 1e30;
                // The tour is an n*n 0/1 matrix indexed a * n + b. worst is the smallest left side
                // over all tours, so the cut is valid exactly when worst >= rhs.
                cut_check::for_every_tour(n, [&](const std::vector<char>& T) {
                    worst = std::min(worst, CutValue(c, n, [&](int a, int b) { return T[a * n + b] * 1.0; }));
                });
                EXPECT_GE(worst, c.rhs);
                const double atx = CutValue(c, n, [&](int a, int b) { return X[a * n + b]; });
                // Violation by x is counted and printed only; no expectation depends on it.
                if (atx < c.rhs - 1e-6) violated++;
            }
        }
    }
    // At least 6 cuts must come out of the 36 runs.
    EXPECT_GT(cuts_seen, 5);
    printf("cuts %d, violated by x %d\n", cuts_seen, violated);
}

TEST(ChunkLift, CallbackFailuresLeaveNoHalfCut) {
    std::mt19937_64 rng(11);
    const int flags = 8 | (8 << 8) | (8 << 16);
    support_gen::Support s;
    Cuts clean;
    // Tries up to 30 supports until one yields a cut with no injected failure, so the failure runs
    // below start from a support known to reach Finish.
    for (int k = 0; k < 30 && clean.done.empty(); k++) {
        s = HalfCycles(9, rng);
        clean = FindAndLift(s, flags);
    }
    ASSERT_FALSE(clean.done.empty());
    for (int fail_at : {0, 1, 2}) {
        SCOPED_TRACE(fail_at);
        const Cuts cuts = FindAndLift(s, flags, fail_at);
        EXPECT_TRUE(cuts.done.empty());
        EXPECT_GT(cuts.abandoned, 0);
        // Every begun cut was abandoned and none finished, whichever callback failed.
        EXPECT_EQ(cuts.begun, cuts.abandoned);
    }
}

TEST(ChunkLift, ValuesOutsideTheIntRangeGiveNoCut) {
    // A path of four chunk nodes, all touching the outside, with 1073741823 on its three edges
    // and the path itself as the tight tour.
    KSchunk_graph *g = KSchunk_graph_alloc(4, 5);
    ASSERT_NE(g, nullptr);
    // The path 0-1-2-3 carries weight 1, and the chords 0-2 and 1-3 carry weight 0.
    const int ends[5][2] = {{0, 1}, {1, 2}, {2, 3}, {0, 2}, {1, 3}};
    for (int e = 0; e < 5; e++) {
        g->end0[e] = ends[e][0];
        g->end1[e] = ends[e][1];
        g->fixed[e] = -1;
        g->weight[e] = e < 3 ? 1.0 : 0.0;
    }
    for (int i = 0; i < 4; i++) {
        g->inner[i] = 0;
        g->origs[i] = nullptr;
    }
    // Three coefficients of 1073741823 on the tight path sum to 3221225469, above INT_MAX
    // 2147483647, so any int sum of them would overflow.
    int coef[5] = {1073741823, 1073741823, 1073741823, 0, 0};
    int tight[5] = {1, 1, 1, 0, 0};
    // The fault is the inequality {coef, rhs}, one tight tour, and that tour.
    KSchunk_fault f = {{coef, INT_MAX - 1}, 1, tight};
    KSchunk_timing t;
    KSchunk_timing_init(&t);
    Cuts cuts;
    KSchunk_lift_callbacks cb = {Begin, AddClique, Abandon, Finish, &cuts};
    CaptureStderr();
    const int rc = KSchunk_lift(g, &f, &t.lift_timing, &cb);
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(cuts.begun, 0);
    // "runtime error" begins the reports of the undefined-behavior sanitizer, so its absence shows
    // the overflow was never computed in int.
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
    // Violated by 0.01 exactly: nothing at all.
    int small[5] = {1, 0, 0, 0, 0};
    g->weight[0] = 0.01;
    KSchunk_fault g2 = {{small, 0}, 0, nullptr};
    // cuts keeps its counts from the first call, so begun 0 covers both calls.
    EXPECT_EQ(KSchunk_lift(g, &g2, &t.lift_timing, &cb), 0);
    EXPECT_EQ(cuts.begun, 0);
    KSchunk_graph_free(g);
}

// Faults built by hand on complete chunks of 5 or 6 nodes with two graph nodes outside: random
// coefficients on every edge, the fixed ones included, the right-hand side the oracle's best
// chunk tour, and x at 1 on the free edges of positive coefficient. A pair fixed at 0 that
// carries a coefficient must have it lifted, even where the tight tours could join its ends;
// freed unchecked, the cut is violated by the tours that use it.
TEST(ChunkLift, FixedEdgesWithCoefficientsGiveValidCuts) {
    std::mt19937_64 rng(4711);
    int cuts_seen = 0, with_fixed_coef = 0, invalid = 0;
    for (int trial = 0; trial < 400; trial++) {
        // N adds the two outside graph nodes. m is the pair count of the complete chunk: 10 for n
        // 5, 15 for n 6.
        const int n = 5 + trial % 2, N = n + 2, m = n * (n - 1) / 2;
        KSchunk_graph *g = KSchunk_graph_alloc(n, m);
        ASSERT_NE(g, nullptr);
        std::vector<int> coef(m), tour(m);
        bool fixed0_coef = false;
        std::vector<char> at_one(n, 0);  // edges fixed at 1 form a matching, as in shrunk chunks
        // Edges are numbered by their larger end: 01, 02, 12, 03, 13, 23, and so on.
        for (int j = 1, e = 0; j < n; j++)
            for (int i = 0; i < j; i++, e++) {
                g->end0[e] = i;
                g->end1[e] = j;
                const int r = support_gen::draw(rng, 10);
                // r < 3 fixes the edge at 0. r == 3 fixes it at 1 only when neither end already
                // has an edge at 1. Every other draw leaves it free (-1).
                g->fixed[e] = r < 3 ? 0 : (r == 3 && !at_one[i] && !at_one[j] ? 1 : -1);
                if (g->fixed[e] == 1) at_one[i] = at_one[j] = 1;
                coef[e] = support_gen::draw(rng, 6) - 1;
                if (g->fixed[e] == 0 && coef[e] != 0) fixed0_coef = true;
            }
        for (int i = 0; i < n; i++) {
            // Each chunk node keeps a -1 ended list holding the single node i.
            g->origs[i] = KSutil_alloc_array_nonzero<int>(2);
            ASSERT_NE(g->origs[i], nullptr);
            g->origs[i][0] = i;
            g->origs[i][1] = -1;
            g->inner[i] = support_gen::draw(rng, 8) == 0;
        }
        double atx = 0.0;
        for (int e = 0; e < m; e++) {
            // x is 1 on edges fixed at 1 and on free edges of positive coefficient, and 0
            // otherwise. atx is coef . x.
            g->weight[e] = g->fixed[e] == 1 || (g->fixed[e] == -1 && coef[e] > 0) ? 1.0 : 0.0;
            atx += coef[e] * g->weight[e];
        }
        KSchunk_timing t;
        KSchunk_timing_init(&t);
        chunk_inequality ci = {coef.data(), 0};
        int value = 0;
        CaptureStdout();
        const int rc = KSchunk_oracle(g, &ci, tour.data(), &value, 0, 100, &t.lift_timing.oracle_timing);
        GetCapturedStdout();
        // Instances are skipped where the oracle fails or x does not exceed the best tour value by
        // more than 0.5. With integer coefficients, this means atx >= value + 1.
        if (rc != 0 || atx <= value + 0.5) {
            KSchunk_graph_free(g);
            continue;
        }
        // The oracle's best tour is the single tight tour, and its value is the right-hand side.
        KSchunk_fault f = {{coef.data(), value}, 1, tour.data()};
        Cuts cuts;
        KSchunk_lift_callbacks cb = {Begin, AddClique, Abandon, Finish, &cuts};
        CaptureStdout();
        CaptureStderr();
        const int lrc = KSchunk_lift(g, &f, &t.lift_timing, &cb);
        GetCapturedStdout();
        const std::string err = GetCapturedStderr();
        EXPECT_EQ(lrc, 0) << err;
        KSchunk_graph_free(g);
        for (const Cut& c : cuts.done) {
            cuts_seen++;
            // Counts cuts coming from instances where some edge fixed at 0 carries a nonzero
            // coefficient.
            with_fixed_coef += fixed0_coef;
            double worst = 1e30;
            cut_check::for_every_tour(N, [&](const std::vector<char>& T) {
                worst = std::min(worst, CutValue(c, N, [&](int a, int b) { return T[a * N + b] * 1.0; }));
            });
            // Cuts that any tour of the N graph nodes violates are counted here, and only the
            // total is checked.
            if (worst < c.rhs) invalid++;
        }
    }
    EXPECT_EQ(invalid, 0);
    // More than 10 cuts must come from faults with coefficients on edges fixed at 0, so that case
    // is really exercised.
    EXPECT_GT(with_fixed_coef, 10);
    printf("cuts %d, %d of faults with coefficients on pairs fixed at 0\n", cuts_seen, with_fixed_coef);
}

// The clique cover on its own, over the three pairs 01, 02, 12 of a complete chunk graph with
// two graph nodes outside. A negative coefficient never leaves the facet graph, so it gives no
// cut and the call ends.
TEST(ChunkLift, CliqueCoverOfCompleteChunks) {
    const struct {
        const char *name;
        int coef[3];
        int rhs;
        std::vector<std::vector<int>> cliques;  // empty: no cut
        int cut_rhs;
    } cases[] = {
        {"negative coefficient", {1, 1, -1}, 2, {}, 0},
        {"negative only", {0, 0, -1}, 0, {}, 0},
        {"triangle", {1, 1, 1}, 2, {{0, 1, 2}}, 2},
        {"one edge", {1, 0, 0}, 1, {{0, 1}}, 2},
        {"two edges at a node", {1, 1, 0}, 2, {{0, 1}, {0, 2}}, 4},
    };
    // In "two edges at a node", the cliques {0,1} and {0,2} each cross every tour at least twice,
    // which gives right-hand side 4.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KSchunk_graph *g = KSchunk_graph_alloc(3, 3);
        ASSERT_NE(g, nullptr);
        const int ends[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (int e = 0; e < 3; e++) {
            g->end0[e] = ends[e][0];
            g->end1[e] = ends[e][1];
            g->fixed[e] = -1;
            g->weight[e] = 0.0;
        }
        for (int i = 0; i < 3; i++) {
            g->inner[i] = 0;
            g->origs[i] = KSutil_alloc_array_nonzero<int>(2);
            ASSERT_NE(g->origs[i], nullptr);
            g->origs[i][0] = i;
            g->origs[i][1] = -1;
        }
        KSchunk_timing t;
        KSchunk_timing_init(&t);
        Cuts cuts;
        KSchunk_lift_callbacks cb = {Begin, AddClique, Abandon, Finish, &cuts};
        int stop = 0;
        CaptureStderr();
        // The facet is given directly as coefficients and rhs, without a fault or tight tours.
        const int rc = KSchunk_collect_facet(g, c.coef, c.rhs, &t.lift_timing, &cb, &stop);
        const std::string err = GetCapturedStderr();
        KSchunk_graph_free(g);
        EXPECT_EQ(rc, 0) << err;
        if (c.cliques.empty()) {
            EXPECT_EQ(cuts.begun, 0);
            continue;
        }
        // Each case that gives a cut gives exactly one; Finish sets stop after it.
        ASSERT_EQ(cuts.done.size(), 1u);
        Cut cut = cuts.done[0];
        // Sorting nodes within cliques and then the cliques themselves makes the comparison ignore
        // the order of emission.
        for (auto& S : cut.cliques) std::sort(S.begin(), S.end());
        std::sort(cut.cliques.begin(), cut.cliques.end());
        EXPECT_EQ(cut.cliques, c.cliques);
        EXPECT_EQ(cut.rhs, c.cut_rhs);
        // The stop set by Finish must reach the caller's flag.
        EXPECT_EQ(stop, 1);
        double worst = 1e30;
        // The 5 graph nodes are the three chunk nodes and the two outside. For the triangle
        // {0,1,2}, every tour of 5 nodes crosses it at least twice, so the worst value is at least
        // 2.
        cut_check::for_every_tour(5, [&](const std::vector<char>& T) {
            worst = std::min(worst, CutValue(cut, 5, [&](int a, int b) { return T[a * 5 + b] * 1.0; }));
        });
        EXPECT_GE(worst, cut.rhs);
    }
}

} // namespace

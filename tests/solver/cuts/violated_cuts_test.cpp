/*
 * Tests the minimum-cut search behind KScut_violated_cuts, along with mincut_work and
 * flip_the_cut, on small supports from support_gen and on hand-built ones. Each reported set goes
 * through a collecting callback into a vector. Every entry is then checked against a direct
 * recount of x(delta(S)), and the smallest value is compared with a brute-force enumeration of all
 * cuts. Other cases pin down the cutoff rules (strict in the loop, inclusive while shrinking),
 * complementing a cut, and the error codes and messages. The last case covers allocation failures
 * injected one allocation later each round.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/cuts/violated_cuts.h"
#include "tests/solver/cuts/support_gen.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using support_gen::Support;

// One reported set: the value the callback was given and a copy of its nodes.
struct Reported {
    double value;
    std::vector<int> nodes;
};

// Callback that appends each set to the vector behind data, so data must point to a
// std::vector<Reported>; returning 0 lets the search go on.
int record_set(double value, int count, int *nodes, void *data)
{
    auto *out = static_cast<std::vector<Reported> *>(data);
    out->push_back({value, std::vector<int>(nodes, nodes + count)});
    return 0;
}

// Callback that always refuses with 3; the Failures test expects KScut_violated_cuts to pass that
// 3 back and print "doit_fn failed".
int refuse_set(double, int, int *, void *)
{
    return 3;
}

// Marks the nodes of S, then sums x over edges with exactly one end marked. For the two triangles,
// S = {0, 1, 2} is crossed only by 2-3 and 0-5 at 0.5 each, giving 1.0.
double set_value(const Support &s, const std::vector<int> &nodes)
{
    std::vector<char> in(static_cast<size_t>(s.ncount), 0);
    for (int v : nodes) in[static_cast<size_t>(v)] = 1;
    double sum = 0.0;
    for (size_t e = 0; e < s.x.size(); e++)
        if (in[static_cast<size_t>(s.elist[2 * e])] != in[static_cast<size_t>(s.elist[2 * e + 1])]) sum += s.x[e];
    return sum;
}

// The naive twin: the smallest x(delta(S)) over every proper nonempty S.
double enumerated_min(const Support &s)
{
    // Starts far above any cut value, so the first subset always replaces it.
    double best = 1e300;
    const int n = s.ncount;
    // Masks run from 1 to 2^n - 2, leaving out the empty and the full set; n must stay below 32
    // for the shift.
    for (unsigned mask = 1; mask + 1 < (1u << n); mask++) {
        // Only sets holding node 0 are kept, so each cut is counted once. For n = 3 these are
        // masks 1, 3 and 5: {0}, {0, 1} and {0, 2}.
        if (!(mask & 1u)) continue;  // S and its complement cut alike
        std::vector<int> nodes;
        for (int i = 0; i < n; i++)
            if (mask >> i & 1u) nodes.push_back(i);
        best = std::min(best, set_value(s, nodes));
    }
    return best;
}

// Runs the search with record_set, stores its return code in rc and returns every set reported, in
// the order given.
std::vector<Reported> violated(const Support &s, double cutoff, int *rc)
{
    std::vector<Reported> seen;
    *rc = KScut_violated_cuts(s.ncount, static_cast<int>(s.x.size()), s.elist.data(), s.x.data(), cutoff, record_set,
                              &seen);
    return seen;
}

// Each report must be a proper nonempty set of distinct, in-range nodes whose recounted value
// matches within 1e-9. Its value may equal the cutoff but never exceed it, since sets at the
// cutoff are passed on while shrinking.
void check_reported(const Support &s, const std::vector<Reported> &seen, double cutoff)
{
    for (const Reported &r : seen) {
        std::vector<int> nodes = r.nodes;
        std::sort(nodes.begin(), nodes.end());
        ASSERT_FALSE(nodes.empty());
        ASSERT_LT(nodes.size(), static_cast<size_t>(s.ncount));
        EXPECT_TRUE(std::adjacent_find(nodes.begin(), nodes.end()) == nodes.end()) << "node listed twice";
        EXPECT_TRUE(nodes.front() >= 0 && nodes.back() < s.ncount);
        EXPECT_NEAR(set_value(s, nodes), r.value, 1e-9);
        EXPECT_LE(r.value, cutoff);
    }
}

TEST(ViolatedCuts, RandomFractionalPoints)
{
    // Just below 2, so a set crossing at exactly 2 is not taken as violated despite rounding.
    const double cutoff = 1.9999;
    // Two tours cross every cut at least twice each, so their union has no violated set; the
    // joined halves always have one.
    struct Case {
        const char *name;
        bool joined;
        int min_violated;
    } cases[] = {{"two tours", false, 0}, {"two halves joined", true, 100}};
    std::mt19937_64 rng(4242);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int found_violated = 0;
        for (int trial = 0; trial < 200; trial++) {
            // Joined supports start at 6 nodes; support_gen::joined may decline a draw, and that
            // trial is skipped.
            int n = (c.joined ? 6 : 3) + support_gen::draw(rng, c.joined ? 9 : 12);
            Support s;
            if (c.joined) {
                if (!support_gen::joined(n, rng, support_gen::two_tours, &s)) continue;
            } else {
                s = support_gen::two_tours(n, rng);
            }
            int rc = 0;
            std::vector<Reported> seen = violated(s, cutoff, &rc);
            ASSERT_EQ(rc, 0);
            check_reported(s, seen, cutoff);
            double best = enumerated_min(s);
            // When the true minimum is below the cutoff, some reported set must reach it within
            // 1e-9.
            if (best < cutoff) {
                found_violated++;
                bool hit = std::any_of(seen.begin(), seen.end(),
                                       [&](const Reported &r) { return r.value < best + 1e-9; });
                EXPECT_TRUE(hit) << "trial " << trial << ": minimum " << best << " not reported";
            }

            // The same loop asked for its minimum and one set of that value.
            double minval = -1.0;
            // mincut_work allocates cut, and the test releases it with KSutil_free_bytes.
            int *cut = nullptr, cutcount = 0;
            ASSERT_EQ(mincut_work(s.ncount, static_cast<int>(s.x.size()), s.elist.data(), s.x.data(), &minval, &cut,
                                  &cutcount, cutoff, nullptr, nullptr),
                      0);
            ASSERT_NE(cut, nullptr);
            std::vector<int> nodes(cut, cut + cutcount);
            KSutil_free_bytes(cut);
            // The returned side is expected to be the smaller one, at most half the nodes.
            EXPECT_LE(cutcount, s.ncount / 2);
            EXPECT_NEAR(set_value(s, nodes), minval, 1e-9);
            if (best < cutoff) {
                EXPECT_NEAR(minval, best, 1e-9);
            }
        }
        // The fixtures must exercise the reporting, not only the silence.
        EXPECT_GE(found_violated, c.min_violated);
    }
}

TEST(ViolatedCuts, TwoTrianglesJoinedByHalves)
{
    // Triangles {0, 1, 2} and {3, 4, 5}: two edges at 1 and one at 0.5 each, joined by 2-3 and
    // 0-5 at 0.5.
    Support s{6, {0, 1, 1, 2, 0, 2, 3, 4, 4, 5, 3, 5, 2, 3, 0, 5}, {1.0, 1.0, 0.5, 1.0, 1.0, 0.5, 0.5, 0.5}};
    int rc = 0;
    std::vector<Reported> seen = violated(s, 1.9999, &rc);
    ASSERT_EQ(rc, 0);
    check_reported(s, seen, 1.9999);
    bool triangle = false;
    for (const Reported &r : seen) {
        std::vector<int> nodes = r.nodes;
        std::sort(nodes.begin(), nodes.end());
        // Exact comparison is fine here: 0.5 + 0.5 is exactly 1.0 in binary floating point.
        if ((nodes == std::vector<int>{0, 1, 2} || nodes == std::vector<int>{3, 4, 5}) && r.value == 1.0)
            triangle = true;
    }
    EXPECT_TRUE(triangle);
}

// The loop passes only values strictly below the cutoff. In K(4,4) nothing shrinks, so the
// first cut, {1} at value 4, comes from the loop alone and is never met again.
TEST(ViolatedCuts, LoopTakesValuesBelowTheCutoff)
{
    // K(4,4) between even and odd nodes, every edge at 1.0, so each node has degree 4 and each
    // singleton cut has value 4.
    Support s{8, {}, {}};
    for (int a = 0; a < 8; a += 2)
        for (int b = 1; b < 8; b += 2) {
            s.elist.push_back(a);
            s.elist.push_back(b);
            s.x.push_back(1.0);
        }
    struct Case {
        double cutoff;
        bool singleton_one;
    } cases[] = {{4.0, false}, {4.0001, true}};
    for (const Case &c : cases) {
        int rc = 0;
        std::vector<Reported> seen = violated(s, c.cutoff, &rc);
        ASSERT_EQ(rc, 0);
        check_reported(s, seen, c.cutoff);
        bool one = std::any_of(seen.begin(), seen.end(),
                               [](const Reported &r) { return r.nodes == std::vector<int>{1}; });
        EXPECT_EQ(one, c.singleton_one) << c.cutoff;
    }
}

// While shrinking, a set at exactly the cutoff is passed on.
TEST(ViolatedCuts, ShrinkingTakesValuesAtTheCutoff)
{
    // One edge at 2.0 between two nodes; with cutoff 2.0 exactly two sets are expected, the first
    // being {0} at 2.0.
    Support s{2, {0, 1}, {2.0}};
    int rc = 0;
    std::vector<Reported> seen = violated(s, 2.0, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].nodes, std::vector<int>{0});
    EXPECT_EQ(seen[0].value, 2.0);
}

TEST(ViolatedCuts, FlipTheCut)
{
    // Each case gives the node count, the cut, the expected return code and the array afterwards.
    // A cut is replaced by its complement in increasing order; a cut covering every node is
    // refused with rc 1 and left as it was.
    struct Case {
        int n;
        std::vector<int> cut;
        int rc;
        std::vector<int> after;
    } cases[] = {
        {5, {4, 0, 2}, 0, {1, 3}},
        {3, {1}, 0, {0, 2}},
        {3, {2, 0, 1}, 1, {2, 0, 1}},
    };
    for (const Case &c : cases) {
        // Allocated through KSutil_alloc_bytes because flip_the_cut works through &cut and may
        // replace the array.
        int *cut = static_cast<int *>(KSutil_alloc_bytes(c.cut.size() * sizeof(int)));
        std::copy(c.cut.begin(), c.cut.end(), cut);
        int count = static_cast<int>(c.cut.size());
        CaptureStderr();
        EXPECT_EQ(flip_the_cut(c.n, &cut, &count), c.rc);
        EXPECT_EQ(GetCapturedStderr(), c.rc ? "cut is the entire graph\n" : "");
        EXPECT_EQ(std::vector<int>(cut, cut + count), c.after);
        KSutil_free_bytes(cut);
    }
}

TEST(ViolatedCuts, Failures)
{
    // Node 0 has no edge; K(4,4) on 1..8 does not shrink, so node 0 stays first.
    Support lonely{9, {}, {}};
    // K(4,4) on nodes 1..8 while node 0 has no edge at all, so the support is disconnected.
    for (int a = 1; a < 9; a += 2)
        for (int b = 2; b < 9; b += 2) {
            lonely.elist.push_back(a);
            lonely.elist.push_back(b);
            lonely.x.push_back(1.0);
        }
    Support triangles{6, {0, 1, 1, 2, 0, 2, 3, 4, 4, 5, 3, 5, 2, 3, 0, 5}, {1.0, 1.0, 0.5, 1.0, 1.0, 0.5, 0.5, 0.5}};
    struct Case {
        const char *name;
        const Support *s;
        // Same callback signature as record_set and refuse_set.
        int (*doit)(double, int, int *, void *);
        int rc;
        std::string message;
    } cases[] = {
        {"disconnected", &lonely, record_set, 1, "Disconnected graph\nmincut_work failed\n"},
        {"callback refuses", &triangles, refuse_set, 3, "doit_fn failed\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Reported> seen;
        CaptureStderr();
        int rc = KScut_violated_cuts(c.s->ncount, static_cast<int>(c.s->x.size()), c.s->elist.data(), c.s->x.data(),
                                     1.9999, c.doit, &seen);
        std::string err = GetCapturedStderr();
        EXPECT_EQ(rc, c.rc);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    {
        // A cut pointer without a cutcount pointer must be refused with rc 1 and its message.
        double minval;
        int *cut = nullptr;
        CaptureStderr();
        EXPECT_EQ(mincut_work(triangles.ncount, 8, triangles.elist.data(), triangles.x.data(), &minval, &cut, nullptr,
                              1.9999, nullptr, nullptr),
                  1);
        EXPECT_EQ(GetCapturedStderr(), "cut specified, but not cutcount\n");
    }
    // Every allocation failure is reported and leaves no cut behind.
    bool succeeded = false;
    // Each round lets the FailAllocAfter guard fail one allocation later than the round before,
    // until a run succeeds or 200 rounds pass.
    for (int fail_after = 0; fail_after < 200 && !succeeded; fail_after++) {
        double minval;
        int *cut = nullptr, cutcount = 0;
        std::vector<Reported> seen;
        CaptureStderr();
        int rc;
        {
            // The guard is scoped so that only mincut_work runs with failure injection, not the
            // capture or the checks.
            FailAllocAfter guard(fail_after);
            rc = mincut_work(triangles.ncount, 8, triangles.elist.data(), triangles.x.data(), &minval, &cut, &cutcount,
                             1.9999, record_set, &seen);
        }
        std::string err = GetCapturedStderr();
        if (rc == 0) {
            EXPECT_NE(cut, nullptr);
            KSutil_free_bytes(cut);
            succeeded = true;
            continue;
        }
        // A failed run must leave no cut array behind. "ut of memory" matches the message whether
        // it begins with "Out" or "out".
        EXPECT_EQ(cut, nullptr) << fail_after;
        EXPECT_NE(err.find("ut of memory"), std::string::npos) << err;
    }
    // Reaching a run with no failure means every allocation point before it was made to fail in
    // some round.
    EXPECT_TRUE(succeeded);
}

}  // namespace

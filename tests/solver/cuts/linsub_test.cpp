/*
 * Checks KScut_linsub, KScut_linsub_allcuts and the psh tree they report through against
 * brute-force enumeration on random degree-2 supports. A segment [a, b] is the set of nodes at
 * positions a through b, either in node order or under a permutation, and its value is
 * x(delta(S)). The record callback appends each report through its void pointer to a vector of
 * Seg, so a whole run compares with == against the naive twins, in the same order. The last test
 * checks that a nonzero callback return stops the run and is passed back, and that injected
 * allocation failures end in 1 or -1.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "solver/cuts/linsub.h"
#include "tests/solver/cuts/support_gen.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using support_gen::Support;

// One reported segment. Exact == on value holds because x is in halves, so every sum here is a
// multiple of 0.5 and exact in a double.
struct Seg {
    double value;
    int a;
    int b;
    bool operator==(const Seg &o) const { return value == o.value && a == o.a && b == o.b; }
};

// Lets gtest print a mismatched vector of segments as "[a, b] value".
std::ostream &operator<<(std::ostream &os, const Seg &s)
{
    return os << "[" << s.a << ", " << s.b << "] " << s.value;
}

// Callback that collects every report into the std::vector<Seg> passed as data. Returning 0 lets
// the enumeration go on.
int record(double value, int a, int b, void *data)
{
    static_cast<std::vector<Seg> *>(data)->push_back({value, a, b});
    return 0;
}

// Counts its calls in the int at data and returns 7 on the second call. The test expects 7 back
// from the entry point and exactly 2 calls, so the first nonzero return stops the enumeration.
int stop_at_second(double, int, int, void *data)
{
    return ++*static_cast<int *>(data) == 2 ? 7 : 0;
}

// Degree-2 points with x in halves, in turn: groups of cycles under a random numbering, groups
// that are intervals (segments of value 0), and two halves joined by two half edges (each half
// a segment of value 1).
Support random_point(int n, int trial, std::mt19937_64 &rng)
{
    Support s;
    // joined can fail and return false. In that case the trial falls back to random_cycles with
    // the flag false, as for trial % 3 == 1.
    if (trial % 3 == 2 && support_gen::joined(n, rng, support_gen::two_tours, &s)) return s;
    return support_gen::random_cycles(n, rng, trial % 3 == 0);
}

// x(delta(S)) for S the nodes at positions a .. b.
double segment_value(const Support &s, const std::vector<int> &pos, int a, int b)
{
    double sum = 0.0;
    // An edge counts when exactly one of its ends lies inside [a, b]. For a triangle at 1 with
    // positions 0..2, the segment [1, 1] crosses two edges and has value 2.
    for (size_t e = 0; e < s.x.size(); e++) {
        int p = pos[static_cast<size_t>(s.elist[2 * e])], q = pos[static_cast<size_t>(s.elist[2 * e + 1])];
        bool in_p = p >= a && p <= b, in_q = q >= a && q <= b;
        if (in_p != in_q) sum += s.x[e];
    }
    return sum;
}

// The naive twin of KScut_linsub: every end for every start, prefixes before a counting 2.
std::vector<Seg> brute_linsub(const Support &s, const std::vector<int> &mark, double cutoff)
{
    const int n = s.ncount;
    std::vector<int> pos(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) pos[static_cast<size_t>(i)] = i;
    std::vector<Seg> out;
    // Starts run from n - 1 down to 1 because the compared vectors must match in order. Position 0
    // never starts a segment.
    for (int a = n - 1; a >= 1; a--) {
        if (!(mark[static_cast<size_t>(a)] & KScut_LINSUB_START)) continue;
        double best = 1e300;
        int bestb = -1;
        for (int b = 0; b < n; b++) {
            if (!(mark[static_cast<size_t>(b)] & KScut_LINSUB_END)) continue;
            // An end before the start is not skipped but priced at 2. With strict <, a later end
            // of value 2 does not replace it, and ties keep the smallest b. For example, a = 3
            // with ends only at 1 and 3 and [3, 3] of value 2 picks b = 1.
            double v = b < a ? 2.0 : segment_value(s, pos, a, b);
            if (v < best) {
                best = v;
                bestb = b;
            }
        }
        // The cutoff is strict here, so with cutoff 2.0 no segment of value 2 is reported.
        if (bestb >= 0 && best < cutoff) out.push_back({best, a, bestb});
    }
    return out;
}

std::vector<Seg> brute_allcuts(const Support &s, const std::vector<int> &perm, const std::vector<int> &mark,
                               double cutoff)
{
    const int n = s.ncount;
    std::vector<int> pos(static_cast<size_t>(n));
    // pos is the inverse of perm: the node perm[i] sits at position i.
    for (int i = 0; i < n; i++) pos[static_cast<size_t>(perm[static_cast<size_t>(i)])] = i;
    std::vector<Seg> out;
    for (int a = n - 1; a >= 1; a--) {
        // Marks belong to nodes, so they are looked up through the node at position a, not at the
        // position itself.
        if (!(mark[static_cast<size_t>(perm[static_cast<size_t>(a)])] & KScut_LINSUB_START)) continue;
        for (int b = a; b < n; b++) {
            if (!(mark[static_cast<size_t>(perm[static_cast<size_t>(b)])] & KScut_LINSUB_END)) continue;
            double v = segment_value(s, pos, a, b);
            // Unlike brute_linsub, this keeps every end at or after the start, with an inclusive
            // bound.
            if (v <= cutoff) out.push_back({v, a, b});
        }
    }
    return out;
}

std::vector<int> random_marks(int n, std::mt19937_64 &rng, bool all)
{
    std::vector<int> mark(static_cast<size_t>(n));
    // With all, every node gets the mark 3, as in the tests below that mark every node. Otherwise
    // each mark is a random draw, so the start and end flags vary from node to node.
    for (int &m : mark) m = all ? 3 : support_gen::draw(rng, 4);
    return mark;
}

// The tree against a plain array of values: root minimum, leftmost argmin and the check.
TEST(Linsub, PartialSumTreeAgainstArray)
{
    std::mt19937_64 rng(17);
    for (int trial = 0; trial < 300; trial++) {
        int n = 1 + support_gen::draw(rng, 20);
        std::vector<int> mark = random_marks(n, rng, false);
        psh P;
        ASSERT_EQ(psh_init(&P, n, mark.data()), 0);
        std::vector<double> value(static_cast<size_t>(n), 0.0);
        for (int step = 0; step < 30; step++) {
            int p = support_gen::draw(rng, n);
            // Increments lie in {-1.5, ..., 1.5} in steps of 0.5. They stay exact, so the root
            // minimum can be compared with EXPECT_EQ.
            double add = (support_gen::draw(rng, 7) - 3) * 0.5;
            psh_add(&P, add, p);
            value[static_cast<size_t>(p)] += add;
            ASSERT_EQ(psh_check(&P, mark.data()), 0);

            double prefix = 0.0, best = 1e300;
            int arg = -1;
            for (int b = 0; b < n; b++) {
                prefix += value[static_cast<size_t>(b)];
                // Only END-marked positions compete, and strict < keeps the leftmost of equal
                // prefixes, the argmin psh_argmin must return.
                if ((mark[static_cast<size_t>(b)] & KScut_LINSUB_END) && prefix < best) {
                    best = prefix;
                    arg = b;
                }
            }
            if (arg >= 0) {
                EXPECT_EQ(P.minprefix[1], best);
                EXPECT_EQ(psh_argmin(&P), arg);
            } else {
                // With no END-marked position, the root keeps a large sentinel minimum of at least
                // 1e19.
                EXPECT_GE(P.minprefix[1], 1e19);
            }
        }
        psh_free(&P);
    }
}

TEST(Linsub, BestSegmentPerStartAgainstEveryInterval)
{
    struct Case {
        const char *name;
        double cutoff;
        bool all_marks;
    } cases[] = {
        {"separator's cutoff", 1.9999, false},
        {"cutoff 2 is strict", 2.0, false},
        {"cutoff 1 is strict", 1.0, false},
        {"half cutoff", 1.5, true},
        {"every node marked", 1.9999, true},
    };
    std::mt19937_64 rng(99);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int reported = 0;
        for (int trial = 0; trial < 150; trial++) {
            int n = 3 + support_gen::draw(rng, 28);
            Support s = random_point(n, trial, rng);
            std::vector<int> mark = random_marks(n, rng, c.all_marks);
            std::vector<Seg> got;
            ASSERT_EQ(KScut_linsub(n, static_cast<int>(s.x.size()), mark.data(), s.elist.data(), s.x.data(), c.cutoff,
                                   &got, record),
                      0);
            std::vector<Seg> want = brute_linsub(s, mark, c.cutoff);
            EXPECT_EQ(got, want) << "trial " << trial;
            reported += static_cast<int>(got.size());
        }
        // Guards against a case passing with nothing reported at all.
        EXPECT_GT(reported, 0);
    }
}

TEST(Linsub, AllSegmentsAgainstEveryInterval)
{
    struct Case {
        const char *name;
        double cutoff;
        bool perm;
    } cases[] = {
        {"bound met exactly counts", 2.0, false},
        {"below two", 1.9999, true},
        {"larger values", 4.0, true},
        {"odd bound", 3.0, true},
        {"zero", 0.0, false},
    };
    std::mt19937_64 rng(1234);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int reported = 0;
        for (int trial = 0; trial < 150; trial++) {
            int n = 3 + support_gen::draw(rng, 28);
            Support s = random_point(n, trial, rng);
            std::vector<int> mark = random_marks(n, rng, false);
            // A random order, or the reversed one, which keeps the intervals of the point.
            std::vector<int> perm;
            if (c.perm && trial % 2 == 1) perm = support_gen::random_tour(n, rng);
            if (c.perm && trial % 2 == 0)
                for (int i = n - 1; i >= 0; i--) perm.push_back(i);
            // The brute force always needs an explicit order, the identity when allcuts gets
            // nullptr for perm.
            std::vector<int> order = perm;
            if (!c.perm)
                for (int i = 0; i < n; i++) order.push_back(i);
            std::vector<Seg> got;
            ASSERT_EQ(KScut_linsub_allcuts(n, static_cast<int>(s.x.size()), c.perm ? perm.data() : nullptr,
                                           mark.data(), s.elist.data(), s.x.data(), c.cutoff, &got, record),
                      0);
            EXPECT_EQ(got, brute_allcuts(s, order, mark, c.cutoff)) << "trial " << trial;
            reported += static_cast<int>(got.size());
        }
        EXPECT_GT(reported, 0);
    }
}

// Position 0 never starts a segment: the triangle {0, 1, 2} (a component, value 0) is found as
// its complement [3, 5]; every other segment has value 2.
TEST(Linsub, SegmentThroughPositionZeroFoundAsComplement)
{
    // Two disjoint triangles at x = 1: {0, 1, 2} and {3, 4, 5}.
    Support s{6, {0, 1, 1, 2, 0, 2, 3, 4, 4, 5, 3, 5}, {1, 1, 1, 1, 1, 1}};
    std::vector<int> mark(6, 3);
    std::vector<Seg> got;
    ASSERT_EQ(KScut_linsub(6, 6, mark.data(), s.elist.data(), s.x.data(), 1.9999, &got, record), 0);
    EXPECT_EQ(got, (std::vector<Seg>{{0.0, 3, 5}}));
}

TEST(Linsub, Failures)
{
    std::mt19937_64 rng(5);
    Support s = support_gen::random_cycles(20, rng);
    std::vector<int> mark(20, 3);
    std::vector<int> perm = support_gen::random_tour(20, rng);

    using Fn = int (*)(const Support &, const std::vector<int> &, const std::vector<int> &, void *,
                       int (*)(double, int, int, void *));
    struct Case {
        const char *name;
        Fn run;
        std::string message;
    } cases[] = {
        {"linsub",
         [](const Support &s, const std::vector<int> &mark, const std::vector<int> &, void *d,
            int (*cb)(double, int, int, void *)) {
             return KScut_linsub(s.ncount, static_cast<int>(s.x.size()), mark.data(), s.elist.data(), s.x.data(),
                                 4.0, d, cb);
         },
         "cut_callback failed\n"},
        {"allcuts",
         [](const Support &s, const std::vector<int> &mark, const std::vector<int> &perm, void *d,
            int (*cb)(double, int, int, void *)) {
             return KScut_linsub_allcuts(s.ncount, static_cast<int>(s.x.size()), perm.data(), mark.data(),
                                         s.elist.data(), s.x.data(), 4.0, d, cb);
         },
         "cut_callback failed\npsh_enum_work failed\npsh_enum failed\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        CaptureStderr();
        EXPECT_EQ(c.run(s, mark, perm, &calls, stop_at_second), 7);
        EXPECT_EQ(GetCapturedStderr(), c.message);
        EXPECT_EQ(calls, 2);

        // Every allocation failure ends in 1 or -1 with everything freed (the leak checker
        // watches the rest).
        bool succeeded = false;
        // Allocations fail after a growing count until a run completes. The bound of 20 keeps the
        // loop finite, and EXPECT_TRUE(succeeded) checks that it was enough.
        for (int fail_after = 0; fail_after < 20 && !succeeded; fail_after++) {
            std::vector<Seg> got;
            CaptureStderr();
            int rc;
            {
                // The guard is scoped so that GetCapturedStderr and the checks after it allocate
                // normally.
                FailAllocAfter guard(fail_after);
                rc = c.run(s, mark, perm, &got, record);
            }
            std::string err = GetCapturedStderr();
            if (rc == 0) {
                succeeded = true;
                continue;
            }
            EXPECT_TRUE(rc == 1 || rc == -1) << rc;
            // The substring matches both "Out of memory" and "out of memory".
            EXPECT_NE(err.find("ut of memory"), std::string::npos) << err;
        }
        EXPECT_TRUE(succeeded);
    }
}

}  // namespace

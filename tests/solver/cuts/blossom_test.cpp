#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/random_state.h"
#include "solver/cuts/blossom.h"
#include "tests/solver/cuts/cut_check.h"
#include "tests/solver/cuts/matching_support.h"
#include "tests/solver/cuts/small_stack.h"
#include "tests/solver/cuts/support_gen.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using support_gen::Support;

// A cut list owned by the test; it starts with one marker cut, which must stay at the end.
struct CutList {
    lpcut_in *head = nullptr;
    lpcut_in *marker = nullptr;
    CutList()
    {
        int node = 0;
        EXPECT_EQ(KStsp_array_to_subtour(&marker, &node, 1, 3), 0);
        head = marker;
    }
    ~CutList()
    {
        while (head != nullptr) {
            lpcut_in *next = head->next;
            KStsp_release_lpcut_in(head);
            KSutil_free_bytes(head);
            head = next;
        }
    }
    // The new cuts in list order; checks that the marker is still the last record.
    std::vector<lpcut_in *> cuts() const
    {
        std::vector<lpcut_in *> out;
        lpcut_in *last = nullptr;
        for (lpcut_in *c = head; c != nullptr; c = c->next) {
            if (c != marker) out.push_back(c);
            last = c;
        }
        EXPECT_EQ(last, marker);
        return out;
    }
    CutList(const CutList &) = delete;
    CutList &operator=(const CutList &) = delete;
};

enum Sep { FAST, GH, EXACT };
const char *sep_name(Sep s) { return s == FAST ? "fast" : s == GH ? "gh" : "exact"; }

int run(Sep sep, CutList *list, int *count, const Support &s, int seed = 1)
{
    const int ecount = static_cast<int>(s.x.size());
    if (sep == FAST) return KStsp_fastblossom(&list->head, count, s.ncount, ecount, s.elist.data(), s.x.data());
    if (sep == GH) return KStsp_ghfastblossom(&list->head, count, s.ncount, ecount, s.elist.data(), s.x.data());
    random_state r;
    KSutil_rand_seed(seed, &r);
    return KStsp_exactblossom(&list->head, count, s.ncount, ecount, s.elist.data(), s.x.data(), &r);
}

Support make(int n, const std::vector<std::pair<std::pair<int, int>, double>> &edges)
{
    Support s;
    s.ncount = n;
    for (const auto &e : edges) {
        s.elist.push_back(e.first.first);
        s.elist.push_back(e.first.second);
        s.x.push_back(e.second);
    }
    return s;
}

std::vector<int> members(const lpclique &c)
{
    std::vector<int> out;
    for (int i = 0; i < c.segcount; i++)
        for (int v = c.nodes[i].lo; v <= c.nodes[i].hi; v++) out.push_back(v);
    return out;
}

// A blossom's shape: k + 1 cliques, teeth of two nodes, rhs 3k + 1, 'G', skeleton built.
void check_blossom_record(const lpcut_in &c)
{
    const int k = c.cliquecount - 1;
    EXPECT_EQ(k % 2, 1);
    EXPECT_EQ(c.rhs, 3 * k + 1);
    EXPECT_EQ(c.sense, 'G');
    EXPECT_EQ(c.branch, 0);
    EXPECT_EQ(c.dominocount, 0);
    EXPECT_GT(c.skel.atomcount, 0);
    EXPECT_GE(members(c.cliques[0]).size(), 3u);
    for (int i = 1; i <= k; i++) EXPECT_EQ(members(c.cliques[i]).size(), 2u);
}

// Two triangles at 0.5 joined by three edges at 1: the blossom every separator must find.
Support two_triangles()
{
    return make(6, {{{0, 1}, 0.5}, {{1, 2}, 0.5}, {{0, 2}, 0.5}, {{3, 4}, 0.5}, {{4, 5}, 0.5}, {{3, 5}, 0.5},
                    {{0, 3}, 1.0}, {{1, 4}, 1.0}, {{2, 5}, 1.0}});
}

TEST(Blossoms, EdgeCases)
{
    struct Case {
        const char *name;
        Sep sep;
        Support s;
        int cuts;                      // number of cuts
        std::vector<int> handle;       // of the first cut, when cuts > 0 (or its complement)
        std::vector<std::vector<int>> teeth;
    };
    // A triangle at 0.5 with one edge at 1 at each corner (the other ends isolated).
    Support corners = make(6, {{{0, 1}, 0.5}, {{1, 2}, 0.5}, {{0, 2}, 0.5}, {{0, 3}, 1.0}, {{1, 4}, 1.0},
                               {{2, 5}, 1.0}});
    Support pair = make(4, {{{0, 1}, 0.5}, {{0, 2}, 1.0}, {{1, 3}, 1.0}});
    Support even_teeth = make(5, {{{0, 1}, 0.5}, {{1, 2}, 0.5}, {{0, 2}, 0.5}, {{0, 3}, 1.0}, {{1, 4}, 1.0}});
    // A square 0-1-2-3 at 0.5; teeth 0-4, 0-5 share their inner end, 2-6 does not.
    Support shared_in = make(7, {{{0, 1}, 0.5}, {{1, 2}, 0.5}, {{2, 3}, 0.5}, {{0, 3}, 0.5}, {{0, 4}, 1.0},
                                 {{0, 5}, 1.0}, {{2, 6}, 1.0}});
    // A triangle whose shared inner end leaves a handle of two nodes.
    Support shared_in_small = make(6, {{{0, 1}, 0.5}, {{1, 2}, 0.5}, {{0, 2}, 0.5}, {{0, 3}, 1.0},
                                       {{0, 4}, 1.0}, {{1, 5}, 1.0}});
    // Teeth 0-4 and 1-4 share their outer end 4, which joins the handle.
    Support shared_out = make(7, {{{0, 1}, 0.5}, {{1, 2}, 0.5}, {{2, 3}, 0.5}, {{0, 3}, 0.5}, {{0, 4}, 1.0},
                                  {{1, 4}, 1.0}, {{2, 5}, 1.0}});
    // K4 at 0.5 (inner sum 3) with one candidate tooth at 1: 3 + 1 is not above 4 + 0.01.
    Support k4_weak = make(5, {{{0, 1}, 0.5}, {{0, 2}, 0.5}, {{0, 3}, 0.5}, {{1, 2}, 0.5}, {{1, 3}, 0.5},
                               {{2, 3}, 0.5}, {{0, 4}, 1.0}});
    // K4 at 0.65 (inner sum 3.9): 3.9 + 1 > 4.01 makes a blossom of one tooth.
    Support k4_strong = make(5, {{{0, 1}, 0.65}, {{0, 2}, 0.65}, {{0, 3}, 0.65}, {{1, 2}, 0.65}, {{1, 3}, 0.65},
                                 {{2, 3}, 0.65}, {{0, 4}, 1.0}});
    // Four candidates: the lightest (0.9 at 2-6) is dropped, the three at 1 make the blossom.
    Support four = make(7, {{{0, 1}, 0.5}, {{1, 2}, 0.5}, {{0, 2}, 0.5}, {{0, 3}, 1.0}, {{1, 4}, 1.0},
                            {{2, 5}, 1.0}, {{2, 6}, 0.9}});
    Support integral = make(4, {{{0, 1}, 1.0}, {{1, 2}, 1.0}, {{2, 3}, 1.0}, {{0, 3}, 1.0}, {{0, 2}, 1e-7}});
    // Fractional edges whose split leaves no odd node: a 4-cycle at 0.5 twice over.
    Support no_odd = make(4, {{{0, 1}, 0.5}, {{1, 2}, 0.5}, {{2, 3}, 0.5}, {{0, 3}, 0.5}});
    const std::vector<Case> cases = {
        {"fast: triangle with three corners", FAST, corners, 1, {0, 1, 2}, {{0, 3}, {1, 4}, {2, 5}}},
        {"fast: two triangles", FAST, two_triangles(), 2, {}, {}},
        {"fast: component of two nodes", FAST, pair, 0, {}, {}},
        {"fast: even number of teeth", FAST, even_teeth, 0, {}, {}},
        {"fast: shared inner end leaves", FAST, shared_in, 1, {1, 2, 3}, {{2, 6}}},
        {"fast: handle falls to two nodes", FAST, shared_in_small, 0, {}, {}},
        {"fast: shared outer end joins", FAST, shared_out, 1, {0, 1, 2, 3, 4}, {{2, 5}}},
        {"gh: one candidate too weak", GH, k4_weak, 0, {}, {}},
        {"gh: one candidate", GH, k4_strong, 1, {0, 1, 2, 3}, {{0, 4}}},
        {"gh: four candidates use three", GH, four, 1, {0, 1, 2}, {{0, 3}, {1, 4}, {2, 5}}},
        {"exact: integral support", EXACT, integral, 0, {}, {}},
        {"exact: no odd node", EXACT, no_odd, 0, {}, {}},
        {"exact: two triangles", EXACT, two_triangles(), 1, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CutList list;
        int count = -1;
        ASSERT_EQ(run(c.sep, &list, &count, c.s), 0);
        std::vector<lpcut_in *> cuts = list.cuts();
        EXPECT_EQ(count, static_cast<int>(cuts.size()));
        ASSERT_EQ(count, c.cuts);
        for (const lpcut_in *cut : cuts) check_blossom_record(*cut);
        if (c.cuts == 0 || c.handle.empty()) continue;
        EXPECT_EQ(members(cuts[0]->cliques[0]), c.handle);
        std::vector<std::vector<int>> teeth;
        for (int i = 1; i < cuts[0]->cliquecount; i++) teeth.push_back(members(cuts[0]->cliques[i]));
        std::sort(teeth.begin(), teeth.end());
        EXPECT_EQ(teeth, c.teeth);
    }
}

// A triangle of handle nodes u v w (0 1 2) with teeth at 1, joined by small values to a, b, c
// (3 4 5) whose teeth at 0.8 run a-o1, a-o2, b-o1, c-o2 (o1 o2 = 9 10; u' v' w' = 6 7 8 form
// their own triangle). Making the teeth disjoint moves a out and o1, o2 in, after which a-o1 and
// a-o2 cross the handle again and share a: that is no comb, and tours violate the cut it would
// give. The shape test proves combs and, failing that, solves a TSP on the cut's atoms.
TEST(Blossoms, TeethSharingANodeAfterNormalisingMakeNoCut)
{
    const Support s = make(11, {{{0, 1}, 0.4}, {{0, 2}, 0.5}, {{1, 2}, 0.5}, {{0, 4}, 0.1}, {{1, 5}, 0.1},
                                {{3, 4}, 0.2}, {{3, 5}, 0.2}, {{4, 5}, 0.9}, {{0, 6}, 1.0}, {{1, 7}, 1.0},
                                {{2, 8}, 1.0}, {{6, 7}, 0.5}, {{6, 8}, 0.5}, {{7, 8}, 0.5}, {{3, 9}, 0.8},
                                {{3, 10}, 0.8}, {{4, 9}, 0.8}, {{5, 10}, 0.8}, {{9, 10}, 0.4}});
    std::vector<double> degree(11, 0.0);
    for (size_t e = 0; e < s.x.size(); e++) {
        degree[s.elist[2 * e]] += s.x[e];
        degree[s.elist[2 * e + 1]] += s.x[e];
    }
    for (int v = 0; v < 11; v++) ASSERT_NEAR(degree[v], 2.0, 1e-9) << v;
    for (Sep sep : {FAST, GH}) {
        SCOPED_TRACE(sep_name(sep));
        CutList list;
        int count = -1;
        CaptureStderr();
        ASSERT_EQ(run(sep, &list, &count, s), 0);
        GetCapturedStderr();
        for (lpcut_in *c : list.cuts()) {
            check_blossom_record(*c);
            std::set<int> ends;
            for (int i = 1; i < c->cliquecount; i++)
                for (int v : members(c->cliques[i])) EXPECT_TRUE(ends.insert(v).second) << "node " << v << " in two teeth";
            EXPECT_NE(cut_check::shape(*c, KSverify_COMB | KSverify_GENERAL), -1);
        }
    }
}

TEST(Blossoms, RefuseBadEdges)
{
    Support bad = make(3, {{{0, 1}, 0.5}, {{1, 3}, 0.5}});
    for (Sep sep : {FAST, GH, EXACT}) {
        SCOPED_TRACE(sep_name(sep));
        CutList list;
        int count = -1;
        CaptureStderr();
        EXPECT_EQ(run(sep, &list, &count, bad), 1);
        EXPECT_NE(GetCapturedStderr().find("Edge list in wrong format"), std::string::npos);
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(list.cuts().empty());
    }
}

// Half-integral supports of every generator shape: every cut is violated and a valid comb.
TEST(Blossoms, HalfIntegralSupports)
{
    std::mt19937_64 rng(17);
    int found[3] = {0, 0, 0};
    for (int trial = 0; trial < 50; trial++) {
        const int n = 6 + static_cast<int>(rng() % 195);
        Support s;
        switch (trial % 5) {
        case 0: s = support_gen::two_tours(n, rng); break;
        case 1: s = support_gen::windowed(std::max(n, 20), rng); break;
        case 2: s = support_gen::random_cycles(n, rng); break;
        case 3:
            if (!support_gen::joined(n, rng, support_gen::two_tours, &s)) s = support_gen::two_tours(n, rng);
            break;
        default: s = matching_support::random_points(n, rng); break;
        }
        for (Sep sep : {FAST, GH, EXACT}) {
            if (sep == EXACT && s.ncount > 120) continue;
            SCOPED_TRACE(std::string(sep_name(sep)) + " trial " + std::to_string(trial));
            CutList list;
            int count = -1;
            CaptureStderr();
            int rc = run(sep, &list, &count, s, trial);
            std::string err = GetCapturedStderr();
            ASSERT_EQ(rc, 0) << err;
            EXPECT_TRUE(err.empty()) << err;
            std::vector<lpcut_in *> cuts = list.cuts();
            EXPECT_EQ(count, static_cast<int>(cuts.size()));
            found[sep] += count;
            for (const lpcut_in *c : cuts) {
                check_blossom_record(*c);
                cut_check::expect_violated_and_valid(*c, s.ncount, s.elist, s.x, 1e-9, 31);
            }
        }
    }
    // The generators plant blossoms; a separator that never finds one is broken.
    EXPECT_GT(found[FAST], 0);
    EXPECT_GT(found[GH], 0);
    EXPECT_GT(found[EXACT], 0);
}

// The smallest of x(delta(H) - F) + sum over F of (1 - x_e), F an odd set of edges leaving H:
// below 1 exactly when a blossom with handle H is violated (by 1 minus it).
double best_odd_cut(const Support &s, unsigned mask)
{
    double even = 0.0, odd = 1e300;
    for (size_t e = 0; e < s.x.size(); e++) {
        bool a = (mask >> s.elist[2 * e]) & 1, b = (mask >> s.elist[2 * e + 1]) & 1;
        if (a == b) continue;
        double keep = s.x[e], take = 1.0 - s.x[e];
        double ne = std::min(even + keep, odd + take);
        double no = std::min(odd + keep, even + take);
        even = ne;
        odd = no;
    }
    return odd;
}

// x of degree 2 with general fractions: three random tours with random weights.
Support tour_mix(int n, std::mt19937_64 &rng)
{
    std::uniform_real_distribution<double> w(0.1, 1.0);
    double a = w(rng), b = w(rng), c = w(rng), sum = a + b + c;
    support_gen::Builder builder(n);
    support_gen::add_cycle(builder, support_gen::random_tour(n, rng), a / sum);
    support_gen::add_cycle(builder, support_gen::random_tour(n, rng), b / sum);
    support_gen::add_cycle(builder, support_gen::random_tour(n, rng), c / sum);
    return builder.finish();
}

TEST(Blossoms, ExactFindsPlantedAndSmallSupports)
{
    std::mt19937_64 rng(23);
    int planted = 0;
    for (int trial = 0; trial < 150; trial++) {
        const int n = 6 + trial % 5;
        Support s;
        switch (trial % 4) {
        case 0: s = support_gen::two_tours(n, rng); break;
        case 1: s = support_gen::random_cycles(n, rng); break;
        case 2: s = matching_support::random_points(n, rng); break;
        default: s = tour_mix(n, rng); break;
        }
        double best = 1e300;
        for (unsigned mask = 1; mask + 1 < (1u << n); mask++) {
            int size = __builtin_popcount(mask);
            if (size < 3 || n - size < 3) continue;
            best = std::min(best, best_odd_cut(s, mask));
        }
        SCOPED_TRACE("trial " + std::to_string(trial));
        CutList list;
        int count = -1;
        ASSERT_EQ(run(EXACT, &list, &count, s, trial), 0);
        for (const lpcut_in *c : list.cuts()) {
            check_blossom_record(*c);
            cut_check::expect_violated_and_valid(*c, s.ncount, s.elist, s.x, 1e-9, 31);
        }
        if (best <= 0.95) {
            planted++;
            EXPECT_GT(count, 0) << "a blossom violated by " << 1.0 - best << " was missed";
        }
    }
    EXPECT_GT(planted, 3);
}

TEST(Blossoms, DeepCycleOnSmallStack)
{
    // A cycle of 5000 fractional edges: the splitting walk goes 5000 deep. Distinct values keep
    // the cut tree's minimum cuts unique, so that its parts shrink in good time.
    const int n = 5000;
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> frac(0.05, 0.95);
    support_gen::Builder b(n);
    for (int i = 0; i < n; i++) b.add(i, (i + 1) % n, frac(rng));
    Support s = b.finish();
    for (Sep sep : {FAST, GH, EXACT}) {
        SCOPED_TRACE(sep_name(sep));
        int rc = -1, count = -1;
        CutList list;
        ASSERT_TRUE(run_on_small_stack(256 * 1024, [&] { rc = run(sep, &list, &count, s); }));
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(count, static_cast<int>(list.cuts().size()));
    }
}

TEST(Blossoms, AllocationFailures)
{
    Support s = two_triangles();
    // Two copies side by side, so that cuts come before a later failure.
    support_gen::Builder b(12);
    for (size_t e = 0; e < s.x.size(); e++) {
        b.add(s.elist[2 * e], s.elist[2 * e + 1], s.x[e]);
        b.add(s.elist[2 * e] + 6, s.elist[2 * e + 1] + 6, s.x[e]);
    }
    Support twice = b.finish();
    for (Sep sep : {FAST, GH, EXACT}) {
        for (int k = 0;; k++) {
            SCOPED_TRACE(std::string(sep_name(sep)) + " allocation " + std::to_string(k));
            CutList list;
            int count = -1, rc;
            CaptureStderr();
            {
                FailAllocAfter fail(k);
                rc = run(sep, &list, &count, twice);
            }
            std::string err = GetCapturedStderr();
            EXPECT_EQ(err.find("outstanding"), std::string::npos) << err;
            std::vector<lpcut_in *> cuts = list.cuts();
            EXPECT_EQ(count, static_cast<int>(cuts.size()));
            for (const lpcut_in *c : cuts) check_blossom_record(*c);
            if (err.empty()) {
                EXPECT_EQ(rc, 0);
                EXPECT_GE(count, sep == EXACT ? 2 : 4);
                break;
            }
            EXPECT_TRUE(rc == 0 || rc == 1);
            if (rc == 1) {
                EXPECT_FALSE(err.empty());
            }
            ASSERT_LT(k, 10000);
        }
    }
}

}  // namespace

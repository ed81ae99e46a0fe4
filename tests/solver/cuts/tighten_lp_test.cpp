/*
 * Tests the comb shape predicates, `grab_nonzero_x`, and the pool drivers that tighten or
 * transform cuts from a cut pool. These are `KStsp_tighten_lp` and the teething, double-decker,
 * star, handle-growing and clique-tree drivers. For each driver, a reference reprices the pool,
 * picks cuts by slack, and runs the same transformation and tightening by direct calls, keeping
 * the cuts whose value beats the bar. `check_hand_over` then requires the driver to return a
 * limited number of the best of those. Drivers put their cuts in front of the list they are given,
 * so tests pass a caller-owned marker and read the cuts before it. The failure tests fail each
 * allocation in turn and require the list, the count and the pools' item counts to be left as they
 * were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "solver/base/cutpool/cut_coefficients.h"
#include "solver/base/cutpool/cut_records.h"
#include "solver/base/cutpool/cutpool.h"
#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/cutpool/tighten.h"
#include "solver/base/lp/lpgraph.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/random_state.h"
#include "solver/cuts/blossom.h"
#include "solver/cuts/comb_shapes.h"
#include "solver/cuts/comb_tests.h"
#include "solver/cuts/comb_transform.h"
#include "solver/cuts/greedy_cut.h"
#include "solver/cuts/teething.h"
#include "solver/cuts/tighten_lp.h"
#include "tests/solver/cutpool/pool_fixture.h"
#include "tests/solver/cuts/cut_check.h"
#include "tests/solver/cuts/matching_support.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;
using support_gen::Support;
using Sets = std::vector<std::vector<int>>;

// A cut on the given sets, skeleton built.
struct OwnedCut {
    // Owns the record; the destructor releases it, so copying is deleted.
    lpcut_in c;
    OwnedCut(const Sets &sets, int rhs, int ncount, char sense = 'G')
    {
        KStsp_clear_lpcut_in(&c);
        EXPECT_EQ(KStsp_create_lpcliques(&c, static_cast<int>(sets.size())), 0);
        for (size_t i = 0; i < sets.size(); i++) {
            std::vector<int> s = sets[i];
            EXPECT_EQ(KStsp_array_to_lpclique(s.data(), static_cast<int>(s.size()), &c.cliques[i]), 0);
        }
        c.rhs = rhs;
        // The skeleton is built while the sense is `'G'`, and the requested sense is stored only
        // afterwards, so `'L'` cuts are built the same way.
        c.sense = 'G';
        EXPECT_EQ(KStsp_construct_skeleton(&c, ncount), 0);
        c.sense = sense;
    }
    ~OwnedCut() { KStsp_release_lpcut_in(&c); }
    OwnedCut(const OwnedCut &) = delete;
    OwnedCut &operator=(const OwnedCut &) = delete;
};

// Each clique expanded to its node list, clique order kept.
Sets sets_of(const lpcut_in &c)
{
    Sets out;
    for (int i = 0; i < c.cliquecount; i++) {
        std::vector<int> v;
        for (int s = 0; s < c.cliques[i].segcount; s++)
            for (int n = c.cliques[i].nodes[s].lo; n <= c.cliques[i].nodes[s].hi; n++) v.push_back(n);
        out.push_back(v);
    }
    return out;
}

// ---- the structural tests -------------------------------------------------------------------

bool meets(const std::vector<int> &a, const std::vector<int> &b)
{
    // True when the two sets share any node.
    for (int v : a)
        if (std::find(b.begin(), b.end(), v) != b.end()) return true;
    return false;
}

bool leaves(const std::vector<int> &t, const std::vector<int> &h)
{
    // True when t has a node outside h.
    for (int v : t)
        if (std::find(h.begin(), h.end(), v) == h.end()) return true;
    return false;
}

// The pure-comb definition with the handle rule, written over plain sets.
int naive_pure_comb(const Sets &s, char sense, int *handle)
{
    *handle = -1;
    // Needs at least 4 cliques, an even count, and sense `'G'`.
    const int k = static_cast<int>(s.size());
    if (k < 4 || k % 2 == 1 || sense != 'G') return 0;
    int h = -1;
    // Handle rule: if clique 1 meets clique 0, the handle is 0 when clique 2 also meets 0, else 1;
    // otherwise it is the first clique from 2 on that meets clique 0. For
    // {5,0},{6,1},{0,1,2},{2,7}, clique 1 misses clique 0 and clique 2 meets it, so h = 2.
    if (meets(s[1], s[0]))
        h = meets(s[2], s[0]) ? 0 : 1;
    else
        for (int i = 2; i < k && h == -1; i++)
            if (meets(s[i], s[0])) h = i;
    if (h == -1) return 0;
    // Every other clique must meet the handle and leave it, and no two non-handle cliques may
    // share a node.
    for (int i = 0; i < k; i++) {
        if (i == h) continue;
        if (!meets(s[i], s[h]) || !leaves(s[i], s[h])) return 0;
        for (int j = i + 1; j < k; j++)
            if (j != h && meets(s[i], s[j])) return 0;
    }
    *handle = h;
    return 1;
}

TEST(CombTests, PureCombEdgeCases)
{
    struct Case {
        const char *name;
        Sets sets;
        char sense;
        int yes;
        int handle;
    };
    const std::vector<Case> cases = {
        {"comb", {{0, 1, 2}, {2, 3}, {1, 4}, {0, 5}}, 'G', 1, 0},
        {"two cliques", {{0, 1, 2}, {2, 3}}, 'G', 0, -1},
        {"odd count", {{0, 1, 2}, {2, 3}, {1, 4}}, 'G', 0, -1},
        {"<= cut", {{0, 1, 2}, {2, 3}, {1, 4}, {0, 5}}, 'L', 0, -1},
        {"tooth inside the handle", {{0, 1, 2}, {2, 3}, {1, 4}, {0, 1}}, 'G', 0, -1},
        {"tooth missing the handle", {{0, 1, 2}, {2, 3}, {1, 4}, {5, 6}}, 'G', 0, -1},
        {"teeth sharing a node", {{0, 1, 2}, {2, 3}, {1, 3}, {0, 5}}, 'G', 0, -1},
        {"handle is clique 1", {{2, 3}, {0, 1, 2}, {1, 4}, {0, 5}}, 'G', 1, 1},
        {"handle found from 2 on", {{5, 0}, {6, 1}, {0, 1, 2}, {2, 7}}, 'G', 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The answer must not depend on the right-hand side, so three values are tried.
        for (int rhs : {10, 0, -3}) {
            OwnedCut cut(c.sets, rhs, 12, c.sense);
            // Preset values show that both outputs are written, with -1 for the handle when the
            // cut is not a pure comb.
            int yes = -1, handle = 99;
            ASSERT_EQ(KStsp_test_pure_comb(12, &cut.c, &yes, &handle), 0);
            EXPECT_EQ(yes, c.yes);
            EXPECT_EQ(handle, c.handle);
        }
    }
}

TEST(CombTests, RandomCutsAgainstDefinition)
{
    std::mt19937_64 rng(4);
    int combs = 0;
    for (int trial = 0; trial < 3000; trial++) {
        const int n = 4 + static_cast<int>(rng() % 9);
        const int k = 2 + static_cast<int>(rng() % 8);
        // Half of them combs by construction (a handle, teeth each through one handle node and
        // up to two outside nodes), some of those spoiled by one node added to some clique;
        // the rest random sets.
        Sets sets;
        std::vector<int> perm(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) perm[static_cast<size_t>(i)] = i;
        std::shuffle(perm.begin(), perm.end(), rng);
        if (trial % 2 == 0) {
            // hsize is at most k - 1; when it is smaller than the tooth count, `t % hsize` makes
            // teeth share handle nodes.
            const int hsize = std::min(k - 1, n - 1);
            sets.push_back(std::vector<int>(perm.begin(), perm.begin() + hsize));
            size_t next = static_cast<size_t>(hsize);
            for (int t = 0; t + 1 < k; t++) {
                std::vector<int> tooth = {perm[static_cast<size_t>(t % hsize)]};
                // A tooth takes 0..2 outside nodes; with 0 it lies inside the handle and the
                // definition rejects it.
                int out = static_cast<int>(rng() % 3);
                for (int j = 0; j < out && next < perm.size(); j++) tooth.push_back(perm[next++]);
                sets.push_back(tooth);
            }
            // One random node added to a random clique, which may spoil the comb or change
            // nothing.
            if (rng() % 3 == 0) sets[rng() % sets.size()].push_back(static_cast<int>(rng() % static_cast<unsigned>(n)));
            for (auto &set : sets) {
                std::sort(set.begin(), set.end());
                set.erase(std::unique(set.begin(), set.end()), set.end());
            }
        } else {
            for (int t = 0; t < k; t++) {
                std::vector<int> set;
                int size = 1 + static_cast<int>(rng() % 4);
                for (int j = 0; j < size; j++) set.push_back(static_cast<int>(rng() % static_cast<unsigned>(n)));
                std::sort(set.begin(), set.end());
                set.erase(std::unique(set.begin(), set.end()), set.end());
                sets.push_back(set);
            }
        }
        // Shuffling puts the handle at any position, exercising the handle rule.
        std::shuffle(sets.begin(), sets.end(), rng);
        const char sense = rng() % 8 == 0 ? 'L' : 'G';
        // Right-hand side 3k - 2, as for a comb with k cliques.
        OwnedCut cut(sets, 3 * k - 2, n, sense);
        int yes = -1, handle = 99, want_handle = -1;
        ASSERT_EQ(KStsp_test_pure_comb(n, &cut.c, &yes, &handle), 0);
        // The cut's cliques are canonical sorted sets; compare with the same.
        int want = naive_pure_comb(sets_of(cut.c), sense, &want_handle);
        SCOPED_TRACE("trial " + std::to_string(trial));
        EXPECT_EQ(yes, want);
        EXPECT_EQ(handle, want_handle);
        combs += want;
    }
    // More than 20 true combs must occur, so the positive path is exercised.
    EXPECT_GT(combs, 20);
}

TEST(CombTests, PseudocombAndDisjointTeeth)
{
    struct Case {
        const char *name;
        Sets sets;
        int handle;
        int pseudo;
        int disjoint;
    };
    const std::vector<Case> cases = {
        {"two-node teeth overlap each other", {{0, 1, 2}, {0, 5}, {0, 6}, {1, 7}}, 0, 1, 0},
        {"two-node tooth meets a big tooth in one node", {{0, 1, 2}, {0, 5, 6}, {1, 5}, {2, 7}}, 0, 1, 0},
        {"two-node tooth inside a big tooth", {{0, 1, 2}, {0, 1, 5}, {1, 5}, {2, 7}}, 0, 0, 0},
        {"big teeth share a node", {{0, 1, 2}, {0, 5, 6}, {1, 6, 7}, {2, 8}}, 0, 0, 0},
        {"tooth misses the handle", {{0, 1, 2}, {0, 5}, {6, 7}, {2, 8}}, 0, 0, 1},
        {"comb", {{0, 1, 2}, {0, 5}, {1, 6, 7}, {2, 8}}, 0, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OwnedCut cut(c.sets, 10, 10);
        int yes = -1;
        ASSERT_EQ(KStsp_test_pseudocomb(10, &cut.c, c.handle, &yes), 0);
        EXPECT_EQ(yes, c.pseudo);
        ASSERT_EQ(KStsp_teeth_disjoint(10, &cut.c, c.handle, &yes), 0);
        EXPECT_EQ(yes, c.disjoint);
    }
    // Three cliques: `KStsp_test_pseudocomb` prints a message on stdout and answers 0.
    OwnedCut odd({{0, 1, 2}, {0, 5}, {1, 6}}, 10, 10);
    int yes = -1;
    CaptureStdout();
    ASSERT_EQ(KStsp_test_pseudocomb(10, &odd.c, 0, &yes), 0);
    EXPECT_EQ(GetCapturedStdout(), "bad cliquecount or sense in pseudocomb\n");
    EXPECT_EQ(yes, 0);
}

TEST(CombTests, GrabNonzeroX)
{
    const std::vector<int> elist = {0, 1, 1, 2, 2, 3, 3, 0};
    struct Case {
        std::vector<double> x;
        std::vector<int> kept;   // edge numbers
    };
    // The first case shows the cut-off is strict: 1e-10 is dropped and 2e-10 kept. The second
    // keeps nothing yet still returns arrays.
    const std::vector<Case> cases = {
        {{0.5, 1e-10, 0.0, 2e-10}, {0, 3}},
        {{0.0, 0.0, 1e-11, 0.0}, {}},
        {{1.0, 1.0, 1.0, 1.0}, {0, 1, 2, 3}},
    };
    for (const Case &c : cases) {
        int count = -1, *el = nullptr;
        double *x = nullptr;
        ASSERT_EQ(grab_nonzero_x(4, elist.data(), c.x.data(), &count, &el, &x, 1e-10), 0);
        ASSERT_EQ(count, static_cast<int>(c.kept.size()));
        ASSERT_NE(el, nullptr);
        for (int i = 0; i < count; i++) {
            int e = c.kept[static_cast<size_t>(i)];
            EXPECT_EQ(el[2 * i], elist[static_cast<size_t>(2 * e)]);
            EXPECT_EQ(el[2 * i + 1], elist[static_cast<size_t>(2 * e + 1)]);
            EXPECT_EQ(x[i], c.x[static_cast<size_t>(e)]);
        }
        // The caller owns both returned arrays.
        KSutil_free_bytes(el);
        KSutil_free_bytes(x);
    }
}

// ---- KStsp_tighten_lp -------------------------------------------------------------------------

void free_list(lpcut_in *c, const lpcut_in *stop = nullptr)
{
    // Frees cuts up to, not including, stop, so a caller-owned marker at the tail survives.
    while (c != nullptr && c != stop) {
        lpcut_in *next = c->next;
        KStsp_release_lpcut_in(c);
        KSutil_free_bytes(c);
        c = next;
    }
}

// A pool of blossoms found on the support, each also with one node added to its handle or to
// a tooth, plus the subtours of a few node intervals.
void fill_pool(cutpool *pool, const Support &s, std::mt19937_64 &rng)
{
    lpcut_in *list = nullptr;
    int count = 0;
    // Blossoms found on the support form the base of the pool.
    ASSERT_EQ(KStsp_fastblossom(&list, &count, s.ncount, static_cast<int>(s.x.size()), s.elist.data(), s.x.data()),
              0);
    for (lpcut_in *c = list; c != nullptr; c = c->next) {
        EXPECT_EQ(KStsp_add_to_cutpool_lpcut_in(pool, c), 0);
        Sets sets = sets_of(*c);
        for (int variant = 0; variant < 2; variant++) {
            Sets v = sets;
            // Variant 0 grows the handle (clique 0) and variant 1 a random tooth; a blossom has at
            // least two cliques, so the modulus is never 0.
            size_t which = variant == 0 ? 0 : 1 + static_cast<size_t>(rng() % (sets.size() - 1));
            // The added node may already be in the set; after dedup the variant then equals its
            // blossom and is added again.
            v[which].push_back(static_cast<int>(rng() % static_cast<unsigned>(s.ncount)));
            std::sort(v[which].begin(), v[which].end());
            v[which].erase(std::unique(v[which].begin(), v[which].end()), v[which].end());
            OwnedCut grown(v, c->rhs, s.ncount);
            EXPECT_EQ(KStsp_add_to_cutpool_lpcut_in(pool, &grown.c), 0);
        }
    }
    free_list(list);
    for (int i = 0; i < 5; i++) {
        int a = static_cast<int>(rng() % static_cast<unsigned>(s.ncount));
        // Each subtour is the interval a..b, 3 to 7 nodes, cut short at the last node.
        int b = std::min(s.ncount - 1, a + 2 + static_cast<int>(rng() % 5));
        std::vector<int> nodes;
        for (int v = a; v <= b; v++) nodes.push_back(v);
        OwnedCut sub({nodes}, 2, s.ncount);
        EXPECT_EQ(KStsp_add_to_cutpool_lpcut_in(pool, &sub.c), 0);
    }
}

// The slack at x of every cut of the pool and the support graph with adjacency, as the drivers
// start from them.
struct PricedPool {
    std::vector<double> slack;
    lpgraph g;
    // `slack[i]` belongs to `pool->cuts[i]`; the graph gets adjacency because tightening walks it.
    PricedPool(cutpool *pool, const Support &s) : slack(static_cast<size_t>(pool->cutcount))
    {
        const int m = static_cast<int>(s.x.size());
        EXPECT_EQ(KStsp_price_cuts(pool, s.ncount, m, s.elist.data(), s.x.data(), slack.data()), 0);
        KStsp_clear_lpgraph(&g);
        EXPECT_EQ(KStsp_build_lpgraph(&g, s.ncount, m, s.elist.data(), nullptr), 0);
        EXPECT_EQ(KStsp_build_lpadj(&g, 0, m), 0);
    }
    ~PricedPool() { KStsp_release_lpgraph(&g); }
    PricedPool(const PricedPool &) = delete;
    PricedPool &operator=(const PricedPool &) = delete;
};

// The take and keep rule, by direct tightening of each stored cut: the kept cuts' sets with
// their values.
std::vector<std::pair<Sets, double>> expected_kept(cutpool *pool, const Support &s, double slacklimit)
{
    std::vector<std::pair<Sets, double>> out;
    PricedPool priced(pool, s);
    const std::vector<double> &slack = priced.slack;
    lpgraph &g = priced.g;
    tighten_info stats;
    KStsp_init_tighten_info(&stats);
    for (int i = 0; i < pool->cutcount; i++) {
        double sl = slack[static_cast<size_t>(i)];
        // A cut is taken only with slack below the limit; the negated test also skips NaN.
        if (!(sl < slacklimit)) continue;
        // Subtours (one clique) need slack below a tenth of the limit, 0.05 for a limit of 0.5.
        if (pool->cuts[i].cliquecount == 1 && !(sl < 0.1 * slacklimit)) continue;
        lpcut_in copy, tight;
        KStsp_clear_lpcut_in(&copy);
        KStsp_clear_lpcut_in(&tight);
        EXPECT_EQ(KStsp_lpcut_to_lpcut_in(pool, &pool->cuts[i], &copy), 0);
        double improve = 0.0;
        EXPECT_EQ(KStsp_tighten_lpcut_in(&g, &copy, s.x.data(), &tight, &stats, &improve), 0);
        // Kept when the improvement beats the slack by more than 0.002; the stored value sl -
        // improve is minus the expected violation, so slack 0.1 improved by 0.5 is stored as -0.4.
        if (improve - sl > 0.002) out.push_back({sets_of(tight), sl - improve});
        KStsp_release_lpcut_in(&copy);
        KStsp_release_lpcut_in(&tight);
    }
    return out;
}

// The cuts handed over in front of marker: count of them, min(limit, kept); each a kept cut whose
// value is among that many smallest, violated at least by its estimate, and of the shape the
// check wants; viol is minus the smallest value.
void check_hand_over(lpcut_in *list, const lpcut_in *marker, int count, double viol, int limit,
                     const std::vector<std::pair<Sets, double>> &want, const Support &s,
                     const std::function<void(const lpcut_in &)> &shape_check)
{
    std::vector<double> values;
    for (auto &w : want) values.push_back(w.second);
    std::sort(values.begin(), values.end());
    std::vector<lpcut_in *> cuts;
    for (lpcut_in *c = list; c != marker; c = c->next) cuts.push_back(c);
    // The driver must return min(limit, kept) cuts; with limit 1 and five kept cuts that is 1.
    const size_t n = std::min(static_cast<size_t>(limit), want.size());
    ASSERT_EQ(count, static_cast<int>(cuts.size()));
    ASSERT_EQ(cuts.size(), n);
    // `viol` is the largest expected violation, or 0 when nothing is returned.
    EXPECT_NEAR(viol, n == 0 ? 0.0 : -std::min(0.0, values[0]), 1e-9);
    for (lpcut_in *c : cuts) {
        Sets got = sets_of(*c);
        double value = 1e300;
        // A returned cut is matched to the kept cuts by its sets; equal sets take the smallest
        // value.
        for (auto &w : want)
            if (w.first == got) value = std::min(value, w.second);
        ASSERT_LT(value, 1e300) << "a returned cut that the rule does not keep";
        // Its value must be within the n smallest kept values.
        EXPECT_LE(value, values[n - 1] + 1e-12);
        // The measured violation must reach at least the expected one.
        EXPECT_GE(cut_check::violation(*c, s.ncount, s.elist, s.x), -value - 1e-9);
        shape_check(*c);
    }
}

TEST(TightenLp, EdgeCases)
{
    // The generator is a temporary that lives until the end of this statement, which is all
    // `two_tours` needs.
    Support s = support_gen::two_tours(12, *std::make_unique<std::mt19937_64>(3));
    random_state r;
    KSutil_rand_seed(1, &r);
    tighten_info stats;
    KStsp_init_tighten_info(&stats);
    lpcut_in *list = nullptr;
    int count = -1;
    double viol = 7.0;
    // No pool, and an empty pool.
    ASSERT_EQ(KStsp_tighten_lp(nullptr, &stats, &list, &count, s.ncount, static_cast<int>(s.x.size()),
                               s.elist.data(), s.x.data(), 0.5, 500, &viol, &r),
              0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(viol, 7.0);
    PoolPtr empty(12);
    ASSERT_EQ(KStsp_tighten_lp(empty.p, &stats, &list, &count, s.ncount, static_cast<int>(s.x.size()),
                               s.elist.data(), s.x.data(), 0.5, 500, &viol, &r),
              0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(viol, 7.0);
    EXPECT_EQ(list, nullptr);

    // An x with nothing above 1e-10: the subtour is violated by 2 and kept untightened.
    PoolPtr pool(8);
    OwnedCut sub({{0, 1, 2, 3}}, 2, 8);
    ASSERT_EQ(KStsp_add_to_cutpool_lpcut_in(pool.p, &sub.c), 0);
    std::vector<int> elist = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4};
    std::vector<double> zero(8, 0.0);
    // With every x at 0 nothing passes the 1e-10 filter; the subtour's slack is 0 - 2 = -2, below
    // 0.05, so it is returned as it stands with violation 2.
    ASSERT_EQ(KStsp_tighten_lp(pool.p, &stats, &list, &count, 8, 8, elist.data(), zero.data(), 0.5, 500, &viol, &r),
              0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(viol, 2.0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(sets_of(*list), (Sets{{0, 1, 2, 3}}));
    free_list(list);
    // On one 8-cycle at 1 the set {0, 1, 2, 3} has slack 0: taken, but no move improves it.
    list = nullptr;
    std::vector<int> cycle = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 0};
    std::vector<double> ones(8, 1.0);
    // On the cycle x(delta({0,1,2,3})) = 2, so the slack is 0: taken, but with no improvement
    // nothing is kept, `viol` becomes 0, and the null list is untouched.
    ASSERT_EQ(KStsp_tighten_lp(pool.p, &stats, &list, &count, 8, 8, cycle.data(), ones.data(), 0.5, 500, &viol, &r),
              0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(viol, 0.0);
    EXPECT_EQ(list, nullptr);
}

TEST(TightenLp, PoolsOnHalfIntegralSupports)
{
    std::mt19937_64 rng(12);
    int returned = 0;
    for (int trial = 0; trial < 12; trial++) {
        Support s = matching_support::random_points(30 + 10 * (trial % 4), rng);
        PoolPtr pool(s.ncount);
        fill_pool(pool.p, s, rng);
        // The reference is computed once, before any driver call, so all three limits are checked
        // against the same kept set.
        std::vector<std::pair<Sets, double>> want = expected_kept(pool.p, s, 0.5);
        for (int limit : {500, 1, 2}) {
            SCOPED_TRACE("trial " + std::to_string(trial) + " limit " + std::to_string(limit));
            tighten_info stats;
            KStsp_init_tighten_info(&stats);
            random_state r;
            KSutil_rand_seed(trial, &r);
            lpcut_in marker;
            KStsp_clear_lpcut_in(&marker);
            // The list starts at the marker; the driver puts returned cuts in front of it.
            lpcut_in *list = &marker;
            int count = -1;
            double viol = -1.0;
            ASSERT_EQ(KStsp_tighten_lp(pool.p, &stats, &list, &count, s.ncount, static_cast<int>(s.x.size()),
                                       s.elist.data(), s.x.data(), 0.5, limit, &viol, &r),
                      0);
            // Each a valid comb or subtour.
            ASSERT_NO_FATAL_FAILURE(check_hand_over(list, &marker, count, viol, limit, want, s, [](const lpcut_in &c) {
                EXPECT_NE(cut_check::shape(c, 31), -1);
            }));
            returned += count;
            free_list(list, &marker);
        }
    }
    EXPECT_GT(returned, 0);
}

TEST(TightenLp, FailureLeavesTheListAsItWas)
{
    std::mt19937_64 rng(9);
    Support s = matching_support::random_points(60, rng);
    PoolPtr pool(s.ncount);
    fill_pool(pool.p, s, rng);
    // At least two kept cuts, so a limit of 2 makes the successful run hand over cuts.
    ASSERT_GE(expected_kept(pool.p, s, 0.5).size(), 2u);
    for (int k = 0;; k++) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        tighten_info stats;
        KStsp_init_tighten_info(&stats);
        random_state r;
        KSutil_rand_seed(5, &r);
        lpcut_in marker;
        KStsp_clear_lpcut_in(&marker);
        lpcut_in *list = &marker;
        int count = -1, rc;
        CaptureStderr();
        {
            FailAllocAfter fail(k);
            rc = KStsp_tighten_lp(pool.p, &stats, &list, &count, s.ncount, static_cast<int>(s.x.size()),
                                  s.elist.data(), s.x.data(), 0.5, 2, nullptr, &r);
        }
        std::string err = GetCapturedStderr();
        if (rc == 0) {
            EXPECT_GT(count, 0);
            free_list(list, &marker);
            break;
        }
        EXPECT_FALSE(err.empty());
        // On failure the caller's list still starts at the marker and the count is 0.
        EXPECT_EQ(list, &marker);
        EXPECT_EQ(count, 0);
        ASSERT_LT(k, 20000);
    }
}


// ---- the comb transformations driver ------------------------------------------------------

// The driver's rule by direct calls: the pure combs taken, teethed, priced, tightened and kept.
// Modes: 0 teething, 1 double deckers, 2 stars, 3 handle growing, 4 clique trees.
std::vector<std::pair<Sets, double>> expected_teethed(cutpool *pool, const Support &s, double slacklimit, int mode = 0)
{
    std::vector<std::pair<Sets, double>> out;
    PricedPool priced(pool, s);
    const std::vector<double> &slack = priced.slack;
    lpgraph &g = priced.g;
    greedy_cut_graph gc;
    EXPECT_EQ(KScombs_GC_build_graph(&gc, s.ncount, static_cast<int>(s.x.size()), s.elist.data(), s.x.data()), 0);
    tighten_info stats;
    KStsp_init_tighten_info(&stats);
    for (int i = 0; i < pool->cutcount; i++) {
        const lpcut &c = pool->cuts[i];
        // Only even clique counts of at least 4 with slack below the limit are tried; a cut that
        // is not a pure comb produces no list.
        if (c.cliquecount < 4 || c.cliquecount % 2 == 1 || !(slack[static_cast<size_t>(i)] < slacklimit)) continue;
        lpcut_in comb;
        KStsp_clear_lpcut_in(&comb);
        EXPECT_EQ(KStsp_lpcut_to_lpcut_in(pool, &c, &comb), 0);
        int yes = 0;
        EXPECT_EQ(KStsp_test_pure_comb(s.ncount, &comb, &yes, nullptr), 0);
        lpcut_in *list = nullptr;
        // Dispatches on mode to the transformation the driver under test uses.
        if (yes && mode == 1) {
            EXPECT_EQ(KStsp_comb_to_double_decker(&g, &gc, s.x.data(), &comb, &list), 0);
        } else if (yes && mode == 2) {
            EXPECT_EQ(KStsp_comb_to_star(&g, &gc, s.x.data(), &comb, &list), 0);
        } else if (yes && mode == 3) {
            EXPECT_EQ(KStsp_comb_handling(&g, &gc, s.x.data(), &comb, &list), 0);
        } else if (yes && mode == 4) {
            EXPECT_EQ(KStsp_comb_to_cliquetree(&g, &gc, s.x.data(), &comb, &list), 0);
        } else if (yes) {
            EXPECT_EQ(KStsp_teething(&g, s.x.data(), &comb, &list), 0);
        }
        KStsp_release_lpcut_in(&comb);
        for (lpcut_in *t = list; t != nullptr; t = t->next) {
            // Each produced cut is priced at x, and only those with slack below 1 are tightened.
            double sl = KStsp_cut_slack_at_x(&g, t, s.x.data());
            if (!(sl < 1.0)) continue;
            lpcut_in tight;
            KStsp_clear_lpcut_in(&tight);
            double improve = 0.0;
            EXPECT_EQ(KStsp_tighten_lpcut_in(&g, t, s.x.data(), &tight, &stats, &improve), 0);
            // The improvement counts twice here: slack 0.3 improved by 0.4 is kept with value 0.3
            // - 0.8 = -0.5.
            if (2.0 * improve - sl > 0.002) out.push_back({sets_of(tight), sl - 2.0 * improve});
            KStsp_release_lpcut_in(&tight);
        }
        free_list(list);
    }
    KScombs_GC_release_graph(&gc);
    return out;
}

TEST(CombTransformations, ModesOnPools)
{
    std::mt19937_64 rng(41);
    int returned[5] = {0, 0, 0, 0, 0};
    for (int trial = 0; trial < 30; trial++) {
        // Mode cycles with the trial, so each of the five drivers gets six trials.
        const int mode = trial % 5;
        Support s = matching_support::random_points(30 + 10 * (trial % 4), rng);
        PoolPtr pool(s.ncount);
        fill_pool(pool.p, s, rng);
        // A two-clique cut and a branch cut are never taken.
        OwnedCut two({{0, 1, 2}, {2, 3}}, 4, s.ncount);
        EXPECT_EQ(KStsp_add_to_cutpool_lpcut_in(pool.p, &two.c), 0);
        for (double slacklimit : {0.5, 2.0, 10.0}) {
            std::vector<std::pair<Sets, double>> want = expected_teethed(pool.p, s, slacklimit, mode);
            for (int limit : {500, 1}) {
                SCOPED_TRACE("trial " + std::to_string(trial) + " slack " + std::to_string(slacklimit) + " limit " +
                             std::to_string(limit));
                tighten_info stats;
                KStsp_init_tighten_info(&stats);
                random_state r;
                KSutil_rand_seed(trial + 1, &r);
                lpcut_in marker;
                KStsp_clear_lpcut_in(&marker);
                lpcut_in *list = &marker;
                int count = -1;
                double viol = -1.0;
                // All five drivers share one signature, so one call site serves them.
                auto entry = mode == 0   ? KStsp_teething_lp
                             : mode == 1 ? KStsp_double_decker_lp
                             : mode == 2 ? KStsp_star_lp
                             : mode == 3 ? KStsp_handling_lp
                                         : KStsp_cliqutree_lp;
                ASSERT_EQ(entry(pool.p, &stats, &list, &count, s.ncount, static_cast<int>(s.x.size()), s.elist.data(),
                                s.x.data(), slacklimit, limit, &viol, &r),
                          0);
                // Clique-tree cuts must be of shape 8, the other transformations any shape at 4,
                // and teething a comb.
                ASSERT_NO_FATAL_FAILURE(
                    check_hand_over(list, &marker, count, viol, limit, want, s, [mode](const lpcut_in &c) {
                        if (mode == 4) {
                            EXPECT_EQ(cut_check::shape(c, 8), 8);
                        } else if (mode != 0) {
                            EXPECT_NE(cut_check::shape(c, 4), -1);
                        } else {
                            EXPECT_EQ(cut_check::shape(c, 2), 2);
                        }
                    }));
                returned[mode] += count;
                free_list(list, &marker);
            }
        }
    }
    // Clique trees need long teeth that these pools seldom hold; their cuts, when any, are
    // checked above.
    for (int mode = 0; mode < 4; mode++) EXPECT_GT(returned[mode], 0) << "mode " << mode;
}

TEST(CombTransformations, EmptyPoolsAndFailures)
{
    std::mt19937_64 rng(43);
    Support s = matching_support::random_points(40, rng);
    random_state r;
    KSutil_rand_seed(1, &r);
    tighten_info stats;
    KStsp_init_tighten_info(&stats);
    lpcut_in *list = nullptr;
    int count = -1;
    double viol = 5.0;
    // A null pool returns no cuts.
    ASSERT_EQ(KStsp_teething_lp(nullptr, &stats, &list, &count, s.ncount, static_cast<int>(s.x.size()), s.elist.data(),
                                s.x.data(), 10.0, 500, &viol, &r),
              0);
    EXPECT_EQ(count, 0);
    // Only subtours: nothing is taken, the violation is 0.
    PoolPtr subtours(s.ncount);
    OwnedCut sub({{0, 1, 2}}, 2, s.ncount);
    ASSERT_EQ(KStsp_add_to_cutpool_lpcut_in(subtours.p, &sub.c), 0);
    // Subtours have one clique and are never taken: `viol` is 0 and the null list stays null.
    ASSERT_EQ(KStsp_teething_lp(subtours.p, &stats, &list, &count, s.ncount, static_cast<int>(s.x.size()),
                                s.elist.data(), s.x.data(), 10.0, 500, &viol, &r),
              0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(viol, 0.0);
    EXPECT_EQ(list, nullptr);

    for (int mode = 0; mode < 5; mode++) {
        // A support on which the mode keeps a cut, so that every step is reached.
        Support t;
        std::unique_ptr<PoolPtr> pool;
        // Up to 40 supports are tried until the reference keeps a cut; for clique trees none may
        // be found, and then zero cuts are wanted.
        for (int attempt = 0; attempt < 40; attempt++) {
            t = matching_support::random_points(40 + attempt, rng);
            pool = std::make_unique<PoolPtr>(t.ncount);
            fill_pool(pool->p, t, rng);
            if (!expected_teethed(pool->p, t, 10.0, mode).empty()) break;
        }
        // With limit 1 the driver returns at most one cut.
        const size_t want = std::min<size_t>(1, expected_teethed(pool->p, t, 10.0, mode).size());
        if (mode < 4) {
            ASSERT_EQ(want, 1u);
        }
        auto entry = mode == 0   ? KStsp_teething_lp
                     : mode == 1 ? KStsp_double_decker_lp
                     : mode == 2 ? KStsp_star_lp
                     : mode == 3 ? KStsp_handling_lp
                                 : KStsp_cliqutree_lp;
        for (int k = 0;; k++) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " allocation " + std::to_string(k));
            lpcut_in marker;
            KStsp_clear_lpcut_in(&marker);
            list = &marker;
            int rc;
            CaptureStderr();
            // Stdout is captured only to keep failure output off the console; it is not checked.
            CaptureStdout();
            {
                FailAllocAfter fail(k);
                rc = entry(pool->p, &stats, &list, &count, t.ncount, static_cast<int>(t.x.size()), t.elist.data(),
                           t.x.data(), 10.0, 1, nullptr, &r);
            }
            GetCapturedStdout();
            std::string err = GetCapturedStderr();
            EXPECT_EQ(err.find("outstanding"), std::string::npos) << err;
            if (rc == 0) {
                EXPECT_EQ(count, static_cast<int>(want));
                free_list(list, &marker);
                break;
            }
            // Every failure must name the shared comb worker in its message.
            EXPECT_NE(err.find("work_on_combs_in_lp failed"), std::string::npos);
            // A failed run leaves the list at the marker and the count at 0.
            EXPECT_EQ(list, &marker);
            EXPECT_EQ(count, 0);
            ASSERT_LT(k, 50000);
        }
    }
}

}  // namespace

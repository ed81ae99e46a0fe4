/*
 * Tests the cut pool. The tests cover adding cuts built from node sets and storing equal cuts only
 * once, with set slots and dominos shared by reference count. They also cover deleting cuts,
 * rolling back failed allocations, the init parameter checks, pricing cuts against an edge
 * support, and searching for violated cuts and nearly tight cliques. Random tests keep a plain
 * vector of distinct cut keys beside the pool and compare the two after adds and deletes, and
 * ExpectRefcounts recounts slot usage from the stored cuts. Allocation tests allow one more
 * allocation each round until the call succeeds. Search tests compute expected slacks directly
 * from the support.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/solver/fail_alloc.h"
#include "tests/solver/cutpool/pool_fixture.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// A cut as the pool compares it: rhs, sense and the multiset of its sets.
using CutKey = std::tuple<int, char, std::vector<NodeSet>>;

// Sorts the nodes inside each set and then the sets themselves, so set order and node order stop
// mattering but repeats still count. For example {{3, 1}, {0}} with rhs 5 and 'G' gives (5, 'G',
// {{0}, {1, 3}}), the same key as {{0}, {1, 3}}.
CutKey KeyOf(const std::vector<NodeSet>& sets, int rhs, char sense) {
    std::vector<NodeSet> s = sets;
    for (auto& v : s) std::sort(v.begin(), v.end());
    std::sort(s.begin(), s.end());
    return {rhs, sense, s};
}

// Rebuilds the key of stored cut i by expanding each referenced clique slot to its nodes, so
// comparisons do not depend on which slot numbers the pool assigned.
CutKey KeyOf(cutpool *pool, int i) {
    const lpcut& c = pool->cuts[i];
    std::vector<NodeSet> sets;
    for (int j = 0; j < c.cliquecount; j++) sets.push_back(Nodes(pool->cliques[c.cliques[j]]));
    return KeyOf(sets, c.rhs, c.sense);
}

// Every used slot's refcount equals its occurrences in the stored cuts; free slots have none.
void ExpectRefcounts(cutpool *pool) {
    // Sized by cliqueend so that free slots below the end are covered too.
    std::vector<int> uses(pool->cliqueend, 0);
    for (int i = 0; i < pool->cutcount; i++)
        for (int j = 0; j < pool->cuts[i].cliquecount; j++) uses[pool->cuts[i].cliques[j]]++;
    for (int k = 0; k < pool->cliqueend; k++) {
        // This check treats a nonnegative segcount as a slot in use and a negative one as a free
        // slot.
        if (pool->cliques[k].segcount >= 0) {
            EXPECT_EQ(pool->cliques[k].refcount, uses[k]) << "slot " << k;
            // A used slot must be referenced by some cut, so deleting the last cut that uses a set
            // must free its slot.
            EXPECT_GT(uses[k], 0) << "slot " << k << " is used by no cut";
        } else {
            EXPECT_EQ(uses[k], 0) << "slot " << k;
        }
    }
    // The library's own consistency check of the clique hash must also report 0.
    EXPECT_EQ(KStsp_cliquehash_check(pool), 0);
}

// A family of sets that cuts draw from, so that cuts share sets and repeat each other.
std::vector<NodeSet> Family(random_state *r, int ncount, int count) {
    // Even entries are runs of consecutive nodes clipped at ncount; odd entries are a few
    // scattered nodes. Drawing cuts from a small family makes cuts share sets and repeat one
    // another.
    std::vector<NodeSet> fam;
    for (int f = 0; f < count; f++) {
        NodeSet s;
        if (f % 2 == 0) {
            int lo = Draw(r, ncount - 1), len = 1 + Draw(r, 6);
            for (int v = lo; v < std::min(ncount, lo + len); v++) s.push_back(v);
        } else {
            std::vector<char> in(ncount, 0);
            // Marking flags instead of pushing drawn nodes collapses repeated draws and keeps the
            // set sorted, so an odd set may have fewer nodes than draws.
            for (int k = 1 + Draw(r, 5); k > 0; k--) in[Draw(r, ncount)] = 1;
            for (int v = 0; v < ncount; v++)
                if (in[v]) s.push_back(v);
        }
        fam.push_back(s);
    }
    return fam;
}

// The twin holds each distinct key once, in first-add order, and the pool is expected to hold
// exactly those cuts in the same order.
TEST(CutPool, AgreesWithAVectorTwinOverRandomAddsAndDeletes) {
    struct Case {
        int seed, ncount, family, maxsets, adds, deletes;
    };
    const Case cases[] = {
        {1, 30, 12, 4, 300, 40},
        {2, 60, 40, 6, 800, 200},
        {3, 12, 5, 3, 200, 30},  // few sets: many repeats and shared sets
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        random_state r;
        KSutil_rand_seed(c.seed, &r);
        std::vector<NodeSet> fam = Family(&r, c.ncount, c.family);
        PoolPtr pool(c.ncount);
        std::vector<CutKey> twin;
        const int rhss[] = {2, 4, 5, 6};
        for (int a = 0; a < c.adds; a++) {
            std::vector<NodeSet> sets;
            for (int k = 1 + Draw(&r, c.maxsets); k > 0; k--) sets.push_back(fam[Draw(&r, c.family)]);
            int rhs = rhss[Draw(&r, 4)];
            char sense = Draw(&r, 5) == 0 ? 'L' : 'G';
            CutIn cut(sets, rhs, c.ncount, sense);
            // Randomizing the branch flag checks that it does not stop a repeat from being
            // recognized as equal.
            cut.cut.branch = static_cast<char>(Draw(&r, 2));  // takes no part in equality
            ASSERT_EQ(KStsp_add_to_cutpool_lpcut_in(pool.p, &cut.cut), 0);
            CutKey key = KeyOf(sets, rhs, sense);
            // A key already in the twin is a repeat that the pool must refuse, so only new keys
            // are appended.
            if (std::find(twin.begin(), twin.end(), key) == twin.end()) twin.push_back(key);
        }
        ASSERT_EQ(pool->cutcount, static_cast<int>(twin.size()));
        // More adds than distinct cuts shows that repeats were actually exercised.
        EXPECT_LT(pool->cutcount, c.adds);  // the family is small enough for repeats
        for (int i = 0; i < pool->cutcount; i++) EXPECT_EQ(KeyOf(pool.p, i), twin[i]) << "cut " << i;
        EXPECT_EQ(KStsp_cutpool_check(pool.p), 0);
        ExpectRefcounts(pool.p);

        // Deletes use the same random indices in twin and pool. Erasing from the vector shifts
        // later entries down, so the later comparison requires the pool to keep the relative order
        // of the remaining cuts.
        for (int d = 0; d < c.deletes && !twin.empty(); d++) {
            int i = Draw(&r, static_cast<int>(twin.size()));
            twin.erase(twin.begin() + i);
            // The delete call returns the number of cuts left after the removal.
            EXPECT_EQ(KStsp_delete_cut_from_cutlist(pool.p, i), static_cast<int>(twin.size()));
        }
        ASSERT_EQ(pool->cutcount, static_cast<int>(twin.size()));
        for (int i = 0; i < pool->cutcount; i++) EXPECT_EQ(KeyOf(pool.p, i), twin[i]) << "cut " << i;
        ExpectRefcounts(pool.p);
    }
}

// Each case adds the comb and then a second cut. Reordered teeth and a different branch flag count
// as equal and are refused. A different rhs or a missing tooth makes a distinct cut.
TEST(CutPool, EqualCutsAreStoredOnce) {
    const int n = 10;
    const std::vector<NodeSet> comb = {{0, 1, 2, 3}, {3, 4}, {1, 7}, {2, 9}};
    struct Case {
        const char *name;
        std::vector<NodeSet> second;
        int rhs;
        char branch;
        int cuts;      // stored afterwards
        int refcount;  // of the handle's slot
    };
    const Case cases[] = {
        {"the same comb", comb, 10, 0, 1, 1},
        {"its teeth in another order", {{2, 9}, {3, 4}, {0, 1, 2, 3}, {1, 7}}, 10, 0, 1, 1},
        {"as a branch cut", comb, 10, 1, 1, 1},
        {"with another rhs", comb, 8, 0, 2, 2},
        {"with one tooth fewer", {{0, 1, 2, 3}, {3, 4}, {1, 7}}, 10, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PoolPtr pool(n);
        CutIn first(comb, 10, n);
        CutIn second(c.second, c.rhs, n);
        second.cut.branch = c.branch;
        ASSERT_EQ(KStsp_add_to_cutpool_lpcut_in(pool.p, &first.cut), 0);
        // Both streams are captured to show that refusing a duplicate prints nothing.
        CaptureStderr();
        CaptureStdout();
        ASSERT_EQ(KStsp_add_to_cutpool_lpcut_in(pool.p, &second.cut), 0);
        EXPECT_EQ(GetCapturedStdout(), "");
        EXPECT_EQ(GetCapturedStderr(), "");  // a refused duplicate is silent
        EXPECT_EQ(pool->cutcount, c.cuts);
        // The handle {0, 1, 2, 3} is the first set of the first cut. When the second cut is stored
        // as well it shares that slot, so the count rises to 2; when the second cut is refused the
        // count stays 1.
        EXPECT_EQ(pool->cliques[pool->cuts[0].cliques[0]].refcount, c.refcount);
        EXPECT_EQ(KStsp_cutpool_check(pool.p), 0);
        // The stored cut keeps its own skeleton and branch flag.
        EXPECT_EQ(pool->cuts[0].skel.atomcount, first.cut.skel.atomcount);
        // Refusing a branch-flagged duplicate leaves the already stored cut's flag at 0.
        EXPECT_EQ(pool->cuts[0].branch, 0);
    }
    // A null pool and a null cut are accepted with return 0.
    EXPECT_EQ(KStsp_add_to_cutpool_lpcut_in(nullptr, nullptr), 0);
}

// A cut with one handle and the given dominos; its skeleton stays empty.
struct DominoCut {
    // The cut is released in the destructor, so the dominos array is allocated with the library
    // allocator that the release frees with.
    lpcut_in cut;
    DominoCut(const NodeSet& handle, const std::vector<std::pair<NodeSet, NodeSet>>& dominos, int rhs) {
        KStsp_clear_lpcut_in(&cut);
        EXPECT_EQ(KStsp_create_lpcliques(&cut, 1), 0);
        NodeSet h = handle;
        EXPECT_EQ(KStsp_array_to_lpclique(h.data(), static_cast<int>(h.size()), &cut.cliques[0]), 0);
        cut.dominos = static_cast<lpdomino *>(KSutil_alloc_bytes(sizeof(lpdomino) * dominos.size()));
        cut.dominocount = static_cast<int>(dominos.size());
        for (size_t i = 0; i < dominos.size(); i++) {
            KStsp_clear_lpdomino(&cut.dominos[i]);
            NodeSet a = dominos[i].first, b = dominos[i].second;
            EXPECT_EQ(KStsp_array_to_lpclique(a.data(), static_cast<int>(a.size()), &cut.dominos[i].sets[0]), 0);
            EXPECT_EQ(KStsp_array_to_lpclique(b.data(), static_cast<int>(b.size()), &cut.dominos[i].sets[1]), 0);
        }
        cut.rhs = rhs;
        cut.sense = 'G';
    }
    ~DominoCut() { KStsp_release_lpcut_in(&cut); }
};

// Cuts a and b list the same dominos in a different order and are equal. Cut c swaps the halves of
// one domino and is distinct, so domino comparison is insensitive to domino order but not to half
// order. The three distinct dominos are {3 | 4,5}, {6 | 7} and {4,5 | 3}, hence dominoend 3.
TEST(CutPool, DominoCutsShareDominosAndCompareSorted) {
    PoolPtr pool(12);
    DominoCut a({0, 1, 2}, {{{3}, {4, 5}}, {{6}, {7}}}, 9);
    DominoCut b({0, 1, 2}, {{{6}, {7}}, {{3}, {4, 5}}}, 9);  // the dominos in the other order
    DominoCut c({0, 1, 2}, {{{4, 5}, {3}}, {{6}, {7}}}, 9);  // a domino with its halves swapped
    ASSERT_EQ(KStsp_add_to_cutpool_lpcut_in(pool.p, &a.cut), 0);
    ASSERT_EQ(KStsp_add_to_cutpool_lpcut_in(pool.p, &b.cut), 0);
    EXPECT_EQ(pool->cutcount, 1);
    ASSERT_EQ(KStsp_add_to_cutpool_lpcut_in(pool.p, &c.cut), 0);
    EXPECT_EQ(pool->cutcount, 2);
    EXPECT_EQ(pool->dominoend, 3);
    // The shared {6 | 7} is expected as the first domino of the stored second cut, even though c
    // lists it second, so stored domino lists are not kept in input order.
    EXPECT_EQ(pool->dominos[pool->cuts[1].dominos[0]].refcount, 2);  // {6 | 7} is shared
    EXPECT_EQ(KStsp_cutpool_check(pool.p), 0);
    EXPECT_EQ(KStsp_dominohash_check(pool.p), 0);
    // Deleting cut a moves c to index 0 and drops the shared domino's count back to 1.
    KStsp_delete_cut_from_cutlist(pool.p, 0);
    EXPECT_EQ(pool->dominos[pool->cuts[0].dominos[0]].refcount, 1);
    EXPECT_EQ(KStsp_dominohash_check(pool.p), 0);
}

// The new cut shares {0, 1, 2} with the base cut. A rolled-back add must therefore restore that
// slot's refcount as well as leave the cut count at 1.
TEST(CutPool, FailedAddsLeaveNoTrace) {
    const int n = 20;
    PoolPtr pool(n);
    CutIn base({{0, 1, 2}, {2, 3}}, 5, n);
    ASSERT_EQ(KStsp_add_to_cutpool_lpcut_in(pool.p, &base.cut), 0);
    CutIn cut({{0, 1, 2}, {5, 6}, {8, 9, 10}, {11}}, 7, n);
    int failures = 0;
    // Round k allows k allocations before failing, so successive rounds fail at successive
    // allocation points until the add completes.
    for (int succeed = 0;; succeed++) {
        int rc;
        CaptureStderr();
        {
            FailAllocAfter fail(succeed);
            rc = KStsp_add_to_cutpool_lpcut_in(pool.p, &cut.cut);
        }
        std::string err = GetCapturedStderr();
        if (rc == 0) break;
        failures++;
        EXPECT_NE(err.find("failed"), std::string::npos) << err;
        EXPECT_EQ(pool->cutcount, 1);
        ExpectRefcounts(pool.p);
        EXPECT_EQ(KStsp_cutpool_check(pool.p), 0);
    }
    // More than two failing rounds shows that several allocation points were reached and rolled
    // back.
    EXPECT_GT(failures, 2);
    EXPECT_EQ(pool->cutcount, 2);
    EXPECT_EQ(KStsp_cutpool_check(pool.p), 0);
}

// The single-set subtour is not copied into the pool, while the comb is copied with an equal key.
// The domino pool takes the subtour anyway, and a null domino pool is refused with return 1 and
// the shown message.
TEST(CutPool, PoolingCutsThatLeaveTheLp) {
    const int n = 10;
    PoolPtr lp(n);  // stands for the LP's cut list: the same record
    PoolPtr pool(n);
    CutIn subtour({{2, 3, 4}}, 2, n);
    CutIn comb({{0, 1, 2, 3}, {3, 4}, {1, 7}, {2, 9}}, 10, n);
    ASSERT_EQ(KStsp_add_to_cutpool_lpcut_in(lp.p, &subtour.cut), 0);
    ASSERT_EQ(KStsp_add_to_cutpool_lpcut_in(lp.p, &comb.cut), 0);

    EXPECT_EQ(KStsp_add_to_cutpool(pool.p, lp.p, &lp->cuts[0]), 0);
    EXPECT_EQ(pool->cutcount, 0);  // subtours are not pooled
    EXPECT_EQ(KStsp_add_to_cutpool(pool.p, lp.p, nullptr), 0);
    EXPECT_EQ(KStsp_add_to_cutpool(pool.p, lp.p, &lp->cuts[1]), 0);
    ASSERT_EQ(pool->cutcount, 1);
    EXPECT_EQ(KeyOf(pool.p, 0), KeyOf(lp.p, 1));

    PoolPtr dominos(n);
    EXPECT_EQ(KStsp_add_to_dominopool(dominos.p, lp.p, &lp->cuts[0]), 0);
    EXPECT_EQ(dominos->cutcount, 1);  // no two-set test here
    EXPECT_EQ(KStsp_add_to_dominopool(dominos.p, lp.p, nullptr), 0);
    CaptureStderr();
    EXPECT_EQ(KStsp_add_to_dominopool(nullptr, lp.p, &lp->cuts[1]), 1);
    EXPECT_EQ(GetCapturedStderr(), "NO domino pool!\n");
}

TEST(CutPool, InitNeedsAFileOrANodeCount) {
    struct Case {
        bool give_count;
        int ncount;
        int rc;
        std::string err;
    };
    const Case cases[] = {
        {false, 0, 1, "Neither poolfilename nor ncount\n"},
        {true, 0, 1, "Neither poolfilename nor ncount\n"},
        {true, -5, 1, "Neither poolfilename nor ncount\n"},
        {true, 7, 0, ""},
    };
    for (const Case& c : cases) {
        // The pointer starts out pointing at itself, so a null result proves that the init call
        // wrote it.
        cutpool *p = reinterpret_cast<cutpool *>(&p);
        int n = c.ncount;
        CaptureStderr();
        // A missing count, zero and a negative count all fail with the same message when no pool
        // file name is given.
        EXPECT_EQ(KStsp_init_cutpool(c.give_count ? &n : nullptr, nullptr, &p), c.rc);
        EXPECT_EQ(GetCapturedStderr(), c.err);
        if (c.rc == 0) {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->cutcount, 0);
            EXPECT_EQ(p->cliquehashsize, 71);  // 10 x 7 asked, the next prime
            EXPECT_EQ(p->dominohashsize, 71);
            EXPECT_EQ(p->cuthash.size, 71);
        } else {
            EXPECT_EQ(p, nullptr);
        }
        // Release is called in both outcomes and must leave the pointer null even when it was
        // already null.
        KStsp_release_cutpool(&p);
        EXPECT_EQ(p, nullptr);
    }
}

// ---- pricing and searches ---------------------------------------------------------------------

// A pool of random cuts over a support of distinct, irregular values, so that slacks differ.
struct RandomPool {
    // Edge values are 0.05 plus a fraction of a large prime modulus, so all edges count as support
    // and slacks rarely tie. Refused duplicates do not raise cutcount, so the loop keeps adding
    // until that many distinct cuts are stored.
    Support s;
    PoolPtr pool;
    RandomPool(int ncount, int cuts, int seed) : pool(ncount) {
        random_state r;
        KSutil_rand_seed(seed, &r);
        s = TwoTours(ncount, seed);
        for (double& v : s.x) v = 0.05 + (KSutil_rand_next(&r) % 1000003) / 1000003.0;
        while (pool->cutcount < cuts) {
            std::vector<NodeSet> sets;
            for (int k = 1 + Draw(&r, 3); k > 0; k--) {
                NodeSet set;
                int lo = Draw(&r, ncount - 4);
                int len = 1 + Draw(&r, 4);
                for (int v = lo; v < lo + len; v++) set.push_back(v);
                sets.push_back(set);
            }
            CutIn c(sets, 2 + Draw(&r, 12), ncount);
            EXPECT_EQ(KStsp_add_to_cutpool_lpcut_in(pool.p, &c.cut), 0);
        }
    }
    // Slack is the sum of the directly computed x(delta(S)) over the cut's sets minus rhs, with no
    // use of the pool's pricing code.
    double Slack(int i) {
        const lpcut& c = pool->cuts[i];
        double sum = 0.0;
        for (int j = 0; j < c.cliquecount; j++) sum += NaiveDelta(s, Nodes(pool->cliques[c.cliques[j]]));
        return sum - c.rhs;
    }
};

TEST(CutPoolPricing, SlacksAreSumsOfSetValues) {
    RandomPool rp(40, 200, 5);
    std::vector<double> slacks(rp.pool->cutcount);
    ASSERT_EQ(KStsp_price_cuts(rp.pool.p, rp.s.ncount, rp.s.Edges(), rp.s.elist.data(), rp.s.x.data(), slacks.data()), 0);
    for (int i = 0; i < rp.pool->cutcount; i++) EXPECT_NEAR(slacks[i], rp.Slack(i), 1e-9) << "cut " << i;

    // Edges below 1e-10 are not support; a domino cut is never violated here.
    Support tiny{4, {0, 1, 1, 2, 2, 3, 3, 0}, {1.0, 5e-11, 1.0, 0.5}};
    PoolPtr pool(4);
    CutIn sub({{1, 2}}, 3, 4);
    DominoCut dom({0}, {{{1}, {2}}}, 1);
    ASSERT_EQ(KStsp_add_to_cutpool_lpcut_in(pool.p, &sub.cut), 0);
    ASSERT_EQ(KStsp_add_to_cutpool_lpcut_in(pool.p, &dom.cut), 0);
    double sl[2];
    ASSERT_EQ(KStsp_price_cuts(pool.p, 4, 4, tiny.elist.data(), tiny.x.data(), sl), 0);
    EXPECT_EQ(sl[0], 2.0 - 3);
    // The domino cut is priced at 1000, well above any real slack here.
    EXPECT_EQ(sl[1], 1000.0);
}

// The cases cover an empty pool, fewer cuts than 500, exactly 500, one more than 500, and many
// more.
TEST(CutPoolSearch, ReturnsTheViolatedAmongThe500SmallestSlacks) {
    struct Case {
        int cuts, seed;
    };
    // Fewer cuts than the target position too: the selection then orders the whole range.
    const Case cases[] = {{0, 1}, {15, 2}, {300, 3}, {500, 4}, {501, 5}, {1500, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE("cuts " + std::to_string(c.cuts));
        RandomPool rp(60, c.cuts, c.seed);
        std::vector<double> slacks;
        for (int i = 0; i < rp.pool->cutcount; i++) slacks.push_back(rp.Slack(i));
        std::vector<double> sorted = slacks;
        std::sort(sorted.begin(), sorted.end());
        // Equal slacks do occur (sets whose differences have no edge between them), so the
        // result is compared as a multiset of slacks, which ties do not make ambiguous.
        std::vector<double> want;
        for (int i = 0; i < static_cast<int>(sorted.size()) && i < 500; i++)
            if (sorted[i] < -0.001) want.push_back(sorted[i]);
        // The largest violation is minus the smallest slack, or 0 when every slack is positive.
        double wantviol = sorted.empty() || sorted[0] > 0 ? 0.0 : -sorted[0];

        std::vector<std::vector<double>> runs;
        for (int run = 0; run < 2; run++) {
            random_state r;
            // Reseeding the same value on each run makes the two runs' lists comparable element by
            // element.
            KSutil_rand_seed(99, &r);
            // The list pointer starts out non-null and meaningless, so the search must overwrite
            // it even when it finds nothing.
            lpcut_in *list = reinterpret_cast<lpcut_in *>(&r);
            int count = -1;
            double viol = -1;
            ASSERT_EQ(KStsp_search_cutpool(rp.pool.p, &list, &count, &viol, rp.s.ncount, rp.s.Edges(),
                                           rp.s.elist.data(), rp.s.x.data(), 0, &r), 0);
            std::vector<double> got;
            for (lpcut_in *p = list; p; p = p->next) {
                EXPECT_EQ(p->sense, 'G');
                got.push_back(NaiveLeftSide(rp.s, *p) - p->rhs);
            }
            FreeCutList(list);
            EXPECT_EQ(count, static_cast<int>(got.size()));
            EXPECT_NEAR(viol, wantviol, 1e-9);
            runs.push_back(got);
            std::sort(got.begin(), got.end());
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], want[i], 1e-9);
        }
        EXPECT_EQ(runs[0], runs[1]);  // the same random state gives the same list
    }
}

TEST(CutPoolSearch, ViolationThresholdAndRefusals) {
    // Star: node v's set {v} has value x(v, hub); the comb-free pool uses two-set cuts.
    const int n = 7;
    // All six edges join node v to the hub 6, so delta({v}) is x[v].
    Support s{n, {0, 6, 1, 6, 2, 6, 3, 6, 4, 6, 5, 6}, {1.0, 1.0, 1.0, 1.0, 1.0, 1.0}};
    PoolPtr pool(n);
    // Slacks: 2 - 2.0005 (inside the threshold), 2 - 3 (violated), 2 - 1 (satisfied).
    CutIn near({{0}, {1}}, 2, n);
    CutIn viol({{2}, {3}}, 3, n);
    CutIn fine({{4}, {5}}, 1, n);
    for (lpcut_in *c : {&near.cut, &viol.cut, &fine.cut}) ASSERT_EQ(KStsp_add_to_cutpool_lpcut_in(pool.p, c), 0);
    // Edge 0-6 now has 0.9995, so the near cut's slack is 1.9995 - 2 = -0.0005. That is negative
    // but not below -0.001.
    s.x[0] = 1.0 - 0.0005;

    random_state r;
    KSutil_rand_seed(1, &r);
    lpcut_in *list = nullptr;
    int count = 0;
    double maxviol = 0;
    ASSERT_EQ(KStsp_search_cutpool(pool.p, &list, &count, &maxviol, n, 6, s.elist.data(), s.x.data(), 1, &r), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list->rhs, 3);
    // Only the cut with slack 2 - 3 = -1 is returned, and its violation is 1.
    EXPECT_EQ(maxviol, 1.0);
    FreeCutList(list);

    // With delta({2}) + delta({3}) = 3 the violated cut's slack becomes 0. Only the near cut stays
    // negative, and it is not listed.
    s.x[2] = s.x[3] = 1.5;  // now only the near cut has a negative slack
    ASSERT_EQ(KStsp_search_cutpool(pool.p, &list, &count, &maxviol, n, 6, s.elist.data(), s.x.data(), 1, &r), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_NEAR(maxviol, 0.0005, 1e-12);  // it still counts for the largest violation

    // Pricing fails on a node count the sets exceed; the thread count picks the message.
    for (int threads : {0, 2}) {
        CaptureStderr();
        // Sets reach node 5, which is beyond a node count of 4, so pricing fails. Zero threads
        // routes through the plain pricer and two threads through the threaded one.
        EXPECT_NE(KStsp_search_cutpool(pool.p, &list, &count, &maxviol, 4, 0, nullptr, nullptr, threads, &r), 0);
        std::string err = GetCapturedStderr();
        EXPECT_NE(err.find(threads ? "\nKStsp_price_cuts_threaded failed\n" : "\nKStsp_price_cuts failed\n"),
                  std::string::npos) << err;
        EXPECT_EQ(count, 0);
    }

    // Once a domino cut is in the pool, the search returns 1 with the shown message instead of
    // pricing.
    DominoCut dom({0}, {{{1}, {2}}, {{3}, {4}}}, 1);
    ASSERT_EQ(KStsp_add_to_cutpool_lpcut_in(pool.p, &dom.cut), 0);
    CaptureStderr();
    EXPECT_EQ(KStsp_search_cutpool(pool.p, &list, &count, &maxviol, n, 6, s.elist.data(), s.x.data(), 0, &r), 1);
    EXPECT_EQ(GetCapturedStderr(), "POOL yipes 2\n");
}

TEST(CutPoolSearch, AtMost500OfManyViolatedCuts) {
    // 800 cuts {v}, {v+1} on a cycle of edges near 1, violated by about 6.
    const int n = 802;
    Support s;
    s.ncount = n;
    for (int v = 0; v < n; v++) {
        s.elist.push_back(v);
        s.elist.push_back((v + 1) % n);
        s.x.push_back(1.0 + v * 1e-4);
    }
    PoolPtr pool(n);
    for (int v = 1; v <= 800; v++) {
        CutIn c({{v}, {v + 1}}, 10, n);
        ASSERT_EQ(KStsp_add_to_cutpool_lpcut_in(pool.p, &c.cut), 0);
    }
    random_state r;
    KSutil_rand_seed(3, &r);
    lpcut_in *list = nullptr;
    int count = 0;
    double maxviol = 0;
    ASSERT_EQ(KStsp_search_cutpool(pool.p, &list, &count, &maxviol, n, s.Edges(), s.elist.data(), s.x.data(), 0, &r), 0);
    // 800 cuts are violated, but the result is capped at 500.
    EXPECT_EQ(count, 500);
    // The smallest slacks are those of the lowest nodes: v = 1 .. 500.
    std::vector<int> firsts;
    // The first set of cut v is {v}, so its lowest node identifies the cut.
    for (lpcut_in *p = list; p; p = p->next) firsts.push_back(p->cliques[0].nodes[0].lo);
    std::sort(firsts.begin(), firsts.end());
    for (int i = 0; i < 500; i++) EXPECT_EQ(firsts[i], i + 1);
    EXPECT_NEAR(maxviol, 6.0 - 4e-4, 1e-9);
    FreeCutList(list);
}

// Each round allows one more allocation. The cuts already listed when a failure happens are handed
// to the caller and counted, and the pool itself must stay consistent.
TEST(CutPoolSearch, SearchesThatRunOutOfMemoryLeaveThePoolAlone) {
    RandomPool rp(40, 300, 8);
    int failures = 0;
    for (int succeed = 0;; succeed++) {
        random_state r;
        KSutil_rand_seed(4, &r);
        lpcut_in *list = nullptr;
        int count = 0, rc;
        double viol = 0;
        CaptureStderr();
        {
            FailAllocAfter fail(succeed);
            rc = KStsp_search_cutpool(rp.pool.p, &list, &count, &viol, rp.s.ncount, rp.s.Edges(),
                                      rp.s.elist.data(), rp.s.x.data(), 0, &r);
        }
        std::string err = GetCapturedStderr();
        int listed = 0;
        for (lpcut_in *p = list; p; p = p->next) listed++;
        EXPECT_EQ(listed, count);  // what was listed before the failure belongs to the caller
        FreeCutList(list);
        EXPECT_EQ(KStsp_cutpool_check(rp.pool.p), 0);
        if (rc == 0) {
            EXPECT_GT(count, 0);
            break;
        }
        failures++;
        // A failure is reported either by a callee's "failed" message or by the search's own
        // out-of-memory message.
        EXPECT_TRUE(err.find("failed\n") != std::string::npos ||
                    err.find("out of memory in KStsp_search_cutpool\n") != std::string::npos) << err;
    }
    EXPECT_GT(failures, 5);
}

// Sets {0} .. {4} valued by their edge to hub 5.
struct Star {
    Support s;
    PoolPtr pool;
    // Slot v ends up holding {v}, and its value is the edge v-5, which is x[v].
    explicit Star(const std::vector<double>& values) : pool(6) {
        s.ncount = 6;
        std::vector<NodeSet> sets;
        for (int v = 0; v < static_cast<int>(values.size()); v++) {
            s.elist.push_back(v);
            s.elist.push_back(5);
            s.x.push_back(values[v]);
            sets.push_back({v});
        }
        CutIn c(sets, 1, 6);  // registers the sets in slot order
        EXPECT_EQ(KStsp_add_to_cutpool_lpcut_in(pool.p, &c.cut), 0);
    }
};

TEST(CutPoolSearch, NearlyTightCliquesNearestFirst) {
    struct Case {
        std::vector<double> values;
        int want;
        std::vector<int> nodes;  // of the sets returned, in order
        std::string out;
    };
    // Candidates come nearest to 3 first. In case one, 3.0, 2.95 and 3.2 have distances 0, 0.05
    // and 0.2, which gives slots 2, 4, 0. Asking for 10 adds only 2.5. In these cases 4.5 and 2.0
    // never appear.
    const Case cases[] = {
        {{3.2, 2.5, 3.0, 4.5, 2.95}, 3, {2, 4, 0}, "3 candidate branching cliques, range (2.950, 3.200)\n"},
        {{3.2, 2.5, 3.0, 4.5, 2.95}, 10, {2, 4, 0, 1}, "4 candidate branching cliques, range (2.500, 3.200)\n"},
        {{2.9, 3.1, 3.1, 2.9, 3.0}, 4, {4, 0, 1, 2}, "4 candidate branching cliques, range (2.900, 3.100)\n"},
        {{2.0, 2.0, 2.0, 2.0, 2.0}, 3, {}, "Found no nearly tight cliques\n"},
        {{3.99, 2.01, 3.0, 3.0, 3.0}, 1, {2}, "1 candidate branching cliques, range (3.000, 3.000)\n"},
    };
    for (const Case& c : cases) {
        Star star(c.values);
        lpclique *cl = nullptr;
        double *vals = nullptr;
        int count = -1;
        CaptureStdout();
        ASSERT_EQ(KStsp_search_cutpool_cliques(star.pool.p, &cl, &count, 6, star.s.Edges(), star.s.elist.data(),
                                               star.s.x.data(), c.want, &vals, 0), 0);
        EXPECT_EQ(GetCapturedStdout(), c.out);
        ASSERT_EQ(count, static_cast<int>(c.nodes.size()));
        for (int i = 0; i < count; i++) {
            EXPECT_EQ(Nodes(cl[i]), NodeSet{c.nodes[i]});
            EXPECT_EQ(vals[i], c.values[c.nodes[i]]);
            KStsp_release_lpclique(&cl[i]);
        }
        if (cl) KSutil_free_bytes(cl);
        if (vals) KSutil_free_bytes(vals);
    }

    // The last argument set to 1 suppresses the report, and a null value array is accepted.
    Star star({3.0});
    lpclique *cl = nullptr;
    int count = -1;
    CaptureStdout();
    ASSERT_EQ(KStsp_search_cutpool_cliques(star.pool.p, &cl, &count, 6, 1, star.s.elist.data(), star.s.x.data(), 1,
                                           nullptr, 1), 0);
    EXPECT_EQ(GetCapturedStdout(), "");  // silent
    ASSERT_EQ(count, 1);
    KStsp_release_lpclique(&cl[0]);
    KSutil_free_bytes(cl);
    // Asking for zero cliques returns none.
    ASSERT_EQ(KStsp_search_cutpool_cliques(star.pool.p, &cl, &count, 6, 1, star.s.elist.data(), star.s.x.data(), 0,
                                           nullptr, 0), 0);
    EXPECT_EQ(count, 0);
}

// Both the clique search and the range pricing must hand back a count of 0 and null arrays after
// any allocation failure. The range 2.9 to 3.2 matches the same three slots that the search is
// asked for.
TEST(CutPoolSearch, CliqueSearchesThatRunOutOfMemoryHandOutNothing) {
    Star star({3.2, 2.5, 3.0, 4.5, 2.95});
    const Support& s = star.s;
    for (int which = 0; which < 2; which++) {
        int failures = 0;
        for (int succeed = 0;; succeed++) {
            lpclique *cl = nullptr;
            int *nums = nullptr;
            double *vals = nullptr;
            int count = -1, rc;
            CaptureStdout();
            CaptureStderr();
            {
                FailAllocAfter fail(succeed);
                rc = which == 0 ? KStsp_search_cutpool_cliques(star.pool.p, &cl, &count, 6, s.Edges(), s.elist.data(),
                                                               s.x.data(), 3, &vals, 0)
                                : KStsp_get_clique_prices(star.pool.p, &nums, &vals, 2.9, 3.2, &count, 6, s.Edges(),
                                                          s.elist.data(), s.x.data());
            }
            GetCapturedStderr();
            GetCapturedStdout();
            if (rc == 0) {
                EXPECT_EQ(count, 3);
                for (int i = 0; cl && i < count; i++) KStsp_release_lpclique(&cl[i]);
                for (void *p : {static_cast<void *>(cl), static_cast<void *>(nums), static_cast<void *>(vals)})
                    if (p) KSutil_free_bytes(p);
                break;
            }
            failures++;
            EXPECT_EQ(count, 0);
            EXPECT_EQ(cl, nullptr);
            EXPECT_EQ(nums, nullptr);
            EXPECT_EQ(vals, nullptr);
        }
        EXPECT_GT(failures, 2);
    }
}

TEST(CutPoolSearch, CliquePricesInARange) {
    Star star({3.2, 2.5, 3.0, 4.5, 2.95});
    struct Case {
        double lo, hi;
        std::vector<int> slots;
    };
    const Case cases[] = {{2.9, 3.2, {0, 2, 4}}, {0.0, 10.0, {0, 1, 2, 3, 4}}, {5.0, 6.0, {}}, {3.0, 3.0, {2}}};
    for (const Case& c : cases) {
        int *nums = nullptr;
        double *vals = nullptr;
        int count = -1;
        ASSERT_EQ(KStsp_get_clique_prices(star.pool.p, &nums, &vals, c.lo, c.hi, &count, 6, star.s.Edges(),
                                          star.s.elist.data(), star.s.x.data()), 0);
        ASSERT_EQ(count, static_cast<int>(c.slots.size()));
        for (int i = 0; i < count; i++) {
            EXPECT_EQ(nums[i], c.slots[i]);
            EXPECT_EQ(vals[i], star.s.x[c.slots[i]]);
        }
        if (nums) KSutil_free_bytes(nums);
        if (vals) KSutil_free_bytes(vals);
    }
    PoolPtr empty(6);
    // The array pointer starts out pointing at garbage, so a null result proves that an empty pool
    // writes it.
    int *nums = reinterpret_cast<int *>(&empty);
    int count = -1;
    ASSERT_EQ(KStsp_get_clique_prices(empty.p, &nums, nullptr, 0, 10, &count, 6, 0, nullptr, nullptr), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(nums, nullptr);
}

}  // namespace

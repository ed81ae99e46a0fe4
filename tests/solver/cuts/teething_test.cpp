/*
 * Tests the teething step, which picks an odd set of teeth for a given handle at least cost.
 * `optimal_pseudocomb` makes that choice from candidate big teeth and from crossing edges.
 * `KStsp_teething_list` turns the choice into a comb cut, and `KStsp_teething` does the same
 * starting from an existing comb. `best_odd_cost` is a brute-force reference: it tries every
 * subset of candidates and runs a parity recurrence over the remaining crossing edges, and
 * `chosen_cost` prices what the engine returned so the two can be compared. `Instance` holds plain
 * data, and `Built` turns it into engine records that must stay alive while any call uses
 * `b.ptrs`. Pool release warnings are read from captured stderr, and `FailAllocAfter` makes each
 * allocation fail in turn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/lp/lpgraph.h"
#include "solver/base/util/allocator.h"
#include "solver/cuts/cut_lists.h"
#include "solver/cuts/teething.h"
#include "tests/solver/cuts/cut_check.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using Set = std::vector<int>;

// Plain test data: `elist` holds two node numbers per edge and `x` one value per edge, so
// `elist.size()` is twice `x.size()`; `handle` is the handle's node set.
struct Instance {
    int n = 0;
    std::vector<int> elist;
    std::vector<double> x;
    Set handle;
    std::vector<Set> teeth;     // candidates 1..q
};

// The instance's graph and node sets as engine records.
struct Built {
    lpgraph g;
    lpclique handle;
    std::vector<lpclique> cands;
    std::vector<lpclique *> ptrs;
    // `cands` is sized in the initializer and never resized, so the pointers stored in `ptrs` stay
    // valid for the object's life.
    explicit Built(const Instance &in) : cands(in.teeth.size())
    {
        KStsp_clear_lpgraph(&g);
        EXPECT_EQ(KStsp_build_lpgraph(&g, in.n, static_cast<int>(in.x.size()), in.elist.data(), nullptr), 0);
        EXPECT_EQ(KStsp_build_lpadj(&g, 0, static_cast<int>(in.x.size())), 0);
        KStsp_clear_lpclique(&handle);
        // Works on a copy, so the instance's own handle array is never passed to the engine.
        Set h = in.handle;
        EXPECT_EQ(KStsp_array_to_lpclique(h.data(), static_cast<int>(h.size()), &handle), 0);
        // A leading null entry puts candidate i at `ptrs[i + 1]`, giving the 1..q numbering the
        // engine reads.
        ptrs.push_back(nullptr);
        for (size_t i = 0; i < in.teeth.size(); i++) {
            KStsp_clear_lpclique(&cands[i]);
            Set t = in.teeth[i];
            EXPECT_EQ(KStsp_array_to_lpclique(t.data(), static_cast<int>(t.size()), &cands[i]), 0);
        }
        for (size_t i = 0; i < cands.size(); i++) ptrs.push_back(&cands[i]);
    }
    ~Built()
    {
        KStsp_release_lpgraph(&g);
        KStsp_release_lpclique(&handle);
        for (lpclique &c : cands) KStsp_release_lpclique(&c);
    }
    // Copying is deleted because the destructor releases the records; a copy would release them
    // twice and its `ptrs` would point into the other object.
    Built(const Built &) = delete;
    Built &operator=(const Built &) = delete;
};

bool in(const Set &s, int v) { return std::find(s.begin(), s.end(), v) != s.end(); }

// x(delta(S)): the sum of x over edges with exactly one end in s; for handle {0, 1, 2} with edges
// 0-3 and 1-4 at 1.0 and 0-1 at 0.5 it gives 2.0.
double delta(const Instance &in_, const Set &s)
{
    double sum = 0.0;
    for (size_t e = 0; e < in_.x.size(); e++)
        if (in(s, in_.elist[2 * e]) != in(s, in_.elist[2 * e + 1])) sum += in_.x[e];
    return sum;
}

// The least cost of an odd choice: every subset of the big teeth, and for the crossing edges
// with x > 0 not inside a chosen tooth the cheapest set of each parity.
double best_odd_cost(const Instance &in_)
{
    const int q = static_cast<int>(in_.teeth.size());
    double best = 1e300;
    // Each bit of mask selects one candidate big tooth; a chosen tooth T costs x(delta(T)) - 3,
    // and `parity` counts chosen teeth mod 2.
    for (int mask = 0; mask < (1 << q); mask++) {
        double base = 0.0;
        int parity = 0;
        for (int i = 0; i < q; i++)
            if ((mask >> i) & 1) {
                base += delta(in_, in_.teeth[static_cast<size_t>(i)]) - 3.0;
                parity ^= 1;
            }
        // `even` and `odd` are the cheapest totals of crossing-edge teeth of that count parity;
        // `odd` starts unreachable because taking no edges is an even choice.
        double even = 0.0, odd = 1e300;
        for (size_t e = 0; e < in_.x.size(); e++) {
            int a = in_.elist[2 * e], b = in_.elist[2 * e + 1];
            // Only edges with one end in the handle and x strictly above 0 can become two-node
            // teeth.
            if (in(in_.handle, a) == in(in_.handle, b) || !(in_.x[e] > 0.0)) continue;
            // An edge with both ends inside a chosen big tooth cannot also be a tooth, so it is
            // dropped for this mask.
            bool blocked = false;
            for (int i = 0; i < q; i++)
                if (((mask >> i) & 1) && in(in_.teeth[static_cast<size_t>(i)], a) && in(in_.teeth[static_cast<size_t>(i)], b))
                    blocked = true;
            if (blocked) continue;
            // A two-node tooth on edge e costs 1 - 2 x_e: at x_e = 0.9 that is -0.8, and at x_e =
            // 0.5 it is 0.
            double c = 1.0 - 2.0 * in_.x[e];
            // Taking an edge flips parity. Two edges at 0.9 with no big teeth trace as even 0, odd
            // -0.8, then even -1.6, odd -0.8; the odd answer -0.8 takes just one edge.
            double ne = std::min(even, odd + c), no = std::min(odd, even + c);
            even = ne;
            odd = no;
        }
        // The total tooth count must be odd, so an odd number of big teeth needs an even number of
        // edges and the reverse; `best` stays 1e300 when no mask has an odd choice.
        best = std::min(best, base + (parity ? even : odd));
    }
    return best;
}

// Expands each lo..hi segment of the clique into its node numbers, in segment order.
Set members(const lpclique &c)
{
    Set v;
    for (int s = 0; s < c.segcount; s++)
        for (int k = c.nodes[s].lo; k <= c.nodes[s].hi; k++) v.push_back(k);
    return v;
}

// The cost of the pseudocomb's teeth as the choice counts them.
double chosen_cost(const Instance &in_, const lpcut_in &P)
{
    double cost = 0.0;
    // Clique 0 is the handle; teeth start at 1.
    for (int i = 1; i < P.cliquecount; i++) {
        Set t = members(P.cliques[i]);
        bool big = false;
        // A tooth equal to some candidate, in any order, is priced as a big tooth; any other must
        // be a two-node tooth on an edge with x above 0.
        for (const Set &c : in_.teeth)
            if (Set(c.begin(), c.end()) == t || (std::is_permutation(c.begin(), c.end(), t.begin(), t.end())))
                big = true;
        if (big) {
            cost += delta(in_, t) - 3.0;
            continue;
        }
        EXPECT_EQ(t.size(), 2u);
        double xe = -1.0;
        for (size_t e = 0; e < in_.x.size(); e++)
            if (Set({std::min(in_.elist[2 * e], in_.elist[2 * e + 1]), std::max(in_.elist[2 * e], in_.elist[2 * e + 1])}) == t)
                xe = in_.x[e];
        EXPECT_GT(xe, 0.0);
        cost += 1.0 - 2.0 * xe;
    }
    return cost;
}

Instance random_instance(std::mt19937_64 &rng)
{
    Instance in_;
    // n lies in 6..12, each node pair becomes an edge with probability 1/3, and x is a multiple of
    // 0.05 in 0.05..1.0.
    in_.n = 6 + static_cast<int>(rng() % 7);
    for (int i = 0; i < in_.n; i++)
        for (int j = i + 1; j < in_.n; j++) {
            if (rng() % 3 != 0) continue;
            in_.elist.push_back(i);
            in_.elist.push_back(j);
            in_.x.push_back(0.05 * static_cast<double>(1 + rng() % 20));
        }
    std::vector<int> perm(static_cast<size_t>(in_.n));
    for (int i = 0; i < in_.n; i++) perm[static_cast<size_t>(i)] = i;
    std::shuffle(perm.begin(), perm.end(), rng);
    // h lies in 2..n/2; for n = 6 the modulus is 2, so h is 2 or 3.
    const int h = 2 + static_cast<int>(rng() % static_cast<unsigned>(in_.n / 2 - 1));
    in_.handle.assign(perm.begin(), perm.begin() + h);
    size_t next = static_cast<size_t>(h);
    const int want = static_cast<int>(rng() % 7);
    // Each tooth is one handle node `perm[t]` plus two unused outside nodes, so candidates are
    // pairwise disjoint and each meets the handle in exactly one node.
    for (int t = 0; t < want && t < h && next + 2 <= perm.size(); t++) {
        Set tooth = {perm[static_cast<size_t>(t)], perm[next], perm[next + 1]};
        next += 2;
        in_.teeth.push_back(tooth);
    }
    return in_;
}

TEST(Teething, ChoiceIsOptimal)
{
    std::mt19937_64 rng(77);
    int combs = 0;
    for (int trial = 0; trial < 400; trial++) {
        Instance in_ = random_instance(rng);
        Built b(in_);
        SCOPED_TRACE("trial " + std::to_string(trial));
        teething_pools pools;
        // The pools are set up per trial and must be released after each call; release then prints
        // nothing when no item is held back.
        teething_pools_setup(&pools);
        lpcut_in P;
        ASSERT_EQ(optimal_pseudocomb(&b.g, in_.x.data(), &b.handle, static_cast<int>(in_.teeth.size()), b.ptrs.data(),
                                     &P, &pools),
                  0);
        const double best = best_odd_cost(in_);
        // With no odd choice at all the handle stays alone.
        EXPECT_EQ(P.cliquecount % 2, best < 1e299 ? 0 : 1);
        // The comb right-hand side 3k - 2 for k cliques: handle plus three teeth gives 10.
        EXPECT_EQ(P.rhs, 3 * P.cliquecount - 2);
        Set sorted_handle = in_.handle;
        std::sort(sorted_handle.begin(), sorted_handle.end());
        // The handle comes back as the sorted node set.
        EXPECT_EQ(members(P.cliques[0]), sorted_handle);
        if (best < 1e299) {
            EXPECT_NEAR(chosen_cost(in_, P), best, 1e-9);
        }
        KStsp_release_lpcut_in(&P);
        CaptureStderr();
        teething_pools_release(&pools);
        EXPECT_EQ(GetCapturedStderr(), "");

        lpcut_in *out = nullptr;
        ASSERT_EQ(KStsp_teething_list(&b.g, in_.x.data(), &b.handle, static_cast<int>(in_.teeth.size()),
                                      b.ptrs.data(), &out),
                  0);
        // `KStsp_teething_list` may produce no cut; when it does, the caller releases the record
        // and frees the struct itself.
        if (out != nullptr) {
            combs++;
            EXPECT_EQ(out->rhs, 3 * out->cliquecount - 2);
            EXPECT_GT(out->skel.atomcount, 0);
            EXPECT_EQ(cut_check::shape(*out, 2), 2) << "not a comb";
            KStsp_release_lpcut_in(out);
            KSutil_free_bytes(out);
        }
    }
    // At least 21 of the 400 trials must yield a comb, so the comb checks above are not vacuous.
    EXPECT_GT(combs, 20);
}

// A run needing fewer records than the pools hold at hand and one needing more (a chunk each):
// the choice stays optimal, and the leak count sees an item kept back in either case.
TEST(Teething, PoolsBeyondTheirFirstRecords)
{
    // 3 crossing edges fit in the records the pools hold at hand; `kTeethingSeeds` + 6 forces the
    // pools to take more.
    for (int crossing : {3, kTeethingSeeds + 6}) {
        SCOPED_TRACE("crossing edges " + std::to_string(crossing));
        Instance in_;
        // Handle node i is joined only to outside node crossing + i; each edge at 0.9 is a tooth
        // of cost -0.8, and all are wanted as far as the count stays odd.
        in_.n = 2 * crossing;
        for (int i = 0; i < crossing; i++) {
            in_.handle.push_back(i);
            in_.elist.push_back(i);
            in_.elist.push_back(crossing + i);
            in_.x.push_back(0.9);
        }
        Built b(in_);
        teething_pools pools;
        teething_pools_setup(&pools);
        lpcut_in P;
        ASSERT_EQ(optimal_pseudocomb(&b.g, in_.x.data(), &b.handle, 0, b.ptrs.data(), &P, &pools), 0);
        // Every crossing edge is a cheap tooth: all of them, less one when their number is even.
        EXPECT_EQ(P.cliquecount, 1 + (crossing % 2 == 1 ? crossing : crossing - 1));
        EXPECT_NEAR(chosen_cost(in_, P), best_odd_cost(in_), 1e-9);
        KStsp_release_lpcut_in(&P);
        intptr *kept = nullptr;
        // An item pushed onto `pools.items` and never taken back makes release report exactly one
        // outstanding item.
        ASSERT_EQ(cut_list_push(&pools.items, &kept, 7), 0);
        CaptureStderr();
        teething_pools_release(&pools);
        EXPECT_EQ(GetCapturedStderr(), "WARNING: 1 outstanding intptrs in teething\n");
    }
}

TEST(Teething, EdgeCases)
{
    // Handle {0, 1, 2}; node 3.. outside.
    struct Case {
        const char *name;
        Instance in;
        int cliques;                 // of the pseudocomb
        std::vector<Set> teeth;      // of the pseudocomb, in order
        bool cut;                    // a cut comes out of KStsp_teething_list
    };
    // Builds an `Instance` from (end, end) pairs with their x values, a handle and candidate
    // teeth.
    auto make = [](int n, std::vector<std::pair<std::pair<int, int>, double>> edges, Set h, std::vector<Set> t) {
        Instance in_;
        in_.n = n;
        for (auto &e : edges) {
            in_.elist.push_back(e.first.first);
            in_.elist.push_back(e.first.second);
            in_.x.push_back(e.second);
        }
        in_.handle = h;
        in_.teeth = t;
        return in_;
    };
    const std::vector<Case> cases = {
        {"crossing edges at 0, no candidates",
         make(5, {{{0, 1}, 1.0}, {{1, 2}, 1.0}, {{0, 3}, 0.0}, {{2, 4}, 0.0}}, {0, 1, 2}, {}), 1, {}, false},
        {"two edges at 0.9: only the first",
         make(5, {{{0, 1}, 0.5}, {{1, 2}, 0.5}, {{0, 3}, 0.9}, {{2, 4}, 0.9}}, {0, 1, 2}, {}), 2, {{0, 3}}, false},
        {"three teeth",
         make(7, {{{0, 1}, 0.5}, {{1, 2}, 0.5}, {{0, 2}, 0.5}, {{0, 3}, 1.0}, {{1, 4}, 1.0}, {{2, 5}, 1.0}, {{5, 6}, 0.2}},
              {0, 1, 2}, {}),
         4, {}, true},
        // Candidate {2, 5, 6} costs x(delta) - 3 = -2 and its inside edge 2-5 costs -1; they
        // compete within their group only, so the tooth is taken without the edge.
        {"edge inside a candidate",
         make(7, {{{0, 1}, 0.5}, {{1, 2}, 0.5}, {{0, 3}, 1.0}, {{1, 4}, 1.0}, {{2, 5}, 1.0}, {{5, 6}, 1.0}, {{6, 0}, 0.5}},
              {0, 1, 2}, {{2, 5, 6}}),
         4, {}, true},
        // Candidate {2, 5, 6} with x(delta) = 2 costs -1, as does its inside edge 2-5 alone:
        // the tooth is not used.
        {"candidate equal to its edge",
         make(7, {{{0, 1}, 0.5}, {{1, 2}, 0.5}, {{0, 3}, 1.0}, {{1, 4}, 1.0}, {{2, 5}, 1.0}, {{5, 6}, 0.5}, {{6, 0}, 0.5},
                  {{6, 3}, 1.0}},
              {0, 1, 2}, {{2, 5, 6}}),
         4, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Built b(c.in);
        teething_pools pools;
        teething_pools_setup(&pools);
        lpcut_in P;
        ASSERT_EQ(optimal_pseudocomb(&b.g, c.in.x.data(), &b.handle, static_cast<int>(c.in.teeth.size()),
                                     b.ptrs.data(), &P, &pools),
                  0);
        EXPECT_EQ(P.cliquecount, c.cliques);
        // Compares only as many teeth as the case lists and the pseudocomb holds.
        for (size_t i = 0; i < c.teeth.size() && static_cast<int>(i) + 1 < P.cliquecount; i++)
            EXPECT_EQ(members(P.cliques[i + 1]), c.teeth[i]);
        if (P.cliquecount > 1) {
            EXPECT_NEAR(chosen_cost(c.in, P), best_odd_cost(c.in), 1e-12);
        }
        // If edge 2-5 came out as a tooth, the candidate that contains it must not appear as well.
        for (int i = 1; i < P.cliquecount; i++)
            if (!c.in.teeth.empty() && members(P.cliques[i]) == Set({2, 5})) {
                for (int j = 1; j < P.cliquecount; j++) EXPECT_NE(members(P.cliques[j]), c.in.teeth[0]);
            }
        // In this tie, candidate and edge both cost -1, and the candidate must not be chosen.
        if (std::string(c.name) == "candidate equal to its edge") {
            for (int i = 1; i < P.cliquecount; i++) EXPECT_NE(members(P.cliques[i]), c.in.teeth[0]);
        }
        KStsp_release_lpcut_in(&P);
        teething_pools_release(&pools);
        lpcut_in *out = nullptr;
        ASSERT_EQ(KStsp_teething_list(&b.g, c.in.x.data(), &b.handle, static_cast<int>(c.in.teeth.size()),
                                      b.ptrs.data(), &out),
                  0);
        // Only the cases marked `cut` must produce a comb from `KStsp_teething_list`.
        EXPECT_EQ(out != nullptr, c.cut);
        if (out != nullptr) {
            EXPECT_EQ(cut_check::shape(*out, 2), 2);
            KStsp_release_lpcut_in(out);
            KSutil_free_bytes(out);
        }
    }
}

TEST(Teething, OfACombAndFailures)
{
    // A comb whose second tooth {1, 4, 5} is worse than the edge 1-4: teething swaps it.
    Instance in_;
    in_.n = 8;
    std::vector<std::pair<std::pair<int, int>, double>> edges = {
        {{0, 1}, 0.5}, {{1, 2}, 0.5}, {{0, 2}, 0.5}, {{0, 3}, 1.0}, {{1, 4}, 1.0}, {{2, 6}, 1.0},
        {{4, 5}, 0.5}, {{5, 7}, 0.5}, {{3, 7}, 0.5}, {{6, 7}, 0.5}, {{3, 5}, 0.5}, {{4, 6}, 0.5}};
    for (auto &e : edges) {
        in_.elist.push_back(e.first.first);
        in_.elist.push_back(e.first.second);
        in_.x.push_back(e.second);
    }
    in_.handle = {0, 1, 2};
    Built b(in_);
    lpcut_in comb;
    KStsp_clear_lpcut_in(&comb);
    std::vector<Set> sets = {{0, 1, 2}, {0, 3}, {1, 4, 5}, {2, 6}};
    ASSERT_EQ(KStsp_create_lpcliques(&comb, 4), 0);
    for (int i = 0; i < 4; i++)
        ASSERT_EQ(KStsp_array_to_lpclique(sets[static_cast<size_t>(i)].data(), static_cast<int>(sets[static_cast<size_t>(i)].size()),
                                          &comb.cliques[i]),
                  0);
    // Four cliques give right-hand side 3 * 4 - 2 = 10.
    comb.rhs = 10;
    comb.sense = 'G';
    lpcut_in *out = nullptr;
    ASSERT_EQ(KStsp_teething(&b.g, in_.x.data(), &comb, &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(cut_check::shape(*out, 2), 2);
    // The teethed comb must be violated at x.
    EXPECT_GT(cut_check::violation(*out, in_.n, in_.elist, in_.x), 0.0);
    KStsp_release_lpcut_in(out);
    KSutil_free_bytes(out);

    // Fails the k-th allocation for k = 0, 1, ... until the call succeeds. Each failing run must
    // print a message, leave `out` null and report no outstanding pool items.
    for (int k = 0;; k++) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        int rc;
        out = nullptr;
        CaptureStderr();
        {
            FailAllocAfter fail(k);
            rc = KStsp_teething(&b.g, in_.x.data(), &comb, &out);
        }
        std::string err = GetCapturedStderr();
        EXPECT_EQ(err.find("outstanding"), std::string::npos) << err;
        if (rc == 0) {
            ASSERT_NE(out, nullptr);
            KStsp_release_lpcut_in(out);
            KSutil_free_bytes(out);
            break;
        }
        EXPECT_FALSE(err.empty());
        EXPECT_EQ(out, nullptr);
        // Bounds the loop in case the call never succeeds.
        ASSERT_LT(k, 1000);
    }
    KStsp_release_lpcut_in(&comb);
}

}  // namespace

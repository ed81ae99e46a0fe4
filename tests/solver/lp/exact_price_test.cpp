// Exact pricing, LP verification and edge elimination against naive double-precision twins,
// exhaustive search on small instances, injected fixed-point duals at the decision thresholds,
// and the pricing steps of the search.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "solver/lp/exact_price.h"
#include "solver/search/pricing_steps.h"
#include "tests/solver/cwd_fixture.h"
#include "tests/solver/dat_fixture.h"
#include "tests/solver/lp/lp_ops_fixture.h"
#include "tests/solver/lp/lp_record_fixture.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

class ExactPrice : public InTempDir {};

// Converts an exact bigguy to double so that exact results can be compared, within a tolerance,
// against the double-precision twins below.
double D(bigguy b) { return KSbigguy_to_double(b); }

// The LP's duals as doubles: ncount node duals, then the cut duals.
std::vector<double> Duals(tsp_lp_record* lp) {
    // Sized as node count plus cut count. KSlp_pi writes the node duals first and the cut duals
    // after them, which is why NaiveRc reads cut i at pi[n + i].
    std::vector<double> pi(lp->graph.ncount + lp->cuts.cutcount);
    EXPECT_EQ(KSlp_pi(lp->lp, pi.data()), 0);
    return pi;
}

// Reduced cost in doubles: the length, minus both node duals, minus each cut dual times the edge's
// coefficient in that cut. For example, len 10 with pi[u] 3, pi[v] 4 and no cuts gives 3; a cut
// dual of 0.5 with coefficient 2 would lower it to 2.
double NaiveRc(tsp_lp_record* lp, const std::vector<double>& pi, int u, int v, int len) {
    const int n = lp->graph.ncount;
    double rc = len - pi[u] - pi[v];
    for (int i = 0; i < lp->cuts.cutcount; ++i) rc -= pi[n + i] * NaiveCoef(lp, i, u, v);
    return rc;
}

// The Lagrangian bound of the duals in doubles: the dual objective plus every negative rc.
double NaiveBound(tsp_lp_record* lp, Instance& in, const std::vector<double>& pi) {
    const int n = lp->graph.ncount;
    double b = 0;
    // Each node's degree row has right-hand side 2, so each node dual counts twice.
    for (int v = 0; v < n; ++v) b += 2 * pi[v];
    for (int i = 0; i < lp->cuts.cutcount; ++i) {
        const lpcut& c = lp->cuts.cuts[i];
        double rhs = c.rhs;
        // Each mod of the cut raises its effective right-hand side by twice its multiplier before
        // the cut dual is applied.
        for (int q = 0; q < c.modcount; ++q) rhs += 2.0 * KStsp_mod_mult(c.mods[q]);
        b += pi[n + i] * rhs;
    }
    // Every unordered pair is visited once, not just the LP's edges, so the sum covers the whole
    // complete graph. Only negative reduced costs lower the bound: an rc of -2 adds -2, an rc of 5
    // adds nothing.
    for (int u = 0; u < n; ++u)
        for (int v = u + 1; v < n; ++v) b += std::min(0.0, NaiveRc(lp, pi, u, v, in.Len(u, v)));
    return b;
}

// A cut list that exercises everything: subtour rounds, a comb, and a sparsified cut.
void Cut(Lp& lp, Instance& in) {
    // Three rounds of subtour separation come first, so that later rows sit on top of an LP that
    // already carries subtour cuts.
    for (int round = 0; round < 3; ++round) lp.SubtourRound();
    // The comb enters whether violated or not, so that the list surely holds one.
    lpcut_in* comb = Comb(in.tour, in.n);
    rowlist rc;
    KStsp_clear_rowlist(&rc);
    ASSERT_EQ(KStsp_add_cut(lp.lp, comb, &rc), 0);
    ASSERT_EQ(KStsp_add_multiple_rows(lp.lp, &rc), 0);
    KStsp_release_rowlist(&rc);
    KStsp_release_lpcut_in(comb);
    KSutil_free_bytes(comb);
    std::vector<int> rest;
    // The outer cut's node set is every node except the first two tour nodes, so it covers n - 2
    // nodes.
    for (int v = 0; v < in.n; ++v)
        if (v != in.tour[0] && v != in.tour[1]) rest.push_back(v);
    lpcut_in* outer = nullptr;
    ASSERT_EQ(KStsp_array_to_subtour(&outer, rest.data(), static_cast<int>(rest.size()), in.n), 0);
    rowlist r;
    KStsp_clear_rowlist(&r);
    ASSERT_EQ(KStsp_add_cut(lp.lp, outer, &r), 0);
    ASSERT_EQ(KStsp_add_multiple_rows(lp.lp, &r), 0);
    KStsp_release_rowlist(&r);
    KStsp_release_lpcut_in(outer);
    KSutil_free_bytes(outer);
    // Stdout is captured only to keep solver chatter out of the test log. The LP is re-solved and
    // the result updated so that the duals read later belong to the new rows.
    CaptureStdout();
    ASSERT_EQ(KSlp_opt(lp->lp, 1), 0);
    ASSERT_EQ(KStsp_update_result(lp.lp), 0);
    GetCapturedStdout();
}

// Each of the two instances is checked both on its initial LP and after Cut, so that cut duals,
// comb coefficients and mods all enter the comparison.
TEST_F(ExactPrice, BoundAndReducedCostsEqualTheNaiveTwin) {
    struct Case {
        const char* name;
        bool cuts;
    };
    for (const Case& c : {Case{"eil51", false}, Case{"att48", false}, Case{"eil51", true}, Case{"att48", true}}) {
        SCOPED_TRACE(std::string(c.name) + (c.cuts ? " with cuts" : ""));
        Instance in(c.name);
        Lp lp;
        ASSERT_EQ(lp.Init(in, 3), 0);
        if (c.cuts) {
            Cut(lp, in);
            int combs = 0;
            // Only rows with exactly four cliques are counted, and exactly one is expected: the
            // comb Cut adds.
            for (int i = 0; i < lp->cuts.cutcount; ++i) combs += lp->cuts.cuts[i].cliquecount == 4;
            EXPECT_EQ(combs, 1);
        }
        bigguy bound;
        CaptureStdout();
        // The exact bound is computed first. The doubles read by Duals come from the same solved
        // LP, so both sides price the same duals.
        ASSERT_EQ(KStsp_exact_price(lp.lp, &bound, 0, 0, 1), 0);
        GetCapturedStdout();
        std::vector<double> pi = Duals(lp.lp);
        // The tolerance grows with n, since the naive sum adds up many rounded terms; for eil51 it
        // is 5.1e-5.
        EXPECT_NEAR(D(bound), NaiveBound(lp.lp, in, pi), 1e-6 * in.n);
        // Never above the LP value.
        EXPECT_LE(D(bound), lp.Value() + 1e-6);

        // Every pair's exact reduced cost.
        const int n = in.n;
        // The arrays hold, in order: node duals, per-node estimates, domino values, cut duals and
        // clique duals, each one slot longer than its count. The call fills all of them and the
        // exact objective from the record's exact duals.
        std::vector<bigguy> npi(n), est(n), cpi(lp->cuts.cutcount + 1), qpi(lp->cuts.cliqueend + 1);
        std::vector<bigguy> dom(n);
        bigguy obj;
        ASSERT_EQ(big_pricing_duals(lp.lp, npi.data(), est.data(), dom.data(), cpi.data(), qpi.data(), &obj), 0);
        std::vector<bigpriced_edge> list;
        for (int u = 0; u < n; ++u)
            for (int v = u + 1; v < n; ++v) list.push_back({u, v, in.Len(u, v), KSbigguy_ZERO});
        ASSERT_EQ(big_price_list(npi.data(), lp.lp, static_cast<int>(list.size()), list.data(), qpi.data(), cpi.data()),
                  0);
        for (const bigpriced_edge& p : list) {
            ASSERT_NEAR(D(p.rc), NaiveRc(lp.lp, pi, p.end0, p.end1, p.len), 1e-6) << p.end0 << " " << p.end1;
            // The generator's estimate never exceeds it.
            double e = p.len - D(est[p.end0]) - D(est[p.end1]);
            ASSERT_LE(e, D(p.rc) + 1e-9);
        }
    }
}

TEST_F(ExactPrice, GeneratorKeepsEveryEdgeAtOrBelowTheCutoff) {
    Instance in("eil51");
    Lp lp;
    ASSERT_EQ(lp.Init(in, 3), 0);
    Cut(lp, in);
    // Exact duals must exist before big_pricing_duals can convert them; here the domino array is
    // passed as nullptr.
    ASSERT_EQ(KStsp_exact_dual(lp.lp), 0);
    const int n = in.n;
    std::vector<bigguy> npi(n), est(n), cpi(lp->cuts.cutcount + 1), qpi(lp->cuts.cliqueend + 1);
    bigguy obj;
    ASSERT_EQ(big_pricing_duals(lp.lp, npi.data(), est.data(), nullptr, cpi.data(), qpi.data(), &obj), 0);
    // The cutoffs 0, 5 and 40 widen the set of pairs the generator has to return.
    for (double cut : {0.0, 5.0, 40.0}) {
        SCOPED_TRACE(cut);
        // Slices of 97 entries, resumed until finished.
        std::vector<bigpriced_edge> all, slice(97);
        // node and pos form the generator's cursor and persist between calls, so each call resumes
        // where the last one stopped. finished is set once every pair has been visited. The rounds
        // counter stops the loop if the cursor ever fails to advance.
        int node = 0, pos = 0, finished = 0, count = 0, rounds = 0;
        while (!finished) {
            ASSERT_EQ(big_generate_edges(lp.lp, 0, est.data(), nullptr, 97, &count, slice.data(), &node, &pos,
                                         &finished, KSbigguy_dtobigguy(cut), 0),
                      0);
            // Only the first count entries of the slice are valid for this call; the rest hold
            // leftovers from earlier calls.
            all.insert(all.end(), slice.begin(), slice.begin() + count);
            ASSERT_LT(++rounds, 10000);
        }
        ASSERT_EQ(big_price_list(npi.data(), lp.lp, static_cast<int>(all.size()), all.data(), qpi.data(), cpi.data()), 0);
        std::set<std::pair<int, int>> got;
        // Each edge is expected with end0 < end1, and the whole output in strictly increasing
        // (end0, end1) order across slice boundaries. This also rules out any pair being returned
        // twice.
        for (size_t k = 0; k < all.size(); ++k) {
            EXPECT_LT(all[k].end0, all[k].end1);
            if (k > 0) {
                EXPECT_TRUE(std::make_pair(all[k - 1].end0, all[k - 1].end1) < std::make_pair(all[k].end0, all[k].end1));
            }
            got.insert({all[k].end0, all[k].end1});
        }
        // Every pair whose exact rc is at most the cutoff was generated.
        std::vector<bigpriced_edge> every;
        // Every pair is priced independently, and each one whose exact rc is at or below the
        // cutoff must have been generated.
        for (int u = 0; u < n; ++u)
            for (int v = u + 1; v < n; ++v) every.push_back({u, v, in.Len(u, v), KSbigguy_ZERO});
        ASSERT_EQ(big_price_list(npi.data(), lp.lp, static_cast<int>(every.size()), every.data(), qpi.data(), cpi.data()),
                  0);
        int needed = 0;
        for (const bigpriced_edge& p : every)
            if (KSbigguy_compare(p.rc, KSbigguy_dtobigguy(cut)) <= 0) {
                ++needed;
                EXPECT_TRUE(got.count({p.end0, p.end1})) << p.end0 << " " << p.end1;
            }
        // needed > 0 keeps the check from passing vacuously. The size comparison shows the
        // generator actually skipped some pairs rather than returning all of them.
        EXPECT_GT(needed, 0);
        EXPECT_LT(got.size(), every.size());
    }
}

// A record over four far-apart points with one cut on node 0 (rhs 1), whose exact duals are
// injected: node 0 at pi0, the cut at cutpi (in units of 2^-32).
struct Injected {
    // Owns the point coordinates that the record's dat pointer refers to; the destructor releases
    // them.
    datagroup dat;
    Record r;
    Injected(double pi0, int cutpi_units, double ub) {
        // The points are (0,0), (1000,0), (0,1000) and (1000,1000). The four LP edges 0-1, 1-3,
        // 3-2 and 2-0 are the sides of the square, so every edge is long compared with the
        // injected duals.
        CoordGroup(&dat, EUC_2D_NORM, {0, 1000, 0, 1000}, {0, 0, 1000, 1000});
        tsp_lp_record* lp = r.lp;
        const int el[] = {0, 1, 1, 3, 2, 3, 0, 2};
        EXPECT_EQ(KStsp_build_lpgraph(&lp->graph, 4, 4, el, nullptr), 0);
        EXPECT_EQ(KStsp_build_lpadj(&lp->graph, 0, 4), 0);
        EXPECT_EQ(KStsp_init_cliquehash(&lp->cuts, 8), 0);
        EXPECT_EQ(KStsp_init_dominohash(&lp->cuts, 8), 0);
        // A 'G' cut on the node set {0} with right-hand side 1. Its dual is multiplied by 1 in the
        // bound, so cutpi steps of 2^-32 add exactly that amount.
        AddFixtureCut(lp, {{0}}, 1, 'G', {});
        lp->dat = &dat;
        lp->upperbound = ub;
        // Exact duals are installed directly with a cutcount of 1 that matches the record's single
        // cut, so the pricing code uses them as they are instead of taking fresh ones.
        lp->exact_dual = static_cast<exact_dual*>(KSutil_alloc_bytes(sizeof(exact_dual)));
        lp->exact_dual->cutcount = 1;
        lp->exact_dual->node_pi = static_cast<bigguy*>(KSutil_alloc_bytes(4 * sizeof(bigguy)));
        lp->exact_dual->cut_pi = static_cast<bigguy*>(KSutil_alloc_bytes(sizeof(bigguy)));
        for (int v = 0; v < 4; ++v) lp->exact_dual->node_pi[v] = v == 0 ? KSbigguy_dtobigguy(pi0) : KSbigguy_ZERO;
        lp->exact_dual->cut_pi[0] = {0, 0, 0, static_cast<unsigned short>(cutpi_units)};
    }
    ~Injected() { KSutil_datagroup_release(&dat); }
};

// Each case feeds a chosen exact bound into KStsp_verify_lp_prune and checks both the decision
// flag and the printed message.
TEST_F(ExactPrice, DecisionThresholds) {
    struct Case {
        const char* name;
        double pi0;
        int cutpi;
        double ub;
        int prune;
    };
    // The bound is 2 * pi0 + cutpi * 2^-32 (every rc stays positive).
    const Case cases[] = {
        {"bound 99, upper bound 100", 49.5, 0, 100.0, 0},
        {"one step above", 49.5, 1, 100.0, 1},
        {"well above", 60.0, 0, 100.0, 1},
        {"fractional upper bound", 49.5, 1, 100.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Traced cases: pi0 = 49.5 gives 99 exactly, which cannot prune against 100. Adding a
        // single 2^-32 step can prune. 2 * 60 = 120 can prune. 99 + 2^-32 cannot prune once the
        // upper bound is 100.5.
        Injected in(c.pi0, c.cutpi, c.ub);
        int yes = -1;
        CaptureStdout();
        ASSERT_EQ(KStsp_verify_lp_prune(in.r.lp, &yes, 0), 0);
        std::string out = GetCapturedStdout();
        EXPECT_EQ(yes, c.prune);
        EXPECT_NE(out.find(c.prune ? "Can prune lp.\n" : "Cannot prune lp.\n"), std::string::npos) << out;
        if (c.prune) {
            // On a prune the record's exact lower bound is set to the computed bound itself,
            // rebuilt here as 2 * pi0 plus cutpi steps of 2^-32.
            bigguy want = KSbigguy_dtobigguy(2 * c.pi0);
            KSbigguy_addmult(&want, {0, 0, 0, 1}, c.cutpi);
            EXPECT_EQ(KSbigguy_compare(in.r->exact_lowerbound, want), 0);
        } else {
            // Without a prune the exact lower bound is expected to remain KSbigguy_MINBIGGUY.
            EXPECT_EQ(KSbigguy_compare(in.r->exact_lowerbound, KSbigguy_MINBIGGUY), 0);
        }
    }
    // A phase-1 bound of exactly 0 proves nothing.
    Injected zero(0.0, 0, 100.0);
    int yes = -1;
    CaptureStdout();
    ASSERT_EQ(KStsp_verify_infeasible_lp(zero.r.lp, &yes, 0), 0);
    EXPECT_NE(GetCapturedStdout().find("Exactbound: 0.000000\nDid not verify an infeasible LP\n"), std::string::npos);
    EXPECT_EQ(yes, 0);
    EXPECT_EQ(zero.r->infeasible, 0);
}

TEST_F(ExactPrice, FixedAndBranchedEdgesCorrectTheBound) {
    Instance in("eil51");
    Lp lp;
    ASSERT_EQ(lp.Init(in, 3), 0);
    Cut(lp, in);
    // b0 is the bound with no fixed or branched edges, the baseline that every case below is
    // measured against.
    bigguy b0;
    CaptureStdout();
    ASSERT_EQ(KStsp_exact_price(lp.lp, &b0, 0, 0, 1), 0);
    GetCapturedStdout();
    // The exact rc of every pair, and two outside the LP: one positive, one negative.
    const int n = in.n;
    std::vector<bigguy> npi(n), est(n), cpi(lp->cuts.cutcount + 1), qpi(lp->cuts.cliqueend + 1);
    bigguy obj;
    ASSERT_EQ(big_pricing_duals(lp.lp, npi.data(), est.data(), nullptr, cpi.data(), qpi.data(), &obj), 0);
    std::vector<bigpriced_edge> every;
    for (int u = 0; u < n; ++u)
        for (int v = u + 1; v < n; ++v) every.push_back({u, v, in.Len(u, v), KSbigguy_ZERO});
    ASSERT_EQ(big_price_list(npi.data(), lp.lp, static_cast<int>(every.size()), every.data(), qpi.data(), cpi.data()), 0);
    const bigpriced_edge* pos = nullptr;
    const bigpriced_edge* neg = nullptr;
    for (const bigpriced_edge& p : every) {
        // pos is the first pair with rc above one and neg the first with rc below zero. Both must
        // exist for the cases to be meaningful.
        if (pos == nullptr && KSbigguy_compare(p.rc, KSbigguy_ONE) > 0) pos = &p;
        if (neg == nullptr && KSbigguy_compare(p.rc, KSbigguy_ZERO) < 0) neg = &p;
    }
    ASSERT_NE(pos, nullptr);
    ASSERT_NE(neg, nullptr);

    struct Case {
        const char* name;
        bool fixed;       // fixed edges list, else the branch history
        int rhs;          // history: the value
        const bigpriced_edge* e;
        int sign;         // the bound moves by sign * rc
    };
    // Traced rule: forcing an edge to 1 adds its rc when the rc is positive, and adds nothing when
    // the rc is negative, because that negative rc is already in the bound. Forcing to 0 removes a
    // negative rc, raising the bound; for example, an rc of -3 moves the bound up by 3. Forcing to
    // 0 an edge of positive rc changes nothing.
    const Case cases[] = {
        {"fixed edge of positive rc", true, 1, pos, 1},
        {"fixed edge of negative rc", true, 1, neg, 0},
        {"branched to 1, positive rc", false, 1, pos, 1},
        {"branched to 0, negative rc", false, 0, neg, -1},
        {"branched to 0, positive rc", false, 0, pos, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fixed) {
            lp->nfixededges = 1;
            lp->fixededges = static_cast<int*>(KSutil_alloc_bytes(2 * sizeof(int)));
            // The ends are stored in reverse order on purpose, to show that the lookup does not
            // depend on endpoint order.
            lp->fixededges[0] = c.e->end1;  // either order
            lp->fixededges[1] = c.e->end0;
        } else {
            // A branch history of depth 1 is attached. rhs gives the value the edge is branched
            // to, and ends names the pair.
            lp->branchdepth = 1;
            lp->branchhistory = static_cast<KStsp_branchobj*>(KSutil_alloc_bytes(sizeof(KStsp_branchobj)));
            KStsp_init_branchobj(lp->branchhistory);
            lp->branchhistory->depth = 1;
            lp->branchhistory->rhs = c.rhs;
            lp->branchhistory->ends[0] = c.e->end0;
            lp->branchhistory->ends[1] = c.e->end1;
        }
        bigguy b1;
        CaptureStdout();
        ASSERT_EQ(KStsp_exact_price(lp.lp, &b1, 0, 0, 1), 0);
        GetCapturedStdout();
        bigguy want = b0;
        // The expected bound is b0 plus sign times the edge's exact rc, compared exactly, not with
        // a tolerance.
        KSbigguy_addmult(&want, c.e->rc, c.sign);
        EXPECT_EQ(KSbigguy_compare(b1, want), 0) << D(b1) << " vs " << D(want);
        // The record is restored after each case, so the next one again starts from the plain LP
        // whose bound is b0.
        if (lp->fixededges != nullptr) KSutil_free_bytes(lp->fixededges);
        lp->fixededges = nullptr;
        lp->nfixededges = 0;
        if (lp->branchhistory != nullptr) {
            KStsp_free_branchobj(lp->branchhistory);
            KSutil_free_bytes(lp->branchhistory);
            lp->branchhistory = nullptr;
        }
        lp->branchdepth = 0;
    }

    // New cuts make the exact duals stale: they are taken again.
    const exact_dual* before = lp->exact_dual;
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(lp->exact_dual->cutcount, lp->cuts.cutcount);
    lp.SubtourRound();
    Cut(lp, in);
    ASSERT_NE(lp->exact_dual->cutcount, lp->cuts.cutcount);
    CaptureStdout();
    ASSERT_EQ(KStsp_exact_price(lp.lp, &b0, 0, 0, 1), 0);
    GetCapturedStdout();
    EXPECT_EQ(lp->exact_dual->cutcount, lp->cuts.cutcount);
    EXPECT_NEAR(D(b0), NaiveBound(lp.lp, in, Duals(lp.lp)), 1e-6 * n);
}

// The shortest tour of n <= 9 points with edges forced in or out, by enumeration; 1e30 for none.
double BestTour(Instance& in, const std::vector<std::pair<int, int>>& in_edges,
                const std::vector<std::pair<int, int>>& out_edges) {
    // Node 0 stays first while the remaining nodes are permuted, which removes rotations. Skipping
    // orders with p[1] > p[n - 1] removes reversals, so each tour is measured once. For n = 9 that
    // is 40320 orders, of which half are measured.
    const int n = in.n;
    std::vector<int> p(n);
    std::iota(p.begin(), p.end(), 0);
    double best = 1e30;
    do {
        if (p[1] > p[n - 1]) continue;
        // True when a and b are consecutive somewhere around the cycle, including the closing step
        // from the last node back to the first.
        auto has = [&](int a, int b) {
            for (int i = 0; i < n; ++i) {
                int u = p[i], v = p[(i + 1) % n];
                if ((u == a && v == b) || (u == b && v == a)) return true;
            }
            return false;
        };
        bool ok = true;
        // The tour is kept only if it contains every forced-in edge and none of the forced-out
        // ones.
        for (auto [a, b] : in_edges) ok = ok && has(a, b);
        for (auto [a, b] : out_edges) ok = ok && !has(a, b);
        if (!ok) continue;
        double len = 0;
        for (int i = 0; i < n; ++i) len += in.Len(p[i], p[(i + 1) % n]);
        best = std::min(best, len);
    } while (std::next_permutation(p.begin() + 1, p.end()));
    return best;
}

TEST_F(ExactPrice, BoundNeverExceedsTheBestTourOfTheSubproblem) {
    // A fixed seed makes the twelve random instances, and so the expected counts at the end,
    // reproducible.
    std::mt19937 gen(5);
    int checked = 0, branched = 0;
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE(trial);
        const int n = 9;
        std::vector<double> x(n), y(n);
        for (int i = 0; i < n; ++i) {
            x[i] = gen() % 100;
            y[i] = gen() % 100;
        }
        // The instance is loaded only to obtain its holder. Its data group is released and
        // replaced with the 9 random points, and n and the tour are overwritten to match.
        Instance in("ulysses16");  // replaced below: only its holder is reused
        KSutil_datagroup_release(&in.dat);
        CoordGroup(&in.dat, EUC_2D_NORM, x, y);
        in.n = n;
        in.tour.resize(n);
        std::iota(in.tour.begin(), in.tour.end(), 0);
        Lp lp;
        ASSERT_EQ(lp.Init(in, 2), 0);
        // Odd trials add a subtour round, so both plain and cut LPs are covered.
        if (trial % 2 == 1) lp.SubtourRound();
        // Branch on two LP edges: the first to 1, the second to 0 (every third trial no branch).
        std::vector<std::pair<int, int>> ones, zeros;
        if (trial % 3 != 0) {
            lp->branchdepth = 2;
            lp->branchhistory = static_cast<KStsp_branchobj*>(KSutil_alloc_bytes(2 * sizeof(KStsp_branchobj)));
            for (int k = 0; k < 2; ++k) {
                // The two branch edges are chosen by index from the LP, deterministically from the
                // trial number.
                int e = (trial * 7 + 5 * k) % lp->graph.ecount;
                KStsp_branchobj* b = &lp->branchhistory[k];
                KStsp_init_branchobj(b);
                b->depth = k + 1;
                b->rhs = k == 0 ? 1 : 0;
                b->ends[0] = lp->graph.edges[e].ends[0];
                b->ends[1] = lp->graph.edges[e].ends[1];
                // If the second index equals the first, the second pair is rewritten to 0-1, or to
                // x-0 when its first end is not 0. This keeps the zero-branch off the one-branch
                // edge; the new pair may not be in the LP.
                if (k == 1 && e == (trial * 7) % lp->graph.ecount) b->ends[1] = b->ends[0] == 0 ? 1 : 0;
                (k == 0 ? ones : zeros).push_back({b->ends[0], b->ends[1]});
                int ee = KStsp_lpgraph_edge_number(&lp->graph, b->ends[0], b->ends[1]);
                // A branch pair missing from the LP ends the history at depth k, and its recorded
                // zero-branch is dropped, so that BestTour enforces only the branches applied to
                // the LP.
                if (ee == -1) {
                    lp->branchdepth = k;
                    if (k == 1) zeros.clear();
                    break;
                }
                // The edge is marked as branched and its LP bound is set to match: lower bound 1
                // for the one-branch, upper bound 0 for the zero-branch.
                lp->graph.edges[ee].branch = k == 0 ? 1 : -2;
                ASSERT_EQ(KSlp_setbnd(lp->lp, ee, k == 0 ? 'L' : 'U', k == 0 ? 1.0 : 0.0), 0);
            }
            CaptureStdout();
            int orc = KSlp_opt(lp->lp, 1);
            GetCapturedStdout();
            // An LP made infeasible by the bounds has no bound to compare, so the trial is skipped
            // and not counted.
            if (orc != 0) continue;  // an infeasible branch: nothing to bound here
            ASSERT_EQ(KStsp_update_result(lp.lp), 0);
            // The cached exact duals belong to the LP before branching. Releasing them makes the
            // price below take duals from the re-solved LP.
            KStsp_release_exact_dual(&lp->exact_dual);
        }
        const double best = BestTour(in, ones, zeros);
        bigguy bound;
        CaptureStdout();
        ASSERT_EQ(KStsp_exact_price(lp.lp, &bound, 0, 0, 1), 0);
        GetCapturedStdout();
        // The check runs only when some tour meets the branch constraints, since 1e30 marks that
        // none does.
        if (best < 1e30) {
            EXPECT_LE(D(bound), best + 1e-9) << "best tour " << best;
            ++checked;
            if (!ones.empty()) ++branched;
        }
    }
    // At least 8 of the 12 trials, and at least 4 of the branched ones, must have reached the
    // comparison, so the test cannot pass by skipping.
    EXPECT_GE(checked, 8);
    EXPECT_GE(branched, 4);
}

TEST_F(ExactPrice, AnLpMadeInfeasibleByACutIsProvedInfeasible) {
    Instance in("eil51");
    Lp lp;
    ASSERT_EQ(lp.Init(in, 3), 0);
    // x(delta(v)) >= 3 at one node: no tour meets it, whatever edges are added.
    lpcut_in* cut = nullptr;
    // A cut on the single node tour[0] has its right-hand side raised to 3. The node's degree row
    // fixes x(delta(v)) at 2, so the LP cannot satisfy both rows.
    ASSERT_EQ(KStsp_segment_to_subtour(&cut, in.tour[0], in.tour[0], in.n), 0);
    cut->rhs = 3;
    rowlist r;
    KStsp_clear_rowlist(&r);
    ASSERT_EQ(KStsp_add_cut(lp.lp, cut, &r), 0);
    ASSERT_EQ(KStsp_add_multiple_rows(lp.lp, &r), 0);
    KStsp_release_rowlist(&r);
    KStsp_release_lpcut_in(cut);
    KSutil_free_bytes(cut);
    CaptureStdout();
    // 2 is the status KSlp_opt is expected to return for this infeasible LP.
    ASSERT_EQ(KSlp_opt(lp->lp, 1), 2);
    int yes = 0;
    // The infeasibility proof runs phase-1 pricing. On success the record is marked infeasible and
    // both lower bounds are set to their largest values.
    ASSERT_EQ(KStsp_verify_infeasible_lp(lp.lp, &yes, 0), 0);
    std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("phase 1 pricing\n"), std::string::npos);
    EXPECT_NE(out.find("Problem is shown to be infeasible\n"), std::string::npos) << out;
    EXPECT_EQ(yes, 1);
    EXPECT_EQ(lp->infeasible, 1);
    EXPECT_EQ(lp->lowerbound, 1e30);
    EXPECT_EQ(KSbigguy_compare(lp->exact_lowerbound, KSbigguy_MAXBIGGUY), 0);
}

TEST_F(ExactPrice, OverflowsFailAndTheNextCallSucceeds) {
    Instance in("eil51");
    Lp lp;
    ASSERT_EQ(lp.Init(in, 3), 0);
    Cut(lp, in);
    bigguy bound;
    CaptureStdout();
    ASSERT_EQ(KStsp_exact_price(lp.lp, &bound, 0, 0, 1), 0);
    GetCapturedStdout();
    // A valid exact lower bound is stored first, so that both calls get past their refusal checks
    // and reach the conversion of the upper bound.
    lp->exact_lowerbound = bound;
    struct Case {
        const char* name;
        int (*call)(tsp_lp_record*);
    };
    // Captureless lambdas convert to the plain function pointer in Case, giving both entry points
    // the same call shape.
    const Case cases[] = {
        {"prune test", [](tsp_lp_record* r) { int yes = 0; return KStsp_verify_lp_prune(r, &yes, 1); }},
        {"elimination", [](tsp_lp_record* r) { return KStsp_eliminate_variables(r, 1, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An upper bound of 3e9 makes KSbigguy_dtobigguy report an overflow. The call must return
        // nonzero and print both messages to stderr.
        lp->upperbound = 3e9;
        CaptureStderr();
        CaptureStdout();
        EXPECT_NE(c.call(lp.lp), 0);
        GetCapturedStdout();
        std::string err = GetCapturedStderr();
        EXPECT_NE(err.find("OVERFLOW in KSbigguy_dtobigguy"), std::string::npos) << err;
        EXPECT_NE(err.find("BIGGUY errors are fatal\n"), std::string::npos) << err;
        // With a convertible upper bound the same call succeeds, and the overflow flag is clear
        // again, so a failure leaves no state behind that spoils the next call.
        lp->upperbound = 426.0;
        CaptureStdout();
        EXPECT_EQ(c.call(lp.lp), 0);
        GetCapturedStdout();
        EXPECT_FALSE(KSbigguy_overflowed());
    }
}

TEST_F(ExactPrice, EliminationKeepsTheLpAndEveryEdgeThatCanMatter) {
    struct Case {
        const char* name;
        bool fix_expensive;  // a fixed edge above the cutoff, outside the LP
    };
    for (const Case& c : {Case{"plain", false}, Case{"fixed edge above the cutoff", true}}) {
        SCOPED_TRACE(c.name);
        Instance in("eil51");
        Lp lp;
        ASSERT_EQ(lp.Init(in, 3), 0);
        Cut(lp, in);
        bigguy bound;
        CaptureStdout();
        ASSERT_EQ(KStsp_exact_price(lp.lp, &bound, 0, 0, 1), 0);
        GetCapturedStdout();
        // Elimination needs both an exact lower bound and an upper bound, so both are set before
        // it runs.
        lp->exact_lowerbound = bound;
        lp->upperbound = 426.0;  // the optimum
        const double value = lp.Value();
        const int n = in.n;
        std::vector<bigguy> npi(n), est(n), cpi(lp->cuts.cutcount + 1), qpi(lp->cuts.cliqueend + 1);
        bigguy obj;
        ASSERT_EQ(big_pricing_duals(lp.lp, npi.data(), est.data(), nullptr, cpi.data(), qpi.data(), &obj), 0);
        std::vector<bigpriced_edge> every;
        for (int u = 0; u < n; ++u)
            for (int v = u + 1; v < n; ++v) every.push_back({u, v, in.Len(u, v), KSbigguy_ZERO});
        ASSERT_EQ(big_price_list(npi.data(), lp.lp, static_cast<int>(every.size()), every.data(), qpi.data(), cpi.data()),
                  0);
        // cutoff = 426 - bound - 1. For example, a bound of 420 gives a cutoff of 5: an edge with
        // rc 5 must be kept, while one with rc 5.5 may be removed.
        bigguy cutoff = KSbigguy_dtobigguy(426.0);
        KSbigguy_addmult(&cutoff, bound, -1);
        KSbigguy_addmult(&cutoff, KSbigguy_ONE, -1);
        ASSERT_GT(D(cutoff), 0.0);
        int expensive = -1;
        if (c.fix_expensive) {
            // In the second case, a pair outside the LP whose rc is above the cutoff is forced in
            // as a fixed edge. Elimination would otherwise be free to drop it.
            for (size_t k = 0; k < every.size(); ++k)
                if (KSbigguy_compare(every[k].rc, cutoff) > 0 &&
                    KStsp_lpgraph_edge_number(&lp->graph, every[k].end0, every[k].end1) == -1) {
                    expensive = static_cast<int>(k);
                    break;
                }
            ASSERT_NE(expensive, -1);
            lp->nfixededges = 1;
            lp->fixededges = static_cast<int*>(KSutil_alloc_bytes(2 * sizeof(int)));
            lp->fixededges[0] = every[expensive].end0;
            lp->fixededges[1] = every[expensive].end1;
        }
        const int fixed_before = lp->nfixededges;

        CaptureStdout();
        // Elimination rebuilds the full edge set. It must leave the LP's value, rows and validity
        // unchanged.
        ASSERT_EQ(KStsp_eliminate_variables(lp.lp, 1, 0), 0);
        std::string out = GetCapturedStdout();
        EXPECT_NE(out.find("Remaining Edges: "), std::string::npos) << out;
        if (c.fix_expensive) {
            // The fixed edge outside the LP is reported by its ends as given, and then kept.
            EXPECT_NE(out.find("WARNING: Fixed edge (" + std::to_string(every[expensive].end0) + ", " +
                               std::to_string(every[expensive].end1) + ") is not in LP\n"),
                      std::string::npos)
                << out;
        }
        EXPECT_NEAR(lp.Value(), value, 1e-6);
        EXPECT_EQ(lp->full_edges_valid, 1);
        EXPECT_EQ(KStsp_lp_check(lp.lp), 0);

        // Each surviving edge once, at its smaller end; every edge at or below the cutoff there.
        std::set<std::pair<int, int>> full;
        int total = 0;
        // The rebuilt full adjacency lists each edge once, under its smaller end, with the
        // instance length. The total must match fullcount and be below the pair count n(n-1)/2, so
        // some edges were eliminated.
        for (int v = 0; v < n; ++v)
            for (int k = 0; k < lp->fulladj[v].deg; ++k) {
                int w = lp->fulladj[v].list[k].end;
                EXPECT_GT(w, v);
                EXPECT_EQ(lp->fulladj[v].list[k].len, in.Len(v, w));
                EXPECT_TRUE(full.insert({v, w}).second) << v << " " << w;
                ++total;
            }
        EXPECT_EQ(total, lp->fullcount);
        EXPECT_LT(total, n * (n - 1) / 2);
        int fixed_new = 0;
        for (const bigpriced_edge& p : every) {
            bool kept = full.count({p.end0, p.end1}) > 0;
            // Every pair at or below the cutoff survives, and so does the injected fixed edge,
            // whatever its rc.
            if (KSbigguy_compare(p.rc, cutoff) <= 0 || (c.fix_expensive && &p == &every[expensive])) {
                EXPECT_TRUE(kept) << p.end0 << " " << p.end1;
            }
            bigguy neg = KSbigguy_ZERO;
            KSbigguy_addmult(&neg, cutoff, -1);
            // LP edges whose rc is below -cutoff are expected to become newly fixed. The count of
            // such edges must equal the growth of the fixed list.
            if (KSbigguy_compare(p.rc, neg) < 0 && KStsp_lpgraph_edge_number(&lp->graph, p.end0, p.end1) != -1) ++fixed_new;
        }
        EXPECT_EQ(lp->nfixededges, fixed_before + fixed_new);
        for (int k = 0; k < lp->nfixededges; ++k) {
            int e = KStsp_lpgraph_edge_number(&lp->graph, lp->fixededges[2 * k], lp->fixededges[2 * k + 1]);
            // The injected edge stays first in the fixed list and is the only one not in the LP.
            // Every other fixed edge is flagged fixed and has LP lower bound 1.
            if (c.fix_expensive && k == 0) {
                EXPECT_EQ(e, -1);
                continue;
            }
            ASSERT_NE(e, -1);
            EXPECT_EQ(lp->graph.edges[e].fixed, 1);
            EXPECT_EQ(SolverLp(lp.lp).lo[e], 1.0);
        }
        // LP edges are exactly those of the full edge set still.
        for (int e = 0; e < lp->graph.ecount; ++e)
            EXPECT_TRUE(full.count({lp->graph.edges[e].ends[0], lp->graph.edges[e].ends[1]}));
        // The LP the solver holds must equal one rebuilt naively from the record after
        // elimination.
        ExpectSameLp(NaiveLp(lp.lp), SolverLp(lp.lp));
    }
}

TEST_F(ExactPrice, EliminationRefusals) {
    struct Case {
        const char* name;
        double ub;
        double lb;  // 0: none
        const char* out;
    };
    const Case cases[] = {
        {"no upper bound", 1e30, 400.0, "Can't elmininate without upper and lower bounds\n"},
        {"no exact lower bound", 1000.0, 0.0, "Can't elmininate without upper and lower bounds\n"},
        {"bounds already optimal", 1000.0, 999.5, "No need for elimination, bounds are optimal\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record r;
        r->upperbound = c.ub;
        // An lb of 0 leaves the record's exact lower bound at its initial value, so the refusal
        // message about missing bounds is expected.
        if (c.lb != 0.0) r->exact_lowerbound = KSbigguy_dtobigguy(c.lb);
        CaptureStdout();
        // Each refusal still returns 0 and prints exactly one line.
        EXPECT_EQ(KStsp_eliminate_variables(r.lp, 1, 0), 0);
        EXPECT_EQ(GetCapturedStdout(), c.out);
    }
    // A cutoff below zero is refused by the elimination itself.
    Injected in(49.5, 0, 100.0);
    in.r->exact_lowerbound = KSbigguy_dtobigguy(99.5);
    CaptureStdout();
    EXPECT_EQ(KStsp_edge_elimination(in.r.lp, 1, 1), 1);
    EXPECT_EQ(GetCapturedStdout(), "Cutoff is less than ZERO, do not eliminate\n");
}

// Lengths of fixed and branch edges: from the full edge set when it is used, else from the data;
// each caller names itself when neither can give one.
TEST_F(ExactPrice, EdgeLengthsComeFromTheFullEdgeSetOrTheData) {
    struct Case {
        const char* name;
        bool full;      // a full edge set {0-1: 7, 1-2: 9} is used
        bool dat;       // the record has the points (0,0), (3,4), (3,0)
        int lo, hi;
        const char* what;
        const char* who;
        int rc;
        int len;
        const char* err;
    };
    // The points give a data length of 5 for 0-1 and 4 for 1-2. Case one returns 9 from the full
    // edge set even though data is present. A pair absent from the full edge set fails with rc 1
    // and leaves the output at -1. The what and who arguments appear verbatim in the messages.
    const Case cases[] = {
        {"in the full edge set", true, true, 1, 2, "fixed", "add_to_inlist", 0, 9, ""},
        {"missing from the full edge set", true, true, 0, 2, "fixed", "add_to_inlist", 1, -1,
         "ERROR: fixed edge not in fulladj\n"},
        {"missing, branch wording", true, false, 0, 2, "fixed/branch", "add_to_adj", 1, -1,
         "ERROR: fixed/branch edge not in fulladj\n"},
        {"from the data", false, true, 0, 1, "fixed", "add_to_inlist", 0, 5, ""},
        {"no source", false, false, 0, 1, "fixed/branch", "add_to_adj", 1, -1,
         "no source of edge lengths in add_to_adj\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record r;
        datagroup dat;
        // The data group is built in every case, but attached to the record only when dat is set.
        CoordGroup(&dat, EUC_2D_NORM, {0, 3, 3}, {0, 4, 0});
        if (c.dat) r->dat = &dat;
        if (c.full) {
            const std::vector<int> el = {0, 1, 1, 2}, len = {7, 9};
            ASSERT_EQ(KStsp_edgelist_to_genadj(3, 2, el.data(), len.data(), &r->fulladj, &r->fulladjspace), 0);
        }
        int got = -1;
        CaptureStderr();
        // The fourth argument tells exact_edge_len to use the full edge set; it is 1 exactly when
        // one was built.
        EXPECT_EQ(exact_edge_len(r.lp, c.lo, c.hi, c.full ? 1 : 0, c.what, c.who, &got), c.rc);
        EXPECT_EQ(GetCapturedStderr(), c.err);
        EXPECT_EQ(got, c.len);
        // The record's pointer is cleared before the data group is released, so the record no
        // longer refers to it.
        r->dat = nullptr;
        KSutil_datagroup_release(&dat);
    }
}

TEST_F(ExactPrice, PricingStepsAndTheirBounds) {
    Instance in("eil51");
    {
        // Without a valid full edge set the sparse check adds edges but proves nothing.
        Lp lp;
        // The sparse generator is set up from the point data alone. With no valid full edge set,
        // its check returns -1e30 as the bound and leaves lowerbound untouched.
        ASSERT_EQ(lp.Init(in, 1), 0);
        lp.SubtourRound();
        edgegenerator eg;
        CaptureStdout();
        ASSERT_EQ(KStsp_init_edgegenerator(&eg, in.n, &in.dat, nullptr, 10, 1, &lp.rs), 0);
        int added = -1;
        double bound = 0;
        const double lb = lp->lowerbound;
        ASSERT_EQ(sparse_edge_check(&eg, 1, lp.lp, &added, &bound, &lp.rs), 0);
        KStsp_free_edgegenerator(&eg);
        GetCapturedStdout();
        EXPECT_GT(added, 0);
        EXPECT_EQ(bound, -1e30);
        EXPECT_EQ(lp->lowerbound, lb);
        // A generator never set up adds nothing.
        edgegenerator none{};
        ASSERT_EQ(sparse_edge_check(&none, 1, lp.lp, &added, &bound, &lp.rs), 0);
        EXPECT_EQ(added, 0);
        // The full check prices every pair and may raise the bound, also when silent.
        CaptureStdout();
        // Pricing every pair lets the full check raise lowerbound, never above the LP value. The
        // new bound is printed even though the silent flag is passed.
        ASSERT_EQ(full_edge_check(lp.lp, 1, &added, &lp.rs), 0);
        std::string out = GetCapturedStdout();
        EXPECT_GT(lp->lowerbound, lb);
        EXPECT_NE(out.find("New lower bound: "), std::string::npos);
        EXPECT_LE(lp->lowerbound, lp.Value() + 1e-9);
    }
    {
        // A record that knows only its full edge set, all of it in the LP: priced out at once,
        // its bound is the LP value.
        Lp lp;
        ASSERT_EQ(lp.Init(in, 3), 0);
        lp.SubtourRound();
        // The full edge set is built from exactly the LP's edges and lengths, and dat is removed.
        // Pricing then finds nothing outside the LP, and the bound equals the LP value exactly.
        std::vector<int> el = lp.Elist(), len;
        for (int e = 0; e < lp->graph.ecount; ++e) len.push_back(lp->graph.edges[e].len);
        ASSERT_EQ(KStsp_edgelist_to_genadj(in.n, lp->graph.ecount, el.data(), len.data(), &lp->fulladj,
                                           &lp->fulladjspace),
                  0);
        lp->fullcount = lp->graph.ecount;
        lp->full_edges_valid = 1;
        lp->dat = nullptr;
        double bound = 0;
        CaptureStdout();
        ASSERT_EQ(KStsp_pricing_loop(lp.lp, &bound, 1, &lp.rs), 0);
        GetCapturedStdout();
        double value = 0;
        ASSERT_EQ(lp_value(lp.lp, &value), 0);
        EXPECT_EQ(bound, value);
        EXPECT_EQ(lp->lowerbound, value);
        // Without a valid full edge set the loop refuses.
        lp->full_edges_valid = 0;
        CaptureStderr();
        EXPECT_EQ(KStsp_pricing_loop(lp.lp, &bound, 1, &lp.rs), 1);
        EXPECT_EQ(GetCapturedStderr(), "KStsp_pricing_loop called without valid edges\n");
    }
}

TEST_F(ExactPrice, XHeuristicTourIsCopiedOnlyWhenStrictlyBetter) {
    Instance in("eil51");
    Lp lp;
    ASSERT_EQ(lp.Init(in, 3), 0);
    lp.SubtourRound();
    const int n = in.n;
    // Every call starts from the same random state, so that it finds the same tour.
    random_state seeded;
    // The seeded state is copied into lp.rs before each call, so every run of the heuristic finds
    // the same tour and value.
    KSutil_rand_seed(7, &seeded);
    // First with no upper bound: the tour is taken.
    std::vector<int> tour(n, -1);
    double value = 0;
    lp.rs = seeded;
    CaptureStdout();
    // The first call passes 0 as its fourth argument, and the tour is written out. It must be a
    // permutation of all nodes whose length equals the reported value, and it cannot beat the
    // optimum of 426.
    ASSERT_EQ(KStsp_call_x_heuristic(lp.lp, &value, tour.data(), 0, &lp.rs), 0);
    std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("x-heuristic lk  gives: "), std::string::npos);
    std::vector<int> sorted = tour;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < n; ++i) ASSERT_EQ(sorted[i], i);
    double len = 0;
    for (int i = 0; i < n; ++i) len += in.Len(tour[i], tour[(i + 1) % n]);
    EXPECT_EQ(len, value);
    EXPECT_GE(value, 426.0);

    struct Case {
        const char* name;
        double ub;  // relative to the value found
        bool copied;
    };
    // The upper bound is set relative to the value found. The tour is copied only when the value
    // is strictly below the upper bound, so equal or larger bounds leave the -7 sentinel in place.
    const Case cases[] = {{"equal to the upper bound", 0.0, false}, {"above it", -1.0, false}, {"below it", 1.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lp->upperbound = value + c.ub;
        std::vector<int> mine(n, -7);
        double v = 0;
        lp.rs = seeded;
        CaptureStdout();
        ASSERT_EQ(KStsp_call_x_heuristic(lp.lp, &v, mine.data(), 1, &lp.rs), 0);
        GetCapturedStdout();
        // The value is reported in every case, whether or not the tour is copied.
        EXPECT_EQ(v, value);
        EXPECT_EQ(mine[0] != -7, c.copied);
        if (c.copied) {
            double l = 0;
            for (int i = 0; i < n; ++i) l += in.Len(mine[i], mine[(i + 1) % n]);
            EXPECT_EQ(l, v);
        }
    }
    // Without a data group nothing is done.
    lp->dat = nullptr;
    // With no data group the call still succeeds, but it reports 1e30 and leaves the tour buffer
    // untouched.
    std::vector<int> mine(n, -7);
    ASSERT_EQ(KStsp_call_x_heuristic(lp.lp, &value, mine.data(), 1, &lp.rs), 0);
    EXPECT_EQ(value, 1e30);
    EXPECT_EQ(mine[0], -7);
}

}  // namespace

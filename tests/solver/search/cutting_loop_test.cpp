#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "solver/base/lp/lp_handle.h"
#include "solver/lp/exact_price.h"
#include "solver/search/branch_exec.h"
#include "solver/search/cutting_loop.h"
#include "solver/search/pricing_steps.h"
#include "tests/solver/cwd_fixture.h"
#include "tests/solver/dat_fixture.h"
#include "tests/solver/fail_alloc.h"
#include "tests/solver/search/search_fixture.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Stoer-Wagner on a dense weight matrix: the smallest cut value and one side of it.
double GlobalMinCut(std::vector<std::vector<double>> w, std::vector<int>* side) {
    int n = static_cast<int>(w.size());
    std::vector<std::vector<int>> members(n);
    for (int i = 0; i < n; ++i) members[i] = {i};
    std::vector<int> alive(n);
    for (int i = 0; i < n; ++i) alive[i] = i;
    double best = 1e30;
    while (alive.size() > 1) {
        std::vector<double> key(n, 0.0);
        std::vector<char> added(n, 0);
        int prev = -1, last = -1;
        for (size_t k = 0; k < alive.size(); ++k) {
            int sel = -1;
            for (int v : alive)
                if (!added[v] && (sel == -1 || key[v] > key[sel])) sel = v;
            added[sel] = 1;
            prev = last;
            last = sel;
            for (int v : alive)
                if (!added[v]) key[v] += w[sel][v];
        }
        if (key[last] < best) {
            best = key[last];
            *side = members[last];
        }
        for (int v : alive) {
            w[prev][v] += w[last][v];
            w[v][prev] = w[prev][v];
        }
        members[prev].insert(members[prev].end(), members[last].begin(), members[last].end());
        alive.erase(std::find(alive.begin(), alive.end(), last));
    }
    return best;
}

// The subtour bound from scratch: the degree LP over every pair, and a violated cut from a naive
// global minimum cut added until there is none.
double NaiveSubtourBound(TourInstance& in) {
    int n = in.n;
    std::vector<int> ea, eb;
    std::vector<double> obj, lo, up, val;
    std::vector<int> beg, cnt, ind;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b) {
            ea.push_back(a);
            eb.push_back(b);
            obj.push_back(in.Len(a, b));
            lo.push_back(0.0);
            up.push_back(1.0);
            beg.push_back(static_cast<int>(ind.size()));
            cnt.push_back(2);
            ind.push_back(a);
            ind.push_back(b);
            val.push_back(1.0);
            val.push_back(1.0);
        }
    std::vector<double> rhs(n, 2.0);
    std::vector<char> sense(n, 'E');
    lp_handle* h = nullptr;
    EXPECT_EQ(KSlp_init(&h), 0);
    EXPECT_EQ(KSlp_load_problem(h, "subtour", static_cast<int>(obj.size()), n, 1, obj.data(), rhs.data(), sense.data(),
                                beg.data(), cnt.data(), ind.data(), val.data(), lo.data(), up.data()),
              0);
    double value = 0.0;
    for (int round = 0; round < 1000; ++round) {
        EXPECT_EQ(KSlp_opt(h, 1), 0);
        std::vector<double> x(obj.size());
        KSlp_x(h, x.data());
        KSlp_objval(h, &value);
        std::vector<std::vector<double>> w(n, std::vector<double>(n, 0.0));
        for (size_t e = 0; e < x.size(); ++e) w[ea[e]][eb[e]] = w[eb[e]][ea[e]] = x[e];
        std::vector<int> side;
        if (GlobalMinCut(w, &side) >= 2.0 - 1e-6) break;
        std::vector<char> in_s(n, 0);
        for (int v : side) in_s[v] = 1;
        std::vector<int> rind;
        std::vector<double> rval;
        for (size_t e = 0; e < x.size(); ++e)
            if (in_s[ea[e]] != in_s[eb[e]]) {
                rind.push_back(static_cast<int>(e));
                rval.push_back(1.0);
            }
        int rbeg = 0;
        double r2 = 2.0;
        char g = 'G';
        EXPECT_EQ(KSlp_addrows(h, 1, static_cast<int>(rind.size()), &r2, &g, &rbeg, rind.data(), rval.data()), 0);
    }
    KSlp_release(&h);
    return value;
}

double LpValue(tsp_lp_record* lp) {
    double v = 0.0;
    EXPECT_EQ(lp_value(lp, &v), 0);
    return v;
}

// The report lines of the separators, in the order the loop runs them.
const char* const kStepLines[] = {
    "^Found +\\d+ file cuts in .*",
    "^Found +\\d+ pool cuts \\(viol .*",
    "^Found +\\d+ connect cuts in .*",
    "^Found +\\d+ segment cuts in .*",
    "^Found +\\d+ Fast Blossoms in .*",
    "^Found +\\d+ Groetschel-Holland Blossoms in .*",
    "^\\d+ remote pool cuts found .*",
    "^Found +\\d+ block_combs in .*",
    "^Found +\\d+ grown combs in .*",
    "^Found +\\d+ PR cliquetrees$",
    "^Found +\\d+ exact subtours in .*",
    "^Found +\\d+ Exact Blossoms in .*",
    "^Found +\\d+ tighten_lp cuts \\(viol .*",
    "^Found +\\d+ CLOSE tighten_lp cuts \\(viol .*",
    "^Found +\\d+ double deckers \\(viol .*",
    "^Found +\\d+ CLOSE double deckers \\(viol .*",
    "^Found +\\d+ Star Inequalities \\(viol .*",
    "^Found +\\d+ Handling Inequalities \\(viol .*",
    "^Found +\\d+ comb cliquetrees \\(viol .*",
    "^Found +\\d+ teethed combs \\(viol .*",
    "^Found +\\d+ tighten pool cuts \\(viol .*",
    "^Found +\\d+ pool double deckers \\(viol .*",
    "^Found +\\d+ Pool Star Inequalities \\(viol .*",
    "^Found +\\d+ Pool Handling Inequalities \\(viol .*",
    "^Found +\\d+ pool teething combs \\(viol .*",
    "^Found +\\d+ consecutiveones cuts in .*",
    "^Found +\\d+ necklace cuts in .*",
};
constexpr int kStepCount = sizeof kStepLines / sizeof kStepLines[0];
enum { kPoolLine = 1, kFirstPoolTransform = 20, kEndPoolTransforms = 25 };

// Index of a separator's report line in kStepLines, -1 for any other line.
int StepOf(const std::string& l) {
    static std::vector<std::regex> res;
    if (res.empty())
        for (const char* r : kStepLines) res.emplace_back(r);
    for (int k = 0; k < kStepCount; ++k)
        if (std::regex_match(l, res[k])) return k;
    return -1;
}

// The separators' lines of a run, checked to follow the step order within each round (the pool
// search opens every round); returns how often each step reported.
std::vector<int> StepCounts(const std::string& out) {
    std::vector<int> counts(kStepCount, 0);
    int prev = -1;
    for (const std::string& l : Lines(out)) {
        if (l.rfind("Found", 0) != 0) continue;
        int k = StepOf(l);
        EXPECT_NE(k, -1) << l;
        if (k == -1) continue;
        EXPECT_TRUE(k > prev || k == kPoolLine) << "after step " << prev << ": " << l;
        prev = k;
        counts[k]++;
    }
    return counts;
}

class CuttingLoop : public InTempDir {};

// The root loop with only the subtour separators on reaches the subtour bound computed
// independently, reports only the steps that run, in their order, and rewrites its files. With
// the defaults it ends between that bound and the optimum, every separator on by default
// reporting in its place.
TEST_F(CuttingLoop, RootLoopReachesTheSubtourBound) {
    struct Case {
        const char* name;
        double known;  // subtour bound measured independently, 0 when none
    } cases[] = {{"eil51", 422.5}, {"berlin52", 0}, {"st70", 0}, {"kroA100", 20936.5}};
    const std::vector<int> subtour_steps = {1, 2, 3, 10};
    const std::vector<int> default_steps = {1, 2, 3, 4, 5, 7, 10, 12, 13, 14, 15, 17, 19, 25};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TourInstance in(c.name);
        const double optimum = static_cast<double>(ListedOptimum(c.name));
        const double naive = NaiveSubtourBound(in);
        if (c.known > 0) {
            EXPECT_NEAR(naive, c.known, 0.01);
        }
        for (int defaults = 0; defaults < 2; ++defaults) {
            SCOPED_TRACE(defaults ? "defaults" : "subtours only");
            RootLp root;
            ASSERT_EQ(root.Init(in, 4, optimum), 0);
            cutselect sel;
            KStsp_cutselect_defaults(&sel);
            if (!defaults) SubtourSeparatorsOnly(&sel);
            CaptureStdout();
            ASSERT_EQ(KStsp_cutselect_set_tols(&sel, root.lp, 1, 0), 0);
            const double cuts_tol = sel.next_cuts_tol, round_tol = sel.next_round_tol;
            int rc = KStsp_cutting_loop(root.lp, &sel, 1, 0, &root.rs);
            std::string out = GetCapturedStdout();
            ASSERT_EQ(rc, 0);
            EXPECT_EQ(sel.next_cuts_tol, cuts_tol);
            EXPECT_EQ(sel.next_round_tol, round_tol);

            std::vector<int> counts = StepCounts(out);
            const std::vector<int>& on = defaults ? default_steps : subtour_steps;
            for (int k = 0; k < kStepCount; ++k) {
                bool listed = std::find(on.begin(), on.end(), k) != on.end();
                if (!listed) {
                    EXPECT_EQ(counts[k], 0) << kStepLines[k];
                }
            }
            // The steps that are neither stalled nor behind the near-tour test report in every
            // round, unless cuts made x the tour and ended the round's separation early.
            const bool reached_tour = out.find("Integral Solution of Value") != std::string::npos;
            for (int k : on) {
                if (k != 17 && k != 19 && k != 25 && !reached_tour) {
                    EXPECT_GT(counts[k], 0) << kStepLines[k];
                }
            }
            int writes = 0;
            for (const std::string& l : Lines(out)) {
                if (l.rfind("Write Pool: ", 0) == 0) writes++;
                EXPECT_EQ(l.find("LP Value"), std::string::npos) << l;
            }
            EXPECT_GE(writes, defaults ? 1 : 2);
            EXPECT_TRUE(Exists("noname.sav") && Exists("noname.pul"));
            EXPECT_TRUE(Exists("Ononame.sav") && Exists("Ononame.pul"));

            double v = LpValue(root.lp);
            if (defaults) {
                EXPECT_GE(v, naive - 1e-6);
                EXPECT_LE(v, optimum + 1e-6);
            } else {
                EXPECT_LE(v, naive + 0.1);
                EXPECT_GE(v, naive * (1.0 - 0.001));
            }
        }
    }
}

// Every separator switched on: the lines keep the step order, the stalled pool steps report only
// while the round has gained less than the "next cuts" tolerance, and the run still ends
// between the subtour bound and the optimum.
TEST_F(CuttingLoop, EverySeparatorInOrder) {
    struct Case {
        double next_cuts_tol;
        bool pool_steps;  // whether the stalled steps can run
    } cases[] = {{0.0, false}, {1e9, true}};
    TourInstance in("eil51");
    const double optimum = static_cast<double>(ListedOptimum("eil51"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next_cuts_tol);
        RootLp root;
        ASSERT_EQ(root.Init(in, 4, optimum), 0);
        cutselect sel;
        KStsp_cutselect_defaults(&sel);
        sel.grown_combs = sel.pr_cliquetrees = sel.exact_blossoms = 1;
        sel.tighten_pool = sel.comb_cliquetrees = sel.star_inequalities = 1;
        sel.pool_double_deckers = sel.pool_star_inequalities = sel.pool_handling_inequalities = 1;
        sel.pool_teething_combs = 1;
        sel.next_cuts_tol = c.next_cuts_tol;
        sel.next_round_tol = 0.01;
        CaptureStdout();
        int rc = KStsp_cutting_loop(root.lp, &sel, 0, 0, &root.rs);
        std::string out = GetCapturedStdout();
        ASSERT_EQ(rc, 0);
        std::vector<int> counts = StepCounts(out);
        EXPECT_EQ(counts[0], 0);  // file cuts
        EXPECT_EQ(counts[6], 0);  // remote pool
        for (int k : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18}) {
            EXPECT_GT(counts[k], 0) << kStepLines[k];
        }
        int pool_lines = 0;
        for (int k = kFirstPoolTransform; k < kEndPoolTransforms; ++k) pool_lines += counts[k];
        if (c.pool_steps) {
            for (int k = kFirstPoolTransform + 1; k < kEndPoolTransforms; ++k) {
                EXPECT_GT(counts[k], 0) << kStepLines[k];
            }
        } else {
            EXPECT_EQ(pool_lines, 0);
        }
        double v = LpValue(root.lp);
        EXPECT_GE(v, 422.5 - 1e-6);
        EXPECT_LE(v, optimum + 1e-6);
    }
}

// The separators of the cut tree run on stalled rounds only: their lines appear, and the loop
// still ends between the subtour bound and the optimum.
TEST_F(CuttingLoop, CutTreeSeparatorsOnStalledRounds) {
    struct Case {
        const char* name;
        int necklaces;
    } cases[] = {{"eil51", 0}, {"kroA100", 0}, {"kroA100", 1}, {"st70", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.necklaces ? " with necklaces" : ""));
        TourInstance in(c.name);
        RootLp root;
        const double optimum = static_cast<double>(ListedOptimum(c.name));
        ASSERT_EQ(root.Init(in, 4, optimum), 0);
        cutselect sel;
        KStsp_cutselect_defaults(&sel);
        EXPECT_EQ(sel.consecutive_ones, 1);
        EXPECT_EQ(sel.necklace_cuts, 0);
        // Without the combs the rounds stall on these instances, so that the cut tree's steps run.
        SubtourSeparatorsOnly(&sel);
        sel.consecutive_ones = 1;
        sel.necklace_cuts = c.necklaces;
        CaptureStdout();
        CaptureStderr();
        ASSERT_EQ(KStsp_cutselect_set_tols(&sel, root.lp, 1, 0), 0);
        int rc = KStsp_cutting_loop(root.lp, &sel, 0, 0, &root.rs);
        std::string err = GetCapturedStderr();
        std::string out = GetCapturedStdout();
        ASSERT_EQ(rc, 0) << err;
        EXPECT_EQ(err.find("Whoa"), std::string::npos) << err;
        int ones = 0, necks = 0;
        static const std::regex ones_line("^Found +\\d+ consecutiveones cuts in .*");
        static const std::regex neck_line("^Found +\\d+ necklace cuts in .*");
        for (const std::string& l : Lines(out)) {
            if (std::regex_match(l, ones_line)) ones++;
            if (std::regex_match(l, neck_line)) necks++;
        }
        EXPECT_GT(ones, 0) << out;
        if (c.necklaces) {
            EXPECT_GT(necks, 0) << out;
            EXPECT_LE(necks, ones) << "necklaces run only on rounds still stalled after consecutive ones";
        } else {
            EXPECT_EQ(necks, 0);
        }
        double v = LpValue(root.lp);
        EXPECT_GE(v, NaiveSubtourBound(in) * (1.0 - 0.001));
        EXPECT_LE(v, optimum + 1e-6);
    }
}

// Silent runs print the "LP Value" line per round and nothing of the separators; two runs from
// the same random state print the same rounds and end at the same value.
TEST_F(CuttingLoop, SilentRunsRepeatExactly) {
    std::string outs[2];
    double vals[2];
    for (int run = 0; run < 2; ++run) {
        TourInstance in("eil51");
        RootLp root;
        ASSERT_EQ(root.Init(in, 4, 426.0), 0);
        cutselect sel;
        KStsp_cutselect_defaults(&sel);
        CaptureStdout();
        ASSERT_EQ(KStsp_cutselect_set_tols(&sel, root.lp, 1, 1), 0);
        ASSERT_EQ(KStsp_cutting_loop(root.lp, &sel, 0, 1, &root.rs), 0);
        outs[run] = GetCapturedStdout();
        vals[run] = LpValue(root.lp);
    }
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_EQ(vals[0], vals[1]);
    std::vector<std::string> lines = Lines(outs[0]);
    int lpvalue = 0;
    for (const std::string& l : lines) {
        if (std::regex_match(l, std::regex("^  LP Value +\\d+: .*"))) lpvalue++;
        EXPECT_EQ(l.rfind("Found", 0), std::string::npos) << l;
        EXPECT_EQ(l.rfind("  Add", 0), std::string::npos) << l;
    }
    EXPECT_GT(lpvalue, 1);
    EXPECT_FALSE(Exists("noname.sav"));  // saving off
}

// Points on a circle: the degree LP is already the tour, every round skips the separators.
TEST_F(CuttingLoop, TourSolutionRunsNoSeparator) {
    const int n = 8;
    std::vector<double> x, y;
    for (int i = 0; i < n; ++i) {
        x.push_back(1000.0 * std::cos(2 * M_PI * i / n));
        y.push_back(1000.0 * std::sin(2 * M_PI * i / n));
    }
    datagroup dat;
    CoordGroup(&dat, EUC_2D_NORM, x, y);
    std::vector<int> el, len;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b) {
            el.push_back(a);
            el.push_back(b);
            len.push_back(KSutil_dat_edgelen(a, b, &dat));
        }
    RootLp root;
    ASSERT_EQ(root.Init(n, &dat, el, len, 1e30), 0);
    cutselect sel;
    KStsp_cutselect_defaults(&sel);
    CaptureStdout();
    KStsp_cutselect_set_tols(&sel, root.lp, 1, 0);
    int rc = KStsp_cutting_loop(root.lp, &sel, 0, 0, &root.rs);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out.find("Found"), std::string::npos) << out;
    EXPECT_NE(out.find("Integral Solution of Value"), std::string::npos) << out;
    KSutil_datagroup_release(&dat);
}

// An upper bound within 0.9 of the lower bound ends the loop after its first round.
TEST_F(CuttingLoop, NearUpperBoundStopsAfterOneRound) {
    TourInstance in("eil51");
    RootLp root;
    ASSERT_EQ(root.Init(in, 4, 426.0), 0);
    root->lowerbound = 425.5;
    cutselect sel;
    KStsp_cutselect_defaults(&sel);
    KStsp_cutselect_set_tols(&sel, root.lp, 1, 1);
    CaptureStdout();
    int rc = KStsp_cutting_loop(root.lp, &sel, 0, 0, &root.rs);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("Stop cutting, lp bound is within 0.9 of upperbound"), std::string::npos);
    EXPECT_NE(out.find("Number of outside rounds: 0"), std::string::npos) << out;
}

// From 400 nodes on, the tolerances are recomputed once after the first outer round, which
// forces a second one; below, never.
TEST_F(CuttingLoop, TolerancesRecomputedFrom400Nodes) {
    for (int n : {399, 400}) {
        SCOPED_TRACE(n);
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> coord(0.0, 10000.0);
        std::vector<double> x, y;
        for (int i = 0; i < n; ++i) {
            x.push_back(coord(rng));
            y.push_back(coord(rng));
        }
        datagroup dat;
        CoordGroup(&dat, EUC_2D_NORM, x, y);
        std::vector<int> el, len;
        for (int a = 0; a < n; ++a) {
            std::vector<std::pair<int, int>> d;
            for (int b = 0; b < n; ++b)
                if (b != a) d.push_back({KSutil_dat_edgelen(a, b, &dat), b});
            std::partial_sort(d.begin(), d.begin() + 5, d.end());
            for (int j = 0; j < 5; ++j)
                if (a < d[j].second) {
                    el.push_back(a);
                    el.push_back(d[j].second);
                    len.push_back(d[j].first);
                }
        }
        RootLp root;
        ASSERT_EQ(root.Init(n, &dat, el, len, 1e30), 0);
        cutselect sel;
        KStsp_cutselect_defaults(&sel);
        CaptureStdout();
        KStsp_cutselect_set_tols(&sel, root.lp, 1, 1);
        int rc = KStsp_cutting_loop(root.lp, &sel, 0, 0, &root.rs);
        std::string out = GetCapturedStdout();
        EXPECT_EQ(rc, 0);
        int recomputed = 0, outer = -1;
        for (const std::string& l : Lines(out)) {
            if (l.rfind("Setting tolerances: ", 0) == 0) recomputed++;
            if (l.rfind("Number of outside rounds: ", 0) == 0) outer = std::stoi(l.substr(26));
        }
        EXPECT_EQ(recomputed, n >= 400 ? 1 : 0);
        if (n >= 400) {
            EXPECT_GE(outer, 2);
        }
        KSutil_datagroup_release(&dat);
    }
}

// A malformed cut file fails the loop before any cut reaches the LP; tolerances come back.
TEST_F(CuttingLoop, MalformedFileCutsFail) {
    TourInstance in("eil51");
    RootLp root;
    ASSERT_EQ(root.Init(in, 4, 426.0), 0);
    Write("bad.cut", "1\n3 0 1\n");
    cutselect sel;
    KStsp_cutselect_defaults(&sel);
    sel.file_cuts = 1;
    char name[] = "bad.cut";
    sel.file_cut_name = name;
    sel.next_cuts_tol = 0.25;
    sel.next_round_tol = 0.125;
    int rows = KSlp_row_count(root->lp);
    CaptureStdout();
    CaptureStderr();
    int rc = KStsp_cutting_loop(root.lp, &sel, 0, 0, &root.rs);
    std::string err = GetCapturedStderr();
    GetCapturedStdout();
    EXPECT_EQ(rc, 1);
    EXPECT_NE(err.find("KStsp_file_cuts failed\nfailure in cutting_loop\n"), std::string::npos) << err;
    EXPECT_EQ(KSlp_row_count(root->lp), rows);
    EXPECT_EQ(sel.next_cuts_tol, 0.25);
    EXPECT_EQ(sel.next_round_tol, 0.125);
}

// A separator that runs out of memory fails the loop under its own name (the grown combs under
// the block combs' name) with the tolerances restored. Every allocation from the round's start
// up to the separator's first failure is made to fail in turn.
TEST_F(CuttingLoop, SeparatorFailuresEndTheLoop) {
    struct Case {
        const char* name;
        void (*on)(cutselect*);
        const char* message;
        int group;  // cases of one group make the same allocations before their separator
    } cases[] = {
        {"fast", [](cutselect* s) { s->fast_blossoms = 1; }, "KStsp_fastblossom failed\n", 0},
        {"gh", [](cutselect* s) { s->gh_blossoms = 1; }, "KStsp_ghfastblossom failed\n", 0},
        {"block", [](cutselect* s) { s->block_combs = 1; }, "KStsp_block_combs failed\n", 0},
        {"grown", [](cutselect* s) { s->grown_combs = 1; }, "KStsp_block_combs failed\n", 0},
        {"pr", [](cutselect* s) { s->pr_cliquetrees = 1; }, "KStsp_pr_cliquetree failed\n", 0},
        {"exact", [](cutselect* s) { s->exact_blossoms = 1; }, "KStsp_exactblossom failed\n", 0},
        {"tighten", [](cutselect* s) { s->exact_subtours = s->tighten_lp = 1; }, "KStsp_tighten_lp failed\n", 1},
        // Blossoms are combs of four cliques: the transformations start from them.
        {"deckers", [](cutselect* s) { s->fast_blossoms = s->double_deckers = 1; }, "KStsp_double_decker_lp failed\n",
         2},
        {"stars", [](cutselect* s) { s->fast_blossoms = s->star_inequalities = 1; }, "KStsp_star_lp failed\n", 2},
        {"handling", [](cutselect* s) { s->fast_blossoms = s->handling_inequalities = 1; },
         "KStsp_handling_lp failed\n", 2},
        {"teething", [](cutselect* s) { s->fast_blossoms = s->teethed_combs = 1; }, "KStsp_teething_lp failed\n", 2},
    };
    TourInstance in("eil51");
    // Allocations that succeed before a group's separator first fails; every case makes at
    // least as many as the first group, since the round's start is the same for all.
    int start[3] = {-1, -1, -1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        int from = start[c.group] >= 0 ? start[c.group] : (start[0] >= 0 ? start[0] : 0);
        for (int k = from; k < 3000 && !seen; ++k) {
            RootLp root;
            ASSERT_EQ(root.Init(in, 4, 1e30), 0);
            cutselect sel;
            KStsp_cutselect_defaults(&sel);
            SubtourSeparatorsOnly(&sel);
            sel.pool_search = sel.connect_cuts = sel.segment_cuts = sel.exact_subtours = 0;
            c.on(&sel);
            sel.next_cuts_tol = 0.25;
            sel.next_round_tol = 0.125;
            CaptureStdout();
            CaptureStderr();
            int rc = 0;
            {
                FailAllocAfter fail(k);
                rc = KStsp_cutting_loop(root.lp, &sel, 0, 1, &root.rs);
            }
            std::string err = GetCapturedStderr();
            GetCapturedStdout();
            EXPECT_EQ(sel.next_cuts_tol, 0.25);
            EXPECT_EQ(sel.next_round_tol, 0.125);
            if (rc == 0) break;  // the whole loop ran within k allocations
            EXPECT_EQ(rc, 1) << err;
            seen = err.find(std::string(c.message) + "failure in cutting_loop\n") != std::string::npos;
            if (seen && start[c.group] < 0) start[c.group] = k;
        }
        EXPECT_TRUE(seen);
    }
}

TEST(CutSelect, TolerancesFromTheBounds) {
    struct Case {
        double lb, ub;
        int level;
        double cuts, round;
    } cases[] = {
        {100.0, 100.5, 1, 0.01, 0.001},      // gap below 1 counts as 1
        {100.0, 1e30, -1, 100.0, 10.0},      // no upper bound: the lower bound
        {100.0, 150.0, 0, 5.0, 0.5},         // the gap
        {100.0, 150.0, 7, 0.5, 0.05},        // any other level as level 1
    };
    for (const Case& c : cases) {
        tsp_lp_record rec;
        KStsp_clear_lp_record(&rec);
        rec.result.lb = c.lb;
        rec.result.ub = c.ub;
        cutselect sel;
        KStsp_cutselect_defaults(&sel);
        CaptureStdout();
        EXPECT_EQ(KStsp_cutselect_set_tols(&sel, &rec, c.level, 0), 0);
        std::string out = GetCapturedStdout();
        EXPECT_NEAR(sel.next_cuts_tol, c.cuts, 1e-9);
        EXPECT_NEAR(sel.next_round_tol, c.round, 1e-9);
        EXPECT_EQ(out.rfind("Setting tolerances: next cuts ", 0), 0u);
    }
}

// The close point of a 5-node support: tour edges raised, chords scaled, missing tour edges added.
TEST(CloseX, BetweenXAndTheTour) {
    std::vector<int> el = {1, 0, 1, 2, 2, 4, 0, 4, 3, 1};
    std::vector<double> x = {1.0, 0.5, 0.5, 1.0, 0.5};
    int count = 0;
    double* cx = nullptr;
    int* cel = nullptr;
    ASSERT_EQ(grab_close_x(5, 5, el.data(), x.data(), 0.5, &count, &cx, &cel), 0);
    std::vector<int> want_el = {0, 1, 1, 2, 2, 4, 0, 4, 1, 3, 2, 3, 3, 4};
    std::vector<double> want_x = {1.0, 0.75, 0.25, 1.0, 0.25, 0.5, 0.5};
    ASSERT_EQ(count, 7);
    EXPECT_EQ(std::vector<int>(cel, cel + 14), want_el);
    EXPECT_EQ(std::vector<double>(cx, cx + 7), want_x);
    KSutil_free_bytes(cx);
    KSutil_free_bytes(cel);
}

TEST(NoTighten, NearTourOnly) {
    // A path 0 .. 27 at 1 closed through 28 and 29 at one half: the path merges away.
    const int n = 30;
    std::vector<int> tour_el;
    std::vector<double> tour_x;
    for (int i = 0; i < 27; ++i) {
        tour_el.push_back(i);
        tour_el.push_back(i + 1);
        tour_x.push_back(1.0);
    }
    int rest[5][2] = {{27, 28}, {27, 29}, {28, 29}, {28, 0}, {29, 0}};
    double rest_x[5] = {0.5, 0.5, 1.0, 0.5, 0.5};
    for (int k = 0; k < 5; ++k) {
        tour_el.push_back(rest[k][0]);
        tour_el.push_back(rest[k][1]);
        tour_x.push_back(rest_x[k]);
    }
    // Two 5-cycles at one half joined by a perfect matching at one half: nothing merges.
    std::vector<int> frac_el;
    std::vector<double> frac_x;
    for (int i = 0; i < 5; ++i) {
        int pairs[3][2] = {{i, (i + 1) % 5}, {5 + i, 5 + (i + 1) % 5}, {i, 5 + i}};
        double vals[3] = {0.75, 0.75, 0.5};
        for (int k = 0; k < 3; ++k) {
            frac_el.push_back(pairs[k][0]);
            frac_el.push_back(pairs[k][1]);
            frac_x.push_back(vals[k]);
        }
    }
    int flag = -1;
    ASSERT_EQ(no_tighten(n, 32, tour_el.data(), tour_x.data(), 0.2, &flag), 0);
    EXPECT_EQ(flag, 1);
    ASSERT_EQ(no_tighten(10, 15, frac_el.data(), frac_x.data(), 0.2, &flag), 0);
    EXPECT_EQ(flag, 0);
}

TEST(CheckIntegral, TourDisconnectedAndFractional) {
    {  // a square: the tour itself
        PairsLp p({0, 10, 10, 0}, {0, 0, 10, 10});
        double val = -1;
        int yes = -1;
        std::vector<int> tour(4);
        CaptureStdout();
        ASSERT_EQ(KStsp_check_integral(p.root.lp, &val, tour.data(), &yes, 0), 0);
        EXPECT_EQ(GetCapturedStdout(), "Integral Solution of Value 40.00\n");
        EXPECT_EQ(yes, 1);
        EXPECT_EQ(val, 40.0);
        std::vector<int> sorted = tour;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3}));
    }
    {  // two far triangles: integral, not connected, so no tour
        PairsLp p({0, 10, 0, 1000, 1010, 1000}, {0, 0, 10, 0, 0, 10});
        double val = -1;
        int yes = -1;
        CaptureStdout();
        ASSERT_EQ(KStsp_check_integral(p.root.lp, &val, nullptr, &yes, 0), 0);
        EXPECT_EQ(GetCapturedStdout(), "integral solution not connected\n");
        EXPECT_EQ(yes, 0);
        EXPECT_EQ(val, 0.0);
        CaptureStdout();
        ASSERT_EQ(KStsp_check_integral(p.root.lp, &val, nullptr, &yes, 1), 0);
        EXPECT_EQ(GetCapturedStdout(), "");
    }
}

TEST(ExecuteBranch, EdgesAndTheirErrors) {
    PairsLp p({0, 10, 10, 0}, {0, 0, 10, 10});
    tsp_lp_record* lp = p.root.lp;
    KStsp_branchobj b;
    KStsp_init_branchobj(&b);
    b.ends[0] = 1;  // given in decreasing order
    b.ends[1] = 0;
    b.rhs = 0;
    CaptureStdout();
    ASSERT_EQ(KStsp_execute_branch(lp, &b, 0, &p.root.rs), 0);
    EXPECT_EQ(GetCapturedStdout(), "Branch Edge (1,0), to value 0\n");
    ASSERT_EQ(lp->branchdepth, 1);
    EXPECT_EQ(lp->branchhistory[0].depth, 1);
    EXPECT_EQ(lp->branchhistory[0].ends[0], 0);
    EXPECT_EQ(lp->branchhistory[0].ends[1], 1);
    EXPECT_EQ(lp->branchhistory[0].sense, 'X');
    EXPECT_EQ(lp->graph.edges[KStsp_lpgraph_edge_number(&lp->graph, 0, 1)].branch, -1);

    struct Bad {
        int a, b;
        const char* message;
    } bad[] = {{0, 1, "branching edge has already been branched\n"},
               {0, 4, "KStsp_execute_branch has invalid nodes\n"},
               {-1, 2, "KStsp_branchobj has no edge or clique\n"}};
    for (const Bad& c : bad) {
        KStsp_branchobj e;
        KStsp_init_branchobj(&e);
        e.ends[0] = c.a;
        e.ends[1] = c.b;
        CaptureStderr();
        EXPECT_EQ(KStsp_execute_branch(lp, &e, 1, &p.root.rs), 1);
        EXPECT_EQ(GetCapturedStderr(), c.message);
        EXPECT_EQ(lp->branchdepth, 1);
    }
    CaptureStderr();
    EXPECT_EQ(KStsp_execute_branch(lp, nullptr, 1, &p.root.rs), 1);
    EXPECT_EQ(GetCapturedStderr(), "KStsp_execute_branch called without a KStsp_branchobj\n");

    // Node 0 keeps one edge once (0,2) is also set to 0: the branched LP is infeasible.
    b.ends[0] = 0;
    b.ends[1] = 2;
    CaptureStdout();
    EXPECT_EQ(KStsp_execute_branch(lp, &b, 0, &p.root.rs), 2);
    std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("Problem is really infeasible (KStsp_execute_branch)"), std::string::npos) << out;
    // The infeasible child keeps its branch, so exact pricing can prove it has no tour.
    ASSERT_EQ(lp->branchdepth, 2);
    EXPECT_EQ(lp->branchhistory[1].ends[0], 0);
    EXPECT_EQ(lp->branchhistory[1].ends[1], 2);
    int yes = 0;
    CaptureStdout();
    EXPECT_EQ(KStsp_verify_infeasible_lp(lp, &yes, 1), 0);
    GetCapturedStdout();
    EXPECT_EQ(yes, 1);
}

// A clique branch enters the LP as a branch cut and the history keeps its own copy.
TEST(ExecuteBranch, CliqueBecomesABranchCut) {
    PairsLp p({0, 10, 0, 1000, 1010, 1000}, {0, 0, 10, 0, 0, 10});
    tsp_lp_record* lp = p.root.lp;
    double before = LpValue(lp);
    int rows = KSlp_row_count(lp->lp);
    KStsp_branchobj b;
    KStsp_init_branchobj(&b);
    b.clique = static_cast<lpclique*>(KSutil_alloc_bytes(sizeof(lpclique)));
    KStsp_clear_lpclique(b.clique);
    int nodes[] = {0, 1, 2};
    ASSERT_EQ(KStsp_array_to_lpclique(nodes, 3, b.clique), 0);
    b.rhs = 2;
    b.sense = 'G';
    CaptureStdout();
    ASSERT_EQ(KStsp_execute_branch(lp, &b, 0, &p.root.rs), 0);
    EXPECT_EQ(GetCapturedStdout(), "Branch Clique 0->2 to at least 2\n");
    EXPECT_EQ(KSlp_row_count(lp->lp), rows + 1);
    ASSERT_EQ(lp->cuts.cutcount, 1);
    EXPECT_TRUE(lp->cuts.cuts[0].branch);
    EXPECT_GT(LpValue(lp), before + 1000.0);
    ASSERT_EQ(lp->branchdepth, 1);
    ASSERT_NE(lp->branchhistory[0].clique, nullptr);
    EXPECT_NE(lp->branchhistory[0].clique, b.clique);
    EXPECT_EQ(lp->branchhistory[0].ends[0], -1);
    EXPECT_EQ(lp->branchhistory[0].sense, 'G');
    KStsp_free_branchobj(&b);
}

}  // namespace

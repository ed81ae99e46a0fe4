#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solver/base/cutpool/cut_coefficients.h"
#include "solver/base/lp/lpgraph.h"
#include "solver/lp/cut_rows.h"
#include "solver/lp/exact_price.h"
#include "solver/lp/proof_check.h"
#include "solver/search/cutting_loop.h"
#include "solver/search/pricing_steps.h"
#include "tests/solver/cwd_fixture.h"
#include "tests/solver/search/search_fixture.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// The checker on for one scope.
struct ProofOn {
    ProofOn(int n, const std::vector<int>& tour, datagroup* dat) { EXPECT_EQ(KStsp_proof_begin(n, tour.data(), dat), 0); }
    ~ProofOn() { KStsp_proof_end(); }
    ProofOn(const ProofOn&) = delete;
    ProofOn& operator=(const ProofOn&) = delete;
};

std::vector<int> Range(int lo, int hi) {
    std::vector<int> v;
    for (int i = lo; i <= hi; ++i) v.push_back(i);
    return v;
}

std::vector<int> Identity(int n) { return Range(0, n - 1); }

void ToClique(std::vector<int> nodes, lpclique* c) {
    KStsp_clear_lpclique(c);
    ASSERT_EQ(KStsp_array_to_lpclique(nodes.data(), static_cast<int>(nodes.size()), c), 0);
}

struct Domino {
    std::vector<int> a, b;
};

// A cut of the given node sets and dominos, released at the end of the scope.
struct TestCut {
    lpcut_in cut;
    TestCut(const std::vector<std::vector<int>>& sets, const std::vector<Domino>& dominos, char sense, int rhs) {
        KStsp_clear_lpcut_in(&cut);
        EXPECT_EQ(KStsp_create_lpcliques(&cut, static_cast<int>(sets.size())), 0);
        for (size_t i = 0; i < sets.size(); ++i) ToClique(sets[i], &cut.cliques[i]);
        if (!dominos.empty()) {
            cut.dominos = static_cast<lpdomino*>(KSutil_alloc_bytes(dominos.size() * sizeof(lpdomino)));
            cut.dominocount = static_cast<int>(dominos.size());
            for (size_t i = 0; i < dominos.size(); ++i) {
                KStsp_clear_lpdomino(&cut.dominos[i]);
                ToClique(dominos[i].a, &cut.dominos[i].sets[0]);
                ToClique(dominos[i].b, &cut.dominos[i].sets[1]);
            }
        }
        cut.sense = sense;
        cut.rhs = rhs;
    }
    ~TestCut() { KStsp_release_lpcut_in(&cut); }
    TestCut(const TestCut&) = delete;
    TestCut& operator=(const TestCut&) = delete;
};

// The left-hand side of the cut's LP row at x = the tour 0, 1, ..., n-1, built by the LP code on
// a graph of the tour's edges.
int RowAtTour(int n, const lpcut_in* cut) {
    std::vector<int> el;
    for (int i = 0; i < n; ++i) {
        el.push_back(i);
        el.push_back((i + 1) % n);
    }
    lpgraph g;
    KStsp_clear_lpgraph(&g);
    EXPECT_EQ(KStsp_build_lpgraph(&g, n, n, el.data(), nullptr), 0);
    EXPECT_EQ(KStsp_build_lpadj(&g, 0, n), 0);
    std::vector<double> x(n, 1.0);
    double slack = KStsp_cut_slack_at_x(&g, cut, x.data());
    KStsp_release_lpgraph(&g);
    return static_cast<int>(slack) + cut->rhs;
}

class ProofCheck : public InTempDir {};

// eil51 renumbered by its optimal tour: the tour is 0, 1, ..., 50 and has length 426. Each cut is
// judged as its LP row would be at the tour (the row's own builder is the twin).
TEST_F(ProofCheck, CutsAreJudgedOnTheTourAsTheirRowsAre) {
    TourInstance in("eil51");
    ProofOn on(in.n, Identity(in.n), &in.dat);
    EXPECT_EQ(KStsp_proof_length(), 426.0);
    const std::vector<int> handle = Range(0, 9);
    const std::vector<std::vector<int>> comb = {handle, {9, 10}, {0, 50}, {5, 30}};
    const std::vector<Domino> dominos = {{{8, 9}, {10, 11}}, {{0, 1}, {49, 50}}, {{4, 5}, {30, 31}}};
    struct Case {
        const char* what;
        std::vector<std::vector<int>> sets;
        std::vector<Domino> dominos;
        char sense;
        int rhs;
        bool violated;
    };
    const Case cases[] = {
        {"subtour", {handle}, {}, 'G', 2, false},
        {"subtour asking four", {handle}, {}, 'G', 4, true},
        {"set of two intervals", {{0, 1, 2, 3, 4, 20, 21, 22, 23, 24}}, {}, 'G', 4, false},
        {"set of two intervals asking six", {{0, 1, 2, 3, 4, 20, 21, 22, 23, 24}}, {}, 'G', 6, true},
        {"comb", comb, {}, 'G', 10, false},
        {"comb asking one more", comb, {}, 'G', 11, true},
        {"crossing at most two", {handle}, {}, 'L', 2, false},
        {"crossing at most one", {handle}, {}, 'L', 1, true},
        {"crossing exactly two", {handle}, {}, 'E', 2, false},
        {"crossing exactly four", {handle}, {}, 'E', 4, true},
        {"no row sense", {handle}, {}, 'X', 2, true},
        {"domino cut at the tour's value", {handle}, dominos, 'G', 0, false},
        {"domino cut asking one more", {handle}, dominos, 'G', 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestCut t(c.sets, c.dominos, c.sense, c.rhs);
        int row = RowAtTour(in.n, &t.cut);
        // The domino cases are stated relative to the row's value at the tour.
        if (!c.dominos.empty()) t.cut.rhs += row;
        if (c.sense == 'G' || c.sense == 'L' || c.sense == 'E') {
            bool row_violated = c.sense == 'G' ? row < t.cut.rhs : c.sense == 'L' ? row > t.cut.rhs : row != t.cut.rhs;
            EXPECT_EQ(row_violated, c.violated) << "row value " << row;
        }
        KStsp_proof_step("a step of the test");
        CaptureStderr();
        int r = KStsp_proof_cut(&t.cut, 0, "a separator of the test");
        std::string err = GetCapturedStderr();
        EXPECT_EQ(r, c.violated ? 1 : 0);
        EXPECT_EQ(KStsp_proof_failed(), c.violated ? 1 : 0);
        if (c.violated) {
            std::string msg = KStsp_proof_message();
            EXPECT_NE(msg.find("a separator of the test"), std::string::npos) << msg;
            EXPECT_NE(msg.find("a step of the test"), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.sense == 'X' ? "no row sense" : "violates a cut"), std::string::npos) << msg;
            EXPECT_NE(err.find(msg), std::string::npos) << err;
            // A fresh start forgets the failure.
            ASSERT_EQ(KStsp_proof_begin(in.n, Identity(in.n).data(), &in.dat), 0);
        }
    }
}

// Branch cuts hold only below their branch: they are judged only where the subproblem holds the
// tour; a violated cut at the gate of the LP is refused and leaves the cut list as it was.
TEST_F(ProofCheck, CutEnteringTheLpIsJudgedThere) {
    TourInstance in("eil51");
    RootLp root;
    ASSERT_EQ(root.Init(in, 4, 427.0), 0);
    ProofOn on(in.n, Identity(in.n), &in.dat);
    TestCut branch_cut({Range(0, 9)}, {}, 'G', 4);
    branch_cut.cut.branch = 1;
    EXPECT_EQ(KStsp_proof_cut(&branch_cut.cut, 0, "branching"), 0);

    rowlist rows;
    KStsp_clear_rowlist(&rows);
    TestCut good({Range(0, 9)}, {}, 'G', 2);
    TestCut bad({Range(0, 9)}, {}, 'G', 4);
    EXPECT_EQ(KStsp_add_cut(root.lp, &good.cut, &rows), 0);
    int cuts = root->cuts.cutcount;
    CaptureStderr();
    EXPECT_NE(KStsp_add_cut(root.lp, &bad.cut, &rows), 0);
    GetCapturedStderr();
    EXPECT_EQ(root->cuts.cutcount, cuts);
    EXPECT_NE(std::string(KStsp_proof_message()).find("a cut entering the LP"), std::string::npos)
        << KStsp_proof_message();
    KStsp_release_rowlist(&rows);
}

// The root of eil51 after the subtour loop, exact pricing and elimination with an upper bound of
// 427: the tour of 426 must keep every edge. A full edge set without a tour edge, an edge fixed
// to 1 outside the tour, or elimination from a lower bound above the truth, are each reported;
// once the upper bound is the tour's own length, losing the tour is no fault.
TEST_F(ProofCheck, EliminationAndFixingAreJudgedOnTheTour) {
    enum Fault { kNone, kDropTourEdge, kFixForeignEdge, kBoundTooHigh };
    struct Case {
        const char* what;
        Fault fault;
        double ub;
        const char* message;  // none when nothing is to be reported
    };
    const Case cases[] = {
        {"sound elimination", kNone, 427.0, nullptr},
        {"a tour edge missing", kDropTourEdge, 427.0, "has eliminated edge (0, 1)"},
        {"a foreign edge fixed", kFixForeignEdge, 427.0, "fixes edge (0, 2) to 1"},
        {"elimination from a lower bound above the truth", kBoundTooHigh, 427.0, "has eliminated edge"},
        {"the tour is no better than the upper bound", kDropTourEdge, 426.0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TourInstance in("eil51");
        RootLp root;
        ASSERT_EQ(root.Init(in, 4, c.ub), 0);
        ProofOn on(in.n, Identity(in.n), &in.dat);
        cutselect sel;
        KStsp_cutselect_defaults(&sel);
        SubtourSeparatorsOnly(&sel);
        CaptureStdout();
        CaptureStderr();
        KStsp_cutselect_set_tols(&sel, root.lp, 1, 1);
        ASSERT_EQ(KStsp_cutting_loop(root.lp, &sel, 0, 1, &root.rs), 0);
        bigguy bound;
        ASSERT_EQ(KStsp_exact_price(root.lp, &bound, 0, 0, 1), 0);
        root->exact_lowerbound = bound;
        if (c.fault == kBoundTooHigh) root->exact_lowerbound = KSbigguy_dtobigguy(425.9);
        int elim = KStsp_eliminate_variables(root.lp, 1, 1);
        if (c.fault == kDropTourEdge) {
            genadj* g = &root->fulladj[0];
            for (int k = 0; k < g->deg; ++k)
                if (g->list[k].end == 1) g->list[k] = g->list[--g->deg];
        }
        if (c.fault == kFixForeignEdge) {
            ASSERT_EQ(KSutil_reallocrus_count(&root->fixededges, 2 * (root->nfixededges + 1), sizeof(int)), 0);
            root->fixededges[2 * root->nfixededges] = 0;
            root->fixededges[2 * root->nfixededges + 1] = 2;
            root->nfixededges++;
        }
        int check = KStsp_proof_lp(root.lp, "the test");
        GetCapturedStderr();
        GetCapturedStdout();
        if (c.message == nullptr) {
            EXPECT_EQ(elim, 0);
            EXPECT_EQ(check, 0) << KStsp_proof_message();
            EXPECT_EQ(KStsp_proof_failed(), 0);
        } else {
            // Elimination itself reports what it removed wrongly and fails.
            if (c.fault == kBoundTooHigh) {
                EXPECT_NE(elim, 0);
            }
            EXPECT_EQ(check, 1);
            EXPECT_NE(std::string(KStsp_proof_message()).find(c.message), std::string::npos) << KStsp_proof_message();
        }
    }
}

// A subproblem's branch history decides whether it holds the tour; a branch whose children both
// miss the tour of their parent is reported. Node sets: {0..9} is crossed twice by the tour,
// {0..4, 20..24} four times.
TEST_F(ProofCheck, BranchesKeepTheTourInOneChild) {
    TourInstance in("eil51");
    ProofOn on(in.n, Identity(in.n), &in.dat);
    struct Side {
        int rhs;
        char sense;
    };
    struct Case {
        const char* what;
        std::vector<int> set;  // empty: the edge (3, 4) of the tour
        Side sides[2];
        bool holds[2];
    };
    const Case cases[] = {
        {"edge to 0 and to 1", {}, {{0, 'X'}, {1, 'X'}}, {false, true}},
        {"edge to 0 twice", {}, {{0, 'X'}, {0, 'X'}}, {false, false}},
        {"clique crossed twice", Range(0, 9), {{2, 'L'}, {4, 'G'}}, {true, false}},
        {"clique crossed four times", {0, 1, 2, 3, 4, 20, 21, 22, 23, 24}, {{2, 'L'}, {4, 'G'}}, {false, true}},
        {"clique sides leaving out four", {0, 1, 2, 3, 4, 20, 21, 22, 23, 24}, {{2, 'L'}, {6, 'G'}}, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lpclique set;
        KStsp_clear_lpclique(&set);
        if (!c.set.empty()) ToClique(c.set, &set);
        int holds[2] = {0, 0};
        KStsp_branchobj b;
        for (int side = 0; side < 2; ++side) {
            KStsp_init_branchobj(&b);
            b.depth = 1;
            b.rhs = c.sides[side].rhs;
            b.sense = c.sides[side].sense;
            if (c.set.empty()) {
                b.ends[0] = 3;
                b.ends[1] = 4;
            } else {
                b.clique = &set;
            }
            tsp_lp_record child;
            KStsp_clear_lp_record(&child);
            child.branchdepth = 1;
            child.branchhistory = &b;
            holds[side] = KStsp_proof_holds(&child);
            EXPECT_EQ(holds[side], c.holds[side] ? 1 : 0) << "side " << side;
        }
        CaptureStderr();
        int r = KStsp_proof_split(1, holds, &b, 7);
        GetCapturedStderr();
        bool dropped = !c.holds[0] && !c.holds[1];
        EXPECT_EQ(r, dropped ? 1 : 0);
        if (dropped) {
            EXPECT_NE(std::string(KStsp_proof_message()).find("of LP 7 drops the tour"), std::string::npos)
                << KStsp_proof_message();
            ASSERT_EQ(KStsp_proof_begin(in.n, Identity(in.n).data(), &in.dat), 0);
        }
        // A parent without the tour loses nothing.
        int none[2] = {0, 0};
        EXPECT_EQ(KStsp_proof_split(0, none, &b, 7), 0);
        KStsp_release_lpclique(&set);
    }
}

// The exact bound of a subproblem that holds the tour: at most its length, and never a proof of
// infeasibility; with the tour no better than the upper bound nothing is asked.
TEST_F(ProofCheck, ExactBoundOfASubproblemHoldingTheTour) {
    TourInstance in("eil51");
    RootLp root;
    ASSERT_EQ(root.Init(in, 4, 427.0), 0);
    struct Case {
        const char* what;
        double ub;
        double bound;
        int infeasible;
        const char* message;
    };
    const Case cases[] = {
        {"bound at the tour's length", 427.0, 426.0, 0, nullptr},
        {"bound above the tour's length", 427.0, 426.25, 0, "exceeds the length 426"},
        {"infeasibility proved", 427.0, 0.5, 1, "is proved infeasible"},
        {"infeasibility not proved", 427.0, 0.0, 1, nullptr},
        {"bound above a tour no better than the upper bound", 426.0, 426.25, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProofOn on(in.n, Identity(in.n), &in.dat);
        root->upperbound = c.ub;
        CaptureStderr();
        int r = KStsp_proof_exact_bound(root.lp, KSbigguy_dtobigguy(c.bound), c.infeasible, "the test");
        GetCapturedStderr();
        EXPECT_EQ(r, c.message != nullptr ? 1 : 0) << KStsp_proof_message();
        if (c.message != nullptr) {
            EXPECT_NE(std::string(KStsp_proof_message()).find(c.message), std::string::npos) << KStsp_proof_message();
        }
    }
}

// The checker refuses a tour that is no permutation and stays off.
TEST_F(ProofCheck, RefusesANonTour) {
    TourInstance in("eil51");
    std::vector<int> t = Identity(in.n);
    t[5] = 4;
    CaptureStderr();
    EXPECT_NE(KStsp_proof_begin(in.n, t.data(), &in.dat), 0);
    GetCapturedStderr();
    EXPECT_FALSE(KStsp_proof_on());
}

}  // namespace

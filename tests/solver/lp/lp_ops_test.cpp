// The LP operations: loading (against a naive dense twin), the 2-matching basis, the cut queue
// and its batches, aging, pricing and adding edges, recovery from infeasibility, broken cuts,
// re-sparsification.

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "solver/lp/lp_probfile.h"
#include "tests/solver/cwd_fixture.h"
#include "tests/solver/fail_alloc.h"
#include "tests/solver/lp/lp_ops_fixture.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

class LpOps : public InTempDir {};

// Each named instance is checked three ways against NaiveLp, the dense form rebuilt from the
// record's own lists: straight after Init, after cut rows enter through KStsp_add_cut, and after
// the solver problem is freed and loaded again from the record.
TEST_F(LpOps, LoadedLpEqualsANaiveDenseTwin) {
    for (const char* name : {"eil51", "att48"}) {
        SCOPED_TRACE(name);
        Instance in(name);
        Lp lp;
        ASSERT_EQ(lp.Init(in, 3), 0);
        // ExpectSameLp compares the dense matrix, bounds and objective built independently from
        // the record with what the solver actually holds, so any drift between the record and the
        // solver shows up here.
        ExpectSameLp(NaiveLp(lp.lp), SolverLp(lp.lp));
        EXPECT_EQ(KStsp_lp_check(lp.lp), 0);

        // Cut rows as they enter (sparsified, with mods), a comb among them.
        for (int round = 0; round < 3; ++round) lp.SubtourRound();
        // x(delta(V - {a, b})) >= 2 for tour neighbours a, b: sparsified to the edge ab alone.
        lpcut_in* outer = nullptr;
        // rest holds every node except the first two tour nodes; its subtour cut has the same
        // edges crossing as the set {tour[0], tour[1]}, which is what lets it sparsify to a row on
        // the single edge between them.
        std::vector<int> rest;
        for (int v = 0; v < in.n; ++v)
            if (v != in.tour[0] && v != in.tour[1]) rest.push_back(v);
        ASSERT_EQ(KStsp_array_to_subtour(&outer, rest.data(), static_cast<int>(rest.size()), in.n), 0);
        rowlist r;
        KStsp_clear_rowlist(&r);
        // The comb goes into the same rowlist ahead of the outer cut, so one
        // KStsp_add_multiple_rows call loads a mix of row kinds together.
        lpcut_in* comb = Comb(in.tour, in.n);
        ASSERT_EQ(KStsp_add_cut(lp.lp, comb, &r), 0);
        KStsp_release_lpcut_in(comb);
        KSutil_free_bytes(comb);
        ASSERT_EQ(KStsp_add_cut(lp.lp, outer, &r), 0);
        ASSERT_EQ(KStsp_add_multiple_rows(lp.lp, &r), 0);
        KStsp_release_rowlist(&r);
        KStsp_release_lpcut_in(outer);
        KSutil_free_bytes(outer);
        // Summing modcount over the cut list shows that at least one stored cut carries mods, so
        // NaiveLp and load_lp really have to apply them for the comparison on the next lines to
        // hold.
        ASSERT_GT(lp->cuts.cutcount, 0);
        int mods = 0;
        for (int i = 0; i < lp->cuts.cutcount; ++i) mods += lp->cuts.cuts[i].modcount;
        EXPECT_GT(mods, 0) << "no cut was sparsified: the mods go untested";
        ExpectSameLp(NaiveLp(lp.lp), SolverLp(lp.lp));

        // The same record loaded afresh.
        KSlp_free_problem(&lp->lp);
        // load_lp rebuilds the solver problem from the tsp_lp_record alone, so equality here shows
        // the record keeps enough, mods included, to recreate the same rows.
        ASSERT_EQ(load_lp(lp.lp, 1), 0);
        ExpectSameLp(NaiveLp(lp.lp), SolverLp(lp.lp));
        EXPECT_EQ(KStsp_lp_check(lp.lp), 0);
    }
}

// A row whose right-hand side with its modifications leaves the int range is refused, at
// either end, instead of wrapping.
TEST_F(LpOps, ModifiedRhsOutsideTheIntRangeIsRefused) {
    Instance in("eil51");
    Lp lp;
    ASSERT_EQ(lp.Init(in, 3), 0);
    lp.SubtourRound();
    ASSERT_GT(lp->cuts.cutcount, 0);
    // The first cut's mods are swapped for a single hand-made mod, so each case controls exactly
    // one adjustment to the rhs.
    lpcut* c = &lp->cuts.cuts[0];
    KSutil_free_if(c->mods);
    c->mods = static_cast<lpcut_mod*>(KSutil_alloc_bytes(sizeof(lpcut_mod)));
    c->modcount = 1;
    const struct {
        int rhs, mult;
        bool ok;
    } cases[] = {{INT_MAX, 1, false}, {INT_MIN, -1, false}, {INT_MAX - 2, 1, true}, {INT_MIN + 2, -1, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.rhs << " with " << k.mult);
        c->rhs = k.rhs;
        // KStsp_make_mod(0, k.mult) sets the sign of the push: +1 goes with the INT_MAX cases and
        // -1 with the INT_MIN cases, so both ends of the range are tested.
        c->mods[0] = KStsp_make_mod(0, k.mult);
        // The solver problem is freed before each load_lp so every case rebuilds from the record
        // alone; stdout is captured only to keep it quiet, while stderr must carry the refusal
        // text.
        KSlp_free_problem(&lp->lp);
        CaptureStderr();
        CaptureStdout();
        int rc = load_lp(lp.lp, 1);
        GetCapturedStdout();
        std::string err = GetCapturedStderr();
        EXPECT_EQ(rc == 0, k.ok) << err;
        if (!k.ok) {
            EXPECT_NE(err.find("outside the int range"), std::string::npos) << err;
        }
    }
}

TEST_F(LpOps, NodeLpFromItsFileAppliesTheBranchHistory) {
    Instance in("eil51");
    Lp root;
    ASSERT_EQ(root.Init(in, 3), 0);
    root.SubtourRound();
    // Branch: one edge to 0, one to 1, and a fixed edge.
    tsp_lp_record* r = root.lp;
    // id and probname are the key that KStsp_write_probfile_id writes under and that
    // KStsp_bb_init_lp below reads back with the arguments "inst" and 4.
    r->id = 4;
    KSutil_free_bytes(r->probname);
    r->probname = KSutil_strdup("inst");
    r->branchdepth = 2;
    // Depth k + 1 and rhs k give edge e0 depth 1 with rhs 0 and edge e1 depth 2 with rhs 1; the
    // expectations below read these as branch -1 and branch 2, the sign following the rhs.
    r->branchhistory = static_cast<KStsp_branchobj*>(KSutil_alloc_bytes(2 * sizeof(KStsp_branchobj)));
    const int e0 = 3, e1 = 7, ef = 11;
    for (int k = 0; k < 2; ++k) {
        KStsp_init_branchobj(&r->branchhistory[k]);
        int e = k == 0 ? e0 : e1;
        r->branchhistory[k].depth = k + 1;
        r->branchhistory[k].rhs = k;
        r->branchhistory[k].ends[0] = r->graph.edges[e].ends[0];
        r->branchhistory[k].ends[1] = r->graph.edges[e].ends[1];
    }
    // fixededges stores end pairs rather than edge numbers, two ints per fixed edge, so the node
    // LP has to map them back onto its own graph.
    r->nfixededges = 1;
    r->fixededges = static_cast<int*>(KSutil_alloc_bytes(2 * sizeof(int)));
    r->fixededges[0] = r->graph.edges[ef].ends[0];
    r->fixededges[1] = r->graph.edges[ef].ends[1];
    ASSERT_EQ(KStsp_write_probfile_id(r), 0);

    tsp_lp_record* node = nullptr;
    random_state rs;
    KSutil_rand_seed(3, &rs);
    CaptureStdout();
    // The node is built from its file with the root's perm and pool and an upper bound of 1e30;
    // stdout is captured only to keep the test quiet.
    int rc = KStsp_bb_init_lp(&node, "inst", 4, in.n, &in.dat, root.perm.data(), 1e30, root.pool, 1, &rs);
    GetCapturedStdout();
    ASSERT_EQ(rc, 0);
    // An edge branched to 0 must end with upper bound 0 in the solver and one branched to 1 with
    // lower bound 1; the fixed edge gets lower bound 1 as well.
    EXPECT_EQ(node->graph.edges[e0].branch, -1);
    EXPECT_EQ(node->graph.edges[e1].branch, 2);
    EXPECT_EQ(node->graph.edges[ef].fixed, 1);
    DenseLp got = SolverLp(node);
    EXPECT_EQ(got.up[e0], 0.0);
    EXPECT_EQ(got.lo[e1], 1.0);
    EXPECT_EQ(got.lo[ef], 1.0);
    ExpectSameLp(NaiveLp(node), got);
    // A node loaded from its file is expected to start with no exact dual, the edge and cut
    // lifetimes checked here, and a cut tree over all n nodes.
    EXPECT_EQ(node->exact_dual, nullptr);
    EXPECT_EQ(node->edge_life, 1000000);
    EXPECT_EQ(node->cut_life, 10);
    EXPECT_EQ(node->tree.nodecount, in.n);
    EXPECT_EQ(KStsp_lp_check(node), 0);
    KStsp_release_lp(&node);
}

// Loads the root LP of the instance's sparse edges, with or without the matching's basis, and
// solves it under an iteration limit.
int SolveRootWithin(Instance& in, bool with_basis, int limit) {
    // SparseEdges yields a flat list of end pairs, so len gets one length per pair, read off from
    // entries e and e + 1.
    std::vector<int> el = SparseEdges(in, 3), len;
    for (size_t e = 0; e < el.size(); e += 2) len.push_back(in.Len(el[e], el[e + 1]));
    tsp_lp_record* lp = static_cast<tsp_lp_record*>(KSutil_alloc_bytes(sizeof(tsp_lp_record)));
    KStsp_clear_lp_record(lp);
    random_state rs;
    KSutil_rand_seed(1, &rs);
    CaptureStdout();
    // first_lp is expected to leave a warmstart behind; a cold start is made by releasing it
    // before load_lp.
    EXPECT_EQ(first_lp(lp, in.n, "root", static_cast<int>(len.size()), el.data(), len.data(), 1, &rs), 0);
    EXPECT_NE(lp->warmstart, nullptr);
    if (!with_basis) KSlp_release_warmstart(&lp->warmstart);
    EXPECT_EQ(KSlp_init(&lp->lp), 0);
    EXPECT_EQ(load_lp(lp, 1), 0);
    std::string out = GetCapturedStdout();
    // load_lp is expected to print the stumbling message exactly when the warmstart is missing,
    // which confirms the cold run really ran without a basis.
    EXPECT_EQ(out.find("No warmstart, stumbling on anyway") != std::string::npos, !with_basis);
    // The iteration limit is set on the loaded QSopt problem, so KSlp_opt's return shows whether
    // the simplex reached an optimum within limit iterations.
    EXPECT_EQ(QSset_param(lp->lp->problem, QS_PARAM_SIMPLEX_MAX_ITERATIONS, limit), 0);
    CaptureStdout();
    int rc = KSlp_opt(lp->lp, 1);
    GetCapturedStdout();
    KStsp_release_lp(&lp);
    return rc;
}

TEST_F(LpOps, MatchingBasisSolvesWithinALimitThatAColdStartDoesNot) {
    for (const char* name : {"eil51", "att48"}) {
        SCOPED_TRACE(name);
        Instance in(name);
        // limit climbs from 0 until the solve started from the matching's basis succeeds; the cold
        // start must then fail at that same limit but succeed given 100000 iterations, so its
        // failure is down to the limit.
        int limit = 0;
        while (limit < 200 && SolveRootWithin(in, true, limit) != 0) ++limit;
        ASSERT_LT(limit, 200);
        EXPECT_NE(SolveRootWithin(in, false, limit), 0) << "limit " << limit;
        EXPECT_EQ(SolveRootWithin(in, false, 100000), 0);
    }
}

TEST_F(LpOps, QueuedCutsEnterInBatchesWithOneSolvePerBatch) {
    // 600 triangles: each cut merges its triangle with its partner and leaves every other
    // triangle's cut violated.
    Triangles tr(600);
    Lp lp;
    // Init with no data group and the triangles' edge list; the starting value of 1800 is 600
    // triangles of three unit edges each.
    ASSERT_EQ(lp.Init(tr.n, nullptr, tr.el, tr.len), 0);
    EXPECT_DOUBLE_EQ(lp.Value(), 1800.0);
    lpcut_in* head = nullptr;
    // Prepending from 599 down to 0 leaves the queue list in triangle order 0, 1, ..., 599.
    for (int t = 599; t >= 0; --t) {
        lpcut_in* c = TriangleCut(t, tr.n);
        c->next = head;
        head = c;
    }
    KStsp_queue_cuts(lp.lp, &head);
    int added = 0;
    CaptureStdout();
    // 600 queued cuts enter in three batches, so the stats must show three optimizations for added
    // cuts and three aging passes, one of each per batch.
    ASSERT_EQ(process_cuts(lp.lp, &added, 0, 1, &lp.rs), 0);
    GetCapturedStdout();
    EXPECT_EQ(added, 600);
    EXPECT_EQ(lp->stats.addcuts_opt.count, 3);
    EXPECT_EQ(lp->stats.agecuts.count, 3);
    // The cut queue is a ring around a sentinel, so its next pointing back at the sentinel means
    // every queued cut was used up.
    EXPECT_EQ(lp->cutqueue.next, &lp->cutqueue);
    // Every pair merged: 300 hexagons of four unit edges and two of length 10.
    EXPECT_NEAR(lp.Value(), 300 * 24.0, 1e-6);
    EXPECT_EQ(KStsp_lp_check(lp.lp), 0);
    ExpectSameLp(NaiveLp(lp.lp), SolverLp(lp.lp));
}

TEST_F(LpOps, CutsWithinTheSlackToleranceAreNotAdded) {
    Triangles tr(2);
    Lp lp;
    ASSERT_EQ(lp.Init(tr.n, nullptr, tr.el, tr.len), 0);
    // Only edges (0, 1) and (0, 2) meet node 0 in the triangle graph, so the value of
    // x(delta({0})) is x01 + x02.
    const int e01 = KStsp_lpgraph_edge_number(&lp->graph, 0, 1), e02 = KStsp_lpgraph_edge_number(&lp->graph, 0, 2);
    // The cut x(delta({0})) >= rhs at x given on the edges (0, 1) and (0, 2).
    struct Case {
        double x01, x02;
        int rhs, want;
    };
    // The rule is that a cut enters only when x01 + x02 - rhs is below -0.002; for example 1.0 +
    // 0.998 - 2 evaluates in double just under -0.002 and is added, while 0.9980000000000001 lands
    // just above and is not.
    const Case cases[] = {
        {-0.002, 0.0, 0, 0},               // slack exactly -0.002
        {-0.0021, 0.0, 0, 1},              // slack -0.0021
        {1.0, 0.9980000000000001, 2, 0},   // the nearest slack above -0.002 at rhs 2
        {1.0, 0.998, 2, 1},                // the nearest below
        {1.0, 0.9979, 2, 1},
        {1.0, 1.0, 2, 0},
        {0.5, 0.5, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x01) + " " + std::to_string(c.x02));
        // x covers every LP edge and stays zero off node 0, so only the two chosen values enter
        // the slack.
        std::vector<double> x(lp->graph.ecount, 0.0);
        x[e01] = c.x01;
        x[e02] = c.x02;
        lpcut_in* cut = nullptr;
        // The segment from 0 to 0 is the set {0}; rhs is then overwritten per case to shift the
        // slack.
        ASSERT_EQ(KStsp_segment_to_subtour(&cut, 0, 0, tr.n), 0);
        cut->rhs = c.rhs;
        rowlist r;
        KStsp_clear_rowlist(&r);
        int before = lp->cuts.cutcount;
        CaptureStdout();  // the cut sparsifies to an empty row
        // add_queued_cut returns the number of rows it put in the rowlist, and the cut list must
        // grow by the same count.
        EXPECT_EQ(add_queued_cut(cut, 0, lp.lp, x.data(), &r), c.want);
        GetCapturedStdout();
        EXPECT_EQ(r.nrows, c.want);
        EXPECT_EQ(lp->cuts.cutcount, before + c.want);
        ASSERT_EQ(KStsp_add_multiple_rows(lp.lp, &r), 0);
        KStsp_release_rowlist(&r);
        KStsp_release_lpcut_in(cut);
        KSutil_free_bytes(cut);
        EXPECT_EQ(KStsp_lp_check(lp.lp), 0);
    }
}

// Four cuts go in together: a and b are tight at the optimum, c is loose and new, and d is a copy
// of c marked as a branching cut; one aging pass must remove only c.
TEST_F(LpOps, AgingDropsLooseNewCutsPoolsTightOnesAndSparesBranchCuts) {
    Triangles tr(4);
    Lp lp;
    ASSERT_EQ(lp.Init(tr.n, nullptr, tr.el, tr.len), 0);
    // a: T0 >= 2 (tight, one set); b: T2 + T3 >= 4 (tight, two sets); c: T1 >= 0 (loose, new);
    // d: the same as c made by branching.
    lpcut_in* a = TriangleCut(0, tr.n);
    lpcut_in* b = TriangleCut(2, tr.n);
    {
        lpcut_in* t3 = TriangleCut(3, tr.n);
        lpclique* two = static_cast<lpclique*>(KSutil_alloc_bytes(2 * sizeof(lpclique)));
        ASSERT_EQ(KStsp_copy_lpclique(&b->cliques[0], &two[0]), 0);
        ASSERT_EQ(KStsp_copy_lpclique(&t3->cliques[0], &two[1]), 0);
        KStsp_release_lpcut_in(b);
        b->cliques = two;
        b->cliquecount = 2;
        b->rhs = 4;
        ASSERT_EQ(KStsp_construct_skeleton(b, tr.n), 0);
        KStsp_release_lpcut_in(t3);
        KSutil_free_bytes(t3);
    }
    // A third argument of 0 gives triangle 1 a cut with rhs 0, which is never tight when every
    // edge value is nonnegative.
    lpcut_in* c = TriangleCut(1, tr.n, 0);
    lpcut_in* d = TriangleCut(1, tr.n, 0);
    d->branch = 1;
    rowlist r;
    KStsp_clear_rowlist(&r);
    for (lpcut_in* q : {a, b, c, d}) {
        ASSERT_EQ(KStsp_add_cut(lp.lp, q, &r), 0);
        KStsp_release_lpcut_in(q);
        KSutil_free_bytes(q);
    }
    ASSERT_EQ(KStsp_add_multiple_rows(lp.lp, &r), 0);
    KStsp_release_rowlist(&r);
    CaptureStdout();
    ASSERT_EQ(KSlp_opt(lp->lp, 1), 0);
    GetCapturedStdout();
    // 48 is two hexagons at 24 each, with T0 merged with its partner by a and T2 merged with T3 by
    // b.
    EXPECT_NEAR(lp.Value(), 48.0, 1e-9);

    int removed = -1;
    ASSERT_EQ(age_cuts(lp.lp, &removed), 0);
    EXPECT_EQ(removed, 1);
    ASSERT_EQ(lp->cuts.cutcount, 3);
    // After c is gone the survivors keep their order: a and b with age 0, and d with age -1, the
    // mark a branch cut keeps.
    const int rhs[] = {2, 4, 0}, ages[] = {0, 0, -1}, sets[] = {1, 2, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lp->cuts.cuts[i].rhs, rhs[i]) << i;
        EXPECT_EQ(lp->cuts.cuts[i].age, ages[i]) << i;
        EXPECT_EQ(lp->cuts.cuts[i].cliquecount, sets[i]) << i;
    }
    EXPECT_EQ(lp->cuts.cuts[2].branch, 1);
    // The pool keeps only cuts with two or more sets, so b goes in and single-set a does not.
    EXPECT_EQ(lp.pool->cutcount, 1);  // b only: a pool keeps cuts of two or more sets
    EXPECT_EQ(KStsp_lp_check(lp.lp), 0);
    ExpectSameLp(NaiveLp(lp.lp), SolverLp(lp.lp));

    // Tight cuts stay; the branch cut is never aged however long it idles.
    auto resolve = [&] {
        CaptureStdout();
        ASSERT_EQ(KSlp_opt(lp->lp, 1), 0);
        GetCapturedStdout();
    };
    resolve();
    // Twelve more passes run past the default cut_life, yet the tight cuts stay and the branch cut
    // keeps age -1.
    for (int pass = 0; pass < 12; ++pass) ASSERT_EQ(age_cuts(lp.lp, &removed), 0);
    EXPECT_EQ(lp->cuts.cutcount, 3);
    EXPECT_EQ(lp->cuts.cuts[2].age, -1);
    // An idle cut that survived its first judgement ages out at cut_life.
    lpcut_in* e = TriangleCut(1, tr.n, 0);
    KStsp_clear_rowlist(&r);
    ASSERT_EQ(KStsp_add_cut(lp.lp, e, &r), 0);
    ASSERT_EQ(KStsp_add_multiple_rows(lp.lp, &r), 0);
    KStsp_release_rowlist(&r);
    KStsp_release_lpcut_in(e);
    KSutil_free_bytes(e);
    CaptureStdout();
    ASSERT_EQ(KSlp_opt(lp->lp, 1), 0);
    GetCapturedStdout();
    // The new cut e lands at index 3; setting its age to 0 makes it look like a cut that survived
    // its first judgement, so it now ages normally.
    lp->cuts.cuts[3].age = 0;
    // With cut_life 3 the idle cut lasts through passes 1 and 2 and is removed on pass 3, leaving
    // three cuts.
    lp->cut_life = 3;
    for (int pass = 1; pass <= 3; ++pass) {
        ASSERT_EQ(age_cuts(lp.lp, &removed), 0);
        EXPECT_EQ(removed, pass == 3 ? 1 : 0) << pass;
        EXPECT_EQ(lp->cuts.cutcount, pass == 3 ? 3 : 4) << pass;
    }
    resolve();
    EXPECT_EQ(KStsp_lp_check(lp.lp), 0);
    ExpectSameLp(NaiveLp(lp.lp), SolverLp(lp.lp));
}

TEST_F(LpOps, AgingOutOfMemoryNamesItsStepAndLeavesTheLp) {
    // Allocation k fails, k = 0, 1, ... until a pass succeeds: the duals (or x) and the
    // deletion flags each have their own text, and running out of either deletes nothing.
    Triangles tr(4);
    // One loose cut is added and solved so that age_cuts has a row it would remove when it runs
    // with enough memory.
    Lp lp;
    ASSERT_EQ(lp.Init(tr.n, nullptr, tr.el, tr.len), 0);
    lpcut_in* loose = TriangleCut(1, tr.n, 0);
    rowlist r;
    KStsp_clear_rowlist(&r);
    ASSERT_EQ(KStsp_add_cut(lp.lp, loose, &r), 0);
    ASSERT_EQ(KStsp_add_multiple_rows(lp.lp, &r), 0);
    KStsp_release_rowlist(&r);
    KStsp_release_lpcut_in(loose);
    KSutil_free_bytes(loose);
    CaptureStdout();
    ASSERT_EQ(KSlp_opt(lp->lp, 1), 0);
    GetCapturedStdout();
    // Each step bundles the aging call, a counter of what it deletes, and the exact out-of-memory
    // lines its stderr must produce across all k.
    struct Step {
        std::string name;
        std::function<int(int*)> age;
        std::function<int()> count;
        std::vector<std::string> said;
    };
    const Step steps[] = {
        {"age_cuts", [&](int* removed) { return age_cuts(lp.lp, removed); }, [&] { return lp->cuts.cutcount; },
         {"Out of memory in age_cuts", "out of memory in age_cuts"}},
        {"age_edges", [&](int* removed) { return age_edges(lp.lp, removed); }, [&] { return lp->graph.ecount; },
         {"Out of memory in age_edges", "out of memory in age_edges"}},
    };
    for (const Step& step : steps) {
        std::vector<std::string> said;
        // FailAllocAfter(k) makes allocation k of the call fail, so raising k walks the failure
        // through each allocation until a pass completes; the limit of 100 stops the loop if no
        // pass ever does.
        for (int k = 0;; ++k) {
            ASSERT_LT(k, 100) << step.name;
            const int before = step.count();
            int removed = -1;
            int rc = 0;
            CaptureStderr();
            {
                FailAllocAfter fail(k);
                rc = step.age(&removed);
            }
            const std::string err = GetCapturedStderr();
            // A successful pass ends the walk; every failing pass before it must leave the counted
            // cuts or edges unchanged.
            if (rc == 0) break;
            std::size_t at = 0;
            // stderr is split into lines, and only lines naming this step's memory failure are
            // gathered and compared.
            for (std::size_t end; (end = err.find('\n', at)) != std::string::npos; at = end + 1) {
                const std::string line = err.substr(at, end - at);
                if (line.find("memory in " + step.name) == std::string::npos) continue;
                said.push_back(line);
                EXPECT_EQ(step.count(), before) << line;
            }
        }
        // Across all failing k the gathered lines must be these two texts, each once and in this
        // order, one per allocation step.
        EXPECT_EQ(said, step.said) << step.name;
    }
}

// The reduced cost of (u, v) against the LP's duals, from the cut list's node sets directly.
double NaiveRc(tsp_lp_record* lp, const std::vector<double>& pi, int u, int v, int len) {
    // pi holds the n node duals first and then one dual per cut, in cut list order.
    const int n = lp->graph.ncount;
    double rc = len - pi[u] - pi[v];
    // NaiveCoef recomputes the cut's coefficient on (u, v) from its node sets, so this sum does
    // not go through the solver's sparse rows.
    for (int i = 0; i < lp->cuts.cutcount; ++i) rc -= pi[n + i] * NaiveCoef(lp, i, u, v);
    return rc;
}

TEST_F(LpOps, NoEdgeOutsideTheLpPricesOutAfterAddingBadEdges) {
    for (const char* name : {"eil51", "att48"}) {
        SCOPED_TRACE(name);
        Instance in(name);
        Lp lp;
        ASSERT_EQ(lp.Init(in, 1), 0);
        for (int round = 0; round < 4; ++round) lp.SubtourRound();
        edgegenerator eg;
        CaptureStdout();
        // The edge generator runs over the full data group with no edge list of its own; stdout
        // stays captured through KStsp_addbad_variables.
        ASSERT_EQ(KStsp_init_edgegenerator(&eg, in.n, &in.dat, nullptr, -1, 1, &lp.rs), 0);
        double penalty = 0;
        int nadded = -1;
        // The limits -1e-5 and 0.1 given here are the same ones the pricing check below uses
        // against the final duals.
        int rc = KStsp_addbad_variables(lp.lp, &eg, &penalty, &nadded, -1e-5, 0.1, 0, nullptr, 1, &lp.rs);
        GetCapturedStdout();
        KStsp_free_edgegenerator(&eg);
        ASSERT_EQ(rc, 0);
        EXPECT_GT(nadded, 0);
        EXPECT_EQ(KStsp_lp_check(lp.lp), 0);
        // After adding edges, the stored result must hold the current LP's value and edge count.
        EXPECT_DOUBLE_EQ(lp->result.lb, lp.Value());
        EXPECT_EQ(lp->result.ecount, lp->graph.ecount);

        const int n = in.n;
        // KSlp_pi returns one dual for each degree row and then one for each cut row.
        std::vector<double> pi(n + lp->cuts.cutcount);
        ASSERT_EQ(KSlp_pi(lp->lp, pi.data()), 0);
        double negative = 0;
        int below = 0;
        for (int u = 0; u < n; ++u)
            for (int v = u + 1; v < n; ++v) {
                // Only edges still outside the LP are priced; LP edges have their own reduced
                // costs from the solver.
                if (KStsp_lpgraph_edge_number(&lp->graph, u, v) != -1) continue;
                double r = NaiveRc(lp.lp, pi, u, v, in.Len(u, v));
                if (r < 0) negative += r;
                if (r < -1e-5) below++;
            }
        // Either no outside edge prices below -1e-5, or all the negative reduced costs together
        // sum to no less than -0.1.
        EXPECT_TRUE(below == 0 || negative >= -0.1) << below << " edges, " << negative;
        ExpectSameLp(NaiveLp(lp.lp), SolverLp(lp.lp));
    }
}

TEST_F(LpOps, PricedListMatchesTheNaiveReducedCosts) {
    Instance in("eil51");
    Lp lp;
    ASSERT_EQ(lp.Init(in, 2), 0);
    for (int round = 0; round < 3; ++round) lp.SubtourRound();
    // A comb and a row with mods, then the duals of a solve with them.
    lpcut_in* comb = Comb(in.tour, in.n);
    lpcut_in* outer = nullptr;
    std::vector<int> rest;
    for (int v = 0; v < in.n; ++v)
        if (v != in.tour[0] && v != in.tour[1]) rest.push_back(v);
    ASSERT_EQ(KStsp_array_to_subtour(&outer, rest.data(), static_cast<int>(rest.size()), in.n), 0);
    rowlist r;
    KStsp_clear_rowlist(&r);
    for (lpcut_in* c : {comb, outer}) {
        ASSERT_EQ(KStsp_add_cut(lp.lp, c, &r), 0);
        KStsp_release_lpcut_in(c);
        KSutil_free_bytes(c);
    }
    ASSERT_EQ(KStsp_add_multiple_rows(lp.lp, &r), 0);
    KStsp_release_rowlist(&r);
    CaptureStdout();
    ASSERT_EQ(KSlp_opt(lp->lp, 1), 0);
    GetCapturedStdout();
    const int n = in.n, k = lp->cuts.cutcount;
    // pricing_duals splits the duals into node duals, an extra per-node array est, per-cut duals,
    // per-clique duals and per-domino duals; dpi gets one slot more than dominoend.
    std::vector<double> npi(n), est(n), cpi(k), qpi(lp->cuts.cliqueend), dpi(lp->cuts.dominoend + 1);
    ASSERT_EQ(pricing_duals(lp.lp, npi.data(), est.data(), cpi.data(), qpi.data(), dpi.data()), 0);
    std::vector<priced_edge> list;
    for (int u = 0; u < n; ++u)
        for (int v = u + 1; v < n; ++v) list.push_back({u, v, in.Len(u, v), 0.0});
    // In phase 1 the edge length is replaced by 0, so the naive check passes len 0 to NaiveRc for
    // that phase.
    for (int phase1 : {0, 1}) {
        ASSERT_EQ(price_list(lp.lp, static_cast<int>(list.size()), list.data(), npi.data(), cpi.data(), qpi.data(),
                             dpi.data(), phase1),
                  0);
        std::vector<double> pi(n + k);
        ASSERT_EQ(KSlp_pi(lp->lp, pi.data()), 0);
        // Every pair of nodes is priced, inside the LP or not, and each must match the naive
        // reduced cost from KSlp_pi's duals within 1e-6.
        for (const priced_edge& p : list)
            ASSERT_NEAR(p.rc, NaiveRc(lp.lp, pi, p.end0, p.end1, phase1 ? 0 : p.len), 1e-6) << p.end0 << " " << p.end1;
    }
    // On LP edges the reduced costs are the solver's.
    std::vector<double> rcs(lp->graph.ecount);
    // For LP edges priced one at a time, price_list must agree with the solver's own reduced
    // costs.
    ASSERT_EQ(KSlp_reduced_costs(lp->lp, rcs.data()), 0);
    for (int e = 0; e < lp->graph.ecount; ++e) {
        priced_edge p{lp->graph.edges[e].ends[0], lp->graph.edges[e].ends[1], lp->graph.edges[e].len, 0.0};
        ASSERT_EQ(price_list(lp.lp, 1, &p, npi.data(), cpi.data(), qpi.data(), dpi.data(), 0), 0);
        EXPECT_NEAR(p.rc, rcs[e], 1e-6) << e;
    }
}

// Value of the bound that multipliers y on the rows give: each row contributes its lower bound
// when y[i] >= 0 and its upper bound otherwise, and each column takes off the largest a * x_j
// allowed by its bounds. A positive result means no x within the column bounds can satisfy every
// row, which proves the LP infeasible.
double ProofValue(tsp_lp_record* lp, const std::vector<double>& y) {
    DenseLp d = SolverLp(lp);
    double v = 0;
    for (size_t i = 0; i < d.a.size(); ++i) v += y[i] * (y[i] >= 0 ? d.rlo[i] : d.rup[i]);
    for (size_t j = 0; j < d.obj.size(); ++j) {
        double a = 0;
        for (size_t i = 0; i < d.a.size(); ++i) a += y[i] * d.a[i][j];
        v -= a > 0 ? a * d.up[j] : a * d.lo[j];
    }
    return v;
}

TEST_F(LpOps, InfeasibleLpsAreRepairedWhenEdgesCanRepairThem) {
    Instance in("eil51");
    const int n = in.n;
    std::vector<int> el, len;
    // The starting LP is the tour's ring alone, so every node has degree two and any bound change
    // at the hub takes away or forces its edges.
    for (int i = 0; i < n; ++i) {
        int a = in.tour[i], b = in.tour[(i + 1) % n];
        el.push_back(std::min(a, b));
        el.push_back(std::max(a, b));
        len.push_back(in.Len(a, b));
    }
    // With the chord hub-tour[2], the hub has three LP edges: tour[1], tour[2] and tour[n - 1].
    const int hub = in.tour[0];
    // A chord at the hub, so that three LP edges can be fixed there.
    el.push_back(std::min(hub, in.tour[2]));
    el.push_back(std::max(hub, in.tour[2]));
    len.push_back(in.Len(hub, in.tour[2]));
    struct Case {
        const char* name;
        bool repairable;
        bool full_only;  // the record knows its full edge set, not the data group
    };
    for (const Case& c : {Case{"a ring edge branched to 0", true, false}, Case{"the same from the full edge set", true, true},
                          Case{"three edges fixed at one node", false, false}}) {
        SCOPED_TRACE(c.name);
        Lp lp;
        ASSERT_EQ(lp.Init(n, &in.dat, el, len), 0);
        // In the full-edge case every pair goes into fulladj and dat is cleared, so repair can
        // only draw edges from the full edge set.
        if (c.full_only) {
            std::vector<int> all, alllen;
            for (int u = 0; u < n; ++u)
                for (int v = u + 1; v < n; ++v) {
                    all.push_back(u);
                    all.push_back(v);
                    alllen.push_back(in.Len(u, v));
                }
            lp->fullcount = static_cast<int>(alllen.size());
            ASSERT_EQ(KStsp_edgelist_to_genadj(n, lp->fullcount, all.data(), alllen.data(), &lp->fulladj,
                                               &lp->fulladjspace),
                      0);
            lp->full_edges_valid = 1;
            lp->dat = nullptr;
        }
        // Branching hub-tour[1] and the chord to 0 leaves the hub only one usable edge, which
        // breaks its degree-2 row; more edges at the hub can restore it.
        if (c.repairable) {
            int e = KStsp_lpgraph_edge_number(&lp->graph, hub, in.tour[1]);
            lp->graph.edges[e].branch = -1;
            ASSERT_EQ(KSlp_setbnd(lp->lp, e, 'U', 0.0), 0);
            e = KStsp_lpgraph_edge_number(&lp->graph, hub, in.tour[2]);
            lp->graph.edges[e].branch = -2;
            ASSERT_EQ(KSlp_setbnd(lp->lp, e, 'U', 0.0), 0);
        } else {
            // Fixing all three hub edges at 1 forces a degree of at least 3 against the row's 2,
            // and no added edge can lower that.
            for (int w : {in.tour[1], in.tour[2], in.tour[n - 1]}) {
                int e = KStsp_lpgraph_edge_number(&lp->graph, hub, w);
                lp->graph.edges[e].fixed = 1;
                ASSERT_EQ(KSlp_setbnd(lp->lp, e, 'L', 1.0), 0);
            }
        }
        CaptureStdout();
        // Both setups must make the first solve return 2 before recovery is tried.
        ASSERT_EQ(KSlp_opt(lp->lp, 1), 2);
        int rc = KStsp_infeas_recover(lp.lp, 1, &lp.rs);
        std::string out = GetCapturedStdout();
        EXPECT_NE(out.find("infeas_recover ...\n"), std::string::npos);
        EXPECT_EQ(KStsp_lp_check(lp.lp), 0);
        ExpectSameLp(NaiveLp(lp.lp), SolverLp(lp.lp));
        // A repair must add edges beyond the ring and the chord, n + 1 in all, and the repaired LP
        // must then solve.
        if (c.repairable) {
            EXPECT_EQ(rc, 0);
            EXPECT_NE(out.find("Recovered a feasible LP\n"), std::string::npos);
            EXPECT_GT(lp->graph.ecount, n + 1);
            CaptureStdout();
            EXPECT_EQ(KSlp_opt(lp->lp, 1), 0);
            GetCapturedStdout();
        } else {
            EXPECT_EQ(rc, 2);
            EXPECT_NE(out.find("Could not recover a feasible LP\n"), std::string::npos);
            // In the unrepairable case the node duals returned by KStsp_get_lp_result serve as
            // proof multipliers, and ProofValue must come out positive.
            double* npi = nullptr;
            ASSERT_EQ(KStsp_get_lp_result(lp.lp, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &npi, nullptr),
                      0);
            std::vector<double> y(npi, npi + n);
            KSutil_free_bytes(npi);
            EXPECT_GT(ProofValue(lp.lp, y), 1e-6);
        }
    }
}

// A domino cut without a handle: its coefficients cannot be built.
lpcut_in* BrokenDomino(int n) {
    // The domino's two halves are filled, but no handle clique is set up, so
    // KStsp_lpcut_in_coefficients has nothing to build from; n is unused.
    lpcut_in* c = static_cast<lpcut_in*>(KSutil_alloc_bytes(sizeof(lpcut_in)));
    KStsp_clear_lpcut_in(c);
    c->dominocount = 1;
    c->dominos = static_cast<lpdomino*>(KSutil_alloc_bytes(sizeof(lpdomino)));
    KStsp_clear_lpdomino(c->dominos);
    std::vector<int> h0 = {1, 2}, h1 = {3};
    EXPECT_EQ(KStsp_array_to_lpclique(h0.data(), 2, &c->dominos[0].sets[0]), 0);
    EXPECT_EQ(KStsp_array_to_lpclique(h1.data(), 1, &c->dominos[0].sets[1]), 0);
    c->rhs = 3;
    c->sense = 'G';
    (void)n;
    return c;
}

TEST_F(LpOps, BrokenCutsAddNoRow) {
    Triangles tr(4);
    Lp lp;
    ASSERT_EQ(lp.Init(tr.n, nullptr, tr.el, tr.len), 0);
    const int rows = KSlp_row_count(lp->lp);
    lpcut_in* bad = BrokenDomino(tr.n);
    rowlist r;
    KStsp_clear_rowlist(&r);
    CaptureStderr();
    // KStsp_add_cut returns 1 and adds no row and no cut, and the domino hash table must still
    // pass its check afterwards.
    EXPECT_EQ(KStsp_add_cut(lp.lp, bad, &r), 1);
    std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("Yipes! Domino without a handle\nKStsp_lpcut_in_coefficients failed\n"), std::string::npos)
        << err;
    EXPECT_EQ(r.nrows, 0);
    EXPECT_EQ(lp->cuts.cutcount, 0);
    EXPECT_EQ(KStsp_dominohash_check(&lp->cuts), 0);
    KStsp_release_rowlist(&r);

    // Queued, it is priced as never violated and left out.
    KStsp_queue_cuts(lp.lp, &bad);
    // Queued, the broken cut is still reported on stderr, yet process_cuts returns 0, adds
    // nothing, and leaves the row count as it was.
    int added = -1;
    CaptureStderr();
    EXPECT_EQ(process_cuts(lp.lp, &added, 0, 1, &lp.rs), 0);
    err = GetCapturedStderr();
    EXPECT_NE(err.find("KStsp_lpcut_in_coefficients failed"), std::string::npos) << err;
    EXPECT_EQ(added, 0);
    EXPECT_EQ(KSlp_row_count(lp->lp), rows);
    EXPECT_EQ(KStsp_lp_check(lp.lp), 0);
}

TEST_F(LpOps, EmptyRowsKeepRowNumbersInStep) {
    Triangles tr(2);
    Lp lp;
    ASSERT_EQ(lp.Init(tr.n, nullptr, tr.el, tr.len), 0);
    lpcut_in* all = nullptr;
    // The segment from 0 to n - 1 holds every node, so no edge crosses it and its row has no
    // nonzeros.
    ASSERT_EQ(KStsp_segment_to_subtour(&all, 0, tr.n - 1, tr.n), 0);  // crossed by no edge
    rowlist r;
    KStsp_clear_rowlist(&r);
    CaptureStdout();
    ASSERT_EQ(KStsp_add_cut(lp.lp, all, &r), 0);
    EXPECT_EQ(GetCapturedStdout(), "WARNING: Adding an empty cut to the LP\n");
    // The empty row is still counted in the rowlist, so solver rows and cut list entries keep the
    // same numbering.
    EXPECT_EQ(r.nrows, 1);
    EXPECT_EQ(r.nzcount, 0);
    ASSERT_EQ(KStsp_add_multiple_rows(lp.lp, &r), 0);
    KStsp_release_rowlist(&r);
    KStsp_release_lpcut_in(all);
    KSutil_free_bytes(all);
    EXPECT_EQ(KStsp_lp_check(lp.lp), 0);
    ExpectSameLp(NaiveLp(lp.lp), SolverLp(lp.lp));

    // An empty range of columns is refused.
    CaptureStderr();
    // Asking build_lp_cols for columns from 3 to 3 is an empty range; it returns 1 with the
    // message below.
    EXPECT_EQ(build_lp_cols(3, lp.lp, &lp->cuts, 3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr),
              1);
    EXPECT_EQ(GetCapturedStderr(), "No columns for build_lp_cols to build\n");
}

TEST_F(LpOps, ResparsifyingKeepsTheValueAndTheRows) {
    for (const char* name : {"eil51", "att48"}) {
        SCOPED_TRACE(name);
        Instance in(name);
        Lp lp;
        ASSERT_EQ(lp.Init(in, 3), 0);
        for (int round = 0; round < 3; ++round) lp.SubtourRound();
        CaptureStdout();
        ASSERT_EQ(KSlp_opt(lp->lp, 1), 0);
        GetCapturedStdout();
        const double v0 = lp.Value();
        const int rows = KSlp_row_count(lp->lp);
        CaptureStdout();
        // Resparsifying must keep the optimum value and the row count, and it drops the warmstart,
        // which is expected to be null afterwards.
        ASSERT_EQ(KStsp_resparsify_lp(lp.lp, 1), 0);
        GetCapturedStdout();
        EXPECT_NEAR(lp.Value(), v0, 1e-6);
        EXPECT_EQ(KSlp_row_count(lp->lp), rows);
        EXPECT_EQ(lp->warmstart, nullptr);
        ExpectSameLp(NaiveLp(lp.lp), SolverLp(lp.lp));
        EXPECT_EQ(KStsp_lp_check(lp.lp), 0);
    }
}

TEST_F(LpOps, InitRefusals) {
    // lp starts as a non-null dummy so the test can see that the refusal clears it to nullptr
    // rather than leaving it unchanged.
    tsp_lp_record* lp = reinterpret_cast<tsp_lp_record*>(0x1);
    CaptureStderr();
    EXPECT_EQ(KStsp_init_lp(&lp, "x", -1, nullptr, 5, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr,
                            1e30, nullptr, nullptr, 1, nullptr),
              1);
    EXPECT_EQ(GetCapturedStderr(), "must have a permutation tour in KStsp_init_lp\n");
    EXPECT_EQ(lp, nullptr);

    // Two nodes load, then fail at the cut tree; the record is the caller's.
    const int el[] = {0, 1};
    int len[] = {5};
    int perm[] = {0, 1};
    random_state rs;
    KSutil_rand_seed(1, &rs);
    CaptureStderr();
    CaptureStdout();
    // Two nodes and the single edge (0, 1) of length 5 load, but building the trivial cut tree
    // fails; the record stays allocated with its upper bound set, so the caller has to release it.
    int rc = KStsp_init_lp(&lp, "two", -1, nullptr, 2, nullptr, 1, const_cast<int*>(el), len, 0, nullptr, nullptr, 0,
                           perm, 1e30, nullptr, nullptr, 1, &rs);
    GetCapturedStdout();
    std::string err = GetCapturedStderr();
    EXPECT_EQ(rc, 1);
    EXPECT_NE(err.find("KSpq_cuttree_trivial failed"), std::string::npos) << err;
    ASSERT_NE(lp, nullptr);
    EXPECT_EQ(lp->upperbound, 1e30);
    KStsp_release_lp(&lp);
}

// Each case loads a fresh LP, adds the branch clique zero, one or two times, writes a branch
// history, and checks what KStsp_add_branchhistory_to_lp returns and prints.
TEST_F(LpOps, BranchHistoryIsAppliedOrRefused) {
    Instance in("eil51");
    // The clique {0 .. 9} with x(delta(S)) >= 4, as branching adds it.
    auto branch_cut = [&](Lp& lp) {
        lpcut_in* c = nullptr;
        EXPECT_EQ(KStsp_segment_to_subtour(&c, 0, 9, in.n), 0);
        c->rhs = 4;
        rowlist r;
        KStsp_clear_rowlist(&r);
        EXPECT_EQ(KStsp_add_cut(lp.lp, c, &r), 0);
        EXPECT_EQ(KStsp_add_multiple_rows(lp.lp, &r), 0);
        KStsp_release_rowlist(&r);
        KStsp_release_lpcut_in(c);
        KSutil_free_bytes(c);
    };
    struct Case {
        const char* name;
        int copies;     // of the branch cut in the LP
        int edge;       // an edge entry: 0 none, 1 an LP edge, 2 not an LP edge, 3 a fixed edge
        int rc;
        const char* err;
    };
    const Case cases[] = {
        {"clique found", 1, 0, 0, ""},
        {"clique and an edge", 1, 1, 0, ""},
        {"clique missing", 0, 0, 1, "did not find branched clique\nfind_branch_clique failed\n"},
        {"clique twice", 2, 0, 1, "two copies of branched clique\nfind_branch_clique failed\n"},
        {"edge not in the LP", 1, 2, 1, "edge in branch history is not in LP\n"},
        {"edge already fixed", 1, 3, 1, "edge in branch history is fixed/branched\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lp lp;
        ASSERT_EQ(lp.Init(in, 3), 0);
        for (int k = 0; k < c.copies; ++k) branch_cut(lp);
        tsp_lp_record* r = lp.lp;
        // Depth 1 holds the clique entry; an edge case adds a second entry at depth 2.
        r->branchdepth = c.edge ? 2 : 1;
        r->branchhistory = static_cast<KStsp_branchobj*>(KSutil_alloc_bytes(2 * sizeof(KStsp_branchobj)));
        KStsp_init_branchobj(&r->branchhistory[0]);
        KStsp_init_branchobj(&r->branchhistory[1]);
        r->branchhistory[0].depth = 1;
        r->branchhistory[0].rhs = 4;
        r->branchhistory[0].sense = 'G';
        r->branchhistory[0].clique = static_cast<lpclique*>(KSutil_alloc_bytes(sizeof(lpclique)));
        KStsp_clear_lpclique(r->branchhistory[0].clique);
        const int seg[] = {0, 9};
        ASSERT_EQ(KStsp_seglist_to_lpclique(1, seg, r->branchhistory[0].clique), 0);
        // LP edge 5 is the default edge entry; case 2 moves its ends to the first pair (0, v) not
        // in the LP, and case 3 marks edge 5 as fixed first.
        int e = 5;
        if (c.edge) {
            KStsp_branchobj* b = &r->branchhistory[1];
            b->depth = 2;
            b->rhs = 0;
            b->ends[0] = r->graph.edges[e].ends[0];
            b->ends[1] = r->graph.edges[e].ends[1];
            if (c.edge == 2) {
                for (int v = 1; v < in.n; ++v)
                    if (KStsp_lpgraph_edge_number(&r->graph, 0, v) == -1) {
                        b->ends[0] = 0;
                        b->ends[1] = v;
                        break;
                    }
            }
            if (c.edge == 3) r->graph.edges[e].fixed = 1;
        }
        CaptureStderr();
        EXPECT_EQ(KStsp_add_branchhistory_to_lp(r), c.rc);
        EXPECT_EQ(GetCapturedStderr(), c.err);
        if (c.rc == 0) {
            int flagged = 0;
            // Applying the history must mark exactly one cut as a branch cut, even though the
            // clique matches through its node set rather than a pointer.
            for (int i = 0; i < r->cuts.cutcount; ++i) flagged += r->cuts.cuts[i].branch != 0;
            EXPECT_EQ(flagged, 1);
            // The edge entry at depth 2 with rhs 0 must give branch -2 and an upper bound of 0.
            if (c.edge == 1) {
                EXPECT_EQ(r->graph.edges[e].branch, -2);
                EXPECT_EQ(SolverLp(r).up[e], 0.0);
            }
            ExpectSameLp(NaiveLp(r), SolverLp(r));
        }
    }
}

TEST_F(LpOps, TightenedQueuedCutsEnterTheLp) {
    Instance in("eil51");
    Lp lp;
    ASSERT_EQ(lp.Init(in, 3), 0);
    std::vector<double> x = lp.X();
    std::vector<int> el = lp.Elist();
    lpcut_in* cuts = nullptr;
    int count = 0;
    // KStsp_exact_subtours finds violated subtour cuts at the current x from the LP's edge list;
    // all of them are queued.
    ASSERT_EQ(KStsp_exact_subtours(&cuts, &count, in.n, lp->graph.ecount, el.data(), x.data()), 0);
    ASSERT_GT(count, 0);
    KStsp_queue_cuts(lp.lp, &cuts);
    int added = 0;
    CaptureStdout();
    // The third argument here is 1, against 0 in the batch test, and it goes with the expectation
    // of one tighten call per queued cut.
    ASSERT_EQ(process_cuts(lp.lp, &added, 1, 1, &lp.rs), 0);
    GetCapturedStdout();
    EXPECT_GT(added, 0);
    EXPECT_EQ(lp->stats.tighten_stats.calls, count);
    EXPECT_EQ(KStsp_lp_check(lp.lp), 0);
    ExpectSameLp(NaiveLp(lp.lp), SolverLp(lp.lp));
    // Adding cuts may only raise a minimization's value, so the new value must not fall below the
    // stored bound by more than 1e-9.
    EXPECT_GE(lp.Value(), lp->result.lb - 1e-9);
}

TEST_F(LpOps, SmallNegativeDominoSumsAreNoiseLargerOnesAnError) {
    Triangles tr(4);
    Lp lp;
    ASSERT_EQ(lp.Init(tr.n, nullptr, tr.el, tr.len), 0);
    // A domino cut: handle {0, 1, 2}, one domino with halves {3} and {4}.
    lpcut_in* c = static_cast<lpcut_in*>(KSutil_alloc_bytes(sizeof(lpcut_in)));
    // The cut has one clique as handle and one domino whose halves are {3} and {4}, so unlike
    // BrokenDomino its coefficients can be built.
    KStsp_clear_lpcut_in(c);
    ASSERT_EQ(KStsp_create_lpcliques(c, 1), 0);
    std::vector<int> h = {0, 1, 2}, a = {3}, b = {4};
    ASSERT_EQ(KStsp_array_to_lpclique(h.data(), 3, &c->cliques[0]), 0);
    c->dominocount = 1;
    c->dominos = static_cast<lpdomino*>(KSutil_alloc_bytes(sizeof(lpdomino)));
    KStsp_clear_lpdomino(c->dominos);
    ASSERT_EQ(KStsp_array_to_lpclique(a.data(), 1, &c->dominos[0].sets[0]), 0);
    ASSERT_EQ(KStsp_array_to_lpclique(b.data(), 1, &c->dominos[0].sets[1]), 0);
    c->rhs = 3;
    c->sense = 'G';
    rowlist r;
    KStsp_clear_rowlist(&r);
    ASSERT_EQ(KStsp_add_cut(lp.lp, c, &r), 0);
    KStsp_release_rowlist(&r);
    KStsp_release_lpcut_in(c);
    KSutil_free_bytes(c);
    // dominoend of 1 shows the domino reached the shared domino list, which gives dpi a single
    // slot.
    ASSERT_EQ(lp->cuts.dominoend, 1);

    const int n = tr.n;
    std::vector<double> npi(n, 0.0), cpi(1, 0.0), qpi(lp->cuts.cliqueend, 0.0);
    struct Case {
        double domino_pi;  // the summed dual of the domino; the check is on twice it
        int rc;
        const char* err;
    };
    // The check is on twice domino_pi: -0.00025 gives -0.0005 and passes as noise, while -0.001
    // gives -0.002, which is reported and makes price_list return 1.
    const Case cases[] = {
        {0.0, 0, ""},
        {-0.00025, 0, ""},
        {-0.001, 1, "YIPES: We have a negative domino: -0.002000\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.domino_pi);
        std::vector<double> dpi(1, k.domino_pi);
        // Edge (0, 5) has length 10; with every node, cut and clique dual at zero, a tolerated
        // domino sum leaves its reduced cost exactly 10.
        priced_edge e{0, 5, 10, 0.0};
        CaptureStderr();
        EXPECT_EQ(price_list(lp.lp, 1, &e, npi.data(), cpi.data(), qpi.data(), dpi.data(), 0), k.rc);
        std::string err = GetCapturedStderr();
        EXPECT_NE(err.find(k.err), std::string::npos) << err;
        if (k.rc == 0) {
            EXPECT_EQ(e.rc, 10.0);
        }
    }
}

}  // namespace

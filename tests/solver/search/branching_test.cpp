/*
 * Exercises the branch-and-bound pieces: the bounded top list, branch choice on the eil51 root LP
 * after subtour cutting, trial clique cuts, splitting a node file into two children, pruning near
 * the upper bound, and writing restart and tour files. Most tests build a CutRoot inside a
 * temporary directory, capture the printed output and check its messages or the files left behind.
 * LpSnapshot records the solution, objective, sizes and basis so a test can prove a call left the
 * LP as it found it once reoptimized. The node tests call WriteRoot first, because the split,
 * cutting and branch calls read the root problem file by name and id.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "solver/base/lp/lp_basis.h"
#include "solver/lp/exact_price.h"
#include "solver/lp/lp_probfile.h"
#include "solver/lp/prob_file.h"
#include "solver/search/bb_node.h"
#include "solver/search/bbtree.h"
#include "solver/search/branch_exec.h"
#include "solver/search/cutting_loop.h"
#include "solver/search/find_branch.h"
#include "solver/search/pricing_steps.h"
#include "tests/solver/cwd_fixture.h"
#include "tests/solver/dat_fixture.h"
#include "tests/solver/search/search_fixture.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// ---- the top list ----------------------------------------------------------------------------

TEST(TopList, AgreesWithAStableSort) {
    // A fixed seed makes failures repeat; the draws times 0.5 give only seven values from 0 to 3,
    // so ties are common.
    std::mt19937 rng(3);
    for (int places : {1, 2, 5, 9}) {
        for (int count : {0, 3, 8, 40}) {
            SCOPED_TRACE(testing::Message() << places << " places, " << count << " values");
            toplist t{0, nullptr};
            ASSERT_EQ(KStsp_init_toplist(&t, places), 0);
            std::vector<std::pair<double, int>> twin;  // (value, insertion number)
            std::uniform_int_distribution<int> v(0, 6);  // few values: many ties
            for (int i = 0; i < count; ++i) {
                double value = v(rng) * 0.5;
                // The three extra fields are stored as i+1, i+2 and i+3, so other[2] identifies
                // the insertion as id plus 3.
                KStsp_toplist_insert(&t, i, i + 1, i + 2, i + 3, value);
                twin.push_back({value, i});
            }
            // Largest first; among equals the earlier insertion ranks higher.
            std::stable_sort(twin.begin(), twin.end(), [](auto& a, auto& b) { return a.first > b.first; });
            // With places 5 and count 3, the top three ranks hold entries and the lower two must
            // still show the -1 markers.
            int kept = std::min(places, count);
            for (int r = 0; r < places; ++r) {
                // Rank r lives at index places-1-r; with places 5, rank 0 is index 4 and rank 4 is
                // index 0.
                const toplist_entry& e = t.list[places - 1 - r];  // the list is increasing
                if (r < kept) {
                    EXPECT_EQ(e.id, twin[r].second) << r;
                    EXPECT_EQ(e.value, twin[r].first) << r;
                    EXPECT_EQ(e.other[2], twin[r].second + 3);
                } else {
                    EXPECT_EQ(e.id, -1);
                    EXPECT_EQ(e.value, -1.0);
                }
            }
            // The slot one past the last place holds 1e30, above every inserted value.
            EXPECT_EQ(t.list[places].value, 1e30);
            KStsp_free_toplist(&t);
        }
    }
}

// ---- branching on a fractional root LP ---------------------------------------------------------

// The root LP of eil51 after the cutting loop with the subtour separators (the combs would make
// x the tour), with its root file written as node 0.
struct CutRoot {
    TourInstance in{"eil51"};
    RootLp root;
    CutRoot() {
        EXPECT_EQ(root.Init(in, 4, 426.0), 0);
        cutselect sel;
        KStsp_cutselect_defaults(&sel);
        SubtourSeparatorsOnly(&sel);
        // Capturing stdout keeps the cutting loop's progress lines out of the test log.
        CaptureStdout();
        KStsp_cutselect_set_tols(&sel, root.lp, 1, 1);
        EXPECT_EQ(KStsp_cutting_loop(root.lp, &sel, 0, 1, &root.rs), 0);
        GetCapturedStdout();
        // The LP value becomes the record's lower bound, which the split and pruning tests later
        // compare against.
        double v = 0;
        lp_value(root.lp, &v);
        root->lowerbound = v;
    }
    tsp_lp_record* lp() { return root.lp; }
    // As the driver leaves the root for branch and bound: exact bound, eliminated edges.
    void WriteRoot() {
        CaptureStdout();
        bigguy b;
        EXPECT_EQ(KStsp_exact_price(root.lp, &b, 0, 0, 1), 0);
        root->exact_lowerbound = b;
        EXPECT_EQ(KStsp_eliminate_variables(root.lp, 1, 1), 0);
        EXPECT_EQ(KStsp_write_probroot_id(root->probname, root.lp), 0);
        GetCapturedStdout();
    }
};

// All that the tests compare to decide an LP is unchanged; values compare exactly, so the LP must
// reproduce the same solution bit for bit.
struct LpSnapshot {
    std::vector<double> x;
    double obj = 0;
    int rows = 0, cols = 0;
    std::string cstat, rstat;
    explicit LpSnapshot(tsp_lp_record* lp) {
        cols = KSlp_column_count(lp->lp);
        rows = KSlp_row_count(lp->lp);
        x.resize(cols);
        KSlp_x(lp->lp, x.data());
        KSlp_objval(lp->lp, &obj);
        lp_basis_info* info = nullptr;
        EXPECT_EQ(KSlp_get_info(lp->lp, &info), 0);
        // The status arrays are copied byte for byte into strings, so equality covers every column
        // and row status.
        cstat.assign(info->cstat, info->ccount);
        rstat.assign(info->rstat, info->rcount);
        KSlp_release_info(&info);
    }
    bool operator==(const LpSnapshot& o) const {
        return x == o.x && obj == o.obj && rows == o.rows && cols == o.cols && cstat == o.cstat && rstat == o.rstat;
    }
};

class Branching : public InTempDir {};

TEST_F(Branching, FindBranchLeavesTheLpAsItWas) {
    CutRoot r;
    LpSnapshot before(r.lp());
    int nbranch = 0;
    KStsp_branchobj* b = nullptr;
    double val = 0;
    std::vector<int> tour(r.in.n);
    CaptureStdout();
    ASSERT_EQ(KStsp_find_branch(r.lp(), 1, &nbranch, &b, &val, tour.data(), 1, 0, 0), 0);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(nbranch, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b[0].ends[0], -1);
    // Reoptimizing first makes the comparison one of solved LPs, as the snapshot before the call
    // was.
    EXPECT_EQ(KSlp_opt(r.lp()->lp, 1), 0);
    EXPECT_TRUE(LpSnapshot(r.lp()) == before);
    EXPECT_NE(out.find("Run strongbranch with 5 candidate edges"), std::string::npos) << out;
    // The branch object's inner storage is freed first, then the array the call allocated.
    KStsp_free_branchobj(&b[0]);
    free(b);
}

// Long-edge cliques take part through clique strong branching; the LP stays as it was.
TEST_F(Branching, LongEdgeCliquesCompeteWithEdges) {
    CutRoot r;
    LpSnapshot before(r.lp());
    int nbranch = 0;
    KStsp_branchobj* b = nullptr;
    double val = 0;
    std::vector<int> tour(r.in.n);
    CaptureStdout();
    int rc = KStsp_find_branch(r.lp(), 1, &nbranch, &b, &val, tour.data(), 0, 1, 0);
    std::string out = GetCapturedStdout();
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(nbranch, 1);
    EXPECT_NE(out.find("long-edge cliques found in"), std::string::npos) << out;
    EXPECT_NE(out.find("SB CLIQUE"), std::string::npos) << out;
    // The winner may be an edge, with ends set, or a clique, so either field marks a real branch.
    EXPECT_TRUE(b[0].ends[0] != -1 || b[0].clique != nullptr);
    EXPECT_EQ(KSlp_opt(r.lp()->lp, 1), 0);
    EXPECT_TRUE(LpSnapshot(r.lp()) == before);
    KStsp_free_branchobj(&b[0]);
    free(b);
}

// The chosen edges are the best of both stages by the scores recomputed from the LP layer.
TEST_F(Branching, StrongBranchingPicksTheBestByBothStages) {
    CutRoot r;
    tsp_lp_record* lp = r.lp();
    const int k = 2;
    int ngot = 0;
    int* list = nullptr;
    double* vals = nullptr;
    CaptureStdout();
    // The real selection; the lines below redo its two stages by hand and must agree with it.
    ASSERT_EQ(find_strongbranch_edges(lp, k, &ngot, &list, &vals, 1), 0);
    GetCapturedStdout();
    ASSERT_EQ(ngot, k);

    int ncand = 0;
    int* cand = nullptr;
    // The hand-made stages use 5k candidates, then 100 iterations keeping 2k, then 500 iterations
    // keeping k.
    ASSERT_EQ(find_candidate_edges(lp, 5 * k, &ncand, &cand, 1), 0);
    // The weaker side weighs 100 to 1: down 10 and up 20 give (1000 + 20) / 101, about 10.099.
    auto score = [](double d, double u) { return (100.0 * std::min(d, u) + std::max(d, u)) / 101.0; };
    auto stage = [&](const std::vector<int>& c, int iters, int keep) {
        std::vector<double> down(c.size()), up(c.size());
        EXPECT_EQ(KSlp_strongbranch(lp->lp, c.data(), static_cast<int>(c.size()), down.data(), up.data(), iters,
                                    lp->upperbound),
                  0);
        std::vector<std::pair<double, int>> s;
        for (size_t i = 0; i < c.size(); ++i) s.push_back({score(down[i], up[i]), c[i]});
        // A stable sort keeps candidate order among equal scores, the same tie rule as the top
        // list.
        std::stable_sort(s.begin(), s.end(), [](auto& a, auto& b) { return a.first > b.first; });
        s.resize(std::min<size_t>(s.size(), keep));
        return s;
    };
    auto first = stage(std::vector<int>(cand, cand + ncand), 100, 2 * k);
    std::vector<int> surv;
    for (auto& p : first) surv.push_back(p.second);
    auto second = stage(surv, 500, k);
    // list comes out in increasing score, so list[0] is the k-th best, second[k-1].
    for (int i = 0; i < k; ++i) {  // out in increasing score
        EXPECT_EQ(list[i], second[k - 1 - i].second) << i;
        EXPECT_DOUBLE_EQ(vals[i], second[k - 1 - i].first) << i;
    }
    free(list);
    free(vals);
    free(cand);
}

TEST_F(Branching, IntegralSolutions) {
    {  // a tour: no branch, the tour out
        // Four corners of a 10 by 10 square: the LP optimum is the perimeter tour of length 40.
        PairsLp p({0, 10, 10, 0}, {0, 0, 10, 10}, true);
        int nbranch = -1;
        KStsp_branchobj* b = nullptr;
        double val = 0;
        std::vector<int> tour(4, -1);
        CaptureStdout();
        ASSERT_EQ(KStsp_find_branch(p.root.lp, 1, &nbranch, &b, &val, tour.data(), 1, 0, 0), 0);
        std::string out = GetCapturedStdout();
        EXPECT_EQ(nbranch, 0);
        EXPECT_EQ(b, nullptr);
        EXPECT_EQ(val, 40.0);
        EXPECT_NE(out.find("Integral solution: 40.000000"), std::string::npos) << out;
    }
    {  // two triangles: integral but no tour, so the middle edge
        // Two triangles 1000 apart: each triangle is integral, but together they do not form one
        // tour.
        PairsLp p({0, 10, 0, 1000, 1010, 1000}, {0, 0, 10, 0, 0, 10}, true);
        int nbranch = -1;
        KStsp_branchobj* b = nullptr;
        double val = 0;
        std::vector<int> tour(6);
        CaptureStdout();
        ASSERT_EQ(KStsp_find_branch(p.root.lp, 1, &nbranch, &b, &val, tour.data(), 0, 0, 0), 0);
        std::string out = GetCapturedStdout();
        ASSERT_EQ(nbranch, 1);
        EXPECT_NE(out.find("found no edges or cliques, use the middle branch edge"), std::string::npos) << out;
        EXPECT_GE(b[0].ends[0], 0);
        EXPECT_GE(b[0].ends[1], 0);
        KStsp_free_branchobj(&b[0]);
        free(b);
    }
}

// Every interval of the tour order with a value strictly between 2 and 4, as pool cliques.
int PoolNearThreeCliques(tsp_lp_record* lp, cutpool* pool) {
    // Every run a..a+len-1 becomes a subtour cut in the pool; with ncount 51 and len 8 there are
    // 44 such runs.
    int added = 0;
    for (int len = 2; len <= 8; ++len)
        for (int a = 0; a + len <= lp->graph.ncount; ++a) {
            lpcut_in* c = nullptr;
            KStsp_segment_to_subtour(&c, a, a + len - 1, lp->graph.ncount);
            KStsp_add_to_cutpool_lpcut_in(pool, c);
            KStsp_release_lpcut_in(c);
            free(c);
            added++;
        }
    return added;
}

TEST_F(Branching, CliqueBranchingFallsBackToEdges) {
    CutRoot r;
    tsp_lp_record* lp = r.lp();
    cutpool* empty = nullptr;
    int m = r.in.n;
    // An empty pool sized for n nodes takes the place of lp->pool, so clique search finds nothing
    // and branching falls back to edges.
    ASSERT_EQ(KStsp_init_cutpool(&m, nullptr, &empty), 0);
    cutpool* full = lp->pool;
    lp->pool = empty;
    int nbranch = 0;
    KStsp_branchobj* b = nullptr;
    double val = 0;
    std::vector<int> tour(r.in.n);
    CaptureStdout();
    ASSERT_EQ(KStsp_find_branch(lp, 1, &nbranch, &b, &val, tour.data(), 1, 0, 0), 0);
    std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("WARNING: no cutpool cliques were found"), std::string::npos) << out;
    ASSERT_EQ(nbranch, 1);
    EXPECT_NE(b[0].ends[0], -1);
    KStsp_free_branchobj(&b[0]);
    free(b);

    // With the real pool restored and filled with runs, stderr shows clique search failing, and
    // branching still ends on an edge with no clique.
    lp->pool = full;
    PoolNearThreeCliques(lp, full);
    CaptureStdout();
    CaptureStderr();
    ASSERT_EQ(KStsp_find_branch(lp, 1, &nbranch, &b, &val, tour.data(), 1, 0, 0), 0);
    std::string err = GetCapturedStderr();
    GetCapturedStdout();
    EXPECT_NE(err.find("KSlp_getweight failed\nfind_candidate_cliques failed\n"), std::string::npos) << err;
    ASSERT_EQ(nbranch, 1);
    EXPECT_NE(b[0].ends[0], -1);
    EXPECT_EQ(b[0].clique, nullptr);
    KStsp_free_branchobj(&b[0]);
    free(b);
    // Released only after lp->pool points back at the full pool.
    KStsp_release_cutpool(&empty);
}

TEST_F(Branching, TestCutBranchGivesBothSidesAndRestoresTheLp) {
    CutRoot r;
    tsp_lp_record* lp = r.lp();
    LpSnapshot before(lp);
    warmstart* w = nullptr;
    // The warm start lets full_side return the LP to the root basis after each trial row.
    ASSERT_EQ(KSlp_get_warmstart(lp->lp, &w), 0);
    // The tour interval whose x(delta(S)) is nearest 3: both branches cut the solution off.
    std::vector<double> x = before.x;
    lpclique c;
    KStsp_clear_lpclique(&c);
    double best = 1e30, value = 0;
    int first = 0, count = 0;
    // Runs of 2 to 10 consecutive nodes are scanned for the x(delta(S)) nearest 3; a value
    // strictly between 2 and 4 means both the <= 2 and the >= 4 side cut the current x off.
    for (int len = 2; len <= 10; ++len)
        for (int a = 0; a + len <= lp->graph.ncount; ++a) {
            lpclique t;
            KStsp_clear_lpclique(&t);
            std::vector<int> nodes;
            for (int v = a; v < a + len; ++v) nodes.push_back(v);
            KStsp_array_to_lpclique(nodes.data(), len, &t);
            double d = 0;
            KStsp_clique_delta(&lp->graph, x.data(), &t, &d);
            if (std::fabs(d - 3.0) < best) {
                best = std::fabs(d - 3.0);
                value = d;
                first = a;
                count = len;
                // The previous best is released before the copy, so its storage is not lost.
                KStsp_release_lpclique(&c);
                KStsp_copy_lpclique(&t, &c);
            }
            KStsp_release_lpclique(&t);
        }
    ASSERT_GT(value, 2.01);
    ASSERT_LT(value, 3.99);
    double down = 0, up = 0;
    CaptureStdout();
    int rc = test_cut_branch(lp, &c, &down, &up, 500, 0, w);
    GetCapturedStdout();
    ASSERT_EQ(rc, 0);
    // From the root basis the limit of 126 iterations is ample, so each side's value is that
    // of a full solve with the clique row, capped at the upper bound (the bound itself when
    // the side is infeasible).
    auto full_side = [&](double rhs, char sense) {
        std::vector<int> ind;
        // Builds the clique row: each edge with exactly one end in [first, first+count) gets
        // coefficient 1, so the row is x(delta(S)).
        for (int e = 0; e < lp->graph.ecount; ++e) {
            int a = lp->graph.edges[e].ends[0], b = lp->graph.edges[e].ends[1];
            bool ina = a >= first && a < first + count, inb = b >= first && b < first + count;
            if (ina != inb) ind.push_back(e);
        }
        std::vector<double> val(ind.size(), 1.0);
        int beg = 0;
        EXPECT_EQ(KSlp_addrows(lp->lp, 1, static_cast<int>(ind.size()), &rhs, &sense, &beg, ind.data(), val.data()),
                  0);
        // v starts at the upper bound, so a side that does not solve reports the bound.
        double v = lp->upperbound;
        int s = KSlp_opt(lp->lp, 1);
        // Status 0 means solved; the test rejects status 1 and treats any other status as
        // infeasible, leaving v at the bound.
        EXPECT_NE(s, 1);
        if (s == 0) {
            EXPECT_EQ(KSlp_objval(lp->lp, &v), 0);
            v = std::min(v, lp->upperbound);
        }
        // The row is dropped and the warm start reloaded so the second side and the final snapshot
        // start from the root basis.
        EXPECT_EQ(KSlp_delete_row(lp->lp, KSlp_row_count(lp->lp) - 1), 0);
        EXPECT_EQ(KSlp_load_warmstart(lp->lp, w), 0);
        return v;
    };
    double full_down = full_side(2.0, 'L');
    double full_up = full_side(4.0, 'G');
    EXPECT_NEAR(down, full_down, 1e-6);
    EXPECT_NEAR(up, full_up, 1e-6);
    EXPECT_EQ(KSlp_row_count(lp->lp), before.rows);
    // The LP has one row per node plus one per cut, so no trial row stayed behind in the cut list.
    EXPECT_EQ(lp->cuts.cutcount, before.rows - lp->graph.ncount);
    EXPECT_EQ(KSlp_opt(lp->lp, 1), 0);
    EXPECT_TRUE(LpSnapshot(lp) == before);
    KStsp_release_lpclique(&c);
    KSlp_release_warmstart(&w);
}

// ---- node operations from problem files ------------------------------------------------------

std::vector<int> HistoryEnds(const char* probname, int id, int n, int* depth, int* rhs) {
    // Reads node id's file into a fresh record and returns each branch's two ends in order; rhs
    // must hold branchdepth entries, and callers pass 4.
    tsp_lp_record* p = static_cast<tsp_lp_record*>(KSutil_alloc_bytes(sizeof(tsp_lp_record)));
    KStsp_clear_lp_record(p);
    int ncount = n;
    CaptureStdout();
    int rc = KStsp_read_probfile_by_id(p, probname, id, &ncount, 1);
    GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    *depth = p->branchdepth;
    std::vector<int> ends;
    for (int i = 0; i < p->branchdepth; ++i) {
        ends.push_back(p->branchhistory[i].ends[0]);
        ends.push_back(p->branchhistory[i].ends[1]);
        rhs[i] = p->branchhistory[i].rhs;
    }
    KStsp_release_lp(&p);
    return ends;
}

TEST_F(Branching, SplitBuildsBothChildrenFromTheParentFile) {
    CutRoot r;
    r.WriteRoot();
    tsp_lp_record* lp = r.lp();
    int n0 = -1, n1 = -1;
    double val = 0;
    CaptureStdout();
    ASSERT_EQ(KStsp_find_branch_edge(lp, &n0, &n1, &val, nullptr, 1, 1), 0);
    GetCapturedStdout();
    ASSERT_GE(n0, 0);
    KStsp_branchobj b;
    KStsp_init_branchobj(&b);
    b.ends[0] = n0;
    b.ends[1] = n1;
    double v0 = 0, v1 = 0;
    int p0 = -1, p1 = -1;
    CaptureStdout();
    ASSERT_EQ(KStsp_bb_splitprob(lp->probname, 0, r.in.n, &r.in.dat, r.root.tour.data(), 426.0, r.root.pool, &b, 1, 2,
                                 &v0, &v1, &p0, &p1, 1, &r.root.rs),
              0);
    GetCapturedStdout();
    // Each child adds a constraint to the parent LP, so its value may not fall below the parent
    // bound, up to 1e-6.
    EXPECT_GE(v0, lp->lowerbound - 1e-6);
    EXPECT_GE(v1, lp->lowerbound - 1e-6);
    for (int id : {1, 2}) {
        SCOPED_TRACE(id);
        int depth = 0, rhs[4] = {-1, -1, -1, -1};
        std::vector<int> ends = HistoryEnds(lp->probname, id, r.in.n, &depth, rhs);
        ASSERT_EQ(depth, 1);
        // The history stores the smaller end first, whatever order the branch object gave.
        EXPECT_EQ(ends, (std::vector<int>{std::min(n0, n1), std::max(n0, n1)}));
        // Child 1 records rhs 0 and child 2 records rhs 1.
        EXPECT_EQ(rhs[0], id - 1);
    }
}

TEST_F(Branching, InfeasibleChildBecomesALeaf) {
    PairsLp p({0, 10, 10, 0}, {0, 0, 10, 10}, true);
    tsp_lp_record* lp = p.root.lp;
    KStsp_branchobj first;
    KStsp_init_branchobj(&first);
    // Edge 0-1 is fixed to 0 and this node written, so node 0 of the four can get degree 2 only
    // from edges 0-2 and 0-3.
    first.ends[0] = 0;
    first.ends[1] = 1;
    first.rhs = 0;
    CaptureStdout();
    int rc0 = KStsp_execute_branch(lp, &first, 1, &p.root.rs);
    int rc1 = KStsp_write_probfile_id(lp);
    GetCapturedStdout();
    ASSERT_EQ(rc0, 0);
    ASSERT_EQ(rc1, 0);
    KStsp_branchobj b;
    KStsp_init_branchobj(&b);
    // Splitting on 0-2 makes the child with that edge at 0 infeasible, while the other child stays
    // feasible.
    b.ends[0] = 0;
    b.ends[1] = 2;
    double v0 = 0, v1 = 0;
    int p0 = -1, p1 = -1;
    CaptureStdout();
    int rc = KStsp_bb_splitprob(lp->probname, lp->id, 4, &p.dat, p.root.tour.data(), 1e30, p.root.pool, &b, 5, 6, &v0,
                                &v1, &p0, &p1, 0, &p.root.rs);
    std::string out = GetCapturedStdout();
    ASSERT_EQ(rc, 0) << out;
    // The infeasible child gets value 1e30 and flag 1, yet its node file 5 is still written.
    EXPECT_EQ(v0, 1e30);
    EXPECT_EQ(p0, 1);
    EXPECT_NE(out.find("Creating child leafnode - infeasible"), std::string::npos) << out;
    EXPECT_LT(v1, 1e30);
    EXPECT_EQ(p1, 0);
    char name[64];
    ASSERT_EQ(KStsp_prob_node_filename(5, lp->probname, name, sizeof name), 0);
    EXPECT_TRUE(Exists(name)) << name;
}

TEST_F(Branching, NodeNearTheUpperBoundIsPrunedNotWorked) {
    CutRoot r;
    r.WriteRoot();
    tsp_lp_record* lp = r.lp();
    // An upper bound 0.5 above the LP value leaves the node within 1.0 of it, so both calls must
    // prune without working.
    double ub = lp->lowerbound + 0.5;
    cutselect sel;
    KStsp_cutselect_defaults(&sel);
    double bound = 0;
    int prune = 0, found = 0;
    std::vector<int> best(r.in.n);
    CaptureStdout();
    ASSERT_EQ(KStsp_bb_cutting(lp->probname, 0, 7, r.in.n, &r.in.dat, r.root.tour.data(), &ub, r.root.pool, &sel,
                               &bound, &prune, &found, best.data(), 1, 0, &r.root.rs),
              0);
    std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("Do not cut, the lp is within 1.0 of the upperbound"), std::string::npos) << out;
    // No cutting ran, so no "Found" line may appear.
    EXPECT_EQ(out.find("Found"), std::string::npos);
    EXPECT_EQ(prune, 1);
    EXPECT_EQ(found, 0);

    int ngot = -1;
    KStsp_branchobj* b = nullptr;
    CaptureStdout();
    ASSERT_EQ(KStsp_bb_find_branch(lp->probname, 0, r.in.n, &r.in.dat, r.root.tour.data(), &ub, r.root.pool, 1, &ngot,
                                   &b, 1, 0, &prune, &found, best.data(), 0, &r.root.rs),
              0);
    out = GetCapturedStdout();
    EXPECT_NE(out.find("Do not branch, the lp is within 1.0 of the upperbound"), std::string::npos) << out;
    EXPECT_EQ(out.find("Strong"), std::string::npos);
    EXPECT_EQ(prune, 1);
    EXPECT_EQ(ngot, 0);
}

// ---- restart and tour files ------------------------------------------------------------------

bbnode Node(int id, int status, double lb, double secs) {
    bbnode b;
    init_bbnode(&b);
    b.id = id;
    b.status = status;
    b.lowerbound = lb;
    b.cputime = secs;
    return b;
}

// The preorder lines the recursive way, for comparison.
void RecursiveLines(const bbnode* b, std::ostringstream& out) {
    // Preorder: the node, then its child0 subtree, then its child1 subtree; a missing child prints
    // -1 in its column.
    if (b == nullptr) return;
    char line[128];
    snprintf(line, sizeof line, "%1d %4d %4d %4d %4d %13.2f %9.2f\n", b->status, b->id,
             b->child0 ? b->child0->id : -1, b->child1 ? b->child1->id : -1, b->ntentative, b->lowerbound, b->cputime);
    out << line;
    RecursiveLines(b->child0, out);
    RecursiveLines(b->child1, out);
}

TEST_F(Branching, RestartFileLinesAndBackups) {
    // Root 0 has children 1 and 2; node 1 carries one tentative pair, nodes 3 and 4.
    bbnode root = Node(0, 5, 422.5, 1.25);
    bbnode c1 = Node(1, 3, 423.0, 0.5);
    bbnode c2 = Node(2, 5, 1e30, 0.0);
    bbnode t0 = Node(3, 2, 424.0, 0.0);
    bbnode t1 = Node(4, 5, 425.5, 2.0);
    root.child0 = &c1;
    root.child1 = &c2;
    tnode pair{&c1, &t0, &t1};
    c1.ntentative = 1;
    c1.tentative_pairs = &pair;
    ASSERT_EQ(write_restart("inst", &root, 426.0, 51, 3, 3.75), 0);
    // The header holds name, 51, bound 426, count 3 and time 3.75. The pair's line, printed after
    // node 1, gives status, id, bound and time for each tentative node. Node 2's 1e30 prints in
    // full with two decimals.
    EXPECT_EQ(Text("inst.res"),
              "inst 51 426 3 3.75\n"
              "5    0    1    2    0        422.50      1.25\n"
              "3    1   -1   -1    1        423.00      0.50\n"
              "  2    3        424.00      0.00    5    4        425.50      2.00\n"
              "5    2   -1   -1    0 1000000000000000019884624838656.00      0.00\n");
    // The first write has nothing to back up, so no O file exists yet.
    EXPECT_FALSE(Exists("Oinst.res"));
    std::string first = Text("inst.res");
    c1.ntentative = 0;
    ASSERT_EQ(write_restart("inst", &root, 425.0, 51, 3, 4.0), 0);
    // Each later write moves the previous file to the O name, and no N-prefixed file remains.
    EXPECT_EQ(Text("Oinst.res"), first);
    std::string second = Text("inst.res");
    ASSERT_EQ(write_restart("inst", &root, 424.0, 51, 3, 4.5), 0);
    EXPECT_EQ(Text("Oinst.res"), second);
    EXPECT_FALSE(Exists("Ninst.res"));
}

TEST_F(Branching, RestartTreesAnyDepth) {
    // Small random trees against the recursive order.
    std::mt19937 rng(11);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<bbnode> nodes;
        nodes.reserve(40);
        nodes.push_back(Node(0, 5, 0.0, 0.0));
        for (int i = 1; i < 40; ++i) {
            // Statuses fall in 1 to 3, bounds are 1.5 i and times 0.25 i, so each line is
            // distinct.
            nodes.push_back(Node(i, 1 + static_cast<int>(rng() % 3), i * 1.5, 0.25 * i));
            // A random parent and side are retried until the slot is empty; i nodes hold 2i slots
            // with only i-1 used, so the loop always ends.
            for (;;) {
                bbnode& parent = nodes[rng() % i];
                bbnode** slot = (rng() % 2) ? &parent.child0 : &parent.child1;
                if (*slot == nullptr) {
                    *slot = &nodes.back();
                    break;
                }
            }
        }
        std::ostringstream want;
        // The header shows name t, 9, bound 100 printed without decimals, 40 nodes and time 0.00.
        want << "t 9 100 40 0.00\n";
        RecursiveLines(&nodes[0], want);
        ASSERT_EQ(write_restart("t", &nodes[0], 100.0, 9, 40, 0.0), 0);
        EXPECT_EQ(Text("t.res"), want.str());
    }
    // A chain far deeper than any call stack would take.
    const int depth = 100000;
    std::vector<bbnode> chain;
    chain.reserve(depth);
    for (int i = 0; i < depth; ++i) {
        chain.push_back(Node(i, 5, 0.0, 0.0));
        if (i > 0) chain[i - 1].child1 = &chain[i];
    }
    ASSERT_EQ(write_restart("deep", &chain[0], 1.0, 5, depth, 0.0), 0);
    std::string text = Text("deep.res");
    // One line per chain node plus the header.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), depth + 1);
}

TEST_F(Branching, DumpTourMapsThroughPermAndRefusesNonTours) {
    // The file lists perm[tour[i]]; for example tour[1] = 2 is written as perm[2] = 5.
    std::vector<int> perm = {7, 3, 5, 0, 1, 2, 4, 6};
    std::vector<int> tour = {0, 2, 4, 6, 1, 3, 5, 7};
    CaptureStdout();
    ASSERT_EQ(KStsp_dumptour(8, nullptr, perm.data(), "inst", tour.data(), nullptr, 0, 0), 0);
    EXPECT_EQ(GetCapturedStdout(), "Write tour to inst.sol\n");
    std::istringstream in(Text("inst.sol"));
    int n = 0;
    in >> n;
    ASSERT_EQ(n, 8);
    for (int i = 0; i < 8; ++i) {
        int v = -1;
        in >> v;
        EXPECT_EQ(v, perm[tour[i]]) << i;
    }
    struct Bad {
        std::vector<int> tour;
    } bad[] = {{{0, 2, 4, 6, 1, 3, 5, 5}}, {{0, 2, 4, 6, 1, 3, 5, 8}}, {{0, 2, 4, 6, 1, 3, 5, -1}}};
    for (const Bad& c : bad) {
        CaptureStderr();
        // Each is refused with return 1 and one stderr line, and no file is created.
        EXPECT_EQ(KStsp_dumptour(8, nullptr, perm.data(), "bad", c.tour.data(), nullptr, 0, 1), 1);
        EXPECT_EQ(GetCapturedStderr(), "array is not a tour in KStsp_dumptour\n");
        EXPECT_FALSE(Exists("bad.sol"));
    }
}

}  // namespace

// Solving: sign rules of duals and reduced costs, warm re-solves, proofs of infeasibility,
// the iteration limit and strong branching.

#include "platform/lp/qs_lp.h"
#include "tests/platform/lp/lp_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Rows 0 to kPoints-1 are the degree rows, so the loops that look for cut rows start scanning at
// index kPoints.
constexpr int kPoints = 50;

// Frees the problem when the scope ends; copies are deleted so only one owner frees it.
struct Prob {
    QSprob p;
    explicit Prob(QSprob q) : p(q) {}
    ~Prob() { QSfree_prob(p); }
    Prob(const Prob&) = delete;
    Prob& operator=(const Prob&) = delete;
};

// Adds subtour cuts for the components of x until x is connected or `rounds` run out.
Solution CutLoop(LpModel& m, QSprob p, int rounds) {
    // Each round splits x into components and adds one 'G' row with right-hand side 2 for each
    // component, then solves again. An empty component list ends the loop early. The rows are
    // added through m, so the model keeps the same rows as p. With rounds 0, the result is just
    // the first solve.
    Solution s = Solve(p, 1);
    for (int k = 0; k < rounds; ++k) {
        auto comps = Components(m, kPoints, s.x);
        if (comps.empty()) break;
        for (const auto& set : comps) m.AddRow(p, 'G', 2.0, CutRow(m, set, kPoints));
        s = Solve(p, 1);
    }
    return s;
}

// Checks an optimal minimization solution against the sign rules. Duals must be at least 0 on G
// rows and at most 0 on L rows, and are free on E rows. Reduced costs must equal c minus A
// transposed pi. A column at its lower bound ('0') needs rc of at least 0, one at its upper bound
// ('2') at most 0, and a basic column 0. The Lagrangian bound built from pi and rc must equal the
// objective.
void ExpectSignRules(const LpModel& m, const Solution& s) {
    ASSERT_EQ(s.status, QS_LP_OPTIMAL);
    double lagrange = 0.0;
    for (int i = 0; i < m.Rows(); ++i) {
        if (m.sense[i] == 'G') {
            EXPECT_GE(s.pi[i], 0.0) << "row " << i;
        } else if (m.sense[i] == 'L') {
            EXPECT_LE(s.pi[i], 0.0) << "row " << i;
        }
        lagrange += s.pi[i] * m.rhs[i];
    }
    std::vector<double> a = m.Transposed(s.pi);
    double primal = 0.0;
    for (int j = 0; j < m.Cols(); ++j) {
        const LpColumn& c = m.cols[j];
        EXPECT_NEAR(s.rc[j], c.obj - a[j], 1e-9) << "column " << j;
        // A column with equal bounds cannot move, so either sign of rc is consistent; its
        // Lagrangian term uses lo or up, which are the same value.
        if (c.lo == c.up) {
            // A fixed column may price either way.
        } else if (s.cstat[j] == '0') {
            EXPECT_GE(s.rc[j], -1e-7) << "column " << j;
        } else if (s.cstat[j] == '2') {
            EXPECT_LE(s.rc[j], 1e-7) << "column " << j;
        } else {
            EXPECT_NEAR(s.rc[j], 0.0, 1e-7) << "column " << j;
        }
        EXPECT_GE(s.x[j], c.lo - 1e-9);
        EXPECT_LE(s.x[j], c.up + 1e-9);
        // A nonnegative rc is priced at the lower bound and a negative one at the upper, which is
        // the least value rc_j x_j can take in the box. For example, rc 3 with bounds 0 and 1 adds
        // 0, and rc -2 adds -2.
        lagrange += s.rc[j] >= 0 ? s.rc[j] * c.lo : s.rc[j] * c.up;
        primal += c.obj * s.x[j];
    }
    EXPECT_NEAR(primal, s.obj, 1e-6);
    // The duals with their reduced costs bound the objective from below, and tightly.
    EXPECT_NEAR(lagrange, s.obj, 1e-6);
}

// Four stages change one problem in turn, each on top of the previous ones. After each stage, the
// warm dual re-solve and a fresh primal solve of the current model must both keep the sign rules
// and reach the same objective.
TEST(QsSolve, DualsAndReducedCostsKeepTheSignRules) {
    LpModel m = DegreeLp(kPoints, 7);
    Prob lp(m.Load());
    struct Stage {
        std::string name;
        std::function<void(LpModel&, QSprob, const Solution&)> change;
    };
    const std::vector<Stage> stages = {
        {"degree rows only", [](LpModel&, QSprob, const Solution&) {}},
        {"subtour cuts", [](LpModel& m, QSprob p, const Solution&) { CutLoop(m, p, 3); }},
        {"packing rows with sense L",
         [](LpModel& m, QSprob p, const Solution&) {
             // For three windows of six points (start to start+5), adds a row limiting the edges
             // with both ends in the window to at most 5.
             for (int start : {0, 10, 20}) {
                 std::vector<std::pair<int, double>> inner;
                 for (int j = 0; j < m.Cols(); ++j)
                     if (m.ends[j].first >= start && m.ends[j].second < start + 6)
                         inner.push_back({j, 1.0});
                 m.AddRow(p, 'L', 5.0, inner);
             }
         }},
        {"branching bounds",
         [](LpModel& m, QSprob p, const Solution& s) {
             // Takes the first column above 0.5 and gives it an upper bound of 0, and the first
             // nonbasic column at 0 and gives it a lower bound of 1, like the two sides of a
             // branch.
             int hi = -1, zero = -1;
             for (int j = 0; j < m.Cols(); ++j) {
                 if (s.x[j] > 0.5 && hi < 0) hi = j;
                 if (s.x[j] < 1e-9 && s.cstat[j] == '0' && zero < 0) zero = j;
             }
             m.SetBound(p, hi, 'U', 0.0);
             m.SetBound(p, zero, 'L', 1.0);
         }},
    };
    // s always holds the latest solution, which the next stage's change reads.
    Solution s = Solve(lp.p, 1);
    for (const Stage& st : stages) {
        SCOPED_TRACE(st.name);
        st.change(m, lp.p, s);
        s = Solve(lp.p, 1);
        ExpectSignRules(m, s);
        // The primal method lands on the same optimum with the same rules.
        Prob fresh(m.Load());
        Solution t = Solve(fresh.p, 2);
        ExpectSignRules(m, t);
        EXPECT_NEAR(t.obj, s.obj, 1e-6);
    }
}

// Each case starts a new problem, runs setup, and solves to optimal, then applies its change. The
// warm solve from the kept basis must finish within kWarmLimit iterations. A cold load of the same
// model must hit QS_LP_ITER_LIMIT under that limit, and its unlimited objective must equal the
// warm one.
TEST(QsSolve, WarmResolvesAfterEachKindOfChangeTakeFewIterations) {
    // A cold start needs at least one iteration per degree row; a warm one only a few.
    constexpr int kWarmLimit = 20;
    struct Case {
        std::string name;
        std::function<void(LpModel&, QSprob, const Solution&)> setup;
        std::function<void(LpModel&, QSprob, const Solution&)> change;
    };
    // Carries the columns deleted in the setup of "columns added", with their end points, into
    // that case's change. Both lambdas capture them by reference.
    std::vector<LpColumn> stash;
    std::vector<std::pair<int, int>> stash_ends;
    auto cuts = [](LpModel& m, QSprob p, const Solution&) { CutLoop(m, p, 4); };
    // Scans from the last column down and keeps up to count columns that are nonbasic at exactly
    // 0, so the newest columns are taken first.
    auto nonbasic_zero_columns = [](const LpModel& m, const Solution& s, size_t count) {
        std::vector<int> cols;
        for (int j = m.Cols() - 1; j >= 0 && cols.size() < count; --j)
            if (s.cstat[j] == '0' && s.x[j] == 0.0) cols.push_back(j);
        return cols;
    };
    const std::vector<Case> cases = {
        {"subtour rows added", [](LpModel& m, QSprob p, const Solution&) { CutLoop(m, p, 1); },
         [](LpModel& m, QSprob p, const Solution& s) {
             auto comps = Components(m, kPoints, s.x);
             ASSERT_FALSE(comps.empty());
             for (const auto& set : comps) m.AddRow(p, 'G', 2.0, CutRow(m, set, kPoints));
         }},
        {"tight cut rows of least dual pivoted in and deleted", cuts,
         [](LpModel& m, QSprob p, const Solution& s) {
             std::vector<int> tight;
             // Rows from kPoints on are cut rows; rstat '0' marks the tight ones that the case
             // name refers to.
             for (int i = kPoints; i < m.Rows(); ++i)
                 if (s.rstat[i] == '0') tight.push_back(i);
             ASSERT_GE(tight.size(), 2u);
             // Orders the tight rows by dual, least first. The two with the least pi are pivoted
             // into the basis and then deleted from both p and m.
             std::sort(tight.begin(), tight.end(), [&](int a, int b) { return s.pi[a] < s.pi[b]; });
             std::vector<int> rows = {tight[0], tight[1]};
             ASSERT_EQ(QSopt_pivotin_row(p, 2, rows.data()), 0);
             m.DeleteRows(p, rows);
         }},
        {"nonbasic columns deleted", cuts,
         [&](LpModel& m, QSprob p, const Solution& s) {
             m.DeleteColumns(p, nonbasic_zero_columns(m, s, 300));
         }},
        {"columns added",
         [&](LpModel& m, QSprob p, const Solution& s) {
             stash.clear();
             stash_ends.clear();
             // Copies are taken from m before the same columns are deleted, while the indices
             // still match the solved problem.
             for (int j : nonbasic_zero_columns(m, s, 300)) {
                 stash.push_back(m.cols[j]);
                 stash_ends.push_back(m.ends[j]);
             }
             m.DeleteColumns(p, nonbasic_zero_columns(m, s, 300));
             // A few come back cheaper, so that they enter the basis.
             for (size_t k = 0; k < stash.size() && k < 5; ++k) stash[k].obj = std::floor(stash[k].obj / 2);
         },
         [&](LpModel& m, QSprob p, const Solution&) {
             // m.ends is extended here next to each added column, so it stays aligned with m.cols
             // for later scans by index.
             for (size_t k = 0; k < stash.size(); ++k) {
                 m.AddColumn(p, stash[k]);
                 m.ends.push_back(stash_ends[k]);
             }
         }},
        {"upper bound of a column at one set to zero", cuts,
         [](LpModel& m, QSprob p, const Solution& s) {
             // Returns after the first column at one, so exactly one bound changes.
             for (int j = 0; j < m.Cols(); ++j)
                 if (s.x[j] > 0.99) return m.SetBound(p, j, 'U', 0.0);
         }},
        {"lower bound of a column at zero set to one", cuts,
         [](LpModel& m, QSprob p, const Solution& s) {
             // Returns after the first nonbasic column at zero, so only that column's lower bound
             // is raised.
             for (int j = 0; j < m.Cols(); ++j)
                 if (s.cstat[j] == '0' && s.x[j] == 0.0) return m.SetBound(p, j, 'L', 1.0);
         }},
        {"sense of a degree row changed", cuts,
         [](LpModel& m, QSprob p, const Solution&) { m.ChangeSense(p, 3, 'G'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LpModel m = DegreeLp(kPoints, 11);
        Prob lp(m.Load());
        Solution s = Solve(lp.p, 1);
        c.setup(m, lp.p, s);
        s = Solve(lp.p, 1);
        ASSERT_EQ(s.status, QS_LP_OPTIMAL);
        c.change(m, lp.p, s);
        // Continues from the basis left by the last solve of lp, limited to kWarmLimit iterations
        // by the third argument.
        Solution warm = Solve(lp.p, 1, kWarmLimit);
        ASSERT_EQ(warm.status, QS_LP_OPTIMAL);
        Prob cold(m.Load());
        // The cold start must fail to finish within the same limit, which shows that the warm
        // solve gained from its basis.
        EXPECT_EQ(Solve(cold.p, 1, kWarmLimit).status, QS_LP_ITER_LIMIT);
        Solution full = Solve(cold.p, 1);
        EXPECT_NEAR(warm.obj, full.obj, 1e-6);
    }
}

// Each case makes a solved problem infeasible. Both methods must report QS_LP_INFEASIBLE, and the
// y from QSget_infeas_array must give a ProofValue above 1e-6.
TEST(QsSolve, InfeasibleProblemsComeWithACheckedProof) {
    struct Case {
        std::string name;
        std::function<void(LpModel&, QSprob)> change;
    };
    const std::vector<Case> cases = {
        {"cut row that no tour meets",
         [](LpModel& m, QSprob p) {
             // Five points have at most 10 edge ends to share with the rest.
             m.AddRow(p, 'G', 11.0, CutRow(m, {0, 1, 2, 3, 4}, kPoints));
         }},
        {"equality row that no bounds can meet",
         [](LpModel& m, QSprob p) { m.AddRow(p, 'E', 1000.0, {{0, 1.0}, {1, 2.0}, {5, -1.0}}); }},
        {"three edges fixed at one point",
         [](LpModel& m, QSprob p) {
             // The case takes columns 0 to 2 as edges at one point; with a lower bound of 1 each,
             // that point's degree goes past the 2 that the ten-ends count of the first case
             // implies.
             for (int j = 0; j < 3; ++j) m.SetBound(p, j, 'L', 1.0);
         }},
        {"packing row below what the degree rows need",
         [](LpModel& m, QSprob p) {
             std::vector<std::pair<int, double>> all;
             for (int j = 0; j < m.Cols(); ++j) all.push_back({j, 1.0});
             // Degree 2 at every point makes the edges sum to kPoints, for example 50 edges for 50
             // points, while this row allows only 49.
             m.AddRow(p, 'L', kPoints - 1.0, all);
         }},
    };
    for (int method : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (method == 1 ? " (dual)" : " (primal)"));
            LpModel m = DegreeLp(kPoints, 3);
            Prob lp(m.Load());
            ASSERT_EQ(Solve(lp.p, 1).status, QS_LP_OPTIMAL);
            c.change(m, lp.p);
            int status = 0;
            ASSERT_EQ(method == 1 ? QSopt_dual(lp.p, &status) : QSopt_primal(lp.p, &status), 0);
            ASSERT_EQ(status, QS_LP_INFEASIBLE);
            // One entry per row of the model after the change, since the changes may add rows.
            std::vector<double> y(m.Rows());
            ASSERT_EQ(QSget_infeas_array(lp.p, y.data()), 0);
            EXPECT_GT(ProofValue(m, y), 1e-6);
        }
    }
}

// For each method, a limit of 5 is stored and read back. The solve returns 0 with status
// QS_LP_ITER_LIMIT, QSget_status repeats that status, and a further solve without the limit
// reaches the optimum.
TEST(QsSolve, IterationLimitGivesStatusFourAndIsKept) {
    LpModel m = DegreeLp(kPoints, 5);
    for (int method : {1, 2}) {
        Prob lp(m.Load());
        ASSERT_EQ(QSset_param(lp.p, QS_PARAM_SIMPLEX_MAX_ITERATIONS, 5), 0);
        int limit = 0, status = 0;
        ASSERT_EQ(QSget_param(lp.p, QS_PARAM_SIMPLEX_MAX_ITERATIONS, &limit), 0);
        EXPECT_EQ(limit, 5);
        ASSERT_EQ(method == 1 ? QSopt_dual(lp.p, &status) : QSopt_primal(lp.p, &status), 0);
        EXPECT_EQ(status, QS_LP_ITER_LIMIT);
        ASSERT_EQ(QSget_status(lp.p, &status), 0);
        EXPECT_EQ(status, QS_LP_ITER_LIMIT);
        // Continuing from where it stopped, without the limit, reaches the optimum.
        EXPECT_EQ(Solve(lp.p, method).status, QS_LP_OPTIMAL);
    }
}

TEST(QsSolve, LimitedSolvesAfterAChangeReportOnlyWhatTheyComputed) {
    // After each change, a dual solve under a limit of new iterations from the current basis.
    // Its results must be those of the basis it stopped at: x within the bounds of nonbasic
    // columns, an objective equal to c.x, and never below the bound the old basis proved when
    // the change only tightens. A solve stopped before its first iteration has computed
    // nothing and gives no results. With room enough it ends where a full solve of a fresh
    // copy ends.
    struct Change {
        std::string name;
        bool tightens;  // the old objective stays a lower bound
        std::function<void(LpModel&, QSprob, const Solution&)> apply;
    };
    const std::vector<Change> changes = {
        {"subtour rows added", true,
         [](LpModel& m, QSprob p, const Solution& s) {
             auto comps = Components(m, kPoints, s.x);
             ASSERT_FALSE(comps.empty());
             for (const auto& set : comps) m.AddRow(p, 'G', 2.0, CutRow(m, set, kPoints));
         }},
        {"upper bound of a column at one set to zero", true,
         [](LpModel& m, QSprob p, const Solution& s) {
             for (int j = 0; j < m.Cols(); ++j)
                 if (s.x[j] > 0.99) return m.SetBound(p, j, 'U', 0.0);
             // If no column is at one, the case fails instead of going on unchanged.
             FAIL() << "no column at one";
         }},
        {"tight cut row pivoted in and deleted", false,
         [](LpModel& m, QSprob p, const Solution& s) {
             std::vector<int> rows;
             // The rows.empty() condition stops the scan at the first tight cut row, so only one
             // row is pivoted in and deleted.
             for (int i = kPoints; i < m.Rows() && rows.empty(); ++i)
                 if (s.rstat[i] == '0') rows.push_back(i);
             ASSERT_FALSE(rows.empty());
             ASSERT_EQ(QSopt_pivotin_row(p, 1, rows.data()), 0);
             m.DeleteRows(p, rows);
         }},
    };
    for (const Change& c : changes) {
        // Limit 0 checks that no results are given; 1 and 3 check partial results; 1000 must be
        // enough to reach the optimum.
        for (int limit : {0, 1, 3, 1000}) {
            SCOPED_TRACE(c.name + ", limit " + std::to_string(limit));
            LpModel m = DegreeLp(kPoints, 11);
            Prob lp(m.Load());
            // One round of cuts gives the third change a cut row to pivot in and delete.
            Solution s = CutLoop(m, lp.p, 1);
            ASSERT_EQ(s.status, QS_LP_OPTIMAL);
            c.apply(m, lp.p, s);
            ASSERT_EQ(QSset_param(lp.p, QS_PARAM_SIMPLEX_MAX_ITERATIONS, limit), 0);
            int status = 0;
            ASSERT_EQ(QSopt_dual(lp.p, &status), 0);
            ASSERT_EQ(QSset_param(lp.p, QS_PARAM_SIMPLEX_MAX_ITERATIONS, QS_DEFAULT_MAX_ITERATIONS), 0);
            Prob cold(m.Load());
            Solution full = Solve(cold.p, 1);
            ASSERT_EQ(full.status, QS_LP_OPTIMAL);
            double obj = 0.0;
            if (limit == 0) {
                EXPECT_EQ(status, QS_LP_ITER_LIMIT);
                // Captures stderr so that the exact messages from both refused getters can be
                // compared, one line per call in call order.
                testing::internal::CaptureStderr();
                EXPECT_NE(QSget_objval(lp.p, &obj), 0);
                std::vector<double> x(m.Cols());
                EXPECT_NE(QSget_x_array(lp.p, x.data()), 0);
                EXPECT_EQ(testing::internal::GetCapturedStderr(),
                          "QSget_objval: no solution since the last change\n"
                          "QSget_x_array: no solution since the last change\n");
                continue;
            }
            Solution r = Read(lp.p);
            EXPECT_EQ(r.status, status);
            double cx = 0.0;
            for (int j = 0; j < m.Cols(); ++j) {
                cx += m.cols[j].obj * r.x[j];
                // Nonbasic columns must sit exactly on the bound their status names; basic columns
                // are only checked through c.x.
                if (r.cstat[j] == '0') { EXPECT_NEAR(r.x[j], m.cols[j].lo, 1e-9) << "column " << j; }
                if (r.cstat[j] == '2') { EXPECT_NEAR(r.x[j], m.cols[j].up, 1e-9) << "column " << j; }
            }
            EXPECT_NEAR(r.obj, cx, 1e-6);
            // A change that only tightens leaves the old optimum as a floor, and the fresh optimum
            // bounds any basis the dual method passes through from above.
            if (c.tightens) {
                EXPECT_GE(r.obj, s.obj - 1e-6);
                EXPECT_LE(r.obj, full.obj + 1e-6);
            }
            if (status == QS_LP_OPTIMAL) {
                EXPECT_NEAR(r.obj, full.obj, 1e-6);
            } else {
                EXPECT_EQ(status, QS_LP_ITER_LIMIT);
                EXPECT_LT(limit, 1000);
            }
            // A limit of 1000 must always be enough to finish.
            if (limit == 1000) { EXPECT_EQ(status, QS_LP_OPTIMAL); }
        }
    }
}

TEST(QsSolve, StrongBranchingIsRepeatableAndLeavesTheProblemAsItWas) {
    LpModel m = DegreeLp(kPoints, 7);
    Prob lp(m.Load());
    Solution before = CutLoop(m, lp.p, 4);
    ASSERT_EQ(before.status, QS_LP_OPTIMAL);
    std::vector<int> cand;
    // Collects up to six columns strictly between 0.01 and 0.99 as branching candidates.
    for (int j = 0; j < m.Cols() && cand.size() < 6; ++j)
        if (before.x[j] > 0.01 && before.x[j] < 0.99) cand.push_back(j);
    ASSERT_FALSE(cand.empty()) << "the fixture should leave a fractional solution";
    int k = static_cast<int>(cand.size());
    // Set far above any branch value; a branch with no solution must report exactly this bound.
    const double far = before.obj + 1e6;
    std::vector<double> down(k), up(k), down2(k), up2(k);
    // Two calls with the same arguments must give identical values and must leave the stored
    // solution and basis exactly as they were.
    ASSERT_EQ(QSopt_strongbranch(lp.p, k, cand.data(), nullptr, down.data(), up.data(), 10000, far), 0);
    ASSERT_EQ(QSopt_strongbranch(lp.p, k, cand.data(), nullptr, down2.data(), up2.data(), 10000, far), 0);
    EXPECT_EQ(down, down2);
    EXPECT_EQ(up, up2);

    Solution after = Read(lp.p);
    EXPECT_EQ(after.status, before.status);
    EXPECT_EQ(after.obj, before.obj);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.pi, before.pi);
    EXPECT_EQ(after.rc, before.rc);
    EXPECT_EQ(after.cstat, before.cstat);
    EXPECT_EQ(after.rstat, before.rstat);

    // With enough iterations each value is the optimum of the branch, solved on its own.
    for (int t = 0; t < k; ++t) {
        for (int side = 0; side < 2; ++side) {
            // Copies the model, so the bound only changes the branch. Side 0 is the down branch
            // (upper bound 0) and side 1 the up branch (lower bound 1).
            LpModel branch = m;
            Prob fresh(branch.Load());
            branch.SetBound(fresh.p, cand[t], side == 0 ? 'U' : 'L', side == 0 ? 0.0 : 1.0);
            Solution s = Solve(fresh.p, 1);
            double got = side == 0 ? down[t] : up[t];
            if (s.status == QS_LP_INFEASIBLE) {
                EXPECT_EQ(got, far);
                continue;
            }
            EXPECT_NEAR(got, s.obj, 1e-6) << "candidate " << cand[t] << " side " << side;
        }
    }

    // Values are capped at the bound passed in.
    const double cap = before.obj + 1e-3;
    // The cap sits only 1e-3 above the objective, so each value must lie between the current
    // objective and the cap.
    ASSERT_EQ(QSopt_strongbranch(lp.p, k, cand.data(), nullptr, down.data(), up.data(), 10000, cap), 0);
    for (int t = 0; t < k; ++t) {
        EXPECT_LE(down[t], cap);
        EXPECT_LE(up[t], cap);
        EXPECT_GE(down[t], before.obj - 1e-9);
        EXPECT_GE(up[t], before.obj - 1e-9);
    }
    // The capped call must also leave x unchanged.
    EXPECT_EQ(Read(lp.p).x, before.x);
}

}  // namespace

// Solves four seeds one after another, then the same four in parallel threads. Each thread writes
// only its own slot of together, and the results must match the sequential ones exactly.
TEST(QsSolve, ProblemsOfSeveralThreadsAtOnceSolveAsOneAtATime) {
    // Solves run in worker threads; each thread's problems start from that thread's own blank
    // solver model.
    constexpr int kThreads = 4;
    auto solve = [](int seed) {
        LpModel m = DegreeLp(kPoints, seed);
        Prob lp(m.Load());
        return CutLoop(m, lp.p, 4);
    };
    std::vector<Solution> alone;
    for (int t = 0; t < kThreads; ++t) alone.push_back(solve(11 + t));
    std::vector<Solution> together(kThreads);
    std::vector<std::thread> threads;
    // t is captured by copy so each thread keeps its own index. together is sized beforehand, so
    // the threads' writes never reallocate it.
    for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { together[t] = solve(11 + t); });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(together[t].status, QS_LP_OPTIMAL);
        EXPECT_EQ(together[t].obj, alone[t].obj);
        EXPECT_EQ(together[t].x, alone[t].x);
    }
}

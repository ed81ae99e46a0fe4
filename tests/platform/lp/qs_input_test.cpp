// Calls the library must refuse without touching the problem, and parameters.

#include "platform/lp/qs_lp.h"
#include "tests/platform/lp/lp_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

// Owns one QSprob and frees it with QSfree_prob when the scope ends, so a failed ASSERT that
// leaves the test early still releases the problem. Copying is deleted so that no two owners free
// the same problem.
struct Prob {
    QSprob p;
    explicit Prob(QSprob q) : p(q) {}
    ~Prob() { QSfree_prob(p); }
    Prob(const Prob&) = delete;
    Prob& operator=(const Prob&) = delete;
};

// Each case gets a freshly loaded and solved three-point problem and makes one call that must
// return nonzero. The row and column counts, x and both basis status arrays are then compared with
// their values from before the call, so a call that refused but still applied part of its change
// is caught.
TEST(QsInput, BadCallsAreRefusedAndLeaveTheProblemUnchanged) {
    // Captured by copy ([=]) in the two cases that feed a NaN coefficient or bound.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string name;
        // Takes the problem and returns the library's return code, where nonzero counts as a
        // refusal.
        std::function<int(QSprob)> call;
    };
    const std::vector<Case> cases = {
        {"row with a bad sense", [](QSprob p) { return QSnew_row(p, 1.0, 'X', nullptr); }},
        {"row with an infinite right-hand side",
         [](QSprob p) { return QSnew_row(p, QS_MAXDOUBLE, 'G', nullptr); }},
        {"row with a name", [](QSprob p) { return QSnew_row(p, 1.0, 'G', "r"); }},
        {"row naming a missing column",
         [](QSprob p) {
             // Index 10 lies past columns 0 to 2 of the three-column problem, so the single entry
             // names a column that does not exist.
             int cnt = 1, beg = 0, ind = 10;
             double val = 1, rhs = 1;
             char s = 'G';
             return QSadd_rows(p, 1, &cnt, &beg, &ind, &val, &rhs, &s, nullptr);
         }},
        {"row naming one column twice",
         [](QSprob p) {
             // Both entries name column 1, so the row carries a duplicated index with otherwise
             // valid data.
             int cnt = 2, beg = 0, ind[] = {1, 1};
             double val[] = {1, 1}, rhs = 1;
             char s = 'G';
             return QSadd_rows(p, 1, &cnt, &beg, ind, val, &rhs, &s, nullptr);
         }},
        {"row with a coefficient not a number",
         [=](QSprob p) {
             int cnt = 1, beg = 0, ind = 1;
             double val = nan, rhs = 1;
             char s = 'G';
             return QSadd_rows(p, 1, &cnt, &beg, &ind, &val, &rhs, &s, nullptr);
         }},
        {"negative row count", [](QSprob p) { return QSadd_rows(p, -1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }},
        {"column naming a missing row",
         [](QSprob p) {
             // Row 3 is one past the last of rows 0 to 2.
             int cnt = 1, beg = 0, ind = 3;
             double val = 1, obj = 1, lo = 0, up = 1;
             return QSadd_cols(p, 1, &cnt, &beg, &ind, &val, &obj, &lo, &up, nullptr);
         }},
        {"column with a bound not a number",
         [=](QSprob p) {
             // With cnt 0 and null index and value arrays, the column has no entries, so the NaN
             // lower bound is the only reason left to refuse it.
             int cnt = 0, beg = 0;
             double obj = 1, lo = nan, up = 1;
             return QSadd_cols(p, 1, &cnt, &beg, nullptr, nullptr, &obj, &lo, &up, nullptr);
         }},
        {"deleting a missing row", [](QSprob p) { int r = 3; return QSdelete_rows(p, 1, &r); }},
        {"deleting a negative column", [](QSprob p) { int c = -1; return QSdelete_cols(p, 1, &c); }},
        {"bound of a missing column",
         [](QSprob p) {
             // Column 9 lies beyond columns 0 to 2.
             int c = 9;
             char lu = 'L';
             double b = 0;
             return QSchange_bounds(p, 1, &c, &lu, &b);
         }},
        {"bound neither lower nor upper",
         [](QSprob p) {
             int c = 0;
             // Column 0 exists, so the refusal can only come from 'B', which is neither of the
             // letters 'L' and 'U' that the other bound calls use.
             char lu = 'B';
             double b = 0;
             return QSchange_bounds(p, 1, &c, &lu, &b);
         }},
        {"sense of a missing row", [](QSprob p) { return QSchange_sense(p, 5, 'G'); }},
        {"sense unknown", [](QSprob p) { return QSchange_sense(p, 0, 'Q'); }},
        {"pivoting in a missing row", [](QSprob p) { int r = 7; return QSopt_pivotin_row(p, 1, &r); }},
        {"basis with too many basic variables",
         [](QSprob p) {
             // Three columns and one row marked '1' give four basic entries in a problem with only
             // three rows.
             const char c[] = {'1', '1', '1'}, r[] = {'0', '0', '1'};
             return QSload_basis_array(p, c, r);
         }},
        {"basis with an unknown character",
         [](QSprob p) {
             // Same shape as the case above, with '3' in place of a column status.
             const char c[] = {'1', '1', '3'}, r[] = {'0', '0', '1'};
             return QSload_basis_array(p, c, r);
         }},
        {"basis file from a stored basis",
         [](QSprob p) { return QSwrite_basis(p, reinterpret_cast<QSbas>(p), "b.bas"); }},
    };
    // Three points, three edges, degree rows; solved so that a refused call could only spoil it.
    LpModel m = DegreeLp(3, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new problem per case keeps damage done by one case from showing up in the next.
        Prob lp(m.Load());
        // Solving first gives an optimal x and basis that a bad call could disturb; Read later
        // takes the same values for comparison.
        Solution before = Solve(lp.p, 1);
        ASSERT_EQ(before.status, QS_LP_OPTIMAL);
        EXPECT_NE(c.call(lp.p), 0);
        EXPECT_EQ(QSget_rowcount(lp.p), 3);
        EXPECT_EQ(QSget_colcount(lp.p), 3);
        Solution after = Read(lp.p);
        EXPECT_EQ(after.x, before.x);
        EXPECT_EQ(after.cstat, before.cstat);
        EXPECT_EQ(after.rstat, before.rstat);
    }
}

// Results require a solve since the last change. x is refused before any solve and given after
// one. An infeasibility proof is refused because the problem is optimal. A bound change then
// withdraws the objective and duals and sets the status back to QS_LP_UNSOLVED.
TEST(QsInput, ResultsNeedASolveSinceTheLastChange) {
    LpModel m = DegreeLp(4, 1);
    Prob lp(m.Load());
    std::vector<double> x(m.Cols()), pi(m.Rows());
    double obj = 0;
    EXPECT_NE(QSget_x_array(lp.p, x.data()), 0);
    ASSERT_EQ(Solve(lp.p, 1).status, QS_LP_OPTIMAL);
    EXPECT_EQ(QSget_x_array(lp.p, x.data()), 0);
    EXPECT_NE(QSget_infeas_array(lp.p, pi.data()), 0);
    // Any change after the solve, here column 0's upper bound set to 0, makes the earlier results
    // unavailable.
    m.SetBound(lp.p, 0, 'U', 0.0);
    EXPECT_NE(QSget_objval(lp.p, &obj), 0);
    EXPECT_NE(QSget_pi_array(lp.p, pi.data()), 0);
    int status = 0;
    ASSERT_EQ(QSget_status(lp.p, &status), 0);
    EXPECT_EQ(status, QS_LP_UNSOLVED);
}

TEST(QsInput, ParametersTakeOnlyTheirKnownValues) {
    struct Case {
        int param, value;
        bool ok;
    };
    // Cases for one parameter run in order on the same problem, so a refused value is checked
    // against the value an earlier case accepted.
    const Case cases[] = {
        {QS_PARAM_PRIMAL_PRICING, QS_PRICE_PDEVEX, true}, {QS_PARAM_PRIMAL_PRICING, 9, false},
        {QS_PARAM_DUAL_PRICING, QS_PRICE_DDANTZIG, true}, {QS_PARAM_DUAL_PRICING, QS_PRICE_DSTEEP, true},
        {QS_PARAM_DUAL_PRICING, 1, false},                {QS_PARAM_SIMPLEX_DISPLAY, 0, true},
        {QS_PARAM_SIMPLEX_DISPLAY, 2, false},             {QS_PARAM_SIMPLEX_MAX_ITERATIONS, 26, true},
        {QS_PARAM_SIMPLEX_MAX_ITERATIONS, -1, false},     {QS_PARAM_SIMPLEX_SCALING, 0, true},
        {QS_PARAM_SIMPLEX_SCALING, 5, false},             {3, 0, false},
    };
    Prob lp(QScreate_prob("p", QS_MIN));
    ASSERT_NE(lp.p, nullptr);
    int v = 0;
    ASSERT_EQ(QSget_param(lp.p, QS_PARAM_SIMPLEX_MAX_ITERATIONS, &v), 0);
    EXPECT_EQ(v, QS_DEFAULT_MAX_ITERATIONS);
    for (const Case& c : cases) {
        SCOPED_TRACE("parameter " + std::to_string(c.param) + " value " + std::to_string(c.value));
        // old is only used when QSget_param succeeds, and it then holds the value from before the
        // set.
        int old = -5;
        bool known = QSget_param(lp.p, c.param, &old) == 0;
        EXPECT_EQ(QSset_param(lp.p, c.param, c.value) == 0, c.ok);
        // An unknown parameter, such as 3, has nothing to read back, so only the refusal of the
        // set is checked.
        if (!known) continue;
        ASSERT_EQ(QSget_param(lp.p, c.param, &v), 0);
        // A refused value must leave the previous one in place. For example, after QS_PRICE_PDEVEX
        // is accepted, 9 is refused and QS_PRICE_PDEVEX reads back.
        EXPECT_EQ(v, c.ok ? c.value : old);
    }
    // Passing -1 where QS_MIN went must yield no problem at all.
    EXPECT_EQ(QScreate_prob("max", -1), nullptr);
}

TEST(QsInput, ProblemBuiltRowByRowSolvesLikeOneLoadedWhole) {
    // An empty problem grown with rows and columns, each solved with both methods.
    LpModel m = DegreeLp(8, 2);
    // Starts with no rows or columns. All rows are added first, without coefficients, so that
    // every row index already exists when a later column names it.
    Prob grown(QScreate_prob("grown", QS_MIN));
    ASSERT_NE(grown.p, nullptr);
    for (int i = 0; i < m.Rows(); ++i) ASSERT_EQ(QSnew_row(grown.p, m.rhs[i], m.sense[i], nullptr), 0);
    for (const LpColumn& c : m.cols) {
        std::vector<int> ind;
        std::vector<double> val;
        // Splits each column's (row, value) pairs into the parallel index and value arrays that
        // QSadd_cols takes.
        for (auto [r, v] : c.entries) {
            ind.push_back(r);
            val.push_back(v);
        }
        // One column per call, so its entries start at slot 0 of the arrays.
        int cnt = static_cast<int>(ind.size()), beg = 0;
        double obj = c.obj, lo = c.lo, up = c.up;
        ASSERT_EQ(QSadd_cols(grown.p, 1, &cnt, &beg, ind.data(), val.data(), &obj, &lo, &up, nullptr), 0);
    }
    Prob whole(m.Load());
    // The grown problem is solved with method 1 and the whole one with method 2. Equal objectives
    // within 1e-9 show that both ways of building give the same LP.
    Solution a = Solve(grown.p, 1), b = Solve(whole.p, 2);
    ASSERT_EQ(a.status, QS_LP_OPTIMAL);
    ASSERT_EQ(b.status, QS_LP_OPTIMAL);
    EXPECT_NEAR(a.obj, b.obj, 1e-9);
}

}  // namespace

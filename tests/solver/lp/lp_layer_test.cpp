// The LP layer on small TSP degree LPs: messages and return codes, sign rules, warm re-solves,
// proofs of infeasibility, iteration limits and their dumps, strong branching.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/lp/qs_lp.h"
#include "solver/base/lp/lp_basis.h"
#include "solver/base/lp/lp_handle.h"
#include "tests/solver/cwd_fixture.h"
#include "tests/solver/fail_alloc.h"
#include "tests/solver/lp/tsp_lp.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// The first kPoints rows of each TSP LP are its degree rows; the cut rows added later start at
// index kPoints.
constexpr int kPoints = 16;
constexpr unsigned kSeed = 13;  // its subtour LP stays fractional

// Solves from the LP's current basis and every later solve runs in this folder, where an
// iteration limit leaves its dumps.
class LpLayer : public InTempDir {};

::testing::AssertionResult Has(const std::string& text, const std::string& part) {
    // Returns a gtest result instead of a bool, so a failed check prints the whole text and the
    // missing part.
    if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text << "\" lacks \"" << part << "\"";
}

// Statuses of the last solve and of the columns, read past the layer.
int LibraryStatus(lp_handle* lp) {
    // The -1 stays when the engine cannot report a status, and the EXPECT fails alongside it.
    int status = -1;
    EXPECT_EQ(QSget_status(lp->problem, &status), 0);
    return status;
}

std::vector<char> ColumnStatuses(lp_handle* lp) {
    lp_basis_info* info = nullptr;
    EXPECT_EQ(KSlp_get_info(lp, &info), 0);
    // Column statuses come first, then row statuses, in one vector. A single equality check
    // therefore covers the whole basis.
    std::vector<char> out(info->cstat, info->cstat + info->ccount);
    out.insert(out.end(), info->rstat, info->rstat + info->rcount);
    KSlp_release_info(&info);
    return out;
}

TEST_F(LpLayer, RefusalsPrintTheirMessages) {
    lp_handle* empty = nullptr;
    ASSERT_EQ(KSlp_init(&empty), 0);
    struct Case {
        std::string name;
        std::function<int()> call;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"create without a handle", [] { return KSlp_create(nullptr, "x"); },
         "KSlp_create called without an lp structure\n"},
        {"tune without a handle", [] { return KSlp_tune_small(nullptr); },
         "KSlp_tune_small called without an LP\n"},
        {"presolve without a handle", [] { return KSlp_disable_presolve(nullptr); },
         "KSlp_tune_small called without an LP\n"},
        {"perturb without a handle", [] { return KSlp_force_perturb(nullptr); },
         "KSlp_force_perturb called without an lp\n"},
        {"barrier method", [&] { return KSlp_opt(empty, 3); }, "qsopt does not yet have a barrier code\n"},
        {"unknown method", [&] { return KSlp_opt(empty, 0); }, "Nonexistent method in KSlp_opt\n"},
        {"dual without a problem", [&] { return KSlp_opt(empty, 1); }, "QSopt_dual failed\n"},
        {"primal without a problem", [&] { return KSlp_opt(empty, 2); }, "QSopt_primal failed\n"},
        {"new row without a problem", [&] { return KSlp_new_row(empty, 'G', 1.0); }, "QSnew_row failed\n"},
        {"single row delete", [&] { return KSlp_delete_row(empty, 0); }, "QSdelete_cols failed\n"},
        {"objective without a problem",
         [&] {
             double v;
             return KSlp_objval(empty, &v);
         },
         "QSget_objval failed"},
        {"x without a problem",
         [&] {
             double v;
             return KSlp_x(empty, &v);
         },
         "QSget_x_array\n"},
        {"dump without a problem", [&] { return KSlp_dump_to_file(empty, "a.lp"); }, "QSwrite_prob failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureStderr();
        int rc = c.call();
        std::string err = GetCapturedStderr();
        EXPECT_NE(rc, 0);
        // The library adds its own cause first; the layer's line ends the output.
        ASSERT_GE(err.size(), c.message.size());
        EXPECT_EQ(err.substr(err.size() - c.message.size()), c.message);
    }
    // Given a handle that has no problem, perturb and presolve settings return 0 instead of
    // refusing.
    EXPECT_EQ(KSlp_force_perturb(empty), 0);
    EXPECT_EQ(KSlp_disable_presolve(empty), 0);
    KSlp_release(&empty);
}

TEST_F(LpLayer, HandlesAreReplacedFreedAndReleased) {
    lp_handle* lp = nullptr;
    ASSERT_EQ(KSlp_init(&lp), 0);
    // The new row belongs to the first problem; the second create must drop it.
    ASSERT_EQ(KSlp_create(lp, "first"), 0);
    ASSERT_EQ(KSlp_new_row(lp, 'G', 1.0), 0);
    // A second create replaces the problem; a second init replaces the handle and its problem.
    ASSERT_EQ(KSlp_create(lp, "second"), 0);
    CaptureStderr();
    // On the fresh second problem the count read fails. The layer prints that it goes on and
    // reports 0 rows instead of the first problem's one.
    EXPECT_EQ(KSlp_row_count(lp), 0);
    EXPECT_EQ(GetCapturedStderr(), "QSget_rowcount failed - continue anyway\n");
    ASSERT_EQ(KSlp_new_row(lp, 'L', 3.0), 0);
    EXPECT_EQ(KSlp_row_count(lp), 1);
    // Init on a handle that already exists replaces it with a new handle whose problem pointer is
    // null.
    ASSERT_EQ(KSlp_init(&lp), 0);
    ASSERT_NE(lp, nullptr);
    EXPECT_EQ(lp->problem, nullptr);
    ASSERT_EQ(KSlp_create(lp, "third"), 0);
    lp_handle* kept = lp;
    // free_problem keeps the handle and drops only its problem. Release clears the pointer, and a
    // second release and a free on the null pointer must do nothing.
    KSlp_free_problem(&lp);
    EXPECT_EQ(lp, kept);
    EXPECT_EQ(lp->problem, nullptr);
    KSlp_release(&lp);
    EXPECT_EQ(lp, nullptr);
    KSlp_release(&lp);
    KSlp_free_problem(&lp);

    // The failing allocator stays in force to the end of the test, so init's very first allocation
    // fails and lp must stay null.
    FailAllocAfter fail(0);
    CaptureStderr();
    EXPECT_EQ(KSlp_init(&lp), 1);
    EXPECT_TRUE(Has(GetCapturedStderr(), "Out of memory in KSlp_init\n"));
    EXPECT_EQ(lp, nullptr);
}

TEST_F(LpLayer, ParametersAreThoseTheEngineAsksFor) {
    auto param = [](lp_handle* lp, int which) {
        int v = -1;
        EXPECT_EQ(QSget_param(lp->problem, which, &v), 0);
        return v;
    };
    // The loaded handle is checked next to one only created empty, so both ways of making a
    // problem set the same three parameters.
    TspLp m(kPoints, kSeed);  // loaded whole
    lp_handle* created = nullptr;
    ASSERT_EQ(KSlp_init(&created), 0);
    ASSERT_EQ(KSlp_create(created, "empty"), 0);
    for (lp_handle* lp : {m.lp(), created}) {
        EXPECT_EQ(param(lp, QS_PARAM_DUAL_PRICING), QS_PRICE_DSTEEP);
        EXPECT_EQ(param(lp, QS_PARAM_SIMPLEX_SCALING), 0);
        EXPECT_EQ(param(lp, QS_PARAM_SIMPLEX_DISPLAY), 0);
    }
    // Tuning for small LPs switches primal pricing to devex and dual pricing to Dantzig, and
    // leaves display and scaling as they were.
    ASSERT_EQ(KSlp_tune_small(m.lp()), 0);
    EXPECT_EQ(param(m.lp(), QS_PARAM_PRIMAL_PRICING), QS_PRICE_PDEVEX);
    EXPECT_EQ(param(m.lp(), QS_PARAM_DUAL_PRICING), QS_PRICE_DDANTZIG);
    EXPECT_EQ(param(m.lp(), QS_PARAM_SIMPLEX_DISPLAY), 0);
    EXPECT_EQ(param(m.lp(), QS_PARAM_SIMPLEX_SCALING), 0);
    EXPECT_EQ(m.Solve(2).rc, 0) << "the tuned LP still solves";
    KSlp_release(&created);
}

TEST_F(LpLayer, DualsAndReducedCostsKeepTheSignRules) {
    for (int method : {1, 2}) {
        SCOPED_TRACE(method == 1 ? "dual" : "primal");
        TspLp m(kPoints, kSeed);
        m.CutLoop(4);
        // More rows than points means the loop added cuts, so the sign rules are checked on L and
        // G cut rows too, not only on degree rows.
        ASSERT_GT(m.Rows(), kPoints) << "the loop should have added subtour rows";
        LpResult s = m.Solve(method);
        ASSERT_EQ(s.rc, 0);
        // a[j] is the row duals times column j of the matrix, so the reduced cost must be the edge
        // length minus a[j].
        std::vector<double> a = m.Transposed(s.pi);
        double bound = 0.0, primal = 0.0;
        for (int i = 0; i < m.Rows(); ++i) {
            if (m.Row(i).sense == 'G') {
                // Minimising with a G row needs a nonnegative dual there; only that sense is
                // checked.
                EXPECT_GE(s.pi[i], 0.0) << "row " << i;
            }
            bound += s.pi[i] * m.Row(i).rhs;
        }
        for (int j = 0; j < m.Cols(); ++j) {
            EXPECT_NEAR(s.rc_vals[j], m.Col(j).len - a[j], 1e-9) << "column " << j;
            // With bounds 0 and 1, a column at zero may only have a nonnegative reduced cost, one
            // at one a nonpositive one, and one strictly between them zero, each within 1e-7.
            if (s.x[j] < 1e-9) {
                EXPECT_GE(s.rc_vals[j], -1e-7) << "column " << j;
            } else if (s.x[j] > 1 - 1e-9) {
                EXPECT_LE(s.rc_vals[j], 1e-7) << "column " << j;
            } else {
                EXPECT_NEAR(s.rc_vals[j], 0.0, 1e-7) << "column " << j;
            }
            // Duals and reduced costs bound every tour from below.
            bound += std::min(s.rc_vals[j], 0.0);
            primal += m.Col(j).len * s.x[j];
        }
        EXPECT_NEAR(primal, s.obj, 1e-6);
        // pi times rhs plus the negative reduced costs (each with x at one) is the dual bound. At
        // an optimum it equals both the objective and the sum of length times x.
        EXPECT_NEAR(bound, s.obj, 1e-6);
    }
}

TEST_F(LpLayer, WarmResolvesAfterEachKindOfChangeTakeFewIterations) {
    // A cold start needs about one iteration per degree row; a warm one only a few.
    constexpr int kWarmLimit = 6;
    std::vector<TspColumn> stash;
    struct Case {
        std::string name;
        std::function<void(TspLp&, const LpResult&)> setup;
        std::function<void(TspLp&, const LpResult&)> change;
    };
    auto nothing = [](TspLp&, const LpResult&) {};
    // Picks, from the last column backward, up to count columns that sit at zero with a reduced
    // cost above 1e-6. Their deletion does not change the optimum.
    auto zero_columns = [](const TspLp& m, const LpResult& s, size_t count) {
        std::vector<int> flags(m.Cols(), 0);
        size_t n = 0;
        for (int j = m.Cols() - 1; j >= 0 && n < count; --j)
            if (s.x[j] == 0.0 && s.rc_vals[j] > 1e-6) flags[j] = 1, ++n;
        return flags;
    };
    const std::vector<Case> cases = {
        {"subtour rows added", nothing,
         [](TspLp& m, const LpResult& s) {
             auto cuts = m.SubtourRows(s.x);
             ASSERT_FALSE(cuts.empty());
             ASSERT_EQ(m.AddRows(cuts), 0);
         }},
        {"cut rows deleted, tight and slack alike",
         [](TspLp& m, const LpResult&) { m.CutLoop(4); },
         [](TspLp& m, const LpResult&) {
             std::vector<int> flags(m.Rows(), 0);
             // Deletes every other cut row (kPoints, kPoints + 2, ...), which takes tight and
             // slack rows alike from the cut loop's output.
             for (int i = kPoints; i < m.Rows(); i += 2) flags[i] = 1;
             ASSERT_EQ(m.DeleteRows(flags), 0);
         }},
        {"columns at zero deleted", nothing,
         [&](TspLp& m, const LpResult& s) { ASSERT_EQ(m.DeleteColumns(zero_columns(m, s, 40)), 0); }},
        {"columns added, some cheap enough to enter",
         [&](TspLp& m, const LpResult& s) {
             std::vector<int> flags = zero_columns(m, s, 40);
             stash.clear();
             for (int j = 0; j < m.Cols(); ++j)
                 if (flags[j]) stash.push_back(m.Col(j));
             ASSERT_EQ(m.DeleteColumns(flags), 0);
             // The first three deleted edges come back at a third of their length, rounded down,
             // so that they may price in and enter the basis.
             for (size_t k = 0; k < 3 && k < stash.size(); ++k) stash[k].len = std::floor(stash[k].len / 3);
         },
         [&](TspLp& m, const LpResult&) { ASSERT_EQ(m.AddColumns(stash), 0); }},
        {"upper bound of a column at one set to zero", nothing,
         [](TspLp& m, const LpResult& s) {
             // Finds the first edge at one; fixing its upper bound to zero makes the old basis
             // infeasible for the warm dual solve.
             int j = 0;
             while (j < m.Cols() && !(s.x[j] > 0.99)) ++j;
             ASSERT_LT(j, m.Cols());
             ASSERT_EQ(m.SetBound(j, 'U', 0.0), 0);
         }},
        {"lower bound of a column at zero set to one", nothing,
         [](TspLp& m, const LpResult& s) {
             int j = 0;
             while (j < m.Cols() && !(s.x[j] == 0.0)) ++j;
             ASSERT_LT(j, m.Cols());
             ASSERT_EQ(m.SetBound(j, 'L', 1.0), 0);
         }},
        {"sense of a degree row changed", nothing,
         [](TspLp& m, const LpResult&) { ASSERT_EQ(m.ChangeSense(3, 'G'), 0); }},
    };
    // The solve before the change by either method: a primal solve of a small problem may
    // leave the factorization in another form, which the warm dual solve must not inherit.
    for (int before : {1, 2})
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (before == 1 ? ", dual before" : ", primal before"));
        TspLp m(kPoints, kSeed);
        LpResult s = m.Solve(1);
        c.setup(m, s);
        s = m.Solve(before);
        ASSERT_EQ(s.rc, 0);
        c.change(m, s);
        // Method 1 with the cap of six iterations must reach an optimum from the kept basis; a
        // failure would show the basis was lost in the change.
        ASSERT_EQ(m.Opt(1, kWarmLimit), 0);
        double warm = 0.0;
        ASSERT_EQ(KSlp_objval(m.lp(), &warm), 0);

        lp_handle* cold = m.Load();
        CaptureStdout();
        CaptureStderr();
        // The same LP loaded afresh must hit that cap, which shows the warm solve really saved
        // iterations. Its output is captured and thrown away, and a full solve then gives the
        // value to compare.
        EXPECT_EQ(TspLp::Opt(cold, 1, kWarmLimit), 1) << "a cold start should need more iterations";
        GetCapturedStdout();
        GetCapturedStderr();
        ASSERT_EQ(KSlp_opt(cold, 1), 0);
        double full = 0.0;
        ASSERT_EQ(KSlp_objval(cold, &full), 0);
        EXPECT_NEAR(warm, full, 1e-6);
        KSlp_release(&cold);
    }
}

TEST_F(LpLayer, InfeasibleLpsComeWithAProofThroughPi) {
    struct Case {
        std::string name;
        std::function<void(TspLp&)> change;
    };
    const std::vector<Case> cases = {
        {"a row asking for fewer edges than the degrees give",
         [](TspLp& m) {
             TspRow r;
             r.sense = 'L';
             r.rhs = kPoints - 1;
             for (int j = 0; j < m.Cols(); ++j) r.entries.push_back({j, 1.0});
             ASSERT_EQ(m.AddRows({r}), 0);
         }},
        {"an equality row no bounds can meet",
         [](TspLp& m) {
             // With edges bounded by 0 and 1, x0 + 2·x_last is at most 3, so it can never equal 5.
             TspRow r;
             r.sense = 'E';
             r.rhs = 5.0;
             r.entries = {{0, 1.0}, {m.Cols() - 1, 2.0}};
             ASSERT_EQ(m.AddRows({r}), 0);
         }},
    };
    for (const Case& c : cases)
        for (int method : {1, 2}) {
            SCOPED_TRACE(c.name + (method == 1 ? ", dual" : ", primal"));
            TspLp m(kPoints, kSeed);
            m.CutLoop(2);
            c.change(m);
            LpResult s = m.Solve(method);
            // rc 2 marks an infeasible LP, and the duals in pi must then make a Farkas proof with
            // a positive value.
            EXPECT_EQ(s.rc, 2);
            EXPECT_GT(m.ProofValue(s.pi), 1e-6);
        }
}

TEST_F(LpLayer, IterationLimitReportsAndLeavesTheLpAndBasisOnDisk) {
    struct Case {
        int method;
        std::string out;
        std::string lpfile, basfile;
    };
    const std::vector<Case> cases = {
        {1, "Dual LP Solver reached iteration limit\nSaved LP as iter.lp\nSaved LP as iter.bas\n", "iter.lp",
         "iter.bas"},
        {2, "Primal LP Solver reached iteration limit\nSaved LP as piter.lp\nSaved LP as piter.bas\n",
         "piter.lp", "piter.bas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lpfile);
        TspLp m(kPoints, kSeed);
        CaptureStdout();
        CaptureStderr();
        // An iteration cap of 2 stops the solve early. It returns 1, prints the limit line and two
        // "Saved LP as" lines, and leaves the dump files named after the method.
        EXPECT_EQ(m.Opt(c.method, 2), 1);
        EXPECT_EQ(GetCapturedStdout(), c.out);
        EXPECT_EQ(GetCapturedStderr(), "no optimal LP-solution exists: 4\n");
        EXPECT_EQ(LibraryStatus(m.lp()), QS_LP_ITER_LIMIT);
        ASSERT_EQ(KSlp_dump_to_file(m.lp(), "dump.lp"), 0);
        // The LP file left at the limit must match a dump made straight after, so it is the LP as
        // it stood when stopped.
        EXPECT_EQ(Text(c.lpfile), Text("dump.lp"));
        EXPECT_TRUE(Has(Text(c.basfile), "ENDATA"));
    }

    // A dump that cannot be written is the solve's failure.
    std::filesystem::remove("iter.lp");
    // A folder with the name of the dump file makes the write fail. The solve then reports that
    // write failure instead of the no-optimum line.
    std::filesystem::create_directory("iter.lp");
    TspLp m(kPoints, kSeed);
    CaptureStdout();
    CaptureStderr();
    EXPECT_NE(m.Opt(1, 2), 0);
    EXPECT_EQ(GetCapturedStdout(), "Dual LP Solver reached iteration limit\n");
    std::string err = GetCapturedStderr();
    EXPECT_TRUE(Has(err, "QSwrite_prob failed\n"));
    EXPECT_FALSE(Has(err, "no optimal LP-solution exists"));
}

TEST_F(LpLayer, LimitedDualoptCapsTheIterationsAndPutsTheLimitBack) {
    {
        SCOPED_TRACE("stopped at the limit");
        TspLp m(kPoints, kSeed);
        // A limit unlike the default is set, so that the check below can see it put back after the
        // limited solve.
        ASSERT_EQ(QSset_param(m.lp()->problem, QS_PARAM_SIMPLEX_MAX_ITERATIONS, 12345), 0);
        int status = -1;
        ASSERT_EQ(KSlp_limited_dualopt(m.lp(), 8, &status), 0);  // at most 3 iterations
        EXPECT_EQ(status, 0);
        EXPECT_EQ(LibraryStatus(m.lp()), QS_LP_ITER_LIMIT);
        int limit = 0;
        ASSERT_EQ(QSget_param(m.lp()->problem, QS_PARAM_SIMPLEX_MAX_ITERATIONS, &limit), 0);
        EXPECT_EQ(limit, 12345);
        // Enough iterations reach the optimum, which maps to 0 as well.
        ASSERT_EQ(KSlp_limited_dualopt(m.lp(), 4000, &status), 0);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(LibraryStatus(m.lp()), QS_LP_OPTIMAL);
        // A null status pointer with a zero limit is accepted and returns 0.
        ASSERT_EQ(KSlp_limited_dualopt(m.lp(), 0, nullptr), 0);
    }
    {
        SCOPED_TRACE("infeasible");
        TspLp m(kPoints, kSeed);
        TspRow r;
        r.sense = 'E';
        r.rhs = 3.0;
        // An edge has an upper bound of 1, so x0 = 3 makes the LP infeasible, which the limited
        // solve reports as status 3.
        r.entries = {{0, 1.0}};
        ASSERT_EQ(m.AddRows({r}), 0);
        int status = -1;
        ASSERT_EQ(KSlp_limited_dualopt(m.lp(), 4000, &status), 0);
        EXPECT_EQ(status, 3);
    }
    {
        SCOPED_TRACE("unbounded");
        lp_handle* lp = nullptr;
        ASSERT_EQ(KSlp_init(&lp), 0);
        int beg = 0, cnt = 1, ind = 0;
        // One column with objective -1, lower bound 0, no upper bound and only x ≥ 0 to meet:
        // minimising -x is unbounded, which the limited solve reports as status 2.
        double val = 1.0, obj = -1.0, rhs = 0.0, lo = 0.0, up = QS_MAXDOUBLE;
        char sense = 'G';
        ASSERT_EQ(KSlp_load_problem(lp, "ray", 1, 1, 1, &obj, &rhs, &sense, &beg, &cnt, &ind, &val, &lo, &up),
                  0);
        int status = -1;
        ASSERT_EQ(KSlp_limited_dualopt(lp, 4000, &status), 0);
        EXPECT_EQ(status, 2);
        KSlp_release(&lp);
    }
    {
        SCOPED_TRACE("no problem to read the limit from");
        lp_handle* lp = nullptr;
        ASSERT_EQ(KSlp_init(&lp), 0);
        int status = -1;
        CaptureStderr();
        // Without a problem the limit can be neither read nor set, so both messages appear and
        // status keeps its -1.
        EXPECT_NE(KSlp_limited_dualopt(lp, 100, &status), 0);
        std::string err = GetCapturedStderr();
        EXPECT_TRUE(Has(err, "QSget_param failed\n"));
        EXPECT_TRUE(Has(err, "QSset_param failed\n"));
        EXPECT_EQ(status, -1);
        KSlp_release(&lp);
    }
}

TEST_F(LpLayer, LimitedDualoptAfterAChangeRunsFromTheKeptBasis) {
    // Each limited solve runs its new iterations from the basis kept through the change. When
    // the change only tightens, its value lies between the old optimum and a full solve of the
    // same LP; with room enough it equals the full solve.
    struct Change {
        std::string name;
        bool tightens;
        std::function<void(TspLp&, const LpResult&)> apply;
    };
    const std::vector<Change> changes = {
        {"subtour rows added", true,
         [](TspLp& m, const LpResult& s) {
             auto cuts = m.SubtourRows(s.x);
             ASSERT_FALSE(cuts.empty());
             ASSERT_EQ(m.AddRows(cuts), 0);
         }},
        {"upper bound of a column at one set to zero", true,
         [](TspLp& m, const LpResult& s) {
             int j = 0;
             while (j < m.Cols() && !(s.x[j] > 0.99)) ++j;
             ASSERT_LT(j, m.Cols());
             ASSERT_EQ(m.SetBound(j, 'U', 0.0), 0);
         }},
        {"cut rows deleted", false,
         [](TspLp& m, const LpResult&) {
             m.CutLoop(4);
             std::vector<int> flags(m.Rows(), 0);
             for (int i = kPoints; i < m.Rows(); i += 2) flags[i] = 1;
             ASSERT_EQ(m.DeleteRows(flags), 0);
         }},
    };
    // Engine iteration counts: limits of 1, 3 and 1001 new iterations.
    for (const Change& c : changes) {
        for (int iterations : {0, 8, 4000}) {
            SCOPED_TRACE(c.name + ", " + std::to_string(iterations) + " iterations");
            TspLp m(kPoints, kSeed);
            LpResult s = m.Solve(1);
            ASSERT_EQ(s.rc, 0);
            c.apply(m, s);
            // The full value comes from a separate cold solve of the changed LP, so the handle
            // under test keeps its basis for the limited solve.
            lp_handle* cold = m.Load();
            ASSERT_EQ(KSlp_opt(cold, 1), 0);
            double full = 0.0;
            ASSERT_EQ(KSlp_objval(cold, &full), 0);
            KSlp_release(&cold);

            int status = -1;
            ASSERT_EQ(KSlp_limited_dualopt(m.lp(), iterations, &status), 0);
            EXPECT_EQ(status, 0);
            double value = 0.0;
            ASSERT_EQ(KSlp_objval(m.lp(), &value), 0);
            if (c.tightens) {
                // A tightening change can only raise the minimum, and a solve stopped early has
                // not gone past the full optimum; so the value lies between the two, within 1e-6.
                EXPECT_GE(value, s.obj - 1e-6);
                EXPECT_LE(value, full + 1e-6);
            }
            if (iterations == 4000) {
                EXPECT_EQ(LibraryStatus(m.lp()), QS_LP_OPTIMAL);
                EXPECT_NEAR(value, full, 1e-6);
            }
            int limit = 0;
            ASSERT_EQ(QSget_param(m.lp()->problem, QS_PARAM_SIMPLEX_MAX_ITERATIONS, &limit), 0);
            // The limit checked here is the default, not 12345, since each case builds its LP
            // afresh and never sets the limit; the limited solve must put the default back.
            EXPECT_EQ(limit, QS_DEFAULT_MAX_ITERATIONS);
        }
    }
}

TEST_F(LpLayer, StrongBranchingIsRepeatableAndLeavesTheLpAsItWas) {
    TspLp m(kPoints, kSeed);
    LpResult s = m.CutLoop(4);
    ASSERT_EQ(s.rc, 0);
    std::vector<int> list(m.Cols()), cand;
    std::vector<double> first(m.Cols()), second(m.Cols());
    int count = 0;
    ASSERT_EQ(KSlp_getgoodlist(m.lp(), list.data(), &count, first.data(), second.data()), 0);
    // getgoodlist gives the fractional edges to branch on, and these become the first candidates.
    ASSERT_GT(count, 0) << "the cut loop should leave fractional edges";
    cand.assign(list.begin(), list.begin() + count);
    // Some integral edges too, one at each bound.
    for (int j = 0; j < m.Cols() && cand.size() < static_cast<size_t>(count) + 2; ++j)
        if (s.x[j] == 0.0 || s.x[j] == 1.0) cand.push_back(j);
    std::vector<char> statuses = ColumnStatuses(m.lp());
    // Strong branching values are capped by this bound, so each down and up value must lie between
    // the LP optimum and obj + 30.
    const double bound = s.obj + 30.0;
    int n = static_cast<int>(cand.size());
    std::vector<double> down1(n), up1(n), down2(n), up2(n);
    ASSERT_EQ(KSlp_strongbranch(m.lp(), cand.data(), n, down1.data(), up1.data(), 40, bound), 0);
    ASSERT_EQ(KSlp_strongbranch(m.lp(), cand.data(), n, down2.data(), up2.data(), 40, bound), 0);
    // Two runs from the same basis must give the very same values, so they are compared exactly.
    EXPECT_EQ(down1, down2);
    EXPECT_EQ(up1, up2);
    for (int k = 0; k < n; ++k) {
        EXPECT_GE(down1[k], s.obj - 1e-6) << "candidate " << cand[k];
        EXPECT_GE(up1[k], s.obj - 1e-6) << "candidate " << cand[k];
        EXPECT_LE(down1[k], bound);
        EXPECT_LE(up1[k], bound);
    }

    std::vector<double> x(m.Cols());
    double obj = 0.0;
    ASSERT_EQ(KSlp_x(m.lp(), x.data()), 0);
    ASSERT_EQ(KSlp_objval(m.lp(), &obj), 0);
    // x, the objective and the whole basis must be exactly as before branching; each branch must
    // have been undone.
    EXPECT_EQ(x, s.x);
    EXPECT_EQ(obj, s.obj);
    EXPECT_EQ(ColumnStatuses(m.lp()), statuses);
    EXPECT_EQ(m.Opt(1, 0), 0) << "the basis should still be optimal";
}

TEST_F(LpLayer, GoodListTakesBothEndsOfItsRange) {
    // One column per equality row, so that each x is exactly its row's right-hand side.
    const std::vector<double> values = {0.0001, 0.9999, 0.00009, 0.99991, 0.5, 0.0, 1.0};
    const int n = static_cast<int>(values.size());
    std::vector<int> beg(n), cnt(n, 1), ind(n);
    std::vector<double> val(n, 1.0), obj(n, 1.0), lo(n, 0.0), up(n, 1.0);
    std::vector<char> sense(n, 'E');
    for (int j = 0; j < n; ++j) beg[j] = ind[j] = j;
    lp_handle* lp = nullptr;
    ASSERT_EQ(KSlp_init(&lp), 0);
    ASSERT_EQ(KSlp_load_problem(lp, "ends", n, n, 1, obj.data(), values.data(), sense.data(), beg.data(),
                                cnt.data(), ind.data(), val.data(), lo.data(), up.data()),
              0);
    ASSERT_EQ(KSlp_opt(lp, 1), 0);
    std::vector<double> x(n);
    ASSERT_EQ(KSlp_x(lp, x.data()), 0);
    ASSERT_EQ(x, values);
    std::vector<int> list(n, -1);
    std::vector<double> first(n), second(n);
    int count = -1;
    ASSERT_EQ(KSlp_getgoodlist(lp, list.data(), &count, first.data(), second.data()), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<int>(list.begin(), list.begin() + 3), (std::vector<int>{0, 1, 4}));
    EXPECT_EQ(std::vector<double>(first.begin(), first.begin() + 3), (std::vector<double>{0.0001, 0.9999, 0.5}));
    // second holds 1 - x for each listed edge: 0.9999 for x = 0.0001, 0.0001 for x = 0.9999, and
    // 0.5 for x = 0.5.
    EXPECT_EQ(second[0], 1.0 - 0.0001);
    EXPECT_EQ(second[1], 1.0 - 0.9999);
    EXPECT_EQ(second[2], 0.5);
    KSlp_release(&lp);
}

TEST_F(LpLayer, GetweightOffersNoWeights) {
    TspLp m(kPoints, kSeed);
    int beg = 0;
    double w = 0.0;
    struct Case {
        std::string name;
        std::function<int()> call;
        int rc;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"nothing asked", [] { return KSlp_getweight(nullptr, 0, nullptr, nullptr, nullptr, nullptr); }, 0, ""},
        {"an LP given", [&] { return KSlp_getweight(m.lp(), 0, nullptr, nullptr, nullptr, nullptr); }, 1,
         "need to link an lp solver to use this function\n"},
        {"rows given", [&] { return KSlp_getweight(nullptr, 1, &beg, nullptr, nullptr, &w); }, 1,
         "need to link an lp solver to use this function\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureStdout();
        CaptureStderr();
        EXPECT_EQ(c.call(), c.rc);
        EXPECT_EQ(GetCapturedStdout(), "KSlp_getweight ...\n");
        EXPECT_EQ(GetCapturedStderr(), c.err);
    }
}

TEST_F(LpLayer, DeletionsKeepTheOrderAndAnEmptySetChangesNothing) {
    TspLp m(kPoints, kSeed);
    LpResult s = m.CutLoop(4);
    ASSERT_GT(m.Rows(), kPoints + 1);
    const int rows = m.Rows(), cols = m.Cols();

    CaptureStderr();
    // All-zero flags are accepted with a message for each and change nothing, so the last solution
    // and its objective stay readable.
    EXPECT_EQ(m.DeleteRows(std::vector<int>(rows, 0)), 0);
    EXPECT_EQ(m.DeleteColumns(std::vector<int>(cols, 0)), 0);
    EXPECT_EQ(GetCapturedStderr(),
              "delete_set_of_rows with no deleted rows\ndelete_set_of_columns with no deleted columns\n");
    EXPECT_EQ(KSlp_row_count(m.lp()), rows);
    EXPECT_EQ(KSlp_column_count(m.lp()), cols);
    double obj = 0.0;
    EXPECT_EQ(KSlp_objval(m.lp(), &obj), 0) << "the last solution should still stand";
    EXPECT_EQ(obj, s.obj);

    std::vector<int> rflags(rows, 0), cflags(cols, 0);
    // The last degree row, the first cut row (index kPoints) and the last row are deleted,
    // together with three columns that include the first and the last.
    rflags[2] = rflags[kPoints] = rflags[rows - 1] = 1;
    cflags[0] = cflags[5] = cflags[cols - 1] = 1;
    ASSERT_EQ(m.DeleteRows(rflags), 0);
    ASSERT_EQ(m.DeleteColumns(cflags), 0);
    // The edited LP reads exactly like the same data loaded whole.
    lp_handle* fresh = m.Load();
    ASSERT_EQ(KSlp_dump_to_file(m.lp(), "edited.lp"), 0);
    ASSERT_EQ(KSlp_dump_to_file(fresh, "fresh.lp"), 0);
    EXPECT_EQ(Text("edited.lp"), Text("fresh.lp"));
    int nz = 0;
    for (int i = 0; i < m.Rows(); ++i) nz += static_cast<int>(m.Row(i).entries.size());
    // Each remaining row's entries are summed, so the nonzero count must match what m records.
    EXPECT_EQ(KSlp_nonzero_count(m.lp()), nz);
    KSlp_release(&fresh);
    // After the deletions a dual solve must still reach an optimum within 40 iterations.
    EXPECT_EQ(m.Opt(1, 40), 0);

    // Single deletions move the later rows and columns up.
    const int before_rows = KSlp_row_count(m.lp()), before_cols = KSlp_column_count(m.lp());
    ASSERT_EQ(KSlp_delete_row(m.lp(), before_rows - 1), 0);
    ASSERT_EQ(KSlp_delete_column(m.lp(), 0), 0);
    EXPECT_EQ(KSlp_row_count(m.lp()), before_rows - 1);
    EXPECT_EQ(KSlp_column_count(m.lp()), before_cols - 1);
}

TEST_F(LpLayer, EmptyBatchesAddNothing) {
    TspLp m(kPoints, kSeed);
    for (int count : {0, -1}) {
        SCOPED_TRACE(count);
        // A count of 0 or -1 returns 0 without reading any of the null arrays.
        EXPECT_EQ(KSlp_addrows(m.lp(), count, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(KSlp_addcols(m.lp(), count, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(KSlp_row_count(m.lp()), m.Rows());
        EXPECT_EQ(KSlp_column_count(m.lp()), m.Cols());
    }
    // An empty row added alone has nothing to count; a row with entries follows it.
    ASSERT_EQ(KSlp_new_row(m.lp(), 'L', 4.0), 0);
    EXPECT_EQ(KSlp_row_count(m.lp()), m.Rows() + 1);
}

TEST_F(LpLayer, OutOfMemoryIsReportedAndLeavesTheLpAsItWas) {
    TspLp m(kPoints, kSeed);
    LpResult s = m.CutLoop(2);
    const int rows = KSlp_row_count(m.lp()), cols = KSlp_column_count(m.lp());
    // All-one flags would delete every row and column if the call got that far; the failing
    // allocator stops it first.
    std::vector<int> rflags(rows, 1), cflags(cols, 1);
    int beg[] = {0}, ind[] = {0, 1};
    double val[] = {1.0, 1.0}, rhs[] = {1.0}, obj[] = {1.0}, lo[] = {0.0}, up[] = {1.0};
    char sense[] = {'G'};
    std::vector<int> list(cols);
    std::vector<double> first(cols), second(cols);
    int count = 0;
    struct Case {
        std::string name;
        std::function<int()> call;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"addrows", [&] { return KSlp_addrows(m.lp(), 1, 2, rhs, sense, beg, ind, val); },
         "out of memory in KSlp_addrows\n"},
        {"addcols", [&] { return KSlp_addcols(m.lp(), 1, 2, obj, beg, ind, val, lo, up); },
         "out of memory in KSlp_addcols\n"},
        {"delete rows", [&] { return KSlp_delete_set_of_rows(m.lp(), rflags.data()); },
         "out of memory in delete_set_of_rows\n"},
        {"delete columns", [&] { return KSlp_delete_set_of_columns(m.lp(), cflags.data()); },
         "out of memory in delete_set_of_rows\n"},
        {"good list", [&] { return KSlp_getgoodlist(m.lp(), list.data(), &count, first.data(), second.data()); },
         "out of memory in KSlp_getgoodlist\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureStderr();
        int rc;
        {
            // Only the first allocation inside each call fails. Each call must return 1 with its
            // message, and leave the row and column counts as they were.
            FailAllocAfter fail(0);
            rc = c.call();
        }
        EXPECT_EQ(rc, 1);
        EXPECT_TRUE(Has(GetCapturedStderr(), c.message));
        EXPECT_EQ(KSlp_row_count(m.lp()), rows);
        EXPECT_EQ(KSlp_column_count(m.lp()), cols);
    }
    double after = 0.0;
    EXPECT_EQ(KSlp_objval(m.lp(), &after), 0);
    // Every failed call left the last solution in place, so its objective still reads exactly the
    // same.
    EXPECT_EQ(after, s.obj);
}

}  // namespace

namespace {

// A small LP given by dense rows, loaded column-wise through the layer.
struct DenseLp {
    std::vector<double> obj, lo, up;
    std::vector<std::vector<double>> rows;
    std::string sense;
    std::vector<double> rhs;

    // Builds column-wise arrays from the dense rows. beg is each column's start in ind and val,
    // cnt its count of nonzero entries, and zero entries are skipped.
    int Load(lp_handle* lp) const {
        std::vector<int> beg, cnt, ind;
        std::vector<double> val;
        for (size_t j = 0; j < obj.size(); ++j) {
            beg.push_back(static_cast<int>(ind.size()));
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i][j] != 0.0) {
                    ind.push_back(static_cast<int>(i));
                    val.push_back(rows[i][j]);
                }
            cnt.push_back(static_cast<int>(ind.size()) - beg.back());
        }
        return KSlp_load_problem(lp, "small", static_cast<int>(obj.size()), static_cast<int>(rows.size()), 1,
                                 obj.data(), rhs.data(), sense.data(), beg.data(), cnt.data(), ind.data(),
                                 val.data(), lo.data(), up.data());
    }

    // y.rhs - sum_j max over the bounds of (y A)_j x_j, or -inf when y breaks a sign rule or
    // meets an infinite bound.
    double ProofValue(const std::vector<double>& y) const {
        const double minus_inf = -HUGE_VAL;
        double value = 0.0;
        for (size_t i = 0; i < rows.size(); ++i) {
            // For a minimum, a G row needs y ≥ 0 and an L row y ≤ 0. Any other sign cannot prove
            // anything, so the value is -inf.
            if ((sense[i] == 'G' && y[i] < 0) || (sense[i] == 'L' && y[i] > 0)) return minus_inf;
            value += y[i] * rhs[i];
        }
        for (size_t j = 0; j < obj.size(); ++j) {
            double a = 0.0;
            for (size_t i = 0; i < rows.size(); ++i) a += y[i] * rows[i][j];
            if (std::fabs(a) <= 1e-12) continue;
            // Each term uses the bound that makes (yA)_j·x_j largest: the upper bound when the
            // coefficient is positive, the lower one otherwise.
            double bound = a > 0 ? up[j] : lo[j];
            if (std::fabs(bound) >= QS_MAXDOUBLE) return minus_inf;
            // For any x that meets the rows, y·A·x is at least y·rhs. A positive result shows that
            // even the largest y·A·x the bounds allow is too small, so no x exists.
            value -= a * bound;
        }
        return value;
    }
};

}  // namespace

TEST_F(LpLayer, UnboundedAndInfeasibleLpsGetTheirOwnCodes) {
    const double inf = QS_MAXDOUBLE;
    struct Case {
        std::string name;
        DenseLp lp;
        int opt;      // KSlp_opt's result
        int limited;  // KSlp_limited_dualopt's status
        double obj;   // the optimum, when there is one
    };
    const std::vector<Case> cases = {
        {"feasible with an unbounded objective",
         {{2, 2, -2, -1, -1}, {-3, 0, 0, -inf, -1}, {-2, inf, inf, inf, 3}, {{1, 3, -4, -2, 5}}, "L", {1}},
         1, 2, 0.0},
        {"empty row that cannot hold beside an unbounded direction",
         {{-1, 0}, {0, 0}, {inf, 1}, {{0, 0}, {0, 1}}, "LL", {-3, 1}}, 2, 3, 0.0},
        {"empty rows that hold",
         {{1, -1}, {0, 0}, {1, 1}, {{0, 0}, {0, 0}, {1, 1}}, "GEG", {-3, 0, 1}}, 0, 0, -1.0},
    };
    for (const Case& c : cases) {
        for (int method : {1, 2}) {
            SCOPED_TRACE(c.name + (method == 1 ? " (dual)" : " (primal)"));
            lp_handle* lp = nullptr;
            ASSERT_EQ(KSlp_init(&lp), 0);
            ASSERT_EQ(c.lp.Load(lp), 0);
            CaptureStderr();
            EXPECT_EQ(KSlp_opt(lp, method), c.opt);
            std::string err = GetCapturedStderr();
            if (c.opt == 1) {
                EXPECT_EQ(err, "no optimal LP-solution exists: 3\n");
            } else {
                EXPECT_EQ(err, "");
            }
            if (c.opt == 0) {
                double obj = 0.0;
                EXPECT_EQ(KSlp_objval(lp, &obj), 0);
                EXPECT_NEAR(obj, c.obj, 1e-9);
            }
            if (c.opt == 2) {
                std::vector<double> y(c.lp.rows.size());
                ASSERT_EQ(KSlp_pi(lp, y.data()), 0);
                EXPECT_GT(c.lp.ProofValue(y), 1e-6);
            }
            // The same problem afresh through the limited dual solve.
            ASSERT_EQ(c.lp.Load(lp), 0);
            int status = -1;
            ASSERT_EQ(KSlp_limited_dualopt(lp, 4000, &status), 0);
            EXPECT_EQ(status, c.limited);
            KSlp_release(&lp);
        }
    }
}

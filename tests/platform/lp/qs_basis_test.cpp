// Bases, row norms, pivoting slacks in, deletion order and the files written.

#include "platform/lp/qs_lp.h"
#include "tests/platform/lp/lp_model.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The degree LP has 30 rows and 435 columns. Cut rows added by CutLoop get indices from 30 on.
constexpr int kPoints = 30;

// Owns a library problem and frees it once when the test ends. Copying is disabled, so the problem
// is never freed twice.
struct Prob {
    QSprob p;
    explicit Prob(QSprob q) : p(q) {}
    ~Prob() { QSfree_prob(p); }
    Prob(const Prob&) = delete;
    Prob& operator=(const Prob&) = delete;
};

// Solves with the dual method. Then, for up to four rounds, it adds one x(delta(S)) >= 2 row per
// component of the support to both m and p and solves again. The result may still be disconnected
// after the fourth round.
Solution CutLoop(LpModel& m, QSprob p) {
    Solution s = Solve(p, 1);
    for (int k = 0; k < 4; ++k) {
        auto comps = Components(m, kPoints, s.x);
        if (comps.empty()) break;
        for (const auto& set : comps) m.AddRow(p, 'G', 2.0, CutRow(m, set, kPoints));
        s = Solve(p, 1);
    }
    return s;
}

// Reads a whole file as bytes. A missing file gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Basis status '1' marks a basic column or row slack, and a square basis has exactly Rows() of
// them.
int CountBasic(const Solution& s) {
    return static_cast<int>(std::count(s.cstat.begin(), s.cstat.end(), '1') +
                            std::count(s.rstat.begin(), s.rstat.end(), '1'));
}

TEST(QsBasis, BasisLoadedIntoAFreshProblemResolvesInZeroIterations) {
    for (bool with_norms : {false, true}) {
        SCOPED_TRACE(with_norms ? "with row norms" : "basis alone");
        LpModel m = DegreeLp(kPoints, 21);
        Prob lp(m.Load());
        // m now includes the cut rows, so the fresh problem loaded below has the same dimensions
        // as lp.
        Solution s = CutLoop(m, lp.p);
        ASSERT_EQ(s.status, QS_LP_OPTIMAL);
        std::vector<char> cstat(m.Cols()), rstat(m.Rows());
        std::vector<double> norms(m.Rows(), -1.0);
        Prob fresh(m.Load());
        if (with_norms) {
            // Row norms are available after the dual solve, and they must all be positive to be
            // loaded into the copy.
            ASSERT_EQ(QStest_row_norms(lp.p), 1);
            ASSERT_EQ(QSget_basis_and_row_norms_array(lp.p, cstat.data(), rstat.data(), norms.data()), 0);
            for (double v : norms) EXPECT_GT(v, 0.0);
            ASSERT_EQ(QSload_basis_and_row_norms_array(fresh.p, cstat.data(), rstat.data(), norms.data()), 0);
        } else {
            ASSERT_EQ(QSget_basis_array(lp.p, cstat.data(), rstat.data()), 0);
            ASSERT_EQ(QSload_basis_array(fresh.p, cstat.data(), rstat.data()), 0);
        }
        EXPECT_EQ(std::vector<char>(cstat.begin(), cstat.end()), s.cstat);
        // With an iteration limit of 0, the solve can end optimal only if the loaded basis is
        // already optimal.
        Solution again = Solve(fresh.p, 1, 0);
        EXPECT_EQ(again.status, QS_LP_OPTIMAL);
        EXPECT_NEAR(again.obj, s.obj, 1e-9);
        EXPECT_EQ(again.cstat, s.cstat);
        EXPECT_EQ(again.rstat, s.rstat);
    }
}

TEST(QsBasis, PivotingInMakesTheSlacksBasicAndKeepsTheBasisSquare) {
    LpModel m = DegreeLp(kPoints, 21);
    Prob lp(m.Load());
    Solution s = CutLoop(m, lp.p);
    std::vector<int> tight;
    // Takes only cut rows (index kPoints and up) whose status is '0', that is, rows whose slacks
    // are nonbasic.
    for (int i = kPoints; i < m.Rows(); ++i)
        if (s.rstat[i] == '0') tight.push_back(i);
    ASSERT_FALSE(tight.empty());
    // A degree row is tight too; a row already basic is left alone.
    tight.push_back(0);
    ASSERT_EQ(QSopt_pivotin_row(lp.p, static_cast<int>(tight.size()), tight.data()), 0);
    std::vector<char> cstat(m.Cols()), rstat(m.Rows());
    ASSERT_EQ(QSget_basis_array(lp.p, cstat.data(), rstat.data()), 0);
    for (int r : tight) EXPECT_EQ(rstat[r], '1') << "row " << r;
    Solution b;
    b.cstat = cstat;
    b.rstat = rstat;
    // After the slacks are pivoted in, the basis still has one basic variable per row.
    EXPECT_EQ(CountBasic(b), m.Rows());
    // The new basis is nonsingular: it loads into a fresh problem and solves from there.
    Prob fresh(m.Load());
    ASSERT_EQ(QSload_basis_array(fresh.p, cstat.data(), rstat.data()), 0);
    EXPECT_EQ(Solve(fresh.p, 1).status, QS_LP_OPTIMAL);

    // These rows now have basic slacks. After they are deleted, the test expects optimality within
    // 40 iterations and a basis that is still square.
    m.DeleteRows(lp.p, tight);
    Solution after = Solve(lp.p, 1, 40);
    EXPECT_EQ(after.status, QS_LP_OPTIMAL);
    EXPECT_EQ(CountBasic(after), m.Rows());
}

TEST(QsBasis, DeletionsKeepTheRemainingRowsAndColumnsInOrder) {
    TempDir dir;
    LpModel m = DegreeLp(kPoints, 21);
    Prob lp(m.Load());
    CutLoop(m, lp.p);
    // Ensures that rows kPoints and kPoints + 1 exist as cut rows before they are deleted.
    ASSERT_GT(m.Rows(), kPoints + 2);
    // Rows and columns are deleted in unsorted order. The counts, the nonzero count and the
    // written LP text must then match a problem loaded fresh from the edited model.
    m.DeleteRows(lp.p, {kPoints + 1, 4, kPoints});
    m.DeleteColumns(lp.p, {100, 3, 7, 250});
    EXPECT_EQ(QSget_rowcount(lp.p), m.Rows());
    EXPECT_EQ(QSget_colcount(lp.p), m.Cols());
    int nz = 0;
    for (const LpColumn& c : m.cols) nz += static_cast<int>(c.entries.size());
    EXPECT_EQ(QSget_nzcount(lp.p), nz);
    Prob fresh(m.Load());
    ASSERT_EQ(QSwrite_prob(lp.p, dir.File("edited.lp").c_str(), "LP"), 0);
    ASSERT_EQ(QSwrite_prob(fresh.p, dir.File("fresh.lp").c_str(), "LP"), 0);
    EXPECT_EQ(Slurp(dir.File("edited.lp")), Slurp(dir.File("fresh.lp")));
}

TEST(QsBasis, FilesAreWrittenUnderExactlyTheNamesGiven) {
    TempDir dir;
    // min x0 + 2 x1 - 0.5 x2 subject to x0 + x1 >= 1, x1 - x2 <= 0.25, x0 + x2 = 1.
    int cnt[] = {2, 2, 2}, beg[] = {0, 2, 4}, ind[] = {0, 2, 0, 1, 1, 2};
    double val[] = {1, 1, 1, 1, -1, 1}, obj[] = {1, 2, -0.5}, rhs[] = {1, 0.25, 1};
    double lo[] = {0, 0, -QS_MAXDOUBLE}, up[] = {1, QS_MAXDOUBLE, 4};
    char sense[] = {'G', 'L', 'E'};
    Prob lp(QSload_prob("tiny", 3, 3, cnt, beg, ind, val, QS_MIN, obj, rhs, sense, lo, up,
                        nullptr, nullptr));
    ASSERT_NE(lp.p, nullptr);
    int status = 0;
    ASSERT_EQ(QSopt_dual(lp.p, &status), 0);
    ASSERT_EQ(status, QS_LP_OPTIMAL);
    // The relative file names below resolve inside the temporary directory. The working directory
    // is set to "/" at the end.
    std::filesystem::current_path(dir.Path());
    ASSERT_EQ(QSwrite_prob(lp.p, "iter.lp", "LP"), 0);
    ASSERT_EQ(QSwrite_basis(lp.p, nullptr, "piter.bas"), 0);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // Exactly these two names, and no other files.
    EXPECT_EQ(names, (std::vector<std::string>{"iter.lp", "piter.bas"}));
    EXPECT_EQ(Slurp("iter.lp"),
              "\\Problem name: tiny\n\nMinimize\n obj: + 1 x0 + 2 x1 - 0.5 x2\nSubject To\n"
              " r0: + 1 x0 + 1 x1 >= 1\n r1: + 1 x1 - 1 x2 <= 0.25\n r2: + 1 x0 + 1 x2 = 1\n"
              "Bounds\n 0 <= x0 <= 1\n 0 <= x1 <= +inf\n -inf <= x2 <= 4\nEnd\n");
    // Optimum x = (1, 0, 0): x0 and x2 basic, x1 at its lower bound; rows 0 and 2 tight.
    EXPECT_EQ(Slurp("piter.bas"), "NAME          tiny\n XL x0 r0\n XL x2 r2\nENDATA\n");
    // Writing in "MPS" format is expected to fail here, as is writing to a path inside a directory
    // that does not exist.
    EXPECT_NE(QSwrite_prob(lp.p, "x.mps", "MPS"), 0);
    EXPECT_NE(QSwrite_prob(lp.p, (dir.File("missing") + "/x.lp").c_str(), "LP"), 0);
    std::filesystem::current_path("/");
}

}  // namespace

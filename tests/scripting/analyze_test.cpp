// The subject-tour table: subjects found beside the first problem, one row per problem.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "tests/scripting/batch_fixture.h"

namespace {

class AnalyzeTest : public BatchTest {
protected:
    // A subject's tour through the given points, with its action log.
    void WriteSubjectTour(const std::string& relative, const std::vector<std::pair<int, int>>& points,
                          const std::string& log) {
        Tour t;
        for (std::size_t i = 0; i < points.size(); ++i)
            t.AddPoint({points[i].first, points[i].second}, static_cast<std::int32_t>(i));
        t.ComputeLength();
        t.log = log;
        CArchive ar;
        t.Serialize(ar);
        ASSERT_TRUE(WriteFileAtomically(Path(relative), ar.Bytes()));
    }
    static double Length(const std::vector<std::pair<int, int>>& p) {
        double l = 0.0;
        for (std::size_t i = 0; i + 1 < p.size(); ++i) l += std::hypot(p[i + 1].first - p[i].first, p[i + 1].second - p[i].second);
        return l;
    }
    static std::string Header(const std::vector<std::string>& subjects) {
        const std::string gap(subjects.size() > 1 ? subjects.size() - 1 : 0, '\t');
        std::string text =
            "First column is mean increase of city to city distance from Euclidian by obstacles, second is standard "
            "deviation, third is max distortion.\r\nFor subjects, first set of columns is length, second set of columns "
            "is error (length/optimal-1)*100, third is time (msec), fourth is number of vertices on path\r\n"
            "\t\t\t\t\t\tLength\t" + gap + "Error\t" + gap + "Time (msec)\t" + gap + "Vertices\r\nFile\tMean\tStddev\tMax\tOptimal\tW/o Obst.";
        for (int g = 0; g < 4; ++g)
            for (const std::string& s : subjects) text += "\t" + s;
        return text + "\r\n";
    }
    void Analyze(const std::string& list, bool distortion) {
        ui.QueueFiles({list});
        ui.QueueAnswer(distortion ? IDYES : IDNO);
        batch::OnAnalyzeSubjectTours();
    }
};

TEST_F(AnalyzeTest, TableOfSubjectsAgainstOptimalLengths) {
    const std::vector<std::pair<int, int>> square = {{0, 0}, {40, 0}, {40, 30}, {0, 30}};
    // Problem a has a wall between two cities; b has none.
    WriteProblem("d/a.tsp", square, {Obstacle(20, -5, 20, 10)});
    WriteProblem("d/b.tsp", {{0, 0}, {60, 0}, {0, 80}});
    // The optimal tour of a, written as the solve commands write it.
    WriteSubjectTour("d/a.tsp.optimal.tor", {{0, 0}, {40, 0}, {40, 30}, {0, 30}, {0, 0}}, "");
    // Subject AB drew a twice (runs 1 and 2), CD once; for b only AB's run 1 exists.
    const std::vector<std::pair<int, int>> drawnA = {{0, 0}, {40, 30}, {40, 0}, {0, 30}, {0, 0}};
    WriteSubjectTour("d/a.tsp.AB.1.tor", drawnA, "Start\t0\nConfirm\t5300");
    WriteSubjectTour("d/a.tsp.AB.2.tor", drawnA, "Start\t0\nConfirm\t9999");
    WriteSubjectTour("d/a.tsp.CD.1.tor", {{0, 0}, {0, 30}, {40, 30}, {40, 0}, {0, 0}}, "no tab here");
    const std::vector<std::pair<int, int>> drawnB = {{0, 0}, {60, 0}, {0, 80}, {0, 0}};
    WriteSubjectTour("d/b.tsp.AB.1.tor", drawnB, "Confirm\t700");
    WriteText("lists/exp.testlist", Path("d") + "\na.tsp\n0\nb.tsp\n250\nmissing.tsp\n0\n");
    Analyze(Path("lists/exp.testlist"), true);
    // The file dialog made the list's folder current; the analysis left it there.
    EXPECT_EQ(fs::current_path(), fs::path(Path("lists")));
    EXPECT_EQ(Texts().back(), "Analysis complete, output to text file " + Path("lists/exp.txt"));
    EXPECT_EQ(ui.Messages().back().type, MB_OK | MB_ICONINFORMATION);

    CTSPDoc a;
    ASSERT_TRUE(batch::LoadProblem(a, Path("d/a.tsp")));
    const std::string stats = a.GetDistortionStatistics();
    a.m_obstacles.clear();
    a.m_bDistancesValid = false;
    ASSERT_TRUE(a.SolveDFS(DBL_MAX, nullptr));
    const double freeA = a.m_tours.front().length;
    CTSPDoc b;
    ASSERT_TRUE(batch::LoadProblem(b, Path("d/b.tsp")));
    ASSERT_TRUE(b.SolveDFS(DBL_MAX, nullptr));
    const double freeB = b.m_tours.front().length;

    const double la = Length(drawnA), lc = 140.0, lb = Length(drawnB);
    const std::string rowA = "a.tsp\t" + stats + StrPrintf("\t140.00\t%.2f", freeA) +
                             StrPrintf("\t%.2f\t%.2f\t%.2f", la, la, lc) +
                             StrPrintf("\t%.1f\t%.1f\t%.1f", (la / 140 - 1) * 100, (la / 140 - 1) * 100, 0.0) +
                             "\t5300\t5300\t" + "\t5\t5\t5\r\n";
    const std::string rowB = "b.tsp\t\t\t" + StrPrintf("\t250.00\t%.2f", freeB) + StrPrintf("\t%.2f\t%.2f\t", lb, lb) +
                             StrPrintf("\t%.1f\t%.1f\t", (lb / 250 - 1) * 100, (lb / 250 - 1) * 100) + "\t700\t700\t" +
                             "\t4\t4\t\r\n";
    // Three empty statistics cells, empty Optimal and W/o Obst., twelve empty subject cells.
    const std::string rowMissing = "missing.tsp" + std::string(17, '\t') + "\r\n";
    EXPECT_EQ(Read(Path("lists/exp.txt")), Header({"AB", "AB", "CD"}) + rowA + rowB + rowMissing);
    EXPECT_EQ(ui.OwnDialogTexts(), (std::vector<std::string>{"Running DFS without obstacles",
                                                             "Running DFS without obstacles"}));
}

TEST_F(AnalyzeTest, NoSubjectsNoAnalysisAndAListWithoutDot) {
    WriteProblem("d/a.tsp", {{0, 0}, {40, 0}, {40, 30}});
    WriteText("d/plainlist", Path("d") + "\na.tsp\n0\n");
    Analyze(Path("d/plainlist"), false);
    // Without a "." in the list's path the table is ".txt" in the list's directory.
    EXPECT_EQ(Read(Path("d/.txt")), Header({}) + "a.tsp\t\t\t\t\t\r\n");
    EXPECT_TRUE(ui.OwnDialogTexts().empty());
}

// Beyond 255 points no obstacle-free tour is found: the cell stays empty and the run goes on.
TEST_F(AnalyzeTest, NoObstacleFreeTourLeavesItsCellEmpty) {
    WriteGridProblem("d/big.tsp", 256);
    WriteText("d/l.testlist", Path("d") + "\nbig.tsp\n12.5\n");
    Analyze(Path("d/l.testlist"), true);
    EXPECT_EQ(Read(Path("d/l.txt")), Header({}) + "big.tsp\t\t\t\t12.50\t\r\n");
    EXPECT_EQ(Texts().back(), "Analysis complete, output to text file " + Path("d/l.txt"));
}

// A directory line naming no folder: the files are taken by their bare names.
TEST_F(AnalyzeTest, MissingDirectoryFallsBackToBareNames) {
    WriteProblem("a.tsp", {{0, 0}, {40, 0}, {40, 30}});
    WriteText("l.testlist", "/no/such/folder\na.tsp\n0\n");
    Analyze(Path("l.testlist"), false);
    EXPECT_EQ(Read(Path("l.txt")), Header({}) + "a.tsp\t\t\t\t\t\r\n");
}

TEST_F(AnalyzeTest, ListErrorsAndCancel) {
    batch::OnAnalyzeSubjectTours();  // the file dialog cancelled
    EXPECT_TRUE(Texts().empty());
    WriteText("empty.testlist", "nowhere\n");
    ui.QueueFiles({Path("empty.testlist")});
    batch::OnAnalyzeSubjectTours();
    EXPECT_EQ(Texts().back(), "Test list contains no entries!");
}

}  // namespace

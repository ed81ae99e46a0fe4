// The statements that fill a document from TSPLIB files and the generator, build and solve the
// document's own quad pyramid, and solve it exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/random.h"
#include "platform/ui/job_state.h"
#include "tests/scripting/script_fixture.h"
#include "tests/support/tour_checks.h"

using namespace TSPScript;

namespace {

class SolverScriptTest : public ScriptTest {
protected:
    // The current folder and the generator choice are saved so that tests that change them are
    // undone in the destructor. Abort is cleared at both ends so a set flag never carries over
    // into another test.
    SolverScriptTest() : m_oldDir(std::filesystem::current_path()), m_oldTwister(g_bUseMersenneTwister.load()) {
        g_bAbortRequested = false;
    }
    ~SolverScriptTest() override {
        g_bAbortRequested = false;
        g_bUseMersenneTwister = m_oldTwister;
        std::filesystem::current_path(m_oldDir);
    }
    // Returns the positions of a doc variable's cities in stored order.
    std::vector<Point> Cities(const std::string& name) {
        std::vector<Point> out;
        for (const City& c : Var<VarDoc>(name)->m_doc.m_cities) out.push_back(c.GetPoint());
        return out;
    }
    std::filesystem::path m_oldDir;
    bool m_oldTwister;
};

struct Coordinates {
    std::vector<double> x, y;
};

// The node section of a TSPLIB file of "id x y" lines.
Coordinates ReadNodes(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    Coordinates c;
    bool nodes = false;
    while (std::getline(in, line)) {
        // rfind from position 0 matches only at the start, so it tests for a prefix.
        if (line.rfind("NODE_COORD_SECTION", 0) == 0) {
            nodes = true;
            continue;
        }
        if (!nodes || line.rfind("EOF", 0) == 0) continue;
        std::istringstream fields(line);
        double id, x, y;
        if (fields >> id >> x >> y) {
            c.x.push_back(x);
            c.y.push_back(y);
        }
    }
    return c;
}

TEST_F(SolverScriptTest, ImportFromTheScriptsFolderRescalesAndTheUnscaledLengthUndoesIt) {
    // The file sits beside the script in "sub" and the current folder is "/", so the import has to
    // find the name relative to the script's folder.
    std::filesystem::create_directories(dir.File("sub"));
    std::filesystem::copy_file(std::string(OVIX_TEST_DATA_DIR) + "/tsplib/eil51.tsp", dir.File("sub/eil51.tsp"));
    // The current folder is not the script's.
    std::filesystem::current_path("/");
    ASSERT_TRUE(Run("dim $d as doc\ndim $n as string\ndim $x as double\nset $n = \"eil51.tsp\"\n"
                    "doc_setsize $d 700 700\ndoc_import_tsplib $d $n\n",
                    nullptr, "sub/main.tsps"));
    const Coordinates file = ReadNodes(dir.File("sub/eil51.tsp"));
    ASSERT_EQ(file.x.size(), 51u);
    const double minX = *std::min_element(file.x.begin(), file.x.end());
    const double minY = *std::min_element(file.y.begin(), file.y.end());
    const double range = std::max(*std::max_element(file.x.begin(), file.x.end()) - minX,
                                  *std::max_element(file.y.begin(), file.y.end()) - minY);
    // The larger of the two spans plus 1 is fitted to the 700 map. For example, a span of 100 on a
    // 202 map gives 202 / 101 = 2.
    const double scale = 700 / (range + 1.0);
    CTSPDoc& doc = Var<VarDoc>("$d")->m_doc;
    EXPECT_EQ(doc.m_dImportScale, scale);
    ASSERT_EQ(doc.m_cities.size(), 51u);
    for (std::size_t i = 0; i < 51; ++i) {
        // Each city is shifted by the minimum, scaled, and then truncated toward zero.
        EXPECT_EQ(doc.m_cities[i].x, static_cast<int>(std::trunc((file.x[i] - minX) * scale))) << i;
        EXPECT_EQ(doc.m_cities[i].y, static_cast<int>(std::trunc((file.y[i] - minY) * scale))) << i;
    }
    Tour t;
    t.length = 100.0;
    doc.m_tours.push_back(t);
    // The unscaled length is the stored length divided by the import scale.
    ASSERT_TRUE(RunMore("doc_qp_get_unscaled_tourlen $d $x"));
    EXPECT_DOUBLE_EQ(Var<VarDouble>("$x")->m_value, 100.0 / scale);
}

TEST_F(SolverScriptTest, ExportThenImportGivesTheCitiesTheRescalingPredicts) {
    ASSERT_TRUE(Run("dim $d as doc\ndim $e as doc\ndim $x as double\n"));
    CTSPDoc& doc = Var<VarDoc>("$d")->m_doc;
    doc.AddCity(10, 20);
    doc.AddCity(30, 50);
    doc.AddCity(110, 20);
    // Spanning 100 + 1 units onto a 202 wide map: scale 2.
    ASSERT_TRUE(RunMore("doc_export_tsplib $d \"out.tsp\"\ndoc_setsize $e 202 202\ndoc_import_tsplib $e \"out.tsp\""));
    // Shifting by the minimum (10, 20) and doubling gives (0,0), (20,30)*2 = (40,60) and (100,0)*2
    // = (200,0).
    EXPECT_EQ(Cities("$e"), (std::vector<Point>{{0, 0}, {40, 60}, {200, 0}}));
    EXPECT_EQ(Var<VarDoc>("$e")->m_doc.m_dImportScale, 2.0);
    // A document never rescaled gives the stored length.
    doc.m_tours.push_back(Tour());
    doc.m_tours.back().length = 42.0;
    ASSERT_TRUE(RunMore("doc_qp_get_unscaled_tourlen $d $x"));
    EXPECT_EQ(Var<VarDouble>("$x")->m_value, 42.0);
}

TEST_F(SolverScriptTest, RandomCitiesAfterSeedRepeatUnderEitherGenerator) {
    // Both generators are checked, and the fixture restores the saved choice afterwards.
    for (bool twister : {true, false}) {
        g_bUseMersenneTwister = twister;
        const std::string script =
            "dim $d as doc\ndim $e as doc\ndoc_setsize $d 1000 800\ndoc_setsize $e 1000 800\n"
            "seed 3\ndoc_add_random_cities $d 50 10 1000\nseed 3\ndoc_add_random_cities $e 50 10 1000\n";
        ASSERT_TRUE(Run(script));
        const std::vector<Point> a = Cities("$d");
        ASSERT_EQ(a.size(), 50u);
        EXPECT_EQ(a, Cities("$e")) << twister;
        for (std::size_t i = 0; i < a.size(); ++i) {
            // Every city lies inside the 1000 by 800 map, and every pair is at least the spacing
            // of 10 apart.
            EXPECT_TRUE(a[i].x >= 0 && a[i].x < 1000 && a[i].y >= 0 && a[i].y < 800);
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_GE(std::hypot(a[i].x - a[j].x, a[i].y - a[j].y), 10.0) << i << " " << j;
        }
        // Without a new seed the next cities differ, and are appended.
        ASSERT_TRUE(RunMore("doc_add_random_cities $d 50 10 1000"));
        const std::vector<Point> b = Cities("$d");
        ASSERT_EQ(b.size(), 100u);
        // The first 50 cities stay as a prefix and the new ones follow.
        EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin()));
        EXPECT_NE(std::vector<Point>(b.begin() + 50, b.end()), a);
    }
}

TEST_F(SolverScriptTest, RandomCitiesCountsTriesAndTheMatrix) {
    ASSERT_TRUE(Run("dim $d as doc\ndoc_setsize $d 100 100\nseed 4\ndoc_add_random_cities $d 5 1 100\n"));
    CTSPDoc& doc = Var<VarDoc>("$d")->m_doc;
    const std::vector<Point> five = Cities("$d");
    ASSERT_EQ(five.size(), 5u);
    // No count places nothing and drops nothing.
    ASSERT_TRUE(RunMore("doc_add_random_cities $d -3 5 100\ndoc_add_random_cities $d 0 5 100"));
    EXPECT_EQ(Cities("$d"), five);
    // The matrix of the old cities is out of date once more are placed.
    ASSERT_TRUE(doc.UpdateDistanceMatrix());
    ASSERT_TRUE(doc.m_bDistancesValid);
    ASSERT_TRUE(RunMore("doc_add_random_cities $d 2 1 100"));
    EXPECT_EQ(doc.m_cities.size(), 7u);
    EXPECT_FALSE(doc.m_bDistancesValid);
    // A placement that fails keeps the earlier cities and the run goes on.
    ASSERT_TRUE(RunMore("doc_setsize $d 20 20\ndoc_add_random_cities $d 30 15 50"));
    EXPECT_EQ(doc.m_cities.size(), 7u);
    // Without a limit an impossible spacing ends on Abort.
    g_bAbortRequested = true;
    ASSERT_TRUE(RunMore("doc_add_random_cities $d 30 15 -1"));
    EXPECT_EQ(doc.m_cities.size(), 7u);
    g_bAbortRequested = false;
    // Tries 0: the generator asks the user.
    ui.QueueAnswer(IDNO);
    ASSERT_TRUE(RunMore("doc_add_random_cities $d 30 15 0"));
    ASSERT_EQ(ui.MessageTexts().size(), 1u);
    EXPECT_EQ(ui.MessageTexts()[0].rfind("Failed to find suitable place for city number", 0), 0u);
    EXPECT_EQ(doc.m_cities.size(), 7u);
}

// A square 256 map with twelve seeded cities.
const char* const kSquare =
    "dim $d as doc\ndim $t as tour\ndim $x as double\ndim $y as double\ndoc_setsize $d 256 256\n"
    "seed 8\ndoc_add_random_cities $d 12 10 1000\n";

TEST_F(SolverScriptTest, QuadPyramidBuildAndSolveAppendEveryTourTheLastOneFinal) {
    // In kSquare, the 12 cities are placed with seed 8 on a 256 square map, which the pyramid
    // needs because it rejects non-square maps.
    ASSERT_TRUE(Run(std::string(kSquare) + "doc_qp_build $d 4 0.25\ndoc_qp_solve $d 1 2 2 -1 1\n"
                                           "doc_get_last_tour $d $t\ndoc_qp_get_buildtime $d $x\n"
                                           "doc_qp_get_solvetime $d $y\n"));
    CTSPDoc& doc = Var<VarDoc>("$d")->m_doc;
    EXPECT_GT(doc.m_quadPyramid.GetLayerCount(), 1);
    ASSERT_GE(doc.m_tours.size(), 2u);  // steps, then the final tour
    const Tour& last = doc.m_tours.back();
    EXPECT_TRUE(VisitsEveryCityOnce(last, 12));
    EXPECT_EQ(Var<VarTour>("$t")->m_tour.ids, last.ids);
    // The build and solve times are read back exactly as the pyramid stores them.
    EXPECT_EQ(Var<VarDouble>("$x")->m_value, doc.m_quadPyramid.m_buildSeconds);
    EXPECT_EQ(Var<VarDouble>("$y")->m_value, doc.m_quadPyramid.m_solveSeconds);
    // The same solve directly gives the same tours.
    std::vector<Tour> direct;
    // Solving the built pyramid directly must give as many tours and the same final tour, which
    // shows the command adds every step's tour.
    doc.m_quadPyramid.FindTour(direct, doc.m_cities, 0, 2, 2, -1, true, nullptr);
    ASSERT_EQ(direct.size(), doc.m_tours.size());
    EXPECT_EQ(direct.back().ids, last.ids);
    // A second solve appends again; clearing empties the layers.
    const std::size_t before = doc.m_tours.size();
    // The second solve uses other options and still adds tours. Clearing then leaves no layers.
    ASSERT_TRUE(RunMore("doc_qp_solve $d 0 1 1 3 0\ndoc_qp_clear $d"));
    EXPECT_GT(doc.m_tours.size(), before);
    EXPECT_EQ(doc.m_quadPyramid.GetLayerCount(), 0);
}

TEST_F(SolverScriptTest, QuadPyramidErrorTextsAndItsSmallCases) {
    const std::string build = "error building quad pyramid (could be caused by user abort): ";
    const std::string solve = "error solving quad pyramid (could be caused by user abort)";
    // programLine is the third value given to Report for the expected message. An empty message
    // marks the one case where the last line must succeed.
    struct Case {
        std::string lines;  // after kSquare; the last one fails, or none when message is empty
        std::string message;
        int programLine;
        bool obstacle = false;
        bool abort = false;  // Abort pressed before the last line
    } cases[] = {
        {"doc_qp_build $d -1 0", build + "Invalid options passed to QuadPyramid::BuildPyramid.", 1044},
        {"doc_qp_build $d 12 0.25", build + "QuadPyramid does not currently support obstacles.", 1044, true},
        {"doc_setsize $d 256 128\ndoc_qp_build $d 4 0", build + "Base map is not a square.", 1044},
        {"doc_qp_build $d 4 0", "unknown error building quad pyramid", 1046, false, true},
        {"doc_qp_build $d 4 0\ndoc_qp_solve $d 1 2 2 -1 1", "unknown error solving quad pyramid", 1090, false, true},
        // Solved unbuilt: no tour, glued on without a separator.
        {"doc_qp_solve $d 1 2 2 -1 1", solve + "Could not find tour.", 1088},
        {"doc_qp_build $d 4 0\ndoc_qp_clear $d\ndoc_qp_solve $d 1 2 2 -1 1", solve + "Could not find tour.", 1088},
        // A start city no cluster holds.
        {"doc_qp_build $d 4 0\ndoc_qp_solve $d 1 2 2 99 1", solve + "Could not find tour.", 1088},
        // No city: the coarsest grid is built, and has no tour.
        {"doc_clear $d\ndoc_qp_build $d 0 0\ndoc_qp_solve $d 1 2 2 -1 1", solve + "Could not find tour.", 1088},
        // One city: a tour of it alone.
        {"doc_clear $d\ndoc_add_random_cities $d 1 0 10\ndoc_qp_build $d 0 0\ndoc_qp_solve $d 1 2 2 -1 1", "", 0},
    };
    // Each case rebuilds the square map, and all lines but the last must succeed. The last runs
    // alone, with the UI cleared so that its box is the first one recorded.
    for (const Case& c : cases) {
        ASSERT_TRUE(Run(std::string(kSquare)));
        CTSPDoc& doc = Var<VarDoc>("$d")->m_doc;
        if (c.obstacle) doc.AddObstacle(5, 5, 50, 50);
        const std::size_t lastNl = c.lines.rfind('\n');
        if (lastNl != std::string::npos) { ASSERT_TRUE(RunMore(c.lines.substr(0, lastNl))) << c.lines; }
        const std::string last = lastNl == std::string::npos ? c.lines : c.lines.substr(lastNl + 1);
        const std::size_t toursBefore = doc.m_tours.size();
        // Abort is set only for the last line and cleared at once.
        g_bAbortRequested = c.abort;
        ui.Clear();
        const bool ok = RunMore(last);
        g_bAbortRequested = false;
        if (c.message.empty()) {
            EXPECT_TRUE(ok) << c.lines;
            ASSERT_GT(doc.m_tours.size(), toursBefore) << c.lines;
            // The one-city tour starts at city 0.
            EXPECT_EQ(doc.m_tours.back().ids.front(), 0) << c.lines;
            continue;
        }
        EXPECT_FALSE(ok) << c.lines;
        ASSERT_FALSE(ui.MessageTexts().empty()) << c.lines;
        EXPECT_EQ(ui.MessageTexts()[0], Report(c.message, 1, c.programLine)) << c.lines;
        // A failed build or solve adds no tour.
        EXPECT_EQ(doc.m_tours.size(), toursBefore) << c.lines;  // nothing appended
    }
}

TEST_F(SolverScriptTest, ExactSolveOfThreeCitiesAndTheRefusalOfTwo) {
    // The solver's working files land in the current folder.
    std::filesystem::current_path(dir.Path());
    ASSERT_TRUE(Run("dim $d as doc\ndim $e as doc\ndim $x as double\ndoc_get_kestrin_time $d $x\n"));
    // A doc that was never solved reports 0 seconds.
    EXPECT_EQ(Var<VarDouble>("$x")->m_value, 0.0);  // never solved
    CTSPDoc& three = Var<VarDoc>("$d")->m_doc;
    three.AddCity(0, 0);
    three.AddCity(30, 0);
    three.AddCity(0, 40);
    ASSERT_TRUE(RunMore("doc_kestrin_optimal $d\ndoc_get_kestrin_time $d $x"));
    ASSERT_EQ(three.m_tours.size(), 1u);
    const Tour& t = three.m_tours.back();
    EXPECT_EQ(t.name, "optimal - Kestrin TSP Solver");
    EXPECT_TRUE(VisitsEveryCityOnce(t, 3));
    // The shared check passes with four ids for three cities.
    EXPECT_EQ(t.ids.size(), 4u);
    EXPECT_EQ(Var<VarDouble>("$x")->m_value, three.m_dExactSolveSeconds);
    EXPECT_GE(Var<VarDouble>("$x")->m_value, 0.0);

    // Two cities: refused, nothing appended, the time as it was.
    CTSPDoc& two = Var<VarDoc>("$e")->m_doc;
    two.AddCity(0, 0);
    two.AddCity(5, 5);
    // A preset time makes it visible that the refusal leaves the time unchanged.
    two.m_dExactSolveSeconds = 2.5;
    ui.Clear();
    EXPECT_FALSE(RunMore("doc_get_kestrin_time $e $x\ndoc_kestrin_optimal $e"));
    ASSERT_FALSE(ui.MessageTexts().empty());
    EXPECT_EQ(ui.MessageTexts()[0], Report("Kestrin solver failed", 2, 1497));
    EXPECT_TRUE(two.m_tours.empty());
    ASSERT_TRUE(RunMore("doc_get_kestrin_time $e $x"));
    // The stored time is unchanged after the refusal.
    EXPECT_EQ(Var<VarDouble>("$x")->m_value, 2.5);
}

}  // namespace

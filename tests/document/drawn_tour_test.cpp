// Tours and trees drawn by hand, the single collections, and the text dumps and tour report.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <regex>

#include "tests/document/doc_fixture.h"
#include "platform/text/format.h"
#include "tests/support/file_size_limit.h"

namespace {

// Drawing tests start a tour through the single-collection command and read back the last tour in
// m_tours, which is the one the drawn points are added to.
class DrawnTourTest : public DocTest {
protected:
    // Starts a collected tour with the status line showing lengths, as a single collection does.
    void StartTour() {
        doc.OnCollectSingleTour();
        ASSERT_TRUE(doc.m_bDrawingTour);
    }
    const Tour& Drawn() const { return doc.m_tours.back(); }
    std::vector<std::int32_t> Ids() const { return Drawn().ids; }
};

// Cities left and right of a vertical wall, one below its lower end.
void WallProblem(CTSPDoc& d) {
    // The wall runs from (50, 10) down to (50, 70) on the screen and crosses y = 50 between the
    // first two cities; city 2 at (50, 90) lies past its lower end.
    d.m_cities = {City(10, 50), City(90, 50), City(50, 90)};
    d.m_obstacles = {Obstacle(50, 10, 50, 70)};
}

// Two walls meeting at right angles in (50, 50): up and to the right, so the right angle opens
// toward the upper right. City 0 lies inside it, cities 1 and 2 outside.
void CornerProblem(CTSPDoc& d) {
    // City 0 at (80, 20) has x > 50 and y < 50, so it is inside the angle; the other two lie left
    // of x = 50.
    d.m_cities = {City(80, 20), City(20, 80), City(20, 20)};
    d.m_obstacles = {Obstacle(50, 50, 50, 10), Obstacle(50, 50, 90, 50)};
}

TEST_F(DrawnTourTest, AStepThroughAWallIsRefusedAndItsEndIsAccepted) {
    WallProblem(doc);
    StartTour();
    ASSERT_TRUE(doc.AddCityToDrawnTour(0));
    EXPECT_FALSE(doc.AddCityToDrawnTour(1)) << "straight through the wall";
    // With false the point taken is the obstacle's end, (50, 70), which (10, 50) reaches without
    // crossing the wall.
    EXPECT_TRUE(doc.AddObstacleEndToDrawnTour(0, false)) << "to the wall's lower end";
    EXPECT_FALSE(doc.AddObstacleEndToDrawnTour(0, false)) << "the same point again";
    EXPECT_TRUE(doc.AddCityToDrawnTour(1)) << "round the end; the wall ending here is not tested";
    EXPECT_TRUE(doc.AddCityToDrawnTour(2));
    EXPECT_TRUE(doc.AddCityToDrawnTour(0)) << "closing after every city";
    // ~0 marks in ids a vertex that is an obstacle end rather than a city.
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{0, ~0, 1, 2, 0}));
    EXPECT_FALSE(doc.AddObstacleEndToDrawnTour(0, true)) << "a complete tour takes no obstacle end";
    EXPECT_FALSE(doc.AddCityToDrawnTour(1)) << "nor a city";
}

// Covers each refusal for a city: the one just entered, a return to the start before all cities
// are in, and a city already visited.
TEST_F(DrawnTourTest, CityRefusalsAndClosing) {
    doc.m_cities = {City(10, 10), City(90, 10), City(90, 90), City(10, 90)};
    StartTour();
    EXPECT_FALSE(doc.AddObstacleEndToDrawnTour(0, true)) << "no obstacle at all";
    ASSERT_TRUE(doc.AddCityToDrawnTour(0));
    EXPECT_FALSE(doc.AddCityToDrawnTour(0)) << "the city just entered";
    ASSERT_TRUE(doc.AddCityToDrawnTour(1));
    EXPECT_FALSE(doc.AddCityToDrawnTour(0)) << "back to the start before every city";
    ASSERT_TRUE(doc.AddCityToDrawnTour(2));
    EXPECT_FALSE(doc.AddCityToDrawnTour(1)) << "a city visited before";
    ASSERT_TRUE(doc.AddCityToDrawnTour(3));
    ASSERT_TRUE(doc.AddCityToDrawnTour(0));
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{0, 1, 2, 3, 0}));
    EXPECT_NE(Drawn().log.find("Returned to start city\n"), std::string::npos);
}

// The first vertex must be a city, so an obstacle end is refused and no point is stored.
TEST_F(DrawnTourTest, AnObstacleEndNeverStartsATour) {
    WallProblem(doc);
    StartTour();
    EXPECT_FALSE(doc.AddObstacleEndToDrawnTour(0, true));
    EXPECT_TRUE(Drawn().points.empty());
}

TEST_F(DrawnTourTest, ARightAngleCornerIsReachedAndLeftOnlyFromOutside) {
    CornerProblem(doc);
    StartTour();
    // Arrival from inside the right angle.
    ASSERT_TRUE(doc.AddCityToDrawnTour(0));
    // From (80, 20) the corner (50, 50) is refused through either wall's end, since both ends sit
    // at the same point.
    EXPECT_FALSE(doc.AddObstacleEndToDrawnTour(0, true));
    EXPECT_FALSE(doc.AddObstacleEndToDrawnTour(1, true)) << "the other wall's end at the same corner";
    doc.OnStartOver();
    // Arrival from outside, then departure into the angle and out of it.
    ASSERT_TRUE(doc.AddCityToDrawnTour(1));
    // From (20, 80) the corner is accepted; leaving it toward (80, 20) would cut into the angle,
    // while leaving toward (20, 20) does not.
    EXPECT_TRUE(doc.AddObstacleEndToDrawnTour(0, true));
    EXPECT_FALSE(doc.AddCityToDrawnTour(0)) << "leaving into the right angle";
    EXPECT_TRUE(doc.AddCityToDrawnTour(2)) << "leaving outside it";
}

// Lengths traced: (0,0) to (30,40) is 50, (30,40) to (0,40) is 30 and (0,40) to (0,0) is 40, so
// the closed tour is 120. Undo drops the last 40, leaving 80 with 30 as the last segment and
// m_lastPoint back at (0, 40).
TEST_F(DrawnTourTest, StatusLinesFollowTheTour) {
    doc.m_cities = {City(0, 0), City(30, 40), City(0, 40)};
    StartTour();
    doc.AddCityToDrawnTour(0);
    EXPECT_EQ(ui.StatusText(), "Tour length: 0.00  Last segment length: 0.00");
    doc.AddCityToDrawnTour(1);
    EXPECT_EQ(ui.StatusText(), "Tour length: 50.00  Last segment length: 50.00");
    doc.AddCityToDrawnTour(2);
    doc.AddCityToDrawnTour(0);
    EXPECT_EQ(ui.StatusText(),
              "Tour length: 120.00  Last segment length: 40.00  Press DONE to confirm this tour and move on.");
    doc.OnUndoInput();
    EXPECT_EQ(ui.StatusText(), "Tour length: 80.00  Last segment length: 30.00");
    EXPECT_EQ(doc.m_lastPoint, (Point{0, 40}));
    doc.OnStartOver();
    EXPECT_EQ(ui.StatusText(), "Starting over");
    // After start over no point is current, which m_lastPoint.x == -1 marks.
    EXPECT_EQ(doc.m_lastPoint.x, -1);

    // A session's status line hides the lengths.
    doc.m_bShowTourLength = false;
    doc.m_testFiles = {"a", "b", "c"};
    doc.m_nTestIndex = 1;
    doc.AddCityToDrawnTour(0);
    // m_nTestIndex 1 is shown one-based as problem 2 of the three test files, and no lengths
    // appear.
    EXPECT_EQ(ui.StatusText(), "Problem 2 of 3");
    doc.AddCityToDrawnTour(1);
    doc.AddCityToDrawnTour(2);
    doc.AddCityToDrawnTour(0);
    EXPECT_EQ(ui.StatusText(), "Press DONE to confirm this tour and move on.");
}

TEST_F(DrawnTourTest, UndoAndStartOverInARetestKeepTheStartCity) {
    doc.m_cities = {City(0, 0), City(30, 40), City(0, 40)};
    StartTour();
    doc.m_bRetest = true;
    doc.AddCityToDrawnTour(1);
    const std::string logBefore = Drawn().log;
    doc.OnUndoInput();
    EXPECT_EQ(Ids(), std::vector<std::int32_t>{1}) << "the start city stays";
    EXPECT_EQ(Drawn().log, logBefore) << "and nothing is logged";
    doc.AddCityToDrawnTour(2);
    doc.OnStartOver();
    EXPECT_EQ(Ids(), std::vector<std::int32_t>{1});
    EXPECT_EQ(doc.m_lastPoint, (Point{30, 40}));
    // The log must end with a StartOver line followed by a fresh City line for city 1 at (30, 40),
    // each line ending in a number.
    EXPECT_TRUE(std::regex_search(Drawn().log, std::regex("StartOver\t\t\t\t[0-9]+\nCity\t1\t30\t40\t[0-9]+\n$")))
        << Drawn().log;
    // Without a retest the tour empties.
    doc.m_bRetest = false;
    doc.OnUndoInput();
    EXPECT_TRUE(Drawn().points.empty());
    EXPECT_EQ(doc.m_lastPoint.x, -1);
}

// Screen y grows downward, so the square traced right, down, left, up counts as clockwise; one
// point or none has no direction and gives false.
TEST_F(DrawnTourTest, PolygonDirection) {
    struct Case {
        std::vector<Point> points;
        bool clockwise;
    };
    const Case cases[] = {
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true},   // right, down, left, up on the screen
        {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, false},  // down, right, up, left
        {{{0, 0}, {20, 5}, {3, 30}, {0, 0}}, true},
        {{{0, 0}, {3, 30}, {20, 5}, {0, 0}}, false},
        {{{5, 5}}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        Tour t;
        for (const Point& p : c.points) t.points.push_back(p);
        EXPECT_EQ(PolygonIsClockwise(t), c.clockwise) << c.points.size() << " points";
    }
}

// Confirming returns the job state to idle and names the tour from the title plus a running number
// and .tor. The aborted tour between the two confirmations is not kept and leaves no gap in the
// numbering, so the next name ends in .2.
TEST_F(DrawnTourTest, DoneNamesTheTourAndQuitDropsIt) {
    doc.SetTitle("map.tsp");
    doc.m_cities = {City(0, 0), City(30, 40), City(0, 40)};
    StartTour();
    EXPECT_FALSE(g_bIdle.load());
    for (int c : {0, 1, 2, 0}) doc.AddCityToDrawnTour(c);
    doc.OnConfirmTour();
    EXPECT_TRUE(g_bIdle.load());
    EXPECT_FALSE(doc.m_bDrawingTour);
    EXPECT_EQ(Drawn().name, "map.tsp.unnamed.1.tor");
    EXPECT_TRUE(Drawn().unsaved);
    EXPECT_NE(Drawn().log.find("Confirmed\t"), std::string::npos);
    EXPECT_EQ(ui.StatusText(), "Collection done");

    StartTour();
    doc.AddCityToDrawnTour(2);
    doc.OnAbortSession();
    EXPECT_EQ(doc.m_tours.size(), 1u);
    EXPECT_TRUE(g_bIdle.load());
    EXPECT_EQ(ui.StatusText(), "Collect one session aborted");
    StartTour();
    for (int c : {0, 1, 2, 0}) doc.AddCityToDrawnTour(c);
    doc.OnConfirmTour();
    EXPECT_EQ(Drawn().name, "map.tsp.unnamed.2.tor");
}

// Confirming an incomplete tree only shows a message and keeps the collection running. Once the
// second edge links all three cities the tree is complete, so confirming ends the collection and
// shows the tree's report.
TEST_F(DrawnTourTest, ATreeIsDoneOnlyWhenComplete) {
    doc.m_cities = {City(0, 0), City(30, 40), City(0, 40)};
    doc.OnCollectSpanningTree();
    ASSERT_TRUE(doc.m_bDrawingTree);
    SpanningTree& tree = doc.m_spanningTree;
    tree.AddEdge(0, 0, 30, 40, 0, 1);
    doc.OnConfirmTour();
    EXPECT_EQ(ui.MessageTexts().back(), "Spanning tree incomplete.");
    EXPECT_TRUE(doc.m_bDrawingTree);
    EXPECT_FALSE(g_bIdle.load());
    // Undo takes a first city back before any edge.
    doc.m_nTreeFirstCity = 2;
    doc.OnUndoInput();
    EXPECT_EQ(doc.m_nTreeFirstCity, -1);
    EXPECT_EQ(tree.edges.size(), 1u);
    tree.AddEdge(30, 40, 0, 40, 1, 2);
    doc.OnConfirmTour();
    EXPECT_FALSE(doc.m_bDrawingTree);
    EXPECT_TRUE(g_bIdle.load());
    EXPECT_EQ(ui.MessageTexts().back(), tree.GetReport());
    EXPECT_EQ(ui.StatusText(), "Collection done");
}

// Undo removes the only edge, then start over runs twice on an empty tree; the commands still
// finish and show their status although the recorder has nothing left to take back.
TEST_F(DrawnTourTest, TreeUndoAndStartOverIgnoreTheRecordersRefusals) {
    doc.m_cities = {City(0, 0), City(30, 40)};
    doc.OnCollectSpanningTree();
    doc.m_spanningTree.AddEdge(0, 0, 30, 40, 0, 1);
    doc.OnUndoInput();
    EXPECT_TRUE(doc.m_spanningTree.edges.empty());
    doc.OnStartOver();
    doc.OnStartOver();
    EXPECT_EQ(ui.StatusText(), "Starting over");
    EXPECT_TRUE(doc.m_spanningTree.edges.empty());
}

// ---- Text dumps and the tour report ----

TEST_F(DrawnTourTest, TablesOfCitiesAndObstacles) {
    // An empty list still prints its headers and Total: 0; the obstacle from (0,0) to (3,4) has
    // length 5, printed with one decimal.
    EXPECT_EQ(doc.FormatCityInfo(), "City Information:\n#\tX\tY\n\nTotal: 0");
    doc.m_cities = {City(1, 2), City(30, 4)};
    doc.m_obstacles = {Obstacle(0, 0, 3, 4)};
    EXPECT_EQ(doc.FormatCityInfo(), "City Information:\n#\tX\tY\n0\t1\t2\n1\t30\t4\n\nTotal: 2");
    EXPECT_EQ(doc.FormatObstacleInfo(),
              "Obstacle Information:\n#\tStart X\tY\tEnd X\tY\tLength\n0\t0\t0\t3\t4\t5.0\n\nTotal: 1");
}

// Only the pair city 0 and city 1 crosses the wall at y = 30, so its cell is blank. The other
// cells are straight distances: city 0 to the wall start (0, 30) is √500 ≈ 22.4, city 2 to it is
// √2900 ≈ 53.9, and city 2 to the end (20, 30) is √1300 ≈ 36.1. The dump builds its own matrix, so
// m_bDistancesValid stays false.
TEST_F(DrawnTourTest, ProblemDumpHasBlankCellsForBlockedPairs) {
    doc.SetTitle("p");
    doc.m_nMapWidth = 100;
    doc.m_nMapHeight = 80;
    doc.m_cities = {City(10, 10), City(10, 50), City(50, 10)};
    doc.m_obstacles = {Obstacle(0, 30, 20, 30)};
    const std::string path = dir.File("dump.txt");
    doc.WriteProblemDump(path);
    const std::string eol = "\r\r\n";  // the table's own CR LF, converted once more as text
    const std::string expected =
        "p\r\nSize: 100, 80\r\n\r\n"
        "City Information:\r\n#\tX\tY\r\n0\t10\t10\r\n1\t10\t50\r\n2\t50\t10\r\n\r\nTotal: 3\r\n\r\n"
        "Obstacle Information:\r\n#\tStart X\tY\tEnd X\tY\tLength\r\n0\t0\t30\t20\t30\t20.0\r\n\r\nTotal: 1"
        "\r\n\r\nDistance Matrix: (blank=unreachable)\r\n"
        "\tCities:\t\t\tObstacles (S=Start, E=End):" + eol +
        "\t0\t1\t2\t0 S\t0 E" + eol +
        "0\t0\t\t40.0\t22.4\t22.4" + eol +
        "1\t\t0\t56.6\t22.4\t22.4" + eol +
        "2\t40.0\t56.6\t0\t53.9\t36.1" + eol +
        "0 S\t22.4\t22.4\t53.9\t0\t20.0" + eol +
        "0 E\t22.4\t22.4\t36.1\t20.0\t0" + eol;
    std::string text;
    ASSERT_TRUE(ReadWholeFile(path, &text));
    EXPECT_EQ(text, expected);
    EXPECT_FALSE(doc.m_bDistancesValid) << "the document's own matrix is not touched";
    EXPECT_TRUE(ui.MessageTexts().empty());
}

// With no cities the size shows the 512 by 512 default and the matrix section is left out, with a
// failure message instead; the text ends right after the last Total with no line break.
TEST_F(DrawnTourTest, ProblemDumpOfAnEmptyProblem) {
    doc.SetTitle("e");
    doc.WriteProblemDump(dir.File("e.txt"));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(dir.File("e.txt"), &text));
    EXPECT_EQ(text, "e\r\nSize: 512, 512\r\n\r\nCity Information:\r\n#\tX\tY\r\n\r\nTotal: 0\r\n\r\n"
                    "Obstacle Information:\r\n#\tStart X\tY\tEnd X\tY\tLength\r\n\r\nTotal: 0");
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Distance matrix creation failed"});
}

// Number of cities counts ids other than ~0 and the closing repeat (3); vertices count points
// without the closing one (4). Length is 50 + √200 + √500 + 40, printed with %f, and the log's
// line breaks become CR LF.
TEST_F(DrawnTourTest, TourReport) {
    doc.SetTitle("p");
    doc.m_cities = {City(0, 0), City(30, 40), City(0, 40)};
    doc.m_obstacles = {Obstacle(20, 20, 20, 30)};
    Tour t;
    t.name = "t1";
    t.points = {{0, 0}, {30, 40}, {20, 30}, {0, 40}, {0, 0}};
    t.ids = {0, 1, ~0, 2, 0};
    t.log = "LOG\nline\n";
    doc.m_tours = {t};
    ASSERT_TRUE(doc.WriteTourInfo(0, dir.File("r.txt")));
    const double length = 50.0 + std::sqrt(200.0) + std::sqrt(500.0) + 40.0;
    std::string text;
    ASSERT_TRUE(ReadWholeFile(dir.File("r.txt"), &text));
    EXPECT_EQ(text, StrPrintf("Tour for p\r\nTour name: t1\r\nTour information:\r\nNumber of cities: 3\r\n"
                              "Total number of vertices (including boundry endpoints): 4\r\n"
                              "Euclidian length: %f\r\nLOG\r\nline\r\n",
                              length));
    EXPECT_DOUBLE_EQ(doc.m_tours[0].length, length) << "recomputed and stored";

    // Indexes -1 and 1 are out of range for a single tour, so each call gives false and writes no
    // file.
    EXPECT_FALSE(doc.WriteTourInfo(-1, dir.File("none.txt")));
    EXPECT_FALSE(doc.WriteTourInfo(1, dir.File("none.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.txt")));
}

// A 1000-byte limit, active only inside the braces, cuts off the 5000-byte log. The write must
// then fail and leave neither the target file nor any other file whose name contains cut.
TEST_F(DrawnTourTest, AReportCutShortByAFileSizeLimitIsNoReport) {
    doc.m_cities = {City(0, 0), City(30, 40), City(0, 40)};
    Tour t;
    t.log = std::string(5000, 'x');
    doc.m_tours = {t};
    bool written = true;
    {
        FileSizeLimit limit(1000);
        written = doc.WriteTourInfo(0, dir.File("cut.txt"));
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(std::filesystem::exists(dir.File("cut.txt")));
    // Nothing under a temporary name stays behind either.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find("cut"), std::string::npos) << entry.path();
}

// Paths inside a missing folder make each of the three dump commands show the same error; an empty
// file queue acts as a cancelled dialog.
TEST_F(DrawnTourTest, DumpCommandsAskForTheFileAndReportFailures) {
    doc.SetTitle("p");
    doc.m_cities = {City(0, 0)};
    Tour t;
    t.name = "mine";
    doc.m_tours = {t};

    ui.QueueFiles({dir.File("tour.txt")});
    doc.OnDumpTourToText();
    EXPECT_TRUE(std::filesystem::exists(dir.File("tour.txt")));

    ui.QueueFiles({(dir.Path() / "missing" / "tour.txt").string()});
    doc.OnDumpTourToText();
    ui.QueueFiles({(dir.Path() / "missing" / "p.txt").string()});
    doc.OnDumpProblemToText();
    ui.QueueFiles({(dir.Path() / "missing" / "ust.txt").string()});
    doc.OnDumpUstToText();
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>(3, "Error during file output."));

    ui.QueueFiles({});
    doc.OnDumpProblemToText();
    EXPECT_EQ(ui.MessageTexts().size(), 3u) << "a cancelled dialog writes and says nothing";
}

// Unlike the other dumps, the tree report is written unconverted, and the info command shows the
// same text.
TEST_F(DrawnTourTest, SpanningTreeReportUnconvertedAndInfo) {
    doc.m_cities = {City(0, 0), City(30, 40)};
    doc.OnCollectSpanningTree();
    doc.m_spanningTree.AddEdge(0, 0, 30, 40, 0, 1);
    doc.OnConfirmTour();
    ui.QueueFiles({dir.File("ust.txt")});
    doc.OnDumpUstToText();
    std::string text;
    ASSERT_TRUE(ReadWholeFile(dir.File("ust.txt"), &text));
    EXPECT_EQ(text, doc.m_spanningTree.GetReport()) << "byte for byte, CR LF not doubled";
    doc.OnUserSpanningTreeInfo();
    EXPECT_EQ(ui.MessageTexts().back(), doc.m_spanningTree.GetReport());
}

}  // namespace

/*
 * Tests the document's shortest-path distance matrix, its reachability check and its
 * segment-versus-obstacle test, using the DocTest fixture. Results are read from the document,
 * from the texts recorded by the fixture's ui and from the error log returned by ErrorLog(). The
 * matrix points are the cities plus the end points of each obstacle, with a limit of 255.
 */
#include "tests/document/doc_fixture.h"

namespace {

using DistanceOps = DocTest;

// Cities on a grid, all at different places.
void AddGridCities(CTSPDoc& d, int count) {
    // Twenty cities per row, 20 apart. For example, i = 21 lands at (20, 20).
    for (int i = 0; i < count; ++i) d.m_cities.emplace_back((i % 20) * 20, (i / 20) * 20);
}

// Two cities plus the two ends of one wall give 4 points. The second call finds the matrix still
// valid, computes nothing and leaves the modified flag cleared.
TEST_F(DistanceOps, UpdateComputesOnceAndMarksModifiedOnlyWhenItComputes) {
    doc.AddCity(0, 0);
    doc.AddCity(10, 0);
    doc.AddObstacle(5, -5, 5, 5);
    doc.SetModifiedFlag(false);
    ASSERT_TRUE(doc.UpdateDistanceMatrix());
    EXPECT_TRUE(doc.m_bDistancesValid);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.m_distances.GetPointCount(), 4);
    EXPECT_EQ(*doc.m_distances.Path(0, 1), (PathRecord{0, 2, 1, 255, 0}));

    doc.SetModifiedFlag(false);
    EXPECT_TRUE(doc.UpdateDistanceMatrix());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(ErrorLog(), "");
}

// 255 cities are accepted, while a 256th is refused, invalidates the matrix and is logged.
TEST_F(DistanceOps, UpdateAcceptsAt255PointsAndRefusesMore) {
    AddGridCities(doc, 255);
    EXPECT_TRUE(doc.UpdateDistanceMatrix());
    EXPECT_EQ(ErrorLog(), "");

    doc.AddCity(500, 500);
    EXPECT_FALSE(doc.UpdateDistanceMatrix());
    EXPECT_FALSE(doc.m_bDistancesValid);
    EXPECT_EQ(ErrorLog(),
              "UpdateDistanceMatrix(): Too many cities and obstacle endpoints (max 255) algorithm cannot be used "
              "without modification.\r\n");

    // Obstacle end points count too.
    CTSPDoc d;
    // 253 cities plus 2 walls with 2 ends each make 257 points, which is over the limit.
    AddGridCities(d, 253);
    d.m_obstacles.emplace_back(1000, 1000, 1001, 1001);
    d.m_obstacles.emplace_back(1000, 1010, 1001, 1011);
    EXPECT_FALSE(d.UpdateDistanceMatrix());
}

TEST_F(DistanceOps, UpdateFailsForCitiesThatCannotBeJoinedAndIsSilentOnAbort) {
    // Two cities at the same place make building the path matrix fail.
    doc.AddCity(7, 7);
    doc.AddCity(7, 7);
    EXPECT_FALSE(doc.UpdateDistanceMatrix());
    EXPECT_FALSE(doc.m_bDistancesValid);
    EXPECT_EQ(ErrorLog(), "UpdateDistanceMatrix(): Building Shortest Path Matrix failed\r\n");

    // The log is removed so that only entries from the aborted call would show. With the abort
    // flag set, that call fails without writing anything.
    std::filesystem::remove(dir.File("error.log"));
    g_bAbortRequested = true;
    EXPECT_FALSE(doc.UpdateDistanceMatrix());
    EXPECT_EQ(ErrorLog(), "");
}

TEST_F(DistanceOps, CheckValidityFloodsFromCityZero) {
    struct Case {
        const char* what;
        std::vector<City> cities;
        std::vector<Obstacle> obstacles;
        bool valid;
    };
    // Four walls forming a closed square around (50, 50).
    const std::vector<Obstacle> box{{40, 40, 60, 40}, {60, 40, 60, 60}, {60, 60, 40, 60}, {40, 60, 40, 40}};
    // Reachability is flooded from city 0. A lone city fails, two cities at the same place pass,
    // and a box shutting in either city 0 or the other city fails. OnCheckValidity reports the
    // same result as a message.
    const Case cases[] = {
        {"one city", {{1, 1}}, {}, false},
        {"two cities in sight", {{1, 1}, {9, 9}}, {}, true},
        {"two cities at one place", {{1, 1}, {1, 1}}, {}, true},
        {"around a wall", {{0, 0}, {10, 0}}, {{5, -5, 5, 5}}, true},
        {"a city shut in a box", {{0, 0}, {50, 50}}, box, false},
        {"city 0 shut in a box", {{50, 50}, {0, 0}}, box, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTSPDoc d;
        d.m_cities = c.cities;
        d.m_obstacles = c.obstacles;
        EXPECT_EQ(d.CheckValidity(), c.valid);
        ui.Clear();
        d.OnCheckValidity();
        EXPECT_EQ(ui.MessageTexts(),
                  std::vector<std::string>{c.valid ? "TSP checks out OK." : "One or more cities unreachable"});
    }
    EXPECT_EQ(ErrorLog(), "");

    // 256 cities exceed the limit, so the check fails and writes its own log line.
    CTSPDoc big;
    AddGridCities(big, 256);
    EXPECT_FALSE(big.CheckValidity());
    EXPECT_EQ(ErrorLog(),
              "Check TSP validity: Too many cities and obstacle endpoints (max 255) algorithm cannot be used without "
              "modification.\r\n");
}

// A wall that is a single point is skipped. Touching a wall's end or running along a wall does not
// count as crossing it, but ending on its inside does.
TEST_F(DistanceOps, SegmentAvoidsObstaclesOnlyWhenNoWallIsCrossedInside) {
    doc.AddObstacle(0, 0, 10, 0);
    doc.AddObstacle(3, 3, 3, 3);  // a point: skipped
    struct Case {
        const char* what;
        Point p, q;
        bool avoids;
    };
    const Case cases[] = {
        {"crosses the middle", {5, -5}, {5, 5}, false},
        {"passes beside", {15, -5}, {15, 5}, true},
        {"stays on one side", {1, 1}, {9, 2}, true},
        {"meets an end exactly", {0, -5}, {0, 5}, true},
        {"meets the other end exactly", {10, -5}, {10, 5}, true},
        {"runs along the wall", {-5, 0}, {20, 0}, true},
        {"crosses through the point wall", {2, 2}, {4, 4}, true},
        {"ends on the wall", {5, 0}, {5, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(doc.SegmentAvoidsObstacles(c.p, c.q), c.avoids);
    }
    // The crossing case leaves this exact text in the status line.
    doc.SegmentAvoidsObstacles({5, -5}, {5, 5});
    EXPECT_EQ(ui.StatusText(), "(0.500000, 0.500000) : (0.500000, -0.500000)");
}

// The command outputs the point table and then the path table, each formatted exactly as the
// matrix formats them, and shows no message. If the build fails, it shows an error message and
// outputs nothing.
TEST_F(DistanceOps, DistanceMatrixCommandShowsThePointTableThenThePathTable) {
    doc.AddCity(0, 0);
    doc.AddCity(10, 0);
    doc.AddObstacle(5, -5, 5, 5);
    doc.OnDistanceMatrix();
    std::string points, paths;
    doc.m_distances.FormatPointTable(points);
    doc.m_distances.FormatPathTable(paths);
    EXPECT_EQ(ui.Outputs(), (std::vector<std::string>{points, paths}));
    EXPECT_NE(paths.find("0s"), std::string::npos);
    EXPECT_TRUE(ui.Messages().empty());

    CTSPDoc stuck;
    stuck.AddCity(1, 1);
    stuck.AddCity(1, 1);
    ui.Clear();
    stuck.OnDistanceMatrix();
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Error building shortest path matrix"});
    EXPECT_TRUE(ui.Outputs().empty());
}

}  // namespace

// The map view's mouse input through real mouse events on its viewport: the hit test, selection,
// the creation modes, dragging, and tours and trees drawn by clicking; then the mode commands,
// Undo's keys and the toolbar in the running application.

#include <QAction>
#include <QElapsedTimer>
#include <QApplication>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>

#include "app/doc_window.h"
#include "app/main_frame.h"
#include "model/random.h"
#include "platform/text/format.h"
#include "platform/ui/scripted_ui.h"
#include "tests/app/map_view_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Each test starts from a rendered view. ui answers dialogs and records messages, and the helpers
// below drive the viewport with real mouse events at map points.
class ViewInteractionTest : public MapViewTest {
protected:
    ViewInteractionTest() { Render(); }

    // The viewport point whose map point is p: the smallest window coordinate that truncates
    // back to p at the current zoom, less the scroll position.
    QPoint At(const Point& p) const {
        // At zoom 100 and city size 15, map point (30, 40) is pixel (45, 55). At zoom 210 with
        // scroll (30, 20), (102, 99) gives ceil(245.7) - 30 = 216 and ceil(239.4) - 20 = 220,
        // which map back to 246 / 2.1 - 15 = 102.1, truncated to 102.
        const double z = g_dZoom.load() * 0.01;
        // The city size also serves as the margin, in map units, between the window edge and the
        // map.
        const int s = g_nCitySize.load();
        return QPoint(static_cast<int>(std::ceil(z * (p.x + s))) - view->horizontalScrollBar()->value(),
                      static_cast<int>(std::ceil(z * (p.y + s))) - view->verticalScrollBar()->value());
    }
    void Press(const Point& p) { QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, At(p)); }
    void Move(const Point& p) { QTest::mouseMove(view->viewport(), At(p)); }
    void Release(const Point& p) { QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, At(p)); }
    // A click is a press and a release at one point with no move in between.
    void Click(const Point& p) {
        Press(p);
        Release(p);
    }
    // A scrolled view at a zoom other than 100.
    void ZoomAndScroll() {
        // The asserts check that the bars accepted 30 and 20, values a bar clamps to its range, so
        // the tests really run on a scrolled view.
        g_dZoom = 210.0;
        Render();
        view->horizontalScrollBar()->setValue(30);
        view->verticalScrollBar()->setValue(20);
        ASSERT_EQ(view->horizontalScrollBar()->value(), 30);
        ASSERT_EQ(view->verticalScrollBar()->value(), 20);
    }

    ScriptedUi ui;
};

TEST_F(ViewInteractionTest, HitTestTakesTheNearestWithinTheCitySize) {
    doc.m_cities = {City(100, 100), City(60, 60), City(80, 60)};
    doc.m_obstacles = {Obstacle(140, 100, 170, 100), Obstacle(10, 10, 140, 130)};
    struct Case {
        Point click;
        int index;
        bool city, obstacle, start;
    };
    // A point hits when its distance is strictly below the fixture's city size 15, and the nearest
    // candidate wins. For example, sqrt(100 + 121) hits while sqrt(81 + 144) = 15 misses.
    const Case cases[] = {
        {{110, 111}, 0, true, false, false},   // distance 14.87
        {{109, 112}, -1, false, false, false}, // 15.0 exactly
        {{70, 60}, 1, true, false, false},     // equally near cities 1 and 2: the lower index
        {{128, 100}, 0, false, true, true},    // wall 0's start at 12, city 0 at 28
        {{140, 116}, 1, false, true, false},   // wall 1's end at 14
        {{170, 90}, 0, false, true, false},    // wall 0's end
    };
    for (const Case& c : cases) {
        const CTSPView::Hit hit = view->HitTestCityOrObstacleEnd(c.click.x, c.click.y);
        EXPECT_EQ(hit.index, c.index) << c.click.x << "," << c.click.y;
        EXPECT_EQ(hit.city, c.city) << c.click.x << "," << c.click.y;
        EXPECT_EQ(hit.obstacle, c.obstacle) << c.click.x << "," << c.click.y;
        EXPECT_EQ(hit.start, c.start) << c.click.x << "," << c.click.y;
    }
    // A city and a wall end equally near: the city.
    doc.m_obstacles = {Obstacle(110, 100, 150, 150)};
    // City 0 at (100, 100) and the wall's start at (110, 100) are both 5 from (105, 100).
    const CTSPView::Hit tie = view->HitTestCityOrObstacleEnd(105, 100);
    EXPECT_TRUE(tie.city);
    EXPECT_FALSE(tie.obstacle);
    EXPECT_EQ(tie.index, 0);
}

TEST_F(ViewInteractionTest, APressSelectsACityOrAWallEndOnAScrolledZoomedView) {
    doc.m_nMapWidth = doc.m_nMapHeight = 400;
    doc.m_cities = {City(100, 100), City(300, 300)};
    doc.m_obstacles = {Obstacle(200, 100, 200, 300)};
    ZoomAndScroll();
    // The press is sqrt(5), about 2.2, from city 0. The last point becomes the city's own point,
    // not the press point.
    Click({102, 99});
    EXPECT_EQ(view->m_nSelected, 0);
    EXPECT_FALSE(view->m_bObstacleSelected);
    EXPECT_EQ(doc.m_lastPoint, (Point{100, 100}));
    // (201, 298) is sqrt(1 + 4) from the wall's end (200, 300). The selection index then names
    // wall 0, and m_bObstacleSelected tells it apart from city 0.
    Click({201, 298});
    EXPECT_EQ(view->m_nSelected, 0);
    EXPECT_TRUE(view->m_bObstacleSelected);
    EXPECT_EQ(doc.m_lastPoint, (Point{200, 300})) << "the end as hit";
    // (150, 150) is over 70 from city 0 and from both wall ends.
    Click({150, 150});
    EXPECT_EQ(view->m_nSelected, 0) << "a miss changes nothing";
    EXPECT_EQ(doc.m_lastPoint, (Point{200, 300}));
}

TEST_F(ViewInteractionTest, AddCityModeAddsAtThePressAndRefusesOutsideTheMap) {
    g_dZoom = 300.0;  // the margin is 45 pixels wide
    Render();
    // OnAddCity toggles: the first call leaves idle and makes a press create a city, and the
    // second call below returns to idle selection.
    view->OnAddCity();
    EXPECT_FALSE(g_bIdle.load());
    EXPECT_EQ(view->m_mouseDownAction, MouseDownAction::Create);
    Click({30, 40});
    ASSERT_EQ(doc.m_cities.size(), 1u);
    // The press point becomes the city, and the document is marked modified.
    EXPECT_EQ(doc.m_cities[0], City(30, 40));
    EXPECT_TRUE(doc.IsModified());
    // In the left margin less than a map unit from the map's edge: -0.33 truncates to 0.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(44, 3 * (50 + 15)));
    // The y pixel 3 * (50 + 15) = 195 maps back to 195 / 3 - 15 = 50.
    ASSERT_EQ(doc.m_cities.size(), 2u);
    EXPECT_EQ(doc.m_cities[1], City(0, 50));
    // 40 pixels give 40/3 - 15 = -1.67, truncated to -1, left of the map, so nothing is added and
    // the refusal message is shown once.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 3 * (50 + 15)));
    EXPECT_EQ(doc.m_cities.size(), 2u);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Selection outside of TSP area. Aborting."});
    view->OnAddCity();
    EXPECT_TRUE(g_bIdle.load());
    EXPECT_EQ(view->m_mouseDownAction, MouseDownAction::Select);
}

TEST_F(ViewInteractionTest, AddObstacleModeDrawsWallsThatCrossNoOther) {
    ZoomAndScroll();
    // In wall mode a press starts a band, and each move updates m_currentPoint in map units. The
    // release point, not the last move, becomes the wall's end.
    view->OnAddObstacle();
    Press({20, 100});
    Move({100, 100});
    EXPECT_EQ(view->m_currentPoint, (Point{100, 100}));
    Release({180, 100});
    ASSERT_EQ(doc.m_obstacles.size(), 1u);
    EXPECT_EQ(doc.m_obstacles[0], Obstacle(20, 100, 180, 100));
    // Crossing the first: the band turns red; released, nothing is added, nothing said, and
    // the band goes.
    const QColor red(255, 0, 0), grey(128, 128, 128);
    const QRect all = view->viewport()->rect();
    // The pixel counts below need the window exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    Press({100, 20});
    Move({100, 180});
    // The vertical band from (100, 20) to (100, 180) crosses the wall at y 100, so it is drawn
    // red.
    EXPECT_GT(Count(Grab(*view), all, red), 0);
    Release({100, 180});
    EXPECT_EQ(doc.m_obstacles.size(), 1u);
    EXPECT_TRUE(ui.MessageTexts().empty());
    EXPECT_EQ(Count(Grab(*view), all, red), 0);
    // A release outside the map: the message, and the band goes too.
    Press({20, 20});
    Move({-10, 20});
    // A band to a point left of the map is drawn grey.
    EXPECT_GT(Count(Grab(*view), all, grey), 0);
    Release({-10, 20});
    EXPECT_EQ(doc.m_obstacles.size(), 1u);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Obstacle end outside of TSP area. Aborting."});
    EXPECT_EQ(Count(Grab(*view), all, grey), 0);
    // A refused press: its release builds nothing, not even from an old press point.
    Press({-10, 20});
    Release({60, 20});
    EXPECT_EQ(doc.m_obstacles.size(), 1u);
    EXPECT_EQ(ui.MessageTexts().back(), "Selection outside of TSP area. Aborting.");
}

TEST_F(ViewInteractionTest, TraceLinePlacesCitiesOnTracedPoints) {
    // Each traced position is kept, so the press and two moves give three points.
    view->OnTraceLine();
    Press({10, 10});
    Move({50, 10});
    Move({90, 10});
    EXPECT_EQ(view->m_tracePoints.size(), 3u);
    // Five cities from three points is refused silently; three with distance 0 fit.
    ui.QueueDialogAnswer(IDOK, {{"Number of cities", "5"}, {"Distance between cities", "0"}, {"Random seed", "7"}});
    ui.QueueDialogAnswer(IDOK, {{"Number of cities", "3"}});
    // Both dialog answers are queued before the release, which uses them in turn.
    Release({90, 10});
    EXPECT_TRUE(ui.MessageTexts().empty());
    ASSERT_EQ(doc.m_cities.size(), 3u);
    for (const City& c : doc.m_cities) {
        EXPECT_EQ(c.y, 10);
        EXPECT_TRUE(c.x == 10 || c.x == 50 || c.x == 90) << c.x;
    }
    EXPECT_NE(doc.m_cities[0], doc.m_cities[1]);
    // After placing, the traced points are cleared and the document is marked modified.
    EXPECT_TRUE(view->m_tracePoints.empty());
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(ViewInteractionTest, TraceLineDialogDefaultsAndTheSeedDecides) {
    view->OnTraceLine();
    Press({10, 10});
    // The press and 139 moves trace 140 points, x 10 to 149 at y 10.
    for (int x = 11; x < 150; ++x) Move({x, 10});
    ui.QueueDialogAnswer(IDOK, {{"Distance between cities", "20"}, {"Random seed", "99"}});
    Release({150, 10});
    const std::vector<GenericDlgData> dialogs = ui.GenericDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    const GenericDlgData& shown = dialogs[0];
    // By default the dialog has no title and offers 10 cities, distance 15 and a numeric seed.
    EXPECT_EQ(shown.title, "");
    EXPECT_EQ(shown.values[0], "10");
    EXPECT_EQ(shown.values[1], "15.000000");
    EXPECT_TRUE(std::regex_match(shown.values[2], std::regex("[0-9]+")));
    // Draw by draw: a traced point at (draw mod 140), kept when further than 20 from the others.
    MersenneTwisterSeed(99);
    std::vector<City> expected;
    // The outer loop ends at the first city for which a hundred draws find no free point, since
    // expected.size() then stays below i + 1.
    for (int i = 0; i < 10 && expected.size() == static_cast<std::size_t>(i); ++i) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const City c(10 + static_cast<int>(MersenneTwisterNext() % 140), 10);
            bool far = true;
            for (const City& e : expected) far = far && std::abs(e.x - c.x) > 20;
            if (far) {
                expected.push_back(c);
                break;
            }
        }
    }
    EXPECT_EQ(doc.m_cities, expected);
    // Points 10 to 149 hold at most seven cities more than 20 apart (10, 31, 52, 73, 94, 115, 136;
    // the next, 157, is past 149). So placement stops early, with a message naming the count.
    ASSERT_LT(expected.size(), 10u) << "140 points cannot take ten cities 20 apart";
    EXPECT_EQ(ui.MessageTexts().back(), StrPrintf("Could not add more than %d cities to line.",
                                                  static_cast<int>(expected.size())));
}

TEST_F(ViewInteractionTest, ClusterOnOneRowPlacesNothing) {
    // A press and release on one row span an area of zero height, so no city fits.
    view->OnAddCluster();
    Press({20, 50});
    Move({120, 50});
    ui.QueueDialogAnswer(IDOK, {{"Number of cities", "4"}});
    Release({120, 50});
    EXPECT_TRUE(doc.m_cities.empty());
    // With nothing placed, the document stays unmodified.
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Could not add more than 0 cities to line."});
}

TEST_F(ViewInteractionTest, ClusterPlacesCitiesInsideTheEllipse) {
    // Press (150, 150) and release (50, 50) span a box whose ellipse has centre (100, 100) and
    // radius 50.
    doc.m_cities = {City(100, 100)};  // the centre is taken
    view->OnAddCluster();
    Press({150, 150});
    Move({60, 60});
    ui.QueueDialogAnswer(IDOK, {{"Number of cities", "8"}, {"Distance between cities", "5"}});
    Release({50, 50});
    ASSERT_EQ(doc.m_cities.size(), 9u);
    for (std::size_t i = 1; i < doc.m_cities.size(); ++i) {
        const std::int64_t dx = doc.m_cities[i].x - 100;
        const std::int64_t dy = doc.m_cities[i].y - 100;
        // Strictly inside means dx²/50² + dy²/50² < 1, multiplied through by 2500 · 2500 to stay
        // in integers.
        EXPECT_LT(dx * dx * 2500 + dy * dy * 2500, 2500 * 2500) << i;
        // Every pair, the taken centre included, is more than the chosen distance 5 apart.
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_GT(PointDistance(doc.m_cities[i].GetPoint(), doc.m_cities[j].GetPoint()), 5.0);
    }
    // Cancel places nothing and still ends the trace.
    Press({150, 150});
    ui.QueueGenericCancel();
    Release({50, 50});
    EXPECT_EQ(doc.m_cities.size(), 9u);
}

TEST_F(ViewInteractionTest, DraggingMovesTheCityAndMarksTheDocument) {
    doc.m_cities = {City(50, 50), City(150, 50), City(100, 150)};
    doc.m_obstacles = {Obstacle(10, 180, 60, 180)};
    // Distances are marked valid to show below that moving a city invalidates them.
    doc.m_bDistancesValid = true;
    // Without the optimal tour option, dragging calls no solver.
    view->m_bOptimalWhileDragging = false;
    ZoomAndScroll();
    // Drag mode leaves idle but keeps presses selecting, and moves then carry the selected city.
    view->OnDragCities();
    EXPECT_FALSE(g_bIdle.load());
    EXPECT_EQ(view->m_mouseDownAction, MouseDownAction::Select);
    Press({52, 50});
    Move({70, 80});
    Move({75, 90});
    // The city takes each move's point, which is (75, 90) after the second move.
    EXPECT_EQ(doc.m_cities[0], City(75, 90));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(doc.m_bDistancesValid);
    Release({75, 90});
    // The release clears the selection and the last point.
    EXPECT_EQ(view->m_nSelected, -1);
    EXPECT_EQ(doc.m_lastPoint, (Point{-1, -1}));
    // A wall end selected: a drag moves nothing.
    doc.SetModifiedFlag(false);
    Press({10, 180});
    ASSERT_TRUE(view->m_bObstacleSelected);
    Move({30, 120});
    EXPECT_EQ(doc.m_obstacles[0], Obstacle(10, 180, 60, 180));
    EXPECT_FALSE(doc.IsModified());
    Release({30, 120});
    // A selection whose city went away is none.
    view->m_nSelected = 7;
    view->m_bObstacleSelected = false;
    // The button is marked down without a press, so the move runs the drag path with a selection
    // that no city has.
    view->m_bButtonDown = true;
    Move({20, 20});
    EXPECT_EQ(doc.m_cities.size(), 3u);
    EXPECT_FALSE(doc.IsModified());
    view->OnDragCities();
    EXPECT_TRUE(g_bIdle.load());
}

TEST_F(ViewInteractionTest, DraggingWithTheOptimalTourShownSolvesAtEveryMove) {
    // Switching the working folder into a temporary one keeps the solver's files there; the old
    // folder is put back at the end.
    TempDir work;  // the solver's working files
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(work.Path());
    doc.m_cities = {City(20, 20), City(150, 20), City(150, 150), City(20, 150)};
    view->m_bOptimalWhileDragging = true;
    view->OnDragCities();
    Press({150, 150});
    Move({160, 160});
    Move({170, 170});
    Release({170, 170});
    // Each of the two moves adds a tour. The newest is shown alone and closes the square with five
    // points.
    ASSERT_EQ(doc.m_tours.size(), 2u) << "one solve a move";
    EXPECT_EQ(view->m_nShownTour, 1);
    EXPECT_EQ(doc.m_tours[1].name, "optimal - Kestrin TSP Solver");
    EXPECT_EQ(doc.m_tours[1].GetCityCount(), 5);
    // Three cities: the mode is open, the solver is not called.
    doc.m_cities.pop_back();
    Press({20, 20});
    Move({30, 30});
    Release({30, 30});
    EXPECT_EQ(doc.m_tours.size(), 2u);
    // The pressed city still follows the drag.
    EXPECT_EQ(doc.m_cities[0], City(30, 30));
    view->OnDragCities();
    std::filesystem::current_path(old);
}

TEST_F(ViewInteractionTest, TreeClicksSelectUnselectAddRemoveAndRecordAFailedAdd) {
    doc.m_cities = {City(20, 20), City(100, 20), City(100, 100)};
    // Collecting a spanning tree makes clicks pick tree edges.
    doc.OnCollectSpanningTree();
    ASSERT_EQ(view->m_mouseDownAction, MouseDownAction::TreeEdge);
    SpanningTree& tree = doc.m_spanningTree;
    // The first click picks city 0 as the edge's start and as the last point, and clicking the
    // same city again drops both.
    Click({20, 20});
    EXPECT_EQ(doc.m_nTreeFirstCity, 0);
    EXPECT_EQ(doc.m_lastPoint, (Point{20, 20}));
    Click({20, 20});
    EXPECT_EQ(doc.m_nTreeFirstCity, -1);
    EXPECT_EQ(doc.m_lastPoint.x, -1);
    Click({20, 20});
    // A second, different city adds the edge between the two, and the next click starts a new
    // pick; otherwise the click on (100, 20) below would drop it instead.
    Click({100, 20});
    ASSERT_EQ(tree.edges.size(), 1u);
    Click({100, 20});
    Click({100, 100});
    EXPECT_EQ(tree.edges.size(), 2u);
    // Three cities joined by two edges make the tree complete.
    EXPECT_TRUE(tree.complete);
    // Joined only through city 1: a failed add; the edge list stays.
    Click({20, 20});
    Click({100, 100});
    EXPECT_EQ(tree.edges.size(), 2u);
    EXPECT_TRUE(tree.events.back().holds<SpanningTree::failed_add_event>());
    // The two again: the edge goes.
    Click({100, 20});
    Click({100, 100});
    EXPECT_EQ(tree.edges.size(), 1u);
    // A miss, or a wall end, does nothing.
    const std::size_t events = tree.events.size();
    Click({60, 150});
    EXPECT_EQ(tree.events.size(), events);
    EXPECT_EQ(doc.m_nTreeFirstCity, -1);
}

TEST_F(ViewInteractionTest, ClickedTourLogsItsPointsWithTheirTimes) {
    doc.m_cities = {City(20, 20), City(150, 20), City(50, 150)};
    doc.m_obstacles = {Obstacle(80, 0, 80, 100)};
    ZoomAndScroll();
    QElapsedTimer clock;
    clock.start();
    // Collecting a single tour makes each click add a tour point. The clock starts just before, so
    // its elapsed time bounds the logged times.
    doc.OnCollectSingleTour();
    ASSERT_EQ(view->m_mouseDownAction, MouseDownAction::TourPoint);
    Click({20, 20});
    QTest::qWait(120);
    Click({150, 20});  // through the wall: refused
    Click({80, 100});  // the wall's end
    QTest::qWait(150);
    Click({150, 20});
    Click({50, 150});
    Click({20, 20});
    const qint64 elapsed = clock.elapsed();
    const Tour& t = doc.m_tours.back();
    // ~0 in the ids marks the wall end, and the refused click leaves no entry.
    EXPECT_EQ(t.ids, (std::vector<std::int32_t>{0, ~0, 1, 2, 0}));
    EXPECT_EQ(doc.m_lastPoint, (Point{20, 20}));
    std::vector<std::string> lines;
    std::string line;
    for (char c : t.log) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Eight lines: a first line, the column header, five points and the closing line.
    ASSERT_EQ(lines.size(), 8u) << t.log;
    EXPECT_EQ(lines[1], "Action\t#\tX\tY\tms after start");
    const std::regex row("(City|Obstacle)\t([0-9]+)\t([0-9]+)\t([0-9]+)\t([0-9]+)");
    const char* expected[] = {"City\t0\t20\t20", "Obstacle\t0\t80\t100", "City\t1\t150\t20", "City\t2\t50\t150",
                              "City\t0\t20\t20"};
    std::vector<long> ms;
    for (int i = 0; i < 5; ++i) {
        const std::string& l = lines[static_cast<std::size_t>(i) + 2];
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, row)) << l;
        EXPECT_EQ(l.substr(0, l.rfind('\t')), expected[i]);
        ms.push_back(std::stol(m[5]));
    }
    EXPECT_EQ(lines[7], "Returned to start city");
    // The waits put at least 120 ms between the first city and the wall end, and at least 150 ms
    // between the wall end and city 1.
    EXPECT_GE(ms[1] - ms[0], 120);
    EXPECT_GE(ms[2] - ms[1], 150);
    EXPECT_LE(ms[4], elapsed + 2) << "two clocks, each truncating to milliseconds";
    EXPECT_NE(ui.StatusText().find("  Press DONE to confirm this tour and move on."), std::string::npos)
        << ui.StatusText();
}

TEST_F(ViewInteractionTest, ModeCommandsEnableCheckAndIdle) {
    doc.m_cities = {City(20, 20), City(150, 20)};
    // The entries read the view's state at each call, so one table serves the whole test.
    CommandTable table = view->ViewCommands();
    auto entry = [&](int id) -> const CommandEntry& {
        for (const CommandEntry& e : table)
            if (e.id == id) return e;
        throw std::out_of_range("no entry");
    };
    // The four creation modes, all enabled and unchecked while idle.
    const int creation[] = {32782, 32784, 32963, 32964};
    for (int id : creation) {
        EXPECT_TRUE(entry(id).IsEnabled()) << id;
        EXPECT_FALSE(entry(id).checked()) << id;
    }
    EXPECT_FALSE(entry(32967).IsEnabled()) << "Drag needs more than 2 cities";
    doc.m_cities.push_back(City(60, 60));
    EXPECT_TRUE(entry(32967).IsEnabled());
    EXPECT_EQ(entry(32782).menuPath, "&Creation/&Add City");
    EXPECT_EQ(entry(32970).menuPath, "&View/&Display Optimal Tour While Dragging");

    // Entering a mode checks it, leaves idle, and disables the other three modes, dragging and the
    // dragging option. Running the same command again returns to idle selection.
    for (int id : creation) {
        entry(id).run();
        EXPECT_FALSE(g_bIdle.load()) << id;
        EXPECT_TRUE(entry(id).checked()) << id;
        EXPECT_TRUE(entry(id).IsEnabled()) << "its own mode stays enabled";
        for (int other : creation)
            if (other != id) { EXPECT_FALSE(entry(other).IsEnabled()) << id << " blocks " << other; }
        EXPECT_FALSE(entry(32967).IsEnabled());
        EXPECT_FALSE(entry(32970).IsEnabled());
        entry(id).run();
        EXPECT_TRUE(g_bIdle.load());
        EXPECT_EQ(view->m_mouseDownAction, MouseDownAction::Select);
    }
    // In drag mode the optimal tour option is enabled, and toggling it flips the view flag without
    // leaving the mode.
    entry(32967).run();
    EXPECT_TRUE(entry(32967).checked());
    EXPECT_TRUE(entry(32970).IsEnabled()) << "while dragging";
    const bool optimal = view->m_bOptimalWhileDragging;
    entry(32970).run();
    EXPECT_NE(view->m_bOptimalWhileDragging, optimal);
    EXPECT_EQ(entry(32970).checked(), view->m_bOptimalWhileDragging);
    EXPECT_FALSE(g_bIdle.load()) << "the option leaves the mode alone";
    entry(32967).run();
    EXPECT_TRUE(g_bIdle.load());
}

TEST_F(ViewInteractionTest, ClosingAViewInAModeMakesTheProgramIdleAgain) {
    // Destroying the view while in wall mode makes the program idle again.
    view->OnAddObstacle();
    EXPECT_FALSE(g_bIdle.load());
    view.reset();
    EXPECT_TRUE(g_bIdle.load());
}

}  // namespace

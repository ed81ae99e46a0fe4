/*
 * Checks the document's editing commands through the scripted UI and the recording view. It covers
 * adding and removing cities and obstacles, the coordinate and shift dialogs, shifting, unshifting
 * and flipping the map, joined obstacle ends, choosing and clearing tours, and typing a tour as
 * text. Many cases first call MakeComputedProblem, so the matrix is valid and the modified flag
 * clear, and each assertion sees only the edit under test. Table-driven cases share one fixture,
 * so SCOPED_TRACE names the case that fails.
 */
#include <cmath>
#include <functional>
#include <stdexcept>

#include "platform/text/format.h"
#include "tests/document/doc_fixture.h"

namespace {

using Editing = DocTest;

// A problem whose matrix is current: two cities and, when asked, a wall between them.
void MakeComputedProblem(CTSPDoc& d, bool withWall) {
    d.m_cities = {{0, 0}, {10, 0}};
    d.m_obstacles.clear();
    if (withWall) d.m_obstacles.emplace_back(5, -5, 5, 5);
    d.m_bDistancesValid = false;
    ASSERT_TRUE(d.UpdateDistanceMatrix());
    d.SetModifiedFlag(false);
}

// All six edits invalidate the matrix and mark the document modified; removing one item does not
// redraw, while the others redraw exactly once.
TEST_F(Editing, EachEditMarksModifiedInvalidatesAndRedrawsAsSpecified) {
    struct Case {
        const char* what;
        std::function<void(CTSPDoc&)> edit;
        bool modifies;
        bool redraws;
    };
    const Case cases[] = {
        {"add a city", [](CTSPDoc& d) { d.AddCity(3, 3); }, true, true},
        {"add an obstacle", [](CTSPDoc& d) { d.AddObstacle(1, 2, 3, 4); }, true, true},
        {"remove a city", [](CTSPDoc& d) { d.RemoveCity(0); }, true, false},
        {"remove an obstacle", [](CTSPDoc& d) { d.RemoveObstacle(0); }, true, false},
        {"remove all cities", [](CTSPDoc& d) { d.OnRemoveAllCities(); }, true, true},
        {"remove all obstacles", [](CTSPDoc& d) { d.OnRemoveAllObstacles(); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeComputedProblem(doc, true);
        const int updates = view.updates;
        c.edit(doc);
        EXPECT_EQ(doc.IsModified(), c.modifies);
        EXPECT_FALSE(doc.m_bDistancesValid);
        EXPECT_EQ(view.updates - updates, c.redraws ? 1 : 0);
    }
}

// Removal moves later cities down one index, but a tour keeps the number it recorded: city (2, 2)
// is now index 0 while the tour still says 1. Index 2 is past the two remaining cities and the
// obstacle list is empty, so both calls throw.
TEST_F(Editing, RemovingRenumbersAndKeepsOldNumbersInTours) {
    doc.m_cities = {{1, 1}, {2, 2}, {3, 3}};
    Tour t;
    t.AddPoint({2, 2}, 1);
    doc.m_tours.push_back(t);
    doc.RemoveCity(0);
    EXPECT_EQ(doc.m_cities, (std::vector<City>{{2, 2}, {3, 3}}));
    EXPECT_EQ(doc.m_tours[0].ids, (std::vector<std::int32_t>{1}));
    EXPECT_THROW(doc.RemoveCity(2), std::invalid_argument);
    EXPECT_THROW(doc.RemoveObstacle(0), std::invalid_argument);
}

// With no obstacles there is nothing to remove, so the modified flag and the valid matrix stay as
// they were.
TEST_F(Editing, RemovingAllOfNothingLeavesTheFlagsAlone) {
    MakeComputedProblem(doc, false);
    doc.OnRemoveAllObstacles();
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(doc.m_bDistancesValid);
}

// On the default 512 map a coordinate must lie in 0 to 511, so 512 fails for either x or y. Each
// invalid entry shows one message and reopens the dialog with what was typed. After (511, 0) is
// added, Yes reopens the dialog with those values, an unchanged OK adds the same city again, and
// the second Yes leads to a cancel: 8 dialogs and 7 messages.
TEST_F(Editing, CoordinateDialogsRejectBadEntriesAndLoopOnYes) {
    struct Case {
        const char* what;
        std::vector<std::string> values;
    };
    const Case bad[] = {
        {"not a number", {"x", "5"}},  {"negative x", {"-1", "5"}}, {"x at the width", {"512", "5"}},
        {"y at the height", {"5", "512"}}, {"empty y", {"5", ""}},
    };
    for (const Case& c : bad) {
        ui.QueueGenericOk(c.values);
    }
    ui.QueueGenericOk({"511", "0"});
    ui.QueueAnswer(IDYES);
    ui.QueueGeneric({});  // OK with the values as they stand
    ui.QueueAnswer(IDYES);
    ui.QueueGenericCancel();
    doc.OnAddCityViaCoordinates();

    EXPECT_EQ(doc.m_cities, (std::vector<City>{{511, 0}, {511, 0}}));
    EXPECT_TRUE(doc.IsModified());
    const auto dialogs = ui.GenericDialogs();
    ASSERT_EQ(dialogs.size(), 8u);
    EXPECT_EQ(dialogs[0].title, "Add city via coordinates");
    EXPECT_EQ(dialogs[0].labels[0], "X");
    EXPECT_EQ(dialogs[0].labels[1], "Y");
    EXPECT_EQ(dialogs[0].values[0], "1");
    EXPECT_EQ(dialogs[0].values[1], "1");
    EXPECT_EQ(dialogs[1].values[0], "x");  // reopened with what was typed
    EXPECT_EQ(dialogs[6].values[0], "511");
    const auto texts = ui.MessageTexts();
    ASSERT_EQ(texts.size(), 7u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(texts[static_cast<std::size_t>(i)], "An entry was not valid.");
    EXPECT_EQ(texts[5], "Add another city?");

    ui.Clear();
    // For the obstacle, End X 512 is rejected, then 511 is accepted and No ends the loop; only
    // four of the six fields carry labels.
    ui.QueueGenericOk({"0", "1", "512", "3"});
    ui.QueueGenericOk({"0", "1", "511", "3"});
    ui.QueueAnswer(IDNO);
    doc.OnAddObstacleViaCoordinates();
    EXPECT_EQ(doc.m_obstacles, (std::vector<Obstacle>{{0, 1, 511, 3}}));
    const auto obstacleDialogs = ui.GenericDialogs();
    ASSERT_EQ(obstacleDialogs.size(), 2u);
    EXPECT_EQ(obstacleDialogs[0].title, "Add obstacle via coordinates");
    EXPECT_EQ(obstacleDialogs[0].labels,
              (std::array<std::string, 6>{"Start X", "Start Y", "End X", "End Y", "", ""}));
    EXPECT_EQ(obstacleDialogs[0].values, (std::array<std::string, 6>{"1", "1", "1", "1", "", ""}));
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"An entry was not valid.", "Add another obstacle?"}));
}

// The expected values fit doubling both sides (512 to 1024) and moving every city by half the old
// size plus the shift, with the shift reduced modulo half the map. For example 300 % 256 = 44, so
// x = 100 + 256 + 44 = 400 and y = 100 + 256 - 44 = 312. With width 1, half the width is 0, so the
// x shift comes out 0. A second shift replaces the first.
TEST_F(Editing, ShiftDoublesTheMapAndUnshiftRestoresIt) {
    struct Case {
        const char* what;
        std::int32_t width;
        std::vector<std::pair<std::int32_t, std::int32_t>> shifts;
        Point shift;
        std::int32_t doubledWidth;
        Point moved;  // of a city at (100, 100)
    };
    const Case cases[] = {
        {"shift beyond half the map", 512, {{300, -300}}, {44, -44}, 1024, {400, 312}},
        {"shifts do not accumulate", 512, {{10, 10}, {10, 10}}, {10, 10}, 1024, {366, 366}},
        {"odd width", 513, {{3, 0}}, {3, 0}, 1026, {359, 356}},
        {"a map too narrow to halve", 1, {{5, 7}}, {0, 7}, 2, {100, 363}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTSPDoc d;
        d.m_nMapWidth = c.width;
        d.m_cities = {{100, 100}, {0, 511}};
        for (auto [dx, dy] : c.shifts) d.ShiftCities(dx, dy);
        EXPECT_EQ((Point{d.m_nShiftX, d.m_nShiftY}), c.shift);
        EXPECT_EQ(d.m_nMapWidth, c.doubledWidth);
        EXPECT_EQ(d.m_nMapHeight, 1024);
        EXPECT_TRUE(d.m_bMapDoubled);
        EXPECT_EQ(d.m_cities[0].GetPoint(), c.moved);
        // Unshift restores both sizes and the exact coordinates and leaves the document
        // unmodified.
        d.UnshiftCities();
        EXPECT_EQ(d.m_nMapWidth, c.width);
        EXPECT_EQ(d.m_nMapHeight, 512);
        EXPECT_EQ(d.m_cities, (std::vector<City>{{100, 100}, {0, 511}}));
        EXPECT_FALSE(d.m_bMapDoubled);
        EXPECT_FALSE(d.IsModified());
    }
}

// Shift, unshift and flip leave the matrix valid only when there are no obstacles, and none of
// them marks the document modified.
TEST_F(Editing, MovingCitiesKeepsTheMatrixOnlyWithoutObstacles) {
    struct Case {
        const char* what;
        std::function<void(CTSPDoc&)> move;
    };
    const Case cases[] = {
        {"shift", [](CTSPDoc& d) { d.ShiftCities(4, 4); }},
        {"unshift", [](CTSPDoc& d) { d.UnshiftCities(); }},
        {"flip", [](CTSPDoc& d) { d.FlipVertically(); }},
    };
    for (bool withWall : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (withWall ? " with a wall" : " without obstacles"));
            CTSPDoc d;
            // MakeComputedProblem then replaces the cities but does not touch the shift fields.
            d.ShiftCities(1, 1);  // so that unshift has something to undo
            MakeComputedProblem(d, withWall);
            c.move(d);
            EXPECT_EQ(d.m_bDistancesValid, !withWall);
            EXPECT_FALSE(d.IsModified());
        }
    }
}

// The dialog shows the current shift (7, -3), and the entry a reopens it with no message. Shifting
// (0, 0) by 20, 30 gives 0 + 256 + 20 = 276 and 0 + 256 + 30 = 286, the same as a first shift
// would, with one redraw.
TEST_F(Editing, ShiftDialogShowsTheShiftAndReopensSilentlyOnBadInput) {
    doc.m_cities = {{0, 0}};
    doc.ShiftCities(7, -3);
    ui.QueueGenericOk({"a", "1"});
    ui.QueueGenericOk({"20", "30"});
    const int updates = view.updates;
    doc.OnShiftCities();
    const auto dialogs = ui.GenericDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].title, "");
    EXPECT_EQ(dialogs[0].labels[0], "X translation");
    EXPECT_EQ(dialogs[0].labels[1], "Y translation");
    EXPECT_EQ(dialogs[0].values[0], "7");
    EXPECT_EQ(dialogs[0].values[1], "-3");
    EXPECT_TRUE(ui.Messages().empty());
    EXPECT_EQ(doc.m_cities[0].GetPoint(), (Point{276, 286}));
    EXPECT_EQ(view.updates - updates, 1);

    // Cancel leaves the cities where they are; unshift then returns the city to its original
    // point.
    ui.QueueGenericCancel();
    doc.OnShiftCities();
    EXPECT_EQ(doc.m_cities[0].GetPoint(), (Point{276, 286}));
    doc.OnUnshiftCities();
    EXPECT_EQ(doc.m_cities[0].GetPoint(), (Point{0, 0}));
}

// Each y becomes 512 - y (0 goes to 512, 500 to 12); x, the obstacles and the modified flag stay
// unchanged, and there is one redraw.
TEST_F(Editing, FlipMirrorsCitiesOnly) {
    doc.m_cities = {{3, 0}, {4, 500}};
    doc.m_obstacles = {{1, 2, 3, 4}};
    doc.FlipVertically();
    EXPECT_EQ(doc.m_cities, (std::vector<City>{{3, 512}, {4, 12}}));
    EXPECT_EQ(doc.m_obstacles, (std::vector<Obstacle>{{1, 2, 3, 4}}));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(view.updates, 1);
}

// Shared points: (10, 0) is the end of 0, the end of 1 and the start of 2; (10, 10) is the end of
// 2 and both ends of 4. When nothing matches, the outputs keep the values passed in (-1, false).
TEST_F(Editing, FindJoinedObstacleComparesStartsBeforeEnds) {
    doc.m_obstacles = {{0, 0, 10, 0}, {20, 20, 10, 0}, {10, 0, 10, 10}, {5, 5, 6, 6}, {10, 10, 10, 10}};
    struct Case {
        int index;
        bool atStart;
        bool found;
        int other;
        bool otherAtStart;
    };
    const Case cases[] = {
        {0, false, true, 1, false},  // the lowest number wins
        {2, false, true, 4, true},   // a start is taken before an end of the same obstacle
        {2, true, true, 0, false},
        {1, false, true, 0, false},
        {0, true, false, -1, false},
        {3, true, false, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        int other = -1;
        bool otherAtStart = false;
        EXPECT_EQ(doc.FindJoinedObstacle(c.index, c.atStart, &other, &otherAtStart), c.found);
        EXPECT_EQ(other, c.other);
        EXPECT_EQ(otherAtStart, c.otherAtStart);
    }
}

// With no tours the result is -1 and with one it is 0, both without a prompt. With two, the list
// shows each tour's name, length and unsaved mark, and a choice of -1 or a cancel both give -1.
TEST_F(Editing, SelectTourAsksOnlyWhenThereIsAChoice) {
    EXPECT_EQ(doc.SelectTour("p"), -1);
    Tour a;
    a.name = "a";
    a.length = 1234.56;
    a.unsaved = true;
    doc.m_tours = {a};
    EXPECT_EQ(doc.SelectTour("p"), 0);
    EXPECT_TRUE(ui.SelectPrompts().empty());

    Tour b;
    b.name = "b";
    doc.m_tours.push_back(b);
    ui.QueueSelection(1);
    EXPECT_EQ(doc.SelectTour("Pick:"), 1);
    ui.QueueSelection(-1);
    EXPECT_EQ(doc.SelectTour("Pick:"), -1);
    ui.QueueSelectionCancel();
    EXPECT_EQ(doc.SelectTour("Pick:"), -1);
    ASSERT_EQ(ui.SelectPrompts().size(), 3u);
    EXPECT_EQ(ui.SelectPrompts()[0], "Pick:");
    const auto rows = ui.SelectRows()[0];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "a");
    EXPECT_EQ(rows[0].length, 1234.56);
    EXPECT_TRUE(rows[0].unsaved);
    EXPECT_FALSE(rows[1].unsaved);
}

// Only an unsaved tour needs a Yes to be removed. Clearing all asks once when any tour is unsaved,
// and No keeps every tour. Removing tours leaves the modified flag clear.
TEST_F(Editing, ClearingToursAsksBeforeLosingUnsavedOnes) {
    Tour saved;
    saved.name = "saved";
    Tour fresh;
    fresh.name = "fresh";
    fresh.unsaved = true;
    doc.m_tours = {saved, fresh};

    ui.QueueSelection(1);
    ui.QueueAnswer(IDNO);
    doc.OnClearTour();
    EXPECT_EQ(doc.m_tours.size(), 2u);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Really remove unsaved tour fresh?"});
    EXPECT_EQ(ui.SelectPrompts(), std::vector<std::string>{"Select which tour to remove:"});

    ui.QueueSelection(0);
    doc.OnClearTour();  // a saved tour goes without a question
    ASSERT_EQ(doc.m_tours.size(), 1u);
    EXPECT_EQ(doc.m_tours[0].name, "fresh");
    EXPECT_EQ(ui.Messages().size(), 1u);

    doc.m_tours = {saved, fresh};
    ui.Clear();
    ui.QueueAnswer(IDNO);
    doc.OnClearAllTours();
    EXPECT_EQ(doc.m_tours.size(), 2u);
    ui.QueueAnswer(IDYES);
    doc.OnClearAllTours();
    EXPECT_TRUE(doc.m_tours.empty());
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"There are unsaved tours. Really clear all the tours?",
                                                           "There are unsaved tours. Really clear all the tours?"}));
    EXPECT_FALSE(doc.IsModified());
}

// Clearing resets the recorder fully: its events, its edges and the complete flag.
TEST_F(Editing, ClearUserSpanningTreeEmptiesTheRecorder) {
    doc.m_spanningTree = SpanningTree(2);
    doc.m_spanningTree.Start();
    doc.m_spanningTree.AddEdge(0, 0, 1, 1, 0, 1);
    ASSERT_TRUE(doc.m_spanningTree.complete);
    doc.OnClearUserSpanningTree();
    EXPECT_TRUE(doc.m_spanningTree.events.empty());
    EXPECT_TRUE(doc.m_spanningTree.edges.empty());
    EXPECT_FALSE(doc.m_spanningTree.complete);
}

// The wall (5, -5) to (5, 5) blocks 0 to 1, so the tour bends at the wall's start (5, -5): √50 +
// √50, then √500 to (0, 20) and 20 back home. Commas and spaces both separate numbers, the default
// name is the title plus .optimal.tor, and the length is shown with three decimals as information.
TEST_F(Editing, TypedTourFollowsTheShortestPathsAroundWalls) {
    doc.SetTitle("walls.tsp");
    doc.m_cities = {{0, 0}, {10, 0}, {0, 20}};
    doc.m_obstacles = {{5, -5, 5, 5}};
    ui.QueueInputTour("0, 1 2");
    doc.OnInputTourViaText();

    EXPECT_EQ(ui.InputTourNames(), std::vector<std::string>{"walls.tsp.optimal.tor"});
    ASSERT_EQ(doc.m_tours.size(), 1u);
    const Tour& t = doc.m_tours[0];
    EXPECT_EQ(t.name, "walls.tsp.optimal.tor");
    EXPECT_TRUE(t.unsaved);
    EXPECT_EQ(t.points, (std::vector<Point>{{0, 0}, {5, -5}, {10, 0}, {0, 20}, {0, 0}}));
    EXPECT_EQ(t.ids, (std::vector<std::int32_t>{0, ~0, 1, 2, 0}));
    const double length = 2 * std::sqrt(50.0) + std::sqrt(500.0) + 20.0;
    EXPECT_NEAR(t.length, length, 1e-9);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, StrPrintf("Done. Tour length %0.3lf", length));
    EXPECT_EQ(ui.Messages()[0].type & MB_ICONMASK, MB_ICONINFORMATION);

    // Without walls the typed order is the tour, closed by the program.
    CTSPDoc plain;
    plain.SetTitle("TSP4");
    plain.m_cities = {{0, 0}, {10, 0}, {0, 20}};
    ui.QueueInputTour("2, 0 1", "given");
    plain.OnInputTourViaText();
    ASSERT_EQ(plain.m_tours.size(), 1u);
    // The order 2, 0, 1 is closed with 2, and the name entered replaces the default.
    EXPECT_EQ(plain.m_tours[0].ids, (std::vector<std::int32_t>{2, 0, 1, 2}));
    EXPECT_EQ(plain.m_tours[0].name, "given");
}

// Each failure shows exactly one message and adds no tour. The count must equal the number of
// cities, so repeating the first city fails, and numbers on separate lines fail the count too. Two
// cities at the same point give the matrix error.
TEST_F(Editing, TypedTourErrorsLeaveTheDocumentUnchanged) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<City> cities;
        std::string message;
    };
    const std::vector<City> three{{0, 0}, {10, 0}, {0, 20}};
    const std::string countMessage =
        "Number of cities incorrect. Remember not to include obstacles. You do not need to include the first city twice";
    const Case cases[] = {
        {"not a number", "0 x 1", three,
         "Error reading the input. Make sure to use a space seperated list of integers"},
        {"out of range", "0 1 3", three, "Invalid input. City index was out of range"},
        {"negative", "0 -1 2", three, "Invalid input. City index was out of range"},
        {"too few", "0 1", three, countMessage},
        {"first city repeated", "0 1 2 0", three, countMessage},
        {"one number a line", "0\n1\n2", three, countMessage},
        {"nothing typed", "", three, countMessage},
        {"cities that cannot be joined", "0 1", {{4, 4}, {4, 4}},
         "Error building shortest path matrix. Maybe cities are not reachable."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.Clear();
        CTSPDoc d;
        d.m_cities = c.cities;
        ui.QueueInputTour(c.text, "n");
        d.OnInputTourViaText();
        EXPECT_TRUE(d.m_tours.empty());
        EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{c.message});
    }
    ui.Clear();
    doc.m_cities = three;
    // Nothing is queued, so the input dialog is cancelled: there is no tour and no message.
    doc.OnInputTourViaText();  // cancelled
    EXPECT_TRUE(doc.m_tours.empty());
    EXPECT_TRUE(ui.Messages().empty());
}

}  // namespace

/*
 * Pixel tests of the map view that check where and in which colours it draws the document. Each
 * test sets the global display settings and job flags and fills the fixture's document. It then
 * has the document redraw its views and reads grabbed pixels at window positions from the static
 * CTSPView::MapToWindow, which follows the current g_dZoom. The fixture resets the globals after
 * every test. The loops that add a FillPyramid for each case clear the pyramid list and the
 * current pointer themselves before the next case.
 */
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/draw/tour_colours.h"
#include "platform/ui/scripted_ui.h"
#include "platform/ui/worker_job.h"
#include "tests/app/map_view_fixture.h"

namespace {

// Exact colours matched against RGB32 grabs. kLayer marks a pixel where nothing was drawn over the
// FillPyramid's rectangle, which bounds outlines from outside.
const QColor kRed(255, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kLayer = Q(FillPyramid::kColour);

// Gives point i the id i, so step colours follow the point order. Tests that need other colours
// overwrite the ids afterwards. The default name counts as no layer's name in the layer-filter
// test, so such a tour is not hidden by layer.
Tour MakeTour(const std::vector<Point>& points, const std::string& name = "Unnamed") {
    Tour t;
    t.name = name;
    for (std::size_t i = 0; i < points.size(); ++i) {
        t.points.push_back(points[i]);
        t.ids.push_back(static_cast<std::int32_t>(i));
    }
    return t;
}

// The square tour of most cases below, clockwise on the screen from its top left corner.
const std::vector<Point> kSquare{{40, 40}, {160, 40}, {160, 160}, {40, 160}};

// ---- Positions ----

TEST_F(MapViewTest, CityDiscsFillTheirBoxOverThePyramidLayer) {
    // The box runs from trunc(z x) to trunc(z (x + 30)), with z the zoom over 100 and 30 twice the
    // city size 15. At zoom 50 and x 100 that is 50 to trunc(0.5 x 130) = 65; at zoom 57 it is 57
    // to trunc(0.57 x 130) = 74.
    struct Case {
        double zoom;
        Point city;
        Rect box;  // from the disc-box rule
    };
    const Case cases[] = {
        {100.0, {100, 200}, {100, 200, 130, 230}},
        {50.0, {100, 200}, {50, 100, 65, 115}},
        {57.0, {100, 100}, {57, 57, 74, 74}},  // 0.57 x 100 is 57, where 57 / 100 x 100 is 56
    };
    doc.m_nMapHeight = 250;  // the layer reaches below the city on the map's old bottom edge
    // Each case builds its own layer after setting the city and zoom. The clears at the loop's end
    // drop that layer again, so the pyramid list does not grow and no dangling current pointer is
    // left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        g_dZoom = c.zoom;
        doc.m_cities = {City(c.city.x, c.city.y)};
        ShowFilledLayer(*view);
        const QImage img = Render();
        // Computed after g_dZoom is set for the case, because the static mapping reads the zoom in
        // force when it is called.
        const Point centre = CTSPView::MapToWindow(c.city);
        const int cy = centre.y;
        const int cx = centre.x;
        EXPECT_EQ(img.pixelColor(cx, cy), kRed);
        // One white pixel of outline on the box's left and top edges, the fill inside it, the layer
        // outside; the right and bottom edges are left out of the box.
        EXPECT_EQ(img.pixelColor(c.box.left - 1, cy), kLayer);
        EXPECT_EQ(img.pixelColor(c.box.left, cy), kWhite);
        EXPECT_EQ(img.pixelColor(c.box.left + 1, cy), kRed);
        // The last fill column is two before box.right, because the outline takes box.right - 1.
        EXPECT_EQ(img.pixelColor(c.box.right - 2, cy), kRed);
        EXPECT_EQ(img.pixelColor(c.box.right - 1, cy), kWhite);
        // Only "not outline" is required at box.right, as the box leaves that column out.
        EXPECT_NE(img.pixelColor(c.box.right, cy), kWhite);
        EXPECT_EQ(img.pixelColor(cx, c.box.top - 1), kLayer);
        EXPECT_EQ(img.pixelColor(cx, c.box.top), kWhite);
        EXPECT_EQ(img.pixelColor(cx, c.box.top + 1), kRed);
        // The bottom edge is checked like the right one, with the outline on its last row; the row
        // below is not tested.
        EXPECT_EQ(img.pixelColor(cx, c.box.bottom - 1), kWhite);
        doc.m_pyramids.clear();
        doc.m_pCurrentPyramid = nullptr;
    }
}

TEST_F(MapViewTest, ObstacleIsAWhiteThickLineUnderAThinBlackOne) {
    // Zoom 57: 0.57 x 100 truncates to 57, 57 / 100 x 100 to 56; the wall must sit on row 57.
    struct Case {
        double zoom;
        int thickness;
        int y;            // of the horizontal wall, in map units
        // At zoom 300 and y 70: trunc(3 x (70 + 15)) = 255.
        int row;          // trunc(z (y + s))
        // At zoom 100 and thickness 5 the thin pen is trunc(1 x 3) = 3 wide, so its half is 1.
        int blackHalf;    // half the thin pen's width: trunc(z (thickness - 2)), odd here
        // At zoom 300 and thickness 3 the thick pen is trunc(3 x 3) = 9 wide, so its half is 4.
        int whiteHalf;    // half the thick pen's width: trunc(z thickness)
    };
    const Case cases[] = {
        {100.0, 5, 85, 100, 1, 2},
        {57.0, 2, 85, 57, 0, 0},
        {300.0, 3, 70, 255, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        g_dZoom = c.zoom;
        g_nObstacleThickness = c.thickness;
        doc.m_obstacles = {Obstacle(20, c.y, 180, c.y)};
        ShowFilledLayer(*view);
        const QImage img = Render();
        // Map x 40 lies well inside the wall's span of 20 to 180, away from its ends.
        const int x = CTSPView::MapToWindow(Point{40, 0}).x;
        // Every row within the thin pen's half width is black; at zoom 300 that is rows 254 to
        // 256.
        for (int d = -c.blackHalf; d <= c.blackHalf; ++d) EXPECT_EQ(img.pixelColor(x, c.row + d), kBlack) << d;
        // At zoom 57 both halves truncate to 0, so the black line covers the white one completely
        // and only the layer rows around it are checked.
        if (c.whiteHalf > c.blackHalf) {
            EXPECT_EQ(img.pixelColor(x, c.row + c.whiteHalf), kWhite);
            EXPECT_EQ(img.pixelColor(x, c.row - c.whiteHalf), kWhite);
        }
        EXPECT_EQ(img.pixelColor(x, c.row + c.whiteHalf + 1), kLayer);
        EXPECT_EQ(img.pixelColor(x, c.row - c.whiteHalf - 1), kLayer);
        doc.m_pyramids.clear();
        doc.m_pCurrentPyramid = nullptr;
    }
}

TEST_F(MapViewTest, WindowToMapUndoesTheScrollAndTruncatesTowardZero) {
    g_dZoom = 300.0;  // extent 690 in a viewport of about 320: scrolled
    // The first redraw gives the view the zoomed extent of 690, so the scroll bars have a range
    // before they are set.
    Render();
    view->horizontalScrollBar()->setValue(100);
    view->verticalScrollBar()->setValue(40);
    // (10 + 100) / 3 - 15 = 21.67; (2 + 40) / 3 - 15 = -1 exactly.
    EXPECT_EQ(view->WindowToMap(QPoint(10, 2)), (Point{21, -1}));
    // Less than a map unit above the map: -0.67 truncates to 0.
    EXPECT_EQ(view->WindowToMap(QPoint(0, 3)), (Point{18, 0}));
}

// ---- Tours ----

TEST_F(MapViewTest, QuadModeDrawsAClosedTourThroughTheSideMidpointsInPointColours) {
    g_nTourThickness = 5;  // black 5 wide, colour 3 wide
    Tour tour = MakeTour(kSquare, "Step 1");
    tour.ids = {14, -7, 0, 1};  // step colours 2, 5 (a negative id wraps), 0, 1
    doc.m_tours = {tour, MakeTour({{60, 100}, {140, 100}})};
    const QImage img = Render();
    struct Probe {
        Point map;   // a point on a side, in map units
        bool horizontal;
        QColor colour;
    };
    // Each side splits at its midpoint, and each half takes the step colour of the nearer point.
    // The side from point 3 back to point 0 shows that the quad tour is closed.
    const Probe probes[] = {
        {{70, 40}, true, Q(g_stepColours[2])},     // first half of side 0-1: point 0's colour
        {{130, 40}, true, Q(g_stepColours[5])},    // second half: point 1's colour
        {{160, 70}, false, Q(g_stepColours[5])},
        {{160, 130}, false, Q(g_stepColours[0])},
        {{130, 160}, true, Q(g_stepColours[0])},
        {{70, 160}, true, Q(g_stepColours[1])},
        {{40, 130}, false, Q(g_stepColours[1])},   // the closing side, back to the first point
        {{40, 70}, false, Q(g_stepColours[2])},
        {{80, 100}, true, Q(g_tourColours[1])},    // second tour: no step name, tour colour 1
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.map.x << "," << p.map.y);
        const Point w = CTSPView::MapToWindow(p.map);
        // The probe steps across the stroke: downward for a horizontal side, rightward for a
        // vertical one. Colour covers offsets 0 and 1, black lies at 2 and -2, and white at 3 lies
        // outside the 5-wide black pen.
        const int dx = p.horizontal ? 0 : 1;
        const int dy = p.horizontal ? 1 : 0;
        EXPECT_EQ(img.pixelColor(w.x, w.y), p.colour);
        EXPECT_EQ(img.pixelColor(w.x + dx, w.y + dy), p.colour);
        EXPECT_EQ(img.pixelColor(w.x + 2 * dx, w.y + 2 * dy), kBlack);
        EXPECT_EQ(img.pixelColor(w.x - 2 * dx, w.y - 2 * dy), kBlack);
        EXPECT_EQ(img.pixelColor(w.x + 3 * dx, w.y + 3 * dy), kWhite);
    }
}

TEST_F(MapViewTest, StepColoursNeedTheCurrentLayerOption) {
    Tour tour = MakeTour(kSquare, "Step 3");
    // All four ids are 1, so the probe at the side's midpoint reads step colour 1 whichever half
    // it falls in.
    tour.ids = {1, 1, 1, 1};
    doc.m_tours = {tour};
    view->m_bCurrentLayerToursOnly = false;
    const Point w = CTSPView::MapToWindow(Point{100, 40});
    // With the option off, even a "Step" tour takes the plain tour colour of its list position.
    EXPECT_EQ(Render().pixelColor(w.x, w.y), Q(g_tourColours[0]));
    view->m_bCurrentLayerToursOnly = true;
    EXPECT_EQ(Render().pixelColor(w.x, w.y), Q(g_stepColours[1]));
}

TEST_F(MapViewTest, PixelModeDrawsAnOpenPolylineOfOutlinedStrokes) {
    g_bQuadPyramid = false;
    g_bPixelPyramid = true;
    g_nTourThickness = 5;
    doc.m_tours = {MakeTour(kSquare), MakeTour({{60, 100}, {140, 100}})};
    ShowFilledLayer(*view);
    const QImage img = Render();
    struct Probe {
        Point map;
        bool horizontal;
        QColor colour;
    };
    // The probes sit at side midpoints, away from the round ends, so each reads the plain tour
    // colour.
    const Probe probes[] = {
        {{100, 40}, true, Q(g_tourColours[0])},
        {{160, 100}, false, Q(g_tourColours[0])},
        {{100, 160}, true, Q(g_tourColours[0])},
        {{100, 100}, true, Q(g_tourColours[1])},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.map.x << "," << p.map.y);
        const Point w = CTSPView::MapToWindow(p.map);
        const int dx = p.horizontal ? 0 : 1;
        const int dy = p.horizontal ? 1 : 0;
        // In pixel mode the stroke has a coloured core with a white outline reaching offset 2, and
        // the layer shows at offset 3.
        EXPECT_EQ(img.pixelColor(w.x, w.y), p.colour);
        EXPECT_EQ(img.pixelColor(w.x + 2 * dx, w.y + 2 * dy), kWhite);
        EXPECT_EQ(img.pixelColor(w.x - 2 * dx, w.y - 2 * dy), kWhite);
        EXPECT_EQ(img.pixelColor(w.x + 3 * dx, w.y + 3 * dy), kLayer);
    }
    // Open: no side from the last point back to the first.
    const Point closing = CTSPView::MapToWindow(Point{40, 100});
    EXPECT_EQ(img.pixelColor(closing.x, closing.y), kLayer);
    // A later stroke's white outline covers the earlier stroke's round end at the corner.
    const Point corner = CTSPView::MapToWindow(Point{160, 40});
    // Two pixels left of the corner lies inside the first side's end, yet that pixel reads white.
    EXPECT_EQ(img.pixelColor(corner.x - 2, corner.y), kWhite);
}

TEST_F(MapViewTest, ThinPenOfZeroWidthIsOnePixelInsideTheWhiteLine) {
    g_bQuadPyramid = false;
    g_bPixelPyramid = true;
    g_dZoom = 150.0;
    // At zoom 150: thin width trunc(1.5 x 0) = 0, thick width trunc(1.5 x 2) = 3.
    g_nTourThickness = 2;  // thin width trunc(1.5 x 0) = 0, thick trunc(1.5 x 2) = 3
    doc.m_tours = {MakeTour({{40, 100}, {160, 100}})};
    ShowFilledLayer(*view);
    const QImage img = Render();
    const Point w = CTSPView::MapToWindow(Point{100, 100});
    // The 3-wide white stroke spans rows -1 to 1, and the zero-width coloured pen takes only the
    // centre row inside it.
    EXPECT_EQ(img.pixelColor(w.x, w.y), Q(g_tourColours[0]));
    EXPECT_EQ(img.pixelColor(w.x, w.y + 1), kWhite);
    EXPECT_EQ(img.pixelColor(w.x, w.y - 1), kWhite);
    EXPECT_EQ(img.pixelColor(w.x, w.y + 2), kLayer);
}

TEST_F(MapViewTest, ShownTourBeyondTheListIsLoweredToTheLast) {
    doc.m_tours = {MakeTour({{40, 40}, {160, 40}}), MakeTour({{40, 100}, {160, 100}}), MakeTour({{40, 160}, {160, 160}})};
    // Index 5 is past the last of three tours; the redraw lowers it to 2.
    view->m_nShownTour = 5;
    const QImage img = Render();
    EXPECT_EQ(view->m_nShownTour, 2);
    auto at = [&](int y) {
        const Point w = CTSPView::MapToWindow(Point{100, y});
        return img.pixelColor(w.x, w.y);
    };
    // Only the shown tour is drawn, in its own list colour 2; the other two tours leave white at
    // their probes.
    EXPECT_EQ(at(160), Q(g_tourColours[2]));
    EXPECT_EQ(at(40), kWhite);
    EXPECT_EQ(at(100), kWhite);

    // With no tours at all, the shown index drops to -1.
    doc.m_tours.clear();
    Render();
    EXPECT_EQ(view->m_nShownTour, -1);
}

TEST_F(MapViewTest, PyramidToursOfOtherLayersAreHidden) {
    struct Case {
        const char* name;
        int layer;
        bool currentOnly;
        bool shown;
    };
    // Read with the option on: "Layer n" is hidden at any layer except n, and "Pyramid Tour" at
    // any layer except 0. "Layer 30" is hidden at layer 3, so the number must match exactly, and
    // "Pyramid Tour 2" is hidden at layer 0. Names of neither form, a bare "Layer" among them,
    // stay shown. With the option off every case is shown.
    const Case cases[] = {
        {"Layer 3", 3, true, true},        {"Layer 3", 2, true, false},      {"Layer 3", 0, true, false},
        {"Layer 3", 2, false, true},       {"Pyramid Tour", 0, true, true},  {"Pyramid Tour", 3, true, false},
        {"Pyramid Tour", 3, false, true},  {"Layer 30", 3, true, false},     {"Pyramid Tour 2", 0, true, false},
        {"Unnamed", 3, true, true},        {"Layer", 3, true, true},
    };
    // One layer serves every case; only the view's layer index and option change between cases.
    ShowFilledLayer(*view);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " at " << c.layer << " only " << c.currentOnly);
        doc.m_tours = {MakeTour({{40, 100}, {160, 100}}, c.name)};
        view->m_nLayer = c.layer;
        view->m_bCurrentLayerToursOnly = c.currentOnly;
        const QImage img = Render();
        const Point w = CTSPView::MapToWindow(Point{100, 100});
        EXPECT_EQ(img.pixelColor(w.x, w.y) == Q(g_tourColours[0]), c.shown);
    }
}

TEST_F(MapViewTest, StartMarkerShowsWhereTheShownTourStartsWhenLabelsAreOn) {
    g_nTourThickness = 1;  // thin tour, marker trunc(1 x 4) = 4 wide
    doc.m_tours = {MakeTour({{40, 100}, {160, 100}, {160, 160}})};
    view->m_nShownTour = 0;
    // Between the first point and the first side's midpoint, four pixels below the line.
    const Point w = CTSPView::MapToWindow(Point{70, 100});
    // Without labels the pixel just below the thin line is background.
    EXPECT_EQ(Render().pixelColor(w.x, w.y + 1), kWhite);
    view->m_bShowLabels = true;
    const QImage img = Render();
    // With labels the start marker covers it in black.
    EXPECT_EQ(img.pixelColor(w.x, w.y + 1), kBlack);
    const Point past = CTSPView::MapToWindow(Point{130, 100});
    // Past the first side's midpoint no marker is drawn.
    EXPECT_EQ(img.pixelColor(past.x, past.y + 1), kWhite);
}

// ---- Layers while idle and while drawing ----

TEST_F(MapViewTest, GraphEdgesAndTheFinishedSpanningTree) {
    // The third vertex is joined by no edge; it lies at the lower end of the tree's one edge.
    doc.m_graph.vertices = {GVertex(40, 40), GVertex(160, 40), GVertex(40, 160)};
    doc.m_graph.edges = {GEdge(0, 1)};
    doc.m_spanningTree.edges = {{40, 40, 40, 160}};
    const Point edge = CTSPView::MapToWindow(Point{100, 40});
    const Point tree = CTSPView::MapToWindow(Point{40, 100});
    QImage img = Render();
    // A graph edge takes tour colour 1.
    EXPECT_EQ(img.pixelColor(edge.x, edge.y), Q(g_tourColours[1]));
    EXPECT_EQ(img.pixelColor(tree.x, tree.y), kWhite);  // not complete yet
    doc.m_spanningTree.complete = true;
    img = Render();
    // Once the tree is complete it shows, in tour colour 2.
    EXPECT_EQ(img.pixelColor(tree.x, tree.y), Q(g_tourColours[2]));
    // Turning graphs off hides both the edges and the finished tree.
    view->m_bShowGraphs = false;
    img = Render();
    EXPECT_EQ(img.pixelColor(edge.x, edge.y), kWhite);
    EXPECT_EQ(img.pixelColor(tree.x, tree.y), kWhite);
}

TEST_F(MapViewTest, GraphLabelsOnlyWhereAnAttributeAsksForOne) {
    doc.m_graph.vertices = {GVertex(40, 40), GVertex(160, 40), GVertex(40, 160)};
    doc.m_graph.edges = {GEdge(0, 1), GEdge(1, 2)};
    // Fewer attributes than edges and vertices: the ones without draw no label.
    doc.m_graph.edgeAttributes.resize(1);
    doc.m_graph.edgeAttributes[0].showLabel = true;
    doc.m_graph.edgeAttributes[0].label = "88";
    doc.m_graph.vertexAttributes.resize(1);
    doc.m_graph.vertexAttributes[0].showLabel = true;
    doc.m_graph.vertexAttributes[0].label = "88";
    const Point a = CTSPView::MapToWindow(Point{40, 40});
    const Point b = CTSPView::MapToWindow(Point{160, 40});
    // Edge label: its top left corner at the midpoint of the window positions, under the stroke.
    const QRect edgeText((a.x + b.x) / 2, a.y + 3, 10, 8);
    // Vertex label: at the top left corner of the vertex's disc box.
    const QRect vertexText(40, 40, 8, 8);
    QImage img = Render();
    // Only the presence of black text pixels in each rectangle is checked, not glyph shapes.
    EXPECT_GT(Count(img, edgeText, kBlack), 0);
    EXPECT_GT(Count(img, vertexText, kBlack), 0);
    doc.m_graph.edgeAttributes[0].showLabel = false;
    doc.m_graph.vertexAttributes[0].showLabel = false;
    img = Render();
    EXPECT_EQ(Count(img, edgeText, kBlack), 0);
    EXPECT_EQ(Count(img, vertexText, kBlack), 0);
}

TEST_F(MapViewTest, TourBeingDrawnShowsVisitedCitiesAndItsStrokes) {
    g_bIdle = false;
    doc.m_bDrawingTour = true;
    doc.m_cities = {City(40, 40), City(160, 40), City(160, 160)};
    // The first tour is only a point at the origin. The last tour is the one being drawn, and it
    // visits the three cities in order.
    doc.m_tours = {MakeTour({{0, 0}, {0, 0}}), MakeTour({{40, 40}, {160, 40}, {160, 160}})};
    const QColor colour = Q(g_tourColours[1]);  // the last tour's colour
    auto disc = [&](const QImage& img, int city) {
        const Point w = CTSPView::MapToWindow(Point{doc.m_cities[city].x, doc.m_cities[city].y});
        return img.pixelColor(w.x + 5, w.y + 5);  // inside the disc, off the strokes
    };
    QImage img = Render();
    EXPECT_EQ(disc(img, 0), kRed);  // the first city stays open
    // A visited city after the first is filled with the drawn tour's colour.
    EXPECT_EQ(disc(img, 1), colour);
    EXPECT_EQ(disc(img, 2), colour);
    const Point side = CTSPView::MapToWindow(Point{100, 40});
    EXPECT_EQ(img.pixelColor(side.x, side.y), colour);
    // The first tour is not drawn while one is being drawn.
    const Point first = CTSPView::MapToWindow(Point{0, 0});
    // The window position of map point (0, 0) stays white.
    EXPECT_EQ(img.pixelColor(first.x, first.y), kWhite);

    g_bFadeTours = true;
    img = Render();
    // With fading on, the drawn tour's stroke turns to a light grey instead of its colour.
    EXPECT_EQ(img.pixelColor(side.x, side.y), QColor(240, 240, 240));

    view->m_nLayer = 1;  // no pyramid: the layer draws nothing, and visited cities are not filled
    img = Render();
    EXPECT_EQ(disc(img, 1), kRed);
}

TEST_F(MapViewTest, RetestSessionShowsTheDirectionUntilTheFirstCityIsLeft) {
    g_bIdle = false;
    g_bSessionActive = true;
    doc.m_bProblemReady = true;
    doc.m_bDrawingTour = true;
    doc.m_bRetest = true;
    doc.m_cities = {City(100, 100)};
    doc.m_tours = {MakeTour({{100, 100}})};
    // A band along the top left corner where the direction text is expected.
    const QRect band(0, 0, 120, 12);
    doc.m_bClockwise = true;
    const int clockwise = Count(Render(), band, kBlack);
    doc.m_bClockwise = false;
    const int counter = Count(Render(), band, kBlack);
    EXPECT_GT(clockwise, 0);
    EXPECT_GT(counter, clockwise);  // "Counter Clockwise" is the longer text
    // A second point means the tour has left the first city, so the text no longer appears.
    doc.m_tours[0].points.push_back({150, 100});
    doc.m_tours[0].ids.push_back(-1);
    EXPECT_EQ(Count(Render(), band, kBlack), 0);
}

TEST_F(MapViewTest, SpanningTreeBeingDrawnFillsJoinedCities) {
    g_bIdle = false;
    doc.m_bDrawingTree = true;
    doc.m_cities = {City(40, 40), City(160, 40), City(100, 160)};
    // The tree's one edge joins cities 0 and 1, whose indices cityPairs records.
    doc.m_spanningTree.edges = {{40, 40, 160, 40}};
    doc.m_spanningTree.cityPairs = {{0, 1}};
    const QImage img = Render();
    auto disc = [&](int city) {
        const Point w = CTSPView::MapToWindow(Point{doc.m_cities[city].x, doc.m_cities[city].y});
        return img.pixelColor(w.x + 5, w.y + 5);
    };
    // Cities named in a pair are filled with tour colour 0; city 2, in no pair, keeps the plain
    // red fill.
    EXPECT_EQ(disc(0), Q(g_tourColours[0]));
    EXPECT_EQ(disc(1), Q(g_tourColours[0]));
    EXPECT_EQ(disc(2), kRed);
    const Point edge = CTSPView::MapToWindow(Point{100, 40});
    // The tree's edge is stroked in tour colour 1.
    EXPECT_EQ(img.pixelColor(edge.x, edge.y), Q(g_tourColours[1]));
}

TEST_F(MapViewTest, CursorMarkIsABlueCrossAtTheLastPoint) {
    g_nCursorSize = 20;  // pen trunc(min(max(20 / 3, 1), 5)) = 5
    doc.m_lastPoint = {100, 100};
    const QImage img = Render();
    const Point centre = CTSPView::MapToWindow(Point{100, 100});
    const Point arm = CTSPView::MapToWindow(Point{118, 100});
    const Point up = CTSPView::MapToWindow(Point{100, 82});
    EXPECT_EQ(img.pixelColor(centre.x, centre.y), kBlue);
    // Two pixels off the arm's centre line is still blue, which fits the 5-wide pen; four pixels
    // off is background.
    EXPECT_EQ(img.pixelColor(arm.x, arm.y + 2), kBlue);
    EXPECT_EQ(img.pixelColor(up.x + 2, up.y), kBlue);
    EXPECT_EQ(img.pixelColor(arm.x, arm.y + 4), kWhite);
    const Point beyond = CTSPView::MapToWindow(Point{126, 100});
    // The arm reaches map x 118 but not 126.
    EXPECT_EQ(img.pixelColor(beyond.x, beyond.y), kWhite);
}

TEST_F(MapViewTest, RubberBandOfAWallTurnsRedWhenItCrossesOne) {
    // A vertical wall from y 20 to 80 at x 100.
    doc.m_obstacles = {Obstacle(100, 20, 100, 80)};
    view->m_bAddObstacle = true;
    view->m_bRubberBandPass = true;
    struct Case {
        Point from, to;
        QColor colour;
    };
    // The band along y 50 crosses the wall and is drawn red; the one along y 150 passes below it
    // and is drawn grey.
    const Case cases[] = {
        {{40, 50}, {160, 50}, kRed},
        {{40, 150}, {160, 150}, QColor(128, 128, 128)},
    };
    for (const Case& c : cases) {
        view->m_pressPoint = c.from;
        view->m_currentPoint = c.to;
        // Map x 60 lies between the band's start at 40 and the wall at 100.
        const Point w = CTSPView::MapToWindow(Point{60, c.from.y});
        EXPECT_EQ(Render().pixelColor(w.x, w.y), c.colour) << c.from.y;
    }
    // With the rubber-band pass off, no band is drawn.
    view->m_bRubberBandPass = false;
    const Point w = CTSPView::MapToWindow(Point{60, 150});
    EXPECT_EQ(Render().pixelColor(w.x, w.y), kWhite);
}

TEST_F(MapViewTest, LabelsNumberCitiesAndWallEndsOnlyWithoutAPyramidLayer) {
    doc.m_cities = {City(40, 40)};
    doc.m_obstacles = {Obstacle(100, 150, 160, 150)};
    const Point city = CTSPView::MapToWindow(Point{40, 40});
    const Point end = CTSPView::MapToWindow(Point{160, 150});
    const QRect cityText(city.x, city.y, 8, 10);
    const QRect endText(end.x + 4, end.y + 3, 10, 8);  // below the wall's line
    QImage img = Render();
    // Labels are off by default, so neither number shows.
    EXPECT_EQ(Count(img, cityText, kBlack), 0);
    EXPECT_EQ(Count(img, endText, kBlack), 0);
    view->m_bShowLabels = true;
    img = Render();
    EXPECT_GT(Count(img, cityText, kBlack), 0);
    EXPECT_GT(Count(img, endText, kBlack), 0);
    // Once a pyramid layer is shown the city's number goes; the wall end's number is not checked
    // again.
    ShowFilledLayer(*view);
    img = Render();
    EXPECT_EQ(Count(img, cityText, kBlack), 0);
}

// ---- States of the scene ----

TEST_F(MapViewTest, BusyShowsOnlyItsTextAndRedrawsOnceTheJobIsOver) {
    doc.m_cities = {City(100, 100)};
    g_bBusy = true;
    QImage img = Render();
    const Point centre = CTSPView::MapToWindow(Point{100, 100});
    EXPECT_EQ(img.pixelColor(centre.x, centre.y), kWhite);
    // The busy text's black pixels fill part of the top band, while the city under it is not
    // drawn.
    EXPECT_GT(Count(img, QRect(1, 1, 200, 14), kBlack), 50);
    EXPECT_EQ(Count(img, QRect(0, 0, 1, 40), kBlack), 0);  // the text starts at x = 1
    // The busy paint leaves the full-redraw flag set.
    EXPECT_TRUE(view->m_bFullRedraw);

    g_bBusy = false;
    img = Grab(*view);  // a plain paint: the flag is still set, so the scene is drawn
    EXPECT_EQ(img.pixelColor(centre.x, centre.y), kRed);
    EXPECT_EQ(Count(img, QRect(1, 1, 200, 14), kBlack), 0);
    // The plain paint cleared the flag after drawing the whole scene.
    EXPECT_FALSE(view->m_bFullRedraw);
}

TEST_F(MapViewTest, SessionBetweenProblemsShowsABlankMap) {
    doc.m_cities = {City(100, 100)};
    doc.m_lastPoint = {100, 100};
    g_bSessionActive = true;
    doc.m_bProblemReady = false;
    QImage img = Render();
    // The whole viewport is white: no city and no cursor mark, even though lastPoint is set.
    EXPECT_EQ(Count(img, img.rect(), kWhite), img.width() * img.height());
    doc.m_bProblemReady = true;
    img = Render();
    const Point centre = CTSPView::MapToWindow(Point{100, 100});
    // Once the problem is ready, the same scene is drawn.
    EXPECT_EQ(img.pixelColor(centre.x + 5, centre.y + 5), kRed);
}

TEST_F(MapViewTest, EmptyDocumentIsWhiteWithoutACursor) {
    // A negative x at lastPoint draws no cursor.
    doc.m_lastPoint = {-1, 50};
    const QImage img = Render();
    EXPECT_EQ(Count(img, img.rect(), kWhite), img.width() * img.height());
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);  // the extent 230 fits
}

TEST_F(MapViewTest, SelectionOfAVanishedCityOrWallIsCleared) {
    struct Case {
        int cities;
        int obstacles;
        int selected;
        bool obstacle;
        int selectedAfter;
        bool obstacleAfter;
        int lastXAfter;
    };
    // The cursor goes (lastPoint x becomes -1) only when the selected kind has nothing left at
    // all. An index that merely points past the remaining items clears the selection and keeps the
    // cursor. A valid index keeps both.
    const Case cases[] = {
        {0, 1, 0, false, -1, false, -1},  // last city removed: selection and cursor go
        {0, 0, 0, true, -1, false, -1},   // last wall removed
        {2, 0, 5, false, -1, false, 30},  // cities replaced: the index points past them
        {0, 2, 3, true, -1, false, 30},
        {3, 0, 2, false, 2, false, 30},   // still there
        {0, 1, 0, true, 0, true, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cities << " " << c.obstacles << " " << c.selected);
        doc.m_cities.assign(static_cast<std::size_t>(c.cities), City(30, 30));
        doc.m_obstacles.assign(static_cast<std::size_t>(c.obstacles), Obstacle(10, 10, 50, 50));
        doc.m_lastPoint = {30, 30};
        view->m_nSelected = c.selected;
        view->m_bObstacleSelected = c.obstacle;
        // The check runs during the paint that Render triggers.
        Render();
        EXPECT_EQ(view->m_nSelected, c.selectedAfter);
        EXPECT_EQ(view->m_bObstacleSelected, c.obstacleAfter);
        EXPECT_EQ(doc.m_lastPoint.x, c.lastXAfter);
    }
}

// ---- Back buffer ----

TEST_F(MapViewTest, PaintWithoutFullRedrawCopiesTheLastPicture) {
    const Point centre = CTSPView::MapToWindow(Point{100, 100});
    Render();
    // The first redraw filled a back buffer.
    EXPECT_TRUE(view->HasBackBuffer());
    doc.m_cities = {City(100, 100)};
    EXPECT_EQ(Grab(*view).pixelColor(centre.x, centre.y), kWhite);  // uncovered, not redrawn
    // A redraw through the document repaints the buffer, so the new city appears.
    EXPECT_EQ(Render().pixelColor(centre.x, centre.y), kRed);
}

TEST_F(MapViewTest, BufferFollowsTheExtentAndTheDoubleBufferingSwitch) {
    doc.m_cities = {City(100, 100)};
    Render();
    g_dZoom = 50.0;
    // The zoom changes the extent from 230 to 115, so this redraw must make the buffer again.
    Render();
    // Made again at the new extent: the city moved with the zoom.
    const Point centre = CTSPView::MapToWindow(Point{100, 100});
    EXPECT_EQ(Grab(*view).pixelColor(centre.x, centre.y), kRed);

    // Turning double buffering off drops the buffer straight away.
    view->SetDoubleBuffering(false);
    EXPECT_FALSE(view->HasBackBuffer());
    doc.m_cities.push_back(City(20, 20));
    const Point second = CTSPView::MapToWindow(Point{20, 20});
    // The city was added without a redraw request; it still shows, because with no buffer every
    // paint draws the scene.
    EXPECT_EQ(Grab(*view).pixelColor(second.x, second.y), kRed);  // drawn at every paint
    EXPECT_FALSE(view->HasBackBuffer());
}

TEST_F(MapViewTest, ShownTourTextBelowTheMapIsSeenOnlyWithoutDoubleBuffering) {
    g_dZoom = 50.0;  // extent 115: the text's rectangle fits in the viewport below the map
    doc.m_tours = {MakeTour({{40, 40}, {160, 40}}, "Hand")};
    view->m_nShownTour = 0;
    view->m_bShowLabels = true;
    // Starts two rows below the extent's bottom edge at 115.
    const QRect below(0, 117, 115, 100);
    // With a back buffer no text shows below the map.
    EXPECT_EQ(Count(Render(), below, kBlack), 0);
    view->SetDoubleBuffering(false);
    const QImage img = Render();
    // Without a buffer the shown tour's name is painted there.
    EXPECT_GT(Count(img, below, kBlack), 50);
    // The line along the extent's bottom edge.
    EXPECT_EQ(img.pixelColor(50, 115), kBlack);
}

TEST_F(MapViewTest, ExtentAboveTheCapIsPaintedWithoutABuffer) {
    doc.m_nMapWidth = 20000;  // 20030 pixels wide at zoom 100
    doc.m_cities = {City(100, 100)};
    const QImage img = Render();
    // The 20030-pixel extent is beyond the buffer cap, so no buffer is kept and the scene is
    // painted directly.
    EXPECT_FALSE(view->HasBackBuffer());
    const Point centre = CTSPView::MapToWindow(Point{100, 100});
    EXPECT_EQ(img.pixelColor(centre.x, centre.y), kRed);
    // The scroll range still spans the whole wide extent.
    EXPECT_GT(view->horizontalScrollBar()->maximum(), 19000);

    doc.m_nMapWidth = 200;
    Render();
    // Back at width 200 the extent fits again and a buffer is made.
    EXPECT_TRUE(view->HasBackBuffer());
}

// ---- Views, frames and jobs ----

TEST_F(MapViewTest, ViewsOfOneDocumentStayInStep) {
    // A second view of the same document; it hides tours, while the fixture's view keeps them.
    CTSPView second(doc);
    second.resize(320, 320);
    second.show();
    second.m_bShowTours = false;
    doc.m_cities = {City(100, 100)};
    doc.m_tours = {MakeTour({{40, 40}, {160, 40}})};
    // One redraw through the document reaches both views.
    Render();
    const QImage a = Grab(*view);
    const QImage b = Grab(second);
    const Point centre = CTSPView::MapToWindow(Point{100, 100});
    const Point side = CTSPView::MapToWindow(Point{100, 40});
    EXPECT_EQ(a.pixelColor(centre.x, centre.y), kRed);
    EXPECT_EQ(b.pixelColor(centre.x, centre.y), kRed);
    EXPECT_EQ(a.pixelColor(side.x, side.y), Q(g_tourColours[0]));
    EXPECT_EQ(b.pixelColor(side.x, side.y), kWhite);  // its own display state
}

TEST_F(MapViewTest, FrameShrinksToTheMapButNeverGrows) {
    QMdiArea area;
    area.resize(900, 900);
    area.show();
    auto* inner = new CTSPView(doc);
    QMdiSubWindow* frame = area.addSubWindow(inner);
    frame->resize(600, 600);
    frame->show();
    // Initial update shrinks the 600-pixel frame until the viewport is exactly the 230 by 230
    // extent.
    inner->OnInitialUpdate();
    EXPECT_EQ(inner->viewport()->size(), QSize(230, 230));
    // Centred in the workspace.
    EXPECT_NEAR(frame->x() + frame->width() / 2, area.viewport()->width() / 2, 1);

    g_dZoom = 300.0;  // extent 690: larger than the frame, which stays as it is
    const QSize before = frame->size();
    Render(*inner);
    // Pending events run so that any frame change from the paint has taken effect before the size
    // is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->size(), before);
    g_dZoom = 50.0;  // extent 115: the next paint shrinks the frame again
    Render(*inner);
    QCoreApplication::processEvents();
    // The viewport now matches the 115 by 115 extent.
    EXPECT_EQ(inner->viewport()->size(), QSize(115, 115));
}

TEST_F(MapViewTest, PyramidIsNotReadWhileAJobThatKeepsTheMapVisibleRuns) {
    ScriptedUi ui;
    FillPyramid& pyramid = ShowFilledLayer(*view);
    std::atomic<bool> release{false};
    std::atomic<bool> computing{false};
    WorkerJob job;
    job.progressText = "Building Pyramid.";
    // Not busy: the view keeps drawing the map during the job instead of showing the busy text.
    job.setsBusy = false;
    // The fixture's view is the one the job hands its result back to.
    job.findView = [this]() -> WorkerHandBack* { return view.get(); };
    // The computation blocks until the test sets release, which holds the job in its running
    // state.
    job.compute = [&] {
        computing = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::string();
    };
    StartWorkerJob(job);
    while (!computing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The wait for computing makes sure the job has started, and the list is emptied so that only
    // draws from here on are counted.
    pyramid.drawnLevels.clear();
    const Point w = CTSPView::MapToWindow(Point{100, 100});
    // While the job runs, the layer is skipped: white shows at the centre and the pyramid's Draw
    // is never called.
    EXPECT_EQ(Render().pixelColor(w.x, w.y), kWhite);
    EXPECT_TRUE(pyramid.drawnLevels.empty());

    release = true;
    // Releases the computation and waits for the worker thread to end.
    JoinWorkerThreads();
    QCoreApplication::processEvents();  // the hand-back
    EXPECT_EQ(CurrentWorkerJob(), 0);
    EXPECT_EQ(Grab(*view).pixelColor(w.x, w.y), kLayer);
    // After the hand-back the layer is drawn once at level 1, the view's layer index.
    EXPECT_EQ(pyramid.drawnLevels, std::vector<unsigned>{1});
}

}  // namespace

// The map view's commands: display options, layers, tours, the selection's information and
// removal, charts, furthest neighbour, image exports, TSPLIB export and coordinate import.

#include <QImageReader>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/image_export.h"
#include "app/settings_store.h"
#include "platform/text/format.h"
#include "platform/text/text_file.h"
#include "platform/ui/scripted_ui.h"
#include "tests/app/map_view_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Each test starts from four cities, one wall (60,60)-(90,100) and a rendered view. ui answers the
// dialogs, lists, file pickers and questions the commands raise, and records what they showed. dir
// is a temporary folder for the files the export commands write.
class ViewCommandsTest : public MapViewTest {
protected:
    ViewCommandsTest() {
        doc.m_cities = {City(20, 20), City(150, 30), City(100, 160), City(30, 120)};
        doc.m_obstacles = {Obstacle(60, 60, 90, 100)};
        // Rendering before taking the table gives the view its back buffer, which
        // TogglesAndDoubleBuffering asserts and the image exports write out.
        Render();
        // The table is taken once. Its entries' IsEnabled and checked are read again at each call,
        // so tests change the document or view and ask the same entry; the table is only taken
        // again after ShowFilledLayer.
        table = view->ViewCommands();
    }
    // Finds a command by its id with a linear search. An id absent from the table throws
    // out_of_range naming the id, so the test fails with that text instead of using a bad
    // reference.
    const CommandEntry& Entry(int id) const {
        for (const CommandEntry& e : table)
            if (e.id == id) return e;
        throw std::out_of_range(StrPrintf("no command %d", id));
    }
    // The order repeats its first index at the end to close the loop, so {0, 1, 2, 3, 0} gives
    // five points and five ids. The length comes from those points, and the log "log of <name>\n"
    // is what Tour Info prints back verbatim.
    static Tour MakeTour(const std::vector<int>& order, const std::vector<City>& cities, const char* name) {
        Tour t;
        for (int c : order) {
            t.points.push_back(cities[static_cast<std::size_t>(c)].GetPoint());
            t.ids.push_back(c);
        }
        t.ComputeLength();
        t.name = name;
        t.log = std::string("log of ") + name + "\n";
        return t;
    }
    // t0 and t1 visit the same cycle in opposite directions, so their orientations differ; Next,
    // Previous and the per-tour image export need three tours.
    void ThreeTours() {
        doc.m_tours = {MakeTour({0, 1, 2, 3, 0}, doc.m_cities, "t0"), MakeTour({0, 3, 2, 1, 0}, doc.m_cities, "t1"),
                       MakeTour({0, 2, 1, 3, 0}, doc.m_cities, "t2")};
    }

    ScriptedUi ui;
    TempDir dir;
    CommandTable table;
};

TEST_F(ViewCommandsTest, DisplayOptionsRefuseBadValuesAndRestoreDefaults) {
    // A thickness other than 5 shows below that restoring defaults leaves this setting alone, as
    // it is not in the dialog. It is put back to 5 at the end for the tests that follow.
    g_nObstacleThickness = 9;
    struct Case {
        std::vector<std::string> values;  // city size, tour thickness, cursor size, zoom
    };
    // Each row spoils one field: zoom 0, city size -1, zoom "inf", zoom 20000, city size 1001, a
    // non-numeric tour thickness, or cursor size 0.
    const Case bad[] = {{{"15", "5", "20", "0"}},     {{"-1", "5", "20", "100"}},   {{"15", "5", "20", "inf"}},
                        {{"15", "5", "20", "20000"}}, {{"1001", "5", "20", "100"}}, {{"15", "x", "20", "100"}},
                        {{"15", "5", "0", "100"}}};
    for (const Case& c : bad) {
        // OK with bad values shows "Bad input!" and reopens the dialog, which takes the queued
        // Cancel, so every case shows two dialogs.
        ui.QueueGenericOk(c.values);
        ui.QueueGenericCancel();
        // Cancel then No keeps everything.
        Entry(32786).run();
        EXPECT_EQ(g_nCitySize.load(), 15);
        EXPECT_EQ(g_dZoom.load(), 100.0);
        EXPECT_EQ(g_nCursorSize.load(), 20);
        EXPECT_EQ(g_nTourThickness.load(), 5);
    }
    const std::vector<GenericDlgData> shown = ui.GenericDialogs();
    // Seven bad cases at two dialogs each.
    ASSERT_EQ(shown.size(), 14u);
    EXPECT_EQ(shown[0].title, "Display Options");
    EXPECT_EQ(shown[0].labels[3], "Zoom");
    EXPECT_EQ(shown[0].labels[5], "Click on Cancel to restore defaults");
    EXPECT_EQ(shown[0].values[3], "100.0");
    // The reopened dialog shows the rejected text, not the stored 100.0.
    EXPECT_EQ(shown[1].values[3], "0") << "reopened with the typed text";
    EXPECT_EQ(ui.MessageTexts()[0], "Bad input!");
    EXPECT_EQ(ui.MessageTexts()[1], "Restore defaults?");

    // Accepted values apply at once, and the zoom keeps its fraction, 150.5.
    ui.QueueGenericOk({"7", "3", "11", "150.5"});
    Entry(32786).run();
    EXPECT_EQ(g_nCitySize.load(), 7);
    EXPECT_EQ(g_nTourThickness.load(), 3);
    EXPECT_EQ(g_nCursorSize.load(), 11);
    EXPECT_EQ(g_dZoom.load(), 150.5);
    // Cancel followed by Yes puts back 15, 5, 20 and 100, the same values the bad cases left
    // unchanged.
    ui.QueueGenericCancel();
    ui.QueueAnswer(IDYES);
    Entry(32786).run();
    EXPECT_EQ(g_nCitySize.load(), 15);
    EXPECT_EQ(g_nTourThickness.load(), 5);
    EXPECT_EQ(g_nCursorSize.load(), 20);
    EXPECT_EQ(g_dZoom.load(), 100.0);
    EXPECT_EQ(g_nObstacleThickness.load(), 9) << "not offered, not restored";
    g_nObstacleThickness = 5;
}

TEST_F(ViewCommandsTest, StoredSettingsOutsideTheDialogsBoundsReadAsDefaults) {
    // An INI file in the temporary folder, so the run reads and writes only this file.
    QSettings settings(QString::fromStdString(dir.File("s.ini")), QSettings::IniFormat);
    g_dZoom = 250.0;
    g_nCitySize = 9;
    // The write and read round-trip in-range values: zoom 250 and city size 9 come back although
    // the globals were reset to 100 and 15 in between.
    WriteProfileSettings(settings);
    g_dZoom = 100.0;
    g_nCitySize = 15;
    ReadProfileSettings(settings);
    EXPECT_EQ(g_dZoom.load(), 250.0);
    EXPECT_EQ(g_nCitySize.load(), 9);
    // Values beyond the bounds are read as the defaults 100 and 15, not clamped to the nearest
    // bound.
    settings.setValue("Display Settings/zoom", 20000);
    settings.setValue("Display Settings/city size", 5000);
    ReadProfileSettings(settings);
    EXPECT_EQ(g_dZoom.load(), 100.0);
    EXPECT_EQ(g_nCitySize.load(), 15);
}

TEST_F(ViewCommandsTest, LayersGoUpAndDownWithinTheirBounds) {
    // ShowFilledLayer changes what the view offers, so the table is taken again.
    ShowFilledLayer(*view);
    table = view->ViewCommands();
    view->m_nLayer = 0;
    // Down is disabled at layer 0 while Up is enabled.
    EXPECT_FALSE(Entry(32817).IsEnabled()) << "no layer below 0";
    EXPECT_TRUE(Entry(32816).IsEnabled());
    Entry(32816).run();
    EXPECT_EQ(view->m_nLayer, 1);
    Entry(32817).run();
    EXPECT_EQ(view->m_nLayer, 0);
    // At INT32_MAX Up is disabled, and running it anyway leaves the layer unchanged instead of
    // stepping past the largest int.
    view->m_nLayer = INT32_MAX;
    EXPECT_FALSE(Entry(32816).IsEnabled());
    Entry(32816).run();
    EXPECT_EQ(view->m_nLayer, INT32_MAX);
    // The layer dialog: a bad text reopens it showing the current layer.
    view->m_nLayer = 2;
    // -3 is refused and the dialog reopens, then 5 is accepted. Unlike Display Options, the
    // reopened dialog shows the current layer 2 rather than the typed "-3".
    ui.QueueGenericOk({"-3"});
    ui.QueueGenericOk({"5"});
    Entry(32818).run();
    EXPECT_EQ(view->m_nLayer, 5);
    const std::vector<GenericDlgData> shown = ui.GenericDialogs();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Display Layer");
    EXPECT_EQ(shown[0].labels[0], "Layer");
    EXPECT_EQ(shown[1].values[0], "2");
    // With no pyramid at all the layer dialog is disabled.
    doc.m_pyramids.clear();
    doc.m_pCurrentPyramid = nullptr;
    EXPECT_FALSE(Entry(32818).IsEnabled());
}

TEST_F(ViewCommandsTest, TogglesAndDoubleBuffering) {
    // Each pair is a command and the view flag it flips, read through a pointer to member. The
    // entry's checked mark must follow the flag after each run.
    for (auto [id, flag] : std::vector<std::pair<int, bool CTSPView::*>>{{32838, &CTSPView::m_bShowTours},
                                                                          {32893, &CTSPView::m_bShowGraphs},
                                                                          {32825, &CTSPView::m_bShowLabels},
                                                                          {32828, &CTSPView::m_bCurrentLayerToursOnly}}) {
        const bool before = view.get()->*flag;
        Entry(id).run();
        EXPECT_NE(view.get()->*flag, before) << id;
        EXPECT_EQ(Entry(id).checked(), view.get()->*flag) << id;
    }
    // Turning double buffering off drops the back buffer at once. Turning it on again only sets
    // the flag, and the buffer returns with the next Render.
    ASSERT_TRUE(view->HasBackBuffer());
    Entry(32853).run();
    EXPECT_FALSE(view->m_bDoubleBuffering);
    EXPECT_FALSE(view->HasBackBuffer());
    Entry(32853).run();
    EXPECT_TRUE(view->m_bDoubleBuffering);
    Render();
    EXPECT_TRUE(view->HasBackBuffer());
}

TEST_F(ViewCommandsTest, NextPreviousOneTourOnlyAndTourInfo) {
    ThreeTours();
    struct Step {
        int command;
        int shown;
    };
    // Next from the fixture's start shows tour 0, then 1 and 2, and wraps from 2 back to 0;
    // Previous from 0 wraps to 2. Each step puts the tour's length and name in the status bar.
    const Step steps[] = {{32844, 0}, {32844, 1}, {32844, 2}, {32844, 0}, {32845, 2}};
    for (const Step& s : steps) {
        Entry(s.command).run();
        EXPECT_EQ(view->m_nShownTour, s.shown);
        const Tour& t = doc.m_tours[static_cast<std::size_t>(s.shown)];
        EXPECT_EQ(ui.StatusText(), StrPrintf("%f : %s", t.length, t.name.c_str()));
    }
    // -1 means all tours are shown, and Previous from there goes to the last tour.
    view->m_nShownTour = -1;
    Entry(32845).run();
    EXPECT_EQ(view->m_nShownTour, 2) << "Previous from all tours";
    // While the program is not idle, Next does nothing.
    g_bIdle = false;
    Entry(32844).run();
    EXPECT_EQ(view->m_nShownTour, 2) << "nothing while not idle";
    g_bIdle = true;

    // One Tour Only: back to all, then a chosen one.
    EXPECT_TRUE(Entry(32840).checked());
    Entry(32840).run();
    EXPECT_EQ(view->m_nShownTour, -1);
    EXPECT_FALSE(Entry(32840).checked());
    ui.QueueSelection(1);
    Entry(32840).run();
    EXPECT_EQ(view->m_nShownTour, 1);

    // Tour Info of the shown tour, its length recomputed.
    doc.m_tours[1].length = 0.0;
    // Tour Info computes the length again before reporting, so the zeroed length comes back
    // positive, and the message ends with the tour's log.
    Entry(32774).run();
    const Tour& t1 = doc.m_tours[1];
    EXPECT_GT(t1.length, 0.0);
    EXPECT_EQ(ui.MessageTexts().back(),
              StrPrintf("Tour: t1\nNumber of cities: 4\nTotal number of vertices (including boundry endpoints): 4\n"
                        "Euclidian length: %.1f\tOrientation: %s\nlog of t1\n",
                        t1.length, PolygonIsClockwise(t1) ? "Clockwise" : "Counter Clockwise"));
    // t0 and t1 run in opposite directions, so exactly one of them is clockwise; the orientation
    // text t1 gets follows PolygonIsClockwise.
    EXPECT_NE(PolygonIsClockwise(doc.m_tours[0]), PolygonIsClockwise(doc.m_tours[1]));
    // None shown alone: the list chooses; a cancel or an index past the list says nothing.
    view->m_nShownTour = -1;
    const std::size_t messages = ui.MessageTexts().size();
    ui.QueueSelectionCancel();
    Entry(32774).run();
    // An index past the three tours shows nothing either.
    view->m_nShownTour = 7;
    Entry(32774).run();
    EXPECT_EQ(ui.MessageTexts().size(), messages);
    // Tour Info is disabled while a tour is being drawn.
    doc.m_bDrawingTour = true;
    EXPECT_FALSE(Entry(32774).IsEnabled());
    doc.m_bDrawingTour = false;
}

TEST_F(ViewCommandsTest, SelectionInformationAndRemoval) {
    // With nothing selected neither information command is enabled. A city selection enables only
    // city information, and a wall selection only wall information.
    EXPECT_FALSE(Entry(32780).IsEnabled());
    EXPECT_FALSE(Entry(32798).IsEnabled());
    view->m_nSelected = 1;
    view->m_bObstacleSelected = false;
    EXPECT_TRUE(Entry(32780).IsEnabled());
    EXPECT_FALSE(Entry(32798).IsEnabled());
    Entry(32780).run();
    EXPECT_EQ(ui.MessageTexts().back(), "City information:\nIndex number: 1\nX, Y: 150, 30\n");
    Entry(32781).run();  // unanswered: No
    EXPECT_EQ(ui.MessageTexts().back(), "City Index number: 1\nX, Y: 150, 30\n\nReally remove this city?");
    EXPECT_EQ(doc.m_cities.size(), 4u);
    ui.QueueAnswer(IDYES);
    // The removed city's point is made the last point to show that removal clears it, along with
    // the selection, to -1.
    doc.m_lastPoint = {150, 30};
    Entry(32781).run();
    EXPECT_EQ(doc.m_cities.size(), 3u);
    EXPECT_EQ(view->m_nSelected, -1);
    EXPECT_EQ(doc.m_lastPoint.x, -1);

    view->m_nSelected = 0;
    view->m_bObstacleSelected = true;
    Entry(32798).run();
    // The length 50.0 is the wall's span: dx 30 and dy 40 give sqrt(900 + 1600).
    EXPECT_EQ(ui.MessageTexts().back(),
              "Obstacle information:\nIndex number: 0\nStart X\tY\tEnd X\tY\tLength\n60\t60\t90\t100\t50.0");
    // Yes is queued before the run, so the wall is removed and the question it answered is checked
    // afterwards.
    ui.QueueAnswer(IDYES);
    Entry(32797).run();
    EXPECT_TRUE(doc.m_obstacles.empty());
    EXPECT_FALSE(view->m_bObstacleSelected);
    EXPECT_EQ(ui.Messages().back().text,
              "Obstacle Index number: 0\nX1, Y1: 60, 60\tX2, Y2: 90, 100\n\nReally remove this obstacle?");
    // A selection past the lists is none.
    view->m_nSelected = 9;
    view->m_bObstacleSelected = false;
    // Index 9 is past the three remaining cities, so city information is disabled.
    EXPECT_FALSE(Entry(32780).IsEnabled());
}

TEST_F(ViewCommandsTest, ChartsOfCitiesAndObstacles) {
    // Each chart is a message holding the document's own formatted table, and the obstacle chart
    // is disabled once there are no walls.
    Entry(32806).run();
    EXPECT_EQ(ui.MessageTexts().back(), doc.FormatCityInfo());
    Entry(32807).run();
    EXPECT_EQ(ui.MessageTexts().back(), doc.FormatObstacleInfo());
    doc.m_obstacles.clear();
    EXPECT_FALSE(Entry(32807).IsEnabled());
}

// Builds count clusters whose fields follow from k, so every chart row can be written out: x is
// 10k, y is k, kind is k mod 8, parent is k/4, colour is k mod 7, members are k and k+1 (eleven
// members for k 1), city k, neighbour k+1, port k+2 and distance k+0.25.
Layer ClusterLayer(int count) {
    Layer layer;
    for (int k = 0; k < count; ++k) {
        Cluster c;
        c.m_x = 10 * k;
        c.m_y = k;
        c.m_kind = k % 8;
        c.m_parent = k / 4;
        c.m_colour = static_cast<std::uint8_t>(k % 7);
        for (int m = 0; m < (k == 1 ? 11 : 2); ++m) c.m_members.push_back(m + k);
        c.m_cities = {k};
        c.m_neighbours = {k + 1};
        c.m_ports = {k + 2};
        // k + 0.25 prints with one decimal: 0.25 as "0.2" and 12.25 as "12.2".
        c.m_neighbourDistances = {k + 0.25};
        layer.m_clusters.push_back(c);
    }
    return layer;
}

TEST_F(ViewCommandsTest, ClusterChartOfAPixelLayerInThreeBoxes) {
    // With the pixel pyramid chosen, the chart reads view layer n as pixel layer n, and layer 1
    // here has thirteen clusters.
    g_bPixelPyramid = true;
    g_bQuadPyramid = false;
    doc.m_pixelPyramid.m_layers = {ClusterLayer(2), ClusterLayer(13)};
    view->m_nLayer = 0;
    // Layer 0 has no chart.
    EXPECT_FALSE(Entry(32819).IsEnabled());
    view->m_nLayer = 1;
    ASSERT_TRUE(Entry(32819).IsEnabled());
    Entry(32819).run();
    const std::vector<ScriptedUi::Message> boxes = ui.Messages();
    // Thirteen clusters go into boxes of six: 0 to 5, 6 to 11, and 12 alone. Each box repeats the
    // header and is a plain OK box.
    ASSERT_EQ(boxes.size(), 3u);
    const std::string header = "Cluster Information for layer 1 (13 total):\n#\tX\tY\tColor\tParent\tContent\n";
    // Only the first two header lengths are compared: the header, cluster 0 in full with kind 0
    // shown as None, and the start of cluster 1.
    EXPECT_EQ(boxes[0].text.substr(0, 2 * header.size()),
              (header + "0\t0\t0\t0\t0\tNone\n\tContents: 0 1 \n\tCities:     0\t\n\tLinks:     1\t\n\tLinkers:   2\t\n"
                        "\tDistances: 0.2\t\n1\t10\t1\t1\t0\tCity\n\tContents: Many\n")
                  .substr(0, 2 * header.size()));
    // Cluster 1 has eleven members, printed as "Many" instead of a list, and its kind 1 shows as
    // City.
    EXPECT_NE(boxes[0].text.find("1\t10\t1\t1\t0\tCity\n\tContents: Many\n"), std::string::npos);
    // Cluster 6, of kind 6, shows "N/A " with a trailing blank.
    EXPECT_EQ(boxes[1].text.rfind(header + "6\t60\t6\t6\t1\tN/A \n", 0), 0u) << "content 6 and its blank";
    // For cluster 12, kind 12 mod 8 = 4 shows HObs, colour is 12 mod 7 = 5, and parent is 12/4 =
    // 3.
    EXPECT_EQ(boxes[2].text, header + "12\t120\t12\t5\t3\t" + "HObs" +
                                 "\n\tContents: 12 13 \n\tCities:     12\t\n\tLinks:     13\t\n\tLinkers:   14\t\n"
                                 "\tDistances: 12.2\t\n");
    for (const auto& b : boxes) EXPECT_EQ(b.type & MB_TYPEMASK, static_cast<unsigned>(MB_OK));
    // Layer 5 is past the two layers.
    view->m_nLayer = 5;
    Entry(32819).run();
    EXPECT_EQ(ui.Messages().size(), 3u) << "a layer the pyramid lacks shows nothing";
}

TEST_F(ViewCommandsTest, ClusterChartOfTheQuadPyramidEndsAtNo) {
    // With the quad pyramid chosen, view layer n shows quad layer n - 1.
    g_bPixelPyramid = false;
    g_bQuadPyramid = true;
    doc.m_quadPyramid.m_layers = {ClusterLayer(13)};
    view->m_nLayer = 1;  // quad layer 0
    Entry(32819).run();
    const std::vector<ScriptedUi::Message> boxes = ui.Messages();
    // Quad chart boxes ask Yes or No; the first is left unanswered, which reads as No.
    ASSERT_EQ(boxes.size(), 1u) << "No at the first box ends the chart";
    EXPECT_EQ(boxes[0].type & MB_TYPEMASK, static_cast<unsigned>(MB_YESNO));
    EXPECT_EQ(boxes[0].text.rfind("Cluster Information for layer 0 (13 total):\n", 0), 0u);
    // Two Yes answers carry the chart through all three boxes, so the earlier box plus three makes
    // four.
    ui.QueueAnswer(IDYES);
    ui.QueueAnswer(IDYES);
    Entry(32819).run();
    EXPECT_EQ(ui.Messages().size(), 4u);
}

TEST_F(ViewCommandsTest, FurthestNeighborAddsItsTourAndShowsItAlone) {
    // The command appends a tour and shows it alone. Its five points are the four cities plus the
    // return to the first.
    ASSERT_TRUE(Entry(32966).IsEnabled());
    Entry(32966).run();
    ASSERT_EQ(doc.m_tours.size(), 1u);
    EXPECT_EQ(view->m_nShownTour, 0);
    EXPECT_EQ(doc.m_tours[0].GetCityCount(), 5);
    // With three cities the command is disabled.
    doc.m_cities.pop_back();
    EXPECT_FALSE(Entry(32966).IsEnabled());
}

// Reads a file in whatever format Qt detects and converts it to RGB32, so the comparison with the
// back buffer ignores the stored pixel format.
QImage Decoded(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

TEST_F(ViewCommandsTest, ImageExportInFiveFormats) {
    ThreeTours();
    Render();
    // The back buffer spans the whole view extent, not just the visible part, and it is what the
    // export writes.
    const QImage buffer = view->BackBuffer().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(buffer.isNull());
    const Size extent = doc.GetViewExtent();
    EXPECT_EQ(buffer.size(), QSize(extent.cx, extent.cy));
    struct Case {
        const char* name;
        bool lossless;
    };
    // Extensions match regardless of case ("m.BMP"). JPEG files are checked only for size, the
    // others pixel for pixel.
    const Case cases[] = {{"m.gif", true}, {"m.BMP", true}, {"m.png", true}, {"m.tiff", true}, {"m.tif", true},
                          {"m.jpg", false}, {"m.jpeg", false}};
    for (const Case& c : cases) {
        ui.QueueFiles({dir.File(c.name)});
        Entry(32852).run();
        const QImage read = Decoded(dir.File(c.name));
        ASSERT_FALSE(read.isNull()) << c.name;
        EXPECT_EQ(read.size(), buffer.size()) << c.name;
        if (c.lossless) { EXPECT_TRUE(read == buffer) << c.name; }
    }
    // Success shows no message, and the export leaves the back buffer unchanged.
    EXPECT_TRUE(ui.MessageTexts().empty());
    EXPECT_TRUE(view->BackBuffer() == buffer) << "the export leaves the picture alone";

    // An unknown extension writes nothing, and a folder that does not exist gives a write error
    // naming the path.
    ui.QueueFiles({dir.File("m.xyz")});
    Entry(32852).run();
    EXPECT_EQ(ui.MessageTexts().back(), "Error: Unknown/unsupported extention; image not exported.");
    EXPECT_FALSE(fs::exists(dir.File("m.xyz")));
    ui.QueueFiles({dir.File("missing/m.png")});
    Entry(32852).run();
    EXPECT_EQ(ui.MessageTexts().back(), "Error: could not write the image " + dir.File("missing/m.png") + ".");
}

TEST_F(ViewCommandsTest, GifOfManyColoursIsQuantised) {
    // A gradient: red steps 6 per column up to 234, green 8 per row up to 232, and blue is (x*y)
    // mod 256. The 1200 distinct red and green pairs are more colours than a 256-entry GIF palette
    // holds.
    QImage image(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) image.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) % 256));
    ASSERT_EQ(SaveImage(image, dir.File("q.gif"), "gif"), ImageSaveResult::written);
    const QImage read = Decoded(dir.File("q.gif"));
    ASSERT_EQ(read.size(), image.size());
    // Every seventh row and ninth column are sampled; the decoded red and green stay within 26 and
    // 22 of the source.
    for (int y = 0; y < 30; y += 7)
        for (int x = 0; x < 40; x += 9) {
            EXPECT_LE(std::abs(qRed(read.pixel(x, y)) - qRed(image.pixel(x, y))), 26);
            EXPECT_LE(std::abs(qGreen(read.pixel(x, y)) - qGreen(image.pixel(x, y))), 22);
        }
}

TEST_F(ViewCommandsTest, ImageExportNeedsAPicture) {
    // SetDoubleBuffering(false) drops the back buffer, and clearing the flag makes the single
    // export refuse with advice.
    view->SetDoubleBuffering(false);
    view->m_bDoubleBuffering = false;
    Entry(32852).run();
    EXPECT_EQ(ui.MessageTexts().back(),
              "Error: Image exporting only works when Double Buffering is enabled.\nTo enable it, click on "
              "View->Double Buffering");
    // Setting only the flag back, with no render in between, leaves no buffer, so exporting all
    // images finds nothing.
    view->m_bDoubleBuffering = true;
    Entry(32937).run();
    EXPECT_EQ(ui.MessageTexts().back(), "Error: No image to export.");
    // Each refusal shows exactly one message.
    EXPECT_EQ(ui.MessageTexts().size(), 2u);
}

TEST_F(ViewCommandsTest, ExportAllImagesNamesOneFilePerTour) {
    ThreeTours();
    Render();
    ui.QueueFiles({dir.File("run.png")});
    Entry(32937).run();
    // Each tour i gets its own file, with the index inserted before the extension: run.png gives
    // run-0.png to run-2.png.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(fs::exists(dir.File(StrPrintf("run-%d.png", i)))) << i;
    EXPECT_EQ(view->m_nShownTour, 0) << "back at tour 0";
    EXPECT_FALSE(Decoded(dir.File("run-0.png")) == Decoded(dir.File("run-1.png"))) << "each file its own tour";
    ui.QueueFiles({dir.File("run.jpeg")});
    Entry(32937).run();
    EXPECT_TRUE(fs::exists(dir.File("run.-0.jpeg")));
    // With no tours, no files are written.
    doc.m_tours.clear();
    ui.QueueFiles({dir.File("none.png")});
    Entry(32937).run();
    EXPECT_FALSE(fs::exists(dir.File("none-0.png")));
    // While the program is not idle, exporting all is disabled but a single export stays enabled.
    g_bIdle = false;
    EXPECT_FALSE(Entry(32937).IsEnabled());
    EXPECT_TRUE(Entry(32852).IsEnabled());
    g_bIdle = true;
}

TEST_F(ViewCommandsTest, TsplibExportAndCoordinateImport) {
    // The TSPLIB export writes a file with a NODE_COORD_SECTION, and a folder that does not exist
    // gives an error message.
    ui.QueueFiles({dir.File("out.tsp")});
    Entry(32927).run();
    std::string text;
    ASSERT_TRUE(ReadWholeFile(dir.File("out.tsp"), &text));
    EXPECT_NE(text.find("NODE_COORD_SECTION"), std::string::npos);
    ui.QueueFiles({dir.File("missing/out.tsp")});
    Entry(32927).run();
    EXPECT_EQ(ui.MessageTexts().back(), "Error: could not export to TSPLIB.");

    // Three "x y" lines which, once imported, replace the four fixture cities.
    ASSERT_TRUE(WriteFileAtomically(dir.File("points.txt"), std::string("0 0\n10 0\n10 5\n")));
    ui.QueueFiles({dir.File("points.txt")});
    // Yes to rescaling, so the last message reports the shift and scale the document stored.
    ui.QueueAnswer(IDYES);
    Entry(32958).run();
    ASSERT_EQ(doc.m_cities.size(), 3u);
    const std::vector<ScriptedUi::Message> messages = ui.Messages();
    EXPECT_EQ(messages[messages.size() - 2].text,
              "Apply shifting and rescaling to imported cities such that they span the whole map?");
    EXPECT_EQ(messages.back().text,
              StrPrintf("Each point set has been shifted by (%lf, %lf) and then scaled by a factor of %lf.",
                        doc.m_dImportShiftX, doc.m_dImportShiftY, doc.m_dImportScale));
    // A file that does not exist gives the reading error.
    ui.QueueFiles({dir.File("nothing.txt")});
    ui.QueueAnswer(IDNO);
    Entry(32958).run();
    EXPECT_EQ(ui.MessageTexts().back(), "Error oppening/reading coordinates list text file.");
}

}  // namespace

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/app/map_view_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

const QColor kRed(255, 0, 0);
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

// A page of paper as an image at a resolution of its own.
QImage Paper(int width, int height, int dpiX, int dpiY) {
    QImage page(width, height, QImage::Format_RGB32);
    page.setDotsPerMeterX(static_cast<int>(dpiX / 0.0254 + 0.5));
    page.setDotsPerMeterY(static_cast<int>(dpiY / 0.0254 + 0.5));
    page.fill(Qt::white);
    return page;
}

TEST_F(MapViewTest, PageHoldsTheMapAtTheDevicesZoomAboveTheSummary) {
    struct Case {
        int dpiX, dpiY;
        int mapWidth, mapHeight;
    };
    const Case cases[] = {
        {200, 200, 200, 200},  // 7.5 inches across decides
        {150, 100, 200, 200},  // 10 inches down is the smaller; the summary starts off the page
        {100, 100, 100, 300},  // a tall map: its height decides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpiX << "x" << c.dpiY << " map " << c.mapWidth << "x" << c.mapHeight);
        doc.m_nMapWidth = c.mapWidth;
        doc.m_nMapHeight = c.mapHeight;
        doc.m_cities = {City(50, 60)};
        doc.m_tours = {};
        const Size screen = doc.GetViewExtent();
        Render();
        ASSERT_FALSE(view->m_bFullRedraw);

        const int width = static_cast<int>(8.5 * c.dpiX);
        const int height = 11 * c.dpiY;
        QImage page = Paper(width, height, c.dpiX, c.dpiY);
        {
            QPainter p(&page);
            view->OnPrint(p, QRect(0, 0, width, height), c.dpiX, c.dpiY);
        }
        const double printZoom =
            std::min(10.0 * c.dpiY, 7.5 * c.dpiX) / std::max(screen.cx, screen.cy) * 100;
        const MapScale scale{printZoom * 0.01, 15};
        const Point city = scale.ToWindow(Point{50, 60});
        const Rect box = scale.DiscBox(Point{50, 60});
        EXPECT_EQ(page.pixelColor(city.x, city.y), kRed);
        EXPECT_EQ(page.pixelColor(box.left + 2, city.y), kRed);
        EXPECT_EQ(page.pixelColor(box.left - 2, city.y), kWhite);
        EXPECT_EQ(page.pixelColor(box.right + 1, city.y), kWhite);
        // The screen keeps its zoom and its picture.
        EXPECT_EQ(g_dZoom.load(), 100.0);
        EXPECT_FALSE(view->m_bFullRedraw);
        const Point onScreen = CTSPView::MapToWindow(Point{50, 60});
        EXPECT_EQ(Grab(*view).pixelColor(onScreen.x, onScreen.y), kRed);
        if (width + c.dpiY / 2 > height) continue;
        // The rule under the square of the page's width, half an inch in from each side.
        EXPECT_EQ(page.pixelColor(width / 2, width), kBlack);
        EXPECT_EQ(page.pixelColor(c.dpiX / 2 + 1, width), kBlack);
        EXPECT_EQ(page.pixelColor(c.dpiX / 2 - 2, width), kWhite);
        EXPECT_EQ(page.pixelColor(width - c.dpiX / 2 + 2, width), kWhite);
        int text = 0;
        for (int y = width + 2; y < width + c.dpiY / 2; ++y)
            for (int x = c.dpiX / 2; x < width / 2; ++x) text += page.pixelColor(x, y) == kBlack;
        EXPECT_GT(text, 20);

    }
}

TEST_F(MapViewTest, PageOfAMapWithoutExtentHasOnlyTheSummary) {
    doc.m_nMapWidth = 0;
    doc.m_nMapHeight = 0;
    g_nCitySize = 0;
    QImage page = Paper(850, 1100, 100, 100);
    {
        QPainter p(&page);
        view->OnPrint(p, QRect(0, 0, 850, 1100), 100, 100);
    }
    EXPECT_EQ(g_dZoom.load(), 100.0);
    EXPECT_EQ(page.pixelColor(425, 850), kBlack);  // the rule is there
}

// The rows of text in a band of the image: runs of rows with black in them.
int TextRows(const QImage& image, int left, int right) {
    int rows = 0;
    bool inRow = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = left; x < right && !ink; ++x) ink = image.pixelColor(x, y) == kBlack;
        rows += ink && !inRow;
        inRow = ink;
    }
    return rows;
}

// A drawn tour: its summary has a log line per city, every field after a tab.
Tour DrawnTour(CTSPDoc& doc, int cities) {
    doc.m_cities.clear();
    Tour t;
    t.Start();
    for (int i = 0; i < cities; ++i) {
        doc.m_cities.emplace_back(10 + (i * 37) % 180, 10 + (i * 53) % 180);
        t.AddPoint(doc.m_cities.back().GetPoint(), i);
    }
    t.AddPoint(doc.m_cities[0].GetPoint(), 0);
    t.Confirm();
    t.name = "drawn";
    return t;
}

// The summary's tabs are columns at every resolution: a page at 1200 dpi holds the same lines
// as at 150 dpi (a printer's tab stops once fell past the right margin, each a line break).
TEST_F(MapViewTest, PrintedSummaryKeepsItsColumnsAtEveryResolution) {
    doc.SetTitle("p.tsp");
    doc.m_tours = {DrawnTour(doc, 6)};
    view->m_nShownTour = 0;
    std::vector<int> rows;
    for (int dpi : {150, 1200}) {
        // A page three inches wide and nine high; only the part below the map is painted.
        const int width = 3 * dpi, height = 9 * dpi;
        QImage below = Paper(width, height - width, dpi, dpi);
        {
            QPainter p(&below);
            p.translate(0, -width);
            EXPECT_EQ(view->OnPrint(p, QRect(0, 0, width, height), dpi, dpi), -1);  // it all fits
        }
        rows.push_back(TextRows(below.copy(0, 3, width, below.height() - 3), dpi / 2, width - dpi / 2));
    }
    EXPECT_GE(rows[0], 11);  // at least the summary's own lines, wrapped or not
    EXPECT_NEAR(rows[1], rows[0], 1);
}

// A summary longer than the first page goes on over further pages instead of being cut.
TEST_F(MapViewTest, LongSummaryContinuesOnFurtherPages) {
    TempDir dir;
    struct Case {
        int cities;
        bool morePages;
    };
    for (const Case c : {Case{5, false}, Case{400, true}}) {
        SCOPED_TRACE(c.cities);
        doc.m_tours = {DrawnTour(doc, c.cities)};
        view->m_nShownTour = 0;
        const std::string path = dir.File("map.pdf");
        ASSERT_TRUE(view->PrintToFile(QString::fromStdString(path)));
        std::ifstream in(path, std::ios::binary);
        const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int pages = 0;
        for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
            pages += pdf.compare(at, 12, "/Type /Pages") != 0;
        // Over 400 lines at 8 points: two further pages at least.
        if (c.morePages) EXPECT_GE(pages, 3);
        else EXPECT_EQ(pages, 1);
    }
}

TEST_F(MapViewTest, PrintToFileWritesOnePdfPage) {
    TempDir dir;
    doc.m_cities = {City(50, 60), City(150, 160)};
    doc.m_tours = {Tour()};
    doc.m_tours[0].points = {{50, 60}, {150, 160}};
    doc.m_tours[0].ids = {0, 1};
    const std::string path = dir.File("map.pdf");
    ASSERT_TRUE(view->PrintToFile(QString::fromStdString(path)));
    std::ifstream in(path, std::ios::binary);
    const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    int pages = 0;
    for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
        pages += pdf.compare(at, 12, "/Type /Pages") != 0;
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(g_dZoom.load(), 100.0);

    EXPECT_FALSE(view->PrintToFile(QString::fromStdString(dir.File("no-such-folder/map.pdf"))));
}

}  // namespace

namespace {

TEST_F(MapViewTest, PrintPreviewPaintsThePage) {
    FillPyramid& pyramid = ShowFilledLayer(*view);
    Render();
    pyramid.drawnLevels.clear();
    QTimer::singleShot(0, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
    });
    view->OnFilePrintPreview();
    EXPECT_FALSE(pyramid.drawnLevels.empty());
    EXPECT_EQ(g_dZoom.load(), 100.0);
}

}  // namespace

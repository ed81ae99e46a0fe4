/*
 * Builds a line pyramid on four cities through its Devel menu command, then checks the layer
 * count, the pixels the map view draws for the top layer and for a finer one, and the closed tour
 * that the pyramid Solve command hands back. Both commands run as worker jobs. A 5 ms timer
 * accepts their result boxes and notes whether the document already held a pyramid while a job
 * ran. Each test starts from an empty settings profile, and TearDown resets the job flags and the
 * zoom and then exits the application.
 */
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/doc_window.h"
#include "app/main_frame.h"
#include "app/tsp_app.h"
#include "app/tsp_view.h"
#include "document/tsp_doc.h"
#include "platform/ui/job_state.h"
#include "platform/ui/worker_job.h"
#include "pyramids/line/line_pyramid.h"
#include "tests/app/settle.h"

namespace {

class LinePyramidView : public ::testing::Test {
protected:
    void SetUp() override { CTSPApp::OpenProfile()->clear(); }
    void TearDown() override {
        g_bIdle = true;
        g_bBusy = false;
        g_dZoom = 100.0;
        if (theApp.MainFrame()) {
            for (DocWindow* w : theApp.DocWindows()) w->Document().SetModifiedFlag(false);
            theApp.ExitInstance();
        }
    }
};

TEST_F(LinePyramidView, BuiltThroughTheMenuAndDrawnLayerByLayer) {
    ASSERT_TRUE(theApp.InitInstance({"ovix"}));
    Settle();
    g_dZoom = 100.0;
    g_nCitySize = 15;
    CMainFrame* frame = theApp.MainFrame();
    DocWindow* window = theApp.ActiveDocWindow();
    CTSPDoc& doc = window->Document();
    CTSPView* view = window->View();
    view->resize(700, 700);
    // The top tree has the edges 0-1, 1-2 and 1-3 (city 1 a branch, so no line); the nearest
    // pair is 80 apart, so the grids have 8, 4, 2 and 1 cells per side.
    for (const City& c : std::vector<City>{{20, 60}, {100, 60}, {380, 60}, {200, 400}}) doc.AddCity(c.x, c.y);

    QAction* build = frame->FindAction("Ovix/Devel/Pyramid/Build/LinePyramid");
    ASSERT_NE(build, nullptr);
    frame->UpdateCommandUi();
    ASSERT_TRUE(build->isEnabled());
    QString result;
    bool drawnDuringJob = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // This flag only matters for the build: it is checked right after that job and before
        // Solve, whose job runs with a pyramid already set.
        if (CurrentWorkerJob() != 0 && doc.m_pCurrentPyramid != nullptr) drawnDuringJob = true;
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            result = box->text();
            box->accept();
        }
    });
    timer.start(5);
    build->trigger();
    QElapsedTimer clock;
    clock.start();
    // The wait ends once the result box has been read and no job is current, or after 20 s.
    while ((result.isEmpty() || CurrentWorkerJob() != 0) && clock.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    timer.stop();
    JoinWorkerThreads();
    EXPECT_TRUE(result.startsWith("Building complete in ")) << result.toStdString();
    EXPECT_FALSE(drawnDuringJob);
    ASSERT_NE(doc.m_pCurrentPyramid, nullptr);
    auto* line = dynamic_cast<LinePyramid*>(doc.m_pCurrentPyramid);
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->m_bBuilt);
    const int top = static_cast<int>(line->m_layers.size()) - 1;
    ASSERT_GE(top, 1);

    // With 8, 4, 2 and 1 cells per side there are four layers, so the top is index 3, and its one
    // branching city leaves it with no lines.
    EXPECT_EQ(top, 3);
    EXPECT_TRUE(line->m_layers.back().m_lines.empty());

    // The top layer through the view: the tree pen at the middle of the edges 1-2 and 1-3, and
    // the grid pen on the map's left border.
    view->m_nLayer = top;
    doc.UpdateAllViews();
    // Converting to RGB32 makes every pixel opaque, so pixelColor can be compared with the opaque
    // pen colours.
    const QImage img = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const Point& p : {Point{240, 60}, Point{150, 230}}) {
        const Point w = CTSPView::MapToWindow(p);
        EXPECT_EQ(img.pixelColor(w.x, w.y), QColor(0, 255, 100)) << p.x << "," << p.y;
    }
    const Point border = CTSPView::MapToWindow(Point{0, 230});
    EXPECT_EQ(img.pixelColor(border.x, border.y), QColor(0, 50, 235));

    // Solved with the tree pyramids' Solve command: step tours, then the final tour, shown.
    QAction* solve = frame->FindAction("Ovix/Devel/Pyramid/Solve");
    ASSERT_NE(solve, nullptr);
    frame->UpdateCommandUi();
    ASSERT_TRUE(solve->isEnabled());
    result.clear();
    timer.start(5);
    solve->trigger();
    clock.restart();
    while ((result.isEmpty() || CurrentWorkerJob() != 0) && clock.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    timer.stop();
    JoinWorkerThreads();
    EXPECT_TRUE(result.startsWith("Tour found in ")) << result.toStdString();
    ASSERT_FALSE(doc.m_tours.empty());
    const Tour& final = doc.m_tours.back();
    EXPECT_EQ(final.name, "Tour - LinePyramid");
    // The last id repeats the first, so it is dropped before sorting; what remains must contain
    // each city exactly once.
    std::vector<std::int32_t> ids(final.ids.begin(), final.ids.end() - 1);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(final.ids.front(), final.ids.back());

    // Layer 1's grid is finer: a grid line at its first inner column.
    view->m_nLayer = 1;
    doc.UpdateAllViews();
    const QImage fine = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int cells = line->m_layers[1].m_gridWidth;
    ASSERT_GE(cells, 2);
    // With layer 1's 4 cells per side, the first inner column is at x = 512 / 4 = 128.
    const Point inner = CTSPView::MapToWindow(Point{512 / cells, 300});
    EXPECT_EQ(fine.pixelColor(inner.x, inner.y), QColor(0, 50, 235));
    // The same point in the top layer's image is not grid-coloured, so the line found there
    // belongs to layer 1's finer grid.
    EXPECT_NE(img.pixelColor(inner.x, inner.y), QColor(0, 50, 235));
}

}  // namespace

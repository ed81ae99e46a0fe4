/*
 * The full application starts with InitInstance, and the classic pyramid solve is driven through
 * its menu action while a timer answers the dialogs it opens. The enabled state of the solve and
 * of the best and worst translation searches is checked against the g_bPixelPyramid and
 * g_bQuadPyramid globals, before and after a pixel pyramid is built. The fixture clears the stored
 * profile before each test. Afterwards it restores the globals, marks every document unmodified
 * and exits the application.
 */
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/doc_window.h"
#include "app/main_frame.h"
#include "app/tsp_app.h"
#include "document/tsp_doc.h"
#include "platform/ui/job_state.h"
#include "platform/ui/worker_job.h"
#include "tests/app/settle.h"

namespace {

class ClassicPyramidMenu : public ::testing::Test {
protected:
    // Clears the persisted profile, so choices saved by earlier runs cannot change the dialogs or
    // menus.
    void SetUp() override { CTSPApp::OpenProfile()->clear(); }
    void TearDown() override {
        // These globals belong to the process and outlive the application instance, so the next
        // test needs them restored to these values.
        g_bIdle = true;
        g_bBusy = false;
        g_bPixelPyramid = true;
        g_bQuadPyramid = false;
        if (theApp.MainFrame()) {
            for (DocWindow* w : theApp.DocWindows()) w->Document().SetModifiedFlag(false);
            theApp.ExitInstance();
        }
    }
};

TEST_F(ClassicPyramidMenu, SolveFromTheMenuAndTheSearchesFollowTheSelectedPyramid) {
    ASSERT_TRUE(theApp.InitInstance({"ovix"}));
    Settle();
    CMainFrame* frame = theApp.MainFrame();
    CTSPDoc& doc = theApp.ActiveDocWindow()->Document();
    doc.m_nMapWidth = doc.m_nMapHeight = 64;
    // Five cities on a 64 by 64 map, enough for the pyramid build and solve below.
    for (const City& c : std::vector<City>{{5, 5}, {55, 8}, {50, 52}, {9, 47}, {30, 30}}) doc.AddCity(c.x, c.y);
    g_bPixelPyramid = true;
    g_bQuadPyramid = false;

    QAction* solve = frame->FindAction("Ovix/&Pyramid/Solve Classic Pyramid...");
    QAction* bestSearch = frame->FindAction("Ovix/Devel/Find best translation...");
    QAction* worstSearch = frame->FindAction("Ovix/Devel/Find worst translation...");
    ASSERT_TRUE(solve && bestSearch && worstSearch);
    EXPECT_EQ(solve->statusTip(), "Solve TSP problem using pyramid representation");
    frame->UpdateCommandUi();
    EXPECT_FALSE(solve->isEnabled());  // nothing built yet
    EXPECT_FALSE(bestSearch->isEnabled());
    EXPECT_FALSE(worstSearch->isEnabled());

    // The distance matrix is updated before the pixel pyramid is built from it; once built, the
    // solve action becomes enabled.
    ASSERT_TRUE(doc.UpdateDistanceMatrix());
    ASSERT_TRUE(doc.m_pixelPyramid.BuildPyramid(4, 64, 64, doc.m_cities, doc.m_obstacles, doc.m_distances, 1, nullptr));
    frame->UpdateCommandUi();
    ASSERT_TRUE(solve->isEnabled());

    QString result;
    QString title;
    QTimer timer;
    // trigger() runs modal dialogs in their own event loops, so only a timer can act on them. For
    // the input dialog it records the title, enters 17 and accepts; for the message box it records
    // the result text and closes it.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* field = modal ? modal->findChild<QLineEdit*>("value1") : nullptr) {
            if (auto* line = modal->findChild<QLabel*>("title")) title = line->text();
            field->setText("17");
            static_cast<QDialog*>(modal)->accept();
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            result = box->text();
            box->accept();
        }
    });
    timer.start(5);
    solve->trigger();
    QElapsedTimer clock;
    clock.start();
    // Waits up to 20 seconds for the result box and for the worker job to finish; processEvents
    // keeps the timer and the GUI queue running meanwhile.
    while ((result.isEmpty() || CurrentWorkerJob() != 0) && clock.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    timer.stop();
    // Joins the worker threads before the tours are read, so no job is still writing the document.
    JoinWorkerThreads();
    EXPECT_EQ(title, "Solve using pixel pyramid");
    EXPECT_TRUE(result.startsWith("Tour found in ")) << result.toStdString();
    ASSERT_FALSE(doc.m_tours.empty());
    EXPECT_EQ(doc.m_tours.back().name, "Pyramid Tour");
    // Six ids for five cities, one more than the city count.
    EXPECT_EQ(doc.m_tours.back().ids.size(), 6u);

    // With the quad pyramid selected and empty, the searches open up.
    g_bPixelPyramid = false;
    g_bQuadPyramid = true;
    frame->UpdateCommandUi();
    EXPECT_TRUE(bestSearch->isEnabled());
    EXPECT_TRUE(worstSearch->isEnabled());
    // Solve follows the selected pyramid, so the quad pyramid, which was never built, disables it.
    EXPECT_FALSE(solve->isEnabled());
}

}  // namespace

// A tree pyramid built and solved through the menus of the running application, labels shown.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/doc_window.h"
#include "app/main_frame.h"
#include "app/tsp_app.h"
#include "app/tsp_view.h"
#include "document/tsp_doc.h"
#include "platform/ui/job_state.h"
#include "platform/ui/worker_job.h"

namespace {

// Fixture that clears the stored profile and starts the application with the "ovix" argument.
// TearDown raises the idle flag again and drops each document's modified flag before exiting.
class TreePyramidGui : public ::testing::Test {
protected:
    void SetUp() override {
        CTSPApp::OpenProfile()->clear();
        ASSERT_TRUE(theApp.InitInstance({"ovix"}));
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    void TearDown() override {
        g_bIdle = true;
        if (theApp.MainFrame()) {
            for (DocWindow* w : theApp.DocWindows()) w->Document().SetModifiedFlag(false);
            theApp.ExitInstance();
        }
    }

    // Triggers the menu item and answers every dialog with OK and every box, whose texts it
    // keeps, until the job has handed back.
    std::vector<QString> RunThroughMenu(const QString& path) {
        std::vector<QString> boxes;
        theApp.MainFrame()->UpdateCommandUi();
        QAction* action = theApp.MainFrame()->FindAction(path);
        EXPECT_NE(action, nullptr) << path.toStdString();
        // A missing or disabled menu item counts as a failure, and an empty list comes back.
        if (action == nullptr || !action->isEnabled()) {
            ADD_FAILURE() << path.toStdString() << " is not enabled";
            return boxes;
        }
        QTimer timer;
        // Every 5 ms the timer looks at the active modal widget. A message box has its text kept
        // before it is accepted, and any other dialog is simply accepted.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                boxes.push_back(box->text());
                box->accept();
            } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->accept();
            }
        });
        timer.start(5);
        action->trigger();
        QElapsedTimer clock;
        clock.start();
        // Waits up to 30 seconds for the job to hand back and for at least one box. If the job is
        // still running after that, it is asked to abort before the join.
        while ((CurrentWorkerJob() != 0 || boxes.empty()) && clock.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        timer.stop();
        if (CurrentWorkerJob() != 0) g_bAbortRequested = true;
        JoinWorkerThreads();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        return boxes;
    }
};

TEST_F(TreePyramidGui, BuildAndSolveThroughTheMenusWithLabels) {
    DocWindow* window = theApp.ActiveDocWindow();
    ASSERT_NE(window, nullptr);
    CTSPDoc& doc = window->Document();
    CTSPView& view = *window->View();
    // Six cities, set directly on the document, before either menu command runs.
    doc.m_cities = {City(60, 60), City(300, 80), City(420, 400), City(90, 380), City(250, 250), City(480, 30)};
    view.m_bShowLabels = true;
    view.m_nLayer = 2;

    std::vector<QString> boxes = RunThroughMenu("Ovix/Devel/Pyramid/Build/QuadPyramid");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].startsWith("Building complete in ")) << boxes[0].toStdString();
    ASSERT_EQ(doc.m_pyramids.size(), 1u);
    ASSERT_EQ(doc.m_pCurrentPyramid, doc.m_pyramids[0].get());
    EXPECT_TRUE(doc.m_pCurrentPyramid->m_bBuilt);

    boxes = RunThroughMenu("&Pyramid/&Solve...");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].startsWith("Tour found in ")) << boxes[0].toStdString();
    ASSERT_FALSE(doc.m_tours.empty());
    EXPECT_EQ(doc.m_tours.back().name, "Tour - QuadPyramid");
    // Seven points for six cities: one more than the number of cities.
    EXPECT_EQ(doc.m_tours.back().GetPointCount(), 7);
    // The newly added tour becomes the one the view shows.
    EXPECT_EQ(view.m_nShownTour, static_cast<int>(doc.m_tours.size()) - 1);
    EXPECT_TRUE(g_bIdle);
    // The map is painted with the pyramid's layer, the tour and its labels.
    const QImage image = view.viewport()->grab().toImage();
    EXPECT_FALSE(image.isNull());
}

}  // namespace

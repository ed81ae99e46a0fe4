// Abort in the running application: a depth-first search that would run for hours, started
// from its menu with the real dialogs, ends soon after Abort, and every command is back.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

#include <random>

#include "app/dialogs/progress_dlg.h"
#include "app/doc_window.h"
#include "app/main_frame.h"
#include "app/tsp_app.h"
#include "document/tsp_doc.h"
#include "platform/ui/job_state.h"
#include "platform/ui/worker_job.h"
#include "tests/app/settle.h"

namespace {

// Each test starts from an empty settings profile. TearDown joins any worker thread still running
// before it resets the shared job flags, so a test that failed mid-search leaves the next one
// neither busy nor with an abort pending.
class JobAbortApp : public ::testing::Test {
protected:
    void SetUp() override { CTSPApp::OpenProfile()->clear(); }
    void TearDown() override {
        JoinWorkerThreads();
        g_bIdle = true;
        g_bBusy = false;
        g_bAbortRequested = false;
        if (theApp.MainFrame()) {
            // Every document is marked unmodified before ExitInstance closes the application that
            // the test started.
            for (DocWindow* w : theApp.DocWindows()) w->Document().SetModifiedFlag(false);
            theApp.ExitInstance();
        }
    }
};

// Returns the first visible progress dialog among the top-level windows, or null while none is up;
// the abort step then simply tries again on the next tick.
CProgressDlg* ShownProgressDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dlg = qobject_cast<CProgressDlg*>(w); dlg && dlg->isVisible()) return dlg;
    return nullptr;
}

TEST_F(JobAbortApp, DepthFirstSearchOnFortyCitiesEndsSoonAfterAbort) {
    // The search would run for hours; after Abort it must end well before anyone gives up.
    constexpr int kRunBeforeAbortMs = 1000;
    constexpr int kAbortGraceMs = 2000;
    ASSERT_TRUE(theApp.InitInstance({"ovix"}));
    Settle();
    CMainFrame* frame = theApp.MainFrame();
    CTSPDoc& doc = theApp.ActiveDocWindow()->Document();
    // A fixed seed places the same 40 cities on every run, which is enough for the search to
    // outlast the test many times over.
    std::mt19937 rng(40);
    std::uniform_int_distribution<int> coord(0, doc.m_nMapWidth - 1);
    for (int i = 0; i < 40; ++i) doc.AddCity(coord(rng), coord(rng));
    QAction* dfs = frame->FindAction("Ovix/Algorithm/DFS...");
    QAction* exit = frame->FindAction("&File/E&xit");
    ASSERT_TRUE(dfs && exit);
    frame->UpdateCommandUi();
    ASSERT_TRUE(dfs->isEnabled());

    QElapsedTimer clock;
    qint64 aborted = -1;
    qint64 reported = -1;
    QString result;
    QTimer user;
    // The timer plays the user every 10 ms. It records the first message box's time and text,
    // accepts the bound dialog and starts the clock there, and clicks Abort once the search has
    // run 1000 ms with its progress dialog shown.
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (reported < 0) reported = clock.elapsed();
            result = box->text();
            box->accept();
            return;
        }
        if (modal && modal->findChild<QLineEdit*>("value1")) {
            static_cast<QDialog*>(modal)->accept();  // the default bound
            clock.start();
            return;
        }
        // The clock is invalid until the bound dialog is accepted, so the abort waits for the
        // search to start; once aborted is set this branch is skipped, so Abort is clicked only
        // once.
        if (aborted < 0 && clock.isValid() && clock.elapsed() >= kRunBeforeAbortMs) {
            CProgressDlg* progress = ShownProgressDialog();
            if (!progress) return;
            frame->UpdateCommandUi();
            EXPECT_FALSE(dfs->isEnabled());  // still searching
            aborted = clock.elapsed();
            progress->findChild<QPushButton*>("abort")->click();
        }
    });
    user.start(10);
    dfs->trigger();
    QElapsedTimer overall;
    overall.start();
    // The loop ends only when a message box has been read and no worker job is current, or after
    // 60 s.
    while ((result.isEmpty() || CurrentWorkerJob() != 0) && overall.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    user.stop();
    Settle();
    ASSERT_GE(aborted, 0);
    ASSERT_GE(reported, 0);
    // For an Abort at 1005 ms and the box at 1400 ms, the 395 ms gap is under the 2000 ms grace.
    EXPECT_LT(reported - aborted, kAbortGraceMs);
    EXPECT_EQ(result, "DFS aborted.");
    EXPECT_EQ(CurrentWorkerJob(), 0);
    EXPECT_TRUE(doc.m_tours.empty());
    EXPECT_TRUE(g_bIdle.load());
    EXPECT_FALSE(g_bAbortRequested.load());
    frame->UpdateCommandUi();
    EXPECT_TRUE(dfs->isEnabled());
    EXPECT_TRUE(exit->isEnabled());
}

}  // namespace

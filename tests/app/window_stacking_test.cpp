// The progress dialogs stay in front of the main window for as long as they show: each is a
// transient window of the frame, for Qt and for the window manager alike, and stays modeless, so
// a click on the frame neither buries the dialog's Abort nor is refused. A dialog left open when
// the application ends goes with the frame, exactly once.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>

#include "app/dialogs/progress_dlg.h"
#include "app/main_frame.h"
#include "app/tsp_view.h"
#include "platform/ui/own_progress.h"
#include "platform/ui/ui_port.h"
#include "platform/ui/worker_job.h"
#include "scripting/script_v2/script_runner.h"
#include "tests/app/app_start.h"

namespace {

// The owner the X server holds for w's native window (its WM_TRANSIENT_FOR property), which is
// what a window manager stacks the window above; 0 for none.
xcb_window_t TransientForOnServer(QWidget* w) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return 0;
    xcb_connection_t* c = x11->connection();
    const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, static_cast<xcb_window_t>(w->winId()),
                                                              XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    xcb_window_t owner = 0;
    if (reply && reply->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(reply) >= 4)
        owner = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return owner;
}

bool OnX11() { return QGuiApplication::platformName() == "xcb"; }

// dlg shows above the frame and leaves the frame to the user.
void ExpectInFrontOfFrame(QWidget* dlg, QWidget* frame) {
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->isWindow());
    EXPECT_FALSE(dlg->isModal());
    EXPECT_EQ(dlg->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(frame->isEnabled());
    ASSERT_NE(dlg->windowHandle(), nullptr);
    EXPECT_EQ(dlg->windowHandle()->transientParent(), frame->windowHandle());
    if (OnX11()) {
        EXPECT_EQ(TransientForOnServer(dlg), static_cast<xcb_window_t>(frame->winId()));
    }
}

CProgressDlg* ShownDialog(const char* objectName) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == objectName && w->isVisible()) return qobject_cast<CProgressDlg*>(w);
    return nullptr;
}

// Runs the event loop until done() holds or a minute has gone.
bool PumpUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class WindowStacking : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartApp());
        frame = theApp.MainFrame();
        // A user answering every box; a parameter dialog gets its default values.
        QObject::connect(&user, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) boxes << box->text();
            static_cast<QDialog*>(modal)->accept();
        });
        user.start(10);
    }
    void TearDown() override {
        // A job that a failed check left running ends, its last box answered, before the join.
        g_bAbortRequested = true;
        PumpUntil([] { return CurrentWorkerJob() == 0; });
        user.stop();
        JoinWorkerThreads();
        g_bBusy = false;
        g_bAbortRequested = false;
        if (theApp.MainFrame()) EndApp();
    }

    // A DFS on 40 cities, a search of hours, started from the menu: its progress dialog once the
    // search runs, or null.
    CProgressDlg* StartLongDfs() {
        CTSPDoc& doc = theApp.ActiveDocWindow()->Document();
        std::mt19937 rng(40);
        std::uniform_int_distribution<int> coord(0, doc.m_nMapWidth - 1);
        for (int i = 0; i < 40; ++i) doc.AddCity(coord(rng), coord(rng));
        QAction* dfs = frame->FindAction("Ovix/Algorithm/DFS...");
        frame->UpdateCommandUi();
        if (!dfs || !dfs->isEnabled()) return nullptr;
        dfs->trigger();
        if (!PumpUntil([] { return g_bBusy.load() && ShownDialog("CProgressDlg"); })) return nullptr;
        return ShownDialog("CProgressDlg");
    }
    // A Script V2 run that never ends by itself: its progress dialog, or null.
    CProgressDlg* StartEndlessScript() {
        const std::string path = scripts.File("long.tsps");
        std::ofstream(path) << "dim $k as int\nfor $k = 1 to 2 step 0\nprg_inc_minor\nnext\n";
        if (!TSPScript::StartScriptV2Run(path, scripts.Path().string())) return nullptr;
        return ShownDialog("OwnProgressDlg");
    }

    CMainFrame* frame = nullptr;
    QTimer user;
    QStringList boxes;
    TempDir scripts;
};

TEST_F(WindowStacking, JobProgressStaysInFrontOfTheFrameWhateverTheUserDoesThere) {
    CProgressDlg* progress = StartLongDfs();
    ExpectInFrontOfFrame(progress, frame);

    // Closing the document's window or the frame is refused meanwhile, and the dialog with its
    // Abort stays where it was.
    DocWindow* window = theApp.ActiveDocWindow();
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(frame->close());
    Settle();
    EXPECT_EQ(boxes, QStringList(2, "Please wait until the running computation has finished or has been aborted."));
    EXPECT_EQ(theApp.DocWindows(), QList<DocWindow*>{window});
    ExpectInFrontOfFrame(progress, frame);
    // The frame activated as a click on it does: the dialog is still the frame's transient.
    frame->activateWindow();
    frame->raise();
    Settle();
    ExpectInFrontOfFrame(progress, frame);

    progress->findChild<QPushButton*>("abort")->click();
    ASSERT_TRUE(PumpUntil([&] { return CurrentWorkerJob() == 0 && boxes.size() == 3; }));
    Settle();
    EXPECT_EQ(boxes.back(), "DFS aborted.");
    // The hand-back deleted the dialog; nothing of it is left under the frame.
    EXPECT_TRUE(frame->findChildren<CProgressDlg*>().isEmpty());
}

TEST_F(WindowStacking, ScriptRunProgressStaysInFrontOfTheFrame) {
    CProgressDlg* progress = StartEndlessScript();
    ExpectInFrontOfFrame(progress, frame);
    EXPECT_FALSE(frame->close());
    Settle();
    ExpectInFrontOfFrame(progress, frame);
    progress->findChild<QPushButton*>("abort")->click();
    ASSERT_TRUE(PumpUntil([&] { return TSPScript::ScriptV2RunnerIdle() && boxes.contains("Script aborted by user!"); }));
    EXPECT_TRUE(boxes.value(0).startsWith("Please wait")) << boxes.value(0).toStdString();
}

// The ways a user hides a progress dialog: its close box, and Escape while it has the focus.
enum class Dismissal { CloseBox, Escape };

void Dismiss(CProgressDlg* dlg, Dismissal how) {
    if (how == Dismissal::CloseBox) {
        dlg->windowHandle()->close();  // what the window manager's close box asks
    } else {
        dlg->activateWindow();
        QTest::keyClick(dlg->windowHandle(), Qt::Key_Escape);
    }
    Settle();
}

// A click on the dialog's Abort as the display delivers it.
void ClickAbort(CProgressDlg* dlg) {
    auto* abort = dlg->findChild<QPushButton*>("abort");
    ASSERT_NE(abort, nullptr);
    QTest::mouseClick(dlg->windowHandle(), Qt::LeftButton, {}, abort->mapTo(dlg, abort->rect().center()));
}

const QString kPleaseWait = "Please wait until the running computation has finished or has been aborted.";

// Hiding a job's progress dialog does not abort the job, and every way out that is refused for
// the job's sake brings the dialog back, in front of the frame, so that its Abort is in reach.
TEST_F(WindowStacking, ARefusedCloseBringsBackTheJobsDismissedProgress) {
    CProgressDlg* progress = StartLongDfs();
    ASSERT_NE(progress, nullptr);
    DocWindow* window = theApp.ActiveDocWindow();

    struct Case {
        const char* name;
        Dismissal how;
        std::function<void()> leave;  // a way out the user tries, refused while the job runs
    };
    const Case cases[] = {
        {"close box, then the window's close button", Dismissal::CloseBox, [&] { EXPECT_FALSE(window->close()); }},
        {"Escape, then the window's close button", Dismissal::Escape, [&] { EXPECT_FALSE(window->close()); }},
        {"close box, then Ctrl+F4", Dismissal::CloseBox,
         [&] {
             // The user goes back to the map first, where the keys belong.
             frame->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
             window->View()->setFocus();
             QTest::keyClick(window->View(), Qt::Key_F4, Qt::ControlModifier);
         }},
        {"Escape, then the frame's close box", Dismissal::Escape, [&] { EXPECT_FALSE(frame->close()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dismiss(progress, c.how);
        EXPECT_FALSE(progress->isVisible());
        EXPECT_NE(CurrentWorkerJob(), 0);
        EXPECT_FALSE(g_bAbortRequested.load());
        const int before = static_cast<int>(boxes.size());
        c.leave();
        Settle();
        ASSERT_EQ(boxes.size(), before + 1);
        EXPECT_EQ(boxes.back(), kPleaseWait);
        EXPECT_EQ(theApp.DocWindows(), QList<DocWindow*>{window});
        ExpectInFrontOfFrame(progress, frame);
    }

    ClickAbort(progress);
    ASSERT_TRUE(PumpUntil([&] { return CurrentWorkerJob() == 0 && boxes.back() == "DFS aborted."; }));
    Settle();
    EXPECT_TRUE(frame->findChildren<CProgressDlg*>().isEmpty());
}

TEST_F(WindowStacking, ARefusedCloseBringsBackTheScriptRunsDismissedProgress) {
    CProgressDlg* progress = StartEndlessScript();
    ASSERT_NE(progress, nullptr);
    struct Case {
        const char* name;
        Dismissal how;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"close box, then the frame's close box", Dismissal::CloseBox, [&] { EXPECT_FALSE(frame->close()); }},
        {"Escape, then File > Exit", Dismissal::Escape,
         [&] {
             QAction* exit = frame->FindAction("&File/E&xit");
             ASSERT_NE(exit, nullptr);
             frame->UpdateCommandUi();
             ASSERT_TRUE(exit->isEnabled());
             exit->trigger();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dismiss(progress, c.how);
        EXPECT_FALSE(progress->isVisible());
        EXPECT_FALSE(TSPScript::ScriptV2RunnerIdle());
        const int before = static_cast<int>(boxes.size());
        c.leave();
        Settle();
        ASSERT_EQ(boxes.size(), before + 1);
        EXPECT_EQ(boxes.back(), kPleaseWait);
        EXPECT_TRUE(frame->isVisible());
        ExpectInFrontOfFrame(progress, frame);
    }
    ClickAbort(progress);
    ASSERT_TRUE(PumpUntil([&] { return TSPScript::ScriptV2RunnerIdle() && boxes.contains("Script aborted by user!"); }));
}

// A batch command opens its own dialog the same way, and may still hold it when the frame goes.
TEST_F(WindowStacking, BatchProgressStaysInFrontAndGoesWithTheFrameOnce) {
    std::unique_ptr<OwnProgressDialog> handle = Ui().OpenOwnProgressDialog("Generating problems...");
    QPointer<CProgressDlg> progress = ShownDialog("OwnProgressDlg");
    ExpectInFrontOfFrame(progress, frame);
    handle->SetStatusText("Generating problem 1");
    EXPECT_EQ(progress->findChild<QLabel*>("text")->text(), "Generating problem 1");

    EndApp();
    EXPECT_TRUE(progress.isNull());
    handle.reset();
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<CProgressDlg*>(w), nullptr);
}

}  // namespace

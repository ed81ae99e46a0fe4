/*
 * Drives the application through gtest: starting it with a cleared profile, reading its menus and
 * toolbar, and checking how enable rules follow the global idle, busy and session flags. Tests
 * that meet a modal dialog start a short QTimer that finds the active modal widget and fills or
 * accepts it, since the triggering call does not return until the dialog closes. AppTest's
 * TearDown resets the flags and clears each document's modified flag before ExitInstance, so no
 * prompt stops the exit. The Settings tests write and read the profile directly, and one MainFrame
 * test builds a bare frame with its own UI port.
 */
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/dialogs/progress_dlg.h"
#include "app/doc_window.h"
#include "app/main_frame.h"
#include "app/qt_ui_port.h"
#include "app/settings_store.h"
#include "app/tsp_app.h"
#include "app/tsp_view.h"
#include "document/tsp_doc.h"
#include "model/errors.h"
#include "model/random.h"
#include "platform/ui/job_state.h"
#include "platform/ui/ui_port.h"
#include "platform/ui/worker_job.h"
#include "tests/support/temp_dir.h"
#include "tests/app/settle.h"

namespace {

// Runs queued work, deferred deletes (closed windows) included.
class AppTest : public ::testing::Test {
protected:
    // Cleared so each start sees default settings and no recent files from an earlier test.
    void SetUp() override {
        auto p = CTSPApp::OpenProfile();
        p->clear();
    }
    // The flags go back to their idle state, and each document is marked unmodified before
    // ExitInstance, which runs only when a main frame exists.
    void TearDown() override {
        g_bIdle = true;
        g_bBusy = false;
        g_bSessionActive = false;
        if (theApp.MainFrame()) {
            for (DocWindow* w : theApp.DocWindows()) w->Document().SetModifiedFlag(false);
            theApp.ExitInstance();
        }
    }
    // Settle after start-up, so the first document window is in place before the test looks.
    CMainFrame* Start(const QStringList& args = {"ovix"}) {
        EXPECT_TRUE(theApp.InitInstance(args));
        Settle();
        return theApp.MainFrame();
    }
};

// Titles come back as written, ampersand mnemonics included.
QStringList TopMenus(QMainWindow* w) {
    QStringList out;
    for (QAction* a : w->menuBar()->actions()) out << a->text();
    return out;
}

TEST_F(AppTest, StartUpOpensTheFirstDocumentWithItsMenusToolbarAndStatusBar) {
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    ASSERT_EQ(theApp.DocWindows().size(), 1);
    EXPECT_EQ(theApp.DocWindows()[0]->Document().GetTitle(), "TSP1");
    QStringList menus = TopMenus(frame);
    for (const char* m : {"&File", "&Creation", "Co&llection", "&Graph", "&Pyramid", "&Algorithm", "&Help", "Ovix"})
        EXPECT_TRUE(menus.contains(m)) << m << " in " << menus.join(",").toStdString();
    // Six buttons of 60 by 60; the blank ones never enabled.
    QList<QAction*> buttons;
    for (QAction* a : frame->ToolBar()->actions())
        if (!a->isSeparator()) buttons << a;
    ASSERT_EQ(buttons.size(), 6);
    EXPECT_EQ(frame->ToolBar()->iconSize(), QSize(60, 60));
    frame->UpdateCommandUi();
    EXPECT_FALSE(buttons[1]->isEnabled());
    EXPECT_FALSE(buttons[3]->isEnabled());
    EXPECT_EQ(buttons[0]->statusTip(), "Abort this experiment. Data will be thrown out.");
    // The pane is read after Settle, once the status text has had time to reach it.
    Ui().SetStatusText("Problem 1 of 3");
    Settle();
    EXPECT_EQ(frame->MessagePane()->text(), "Problem 1 of 3");

    // With the last document closed, the application's own menu comes back.
    theApp.DocWindows()[0]->close();
    Settle();
    // The bare menu bar spells some titles differently from the document's: "Creation" has no
    // mnemonic, and "&Collection" replaces "Co&llection".
    EXPECT_EQ(TopMenus(frame), (QStringList{"&File", "Creation", "&Collection", "&Help", "Ovix"}));
}

TEST_F(AppTest, EnableAndCheckRulesFollowTheJobState) {
    CMainFrame* frame = Start();
    // With no document open, the application's own rules decide Exit and the options.
    theApp.DocWindows()[0]->close();
    Settle();
    QAction* exit = frame->FindAction("&File/E&xit");
    QAction* twister = frame->FindAction("Ovix/&Options/Use Mersenne Twister Randomizer");
    QAction* archive = frame->FindAction("Ovix/Devel/Archive/Connect...");
    ASSERT_TRUE(exit && twister && archive);
    struct Row {
        bool idle, busy, session;
        bool exitEnabled, optionsEnabled;
    };
    // Not idle disables the options but keeps Exit, busy disables both, and a session disables
    // Exit but keeps the options. Archive/Connect stays disabled in every row.
    const Row rows[] = {
        {true, false, false, true, true},
        {false, false, false, true, false},
        {true, true, false, false, false},
        {true, false, true, false, true},
    };
    for (const Row& r : rows) {
        g_bIdle = r.idle;
        g_bBusy = r.busy;
        g_bSessionActive = r.session;
        frame->UpdateCommandUi();
        EXPECT_EQ(exit->isEnabled(), r.exitEnabled) << r.idle << r.busy << r.session;
        EXPECT_EQ(twister->isEnabled(), r.optionsEnabled) << r.idle << r.busy << r.session;
        EXPECT_FALSE(archive->isEnabled());
    }
    // Back to idle, so the twister item is enabled before it is triggered.
    g_bIdle = true;
    g_bBusy = false;
    g_bSessionActive = false;
    frame->UpdateCommandUi();
    bool before = g_bUseMersenneTwister.load();
    twister->trigger();
    frame->UpdateCommandUi();
    EXPECT_NE(g_bUseMersenneTwister.load(), before);
    EXPECT_EQ(twister->isChecked(), g_bUseMersenneTwister.load());
    // The flag is left true at the end, whatever it was before.
    g_bUseMersenneTwister = true;

    // A document's own rule: its File items follow idle alone, and its commands their counts.
    theApp.OnFileNew();
    Settle();
    // Looked up anew after OnFileNew rather than reusing the actions found before.
    QAction* docExit = frame->FindAction("&File/E&xit");
    QAction* removeCities = frame->FindAction("&Creation/&Remove All Cities");
    QAction* cut = frame->FindAction("Ovix/&Edit/Cu&t\tCtrl+X");
    ASSERT_TRUE(docExit && removeCities);
    frame->UpdateCommandUi();
    EXPECT_TRUE(docExit->isEnabled());
    EXPECT_FALSE(removeCities->isEnabled());  // no cities
    theApp.ActiveDocWindow()->Document().AddCity(10, 10);
    frame->UpdateCommandUi();
    EXPECT_TRUE(removeCities->isEnabled());
    g_bIdle = false;
    frame->UpdateCommandUi();
    EXPECT_FALSE(docExit->isEnabled());
    EXPECT_FALSE(removeCities->isEnabled());
    // Cut is checked only when the menu has it.
    if (cut) {
        EXPECT_FALSE(cut->isEnabled());
    }
    g_bIdle = true;
}

// With g_bBusy set, close() must fail. The single-shot timer accepts any modal message box 50 ms
// in, so close() is not left waiting on it.
TEST_F(AppTest, ClosingWhileAJobRunsIsRefused) {
    CMainFrame* frame = Start();
    g_bBusy = true;
    QTimer::singleShot(50, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
    });
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(theApp.DocWindows().size(), 1);
    g_bBusy = false;
}

// A full worker round trip. Parameters are asked and answered with 99 by the timer. compute steps
// the progress control until abort is requested, the timer clicks abort once more than five steps
// have run, and then it reads the result box. The job counts as handed back once CurrentWorkerJob
// reads 0.
TEST_F(AppTest, JobAsksOnTheWorkerShowsProgressIsAbortedAndHandsBack) {
    Start();
    CTSPView* view = theApp.ActiveDocWindow()->View();
    std::atomic<bool> sawParameter{false};
    std::atomic<int> steps{0};
    WorkerJob job;
    job.progressText = "Running DFS.";
    job.rangeUpper = 200;
    job.findView = [view] { return static_cast<WorkerHandBack*>(view); };
    // sawParameter is true only if the dialog was accepted with its value changed from 10 to 99.
    job.askParameters = [&] {
        GenericDlgData d;
        d.title = "DFS";
        d.labels[0] = "Time bound";
        d.values[0] = "10";
        bool ok = Ui().ShowGenericDialog(d);
        sawParameter = ok && d.values[0] == "99";
        return ok;
    };
    job.compute = [&] {
        // Runs until abort; only the progress dialog's abort button ends it.
        while (!g_bAbortRequested.load()) {
            g_pProgressCtrl.load()->StepIt();
            ++steps;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return std::string("DFS aborted.");
    };
    QString result;
    bool handedBack = false;
    QTimer timer;
    // One timer serves every stage by looking at whatever is modal: the parameter dialog (found by
    // its value1 field), then the result box, and otherwise the progress dialog.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* field = modal ? modal->findChild<QLineEdit*>("value1") : nullptr) {
            field->setText("99");
            static_cast<QDialog*>(modal)->accept();
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            result = box->text();
            box->accept();
            return;
        }
        auto* port = dynamic_cast<QtUiPort*>(&Ui());
        CProgressDlg* dlg = port ? port->ProgressDialog() : nullptr;
        // Abort waits for more than five steps, so the step check below can pass.
        if (dlg && dlg->isVisible() && steps.load() > 5) dlg->findChild<QPushButton*>("abort")->click();
        if (result.size() && CurrentWorkerJob() == 0) handedBack = true;
    });
    timer.start(5);
    StartWorkerJob(job);
    EXPECT_FALSE(g_bIdle.load());
    QElapsedTimer clock;
    clock.start();
    while (!handedBack && clock.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    timer.stop();
    if (!handedBack) g_bAbortRequested = true;  // never leave a worker spinning
    // Joined before the checks, so no worker outlives the test.
    JoinWorkerThreads();
    EXPECT_TRUE(sawParameter.load());
    EXPECT_GT(steps.load(), 5);
    EXPECT_EQ(result, "DFS aborted.");
    EXPECT_TRUE(handedBack);
    EXPECT_TRUE(g_bIdle.load());
    // After the hand-back, the abort flag is clear again and the progress control is gone.
    EXPECT_FALSE(g_bAbortRequested.load());
    EXPECT_EQ(g_pProgressCtrl.load(), nullptr);
}

TEST_F(AppTest, OpenBringsAnOpenFileToTheFrontAndKeepsRecentFiles) {
    TempDir dir;
    std::string path = dir.File("square.tsp");
    {
        CTSPDoc doc;
        doc.AddCity(1, 2);
        ASSERT_TRUE(doc.OnSaveDocument(path));
    }
    Start({"ovix", QString::fromStdString(path)});
    ASSERT_EQ(theApp.DocWindows().size(), 1);
    DocWindow* w = theApp.DocWindows()[0];
    EXPECT_EQ(w->Document().GetTitle(), "square.tsp");
    EXPECT_EQ(w->Document().m_cities.size(), 1u);
    // Opening an already-open path returns its window rather than a second one, and the path is
    // recorded once.
    EXPECT_EQ(theApp.OpenDocumentFile(QString::fromStdString(path)), w);
    EXPECT_EQ(theApp.DocWindows().size(), 1);
    EXPECT_EQ(theApp.RecentFiles(), QStringList{QString::fromStdString(path)});
    Settle();
    // The recent file shows in the File menu as "&1" followed by its name.
    EXPECT_NE(theApp.MainFrame()->FindAction("&File/&1 square.tsp"), nullptr);
    // After exit, the recent list is in the profile under File1.
    theApp.ExitInstance();
    auto p = CTSPApp::OpenProfile();
    EXPECT_EQ(p->value("Recent File List/File1").toString(), QString::fromStdString(path));
}

// No application is started: a bare frame gets a local UI port and a two-entry command table. Both
// the pyramid_build_error and the std::runtime_error must end as message box text rather than
// escaping trigger().
TEST(MainFrame, ACommandThatThrowsIsReportedNotPropagated) {
    QtUiPort port;
    InstallUiPort(&port);
    CMainFrame frame;
    CommandTable table(2);
    table[0].menuPath = "&Test/Throw numbered";
    table[0].run = [] { throw pyramid_build_error("Base map is not a square."); };
    table[1].menuPath = "&Test/Throw standard";
    table[1].run = [] { throw std::runtime_error("disk full"); };
    frame.SetCommandTables(&table, nullptr);
    QStringList seen;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen << box->text();
            box->accept();
        }
    });
    timer.start(5);
    frame.FindAction("&Test/Throw numbered")->trigger();
    frame.FindAction("&Test/Throw standard")->trigger();
    // The port is uninstalled before it and the frame go out of scope.
    InstallUiPort(nullptr);
    EXPECT_EQ(seen, (QStringList{"Base map is not a square.", "disk full"}));
}

TEST(Settings, WrittenAtExitAreReadAtTheNextStart) {
    struct Case {
        double zoom;
        bool pixel;
        double zoomBack;
    };
    // 150.9 comes back as 150.0, so the zoom is kept whole, while 75.0 is unchanged. Pixel and
    // quad are set opposite each other, so the read must restore the pair.
    for (const Case& c : {Case{150.9, true, 150.0}, Case{75.0, false, 75.0}}) {
        g_dZoom = c.zoom;
        g_nCitySize = 9;
        g_bPixelPyramid = c.pixel;
        g_bQuadPyramid = !c.pixel;
        {
            auto p = CTSPApp::OpenProfile();
            WriteProfileSettings(*p);
        }
        // The globals are scrambled before reading, so each expected value must come from the
        // profile.
        g_dZoom = 1;
        g_nCitySize = 1;
        g_bPixelPyramid = !c.pixel;
        g_bQuadPyramid = c.pixel;
        auto p = CTSPApp::OpenProfile();
        ReadProfileSettings(*p);
        EXPECT_EQ(g_dZoom.load(), c.zoomBack);
        EXPECT_EQ(g_nCitySize.load(), 9);
        EXPECT_EQ(g_bPixelPyramid.load(), c.pixel);
        EXPECT_NE(g_bQuadPyramid.load(), g_bPixelPyramid.load());
    }
}

TEST(Settings, StoredValuesAreCheckedAndDefaulted) {
    struct Case {
        const char* key;
        QVariant stored;
        double zoom;
        int citySize;
        bool pixel;
    };
    // Each case stores one value in a cleared profile. Rejected values fall back to zoom 100 and
    // city size 15, and only pyramid type 0 selects the pixel pyramid. Zoom 10000 and city size
    // 1000 are kept, while 20000 and 5000 are not.
    const Case cases[] = {
        {"Pyramid Settings/pyramid type", 7, 100, 15, false},
        {"Pyramid Settings/pyramid type", 0, 100, 15, true},
        {"Display Settings/city size", -4, 100, 15, false},
        {"Display Settings/city size", "many", 100, 15, false},
        {"Display Settings/zoom", 0, 100, 15, false},
        // The zoom is a 32-bit value read as unsigned: -1 is far above what the dialog takes.
        {"Display Settings/zoom", -1, 100, 15, false},
        {"Display Settings/zoom", 20000, 100, 15, false},
        {"Display Settings/zoom", 10000, 10000, 15, false},
        {"Display Settings/city size", 5000, 100, 15, false},
        {"Display Settings/city size", 1000, 100, 1000, false},
    };
    for (const Case& c : cases) {
        {
            auto p = CTSPApp::OpenProfile();
            p->clear();
            p->setValue(c.key, c.stored);
        }
        auto p = CTSPApp::OpenProfile();
        ReadProfileSettings(*p);
        EXPECT_EQ(g_dZoom.load(), c.zoom) << c.key;
        EXPECT_EQ(g_nCitySize.load(), c.citySize) << c.key;
        EXPECT_EQ(g_bPixelPyramid.load(), c.pixel) << c.key;
    }
    // Cleared at the end, since this test has no fixture to clear the profile.
    auto p = CTSPApp::OpenProfile();
    p->clear();
}

// The dialog proposes the document title with ".optimal.tor", and the name kept or typed becomes
// the tour's name. The text "2, 0 1" mixes comma and space separators, and the stored tour is
// closed by repeating its first city.
TEST_F(AppTest, InputTourViaTextProposesItsNameAndAppendsTheTourUnderTheNameUsed) {
    struct Case {
        const char* name;
        QString typedName;  // null: the proposed name is kept
        std::string tourName;
    };
    const Case cases[] = {
        {"proposed", QString(), "TSP1.optimal.tor"},
        {"edited", "by hand", "by hand"},
    };
    CMainFrame* frame = Start();
    CTSPDoc& doc = theApp.DocWindows()[0]->Document();
    doc.AddCity(10, 10);
    doc.AddCity(100, 10);
    doc.AddCity(50, 90);
    QAction* input = frame->FindAction("Co&llection/I&nput Tour Via Text...");
    ASSERT_NE(input, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t toursBefore = doc.m_tours.size();
        QString shownName;
        QStringList boxes;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                boxes << box->text();
                box->accept();
                return;
            }
            // Other modal widgets are left alone until the tour dialog appears.
            if (!modal || modal->objectName() != "InputTourDlg") return;
            auto* name = modal->findChild<QLineEdit*>("name");
            shownName = name->text();
            // The shown name is read before any typing, so it is the proposed name in both cases.
            if (!c.typedName.isNull()) name->setText(c.typedName);
            modal->findChild<QPlainTextEdit*>("tour")->setPlainText("2, 0 1");
            static_cast<QDialog*>(modal)->accept();
        });
        timer.start(5);
        frame->UpdateCommandUi();
        ASSERT_TRUE(input->isEnabled());
        input->trigger();
        // trigger() returned only after the dialog and result box closed, so the timer is no
        // longer needed.
        timer.stop();
        EXPECT_EQ(shownName, "TSP1.optimal.tor");
        // 89.443 + 90 + 94.340 around the triangle.
        EXPECT_EQ(boxes, QStringList{"Done. Tour length 273.783"});
        ASSERT_EQ(doc.m_tours.size(), toursBefore + 1);
        EXPECT_EQ(doc.m_tours.back().name, c.tourName);
        EXPECT_EQ(doc.m_tours.back().ids, (std::vector<std::int32_t>{2, 0, 1, 2}));
    }
}

}  // namespace

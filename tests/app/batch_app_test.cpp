// The batch commands from the real application's menu, answered through its real dialogs.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <filesystem>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>
#include <cmath>
#include <functional>
#include <sstream>

#include "app/dialogs/generic_dlg.h"
#include "app/dialogs/progress_dlg.h"
#include "app/doc_window.h"
#include "app/main_frame.h"
#include "app/tsp_app.h"
#include "document/tsp_doc.h"
#include "model/city.h"
#include "model/tour.h"
#include "platform/archive/archive.h"
#include "platform/ui/job_state.h"
#include "platform/ui/worker_job.h"
#include "scripting/batch/batch_frame.h"
#include "platform/text/format.h"
#include "platform/ui/own_progress.h"
#include "platform/text/text_file.h"
#include "tests/support/temp_dir.h"
#include "tests/app/file_dialog_answer.h"
#include "tests/app/settle.h"

namespace {

// Scans the top-level widgets for a visible one whose object name is "OwnProgressDlg", the name a
// step's own progress window carries; used after each command to check that no step window was
// left showing.
bool OwnProgressVisible() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "OwnProgressDlg" && w->isVisible()) return true;
    return false;
}

// Same scan as OwnProgressVisible, but for "CProgressDlg", the name the job's progress dialog
// carries.
bool JobProgressVisible() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "CProgressDlg" && w->isVisible()) return true;
    return false;
}

// Notes every showing of a step's own progress dialog, however briefly it shows.
class ProgressWatch : public QObject {
public:
    // Installed on the application object, the filter sees the Show event of every object, so a
    // dialog that shows and hides between two Responder ticks is still noted; the destructor
    // removes it again.
    ProgressWatch() { QApplication::instance()->installEventFilter(this); }
    ~ProgressWatch() override { QApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Both records are sticky: nothing resets `shown` or clears `jobTexts`, so they cover the
        // watcher's whole lifetime.
        if (event->type() == QEvent::Show && watched->objectName() == "OwnProgressDlg") shown = true;
        if (event->type() == QEvent::Show && watched->objectName() == "CProgressDlg")
            if (auto* label = static_cast<QWidget*>(watched)->findChild<QLabel*>()) jobTexts << label->text();
        // Returning false only observes: the Show event still reaches its widget.
        return false;
    }
    bool shown = false;
    QStringList jobTexts;  // the texts of the jobs' progress dialogs, as each showed
};

// Answers whatever modal window shows, every few milliseconds, while the command runs inside
// trigger(); records the boxes' texts and whether a step's progress dialog was seen.
class Responder {
public:
    // The showing's number comes from m_generic, which starts at 0 for each Responder, so a
    // handler can tell the first showing (n == 0) from later ones.
    std::function<void(CGenericDlg*, int)> onGeneric;  // the dialog and its showing's number
    std::function<void(QFileDialog*)> onFile;
    std::function<QMessageBox::StandardButton(const QString&)> onBox;
    QStringList boxes;
    QList<QMessageBox::Icon> icons;
    // Once set, it stays true for the rest of the Responder's life, so it reports whether any box
    // at all had the job dialog behind it.
    bool jobDialogUnderBox = false;  // a job's progress dialog still showing behind a box
    ProgressWatch progress;

    // The 5 ms timer only fires while an event loop runs, which here means inside the modal loops
    // the triggered command opens, or inside PumpUntilJobEnds.
    void Start() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start(5);
    }
    void Stop() { m_timer.stop(); }

private:
    // Prefers the active modal widget. When there is none, or it is hidden, the last visible
    // QFileDialog among the top-level widgets is taken; with neither, the tick does nothing.
    void Tick() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* f = qobject_cast<QFileDialog*>(w); f && f->isVisible()) modal = f;
            if (!modal) return;
        }
        if (auto* g = qobject_cast<CGenericDlg*>(modal)) {
            // Post-increment, so the first generic dialog answered gets 0, the next 1, and so on.
            onGeneric(g, m_generic++);
        } else if (auto* f = qobject_cast<QFileDialog*>(modal)) {
            onFile(f);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes << box->text();
            icons << box->icon();
            jobDialogUnderBox = jobDialogUnderBox || JobProgressVisible();
            // If the box has no such button, button() returns null and the box stays open, so the
            // next tick records its text and icon a second time.
            QAbstractButton* button = box->button(onBox(box->text()));
            if (button) button->click();
        }
    }
    QTimer m_timer;
    int m_generic = 0;
};

// Texts go to the line edits in findChildren order. Extra values or extra edits are ignored, e.g.
// six values into four edits fill only the first four; the dialog is then accepted.
void Fill(CGenericDlg* dlg, const QStringList& values) {
    const QList<QLineEdit*> edits = dlg->findChildren<QLineEdit*>();
    for (int i = 0; i < values.size() && i < edits.size(); ++i) edits[i]->setText(values[i]);
    dlg->accept();
}

// A window manager that takes its time, as one that decorates each window does: it maps a window
// it is asked to map only after a delay; sizes and stacking pass as they are asked.
class SlowWindowManager {
public:
    // Only one client at a time may select SubstructureRedirect on the root window. If another
    // window manager holds it, the checked request returns an error, no thread starts, and
    // Running() reports false.
    explicit SlowWindowManager(int delayMs) : m_delayMs(delayMs) {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c)) return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_generic_error_t* error =
            xcb_request_check(m_c, xcb_change_window_attributes_checked(m_c, root, XCB_CW_EVENT_MASK, &mask));
        if (error) {
            std::free(error);
            return;
        }
        // The thread starts only once the redirect is held, so from then on every map and
        // configure request from other clients comes to this connection.
        m_thread = std::thread([this] { Run(); });
    }
    // The stop flag is seen within one 20 ms poll, plus any map delay in progress. Joining before
    // xcb_disconnect keeps the thread from using a closed connection.
    ~SlowWindowManager() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        xcb_disconnect(m_c);
    }
    bool Running() const { return m_thread.joinable(); }

private:
    void Run() {
        // The 20 ms timeout bounds how long the loop waits before it checks m_stop again, even
        // when no events arrive.
        pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
        while (!m_stop) {
            poll(&fd, 1, 20);
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
                // Masking with 0x7f clears the high bit that the X server sets on events delivered
                // through SendEvent, so those are handled the same way.
                switch (event->response_type & 0x7f) {
                    case XCB_MAP_REQUEST:
                        // The sleep blocks the whole loop, so queued requests wait behind it; two
                        // map requests that arrive together are mapped about 150 ms and 300 ms
                        // later.
                        std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs));
                        xcb_map_window(m_c, reinterpret_cast<xcb_map_request_event_t*>(event)->window);
                        break;
                    case XCB_CONFIGURE_REQUEST: {
                        auto* r = reinterpret_cast<xcb_configure_request_event_t*>(event);
                        // X expects only the values whose bits are set in value_mask, packed in
                        // ascending bit order; both arrays follow that order. A request for X and
                        // WIDTH therefore forwards {x, width}.
                        const uint32_t all[] = {static_cast<uint32_t>(r->x), static_cast<uint32_t>(r->y), r->width,
                                                r->height, r->border_width, r->sibling, r->stack_mode};
                        const uint16_t bits[] = {XCB_CONFIG_WINDOW_X, XCB_CONFIG_WINDOW_Y, XCB_CONFIG_WINDOW_WIDTH,
                                                 XCB_CONFIG_WINDOW_HEIGHT, XCB_CONFIG_WINDOW_BORDER_WIDTH,
                                                 XCB_CONFIG_WINDOW_SIBLING, XCB_CONFIG_WINDOW_STACK_MODE};
                        std::vector<uint32_t> values;
                        for (int i = 0; i < 7; ++i)
                            if (r->value_mask & bits[i]) values.push_back(all[i]);
                        xcb_configure_window(m_c, r->window, r->value_mask, values.data());
                        break;
                    }
                    default: break;
                }
                std::free(event);
            }
            // Flushing after each batch sends the forwarded map and configure requests to the
            // server without waiting for more to queue.
            xcb_flush(m_c);
        }
    }
    xcb_connection_t* m_c = nullptr;
    int m_delayMs;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class BatchAppTest : public ::testing::Test {
protected:
    // Records the working directory for TearDown to restore and clears the stored profile so no
    // earlier run's settings apply. It then starts the application and closes any document windows
    // it opened, so each command runs with no document open.
    void SetUp() override {
        saved_ = std::filesystem::current_path();
        CTSPApp::OpenProfile()->clear();
        ASSERT_TRUE(theApp.InitInstance({"ovix"}));
        Settle();
        for (DocWindow* w : theApp.DocWindows()) w->close();
        Settle();
    }
    void TearDown() override {
        theApp.ExitInstance();
        std::filesystem::current_path(saved_);
    }
    // UpdateCommandUi runs first so the returned action's enabled state and status tip match the
    // current state. FindAction returns null for an unknown path, which the tests assert against.
    QAction* Item(const QString& path) {
        CMainFrame* frame = theApp.MainFrame();
        frame->UpdateCommandUi();
        return frame->FindAction(path);
    }
    // Lets the running job and its boxes go on until the job has handed back.
    static bool PumpUntilJobEnds() {
        QElapsedTimer clock;
        clock.start();
        while ((CurrentWorkerJob() != 0 || !g_bIdle.load()) && clock.elapsed() < 60000) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        Settle();
        return CurrentWorkerJob() == 0 && g_bIdle.load();
    }
    // EXPECT rather than ASSERT: a failed write is reported, the test goes on, and the path is
    // still returned.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteFileAtomically(path, std::vector<std::uint8_t>(text.begin(), text.end())));
        return path;
    }
    // "<missing>" in place of the contents makes an equality check fail with a readable value when
    // the file was never written.
    static std::string Read(const std::string& path) {
        std::string text;
        return ReadWholeFile(path, &text) ? text : "<missing>";
    }
    TempDir dir;

private:
    std::filesystem::path saved_;
};

TEST_F(BatchAppTest, MakeManyTestsThenDfsSolveManyOverItsList) {
    const std::string list = dir.File("e2e.testlist");
    QAction* make = Item("Creation/Make Many Tests...");
    ASSERT_NE(make, nullptr);
    ASSERT_TRUE(make->isEnabled());

    Responder r;
    // The first generic dialog gets five field texts; every later showing gets the two-text list.
    r.onGeneric = [](CGenericDlg* g, int n) {
        Fill(g, n == 0 ? QStringList{"e2e", "11", "2", "200", "200"} : QStringList{"5", "10"});
    };
    r.onFile = [&](QFileDialog* f) { TypeFileNameAndAccept(f, QString::fromStdString(list)); };
    // Exactly "Calculate optimal paths?" gets No and any other question gets Yes; every other box
    // gets Ok.
    r.onBox = [](const QString& text) {
        return text == "Calculate optimal paths?" ? QMessageBox::No : text.endsWith('?') ? QMessageBox::Yes
                                                                                          : QMessageBox::Ok;
    };
    r.Start();
    // trigger() returns only after the whole command has run; its dialogs are answered by r's
    // timer inside the nested modal loops.
    make->trigger();
    r.Stop();
    Settle();
    // The box texts in the exact order they showed; a box shown twice, or one missing, fails this
    // check.
    EXPECT_EQ(r.boxes, (QStringList{"Make test list with these problems?", "Calculate optimal paths?",
                                    "Completed creating TSPs and making test list"}));
    EXPECT_TRUE(r.progress.shown);
    EXPECT_FALSE(OwnProgressVisible());
    for (const char* name : {"e2e-1.tsp", "e2e-2.tsp", "e2e.txt", "e2e.testlist"})
        EXPECT_TRUE(std::filesystem::exists(dir.File(name))) << name;

    QAction* solve = Item("Ovix/Algorithm/DFS Solve Many TSP");
    ASSERT_NE(solve, nullptr);
    ASSERT_TRUE(solve->isEnabled());
    // An empty status tip here, against the Combination command's non-empty tip checked at the end
    // of the test.
    EXPECT_EQ(solve->statusTip(), "");
    Responder s;
    // The same file answer as before, so the solve reads the list that was just made.
    s.onFile = r.onFile;
    s.onBox = [](const QString& text) {
        return text.startsWith("Read from") || text.startsWith("Proceed") ? QMessageBox::Yes : QMessageBox::Ok;
    };
    s.Start();
    solve->trigger();
    s.Stop();
    Settle();
    // The first box is answered Yes by the "Read from" rule, but only the second and third texts
    // are compared.
    ASSERT_EQ(s.boxes.size(), 3) << s.boxes.join("|").toStdString();
    EXPECT_EQ(s.boxes[1], "Proceed with solving the following?\ne2e-1.tsp\ne2e-2.tsp\n");
    EXPECT_EQ(s.boxes[2], "Solutions complete. Tours Written to disk.");
    EXPECT_TRUE(s.progress.shown);
    EXPECT_FALSE(OwnProgressVisible());

    std::string summary;
    ASSERT_TRUE(ReadWholeFile(dir.File("e2e.txt"), &summary));
    for (int i = 1; i <= 2; ++i) {
        const std::string problem = dir.File("e2e-" + std::to_string(i) + ".tsp");
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(ReadWholeFile(problem + ".optimal.tor", &bytes));
        Tour tour;
        CArchive ar(std::move(bytes));
        tour.Serialize(ar);
        EXPECT_GT(tour.length, 0.0);
        // The summary line is the file name, a tab, the length printed by %f with six decimals,
        // then CRLF; a length of 812.5 must appear as "e2e-1.tsp\t812.500000\r\n".
        EXPECT_NE(summary.find(StrPrintf("e2e-%d.tsp\t%f\r\n", i, tour.length)), std::string::npos) << summary;
        EXPECT_TRUE(std::filesystem::exists(problem + ".optimal.tor.txt"));
    }
    // After the command, both batch commands are enabled again.
    EXPECT_TRUE(Item("Ovix/Algorithm/DFS Solve Many TSP")->isEnabled());
    EXPECT_TRUE(Item("Creation/Make Many Tests...")->isEnabled());
    EXPECT_EQ(Item("Ovix/Algorithm/Combination Solve Many TSP")->statusTip(),
              "Use Combinatorial Solver to solve many TSP");
}

// Two scripts chosen together in the real file dialog run on the worker under the job's progress
// dialog; their logs and tables land beside them, and the outcome box names both.
TEST_F(BatchAppTest, RunScriptOverTwoChosenScripts) {
    {
        // The scope ends the document's life once its archive is on disk: four cities on a 32 by
        // 32 map.
        CTSPDoc doc;
        doc.m_nMapWidth = doc.m_nMapHeight = 32;
        for (auto [x, y] : {std::pair{1, 1}, {10, 10}, {30, 5}, {20, 25}}) doc.m_cities.emplace_back(x, y);
        CArchive ar;
        doc.Serialize(ar);
        ASSERT_TRUE(WriteFileAtomically(dir.File("p.tsp"), ar.Bytes()));
    }
    // Each script's output is expected beside it: a .txt and a .log for each, and q.tqp from
    // b.script's save step.
    const std::string a = Write("a.script", "print\nrow A\n");
    const std::string b =
        Write("b.script", "load tsp\np.tsp\nbuild quad pyramid\nsave quad pyramid\nq.tqp\nprint\nrow B\n");
    QAction* run = Item("Ovix/Algorithm/Run Script");
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(run->isEnabled());

    Responder r;
    bool enabledUnderOutcome = true;
    r.onFile = [&](QFileDialog* f) {
        // Checks the dialog the command configured: multi-file selection of existing files, with
        // "script" as the default suffix.
        EXPECT_EQ(f->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(f->defaultSuffix(), "script");
        f->setDirectory(QString::fromStdString(dir.Path().string()));
        QLineEdit* name = f->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        // Setting the directory first makes the bare names resolve in the temp dir; quoted names
        // separated by a space select several files in the name field.
        name->setText("\"a.script\" \"b.script\"");
        // The cast reaches QDialog::accept, which this dialog runs through for the chosen names.
        static_cast<QDialog*>(f)->accept();
    };
    r.onBox = [&](const QString& text) {
        // Samples the menu item while the outcome box is open; the test expects it to still be
        // disabled then.
        if (text.startsWith("Completed")) enabledUnderOutcome = Item("Ovix/Algorithm/Run Script")->isEnabled();
        return QMessageBox::Ok;
    };
    r.Start();
    run->trigger();
    // Here the command runs on the worker, so events must keep being pumped until the job hands
    // back before the boxes and files can be checked.
    EXPECT_TRUE(PumpUntilJobEnds());
    r.Stop();
    Settle();

    EXPECT_EQ(r.boxes, (QStringList{"Keep in mind that this (ScriptV1) is depreicated.",
                                    "Completed executing a.script|b.script|"}));
    ASSERT_EQ(r.icons.size(), 2);
    EXPECT_EQ(r.icons[1], QMessageBox::Information);
    // Exactly one job dialog showed, labelled for the whole run rather than for each script.
    EXPECT_EQ(r.progress.jobTexts, QStringList{"Running Script."});
    EXPECT_FALSE(r.jobDialogUnderBox);
    EXPECT_FALSE(JobProgressVisible());
    EXPECT_FALSE(enabledUnderOutcome);

    EXPECT_EQ(Read(a + ".txt"), "row A\r\n");
    EXPECT_EQ(Read(b + ".txt"), "row B\r\n");
    EXPECT_TRUE(std::filesystem::exists(dir.File("q.tqp")));
    const std::string logA = Read(a + ".log"), logB = Read(b + ".log");
    EXPECT_NE(logA.find("Begin script execution for script a.script. Randomizer seed "), std::string::npos) << logA;
    EXPECT_NE(logA.find("Script a.script completed successfully\r\n"), std::string::npos) << logA;
    EXPECT_NE(logB.find("\r\n\tLoading TSP file from p.tsp\r\n\tLoading complete\r\n"
                        "\r\n\tBuilding full quad pyramid using shifting.\r\n\tBuild complete.\r\n"
                        "\r\n\tSaving Quad Pyramid to q.tqp\r\n\tSave complete\r\n"
                        "Script b.script completed successfully\r\n"),
              std::string::npos)
        << logB;

    // Once the job has ended, no progress control is left registered and the abort flag is clear.
    EXPECT_EQ(g_pProgressCtrl.load(), nullptr);
    EXPECT_FALSE(g_bAbortRequested.load());
    EXPECT_TRUE(Item("Ovix/Algorithm/Run Script")->isEnabled());
    EXPECT_TRUE(Item("Creation/Make Many Tests...")->isEnabled());
}

// A test list made from the menu is solved by the quad pyramid, then analysed against subject tours
// the test places beside its problems; both tables are assembled here from the problems themselves.
TEST_F(BatchAppTest, PyramidSolveManyThenAnalyzeSubjectToursOverAMadeList) {
    const std::string list = dir.File("e2e.testlist");
    Responder make;
    make.onGeneric = [](CGenericDlg* g, int n) {
        Fill(g, n == 0 ? QStringList{"e2e", "7", "2", "256", "256"} : QStringList{"5", "10"});
    };
    make.onFile = [&](QFileDialog* f) { TypeFileNameAndAccept(f, QString::fromStdString(list)); };
    // Every question, including "Calculate optimal paths?", gets Yes here, so the list carries a
    // length for each problem.
    make.onBox = [](const QString& text) { return text.endsWith('?') ? QMessageBox::Yes : QMessageBox::Ok; };
    make.Start();
    Item("Creation/Make Many Tests...")->trigger();
    make.Stop();
    Settle();
    ASSERT_EQ(make.boxes.back(), "Completed creating TSPs and making test list");

    // The lengths as the list gives them.
    std::string listText;
    ASSERT_TRUE(ReadWholeFile(list, &listText));
    std::vector<double> known;
    for (int i = 1; i <= 2; ++i) {
        // Finds the "name\r\n" line and parses the number after it; stod stops at the first
        // character that cannot continue the number, so "e2e-1.tsp\r\n745.3\r\n" yields 745.3.
        const std::string name = StrPrintf("e2e-%d.tsp\r\n", i);
        const std::size_t at = listText.find(name);
        ASSERT_NE(at, std::string::npos) << listText;
        known.push_back(std::stod(listText.substr(at + name.size())));
        ASSERT_GT(known.back(), 0.0);
    }

    QAction* quad = Item("Ovix/&Options/Quad Pyramid");
    ASSERT_NE(quad, nullptr);
    // The Quad Pyramid option is switched on before the solve is triggered.
    quad->trigger();
    QAction* solve = Item("Ovix/Algorithm/Pyramid Solve Many TSP");
    ASSERT_NE(solve, nullptr);
    ASSERT_TRUE(solve->isEnabled());
    Responder s;
    QStringList secondShowing;
    // The first showing gets six texts; a second showing has its field texts recorded and is then
    // rejected.
    s.onGeneric = [&](CGenericDlg* g, int n) {
        if (n == 0) {
            Fill(g, {"1", "0.15", "2", "5", "x", "y"});
        } else {
            for (QLineEdit* e : g->findChildren<QLineEdit*>()) secondShowing << e->text();
            g->reject();
        }
    };
    s.onFile = make.onFile;
    s.onBox = [](const QString& text) {
        return text.endsWith('?') || text.startsWith("Proceed") ? QMessageBox::Yes : QMessageBox::Ok;
    };
    s.Start();
    solve->trigger();
    s.Stop();
    Settle();
    EXPECT_EQ(s.boxes, (QStringList{"Read from a test list?", "Proceed with solving the following?\ne2e-1.tsp\ne2e-2.tsp\n",
                                    "Solutions complete for e2e. Table of statistics written to disk."}));
    // Only the first four of the recorded field texts are compared.
    EXPECT_EQ(secondShowing.mid(0, 4), (QStringList{"1", "0.15", "2", "5"}));  // the texts typed, shown again
    EXPECT_TRUE(s.progress.shown);
    EXPECT_FALSE(OwnProgressVisible());

    // Shift, full, asymmetric, ahead 2 (behind 0 with an asymmetric funnel).
    std::string table = "Quad pyramid. Asymmetric. Cities in overlap shifted. Full pyramid. Ahead k=2. Behind k=0.\r\n"
                        "File\tPyramid #\tTour #\tBuild Seed\tLayers\tBuild comps\tSolve seed\tTour Length\tSolve comps\t% "
                        "Error\r\n";
    const std::string simTable = Read(dir.File("e2e.sim.txt"));
    std::vector<CTSPDoc> docs(2);
    for (int i = 0; i < 2; ++i) {
        const std::string name = StrPrintf("e2e-%d.tsp", i + 1);
        CTSPDoc& doc = docs[i];
        ASSERT_TRUE(batch::LoadProblem(doc, dir.File(name)));
        // Rebuilds each pyramid and finds its tour in the test with the solve's settings, so the
        // expected lengths come from the problems themselves.
        doc.m_quadPyramid.BuildPyramid(doc.m_nMapWidth, doc.m_nMapHeight, doc.m_cities, doc.m_obstacles, 1 | 4, 0.15, 0, 0,
                                       nullptr);
        std::vector<Tour> tours;
        doc.m_quadPyramid.FindTour(tours, doc.m_cities, 1, 2, 0, -1, true, nullptr);
        const double length = tours.back().length;
        // The seeds are the clock's: taken from the row, the build's repeated as the solve's.
        const std::size_t row = simTable.find(name + "\t1\t1\t");
        ASSERT_NE(row, std::string::npos) << simTable;
        const std::size_t seedAt = row + name.size() + 5;
        const std::string seed = simTable.substr(seedAt, simTable.find('\t', seedAt) - seedAt);
        // Layers and build comparisons are written as 0, the seed is repeated as the solve seed,
        // and solve comparisons are 0.00. The error is (length − known)/known·100 to one decimal:
        // length 800 against 760 gives 5.3.
        table += name + "\t1\t1\t" + seed + "\t0\t0\t" + seed + StrPrintf("\t%0.2f\t0.00\t%0.1f\r\n", length,
                                                                           (length - known[i]) / known[i] * 100.0);
    }
    EXPECT_EQ(simTable, table);

    // Subject AB drew each problem once, visiting the cities in their order.
    std::string rows;
    for (int i = 0; i < 2; ++i) {
        const std::string name = StrPrintf("e2e-%d.tsp", i + 1);
        CTSPDoc& doc = docs[i];
        Tour drawn;
        // A tour through the cities in index order, closed back to city 0, so seven cities give
        // eight vertices in the row.
        for (std::size_t c = 0; c < doc.m_cities.size(); ++c)
            drawn.AddPoint({doc.m_cities[c].x, doc.m_cities[c].y}, static_cast<std::int32_t>(c));
        drawn.AddPoint({doc.m_cities[0].x, doc.m_cities[0].y}, 0);
        drawn.ComputeLength();
        // The confirm times, 1000 and 2000, are the values the rows expect in the Time column.
        drawn.log = StrPrintf("Start\t0\nConfirm\t%d", 1000 * (i + 1));
        CArchive ar;
        drawn.Serialize(ar);
        ASSERT_TRUE(WriteFileAtomically(dir.File(name + ".AB.1.tor"), ar.Bytes()));
        // No walls: empty statistics, and the obstacle-free optimum is the depth-first one.
        doc.m_tours.clear();
        doc.m_bDistancesValid = false;
        ASSERT_TRUE(doc.SolveDFS(DBL_MAX, nullptr));
        // Row layout: name, three empty statistic columns, the list's optimum, the DFS length, the
        // drawn length, its error, time and vertex count. Drawn 912 against 760 gives (912/760 −
        // 1)·100 = 20.0.
        rows += name + "\t\t\t" + StrPrintf("\t%.2f\t%.2f", known[i], doc.m_tours.front().length) +
                StrPrintf("\t%.2f\t%.1f\t%d\t%zu\r\n", drawn.length, (drawn.length / known[i] - 1) * 100, 1000 * (i + 1),
                          drawn.points.size());
    }

    // The analysis appends to the list's text file, where Make Many Tests left its log.
    const std::string before = Read(dir.File("e2e.txt"));
    QAction* analyze = Item("Ovix/Analysis/Analyze Subject Tours");
    ASSERT_NE(analyze, nullptr);
    ASSERT_TRUE(analyze->isEnabled());
    Responder a;
    a.onFile = make.onFile;
    a.onBox = [](const QString& text) { return text.endsWith('?') ? QMessageBox::Yes : QMessageBox::Ok; };
    a.Start();
    analyze->trigger();
    a.Stop();
    Settle();
    ASSERT_FALSE(a.boxes.isEmpty());
    // The final box names the full path of the list's text file.
    EXPECT_EQ(a.boxes.back(), QString::fromStdString("Analysis complete, output to text file " + dir.File("e2e.txt")));
    EXPECT_EQ(a.icons.back(), QMessageBox::Information);
    EXPECT_TRUE(a.progress.shown);
    EXPECT_FALSE(OwnProgressVisible());
    EXPECT_EQ(Read(dir.File("e2e.txt")),
              before +
              "First column is mean increase of city to city distance from Euclidian by obstacles, second is standard "
              "deviation, third is max distortion.\r\nFor subjects, first set of columns is length, second set of columns "
              "is error (length/optimal-1)*100, third is time (msec), fourth is number of vertices on path\r\n"
              "\t\t\t\t\t\tLength\tError\tTime (msec)\tVertices\r\nFile\tMean\tStddev\tMax\tOptimal\tW/o Obst.\tAB\tAB\tAB\tAB\r\n" +
                  rows);

    // Afterwards all three commands are enabled again.
    for (const char* item : {"Ovix/Algorithm/Pyramid Solve Many TSP", "Ovix/Analysis/Analyze Subject Tours",
                             "Creation/Make Many Tests..."})
        EXPECT_TRUE(Item(item)->isEnabled()) << item;
}

// The step's progress window takes the user's Abort while the command's box is open (the box
// blocks the frame only), and every step window shows its text and bar before its work starts.
TEST_F(BatchAppTest, AStepWindowTakesAbortWhileTheCommandsBoxIsOpen) {
    // Each problem holds three cities and is saved through the document's own save path.
    for (const char* name : {"a.tsp", "b.tsp"}) {
        CTSPDoc problem;
        problem.m_cities = {City(20, 20), City(150, 20), City(80, 120)};
        ASSERT_TRUE(problem.OnSaveDocument(dir.File(name)));
    }
    // After a comment line and a blank line come name and length pairs, with missing.tsp between
    // the two real problems; only a.tsp's matrix is expected, as the abort taken on the missing
    // file's box stops the run before b.tsp.
    const std::string list = Write("gap.testlist", "# gap\r\n\r\na.tsp\r\n0\r\nmissing.tsp\r\n0\r\nb.tsp\r\n0\r\n");
    QAction* output = Item("Ovix/Algorithm/Output Distance Matrix of Many TSP");
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(output->isEnabled());

    Responder r;
    r.onFile = [&](QFileDialog* f) { TypeFileNameAndAccept(f, QString::fromStdString(list)); };
    bool stepShown = false, abortTaken = false, stepHidden = false;
    r.onBox = [&](const QString& text) {
        // Boxes other than the missing-file one are answered as usual: Yes to questions, Ok
        // otherwise.
        if (!text.startsWith("Test file not found")) return text.endsWith('?') ? QMessageBox::Yes : QMessageBox::Ok;
        CProgressDlg* step = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "OwnProgressDlg" && w->isVisible()) step = qobject_cast<CProgressDlg*>(w);
        stepShown = step != nullptr;
        if (step) {
            // A click as the display delivers it, through the toolkit's modal blocking.
            auto* abort = step->findChild<QPushButton*>("abort");
            // Clicking through the window handle sends the event along Qt's window-level delivery,
            // where modal blocking applies, rather than straight to the button; the position is
            // the button's centre in dialog coordinates.
            QTest::mouseClick(step->windowHandle(), Qt::LeftButton, {}, abort->mapTo(step, abort->rect().center()));
            // Both results are read right after the click, while the box is still open, so they
            // show the window handling Abort during the box.
            abortTaken = g_bAbortRequested.load();
            stepHidden = !step->isVisible();
        }
        return QMessageBox::Ok;
    };
    r.Start();
    output->trigger();
    r.Stop();
    Settle();
    EXPECT_EQ(r.boxes, (QStringList{"Read from a test list?", "Test file not found: missing.tsp"}));
    EXPECT_TRUE(stepShown);
    EXPECT_TRUE(abortTaken);
    EXPECT_TRUE(stepHidden);
    EXPECT_TRUE(std::filesystem::exists(dir.File("a.tsp.matrix")));
    EXPECT_FALSE(OwnProgressVisible());
    // The abort flag is a global that SetUp does not clear, so it is reset here to keep it from
    // reaching later tests.
    g_bAbortRequested = false;
}

TEST_F(BatchAppTest, AStepWindowIsDrawnBeforeItsStepComputes) {
    // On a desktop the window manager maps a new window a while after it is shown.
    std::unique_ptr<SlowWindowManager> manager;
    // Only on xcb is a slow window manager installed; elsewhere the checks run against the
    // platform as it is.
    if (QGuiApplication::platformName() == "xcb") {
        manager = std::make_unique<SlowWindowManager>(150);
        ASSERT_TRUE(manager->Running());
    }
    for (int step = 1; step <= 3; ++step) {
        const std::string text = StrPrintf("Making distance matrix for TSP %d of 3", step);
        // The handle lives in the loop body, so each step's window is destroyed before the next
        // opens.
        std::unique_ptr<OwnProgressDialog> handle = batch::OpenStepDialog(text);
        // The bar stands at 10, 20 and 30 over the three steps.
        handle->Progress().SetPos(step * 10);
        handle->ShowProgress();
        // What the display holds now, with no event handled since: the step would compute here.
        CProgressDlg* dlg = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "OwnProgressDlg" && w->isVisible()) dlg = qobject_cast<CProgressDlg*>(w);
        ASSERT_NE(dlg, nullptr);
        // No events are processed between ShowProgress and this check, so ShowProgress itself must
        // return only once the window is exposed, even with the 150 ms map delay.
        ASSERT_TRUE(dlg->windowHandle()->isExposed()) << text;
        // The screen grab is what the display holds and the widget grab is what the dialog
        // renders; the label's and bar's areas must match pixel for pixel.
        const QImage shown = dlg->screen()->grabWindow(dlg->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage drawn = dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), drawn.size()) << text;
        const QLabel* label = dlg->findChild<QLabel*>("text");
        EXPECT_EQ(label->text().toStdString(), text);
        for (const QWidget* part : std::initializer_list<const QWidget*>{label, dlg->findChild<QWidget*>("bar")}) {
            const QRect r(part->mapTo(dlg, QPoint(0, 0)), part->size());
            EXPECT_TRUE(shown.copy(r) == drawn.copy(r)) << text << ": " << part->objectName().toStdString();
        }
    }
    // Once the last handle is gone and events are settled, no step window remains visible.
    Settle();
    EXPECT_FALSE(OwnProgressVisible());
}

}  // namespace

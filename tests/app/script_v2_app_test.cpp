/*
 * Drives the script runner through the real application: one test runs an interpreter on its own
 * thread, and the others start scripts from the main frame's menu item, with a timer typing into
 * the file dialog. Each test spins the event loop while a 5 ms timer reads and accepts whatever
 * message box is modal, so box texts come out in the order the script raised them. The tests check
 * the progress dialog's label and bar, that the frame refuses to close during a run, and aborting
 * from the dialog. They also check that relative file names resolve beside the script even when
 * the current folder moves, and that solve results match the same solves made directly. The
 * fixture starts the application on a cleared profile and marks documents unmodified before
 * exiting.
 */
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "app/dialogs/progress_dlg.h"
#include "app/doc_window.h"
#include "app/main_frame.h"
#include "app/tsp_app.h"
#include "document/tsp_doc.h"
#include "model/random.h"
#include "platform/text/format.h"
#include "pyramids/tree/bisection_pyramid.h"
#include "pyramids/tree/cut_pyramid.h"
#include "pyramids/tree/quad_pyramid.h"
#include "platform/text/text_file.h"
#include "platform/ui/job_state.h"
#include "scripting/script_v2/interpreter.h"
#include "scripting/script_v2/script_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tour_checks.h"
#include "tests/app/file_dialog_answer.h"
#include "tests/app/settle.h"

namespace {

// Menu path of the run item; every menu test looks it up with FindAction after closing all
// document windows.
const QString kRunItem = "Ovix/Algorithm/Run Scrpt V2";

// Returns the first top-level widget named "OwnProgressDlg" cast to CProgressDlg, or null when
// none exists. Tests call it right after triggering the item and assert non-null, so the dialog
// must already exist when trigger returns.
CProgressDlg* RunDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "OwnProgressDlg") return qobject_cast<CProgressDlg*>(w);
    return nullptr;
}

class ScriptAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears the stored profile so settings left by an earlier test do not change menus or
        // paths in this one.
        CTSPApp::OpenProfile()->clear();
        ASSERT_TRUE(theApp.InitInstance({"ovix"}));
        Settle();
    }
    void TearDown() override {
        // Every open document is marked unmodified before ExitInstance, so none counts as having
        // unsaved changes when the application exits.
        for (DocWindow* w : theApp.DocWindows()) w->Document().SetModifiedFlag(false);
        theApp.ExitInstance();
        // Resets the shared abort flag, so a test that pressed abort cannot leave it set for the
        // next run.
        g_bAbortRequested = false;
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = dir.File(name);
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before its path is returned.
        std::ofstream(path) << text;
        return path;
    }
    // Runs the event loop until done() holds; onTick runs every few milliseconds, also inside
    // the nested loops of modal boxes.
    bool Pump(const std::function<bool()>& done, const std::function<void()>& onTick, int ms = 20000) {
        // The timer's events are also delivered inside the nested loop of a modal box's exec,
        // which is what lets onTick answer boxes while the script is blocked on them.
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, onTick);
        timer.start(5);
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
        timer.stop();
        // done() is checked again after the loop, so false means the deadline passed, not that the
        // condition failed midway.
        return done();
    }
    TempDir dir;
};

// A script on a thread of its own talks to the user through the application's port: each box is
// a real message box that holds the script until answered.
TEST_F(ScriptAppTest, MessageBoxesOfAScriptThreadAppearInOrder) {
    std::string path = Write("s.tsps", "dim $a as int\nmsgbox \"one\"\nset $a = 3\nmsgbox $a\ndim $a as int\n");
    std::atomic<bool> finished{false};
    std::atomic<int> answered{0};
    // Stays true only if the script never finishes while one of its boxes is still showing.
    bool heldUntilAnswered = true;
    std::thread script([&] {
        // Both arguments are null and the run happens off the GUI thread, so the boxes must reach
        // the user through the application.
        TSPScript::ScriptInterpreter in(nullptr, nullptr);
        if (in.LoadScriptFile(path)) in.RunLines(nullptr);
        // Set only after RunLines returns; Pump's done condition waits on it.
        finished = true;
    });
    QStringList texts;
    Pump([&] { return finished.load(); }, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        // The pause gives a script that was not blocked time to run to its end, so the check below
        // would catch it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (finished.load()) heldUntilAnswered = false;
        texts << box->text();
        ++answered;
        box->accept();
    });
    script.join();
    EXPECT_TRUE(heldUntilAnswered);
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0], "Script: one");
    EXPECT_EQ(texts[1], "Script: 3");
    EXPECT_EQ(texts[2].toStdString(), "Script Error: 'dim' cannot be used on an existing variable\nScript File: " + path +
                                          "\nScript Line: 5\nProgram File: TSPScript\nProgram Line: 653");
    // After the error, a box lists the variables with their values; $a holds 3 from the set line.
    EXPECT_EQ(texts[3], "Debug - Vars:\n$a=3\n");
}

// Chooses path in the next file dialog, as soon as it shows. The caller keeps the answer for the
// time the dialog may take to come: an answer left over would take a later test's dialog.
std::unique_ptr<QTimer> AnswerFileDialog(const std::string& path) {
    // The caller owns the timer; it ticks every 10 ms until the dialog has been answered and has
    // gone.
    auto timer = std::make_unique<QTimer>();
    // Shared so the flag lives as long as the connected lambda, whatever copies of it exist.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(timer.get(), &QTimer::timeout, [t = timer.get(), path, answered] {
        QFileDialog* dlg = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<QFileDialog*>(w); f && f->isVisible()) dlg = f;
        // With no visible dialog, the timer keeps waiting before an answer and stops for good
        // after one.
        if (!dlg) {
            if (*answered) t->stop();
            return;
        }
        // The dialog's suffix and filters are checked only on the first tick that sees it; later
        // ticks before it closes just retype the name.
        if (!*answered) {
            EXPECT_EQ(dlg->defaultSuffix(), "script");
            EXPECT_EQ(dlg->nameFilters().size(), 2);
            EXPECT_TRUE(dlg->nameFilters().value(0).startsWith("ScriptV2 Files (*.tsps)"));
        }
        *answered = true;
        TypeFileNameAndAccept(dlg, QString::fromStdString(path));
    });
    timer->start(10);
    return timer;
}

TEST_F(ScriptAppTest, RunFromTheMenuShowsProgressAndRefusesToCloseMeanwhile) {
    CMainFrame* frame = theApp.MainFrame();
    // The item is in the menu shown while no document is open.
    for (DocWindow* w : theApp.DocWindows()) w->close();
    Settle();
    Settle();
    ASSERT_TRUE(theApp.DocWindows().isEmpty());
    // The enabled state is refreshed before it is read, because closing the windows alone does not
    // update it.
    frame->UpdateCommandUi();
    QAction* item = frame->FindAction(kRunItem);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());

    // The '%' in the name checks that the path shows in the label literally. Each pass raises the
    // major count once and the minor count twice, so at $k = 1 the status reads "1 / 3 complete"
    // and the bar reads 2.
    std::string path = Write("loop%.tsps",
                             "dim $k as int\nprg_set_major_range 3\nprg_set_minor_range 4\nfor $k = 1 to 3\n"
                             "prg_inc_major\nprg_inc_minor\nprg_inc_minor\nmsgbox $k\nnext\n");
    // Kept until the test ends, so the timer lives until the dialog has been answered.
    const auto answer = AnswerFileDialog(path);
    item->trigger();
    CProgressDlg* dlg = RunDialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->findChild<QLabel*>()->text().toStdString(), "Running ScriptV2: " + path);

    QStringList texts, status;
    QList<int> bars;
    bool disabledDuringRun = true;
    bool closeRefused = false;
    bool closeResult = true;
    // 0: no box yet; 1: the first box shows and closing the program was asked; 2: refused,
    // the first box still to answer; 3: the rest.
    int phase = 0;
    // Done once the runner is idle and four boxes were read: three "Script: k" boxes and the
    // completion box.
    Pump([&] { return TSPScript::ScriptV2RunnerIdle() && texts.size() == 4; }, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        // This box comes from the close request; accepting it ends the refusal, and the script's
        // first box, still open beneath, is handled as phase 2.
        if (box->text().startsWith("Please wait")) {
            closeRefused = true;
            phase = 2;
            box->accept();
            return;
        }
        // While the close is pending, the script's first box is left open so the close's box can
        // show over it.
        if (phase == 1) return;
        if (box->text().startsWith("Script: ")) {
            // The item's state is sampled while a script box shows, so the run must keep it
            // disabled.
            frame->UpdateCommandUi();
            if (item->isEnabled()) disabledDuringRun = false;
        }
        if (phase == 0) {
            texts << box->text();
            status << dlg->findChild<QLabel*>()->text();
            bars << dlg->findChild<QProgressBar*>()->value();
            phase = 1;
            // From outside this tick, while the script's box still shows.
            QTimer::singleShot(0, [&] { closeResult = frame->close(); });
            return;
        }
        // The first script box was recorded in phase 0, so it is only accepted here, not appended
        // again.
        if (phase == 2) {
            phase = 3;
            box->accept();
            return;
        }
        texts << box->text();
        // Only script boxes record status and bar; the completion box has no matching progress.
        if (box->text().startsWith("Script: ")) {
            status << dlg->findChild<QLabel*>()->text();
            bars << dlg->findChild<QProgressBar*>()->value();
        }
        box->accept();
    });
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0], "Script: 1");
    EXPECT_EQ(texts[2], "Script: 3");
    EXPECT_TRUE(texts[3].startsWith("Script complete without any errors! ["));
    EXPECT_EQ(status, (QStringList{"1 / 3 complete", "2 / 3 complete", "3 / 3 complete"}));
    // The bar shows the minor count, which is 2 at every box because each pass increments it twice
    // before its box.
    EXPECT_EQ(bars, (QList<int>{2, 2, 2}));
    EXPECT_TRUE(disabledDuringRun);
    EXPECT_TRUE(closeRefused);
    EXPECT_FALSE(closeResult);
    EXPECT_TRUE(frame->isVisible());
    Settle();
    // After the run the progress dialog hides and the item is enabled again.
    EXPECT_FALSE(dlg->isVisible());
    frame->UpdateCommandUi();
    EXPECT_TRUE(item->isEnabled());
}

TEST_F(ScriptAppTest, AbortFromTheRunDialog) {
    CMainFrame* frame = theApp.MainFrame();
    for (DocWindow* w : theApp.DocWindows()) w->close();
    Settle();
    Settle();
    frame->UpdateCommandUi();
    QAction* item = frame->FindAction(kRunItem);
    ASSERT_NE(item, nullptr);
    std::string path =
        Write("long.tsps", "dim $k as int\nmsgbox \"started\"\nfor $k = 1 to 2 step 0\nprg_inc_minor\nnext\n");
    const auto answer = AnswerFileDialog(path);
    item->trigger();
    CProgressDlg* dlg = RunDialog();
    ASSERT_NE(dlg, nullptr);
    QStringList texts;
    bool aborted = false;
    Pump([&] { return TSPScript::ScriptV2RunnerIdle() && texts.size() == 4; }, [&] {
        // Abort once the endless loop has moved the bar.
        if (texts.size() == 1 && !aborted && dlg->findChild<QProgressBar*>()->value() > 0) {
            aborted = true;
            dlg->findChild<QPushButton*>("abort")->click();
        }
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        texts << box->text();
        box->accept();
    });
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0], "Script: started");
    EXPECT_EQ(texts[1].toStdString(), "Script Error: User aborted!\nScript File: " + path +
                                          "\nScript Line: 4\nProgram File: TSPScript\nProgram Line: 192");
    EXPECT_EQ(texts[2], "Debug - Vars:\n$k=1\n");
    EXPECT_EQ(texts[3], "Script aborted by user!");
    // The run clears the abort flag when it ends.
    EXPECT_FALSE(g_bAbortRequested.load());
}

}  // namespace

namespace {

// A script opens a problem from its folder, builds its graph and tree, calls a second script
// that writes values and the listing into an XML file through a passed file variable, and saves
// the problem under another name; meanwhile the current folder moves elsewhere.
TEST_F(ScriptAppTest, ScriptWritesFilesBesideItself) {
    {
        // Three cities at (0,0), (3,0) and (3,4); the scope destroys this document once its file
        // is saved.
        CTSPDoc problem;
        problem.AddCity(0, 0);
        problem.AddCity(3, 0);
        problem.AddCity(3, 4);
        ASSERT_TRUE(problem.OnSaveDocument(dir.File("prob.tsp")));
    }
    // The called script's extern variables $f, $doc and $count are bound by the caller's param
    // lines.
    Write("write.tsps",
          "extern $f\nextern $doc\nextern $count\nxml_open $f \"result\"\nxml_write $f \"cities\" $count\n"
          "doc_graph_as_xml_1 $doc $f\nxml_close $f \"result\"\n");
    // prob.tsp, result.xml, write.tsps and copy.tsp are all relative names, so all of them must
    // resolve against the script's folder.
    std::string path = Write("main.tsps",
                             "dim $d as doc\ndim $out as file\ndim $n as int\nmsgbox \"ready\"\n"
                             "doc_open_tsp $d \"prob.tsp\"\ndoc_build_graph $d\ndoc_graph_build_mst $d\n"
                             "doc_get_numcities $d $n\nfile_open $out \"result.xml\"\nxml_specifier $out\n"
                             "call \"write.tsps\"\nparam $f is $out\nparam $doc is $d\nparam $count is $n\nendcall\n"
                             "file_close $out\ndoc_save_tsp $d \"copy.tsp\"\n");
    std::filesystem::create_directories(dir.Path() / "elsewhere");
    CMainFrame* frame = theApp.MainFrame();
    for (DocWindow* w : theApp.DocWindows()) w->close();
    Settle();
    Settle();
    frame->UpdateCommandUi();
    QAction* item = frame->FindAction(kRunItem);
    ASSERT_NE(item, nullptr);
    const auto answer = AnswerFileDialog(path);
    item->trigger();
    QStringList texts;
    Pump([&] { return TSPScript::ScriptV2RunnerIdle() && texts.size() == 2; }, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        // As any file dialog of the interface might do while the script runs.
        if (texts.isEmpty()) std::filesystem::current_path(dir.Path() / "elsewhere");
        texts << box->text();
        box->accept();
    });
    // Leaves the test folder before it is removed, so later tests do not run inside it.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[1].startsWith("Script complete without any errors!")) << texts[1].toStdString();

    std::string xml;
    ASSERT_TRUE(ReadWholeFile(dir.File("result.xml"), &xml));
    // The edges are the spanning tree: 0-1 of length 3 and 1-2 of length 4; the 0-2 edge of length
    // 5 is left out.
    EXPECT_EQ(xml,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<result>\r\n<cities>3</cities>\r\n"
              "<Graph>\r\n<Vertices>\r\n"
              "<Vertex>\r\n<I>0</I>\r\n<X>0</X>\r\n<Y>0</Y>\r\n</Vertex>\r\n"
              "<Vertex>\r\n<I>1</I>\r\n<X>3</X>\r\n<Y>0</Y>\r\n</Vertex>\r\n"
              "<Vertex>\r\n<I>2</I>\r\n<X>3</X>\r\n<Y>4</Y>\r\n</Vertex>\r\n"
              "</Vertices>\r\n<Edges>\r\n"
              "<Edge>\r\n<I>0</I>\r\n<V1>0</V1>\r\n<V2>1</V2>\r\n<Len>3.000000</Len>\r\n</Edge>\r\n"
              "<Edge>\r\n<I>1</I>\r\n<V1>1</V1>\r\n<V2>2</V2>\r\n<Len>4.000000</Len>\r\n</Edge>\r\n"
              "</Edges>\r\n</Graph>\r\n</result>\r\n");
    std::vector<std::uint8_t> original, copy;
    ASSERT_TRUE(ReadWholeFile(dir.File("prob.tsp"), &original));
    ASSERT_TRUE(ReadWholeFile(dir.File("copy.tsp"), &copy));
    EXPECT_EQ(copy, original);
    // Nothing was written in the folder that was current during the run.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "elsewhere"));
    // The application's Open reads what the script saved.
    DocWindow* w = theApp.OpenDocumentFile(QString::fromStdString(dir.File("copy.tsp")));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Document().m_cities.size(), 3u);
    EXPECT_EQ(w->Document().m_cities[2].y, 4);
}

}  // namespace

namespace {

// Runs the script from the menu, answering every box; returns the boxes' texts once the run
// is over. onBox (when given) sees each text before it is answered.
QStringList RunFromMenu(const std::string& path, const std::function<void(const QString&)>& onBox = {}) {
    CMainFrame* frame = theApp.MainFrame();
    for (DocWindow* w : theApp.DocWindows()) w->close();
    Settle();
    Settle();
    frame->UpdateCommandUi();
    QAction* item = frame->FindAction(kRunItem);
    // A missing item gives an empty list, which fails the callers' size checks.
    if (!item) return {};
    const auto answer = AnswerFileDialog(path);
    item->trigger();
    QStringList texts;
    bool ended = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        texts << box->text();
        if (onBox) onBox(box->text());
        // Only the completion or aborted box ends the wait; error and dump boxes come before it.
        if (box->text().startsWith("Script complete") || box->text().startsWith("Script aborted")) ended = true;
        box->accept();
    });
    timer.start(5);
    QElapsedTimer clock;
    clock.start();
    // The two-minute deadline allows for the longer solves and builds these scripts run.
    while (!(ended && TSPScript::ScriptV2RunnerIdle()) && clock.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    timer.stop();
    Settle();
    return texts;
}

// The lines of an XML file without those of the times.
std::string WithoutTimes(const std::string& xml) {
    // Keeps each line, with "\n" appended, that does not start with "<time>"; rfind at position 0
    // tests only the start of the line.
    std::istringstream in(xml);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind("<time>", 0) != 0) out += line + "\n";
    return out;
}

// A problem file beside the script, read at scale 1, solved exactly and with each tree kind built
// and solved on it, and the quad pyramid of a second, square document of seeded random cities;
// the lengths are those of the same solves made here, each a tour through every city once, the
// exact one of the listed optimal length.
TEST_F(ScriptAppTest, ScriptSolvesAProblemWithEachPyramidAndWritesTheLengths) {
    std::filesystem::copy_file(std::string(OVIX_TEST_DATA_DIR) + "/tsplib/eil51.tsp", dir.File("eil51.tsp"));
    // The kind's tag name and the build line it adds to the script.
    const char* const kinds[][2] = {{"quad", "pyramid_build_quad $p $d"},
                                    {"uquad", "pyramid_build_uquad $p $d 0.1"},
                                    {"bisection", "pyramid_build_bisection $p $d 21"},
                                    {"binary", "pyramid_build_binary $p $d"}};
    std::string script =
        "dim $d as doc\ndim $q as doc\ndim $p as pyramid\ndim $t as tour\ndim $x as double\ndim $out as file\n"
        "doc_setsize $d 64 64\ndoc_import_tsplib $d \"eil51.tsp\"\nfile_open $out \"result.xml\"\n"
        "xml_specifier $out\nxml_open $out \"results\"\ndoc_kestrin_optimal $d\n"
        "doc_qp_get_unscaled_tourlen $d $x\nxml_write $out \"exact\" $x\ndoc_get_kestrin_time $d $x\n"
        "xml_write $out \"time\" $x\n";
    for (const auto& k : kinds)
        script += std::string(k[1]) + "\npyramid_solve_tree $p 2 2 -1 \"mass\" 1\npyramid_get_final_tour $p $t\n" +
                  "tour_get_length $t $x\nxml_write $out \"" + k[0] + "\" $x\npyramid_get_totaltime $p $x\n" +
                  "xml_write $out \"time\" $x\n";
    // The second document repeats the seeded random cities and quad pyramid that the test builds
    // below with the same numbers.
    script +=
        "doc_setsize $q 256 256\nseed 11\ndoc_add_random_cities $q 40 5 1000\ndoc_qp_build $q 4 0.25\n"
        "doc_qp_solve $q 1 2 2 -1 1\ndoc_qp_get_unscaled_tourlen $q $x\nxml_write $out \"qp\" $x\n"
        "doc_qp_get_solvetime $q $x\nxml_write $out \"time\" $x\nxml_close $out \"results\"\nfile_close $out\n";
    const std::string path = Write("run.tsps", script);
    // The exact solver's working files land in the current folder.
    std::filesystem::create_directories(dir.Path() / "work");
    std::filesystem::current_path(dir.Path() / "work");

    QStringList texts = RunFromMenu(path);
    ASSERT_EQ(texts.size(), 1) << texts.join("|").toStdString();
    EXPECT_TRUE(texts[0].startsWith("Script complete without any errors!")) << texts[0].toStdString();
    std::string first;
    ASSERT_TRUE(ReadWholeFile(dir.File("result.xml"), &first));

    // The same problem at scale 1, and the same pyramids.
    CTSPDoc doc;
    doc.m_nMapWidth = doc.m_nMapHeight = 64;
    // true is expected to keep the file's coordinates unscaled, checked by the scale of 1.0 below.
    ASSERT_TRUE(doc.ReadTSPLIB(dir.File("eil51.tsp"), true));
    EXPECT_EQ(doc.m_dImportScale, 1.0);
    ASSERT_TRUE(doc.SolveExact());
    const Tour exact = doc.m_tours.back();
    EXPECT_TRUE(VisitsEveryCityOnce(exact, 51));
    // Each edge is rounded to the nearest whole number, as the file's distances are, and the sum
    // is compared with eil51's listed optimum of 426.
    long rounded = 0;  // the file's rounding of each edge
    for (std::size_t i = 0; i + 1 < exact.points.size(); ++i)
        rounded += std::lround(std::hypot(exact.points[i].x - exact.points[i + 1].x,
                                          exact.points[i].y - exact.points[i + 1].y));
    EXPECT_EQ(rounded, 426);  // eil51's listed optimum
    std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<results>\n<exact>" +
                           StrPrintf("%lf", exact.length) + "</exact>\n";
    for (const auto& k : kinds) {
        std::unique_ptr<pyramids::TreePyramid> pyr;
        const std::string kind = k[0];
        if (kind == "quad") pyr = std::make_unique<pyramids::QuadPyramid>();
        if (kind == "uquad") {
            auto u = std::make_unique<pyramids::UQuadPyramid>();
            u->SetCutParameters(0, 0, 0.1);
            pyr = std::move(u);
        }
        if (kind == "bisection") pyr = std::make_unique<pyramids::BisectionPyramid>();
        if (kind == "binary") {
            auto b = std::make_unique<pyramids::BinaryPyramid>();
            b->SetCutParameters(0, 0, 0.0);
            pyr = std::move(b);
        }
        ASSERT_EQ(pyr->Build(doc.m_cities, doc.m_obstacles, Size{64, 64}), Pyramid::kBuildDone) << kind;
        // The same settings the script passes: 2, 2, -1, "mass" and 1.
        pyr->SetSolveSettings(2, 2, -1, pyramids::kInsertMass, true);
        ASSERT_EQ(pyr->FindTour(), Pyramid::kFindDone) << kind;
        const Tour t = pyr->GetFinalTour();
        EXPECT_TRUE(VisitsEveryCityOnce(t, 51)) << kind;
        expected += "<" + kind + ">" + StrPrintf("%lf", t.length) + "</" + kind + ">\n";
    }
    CTSPDoc square;
    square.m_nMapWidth = square.m_nMapHeight = 256;
    // Seeds the generators the way the script's "seed 11" does, so both documents get the same 40
    // cities.
    SeedRandomGenerators(11);
    ASSERT_TRUE(square.MakeRandomCities(40, 5.0, 0, 1000));
    // Levels 4 and cut 0.25 mirror doc_qp_build's arguments.
    square.m_quadPyramid.BuildPyramid(256, 256, square.m_cities, {}, 4, 0.25, 0, 0, nullptr);
    std::vector<Tour> tours;
    square.m_quadPyramid.FindTour(tours, square.m_cities, 0, 2, 2, -1, true, nullptr);
    ASSERT_FALSE(tours.empty());
    EXPECT_TRUE(VisitsEveryCityOnce(tours.back(), 40));
    expected += "<qp>" + StrPrintf("%lf", tours.back().length) + "</qp>\n</results>\n";
    std::string text = first;
    // The file is written with "\r\n" line ends, while the expected text uses "\n".
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    EXPECT_EQ(WithoutTimes(text), expected);
    // The file has six more lines than expected: the six time lines (one exact, four kinds, one
    // quad pyramid) that WithoutTimes drops.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(expected.begin(), expected.end(), '\n') + 6);

    // A second run writes the same file but for the times.
    texts = RunFromMenu(path);
    ASSERT_EQ(texts.size(), 1);
    std::string second;
    ASSERT_TRUE(ReadWholeFile(dir.File("result.xml"), &second));
    EXPECT_EQ(WithoutTimes(second), WithoutTimes(first));
}

// Abort pressed while a long build runs: the build gives up, its line succeeds, and the run ends
// at the next line.
TEST_F(ScriptAppTest, AbortDuringALongBuildEndsTheRunAtTheNextLine) {
    // 30000 random cities on a 4096 square make the bisection build long enough to abort. The box
    // after the build shows only if the abort is missed.
    const std::string path = Write(
        "long.tsps",
        "dim $d as doc\ndim $p as pyramid\ndoc_setsize $d 4096 4096\nseed 2\ndoc_add_random_cities $d 30000 0 10\n"
        "msgbox \"built next\"\npyramid_build_bisection $p $d 21\nmsgbox \"not reached\"\n");
    CProgressDlg* dlg = nullptr;
    QElapsedTimer sinceBox;
    QStringList texts = RunFromMenu(path, [&](const QString& text) {
        if (text != "Script: built next") return;
        dlg = RunDialog();
        sinceBox.start();
        // Soon after the build begins.
        QTimer::singleShot(100, [&] {
            if (dlg) dlg->findChild<QPushButton*>("abort")->click();
        });
    });
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(texts[0], "Script: built next");
    EXPECT_EQ(texts[1].toStdString(), "Script Error: User aborted!\nScript File: " + path +
                                          "\nScript Line: 8\nProgram File: TSPScript\nProgram Line: 192");
    EXPECT_EQ(texts.back(), "Script aborted by user!");
}

}  // namespace

// The batch commands from the real application's menu, answered through its real dialogs.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/dialogs/generic_dlg.h"
#include "app/dialogs/progress_dlg.h"
#include "app/doc_window.h"
#include "app/main_frame.h"
#include "app/tsp_app.h"
#include "document/tsp_doc.h"
#include "model/tour.h"
#include "platform/archive/archive.h"
#include "platform/ui/job_state.h"
#include "platform/ui/worker_job.h"
#include "scripting/batch/batch_frame.h"
#include "platform/text/format.h"
#include "platform/text/text_file.h"
#include "tests/support/temp_dir.h"

namespace {

void Settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool OwnProgressVisible() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "OwnProgressDlg" && w->isVisible()) return true;
    return false;
}

bool JobProgressVisible() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "CProgressDlg" && w->isVisible()) return true;
    return false;
}

// Notes every showing of a step's own progress dialog, however briefly it shows.
class ProgressWatch : public QObject {
public:
    ProgressWatch() { QApplication::instance()->installEventFilter(this); }
    ~ProgressWatch() override { QApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == "OwnProgressDlg") shown = true;
        if (event->type() == QEvent::Show && watched->objectName() == "CProgressDlg")
            if (auto* label = static_cast<QWidget*>(watched)->findChild<QLabel*>()) jobTexts << label->text();
        return false;
    }
    bool shown = false;
    QStringList jobTexts;  // the texts of the jobs' progress dialogs, as each showed
};

// Answers whatever modal window shows, every few milliseconds, while the command runs inside
// trigger(); records the boxes' texts and whether a step's progress dialog was seen.
class Responder {
public:
    std::function<void(CGenericDlg*, int)> onGeneric;  // the dialog and its showing's number
    std::function<void(QFileDialog*)> onFile;
    std::function<QMessageBox::StandardButton(const QString&)> onBox;
    QStringList boxes;
    QList<QMessageBox::Icon> icons;
    bool jobDialogUnderBox = false;  // a job's progress dialog still showing behind a box
    ProgressWatch progress;

    void Start() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start(5);
    }
    void Stop() { m_timer.stop(); }

private:
    void Tick() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* f = qobject_cast<QFileDialog*>(w); f && f->isVisible()) modal = f;
            if (!modal) return;
        }
        if (auto* g = qobject_cast<CGenericDlg*>(modal)) {
            onGeneric(g, m_generic++);
        } else if (auto* f = qobject_cast<QFileDialog*>(modal)) {
            onFile(f);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes << box->text();
            icons << box->icon();
            jobDialogUnderBox = jobDialogUnderBox || JobProgressVisible();
            QAbstractButton* button = box->button(onBox(box->text()));
            if (button) button->click();
        }
    }
    QTimer m_timer;
    int m_generic = 0;
};

void Fill(CGenericDlg* dlg, const QStringList& values) {
    const QList<QLineEdit*> edits = dlg->findChildren<QLineEdit*>();
    for (int i = 0; i < values.size() && i < edits.size(); ++i) edits[i]->setText(values[i]);
    dlg->accept();
}

class BatchAppTest : public ::testing::Test {
protected:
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
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteFileAtomically(path, std::vector<std::uint8_t>(text.begin(), text.end())));
        return path;
    }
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
    r.onGeneric = [](CGenericDlg* g, int n) {
        Fill(g, n == 0 ? QStringList{"e2e", "11", "2", "200", "200"} : QStringList{"5", "10"});
    };
    r.onFile = [&](QFileDialog* f) {
        f->selectFile(QString::fromStdString(list));
        static_cast<QDialog*>(f)->accept();
    };
    r.onBox = [](const QString& text) {
        return text == "Calculate optimal paths?" ? QMessageBox::No : text.endsWith('?') ? QMessageBox::Yes
                                                                                          : QMessageBox::Ok;
    };
    r.Start();
    make->trigger();
    r.Stop();
    Settle();
    EXPECT_EQ(r.boxes, (QStringList{"Make test list with these problems?", "Calculate optimal paths?",
                                    "Completed creating TSPs and making test list"}));
    EXPECT_TRUE(r.progress.shown);
    EXPECT_FALSE(OwnProgressVisible());
    for (const char* name : {"e2e-1.tsp", "e2e-2.tsp", "e2e.txt", "e2e.testlist"})
        EXPECT_TRUE(std::filesystem::exists(dir.File(name))) << name;

    QAction* solve = Item("Ovix/Algorithm/DFS Solve Many TSP");
    ASSERT_NE(solve, nullptr);
    ASSERT_TRUE(solve->isEnabled());
    EXPECT_EQ(solve->statusTip(), "");
    Responder s;
    s.onFile = r.onFile;
    s.onBox = [](const QString& text) {
        return text.startsWith("Read from") || text.startsWith("Proceed") ? QMessageBox::Yes : QMessageBox::Ok;
    };
    s.Start();
    solve->trigger();
    s.Stop();
    Settle();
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
        EXPECT_NE(summary.find(StrPrintf("e2e-%d.tsp\t%f\r\n", i, tour.length)), std::string::npos) << summary;
        EXPECT_TRUE(std::filesystem::exists(problem + ".optimal.tor.txt"));
    }
    EXPECT_TRUE(Item("Ovix/Algorithm/DFS Solve Many TSP")->isEnabled());
    EXPECT_TRUE(Item("Creation/Make Many Tests...")->isEnabled());
    EXPECT_EQ(Item("Ovix/Algorithm/Combination Solve Many TSP")->statusTip(),
              "Use Combinatorial Solver to solve many TSP");
}

// Two scripts chosen together in the real file dialog run on the worker under the job's progress
// dialog; their logs and tables land beside them, and the outcome box names both.
TEST_F(BatchAppTest, RunScriptOverTwoChosenScripts) {
    {
        CTSPDoc doc;
        doc.m_nMapWidth = doc.m_nMapHeight = 32;
        for (auto [x, y] : {std::pair{1, 1}, {10, 10}, {30, 5}, {20, 25}}) doc.m_cities.emplace_back(x, y);
        CArchive ar;
        doc.Serialize(ar);
        ASSERT_TRUE(WriteFileAtomically(dir.File("p.tsp"), ar.Bytes()));
    }
    const std::string a = Write("a.script", "print\nrow A\n");
    const std::string b =
        Write("b.script", "load tsp\np.tsp\nbuild quad pyramid\nsave quad pyramid\nq.tqp\nprint\nrow B\n");
    QAction* run = Item("Ovix/Algorithm/Run Script");
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(run->isEnabled());

    Responder r;
    bool enabledUnderOutcome = true;
    r.onFile = [&](QFileDialog* f) {
        EXPECT_EQ(f->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(f->defaultSuffix(), "script");
        f->setDirectory(QString::fromStdString(dir.Path().string()));
        QLineEdit* name = f->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText("\"a.script\" \"b.script\"");
        static_cast<QDialog*>(f)->accept();
    };
    r.onBox = [&](const QString& text) {
        if (text.startsWith("Completed")) enabledUnderOutcome = Item("Ovix/Algorithm/Run Script")->isEnabled();
        return QMessageBox::Ok;
    };
    r.Start();
    run->trigger();
    EXPECT_TRUE(PumpUntilJobEnds());
    r.Stop();
    Settle();

    EXPECT_EQ(r.boxes, (QStringList{"Keep in mind that this (ScriptV1) is depreicated.",
                                    "Completed executing a.script|b.script|"}));
    ASSERT_EQ(r.icons.size(), 2);
    EXPECT_EQ(r.icons[1], QMessageBox::Information);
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

    EXPECT_EQ(g_pProgressCtrl.load(), nullptr);
    EXPECT_FALSE(g_bAbortRequested.load());
    EXPECT_TRUE(Item("Ovix/Algorithm/Run Script")->isEnabled());
    EXPECT_TRUE(Item("Creation/Make Many Tests...")->isEnabled());
}

}  // namespace

// The batch commands from the real application's menu, answered through its real dialogs.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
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
#include "model/tour.h"
#include "platform/archive/archive.h"
#include "platform/ui/job_state.h"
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

// Notes every showing of a step's own progress dialog, however briefly it shows.
class ProgressWatch : public QObject {
public:
    ProgressWatch() { QApplication::instance()->installEventFilter(this); }
    ~ProgressWatch() override { QApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == "OwnProgressDlg") shown = true;
        return false;
    }
    bool shown = false;
};

// Answers whatever modal window shows, every few milliseconds, while the command runs inside
// trigger(); records the boxes' texts and whether a step's progress dialog was seen.
class Responder {
public:
    std::function<void(CGenericDlg*, int)> onGeneric;  // the dialog and its showing's number
    std::function<void(QFileDialog*)> onFile;
    std::function<QMessageBox::StandardButton(const QString&)> onBox;
    QStringList boxes;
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

}  // namespace

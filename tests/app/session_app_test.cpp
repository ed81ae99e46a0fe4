// A participant session in the running application: the session command, clicks on the real
// view, the toolbar's Done and Quit, closing refused while it runs, and the document closing
// itself once the last participant's Done has returned.

#include <QAction>
#include <QApplication>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/doc_window.h"
#include "app/main_frame.h"
#include "app/tsp_app.h"
#include "app/tsp_view.h"
#include "document/tsp_doc.h"
#include "platform/text/format.h"
#include "platform/text/text_file.h"
#include "platform/ui/job_state.h"
#include "platform/ui/scripted_ui.h"
#include "tests/support/temp_dir.h"
#include "tests/app/app_start.h"
#include "tests/app/settle.h"

namespace {

namespace fs = std::filesystem;

// Fixture that starts the whole application inside a temporary directory holding a two-problem
// test list. It then closes every document window so that the session command can be reached.
class SessionAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The current directory is switched to the temporary one, and the expectations look up the
        // session's tour and log files there. TearDown switches back.
        m_oldDir = fs::current_path();
        fs::current_path(dir.Path());
        ASSERT_TRUE(WriteTwoProblemTestList(dir));
        ASSERT_TRUE(StartApp());
        Settle();
        frame = theApp.MainFrame();
        ui = std::make_unique<ScriptedUi>();
        // The session commands are the application's: its menu shows when no document is open.
        for (DocWindow* w : theApp.DocWindows()) w->close();
        Settle();
        ASSERT_TRUE(theApp.DocWindows().isEmpty());
    }
    void TearDown() override {
        // The scripted UI is released before the application ends.
        ui.reset();
        EndApp();
        fs::current_path(m_oldDir);
    }
    // Takes every second toolbar action. In these tests Tool(2) is Done and Tool(0) is Quit.
    QAction* Tool(int i) const { return frame->ToolBar()->actions()[2 * i]; }
    bool Enabled(QAction* a) {
        // Enabled states are refreshed first, since they are only set when the command UI is
        // updated.
        frame->UpdateCommandUi();
        return a->isEnabled();
    }
    void Click(CTSPView* v, const Point& p) {
        // Converts a city point to viewport pixels: add a 15 px margin, round up, then subtract
        // the scroll offsets. Example: x = 100.2 with the bar at 40 gives ceil(115.2) − 40 = 76.
        const QPoint at(static_cast<int>(std::ceil(p.x + 15.0)) - v->horizontalScrollBar()->value(),
                        static_cast<int>(std::ceil(p.y + 15.0)) - v->verticalScrollBar()->value());
        QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // Clicks every city in order and back to the first.
    void DrawByClicks(CTSPView* v, const CTSPDoc& doc) {
        // Needs at least one city, because the closing click reads the first one.
        for (const City& c : doc.m_cities) Click(v, c.GetPoint());
        Click(v, doc.m_cities[0].GetPoint());
    }

    TempDir dir;
    CMainFrame* frame = nullptr;
    std::unique_ptr<ScriptedUi> ui;

private:
    fs::path m_oldDir;
};

TEST_F(SessionAppTest, AParticipantDrawsByClicksAndTheLastDoneClosesTheDocument) {
    QAction* command = frame->FindAction("&Collection/&Collect TSP Session");
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(Enabled(command));
    ui->QueueFiles({dir.File("s.testlist")});
    ui->QueueDialogAnswer(IDOK, {{"Your initials:", "XY"}});
    ui->QueueInstructions(true);
    const int before = static_cast<int>(theApp.DocWindows().size());
    command->trigger();
    Settle();
    ASSERT_EQ(static_cast<int>(theApp.DocWindows().size()), before + 1);
    DocWindow* window = theApp.ActiveDocWindow();
    CTSPDoc& doc = window->Document();
    CTSPView* view = window->View();
    ASSERT_TRUE(doc.m_bDrawingTour);
    EXPECT_EQ(view->m_mouseDownAction, MouseDownAction::TourPoint);

    // Closing while the session runs is refused.
    window->close();
    Settle();
    EXPECT_EQ(ui->MessageTexts().back(), "If you want to quit, click on the red 'Quit' button on the left.");
    ASSERT_EQ(static_cast<int>(theApp.DocWindows().size()), before + 1);

    const std::string first = doc.m_testFiles[0];
    const std::string second = doc.m_testFiles[1];
    // Done stays disabled until the whole closed tour has been drawn.
    EXPECT_FALSE(Enabled(Tool(2)));
    DrawByClicks(view, doc);
    ASSERT_TRUE(Enabled(Tool(2)));
    Tool(2)->trigger();
    // Both saved files are named after the problem file, the initials in lower case ("XY" gives
    // "xy") and the number 1.
    EXPECT_TRUE(fs::exists(dir.File(first + ".xy.1.tor")));
    EXPECT_TRUE(fs::exists(dir.File(first + ".xy.1.tor.txt")));
    EXPECT_EQ(doc.m_nTestIndex, 1);
    EXPECT_EQ(ui->WaitCursorLevel(), 0) << "Done's wait cursor ended";

    DrawByClicks(view, doc);
    ASSERT_TRUE(Enabled(Tool(2)));
    // Cancelling the prompt for the next participant is what ends the session.
    ui->QueueDialogAnswer(IDCANCEL);  // no next participant
    Tool(2)->trigger();
    EXPECT_TRUE(fs::exists(dir.File(second + ".xy.1.tor")));
    // The document closes only from events handled after Done returns, so it is still open here
    // and gone after Settle.
    EXPECT_EQ(static_cast<int>(theApp.DocWindows().size()), before + 1) << "still there while Done runs";
    Settle();
    EXPECT_EQ(static_cast<int>(theApp.DocWindows().size()), before) << "closed once Done has returned";
    EXPECT_FALSE(g_bSessionActive.load());
    EXPECT_TRUE(g_bIdle.load());
    std::vector<std::string> log;
    ASSERT_TRUE(ReadTextLines(dir.File("tsp.xy.log"), &log));
    // The log holds nine lines, and the fifth names both tour files of the first problem.
    ASSERT_EQ(log.size(), 9u);
    EXPECT_EQ(log[4], StrPrintf("\tTour written to %s.xy.1.tor and %s.xy.1.tor.txt", first.c_str(), first.c_str()));
}

TEST_F(SessionAppTest, QuitWithYesKeepsTheFilesAndReturnsToTheInitials) {
    ui->QueueFiles({dir.File("s.testlist")});
    ui->QueueDialogAnswer(IDOK, {{"Your initials:", "q"}});
    ui->QueueInstructions(true);
    frame->FindAction("&Collection/&Collect TSP Session")->trigger();
    Settle();
    DocWindow* window = theApp.ActiveDocWindow();
    CTSPDoc& doc = window->Document();
    DrawByClicks(window->View(), doc);
    frame->UpdateCommandUi();
    Tool(2)->trigger();
    const std::string first = doc.m_testFiles[0];
    ASSERT_TRUE(Enabled(Tool(0)));
    // Yes to Quit's question keeps the files already written and asks for new initials. The
    // session stays active and shows the start instructions again.
    ui->QueueAnswer(IDYES);
    ui->QueueDialogAnswer(IDOK, {{"Your initials:", "r"}});
    ui->QueueInstructions(true);
    Tool(0)->trigger();
    Settle();
    EXPECT_EQ(doc.m_strInitials, "r");
    EXPECT_TRUE(fs::exists(dir.File(first + ".q.1.tor")));
    EXPECT_EQ(ui->MessageTexts().back(), "Click OK when you are ready to start.");
    EXPECT_TRUE(g_bSessionActive.load());
}

}  // namespace

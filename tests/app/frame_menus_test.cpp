// The frame driven as a user drives it: items chosen with the mouse from the menu bar's popups,
// real modal dialogs answered while they run, and windows closed while the command-update timer
// ticks. A menu freed while its item's command runs fails the test; a command table read after
// its document has gone is a heap fault.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/generic_dlg.h"
#include "app/doc_window.h"
#include "app/main_frame.h"
#include "app/tsp_app.h"
#include "app/tsp_view.h"
#include "document/tsp_doc.h"
#include "platform/ui/job_state.h"
#include "tests/app/app_start.h"
#include "tests/app/file_dialog_answer.h"
#include "tests/app/settle.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the event loop, deferred deletions included, until done() holds or ms have passed.
bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

// Answers the real modal dialogs of a participant session as they come up: the test list in the
// file dialog, the initials (once; the next participant's are cancelled), the instructions and
// every message box. Texts of the boxes are kept in order.
class SessionDialogs {
public:
    explicit SessionDialogs(std::string testList) : m_testList(std::move(testList)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start(5);
    }
    int initialsAsked = 0;
    QStringList messages;

private:
    void Answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            TypeFileNameAndAccept(files, QString::fromStdString(m_testList));
        } else if (auto* initials = qobject_cast<CGenericDlg*>(modal)) {
            if (++initialsAsked == 1) {
                initials->findChild<QLineEdit*>("value1")->setText("xy");
                initials->accept();
            } else {
                initials->reject();
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            messages << box->text();
            box->accept();
        } else if (modal->objectName() == "CInstructionsDlg") {
            static_cast<QDialog*>(modal)->accept();
        }
    }
    std::string m_testList;
    QTimer m_timer;
};

class FrameMenusTest : public AppInFolderTest {
protected:

    // Opens the popup from the menu bar and clicks the item in it, as with the mouse. Returns
    // once the item's command has returned.
    ::testing::AssertionResult ChooseFromMenu(const QString& popup, const QString& item) {
        Settle();
        frame->UpdateCommandUi();
        QMenuBar* bar = frame->menuBar();
        QMenu* menu = nullptr;
        for (QAction* a : bar->actions())
            if (a->text() == popup) menu = a->menu();
        if (!menu) return ::testing::AssertionFailure() << "no popup " << popup.toStdString();
        QAction* target = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == item) target = a;
        if (!target) return ::testing::AssertionFailure() << "no item " << item.toStdString();
        if (!target->isEnabled()) return ::testing::AssertionFailure() << item.toStdString() << " is disabled";
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
        if (!WaitFor([menu] { return menu->isVisible(); }))
            return ::testing::AssertionFailure() << popup.toStdString() << " did not open";
        const QPoint at = menu->actionGeometry(target).center();
        QPointer<QMenu> alive(menu);
        QTest::mousePress(menu, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(menu, Qt::LeftButton, Qt::NoModifier, at);
        // The popup's own code runs on after the command returns: freed meanwhile, it writes into
        // freed memory (inside Qt, where the address checker does not look).
        if (!alive) return ::testing::AssertionFailure() << popup.toStdString() << " was freed while its item ran";
        return ::testing::AssertionSuccess();
    }
    void Click(CTSPView* v, const Point& p) {
        const QPoint at(static_cast<int>(std::ceil(p.x + 15.0)) - v->horizontalScrollBar()->value(),
                        static_cast<int>(std::ceil(p.y + 15.0)) - v->verticalScrollBar()->value());
        QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // The toolbar's Done, clicked once the update pass has enabled it.
    ::testing::AssertionResult ClickDone() {
        QAction* done = frame->ToolBar()->actions()[4];
        if (!WaitFor([done] { return done->isEnabled(); }, 3000)) return ::testing::AssertionFailure() << "Done stays disabled";
        QTest::mouseClick(frame->ToolBar()->widgetForAction(done), Qt::LeftButton);
        return ::testing::AssertionSuccess();
    }
};

// Started from the Collection menu with the start-up document closed from the File menu: the
// session's new window asks for a menu rebuild while the test-list dialog runs from the item.
TEST_F(FrameMenusTest, ASessionFromTheCollectionMenuRunsToItsEnd) {
    struct Case {
        const char* item;
        const char* extension;
        bool tour;
    };
    const Case cases[] = {{"&Collect TSP Session", ".tor", true}, {"Collect MST Session", ".ust", false}};
    ASSERT_TRUE(WriteTwoProblemTestList(dir));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // A participant with a tour of every problem would be asked about a retest.
        for (const auto& e : fs::directory_iterator(dir.Path()))
            if (e.path().extension() == ".tor") fs::remove(e.path());
        if (!theApp.DocWindows().isEmpty()) {
            ASSERT_TRUE(ChooseFromMenu("&File", "&Close"));
            ASSERT_TRUE(WaitFor([] { return theApp.DocWindows().isEmpty(); }));
        }

        SessionDialogs dialogs(dir.File("s.testlist"));
        ASSERT_TRUE(ChooseFromMenu("&Collection", c.item));
        ASSERT_EQ(theApp.DocWindows().size(), 1);
        DocWindow* window = theApp.DocWindows().front();
        CTSPDoc& doc = window->Document();
        ASSERT_TRUE(g_bSessionActive.load());
        ASSERT_EQ(doc.m_testFiles.size(), 2u);
        const std::vector<std::string> tests = doc.m_testFiles;
        EXPECT_EQ(dialogs.messages.value(0), "Click OK when you are ready to start.");

        for (std::size_t k = 0; k < tests.size(); ++k) {
            ASSERT_EQ(doc.m_nTestIndex, static_cast<int>(k));
            const std::vector<City> shown = doc.m_cities;
            ASSERT_EQ(shown.size(), 3u);
            if (c.tour) {
                for (const City& city : shown) Click(window->View(), city.GetPoint());
                Click(window->View(), shown[0].GetPoint());
            } else {
                for (std::size_t j = 0; j + 1 < shown.size(); ++j) {
                    Click(window->View(), shown[j].GetPoint());
                    Click(window->View(), shown[j + 1].GetPoint());
                }
            }
            ASSERT_TRUE(ClickDone());
        }
        // The last Done asked for the next participant, who did not come: the document closes.
        EXPECT_EQ(dialogs.initialsAsked, 2);
        ASSERT_TRUE(WaitFor([] { return theApp.DocWindows().isEmpty(); }));
        EXPECT_FALSE(g_bSessionActive.load());
        EXPECT_TRUE(g_bIdle.load());
        for (const std::string& name : tests)
            EXPECT_TRUE(fs::exists(dir.File(name + ".xy.1" + c.extension))) << name;
        // The application's menu is back, its items live.
        Settle();
        frame->UpdateCommandUi();
        ASSERT_NE(frame->FindAction("&Collection/&Collect TSP Session"), nullptr);
        EXPECT_TRUE(frame->FindAction("&Collection/&Collect TSP Session")->isEnabled());
    }
}

// Five documents, one minimised, closed one by one from the File menu. The update pass runs the
// moment each window has gone, before the menus are rebuilt, as the 100 ms timer may.
TEST_F(FrameMenusTest, ClosingDocumentsWhileTheUpdateTimerRuns) {
    while (theApp.DocWindows().size() < 5) ASSERT_TRUE(ChooseFromMenu("&File", "&New"));
    ASSERT_EQ(theApp.DocWindows().size(), 5);
    for (DocWindow* w : theApp.DocWindows()) {
        w->Document().m_cities = {City(20, 20), City(150, 20), City(80, 120)};
        w->Document().UpdateAllViews();
        QObject::connect(w, &QObject::destroyed, frame, [this] { frame->UpdateCommandUi(); });
    }
    theApp.DocWindows()[2]->showMinimized();
    Settle();
    int updates = 0;
    QTimer counter;
    QObject::connect(&counter, &QTimer::timeout, [&] { ++updates; });
    counter.start(100);

    for (int left = 5; left > 0; --left) {
        QList<DocWindow*> open = theApp.DocWindows();
        ASSERT_EQ(open.size(), left);
        // The minimised one stays to the last.
        DocWindow* next = open.back();
        for (DocWindow* w : open)
            if (!w->isMinimized()) next = w;
        frame->MdiArea()->setActiveSubWindow(next);
        ASSERT_TRUE(ChooseFromMenu("&File", "&Close"));
        ASSERT_TRUE(WaitFor([left] { return theApp.DocWindows().size() == left - 1; }));
        // The timer ticks over the new menus too.
        const int before = updates;
        ASSERT_TRUE(WaitFor([&] { return updates >= before + 2; }));
        frame->UpdateCommandUi();
    }
    Settle();
    ASSERT_NE(frame->FindAction("&Collection/&Collect TSP Session"), nullptr);
}

// File > Export > Image through the real save dialog: a name typed without an extension takes
// the chosen filter's, and the extension the file ends up with picks the format.
TEST_F(FrameMenusTest, AnImageNamedWithoutAnExtensionTakesTheChosenFiltersExtension) {
    struct Case {
        const char* filter;
        const char* typed;
        const char* file;
        std::string magic;  // the format's first bytes
    };
    const Case cases[] = {
        {"PNG (*.png)", "map", "map.png", "\x89PNG\r\n\x1a\n"},
        {"JPEG (*.jpg *.jpeg)", "photo", "photo.jpg", "\xff\xd8\xff"},
        {"GIF Files (*.gif)", "first", "first.gif", "GIF8"},
        {"PNG (*.png)", "typed.bmp", "typed.bmp", "BM"},
    };
    DocWindow* window = theApp.ActiveDocWindow();
    ASSERT_NE(window, nullptr);
    window->Document().m_cities = {City(20, 20), City(150, 20), City(80, 120)};
    window->Document().UpdateAllViews();
    window->View()->viewport()->repaint();
    Settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + ", " + c.typed);
        bool answered = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible() || answered) return;
            answered = true;
            dlg->selectNameFilter(c.filter);
            EXPECT_EQ(dlg->selectedNameFilter(), c.filter);
            TypeFileNameAndAccept(dlg, c.typed);
        });
        timer.start(5);
        Run("&File/&Export/&Image\tE");
        timer.stop();
        ASSERT_TRUE(answered);
        std::string written;
        for (const auto& e : fs::directory_iterator(dir.Path())) written += " " + e.path().filename().string();
        EXPECT_TRUE(fs::exists(dir.File(c.file))) << "written:" << written;
        std::ifstream in(dir.File(c.file), std::ios::binary);
        std::string head(c.magic.size(), '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        EXPECT_EQ(head, c.magic);
        fs::remove(dir.File(c.file));
    }
}

}  // namespace

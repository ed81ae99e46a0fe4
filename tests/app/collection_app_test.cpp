// Single collections in the running application: the toolbar's Done, Quit, Undo and Start Over,
// Undo's two keys, the menus of the mode commands, and idle restored when a window goes in a
// mode or a collection.

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cmath>

#include "app/doc_window.h"
#include "app/main_frame.h"
#include "app/tsp_app.h"
#include "app/tsp_view.h"
#include "document/tsp_doc.h"
#include "platform/ui/job_state.h"
#include "platform/ui/scripted_ui.h"
#include "tests/app/app_start.h"
#include "tests/app/settle.h"

namespace {

// Each test starts the application with three cities at (20,20), (150,20) and (80,120), keeps the
// first window's document and view, and settles pending events before driving the UI.
class CollectionAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartApp());
        frame = theApp.MainFrame();
        // The scripted ui records status and message texts for the tests to read and answers
        // prompts from queued replies.
        ui = std::make_unique<ScriptedUi>();
        window = theApp.ActiveDocWindow();
        ASSERT_NE(window, nullptr);
        doc = &window->Document();
        view = window->View();
        doc->m_cities = {City(20, 20), City(150, 20), City(80, 120)};
        doc->UpdateAllViews();
        Settle();
    }
    void TearDown() override {
        ui.reset();
        EndApp();
    }
    // The toolbar's buttons: Quit, -, Done, -, Undo, Start Over.
    QAction* Tool(int i) const { return frame->ToolBar()->actions()[2 * i]; }  // separators between
    QAction* Menu(const char* path) const { return frame->FindAction(path); }
    // Turns a map point into viewport pixels: the zoom percentage times 0.01, times the point
    // offset by the city size, rounded up, minus the scroll offsets. With zoom 200, city size 4
    // and no scrolling, (20,20) becomes (48,48).
    void Click(CTSPView* v, const Point& p) {
        const double z = g_dZoom.load() * 0.01;
        const int s = g_nCitySize.load();
        const QPoint at(static_cast<int>(std::ceil(z * (p.x + s))) - v->horizontalScrollBar()->value(),
                        static_cast<int>(std::ceil(z * (p.y + s))) - v->verticalScrollBar()->value());
        QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // Enabled states change only when UpdateCommandUi runs, so it is called before every read.
    bool Enabled(QAction* a) {
        frame->UpdateCommandUi();
        return a->isEnabled();
    }

    CMainFrame* frame = nullptr;
    std::unique_ptr<ScriptedUi> ui;
    DocWindow* window = nullptr;
    CTSPDoc* doc = nullptr;
    CTSPView* view = nullptr;
};

TEST_F(CollectionAppTest, SingleTourThroughTheToolbarAndUndoKeys) {
    QAction* collect = Menu("Co&llection/Collect Single &Tour");
    ASSERT_NE(collect, nullptr);
    ASSERT_TRUE(Enabled(collect));
    collect->trigger();
    // Starting a collection leaves the idle state until Done or Quit.
    EXPECT_FALSE(g_bIdle.load());
    EXPECT_FALSE(Enabled(Tool(2))) << "Done needs a complete tour";
    EXPECT_FALSE(Enabled(Tool(4))) << "nothing to undo yet";
    EXPECT_TRUE(Enabled(Tool(0)));
    // One click on each city; each click adds one point to the last tour.
    Click(view, {20, 20});
    Click(view, {150, 20});
    Click(view, {80, 120});
    EXPECT_TRUE(Enabled(Tool(4)));
    ASSERT_EQ(doc->m_tours.back().GetPointCount(), 3);

    // Key shortcuts reach the frame only when it is the active window, hence the wait before the
    // key clicks.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    QTest::keyClick(frame, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc->m_tours.back().GetPointCount(), 2) << "Ctrl+Z";
    QTest::keyClick(frame, Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(doc->m_tours.back().GetPointCount(), 1) << "Alt+Backspace";
    // Start Over empties the tour and reports it in the status bar.
    Tool(5)->trigger();
    EXPECT_EQ(doc->m_tours.back().GetPointCount(), 0);
    EXPECT_EQ(ui->StatusText(), "Starting over");

    // Clicking the first city again after the other three closes the tour, which is what enables
    // Done.
    for (const Point& p : {Point{20, 20}, Point{150, 20}, Point{80, 120}, Point{20, 20}}) Click(view, p);
    ASSERT_TRUE(Enabled(Tool(2)));
    Tool(2)->trigger();
    EXPECT_TRUE(g_bIdle.load());
    // A finished tour is named after the document title with ".unnamed.1.tor" appended.
    EXPECT_EQ(doc->m_tours.back().name, doc->GetTitle() + ".unnamed.1.tor");
    EXPECT_EQ(ui->StatusText(), "Collection done");
    EXPECT_EQ(view->m_mouseDownAction, MouseDownAction::Select);

    // Quit drops the tour being drawn.
    ASSERT_TRUE(Enabled(collect));
    // A new collection with one point; Quit below discards it and keeps the single finished tour.
    collect->trigger();
    Click(view, {150, 20});
    ASSERT_TRUE(Enabled(Tool(0)));
    Tool(0)->trigger();
    EXPECT_EQ(doc->m_tours.size(), 1u);
    EXPECT_TRUE(g_bIdle.load());
    EXPECT_EQ(ui->StatusText(), "Collect one session aborted");
}

TEST_F(CollectionAppTest, ATreeSwitchesTheFirstViewOnlyAndIsDoneWhenComplete) {
    QAction* collect = Menu("&Graph/C&ollect Spanning Tree");
    ASSERT_NE(collect, nullptr);
    // A second view of the same document stays selecting.
    CTSPView second(*doc);
    second.resize(300, 300);
    second.show();
    ASSERT_TRUE(Enabled(collect));
    collect->trigger();
    // The collection switches only the first view to drawing tree edges.
    EXPECT_EQ(view->m_mouseDownAction, MouseDownAction::TreeEdge);
    EXPECT_EQ(second.m_mouseDownAction, MouseDownAction::Select);
    Click(view, {20, 20});
    Click(view, {150, 20});
    // After two clicks the tree is not yet complete, so Done stays disabled while Undo is enabled.
    EXPECT_FALSE(Enabled(Tool(2))) << "not yet complete";
    EXPECT_TRUE(Enabled(Tool(4)));
    // The second pair of clicks joins the third city; only then is the tree complete and Done
    // enabled.
    Click(view, {150, 20});
    Click(view, {80, 120});
    ASSERT_TRUE(doc->m_spanningTree.complete);
    ASSERT_TRUE(Enabled(Tool(2)));
    Tool(2)->trigger();
    EXPECT_FALSE(doc->m_bDrawingTree);
    // Done shows the tree's report as the last message and leaves tree drawing.
    EXPECT_EQ(ui->MessageTexts().back(), doc->m_spanningTree.GetReport());
    EXPECT_TRUE(g_bIdle.load());
}

TEST_F(CollectionAppTest, ModeItemsSitInTheirMenusWithChecks) {
    QAction* addCity = Menu("&Creation/&Add City");
    QAction* drag = Menu("&Creation/&Drag Cities");
    QAction* optimal = Menu("&View/&Display Optimal Tour While Dragging");
    ASSERT_TRUE(addCity && drag && optimal);
    for (const char* path : {"&Creation/Add O&bstacle", "&Creation/&Trace Line Of Cities",
                             "&Creation/Add C&luster Of Cities"})
        EXPECT_NE(Menu(path), nullptr) << path;
    EXPECT_TRUE(Enabled(addCity));
    // Add City is a checkable mode; while it is on, Drag Cities and the collection commands are
    // disabled.
    addCity->trigger();
    EXPECT_TRUE(Enabled(addCity));
    EXPECT_TRUE(addCity->isChecked());
    EXPECT_FALSE(Enabled(drag));
    EXPECT_FALSE(Enabled(Menu("Co&llection/Collect Single &Tour"))) << "a mode is not idle";
    // A second trigger turns the mode off, which unchecks it and enables Drag Cities again.
    addCity->trigger();
    EXPECT_FALSE(Enabled(addCity) && addCity->isChecked());
    EXPECT_TRUE(Enabled(drag));
    EXPECT_TRUE(Enabled(optimal));
}

TEST_F(CollectionAppTest, ClosingAWindowInAModeOrACollectionRestoresIdle) {
    ASSERT_TRUE(Enabled(Menu("&Creation/Add O&bstacle")));
    Menu("&Creation/Add O&bstacle")->trigger();
    EXPECT_FALSE(g_bIdle.load());
    // Closing a window while in obstacle mode must put the application back to idle.
    window->close();
    Settle();
    EXPECT_TRUE(g_bIdle.load());

    DocWindow* next = theApp.OnFileNew();
    ASSERT_NE(next, nullptr);
    Settle();
    next->Document().m_cities = {City(10, 10)};
    // The collection is started directly on the document rather than through the menu.
    next->Document().OnCollectSingleTour();
    EXPECT_FALSE(g_bIdle.load());
    next->Document().SetModifiedFlag(false);
    // Closing with a tour in progress raises a prompt, and the queued IDNO answers it.
    ui->QueueAnswer(IDNO);  // the drawn tour is not saved
    next->close();
    Settle();
    // With both windows closed no document window remains, and idle is restored.
    EXPECT_TRUE(theApp.DocWindows().isEmpty());
    EXPECT_TRUE(g_bIdle.load());
}

TEST_F(CollectionAppTest, ViewCommandsSitInTheirMenusWithTheirKeys) {
    struct Case {
        const char* path;
        const char* key;  // empty: none
    };
    // The text after a tab in each path is the shortcut shown in the menu; an empty key means the
    // action has no shortcut.
    const Case cases[] = {
        {"&View/Display &Options...", ""},
        {"&View/Display Pyramid &Layer...", ""},
        {"&View/Display &Higher Layer\tU", "U"},
        {"&View/Display &Lower Layer\tD", "D"},
        {"&View/Display &Tours", ""},
        {"&View/Display &Graphs", ""},
        {"&View/Double &Buffering", ""},
        {"&View/Display &Next Tour\tN", "N"},
        {"&View/Display &Previous Tour\tP", "P"},
        {"&View/Display One Tour Onl&y...", ""},
        {"&View/City &Information", ""},
        {"&View/&Fade Tours During Collection", ""},
        {"&View/&Display Optimal Tour While Dragging", ""},
        {"Co&llection/Tour &Info", ""},
        {"&Creation/Remove &Selected City\tDel", "Del"},
        {"&Algorithm/&Furthest Neighbor", ""},
        {"&Window/C&enter", ""},
        {"&File/&Export/&Image\tE", "E"},
        {"&File/&Export/&All Images", ""},
        {"&File/&Export/&TSPLIB", ""},
        {"&File/&Import/&Coordinates List Text File", ""},
        {"Ovix/&View/Labels", ""},
        {"Ovix/&View/View Tour of Current Layer Only", ""},
        {"Ovix/&View/Obstacle Information", ""},
        {"Ovix/&View/Chart of All Cities", ""},
        {"Ovix/&View/Chart of All Obstacles", ""},
        {"Ovix/&View/Chart of All Clusters", ""},
        {"Ovix/Creation/Remove S&elected Obstacle", ""},
    };
    for (const Case& c : cases) {
        QAction* a = Menu(c.path);
        ASSERT_NE(a, nullptr) << c.path;
        // An empty string gives an empty QKeySequence, so actions without keys must have none
        // bound.
        EXPECT_EQ(a->shortcut(), QKeySequence(QString(c.key))) << c.path;
    }
    EXPECT_EQ(Menu("Ovix/&View/Fade Tours During Collection"), nullptr) << "moved to the View menu";
    // Enable and check states follow the view.
    EXPECT_TRUE(Enabled(Menu("&View/Display &Tours")));
    EXPECT_TRUE(Menu("&View/Display &Tours")->isChecked());
    // Hiding tours unchecks the item and clears the view's m_bShowTours; City Information and Next
    // Tour are then disabled.
    Menu("&View/Display &Tours")->trigger();
    frame->UpdateCommandUi();
    EXPECT_FALSE(Menu("&View/Display &Tours")->isChecked());
    EXPECT_FALSE(view->m_bShowTours);
    EXPECT_FALSE(Enabled(Menu("&View/City &Information")));
    EXPECT_FALSE(Enabled(Menu("&View/Display &Next Tour\tN")));
    EXPECT_TRUE(Enabled(Menu("&Window/C&enter")));
    EXPECT_TRUE(Enabled(Menu("&File/&Export/&All Images")));
    // Leaving idle disables All Images and Display Options but leaves Image enabled.
    g_bIdle = false;
    EXPECT_FALSE(Enabled(Menu("&File/&Export/&All Images")));
    EXPECT_TRUE(Enabled(Menu("&File/&Export/&Image\tE")));
    EXPECT_FALSE(Enabled(Menu("&View/Display &Options...")));
    g_bIdle = true;
    // A plain key runs its command.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    // Two empty tours give N and P something to step through: N shows tour 0, and P from 0 wraps
    // to tour 1.
    doc->m_tours.push_back(Tour());
    doc->m_tours.push_back(Tour());
    frame->UpdateCommandUi();
    QTest::keyClick(frame, Qt::Key_N);
    EXPECT_EQ(view->m_nShownTour, 0);
    QTest::keyClick(frame, Qt::Key_P);
    EXPECT_EQ(view->m_nShownTour, 1);
}

}  // namespace

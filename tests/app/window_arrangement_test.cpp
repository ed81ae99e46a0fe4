// The document windows in the workspace as the keyboard and the Window and File menus handle
// them: Cascade and Tile keep each map in a large window and leave no part of the workspace
// unused but the row of the minimised windows, and keep the windows in a smaller workspace;
// every view's scroll bars follow the zoom both ways; Ctrl+F4 closes the window that has the
// focus, never while a menu is open, and the window used before it takes over; a file saved
// under a new name joins the recent-file list.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/doc_window.h"
#include "app/main_frame.h"
#include "app/tsp_app.h"
#include "app/tsp_view.h"
#include "document/tsp_doc.h"
#include "platform/ui/job_state.h"
#include "platform/ui/scripted_ui.h"
#include "tests/app/app_start.h"
#include "tests/app/settle.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class WindowArrangementTest : public AppInFolderTest {
protected:
    void SetUp() override {
        AppInFolderTest::SetUp();
        area = frame->MdiArea();
    }
    void TearDown() override {
        g_bBusy = false;
        g_dZoom = 100.0;
        ui.reset();
        AppInFolderTest::TearDown();
    }

    // Exactly n document windows, each on a new document of its own, in their normal state.
    void UseWindows(int n) {
        for (DocWindow* w : theApp.DocWindows()) w->showNormal();
        while (theApp.DocWindows().size() < n) ASSERT_NE(theApp.OnFileNew(), nullptr);
        while (theApp.DocWindows().size() > n) {
            DocWindow* last = theApp.DocWindows().back();
            last->Document().SetModifiedFlag(false);
            last->close();
            Settle();
        }
        Settle();
        ASSERT_EQ(static_cast<int>(theApp.DocWindows().size()), n);
    }
    // The frame in its normal state at this size, once the workspace has followed.
    bool ResizeFrame(const QSize& size) {
        frame->showNormal();
        frame->resize(size);
        QElapsedTimer clock;
        clock.start();
        while (frame->size() != size && clock.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 10);
        Settle();
        return frame->size() == size;
    }
    // Paints every view, as the screen would after an arrangement, and lets what the paints
    // queue run.
    static void PaintAll() {
        for (DocWindow* w : theApp.DocWindows()) w->View()->viewport()->repaint();
        Settle();
    }
    // The windows Cascade and Tile place: not minimised, back to front.
    QList<QMdiSubWindow*> Placed() const {
        QList<QMdiSubWindow*> out;
        for (QMdiSubWindow* w : area->subWindowList(QMdiArea::StackingOrder))
            if (!w->isMinimized()) out << w;
        return out;
    }
    static std::string Title(const QWidget* w) { return w ? w->windowTitle().toStdString() : "none"; }
    static std::string Str(const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    }

    QMdiArea* area = nullptr;
    std::unique_ptr<ScriptedUi> ui;
};

struct ArrangeCase {
    const char* name;
    int windows;
    std::vector<int> minimised;  // indices of windows minimised first
    int maximised;               // index of a window maximised first, or -1
};

const ArrangeCase kArrangeCases[] = {
    {"one window", 1, {}, -1},
    {"two windows", 2, {}, -1},
    {"three windows", 3, {}, -1},
    {"five windows", 5, {}, -1},
    {"three windows, one minimised", 3, {1}, -1},
    {"five windows, one minimised", 5, {1}, -1},
    {"five windows, two minimised", 5, {3, 1}, -1},
    {"three windows, one maximised", 3, {}, 2},
};

void Prepare(const ArrangeCase& c) {
    const QList<DocWindow*> windows = theApp.DocWindows();
    for (int k : c.minimised) windows[k]->showMinimized();
    if (c.maximised >= 0) windows[c.maximised]->showMaximized();
    Settle();
}

// The minimised windows after an arrangement: each wholly in the workspace, side by side from
// its left edge in one row along its bottom, and no other window over any of them. Returns the
// part of the workspace above that row, where the other windows go.
QRect ExpectMinimisedInTheBottomRow(QMdiArea* area) {
    const QRect viewport = area->viewport()->rect();
    QList<QRect> row;
    QList<QRect> others;
    for (QMdiSubWindow* w : area->subWindowList()) (w->isMinimized() ? row : others) << w->geometry();
    std::sort(row.begin(), row.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    QRect above = viewport;
    int x = viewport.left();
    for (const QRect& g : row) {
        SCOPED_TRACE("minimised at " + std::to_string(g.x()) + "," + std::to_string(g.y()));
        EXPECT_TRUE(viewport.contains(g));
        EXPECT_EQ(g.bottom(), viewport.bottom());
        EXPECT_EQ(g.left(), x);
        x = g.right() + 1;
        for (const QRect& o : others) EXPECT_FALSE(o.intersects(g));
        above.setBottom(std::min(above.bottom(), g.top() - 1));
    }
    return above;
}

TEST_F(WindowArrangementTest, CascadeStepsEachWindowFromTheLastAtTheWorkspaceSizeLessTheSteps) {
    for (const ArrangeCase& c : kArrangeCases) {
        SCOPED_TRACE(c.name);
        UseWindows(c.windows);
        Prepare(c);
        QMdiSubWindow* active = area->activeSubWindow();
        Run("&Window/&Cascade");
        PaintAll();  // a paint shrinks a frame to its map: not one that was just arranged

        const QRect room = ExpectMinimisedInTheBottomRow(area);
        const QList<QMdiSubWindow*> placed = Placed();
        ASSERT_EQ(placed.size(), c.windows - static_cast<int>(c.minimised.size()));
        for (int k : c.minimised) EXPECT_TRUE(theApp.DocWindows()[k]->isMinimized());
        const int n = static_cast<int>(placed.size());
        const int step = n > 1 ? placed[1]->x() - placed[0]->x() : 0;
        if (n > 1) {
            // Each caption shows below the one before.
            EXPECT_GE(step, placed[0]->widget()->y());
            EXPECT_EQ(placed[1]->y() - placed[0]->y(), step);
        }
        for (int k = 0; k < n; ++k) {
            const QRect g = placed[k]->geometry();
            SCOPED_TRACE("window " + std::to_string(k) + " at " + Str(g) + " in " + Str(room));
            EXPECT_FALSE(placed[k]->isMaximized());
            EXPECT_EQ(g.topLeft(), room.topLeft() + QPoint(k * step, k * step));
            EXPECT_GE(g.width(), room.width() - (n - 1) * step);
            EXPECT_GE(g.height(), room.height() - (n - 1) * step);
            EXPECT_TRUE(room.contains(g));
        }
        // The window that was active is still, at the front.
        if (active && !active->isMinimized()) {
            EXPECT_EQ(area->activeSubWindow(), active);
            EXPECT_EQ(placed.back(), active);
        }
    }
}

// The frame resized by the user after an arrangement. A cascade stays as it is while it fits
// and is cascaded again into a smaller workspace; a tile is made again at every size. Either
// way the minimised windows keep their row.
TEST_F(WindowArrangementTest, ArrangedWindowsStayInTheWorkspaceWhenTheFrameIsResized) {
    struct Case {
        const char* name;
        std::vector<const char*> commands;  // from the Window menu, in turn
        std::vector<int> minimised;         // of five windows
        QSize change;                       // of the frame
        bool stays;                         // every window keeps its place
    };
    const Case cases[] = {
        {"cascade, frame smaller", {"&Window/&Cascade"}, {}, {-300, -200}, false},
        {"cascade, frame narrower", {"&Window/&Cascade"}, {}, {-300, 0}, false},
        {"cascade after a tile, frame smaller", {"&Window/&Tile", "&Window/&Cascade"}, {}, {-300, -200}, false},
        {"cascade after a tile, frame larger", {"&Window/&Tile", "&Window/&Cascade"}, {}, {100, 100}, true},
        {"cascade, one minimised, frame smaller", {"&Window/&Cascade"}, {1}, {-300, -200}, false},
        {"tile, frame smaller", {"&Window/&Tile"}, {}, {-300, -200}, false},
        {"tile, two minimised, frame smaller", {"&Window/&Tile"}, {1, 3}, {-300, -200}, false},
    };
    const QSize normal(1000, 800);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseWindows(5);
        ASSERT_TRUE(ResizeFrame(normal));
        for (int k : c.minimised) theApp.DocWindows()[k]->showMinimized();
        Settle();
        for (const char* command : c.commands) Run(command);
        PaintAll();
        QList<QRect> arranged;
        for (QMdiSubWindow* w : Placed()) arranged << w->geometry();
        const QSize before = area->viewport()->size();

        ASSERT_TRUE(ResizeFrame(normal + c.change));
        PaintAll();
        ASSERT_EQ(area->viewport()->size(), before + c.change);
        const QRect room = ExpectMinimisedInTheBottomRow(area);
        const QList<QMdiSubWindow*> placed = Placed();
        ASSERT_EQ(placed.size(), 5 - static_cast<int>(c.minimised.size()));
        QList<QRect> after;
        for (QMdiSubWindow* w : placed) {
            const QRect g = w->geometry();
            after << g;
            // The title bar with the window's buttons, above its map.
            const QRect title(g.topLeft(), QSize(g.width(), w->widget()->y()));
            EXPECT_TRUE(room.contains(title)) << "title bar " << Str(title) << " in " << Str(room);
        }
        if (c.stays) {
            EXPECT_EQ(after, arranged);
        }
        if (std::string(c.commands.back()) == "&Window/&Cascade") {
            // Still a cascade: each caption a step below and right of the one behind it.
            for (int k = 1; k < placed.size(); ++k) {
                const QPoint d = placed[k]->pos() - placed[k - 1]->pos();
                EXPECT_GT(d.x(), 0);
                EXPECT_EQ(d.x(), d.y());
            }
        } else {
            long long covered = 0;
            for (const QRect& g : after) covered += static_cast<long long>(g.width()) * g.height();
            EXPECT_EQ(covered, static_cast<long long>(room.width()) * room.height());
        }
    }
}

TEST_F(WindowArrangementTest, TileCoversTheWorkspaceWithoutGapsOrOverlaps) {
    for (const ArrangeCase& c : kArrangeCases) {
        SCOPED_TRACE(c.name);
        UseWindows(c.windows);
        Prepare(c);
        Run("&Window/&Tile");
        PaintAll();

        const QRect room = ExpectMinimisedInTheBottomRow(area);
        const QList<QMdiSubWindow*> placed = Placed();
        ASSERT_EQ(placed.size(), c.windows - static_cast<int>(c.minimised.size()));
        long long covered = 0;
        for (int k = 0; k < placed.size(); ++k) {
            const QRect g = placed[k]->geometry();
            SCOPED_TRACE("window at " + Str(g) + " in " + Str(room));
            EXPECT_FALSE(placed[k]->isMaximized());
            EXPECT_TRUE(room.contains(g));
            for (int j = 0; j < k; ++j)
                EXPECT_FALSE(g.intersects(placed[j]->geometry())) << Str(placed[j]->geometry());
            covered += static_cast<long long>(g.width()) * g.height();
        }
        // Inside it and apart from one another: together as large as it, they cover it.
        EXPECT_EQ(covered, static_cast<long long>(room.width()) * room.height());
    }
}

TEST_F(WindowArrangementTest, AnArrangedWindowShrinksToItsMapAgainWhenTheZoomChanges) {
    UseWindows(2);
    Run("&Window/&Tile");
    PaintAll();
    ui = std::make_unique<ScriptedUi>();
    ui->QueueDialogAnswer(IDOK, {{"Zoom", "50"}});
    Run("&View/Display &Options...");
    PaintAll();
    for (DocWindow* w : theApp.DocWindows()) {
        const Size extent = w->Document().GetViewExtent();
        EXPECT_EQ(w->View()->viewport()->size(), QSize(extent.cx, extent.cy));
    }
}

// The scroll state of a view: ranges, positions and which bars show.
struct Scroll {
    int hMax, vMax, hValue, vValue;
    bool hShown, vShown;
    friend bool operator==(const Scroll&, const Scroll&) = default;
};
Scroll ScrollOf(CTSPView* v) {
    return {v->horizontalScrollBar()->maximum(), v->verticalScrollBar()->maximum(), v->horizontalScrollBar()->value(),
            v->verticalScrollBar()->value(),     v->horizontalScrollBar()->isVisible(),
            v->verticalScrollBar()->isVisible()};
}
void PrintTo(const Scroll& s, std::ostream* os) {
    *os << "h " << s.hValue << "/" << s.hMax << (s.hShown ? " shown" : "") << ", v " << s.vValue << "/" << s.vMax
        << (s.vShown ? " shown" : "");
}
// Each range is what the extent overhangs the shown part by, a bar shows exactly where there is
// a range, and the positions lie within the ranges.
void ExpectRangesFitTheExtent(DocWindow* w) {
    SCOPED_TRACE(w->windowTitle().toStdString());
    CTSPView* v = w->View();
    const Size extent = w->Document().GetViewExtent();
    const Scroll s = ScrollOf(v);
    EXPECT_EQ(s.hMax, std::max(0, extent.cx - v->viewport()->width()));
    EXPECT_EQ(s.vMax, std::max(0, extent.cy - v->viewport()->height()));
    EXPECT_EQ(s.hShown, s.hMax > 0);
    EXPECT_EQ(s.vShown, s.vMax > 0);
    EXPECT_TRUE(s.hValue >= 0 && s.hValue <= s.hMax && s.vValue >= 0 && s.vValue <= s.vMax);
}
// Scrolled to the far corner, as a user looking at the last cities would be.
void ScrollToTheEnd(const QList<DocWindow*>& windows) {
    for (DocWindow* w : windows) {
        w->View()->horizontalScrollBar()->setValue(w->View()->horizontalScrollBar()->maximum());
        w->View()->verticalScrollBar()->setValue(w->View()->verticalScrollBar()->maximum());
    }
}

TEST_F(WindowArrangementTest, EveryViewsScrollRangeFollowsTheZoomUpAndBackDown) {
    ui = std::make_unique<ScriptedUi>();
    UseWindows(1);
    Run("&Window/&New Window");
    ASSERT_NE(theApp.OnFileNew(), nullptr);
    // A map wider than its window and lower: one bar only.
    DocWindow* wide = theApp.OnFileNew();
    ASSERT_NE(wide, nullptr);
    wide->Document().m_nMapWidth = 1200;
    wide->Document().m_nMapHeight = 300;
    wide->Document().UpdateAllViews();
    PaintAll();
    const QList<DocWindow*> windows = theApp.DocWindows();
    ASSERT_EQ(windows.size(), 4);
    const QList<DocWindow*> fitting = windows.mid(0, 3);
    for (DocWindow* w : windows) ExpectRangesFitTheExtent(w);
    for (DocWindow* w : fitting) EXPECT_EQ(ScrollOf(w->View()), (Scroll{0, 0, 0, 0, false, false}));
    EXPECT_GT(ScrollOf(wide->View()).hMax, 0);
    EXPECT_EQ(ScrollOf(wide->View()).vMax, 0);

    struct Back {
        const char* name;
        std::function<void()> answer;
    };
    const Back backs[] = {
        {"zoom typed", [&] { ui->QueueDialogAnswer(IDOK, {{"Zoom", "100"}}); }},
        {"defaults restored",
         [&] {
             ui->QueueDialogAnswer(IDCANCEL);
             ui->QueueAnswer(IDYES);
         }},
    };
    for (const Back& b : backs) {
        SCOPED_TRACE(b.name);
        ui->QueueDialogAnswer(IDOK, {{"Zoom", "150"}});
        Run("&View/Display &Options...");
        PaintAll();
        for (DocWindow* w : windows) {
            ExpectRangesFitTheExtent(w);
            EXPECT_GT(ScrollOf(w->View()).vMax, 0) << "the map outgrew its window";
        }
        ScrollToTheEnd(windows);
        PaintAll();

        b.answer();
        Run("&View/Display &Options...");
        ASSERT_EQ(g_dZoom.load(), 100.0);
        PaintAll();
        for (DocWindow* w : windows) ExpectRangesFitTheExtent(w);
        EXPECT_EQ(ScrollOf(wide->View()).vMax, 0);
        DocWindow* fresh = theApp.OnFileNew();
        ASSERT_NE(fresh, nullptr);
        PaintAll();
        const Scroll expected = ScrollOf(fresh->View());
        EXPECT_EQ(expected, (Scroll{0, 0, 0, 0, false, false})) << "the map fits a new window";
        for (DocWindow* w : fitting) EXPECT_EQ(ScrollOf(w->View()), expected) << w->windowTitle().toStdString();
        fresh->close();
        Settle();
    }
}

TEST_F(WindowArrangementTest, CtrlF4OnTheMapViewClosesThatWindowOnly) {
    ui = std::make_unique<ScriptedUi>();
    struct Case {
        const char* name;
        bool lastOfItsDocument;  // else a second window shows the document, and nothing is asked
        bool maximised;
        bool busy;   // a computation runs: the close is refused
        int answer;  // to the save prompt of the document's last window
        bool closes;
    };
    const Case cases[] = {
        {"one of two windows", false, false, false, 0, true},
        {"one of two windows, maximised", false, true, false, 0, true},
        {"last window, not saved", true, false, false, IDNO, true},
        {"last window, cancelled", true, false, false, IDCANCEL, false},
        {"last window, busy", true, false, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseWindows(2);  // two documents, the other one stays throughout
        DocWindow* other = theApp.DocWindows()[0];
        DocWindow* target = theApp.DocWindows()[1];
        area->setActiveSubWindow(target);
        if (!c.lastOfItsDocument) Run("&Window/&New Window");
        DocWindow* closing = theApp.ActiveDocWindow();
        if (c.maximised) closing->showMaximized();
        CTSPDoc& doc = closing->Document();
        doc.SetModifiedFlag(true);
        const std::string title = doc.GetTitle();
        const int before = static_cast<int>(theApp.DocWindows().size());
        ui->Clear();
        if (c.answer) ui->QueueAnswer(c.answer);
        g_bBusy = c.busy;

        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        closing->View()->setFocus();
        Settle();
        ASSERT_EQ(QApplication::focusWidget(), closing->View());
        QTest::keyClick(closing->View(), Qt::Key_F4, Qt::ControlModifier);
        Settle();
        g_bBusy = false;

        const QList<DocWindow*> after = theApp.DocWindows();
        EXPECT_EQ(static_cast<int>(after.size()), before - (c.closes ? 1 : 0));
        EXPECT_EQ(after.contains(closing), !c.closes);
        EXPECT_TRUE(after.contains(other));
        if (!c.lastOfItsDocument) {
            EXPECT_TRUE(after.contains(target));
        }
        std::vector<std::string> expected;
        if (c.busy)
            expected = {"Please wait until the running computation has finished or has been aborted."};
        else if (c.lastOfItsDocument)
            expected = {"Save changes to " + title + "?"};
        EXPECT_EQ(ui->MessageTexts(), expected);
        for (DocWindow* w : theApp.DocWindows()) w->Document().SetModifiedFlag(false);
    }
}

// Each close takes the active window, however the user closes it; the window used before it
// comes to the front, active and with the focus, not the next one created.
TEST_F(WindowArrangementTest, ClosingTheActiveWindowActivatesTheOneUsedBeforeIt) {
    ui = std::make_unique<ScriptedUi>();
    struct Case {
        const char* name;
        const char* how;               // "Ctrl+F4", or the menu item
        std::vector<int> used;         // of five cascaded windows, activated in turn after the cascade
        std::vector<int> activeAfter;  // after each close
    };
    const Case cases[] = {
        {"the front window of the cascade", "Ctrl+F4", {}, {3}},
        {"a window used out of turn", "Ctrl+F4", {1, 4}, {1}},
        {"twice, from the File menu", "&File/&Close", {0, 2, 1}, {2, 0}},
        {"three times, passing over the one already closed", "Ctrl+F4", {2, 0, 4, 3}, {4, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseWindows(5);
        const QList<DocWindow*> windows = theApp.DocWindows();
        Run("&Window/&Cascade");
        for (int k : c.used) {
            area->setActiveSubWindow(windows[k]);
            Settle();
        }
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        for (int expected : c.activeAfter) {
            SCOPED_TRACE("then " + windows[expected]->windowTitle().toStdString());
            DocWindow* closing = theApp.ActiveDocWindow();
            ASSERT_NE(closing, nullptr);
            if (std::string(c.how) == "Ctrl+F4") {
                closing->View()->setFocus();
                Settle();
                QTest::keyClick(closing->View(), Qt::Key_F4, Qt::ControlModifier);
                Settle();
            } else {
                Run(c.how);
            }
            ASSERT_FALSE(theApp.DocWindows().contains(closing));
            const std::string title = Title(windows[expected]);
            EXPECT_EQ(Title(area->activeSubWindow()), title);
            EXPECT_EQ(Title(area->subWindowList(QMdiArea::StackingOrder).back()), title) << "at the front";
            EXPECT_TRUE(windows[expected]->isAncestorOf(QApplication::focusWidget())) << "has the focus";
        }
        EXPECT_TRUE(ui->MessageTexts().empty());
    }
}

// While a menu is open the keys are its own: the window's close keys leave the window open.
TEST_F(WindowArrangementTest, CloseKeysWithAMenuOpenLeaveTheWindowOpen) {
    ui = std::make_unique<ScriptedUi>();
    struct Case {
        const char* name;
        Qt::Key key;
        const char* menu;  // the popup opened from the menu bar first, if any
        bool closes;
    };
    const Case cases[] = {
        {"Ctrl+F4", Qt::Key_F4, nullptr, true},
        {"Ctrl+W", Qt::Key_W, nullptr, true},
        {"Ctrl+F4, File menu open", Qt::Key_F4, "&File", false},
        {"Ctrl+W, File menu open", Qt::Key_W, "&File", false},
        {"Ctrl+F4, Window menu open", Qt::Key_F4, "&Window", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseWindows(2);
        DocWindow* target = theApp.DocWindows()[1];
        area->setActiveSubWindow(target);
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        target->View()->setFocus();
        Settle();
        ASSERT_EQ(QApplication::focusWidget(), target->View());
        ui->Clear();

        QWidget* receiver = target->View();
        if (c.menu) {
            frame->UpdateCommandUi();
            QMenu* menu = frame->FindMenu(c.menu);
            ASSERT_NE(menu, nullptr);
            QMenuBar* bar = frame->menuBar();
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
            QElapsedTimer clock;
            clock.start();
            while (QApplication::activePopupWidget() != menu && clock.elapsed() < 5000)
                QApplication::processEvents(QEventLoop::AllEvents, 10);
            ASSERT_EQ(QApplication::activePopupWidget(), menu);
            receiver = menu;
        }
        QTest::keyClick(receiver, c.key, Qt::ControlModifier);
        Settle();

        EXPECT_EQ(theApp.DocWindows().contains(target), !c.closes);
        EXPECT_EQ(static_cast<int>(theApp.DocWindows().size()), c.closes ? 1 : 2);
        EXPECT_TRUE(ui->MessageTexts().empty());
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        Settle();
    }
}

std::vector<std::string> Std(const QStringList& list) {
    std::vector<std::string> out;
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

// The entries of the File menu's recent-file list, top first, as the menu shows them.
QStringList RecentEntries(CMainFrame* frame) {
    QStringList out;
    QMenu* file = frame->FindMenu("&File");
    if (!file) return out;
    for (QAction* a : file->actions())
        if (a->text().size() > 2 && a->text()[0] == '&' && a->text()[1].isDigit()) out << a->text();
    return out;
}

TEST_F(WindowArrangementTest, AFileSavedUnderANewNameTopsTheRecentFileList) {
    ui = std::make_unique<ScriptedUi>();
    // One file opened before: the saved one goes above it.
    {
        CTSPDoc earlier;
        earlier.m_cities = {City(10, 10)};
        ASSERT_TRUE(earlier.OnSaveDocument(dir.File("earlier.tsp")));
    }
    ASSERT_NE(theApp.OpenDocumentFile(QString::fromStdString(dir.File("earlier.tsp"))), nullptr);
    Settle();
    const QString earlier = QString::fromStdString(dir.File("earlier.tsp"));
    ASSERT_EQ(Std(theApp.RecentFiles()), Std({earlier}));

    struct Case {
        const char* name;
        const char* command;  // on a new document; null: its window closed, the save prompt answered Yes
        const char* file;     // answer to the save dialog; null: cancelled
        bool added;
        const char* named = nullptr;  // the file the document has already, if any
    };
    const Case cases[] = {
        {"Save As", "&File/Save &As...", "saved-as.tsp", true},
        {"first Save of a new document", "&File/&Save\tCtrl+S", "first-save.tsp", true},
        {"Save at the close of a new document", nullptr, "closed.tsp", true},
        {"Save As cancelled", "&File/Save &As...", nullptr, false},
        {"Save As into a missing folder", "&File/Save &As...", "missing/failed.tsp", false},
        {"Save of a document that has its file", "&File/&Save\tCtrl+S", nullptr, false, "named.tsp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui->Clear();
        DocWindow* w = theApp.OnFileNew();
        ASSERT_NE(w, nullptr);
        w->Document().m_cities = {City(20, 30)};
        if (c.named) w->Document().SetPathName(dir.File(c.named));
        w->Document().SetModifiedFlag(true);
        Settle();
        const QStringList before = theApp.RecentFiles();
        const QString path = c.file ? QString::fromStdString(dir.File(c.file)) : QString();
        if (!c.named) {
            ui->QueueFiles(c.file ? std::vector<std::string>{path.toStdString()} : std::vector<std::string>{});
        }
        if (c.command) {
            Run(c.command);
        } else {
            ui->QueueAnswer(IDYES);
            w->close();
            Settle();
        }
        ASSERT_EQ(ui->Unanswered(), 0);
        Settle();
        QStringList expected = before;
        if (c.added) expected.prepend(path);
        EXPECT_EQ(Std(theApp.RecentFiles()), Std(expected));
        if (c.named) {
            EXPECT_TRUE(ui->FileDialogs().empty()) << "saved without asking";
            EXPECT_TRUE(fs::exists(dir.File(c.named)));
        } else {
            EXPECT_EQ(fs::exists(path.toStdString()), c.added);
        }
        // The menu shows the list.
        QStringList shown;
        for (int i = 0; i < expected.size(); ++i)
            shown << QString("&%1 %2").arg(i + 1).arg(QFileInfo(expected[i]).fileName());
        EXPECT_EQ(Std(RecentEntries(frame)), Std(shown));
        if (c.command) {
            w->Document().SetModifiedFlag(false);
            w->close();
            Settle();
        }
    }
}

}  // namespace

// Several windows on one document, driven through the real menus: Window/New Window, the
// numbered captions, the window list, Cascade and Tile, each window's own display state, the
// document closing with its last window, the first window as the one that sessions, collections
// and worker jobs use, and the program-wide display settings redrawing every window.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "app/doc_window.h"
#include "app/main_frame.h"
#include "app/tsp_app.h"
#include "app/tsp_view.h"
#include "document/tsp_doc.h"
#include "platform/text/text_file.h"
#include "platform/ui/job_state.h"
#include "platform/ui/scripted_ui.h"
#include "platform/ui/worker_job.h"
#include "pyramids/tree/quad_pyramid.h"
#include "pyramids/tree/region.h"
#include "tests/app/app_start.h"
#include "tests/app/settle.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The fill of a city disc, read at each city's window position.
const QColor kCityRed(255, 0, 0);

// Each test starts from the app's one document window, whose document gets five cities and a
// redraw. TearDown first joins worker threads and runs events, so any late hand-back lands before
// the zoom and busy flags are reset and the scripted UI is dropped.
class NewWindowTest : public AppInFolderTest {
protected:
    void SetUp() override {
        AppInFolderTest::SetUp();
        ASSERT_EQ(theApp.DocWindows().size(), 1);
        first = theApp.DocWindows()[0];
        doc = &first->Document();
        doc->m_cities = {City(40, 40), City(300, 60), City(120, 260), City(400, 380), City(220, 150)};
        doc->UpdateAllViews();
        Settle();
    }
    void TearDown() override {
        JoinWorkerThreads();
        QCoreApplication::processEvents();
        g_bBusy = false;
        g_dZoom = 100.0;
        ui.reset();
        AppInFolderTest::TearDown();
    }
    // Tests that answer dialogs or prompts call this first, before their menu commands.
    void Script() { ui = std::make_unique<ScriptedUi>(); }
    QAction* Menu(const QString& path) const { return frame->FindAction(path); }
    // Relies on the new window becoming the active one.
    DocWindow* NewWindow() {
        const int before = static_cast<int>(theApp.DocWindows().size());
        Run("&Window/&New Window");
        EXPECT_EQ(static_cast<int>(theApp.DocWindows().size()), before + 1);
        return theApp.ActiveDocWindow();
    }
    void Activate(DocWindow* w) {
        frame->MdiArea()->setActiveSubWindow(w);
        Settle();
    }
    // The "&Window" popup's items as it opens, the window list included.
    QStringList WindowMenu() {
        QMenu* menu = frame->FindMenu("&Window");
        if (!menu) return {};
        // The popup is opened and hidden at once so the items are read as they stand when the menu
        // opens; a separator reads as "-".
        menu->popup(QPoint(0, 0));
        menu->hide();
        QStringList items;
        for (QAction* a : menu->actions()) items << (a->isSeparator() ? QString("-") : a->text());
        return items;
    }
    static QImage Grab(CTSPView* v) { return v->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The colour at the window position of a map point.
    static QColor At(CTSPView* v, const QImage& img, const Point& map) {
        const Point w = CTSPView::MapToWindow(map);
        return img.pixelColor(w.x - v->horizontalScrollBar()->value(), w.y - v->verticalScrollBar()->value());
    }
    void Click(CTSPView* v, const Point& p) {
        const Point w = CTSPView::MapToWindow(p);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(w.x - v->horizontalScrollBar()->value(), w.y - v->verticalScrollBar()->value()));
    }

    DocWindow* first = nullptr;
    CTSPDoc* doc = nullptr;
    std::unique_ptr<ScriptedUi> ui;
};

TEST_F(NewWindowTest, NewWindowOpensTheSameDocumentUnderNumberedCaptionsAndIsListed) {
    // Untitled documents are numbered by the program's run, not by this test.
    const QString t = QString::fromStdString(doc->GetTitle());
    // One window: its list entry and caption carry no number.
    EXPECT_EQ(WindowMenu(), (QStringList{"&New Window", "&Cascade", "&Tile", "C&enter", "-", "&1 " + t}));
    EXPECT_EQ(first->windowTitle(), t + "[*]");
    // The window popup stands after the view's, last before the developer menu.
    QStringList popups;
    for (QAction* a : frame->menuBar()->actions()) popups << a->text();
    ASSERT_GE(popups.size(), 3);
    // The view, window and developer menus are the last three popups, in that order.
    EXPECT_EQ(popups.mid(popups.size() - 3), (QStringList{"&View", "&Window", "Ovix"}));

    DocWindow* second = NewWindow();
    ASSERT_NE(second, first);
    EXPECT_EQ(&second->Document(), doc);
    EXPECT_EQ(theApp.Documents().size(), 1u);
    // With two windows, each caption gets a number after a colon, ahead of the "[*]" modified
    // placeholder.
    EXPECT_EQ(first->windowTitle(), t + ":1[*]");
    EXPECT_EQ(second->windowTitle(), t + ":2[*]");
    // Both show the same cities.
    for (DocWindow* w : {first, second}) {
        const QImage img = Grab(w->View());
        for (const City& c : doc->m_cities) EXPECT_EQ(At(w->View(), img, c.GetPoint()), kCityRed);
    }

    // The list names every window and checks the active one; choosing an entry brings it forward.
    EXPECT_EQ(WindowMenu(),
              (QStringList{"&New Window", "&Cascade", "&Tile", "C&enter", "-", "&1 " + t + ":1", "&2 " + t + ":2"}));
    // The new window is active, so its entry is the checked one.
    EXPECT_FALSE(Menu("&Window/&1 " + t + ":1")->isChecked());
    EXPECT_TRUE(Menu("&Window/&2 " + t + ":2")->isChecked());
    Menu("&Window/&1 " + t + ":1")->trigger();
    Settle();
    EXPECT_EQ(theApp.ActiveDocWindow(), first);

    // A second document's windows are listed and numbered on their own.
    DocWindow* other = theApp.OnFileNew();
    ASSERT_NE(other, nullptr);
    Settle();
    const QString t2 = QString::fromStdString(other->Document().GetTitle());
    EXPECT_EQ(other->windowTitle(), t2 + "[*]");
    // The other document's window is third in the list, while its caption stays unnumbered, since
    // it is that document's only window.
    EXPECT_EQ(WindowMenu().mid(5), (QStringList{"&1 " + t + ":1", "&2 " + t + ":2", "&3 " + t2}));
    // Clearing the modified flag lets the close go through without a save prompt.
    other->Document().SetModifiedFlag(false);
    other->close();
    Settle();

    // Tile lays the windows side by side; Cascade stacks them with offsets.
    Run("&Window/&Tile");
    // Tile leaves the two windows apart; Cascade overlaps them at different corners.
    EXPECT_FALSE(first->geometry().intersects(second->geometry()));
    Run("&Window/&Cascade");
    EXPECT_TRUE(first->geometry().intersects(second->geometry()));
    EXPECT_NE(first->geometry().topLeft(), second->geometry().topLeft());
}

TEST_F(NewWindowTest, EachWindowKeepsItsOwnLayerTourAndToggles) {
    // A quad pyramid whose first layer colours the map, and two tours.
    auto pyramid = std::make_unique<pyramids::QuadPyramid>();
    // The quad pyramid is built over the document's cities and the map size.
    ASSERT_EQ(pyramid->Build(doc->m_cities, {}, {doc->m_nMapWidth, doc->m_nMapHeight}), Pyramid::kBuildDone);
    doc->m_pCurrentPyramid = pyramid.get();
    doc->m_pyramids.push_back(std::move(pyramid));
    for (int k = 0; k < 2; ++k) {
        Tour t;
        t.name = "Tour " + std::to_string(k);
        // Each tour visits cities 0, 1 and 2 and returns to 0.
        for (int i : {0, 1, 2, 0}) {
            t.points.push_back(doc->m_cities[static_cast<std::size_t>(i)].GetPoint());
            t.ids.push_back(i);
        }
        doc->m_tours.push_back(t);
    }
    doc->UpdateAllViews();
    DocWindow* second = NewWindow();
    const QImage before = Grab(first->View());
    // Pixels in the colours of the pyramid's regions.
    auto regionPixels = [](const QImage& img) {
        QSet<QRgb> colours;
        for (const Rgb& c : pyramids::kRegionPalette) colours.insert(qRgb(c.red, c.green, c.blue));
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += colours.contains(img.pixel(x, y));
        return n;
    };
    // Layer 0 shows no region colour.
    ASSERT_EQ(regionPixels(before), 0);

    // These commands act on the active window, which is the second one.
    Run("&View/Display &Higher Layer\tU");
    Run("&View/Display &Next Tour\tN");
    Run("&View/Display &Graphs");
    CTSPView* a = first->View();
    CTSPView* b = second->View();
    EXPECT_EQ(b->m_nLayer, 1);
    EXPECT_EQ(b->m_nShownTour, 0);
    EXPECT_FALSE(b->m_bShowGraphs);
    EXPECT_EQ(a->m_nLayer, 0);
    EXPECT_EQ(a->m_nShownTour, -1);
    EXPECT_TRUE(a->m_bShowGraphs);
    EXPECT_GT(regionPixels(Grab(b)), 0);
    // The first window stays identical pixel for pixel.
    EXPECT_EQ(Grab(a), before) << "the first window looks as it did";

    // The menu's checks follow the active window.
    Activate(first);
    // The checks are refreshed after each activation, so they describe the window now active.
    frame->UpdateCommandUi();
    EXPECT_TRUE(Menu("&View/Display &Graphs")->isChecked());
    EXPECT_FALSE(Menu("&View/Display One Tour Onl&y...")->isChecked());
    Activate(second);
    frame->UpdateCommandUi();
    EXPECT_FALSE(Menu("&View/Display &Graphs")->isChecked());
    // "One Tour Only" is checked in the window whose shown tour was moved from -1 to 0.
    EXPECT_TRUE(Menu("&View/Display One Tour Onl&y...")->isChecked());
}

TEST_F(NewWindowTest, AnEditInOneWindowRepaintsEveryWindowOfTheDocument) {
    DocWindow* second = NewWindow();
    DocWindow* third = NewWindow();
    for (DocWindow* w : {first, second, third}) Grab(w->View());  // every back buffer holds a picture
    const Point added{460, 460};
    // Before the edit no window shows a city at the spot.
    for (DocWindow* w : {first, second, third}) EXPECT_NE(At(w->View(), Grab(w->View()), added), kCityRed);

    // The first command turns city adding on for the click in the third window; the second turns
    // it off.
    Run("&Creation/&Add City");
    Click(third->View(), added);
    Run("&Creation/&Add City");
    ASSERT_EQ(doc->m_cities.size(), 6u);
    // Each window repaints its own buffer with the new city.
    for (DocWindow* w : {first, second, third})
        EXPECT_EQ(At(w->View(), Grab(w->View()), doc->m_cities.back().GetPoint()), kCityRed) << w->windowTitle().toStdString();
}

TEST_F(NewWindowTest, TheDocumentClosesWithItsLastWindowAfterOneSavePrompt) {
    Script();
    struct Case {
        const char* name;
        const char* command;  // from the second window; null: each window's own close
        int answer;           // to the save prompt
        int windowsLeft;
    };
    const Case cases[] = {
        {"windows one by one", nullptr, IDNO, 0},
        {"File Close", "&File/&Close", IDNO, 0},
        {"File Close cancelled", "&File/&Close", IDCANCEL, 2},
        {"Exit cancelled", "&File/E&xit", IDCANCEL, 2},
        {"Exit", "&File/E&xit", IDNO, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui->Clear();
        // An earlier case may have closed everything, so a fresh document is opened when no window
        // is left.
        if (theApp.DocWindows().isEmpty()) {
            ASSERT_NE(theApp.OnFileNew(), nullptr);
            Settle();
        }
        first = theApp.DocWindows()[0];
        doc = &first->Document();
        // A cancelled case leaves two windows, and the second of them is reused.
        DocWindow* second = theApp.DocWindows().size() > 1 ? theApp.DocWindows()[1] : NewWindow();
        // The new city and the modified flag make closing ask to save.
        doc->AddCity(10, 10);
        doc->SetModifiedFlag(true);
        const std::string title = doc->GetTitle();
        // Counts only the save prompt for this document's title.
        auto prompts = [&] {
            int n = 0;
            for (const std::string& m : ui->MessageTexts()) n += m == "Save changes to " + title + "?";
            return n;
        };
        // Queued before the command, so that the prompt finds it.
        ui->QueueAnswer(c.answer);
        if (c.command) {
            Run(c.command);
        } else {
            // The first window goes without a question; the other becomes the first.
            first->close();
            Settle();
            EXPECT_EQ(prompts(), 0);
            ASSERT_EQ(theApp.DocWindows().size(), 1);
            EXPECT_EQ(theApp.Documents().size(), 1u);
            EXPECT_EQ(doc->GetTSPView(), second->View());
            EXPECT_EQ(second->windowTitle().toStdString(), title + "[*]") << "one window: no number";
            second->close();
            Settle();
        }
        // Exactly one prompt, whether the answer closes the windows or cancels.
        EXPECT_EQ(prompts(), 1);
        EXPECT_EQ(static_cast<int>(theApp.DocWindows().size()), c.windowsLeft);
        EXPECT_EQ(theApp.Documents().size(), c.windowsLeft > 0 ? 1u : 0u);
    }
}


TEST_F(NewWindowTest, ASessionDrivesTheFirstWindowOnlyAndTheNextTakesOverWhenItCloses) {
    ASSERT_TRUE(WriteTwoProblemTestList(dir));
    Script();
    // With no window left, the session opens its own document.
    first->close();
    Settle();
    ASSERT_TRUE(theApp.DocWindows().isEmpty());
    ui->QueueFiles({dir.File("s.testlist")});
    ui->QueueDialogAnswer(IDOK, {{"Your initials:", "nw"}});
    ui->QueueInstructions(true);
    Run("&Collection/&Collect TSP Session");
    ASSERT_EQ(theApp.DocWindows().size(), 1);
    DocWindow* a = theApp.DocWindows()[0];
    CTSPDoc& session = a->Document();
    DocWindow* b = NewWindow();
    ASSERT_EQ(&b->Document(), &session);
    // Only the session's first window takes tour points; the new window still selects.
    EXPECT_EQ(a->View()->m_mouseDownAction, MouseDownAction::TourPoint);
    EXPECT_EQ(b->View()->m_mouseDownAction, MouseDownAction::Select);

    // A click in the second window draws nothing; the first draws.
    Click(b->View(), session.m_cities[1].GetPoint());
    // The click in the second window added no point to the tour being drawn.
    EXPECT_EQ(session.m_tours.back().GetPointCount(), 0);
    for (const City& c : session.m_cities) Click(a->View(), c.GetPoint());
    // Clicking the first city again after the others closes the tour, which enables the toolbar's
    // fifth action used here as done.
    Click(a->View(), session.m_cities[0].GetPoint());
    QAction* done = frame->ToolBar()->actions()[4];
    frame->UpdateCommandUi();
    ASSERT_TRUE(done->isEnabled());
    done->trigger();
    Settle();
    // Done moved the session on to its second problem.
    ASSERT_EQ(session.m_nTestIndex, 1);
    EXPECT_EQ(a->View()->m_mouseDownAction, MouseDownAction::TourPoint) << "the next problem";
    EXPECT_EQ(b->View()->m_mouseDownAction, MouseDownAction::Select);

    // The first window closes without a question; the participant goes on in the other.
    a->close();
    Settle();
    ASSERT_EQ(theApp.DocWindows().size(), 1);
    EXPECT_EQ(session.GetTSPView(), b->View());
    // With the first window closed, the remaining one takes over and now takes tour points.
    EXPECT_EQ(b->View()->m_mouseDownAction, MouseDownAction::TourPoint);
    for (const City& c : session.m_cities) Click(b->View(), c.GetPoint());
    Click(b->View(), session.m_cities[0].GetPoint());
    frame->UpdateCommandUi();
    ASSERT_TRUE(done->isEnabled());
    ui->QueueDialogAnswer(IDCANCEL);  // no next participant: the session closes its document
    done->trigger();
    Settle();
    EXPECT_TRUE(theApp.DocWindows().isEmpty());
    EXPECT_TRUE(theApp.Documents().empty());
    EXPECT_FALSE(g_bSessionActive.load());
}

TEST_F(NewWindowTest, ACollectionAndTheStateResetDriveTheFirstWindowOnly) {
    Script();
    DocWindow* second = NewWindow();
    Run("Co&llection/Collect Single &Tour");
    // The collection puts only the first window into tour drawing.
    EXPECT_EQ(first->View()->m_mouseDownAction, MouseDownAction::TourPoint);
    EXPECT_EQ(second->View()->m_mouseDownAction, MouseDownAction::Select);
    // Both views pressing as though drawing: the reset puts back the first one's only.
    second->View()->m_mouseDownAction = MouseDownAction::TourPoint;
    doc->ResetState();
    EXPECT_EQ(first->View()->m_mouseDownAction, MouseDownAction::Select);
    // The reset puts back the first view's action only; the second keeps the one the test gave it.
    EXPECT_EQ(second->View()->m_mouseDownAction, MouseDownAction::TourPoint);
    // Puts the second view and the idle flag back for the tests after this one.
    second->View()->m_mouseDownAction = MouseDownAction::Select;
    g_bIdle = true;
}

// Answers the job's parameter dialog only once the test lets it, so that a window can close
// while the job runs.
class HeldUi : public ScriptedUi {
public:
    // Spins on the calling thread until release is set. It raises asked first, so the test knows
    // the job has reached its dialog.
    bool ShowGenericDialog(GenericDlgData& data) override {
        asked = true;
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ScriptedUi::ShowGenericDialog(data);
    }
    std::atomic<bool> asked{false};
    std::atomic<bool> release{false};
};

TEST_F(NewWindowTest, AJobEndsCleanlyWhenTheWindowItHandsBackToClosesMidRun) {
    struct Case {
        const char* name;
        bool closeFirst;  // the window that the job would hand back to
    };
    // Either the window the job would hand back to closes, or the other one does.
    for (const Case& c : {Case{"first window closed", true}, Case{"second window closed", false}}) {
        SCOPED_TRACE(c.name);
        auto held = std::make_unique<HeldUi>();
        doc->m_tours.clear();
        DocWindow* second = NewWindow();
        held->QueueDialogAnswer(IDOK);
        Run("Ovix/Algorithm/DFS...");
        QElapsedTimer clock;
        clock.start();
        while (!held->asked.load() && clock.elapsed() < 20000) QCoreApplication::processEvents();
        ASSERT_TRUE(held->asked.load());
        DocWindow* closing = c.closeFirst ? first : second;
        DocWindow* staying = c.closeFirst ? second : first;
        // The staying window is made active before the other one closes.
        Activate(staying);
        closing->close();
        Settle();
        ASSERT_EQ(theApp.DocWindows().size(), 1);
        // The document's last window stays while the job runs.
        staying->close();
        Settle();
        ASSERT_EQ(theApp.DocWindows().size(), 1);
        // The refusal is told through a message box.
        EXPECT_EQ(held->MessageTexts().back(), "Please wait until the running computation has finished or has been aborted.");

        // Lets the dialog answer, and waits up to 20 seconds for the job to end.
        held->release = true;
        while (CurrentWorkerJob() != 0 && clock.elapsed() < 20000) QCoreApplication::processEvents();
        JoinWorkerThreads();
        Settle();
        EXPECT_EQ(CurrentWorkerJob(), 0);
        EXPECT_TRUE(g_bIdle.load());
        // The result still reaches the document through the surviving window.
        ASSERT_EQ(doc->m_tours.size(), 1u) << "the result arrived";
        EXPECT_EQ(doc->m_tours[0].name, doc->GetTitle() + ".optimal.tor");
        EXPECT_EQ(doc->GetTSPView(), staying->View());
        EXPECT_FALSE(staying->View()->m_bFullRedraw) << "repainted at the hand-back";
        // The surviving window serves as the first window in the next case and in TearDown.
        first = staying;
    }
}

TEST_F(NewWindowTest, DisplayOptionsRedrawEveryWindowOfEveryDocument) {
    Script();
    DocWindow* second = NewWindow();
    DocWindow* other = theApp.OnFileNew();
    ASSERT_NE(other, nullptr);
    other->Document().m_cities = {City(200, 200)};
    other->Document().UpdateAllViews();
    Settle();
    // Every window gets a picture in its back buffer before the zoom changes.
    for (DocWindow* w : {first, second, other}) Grab(w->View());

    struct Case {
        const char* zoom;
        double expected;
    };
    for (const Case& c : {Case{"50", 50.0}, Case{"150", 150.0}}) {
        SCOPED_TRACE(c.zoom);
        // The options dialog's zoom field is answered with the case's value.
        ui->QueueDialogAnswer(IDOK, {{"Zoom", c.zoom}});
        Run("&View/Display &Options...");
        ASSERT_EQ(g_dZoom.load(), c.expected);
        for (DocWindow* w : {first, second, other}) {
            SCOPED_TRACE(w->windowTitle().toStdString());
            Grab(w->View());
            const Size extent = w->Document().GetViewExtent();
            const Point city = CTSPView::MapToWindow(w->Document().m_cities[0].GetPoint());
            // Each buffer is remade at its document's new extent. The city is read without a
            // scroll offset, because the buffer holds the whole extent.
            EXPECT_EQ(w->View()->BackBuffer().size(), QSize(extent.cx, extent.cy));
            EXPECT_EQ(w->View()->BackBuffer().pixelColor(city.x, city.y), kCityRed);
        }
    }
}

TEST_F(NewWindowTest, TheStartUpDocumentIsCentredLikeLaterOnes) {
    const QSize area = frame->MdiArea()->viewport()->size();
    auto centred = [&](DocWindow* w) {
        // Centred means each offset is half the free room, floored at 0 when the window is larger
        // than the area.
        return w->pos() == QPoint(std::max(0, (area.width() - w->width()) / 2), std::max(0, (area.height() - w->height()) / 2));
    };
    EXPECT_TRUE(centred(first)) << first->pos().x() << "," << first->pos().y() << " in " << area.width() << "x"
                                << area.height() << " size " << first->width() << "x" << first->height();
    DocWindow* later = theApp.OnFileNew();
    ASSERT_NE(later, nullptr);
    Settle();
    EXPECT_TRUE(centred(later));
}

TEST_F(NewWindowTest, TheMessageLineForgetsAClosedDocumentsText) {
    DocWindow* second = NewWindow();
    struct Step {
        DocWindow* closing;
        const char* shown;  // after the close
    };
    Ui().SetStatusText("Starting problem 1 of 3");
    Settle();
    ASSERT_EQ(frame->MessagePane()->text(), "Starting problem 1 of 3");
    // The text stays while the document still has a window, and is cleared once its last window
    // closes.
    for (const Step& s : {Step{first, "Starting problem 1 of 3"}, Step{second, ""}}) {
        doc->SetModifiedFlag(false);
        s.closing->close();
        Settle();
        EXPECT_EQ(frame->MessagePane()->text(), s.shown);
    }
    EXPECT_TRUE(theApp.DocWindows().isEmpty());
}

}  // namespace

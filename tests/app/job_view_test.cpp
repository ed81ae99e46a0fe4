// Worker jobs against a real map view: the hand-over step, the shown tour, the wait cursor and
// the exception net with the windowed UI port.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/qt_ui_port.h"
#include "document/document_view.h"
#include "platform/ui/scripted_ui.h"
#include "platform/ui/worker_job.h"
#include "tests/app/map_view_fixture.h"

namespace {

// Builds a four-point tour whose x values step by 10 from 20 + offset % 150, with y alternating 30
// and 50; offset 3 gives x 23, 33, 43, 53. The modulo keeps every x at or below 199 however many
// tours are made.
Tour NamedTour(const std::string& name, std::int32_t offset) {
    Tour t;
    t.name = name;
    for (std::int32_t i = 0; i < 4; ++i) {
        t.points.push_back(Point{20 + offset % 150 + 10 * i, 30 + 20 * (i % 2)});
        t.ids.push_back(i);
    }
    return t;
}

TEST_F(MapViewTest, ShowTourClampsAsThePaintDoes) {
    struct Case {
        int tours;
        int index;
        int shown;
    };
    // An index past the last tour is clamped to the last one (index 5 of 3 tours shows 2). Any
    // negative index, and any index when there are no tours, gives -1.
    const Case cases[] = {
        {3, 1, 1}, {3, 2, 2}, {3, 5, 2}, {3, -1, -1}, {3, -7, -1}, {0, 0, -1}, {0, 4, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tours << " tours, index " << c.index);
        doc.m_tours.clear();
        for (int i = 0; i < c.tours; ++i) doc.m_tours.push_back(NamedTour("Tour", i));
        // ShowTour is called through the DocumentView interface, the same way the hand-over code
        // in the tests below reaches a view.
        DocumentView& asDocumentView = *view;
        asDocumentView.ShowTour(c.index);
        EXPECT_EQ(view->m_nShownTour, c.shown);
        // Rendering after the call checks that painting leaves the clamped index as it is.
        Render();
        EXPECT_EQ(view->m_nShownTour, c.shown);  // the paint agrees
    }
}

TEST_F(MapViewTest, JobsHandBackToTheViewThatIsFirstWhenTheyEnd) {
    CTSPDoc empty;
    // A document with no view has nothing to hand back to.
    EXPECT_EQ(FindHandBackView(empty), nullptr);
    ASSERT_NE(FindHandBackView(doc), nullptr);
    auto second = std::make_unique<CTSPView>(doc);
    second->resize(320, 320);
    second->show();

    // The view that was first when the job started closes while it computes.
    std::atomic<bool> computing{false};
    std::atomic<bool> release{false};
    WorkerJob job;
    job.progressText = "Running DFS.";
    // findView is a function rather than a stored view pointer, so the view can be looked up again
    // when the job ends; here the first view is destroyed while the job computes.
    job.findView = [this] { return FindHandBackView(doc); };
    // compute spins until the test releases it, so the view can be destroyed at a known point in
    // the middle of the job.
    job.compute = [&] {
        computing = true;
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::string();
    };
    job.handOver = [this] { doc.m_tours.push_back(NamedTour("Found", 0)); };
    ScriptedUi ui;
    StartWorkerJob(job);
    QElapsedTimer clock;
    clock.start();
    while (!computing.load() && clock.elapsed() < 20000) QCoreApplication::processEvents();
    // The first view goes only after compute has started, and only then is the worker released.
    view.reset();
    release = true;
    while (CurrentWorkerJob() != 0 && clock.elapsed() < 20000) QCoreApplication::processEvents();
    JoinWorkerThreads();
    EXPECT_EQ(CurrentWorkerJob(), 0);
    EXPECT_TRUE(g_bIdle.load());
    ASSERT_EQ(doc.m_tours.size(), 1u);
    EXPECT_FALSE(second->m_bFullRedraw) << "the second view repainted at the hand-back";
}

TEST_F(MapViewTest, ToursComputedWhileTheMapRepaintsArriveInOrderAtTheHandBack) {
    ScriptedUi ui;
    constexpr int kTours = 1000;
    constexpr int kAsked = 700;  // index in the document's list after the hand-over
    doc.m_tours = {NamedTour("Existing", 0)};
    view->m_bShowLabels = true;  // the labels read the shown tour on every paint
    view->m_nShownTour = 0;

    std::atomic<int> made{0};
    std::vector<Tour> found;  // the job's own, until the hand-over
    WorkerJob job;
    job.progressText = "Building Pyramid.";
    job.setsBusy = false;  // the map stays visible
    job.findView = [this] { return FindHandBackView(doc); };
    job.compute = [&] {
        for (int i = 0; i < kTours; ++i) {
            found.push_back(NamedTour("Found " + std::to_string(i), i));
            made = i + 1;
            // Sleeping at every fiftieth tour, 20 times in all, stretches the computation so the
            // loop below can paint while it runs.
            if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::string();
    };
    job.handOver = [&] {
        for (Tour& t : found) doc.m_tours.push_back(std::move(t));
        if (DocumentView* v = doc.GetTSPView()) v->ShowTour(kAsked);
    };
    StartWorkerJob(job);
    int paintsDuring = 0;
    QElapsedTimer clock;
    clock.start();
    while (CurrentWorkerJob() != 0 && clock.elapsed() < 20000) {
        // The count is checked only while tours are still being made: once all 1000 exist, the
        // hand-over may already have added them.
        if (made.load() < kTours) {
            EXPECT_EQ(doc.m_tours.size(), 1u);
            Render();
            ++paintsDuring;
        }
        QCoreApplication::processEvents();
    }
    JoinWorkerThreads();
    EXPECT_GT(paintsDuring, 0);
    EXPECT_EQ(CurrentWorkerJob(), 0);
    ASSERT_EQ(doc.m_tours.size(), static_cast<std::size_t>(kTours + 1));
    EXPECT_EQ(doc.m_tours[0].name, "Existing");
    // Job tour i lands at index i + 1, after the existing tour, so the asked index 700 shows the
    // tour named Found 699.
    for (int i = 0; i < kTours; ++i) EXPECT_EQ(doc.m_tours[static_cast<std::size_t>(i + 1)].name, "Found " + std::to_string(i));
    EXPECT_EQ(view->m_nShownTour, kAsked);
    Render();
    EXPECT_EQ(view->m_nShownTour, kAsked);
}

TEST_F(MapViewTest, WaitCursorShowsDuringTheComputationAndErrorsAreShownInABox) {
    struct Case {
        const char* name;
        bool raise;
        QString box;
    };
    // A thrown exception's message is expected in the box under an Error line, in place of the
    // result text.
    const Case cases[] = {
        {"normal", false, "Tour found, 0.1 seconds."},
        {"throwing", true, "Error\nNo tour through 3 cities"},
    };
    QtUiPort port;
    InstallUiPort(&port);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> computing{false};
        std::atomic<bool> release{false};
        bool sawWaitCursor = false;
        QString shown;
        int boxes = 0;
        WorkerJob job;
        job.progressText = "Running DFS.";
        job.findView = [this] { return FindHandBackView(doc); };
        job.compute = [&] {
            computing = true;
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (c.raise) throw std::invalid_argument("No tour through 3 cities");
            return std::string("Tour found, 0.1 seconds.");
        };
        QTimer timer;
        // The timer answers each message box and counts it, so a second box for the same job would
        // show as boxes == 2.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                ++boxes;
                box->accept();
            }
        });
        timer.start(5);
        StartWorkerJob(job);
        QElapsedTimer clock;
        clock.start();
        while (CurrentWorkerJob() != 0 && clock.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // The worker is held until the wait cursor has been seen, which shows the cursor is up
            // during the computation itself. After 10 s it is released anyway, so the join below
            // cannot hang.
            if (computing.load() && !release.load()) {
                const QCursor* cursor = QApplication::overrideCursor();
                if (cursor && cursor->shape() == Qt::WaitCursor) {
                    sawWaitCursor = true;
                    release = true;
                } else if (clock.elapsed() > 10000) {
                    release = true;  // never leave a worker waiting
                }
            }
        }
        timer.stop();
        JoinWorkerThreads();
        QCoreApplication::processEvents();
        EXPECT_TRUE(sawWaitCursor);
        // Once the job has ended the override cursor must be gone again, also in the case where
        // compute threw.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(shown, c.box);
        EXPECT_EQ(CurrentWorkerJob(), 0);
        EXPECT_TRUE(g_bIdle.load());
        EXPECT_FALSE(g_bBusy.load());
    }
    // The port is uninstalled before the local object it points to goes out of scope.
    InstallUiPort(nullptr);
}

}  // namespace

/*
 * Checks StartWorkerJob and its hand-back protocol. A job asks for its parameters and then
 * computes on a worker thread, while the globals g_bIdle, g_bBusy and g_bAbortRequested and the
 * progress bar describe it. When the work ends, the worker calls the view's PostWorkerDone.
 * FinishWorkerJob, playing the interface side, then runs the job's handOver, resets the flags and
 * destroys the progress dialog. Each job has an id, so a late or repeated FinishWorkerJob changes
 * nothing. The fake views either finish at once on the worker or queue their hand-backs for the
 * test thread to deliver.
 */
#include "platform/ui/worker_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/ui/job_state.h"
#include "platform/ui/scripted_ui.h"

namespace {

// A view that hands back at once, on the worker, and counts the hand-backs.
class FakeView : public WorkerHandBack {
public:
    // Finishes right on the worker, so the job is over by the time JoinWorkerThreads returns.
    void PostWorkerDone(int jobId) override {
        ++handBacks;
        lastJob = jobId;
        FinishWorkerJob(jobId);
    }
    std::atomic<int> handBacks{0};
    std::atomic<int> lastJob{0};
};

class WorkerJobTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Joined first, so that no worker is still writing the flags when they are reset for the
        // next test.
        JoinWorkerThreads();
        g_bIdle = true;
        g_bBusy = false;
        g_bAbortRequested = false;
    }
    ScriptedUi ui;
    FakeView view;
};

TEST_F(WorkerJobTest, JobRunsWithFlagsReportsAndHandsBack) {
    std::atomic<bool> sawBusy{false}, sawIdle{true};
    std::atomic<bool> checked{false};
    WorkerJob job;
    job.progressText = "Running DFS.";
    job.rangeUpper = 200;
    job.findView = [this] { return &view; };
    // Held until the test has looked at the flags: the fake view hands back on the worker, and a
    // quick job would otherwise be over before the first check.
    job.askParameters = [&] {
        while (!checked.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    };
    job.compute = [&] {
        sawBusy = g_bBusy.load();
        sawIdle = g_bIdle.load();
        // While the job runs, g_pProgressCtrl points at the bar; it is null again after the
        // hand-back.
        g_pProgressCtrl.load()->StepIt();
        return std::string("Tour found, 0.5 seconds.");
    };
    // The job never checks this flag; once the job ends it is expected to be false.
    g_bAbortRequested = true;  // left over from an earlier command
    int id = StartWorkerJob(job);
    EXPECT_FALSE(g_bIdle.load());  // cleared before the thread runs: no second job can start
    checked = true;
    JoinWorkerThreads();
    // Inside compute the job is busy and not idle.
    EXPECT_TRUE(sawBusy.load());
    EXPECT_FALSE(sawIdle.load());
    // The progress dialog shows progressText, and the string compute returns becomes the only
    // message box.
    EXPECT_EQ(ui.ProgressTexts(), std::vector<std::string>{"Running DFS."});
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Tour found, 0.5 seconds."});
    EXPECT_EQ(view.handBacks.load(), 1);
    EXPECT_EQ(view.lastJob.load(), id);
    EXPECT_TRUE(g_bIdle.load());
    EXPECT_FALSE(g_bBusy.load());
    EXPECT_FALSE(g_bAbortRequested.load());
    EXPECT_EQ(g_pProgressCtrl.load(), nullptr);
    EXPECT_EQ(ui.ProgressBar(), nullptr);  // the hand-back destroyed the dialog
    // Zero means no job is current.
    EXPECT_EQ(CurrentWorkerJob(), 0);
}

TEST_F(WorkerJobTest, CancelledParametersEndWithoutAMessage) {
    WorkerJob job;
    job.progressText = "Building Pyramid.";
    job.findView = [this] { return &view; };
    // Cancelled parameters skip compute and show no message. The view still gets one hand-back,
    // which restores idle.
    job.askParameters = [] { return false; };
    job.compute = [] { return std::string("never"); };
    StartWorkerJob(job);
    JoinWorkerThreads();
    EXPECT_TRUE(ui.MessageTexts().empty());
    EXPECT_EQ(view.handBacks.load(), 1);
    EXPECT_TRUE(g_bIdle.load());
}

TEST_F(WorkerJobTest, AbortStopsTheComputation) {
    WorkerJob job;
    job.progressText = "Running BFS.";
    job.rangeUpper = 5;
    job.findView = [this] { return &view; };
    job.compute = [] {
        while (!g_bAbortRequested.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::string("BFS aborted.");
    };
    StartWorkerJob(job);
    // The compute loop waits for the flag, so this delay only lets the job get under way before
    // the abort.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    g_bAbortRequested = true;  // the progress dialog's Abort
    JoinWorkerThreads();
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"BFS aborted."});
    // The abort flag is cleared when the job ends, so it cannot stop the next command.
    EXPECT_FALSE(g_bAbortRequested.load());
    EXPECT_TRUE(g_bIdle.load());
}

TEST_F(WorkerJobTest, NoViewShowsItsMessageAndRestoresIdleWithoutHandBack) {
    WorkerJob job;
    job.progressText = "Running DFS.";
    // With no view there is nobody to hand back to. The worker shows a fixed message and restores
    // idle on its own.
    job.findView = [] { return static_cast<WorkerHandBack*>(nullptr); };
    job.compute = [] { return std::string("never"); };
    StartWorkerJob(job);
    JoinWorkerThreads();
    EXPECT_EQ(ui.MessageTexts(),
              std::vector<std::string>{"No view attached to document. You may need to restart program"});
    EXPECT_TRUE(g_bIdle.load());
    // The dialog stays until the next job replaces it.
    EXPECT_NE(ui.ProgressBar(), nullptr);
    StartWorkerJob(job);
    JoinWorkerThreads();
    // The second start opens a new progress dialog, which is recorded as a second progress text.
    EXPECT_EQ(ui.ProgressTexts().size(), 2u);
}

TEST_F(WorkerJobTest, StaleHandBackChangesNothingAndRangeIsSixteenBits) {
    // A view that keeps its hand-back for later, as a queued call would.
    class LateView : public WorkerHandBack {
    public:
        // Keeps the id without finishing, so the test can deliver it later.
        void PostWorkerDone(int jobId) override { pending = jobId; }
        std::atomic<int> pending{0};
    } late;
    WorkerJob first;
    first.findView = [&] { return &late; };
    first.compute = [] { return std::string(); };
    int firstId = StartWorkerJob(first);
    JoinWorkerThreads();
    EXPECT_FALSE(g_bIdle.load());  // the worker does not restore idle itself
    FinishWorkerJob(late.pending.load());
    EXPECT_TRUE(g_bIdle.load());

    WorkerJob second;
    // 99³ = 970299, and the bar keeps only its low 16 bits: 970299 − 14 × 65536 = 52795.
    second.rangeUpper = 99 * 99 * 99;  // (cities - 1) squared can exceed the bar's 16 bits
    second.findView = [&] { return &late; };
    second.compute = [] { return std::string(); };
    StartWorkerJob(second);
    EXPECT_EQ(ui.ProgressBar()->GetUpper(), (99 * 99 * 99) & 0xFFFF);
    JoinWorkerThreads();
    // The first id is no longer current, so the second job keeps running.
    FinishWorkerJob(firstId);  // stale
    EXPECT_FALSE(g_bIdle.load());
    FinishWorkerJob(late.pending.load());
    EXPECT_TRUE(g_bIdle.load());
}

// A view that keeps its hand-backs for the test thread, which plays the interface thread.
class QueuedView : public WorkerHandBack {
public:
    // Runs on the worker; the mutex guards pending against Deliver on the test thread.
    void PostWorkerDone(int jobId) override {
        std::lock_guard<std::mutex> lock(mutex);
        pending.push_back(jobId);
    }
    // Delivers the hand-backs posted so far; returns how many.
    int Deliver() {
        std::vector<int> jobs;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Swapped under the lock, so that FinishWorkerJob below runs without the lock held.
            jobs.swap(pending);
        }
        for (int id : jobs) FinishWorkerJob(id);
        return static_cast<int>(jobs.size());
    }
    std::mutex mutex;
    std::vector<int> pending;
};

// An exception whose text is empty.
struct Silent : std::exception {
    // An empty what() gives a box that reads only "Error", with no line break.
    const char* what() const noexcept override { return ""; }
};

TEST_F(WorkerJobTest, ThrowingJobEndsAsAnErrorJobAndTheNextJobRuns) {
    struct Case {
        const char* name;
        bool fromParameters;
        std::function<void()> raise;
        std::string box;
        std::vector<int> cursor;  // the wait cursor's levels
    };
    // The box reads "Error", a line break and what(); an empty text or a non-std exception gives a
    // bare "Error". A failure in askParameters comes before the wait cursor, so no levels are
    // recorded. A failure in compute records the cursor raised to 1 and then lowered to 0.
    const Case cases[] = {
        {"parameters", true, [] { throw std::invalid_argument("Bad number of cities"); },
         "Error\nBad number of cities", {}},
        {"compute", false, [] { throw std::invalid_argument("Index out of range"); },
         "Error\nIndex out of range", {1, 0}},
        {"out of memory", false, [] { throw std::bad_alloc(); }, std::string("Error\n") + std::bad_alloc().what(),
         {1, 0}},
        {"no text", false, [] { throw Silent(); }, "Error", {1, 0}},
        {"not an exception class", false, [] { throw 42; }, "Error", {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.Clear();
        QueuedView queued;
        std::atomic<int> handOvers{0};
        WorkerJob job;
        job.progressText = "Running DFS.";
        job.findView = [&] { return &queued; };
        job.askParameters = [&] {
            if (c.fromParameters) c.raise();
            return true;
        };
        job.compute = [&] {
            // Set before the throw, so the test can check the flag is still cleared after a failed
            // job.
            g_bAbortRequested = true;  // an abort that came just before the failure
            c.raise();
            return std::string("never");
        };
        job.handOver = [&] { ++handOvers; };
        StartWorkerJob(job);
        JoinWorkerThreads();
        EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{c.box});
        // A failed job still posts exactly one hand-back and runs handOver once.
        EXPECT_EQ(queued.Deliver(), 1);
        EXPECT_EQ(handOvers.load(), 1);
        EXPECT_EQ(ui.WaitCursorLevels(), c.cursor);
        EXPECT_TRUE(g_bIdle.load());
        EXPECT_FALSE(g_bBusy.load());
        EXPECT_FALSE(g_bAbortRequested.load());
        EXPECT_EQ(CurrentWorkerJob(), 0);
        EXPECT_EQ(ui.ProgressBar(), nullptr);

        // The program goes on: a second job runs as usual.
        ui.Clear();
        // After a failure the state allows a normal job, and its hand-back runs handOver again.
        WorkerJob next;
        next.findView = [&] { return &queued; };
        next.compute = [] { return std::string("Tour found, 0.1 seconds."); };
        next.handOver = [&] { ++handOvers; };
        StartWorkerJob(next);
        JoinWorkerThreads();
        EXPECT_EQ(queued.Deliver(), 1);
        EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Tour found, 0.1 seconds."});
        EXPECT_EQ(handOvers.load(), 2);
        EXPECT_TRUE(g_bIdle.load());
    }
}

TEST_F(WorkerJobTest, HandOverRunsAtTheHandBackBeforeTheFlagsAreReset) {
    QueuedView queued;
    // results is written only on the worker; handOver copies it into document on the hand-back.
    std::vector<int> results;  // the job's own objects, written only on the worker
    std::vector<int> document;
    std::atomic<bool> idleDuringHandOver{true};
    std::atomic<int> jobDuringHandOver{0};
    WorkerJob job;
    job.findView = [&] { return &queued; };
    job.compute = [&] {
        for (int i = 0; i < 5; ++i) results.push_back(i);
        return std::string();
    };
    job.handOver = [&] {
        idleDuringHandOver = g_bIdle.load();
        jobDuringHandOver = CurrentWorkerJob();
        document.insert(document.end(), results.begin(), results.end());
    };
    int id = StartWorkerJob(job);
    JoinWorkerThreads();
    EXPECT_TRUE(document.empty());  // the worker itself moves nothing into the document
    EXPECT_EQ(queued.Deliver(), 1);
    EXPECT_EQ(document, (std::vector<int>{0, 1, 2, 3, 4}));
    // handOver runs while the job is still current and the program is not yet idle.
    EXPECT_FALSE(idleDuringHandOver.load());
    EXPECT_EQ(jobDuringHandOver.load(), id);
    EXPECT_TRUE(g_bIdle.load());
    // A hand-back that comes again runs nothing again.
    FinishWorkerJob(id);
    // A second FinishWorkerJob with the same id is stale and copies nothing.
    EXPECT_EQ(document.size(), 5u);
}

TEST_F(WorkerJobTest, HandOverRunsAfterACancelButNotWithoutAView) {
    struct Case {
        const char* name;
        bool hasView;
        bool ok;
        int handOvers;
    };
    // In the no-view case askParameters would accept, yet compute never runs, because the missing
    // view ends the job first. Without a view no hand-back is posted, so handOver never runs.
    const Case cases[] = {
        {"cancelled", true, false, 1},
        {"no view", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueuedView queued;
        std::atomic<int> handOvers{0};
        std::atomic<bool> computed{false};
        WorkerJob job;
        job.findView = [&]() -> WorkerHandBack* { return c.hasView ? &queued : nullptr; };
        job.askParameters = [&] { return c.ok; };
        job.compute = [&] {
            computed = true;
            return std::string();
        };
        job.handOver = [&] { ++handOvers; };
        StartWorkerJob(job);
        JoinWorkerThreads();
        queued.Deliver();
        EXPECT_FALSE(computed.load());
        EXPECT_EQ(handOvers.load(), c.handOvers);
        EXPECT_TRUE(g_bIdle.load());
        // No case leaves the wait cursor raised.
        EXPECT_EQ(ui.WaitCursorLevel(), 0);
    }
}

TEST_F(WorkerJobTest, StaleHandBackDropsItsHandOver) {
    QueuedView queued;
    std::atomic<int> firstHandOvers{0};
    WorkerJob first;
    first.findView = [&] { return &queued; };
    first.compute = [] { return std::string(); };
    first.handOver = [&] { ++firstHandOvers; };
    int firstId = StartWorkerJob(first);
    JoinWorkerThreads();
    // The first hand-back is lost; a second job starts over it and ends.
    std::vector<int> lost;
    // The worker has been joined, so nothing else touches pending here.
    std::swap(lost, queued.pending);
    WorkerJob second;
    second.findView = [&] { return &queued; };
    second.compute = [] { return std::string(); };
    StartWorkerJob(second);
    JoinWorkerThreads();
    EXPECT_EQ(queued.Deliver(), 1);
    EXPECT_TRUE(g_bIdle.load());
    // The late first hand-back is stale, so its handOver never runs.
    FinishWorkerJob(firstId);
    EXPECT_EQ(firstHandOvers.load(), 0);
}

TEST_F(WorkerJobTest, FailingHandOverIsReportedAndTheJobStillEnds) {
    QueuedView queued;
    WorkerJob job;
    job.findView = [&] { return &queued; };
    job.compute = [] { return std::string("Tour found, 0.1 seconds."); };
    // A throwing handOver adds an error box after the result message, and the job still ends: idle
    // again, no current job and no dialog.
    job.handOver = [] { throw std::length_error("vector::_M_realloc_insert"); };
    StartWorkerJob(job);
    JoinWorkerThreads();
    EXPECT_EQ(queued.Deliver(), 1);
    EXPECT_EQ(ui.MessageTexts(),
              (std::vector<std::string>{"Tour found, 0.1 seconds.", "Error\nvector::_M_realloc_insert"}));
    EXPECT_TRUE(g_bIdle.load());
    EXPECT_EQ(CurrentWorkerJob(), 0);
    EXPECT_EQ(ui.ProgressBar(), nullptr);
}

TEST_F(WorkerJobTest, WaitCursorCoversTheComputationUnlessTheJobShowsNone) {
    // setsBusy and showsWaitCursor are independent. With setsBusy off, the cursor still covers
    // compute unless showsWaitCursor is off too.
    struct Case {
        const char* name;
        bool abort;
        bool setsBusy;
        std::string box;
        bool cursor = true;
    };
    const Case cases[] = {
        {"normal", false, true, "Tour found, 0.1 seconds."},
        {"aborted", true, true, "DFS aborted."},
        {"map stays visible", false, false, "Done."},
        {"no wait cursor", false, false, "Done.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.Clear();
        QueuedView queued;
        std::atomic<int> levelDuring{-1};
        std::atomic<int> levelAfterward{-1};
        WorkerJob job;
        job.setsBusy = c.setsBusy;
        job.showsWaitCursor = c.cursor;
        job.findView = [&] { return &queued; };
        job.compute = [&] {
            levelDuring = ui.WaitCursorLevel();
            while (c.abort && !g_bAbortRequested.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return c.box;
        };
        job.handOver = [&] { levelAfterward = ui.WaitCursorLevel(); };
        StartWorkerJob(job);
        if (c.abort) {
            while (levelDuring.load() < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            g_bAbortRequested = true;  // the progress dialog's Abort
        }
        JoinWorkerThreads();
        queued.Deliver();
        EXPECT_EQ(levelDuring.load(), c.cursor ? 1 : 0);
        // The cursor is already lowered by the time handOver runs.
        EXPECT_EQ(levelAfterward.load(), 0);
        EXPECT_EQ(ui.WaitCursorLevels(), c.cursor ? (std::vector<int>{1, 0}) : std::vector<int>{});
        EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{c.box});
        EXPECT_FALSE(g_bAbortRequested.load());
    }
}

// Each WaitCursorScope ends on the port it began on, even after another port has been installed.
TEST(WaitCursorScopeTest, EndsOnThePortItBeganOnWhenThePortChanges) {
    ScriptedUi first;
    {
        WaitCursorScope wait;
        EXPECT_EQ(first.WaitCursorLevel(), 1);
        ScriptedUi second;  // installs itself for the rest of the scope
        {
            WaitCursorScope inner;
            EXPECT_EQ(second.WaitCursorLevel(), 1);
        }
        EXPECT_EQ(second.WaitCursorLevels(), (std::vector<int>{1, 0}));
    }
    EXPECT_EQ(first.WaitCursorLevels(), (std::vector<int>{1, 0}));
}

}  // namespace

namespace {

// A flag left set by an earlier command is cleared; a running job's user Abort is kept.
TEST_F(WorkerJobTest, StaleAbortRequestClearedOnlyWithoutARunningJob) {
    // With no job running, ClearStaleAbortRequest clears the flag.
    g_bAbortRequested = true;
    ClearStaleAbortRequest();
    EXPECT_FALSE(g_bAbortRequested.load());

    std::atomic<bool> release{false};
    std::atomic<bool> keptWhileRunning{false};
    WorkerJob job;
    job.findView = [this] { return &view; };
    job.askParameters = [] { return true; };
    job.compute = [&] {
        g_bAbortRequested = true;  // the job's user pressed Abort
        // Called while this job is current, so the user's abort must survive.
        ClearStaleAbortRequest();  // another command starts meanwhile
        keptWhileRunning = g_bAbortRequested.load();
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::string("aborted");
    };
    StartWorkerJob(job);
    // Released at once; compute reads the flag before it starts waiting, so the timing doesn't
    // matter.
    release = true;
    JoinWorkerThreads();
    EXPECT_TRUE(keptWhileRunning.load());
}

TEST(OwnProgressDialog, RecordsTextsBarAndAbort) {
    ScriptedUi ui;
    g_bAbortRequested = false;
    std::unique_ptr<OwnProgressDialog> handle = ui.OpenOwnProgressDialog("first");
    auto* dlg = ui.LastOwnDialog();
    // The returned handle is the object LastOwnDialog reports, and both of its counters start at
    // zero.
    ASSERT_EQ(dlg, handle.get());
    EXPECT_EQ(dlg->m_nMajorTotal.load(), 0);
    EXPECT_EQ(dlg->m_nMajorCount.load(), 0);
    handle->SetStatusText("second");
    handle->Progress().SetPos(7);
    // ShowProgress records one bar snapshot holding the current position, 7.
    handle->ShowProgress();
    EXPECT_EQ(handle->StatusText(), "second");
    EXPECT_EQ(dlg->StatusTexts(), (std::vector<std::string>{"first", "second"}));
    ASSERT_EQ(dlg->BarStates().size(), 1u);
    EXPECT_EQ(dlg->BarStates()[0].pos, 7);
    handle->Hide();
    EXPECT_TRUE(dlg->IsHidden());
    EXPECT_FALSE(handle->IsAborted());
    EXPECT_FALSE(g_bAbortRequested.load());
    handle->Abort();
    EXPECT_TRUE(handle->IsAborted());
    // Abort marks the dialog and also sets the global abort flag, which is reset so that other
    // tests start without it.
    EXPECT_TRUE(g_bAbortRequested.load());
    g_bAbortRequested = false;
    // OwnDialogTexts holds only the text each dialog opened with.
    EXPECT_EQ(ui.OwnDialogTexts(), std::vector<std::string>{"first"});
}

TEST(OwnProgressDialog, HeadlessPortKeepsTheStateOnly) {
    std::unique_ptr<OwnProgressDialog> handle = Ui().OpenOwnProgressDialog("text");
    EXPECT_EQ(handle->StatusText(), "text");
    // The headless dialog keeps its state, and the bar's upper bound defaults to 100.
    EXPECT_EQ(handle->Progress().GetUpper(), 100);
    handle->Abort();
    EXPECT_TRUE(handle->IsAborted());
    g_bAbortRequested = false;
}

}  // namespace

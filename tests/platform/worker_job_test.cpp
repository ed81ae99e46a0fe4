#include "platform/ui/worker_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/ui/job_state.h"
#include "platform/ui/scripted_ui.h"

namespace {

// A view that hands back at once, on the worker, and counts the hand-backs.
class FakeView : public WorkerHandBack {
public:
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
    WorkerJob job;
    job.progressText = "Running DFS.";
    job.rangeUpper = 200;
    job.findView = [this] { return &view; };
    job.askParameters = [] { return true; };
    job.compute = [&] {
        sawBusy = g_bBusy.load();
        sawIdle = g_bIdle.load();
        g_pProgressCtrl.load()->StepIt();
        return std::string("Tour found, 0.5 seconds.");
    };
    g_bAbortRequested = true;  // left over from an earlier command
    int id = StartWorkerJob(job);
    EXPECT_FALSE(g_bIdle.load());  // cleared before the thread runs: no second job can start
    JoinWorkerThreads();
    EXPECT_TRUE(sawBusy.load());
    EXPECT_FALSE(sawIdle.load());
    EXPECT_EQ(ui.ProgressTexts(), std::vector<std::string>{"Running DFS."});
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Tour found, 0.5 seconds."});
    EXPECT_EQ(view.handBacks.load(), 1);
    EXPECT_EQ(view.lastJob.load(), id);
    EXPECT_TRUE(g_bIdle.load());
    EXPECT_FALSE(g_bBusy.load());
    EXPECT_FALSE(g_bAbortRequested.load());
    EXPECT_EQ(g_pProgressCtrl.load(), nullptr);
    EXPECT_EQ(ui.ProgressBar(), nullptr);  // the hand-back destroyed the dialog
    EXPECT_EQ(CurrentWorkerJob(), 0);
}

TEST_F(WorkerJobTest, CancelledParametersEndWithoutAMessage) {
    WorkerJob job;
    job.progressText = "Building Pyramid.";
    job.findView = [this] { return &view; };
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
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    g_bAbortRequested = true;  // the progress dialog's Abort
    JoinWorkerThreads();
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"BFS aborted."});
    EXPECT_FALSE(g_bAbortRequested.load());
    EXPECT_TRUE(g_bIdle.load());
}

TEST_F(WorkerJobTest, NoViewShowsItsMessageAndRestoresIdleWithoutHandBack) {
    WorkerJob job;
    job.progressText = "Running DFS.";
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
    EXPECT_EQ(ui.ProgressTexts().size(), 2u);
}

TEST_F(WorkerJobTest, StaleHandBackChangesNothingAndRangeIsSixteenBits) {
    // A view that keeps its hand-back for later, as a queued call would.
    class LateView : public WorkerHandBack {
    public:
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
    second.rangeUpper = 99 * 99 * 99;  // (cities - 1) squared can exceed the bar's 16 bits
    second.findView = [&] { return &late; };
    second.compute = [] { return std::string(); };
    StartWorkerJob(second);
    EXPECT_EQ(ui.ProgressBar()->GetUpper(), (99 * 99 * 99) & 0xFFFF);
    JoinWorkerThreads();
    FinishWorkerJob(firstId);  // stale
    EXPECT_FALSE(g_bIdle.load());
    FinishWorkerJob(late.pending.load());
    EXPECT_TRUE(g_bIdle.load());
}

}  // namespace

namespace {

// A flag left set by an earlier command is cleared; a running job's user Abort is kept.
TEST_F(WorkerJobTest, StaleAbortRequestClearedOnlyWithoutARunningJob) {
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
        ClearStaleAbortRequest();  // another command starts meanwhile
        keptWhileRunning = g_bAbortRequested.load();
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::string("aborted");
    };
    StartWorkerJob(job);
    release = true;
    JoinWorkerThreads();
    EXPECT_TRUE(keptWhileRunning.load());
}

TEST(OwnProgressDialog, RecordsTextsBarAndAbort) {
    ScriptedUi ui;
    g_bAbortRequested = false;
    std::unique_ptr<OwnProgressDialog> handle = ui.OpenOwnProgressDialog("first");
    auto* dlg = ui.LastOwnDialog();
    ASSERT_EQ(dlg, handle.get());
    EXPECT_EQ(dlg->m_nMajorTotal.load(), 0);
    EXPECT_EQ(dlg->m_nMajorCount.load(), 0);
    handle->SetStatusText("second");
    handle->Progress().SetPos(7);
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
    EXPECT_TRUE(g_bAbortRequested.load());
    g_bAbortRequested = false;
    EXPECT_EQ(ui.OwnDialogTexts(), std::vector<std::string>{"first"});
}

}  // namespace

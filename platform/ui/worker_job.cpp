#include "platform/ui/worker_job.h"

#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/ui/job_state.h"
#include "platform/ui/ui_port.h"

namespace {

std::atomic<int> g_nextJob{0};
std::atomic<int> g_currentJob{0};

struct WorkerThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

// Threads are joined, never detached: a worker must not outlive the program's shutdown.
struct WorkerThreads {
    std::mutex mutex;
    std::vector<WorkerThread> threads;
    ~WorkerThreads() {
        for (WorkerThread& w : threads)
            if (w.thread.joinable()) w.thread.join();
    }
    // Joins the workers that have ended; caller holds the mutex.
    void Reap() {
        for (auto it = threads.begin(); it != threads.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = threads.erase(it);
            } else {
                ++it;
            }
        }
    }
};

WorkerThreads g_workers;

const char* const kNoView = "No view attached to document. You may need to restart program";

// Hand-over steps waiting for their hand-back. The mutex also orders what the worker computed
// before the interface thread reads it, in a way a race detector can see (the queued call that
// carries the hand-back is invisible to it).
struct PendingHandOvers {
    std::mutex mutex;
    std::map<int, std::function<void()>> steps;
};

PendingHandOvers g_handOvers;

void PostHandBack(WorkerHandBack* view, int jobId, std::function<void()> handOver) {
    {
        std::lock_guard<std::mutex> lock(g_handOvers.mutex);
        g_handOvers.steps[jobId] = std::move(handOver);
    }
    view->PostWorkerDone(jobId);
}

// The step of job jobId, if it is still waiting; steps of older jobs, whose hand-back can no
// longer end a job, are dropped with it.
std::function<void()> TakeHandOver(int jobId) {
    std::function<void()> step;
    std::map<int, std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(g_handOvers.mutex);
        auto it = g_handOvers.steps.find(jobId);
        if (it != g_handOvers.steps.end()) step = std::move(it->second);
        auto end = g_handOvers.steps.upper_bound(jobId);
        dropped.insert(std::make_move_iterator(g_handOvers.steps.begin()), std::make_move_iterator(end));
        g_handOvers.steps.erase(g_handOvers.steps.begin(), end);
    }
    return step;  // the dropped steps are destroyed outside the lock
}

std::string ErrorText(const char* what) {
    std::string text = "Error";
    if (what && *what) {
        text += '\n';
        text += what;
    }
    return text;
}

// Runs f; an exception becomes the error box's text, returned, and the empty string otherwise.
template <class F>
std::string CatchJobError(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return ErrorText(e.what());
    } catch (...) {
        return ErrorText(nullptr);
    }
    return std::string();
}

void RunWorker(int jobId, WorkerJob job) {
    WorkerHandBack* view = nullptr;
    if (job.findView) CatchJobError([&] { view = job.findView(); });
    if (!view) {
        Ui().ShowMessage(kNoView, MB_OK);
        // No hand-back will come: the job ends itself once its message is answered.
        if (g_currentJob.load() == jobId) {
            g_currentJob = 0;
            g_bIdle = true;
        }
        return;
    }
    bool proceed = true;
    std::string error;
    if (job.askParameters) error = CatchJobError([&] { proceed = job.askParameters(); });
    if (!error.empty() || !proceed) {
        if (!error.empty()) Ui().ShowMessage(error, MB_OK | MB_ICONERROR);
        PostHandBack(view, jobId, std::move(job.handOver));
        return;
    }
    if (job.setsBusy) g_bBusy = true;
    g_bIdle = false;
    std::string result;
    error = CatchJobError([&] {
        std::optional<WaitCursorScope> wait;
        if (job.showsWaitCursor) wait.emplace();
        if (job.compute) result = job.compute();
    });
    g_bBusy = false;
    if (job.hidesDialogBeforeResult) Ui().HideProgressDialog();
    // Idle comes back with the hand-back only, so no new job starts before this one is over.
    if (!error.empty())
        Ui().ShowMessage(error, MB_OK | MB_ICONERROR);
    else if (!result.empty())
        Ui().ShowMessage(result, job.resultType ? job.resultType() : MB_OK);
    g_bAbortRequested = false;
    PostHandBack(view, jobId, std::move(job.handOver));
}

}  // namespace

int StartWorkerJob(WorkerJob job) {
    // Cleared here, on the interface thread, so a second click cannot start a second job and a
    // stale abort request cannot stop this one.
    g_bIdle = false;
    g_bAbortRequested = false;
    Ui().DestroyProgressDialog();
    ProgressSink* bar = Ui().CreateProgressDialog(job.progressText);
    int upper = job.rangeUpper;
    if (upper > 0xFFFF) upper &= 0xFFFF;  // the bar's range is 16 bits
    if (upper < 0) upper = 0;
    if (bar) {
        bar->SetRange(0, upper);
        bar->SetStep(1);
        bar->SetPos(0);
    }
    g_pProgressCtrl = bar;
    int id = ++g_nextJob;
    g_currentJob = id;
    std::lock_guard<std::mutex> lock(g_workers.mutex);
    g_workers.Reap();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread t([id, done, job = std::move(job)]() mutable {
        RunWorker(id, std::move(job));
        done->store(true);
    });
    g_workers.threads.push_back({std::move(t), done});
    return id;
}

void FinishWorkerJob(int jobId) {
    std::function<void()> handOver = TakeHandOver(jobId);
    if (jobId != g_currentJob.load()) return;
    if (handOver) {
        // A failing hand-over is reported like a failing computation; the job still ends.
        std::string error = CatchJobError(handOver);
        if (!error.empty()) Ui().ShowMessage(error, MB_OK | MB_ICONERROR);
    }
    Ui().DestroyProgressDialog();
    g_pProgressCtrl = nullptr;
    g_bBusy = false;
    g_bAbortRequested = false;
    g_currentJob = 0;
    g_bIdle = true;
}

int CurrentWorkerJob() { return g_currentJob.load(); }

void JoinWorkerThreads() {
    std::vector<WorkerThread> threads;
    {
        std::lock_guard<std::mutex> lock(g_workers.mutex);
        threads.swap(g_workers.threads);
    }
    for (WorkerThread& w : threads)
        if (w.thread.joinable()) w.thread.join();
}

#include "platform/ui/worker_job.h"

#include <atomic>
#include <memory>
#include <mutex>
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

void RunWorker(int jobId, WorkerJob job) {
    WorkerHandBack* view = job.findView ? job.findView() : nullptr;
    if (!view) {
        Ui().ShowMessage(kNoView, MB_OK);
        // No hand-back will come: the job ends itself once its message is answered.
        if (g_currentJob.load() == jobId) {
            g_currentJob = 0;
            g_bIdle = true;
        }
        return;
    }
    if (job.askParameters && !job.askParameters()) {
        view->PostWorkerDone(jobId);
        return;
    }
    if (job.setsBusy) g_bBusy = true;
    g_bIdle = false;
    std::string result = job.compute ? job.compute() : std::string();
    g_bBusy = false;
    // Idle comes back with the hand-back only, so no new job starts before this one is over.
    if (!result.empty()) Ui().ShowMessage(result, MB_OK);
    g_bAbortRequested = false;
    view->PostWorkerDone(jobId);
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
    if (jobId != g_currentJob.load()) return;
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

#pragma once
// Long computations on a problem run on one worker thread at a time, behind the progress
// dialog, while the interface thread keeps painting. The command starts the job on the
// interface thread; the worker asks its parameters, computes, reports and hands back to the
// view, whose hand-back ends the job.

#include <functional>
#include <string>

// Where a worker hands back: the first view of the job's document. Called from the worker.
class WorkerHandBack {
public:
    virtual ~WorkerHandBack() = default;
    // Queues the hand-back of job jobId onto the interface thread, which then calls
    // FinishWorkerJob(jobId) and repaints.
    virtual void PostWorkerDone(int jobId) = 0;
};

struct WorkerJob {
    // Shown in the progress dialog, and the bar's range 0 to rangeUpper (16 bits).
    std::string progressText;
    int rangeUpper = 100;
    // Most jobs set the busy flag during their computation; the tree-pyramid and line-pyramid
    // workers do not, so the map keeps being drawn.
    bool setsBusy = true;
    // Finds the view to hand back to, on the worker; null: no view is attached.
    std::function<WorkerHandBack*()> findView;
    // Asks the parameters on the worker thread; false: cancelled, the job ends at once.
    std::function<bool()> askParameters;
    // The computation; returns the text of the result box (success, abort or error, as the
    // job words them). It polls g_bAbortRequested and advances g_pProgressCtrl.
    std::function<std::string()> compute;
};

// Interface thread: replaces any progress dialog, publishes the new bar, marks the job state
// busy with a job and starts the worker. Returns the job's id.
int StartWorkerJob(WorkerJob job);

// Interface thread, the view's hand-back: destroys the progress dialog and, when jobId is the
// running job, resets every job flag. A stale hand-back changes nothing.
void FinishWorkerJob(int jobId);

// The id of the job that runs, or 0.
int CurrentWorkerJob();

// Waits until no worker thread of this module is left running (for shutdown and tests).
void JoinWorkerThreads();

#pragma once
// Long computations on a problem run on one worker thread at a time, behind the progress
// dialog, while the interface thread keeps painting. The command starts the job on the
// interface thread; the worker asks its parameters, computes, reports and hands back to the
// view, whose hand-back ends the job.
//
// Document data that the view paints (tours, pyramids, the shown tour) is changed on the
// interface thread only. A job computes into objects of its own; its hand-over step, run on the
// interface thread at the hand-back, moves them into the document. A job that leaves the map
// visible (setsBusy false) must work this way, or the view reads what the worker writes.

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
    // Most jobs show the wait cursor during their computation; the tree-pyramid workers do not.
    bool showsWaitCursor = true;
    // Finds the view to hand back to, on the worker; null: no view is attached.
    std::function<WorkerHandBack*()> findView;
    // Asks the parameters on the worker thread; false: cancelled, the job ends at once.
    std::function<bool()> askParameters;
    // The computation; returns the text of the result box (success, abort or error, as the
    // job words them). It polls g_bAbortRequested and advances g_pProgressCtrl. It writes
    // nothing the view paints.
    std::function<std::string()> compute;
    // The hand-over step, on the interface thread at the hand-back, before the job flags are
    // reset: moves what compute produced into the document and updates the views. It also runs
    // after a Cancel of the parameters and after an exception, so it checks what it was given.
    // Not run when no view was attached (nothing was computed then).
    std::function<void()> handOver;
    // The result box's buttons and icon, asked on the worker after compute; null: OK only.
    std::function<unsigned()> resultType;
    // Hides the progress dialog before the result box, for jobs whose result is the end of
    // everything the dialog showed.
    bool hidesDialogBeforeResult = false;
};

// Interface thread: replaces any progress dialog, publishes the new bar, marks the job state
// busy with a job and starts the worker. Returns the job's id.
//
// An exception out of askParameters or compute ends the job as an error job: a message box
// "Error" (with the exception's text on a second line when it has one), then the hand-back as
// after any other job.
int StartWorkerJob(WorkerJob job);

// Interface thread, the view's hand-back: runs the job's hand-over step, destroys the progress
// dialog and, when jobId is the running job, resets every job flag. A stale hand-back changes
// nothing.
void FinishWorkerJob(int jobId);

// The id of the job that runs, or 0.
int CurrentWorkerJob();

// Waits until no worker thread of this module is left running (for shutdown and tests).
void JoinWorkerThreads();

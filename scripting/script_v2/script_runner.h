#pragma once
// A script run from the menu: the interface thread opens the run's own progress dialog and starts
// a monitor thread; the monitor starts the script thread, which runs the script and shows the
// outcome, passes the dialog's Abort on into the run state, and after the run hides the dialog
// and makes the runner idle. Both threads are joined, never detached.

#include <atomic>
#include <memory>
#include <string>

class OwnProgressDialog;
class ProgressSink;

namespace TSPScript {

class ScriptRunner {
public:
    static constexpr int kIdle = 0;
    static constexpr int kRunning = 1;
    static constexpr int kAbortRequested = 2;
    static constexpr int kFinished = 3;

    // Script thread: runs the script at the runner's path; false when refused (not idle), when
    // the file does not load or when a line failed.
    bool RunScript();
    // Monitor: running becomes abort requested, never a finished run.
    void RequestAbort();
    // Idle or finished: back to idle with no path, dialog or bar; a running run is left alone.
    void ResetRunner();

    std::string m_strScriptPath;
    ProgressSink* m_pProgressCtrl = nullptr;
    OwnProgressDialog* m_pProgressDlg = nullptr;
    std::atomic<int> m_nRunState{kIdle};
    // The folder relative file names of the run are opened against.
    std::string m_strRunFolder;
};

extern ScriptRunner g_scriptRunner;

int ScriptV2MonitorThreadProc(ScriptRunner* runner);
int ScriptV2ThreadProc(ScriptRunner* runner);

// Interface thread. True when no run is under way and the last run's threads have ended.
bool ScriptV2RunnerIdle();
// Interface thread: starts a run of path with relative names opened against folder. Refused
// (false) unless the runner is idle. Deletes the dialog of the previous run.
bool StartScriptV2Run(const std::string& path, const std::string& folder);
// Interface thread: waits for the last run's threads and deletes its dialog (at exit).
void FinishScriptV2Run();

}  // namespace TSPScript

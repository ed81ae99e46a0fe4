/*
 * Drives a menu-started script run over three threads that share the global runner and its atomic
 * run state. StartScriptV2Run fills the runner and starts the monitor; the monitor starts the
 * script thread, relays the dialog's Abort while the run goes on, joins the script thread, hides
 * the dialog and resets the runner. The state goes idle, running (RunScript), perhaps abort
 * requested (monitor), finished (RunScript) and back to idle (ResetRunner); g_monitorDone marks
 * when the monitor thread itself has ended.
 */
#include "scripting/script_v2/script_runner.h"

#include <chrono>
#include <thread>

#include "platform/text/format.h"
#include "platform/ui/job_state.h"
#include "platform/ui/own_progress.h"
#include "platform/ui/ui_port.h"
#include "scripting/script_v2/interpreter.h"

namespace TSPScript {

ScriptRunner g_scriptRunner;

namespace {

// The last run's monitor, its end mark and its dialog; the interface thread alone touches them.
std::thread g_monitor;
// Starts true so the runner counts as idle before any run has been started.
std::atomic<bool> g_monitorDone{true};
std::unique_ptr<OwnProgressDialog> g_runDialog;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

bool ScriptRunner::RunScript() {
    int expected = kIdle;
    // Only a runner in the idle state can start; any other state returns false before an
    // interpreter is made.
    if (!m_nRunState.compare_exchange_strong(expected, kRunning)) return false;
    auto interp = std::make_unique<ScriptInterpreter>(m_pProgressDlg, m_pProgressCtrl);
    interp->SetRunFolder(m_strRunFolder);
    // The state is finished before the interpreter and every variable of the script go.
    auto finish = [&](const std::string& box, bool result) {
        // Each return goes through finish, so no exit leaves the state running or abort requested
        // for the monitor to wait on.
        Ui().ShowMessage(box, MB_OK);
        m_nRunState = kFinished;
        interp.reset();
        return result;
    };
    if (!interp->LoadScriptFile(m_strScriptPath)) return finish("Error reading script file: " + m_strScriptPath, false);
    auto t0 = std::chrono::system_clock::now();
    bool ok = interp->RunLines(nullptr);
    // The abort is checked before the line result, so an aborted run reports the abort and returns
    // true even when RunLines returned false.
    if (m_pProgressDlg && m_pProgressDlg->IsAborted()) return finish("Script aborted by user!", true);
    if (!ok) return finish("Error in script!", false);
    double seconds = std::chrono::duration<double>(std::chrono::system_clock::now() - t0).count();
    return finish(StrPrintf("Script complete without any errors! [%f seconds]", seconds), true);
}

void ScriptRunner::RequestAbort() {
    int expected = kRunning;
    m_nRunState.compare_exchange_strong(expected, kAbortRequested);
}

void ScriptRunner::ResetRunner() {
    int state = m_nRunState.load();
    // While running or abort requested the fields stay, since the script thread still reads the
    // dialog pointer.
    if (state != kIdle && state != kFinished) return;
    m_nRunState = kIdle;
    m_strScriptPath.clear();
    m_strRunFolder.clear();
    m_pProgressCtrl = nullptr;
    m_pProgressDlg = nullptr;
}

int ScriptV2ThreadProc(ScriptRunner* runner) {
    runner->RunScript();
    return 0;
}

int ScriptV2MonitorThreadProc(ScriptRunner* runner) {
    std::thread script(ScriptV2ThreadProc, runner);
    while (runner->m_nRunState.load() == ScriptRunner::kIdle) Sleep(10);
    while (runner->m_nRunState.load() == ScriptRunner::kRunning) {
        if (runner->m_pProgressDlg && runner->m_pProgressDlg->IsAborted()) runner->RequestAbort();
        Sleep(100);
    }
    while (runner->m_nRunState.load() == ScriptRunner::kAbortRequested) Sleep(10);
    script.join();
    // The dialog is hidden only after the join, when RunScript no longer uses it.
    if (OwnProgressDialog* dlg = runner->m_pProgressDlg) {
        // Closing raises no abort; only this run's own Abort is cleared, so a worker job's
        // Abort meanwhile is not lost.
        dlg->Hide();
        if (dlg->IsAborted()) ClearStaleAbortRequest();
    }
    runner->ResetRunner();
    return 0;
}

// Both tests are needed: ResetRunner sets idle inside the monitor before the monitor thread has
// ended.
bool ScriptV2RunnerIdle() { return g_scriptRunner.m_nRunState.load() == ScriptRunner::kIdle && g_monitorDone.load(); }

void FinishScriptV2Run() {
    if (g_monitor.joinable()) g_monitor.join();
    g_runDialog.reset();
}

bool StartScriptV2Run(const std::string& path, const std::string& folder) {
    if (!ScriptV2RunnerIdle()) return false;
    // The previous monitor has already ended, so this join waits on no script and its dialog is
    // deleted before the new one is opened.
    FinishScriptV2Run();
    ClearStaleAbortRequest();
    g_runDialog = Ui().OpenOwnProgressDialog("Running ScriptV2: " + path);
    ProgressSink& bar = g_runDialog->Progress();
    bar.SetRange(0, 100);
    bar.SetStep(1);
    bar.SetPos(0);
    g_runDialog->ShowProgress();
    // The fields are written before the monitor thread is created, and starting a thread makes
    // these writes visible to it.
    g_scriptRunner.m_strScriptPath = path;
    g_scriptRunner.m_strRunFolder = folder;
    g_scriptRunner.m_pProgressDlg = g_runDialog.get();
    g_scriptRunner.m_pProgressCtrl = &g_runDialog->Progress();
    // Cleared before the thread starts, so ScriptV2RunnerIdle reports busy from here until the
    // monitor ends.
    g_monitorDone = false;
    g_monitor = std::thread([] {
        ScriptV2MonitorThreadProc(&g_scriptRunner);
        g_monitorDone = true;
    });
    return true;
}

}  // namespace TSPScript

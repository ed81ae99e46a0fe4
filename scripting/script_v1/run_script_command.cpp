#include "scripting/script_v1/run_script_command.h"

#include <filesystem>
#include <memory>

#include "model/helpers.h"
#include "platform/text/format.h"
#include "platform/ui/job_state.h"
#include "platform/ui/ui_port.h"
#include "platform/ui/worker_job.h"
#include "scripting/script_v1/script_v1.h"

namespace scriptv1 {

// Splits at every "|" and drops empty pieces, so "a|b||c|" gives a, b and c, and an empty list
// gives none. The <= bound lets a last piece with no "|" after it be taken.
std::vector<std::string> SplitFileList(const std::string& list) {
    std::vector<std::string> pieces;
    std::size_t b = 0;
    while (b <= list.size()) {
        std::size_t e = list.find('|', b);
        if (e == std::string::npos) e = list.size();
        if (e > b) pieces.push_back(list.substr(b, e - b));
        b = e + 1;
    }
    return pieces;
}

void OnRunScript(const std::function<WorkerHandBack*()>& handBack) {
    // An Abort left over from an earlier command would stop a sound script at its check.
    ClearStaleAbortRequest();
    Ui().ShowMessage("Keep in mind that this (ScriptV1) is depreicated.", MB_OK);
    FileDialogSpec spec;
    spec.open = true;
    spec.multiSelect = true;
    spec.defaultExtension = "script";
    spec.filter = "Script Files (*.script)|*.script|All Files (*.*)|*.*||";
    std::vector<std::string> chosen;
    if (!Ui().ChooseFiles(spec, &chosen) || chosen.empty()) return;

    std::string list;
    // One file keeps its full path. Several files become bare file names, each followed by "|",
    // and the runs find them again through folder, e.g. "a.script|b.script|".
    if (chosen.size() == 1) {
        list = chosen.front();
    } else {
        for (const std::string& path : chosen) list += std::filesystem::path(path).filename().string() + "|";
    }
    // The runs take their relative paths from the folder the scripts were chosen in, whatever
    // later dialogs do to the current folder.
    const std::string folder = std::filesystem::path(chosen.front()).parent_path().string();
    const std::vector<std::string> pieces = SplitFileList(list);
    if (pieces.empty()) return;
    for (const std::string& piece : pieces) {
        // The check pass runs every script before any of them runs for real, so a later script's
        // parse error stops the command before the first one acts.
        if (!RunScriptV1(piece, true, folder)) {
            FormatMessageBox("Error parsing %s, aborting", piece.c_str());
            return;
        }
    }

    // The job's computation and its result callback share this flag, so the icon follows the
    // outcome.
    auto succeeded = std::make_shared<bool>(false);
    WorkerJob job;
    job.progressText = "Running Script.";
    job.rangeUpper = 100;
    job.findView = handBack;
    job.hidesDialogBeforeResult = true;
    // Everything is captured by value because the job runs after this function has returned.
    job.compute = [pieces, list, folder, succeeded]() -> std::string {
        std::string running;
        bool ok = true;
        for (const std::string& piece : pieces) {
            running = piece;
            ok = RunScriptV1(piece, false, folder);
            // An Abort is looked at between scripts and stops the ones that remain.
            if (!ok || g_bAbortRequested.load()) break;
        }
        *succeeded = ok;
        if (ok) return StrPrintf("Completed executing %s", list.c_str());
        if (g_bAbortRequested.load()) return StrPrintf("Script execution interrupted by user on %s", running.c_str());
        return StrPrintf("Script execution error: %s", running.c_str());
    };
    job.resultType = [succeeded] { return *succeeded ? MB_OK | MB_ICONINFORMATION : MB_OK; };
    StartWorkerJob(std::move(job));
}

}  // namespace scriptv1

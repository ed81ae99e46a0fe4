// The commands that apply one document operation to every problem of a list.

#include <cfloat>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/tsp_doc.h"
#include "model/helpers.h"
#include "platform/text/format.h"
#include "platform/text/text_file.h"
#include "platform/ui/job_state.h"
#include "platform/ui/own_progress.h"
#include "platform/ui/ui_port.h"
#include "scripting/batch/batch_commands.h"
#include "scripting/batch/batch_frame.h"

namespace batch {
namespace {

// Every command here calls this when a problem file cannot be loaded, and then stops.
void ShowNotFound(const std::string& path) { FormatMessageBox("%s", ("Test file not found: " + path).c_str()); }

using Solver = std::function<bool(CTSPDoc&, ProgressSink*)>;

// progressText is a printf format that takes the 1-based problem number and the count. Entries
// with a known length are not solved; their length goes straight into lengths. lengths keeps one
// value per entry, so lengths[i] matches entries[i].
void SolveMany(const char* progressText, const Solver& solve) {
    ClearStaleAbortRequest();
    ProblemList list;
    if (!SelectProblemList(&list)) return;

    std::string proceed = "Proceed with solving the following?\n";
    // The prompt lists only the entries that will be solved.
    for (const std::string& entry : list.entries)
        if (!HasKnownLength(entry)) proceed += entry + "\n";
    if (Ui().ShowMessage(proceed, MB_YESNO) != IDYES) return;

    // Only unsolved entries become full paths. Entries with known lengths stay as written, so
    // HasKnownLength still recognises them below.
    for (std::string& entry : list.entries)
        if (!HasKnownLength(entry)) entry = EntryPath(list.directory, entry);

    const int n = static_cast<int>(list.entries.size());
    std::vector<double> lengths;
    CTSPDoc doc;
    for (int i = 0; i < n; ++i) {
        const std::string& entry = list.entries[i];
        if (HasKnownLength(entry)) {
            lengths.push_back(KnownLength(entry));
            continue;
        }
        if (!LoadProblem(doc, entry)) {
            ShowNotFound(entry);
            return;
        }
        doc.SetTitle(entry);
        {
            // The scope closes the step dialog before the repaint.
            std::unique_ptr<OwnProgressDialog> step = OpenStepDialog(StrPrintf(progressText, i + 1, n));
            doc.m_tours.clear();
            // The solver's return value is not used; whether a tour is in doc.m_tours decides the
            // outcome.
            solve(doc, &step->Progress());
        }
        RepaintBetweenSteps();
        if (doc.m_tours.empty()) {
            // -1 marks a problem that gave no tour.
            lengths.push_back(-1.0);
            continue;
        }
        // A tour or report that cannot be written is reported; the length still counts.
        WriteOptimalTour(doc, entry);
        lengths.push_back(doc.m_tours.front().length);
    }

    // Without a series name no summary is written. Known-length entries are left out, and each row
    // gives the name after the last separator and its length, e.g. "a.tsp\t1234.500000".
    if (!list.seriesName.empty()) {
        std::string summary = "Optimal tour lengths calculated:\n";
        for (int i = 0; i < n; ++i) {
            if (HasKnownLength(list.entries[i])) continue;
            summary += StrPrintf("%s\t%f\n", AfterLastSeparator(list.entries[i]).c_str(), lengths[i]);
        }
        // In the current folder, which the file dialog made the list's own.
        AppendToLogFile(summary, list.seriesName + ".txt");
    }
    FormatMessageBox("Solutions complete. Tours Written to disk.");
}

// Entries from a test list become their file names, known lengths dropped.
void ToFileNames(ProblemList& list) {
    for (std::string& entry : list.entries) entry = EntryFileName(entry);
}

}  // namespace

void OnDfsSolveMany() {
    SolveMany("Running DFS for test %d of %d",
              [](CTSPDoc& doc, ProgressSink* bar) { return doc.SolveDFS(DBL_MAX, bar); });
}

void OnCombinationSolveMany() {
    SolveMany("Running Combinatorial Solver for test %d of %d",
              [](CTSPDoc& doc, ProgressSink* bar) { return doc.SolveCombinatorial(DBL_MAX, bar); });
}

// An invalid problem is only reported and the check goes on; only a missing file stops it.
void OnCheckValidityMany() {
    ClearStaleAbortRequest();
    ProblemList list;
    if (!SelectProblemList(&list)) return;
    ToFileNames(list);
    CTSPDoc doc;
    for (const std::string& entry : list.entries) {
        const std::string path = EntryPath(list.directory, entry);
        if (!LoadProblem(doc, path)) {
            ShowNotFound(path);
            return;
        }
        if (!doc.CheckValidity()) FormatMessageBox("Problem %s not valid!", path.c_str());
        RepaintBetweenSteps();
    }
    FormatMessageBox("Check complete");
}

// Unlike the check above, an invalid problem or an unbuildable matrix stops the whole command.
// Each matrix goes to the problem's path plus ".matrix".
void OnOutputDistanceMatrixMany() {
    ClearStaleAbortRequest();
    ProblemList list;
    if (!SelectProblemList(&list)) return;
    ToFileNames(list);
    const int n = static_cast<int>(list.entries.size());
    CTSPDoc doc;
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<OwnProgressDialog> step = OpenStepDialog(StrPrintf("Making distance matrix for TSP %d of %d", i, n));
        const std::string path = EntryPath(list.directory, list.entries[i]);
        const std::string matrixPath = path + ".matrix";
        if (!LoadProblem(doc, path)) {
            ShowNotFound(path);
            return;
        }
        if (!doc.CheckValidity()) {
            FormatMessageBox("Problem %s not valid!", path.c_str());
            return;
        }
        if (!doc.UpdateDistanceMatrix()) {
            // After an Abort no box is shown; the command just stops.
            if (!g_bAbortRequested.load())
                FormatMessageBox("Error building shortest path matrix. Maybe cities are not reachable.");
            return;
        }
        std::string text;
        doc.m_distances.FormatCityMatrix(text);
        if (!WriteFileAtomically(matrixPath, ToTextMode(text))) {
            FormatMessageBox("Error writing to %s", matrixPath.c_str());
            return;
        }
        // Closes this problem's dialog before the repaint.
        step.reset();
        RepaintBetweenSteps();
    }
    FormatMessageBox("Output complete. Data written to *.matrix");
}

}  // namespace batch

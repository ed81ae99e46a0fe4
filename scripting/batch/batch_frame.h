#pragma once
// What the batch commands share: the problem list a command works through, the entry form that
// carries a known optimal length, loading problems, the steps' own progress dialogs and the
// services that come from other parts of the program.
//
// Batch commands run whole on the interface thread; they start no thread and keep nothing
// once they end but what they wrote.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CTSPDoc;
class OwnProgressDialog;
class Tour;

namespace batch {

// The problems of one batch run.
struct ProblemList {
    // A file name or path each; an entry from a test list with a known optimal length is
    // "# <length> #" followed by the file name.
    std::vector<std::string> entries;
    // The test list's directory line; empty for a file selection.
    std::string directory;
    // The test list's file name without folder and extension; empty for a file selection.
    std::string seriesName;
};

// The entry starts with "#".
bool HasKnownLength(const std::string& entry);
// The length read with "# %lf" from the start of the entry; 0 when none can be read.
double KnownLength(const std::string& entry);
// The text after the entry's last "#", or the whole entry.
std::string EntryFileName(const std::string& entry);
// directory + "/" + entry, or the entry alone when the directory is empty (the test lists' join).
std::string EntryPath(const std::string& directory, const std::string& entry);
// The text after the last separator ("/" or "\"), or the whole text.
std::string AfterLastSeparator(const std::string& path);

// The exact solver's static entry on a document.
bool SolveExactOf(CTSPDoc& doc);

// The solvers the commands call, replaceable in tests (a solve that finds nothing).
struct BatchServices {
    // The exact solver on a document: appends the optimal tour when it finds one.
    std::function<bool(CTSPDoc& doc)> solveExact = SolveExactOf;
};
BatchServices& Services();

// The problem-list step: asks whether to read a test list, then asks for the list or for
// problem files. False when the command ends (Cancel or a failed list, already reported).
bool SelectProblemList(ProblemList* list);
// The test-list branch alone, without the question.
bool SelectTestList(ProblemList* list);

// Loads a problem archive into the document; false when the file cannot be opened or is not a
// problem archive (the document's problem then stays as it was).
bool LoadProblem(CTSPDoc& doc, const std::string& path);

// A step's own progress dialog with a bar 0 to 100, step 1, position 0; closed when the handle
// goes.
std::unique_ptr<OwnProgressDialog> OpenStepDialog(const std::string& text);
// Lets the dialogs repaint between steps without taking user input.
void RepaintBetweenSteps();

// Writes the tour as a tour archive, then sets its name to the file name and writes its
// report beside it: "<problem path>.optimal.tor" and ".optimal.tor.txt", each through a
// temporary name. A failed write shows "Test file could not be written: " + path and returns
// false.
bool WriteOptimalTour(CTSPDoc& doc, const std::string& problemPath);

}  // namespace batch

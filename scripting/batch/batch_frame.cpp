/*
 * Implements the helpers the batch commands share: parsing test-list entries, choosing problems
 * through the file dialogs, loading problem archives, opening step progress dialogs and writing
 * optimal tours with their reports. SelectProblemList either hands over to SelectTestList or
 * builds entries from a plain file selection. Commands then turn each entry into a path with
 * EntryFileName and EntryPath before calling LoadProblem. Services returns one function-local
 * static BatchServices, so a solver replaced there stays for the rest of the program.
 */
#include "scripting/batch/batch_frame.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "document/test_list.h"
#include "document/tsp_doc.h"
#include "model/helpers.h"
#include "model/tour.h"
#include "platform/archive/archive.h"
#include "platform/text/scan.h"
#include "platform/text/text_file.h"
#include "platform/ui/own_progress.h"
#include "platform/ui/ui_port.h"

namespace batch {

// Only the first character is checked; a '#' anywhere else does not count.
bool HasKnownLength(const std::string& entry) { return !entry.empty() && entry[0] == '#'; }

double KnownLength(const std::string& entry) {
    double length = 0.0;
    // Example: '# 1234.5 #a.tsp' gives 1234.5, while '#abc' has no number to read and gives 0.
    if (std::sscanf(entry.c_str(), "# %lf", &length) != 1) return 0.0;
    return length;
}

std::string EntryFileName(const std::string& entry) {
    // The last '#' is used, so '# 1234.5 #a.tsp' gives 'a.tsp', the text after the second '#'.
    const std::size_t hash = entry.rfind('#');
    return hash == std::string::npos ? entry : entry.substr(hash + 1);
}

std::string EntryPath(const std::string& directory, const std::string& entry) {
    return JoinTestPath(directory, entry);
}

std::string AfterLastSeparator(const std::string& path) {
    // Both separator kinds are accepted, so 'dir\sub/y.tsp' gives 'y.tsp'.
    const std::size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

bool SolveExactOf(CTSPDoc& doc) { return CTSPDoc::SolveExactStatic(&doc); }

BatchServices& Services() {
    static BatchServices services;
    return services;
}

namespace {

constexpr const char* kTestListFilter = "Test List Files (*.testlist)|*.testlist|All Files (*.*)|*.*||";

std::string SeriesNameOf(const std::string& path) {
    std::string name = AfterLastSeparator(path);
    const std::size_t dot = name.rfind('.');
    // Only the last extension is dropped: 'run.v2.testlist' gives 'run.v2'.
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

// The list is reset first, so a cancelled or failed selection leaves no entries from an earlier
// run.
bool SelectTestList(ProblemList* list) {
    *list = ProblemList();
    FileDialogSpec spec;
    spec.open = true;
    spec.defaultExtension = "testlist";
    spec.filter = kTestListFilter;
    std::vector<std::string> chosen;
    if (!Ui().ChooseFiles(spec, &chosen) || chosen.empty()) return false;
    if (!ReadTestList(chosen.front(), &list->entries, &list->directory)) {
        FormatMessageBox("Error reading test list file");
        return false;
    }
    if (list->entries.empty()) {
        FormatMessageBox("Test list contains no entries!");
        return false;
    }
    // Taken from the chosen list file, so '/t/run.testlist' gives the series 'run'.
    list->seriesName = SeriesNameOf(chosen.front());
    return true;
}

bool SelectProblemList(ProblemList* list) {
    *list = ProblemList();
    if (Ui().ShowMessage("Read from a test list?", MB_YESNO) == IDYES) return SelectTestList(list);
    FileDialogSpec spec;
    spec.open = true;
    spec.multiSelect = true;
    spec.defaultExtension = "tsp";
    spec.filter = "TSP Files (*.tsp)|*.tsp|All Files (*.*)|*.*||";
    std::vector<std::string> chosen;
    if (!Ui().ChooseFiles(spec, &chosen) || chosen.empty()) return false;
    // Several files are opened by bare name from their folder, which the dialog made current.
    if (chosen.size() == 1) {
        // A single chosen file keeps its full path and loads from wherever it is.
        list->entries.push_back(chosen.front());
    } else {
        for (const std::string& path : chosen) list->entries.push_back(AfterLastSeparator(path));
    }
    return true;
}

bool LoadProblem(CTSPDoc& doc, const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes)) return false;
    try {
        CArchive ar(std::move(bytes));
        doc.Serialize(ar);
    } catch (const std::exception&) {
        // A file that is not a problem archive counts as one that cannot be opened.
        return false;
    }
    return true;
}

std::unique_ptr<OwnProgressDialog> OpenStepDialog(const std::string& text) {
    std::unique_ptr<OwnProgressDialog> dialog = Ui().OpenOwnProgressDialog(text);
    ProgressSink& bar = dialog->Progress();
    bar.SetRange(0, 100);
    bar.SetStep(1);
    bar.SetPos(0);
    dialog->ShowProgress();
    // One repaint, so the dialog shows before the long step starts.
    RepaintBetweenSteps();
    return dialog;
}

void RepaintBetweenSteps() { Ui().RepaintWithoutInput(); }

namespace {

bool WriteFileReported(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // On failure the path is shown and false is returned; the caller decides whether to go on.
    if (WriteFileAtomically(path, bytes)) return true;
    FormatMessageBox("%s", ("Test file could not be written: " + path).c_str());
    return false;
}

}  // namespace

bool WriteOptimalTour(CTSPDoc& doc, const std::string& problemPath) {
    // Precondition: the document holds at least one tour, and the first one is written as the
    // optimal tour.
    Tour& tour = doc.m_tours.front();
    const std::string tourPath = problemPath + ".optimal.tor";
    CArchive ar;
    Tour copy = tour;
    copy.Serialize(ar);
    if (!WriteFileReported(tourPath, ar.Bytes())) return false;
    // The tour is marked saved and renamed only after its archive is written, so a failed write
    // leaves it unsaved under its old name.
    tour.unsaved = false;
    tour.name = tourPath;
    const std::string reportPath = tourPath + ".txt";
    // The report is written under a temporary name and renamed, so a failed write leaves no
    // half report behind.
    const std::string temporary = reportPath + ".part";
    bool written = doc.WriteTourInfo(0, temporary);
    if (written) {
        std::error_code ec;
        std::filesystem::rename(temporary, reportPath, ec);
        // A failed rename counts as a failed write and leads to the cleanup below.
        written = !ec;
    }
    if (!written) {
        std::error_code ec;
        // The error-code overload is used, so a temporary file that was never created does not
        // throw.
        std::filesystem::remove(temporary, ec);
        FormatMessageBox("%s", ("Test file could not be written: " + reportPath).c_str());
        return false;
    }
    return true;
}

}  // namespace batch

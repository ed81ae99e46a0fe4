/*
 * Builds a test list from TSP problem files the user picks. The dialog's full paths are split into
 * one folder and the bare file names, and then a save target is chosen. Optimal tour lengths are
 * optional: they are either typed by hand a page at a time or computed by running the caller's
 * solver on each problem. Each computed tour is written beside its problem as a tour archive and a
 * text report before its length is kept. A cancel or failure at any step returns before anything
 * is written; otherwise WriteTestList gets the folder, the names, the lengths (possibly none) and
 * a comment stamped with the local time.
 */
#include <ctime>
#include <filesystem>

#include "document/archive_file.h"
#include "document/test_list.h"
#include "document/tsp_doc.h"
#include "model/helpers.h"
#include "platform/text/format.h"
#include "platform/text/scan.h"
#include "platform/text/text_file.h"
#include "platform/ui/own_progress.h"
#include "platform/ui/ui_port.h"

namespace {

// The generic dialog is filled six labels and six values at a time in this code, so one page holds
// at most six names.
constexpr int kRowsPerPage = 6;

// The lengths typed by hand, a page of six at a time; false when a page is cancelled.
bool AskLengthsByHand(const std::vector<std::string>& names, std::vector<double>* lengths) {
    // Each pass starts the whole entry over: answering No on the summary clears the lengths and
    // asks every page again.
    for (;;) {
        lengths->clear();
        GenericDlgData dlg;
        const int count = static_cast<int>(names.size());
        for (int u = 0; u < count; ++u) {
            // row is the slot of name u on its page; for example, with 8 names, u = 6 lands in row
            // 0 of the second page.
            const int row = u % kRowsPerPage;
            dlg.labels[static_cast<std::size_t>(row)] = StrPrintf("(%d) %s", u + 1, names[static_cast<std::size_t>(u)].c_str());
            // The dialog is shown only when a page is full or the last name is placed; with 8
            // names it shows at u = 5 (rows 0 to 5) and at u = 7 (rows 0 to 1).
            if (row != kRowsPerPage - 1 && u != count - 1) continue;
            for (;;) {
                // Cancelling any page abandons every length entered so far.
                if (!Ui().ShowGenericDialog(dlg)) return false;
                std::vector<double> page;
                for (int r = 0; r <= row; ++r) {
                    double v = 0.0;
                    // The first unreadable value stops the scan, so page comes up short and the
                    // same page is shown again with the typed values still in it.
                    if (!ScanDouble(dlg.values[static_cast<std::size_t>(r)], &v)) break;
                    page.push_back(v);
                }
                if (static_cast<int>(page.size()) == row + 1) {
                    lengths->insert(lengths->end(), page.begin(), page.end());
                    // Clearing both arrays keeps the labels of a full page from showing on a
                    // shorter last page.
                    dlg.labels.fill("");
                    dlg.values.fill("");
                    break;
                }
                Ui().ShowMessage("Bad input.", MB_OK);
            }
        }
        std::string text = "Optimal Lengths:\n";
        for (int u = 0; u < count; ++u)
            text += StrPrintf("(%d)\t%s\t%.2f\n", u + 1, names[static_cast<std::size_t>(u)].c_str(),
                              (*lengths)[static_cast<std::size_t>(u)]);
        // Yes accepts every length; any other answer loops back to the first page.
        if (Ui().ShowMessage(text, MB_YESNO | MB_ICONQUESTION) == IDYES) return true;
    }
}

// Solves every listed problem; false (a message shown) when one cannot be read, solved or
// stored.
bool ComputeLengths(const std::string& directory, const std::vector<std::string>& names, const TestListSolver& solve,
                    std::vector<double>* lengths) {
    // One length is pushed per problem in list order, so each index matches names.
    lengths->clear();
    const int count = static_cast<int>(names.size());
    for (int t = 0; t < count; ++t) {
        const std::string path = JoinTestPath(directory, names[static_cast<std::size_t>(t)]);
        std::vector<std::uint8_t> bytes;
        CTSPDoc problem;
        // A missing file and one that throws while it is deserialised get the same message.
        bool loaded = ReadWholeFile(path, &bytes);
        if (loaded) {
            try {
                CArchive ar(std::move(bytes));
                problem.Serialize(ar);
            } catch (const std::exception&) {
                loaded = false;
            }
        }
        if (!loaded) {
            Ui().ShowMessage("Test file not found: " + path, MB_OK);
            return false;
        }
        bool solved = false;
        {
            // The progress dialog lives only as long as this scope, so it is closed before any
            // message box below.
            std::unique_ptr<OwnProgressDialog> progress =
                Ui().OpenOwnProgressDialog(StrPrintf("Finding optimal for test %d of %d", t + 1, count));
            // Tours stored with the problem are dropped, so front() below is the solver's tour.
            problem.m_tours.clear();
            // An empty solver function counts as a failure and is never called.
            solved = solve && solve(problem, &progress->Progress());
        }
        if (!solved || problem.m_tours.empty()) {
            Ui().ShowMessage("Failed to find an optimal solution.\n" + path, MB_OK);
            return false;
        }
        Tour& tour = problem.m_tours.front();
        // For example, a problem path ending in a.tsp gives a.tsp.optimal.tor and
        // a.tsp.optimal.tor.txt.
        const std::string tourFile = path + ".optimal.tor";
        // This path shows no message of its own.
        if (!WriteTourArchive(tourFile, tour)) return false;
        // The name is set after the archive is written and before the report is written.
        tour.name = path;
        if (!problem.WriteTourInfo(0, tourFile + ".txt")) {
            Ui().ShowMessage(StrPrintf("Cannot write the file %s.", (tourFile + ".txt").c_str()), MB_OK | MB_ICONERROR);
            return false;
        }
        lengths->push_back(tour.length);
    }
    return true;
}

}  // namespace

void MakeTestList(const TestListSolver& solve) {
    std::string when;
    // The time is taken once, so the comment records when the command started rather than when the
    // list is saved.
    FormatLocalTime(std::time(nullptr), "%H:%M:%S, %a %d %b %Y", &when);
    std::string comment = StrPrintf("Created from user selected TSP problems on %s. ", when.c_str());

    FileDialogSpec open;
    open.open = true;
    open.multiSelect = true;
    open.defaultExtension = "tsp";
    open.filter = "TSP Files (*.tsp)|*.tsp|All Files (*.*)|*.*||";
    std::vector<std::string> paths;
    // A cancelled dialog and an empty selection both end the command.
    if (!Ui().ChooseFiles(open, &paths) || paths.empty()) return;
    // The dialog gives full paths: the list keeps their folder once and the bare names.
    const std::string directory = std::filesystem::path(paths.front()).parent_path().string();
    std::vector<std::string> names;
    // Only the first path's folder is kept, so every name is later joined with that one folder.
    for (const std::string& p : paths) names.push_back(std::filesystem::path(p).filename().string());

    std::string shown = StrPrintf("New test list:\nDirectory: %s\nTest files:\n", directory.c_str());
    for (const std::string& n : names) shown += n + "\n";
    Ui().ShowMessage(shown, MB_OK | MB_ICONINFORMATION);

    FileDialogSpec save;
    save.open = false;
    save.overwritePrompt = true;
    save.defaultExtension = "testlist";
    save.filter = "Test List Files (*.testlist)|*.testlist|All Files (*.*)|*.*||";
    std::vector<std::string> target;
    // Only the first chosen path is used as the target.
    if (!Ui().ChooseFiles(save, &target) || target.empty()) return;

    std::vector<double> lengths;
    if (Ui().ShowMessage("Include optimal tour lengths?", MB_YESNO | MB_ICONQUESTION) == IDYES) {
        if (Ui().ShowMessage("Input them by hand? (other choice is to compute)", MB_YESNO | MB_ICONQUESTION) == IDYES) {
            if (!AskLengthsByHand(names, &lengths)) return;
            // The comment is extended only once every length has been accepted.
            comment += "Optimal lengths input by hand.";
        } else if (Ui().ShowMessage("Compute them now?", MB_YESNO | MB_ICONQUESTION) != IDYES) {
            Ui().ShowMessage("Not including optimal tour lengths, then.", MB_OK | MB_ICONINFORMATION);
        } else {
            // The comment is extended before computing; if computing fails the command returns, so
            // no list carries it.
            comment += "Optimal lengths calculated.";
            if (!ComputeLengths(directory, names, solve, &lengths)) return;
        }
    }
    // lengths is empty when lengths were declined.
    if (WriteTestList(target.front(), directory, names, lengths, comment))
        Ui().ShowMessage("Testlist file written.", MB_OK | MB_ICONINFORMATION);
    else
        Ui().ShowMessage("Saving test list failed.", MB_OK);
}

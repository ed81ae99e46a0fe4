// The table of the participants' tours against the optimal ones, one row per problem.

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "document/test_list.h"
#include "document/tsp_doc.h"
#include "model/helpers.h"
#include "model/tour.h"
#include "platform/archive/archive.h"
#include "platform/text/format.h"
#include "platform/text/text_file.h"
#include "platform/ui/job_state.h"
#include "platform/ui/own_progress.h"
#include "platform/ui/ui_port.h"
#include "scripting/batch/batch_commands.h"
#include "scripting/batch/batch_frame.h"

namespace batch {
namespace {

// Reads a whole tour archive. It returns false when the file cannot be read or deserializing
// throws, and callers turn false into an empty cell.
bool ReadTourFile(const std::string& path, Tour* tour) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes)) return false;
    try {
        CArchive ar(std::move(bytes));
        tour->Serialize(ar);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// The integer after the log's last tab; 0 without one.
int TimeFromLog(const std::string& log) {
    const std::size_t tab = log.rfind('\t');
    if (tab == std::string::npos) return 0;
    int ms = 0;
    // Example: a log ending in 'solved\t1520' gives 1520; text after the tab that does not start
    // with a number gives 0.
    if (std::sscanf(log.c_str() + tab + 1, "%d", &ms) != 1) return 0;
    return ms;
}

// "<name>.*.*.tor": the name, a dot, then text holding a dot, ending in ".tor".
bool IsSubjectTourOf(const std::string& file, const std::string& name) {
    const std::string prefix = name + ".";
    const std::string suffix = ".tor";
    // Needs room for the name, its dot, at least one middle character and '.tor'. For name
    // 'p.tsp', 'p.tsp.ann.1.tor' passes because its middle 'ann.1' holds a dot, while
    // 'p.tsp.ann.tor' fails.
    if (file.size() < prefix.size() + suffix.size() + 1) return false;
    if (file.compare(0, prefix.size(), prefix) != 0) return false;
    if (file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    const std::string middle = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
    return middle.find('.') != std::string::npos;
}

// Splits at every dot and keeps empty pieces: 'a..b' gives 'a', '' and 'b', and text without a dot
// gives one piece.
std::vector<std::string> SplitAtDots(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t b = 0;
    for (;;) {
        const std::size_t e = text.find('.', b);
        pieces.push_back(text.substr(b, e == std::string::npos ? std::string::npos : e - b));
        if (e == std::string::npos) return pieces;
        b = e + 1;
    }
}

}  // namespace

void OnAnalyzeSubjectTours() {
    ClearStaleAbortRequest();
    FileDialogSpec spec;
    spec.open = true;
    spec.defaultExtension = "testlist";
    spec.filter = "Test List Files (*.testlist)|*.testlist|All Files (*.*)|*.*||";
    std::vector<std::string> chosen;
    // Cancel or an empty selection ends the command without a message.
    if (!Ui().ChooseFiles(spec, &chosen) || chosen.empty()) return;
    const std::string listPath = chosen.front();
    std::vector<std::string> entries;
    std::string directory;
    if (!ReadTestList(listPath, &entries, &directory)) {
        FormatMessageBox("Error reading test list file");
        return;
    }
    if (entries.empty()) {
        FormatMessageBox("Test list contains no entries!");
        return;
    }
    const bool analysis = Ui().ShowMessage("Analyze euclidian length distortion?", MB_YESNO) == IDYES;

    // The current folder is left alone (a script run may use it meanwhile): every file is
    // joined to the list's directory line, or taken by its bare name when that folder is not
    // there.
    std::error_code ec;
    const std::string folder =
        !directory.empty() && std::filesystem::is_directory(directory, ec) ? directory : std::string();
    auto inFolder = [&folder](const std::string& name) { return EntryPath(folder, name); };
    // The table sits beside the list with its extension replaced: 'run.testlist' gives 'run.txt'.
    // A list path without a dot gives '.txt' joined to the folder.
    const std::size_t dot = listPath.rfind('.');
    const std::string outputPath =
        dot == std::string::npos ? inFolder(".txt") : listPath.substr(0, dot) + ".txt";

    // The subjects, from the first problem's tour files, in name order.
    const std::string firstName = EntryFileName(entries.front());
    std::vector<std::string> found;
    // A missing or unreadable folder sets ec and yields no files, which leaves no subject columns.
    for (const auto& e : std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec)) {
        const std::string file = e.path().filename().string();
        if (IsSubjectTourOf(file, firstName)) found.push_back(file);
    }
    // Sorted, so the subject columns follow file-name order whatever order the directory lists
    // them in.
    std::sort(found.begin(), found.end());
    std::vector<std::string> subjects;
    for (const std::string& file : found) {
        // For 'p.tsp.ann.1.tor' the pieces are p, tsp, ann, 1 and tor, so index 2 gives the
        // subject 'ann' when the problem's file name holds one dot.
        const std::vector<std::string> pieces = SplitAtDots(file);
        if (pieces.size() < 3) {
            FormatMessageBox("Token Error");
            return;
        }
        subjects.push_back(pieces[2]);
    }
    const int n = static_cast<int>(subjects.size());

    // Each group label is followed by n-1 extra tabs so it spans its n subject columns; with 3
    // subjects that is two tabs, and with one or none there are none.
    const std::string gap(n > 1 ? static_cast<std::size_t>(n - 1) : 0, '\t');
    AppendToLogFile("First column is mean increase of city to city distance from Euclidian by obstacles, second is "
                    "standard deviation, third is max distortion.\nFor subjects, first set of columns is length, second "
                    "set of columns is error (length/optimal-1)*100, third is time (msec), fourth is number of vertices "
                    "on path\n\t\t\t\t\t\tLength\t" +
                        gap + "Error\t" + gap + "Time (msec)\t" + gap + "Vertices\n",
                    outputPath);
    // Six leading columns, then four groups in the order Length, Error, Time and Vertices, each
    // with one column per subject.
    std::string titles = "File\tMean\tStddev\tMax\tOptimal\tW/o Obst.";
    for (int group = 0; group < 4; ++group)
        for (const std::string& s : subjects) titles += "\t" + s;
    AppendToLogFile(titles + "\n", outputPath);

    for (const std::string& entry : entries) {
        double freeLength = 0.0;
        const std::string name = EntryFileName(entry);
        auto doc = std::make_unique<CTSPDoc>();
        if (!LoadProblem(*doc, inFolder(name))) {
            // An unreadable problem still writes its name and three empty cells, matching the
            // no-analysis branch, so the columns stay aligned.
            AppendToLogFile(name + "\t\t\t", outputPath);
        } else {
            AppendToLogFile(name + "\t" + (analysis ? doc->GetDistortionStatistics() : std::string("\t\t")), outputPath);
            // Obstacles are removed and distances marked stale, so the depth-first search below
            // measures the tour without walls for the W/o Obst. column.
            doc->m_obstacles.clear();
            doc->m_bDistancesValid = false;
            if (analysis) {
                {
                    // The inner scope closes the step dialog before the repaint.
                    std::unique_ptr<OwnProgressDialog> step = OpenStepDialog("Running DFS without obstacles");
                    doc->m_tours.clear();
                    doc->SolveDFS(DBL_MAX, &step->Progress());
                }
                RepaintBetweenSteps();
                // No tour (too many points, an abort): the cell stays empty.
                if (!doc->m_tours.empty()) freeLength = doc->m_tours.front().length;
            }
        }
        double optimal = -1.0;
        Tour optimalTour;
        // A saved optimal tour takes precedence. Otherwise a length written in the entry is used,
        // and -1 marks that none is known.
        if (ReadTourFile(inFolder(name + ".optimal.tor"), &optimalTour))
            optimal = optimalTour.length;
        else if (HasKnownLength(entry) && std::sscanf(entry.c_str(), "# %lf", &optimal) != 1)
            optimal = -1.0;
        // Non-positive values print as empty cells, and each cell brings its own leading tab.
        std::string row = optimal > 0 ? StrPrintf("\t%.2f", optimal) : std::string("\t");
        row += freeLength > 0 ? StrPrintf("\t%.2f", freeLength) : std::string("\t");
        AppendToLogFile(row, outputPath);

        // The values -1 and 0 mark missing data, and the formatting below prints them as empty
        // cells.
        std::vector<double> lengths(subjects.size(), -1.0);
        std::vector<int> times(subjects.size(), 0), vertices(subjects.size(), 0);
        for (std::size_t s = 0; s < subjects.size(); ++s) {
            Tour tour;
            // Only run 1 of each subject is read, from '<name>.<subject>.1.tor'.
            if (!ReadTourFile(inFolder(name + "." + subjects[s] + ".1.tor"), &tour)) continue;
            lengths[s] = tour.length;
            vertices[s] = static_cast<int>(tour.points.size());
            times[s] = TimeFromLog(tour.log);
        }
        std::string rest;
        for (double l : lengths) rest += l > 0 ? StrPrintf("\t%.2f", l) : std::string("\t");
        // Error in percent: a length of 110 against an optimal of 100 gives (110/100-1)*100 =
        // 10.0.
        for (double l : lengths)
            rest += l > 0 && optimal > 0 ? StrPrintf("\t%.1f", (l / optimal - 1.0) * 100.0) : std::string("\t");
        for (int t : times) rest += t > 0 ? StrPrintf("\t%d", t) : std::string("\t");
        for (int v : vertices) rest += v > 0 ? StrPrintf("\t%d", v) : std::string("\t");
        AppendToLogFile(rest + "\n", outputPath);
    }
    Ui().ShowMessage(StrPrintf("Analysis complete, output to text file %s", outputPath.c_str()), MB_OK | MB_ICONINFORMATION);
}

}  // namespace batch

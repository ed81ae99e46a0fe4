// The classic pyramid run many times over a problem list, one statistics row per tour.

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "document/tsp_doc.h"
#include "model/helpers.h"
#include "model/tour.h"
#include "platform/text/format.h"
#include "platform/text/scan.h"
#include "platform/ui/ask_until_read.h"
#include "platform/ui/job_state.h"
#include "platform/ui/own_progress.h"
#include "platform/ui/ui_port.h"
#include "scripting/batch/batch_commands.h"
#include "scripting/batch/batch_frame.h"

namespace batch {
namespace {

// The settings one pass of the command runs with. Fields the current mode does not ask for keep
// these defaults, because ReadOptions starts from a fresh value.
struct PyramidBatchOptions {
    int pyramids = 1;
    int tours = 1;
    // A bit set. In pixel mode, 1 is the least-change-in-center answer and 2 the cluster-size
    // answer. In quad mode the low bits hold the overlap choice 0, 1 or 2, and 4 marks a full
    // pyramid, so share with a full pyramid gives 6.
    int bits = 0;
    double fraction = 0.0;
    // Ahead and behind k go to the quad FindTour; an asymmetric run forces behindK to 0 whatever
    // was typed.
    int aheadK = 2;
    int behindK = 2;
    int asymmetric = 0;
};

// Exactly one value from the field, as "%d" or "%lf" reads it.
bool OneInt(const std::string& text, int* value) { return std::sscanf(text.c_str(), "%d", value) == 1; }

// Reads the dialog texts by position: pixel mode uses fields 0 to 3 and quad mode fields 0 to 5.
// It returns false as soon as a number does not scan. A yes/no field counts as yes when it holds
// any text at all.
bool ReadOptions(const GenericDlgData& dlg, bool pixel, PyramidBatchOptions* o) {
    *o = PyramidBatchOptions();
    if (pixel) {
        // Zero or negative counts pass here; RunOnce's loops then run no times.
        if (!OneInt(dlg.values[0], &o->pyramids) || !OneInt(dlg.values[1], &o->tours)) return false;
        if (!dlg.values[2].empty()) o->bits += 1;
        if (!dlg.values[3].empty()) o->bits += 2;
        return true;
    }
    const std::string& overlap = dlg.values[0];
    // Any other text, such as "3" or " 2", leaves overlap handling at 0 instead of refusing the
    // entry.
    if (overlap == "0" || overlap == "1" || overlap == "2") o->bits = overlap[0] - '0';
    if (std::sscanf(dlg.values[1].c_str(), "%lf", &o->fraction) != 1) return false;
    if (!OneInt(dlg.values[2], &o->aheadK) || !OneInt(dlg.values[3], &o->behindK)) return false;
    if (!dlg.values[4].empty()) {
        o->asymmetric = 1;
        o->behindK = 0;
    }
    // Bit 4 is added on top of the overlap digit, so shift with a full pyramid gives 5.
    if (!dlg.values[5].empty()) o->bits += 4;
    // Written so that a fraction that is not a number is refused too.
    return o->fraction >= 0.0 && o->fraction <= 1.0;
}

// Share is tested before shift, so bits 3 and 6 both read as "shared". Only the low two bits
// matter, e.g. 4 alone gives "not changed".
std::string OverlapWord(int bits) {
    if (bits & 2) return "shared";
    if (bits & 1) return "shifted";
    return "not changed";
}

// Logs the failure, shows it and ends the run.
void Fail(const std::string& text, const std::string& logPath) {
    // Only logs and shows the text; each caller returns false right after, which ends the run.
    AppendToLogFile(text, logPath);
    FormatMessageBox("%s", text.c_str());
}

// One run over a problem list; false when it ended before completion.
bool RunOnce(const PyramidBatchOptions& o, bool pixel) {
    ProblemList list;
    if (!SelectProblemList(&list)) return false;
    std::vector<double> known;
    // known keeps one value per entry in list order, with 0.0 where no length is known. An entry
    // that carries a known length is cut to its file name, so it loads like the others.
    for (std::string& entry : list.entries) {
        known.push_back(HasKnownLength(entry) ? KnownLength(entry) : 0.0);
        if (HasKnownLength(entry)) entry = EntryFileName(entry);
    }
    std::string proceed = "Proceed with solving the following?\n";
    for (const std::string& entry : list.entries) proceed += entry + "\n";
    // Any answer but Yes returns false, which also ends the command's dialog loop.
    if (Ui().ShowMessage(proceed, MB_YESNO) != IDYES) return false;

    // In the current folder, which the file dialog made the list's own.
    const std::string table = list.seriesName + ".sim.txt";
    // The table and the log are appended to, so repeated runs of a series add rows to the same
    // files.
    const std::string log = list.seriesName + ".sim.log";
    // The quad settings line goes into the table itself, above each run's column header; pixel
    // runs get no such line.
    if (!pixel)
        AppendToLogFile(StrPrintf("Quad pyramid. %s. Cities in overlap %s. Ahead k=%d. Behind k=%d.\n",
                                  o.asymmetric ? "Asymmetric" : "Symmetric",
                                  (OverlapWord(o.bits) + ((o.bits & 4) ? ". Full pyramid" : ". Partial pyramid")).c_str(),
                                  o.aheadK, o.behindK),
                        table);
    // Ten columns; both row formats below fill them in this order.
    AppendToLogFile("File\tPyramid #\tTour #\tBuild Seed\tLayers\tBuild comps\tSolve seed\tTour Length\tSolve comps\t% "
                    "Error\n",
                    table);
    AppendToLogFile(StrPrintf("Start of simulation batch for series %s\n", list.seriesName.c_str()), log);
    if (!pixel)
        AppendToLogFile(StrPrintf("Using quad pyramid with ahead k=%d, solve options=%d, and cities in overlap %s\n",
                                  o.aheadK, o.asymmetric, OverlapWord(o.bits).c_str()),
                        log);

    const int n = static_cast<int>(list.entries.size());
    // One document is reused, and LoadProblem refills it for each problem.
    CTSPDoc doc;
    for (int i = 1; i <= n; ++i) {
        const std::string& name = list.entries[i - 1];
        const std::string path = EntryPath(list.directory, name);
        AppendToLogFile(StrPrintf("Loading problem %s\n", path.c_str()), log);
        if (!LoadProblem(doc, path)) {
            Fail(path + " not found.\nTerminating batch job\n", log);
            return false;
        }
        // The pixel pyramid of the previous problem is emptied, so neither its layers nor its seed
        // carry into this problem.
        doc.m_pixelPyramid.m_layers.clear();
        doc.m_pixelPyramid.m_unsaved = false;
        doc.m_pixelPyramid.m_seed = 0;
        // The step dialog lives for the whole problem. bar points into it and serves every build
        // and solve of this problem, and the dialog closes when step goes out of scope at the end
        // of the iteration.
        std::unique_ptr<OwnProgressDialog> step =
            OpenStepDialog(StrPrintf("Running Pyramid Algorithm for problem %d of %d", i, n));
        ProgressSink* bar = &step->Progress();
        doc.m_tours.clear();
        for (int p = 1; p <= o.pyramids; ++p) {
            // The seed is the clock in seconds, so pyramids built within the same second share a
            // seed.
            const unsigned buildSeed = static_cast<unsigned>(ReadClock().seconds);
            // Neither classic pyramid counts its operations: the counts stay 0.
            const unsigned long buildCount = 0;
            AppendToLogFile(StrPrintf("Begin building pyramid %d of %d for %s.\n", p, o.pyramids, path.c_str()), log);
            if (pixel) {
                AppendToLogFile("Using pixel pyramid\n", log);
                // Rebuilt before every pixel build, since both the pixel build and its FindTour
                // take doc.m_distances.
                if (!doc.UpdateDistanceMatrix()) {
                    Fail(StrPrintf("Error building distance matrix for %s. Aborting\n", path.c_str()), log);
                    return false;
                }
                if (!doc.m_pixelPyramid.BuildPyramid(buildSeed, doc.m_nMapWidth, doc.m_nMapHeight, doc.m_cities,
                                                     doc.m_obstacles, doc.m_distances, o.bits, bar)) {
                    Fail(StrPrintf("Error building pyramid for %s. Aborting\n", path.c_str()), log);
                    return false;
                }
            } else {
                AppendToLogFile("Using quad pyramid\n", log);
                try {
                    // Any exception from the quad build counts as a failure. The two zeros are the
                    // x and y arguments that the script's translation search varies.
                    doc.m_quadPyramid.BuildPyramid(doc.m_nMapWidth, doc.m_nMapHeight, doc.m_cities, doc.m_obstacles,
                                                   o.bits, o.fraction, 0, 0, bar);
                } catch (...) {
                    Fail(StrPrintf("Error building pyramid for %s. Aborting\n", path.c_str()), log);
                    return false;
                }
            }
            RepaintBetweenSteps();
            // Only the pixel pyramid's layer count is recorded; quad rows show 0 layers.
            const int layers = pixel ? static_cast<int>(doc.m_pixelPyramid.m_layers.size()) : 0;
            for (int t = 1; t <= o.tours; ++t) {
                // Each tour of a pyramid gets the next seed, e.g. build seed 1000 and three tours
                // give 1000, 1001 and 1002. The quad solve takes no seed, so in quad rows this
                // column only records the value.
                const unsigned solveSeed = buildSeed + static_cast<unsigned>(t) - 1;
                const unsigned long solveCount = 0;
                std::vector<Tour> tours;
                AppendToLogFile(StrPrintf("Begin finding tour %d of %d for pyramid %d of %s. ", t, o.tours, p, path.c_str()),
                                log);
                double length = 0.0;
                if (pixel) {
                    AppendToLogFile("Using pixel pyramid\n", log);
                    // The last tour of the list is the result. An empty list or an empty last tour
                    // is handled like a failed solve.
                    if (!doc.m_pixelPyramid.FindTour(tours, doc.m_distances, solveSeed, bar) || tours.empty() ||
                        tours.back().ids.empty()) {
                        Fail(StrPrintf("Error solving for %s. Aborting\n", path.c_str()), log);
                        return false;
                    }
                    // The final tour laid around the obstacles along the matrix's paths.
                    std::vector<int> order(tours.back().ids.begin(), tours.back().ids.end());
                    // Closes the city order by repeating its first city unless it already ends
                    // there, e.g. 3 7 5 becomes 3 7 5 3.
                    if (order.front() != order.back()) order.push_back(order.front());
                    length = doc.MatrixPathTour(order).length;
                } else {
                    AppendToLogFile("Using quad pyramid\n", log);
                    try {
                        // -1 and true sit where the script's own solves pass a start city and a
                        // clockwise orientation.
                        doc.m_quadPyramid.FindTour(tours, doc.m_cities, o.asymmetric, o.aheadK, o.behindK, -1, true, bar);
                    } catch (...) {
                        // An exception is handled as an empty result, so it reaches the same
                        // failure below.
                        tours.clear();
                    }
                    if (tours.empty()) {
                        Fail(StrPrintf("Error solving for %s. Aborting\n", path.c_str()), log);
                        return false;
                    }
                    length = tours.back().length;
                }
                RepaintBetweenSteps();
                const double optimal = known[static_cast<std::size_t>(i - 1)];
                // The percent over the known optimum, e.g. length 105 against 100 gives 5.0; with
                // no known length the column shows 0.0.
                const double error = optimal != 0.0 ? (length - optimal) / optimal * 100.0 : 0.0;
                // Both formats fill the same ten columns and differ only in the solve-count
                // column, which is printed as 0.00 here and as 0 below.
                if (!pixel && optimal != 0.0)
                    AppendToLogFile(StrPrintf("%s\t%d\t%d\t%u\t%d\t%lu\t%u\t%0.2f\t%0.2f\t%0.1f\n", name.c_str(), p, t,
                                              buildSeed, layers, buildCount, solveSeed, length, 0.0, error),
                                    table);
                else
                    AppendToLogFile(StrPrintf("%s\t%d\t%d\t%u\t%d\t%lu\t%u\t%0.2f\t%lu\t%0.1f\n", name.c_str(), p, t,
                                              buildSeed, layers, buildCount, solveSeed, length, solveCount, error),
                                    table);
                AppendToLogFile(StrPrintf("Tour complete. Results written to %s.\n", table.c_str()), log);
            }
        }
    }
    // Reached only when every problem, pyramid and tour succeeded.
    FormatMessageBox("Solutions complete for %s. Table of statistics written to disk.", list.seriesName.c_str());
    return true;
}

}  // namespace

void OnPyramidSolveMany() {
    ClearStaleAbortRequest();
    // The pyramid kind is read once, so the whole command, repeated runs included, stays in the
    // mode it started in.
    const bool pixel = g_bPixelPyramid.load();
    GenericDlgData dlg;
    dlg.title = "Pyramid Solving Options";
    if (pixel) {
        // Pixel mode asks four questions; the two empty labels keep six fields, like the quad
        // layout.
        dlg.labels = {"Number of pyramids to build per problem", "Number of solution tours per pyramid",
                      "Use rule of least change in center? (blank for no)",
                      "Limit size of clusters on first layer? (blank for no)", "", ""};
        // The counts start blank, and ReadOptions refuses blank counts, so they must be typed in.
        dlg.values = {"", "", "yes", "yes", "", ""};
    } else {
        dlg.labels = {"Overlap handling 0=none, 1=shift, 2=share", "Fraction of side length considered overlap (0.0-1.0)",
                      "ahead k", "behind k", "Asymetric funnel? (blank for no)", "Build full pyramid? (blank for no)"};
        dlg.values = {"2", "0.15", "2", "2", "", ""};
    }
    // After each completed run the dialog opens again with the texts last entered.
    for (;;) {
        PyramidBatchOptions options;
        // The check lambda reads the dialog's current texts into options through references. A
        // false from AskUntilRead ends the command.
        if (!AskUntilRead(dlg, "An entry was not valid.", [&] { return ReadOptions(dlg, pixel, &options); })) return;
        // A cancelled or failed run ends the command.
        if (!RunOnce(options, pixel)) return;
    }
}

}  // namespace batch

// Problem-set generation: one procedure for random cities and for squares of walls.

#include <cfloat>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "document/test_list.h"
#include "document/tsp_doc.h"
#include "model/distance_matrix.h"
#include "model/helpers.h"
#include "model/random.h"
#include "platform/archive/archive.h"
#include "platform/text/format.h"
#include "platform/text/scan.h"
#include "platform/text/text_file.h"
#include "platform/ui/ask_until_read.h"
#include "platform/ui/job_state.h"
#include "platform/ui/own_progress.h"
#include "platform/ui/ui_port.h"
#include "scripting/batch/batch_commands.h"
#include "scripting/batch/batch_frame.h"

namespace batch {
namespace {

// A problem that the validity check refuses this many times in a row is taken as one the
// parameters cannot give.
constexpr int kMaxInvalidInARow = 1000;
// Each square ring adds six walls, twelve end points, to the problem's points.
constexpr int kPointsPerSquare = 12;

// Both dialogs fill one Parameters. The caller sets squares beforehand, and it decides which
// labels show and which checks run.
struct Parameters {
    bool squares = false;
    std::string name;
    unsigned seed = 0;
    int count = 0;
    int width = 0;
    int height = 0;
    int cities = 0;
    int minimumDistance = 0;
    int squareCount = 0;
    bool alternate = false;
};

// Bounds are inclusive: with 1 to 10000, '10000' is accepted and '0' refused, and text that is not
// a number fails.
bool ReadInt(const std::string& text, int low, int high, int* value) {
    return ScanInt(text, value) && *value >= low && *value <= high;
}

// The first dialog; false on Cancel.
bool AskFirst(GenericDlgData& dlg, Parameters* p) {
    // The title is cleared here, and the same dialog object is reused by AskSecond with new labels
    // and values.
    dlg.title.clear();
    dlg.labels = {"Name of files (suffexed with \"-<num>.tsp\")", "Seed for randomizer", "Number of TSP problems",
                  p->squares ? "X and Y size" : "X size", p->squares ? "" : "Y size", ""};
    // The default seed is the current clock in seconds; the check below refuses a seed of 0.
    dlg.values = {"unnamed", StrPrintf("%u", static_cast<unsigned>(ReadClock().seconds)), "10", "512",
                  p->squares ? "" : "512", ""};
    return AskUntilRead(dlg, "An entry was not valid.", [&] {
        p->name = dlg.values[0];
        // The name must be non-empty, the seed non-zero, the count at least 1 and the width 1 to
        // 10000.
        bool valid = !p->name.empty() && ScanUnsigned(dlg.values[1], &p->seed) && p->seed != 0 &&
                     ReadInt(dlg.values[2], 1, INT32_MAX, &p->count) && ReadInt(dlg.values[3], 1, 10000, &p->width);
        // Squares use one size for both axes, so the blank Y field is never read.
        if (p->squares)
            p->height = p->width;
        else
            valid = valid && ReadInt(dlg.values[4], 1, 10000, &p->height);
        return valid;
    });
}

// The second dialog, on the same object; false on Cancel. Values that can never give a valid
// problem (fewer than two cities, more points than the matrix holds) are refused here, since
// generation would otherwise retry them for ever.
bool AskSecond(GenericDlgData& dlg, Parameters* p) {
    dlg.labels = {"Number of cities", "Minimum distance between cities", p->squares ? "Number of squares" : "",
                  p->squares ? "Alternate square openings?" : "", "", ""};
    dlg.values = {"10", "15", p->squares ? "5" : "", p->squares ? "yes" : "", "", ""};
    return AskUntilRead(dlg, "An entry was not valid.", [&] {
        bool valid = ReadInt(dlg.values[0], 2, kMaxMatrixPoints, &p->cities) &&
                     ReadInt(dlg.values[1], 0, INT32_MAX, &p->minimumDistance);
        if (p->squares) {
            // Example: 10 cities and 5 squares need 10 + 12*5 = 70 points, and that total must fit
            // in kMaxMatrixPoints.
            valid = valid && ReadInt(dlg.values[2], 1, kMaxMatrixPoints, &p->squareCount) &&
                    p->cities + kPointsPerSquare * p->squareCount <= kMaxMatrixPoints;
            // Any non-empty text in the field counts as yes; only an empty field turns alternation
            // off.
            p->alternate = !dlg.values[3].empty();
        }
        return valid;
    });
}

// Advances the generation bar by one and repaints, so progress shows while the batch runs on the
// interface thread.
void StepBar(OwnProgressDialog& dialog) {
    dialog.Progress().StepIt();
    dialog.ShowProgress();
    RepaintBetweenSteps();
}

// Generates until the problem is valid; false when the generator gives up (already shown).
bool Generate(CTSPDoc& doc, const Parameters& p, OwnProgressDialog& bar) {
    const char* giveUp = p.squares ? "Failed to create problem" : "Failed to create cities. Maybe constraints too tight?";
    // invalid counts the attempts CheckValidity refused in a row, and reaching kMaxInvalidInARow
    // ends generation with the give-up message.
    for (int invalid = 0;; ++invalid) {
        if (invalid == kMaxInvalidInARow) {
            FormatMessageBox("%s", giveUp);
            return false;
        }
        // Each attempt starts from an emptied document, and the map size is set again after
        // ResetState.
        doc.m_cities.clear();
        doc.m_obstacles.clear();
        doc.m_tours.clear();
        doc.ResetState();
        doc.m_nMapWidth = p.width;
        doc.m_nMapHeight = p.height;
        bool made;
        if (p.squares)
            made = doc.MakeSquaresWithObstacles(p.width, p.cities, p.minimumDistance, p.squareCount,
                                                1u | (p.alternate ? 2u : 0u), 0);
        else
            made = doc.MakeRandomCities(p.cities, p.minimumDistance, 0, 100);
        // A generator failure, as opposed to a validity refusal, ends at once without another try.
        if (!made) {
            FormatMessageBox("%s", giveUp);
            return false;
        }
        // One bar step per attempt. With the caller's two further steps, a problem that is valid
        // on the first try uses exactly its 3 steps of the 3 * count range, and retries push the
        // bar further.
        StepBar(bar);
        if (doc.CheckValidity()) return true;
    }
}

void MakeMany(bool squares) {
    ClearStaleAbortRequest();
    Parameters p;
    p.squares = squares;
    GenericDlgData dlg;
    // Cancel in either dialog ends the command before anything is written.
    if (!AskFirst(dlg, &p) || !AskSecond(dlg, &p)) return;

    std::string testListPath;
    if (Ui().ShowMessage("Make test list with these problems?", MB_YESNO) == IDYES) {
        FileDialogSpec spec;
        spec.open = false;
        spec.overwritePrompt = false;
        spec.defaultExtension = "testlist";
        spec.fileName = p.name;
        spec.filter = "Test List Files (*.testlist)|*.testlist|All Files (*.*)|*.*||";
        std::vector<std::string> chosen;
        // Cancelling the save dialog ends the whole command.
        if (!Ui().ChooseFiles(spec, &chosen) || chosen.empty()) return;
        testListPath = chosen.front();
    }
    const bool optimal = Ui().ShowMessage("Calculate optimal paths?", MB_YESNO) == IDYES;

    std::string stamp;
    // One stamp serves both the test-list comment and the log's start and end lines.
    FormatLocalTime(ReadClock().seconds, "%H:%M:%S, %a %d %b %Y", &stamp);
    const char* yesNo = p.alternate ? "yes" : "no";
    std::string comment = StrPrintf("Made as part of a batch job on %s", stamp.c_str());
    if (squares) {
        comment += StrPrintf("\n# Seed\t%u\n# Number of problems\t%d\n# X and Y size\t%d", p.seed, p.count, p.width);
        comment += StrPrintf("\n# Number of cities\t%d\n# City Separation\t%d\n# Number of squares\t%d\n"
                             "# Alternate square openings?\t%s",
                             p.cities, p.minimumDistance, p.squareCount, yesNo);
    } else {
        comment += StrPrintf("\n# Seed\t%u\n# Number of problems\t%d\n# X size\t%d\n# Y size\t%d", p.seed, p.count,
                             p.width, p.height);
    }
    if (optimal) comment += "\n# Calculated optimals";

    // Seeded once: the problems are drawn one after another from the running generators.
    CrtSrand(p.seed);
    MersenneTwisterSeed(p.seed);

    // Read after the save dialog, which made the list's folder current: the problems land
    // beside the list.
    std::error_code ec;
    const std::string folder = std::filesystem::current_path(ec).string();
    // The log goes to '<folder>/<name>.txt', beside the problems.
    const std::string logPath = folder + "/" + p.name + ".txt";

    std::unique_ptr<OwnProgressDialog> generation = Ui().OpenOwnProgressDialog("Generating problems...");
    // Three steps per problem: at least one in Generate, one after it and one after the optional
    // solve.
    generation->Progress().SetRange(0, 3 * p.count);
    generation->Progress().SetStep(1);
    generation->Progress().SetPos(0);
    generation->ShowProgress();
    RepaintBetweenSteps();

    std::string start = StrPrintf("Starting batch job named. %s\n", stamp.c_str());
    if (squares) {
        start += StrPrintf("\n\tSeed\t%u\n\tNumber of problems\t%d\n\tX and Y size\t%d", p.seed, p.count, p.width);
        start += StrPrintf("\n\tNumber of cities\t%d\n\tCity Separation\t%d\n\tNumber of squares\t%d\n"
                           "\tAlternate square openings?\t%s\n",
                           p.cities, p.minimumDistance, p.squareCount, yesNo);
    } else {
        start += StrPrintf("\tName\t%s\n\tSeed\t%u\n\tNumber of problems\t%d\n\tX size\t%d\n\tY size\t%d\n",
                           p.name.c_str(), p.seed, p.count, p.width, p.height);
    }
    AppendToLogFile(start, logPath);

    std::vector<std::string> names;
    std::vector<double> lengths;
    for (int i = 1; i <= p.count; ++i) {
        CTSPDoc doc;
        // A failed Generate ends the command without the finishing log lines or the test list.
        if (!Generate(doc, p, *generation)) return;
        StepBar(*generation);

        // Problems are numbered from 1, so the name 'set' gives 'set-1.tsp', 'set-2.tsp' and so
        // on.
        const std::string fileName = StrPrintf("%s-%d.tsp", p.name.c_str(), i);
        const std::string path = folder + "/" + fileName;
        CArchive ar;
        doc.Serialize(ar);
        // A failed write skips this problem completely: it gets no list entry, no optimal tour and
        // no final bar step.
        if (!WriteFileAtomically(path, ar.Bytes())) {
            FormatMessageBox("%s", ("Test file could not be written: " + path).c_str());
            continue;
        }
        names.push_back(fileName);

        if (optimal) {
            {
                std::unique_ptr<OwnProgressDialog> step =
                    OpenStepDialog(StrPrintf(squares ? "Running DFS for test %d of %d" : "Finding optimal for test %d of %d",
                                             i, p.count));
                // Squares are solved by the depth-first search, random cities by the replaceable
                // exact solver, and nothing runs when solveExact is empty.
                if (squares)
                    doc.SolveDFS(DBL_MAX, &step->Progress());
                else if (Services().solveExact)
                    Services().solveExact(doc);
            }
            RepaintBetweenSteps();
            // The check covers both solvers, including a replaced solveExact that finds nothing.
            if (doc.m_tours.empty()) {
                // Without a tour the set cannot be completed: end as a generator that gives up.
                FormatMessageBox("%s", ("No optimal tour was found for " + path + ".").c_str());
                return;
            }
            WriteOptimalTour(doc, path);
            // When optimals are asked for, every listed name gets a length here or the command has
            // returned. Index k of names and lengths therefore refers to the same problem in the
            // block and the test list.
            lengths.push_back(doc.m_tours.front().length);
        }
        StepBar(*generation);
    }
    // The generation dialog is closed before the log is finished and the closing message shows.
    generation.reset();
    RepaintBetweenSteps();

    AppendToLogFile(StrPrintf("Finished making batch job. %s\n", stamp.c_str()), logPath);
    if (optimal) {
        std::string block = "Optimal tour lengths:\n";
        for (std::size_t k = 0; k < names.size(); ++k) block += StrPrintf("%s\t%f\n", names[k].c_str(), lengths[k]);
        AppendToLogFile(block, logPath);
    }
    if (!testListPath.empty()) {
        // Lengths go into the list only when optimal tours were computed; otherwise an empty
        // vector is passed.
        if (!WriteTestList(testListPath, folder, names, optimal ? lengths : std::vector<double>(), comment)) {
            FormatMessageBox("Saving test list failed.");
            return;
        }
        Ui().ShowMessage("Completed creating TSPs and making test list", MB_OK | MB_ICONINFORMATION);
    } else {
        Ui().ShowMessage("Completed creating TSPs", MB_OK | MB_ICONINFORMATION);
    }
}

}  // namespace

void OnMakeManyTests() { MakeMany(false); }
void OnMakeManySquares() { MakeMany(true); }

}  // namespace batch

/*
 * Interprets version-one scripts. Each line that is neither blank nor starts with '#' must equal
 * one of the command texts, ignoring case, and a command may take its parameters from the lines
 * right after it. A Run reads the whole file and walks it once in one of two modes. In check mode
 * it tests parameters, numbers and input files and shows failures in message boxes. In run mode
 * the commands act and failures go to a log beside the script. Settings such as k max, the overlap
 * fraction, the build flags and the start mode carry from command to command. So do one document,
 * its quad pyramid and the last tour pair, so a script must load a problem before building and
 * must have a pyramid before solving. The experiments write tab-separated rows to a table beside
 * the script. The abort flag is looked at after every command and inside the long loops.
 */
#include "scripting/script_v1/script_v1.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdarg>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/tsp_doc.h"
#include "model/helpers.h"
#include "model/random.h"
#include "model/tour.h"
#include "platform/archive/archive.h"
#include "platform/text/format.h"
#include "platform/text/text_file.h"
#include "platform/ui/job_state.h"
#include "platform/ui/ui_port.h"
#include "pyramids/classic/quad_pyramid.h"

namespace scriptv1 {
namespace {

enum class Command {
    printCompareHeader,
    printFitHeader,
    printSolveHeader,
    setKMax,
    overlapFraction,
    startWithSubject,
    startRandomly,
    overlapShift,
    overlapShare,
    overlapNone,
    print,
    loadTsp,
    importTsplib,
    loadQuadPyramid,
    buildQuadPyramid,
    saveQuadPyramid,
    fitModel,
    solveQuadPyramid,
    solveGivenLength,
    bestTranslation,
    compareTours,
};

struct CommandText {
    const char* text;
    Command command;
};

// Matching is against the whole line, so "print" never swallows "print fit header"; the first
// entry that matches is used.
constexpr CommandText kCommands[] = {
    {"print compare header", Command::printCompareHeader},
    {"print fit header", Command::printFitHeader},
    {"print solve header", Command::printSolveHeader},
    {"set k max", Command::setKMax},
    {"overlap fraction", Command::overlapFraction},
    {"start with subject", Command::startWithSubject},
    {"start randomly", Command::startRandomly},
    {"overlap shift", Command::overlapShift},
    {"overlap share", Command::overlapShare},
    {"overlap none", Command::overlapNone},
    {"print", Command::print},
    {"load tsp", Command::loadTsp},
    {"import tsp as tsplib", Command::importTsplib},
    {"load quad pyramid", Command::loadQuadPyramid},
    {"build quad pyramid", Command::buildQuadPyramid},
    {"save quad pyramid", Command::saveQuadPyramid},
    {"fit model", Command::fitModel},
    {"solve quad pyramid", Command::solveQuadPyramid},
    {"solve quad pyramid given optimal tour length", Command::solveGivenLength},
    {"build and solve best translation", Command::bestTranslation},
    {"compare tours", Command::compareTours},
};

// k max above this would make the table's header and the searches' arrays unreasonably large.
constexpr int kLargestKMax = 10000;

// True only when both strings have the same length and agree letter by letter ignoring case. For
// example, "Overlap Share" matches, but "overlap share " with a trailing space does not.
bool EqualNoCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return i == a.size() && b[i] == '\0';
}

// Reads a tour archive; false when the file cannot be read or is not a tour archive.
bool ReadTour(const std::string& path, Tour* tour) {
    // The tour is cleared first and again on a failed parse, so a failure never leaves a half-read
    // tour.
    tour->Clear();
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes)) return false;
    try {
        CArchive ar(std::move(bytes));
        tour->Serialize(ar);
    } catch (const std::exception&) {
        tour->Clear();
        return false;
    }
    return true;
}

// Absolute percent distance, so 110 and 90 against 100 both give 10. The callers keep optimal
// above zero.
double Error(double length, double optimal) { return std::fabs(length - optimal) / optimal * 100.0; }

bool CanOpen(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

class Run {
public:
    // The log and the table sit next to the resolved script, e.g. "exp.script" run from folder
    // "/d" writes "/d/exp.script.log" and "/d/exp.script.txt".
    Run(const std::string& path, bool checkOnly, const std::string& folder)
        : m_folder(folder),
          m_path(path),
          m_check(checkOnly),
          m_logPath(Resolve(path) + ".log"),
          m_tablePath(Resolve(path) + ".txt") {}

    // Returns true only when every command worked and no Abort was requested.
    bool Execute() {
        std::vector<std::string> lines;
        if (!ReadTextLines(Resolve(m_path), &lines)) {
            Ui().ShowMessage("Problem opening script file", MB_OK);
            return false;
        }
        m_lines = std::move(lines);
        if (!m_check) {
            // Run mode seeds both generators with the same clock value and logs it; check mode
            // leaves them alone.
            const unsigned long seed = static_cast<unsigned long>(std::time(nullptr));
            CrtSrand(static_cast<std::uint32_t>(seed));
            MersenneTwisterSeed(static_cast<std::uint32_t>(seed));
            Log(StrPrintf("\nBegin script execution for script %s. Randomizer seed %lu. Using %s random number generator.\n",
                          m_path.c_str(), seed, g_bUseMersenneTwister.load() ? "MT" : "C"));
        }
        std::string line;
        while (NextLine(&line)) {
            // Blank lines and lines starting with '#' are skipped; a line holding only a carriage
            // return is already blank after NextLine.
            if (line.empty() || line[0] == '#') continue;
            const CommandText* found = nullptr;
            for (const CommandText& c : kCommands)
                if (EqualNoCase(line, c.text)) {
                    found = &c;
                    break;
                }
            if (!found) return Fail(StrPrintf("Unrecognized command in line %d\n", m_line));
            // A command that stopped because of an Abort still goes through End, which logs the
            // abort.
            if (!Carry(found->command)) return m_aborted ? End() : false;
            // The abort flag is looked at after every command.
            if (g_bAbortRequested.load()) return End();
        }
        return End();
    }

private:
    // A line of the file, counted, its Windows line end already dropped.
    bool NextLine(std::string* line) {
        if (m_next >= m_lines.size()) return false;
        *line = m_lines[m_next++];
        if (!line->empty() && line->back() == '\r') line->pop_back();
        // m_line is the 1-based number of the line just read, parameter and skipped lines
        // included; every message reports it.
        ++m_line;
        return true;
    }
    void Log(const std::string& text) { AppendToLogFile(text, m_logPath); }
    void Step() {
        // Steps the progress bar published for the running job, when there is one.
        if (ProgressSink* bar = g_pProgressCtrl.load()) bar->StepIt();
    }
    bool Fail(const std::string& message) {
        // Check mode shows the message and run mode logs it. The result is always false, so cases
        // can return it directly.
        if (m_check)
            FormatMessageBox("%s", message.c_str());
        else
            Log(message);
        return false;
    }
    bool End() {
        // Success is logged only in run mode, and an abort in either mode. The result is false
        // exactly when an Abort was requested.
        const bool aborted = g_bAbortRequested.load();
        if (!m_check && !aborted) Log(StrPrintf("Script %s completed successfully\n", m_path.c_str()));
        if (aborted) Log("Scripting aborted\n");
        return !aborted;
    }
    // Reads a parameter line; false after the missing-parameter message.
    bool Param(std::string* text, const char* missing) {
        const int before = m_line;
        if (NextLine(text)) return true;
        return Fail(StrPrintf(missing, before));
    }
    // A relative path of the run is taken from the run's folder when one is given; the texts
    // logged and written stay as the script has them.
    std::string Resolve(const std::string& path) const {
        // Only a leading '/' counts as absolute. With no folder, the path is used as written,
        // relative to the current folder.
        if (m_folder.empty() || path.empty() || path[0] == '/') return path;
        return m_folder + "/" + path;
    }
    bool FileParam(std::string* path, const char* missing, const char* unreadable) {
        if (!Param(path, missing)) return false;
        // Tests in both modes that the file opens, so the check pass already catches a missing
        // input file.
        if (!CanOpen(Resolve(*path))) return Fail(StrPrintf(unreadable, m_line));
        return true;
    }
    bool Carry(Command command) {
        // Every case reads its parameter lines in check mode too, which keeps the line count in
        // step; only the effects are skipped there.
        switch (command) {
            case Command::printCompareHeader:
                if (!m_check) AppendToLogFile("Tour 1\tTour 2\tSimilarity\n", m_tablePath);
                return true;
            case Command::printFitHeader:
                if (!m_check) FitHeader();
                return true;
            case Command::printSolveHeader:
                if (!m_check) SolveHeader();
                return true;
            case Command::setKMax: {
                std::string text;
                if (!Param(&text, "Missing param after line %d\n")) return false;
                int k = 0;
                if (std::sscanf(text.c_str(), "%d", &k) != 1) return Fail(StrPrintf("Param not a integer in line %d\n", m_line));
                // k max must lie between 1 and kLargestKMax; BestTranslation divides by it.
                if (k <= 0) return Fail(StrPrintf("k not positive in line %d\n", m_line));
                if (k > kLargestKMax)
                    return Fail(StrPrintf("k max larger than %d in line %d\n", kLargestKMax, m_line));
                m_kMax = k;
                return true;
            }
            case Command::overlapFraction: {
                std::string text;
                if (!Param(&text, "Missing param after line %d\n")) return false;
                double f = 0.0;
                if (std::sscanf(text.c_str(), "%lf", &f) != 1) return Fail(StrPrintf("Param not a fraction in line %d\n", m_line));
                // Written so that a NaN is refused too.
                if (!(f >= 0.0 && f <= 1.0)) return Fail(StrPrintf("Param out of range (0.0 to 1.0) in line %d\n", m_line));
                m_fraction = f;
                return true;
            }
            case Command::startWithSubject: m_startWithSubject = true; return true;
            case Command::startRandomly: m_startWithSubject = false; return true;
            // The flags use the bits that the batch command passes to the same BuildPyramid: 1
            // shift, 2 share, 4 full pyramid. So "overlap shift" gives 5, a full pyramid with
            // shifting, while share and none leave bit 4 clear.
            case Command::overlapShift: m_flags = 5; return true;
            case Command::overlapShare: m_flags = 2; return true;
            case Command::overlapNone: m_flags = 0; return true;
            case Command::print: {
                std::string text;
                if (!Param(&text, "Missing param after line %d\n")) return false;
                // The parameter line is appended to the table as a row of its own.
                if (!m_check) AppendToLogFile(text + "\n", m_tablePath);
                return true;
            }
            case Command::loadTsp: {
                std::string path;
                if (!FileParam(&path, "Missing filename after line %d\n", "Error reading file in line %d\n")) return false;
                return m_check || LoadTsp(path);
            }
            case Command::importTsplib: {
                std::string path, size;
                if (!FileParam(&path, "Missing filename after line %d\n", "Error reading file in line %d\n")) return false;
                if (!Param(&size, "Missing param after line %d\n")) return false;
                int w = 0, h = 0;
                if (std::sscanf(size.c_str(), "%d %d", &w, &h) != 2)
                    return Fail(StrPrintf("Params not a document size in line %d\n", m_line));
                // Width and height must both be positive, and they are set on the document before
                // the import reads the file.
                if (w <= 0 || h <= 0) return Fail(StrPrintf("Document size invalid in line %d\n", m_line));
                if (m_check) return true;
                m_doc.m_nMapWidth = w;
                m_doc.m_nMapHeight = h;
                Log(StrPrintf("\n\tImporting TSPLIB file from %s\n", path.c_str()));
                if (!m_doc.ReadTSPLIB(Resolve(path), true))
                    return Fail(StrPrintf("Error while importing TSPLIB file in line %d\n", m_line));
                Log(StrPrintf("\tImporting complete complete with translation <%lf, %lf> and scaling %lf.\n",
                              m_doc.m_dImportShiftX, m_doc.m_dImportShiftY, m_doc.m_dImportScale));
                Step();
                return true;
            }
            case Command::loadQuadPyramid: {
                std::string path;
                if (!FileParam(&path, "Missing filename after line %d\n", "Error reading file in line %d\n")) return false;
                return m_check || LoadQuadPyramid(path);
            }
            // Build and the later experiments take the flags and fraction that are current at that
            // point in the script.
            case Command::buildQuadPyramid: return m_check || Build();
            case Command::saveQuadPyramid: {
                std::string path;
                // There is no readability test here, because the file is written, not read.
                if (!Param(&path, "Missing filename after line %d\n")) return false;
                return m_check || SaveQuadPyramid(path);
            }
            case Command::fitModel:
            case Command::solveQuadPyramid:
            // The three experiments take the same two file lines, subject tour first and optimal
            // tour second.
            case Command::bestTranslation: {
                std::string subject, optimal;
                if (!FileParam(&subject, "Missing filename (subject tour) after line %d\n",
                               "Error reading file (subject tour) in line %d\n") ||
                    !FileParam(&optimal, "Missing filename (optimal tour) after line %d\n",
                               "Error reading file (optimal tour) in line %d\n"))
                    return false;
                if (m_check) return true;
                if (command == Command::fitModel) return FitModel(subject, optimal);
                if (command == Command::solveQuadPyramid) return SolveQuad(subject, optimal);
                return BestTranslation(subject, optimal);
            }
            case Command::solveGivenLength: {
                std::string text;
                if (!Param(&text, "Missing param after line %d\n")) return false;
                double length = 0.0;
                if (std::sscanf(text.c_str(), "%lf", &length) != 1)
                    return Fail(StrPrintf("Param not an optimal tour length in line %d\n", m_line));
                // Written so that NaN and infinity are refused too.
                if (!(length > 0.0 && length < HUGE_VAL))
                    return Fail(StrPrintf("Optimal tour length invalid in line %d\n", m_line));
                // The length takes the place of tour files; only the run pass solves.
                return m_check || SolveGivenLength(length);
            }
            case Command::compareTours: {
                std::string first, second;
                if (!FileParam(&first, "Missing filename (tour 1) after line %d\n", "Error reading file (tour 1) in line %d\n") ||
                    !FileParam(&second, "Missing filename (tour 1) after line %d\n", "Error reading file (tour 2) in line %d\n"))
                    return false;
                return m_check || CompareTours(first, second);
            }
        }
        // Reached only for a value outside the enumeration.
        return false;
    }

    // ---- Experiments ----

    std::string StartWord() const { return m_startWithSubject ? "Start same" : "Start random"; }
    static std::string Tabs(int n) { return std::string(static_cast<std::size_t>(n), '\t'); }
    // Writes times blocks of the k values 0 to m_kMax, e.g. k max 2 and times 1 give "\t0\t1\t2".
    std::string Numbers(int times) const {
        std::string text;
        for (int t = 0; t < times; ++t)
            for (int k = 0; k <= m_kMax; ++k) text += StrPrintf("\t%d", k);
        return text;
    }
    // Three header rows for FitModel's rows: titles, the asymmetric and symmetric blocks for error
    // and then for similarity, and the k numbers. Each block is m_kMax + 1 columns wide.
    void FitHeader() {
        const int K = m_kMax;
        AppendToLogFile(StartWord() + "\tError" + Tabs(2 * K + 2) + "Similarity\n", m_tablePath);
        AppendToLogFile("\tAsymmetric" + Tabs(K + 1) + "Symmetric" + Tabs(K + 1) + "Asymmetric" + Tabs(K + 1) +
                            "Symmetric\n",
                        m_tablePath);
        AppendToLogFile("Subject" + Numbers(4) + "\n", m_tablePath);
    }
    void SolveHeader() {
        // Three header rows for BestTranslation's rows. The second and third rows have an extra
        // leading column for the subject's own error, and the first row ends with columns for the
        // chosen translation x and y.
        const int K = m_kMax;
        std::string first = StartWord() + "\tError\t";
        for (int i = 0; i <= K; ++i) first += "\t\t";
        first += "Similarity to subject";
        for (int i = 0; i <= K; ++i) first += "\t\t";
        AppendToLogFile(first + "Translation x\ty\n", m_tablePath);
        AppendToLogFile("\t\tAsymmetric" + Tabs(K + 1) + "Symmetric" + Tabs(K + 1) + "Asymmetric" + Tabs(K + 1) +
                            "Symmetric\n",
                        m_tablePath);
        AppendToLogFile("Subject\tSbj Err" + Numbers(4) + "\n", m_tablePath);
    }

    // Loads the subject and optimal tours and settles the start city and orientation; false
    // after the failure (m_aborted is never set here).
    bool LoadTourPair(const std::string& subject, const std::string& optimal, bool needPyramid, bool translation) {
        // Fit, solve and translation all need cities. needPyramid is false only for the
        // translation search, which builds its own pyramids.
        if (m_doc.m_cities.empty())
            return Fail(StrPrintf("Error solving with quad pyramid: no cities in line %d.\n", m_line));
        if (needPyramid && m_doc.m_quadPyramid.GetLayerCount() == 0)
            return Fail(StrPrintf("Error solving with quad pyramid: no pyramid in line %d.\n", m_line));
        Log(StrPrintf("\tLoading subject and optimal tours from %s and %s\n", subject.c_str(), optimal.c_str()));
        // The subject file was named on the line before the optimal one, hence m_line - 1.
        if (!ReadTour(Resolve(subject), &m_subject)) return Fail(StrPrintf("Error reading file (subject tour) in line %d\n", m_line - 1));
        Step();
        if (!ReadTour(Resolve(optimal), &m_optimal)) return Fail(StrPrintf("Error reading file (optimal tour) in line %d\n", m_line));
        Step();
        if (m_subject.ids.empty()) return Fail(StrPrintf("Error: subject tour has no vertices in line %d\n", m_line - 1));
        // The errors divide by the optimal length.
        if (!(m_optimal.length > 0.0 && m_optimal.length < HUGE_VAL))
            return Fail(StrPrintf("Optimal tour length invalid in line %d\n", m_line));
        // The start city is the subject's first city unless a random start was asked for.
        m_start = m_subject.ids.front();
        if (!m_startWithSubject) {
            const int n = static_cast<int>(m_doc.m_cities.size());
            bool other = false;
            // A random start needs some other city index. With a single city, which is then also
            // the subject's start, this fails instead of looping forever.
            for (int c = 0; c < n && !other; ++c) other = c != m_start;
            if (!other) return Fail(StrPrintf("Error: no other start city in line %d\n", m_line));
            int city;
            do {
                const RandomValue r = g_bUseMersenneTwister.load() ? RandomValue{MersenneTwisterNext(), 4294967295u}
                                                                  : RandomValue{static_cast<std::uint32_t>(CrtRand()), 32767u};
                // Scales the draw onto 0..n-1, e.g. n 10 and a C draw of 16384 out of 32767 give
                // 5. A draw equal to the maximum would give n and is pulled back to n - 1.
                city = static_cast<int>(static_cast<double>(r.value) / r.maximum * n);
                if (city >= n) city = n - 1;
            } while (city == m_subject.ids.front());
            m_start = city;
            Log(StrPrintf("\tUsing random start city: %d\n", m_start));
        }
        // The service can be replaced or emptied; an empty service fails the command.
        const auto& clockwise = PolygonIsClockwiseService();
        if (!clockwise) return Fail(StrPrintf("Error: tour orientation not available in line %d\n", m_line));
        // The orientation comes from the subject tour and is used by every solve of this
        // experiment.
        m_clockwise = clockwise(m_subject);
        Log(StrPrintf(translation ? "\tLoading complete. Starting model fitting with translation using start city %d and "
                                    "orientation %s\n"
                                  : "\tLoading complete. Starting model fitting using start city %d and orientation %s\n",
                      m_start, m_clockwise ? "cw" : "ccw"));
        return true;
    }

    // The outcome of one build or solve. An Abort is reported as aborted even when the call also
    // failed.
    enum class Solved { ok, failed, aborted };
    // One search of the pyramid; the model tour is the list's last. The abort flag is looked at
    // before the failure, and the bar is stepped in between.
    Solved SolveOnce(bool symmetric, int k, int start, bool clockwise, ProgressSink* bar, Tour* model) {
        // A symmetric search uses solve option 0 and looks k cities ahead and k behind. An
        // asymmetric search uses option 1 with behind 0, so k 3 gives 3 and 3, or 3 and 0.
        std::vector<Tour> tours;
        bool ok = true;
        try {
            m_doc.m_quadPyramid.FindTour(tours, m_doc.m_cities, symmetric ? 0 : 1, k, symmetric ? k : 0, start, clockwise,
                                         bar);
        } catch (...) {
            ok = false;
        }
        if (g_bAbortRequested.load()) return Solved::aborted;
        // The published bar is stepped once per solve, on top of whatever FindTour does with bar.
        if (ProgressSink* p = g_pProgressCtrl.load()) p->StepIt();
        if (!ok || tours.empty()) return Solved::failed;
        *model = std::move(tours.back());
        return Solved::ok;
    }
    // The failure or abort of one solve of an experiment; false either way.
    bool SolveFailed(Solved result, bool symmetric, int k) {
        // An Abort only marks m_aborted, so Execute ends through End; a plain failure names the
        // variant and k in the log.
        if (result == Solved::aborted) {
            m_aborted = true;
            return false;
        }
        Log(StrPrintf(symmetric ? "Error solving with quad pyramid: symmetric k=%d\n"
                                : "Error solving with quad pyramid: asymmetric k=%d\n",
                      k));
        return false;
    }
    bool Aborted() {
        // Turns a requested Abort into m_aborted and a true result.
        if (!g_bAbortRequested.load()) return false;
        m_aborted = true;
        return true;
    }

    // Writes one row. It holds the subject name, then the model's error minus the subject's error
    // for asymmetric and then symmetric, each over k 0 to m_kMax, then the similarities in the
    // same order. For example, a subject error of 4.0 and a model error of 3.5 give -0.500.
    bool FitModel(const std::string& subject, const std::string& optimal) {
        if (!LoadTourPair(subject, optimal, true, false)) return false;
        const double lopt = m_optimal.length;
        const double es = Error(m_subject.length, lopt);
        std::string row = subject + "\t";
        std::vector<double> similarity;
        for (int symmetric = 0; symmetric < 2; ++symmetric) {
            for (int k = 0; k <= m_kMax; ++k) {
                Tour model;
                const Solved r = SolveOnce(symmetric, k, m_start, m_clockwise, g_pProgressCtrl.load(), &model);
                if (r != Solved::ok) return SolveFailed(r, symmetric, k);
                row += StrPrintf("%0.3f\t", Error(model.length, lopt) - es);
                similarity.push_back(TourSimilarity(model, m_subject));
            }
            // The abort flag is looked at after each variant's k loop.
            if (Aborted()) return false;
        }
        for (double s : similarity) row += StrPrintf("%0.2f\t", s);
        AppendToLogFile(row + "\n", m_tablePath);
        Step();
        return true;
    }

    // Works like FitModel but writes the subject's error and each model's own error, with no
    // similarities. An Abort is looked at once, after both variants.
    bool SolveQuad(const std::string& subject, const std::string& optimal) {
        if (!LoadTourPair(subject, optimal, true, false)) return false;
        const double lopt = m_optimal.length;
        std::string row = StrPrintf("%s\t%0.3f\t", subject.c_str(), Error(m_subject.length, lopt));
        for (int symmetric = 0; symmetric < 2; ++symmetric)
            for (int k = 0; k <= m_kMax; ++k) {
                Tour model;
                const Solved r = SolveOnce(symmetric, k, m_start, m_clockwise, g_pProgressCtrl.load(), &model);
                if (r != Solved::ok) return SolveFailed(r, symmetric, k);
                row += StrPrintf("%0.3f\t", Error(model.length, lopt));
            }
        if (Aborted()) return false;
        AppendToLogFile(row + "\n", m_tablePath);
        Step();
        return true;
    }

    bool SolveGivenLength(double lopt) {
        // Solves the loaded pyramid against a given optimum, without tour files, starting at -1
        // with clockwise orientation.
        if (m_doc.m_cities.empty())
            return Fail(StrPrintf("Error solving with quad pyramid: no cities in line %d.\n", m_line));
        if (m_doc.m_quadPyramid.GetLayerCount() == 0)
            return Fail(StrPrintf("Error solving with quad pyramid: no pyramid in line %d.\n", m_line));
        // Steps twice, as the experiments that load two tours do.
        Step();
        Step();
        // The row opens with the city count and the pyramid's build time. Each variant then adds
        // its errors followed by its solve times, one per k.
        std::string row = StrPrintf("%d\t\t%0.3lf\t\t", static_cast<int>(m_doc.m_cities.size()),
                                    m_doc.m_quadPyramid.m_buildSeconds);
        const double scale = m_doc.m_dImportScale;
        for (int symmetric = 0; symmetric < 2; ++symmetric) {
            std::string errors, times;
            for (int k = 0; k <= m_kMax; ++k) {
                Tour model;
                const Solved r = SolveOnce(symmetric, k, -1, true, g_pProgressCtrl.load(), &model);
                if (r != Solved::ok) return SolveFailed(r, symmetric, k);
                // With a positive import scale, the model length is divided by it first, e.g. 2000
                // at scale 2 becomes 1000 before the error against lopt.
                const double length = scale > 0.0 ? model.length / scale : model.length;
                errors += StrPrintf("%0.3f\t", Error(length, lopt));
                times += StrPrintf("%0.3lf\t", m_doc.m_quadPyramid.m_solveSeconds);
            }
            row += errors + "\t" + times + (symmetric ? "\n" : "\t\t");
            if (Aborted()) return false;
        }
        AppendToLogFile(row, m_tablePath);
        Step();
        return true;
    }

    // Builds the pyramid; the abort flag is looked at before the failure.
    Solved BuildWith(int flags, int x, int y, ProgressSink* bar) {
        // Builds with the given flags and x, y offsets. An exception becomes a failure, and an
        // Abort wins over both results.
        bool ok = true;
        try {
            m_doc.m_quadPyramid.BuildPyramid(m_doc.m_nMapWidth, m_doc.m_nMapHeight, m_doc.m_cities, m_doc.m_obstacles,
                                             flags, m_fraction, x, y, bar);
        } catch (...) {
            ok = false;
        }
        if (g_bAbortRequested.load()) return Solved::aborted;
        return ok ? Solved::ok : Solved::failed;
    }

    // Restores the running job's bar on every way out of the translation search.
    struct BarAside {
        ProgressSink* saved;
        // Takes the job's bar out of g_pProgressCtrl for the search, so the Step calls made inside
        // the search find none. The destructor puts it back on every return, and Step advances the
        // saved bar directly.
        BarAside() : saved(g_pProgressCtrl.exchange(nullptr)) {}
        ~BarAside() { g_pProgressCtrl = saved; }
        void Step() const {
            if (saved) saved->StepIt();
        }
    };

    bool BestTranslation(const std::string& subject, const std::string& optimal) {
        if (!LoadTourPair(subject, optimal, false, true)) return false;
        const double lopt = m_optimal.length;
        std::string row = StrPrintf("%s\t%0.3f\t", subject.c_str(), Error(m_subject.length, lopt));
        // The search grid: R is an eighth of the map width and s an eighth of R, at least 1. A
        // width of 800 gives R 100 and s 12, so x and y each take 17 values from -100 to 92, and
        // 289 pyramids are built.
        const int R = m_doc.m_nMapWidth / 8;
        const int s = std::max(1, R / 8);
        // Lower scores win, and a tie keeps the earlier translation. Failed builds are skipped, so
        // if every build fails the translation stays 0, 0.
        double bestScore = DBL_MAX;
        int bestX = 0, bestY = 0;
        {
            BarAside bar;
            bool perfect = false;
            for (int x = -R; x <= R && !perfect; x += s) {
                for (int y = -R; y <= R && !perfect; y += s) {
                    // Search builds add bit 8 to the flags and get no bar; the final build below
                    // uses the plain flags.
                    const Solved built = BuildWith(m_flags | 8, x, y, nullptr);
                    bar.Step();
                    if (built == Solved::aborted) {
                        m_aborted = true;
                        return false;
                    }
                    if (built == Solved::failed) continue;
                    double score = 0.0;
                    for (int j = 0; j <= m_kMax; ++j) {
                        Tour model;
                        // Only the symmetric solve is scored during the search.
                        const Solved r = SolveOnce(true, j, m_start, m_clockwise, nullptr, &model);
                        bar.Step();
                        if (r == Solved::aborted) {
                            m_aborted = true;
                            return false;
                        }
                        if (r == Solved::failed) {
                            Log("Error in finding tour with translation, aborting.\n");
                            return false;
                        }
                        // A weighted sum of errors where k 0 counts twice and k max once, e.g. k
                        // max 8 and k 4 give weight 1.5. setKMax keeps m_kMax at least 1.
                        score += (2.0 - static_cast<double>(j) / m_kMax) * Error(model.length, lopt);
                    }
                    if (Aborted()) return false;
                    if (score < bestScore) {
                        bestScore = score;
                        bestX = x;
                        bestY = y;
                    }
                    // A score of 0 cannot be beaten, so the search stops there.
                    if (bestScore == 0.0) perfect = true;
                }
            }
        }
        // Checked once more after the bar is back in place.
        if (Aborted()) return false;
        // The winning translation is rebuilt with the job's bar. The row is then filled as in
        // SolveQuad, followed by the similarities and the translation.
        const Solved built = BuildWith(m_flags, bestX, bestY, g_pProgressCtrl.load());
        if (built == Solved::aborted) {
            m_aborted = true;
            return false;
        }
        if (built == Solved::failed) {
            Log("Error in building pyramid with translation, aborting.\n");
            return false;
        }
        std::vector<double> similarity;
        for (int symmetric = 0; symmetric < 2; ++symmetric) {
            for (int k = 0; k <= m_kMax; ++k) {
                Tour model;
                const Solved r = SolveOnce(symmetric, k, m_start, m_clockwise, g_pProgressCtrl.load(), &model);
                if (r != Solved::ok) return SolveFailed(r, symmetric, k);
                row += StrPrintf("%0.3f\t", Error(model.length, lopt));
                similarity.push_back(TourSimilarity(model, m_subject));
            }
            if (Aborted()) return false;
        }
        for (double v : similarity) row += StrPrintf("%0.2f\t", v);
        row += StrPrintf("%d\t%d\n", bestX, bestY);
        if (Aborted()) return false;
        AppendToLogFile(row, m_tablePath);
        Step();
        return true;
    }

    bool CompareTours(const std::string& first, const std::string& second) {
        // Reads into the same tour pair the experiments use, so it replaces any loaded subject and
        // optimal tours; it needs no cities.
        Log(StrPrintf("\tLoading tour 1 and tour 2 for comparison from %s and %s\n", first.c_str(), second.c_str()));
        if (!ReadTour(Resolve(first), &m_subject)) return Fail(StrPrintf("Error reading file (tour 1) in line %d\n", m_line - 1));
        Step();
        if (!ReadTour(Resolve(second), &m_optimal)) return Fail(StrPrintf("Error reading file (tour 2) in line %d\n", m_line));
        Step();
        AppendToLogFile(StrPrintf("%s\t%s\t%0.2f\n", first.c_str(), second.c_str(), TourSimilarity(m_subject, m_optimal)),
                        m_tablePath);
        return true;
    }

    bool LoadTsp(const std::string& path) {
        Log(StrPrintf("\n\tLoading TSP file from %s\n", path.c_str()));
        // Cities, obstacles and pyramid are cleared first, so a pyramid from an earlier problem is
        // never used with the new cities.
        m_doc.m_cities.clear();
        m_doc.m_obstacles.clear();
        m_doc.m_quadPyramid.Clear();
        std::vector<std::uint8_t> bytes;
        bool loaded = ReadWholeFile(Resolve(path), &bytes);
        if (loaded) {
            try {
                CArchive ar(std::move(bytes));
                m_doc.Serialize(ar);
            } catch (const std::exception&) {
                loaded = false;
            }
        }
        if (!loaded) return Fail(StrPrintf("Error reading file in line %d\n", m_line));
        Log("\tLoading complete\n");
        Step();
        return true;
    }
    bool LoadQuadPyramid(const std::string& path) {
        Log(StrPrintf("\n\tLoading Quad Pyramid from %s\n", path.c_str()));
        // The pyramid is cleared first and again when the file does not fit, so a failed load
        // leaves no pyramid.
        m_doc.m_quadPyramid.Clear();
        std::vector<std::uint8_t> bytes;
        if (!ReadWholeFile(Resolve(path), &bytes)) return Fail(StrPrintf("Error reading file in line %d\n", m_line));
        // A file that does not fit the loaded problem would give tours that skip cities. A saved
        // empty pyramid loads as none: the experiments report a missing pyramid themselves.
        bool fits = false;
        try {
            CArchive ar(std::move(bytes));
            m_doc.m_quadPyramid.Serialize(ar);
            const std::vector<Layer>& layers = m_doc.m_quadPyramid.m_layers;
            // An empty text from LoadedLayersFault means the layers fit. The check is against
            // whatever problem is loaded at that point in the script.
            fits = layers.empty() || QuadPyramid::LoadedLayersFault(layers, m_doc.m_cities.size()).empty();
        } catch (const std::exception&) {
            fits = false;  // a cut or garbled file
        }
        if (!fits) {
            m_doc.m_quadPyramid.Clear();
            return Fail(StrPrintf("Error reading file in line %d\n", m_line));
        }
        Log("\tLoading complete\n");
        Step();
        return true;
    }
    bool Build() {
        // Builds with the current flags and fraction and no translation, and reports to the job's
        // bar.
        if (m_doc.m_cities.empty()) return Fail(StrPrintf("Error in line %d. No TSP loaded.\n", m_line));
        Log("\n\tBuilding full quad pyramid using shifting.\n");
        bool built = true;
        try {
            m_doc.m_quadPyramid.BuildPyramid(m_doc.m_nMapWidth, m_doc.m_nMapHeight, m_doc.m_cities, m_doc.m_obstacles,
                                             m_flags, m_fraction, 0, 0, g_pProgressCtrl.load());
        } catch (...) {
            built = false;
        }
        // An Abort during the build wins over its result.
        if (g_bAbortRequested.load()) {
            m_aborted = true;
            return false;
        }
        if (!built) {
            Log("Error in build, aborting.\n");
            return false;
        }
        Log("\tBuild complete.\n");
        Step();
        return true;
    }
    bool SaveQuadPyramid(const std::string& path) {
        Log(StrPrintf("\n\tSaving Quad Pyramid to %s\n", path.c_str()));
        // Serializes whatever pyramid is present, an empty one included, and the file is written
        // atomically.
        CArchive ar;
        m_doc.m_quadPyramid.Serialize(ar);
        if (!WriteFileAtomically(Resolve(path), ar.Bytes())) return Fail(StrPrintf("Error writing file in line %d\n", m_line));
        Log("\tSave complete\n");
        Step();
        return true;
    }

    std::string m_folder;
    std::string m_path;
    // True for the check pass, which writes nothing and runs no load, build or solve.
    bool m_check;
    std::string m_logPath;
    std::string m_tablePath;
    // The script's lines are read once; m_next is the index of the next line to hand out.
    std::vector<std::string> m_lines;
    std::size_t m_next = 0;
    int m_line = 0;
    // The defaults every script starts from, since each RunScriptV1 call makes a new Run.
    int m_kMax = 8;
    double m_fraction = 0.25;
    bool m_startWithSubject = true;
    int m_flags = 4;
    // Set when a command stopped because of an Abort, so Execute ends through End.
    bool m_aborted = false;
    // One document for the whole script, shared by loads, builds and experiments.
    CTSPDoc m_doc;
    Tour m_subject;
    Tour m_optimal;
    // The start city and orientation set by LoadTourPair for the current experiment.
    int m_start = 0;
    bool m_clockwise = false;
};

}  // namespace

std::function<bool(const Tour&)>& PolygonIsClockwiseService() {
    // A function-local static that starts as PolygonIsClockwise. The returned reference lets
    // callers replace it, and LoadTourPair reads it for each experiment.
    static std::function<bool(const Tour&)> service = PolygonIsClockwise;
    return service;
}

bool RunScriptV1(const std::string& scriptPath, bool checkOnly, const std::string& runFolder) {
    // Each call makes a fresh Run, so the check pass and the run pass of the same script share no
    // settings or document.
    Run run(scriptPath, checkOnly, runFolder);
    return run.Execute();
}

}  // namespace scriptv1

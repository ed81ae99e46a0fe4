#include "scripting/script_v1/script_v1.h"

#include <cctype>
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

bool EqualNoCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return i == a.size() && b[i] == '\0';
}

bool CanOpen(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

class Run {
public:
    Run(const std::string& path, bool checkOnly)
        : m_path(path), m_check(checkOnly), m_logPath(path + ".log"), m_tablePath(path + ".txt") {}

    bool Execute() {
        std::vector<std::string> lines;
        if (!ReadTextLines(m_path, &lines)) {
            Ui().ShowMessage("Problem opening script file", MB_OK);
            return false;
        }
        m_lines = std::move(lines);
        if (!m_check) {
            const unsigned long seed = static_cast<unsigned long>(std::time(nullptr));
            CrtSrand(static_cast<std::uint32_t>(seed));
            MersenneTwisterSeed(static_cast<std::uint32_t>(seed));
            Log(StrPrintf("\nBegin script execution for script %s. Randomizer seed %lu. Using %s random number generator.\n",
                          m_path.c_str(), seed, g_bUseMersenneTwister.load() ? "MT" : "C"));
        }
        std::string line;
        while (NextLine(&line)) {
            if (line.empty() || line[0] == '#') continue;
            const CommandText* found = nullptr;
            for (const CommandText& c : kCommands)
                if (EqualNoCase(line, c.text)) {
                    found = &c;
                    break;
                }
            if (!found) return Fail(StrPrintf("Unrecognized command in line %d\n", m_line));
            if (!Carry(found->command)) return m_aborted ? End() : false;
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
        ++m_line;
        return true;
    }
    void Log(const std::string& text) { AppendToLogFile(text, m_logPath); }
    void Step() {
        if (ProgressSink* bar = g_pProgressCtrl.load()) bar->StepIt();
    }
    bool Fail(const std::string& message) {
        if (m_check)
            FormatMessageBox("%s", message.c_str());
        else
            Log(message);
        return false;
    }
    bool End() {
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
    bool FileParam(std::string* path, const char* missing, const char* unreadable) {
        if (!Param(path, missing)) return false;
        if (!CanOpen(*path)) return Fail(StrPrintf(unreadable, m_line));
        return true;
    }
    bool TwoTourFiles(const char* missing1, const char* unreadable1, const char* missing2, const char* unreadable2) {
        std::string first, second;
        return FileParam(&first, missing1, unreadable1) && FileParam(&second, missing2, unreadable2);
    }

    bool Carry(Command command) {
        switch (command) {
            case Command::printCompareHeader:
            case Command::printFitHeader:
            case Command::printSolveHeader:
                if (m_check) return true;
                return NotBuilt();
            case Command::setKMax: {
                std::string text;
                if (!Param(&text, "Missing param after line %d\n")) return false;
                int k = 0;
                if (std::sscanf(text.c_str(), "%d", &k) != 1) return Fail(StrPrintf("Param not a integer in line %d\n", m_line));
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
            case Command::overlapShift: m_flags = 5; return true;
            case Command::overlapShare: m_flags = 2; return true;
            case Command::overlapNone: m_flags = 0; return true;
            case Command::print: {
                std::string text;
                if (!Param(&text, "Missing param after line %d\n")) return false;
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
                if (w <= 0 || h <= 0) return Fail(StrPrintf("Document size invalid in line %d\n", m_line));
                if (m_check) return true;
                m_doc.m_nMapWidth = w;
                m_doc.m_nMapHeight = h;
                Log(StrPrintf("\n\tImporting TSPLIB file from %s\n", path.c_str()));
                if (!m_doc.ReadTSPLIB(path, true))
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
            case Command::buildQuadPyramid: return m_check || Build();
            case Command::saveQuadPyramid: {
                std::string path;
                if (!Param(&path, "Missing filename after line %d\n")) return false;
                return m_check || SaveQuadPyramid(path);
            }
            case Command::fitModel:
            case Command::solveQuadPyramid:
            case Command::bestTranslation:
                if (!TwoTourFiles("Missing filename (subject tour) after line %d\n",
                                  "Error reading file (subject tour) in line %d\n",
                                  "Missing filename (optimal tour) after line %d\n",
                                  "Error reading file (optimal tour) in line %d\n"))
                    return false;
                return m_check || NotBuilt();
            case Command::solveGivenLength: {
                std::string text;
                if (!Param(&text, "Missing param after line %d\n")) return false;
                double length = 0.0;
                if (std::sscanf(text.c_str(), "%lf", &length) != 1)
                    return Fail(StrPrintf("Param not an optimal tour length in line %d\n", m_line));
                // Written so that NaN and infinity are refused too.
                if (!(length > 0.0 && length < HUGE_VAL))
                    return Fail(StrPrintf("Optimal tour length invalid in line %d\n", m_line));
                return m_check || NotBuilt();
            }
            case Command::compareTours:
                if (!TwoTourFiles("Missing filename (tour 1) after line %d\n", "Error reading file (tour 1) in line %d\n",
                                  "Missing filename (tour 1) after line %d\n", "Error reading file (tour 2) in line %d\n"))
                    return false;
                return m_check || NotBuilt();
        }
        return false;
    }

    // The experiments and their tables are not in this build: the run ends as failed.
    bool NotBuilt() { return Fail(StrPrintf("Command not available in this build in line %d\n", m_line)); }

    bool LoadTsp(const std::string& path) {
        Log(StrPrintf("\n\tLoading TSP file from %s\n", path.c_str()));
        m_doc.m_cities.clear();
        m_doc.m_obstacles.clear();
        m_doc.m_quadPyramid.Clear();
        std::vector<std::uint8_t> bytes;
        bool loaded = ReadWholeFile(path, &bytes);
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
        m_doc.m_quadPyramid.Clear();
        std::vector<std::uint8_t> bytes;
        if (!ReadWholeFile(path, &bytes)) return Fail(StrPrintf("Error reading file in line %d\n", m_line));
        try {
            CArchive ar(std::move(bytes));
            m_doc.m_quadPyramid.Serialize(ar);
        } catch (const std::exception&) {
            m_doc.m_quadPyramid.Clear();
            return Fail(StrPrintf("Error reading file in line %d\n", m_line));
        }
        Log("\tLoading complete\n");
        Step();
        return true;
    }
    bool Build() {
        if (m_doc.m_cities.empty()) return Fail(StrPrintf("Error in line %d. No TSP loaded.\n", m_line));
        Log("\n\tBuilding full quad pyramid using shifting.\n");
        bool built = true;
        try {
            m_doc.m_quadPyramid.BuildPyramid(m_doc.m_nMapWidth, m_doc.m_nMapHeight, m_doc.m_cities, m_doc.m_obstacles,
                                             m_flags, m_fraction, 0, 0, g_pProgressCtrl.load());
        } catch (...) {
            built = false;
        }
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
        CArchive ar;
        m_doc.m_quadPyramid.Serialize(ar);
        if (!WriteFileAtomically(path, ar.Bytes())) return Fail(StrPrintf("Error writing file in line %d\n", m_line));
        Log("\tSave complete\n");
        Step();
        return true;
    }

    std::string m_path;
    bool m_check;
    std::string m_logPath;
    std::string m_tablePath;
    std::vector<std::string> m_lines;
    std::size_t m_next = 0;
    int m_line = 0;
    int m_kMax = 8;
    double m_fraction = 0.25;
    bool m_startWithSubject = true;
    int m_flags = 4;
    bool m_aborted = false;
    CTSPDoc m_doc;
};

}  // namespace

bool RunScriptV1(const std::string& scriptPath, bool checkOnly) {
    Run run(scriptPath, checkOnly);
    return run.Execute();
}

}  // namespace scriptv1

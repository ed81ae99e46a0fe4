#pragma once
// Runs one script file: loads its lines, recognises each through the fingerprint table, calls the
// statement's handler and stops at the first line that fails, after reporting it. A call runs
// another file in a nested interpreter that shares the run's dialog and folder.

#include <string>
#include <vector>

#include "scripting/script_v2/fingerprints.h"
#include "scripting/script_v2/vars.h"

class OwnProgressDialog;
class ProgressSink;
class Tour;

namespace TSPScript {

// The file named in every error report.
inline constexpr const char* kProgramFile = "TSPScript";
// Program lines of the reports that no statement's table lists.
inline constexpr int kLineUserAborted = 192;
inline constexpr int kLineNotMatched = 408;
inline constexpr int kLineBlockTerminator = 418;
// A failure thrown out of a statement (out of memory, a refused model operation).
inline constexpr int kLineStatementFailed = 2200;
// Calls and blocks nested deeper than this would exhaust the script thread's stack.
inline constexpr int kMaxNesting = 200;
inline constexpr int kLineNestingTooDeep = 2201;

// A double as an int: truncated toward zero; not a number or outside the int range gives INT_MIN.
int TruncateToInt(double value);

class ScriptInterpreter {
public:
    using Handler = bool (ScriptInterpreter::*)(const std::vector<std::string>& params);

    // dialog may be null (a headless run): then nothing is tested or shown on it.
    ScriptInterpreter(OwnProgressDialog* dialog, ProgressSink* progressCtrl);
    ~ScriptInterpreter();
    ScriptInterpreter(const ScriptInterpreter&) = delete;
    ScriptInterpreter& operator=(const ScriptInterpreter&) = delete;

    bool LoadScriptFile(const std::string& path);
    bool RunLines(VarsContainer* callerVars);
    bool DispatchLine();
    // Calls handler with the captured texts when pattern matches the current line with exactly
    // groupCount groups: 1 done, -1 failed, 0 no match.
    int MatchCommand(Handler handler, int groupCount, const CompiledPattern& pattern);
    void ReportScriptError(const std::string& message, int lineIndex, const char* programFile, int programLine);
    std::string ResolveScriptPath(const std::string& name) const;

    // The folder the run's relative file names are opened against; empty: the current folder.
    void SetRunFolder(const std::string& folder) { m_runFolder = folder; }
    const std::string& RunFolder() const { return m_runFolder; }

    // ---- Values ----
    static bool IsVariableName(const std::string& text);
    static bool IsQuotedString(const std::string& text);
    static bool IsIntegerLiteral(const std::string& text);
    static bool IsDoubleLiteral(const std::string& text);
    static bool ParseInsertMethod(const std::string& text, int& method);
    // The value of the longest leading part of text that forms a decimal number; 0 when none.
    static double DecimalValue(const std::string& text);
    bool VariableExists(const std::string& name) const;
    bool GetIntValue(const std::string& param, int& value) const;
    bool GetDoubleValue(const std::string& param, double& value) const;
    bool GetStringValue(const std::string& param, std::string& value) const;
    bool SetIntValue(const std::string& name, int value);
    bool SetDoubleValue(const std::string& name, double value);
    bool GetTourValue(const std::string& name, Tour& tour) const;
    bool SetTourValue(const std::string& name, const Tour& tour);

    // ---- Blocks ----
    bool RunBlockUntil(const std::string& terminator);

    // ---- Handlers ----
    bool CmdDim(const std::vector<std::string>& p);
    bool CmdSet(const std::vector<std::string>& p);
    bool CmdMsgbox(const std::vector<std::string>& p);
    bool CmdSeed(const std::vector<std::string>& p);
    bool CmdStringPrepad(const std::vector<std::string>& p);
    bool CmdFor(const std::vector<std::string>& p);
    bool CmdCall(const std::vector<std::string>& p);
    bool CmdExtern(const std::vector<std::string>& p);
    bool CmdPrgSetMajorRange(const std::vector<std::string>& p);
    bool CmdPrgSetMinorRange(const std::vector<std::string>& p);
    bool CmdPrgIncMajor(const std::vector<std::string>& p);
    bool CmdPrgIncMinor(const std::vector<std::string>& p);
    bool CmdPrgResetMajor(const std::vector<std::string>& p);
    bool CmdPrgResetMinor(const std::vector<std::string>& p);

    bool CmdDocSetsize(const std::vector<std::string>& p);
    bool CmdDocGetNumcities(const std::vector<std::string>& p);
    bool CmdDocImportTsplib(const std::vector<std::string>& p);
    bool CmdDocExportTsplib(const std::vector<std::string>& p);
    bool CmdDocAddRandomCities(const std::vector<std::string>& p);
    bool CmdDocQpBuild(const std::vector<std::string>& p);
    bool CmdDocQpSolve(const std::vector<std::string>& p);
    bool CmdDocKestrinOptimal(const std::vector<std::string>& p);
    bool CmdDocShift(const std::vector<std::string>& p);
    bool CmdDocUnshift(const std::vector<std::string>& p);
    bool CmdDocClear(const std::vector<std::string>& p);
    bool CmdDocClearTours(const std::vector<std::string>& p);
    bool CmdDocOpenTsp(const std::vector<std::string>& p);
    bool CmdDocSaveTsp(const std::vector<std::string>& p);
    bool CmdDocBuildGraph(const std::vector<std::string>& p);
    bool CmdDocGraphBuildMst(const std::vector<std::string>& p);
    bool CmdDocGraphClear(const std::vector<std::string>& p);
    bool CmdDocGraphGetLen(const std::vector<std::string>& p);
    bool CmdDocGraphAsXml1(const std::vector<std::string>& p);
    bool CmdDocGetLastTour(const std::vector<std::string>& p);
    bool CmdDocQpGetUnscaledTourlen(const std::vector<std::string>& p);
    bool CmdDocQpGetSolvetime(const std::vector<std::string>& p);
    bool CmdDocQpGetBuildtime(const std::vector<std::string>& p);
    bool CmdDocQpClear(const std::vector<std::string>& p);
    bool CmdDocGetKestrinTime(const std::vector<std::string>& p);
    bool CmdTourGetLength(const std::vector<std::string>& p);
    bool CmdPyramidClear(const std::vector<std::string>& p);
    bool CmdPyramidGetFinalTour(const std::vector<std::string>& p);
    bool CmdPyramidBuildQuad(const std::vector<std::string>& p);
    bool CmdPyramidBuildUquad(const std::vector<std::string>& p);
    bool CmdPyramidBuildBisection(const std::vector<std::string>& p);
    bool CmdPyramidBuildBinary(const std::vector<std::string>& p);
    bool CmdPyramidSolveTree(const std::vector<std::string>& p);
    bool CmdPyramidGetBuildtime(const std::vector<std::string>& p);
    bool CmdPyramidGetSolvetime(const std::vector<std::string>& p);
    bool CmdPyramidGetTotaltime(const std::vector<std::string>& p);
    bool CmdPyramidGetHeight(const std::vector<std::string>& p);
    bool CmdFileOpen(const std::vector<std::string>& p);
    bool CmdFileClose(const std::vector<std::string>& p);
    bool CmdXmlOpen(const std::vector<std::string>& p);
    bool CmdXmlClose(const std::vector<std::string>& p);
    bool CmdXmlWrite(const std::vector<std::string>& p);
    bool CmdXmlSpecifier(const std::vector<std::string>& p);

    // A file path a statement was given: shown is the text messages and the variable show (an
    // absolute path made relative to the script's file where possible), opened the path to
    // open (a relative one against the run's folder).
    void ScriptFilePaths(const std::string& given, std::string* shown, std::string* opened) const;

    // The statement's handler; every statement of the table has one.
    static Handler HandlerFor(Statement statement);

    // ---- State (in the order the run uses it) ----
    std::string m_scriptPath;
    std::string m_lastError;
    ProgressSink* m_pProgressCtrl = nullptr;
    OwnProgressDialog* m_pProgressDlg = nullptr;
    VarsContainer m_vars;
    VarsContainer* m_pCallerVars = nullptr;
    int m_nLineCount = 0;
    int m_nCurrentLine = 0;
    std::vector<std::string> m_lines;

private:
    // The document statements' checks in order (group count, lookup, type); null after a report.
    struct DocChecks {
        std::size_t groups;
        int countLine, lookupLine, typeLine;
        bool secondIsVariable = false;  // group 1 must begin with "$"
        bool secondExists = false;      // and name a variable
    };
    CTSPDoc* CheckDoc(const std::vector<std::string>& p, const DocChecks& c);
    // A file variable named by group 0 for the writing statements; null after a report.
    ScriptFile* CheckOpenFile(const std::vector<std::string>& p, std::size_t groups, int countLine, int fileLine);
    // The pyramid statements' checks (group count and "$", then a pyramid variable); null after
    // a report.
    VarPyramid* CheckPyramid(const std::vector<std::string>& p, std::size_t groups, bool secondExists, int countLine,
                             int pyramidLine);
    // The build statements' checks, then the new pyramid made by make in the variable, built
    // after setUp gave it its parameters.
    // A time getter: the checks, then time of the held pyramid stored into group 1.
    bool StorePyramidTime(const std::vector<std::string>& p, int countLine, int pyramidLine, int storeLine,
                          double (Pyramid::*time)() const);
    template <class Kind, class SetUp>
    bool BuildTreePyramid(const std::vector<std::string>& p, int countLine, int pyramidLine, int docMissingLine,
                          int docTypeLine, SetUp setUp);

    std::string m_runFolder;
    int m_nesting = 0;  // calls and blocks open around the current line, counted across calls
    friend class NestingGuard;
};

}  // namespace TSPScript

/*
 * Runs a loaded script line by line. LoadScriptFile trims each source line, empties comment lines
 * and ends every line with a line feed. RunLines then dispatches from the first line, and
 * DispatchLine tries the fingerprint rows in table order until one matches, then runs that row's
 * handler; the run stops at the first failure. Handlers read parameters through the Get…Value
 * methods, which accept a variable name or a literal, and write results through the Set…Value
 * methods, which convert to the target variable's type. Every failure goes through
 * ReportScriptError, which shows the message, keeps it as the last error and dumps the variables.
 */
#include "scripting/script_v2/interpreter.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <exception>
#include <new>

#include "model/errors.h"
#include "platform/text/format.h"
#include "platform/text/text_file.h"
#include "platform/ui/own_progress.h"
#include "platform/ui/ui_port.h"
#include "pyramids/tree/insert_method.h"

namespace TSPScript {

// Truncates toward zero and maps anything no int can hold to INT_MIN: 3.9 gives 3 and -3.9 gives
// -3, while NaN or 3e10 gives INT_MIN. The range test runs on the truncated double because casting
// an out-of-range double to int is undefined behaviour.
int TruncateToInt(double value) {
    if (std::isnan(value)) return INT_MIN;
    double t = std::trunc(value);
    if (t < static_cast<double>(INT_MIN) || t > static_cast<double>(INT_MAX)) return INT_MIN;
    return static_cast<int>(t);
}

// The dialog may be null, in which case DispatchLine checks for no abort.
ScriptInterpreter::ScriptInterpreter(OwnProgressDialog* dialog, ProgressSink* progressCtrl)
    : m_pProgressCtrl(progressCtrl), m_pProgressDlg(dialog) {}

ScriptInterpreter::~ScriptInterpreter() = default;

namespace {

// The same six characters that isspace accepts in the C locale: space, TAB, CR, LF, VT and FF.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A line of blanks only gives "".
std::string Trim(const std::string& s) {
    std::size_t e = s.size();
    while (e > 0 && IsBlank(s[e - 1])) --e;
    std::size_t b = 0;
    while (b < e && IsBlank(s[b])) ++b;
    return s.substr(b, e - b);
}

}  // namespace

// A read failure changes nothing. Otherwise the old lines are replaced even when the file proves
// empty; in that case false is returned and m_scriptPath keeps the previous path. Every source
// line keeps its place, comments and empty lines included, so a line's index plus one is its
// number in the file, as error reports show it. Example: "  set $a = 1\r" becomes "set $a = 1\n".
bool ScriptInterpreter::LoadScriptFile(const std::string& path) {
    std::vector<std::string> raw;
    if (!ReadTextLines(path, &raw)) return false;
    m_lines.clear();
    m_nLineCount = 0;
    for (const std::string& r : raw) {
        std::string line = Trim(r);
        // A line that starts with an apostrophe after trimming is a comment. It is emptied so that
        // it becomes a lone line feed, which DispatchLine skips.
        if (!line.empty() && line[0] == '\'') line.clear();
        // Every fingerprint pattern is compiled with a trailing line feed, so a line cannot match
        // without one.
        line.push_back('\n');
        m_lines.push_back(std::move(line));
        ++m_nLineCount;
    }
    if (m_nLineCount == 0) return false;
    m_scriptPath = path;
    return true;
}

// The loop advances the member m_nCurrentLine itself, so each dispatch and each error report sees
// the index of the current line. The first failed dispatch ends the run with false.
bool ScriptInterpreter::RunLines(VarsContainer* callerVars) {
    m_pCallerVars = callerVars;
    m_nCurrentLine = 0;
    while (m_nCurrentLine < m_nLineCount) {
        if (!DispatchLine()) return false;
        ++m_nCurrentLine;
    }
    return true;
}

// Returns 0 when the row does not apply, because the pattern fails or the group count differs; 1
// when the handler succeeds; and -1 when it fails. A failing handler therefore ends the search
// instead of letting a later row try the same line.
int ScriptInterpreter::MatchCommand(Handler handler, int groupCount, const CompiledPattern& pattern) {
    std::vector<std::string> groups;
    if (!pattern.Match(m_lines[static_cast<std::size_t>(m_nCurrentLine)], groups)) return 0;
    if (static_cast<int>(groups.size()) != groupCount) return 0;
    return (this->*handler)(groups) ? 1 : -1;
}

bool ScriptInterpreter::DispatchLine() {
    // The abort flag is checked before each line, so an abort takes effect at the next line of a
    // long run.
    if (m_pProgressDlg && m_pProgressDlg->IsAborted()) {
        ReportScriptError("User aborted!", m_nCurrentLine, kProgramFile, kLineUserAborted);
        return false;
    }
    // Empty and comment lines were reduced to a lone line feed by LoadScriptFile.
    if (m_lines[static_cast<std::size_t>(m_nCurrentLine)] == "\n") return true;
    // Exceptions from handlers are reported against this index, taken before any row runs.
    const int line = m_nCurrentLine;
    try {
        for (const Fingerprint& fp : FingerprintTable()) {
            Handler h = HandlerFor(fp.statement);
            // A row whose statement has no handler is passed over.
            if (!h) continue;
            int r = MatchCommand(h, fp.groups, fp.compiled);
            if (r == 1) return true;
            if (r == -1) return false;
        }
    } catch (const numbered_error& e) {
        ReportScriptError("statement failed: " + e.message, line, kProgramFile, kLineStatementFailed);
        return false;
    } catch (const std::bad_alloc&) {
        ReportScriptError("statement failed: out of memory", line, kProgramFile, kLineStatementFailed);
        return false;
    } catch (const std::exception& e) {
        ReportScriptError(std::string("statement failed: ") + e.what(), line, kProgramFile, kLineStatementFailed);
        return false;
    }
    ReportScriptError("Function fingerprint not matched (check syntax)", m_nCurrentLine, kProgramFile,
                      kLineNotMatched);
    return false;
}

void ScriptInterpreter::ReportScriptError(const std::string& message, int lineIndex, const char* programFile,
                                          int programLine) {
    // Script texts are never used as a format.
    std::string text = "Script Error: " + message + "\nScript File: " + m_scriptPath +
                       "\nScript Line: " + std::to_string(lineIndex + 1) + "\nProgram File: " + programFile +
                       "\nProgram Line: " + std::to_string(programLine);
    m_lastError = text;
    Ui().ShowMessage(text, MB_OK);
    m_vars.DumpVariables();
}

namespace {

// "." and ".." resolved by the text alone; empty components dropped.
std::string Canonicalise(const std::string& path) {
    // Example: "/s/../data/./a.tsp" gives "/data/a.tsp". In a relative path a ".." with nothing to
    // remove is kept, so "a/../../b" gives "../b"; in an absolute one it is dropped, so "/../x"
    // gives "/x".
    bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string> parts;
    std::size_t b = 0;
    // The <= lets the part after the last slash be read. A trailing slash yields an empty part,
    // which is dropped.
    while (b <= path.size()) {
        std::size_t e = path.find('/', b);
        if (e == std::string::npos) e = path.size();
        std::string part = path.substr(b, e - b);
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            // A kept ".." is never removed by a later one, so "../../x" stays as it is.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else {
            parts.push_back(part);
        }
        b = e + 1;
    }
    // An empty relative result stays "".
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
    return out;
}

}  // namespace

// Places the name in the current script's folder, after turning backslashes into slashes: the
// script "/s/run.tsc" and the name "..\data\a.tsp" give "/data/a.tsp". A script path with no slash
// gives "", and a script at the root uses "/" as its folder.
std::string ScriptInterpreter::ResolveScriptPath(const std::string& name) const {
    std::size_t slash = m_scriptPath.rfind('/');
    if (slash == std::string::npos) return std::string();
    std::string folder = slash == 0 ? std::string("/") : m_scriptPath.substr(0, slash);
    std::string n = name;
    for (char& c : n)
        if (c == '\\') c = '/';
    // Always appended: an absolute name gives a path below the folder.
    return Canonicalise(folder + "/" + n);
}

namespace {

// Splits on slashes after skipping a leading one, so "/home/u/s" gives home, u and s.
std::vector<std::string> Components(const std::string& canonical) {
    std::vector<std::string> parts;
    std::size_t b = canonical[0] == '/' ? 1 : 0;
    while (b < canonical.size()) {
        std::size_t e = canonical.find('/', b);
        if (e == std::string::npos) e = canonical.size();
        parts.push_back(canonical.substr(b, e - b));
        b = e + 1;
    }
    return parts;
}

}  // namespace

// Gives two forms of a file name: shown, for messages and the variable, and opened, the path
// actually used. Shown is made relative to the script's folder only when both the given name and
// the script path are absolute. A relative name is shown with slashes as given and opened below
// m_runFolder when that is set.
void ScriptInterpreter::ScriptFilePaths(const std::string& given, std::string* shown, std::string* opened) const {
    std::string g = given;
    for (char& c : g)
        if (c == '\\') c = '/';
    const bool absolute = !g.empty() && g[0] == '/';
    std::size_t slash = m_scriptPath.rfind('/');
    if (absolute && !m_scriptPath.empty() && m_scriptPath[0] == '/' && slash != std::string::npos) {
        // The form relative to the script's file, as messages and the variable show it.
        std::vector<std::string> from = Components(Canonicalise(m_scriptPath.substr(0, slash + 1)));
        std::vector<std::string> to = Components(Canonicalise(g));
        // For the script "/home/u/s/run.tsc" and the name "/home/u/d/a.tsp", the common part is
        // home and u, so one step up gives "../d/a.tsp"; a file in the script's own folder gives
        // "./a.tsp".
        std::size_t common = 0;
        while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
        std::string rel;
        for (std::size_t i = common; i < from.size(); ++i) rel += "../";
        if (rel.empty()) rel = "./";
        for (std::size_t i = common; i < to.size(); ++i) rel += (i > common ? "/" : "") + to[i];
        *shown = rel;
        *opened = g;
        return;
    }
    *shown = g;
    // Relative names belong to the run's folder, whatever the current folder is meanwhile.
    *opened = absolute || m_runFolder.empty() ? g : m_runFolder + "/" + g;
}

// ---- Values ----

bool ScriptInterpreter::IsVariableName(const std::string& text) { return !text.empty() && text[0] == '$'; }

// A quoted text needs a quote at each end and none inside: "ab" with its quotes passes, "a"b" with
// its quotes fails, and two quotes alone give the empty text.
bool ScriptInterpreter::IsQuotedString(const std::string& text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
    return text.find('"', 1) == text.size() - 1;
}

// A minus sign is allowed only as the first character, so "-12" passes and "1-2" fails, though the
// value piece lets both through the pattern.
bool ScriptInterpreter::IsIntegerLiteral(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!(c >= '0' && c <= '9') && !(i == 0 && c == '-')) return false;
    }
    return true;
}

// The same rule with points allowed anywhere, so "1.5" and "-.5" pass. Text with two points also
// passes here, and DecimalValue then reads only up to the second point.
bool ScriptInterpreter::IsDoubleLiteral(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!(c >= '0' && c <= '9') && c != '.' && !(i == 0 && c == '-')) return false;
    }
    return true;
}

// The match is exact, case included, and the first equal name wins; its position in
// kInsertMethodNames is the method number.
bool ScriptInterpreter::ParseInsertMethod(const std::string& text, int& method) {
    for (std::size_t i = 0; i < pyramids::kInsertMethodNames.size(); ++i) {
        if (text == pyramids::kInsertMethodNames[i]) {
            method = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

// Reads an optional minus, then digits, then a point with more digits, stopping at the first
// character that fits none of these. "-.5" gives -0.5, "7" is converted as "7.0" and "1.2.3" gives
// 1.2. Text without digits, such as "-" or ".", gives 0.
double ScriptInterpreter::DecimalValue(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    std::string whole, fraction;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') whole.push_back(text[i++]);
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') fraction.push_back(text[i++]);
    }
    if (whole.empty() && fraction.empty()) return 0.0;
    // Only digits and one point reach the conversion: no exponent, no "inf", no locale.
    std::string number = (whole.empty() ? "0" : whole) + "." + (fraction.empty() ? "0" : fraction);
    double value = 0.0;
    const std::from_chars_result read =
        std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed);
    // Out of range leaves value alone: a whole part with a nonzero digit went past the largest
    // double, anything else below the smallest.
    if (read.ec == std::errc::result_out_of_range)
        value = whole.find_first_not_of('0') != std::string::npos ? HUGE_VAL : 0.0;
    return negative ? -value : value;
}

bool ScriptInterpreter::VariableExists(const std::string& name) const { return m_vars.FindVariable(name) != nullptr; }

// A variable must exist and be int or double, and a double is truncated toward zero. A quoted text
// never converts, not even a quoted 3. A numeric literal is read by DecimalValue and truncated, so
// "2.9" gives 2 and a value beyond int range gives INT_MIN. On failure value is left unchanged.
bool ScriptInterpreter::GetIntValue(const std::string& param, int& value) const {
    if (IsVariableName(param)) {
        Var* v = m_vars.FindVariable(param);
        if (!v) return false;
        if (v->m_type == kVarInt) {
            value = static_cast<VarInt*>(v)->m_value;
            return true;
        }
        if (v->m_type == kVarDouble) {
            value = TruncateToInt(static_cast<VarDouble*>(v)->m_value);
            return true;
        }
        return false;
    }
    if (IsQuotedString(param)) return false;
    if (IsIntegerLiteral(param) || IsDoubleLiteral(param)) {
        value = TruncateToInt(DecimalValue(param));
        return true;
    }
    return false;
}

// The same rules as GetIntValue without truncation; an int variable is widened to double.
bool ScriptInterpreter::GetDoubleValue(const std::string& param, double& value) const {
    if (IsVariableName(param)) {
        Var* v = m_vars.FindVariable(param);
        if (!v) return false;
        if (v->m_type == kVarInt) {
            value = static_cast<VarInt*>(v)->m_value;
            return true;
        }
        if (v->m_type == kVarDouble) {
            value = static_cast<VarDouble*>(v)->m_value;
            return true;
        }
        return false;
    }
    if (IsQuotedString(param)) return false;
    if (IsIntegerLiteral(param) || IsDoubleLiteral(param)) {
        value = DecimalValue(param);
        return true;
    }
    return false;
}

// Any existing variable converts through its own ToString, whatever its type. A quoted text loses
// its two quotes, and a numeric literal is kept as written, so "007" stays "007".
bool ScriptInterpreter::GetStringValue(const std::string& param, std::string& value) const {
    if (IsVariableName(param)) {
        Var* v = m_vars.FindVariable(param);
        if (!v) return false;
        value = v->ToString();
        return true;
    }
    if (IsQuotedString(param)) {
        value = param.substr(1, param.size() - 2);
        return true;
    }
    if (IsIntegerLiteral(param) || IsDoubleLiteral(param)) {
        value = param;
        return true;
    }
    return false;
}

// The target must be an existing variable of string, int or double type. A string receives the
// decimal text of value and a double the value itself; any other type is refused.
bool ScriptInterpreter::SetIntValue(const std::string& name, int value) {
    if (!IsVariableName(name)) return false;
    Var* v = m_vars.FindVariable(name);
    if (!v) return false;
    switch (v->m_type) {
        case kVarString: static_cast<VarString*>(v)->m_value = StrPrintf("%d", value); return true;
        case kVarInt: static_cast<VarInt*>(v)->m_value = value; return true;
        case kVarDouble: static_cast<VarDouble*>(v)->m_value = value; return true;
        default: return false;
    }
}

// An int target gets TruncateToInt of the value, so 2.7 gives 2 and NaN gives INT_MIN. A string
// target gets the value formatted with "%lf".
bool ScriptInterpreter::SetDoubleValue(const std::string& name, double value) {
    if (!IsVariableName(name)) return false;
    Var* v = m_vars.FindVariable(name);
    if (!v) return false;
    switch (v->m_type) {
        case kVarString: static_cast<VarString*>(v)->m_value = StrPrintf("%lf", value); return true;
        case kVarInt: static_cast<VarInt*>(v)->m_value = TruncateToInt(value); return true;
        case kVarDouble: static_cast<VarDouble*>(v)->m_value = value; return true;
        default: return false;
    }
}

// Copies a tour out only from an existing tour variable; otherwise tour is left unchanged.
bool ScriptInterpreter::GetTourValue(const std::string& name, Tour& tour) const {
    if (!IsVariableName(name)) return false;
    Var* v = m_vars.FindVariable(name);
    if (!v || v->m_type != kVarTour) return false;
    tour = static_cast<VarTour*>(v)->m_tour;
    return true;
}

// Assigns tour to an existing tour variable; any other target is refused.
bool ScriptInterpreter::SetTourValue(const std::string& name, const Tour& tour) {
    if (!IsVariableName(name)) return false;
    Var* v = m_vars.FindVariable(name);
    if (!v || v->m_type != kVarTour) return false;
    static_cast<VarTour*>(v)->m_tour = tour;
    return true;
}

// A null result makes DispatchLine skip the row. Several rows can share a statement and so a
// handler, as the four forms of pyramid_build_uquad do.
ScriptInterpreter::Handler ScriptInterpreter::HandlerFor(Statement statement) {
    switch (statement) {
        case Statement::kDim: return &ScriptInterpreter::CmdDim;
        case Statement::kSet: return &ScriptInterpreter::CmdSet;
        case Statement::kMsgbox: return &ScriptInterpreter::CmdMsgbox;
        case Statement::kSeed: return &ScriptInterpreter::CmdSeed;
        case Statement::kStringPrepad: return &ScriptInterpreter::CmdStringPrepad;
        case Statement::kFor: return &ScriptInterpreter::CmdFor;
        case Statement::kCall: return &ScriptInterpreter::CmdCall;
        case Statement::kExtern: return &ScriptInterpreter::CmdExtern;
        case Statement::kPrgSetMajorRange: return &ScriptInterpreter::CmdPrgSetMajorRange;
        case Statement::kPrgSetMinorRange: return &ScriptInterpreter::CmdPrgSetMinorRange;
        case Statement::kPrgIncMajor: return &ScriptInterpreter::CmdPrgIncMajor;
        case Statement::kPrgIncMinor: return &ScriptInterpreter::CmdPrgIncMinor;
        case Statement::kPrgResetMajor: return &ScriptInterpreter::CmdPrgResetMajor;
        case Statement::kPrgResetMinor: return &ScriptInterpreter::CmdPrgResetMinor;
        case Statement::kDocSetsize: return &ScriptInterpreter::CmdDocSetsize;
        case Statement::kDocGetNumcities: return &ScriptInterpreter::CmdDocGetNumcities;
        case Statement::kDocImportTsplib: return &ScriptInterpreter::CmdDocImportTsplib;
        case Statement::kDocExportTsplib: return &ScriptInterpreter::CmdDocExportTsplib;
        case Statement::kDocAddRandomCities: return &ScriptInterpreter::CmdDocAddRandomCities;
        case Statement::kDocQpBuild: return &ScriptInterpreter::CmdDocQpBuild;
        case Statement::kDocQpSolve: return &ScriptInterpreter::CmdDocQpSolve;
        case Statement::kDocKestrinOptimal: return &ScriptInterpreter::CmdDocKestrinOptimal;
        case Statement::kPyramidClear: return &ScriptInterpreter::CmdPyramidClear;
        case Statement::kPyramidGetFinalTour: return &ScriptInterpreter::CmdPyramidGetFinalTour;
        case Statement::kPyramidBuildQuad: return &ScriptInterpreter::CmdPyramidBuildQuad;
        case Statement::kPyramidBuildUquad: return &ScriptInterpreter::CmdPyramidBuildUquad;
        case Statement::kPyramidBuildBisection: return &ScriptInterpreter::CmdPyramidBuildBisection;
        case Statement::kPyramidBuildBinary: return &ScriptInterpreter::CmdPyramidBuildBinary;
        case Statement::kPyramidSolveTree: return &ScriptInterpreter::CmdPyramidSolveTree;
        case Statement::kPyramidGetBuildtime: return &ScriptInterpreter::CmdPyramidGetBuildtime;
        case Statement::kPyramidGetSolvetime: return &ScriptInterpreter::CmdPyramidGetSolvetime;
        case Statement::kPyramidGetTotaltime: return &ScriptInterpreter::CmdPyramidGetTotaltime;
        case Statement::kPyramidGetHeight: return &ScriptInterpreter::CmdPyramidGetHeight;
        case Statement::kDocShift: return &ScriptInterpreter::CmdDocShift;
        case Statement::kDocUnshift: return &ScriptInterpreter::CmdDocUnshift;
        case Statement::kDocClear: return &ScriptInterpreter::CmdDocClear;
        case Statement::kDocClearTours: return &ScriptInterpreter::CmdDocClearTours;
        case Statement::kDocOpenTsp: return &ScriptInterpreter::CmdDocOpenTsp;
        case Statement::kDocSaveTsp: return &ScriptInterpreter::CmdDocSaveTsp;
        case Statement::kDocBuildGraph: return &ScriptInterpreter::CmdDocBuildGraph;
        case Statement::kDocGraphBuildMst: return &ScriptInterpreter::CmdDocGraphBuildMst;
        case Statement::kDocGraphClear: return &ScriptInterpreter::CmdDocGraphClear;
        case Statement::kDocGraphGetLen: return &ScriptInterpreter::CmdDocGraphGetLen;
        case Statement::kDocGraphAsXml1: return &ScriptInterpreter::CmdDocGraphAsXml1;
        case Statement::kDocGetLastTour: return &ScriptInterpreter::CmdDocGetLastTour;
        case Statement::kDocQpGetUnscaledTourlen: return &ScriptInterpreter::CmdDocQpGetUnscaledTourlen;
        case Statement::kDocQpGetSolvetime: return &ScriptInterpreter::CmdDocQpGetSolvetime;
        case Statement::kDocQpGetBuildtime: return &ScriptInterpreter::CmdDocQpGetBuildtime;
        case Statement::kDocQpClear: return &ScriptInterpreter::CmdDocQpClear;
        case Statement::kDocGetKestrinTime: return &ScriptInterpreter::CmdDocGetKestrinTime;
        case Statement::kTourGetLength: return &ScriptInterpreter::CmdTourGetLength;
        case Statement::kFileOpen: return &ScriptInterpreter::CmdFileOpen;
        case Statement::kFileClose: return &ScriptInterpreter::CmdFileClose;
        case Statement::kXmlOpen: return &ScriptInterpreter::CmdXmlOpen;
        case Statement::kXmlClose: return &ScriptInterpreter::CmdXmlClose;
        case Statement::kXmlWrite: return &ScriptInterpreter::CmdXmlWrite;
        case Statement::kXmlSpecifier: return &ScriptInterpreter::CmdXmlSpecifier;
        default: return nullptr;
    }
}

}  // namespace TSPScript

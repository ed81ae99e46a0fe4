// The statements that shape a program: for blocks, calls of other script files, and extern.

#include <cstdint>

#include "platform/ui/own_progress.h"
#include "scripting/script_v2/interpreter.h"

namespace TSPScript {

namespace {

// Stored lines keep their newline, so a terminator matches only a line holding exactly that word;
// the same holds for the blank-line test in CmdCall.
constexpr const char* kNext = "next\n";
constexpr const char* kEndCall = "endcall\n";
constexpr const char* kTooDeep = "calls and blocks nested too deeply";

// Tries every kFor fingerprint on the line. The empty-range skip in CmdFor uses it to count nested
// for lines, so an inner block's "next" is not taken for the outer one's.
bool IsForLine(const std::string& line) {
    std::vector<std::string> groups;
    for (const Fingerprint& fp : FingerprintTable())
        if (fp.statement == Statement::kFor && fp.compiled.Match(line, groups)) return true;
    return false;
}

}  // namespace

// Counts a block or call open around the lines it runs.
class NestingGuard {
public:
    // The count rises here and falls in the destructor, so every return path out of CmdFor
    // restores m_nesting; copying is deleted so the count cannot be lowered twice.
    explicit NestingGuard(ScriptInterpreter& in) : m_in(in) { ++m_in.m_nesting; }
    ~NestingGuard() { --m_in.m_nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    ScriptInterpreter& m_in;
};

// Dispatches each line after m_nCurrentLine until the terminator. On success m_nCurrentLine is
// left on the terminator line. A missing terminator is reported against the opening line, not the
// last line read.
bool ScriptInterpreter::RunBlockUntil(const std::string& terminator) {
    const int opening = m_nCurrentLine;
    for (m_nCurrentLine = opening + 1; m_nCurrentLine < m_nLineCount; ++m_nCurrentLine) {
        if (m_lines[static_cast<std::size_t>(m_nCurrentLine)] == terminator) return true;
        if (!DispatchLine()) return false;
    }
    ReportScriptError("block terminator not found", opening, kProgramFile, kLineBlockTerminator);
    return false;
}

// Takes iterator, start, end and an optional step, and runs the body with an inclusive range. For
// example, "i 1 3" runs the body with i equal to 1, 2 and 3, then stops with i at 4, which the
// variable keeps.
bool ScriptInterpreter::CmdFor(const std::vector<std::string>& p) {
    if ((p.size() != 3 && p.size() != 4) || !IsVariableName(p[0])) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 829);
        return false;
    }
    Var* it = m_vars.FindVariable(p[0]);
    if (!it) {
        ReportScriptError("invalid itterator", m_nCurrentLine, kProgramFile, 832);
        return false;
    }
    if (it->m_type != kVarInt && it->m_type != kVarDouble) {
        ReportScriptError("invalid type for itterator", m_nCurrentLine, kProgramFile, 877);
        return false;
    }
    // The check comes before the guard; for blocks and calls share the one m_nesting counter and
    // the one kMaxNesting limit.
    if (m_nesting >= kMaxNesting) {
        ReportScriptError(kTooDeep, m_nCurrentLine, kProgramFile, kLineNestingTooDeep);
        return false;
    }
    NestingGuard guard(*this);
    const int forLine = m_nCurrentLine;
    const bool isInt = it->m_type == kVarInt;
    // A step of 1 is used when only three parameters are given.
    int iStart = 0, iEnd = 0, iStep = 1;
    double dStart = 0, dEnd = 0, dStep = 1.0;
    if (isInt) {
        if (!GetIntValue(p[1], iStart)) {
            ReportScriptError("invalid parameter for 'for' loop", m_nCurrentLine, kProgramFile, 843);
            return false;
        }
        if (!GetIntValue(p[2], iEnd)) {
            ReportScriptError("invalid parameter for 'for' loop", m_nCurrentLine, kProgramFile, 845);
            return false;
        }
        if (p.size() == 4 && !GetIntValue(p[3], iStep)) {
            ReportScriptError("invalid parameter for 'for' loop", m_nCurrentLine, kProgramFile, 848);
            return false;
        }
        static_cast<VarInt*>(it)->m_value = iStart;
    } else {
        if (!GetDoubleValue(p[1], dStart)) {
            ReportScriptError("invalid parameter for 'for' loop", m_nCurrentLine, kProgramFile, 862);
            return false;
        }
        if (!GetDoubleValue(p[2], dEnd)) {
            ReportScriptError("invalid parameter for 'for' loop", m_nCurrentLine, kProgramFile, 864);
            return false;
        }
        if (p.size() == 4 && !GetDoubleValue(p[3], dStep)) {
            ReportScriptError("invalid parameter for 'for' loop", m_nCurrentLine, kProgramFile, 867);
            return false;
        }
        static_cast<VarDouble*>(it)->m_value = dStart;
    }
    // Reads the variable afresh on each test, so a body that assigns to the iterator changes how
    // often the loop runs.
    auto inRange = [&] {
        return isInt ? static_cast<VarInt*>(it)->m_value <= iEnd : static_cast<VarDouble*>(it)->m_value <= dEnd;
    };

    // When the start already exceeds the end, the lines are scanned rather than run. For "for a /
    // for b / next / next", the inner "for" raises depth to 1, its "next" lowers it to 0, and the
    // second "next" ends the scan. m_nCurrentLine is left there, so the caller continues after it.
    if (!inRange()) {
        // An empty range runs nothing: go on after the block's own "next".
        int depth = 0;
        for (int l = forLine + 1; l < m_nLineCount; ++l) {
            const std::string& line = m_lines[static_cast<std::size_t>(l)];
            if (line == kNext) {
                if (depth == 0) {
                    m_nCurrentLine = l;
                    return true;
                }
                --depth;
            } else if (IsForLine(line)) {
                ++depth;
            }
        }
        ReportScriptError("block terminator not found", forLine, kProgramFile, kLineBlockTerminator);
        return false;
    }

    // A block without lines tests no abort of its own; the loop does it for such a block.
    const bool emptyBody = forLine + 1 < m_nLineCount && m_lines[static_cast<std::size_t>(forLine) + 1] == kNext;
    while (inRange()) {
        if (emptyBody && m_pProgressDlg && m_pProgressDlg->IsAborted()) {
            ReportScriptError("User aborted!", forLine, kProgramFile, kLineUserAborted);
            return false;
        }
        // RunBlockUntil starts one line after m_nCurrentLine, so each pass must rewind to the for
        // line.
        m_nCurrentLine = forLine;
        if (!RunBlockUntil(kNext)) return false;
        if (isInt) {
            int& v = static_cast<VarInt*>(it)->m_value;
            // The sum is taken in 64 bits so the test below sees the true result. For example, v =
            // 2147483647 with step 1 gives sum 2147483648; v wraps to -2147483648 and the loop
            // ends.
            std::int64_t sum = static_cast<std::int64_t>(v) + iStep;
            v = static_cast<int>(static_cast<std::uint32_t>(sum));
            // Past the int range the loop ends; the iterator keeps the wrapped value.
            if (sum > INT32_MAX || sum < INT32_MIN) break;
        } else {
            static_cast<VarDouble*>(it)->m_value += dStep;
        }
    }
    return true;
}

// Takes one parameter, the script name. Each following non-blank line up to "endcall" must match
// ParamLinePattern with two groups. The first group is the name used in the called script; the
// second must be an existing variable of this script.
bool ScriptInterpreter::CmdCall(const std::vector<std::string>& p) {
    if (p.size() != 1) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 771);
        return false;
    }
    const int callLine = m_nCurrentLine;
    if (m_nesting >= kMaxNesting) {
        ReportScriptError(kTooDeep, callLine, kProgramFile, kLineNestingTooDeep);
        return false;
    }
    VarsContainer pass;
    bool ended = false;
    for (m_nCurrentLine = callLine + 1; m_nCurrentLine < m_nLineCount; ++m_nCurrentLine) {
        const std::string& line = m_lines[static_cast<std::size_t>(m_nCurrentLine)];
        if (line == "\n") continue;
        if (line == kEndCall) {
            ended = true;
            break;
        }
        std::vector<std::string> groups;
        if (!ParamLinePattern().Match(line, groups)) {
            ReportScriptError("could not parse line, looking for parameter to pass", m_nCurrentLine, kProgramFile, 785);
            return false;
        }
        if (groups.size() != 2) {
            ReportScriptError("regex parsing error", m_nCurrentLine, kProgramFile, 787);
            return false;
        }
        Var* passed = m_vars.FindVariable(groups[1]);
        if (!passed) {
            ReportScriptError("variable to pass does not exist", m_nCurrentLine, kProgramFile, 790);
            return false;
        }
        if (!pass.AddVariable(groups[0], passed, false)) {
            ReportScriptError("invalid parameter name to pass as", m_nCurrentLine, kProgramFile, 792);
            return false;
        }
    }
    // Reaching the end of the file without "endcall" is reported against the call line.
    if (!ended) {
        ReportScriptError("call block not ended with 'endcall'", callLine, kProgramFile, 796);
        return false;
    }
    // The called script gets its own interpreter but shares the progress dialog, progress control
    // and run folder. Its nesting starts one deeper, so the depth limit spans calls across files.
    ScriptInterpreter called(m_pProgressDlg, m_pProgressCtrl);
    called.m_runFolder = m_runFolder;
    called.m_nesting = m_nesting + 1;
    std::string name;
    // A name that cannot be read as a string becomes empty and is passed on to ResolveScriptPath.
    if (!GetStringValue(p[0], name)) name.clear();
    std::string path = ResolveScriptPath(name);
    if (!called.LoadScriptFile(path)) {
        ReportScriptError("error with call, cannot load script from file " + path, callLine, kProgramFile, 805);
        return false;
    }
    if (!called.RunLines(&pass)) {
        // The called script has shown its own report.
        m_lastError = called.m_lastError;
        // Only the error text is taken over, so the failure is not shown twice.
        return false;
    }
    return true;
}

// Looks the name up only in m_pCallerVars; without caller variables the lookup is skipped and
// "extern variable not found" is reported. A found variable is added to this script's variables
// under the same name.
bool ScriptInterpreter::CmdExtern(const std::vector<std::string>& p) {
    if (p.size() != 1 || !IsVariableName(p[0])) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 817);
        return false;
    }
    Var* var = m_pCallerVars ? m_pCallerVars->FindVariable(p[0]) : nullptr;
    if (!var) {
        ReportScriptError("extern variable not found", m_nCurrentLine, kProgramFile, 820);
        return false;
    }
    if (!m_vars.AddVariable(p[0], var, false)) {
        ReportScriptError("could not declare this extern variable", m_nCurrentLine, kProgramFile, 822);
        return false;
    }
    return true;
}

}  // namespace TSPScript

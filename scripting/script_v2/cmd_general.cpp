// The statements that work on plain values: dim, set, msgbox, seed and string_prepad.

#include <cmath>

#include "model/random.h"
#include "platform/ui/ui_port.h"
#include "scripting/script_v2/interpreter.h"

namespace TSPScript {

// Creates a variable of the type that p[1] names and adds it to the table under p[0].
bool ScriptInterpreter::CmdDim(const std::vector<std::string>& p) {
    if (p.size() != 2 || !IsVariableName(p[0])) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 632);
        return false;
    }
    std::unique_ptr<Var> var = MakeVariable(p[1]);
    if (!var) {
        ReportScriptError("invalid type", m_nCurrentLine, kProgramFile, 649);
        return false;
    }
    // The table receives the raw pointer, and release runs only after AddVariable succeeds. On
    // failure the unique_ptr still owns the new variable and deletes it; on success the table
    // alone holds it.
    if (!m_vars.AddVariable(p[0], var.get(), true)) {
        ReportScriptError("'dim' cannot be used on an existing variable", m_nCurrentLine, kProgramFile, 653);
        return false;
    }
    var.release();
    return true;
}

// There are two forms. Two groups copy one value into the target according to its type; four
// groups compute p[1] op p[3]. The target must exist before anything is read.
bool ScriptInterpreter::CmdSet(const std::vector<std::string>& p) {
    if ((p.size() != 2 && p.size() != 4) || !IsVariableName(p[0]) || !VariableExists(p[0])) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 660);
        return false;
    }
    Var* target = m_vars.FindVariable(p[0]);
    if (p.size() == 2) {
        switch (target->m_type) {
            case kVarString: {
                std::string s;
                if (!GetStringValue(p[1], s)) {
                    ReportScriptError("could not get value", m_nCurrentLine, kProgramFile, 670);
                    return false;
                }
                static_cast<VarString*>(target)->m_value = s;
                return true;
            }
            case kVarInt: {
                int v = 0;
                if (!GetIntValue(p[1], v)) {
                    ReportScriptError("could not get value", m_nCurrentLine, kProgramFile, 678);
                    return false;
                }
                static_cast<VarInt*>(target)->m_value = v;
                return true;
            }
            case kVarDouble: {
                double v = 0.0;
                if (!GetDoubleValue(p[1], v)) {
                    ReportScriptError("could not get value", m_nCurrentLine, kProgramFile, 686);
                    return false;
                }
                static_cast<VarDouble*>(target)->m_value = v;
                return true;
            }
            case kVarTour: {
                Tour t;
                if (!GetTourValue(p[1], t)) {
                    ReportScriptError("could not get value", m_nCurrentLine, kProgramFile, 694);
                    return false;
                }
                static_cast<VarTour*>(target)->m_tour = std::move(t);
                return true;
            }
            // Doc and file targets fall here, as does any type without a case above, so they
            // cannot be assigned in the two-group form.
            default: ReportScriptError("invalid type", m_nCurrentLine, kProgramFile, 699); return false;
        }
    }
    const std::string& op = p[2];
    if (target->m_type == kVarString) {
        std::string a, b;
        // A string operand that does not read fails the run without a report of its own.
        if (!GetStringValue(p[1], a) || !GetStringValue(p[3], b)) return false;
        if (op != "+") {
            ReportScriptError("invalid operator", m_nCurrentLine, kProgramFile, 744);
            return false;
        }
        static_cast<VarString*>(target)->m_value = a + b;
        return true;
    }
    if (target->m_type == kVarInt || target->m_type == kVarDouble) {
        // Int and double targets both compute in double.
        double a = 0.0, b = 0.0;
        if (!GetDoubleValue(p[1], a) || !GetDoubleValue(p[3], b)) {
            ReportScriptError("invalid variable after operator", m_nCurrentLine, kProgramFile, 712);
            return false;
        }
        double r = 0.0;
        // "error" gives the difference relative to a. Example: a 100 and b 110 give 10 / 100 =
        // 0.1.
        if (op == "+")
            r = a + b;
        else if (op == "-")
            r = a - b;
        else if (op == "*")
            r = a * b;
        else if (op == "/")
            r = a / b;
        else if (op == "error")
            r = std::fabs(a - b) / a;
        else {
            ReportScriptError("invalid operator", m_nCurrentLine, kProgramFile, 725);
            return false;
        }
        // An int target gets the double result through TruncateToInt. Example: 7 / 2 computes 3.5,
        // which an int target passes to TruncateToInt, while a double target keeps 3.5.
        if (target->m_type == kVarInt)
            static_cast<VarInt*>(target)->m_value = TruncateToInt(r);
        else
            static_cast<VarDouble*>(target)->m_value = r;
        return true;
    }
    ReportScriptError("invalid type", m_nCurrentLine, kProgramFile, 750);
    return false;
}

// Shows the string value in a message box with "Script: " in front and an OK button. Example:
// "done" shows "Script: done".
bool ScriptInterpreter::CmdMsgbox(const std::vector<std::string>& p) {
    if (p.size() != 1) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 760);
        return false;
    }
    std::string text;
    if (!GetStringValue(p[0], text)) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 763);
        return false;
    }
    Ui().ShowMessage("Script: " + text, MB_OK);
    return true;
}

// Seeds both the C runtime generator and the Mersenne Twister with the same value.
bool ScriptInterpreter::CmdSeed(const std::vector<std::string>& p) {
    if (p.size() != 1) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 886);
        return false;
    }
    int seed = 0;
    if (!GetIntValue(p[0], seed)) {
        ReportScriptError("could not parse new seed value", m_nCurrentLine, kProgramFile, 891);
        return false;
    }
    // Zero seeds too, unlike SeedRandomGenerators; the run-time generator is this thread's.
    CrtSrand(static_cast<std::uint32_t>(seed));
    MersenneTwisterSeed(static_cast<std::uint32_t>(seed));
    return true;
}

// Pads a string variable on the left with one character until it reaches a target length.
bool ScriptInterpreter::CmdStringPrepad(const std::vector<std::string>& p) {
    if (p.size() != 3 || !IsVariableName(p[0])) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 926);
        return false;
    }
    Var* v = m_vars.FindVariable(p[0]);
    if (!v) {
        ReportScriptError("invalid parameter 1", m_nCurrentLine, kProgramFile, 930);
        return false;
    }
    if (v->m_type != kVarString) {
        ReportScriptError("first parameter must be of type doc", m_nCurrentLine, kProgramFile, 932);
        return false;
    }
    std::string pad;
    if (!GetStringValue(p[1], pad)) {
        ReportScriptError("invalid parameter 2", m_nCurrentLine, kProgramFile, 939);
        return false;
    }
    if (pad.size() != 1) {
        ReportScriptError("the padding string (parameter 2) must be of length 1", m_nCurrentLine, kProgramFile, 941);
        return false;
    }
    int length = 0;
    if (!GetIntValue(p[2], length)) {
        ReportScriptError("invalid parameter 3", m_nCurrentLine, kProgramFile, 943);
        return false;
    }
    std::string& text = static_cast<VarString*>(v)->m_value;
    // This check keeps length minus size from going negative before it becomes a size_t.
    if (length < static_cast<int>(text.size())) {
        ReportScriptError("the target length (parameter 3) must be at least the length of the original string (parameter 1)",
                          m_nCurrentLine, kProgramFile, 945);
        return false;
    }
    // Inserts length minus size copies of the pad at position 0. Example: "7" with pad "0" and
    // length 3 becomes "007"; a length equal to the current size inserts nothing.
    text.insert(0, static_cast<std::size_t>(length) - text.size(), pad[0]);
    return true;
}

}  // namespace TSPScript

// The statements that give a script its output: a tour's length, files opened for writing or
// appending, and lines of XML written into them byte for byte.

#include "scripting/script_v2/interpreter.h"

namespace TSPScript {

namespace {

// The XML declaration line with its line end: 40 bytes.
constexpr const char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

}  // namespace

// p[1] must name an existing variable. That is checked with the count, before p[0] is looked up or
// its type tested.
bool ScriptInterpreter::CmdTourGetLength(const std::vector<std::string>& p) {
    if (p.size() != 2 || !IsVariableName(p[0]) || !IsVariableName(p[1]) || !VariableExists(p[1])) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 1926);
        return false;
    }
    Var* v = m_vars.FindVariable(p[0]);
    if (!v) {
        ReportScriptError("invalid parameter", m_nCurrentLine, kProgramFile, 1930);
        return false;
    }
    if (v->m_type != kVarTour) {
        ReportScriptError("first parameter must be of type tour", m_nCurrentLine, kProgramFile, 1932);
        return false;
    }
    // The stored length, as the tour's maker left it.
    if (!SetDoubleValue(p[1], static_cast<VarTour*>(v)->m_tour.length)) {
        ReportScriptError("could not store value", m_nCurrentLine, kProgramFile, 1937);
        return false;
    }
    return true;
}

// Opens the file variable on the opened path from ScriptFilePaths and keeps shown for messages.
// Two groups open for overwriting; a third group names the mode.
bool ScriptInterpreter::CmdFileOpen(const std::vector<std::string>& p) {
    if ((p.size() != 2 && p.size() != 3) || !IsVariableName(p[0])) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 1946);
        return false;
    }
    Var* v = m_vars.FindVariable(p[0]);
    if (!v || v->m_type != kVarFile) {
        ReportScriptError("invalid parameter 1", m_nCurrentLine, kProgramFile, 1950);
        return false;
    }
    std::string given, shown, opened;
    if (!GetStringValue(p[1], given)) {
        ReportScriptError("invalid parameter 2", m_nCurrentLine, kProgramFile, 1957);
        return false;
    }
    ScriptFilePaths(given, &shown, &opened);
    std::string mode = "overwrite";
    if (p.size() == 3 && !GetStringValue(p[2], mode)) {
        ReportScriptError("invalid parameter 3", m_nCurrentLine, kProgramFile, 1963);
        return false;
    }
    ScriptFile& file = static_cast<VarFile*>(v)->m_file;
    // Modes compare exactly: "overwrite" and "append" are accepted, and a change of case such as
    // "Append" ends in the unrecognized-filemode message.
    if (mode == "overwrite") {
        if (!file.Open(opened, shown, ScriptFile::Mode::kOverwrite)) {
            ReportScriptError("cannot open file for writing: " + shown, m_nCurrentLine, kProgramFile, 1968);
            return false;
        }
        return true;
    }
    if (mode == "append") {
        if (!file.Open(opened, shown, ScriptFile::Mode::kAppend)) {
            ReportScriptError("cannot open file for writing and appending: " + shown, m_nCurrentLine, kProgramFile,
                              1973);
            return false;
        }
        return true;
    }
    ReportScriptError("unrecognized filemode", m_nCurrentLine, kProgramFile, 1977);
    return false;
}

// Close is called on the variable's file whether or not it is open; only the count and the type
// are checked.
bool ScriptInterpreter::CmdFileClose(const std::vector<std::string>& p) {
    if (p.size() != 1 || !IsVariableName(p[0])) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 1985);
        return false;
    }
    Var* v = m_vars.FindVariable(p[0]);
    if (!v || v->m_type != kVarFile) {
        ReportScriptError("invalid parameter 1", m_nCurrentLine, kProgramFile, 1989);
        return false;
    }
    // Writes are unbuffered: closing is all there is to do.
    static_cast<VarFile*>(v)->m_file.Close();
    return true;
}

// Shared front check of the xml statements: the exact group count, then a file variable whose file
// is open. It returns the file inside the variable, so writes go straight to it.
ScriptFile* ScriptInterpreter::CheckOpenFile(const std::vector<std::string>& p, std::size_t groups, int countLine,
                                             int fileLine) {
    if (p.size() != groups || !IsVariableName(p[0])) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, countLine);
        return nullptr;
    }
    Var* v = m_vars.FindVariable(p[0]);
    // A file variable with no open file has nowhere to write.
    if (!v || v->m_type != kVarFile || !static_cast<VarFile*>(v)->m_file.IsOpen()) {
        ReportScriptError("invalid parameter 1", m_nCurrentLine, kProgramFile, fileLine);
        return nullptr;
    }
    return &static_cast<VarFile*>(v)->m_file;
}

namespace {

// A failed write reports the same message and number as a closed file.
bool WriteOrReport(ScriptInterpreter& in, ScriptFile& file, const std::string& bytes, int fileLine) {
    if (file.Write(bytes)) return true;
    in.ReportScriptError("invalid parameter 1", in.m_nCurrentLine, kProgramFile, fileLine);
    return false;
}

}  // namespace

// Writes an opening tag with the name exactly as the string value gives it. Example: the name
// "run" writes the seven bytes "<run>\r\n".
bool ScriptInterpreter::CmdXmlOpen(const std::vector<std::string>& p) {
    ScriptFile* file = CheckOpenFile(p, 2, 2002, 2006);
    if (!file) return false;
    std::string name;
    if (!GetStringValue(p[1], name)) {
        ReportScriptError("invalid parameter 2", m_nCurrentLine, kProgramFile, 2012);
        return false;
    }
    return WriteOrReport(*this, *file, "<" + name + ">\r\n", 2006);
}

// Writes the closing tag. Nothing pairs it with an earlier opening tag, so tags nest only as the
// script orders them.
bool ScriptInterpreter::CmdXmlClose(const std::vector<std::string>& p) {
    ScriptFile* file = CheckOpenFile(p, 2, 2023, 2027);
    if (!file) return false;
    std::string name;
    if (!GetStringValue(p[1], name)) {
        ReportScriptError("invalid parameter 2", m_nCurrentLine, kProgramFile, 2033);
        return false;
    }
    return WriteOrReport(*this, *file, "</" + name + ">\r\n", 2027);
}

// Example: the name "len" and the value "42" write "<len>42</len>\r\n". The value is written as
// given, with none of its characters changed.
bool ScriptInterpreter::CmdXmlWrite(const std::vector<std::string>& p) {
    ScriptFile* file = CheckOpenFile(p, 3, 2044, 2048);
    if (!file) return false;
    std::string name, value;
    if (!GetStringValue(p[1], name)) {
        ReportScriptError("invalid parameter 2", m_nCurrentLine, kProgramFile, 2055);
        return false;
    }
    if (!GetStringValue(p[2], value)) {
        ReportScriptError("invalid parameter 3", m_nCurrentLine, kProgramFile, 2057);
        return false;
    }
    return WriteOrReport(*this, *file, "<" + name + ">" + value + "</" + name + ">\r\n", 2048);
}

bool ScriptInterpreter::CmdXmlSpecifier(const std::vector<std::string>& p) {
    ScriptFile* file = CheckOpenFile(p, 1, 2068, 2072);
    if (!file) return false;
    // sizeof counts the terminating null, so the minus one writes the declaration and its line end
    // without it.
    return WriteOrReport(*this, *file, std::string(kXmlDeclaration, sizeof kXmlDeclaration - 1), 2072);
}

}  // namespace TSPScript

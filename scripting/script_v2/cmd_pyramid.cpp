// The statements on a pyramid variable: building one of the four tree kinds from a document
// variable's cities, solving it with given settings, and reading its final tour, times and height.

#include <exception>
#include <memory>

#include "pyramids/tree/bisection_pyramid.h"
#include "pyramids/tree/cut_pyramid.h"
#include "pyramids/tree/quad_pyramid.h"
#include "pyramids/tree/tree_pyramid.h"
#include "scripting/script_v2/interpreter.h"

namespace TSPScript {

// Checks a statement whose parameters must all be variable names. The count must equal groups and,
// with secondExists, the second variable must also be defined; then the first must name a pyramid
// variable. On failure it reports, with countLine for a count or name problem and pyramidLine for
// the first parameter, and returns null. A pyramid variable whose pyramid was cleared still
// passes, so callers that use the pyramid test m_pyramid themselves.
VarPyramid* ScriptInterpreter::CheckPyramid(const std::vector<std::string>& p, std::size_t groups, bool secondExists,
                                            int countLine, int pyramidLine) {
    bool countOk = p.size() == groups;
    // The loop stops at the first parameter that is not a variable name, so "$p 3" fails at "3"
    // and the existence test below is never reached.
    for (std::size_t i = 0; countOk && i < p.size(); ++i) countOk = IsVariableName(p[i]);
    if (countOk && secondExists) countOk = VariableExists(p[1]);
    if (!countOk) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, countLine);
        return nullptr;
    }
    Var* v = m_vars.FindVariable(p[0]);
    if (!v || v->m_type != kVarPyramid) {
        ReportScriptError("invalid parameter 1", m_nCurrentLine, kProgramFile, pyramidLine);
        return nullptr;
    }
    return static_cast<VarPyramid*>(v);
}

// The shared path of the four build statements. The checks come in a fixed order, each with its
// own reported number: two to five parameters with the first two being variable names, then a
// pyramid variable first, then an existing doc variable second. Only then is a new pyramid of Kind
// made and handed to setUp, which reads and applies that kind's own parameters. The variable's
// pyramid is replaced only after setUp succeeds, so a bad setting leaves the previous pyramid in
// place.
template <class Kind, class SetUp>
bool ScriptInterpreter::BuildTreePyramid(const std::vector<std::string>& p, int countLine, int pyramidLine,
                                         int docMissingLine, int docTypeLine, SetUp setUp) {
    if (p.size() < 2 || p.size() > 5 || !IsVariableName(p[0]) || !IsVariableName(p[1])) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, countLine);
        return false;
    }
    Var* pv = m_vars.FindVariable(p[0]);
    if (!pv || pv->m_type != kVarPyramid) {
        ReportScriptError("invalid parameter 1", m_nCurrentLine, kProgramFile, pyramidLine);
        return false;
    }
    Var* dv = m_vars.FindVariable(p[1]);
    if (!dv) {
        ReportScriptError("invalid parameter", m_nCurrentLine, kProgramFile, docMissingLine);
        return false;
    }
    if (dv->m_type != kVarDoc) {
        ReportScriptError("second parameter must be of type doc", m_nCurrentLine, kProgramFile, docTypeLine);
        return false;
    }
    // The new pyramid lives in this local owner until setUp accepts the settings; on a false
    // return it is destroyed here and the variable is untouched.
    auto pyramid = std::make_unique<Kind>();
    // setUp reads the statement's own values (reporting a failed read) before anything changes.
    if (!setUp(*pyramid)) return false;
    // The old pyramid is released before Build runs, so no path after this point gives it back.
    VarPyramid* var = static_cast<VarPyramid*>(pv);
    var->m_pyramid.reset();
    var->m_pyramid = std::move(pyramid);
    // The document is only read, through a const reference; Build gets its cities, its obstacles
    // and its map width and height.
    const CTSPDoc& doc = static_cast<VarDoc*>(dv)->m_doc;
    try {
        var->m_pyramid->Build(doc.m_cities, doc.m_obstacles, Size{doc.m_nMapWidth, doc.m_nMapHeight});
    } catch (const std::exception&) {
        // A build that cannot be made is a failed build: the variable keeps the unbuilt pyramid.
    }
    // True whether or not Build threw, so the run goes on to the next script line.
    return true;
}

// The count test here narrows the two to five parameters that BuildTreePyramid allows to exactly
// two, the pyramid and the doc variable; a quad pyramid takes no settings, so setUp accepts it as
// it is.
bool ScriptInterpreter::CmdPyramidBuildQuad(const std::vector<std::string>& p) {
    if (p.size() != 2) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 1663);
        return false;
    }
    return BuildTreePyramid<pyramids::QuadPyramid>(p, 1663, 1667, 1673, 1675,
                                                   [](pyramids::QuadPyramid&) { return true; });
}

// The parameter count decides what the trailing items mean. Two gives x 0, y 0 and overlap 0;
// three reads the third as overlap; four reads x and y; five reads x, y and overlap. For example
// "pyramid_build_uquad $p $d 10 20 0.5" calls SetCutParameters(10, 20, 0.5), and
// "pyramid_build_uquad $p $d 0.5" calls SetCutParameters(0, 0, 0.5). Integer items given as
// decimals are truncated, so 10.9 gives 10.
bool ScriptInterpreter::CmdPyramidBuildUquad(const std::vector<std::string>& p) {
    return BuildTreePyramid<pyramids::UQuadPyramid>(p, 1690, 1694, 1700, 1702, [&](pyramids::UQuadPyramid& pyr) {
        int x = 0, y = 0;
        double overlap = 0.0;  // not the kind's own default
        if (p.size() >= 4) {
            if (!GetIntValue(p[2], x)) {
                ReportScriptError("invalid param, x_trans", m_nCurrentLine, kProgramFile, 1711);
                return false;
            }
            if (!GetIntValue(p[3], y)) {
                ReportScriptError("invalid param 4, y_trans", m_nCurrentLine, kProgramFile, 1713);
                return false;
            }
        }
        if (p.size() == 5 && !GetDoubleValue(p[4], overlap)) {
            ReportScriptError("invalid param 5, overlap", m_nCurrentLine, kProgramFile, 1716);
            return false;
        }
        // With three parameters the third item is the overlap, not x, and x and y stay 0.
        if (p.size() == 3 && !GetDoubleValue(p[2], overlap)) {
            ReportScriptError("invalid param 5, overlap", m_nCurrentLine, kProgramFile, 1719);
            return false;
        }
        pyr.SetCutParameters(x, y, overlap);
        return true;
    });
}

// Exactly three parameters. The third is read as an integer, truncating a decimal such as "4.7" to
// 4, and is stored directly as the pyramid's maximum kernel grid size.
bool ScriptInterpreter::CmdPyramidBuildBisection(const std::vector<std::string>& p) {
    if (p.size() != 3) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 1735);
        return false;
    }
    return BuildTreePyramid<pyramids::BisectionPyramid>(p, 1735, 1739, 1745, 1747,
                                                        [&](pyramids::BisectionPyramid& pyr) {
        int gridSize = 0;
        if (!GetIntValue(p[2], gridSize)) {
            ReportScriptError("could not evaluate parameter 3", m_nCurrentLine, kProgramFile, 1753);
            return false;
        }
        pyr.m_maxKernelGridSize = gridSize;
        return true;
    });
}

// Exactly two parameters. The binary pyramid is always given cut parameters 0, 0 and 0.0 before it
// is built.
bool ScriptInterpreter::CmdPyramidBuildBinary(const std::vector<std::string>& p) {
    if (p.size() != 2) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 1768);
        return false;
    }
    return BuildTreePyramid<pyramids::BinaryPyramid>(p, 1768, 1772, 1778, 1780, [](pyramids::BinaryPyramid& pyr) {
        pyr.SetCutParameters(0, 0, 0.0);
        return true;
    });
}

// Reads six parameters in order: the pyramid variable; forward, backward and start as integers;
// the insert method as a name; and balance as an integer, where any nonzero value means true.
// Every value is read and checked before the pyramid's kind, so a bad value is reported even for a
// non-tree pyramid. The settings are stored on the tree and FindTour runs at once; only kFindDone
// counts as success.
bool ScriptInterpreter::CmdPyramidSolveTree(const std::vector<std::string>& p) {
    if (p.size() != 6 || !IsVariableName(p[0])) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 1798);
        return false;
    }
    Var* v = m_vars.FindVariable(p[0]);
    if (!v || v->m_type != kVarPyramid) {
        ReportScriptError("invalid parameter 1", m_nCurrentLine, kProgramFile, 1802);
        return false;
    }
    int forward = 0, backward = 0, start = 0, method = 0, balance = 0;
    if (!GetIntValue(p[1], forward)) {
        ReportScriptError("could not evaluate parameter 2", m_nCurrentLine, kProgramFile, 1814);
        return false;
    }
    if (!GetIntValue(p[2], backward)) {
        ReportScriptError("could not evaluate parameter 3", m_nCurrentLine, kProgramFile, 1816);
        return false;
    }
    if (!GetIntValue(p[3], start)) {
        ReportScriptError("could not evaluate parameter 4", m_nCurrentLine, kProgramFile, 1818);
        return false;
    }
    std::string methodName;
    if (!GetStringValue(p[4], methodName)) {
        ReportScriptError("could not evaluate parameter 5", m_nCurrentLine, kProgramFile, 1821);
        return false;
    }
    // The method text, which comes from a quoted string or a variable's text, must equal one of
    // the insert-method names exactly; its index becomes the method number.
    if (!ParseInsertMethod(methodName, method)) {
        ReportScriptError("could not parse parameter 5", m_nCurrentLine, kProgramFile, 1823);
        return false;
    }
    if (!GetIntValue(p[5], balance)) {
        ReportScriptError("could not evaluate parameter 6", m_nCurrentLine, kProgramFile, 1826);
        return false;
    }
    // Casting a null pointer yields null, so both a pyramid kind not derived from TreePyramid and
    // a variable whose pyramid was cleared end here with the same report.
    auto* tree = dynamic_cast<pyramids::TreePyramid*>(static_cast<VarPyramid*>(v)->m_pyramid.get());
    if (!tree) {
        ReportScriptError(
            "Pyramid type invalid - tree pyramid solve algorithm requires a tree pyramid or a tree-pyramid-derived "
            "pyramid",
            m_nCurrentLine, kProgramFile, 1831);
        return false;
    }
    tree->SetSolveSettings(forward, backward, start, method, balance != 0);
    // If FindTour throws, result stays -1 and falls through both checks below to the general error
    // report.
    int result = -1;  // raised: neither done nor aborted
    try {
        result = tree->FindTour();
    } catch (const std::exception&) {
        // A tree without a root (a failed build) or one that gives no tour through every city.
    }
    if (result == Pyramid::kFindDone) return true;
    if (result == Pyramid::kFindAborted) {
        ReportScriptError("pyramid solve aborted", m_nCurrentLine, kProgramFile, 1838);
        return false;
    }
    ReportScriptError("pyramid solve error", m_nCurrentLine, kProgramFile, 1840);
    return false;
}

// One parameter, the pyramid variable. Its pyramid is destroyed but the variable stays defined,
// and the final-tour and time reads then report "invalid parameter 1" until a build statement
// gives it a new pyramid.
bool ScriptInterpreter::CmdPyramidClear(const std::vector<std::string>& p) {
    VarPyramid* v = CheckPyramid(p, 1, false, 1630, 1634);
    if (!v) return false;
    v->m_pyramid.reset();
    return true;
}

// CheckPyramid is not asked to check the second variable here. SetTourValue fails for a missing or
// non-tour variable, so either case is reported as "could not store value"; otherwise the final
// tour is assigned to the tour variable.
bool ScriptInterpreter::CmdPyramidGetFinalTour(const std::vector<std::string>& p) {
    VarPyramid* v = CheckPyramid(p, 2, false, 1647, 1651);
    if (!v) return false;
    if (!v->m_pyramid) {
        ReportScriptError("invalid parameter 1", m_nCurrentLine, kProgramFile, 1651);
        return false;
    }
    if (!SetTourValue(p[1], v->m_pyramid->GetFinalTour())) {
        ReportScriptError("could not store value", m_nCurrentLine, kProgramFile, 1656);
        return false;
    }
    return true;
}

// The shared path of the three time reads. The time argument is a pointer to one of Pyramid's time
// getters; it is called on the variable's pyramid, and the result is stored in the second
// variable, which must exist. The target's type decides the stored form, and an int variable
// receives the value truncated.
bool ScriptInterpreter::StorePyramidTime(const std::vector<std::string>& p, int countLine, int pyramidLine,
                                         int storeLine, double (Pyramid::*time)() const) {
    VarPyramid* v = CheckPyramid(p, 2, true, countLine, pyramidLine);
    if (!v) return false;
    if (!v->m_pyramid) {
        ReportScriptError("invalid parameter 1", m_nCurrentLine, kProgramFile, pyramidLine);
        return false;
    }
    if (!SetDoubleValue(p[1], (v->m_pyramid.get()->*time)())) {
        ReportScriptError("could not store value", m_nCurrentLine, kProgramFile, storeLine);
        return false;
    }
    return true;
}

// Build, solve and total time differ only in the getter passed and the reported numbers.
bool ScriptInterpreter::CmdPyramidGetBuildtime(const std::vector<std::string>& p) {
    return StorePyramidTime(p, 1850, 1854, 1859, &Pyramid::GetBuildTime);
}

bool ScriptInterpreter::CmdPyramidGetSolvetime(const std::vector<std::string>& p) {
    return StorePyramidTime(p, 1868, 1872, 1877, &Pyramid::GetSolveTime);
}

bool ScriptInterpreter::CmdPyramidGetTotaltime(const std::vector<std::string>& p) {
    return StorePyramidTime(p, 1886, 1890, 1895, &Pyramid::GetTotalTime);
}

// The pyramid must be a TreePyramid or derived from one, and a cleared pyramid gets the same
// report because its cast is null. The integer height is stored through SetDoubleValue, so a
// string target receives it as "%lf" text.
bool ScriptInterpreter::CmdPyramidGetHeight(const std::vector<std::string>& p) {
    VarPyramid* v = CheckPyramid(p, 2, true, 1904, 1908);
    if (!v) return false;
    auto* tree = dynamic_cast<pyramids::TreePyramid*>(v->m_pyramid.get());
    if (!tree) {
        ReportScriptError("Pyramid is not of type TreePyramid or a derivation thereof.", m_nCurrentLine, kProgramFile,
                          1913);
        return false;
    }
    if (!SetDoubleValue(p[1], static_cast<double>(tree->GetHeight()))) {
        ReportScriptError("could not store value", m_nCurrentLine, kProgramFile, 1916);
        return false;
    }
    return true;
}

}  // namespace TSPScript

// The statements that solve a document variable's problem: its own quad pyramid, built and
// solved, and the exact solver.

#include <exception>

#include "model/errors.h"
#include "scripting/script_v2/interpreter.h"

namespace TSPScript {

// Takes the doc variable, an integer of build flags and a double overlap, and builds the
// document's own quad pyramid from its map size, cities and obstacles. A pyramid_data_error is
// reported with its own message and any other standard exception with a general one. In both cases
// the statement fails, which ends the run.
bool ScriptInterpreter::CmdDocQpBuild(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {3, 1023, 1027, 1029});
    if (!doc) return false;
    int flags = 0;
    double overlap = 0.0;
    if (!GetIntValue(p[1], flags)) {
        ReportScriptError("could not evaluate parameter 2", m_nCurrentLine, kProgramFile, 1036);
        return false;
    }
    if (!GetDoubleValue(p[2], overlap)) {
        ReportScriptError("could not evaluate parameter 3", m_nCurrentLine, kProgramFile, 1038);
        return false;
    }
    try {
        doc->m_quadPyramid.BuildPyramid(doc->m_nMapWidth, doc->m_nMapHeight, doc->m_cities, doc->m_obstacles, flags,
                                        overlap, 0, 0, nullptr);
    } catch (const pyramid_data_error& e) {
        ReportScriptError("error building quad pyramid (could be caused by user abort): " + e.message, m_nCurrentLine,
                          kProgramFile, 1044);
        return false;
    } catch (const std::exception&) {
        // The user's abort (error 7) included.
        ReportScriptError("unknown error building quad pyramid", m_nCurrentLine, kProgramFile, 1046);
        return false;
    }
    return true;
}

// The five values after the doc variable are read as integers in order: symmetric, ahead, behind,
// start and clockwise. Symmetric and clockwise must each be 0 or 1. For example, "doc_qp_solve $d
// 0 3 2 0 1" solves with the asymmetric funnel flag, 3 ahead, 2 behind, start 0 and clockwise
// true.
bool ScriptInterpreter::CmdDocQpSolve(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {6, 1055, 1059, 1061});
    if (!doc) return false;
    int values[5] = {};
    const int readLines[5] = {1071, 1073, 1075, 1077, 1079};
    for (int i = 0; i < 5; ++i) {
        // p[0] is the document, so values[i] comes from p[i + 1] and is reported as parameter i +
        // 2.
        if (!GetIntValue(p[static_cast<std::size_t>(i) + 1], values[i])) {
            ReportScriptError("could not evaluate parameter " + std::to_string(i + 2), m_nCurrentLine, kProgramFile,
                              readLines[i]);
            return false;
        }
    }
    const int symmetric = values[0], ahead = values[1], behind = values[2], start = values[3], clockwise = values[4];
    if ((symmetric != 0 && symmetric != 1) || (clockwise != 0 && clockwise != 1)) {
        ReportScriptError("invalid value of a parameter", m_nCurrentLine, kProgramFile, 1081);
        return false;
    }
    // The tours are gathered locally and appended only after FindTour returns, so a failed solve
    // leaves the document's tour list as it was.
    std::vector<Tour> tours;
    try {
        doc->m_quadPyramid.FindTour(tours, doc->m_cities, symmetric == 0 ? QuadPyramid::kAsymmetricFunnel : 0, ahead,
                                    behind, start, clockwise == 1, nullptr);
    } catch (const pyramid_data_error& e) {
        ReportScriptError("error solving quad pyramid (could be caused by user abort)" + e.message, m_nCurrentLine,
                          kProgramFile, 1088);
        return false;
    } catch (const std::exception&) {
        ReportScriptError("unknown error solving quad pyramid", m_nCurrentLine, kProgramFile, 1090);
        return false;
    }
    // The step tours, then the final tour, which becomes the document's last.
    for (Tour& t : tours) doc->m_tours.push_back(std::move(t));
    return true;
}

// One parameter, the doc variable. A false result from the exact solver is reported and ends the
// run.
bool ScriptInterpreter::CmdDocKestrinOptimal(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {1, 1486, 1490, 1492});
    if (!doc) return false;
    // On this thread, after any other solve of the program has ended.
    if (!doc->SolveExact()) {
        ReportScriptError("Kestrin solver failed", m_nCurrentLine, kProgramFile, 1497);
        return false;
    }
    return true;
}

}  // namespace TSPScript

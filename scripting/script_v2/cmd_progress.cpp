// The two-level progress of a script's own dialog: a counted major step in the status text and a
// minor step on the bar. Without a dialog the statements change nothing.

#include "platform/text/format.h"
#include "platform/ui/own_progress.h"
#include "scripting/script_v2/interpreter.h"

namespace TSPScript {

namespace {

// Writes the major count and total into the status text, reading both through load(). Example:
// count 2 of total 5 shows "2 / 5 complete".
void ShowMajor(OwnProgressDialog& dlg) {
    dlg.SetStatusText(StrPrintf("%d / %d complete", dlg.m_nMajorCount.load(), dlg.m_nMajorTotal.load()));
}

}  // namespace

// Sets the major total and restarts the count at 0. The value is read and checked even with no
// dialog, so a bad value fails either way.
bool ScriptInterpreter::CmdPrgSetMajorRange(const std::vector<std::string>& p) {
    int total = 0;
    if (p.size() != 1) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 2086);
        return false;
    }
    if (!GetIntValue(p[0], total)) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 2090);
        return false;
    }
    if (!m_pProgressDlg) return true;
    m_pProgressDlg->m_nMajorTotal = total;
    m_pProgressDlg->m_nMajorCount = 0;
    ShowMajor(*m_pProgressDlg);
    return true;
}

bool ScriptInterpreter::CmdPrgSetMinorRange(const std::vector<std::string>& p) {
    int upper = 0;
    if (p.size() != 1) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 2104);
        return false;
    }
    if (!GetIntValue(p[0], upper)) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 2108);
        return false;
    }
    if (!m_pProgressDlg || !m_pProgressCtrl) return true;
    // The bar runs from 0 to upper with a step of 1, so each minor increment moves it by one.
    // Example: upper 10 reaches its end after ten increments.
    m_pProgressCtrl->SetRange(0, upper);
    m_pProgressCtrl->SetPos(0);
    m_pProgressCtrl->SetStep(1);
    m_pProgressDlg->ShowProgress();
    return true;
}

// Counts one major step, refreshes the text and sends the bar back to 0 for the next stage.
// Without a bar control, only the text changes.
bool ScriptInterpreter::CmdPrgIncMajor(const std::vector<std::string>& p) {
    if (!p.empty()) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 2120);
        return false;
    }
    if (!m_pProgressDlg) return true;
    ++m_pProgressDlg->m_nMajorCount;
    ShowMajor(*m_pProgressDlg);
    if (m_pProgressCtrl) m_pProgressCtrl->SetPos(0);
    m_pProgressDlg->ShowProgress();
    return true;
}

// Moves the bar by the step that the minor range set.
bool ScriptInterpreter::CmdPrgIncMinor(const std::vector<std::string>& p) {
    if (!p.empty()) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 2133);
        return false;
    }
    if (!m_pProgressDlg || !m_pProgressCtrl) return true;
    m_pProgressCtrl->StepIt();
    m_pProgressDlg->ShowProgress();
    return true;
}

// Zeroes the major count but keeps the total, then resets the bar as a major increment does.
bool ScriptInterpreter::CmdPrgResetMajor(const std::vector<std::string>& p) {
    if (!p.empty()) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 2142);
        return false;
    }
    if (!m_pProgressDlg) return true;
    m_pProgressDlg->m_nMajorCount = 0;
    ShowMajor(*m_pProgressDlg);
    if (m_pProgressCtrl) m_pProgressCtrl->SetPos(0);
    m_pProgressDlg->ShowProgress();
    return true;
}

// Puts the bar back to 0 and leaves the status text as it was.
bool ScriptInterpreter::CmdPrgResetMinor(const std::vector<std::string>& p) {
    if (!p.empty()) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, 2155);
        return false;
    }
    if (!m_pProgressDlg || !m_pProgressCtrl) return true;
    m_pProgressCtrl->SetPos(0);
    m_pProgressDlg->ShowProgress();
    return true;
}

}  // namespace TSPScript

#pragma once
// The line script: a text file of line commands that drives quad pyramid experiments on a
// private document and appends a log ("<script>.log") and a table ("<script>.txt") beside the
// script.

#include <functional>
#include <string>

class Tour;

namespace scriptv1 {

// How the experiments orient the subject's tour; the screen's clockwise test unless a test
// replaces it.
std::function<bool(const Tour&)>& PolygonIsClockwiseService();

// Interprets one script. The check pass validates every command and its parameter lines and
// shows its message in a box; the execute pass carries the commands out and only logs. True
// when the end of the file was reached; false when the file cannot be opened, a command failed
// or the abort flag was seen. With a run folder, relative paths (the script's own and those it
// names) are taken from that folder instead of the current one.
bool RunScriptV1(const std::string& scriptPath, bool checkOnly, const std::string& runFolder = std::string());

}  // namespace scriptv1

#pragma once
// Test lists (*.testlist): a comment, the folder of the problem files, and per problem its file
// name and optimal length (0: none given).

#include <functional>
#include <string>
#include <vector>

// A listed name joined to the list's folder; an empty folder means the current one.
std::string JoinTestPath(const std::string& directory, const std::string& name);
// Folders in lists written elsewhere are separated by backslashes.
std::string SlashesFromBackslashes(std::string path);

// Writes the list through a temporary name; lengths is empty (a "0" under every name) or at
// least as long as names. A failure shows "Problem writing to test file list" and returns false.
bool WriteTestList(const std::string& path, const std::string& directory, const std::vector<std::string>& names,
                   const std::vector<double>& lengths, const std::string& comment);
// The batch reader: an entry with a length is "# %lf #" followed by its name. False when the
// list cannot be read in full.
bool ReadTestList(const std::string& path, std::vector<std::string>* entries, std::string* directory);
// Both readers' grammar: the folder, then the names with their lengths. False as above;
// messages are the caller's.
bool ParseTestList(const std::vector<std::string>& lines, std::string* directory, std::vector<std::string>* names,
                   std::vector<double>* lengths);

class CTSPDoc;
class ProgressSink;

// Solves a loaded problem exactly, appending the optimal tour; false when it found none.
using TestListSolver = std::function<bool(CTSPDoc& problem, ProgressSink* progress)>;

// The command that makes a test list from chosen problem files, with optimal lengths typed by
// hand or computed by solve (each optimal tour stored beside its problem). Nothing is written
// when it is cancelled or a step fails.
void MakeTestList(const TestListSolver& solve);

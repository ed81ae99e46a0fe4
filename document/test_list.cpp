/*
 * Reads and writes test lists as plain lines: a leading run of comment lines starting with '#',
 * the folder line, then pairs of a name line and a length line. WriteTestList builds the whole
 * text and writes it in one step. ReadTestList reads the lines and hands them to ParseTestList,
 * the grammar both readers share. Backslashes in the folder and names become slashes on reading.
 */
#include "document/test_list.h"

#include <cstdio>

#include "platform/text/format.h"
#include "platform/text/scan.h"
#include "platform/text/text_file.h"
#include "platform/ui/ui_port.h"

std::string JoinTestPath(const std::string& directory, const std::string& name) {
    // Example: folder tests and name a.tsp give tests/a.tsp, while an empty folder gives a.tsp.
    return directory.empty() ? name : directory + "/" + name;
}

std::string SlashesFromBackslashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

bool WriteTestList(const std::string& path, const std::string& directory, const std::vector<std::string>& names,
                   const std::vector<double>& lengths, const std::string& comment) {
    std::string text = "# " + comment + "\n" + directory + "\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += names[i] + "\n";
        // With empty lengths every entry gets "0". Otherwise a missing length is written as
        // 0.000000, which ReadTestList treats as no length.
        text += lengths.empty() ? std::string("0") : StrPrintf("%f", i < lengths.size() ? lengths[i] : 0.0);
        text += "\n";
    }
    if (!WriteFileAtomically(path, ToTextMode(text))) {
        Ui().ShowMessage("Problem writing to test file list", MB_OK);
        return false;
    }
    return true;
}

bool ParseTestList(const std::vector<std::string>& lines, std::string* directory, std::vector<std::string>* names,
                   std::vector<double>* lengths) {
    std::size_t i = 0;
    while (i < lines.size() && !lines[i].empty() && lines[i][0] == '#') ++i;
    if (i == lines.size()) return false;
    *directory = SlashesFromBackslashes(lines[i++]);
    names->clear();
    lengths->clear();
    while (i < lines.size()) {
        const std::string& line = lines[i++];
        // Blank and '#' lines between entries are skipped, but the line after a name is always
        // taken as its length, never skipped.
        if (line.empty() || line[0] == '#') continue;
        // A name on the last line, with no length after it, fails the whole parse.
        if (i == lines.size()) return false;
        double length = 0.0;
        if (!ScanDouble(lines[i++], &length)) return false;
        names->push_back(SlashesFromBackslashes(line));
        lengths->push_back(length);
    }
    return true;
}

bool ReadTestList(const std::string& path, std::vector<std::string>* entries, std::string* directory) {
    std::vector<std::string> lines;
    if (!ReadTextLines(path, &lines)) {
        Ui().ShowMessage("Problem reading from test file list", MB_OK);
        return false;
    }
    std::vector<std::string> names;
    std::vector<double> lengths;
    const bool ok = ParseTestList(lines, directory, &names, &lengths);
    // Entries parsed before a failure are still returned in entries, alongside false.
    entries->clear();
    for (std::size_t k = 0; k < names.size(); ++k)
        entries->push_back(lengths[k] != 0.0 ? StrPrintf("# %lf #", lengths[k]) + names[k] : names[k]);
    return ok;
}

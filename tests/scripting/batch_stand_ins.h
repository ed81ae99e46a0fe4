#pragma once
// The test-list reader and writer and the tour report are services of other parts of the
// program; these small stand-ins, written from their descriptions, let the batch commands be
// driven without them.

#include <string>
#include <vector>

#include "document/tsp_doc.h"
#include "model/tour.h"
#include "platform/text/format.h"
#include "platform/text/text_file.h"

// A test list: "#" lines skipped, the directory line, then a name line and a length line per
// problem; a non-zero length makes the entry "# <length> #" + name.
inline bool StandInReadTestList(const std::string& path, std::vector<std::string>* entries, std::string* directory) {
    std::vector<std::string> lines;
    if (!ReadTextLines(path, &lines)) return false;
    entries->clear();
    directory->clear();
    bool haveDirectory = false;
    std::vector<std::string> rest;
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '#') continue;
        if (!haveDirectory) {
            *directory = line;
            haveDirectory = true;
        } else {
            rest.push_back(line);
        }
    }
    for (std::size_t i = 0; i + 1 < rest.size(); i += 2) {
        double length = std::stod(rest[i + 1]);
        entries->push_back(length != 0 ? StrPrintf("# %lf #", length) + rest[i] : rest[i]);
    }
    return true;
}

inline bool StandInWriteTestList(const std::string& path, const std::string& directory,
                                 const std::vector<std::string>& names, const std::vector<double>& lengths,
                                 const std::string& comment) {
    std::string text = "# " + comment + "\n" + directory + "\n";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += names[i] + "\n" + (lengths.empty() ? std::string("0") : StrPrintf("%f", lengths[i])) + "\n";
    return WriteFileAtomically(path, ToTextMode(text));
}

inline bool StandInTourInfo(CTSPDoc& doc, int index, const std::string& path) {
    if (index < 0 || index >= static_cast<int>(doc.m_tours.size())) return false;
    const Tour& tour = doc.m_tours[index];
    return WriteFileAtomically(path, ToTextMode(StrPrintf("Tour for %s\nTour name: %s\n", doc.GetTitle().c_str(),
                                                          tour.name.c_str())));
}


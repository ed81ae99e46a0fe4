#pragma once
// Batch commands run in a fresh folder with a recording UI. The test-list reader and writer,
// the exact solver and the tour report are the program's services; the fixture installs small
// stand-ins written from their descriptions, so the commands can be driven without them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "document/tsp_doc.h"
#include "model/tour.h"
#include "platform/archive/archive.h"
#include "platform/text/format.h"
#include "platform/text/text_file.h"
#include "platform/ui/job_state.h"
#include "platform/ui/scripted_ui.h"
#include "scripting/batch/batch_commands.h"
#include "scripting/batch/batch_frame.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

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

class BatchTest : public ::testing::Test {
protected:
    BatchTest() : saved_(fs::current_path()) {
        fs::current_path(dir.Path());
        batch::BatchServices& s = batch::Services();
        s.readTestList = StandInReadTestList;
        s.writeTestList = StandInWriteTestList;
        // The depth-first search finds the same optimum on these small problems.
        s.solveExact = [](CTSPDoc& doc) { return doc.SolveDFS(0.0, nullptr); };
        s.writeTourInfo = StandInTourInfo;
        g_bAbortRequested = false;
    }
    ~BatchTest() override {
        fs::current_path(saved_);
        batch::Services() = batch::BatchServices();
        g_bAbortRequested = false;
    }

    std::string Path(const std::string& relative) const { return dir.File(relative); }

    // Writes a problem archive with these cities and walls.
    std::string WriteProblem(const std::string& relative, const std::vector<std::pair<int, int>>& cities,
                             const std::vector<Obstacle>& walls = {}) {
        CTSPDoc doc;
        for (auto [x, y] : cities) doc.m_cities.emplace_back(x, y);
        doc.m_obstacles = walls;
        CArchive ar;
        doc.Serialize(ar);
        const std::string path = Path(relative);
        fs::create_directories(fs::path(path).parent_path());
        EXPECT_TRUE(WriteFileAtomically(path, ar.Bytes()));
        return path;
    }
    // A problem of n cities on a grid, spaced so that no two coincide.
    std::string WriteGridProblem(const std::string& relative, int n) {
        std::vector<std::pair<int, int>> cities;
        for (int i = 0; i < n; ++i) cities.push_back({10 + 30 * (i % 16), 10 + 30 * (i / 16)});
        return WriteProblem(relative, cities);
    }
    std::string WriteText(const std::string& relative, const std::string& text) {
        const std::string path = Path(relative);
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string Read(const std::string& path) {
        std::string text;
        if (!ReadWholeFile(path, &text)) return "<missing>";
        return text;
    }
    static Tour ReadTour(const std::string& path) {
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(ReadWholeFile(path, &bytes)) << path;
        Tour tour;
        CArchive ar(std::move(bytes));
        tour.Serialize(ar);
        return tour;
    }
    static std::vector<std::string> FilesIn(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> Texts() const { return ui.MessageTexts(); }

    TempDir dir;
    ScriptedUi ui;

private:
    fs::path saved_;
};

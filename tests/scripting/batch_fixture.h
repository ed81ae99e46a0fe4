/*
 * Gives batch-command tests a base fixture. The constructor moves the process's current directory
 * into a fresh TempDir, swaps the exact solver for a depth-first search and clears the global
 * abort flag; the destructor undoes all three. Helpers write problem archives, grid problems and
 * text files under that folder, creating parent directories, and read back text, tours and sorted
 * listings. ui records the messages and answers scripted dialogs.
 */
#pragma once
// Batch commands run in a fresh folder with a recording UI.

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

class BatchTest : public ::testing::Test {
protected:
    // saved_ is taken in the initializer, before the directory changes, so the destructor can
    // return to it.
    BatchTest() : saved_(fs::current_path()) {
        fs::current_path(dir.Path());
        // The depth-first search finds the same optimum on these small problems, and writes no
        // working files into the test's folder.
        batch::Services().solveExact = [](CTSPDoc& doc) { return doc.SolveDFS(0.0, nullptr); };
        g_bAbortRequested = false;
    }
    ~BatchTest() override {
        fs::current_path(saved_);
        // A default BatchServices drops the solveExact override for later tests. g_bAbortRequested
        // is global, so a leftover abort would end the next test's commands.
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
        // Sixteen cities to a row, 30 apart and starting at 10; for example city 17 sits at (10 +
        // 30·1, 10 + 30·1) = (40, 40).
        for (int i = 0; i < n; ++i) cities.push_back({10 + 30 * (i % 16), 10 + 30 * (i / 16)});
        return WriteProblem(relative, cities);
    }
    std::string WriteText(const std::string& relative, const std::string& text) {
        const std::string path = Path(relative);
        fs::create_directories(fs::path(path).parent_path());
        // Written in binary mode so the line endings stay exactly as given.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string Read(const std::string& path) {
        std::string text;
        // A missing file reads as "<missing>", so an equality check fails with a readable value
        // instead of stopping the test.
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
        // directory_iterator gives no set order, so the names are sorted before tests compare
        // them.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> Texts() const { return ui.MessageTexts(); }

    TempDir dir;
    ScriptedUi ui;

private:
    fs::path saved_;
};

// The exact-solver command from its menu entry against a real map view: the optimal tour of a
// TSPLIB instance appended, the box shown, the enable rule, and a failing engine.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "document/command_table.h"
#include "platform/ui/scripted_ui.h"
#include "solver/tsplib/tsplib_reader.h"
#include "tests/app/map_view_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs each test with a fresh temporary folder as the current directory and a scripted ui that
// collects the messages the solver command shows.
class ExactSolverGui : public MapViewTest {
protected:
    ExactSolverGui() {
        old_ = std::filesystem::current_path();
        // dir_ is constructed before this body runs, and the destructor body restores the old
        // folder before dir_ is destroyed.
        std::filesystem::current_path(dir_.Path());
    }
    ~ExactSolverGui() override { std::filesystem::current_path(old_); }

    // Replaces the cities with those of eil51, with coordinates truncated to int.
    void LoadEil51() {
        TsplibInstance inst;
        std::string error;
        ASSERT_TRUE(ReadTsplibInstance(std::string(OVIX_TEST_DATA_DIR) + "/tsplib/eil51.tsp", &inst, &error))
            << error;
        doc.m_cities.clear();
        for (int i = 0; i < inst.Count(); ++i)
            doc.m_cities.emplace_back(static_cast<int>(inst.x[i]), static_cast<int>(inst.y[i]));
    }
    // Asks the command table whether the command is enabled for this document in the current job
    // state.
    bool Enabled(DocCommand id) { return FindDocumentCommand(id).enabled(doc, JobState::Current()); }

    ScriptedUi ui;
    TempDir dir_;
    std::filesystem::path old_;
};

// Sums the distance of each consecutive pair of points, each rounded to the nearest integer as
// TSPLIB does, so a closed tour of 52 points gives the length of its 51 edges.
long RoundedLength(const Tour& t) {
    long len = 0;
    const auto& pts = t.points;
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        len += std::lround(std::hypot(pts[i + 1].x - pts[i].x, pts[i + 1].y - pts[i].y));
    return len;
}

TEST_F(ExactSolverGui, MenuCommandAppendsTheOptimalTour) {
    LoadEil51();
    ASSERT_TRUE(Enabled(DocCommand::KestrinSolver));
    // The message and the tour are checked right after the handler returns.
    FindDocumentCommand(DocCommand::KestrinSolver).handler(doc);
    ASSERT_EQ(ui.MessageTexts().size(), 1u);
    EXPECT_TRUE(std::regex_match(ui.MessageTexts()[0],
                                 std::regex("Optimal solution found in [0-9]+\\.[0-9]{6} seconds\\.")))
        << ui.MessageTexts()[0];
    ASSERT_EQ(doc.m_tours.size(), 1u);
    const Tour& t = doc.m_tours[0];
    EXPECT_EQ(t.name, "optimal - Kestrin TSP Solver");
    // Fifty-one cities and the start point repeated at the end, as the next two checks confirm.
    ASSERT_EQ(t.points.size(), 52u);
    EXPECT_EQ(t.points.front().x, t.points.back().x);
    EXPECT_EQ(t.points.front().y, t.points.back().y);
    EXPECT_EQ(RoundedLength(t), 426);
    EXPECT_GT(doc.m_dExactSolveSeconds, 0.0);

    // The quiet command says nothing on success.
    ui.Clear();
    // The quiet variant appends a second tour and shows no message.
    FindDocumentCommand(DocCommand::KestrinSolverDirect).handler(doc);
    EXPECT_TRUE(ui.MessageTexts().empty());
    EXPECT_EQ(doc.m_tours.size(), 2u);
}

TEST_F(ExactSolverGui, DisabledWithThreeCities) {
    // With three cities both commands are disabled; a fourth city enables them.
    doc.m_cities = {{10, 10}, {50, 10}, {10, 50}};
    EXPECT_FALSE(Enabled(DocCommand::KestrinSolver));
    EXPECT_FALSE(Enabled(DocCommand::KestrinSolverDirect));
    doc.m_cities.emplace_back(50, 50);
    EXPECT_TRUE(Enabled(DocCommand::KestrinSolver));
}

// A file dialog makes the chosen file's folder current; the solve runs in a private folder of
// its own, so a current folder that cannot be written (read-only, or gone: root writes into a
// read-only one) does not matter.
TEST_F(ExactSolverGui, SolvesAfterAFileDialogInAFolderThatCannotBeWritten) {
    LoadEil51();
    struct Case {
        const char* what;
        bool gone;
    };
    for (const Case c : {Case{"read-only", false}, Case{"gone", true}}) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path folder = dir_.Path() / c.what;
        std::filesystem::create_directories(folder);
        ui.QueueFiles({(folder / "cities.tsp").string()});
        std::vector<std::string> chosen;
        FileDialogSpec spec;
        ASSERT_TRUE(Ui().ChooseFiles(spec, &chosen));
        ASSERT_EQ(std::filesystem::current_path(), folder);
        // Removes write permission; in the "gone" case the folder is then deleted while it is
        // still the current directory.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        if (c.gone) std::filesystem::remove(folder);
        ui.Clear();
        doc.m_tours.clear();
        FindDocumentCommand(DocCommand::KestrinSolver).handler(doc);
        ASSERT_EQ(ui.MessageTexts().size(), 1u);
        EXPECT_TRUE(std::regex_match(ui.MessageTexts()[0],
                                     std::regex("Optimal solution found in [0-9]+\\.[0-9]{6} seconds\\.")))
            << ui.MessageTexts()[0];
        ASSERT_EQ(doc.m_tours.size(), 1u);
        EXPECT_EQ(RoundedLength(doc.m_tours[0]), 426);
        if (!c.gone) {
            // The solve left nothing in the read-only folder; write permission is then restored so
            // it can be cleaned up.
            EXPECT_TRUE(std::filesystem::is_empty(folder));
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        }
        // Returns to the temporary folder before the next case.
        std::filesystem::current_path(dir_.Path());
    }
}

// Without a place for its working files the solve fails, and the box says why.
TEST_F(ExactSolverGui, NoPlaceForTheWorkingFilesIsReportedWithTheReason) {
    LoadEil51();
    // A plain file used as TMPDIR, so the solver's working files cannot be created under it and
    // fail with "Not a directory".
    const std::string file = (dir_.Path() / "not-a-folder").string();
    { std::ofstream(file) << "x"; }
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string saved = oldTmp ? oldTmp : "";
    setenv("TMPDIR", file.c_str(), 1);
    const std::string why = "could not write the solver's working files in " + file + ": Not a directory";
    FindDocumentCommand(DocCommand::KestrinSolver).handler(doc);
    const std::vector<std::string> menu = ui.MessageTexts();
    ui.Clear();
    FindDocumentCommand(DocCommand::KestrinSolverDirect).handler(doc);
    const std::vector<std::string> quiet = ui.MessageTexts();
    // TMPDIR is restored before any check, so a failing expectation does not leave it pointing at
    // the file.
    if (oldTmp) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
    // The two commands differ only in their first line; both give the reason, and neither adds a
    // tour.
    EXPECT_EQ(menu, (std::vector<std::string>{"Failed to find an optimal solution.\n" + why}));
    EXPECT_EQ(quiet, (std::vector<std::string>{"Optimal solution not found!\n" + why}));
    EXPECT_TRUE(doc.m_tours.empty());
}

}  // namespace

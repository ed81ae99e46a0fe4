// The exact-solver command from its menu entry against a real map view: the optimal tour of a
// TSPLIB instance appended, the box shown, the enable rule, and a failing engine.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "document/command_table.h"
#include "platform/ui/scripted_ui.h"
#include "tests/app/map_view_fixture.h"
#include "tests/solver/tsplib_reader.h"
#include "tests/support/temp_dir.h"

namespace {

class ExactSolverGui : public MapViewTest {
protected:
    ExactSolverGui() {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.Path());
    }
    ~ExactSolverGui() override { std::filesystem::current_path(old_); }

    void LoadEil51() {
        TsplibInstance inst;
        std::string error;
        ASSERT_TRUE(ReadTsplibInstance(std::string(OVIX_TEST_DATA_DIR) + "/tsplib/eil51.tsp", &inst, &error))
            << error;
        doc.m_cities.clear();
        for (int i = 0; i < inst.Count(); ++i)
            doc.m_cities.emplace_back(static_cast<int>(inst.x[i]), static_cast<int>(inst.y[i]));
    }
    bool Enabled(DocCommand id) { return FindDocumentCommand(id).enabled(doc, JobState::Current()); }

    ScriptedUi ui;
    TempDir dir_;
    std::filesystem::path old_;
};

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
    FindDocumentCommand(DocCommand::KestrinSolver).handler(doc);
    ASSERT_EQ(ui.MessageTexts().size(), 1u);
    EXPECT_TRUE(std::regex_match(ui.MessageTexts()[0],
                                 std::regex("Optimal solution found in [0-9]+\\.[0-9]{6} seconds\\.")))
        << ui.MessageTexts()[0];
    ASSERT_EQ(doc.m_tours.size(), 1u);
    const Tour& t = doc.m_tours[0];
    EXPECT_EQ(t.name, "optimal - Kestrin TSP Solver");
    ASSERT_EQ(t.points.size(), 52u);
    EXPECT_EQ(t.points.front().x, t.points.back().x);
    EXPECT_EQ(t.points.front().y, t.points.back().y);
    EXPECT_EQ(RoundedLength(t), 426);
    EXPECT_GT(doc.m_dExactSolveSeconds, 0.0);

    // The quiet command says nothing on success.
    ui.Clear();
    FindDocumentCommand(DocCommand::KestrinSolverDirect).handler(doc);
    EXPECT_TRUE(ui.MessageTexts().empty());
    EXPECT_EQ(doc.m_tours.size(), 2u);
}

TEST_F(ExactSolverGui, DisabledWithThreeCities) {
    doc.m_cities = {{10, 10}, {50, 10}, {10, 50}};
    EXPECT_FALSE(Enabled(DocCommand::KestrinSolver));
    EXPECT_FALSE(Enabled(DocCommand::KestrinSolverDirect));
    doc.m_cities.emplace_back(50, 50);
    EXPECT_TRUE(Enabled(DocCommand::KestrinSolver));
}

// The engine cannot write its working files into a folder that is gone: the solve fails and
// nothing is appended.
TEST_F(ExactSolverGui, EngineFailureShowsTheBoxAndAppendsNothing) {
    LoadEil51();
    std::filesystem::create_directory("gone");
    std::filesystem::current_path("gone");
    std::filesystem::remove(std::filesystem::current_path());
    FindDocumentCommand(DocCommand::KestrinSolver).handler(doc);
    ASSERT_EQ(ui.MessageTexts().size(), 1u);
    EXPECT_EQ(ui.MessageTexts()[0], "Failed to find an optimal solution.");
    EXPECT_TRUE(doc.m_tours.empty());
    ui.Clear();
    FindDocumentCommand(DocCommand::KestrinSolverDirect).handler(doc);
    ASSERT_EQ(ui.MessageTexts().size(), 1u);
    EXPECT_EQ(ui.MessageTexts()[0], "Optimal solution not found!");
}

}  // namespace

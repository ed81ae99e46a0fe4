/*
 * Runs the exact solver on small and random problems. It checks the length of the tour found, that
 * solves started from two threads take turns, and that the solver keeps its working files in a
 * private folder under TMPDIR and leaves nothing behind. Tours are compared as sums of legs
 * rounded to integers. The folder fixture saves TMPDIR when a test starts and restores or unsets
 * it afterwards, because its tests point TMPDIR at their own folders.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "tests/document/doc_fixture.h"

namespace {

class ExactSolver : public DocTest {
protected:
    // The same seed always gives the same n cities in 0..999, so one problem can be built twice.
    static void RandomCities(CTSPDoc& d, int n, unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> coord(0, 999);
        d.m_cities.clear();
        for (int i = 0; i < n; ++i) d.m_cities.emplace_back(coord(rng), coord(rng));
    }
    // Sums each leg's Euclidean length rounded to the nearest integer; the 3-4-5 triangle gives 30
    // + 40 + 50 = 120.
    static long Rounded(const Tour& t) {
        long len = 0;
        for (size_t i = 0; i + 1 < t.points.size(); ++i)
            len += std::lround(std::hypot(t.points[i + 1].x - t.points[i].x, t.points[i + 1].y - t.points[i].y));
        return len;
    }
};

TEST_F(ExactSolver, SquareAndTooFewCities) {
    doc.m_cities = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    // The 100 square gives one tour of five points, with the start repeated at the end, and a
    // length of 400.
    ASSERT_TRUE(doc.SolveExact());
    ASSERT_EQ(doc.m_tours.size(), 1u);
    EXPECT_EQ(doc.m_tours[0].name, "optimal - Kestrin TSP Solver");
    EXPECT_EQ(doc.m_tours[0].points.size(), 5u);
    EXPECT_EQ(Rounded(doc.m_tours[0]), 400);

    // Three cities solve; fewer are refused at once.
    doc.m_cities = {{0, 0}, {30, 0}, {0, 40}};
    ASSERT_TRUE(CTSPDoc::SolveExactStatic(&doc));
    EXPECT_EQ(Rounded(doc.m_tours.back()), 120);
    doc.m_cities.pop_back();
    // Two cities are refused: the call returns false and adds no tour, leaving the two tours from
    // before.
    EXPECT_FALSE(doc.SolveExact());
    EXPECT_EQ(doc.m_tours.size(), 2u);
}

// Two documents solving from two threads: the solves take turns, so both succeed and the wall
// time covers both.
TEST_F(ExactSolver, TwoThreadsSolveOneAfterTheOther) {
    CTSPDoc a, b;
    RandomCities(a, 60, 1);
    RandomCities(b, 60, 2);
    bool oka = false, okb = false;
    auto start = std::chrono::steady_clock::now();
    std::thread ta([&] { oka = a.SolveExact(); });
    std::thread tb([&] { okb = b.SolveExact(); });
    ta.join();
    tb.join();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(oka);
    ASSERT_TRUE(okb);
    // The wall time can be at least the sum of both solve times only if the two solves did not
    // overlap.
    EXPECT_GE(wall, a.m_dExactSolveSeconds + b.m_dExactSolveSeconds);
    CTSPDoc a2;
    RandomCities(a2, 60, 1);
    ASSERT_TRUE(a2.SolveExact());
    // Solving the first problem again on its own gives the same rounded length as the solve that
    // ran beside another.
    EXPECT_EQ(Rounded(a.m_tours[0]), Rounded(a2.m_tours[0]));
}

// The solver writes its working files into its current folder. Each solve gets a private
// folder under the temporary folder, removed afterwards, so the user's current folder may be
// gone or read-only and is never written to.
class ExactSolverFolder : public ExactSolver {
protected:
    // Records whether TMPDIR was set and its value, so the destructor can put it back.
    ExactSolverFolder() {
        const char* tmp = std::getenv("TMPDIR");
        m_hadTmp = tmp != nullptr;
        if (tmp) m_oldTmp = tmp;
    }
    ~ExactSolverFolder() override {
        if (m_hadTmp)
            setenv("TMPDIR", m_oldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    static std::vector<std::filesystem::path> Entries(const std::filesystem::path& folder) {
        std::vector<std::filesystem::path> out;
        for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path());
        return out;
    }

private:
    bool m_hadTmp = false;
    std::string m_oldTmp;
};

TEST_F(ExactSolverFolder, SolvesInAPrivateFolderThatGoesWithIt) {
    const std::filesystem::path temporary = dir.Path() / "tmp";
    const std::filesystem::path data = dir.Path() / "data";
    std::filesystem::create_directories(temporary);
    std::filesystem::create_directories(data);
    setenv("TMPDIR", temporary.c_str(), 1);
    RandomCities(doc, 30, 3);
    struct Case {
        const char* what;
        bool removeCurrent;
    };
    // The second case deletes the current folder before solving, so the solve must not depend on
    // it.
    for (const Case c : {Case{"a folder with the user's data", false}, Case{"a folder that is gone", true}}) {
        SCOPED_TRACE(c.what);
        std::filesystem::current_path(data);
        if (c.removeCurrent) std::filesystem::remove(data);
        doc.m_tours.clear();
        ASSERT_TRUE(doc.SolveExact()) << doc.m_strExactSolveFailure;
        EXPECT_EQ(doc.m_tours.size(), 1u);
        EXPECT_EQ(doc.m_strExactSolveFailure, "");
        // Nothing is left in the temporary folder after the solve.
        EXPECT_TRUE(Entries(temporary).empty());
        if (!c.removeCurrent) {
            // The user's folder gets no files and stays the current folder.
            EXPECT_TRUE(Entries(data).empty());
            EXPECT_EQ(std::filesystem::current_path(), data);
        }
        // Returns to the test folder, which still exists, before the next case or teardown.
        std::filesystem::current_path(dir.Path());
    }
}

TEST_F(ExactSolverFolder, NoPrivateFolderSaysWhy) {
    const std::string notAFolder = dir.File("file");
    std::FILE* f = std::fopen(notAFolder.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // TMPDIR names a plain file, so no folder can be made under it; the message gives the path and
    // the system's reason.
    setenv("TMPDIR", notAFolder.c_str(), 1);
    RandomCities(doc, 10, 4);
    EXPECT_FALSE(doc.SolveExact());
    EXPECT_TRUE(doc.m_tours.empty());
    EXPECT_EQ(doc.m_strExactSolveFailure,
              "could not write the solver's working files in " + notAFolder + ": Not a directory");
    // A later success forgets the reason.
    unsetenv("TMPDIR");
    // With TMPDIR unset the next solve succeeds and clears the stored reason.
    ASSERT_TRUE(doc.SolveExact());
    EXPECT_EQ(doc.m_strExactSolveFailure, "");
}

}  // namespace

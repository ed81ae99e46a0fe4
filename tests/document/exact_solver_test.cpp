#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "tests/document/doc_fixture.h"

namespace {

class ExactSolver : public DocTest {
protected:
    static void RandomCities(CTSPDoc& d, int n, unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> coord(0, 999);
        d.m_cities.clear();
        for (int i = 0; i < n; ++i) d.m_cities.emplace_back(coord(rng), coord(rng));
    }
    static long Rounded(const Tour& t) {
        long len = 0;
        for (size_t i = 0; i + 1 < t.points.size(); ++i)
            len += std::lround(std::hypot(t.points[i + 1].x - t.points[i].x, t.points[i + 1].y - t.points[i].y));
        return len;
    }
};

TEST_F(ExactSolver, SquareAndTooFewCities) {
    doc.m_cities = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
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
    EXPECT_GE(wall, a.m_dExactSolveSeconds + b.m_dExactSolveSeconds);
    CTSPDoc a2;
    RandomCities(a2, 60, 1);
    ASSERT_TRUE(a2.SolveExact());
    EXPECT_EQ(Rounded(a.m_tours[0]), Rounded(a2.m_tours[0]));
}

}  // namespace

// The depth-first and combinatorial searches on problems small enough to follow by hand, and
// against a brute force over every city order on random problems; the bound table; the
// distortion report.

#include <algorithm>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <numeric>
#include <random>
#include <thread>

#include "model/minimum_path_matrix.h"
#include "platform/ui/progress.h"
#include "tests/document/doc_fixture.h"

namespace {

// ---- The bound table ----

// A matrix with the given distances (rows of n points, the first m cities) and no paths.
DistanceMatrix MatrixOf(int m, const std::vector<std::vector<double>>& rows) {
    // Writes a header of the city count m, the point count n and a zero, then the n by n distances
    // row by row, and reads it back through DistanceMatrix::Serialize, so each test matrix is
    // built only through its archive format.
    ByteWriter w;
    const int n = static_cast<int>(rows.size());
    w.I32(m).I32(n).I32(0);
    for (const auto& row : rows)
        for (double d : row) w.F64(d);
    CArchive ar(w.bytes);
    DistanceMatrix dm;
    dm.Serialize(ar);
    return dm;
}

// Entry k is the sum of the m−k smallest row minima, so entry m is 0 in every case. In the first
// case the row minima are 10, 20, 30 and 40, giving 100, then 60 (10+20+30), then 30, 10 and 0.
TEST(MinimumPathMatrix, EntriesSumTheSmallestMinima) {
    struct Case {
        const char* what;
        int m;
        std::vector<std::vector<double>> rows;
        std::vector<std::uint32_t> table;
    };
    // big keeps the far entries out of every row's minimum.
    const double big = 1000.0;
    // In the wrap case every row minimum is about 30000, and the fraction of 30000.9 does not show
    // in the stored value. Entries hold 16 bits, so the full sum 120000 is stored as 120000 %
    // 65536 and three minima as 90000 % 65536. The blocked case skips each −1 and takes the minima
    // 7, 5 and 5, giving 17, 10 and 5.
    const Case cases[] = {
        {"minima 10, 20, 30, 40",
         4,
         {{0, 10, big, big}, {20, 0, big, big}, {big, 30, 0, big}, {big, big, 40, 0}},
         {100, 60, 30, 10, 0}},
        {"sums past 65535 wrap",
         4,
         {{0, 30000, big * 99, big * 99}, {30000.9, 0, big * 99, big * 99}, {big * 99, 30000, 0, 60000},
          {60000, big * 99, 30000, 0}},
         {(120000 + 0) % 65536, 90000 % 65536, 60000, 30000, 0}},
        {"blocked entries (-1) are not distances", 3, {{0, -1, 7}, {-1, 0, 5}, {7, 5, 0}}, {17, 10, 5, 0}},
        {"a lone city takes its nearest obstacle end", 1, {{0, 5, 3}, {5, 0, 1}, {3, 1, 0}}, {3, 0}},
        {"a lone city without points stores 0", 1, {{0}}, {0, 0}},
        {"huge distances store 0", 2, {{0, 1e300}, {1e300, 0}}, {0, 0, 0}},
    };
    // Each case builds a table sized to its own city count, and Compute must succeed and leave m+1
    // entries.
    for (const Case& c : cases) {
        const DistanceMatrix dm = MatrixOf(c.m, c.rows);
        MinimumPathMatrix table(c.m);
        ASSERT_TRUE(table.Compute(dm, c.m)) << c.what;
        ASSERT_EQ(table.GetEntryCount(), c.m + 1);
        std::vector<std::uint32_t> got;
        for (int k = 0; k <= c.m; ++k) got.push_back(table.Entry(k));
        EXPECT_EQ(got, c.table) << c.what;
    }
    // Fewer points than cities; a smaller table grows to fit.
    MinimumPathMatrix small(1);
    // A table made for one city is given two cities: it grows to three entries, and entry 0 is the
    // two row minima, 4+4 = 8.
    EXPECT_TRUE(small.Compute(MatrixOf(2, {{0, 4}, {4, 0}}), 2));
    EXPECT_EQ(small.GetEntryCount(), 3);
    EXPECT_EQ(small.Entry(0), 8u);
    // Asking for three cities from a two-point matrix makes Compute return false.
    EXPECT_FALSE(small.Compute(MatrixOf(2, {{0, 1}, {1, 0}}), 3));
}

// ---- The searches ----

struct SearchTest : DocTest {
    // The found tour's name is built from the title: prob.tsp gives prob.tsp.optimal.tor.
    SearchTest() { doc.SetTitle("prob.tsp"); }
    // The abort flag is a global, so it is cleared here in case a test raised it and then left
    // early on a failed assertion.
    ~SearchTest() override { g_bAbortRequested = false; }
    // Replaces the cities and marks the distance matrix stale, so the next solve rebuilds it from
    // these cities and the current obstacles.
    void Cities(std::vector<Point> pts) {
        doc.m_cities.clear();
        for (const Point& p : pts) doc.m_cities.emplace_back(p.x, p.y);
        doc.m_bDistancesValid = false;
    }
};

// One expected tour vertex: its point and the id stored with it, which is ~0 for a wall end that
// the tour bends round.
struct TourPoint {
    Point p;
    std::int32_t id;
};
using Solver = bool (CTSPDoc::*)(double, ProgressSink*);

// The size is checked first so that the indexed checks cannot run past the tour. Every point and
// id is then compared in order, so both the start city and the direction matter.
void ExpectTour(const Tour& t, const std::vector<TourPoint>& expected, const char* what) {
    ASSERT_EQ(t.points.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(t.points[i], expected[i].p) << what << " #" << i;
        EXPECT_EQ(t.ids[i], expected[i].id) << what << " #" << i;
    }
}

TEST_F(SearchTest, StartDirectionAndTiesFollowEachSearchsOrder) {
    struct Case {
        const char* what;
        Solver solve;
        std::vector<Point> cities;
        std::vector<Obstacle> walls;
        std::vector<TourPoint> tour;
        double length;
    };
    // r2 is the diagonal of the 100 square. bent is the leg from (0,0) round the wall end (100,40)
    // to (200,0), 2·√(100²+40²) ≈ 215.4. far is the leg between (10,0) or (0,10) and (300,300).
    const double r2 = std::sqrt(2.0) * 100.0;
    const double bent = 2.0 * std::sqrt(100.0 * 100 + 40.0 * 40);
    const double far = std::sqrt(290.0 * 290 + 300.0 * 300);
    const std::vector<Point> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const std::vector<Point> apart{{0, 0}, {10, 0}, {0, 10}, {300, 300}};
    const std::vector<Point> walled{{0, 0}, {200, 0}, {100, 100}};
    const std::vector<Obstacle> wall{Obstacle(100, -80, 100, 40)};
    const Case cases[] = {
        // All nearest neighbours at 100: the search starts at city 0 and, taking the highest
        // city first, closes 0-3-2-1-0 first; the other direction only ties.
        {"depth-first, square", &CTSPDoc::SolveDFS, square, {},
         {{{0, 0}, 0}, {{0, 100}, 3}, {{100, 100}, 2}, {{100, 0}, 1}, {{0, 0}, 0}}, 400.0},
        // City 0's nearest is city 1 (before 3 on the tie); 1-0-2-3 comes first and is longer,
        // 1-0-3-2 next.
        {"combinatorial, square", &CTSPDoc::SolveCombinatorial, square, {},
         {{{100, 0}, 1}, {{0, 0}, 0}, {{0, 100}, 3}, {{100, 100}, 2}, {{100, 0}, 1}}, 400.0},
        // City 3 is farthest from its nearest neighbour: it starts; 3-2-1-0 closes first but is
        // longer than 3-2-0-1, which its reverse only ties.
        {"depth-first, one city apart", &CTSPDoc::SolveDFS, apart, {},
         {{{300, 300}, 3}, {{0, 10}, 2}, {{0, 0}, 0}, {{10, 0}, 1}, {{300, 300}, 3}}, 20.0 + 2 * far},
        {"combinatorial, one city apart", &CTSPDoc::SolveCombinatorial, apart, {},
         {{{10, 0}, 1}, {{0, 0}, 0}, {{0, 10}, 2}, {{300, 300}, 3}, {{10, 0}, 1}}, 20.0 + 2 * far},
        // Three cities and a wall between 0 and 1: the leg bends at the wall's end (point 4,
        // id ~0).
        {"depth-first, bent leg", &CTSPDoc::SolveDFS, walled, wall,
         {{{0, 0}, 0}, {{100, 100}, 2}, {{200, 0}, 1}, {{100, 40}, ~0}, {{0, 0}, 0}}, 2 * r2 + bent},
        {"combinatorial, bent leg", &CTSPDoc::SolveCombinatorial, walled, wall,
         {{{100, 100}, 2}, {{0, 0}, 0}, {{100, 40}, ~0}, {{200, 0}, 1}, {{100, 100}, 2}}, 2 * r2 + bent},
    };
    for (const Case& c : cases) {
        // A bound of 0, the largest 32-bit signed value, and a bound 1e−6 above the optimum all
        // give the same tour. In the failures test a bound equal to the optimum finds no tour.
        for (double bound : {0.0, 2147483647.0, c.length + 1e-6}) {
            // Cities, walls and tours are reset on each round, so every solve starts from a
            // rebuilt matrix and appends its tour to an empty list.
            Cities(c.cities);
            doc.m_obstacles = c.walls;
            doc.m_tours.clear();
            ASSERT_TRUE((doc.*c.solve)(bound, nullptr)) << c.what;
            ASSERT_EQ(doc.m_tours.size(), 1u);
            ExpectTour(doc.m_tours[0], c.tour, c.what);
            EXPECT_NEAR(doc.m_tours[0].length, c.length, 1e-9) << c.what;
            EXPECT_EQ(doc.m_tours[0].name, "prob.tsp.optimal.tor");
        }
    }
    // None of these successful solves writes to the error log.
    EXPECT_EQ(ErrorLog(), "");
}

TEST_F(SearchTest, ThreeCitiesWithoutWallsAreMadeDirectly) {
    for (Solver solve : {&CTSPDoc::SolveDFS, &CTSPDoc::SolveCombinatorial}) {
        Cities({{5, 5}, {0, 0}, {9, 1}});
        doc.m_tours.clear();
        ASSERT_TRUE((doc.*solve)(1.0, nullptr));  // the bound plays no part
        // The tour keeps the cities in their given order. Without walls every order of three
        // cities has the same length.
        ExpectTour(doc.m_tours[0], {{{5, 5}, 0}, {{0, 0}, 1}, {{9, 1}, 2}, {{5, 5}, 0}}, "three");
        EXPECT_EQ(doc.m_tours[0].name, "prob.tsp.optimal.tor");
        // The three-city path builds no distance matrix: the flag stays false and the matrix holds
        // no points.
        EXPECT_FALSE(doc.m_bDistancesValid);
        EXPECT_EQ(doc.m_distances.GetPointCount(), 0);
    }
}

TEST_F(SearchTest, FailuresReturnFalseWithTheirLogLines) {
    struct Case {
        const char* what;
        Solver solve;
        std::vector<Point> cities;
        std::vector<Obstacle> walls;
        double bound;
        std::string log;
    };
    const std::vector<Point> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    // A box of walls around city 3.
    const std::vector<Obstacle> box{Obstacle(40, 40, 60, 40), Obstacle(60, 40, 60, 60), Obstacle(60, 60, 40, 60),
                                    Obstacle(40, 60, 40, 40)};
    // City 3 at (50,50) lies inside the box that runs from 40 to 60, so no path reaches it and the
    // matrix build fails.
    const std::vector<Point> boxed{{0, 0}, {100, 0}, {100, 100}, {50, 50}};
    std::vector<Obstacle> many;
    // The 127 short walls give 254 endpoints. With the three cities that makes 257 points, above
    // the limit of 255 named in the log line.
    for (int k = 0; k < 127; ++k) many.emplace_back(300 + 2 * k, 300, 300 + 2 * k, 301);
    const std::string matrixLine = "UpdateDistanceMatrix(): Building Shortest Path Matrix failed\r\n";
    const std::string tooMany =
        "Too many cities and obstacle endpoints (max 255) algorithm cannot be used without modification.\r\n";
    const Case cases[] = {
        {"negative bound", &CTSPDoc::SolveDFS, square, {}, -1.0, ""},
        {"negative bound", &CTSPDoc::SolveCombinatorial, square, {}, -1.0, ""},
        {"two cities", &CTSPDoc::SolveDFS, {{0, 0}, {5, 5}}, {}, 0.0, ""},
        {"two cities", &CTSPDoc::SolveCombinatorial, {{0, 0}, {5, 5}}, {}, 0.0, ""},
        {"bound equal to the optimum", &CTSPDoc::SolveDFS, square, {}, 400.0, "DFS: No best tour found.\r\n"},
        {"bound equal to the optimum", &CTSPDoc::SolveCombinatorial, square, {}, 400.0,
         "Combination Solver: No best tour found.\r\n"},
        {"unreachable city", &CTSPDoc::SolveDFS, boxed, box, 0.0,
         matrixLine + "DFS: Building Shortest Path Matrix failed\r\n"},
        {"unreachable city", &CTSPDoc::SolveCombinatorial, boxed, box, 0.0,
         matrixLine + "Combinatorial solver: Building Shortest Path Matrix failed\r\n"},
        {"257 points", &CTSPDoc::SolveDFS, {{0, 0}, {5, 5}, {9, 0}}, many, 0.0, "DFS: " + tooMany},
        {"257 points", &CTSPDoc::SolveCombinatorial, {{0, 0}, {5, 5}, {9, 0}}, many, 0.0,
         "UpdateDistanceMatrix(): " + tooMany + "Combinatorial solver: Building Shortest Path Matrix failed\r\n"},
    };
    // The log is removed before each case, so ErrorLog shows only that case's lines. Negative
    // bounds and two cities fail without a line. A bound equal to the 400 optimum logs that no
    // tour was found. The too-many line is written by DFS itself but by the matrix build for the
    // combinatorial search.
    for (const Case& c : cases) {
        std::filesystem::remove(dir.File("error.log"));
        Cities(c.cities);
        doc.m_obstacles = c.walls;
        doc.m_tours.clear();
        EXPECT_FALSE((doc.*c.solve)(c.bound, nullptr)) << c.what;
        EXPECT_TRUE(doc.m_tours.empty()) << c.what;
        EXPECT_EQ(ErrorLog(), c.log) << c.what;
    }
}

TEST_F(SearchTest, AbortLeavesNoTourAndNoLine) {
    // Nine cities, so that the combinatorial search has a shallow part to look at the flag in.
    std::vector<Point> pts;
    // Nine cities on a three-by-three grid with a step of 50 by 60, each x shifted by its own
    // index.
    for (int i = 0; i < 9; ++i) pts.push_back({(i % 3) * 50 + i, (i / 3) * 60});
    for (Solver solve : {&CTSPDoc::SolveDFS, &CTSPDoc::SolveCombinatorial}) {
        Cities(pts);
        doc.m_tours.clear();
        // The matrix is built before the solve, so the solve starts from a current matrix.
        ASSERT_TRUE(doc.UpdateDistanceMatrix());
        ProgressSink bar;
        bar.SetRange(0, 1000);
        bar.SetStep(1);
        // The flag is raised before the call. Each search makes one progress step, then sees the
        // flag and returns false, with no tour and no log line.
        g_bAbortRequested = true;
        EXPECT_FALSE((doc.*solve)(0.0, &bar));
        g_bAbortRequested = false;
        EXPECT_TRUE(doc.m_tours.empty());
        EXPECT_EQ(bar.GetPos(), 1);  // one step, then the flag
        EXPECT_EQ(ErrorLog(), "");
    }
}

// Forty cities keep either search busy for far longer than a test runs; an Abort raised in the
// middle ends it at once, not at the next of its shallow levels.
TEST_F(SearchTest, AbortIsSeenDeepInTheSearch) {
    constexpr auto kRunBeforeAbort = std::chrono::milliseconds(300);
    constexpr auto kAbortGrace = std::chrono::seconds(2);
    // A fixed seed gives the same forty cities on every run.
    std::mt19937 rng(40);
    std::uniform_int_distribution<int> coord(0, 999);
    std::vector<Point> pts;
    for (int i = 0; i < 40; ++i) pts.push_back({coord(rng), coord(rng)});
    for (Solver solve : {&CTSPDoc::SolveDFS, &CTSPDoc::SolveCombinatorial}) {
        Cities(pts);
        doc.m_tours.clear();
        ASSERT_TRUE(doc.UpdateDistanceMatrix());
        std::chrono::steady_clock::time_point raised;
        // Plays the user: after 300 ms it records the time and raises the flag.
        std::thread user([&] {
            std::this_thread::sleep_for(kRunBeforeAbort);
            raised = std::chrono::steady_clock::now();
            g_bAbortRequested = true;
        });
        const bool found = (doc.*solve)(0.0, nullptr);
        const auto ended = std::chrono::steady_clock::now();
        // raised is read only after the join, so the thread's write is visible here.
        user.join();
        g_bAbortRequested = false;
        EXPECT_FALSE(found);
        // The search must end within two seconds of the flag being raised.
        EXPECT_LT(ended - raised, kAbortGrace);
        EXPECT_TRUE(doc.m_tours.empty());
        EXPECT_EQ(ErrorLog(), "");
    }
}

// The shortest closed tour over the matrix distances, city 0 fixed.
double BruteForce(const CTSPDoc& doc) {
    const int m = static_cast<int>(doc.m_cities.size());
    std::vector<int> order(static_cast<std::size_t>(m - 1));
    std::iota(order.begin(), order.end(), 1);
    double best = DBL_MAX;
    do {
        double len = doc.m_distances.Distance(0, order.front()) + doc.m_distances.Distance(order.back(), 0);
        for (std::size_t i = 0; i + 1 < order.size(); ++i) len += doc.m_distances.Distance(order[i], order[i + 1]);
        best = std::min(best, len);
    } while (std::next_permutation(order.begin(), order.end()));
    return best;
}

TEST_F(SearchTest, RandomProblemsGiveTheBruteForceMinimum) {
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> coord(0, 511);
    int checked = 0;
    for (int trial = 0; trial < 24; ++trial) {
        const int m = 4 + trial % 6;  // 4 to 9 cities
        std::vector<Point> pts;
        for (int i = 0; i < m; ++i) pts.push_back({coord(rng), coord(rng)});
        Cities(pts);
        doc.m_obstacles.clear();
        // Odd trials add three walls, each up to 80 by 30, clipped to the 0..511 map.
        if (trial % 2) {
            for (int k = 0; k < 3; ++k) {
                const int x = coord(rng), y = coord(rng);
                doc.m_obstacles.emplace_back(x, y, std::min(511, x + 80), std::min(511, y + 30));
            }
        }
        // A trial whose matrix cannot be built is skipped, and at least 20 of the 24 trials must
        // still be checked.
        if (!doc.UpdateDistanceMatrix()) continue;
        const double best = BruteForce(doc);
        for (Solver solve : {&CTSPDoc::SolveDFS, &CTSPDoc::SolveCombinatorial}) {
            doc.m_tours.clear();
            ASSERT_TRUE((doc.*solve)(0.0, nullptr)) << trial;
            const Tour& t = doc.m_tours[0];
            // Only the length is compared, within a relative 1e−6, because a search may return a
            // different tour of equal length.
            EXPECT_NEAR(t.length, best, 1e-6 * best) << trial;
            EXPECT_EQ(t.points.front(), t.points.back());
            // Counts cities rather than points, since legs bent round walls add points; the start
            // city is counted again at the end, giving m+1.
            EXPECT_EQ(t.GetCityCount(), m + 1) << trial;
        }
        ++checked;
    }
    EXPECT_GE(checked, 20);
}

// ---- Distortion ----

struct DistortionTest : DocTest {};

TEST_F(DistortionTest, ReportListsEveryPairAndTheStatistics) {
    doc.m_cities = {City(0, 0), City(200, 0), City(100, 100)};
    doc.m_obstacles = {Obstacle(100, -80, 100, 40)};
    g_bAbortRequested = true;  // left over from an earlier command
    doc.OnLengthDistortion();
    ASSERT_EQ(ui.Messages().size(), 1u);
    // Pair 0–1 goes from 200 to 215.4 round the wall end, an increase of 215.4/200 − 1 = 0.077,
    // and the other two pairs are unchanged. The mean is (0.077+0+0)/3 = 0.026. The deviation
    // divides by n−1 = 2, giving 0.044; dividing by 3 would give 0.036.
    EXPECT_EQ(ui.Messages()[0].text,
              "List of city to city distances with and without obstacles\nWithout\tWith\tIncrease\n"
              "200.0\t215.4\t0.077\n141.4\t141.4\t0.000\n141.4\t141.4\t0.000\n"
              "Increase: mean=0.026  stddev=0.044\n");
    EXPECT_EQ(ui.Messages()[0].type & MB_ICONMASK, static_cast<unsigned>(MB_ICONINFORMATION));
    // The mean, the deviation and the largest increase, separated by tabs.
    EXPECT_EQ(doc.GetDistortionStatistics(), "0.026\t0.044\t0.077");
}

TEST_F(DistortionTest, NonNumbersAndFailures) {
    // One city, one wall: no pair.
    doc.m_cities = {City(10, 10)};
    doc.m_obstacles = {Obstacle(100, 100, 200, 100)};
    doc.OnLengthDistortion();
    EXPECT_EQ(ui.MessageTexts().back(),
              "List of city to city distances with and without obstacles\nWithout\tWith\tIncrease\n"
              "Increase: mean=nan  stddev=nan\n");
    // With no pair the mean is 0/0 and prints as nan, while the largest increase stays 0.000.
    EXPECT_EQ(doc.GetDistortionStatistics(), "nan\tnan\t0.000");
    // Two cities at one place: their increase is no number, and one pair has no deviation.
    doc.m_cities = {City(10, 10), City(10, 10)};
    // Marks the matrix stale so the report sees the new cities.
    doc.m_bDistancesValid = false;
    doc.OnLengthDistortion();
    // A zero length both with and without walls makes the increase 0/0, which is nan. With a
    // single pair the deviation divides by n−1 = 0.
    EXPECT_EQ(ui.MessageTexts().back(),
              "List of city to city distances with and without obstacles\nWithout\tWith\tIncrease\n"
              "0.0\t0.0\tnan\nIncrease: mean=nan  stddev=nan\n");

    // A city walled in.
    ui.Clear();
    doc.m_cities = {City(0, 0), City(50, 50)};
    doc.m_obstacles = {Obstacle(40, 40, 60, 40), Obstacle(60, 40, 60, 60), Obstacle(60, 60, 40, 60),
                       Obstacle(40, 60, 40, 40)};
    doc.m_bDistancesValid = false;
    doc.OnLengthDistortion();
    // The error is the only message; no report is shown.
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Error building shortest path matrix"}));
    // A failed build gives three empty fields.
    EXPECT_EQ(doc.GetDistortionStatistics(), "\t\t");

    // No city, or no wall.
    doc.m_cities.clear();
    // With no city, or with cities but no wall, the statistics are three empty fields as well.
    EXPECT_EQ(doc.GetDistortionStatistics(), "\t\t");
    doc.m_cities = {City(0, 0), City(3, 4)};
    doc.m_obstacles.clear();
    doc.m_bDistancesValid = false;
    EXPECT_EQ(doc.GetDistortionStatistics(), "\t\t");
}

}  // namespace

#include "model/distance_matrix.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <deque>
#include <random>

#include "platform/ui/job_state.h"
#include "platform/ui/scripted_ui.h"

namespace {

struct Problem {
    std::vector<City> cities;
    std::vector<Obstacle> obstacles;
    std::vector<Point> Points() const { return ProblemPoints(cities, obstacles); }
    int M() const { return static_cast<int>(cities.size()); }
};

// The record up to and including its terminator.
PathRecord Trimmed(const PathRecord* record) {
    if (record == nullptr) return {};
    PathRecord out;
    for (std::uint8_t p : *record) {
        out.push_back(p);
        if (p == kPathEnd) break;
    }
    return out;
}

PathRecord Full(std::initializer_list<std::uint8_t> path, std::size_t size) {
    PathRecord record(path);
    record.resize(size, 0);
    return record;
}

DistanceMatrix Computed(const Problem& p) {
    DistanceMatrix matrix;
    EXPECT_TRUE(matrix.ComputeShortestPaths(p.Points(), p.M(), nullptr));
    return matrix;
}

struct AbortGuard {
    ~AbortGuard() { g_bAbortRequested = false; }
};

// Two cities with a vertical wall between them; the path bends at the wall's nearer end.
const Problem kWallBetween{{{10, 50}, {90, 50}}, {{50, 20, 50, 70}}};

TEST(DistanceMatrix, WallBetweenTwoCities) {
    const DistanceMatrix matrix = Computed(kWallBetween);
    ASSERT_EQ(matrix.GetPointCount(), 4);
    ASSERT_EQ(matrix.GetCityCount(), 2);
    EXPECT_EQ(matrix.GetPathRecordSize(), 5);

    const double viaEnd = std::sqrt(2000.0) + std::sqrt(2000.0);
    const double expected[4][4] = {
        {0, viaEnd, 50, std::sqrt(2000.0)},
        {viaEnd, 0, 50, std::sqrt(2000.0)},
        {50, 50, 0, 50},
        {std::sqrt(2000.0), std::sqrt(2000.0), 50, 0},
    };
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(matrix.Distance(i, j), expected[i][j]) << i << "," << j;

    EXPECT_EQ(*matrix.Path(0, 0), Full({0, 0, 255}, 5));
    EXPECT_EQ(*matrix.Path(0, 1), Full({0, 3, 1, 255}, 5));
    EXPECT_EQ(*matrix.Path(1, 0), Full({1, 3, 0, 255}, 5));
    EXPECT_TRUE(matrix.ScratchFlags().empty());
}

TEST(DistanceMatrix, TextsOfWallBetweenTwoCities) {
    const DistanceMatrix matrix = Computed(kWallBetween);
    std::string text = "old";
    matrix.FormatPointTable(text);
    EXPECT_EQ(text,
              "\tCities:\t\tObstacles (S=Start, E=End):\r\n"
              "\t0\t1\t0 S\t0 E\r\n"
              "0\t0\t89.4\t50.0\t44.7\r\n"
              "1\t89.4\t0\t50.0\t44.7\r\n"
              "0 S\t50.0\t50.0\t0\t50.0\r\n"
              "0 E\t44.7\t44.7\t50.0\t0\r\n");
    matrix.FormatPathTable(text);
    EXPECT_EQ(text,
              "\tCities:\t\t\r\n"
              "\t0\t1\r\n"
              "0\t\t1e\r\n"
              "1\t1e\t\r\n");
    matrix.FormatCityMatrix(text);
    EXPECT_EQ(text, "0 89.443 \n89.443 0 \n");
}

TEST(DistanceMatrix, TextsShowBlockedAndCoincidentPointsAsEmptyCells) {
    // Visibility only: the cities cannot see each other (-1), and city 2 sits on city 0.
    DistanceMatrix matrix;
    ASSERT_TRUE(matrix.ComputeVisibility(ProblemPoints({{10, 50}, {90, 50}, {10, 50}}, {{50, 20, 50, 70}}), 3));
    std::string text;
    matrix.FormatPointTable(text);
    EXPECT_EQ(text,
              "\tCities:\t\t\tObstacles (S=Start, E=End):\r\n"
              "\t0\t1\t2\t0 S\t0 E\r\n"
              "0\t0\t\t\t50.0\t44.7\r\n"
              "1\t\t0\t\t50.0\t44.7\r\n"
              "2\t\t\t0\t50.0\t44.7\r\n"
              "0 S\t50.0\t50.0\t50.0\t0\t50.0\r\n"
              "0 E\t44.7\t44.7\t44.7\t50.0\t0\r\n");
    // No paths: the path table shows empty cells only.
    matrix.FormatPathTable(text);
    EXPECT_EQ(text, "\tCities:\t\t\t\r\n\t0\t1\t2\r\n0\t\t\t\r\n1\t\t\t\r\n2\t\t\t\r\n");
    matrix.FormatCityMatrix(text);
    EXPECT_EQ(text, "0 -1.000 0 \n-1.000 0 -1.000 \n0 -1.000 0 \n");
}

TEST(DistanceMatrix, WithoutObstaclesEveryPairIsInSight) {
    const Problem p{{{0, 0}, {30, 40}, {0, 40}}, {}};
    const DistanceMatrix matrix = Computed(p);
    EXPECT_EQ(matrix.GetPathRecordSize(), 3);
    EXPECT_EQ(matrix.Distance(0, 1), 50.0);
    EXPECT_EQ(matrix.Distance(1, 2), 30.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(*matrix.Path(i, j), (PathRecord{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(j), 255}));
    std::string text;
    matrix.FormatPointTable(text);
    EXPECT_EQ(text,
              "\tCities:\t\t\t\r\n"
              "\t0\t1\t2\r\n"
              "0\t0\t50.0\t40.0\r\n"
              "1\t50.0\t0\t30.0\r\n"
              "2\t40.0\t30.0\t0\r\n");
}

// Hand-checked paths around walls: the record of city 0 to city 1 and that pair's distance.
TEST(DistanceMatrix, PathsAroundWalls) {
    struct Case {
        const char* what;
        Problem problem;
        PathRecord path;  // up to the terminator
        double distance;
    };
    const Case cases[] = {
        // The straight line touches the wall's start; the wall lies at greater y, so it blocks,
        // and the path bends at that start without getting longer.
        {"line through a wall's end, wall at greater y", {{{10, 50}, {90, 50}}, {{50, 50, 50, 100}}}, {0, 2, 1, 255}, 80},
        {"line through a wall's end, wall at smaller y", {{{10, 50}, {90, 50}}, {{50, 0, 50, 50}}}, {0, 1, 255}, 80},
        // Collinear walls: along their line nothing is blocked; across it the gap lets through.
        {"along collinear walls", {{{10, 50}, {90, 50}}, {{20, 50, 45, 50}, {55, 50, 80, 50}}}, {0, 1, 255}, 80},
        {"through a gap of collinear walls", {{{50, 10}, {50, 90}}, {{20, 50, 45, 50}, {55, 50, 80, 50}}}, {0, 1, 255}, 80},
        // Walls that continue each other through (50, 50): the meeting point is closed from the
        // side of smaller y, so the path goes round an outer end; of the two equally long ways
        // the one through the lower point number wins.
        {"straight wall of two pieces", {{{50, 10}, {50, 90}}, {{20, 50, 50, 50}, {50, 50, 80, 50}}}, {0, 2, 1, 255}, 100},
        // An L corner: city 0 sits inside the wedge; the two ways round are equally long.
        {"out of a corner wedge", {{{80, 80}, {20, 20}}, {{50, 50, 100, 50}, {50, 50, 50, 100}}}, {0, 3, 1, 255},
         std::sqrt(1300.0) + std::sqrt(7300.0)},
        // Round the outside of the same corner: the corner is two coincident points (2 and 4);
        // the earlier is left out of the search, so the path names the later one.
        {"round a corner", {{{40, 90}, {90, 40}}, {{50, 50, 100, 50}, {50, 50, 50, 100}}}, {0, 4, 1, 255},
         std::sqrt(1700.0) + std::sqrt(1700.0)},
        // Two cities on a wall's start: an entry of 0 is not "in sight", so the search leaves by
        // the wall's far end and comes back; the entry stays 0.
        {"two cities on a wall's end", {{{50, 50}, {50, 50}}, {{50, 50, 50, 100}}}, {0, 3, 1, 255}, 0},
    };
    for (const Case& c : cases) {
        DistanceMatrix matrix;
        ASSERT_TRUE(matrix.ComputeShortestPaths(c.problem.Points(), c.problem.M(), nullptr)) << c.what;
        EXPECT_EQ(Trimmed(matrix.Path(0, 1)), c.path) << c.what;
        EXPECT_DOUBLE_EQ(matrix.Distance(0, 1), c.distance) << c.what;
        EXPECT_EQ(matrix.Distance(1, 0), matrix.Distance(0, 1)) << c.what;
    }
}

TEST(DistanceMatrix, CoincidentObstacleEndsFlagTheEarlier) {
    // Three walls meeting at (50, 50): points 2, 4 and 7 (start of 0, start of 1, end of 2).
    const Problem p{{{10, 10}, {90, 90}}, {{50, 50, 100, 50}, {50, 50, 50, 100}, {0, 50, 50, 50}}};
    DistanceMatrix matrix;
    ASSERT_TRUE(matrix.ComputeVisibility(p.Points(), p.M()));
    // Only the first of them finds a later twin: every other one finds point 2 first.
    EXPECT_EQ(matrix.ScratchFlags(), (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0}));
    // Each meeting point hides the wedge of its own wall and the first wall met there.
    EXPECT_EQ(matrix.Distance(4, 0), std::sqrt(3200.0));
    EXPECT_EQ(matrix.Distance(4, 1), -1);
    EXPECT_EQ(matrix.Distance(1, 4), -1);
    EXPECT_EQ(matrix.Distance(2, 4), 0);
}

TEST(DistanceMatrix, PathTableJoinsTheBends) {
    // Two staggered walls: round the top of the first, then the top of the second.
    const Problem p{{{10, 50}, {90, 50}}, {{50, 20, 50, 70}, {70, 30, 70, 100}}};
    const DistanceMatrix matrix = Computed(p);
    EXPECT_EQ(Trimmed(matrix.Path(0, 1)), (PathRecord{0, 2, 4, 1, 255}));
    std::string text;
    matrix.FormatPathTable(text);
    EXPECT_EQ(text,
              "\tCities:\t\t\r\n"
              "\t0\t1\r\n"
              "0\t\t0s-2s\r\n"
              "1\t2s-0s\t\r\n");
}

TEST(DistanceMatrix, FailsWhenTwoCitiesCannotBeJoined) {
    struct Case {
        const char* what;
        Problem problem;
    };
    const Case cases[] = {
        {"two cities at one position, no obstacles", {{{5, 5}, {7, 7}, {5, 5}}, {}}},
        {"a city in a closed box",
         {{{150, 150}, {20, 20}},
          {{100, 100, 200, 100}, {200, 100, 200, 200}, {200, 200, 100, 200}, {100, 200, 100, 100}}}},
    };
    for (const Case& c : cases) {
        DistanceMatrix matrix;
        EXPECT_FALSE(matrix.ComputeShortestPaths(c.problem.Points(), c.problem.M(), nullptr)) << c.what;
    }
}

TEST(DistanceMatrix, RefusesBadPointLists) {
    std::vector<City> cities;
    for (int i = 0; i < 256; ++i) cities.emplace_back(i, 2 * i);
    std::vector<Point> points = ProblemPoints(cities, {});

    DistanceMatrix matrix;
    EXPECT_FALSE(matrix.ComputeVisibility(points, 256));
    EXPECT_FALSE(matrix.ComputeShortestPaths(points, 256, nullptr));
    // 254 cities and one obstacle: 256 points.
    const std::vector<Point> withWall = ProblemPoints(std::vector<City>(cities.begin(), cities.begin() + 254),
                                                      {{1000, 0, 1000, 10}});
    EXPECT_FALSE(matrix.ComputeShortestPaths(withWall, 254, nullptr));

    points.resize(255);
    ASSERT_TRUE(matrix.ComputeShortestPaths(points, 255, nullptr));
    EXPECT_EQ(Trimmed(matrix.Path(254, 0)), (PathRecord{254, 0, 255}));

    EXPECT_FALSE(matrix.ComputeVisibility({}, 0));
    EXPECT_FALSE(matrix.ComputeShortestPaths({}, 0, nullptr));
    // A city count that leaves half an obstacle, or exceeds the list.
    EXPECT_FALSE(matrix.ComputeVisibility({{0, 0}, {1, 1}, {2, 2}}, 2));
    EXPECT_FALSE(matrix.ComputeVisibility({{0, 0}, {1, 1}}, 3));
    EXPECT_FALSE(matrix.ComputeVisibility({{0, 0}, {1, 1}}, -1));
}

TEST(DistanceMatrix, VisibilityOnlyMatrix) {
    DistanceMatrix matrix(4);
    EXPECT_EQ(matrix.GetPathRecordSize(), 4);
    ASSERT_TRUE(matrix.ComputeVisibility(kWallBetween.Points(), 2));
    EXPECT_FALSE(matrix.HasPaths());
    EXPECT_EQ(matrix.Distance(0, 1), -1);
    EXPECT_EQ(matrix.Distance(0, 3), std::sqrt(2000.0));
    EXPECT_EQ(matrix.ScratchFlags().size(), 2u);
    // A search works from the visibility entries alone.
    const std::optional<PathRecord> path = matrix.FindShortestPath(0, 1, kWallBetween.Points(), nullptr);
    ASSERT_TRUE(path);
    EXPECT_EQ(Trimmed(&*path), (PathRecord{0, 3, 1, 255}));
    // Not a city, or no visibility entries.
    EXPECT_FALSE(matrix.FindShortestPath(0, 2, kWallBetween.Points(), nullptr));
    EXPECT_FALSE(DistanceMatrix().FindShortestPath(0, 1, kWallBetween.Points(), nullptr));
}

TEST(DistanceMatrix, ReportsEachSearchInTheStatusBar) {
    ScriptedUi ui;
    const Problem p{{{10, 50}, {90, 50}, {20, 50}}, {{50, 20, 50, 70}}};
    Computed(p);
    EXPECT_EQ(ui.StatusTexts(), (std::vector<std::string>{"Finding shortest path from 0 to 1", "",
                                                  "Finding shortest path from 1 to 2", ""}));
}

TEST(DistanceMatrix, AbortStopsTheComputation) {
    ScriptedUi ui;
    AbortGuard guard;
    g_bAbortRequested = true;
    DistanceMatrix matrix;
    EXPECT_FALSE(matrix.ComputeShortestPaths(kWallBetween.Points(), 2, nullptr));
    EXPECT_FALSE(matrix.FindShortestPath(0, 1, kWallBetween.Points(), nullptr));
    EXPECT_EQ(ui.StatusTexts(), (std::vector<std::string>{"Finding shortest path from 0 to 1", ""}));
}

TEST(DistanceMatrix, CollectCityPairDistances) {
    const Problem p{{{10, 50}, {90, 50}, {10, 80}}, {{50, 20, 50, 70}}};
    const DistanceMatrix matrix = Computed(p);
    std::vector<double> straight{-7}, around{-7};
    ASSERT_TRUE(matrix.CollectCityPairDistances(p.Points(), 3, straight, around));
    EXPECT_EQ(straight, (std::vector<double>{-7, 80, 30, std::sqrt(80.0 * 80 + 30 * 30)}));
    EXPECT_EQ(around, (std::vector<double>{-7, matrix.Distance(0, 1), 30, matrix.Distance(1, 2)}));
    EXPECT_GT(around[1], straight[1]);

    std::vector<double> a, b;
    EXPECT_FALSE(DistanceMatrix().CollectCityPairDistances(p.Points(), 3, a, b));
    EXPECT_FALSE(matrix.CollectCityPairDistances(p.Points(), 2, a, b));
    EXPECT_FALSE(matrix.CollectCityPairDistances({{0, 0}}, 1, a, b));
    EXPECT_TRUE(a.empty() && b.empty());
}

TEST(DistanceMatrix, ArchiveBlockRoundTrips) {
    const Problem p{{{10, 50}, {90, 50}, {90, 10}}, {{50, 20, 50, 70}, {60, 30, 100, 30}}};
    DistanceMatrix matrix = Computed(p);
    CArchive out;
    matrix.Serialize(out);
    const std::vector<std::uint8_t>& bytes = out.Bytes();
    ASSERT_EQ(bytes.size(), 12u + 7 * 7 * 8 + 3 * 3 * 7);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 12),
              (std::vector<std::uint8_t>{3, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0}));
    // The first path record follows the distances: [0, 0, 255] padded with zeros.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 12 + 392, bytes.begin() + 12 + 392 + 7),
              (std::vector<std::uint8_t>{0, 0, 255, 0, 0, 0, 0}));

    CArchive in(bytes);
    DistanceMatrix loaded;
    loaded.Serialize(in);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(loaded, matrix);
    CArchive again;
    loaded.Serialize(again);
    EXPECT_EQ(again.Bytes(), bytes);
}

TEST(DistanceMatrix, ArchiveBlockOfAnEmptyMatrix) {
    CArchive out;
    DistanceMatrix().Serialize(out);
    EXPECT_EQ(out.Bytes(), (std::vector<std::uint8_t>{0, 0, 0, 0}));

    DistanceMatrix matrix = Computed(kWallBetween);
    CArchive in(out.Bytes());
    matrix.Serialize(in);
    EXPECT_EQ(matrix, DistanceMatrix());
    // A negative count ends the block too.
    CArchive negative(std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF});
    matrix.Serialize(negative);
    EXPECT_EQ(matrix, DistanceMatrix());
}

TEST(DistanceMatrix, ArchiveBlockRefusesBadInput) {
    auto header = [](std::int32_t m, std::int32_t n, std::int32_t s) {
        CArchive out;
        out.WriteI32(m);
        out.WriteI32(n);
        out.WriteI32(s);
        return out.Bytes();
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        ArchiveException::Cause cause;
    };
    std::vector<std::uint8_t> cut;
    {
        CArchive out;
        Computed(kWallBetween).Serialize(out);
        cut = out.Bytes();
        cut.pop_back();
    }
    const Case cases[] = {
        {"cut in the last record", cut, ArchiveException::endOfFile},
        {"cut in the header", {2, 0, 0, 0, 4, 0}, ArchiveException::endOfFile},
        {"huge point count", header(2, 0x7FFFFFFF, 5), ArchiveException::endOfFile},
        {"more cities than points", header(3, 2, 5), ArchiveException::generic},
        {"negative record size", header(1, 1, -1), ArchiveException::generic},
    };
    for (const Case& c : cases) {
        CArchive in(c.bytes);
        DistanceMatrix matrix;
        try {
            matrix.Serialize(in);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.cause(), c.cause) << c.what;
        }
    }
}

// The plain search: breadth-first by bends from an unbounded start, pruned only by the best
// length found so far. The bounded search must give the same records, byte for byte.
std::optional<PathRecord> LiteralSearch(const DistanceMatrix& matrix, int a, int b) {
    const int n = matrix.GetPointCount();
    const int m = matrix.GetCityCount();
    const std::size_t size = static_cast<std::size_t>(n - m + 3);
    std::deque<PathRecord> queue;
    queue.push_back(Full({static_cast<std::uint8_t>(a), 255}, size));
    double best = DBL_MAX;
    std::optional<PathRecord> result;
    while (!queue.empty()) {
        PathRecord path = std::move(queue.front());
        queue.pop_front();
        std::vector<std::uint8_t> visited = matrix.ScratchFlags();
        double length = 0;
        std::size_t last = 0;
        for (std::size_t k = 1; path[k] != 255; ++k) {
            if (path[k] >= m) visited[path[k] - m] = 1;
            length += matrix.Distance(path[k - 1], path[k]);
            last = k;
        }
        if (length >= best) continue;
        const double t = matrix.Distance(path[last], b);
        if (t > 0) {
            if (length + t < best) {
                path[last + 1] = static_cast<std::uint8_t>(b);
                path[last + 2] = 255;
                result = path;
                best = length + t;
            }
            continue;
        }
        for (int k = m; k < n; ++k) {
            const double u = matrix.Distance(path[last], k);
            if (visited[k - m] || u <= 0 || !(length + u < best)) continue;
            PathRecord longer = path;
            longer[last + 1] = static_cast<std::uint8_t>(k);
            longer[last + 2] = 255;
            queue.push_back(std::move(longer));
        }
    }
    return result;
}

TEST(DistanceMatrix, SearchAgreesWithTheLiteralSearchOnRandomProblems) {
    // Points on a coarse grid, so that walls meet, cities sit on walls and on each other,
    // points are collinear and equally long paths are common.
    std::mt19937 rng(20240611);
    auto grid = [&] { return static_cast<std::int32_t>(rng() % 9) * 10; };
    int searches = 0, severalBends = 0, unreachable = 0;
    for (int instance = 0; instance < 1500; ++instance) {
        Problem p;
        const int walls = 1 + static_cast<int>(rng() % 7);
        const int cities = 2 + static_cast<int>(rng() % 5);
        for (int w = 0; w < walls; ++w) p.obstacles.emplace_back(grid(), grid(), grid(), grid());
        for (int c = 0; c < cities; ++c) p.cities.emplace_back(grid(), grid());
        const std::vector<Point> points = p.Points();

        DistanceMatrix matrix;
        ASSERT_TRUE(matrix.ComputeVisibility(points, cities));
        std::vector<std::optional<PathRecord>> literal(static_cast<std::size_t>(cities) * cities);
        for (int a = 0; a < cities; ++a) {
            for (int b = 0; b < cities; ++b) {
                if (a == b || matrix.Distance(a, b) > 0) continue;
                ++searches;
                literal[a * cities + b] = LiteralSearch(matrix, a, b);
                const std::optional<PathRecord> fast = matrix.FindShortestPath(a, b, points, nullptr);
                ASSERT_EQ(fast, literal[a * cities + b]) << "instance " << instance << ", " << a << " to " << b;
                if (!fast) ++unreachable;
                if (fast && (*fast)[3] != 255) ++severalBends;
            }
        }

        // The whole computation: records and distances follow the literal search.
        DistanceMatrix full;
        bool joinable = true;
        for (int a = 0; a < cities; ++a)
            for (int b = a + 1; b < cities; ++b)
                if (matrix.Distance(a, b) <= 0 && !literal[a * cities + b]) joinable = false;
        ASSERT_EQ(full.ComputeShortestPaths(points, cities, nullptr), joinable) << "instance " << instance;
        if (!joinable) continue;
        for (int a = 0; a < cities; ++a) {
            for (int b = 0; b < cities; ++b) {
                if (a == b || matrix.Distance(a, b) > 0) continue;
                if (a < b) {
                    EXPECT_EQ(*full.Path(a, b), *literal[a * cities + b]) << "instance " << instance;
                }
                if (matrix.Distance(a, b) < 0) {
                    const PathRecord path = Trimmed(full.Path(a, b));
                    double length = 0;
                    for (std::size_t x = 0; path[x + 1] != 255; ++x)
                        length += PointDistance(points[path[x]], points[path[x + 1]]);
                    EXPECT_EQ(full.Distance(a, b), length) << "instance " << instance;
                }
            }
        }
    }
    // The random problems reach every kind of outcome.
    EXPECT_GT(searches, 1000);
    EXPECT_GT(severalBends, 100);
    EXPECT_GT(unreachable, 10);
}

}  // namespace

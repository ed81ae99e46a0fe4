// Times the distance matrix with its shortest paths on problems with many walls: cities inside
// nested squares with openings (every path winds through the rings), and many random cities
// among random walls.

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "model/city.h"
#include "model/distance_matrix.h"
#include "model/obstacle.h"

namespace {

struct Problem {
    const char* name;
    std::vector<City> cities;
    std::vector<Obstacle> obstacles;
};

// Five nested squares, each side of ring r cut by an opening on two opposite sides that turn
// by a quarter from one ring to the next, so a path from the centre to the outside zigzags.
// Six walls a square: 30 walls, 60 obstacle end points.
Problem NestedSquares() {
    Problem p{"10 cities, 5 nested squares with openings (60 end points)", {}, {}};
    const int centre = 256;
    const int gap = 12;
    for (int r = 1; r <= 5; ++r) {
        const int h = 40 * r;
        const int lo = centre - h, hi = centre + h;
        const bool horizontalOpenings = r % 2 == 1;
        // Top and bottom sides.
        for (int y : {lo, hi}) {
            if (horizontalOpenings) {
                p.obstacles.emplace_back(lo, y, centre - gap, y);
                p.obstacles.emplace_back(centre + gap, y, hi, y);
            } else {
                p.obstacles.emplace_back(lo, y, hi, y);
            }
        }
        // Left and right sides.
        for (int x : {lo, hi}) {
            if (!horizontalOpenings) {
                p.obstacles.emplace_back(x, lo, x, centre - gap);
                p.obstacles.emplace_back(x, centre + gap, x, hi);
            } else {
                p.obstacles.emplace_back(x, lo, x, hi);
            }
        }
    }
    // Two cities in the centre and two in each ring, on opposite corners.
    p.cities.emplace_back(centre - 10, centre - 7);
    p.cities.emplace_back(centre + 9, centre + 11);
    for (int r = 1; r <= 4; ++r) {
        const int mid = 40 * r + 20;
        p.cities.emplace_back(centre - mid, centre - mid + 3);
        p.cities.emplace_back(centre + mid - 2, centre + mid);
    }
    return p;
}

Problem RandomCitiesAndWalls(const char* name, int cities, int walls, unsigned seed) {
    Problem p{name, {}, {}};
    std::mt19937 rng(seed);
    auto coordinate = [&] { return static_cast<std::int32_t>(rng() % 512); };
    for (int w = 0; w < walls; ++w) {
        const std::int32_t x = coordinate(), y = coordinate();
        const std::int32_t dx = static_cast<std::int32_t>(rng() % 161) - 80;
        const std::int32_t dy = static_cast<std::int32_t>(rng() % 161) - 80;
        p.obstacles.emplace_back(x, y, x + dx, y + dy);
    }
    for (int c = 0; c < cities; ++c) p.cities.emplace_back(coordinate(), coordinate());
    return p;
}

void Time(const Problem& problem) {
    const std::vector<Point> points = ProblemPoints(problem.cities, problem.obstacles);
    DistanceMatrix matrix;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = matrix.ComputeShortestPaths(points, static_cast<int>(problem.cities.size()), nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    int bent = 0;
    std::size_t longest = 0;
    const int m = static_cast<int>(problem.cities.size());
    for (int i = 0; ok && i < m; ++i) {
        for (int j = 0; j < m; ++j) {
            const PathRecord& record = *matrix.Path(i, j);
            std::size_t length = 0;
            while (record[length] != kPathEnd) ++length;
            if (length > 2) ++bent;
            if (length > longest) longest = length;
        }
    }
    std::printf("%-58s %s  %8.3f s  %d bent paths, longest %zu points\n", problem.name, ok ? "ok    " : "FAILED",
                seconds, bent, longest);
}

}  // namespace

int main() {
    Time(NestedSquares());
    for (unsigned seed : {1u, 2u, 3u}) Time(RandomCitiesAndWalls("200 random cities, 20 random walls", 200, 20, seed));
    // The most points a matrix takes, nearly all of them wall ends.
    for (unsigned seed : {1u, 2u, 3u}) Time(RandomCitiesAndWalls("15 random cities, 120 random walls", 15, 120, seed));
    return 0;
}

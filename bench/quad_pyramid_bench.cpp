// Quad pyramid on problems of distinct lattice points (spacing 8 on a 2048 map, so the isolating
// base grid has at most 256 cells per side; fixed seeds):
//  1. builds with each overlap handling (0 none, 1 shifting, 2 sharing; fraction 0.15) and tour
//     searches with the default settings (ahead 2, behind 2, symmetric funnel, no start city,
//     clockwise), n = 10 to 10^4: base resolution, median milliseconds and growth exponents. A
//     search keeps a step tour per refinement, so its memory grows at least quadratically; the
//     searches stop once one run passes kRunBudgetSeconds or its step tours pass kMemoryBudget;
//  2. a translation search at 50 cities on a 512 map, run as the command runs it (the build at
//     twice the map size, steps of w / 8 down to 1, four candidates a step);
//  3. quality: excess of "Pyramid Tour" over the reference optimum on 100 random problems of
//     each size 10 to 50 on a 512 map, built as the build command does (size 1024, sharing,
//     fraction 0.15).
//
//   quad_pyramid_bench [builds|translation|quality]   (default: all three)

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/pyramid_bench_support.h"
#include "model/errors.h"
#include "pyramids/classic/quad_pyramid.h"

namespace {

constexpr double kRunBudgetSeconds = 60.0;
constexpr double kMemoryBudget = 8.0 * 1024 * 1024 * 1024;
constexpr int kProblems = 100;

double Since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

std::vector<City> LatticeProblem(int n, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> index(0, 255);
    std::set<std::pair<int, int>> used;
    std::vector<City> cities;
    while (static_cast<int>(cities.size()) < n) {
        const int a = index(random);
        const int b = index(random);
        if (used.insert({a, b}).second) cities.emplace_back(8 * a, 8 * b);
    }
    return cities;
}

double TourBytes(const std::vector<Tour>& tours) {
    double bytes = 0.0;
    for (const Tour& t : tours)
        bytes += static_cast<double>(t.points.size() * sizeof(Point) + t.ids.size() * 4 + t.log.size());
    return bytes;
}

void Builds() {
    const std::vector<int> sizes = {10, 30, 100, 300, 1000, 3000, 10000};
    std::printf("1. median milliseconds (2048 map, lattice spacing 8)\n%7s %6s %11s %11s %11s %11s %9s %10s\n", "n", "base",
                "build/0", "build/1", "build/2", "search", "steps", "tours MB");
    std::vector<std::vector<double>> builds(3);
    std::vector<double> searches;
    std::vector<int> searched;
    bool searching = true;
    for (int n : sizes) {
        const int reps = n <= 1000 ? 5 : 3;
        int base = 0;
        std::printf("%7d", n);
        std::vector<double> columns;
        for (int overlap = 0; overlap < 3; ++overlap) {
            std::vector<double> t;
            for (int rep = 0; rep < reps; ++rep) {
                const std::vector<City> cities = LatticeProblem(n, static_cast<std::uint32_t>(n * 13 + rep));
                QuadPyramid q;
                const auto t0 = std::chrono::steady_clock::now();
                q.BuildPyramid(2048, 2048, cities, {}, overlap, 0.15, 0, 0, nullptr);
                t.push_back(Since(t0));
                if (overlap == 0) base = q.m_layers.front().m_width;
            }
            builds[static_cast<std::size_t>(overlap)].push_back(pyrbench::Median(t));
            columns.push_back(builds[static_cast<std::size_t>(overlap)].back());
        }
        std::printf(" %6d %11.2f %11.2f %11.2f", base, columns[0], columns[1], columns[2]);
        if (!searching) {
            std::printf(" %11s\n", "stopped");
            continue;
        }
        std::vector<double> t;
        std::size_t steps = 0;
        double bytes = 0.0;
        for (int rep = 0; rep < reps && searching; ++rep) {
            const std::vector<City> cities = LatticeProblem(n, static_cast<std::uint32_t>(n * 13 + rep));
            QuadPyramid q;
            q.BuildPyramid(2048, 2048, cities, {}, 0, 0.15, 0, 0, nullptr);
            std::vector<Tour> tours;
            const auto t0 = std::chrono::steady_clock::now();
            q.FindTour(tours, cities, 0, 2, 2, -1, true, nullptr);
            t.push_back(Since(t0));
            steps = tours.size() - 1;
            bytes = TourBytes(tours);
            if (t.back() > kRunBudgetSeconds * 1000.0 || bytes > kMemoryBudget) searching = false;
        }
        searches.push_back(pyrbench::Median(t));
        searched.push_back(n);
        std::printf(" %11.2f %9zu %10.1f\n", searches.back(), steps, bytes / (1024.0 * 1024.0));
        // The next size takes at least four times as long and as much: stop before the budget.
        if (searches.back() * 10.0 > kRunBudgetSeconds * 1000.0 || bytes * 10.0 > kMemoryBudget) searching = false;
        std::fflush(stdout);
    }
    std::printf("%7s %6s", "exp", "");
    for (int overlap = 0; overlap < 3; ++overlap)
        std::printf(" %11.2f", pyrbench::GrowthExponent(sizes, builds[static_cast<std::size_t>(overlap)], 300));
    std::printf(" %11.2f   (n >= 300)\n\n", pyrbench::GrowthExponent(searched, searches, 300));
}

void Translation() {
    const int w = 512;
    const std::vector<City> cities = pyrbench::RandomProblem(50, 4242, w);
    const auto t0 = std::chrono::steady_clock::now();
    int runs = 0;
    auto run = [&](int x, int y, std::vector<Tour>& tours) {
        ++runs;
        QuadPyramid q;
        q.BuildPyramid(2 * w, 2 * w, cities, {}, 2, 0.15, x, y, nullptr);
        q.FindTour(tours, cities, 0, 2, 2, -1, true, nullptr);
    };
    std::vector<Tour> kept;
    int cx = 0;
    int cy = 0;
    run(cx, cy, kept);
    for (int s = w / 8; s > 0; s /= 2) {
        const int cand[4][2] = {{cx + s, cy}, {cx, cy + s}, {cx - s, cy}, {cx, cy - s}};
        int chosen = -1;
        for (int k = 0; k < 4; ++k) {
            std::vector<Tour> t;
            try {
                run((cand[k][0] + w) % w, (cand[k][1] + w) % w, t);
            } catch (const numbered_error&) {
                continue;
            }
            const double a = t.back().length;
            const double b = kept.back().length;
            if (a < b || (a == b && (std::abs(cand[k][0]) < std::abs(cx) || std::abs(cand[k][1]) < std::abs(cy)))) {
                kept = t;
                chosen = k;
            }
        }
        if (chosen >= 0) {
            cx = cand[chosen][0];
            cy = cand[chosen][1];
        }
    }
    std::vector<Tour> last;
    run((cx + w) % w, (cy + w) % w, last);
    std::printf("2. best translation search, 50 cities, 512 map: %.1f ms for %d builds and searches (found %d, %d)\n\n",
                Since(t0), runs, cx, cy);
}

void Quality() {
    const std::vector<int> sizes = {10, 20, 30, 40, 50};
    std::printf("3. excess of \"Pyramid Tour\" over the reference optimum, %%, mean / median over %d problems\n"
                "   (512 map built at 1024 with sharing, fraction 0.15; default search; unrounded lengths)\n        ",
                kProblems);
    for (int n : sizes) std::printf("       n=%-6d", n);
    std::printf("\n        ");
    for (int n : sizes) {
        std::vector<double> excess;
        for (int k = 0; k < kProblems; ++k) {
            const std::vector<City> cities = pyrbench::RandomProblem(n, static_cast<std::uint32_t>(77 * n + k));
            QuadPyramid q;
            std::vector<Tour> tours;
            try {
                q.BuildPyramid(1024, 1024, cities, {}, 2, 0.15, 0, 0, nullptr);
                q.FindTour(tours, cities, 0, 2, 2, -1, true, nullptr);
            } catch (const numbered_error&) {
                continue;
            }
            std::vector<int> order(tours.back().ids.begin(), tours.back().ids.end() - 1);
            excess.push_back(100.0 * (pyrbench::TourLength(cities, order) / pyrbench::ReferenceOptimum(cities).length - 1.0));
        }
        std::printf("  %5.1f / %5.1f", pyrbench::Mean(excess), pyrbench::Median(excess));
        if (excess.size() != static_cast<std::size_t>(kProblems)) std::printf("(%zu)", excess.size());
    }
    std::printf("\n   beside: laboratory participants about 1 %% above optimal at 10-20 cities; web participants\n"
                "   4.9 %% at 10 to 20.4 %% at 50; farthest insertion 2.4 %% at 20 and 5.5 %% at 50.\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string part = argc > 1 ? argv[1] : "";
    if (part.empty() || part == "builds") Builds();
    if (part.empty() || part == "translation") Translation();
    if (part.empty() || part == "quality") Quality();
    return 0;
}

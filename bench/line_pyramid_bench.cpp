// Line pyramid on random problems of distinct integer points on a 512 map (fixed seeds):
//  1. build and tour search, n = 10 to 10^4: median milliseconds and growth exponents. The
//     build's nearest-neighbour and shortest-link rules scan the whole problem and it cannot be
//     aborted; the search keeps a step tour per expansion. A row stops once one run passes
//     kRunBudgetSeconds or its step tours pass kMemoryBudget;
//  2. quality: excess of the final tour over the reference optimum on 100 problems of each size
//     10 to 50.
//
//   line_pyramid_bench [builds|quality]   (default: both)

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/pyramid_bench_support.h"
#include "pyramids/line/line_pyramid.h"

namespace {

constexpr double kRunBudgetSeconds = 60.0;
constexpr double kMemoryBudget = 8.0 * 1024 * 1024 * 1024;
constexpr int kProblems = 100;

double Since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void Builds() {
    const std::vector<int> sizes = {10, 30, 100, 300, 1000, 3000, 10000};
    std::printf("1. median milliseconds (512 map)\n%7s %7s %12s %12s %9s %10s\n", "n", "layers", "build", "search", "steps",
                "tours MB");
    std::vector<double> builds;
    std::vector<double> searches;
    std::vector<int> done;
    for (int n : sizes) {
        const int reps = n <= 1000 ? 5 : 1;
        std::vector<double> b;
        std::vector<double> s;
        std::size_t layers = 0;
        std::size_t steps = 0;
        double bytes = 0.0;
        bool over = false;
        for (int rep = 0; rep < reps && !over; ++rep) {
            const std::vector<City> cities = pyrbench::RandomProblem(n, static_cast<std::uint32_t>(n * 17 + rep));
            LinePyramid p;
            auto t0 = std::chrono::steady_clock::now();
            p.Build(cities, {}, {512, 512});
            b.push_back(Since(t0));
            layers = p.m_layers.size();
            t0 = std::chrono::steady_clock::now();
            p.FindTour();
            s.push_back(Since(t0));
            std::vector<Tour> tours;
            steps = static_cast<std::size_t>(p.GetStepTours(tours)) - 1;
            bytes = 0.0;
            for (const Tour& t : tours) bytes += static_cast<double>(t.points.size() * sizeof(Point) + t.ids.size() * 4 + t.log.size());
            over = b.back() + s.back() > kRunBudgetSeconds * 1000.0 || bytes > kMemoryBudget;
        }
        builds.push_back(pyrbench::Median(b));
        searches.push_back(pyrbench::Median(s));
        done.push_back(n);
        std::printf("%7d %7zu %12.2f %12.2f %9zu %10.1f\n", n, layers, builds.back(), searches.back(), steps,
                    bytes / (1024.0 * 1024.0));
        std::fflush(stdout);
        // The next size is about three times larger and at least nine times slower.
        if (over || (builds.back() + searches.back()) * 9.0 > kRunBudgetSeconds * 1000.0 || bytes * 9.0 > kMemoryBudget) {
            std::printf("stops: the next size would pass %.0f s or 8 GB\n", kRunBudgetSeconds);
            break;
        }
    }
    std::printf("%7s %7s %12.2f %12.2f   (n >= 100)\n\n", "exp", "", pyrbench::GrowthExponent(done, builds, 100),
                pyrbench::GrowthExponent(done, searches, 100));
}

void Quality() {
    const std::vector<int> sizes = {10, 20, 30, 40, 50};
    std::printf("2. excess of the final tour over the reference optimum, %%, mean / median over %d problems\n        ",
                kProblems);
    for (int n : sizes) std::printf("       n=%-6d", n);
    std::printf("\n        ");
    for (int n : sizes) {
        std::vector<double> excess;
        for (int k = 0; k < kProblems; ++k) {
            const std::vector<City> cities = pyrbench::RandomProblem(n, static_cast<std::uint32_t>(77 * n + k));
            LinePyramid p;
            p.Build(cities, {}, {512, 512});
            p.FindTour();
            const Tour t = p.GetFinalTour();
            std::vector<int> order(t.ids.begin(), t.ids.end() - 1);
            excess.push_back(100.0 * (pyrbench::TourLength(cities, order) / pyrbench::ReferenceOptimum(cities).length - 1.0));
        }
        std::printf("  %5.1f / %5.1f", pyrbench::Mean(excess), pyrbench::Median(excess));
    }
    std::printf("\n   beside: laboratory participants about 1 %% above optimal at 10-20 cities; web participants\n"
                "   4.9 %% at 10 to 20.4 %% at 50; published pyramid models close to participants; farthest\n"
                "   insertion 2.4 %% at 20 and 5.5 %% at 50.\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string part = argc > 1 ? argv[1] : "";
    if (part.empty() || part == "builds") Builds();
    if (part.empty() || part == "quality") Quality();
    return 0;
}

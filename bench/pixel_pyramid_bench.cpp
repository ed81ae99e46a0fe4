// Pixel pyramid on random problems of distinct integer points (fixed seeds):
//  1. build and tour search for n = 10 to 255 cities (the distance matrix takes at most 255
//     points) on 256, 512 and 1024 square maps, under both upper-layer rules (with the first
//     layer's size limit, as the build command sets it by default), five seeds each: median build
//     and search milliseconds, the process's peak memory after each row, the growth exponents in
//     n and in map area, and how many builds (colouring, stall) and searches fail;
//  2. quality: mean and median excess of the layer-0 tour over the reference optimum on 100
//     problems of each size 10 to 50 on a 512 map.
//
//   pixel_pyramid_bench [builds|quality]   (default: both)

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/pyramid_bench_support.h"
#include "model/distance_matrix.h"
#include "pyramids/classic/pixel_pyramid.h"

namespace {

// Each (rule, side, n) row runs this many problems; with five, the median is the third sorted
// value.
constexpr int kSeeds = 5;
// Problems per size in the quality part; a cell scored on fewer prints its count in parentheses.
constexpr int kProblems = 100;

// Elapsed wall time in milliseconds on the monotonic clock.
double Since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// ru_maxrss is the process's high-water mark, so the printed figure never falls from one row to
// the next; on Linux it is in kilobytes, hence the division by 1024.
double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Each problem gets its own freshly computed matrix, shared by its build and its search.
DistanceMatrix MatrixOf(const std::vector<City>& cities) {
    DistanceMatrix m;
    m.ComputeShortestPaths(ProblemPoints(cities, {}), static_cast<int>(cities.size()), nullptr);
    return m;
}

// A failed build stalled when its last layer merged nothing; otherwise its colouring failed.
bool Stalled(const PixelPyramid& p) {
    // At least three layers are needed so that the last two can be compared; for example, cluster
    // counts 40, 18, 18 count as a stall, while 40, 18, 9 count as a colouring failure.
    const std::size_t n = p.m_layers.size();
    return n >= 3 && p.m_layers[n - 1].m_clusters.size() == p.m_layers[n - 2].m_clusters.size();
}

// Pairs a printed row label with the flag set passed to BuildPyramid.
struct RuleRow {
    const char* label;
    int flags;
};
// Both rules carry the first-layer size limit; only the second adds the least-change rule. Builds
// indexes this table as 0 and 1.
const RuleRow kRules[] = {{"random", PixelPyramid::kLimitFirstLayerSize},
                          {"least-change", PixelPyramid::kLeastChangeRule | PixelPyramid::kLimitFirstLayerSize}};

// For each rule, side and size, times a build and then a search on kSeeds problems, prints one row
// per size with failure counts, then fits growth exponents from the stored medians.
void Builds() {
    // Ascending sizes; the fit in n with minimum 50 uses 50, 100, 200 and 255.
    const std::vector<int> sizes = {10, 20, 50, 100, 200, 255};
    const std::vector<int> sides = {256, 512, 1024};
    std::printf("1. median milliseconds of a build and a tour search, %d seeds; failures of builds (colouring,\n"
                "   stall) and searches; the process's peak memory after the row\n",
                kSeeds);
    // medians[rule][side][size]
    std::vector<std::vector<std::vector<double>>> builds(2, std::vector<std::vector<double>>(sides.size()));
    // Filled in the order of sizes, so index ni in the area fit matches sizes[ni].
    std::vector<std::vector<std::vector<double>>> solves(2, std::vector<std::vector<double>>(sides.size()));
    for (int r = 0; r < 2; ++r) {
        std::printf("\n%s rule\n%6s %6s %11s %11s %8s %8s %8s %9s\n", kRules[r].label, "side", "n", "build ms", "search ms",
                    "colour", "stall", "search", "peak MB");
        for (std::size_t si = 0; si < sides.size(); ++si) {
            const int side = sides[si];
            for (int n : sizes) {
                std::vector<double> b;
                std::vector<double> s;
                int colourFails = 0;
                int stalls = 0;
                int searchFails = 0;
                for (int seed = 0; seed < kSeeds; ++seed) {
                    // For example n = 20, seed 3, side 512 gives seed 20515.
                    const std::vector<City> cities = pyrbench::RandomProblem(n, static_cast<std::uint32_t>(1000 * n + seed + side), side);
                    const DistanceMatrix m = MatrixOf(cities);
                    PixelPyramid p;
                    auto t0 = std::chrono::steady_clock::now();
                    // Build seeds run 1 to 5; the build time is recorded even when the build
                    // fails.
                    const bool built = p.BuildPyramid(static_cast<unsigned>(seed + 1), side, side, cities, {}, m, kRules[r].flags, nullptr);
                    b.push_back(Since(t0));
                    // A failed build adds no search time, so s can hold fewer than kSeeds values.
                    if (!built) {
                        (Stalled(p) ? stalls : colourFails)++;
                        continue;
                    }
                    std::vector<Tour> tours;
                    t0 = std::chrono::steady_clock::now();
                    const bool found = p.FindTour(tours, m, static_cast<unsigned>(seed + 1), nullptr);
                    s.push_back(Since(t0));
                    if (!found) ++searchFails;
                }
                builds[static_cast<std::size_t>(r)][si].push_back(pyrbench::Median(b));
                // When every build failed, 0 is recorded; GrowthExponent skips non-positive times,
                // so such cells drop out of the fits.
                solves[static_cast<std::size_t>(r)][si].push_back(s.empty() ? 0.0 : pyrbench::Median(s));
                std::printf("%6d %6d %11.2f %11.3f %8d %8d %8d %9.0f\n", side, n, builds[static_cast<std::size_t>(r)][si].back(),
                            solves[static_cast<std::size_t>(r)][si].back(), colourFails, stalls, searchFails, PeakMegabytes());
                std::fflush(stdout);
            }
        }
        // Slope of log median time over log n for the sizes of 50 and above.
        std::printf("growth exponent in n (n >= 50):    ");
        for (std::size_t si = 0; si < sides.size(); ++si)
            std::printf(" side %d: build %.2f search %.2f;", sides[si], pyrbench::GrowthExponent(sizes, builds[static_cast<std::size_t>(r)][si], 50),
                        pyrbench::GrowthExponent(sizes, solves[static_cast<std::size_t>(r)][si], 50));
        std::printf("\ngrowth exponent in map area:       ");
        // Areas 65536, 262144 and 1048576.
        std::vector<int> areas;
        for (int side : sides) areas.push_back(side * side);
        // For each n, gathers the three sides' medians and fits them against area with no lower
        // limit.
        for (std::size_t ni = 0; ni < sizes.size(); ++ni) {
            std::vector<double> b;
            std::vector<double> s;
            for (std::size_t si = 0; si < sides.size(); ++si) {
                b.push_back(builds[static_cast<std::size_t>(r)][si][ni]);
                s.push_back(solves[static_cast<std::size_t>(r)][si][ni]);
            }
            std::printf(" n %d: build %.2f search %.2f;", sizes[ni], pyrbench::GrowthExponent(areas, b, 0),
                        pyrbench::GrowthExponent(areas, s, 0));
        }
        std::printf("\n");
    }
    std::printf("\n");
}

// Scores the tour against a reference optimum for every problem and rule, printing mean and median
// excess per size.
void Quality() {
    const std::vector<int> sizes = {10, 20, 30, 40, 50};
    std::printf("2. excess of the layer-0 tour over the reference optimum, %%, mean / median over %d problems\n"
                "   (512 map, unrounded lengths; seed 1 for every build and search)\n%-13s",
                kProblems, "rule");
    for (int n : sizes) std::printf("       n=%-6d", n);
    std::printf("\n");
    // Problems and references are made once before the rule loop, so both rules are scored on the
    // same cities against the same values.
    std::vector<std::vector<std::vector<City>>> problems(sizes.size());
    std::vector<std::vector<double>> optima(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i)
        for (int k = 0; k < kProblems; ++k) {
            // For example n = 30, k = 5 gives seed 2315.
            problems[i].push_back(pyrbench::RandomProblem(sizes[i], static_cast<std::uint32_t>(77 * sizes[i] + k)));
            // At n = 10 this is exact; from 20 up it is the best Lin-Kernighan value, so those
            // excesses are relative to a heuristic length.
            optima[i].push_back(pyrbench::ReferenceOptimum(problems[i].back()).length);
        }
    for (const RuleRow& rule : kRules) {
        std::printf("%-13s", rule.label);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            std::vector<double> excess;
            for (int k = 0; k < kProblems; ++k) {
                const std::vector<City>& cities = problems[i][static_cast<std::size_t>(k)];
                const DistanceMatrix m = MatrixOf(cities);
                PixelPyramid p;
                std::vector<Tour> tours;
                // A problem whose build or search fails is left out of the mean and median.
                if (!p.BuildPyramid(1, 512, 512, cities, {}, m, rule.flags, nullptr) || !p.FindTour(tours, m, 1, nullptr))
                    continue;
                const Tour& t = tours.back();
                // A closed tour lists its first city again at the end, hence n + 1 ids; the
                // closing id is dropped next, since TourLength wraps around itself.
                if (t.ids.size() != cities.size() + 1) continue;  // coincident pixels cannot occur here
                std::vector<int> order(t.ids.begin(), t.ids.end() - 1);
                // For example, a tour of 2100 against an optimum of 2000 gives 5.0.
                excess.push_back(100.0 * (pyrbench::TourLength(cities, order) / optima[i][static_cast<std::size_t>(k)] - 1.0));
            }
            std::printf("  %5.1f / %5.1f", pyrbench::Mean(excess), pyrbench::Median(excess));
            if (excess.size() != static_cast<std::size_t>(kProblems)) std::printf("(%zu)", excess.size());
        }
        std::printf("\n");
    }
    std::printf("   beside: laboratory participants about 1 %% above optimal at 10-20 cities; unsupervised web\n"
                "   participants 4.9 %% at 10 rising to 20.4 %% at 50; published pyramid models close to the\n"
                "   participants; farthest insertion 2.4 %% at 20 and 5.5 %% at 50.\n");
}

}  // namespace

// With no argument both parts run; any other word than the two names runs neither and still
// returns 0.
int main(int argc, char** argv) {
    const std::string part = argc > 1 ? argv[1] : "";
    if (part.empty() || part == "builds") Builds();
    if (part.empty() || part == "quality") Quality();
    return 0;
}

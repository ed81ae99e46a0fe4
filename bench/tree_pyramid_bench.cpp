// Tree pyramids on random problems of distinct integer points on a 512 map (fixed seeds):
//  1. builds of every regioned kind with its default parameters, n = 10 to 10^4: the median
//     build milliseconds per kind and size and each kind's growth exponent (the slope of log time
//     against log n over n >= 300);
//  2. build, tour search and expansion steps alone for every kind (default settings) and for
//     QuadPyramid with each insert method, with growth exponents; the search keeps a step tour per
//     replacement, quadratic in memory, so it runs only up to kMaxSolveCities, and a row stops
//     once one measurement passes kRowBudgetSeconds;
//  3. quality: mean and median excess of the final tours over the reference optima on 100
//     problems of each size 10 to 50.
//
//   tree_pyramid_bench [builds|solves|quality]   (default: all three)

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/pyramid_bench_support.h"
#include "pyramids/tree/bisection_pyramid.h"
#include "pyramids/tree/cut_pyramid.h"
#include "pyramids/tree/quad_pyramid.h"
#include "pyramids/tree/tour_search.h"

namespace {

using namespace pyramids;

// Benchmarks regioned tree pyramids in three sections, chosen by the first argument. Kinds and
// QuadMethods give KindMaker rows whose factory builds a fresh pyramid for each measurement;
// Solves and Quality write the row's insertMethod into it before building. Builds times Build
// alone; Solves times Build, FindTour and the ExpandStep loop of ExpandMilliseconds; Quality
// builds and searches 100 seeded problems per size and compares the final tours with reference
// optima from pyrbench. Growth exponents are fitted by pyrbench over the sizes from 300 up.
constexpr int kMaxSolveCities = 3000;
// Compared against milliseconds, so it is multiplied by 1000 where used.
constexpr double kRowBudgetSeconds = 20.0;

struct KindMaker {
    const char* label;
    std::function<std::unique_ptr<RegionedPyramid>()> make;
    // Stays kInsertSimple for the Kinds rows; QuadMethods sets 0 through 7, one value per label.
    int insertMethod = kInsertSimple;
};

std::vector<KindMaker> Kinds() {
    return {
        {"Binary", [] { return std::make_unique<BinaryPyramid>(); }},
        {"AdaptBin", [] { return std::make_unique<AdaptiveBinaryPyramid>(); }},
        {"UQuad", [] { return std::make_unique<UQuadPyramid>(); }},
        {"Shift", [] { return std::make_unique<ShiftPyramid>(); }},
        {"PickShift", [] { return std::make_unique<PickedShiftPyramid>(); }},
        {"AdaptQuad", [] { return std::make_unique<QuadPyramid_v2>(); }},
        {"Bisection", [] { return std::make_unique<BisectionPyramid>(); }},
        {"Quad", [] { return std::make_unique<QuadPyramid>(); }},
        {"PickTrans", [] { return std::make_unique<PickedTranslationPyramid>(); }},
    };
}

// QuadPyramid with each insert method.
std::vector<KindMaker> QuadMethods() {
    std::vector<KindMaker> rows;
    static const char* labels[] = {"Quad/dfs", "Quad/simple", "Quad/linear", "Quad/bilin", "Quad/mass", "Quad/massb", "Quad/ordered", "Quad/2d"};
    // The factory is the same for every row; only the third field tells the rows apart.
    for (int m = 0; m < 8; ++m) rows.push_back({labels[m], [] { return std::make_unique<QuadPyramid>(); }, m});
    return rows;
}

double Since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Copies the pyramid's own search fields, with the depth limit set to its height, so the expansion
// timing uses the pyramid's configured settings.
SearchSettings SettingsOf(const TreePyramid& p) {
    SearchSettings s;
    s.forwardSearch = p.m_forwardSearch;
    s.backwardSearch = p.m_backwardSearch;
    s.startCity = p.m_startCity;
    s.insertMethod = p.m_insertMethod;
    s.balanceTree = p.m_bBalanceTree;
    s.compactTree = p.m_bCompactTree;
    s.maxDepth = p.GetHeight();
    return s;
}

// The expansion steps alone, without step tours.
double ExpandMilliseconds(const TreePyramid& p) {
    const auto t0 = std::chrono::steady_clock::now();
    const SearchSettings settings = SettingsOf(p);
    // Starts from the root at 0 with s and work equal, then calls ExpandStep until it returns
    // false; no step tours are stored.
    Sequence s = {{p.GetRoot(), 0}};
    Sequence work = s;
    while (ExpandStep(s, work, settings)) {
    }
    return Since(t0);
}

void PrintExponents(const std::vector<int>& sizes, const std::vector<double>& times, int minN) {
    const double e = pyrbench::GrowthExponent(sizes, times, minN);
    // GrowthExponent can return NaN, which is printed as a dash.
    if (std::isnan(e))
        std::printf(" %7s", "-");
    else
        std::printf(" %7.2f", e);
}

void Builds() {
    const std::vector<int> sizes = {10, 30, 100, 300, 1000, 3000, 10000};
    const std::vector<KindMaker> kinds = Kinds();
    std::vector<std::vector<double>> medians(kinds.size());
    std::printf("1. median build milliseconds (defaults; 512 map)\n%7s", "n");
    for (const KindMaker& kind : kinds) std::printf(" %10s", kind.label);
    std::printf("\n");
    for (int n : sizes) {
        // Seven repetitions up to 1000 cities, three for 3000 and 10000.
        const int reps = n <= 1000 ? 7 : 3;
        std::printf("%7d", n);
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            std::vector<double> times;
            int result = 0;
            for (int rep = 0; rep < reps && result == Pyramid::kBuildDone; ++rep) {
                // The seed is n*31 plus the repetition, e.g. 9301 for the second repetition at n =
                // 300.
                const std::vector<City> cities = pyrbench::RandomProblem(n, static_cast<std::uint32_t>(n * 31 + rep));
                auto p = kinds[k].make();
                const auto t0 = std::chrono::steady_clock::now();
                result = p->Build(cities, {}, {512, 512});
                times.push_back(Since(t0));
            }
            // The median of however many repetitions ran at this size.
            medians[k].push_back(pyrbench::Median(times));
            if (result != Pyramid::kBuildDone)
                std::printf(" %9s%d", "result ", result);
            else
                std::printf(" %10.3f", medians[k].back());
        }
        std::printf("\n");
    }
    std::printf("%7s", "exp");
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        // Only sizes 300 and above count, here five of the seven.
        const double e = pyrbench::GrowthExponent(sizes, medians[k], 300);
        std::printf(" %10.2f", e);
    }
    std::printf("\n\n");
}

void Solves() {
    const std::vector<int> sizes = {10, 30, 100, 300, 1000, 3000, 10000};
    std::vector<KindMaker> rows = Kinds();
    for (KindMaker& m : QuadMethods()) rows.push_back(m);
    std::printf("2. milliseconds of one build, one tour search (FindTour, with its step tours) and the expansion\n"
                "   steps alone; the search runs up to n = %d (its step tours grow with the square of n)\n",
                kMaxSolveCities);
    std::printf("%-13s %7s %11s %11s %11s %9s %9s\n", "kind", "n", "build", "FindTour", "expand", "steps", "tours MB");
    for (const KindMaker& row : rows) {
        std::vector<int> done;
        std::vector<double> build, solve, expand;
        std::vector<int> solvedSizes;
        for (int n : sizes) {
            // One problem per size, seed n*17+5, e.g. 1705 at n = 100.
            const std::vector<City> cities = pyrbench::RandomProblem(n, static_cast<std::uint32_t>(n * 17 + 5));
            auto p = row.make();
            // Kinds rows set kInsertSimple here, whatever the kind's constructor chose.
            p->m_insertMethod = row.insertMethod;
            auto t0 = std::chrono::steady_clock::now();
            // A failed build ends the row, so later sizes are not measured.
            if (p->Build(cities, {}, {512, 512}) != Pyramid::kBuildDone) {
                std::printf("%-13s %7d build failed\n", row.label, n);
                break;
            }
            const double b = Since(t0);
            const double e = ExpandMilliseconds(*p);
            double f = -1.0;
            std::size_t steps = 0;
            double megabytes = 0.0;
            // Above kMaxSolveCities f stays -1, which selects the dashed print and keeps the size
            // out of the search exponent.
            if (n <= kMaxSolveCities) {
                t0 = std::chrono::steady_clock::now();
                p->FindTour();
                f = Since(t0);
                steps = p->m_stepTours.size();
                // Estimated bytes of the stored step tours: point and id payloads plus log length,
                // without container overhead.
                for (const Tour& t : p->m_stepTours)
                    megabytes += static_cast<double>(t.points.size() * sizeof(Point) + t.ids.size() * sizeof(std::int32_t) +
                                                     t.log.size()) / 1.0e6;
                solve.push_back(f);
                solvedSizes.push_back(n);
            }
            done.push_back(n);
            build.push_back(b);
            expand.push_back(e);
            if (f >= 0.0)
                std::printf("%-13s %7d %11.3f %11.3f %11.3f %9zu %9.1f\n", row.label, n, b, f, e, steps, megabytes);
            else
                std::printf("%-13s %7d %11.3f %11s %11.3f %9s %9s\n", row.label, n, b, "-", e, "-", "-");
            // f is -1 when the search was skipped, so only measured times can end the row; 20 s
            // here is 20000 ms.
            if (std::max({b, f, e}) > kRowBudgetSeconds * 1000.0) {
                std::printf("%-13s stops: over %.0f s\n", row.label, kRowBudgetSeconds);
                break;
            }
        }
        std::printf("%-13s %7s", row.label, "exp");
        PrintExponents(done, build, 300);
        std::printf("    ");
        PrintExponents(solvedSizes, solve, 300);
        std::printf("    ");
        PrintExponents(done, expand, 300);
        std::printf("\n");
    }
    std::printf("\n");
}

void Quality() {
    const std::vector<int> sizes = {10, 20, 30, 40, 50};
    constexpr int kProblems = 100;
    std::vector<KindMaker> rows = Kinds();
    for (KindMaker& m : QuadMethods()) rows.push_back(m);
    std::printf("3. excess of the final tour over the reference optimum, %%, mean / median over %d problems\n"
                "   (optimum exact at 10 cities, best of 20 chained Lin-Kernighan runs above)\n%-13s",
                kProblems, "kind");
    for (int n : sizes) std::printf("       n=%-6d", n);
    std::printf("\n");
    std::vector<std::vector<std::vector<City>>> problems(sizes.size());
    std::vector<std::vector<double>> optima(sizes.size());
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        for (int i = 0; i < kProblems; ++i) {
            // Seed 1000*size+i, e.g. 20003 for problem 3 at 20 cities; problems and optima are
            // made once and shared by every row.
            problems[s].push_back(pyrbench::RandomProblem(sizes[s], static_cast<std::uint32_t>(1000 * sizes[s] + i)));
            optima[s].push_back(pyrbench::ReferenceOptimum(problems[s].back()).length);
        }
    }
    for (const KindMaker& row : rows) {
        std::printf("%-13s", row.label);
        for (std::size_t s = 0; s < sizes.size(); ++s) {
            std::vector<double> excess;
            for (int i = 0; i < kProblems; ++i) {
                auto p = row.make();
                p->m_insertMethod = row.insertMethod;
                // Failed builds or searches are skipped, and the count in parentheses then shows
                // how many problems were kept.
                if (p->Build(problems[s][static_cast<std::size_t>(i)], {}, {512, 512}) != Pyramid::kBuildDone) continue;
                if (p->FindTour() != Pyramid::kFindDone) continue;
                const Tour final = p->GetFinalTour();
                std::vector<int> order(final.ids.begin(), final.ids.end() - 1);
                const double length = pyrbench::TourLength(problems[s][static_cast<std::size_t>(i)], order);
                // Excess in percent, e.g. length 105 against optimum 100 gives 5.0.
                excess.push_back(100.0 * (length - optima[s][static_cast<std::size_t>(i)]) / optima[s][static_cast<std::size_t>(i)]);
            }
            std::printf("  %5.1f / %5.1f", pyrbench::Mean(excess), pyrbench::Median(excess));
            if (excess.size() != kProblems) std::printf("(%zu)", excess.size());
        }
        std::printf("\n");
    }
    std::printf("   beside: laboratory participants about 1 %% above optimal at 10-20 cities; unsupervised web\n"
                "   participants mean 4.9, 11.3, 12.6, 15.6, 20.4 %% at 10-50 cities (medians 1.4-16.4 %%);\n"
                "   farthest insertion 2.4 %% at 20 and 5.5 %% at 50 cities.\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // No argument runs all three sections; an unknown argument runs none.
    const std::string section = argc > 1 ? argv[1] : "";
    if (section.empty() || section == "builds") Builds();
    if (section.empty() || section == "solves") Solves();
    if (section.empty() || section == "quality") Quality();
    return 0;
}

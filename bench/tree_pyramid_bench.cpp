// Builds every regioned tree-pyramid kind, with its default parameters, on random problems of
// distinct integer points on a 512 map (fixed seeds) of 10 to 10^4 cities, and prints the median
// build milliseconds per kind and size, then each kind's growth exponent: the slope of log time
// against log n over n >= 300.
//
//   tree_pyramid_bench

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/pyramid_bench_support.h"
#include "pyramids/tree/bisection_pyramid.h"
#include "pyramids/tree/cut_pyramid.h"
#include "pyramids/tree/quad_pyramid.h"

namespace {

using namespace pyramids;

struct KindMaker {
    const char* label;
    std::function<std::unique_ptr<RegionedPyramid>()> make;
};

const std::vector<KindMaker>& Kinds() {
    static const std::vector<KindMaker> kinds = {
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
    return kinds;
}

double BuildMilliseconds(const KindMaker& kind, const std::vector<City>& cities, int* result) {
    auto p = kind.make();
    const auto t0 = std::chrono::steady_clock::now();
    *result = p->Build(cities, {}, {512, 512});
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::vector<int> sizes = {10, 30, 100, 300, 1000, 3000, 10000};
    std::vector<std::vector<double>> medians(Kinds().size());
    std::printf("median build milliseconds (defaults; 512 map)\n%7s", "n");
    for (const KindMaker& kind : Kinds()) std::printf(" %10s", kind.label);
    std::printf("\n");
    for (int n : sizes) {
        const int reps = n <= 1000 ? 7 : 3;
        std::printf("%7d", n);
        for (std::size_t k = 0; k < Kinds().size(); ++k) {
            std::vector<double> times;
            int result = 0;
            for (int rep = 0; rep < reps; ++rep) {
                const std::vector<City> cities = pyrbench::RandomProblem(n, static_cast<std::uint32_t>(n * 31 + rep));
                times.push_back(BuildMilliseconds(Kinds()[k], cities, &result));
                if (result != Pyramid::kBuildDone) break;
            }
            medians[k].push_back(pyrbench::Median(times));
            if (result != Pyramid::kBuildDone)
                std::printf(" %9s%d", "result ", result);
            else
                std::printf(" %10.3f", medians[k].back());
        }
        std::printf("\n");
    }
    std::printf("%7s", "exp");
    for (std::size_t k = 0; k < Kinds().size(); ++k) std::printf(" %10.2f", pyrbench::GrowthExponent(sizes, medians[k], 300));
    std::printf("\n");
    return 0;
}

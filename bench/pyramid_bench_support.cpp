/*
 * Supplies the pyramid benchmarks with random problems, tour lengths, reference optima and summary
 * statistics. RandomProblem draws distinct integer points, and TourLength scores a closed order
 * with the same point distance used everywhere else here. ReferenceOptimum picks an exact subset
 * dynamic programme for up to 15 cities and otherwise the best of twenty Lin-Kernighan runs, both
 * measured by that distance. Median and Mean summarise timings and excesses, and GrowthExponent
 * fits a log-log slope by least squares using Mean.
 */
#include "bench/pyramid_bench_support.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>

#include "solver/base/util/allocator.h"
#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"
#include "solver/tours/linkern/linkern.h"

namespace pyrbench {
namespace {

// Every length here goes through this distance, so the references and the scored tours are
// measured alike.
double Distance(const City& a, const City& b) { return PointDistance(a.GetPoint(), b.GetPoint()); }

// Held-Karp over subsets of the cities other than city 0.
double SubsetOptimum(const std::vector<City>& cities) {
    const int n = static_cast<int>(cities.size());
    if (n < 2) return 0.0;
    // City 0 is fixed as the start, so subsets range over the other m; best[set][last] is the
    // shortest path from city 0 through exactly set ending at last. At n = 15 the table holds 2^14
    // times 14 = 229376 values.
    const int m = n - 1;
    const std::size_t subsets = std::size_t{1} << m;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    std::vector<double> best(subsets * static_cast<std::size_t>(m), kInf);
    const auto at = [&](std::size_t set, int last) -> double& { return best[set * static_cast<std::size_t>(m) + static_cast<std::size_t>(last)]; };
    // Singletons: paths leaving city 0 straight to one city.
    for (int j = 0; j < m; ++j) at(std::size_t{1} << j, j) = Distance(cities[0], cities[static_cast<std::size_t>(j + 1)]);
    // Adding a bit always gives a larger set, so each set is final before it is extended.
    for (std::size_t set = 1; set < subsets; ++set) {
        for (int last = 0; last < m; ++last) {
            if (!(set & (std::size_t{1} << last))) continue;
            const double here = at(set, last);
            if (here == kInf) continue;
            for (int next = 0; next < m; ++next) {
                if (set & (std::size_t{1} << next)) continue;
                double& there = at(set | (std::size_t{1} << next), next);
                there = std::min(there, here + Distance(cities[static_cast<std::size_t>(last + 1)], cities[static_cast<std::size_t>(next + 1)]));
            }
        }
    }
    double opt = kInf;
    // Closes each full path back to city 0.
    for (int last = 0; last < m; ++last)
        opt = std::min(opt, at(subsets - 1, last) + Distance(cities[static_cast<std::size_t>(last + 1)], cities[0]));
    return opt;
}

// Scales coordinates by 1000 before the solver's EUC_2D rounding, which keeps that rounding small
// against the lengths; the result is rescored unrounded with TourLength.
double LinKernighanBest(const std::vector<City>& cities) {
    const int n = static_cast<int>(cities.size());
    datagroup dat;
    KSutil_datagroup_setup(&dat);
    dat.x = static_cast<double*>(KSutil_alloc_bytes(static_cast<std::size_t>(n) * sizeof(double)));
    dat.y = static_cast<double*>(KSutil_alloc_bytes(static_cast<std::size_t>(n) * sizeof(double)));
    for (int i = 0; i < n; ++i) {
        dat.x[i] = cities[static_cast<std::size_t>(i)].x * 1000.0;
        dat.y[i] = cities[static_cast<std::size_t>(i)].y * 1000.0;
    }
    KSutil_dat_choose_norm(&dat, EUC_2D_NORM);
    // The complete graph: the references are for small problems.
    std::vector<int> edges;
    // n(n - 1)/2 edges, stored as pairs, hence edges.size() / 2.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) edges.insert(edges.end(), {i, j});
    double best = std::numeric_limits<double>::infinity();
    std::vector<int> start(static_cast<std::size_t>(n));
    std::vector<int> out(static_cast<std::size_t>(n));
    // Seeded from n alone, so each problem size gets the same start orders every time.
    std::mt19937 shuffle(static_cast<std::uint32_t>(n) * 7919u);
    // Twenty runs, each from a freshly shuffled start order and its own random state 1000 + run;
    // the shortest is kept.
    for (int run = 0; run < 20; ++run) {
        std::iota(start.begin(), start.end(), 0);
        std::shuffle(start.begin(), start.end(), shuffle);
        random_state rs;
        KSutil_rand_seed(1000 + run, &rs);
        double value = 0.0;
        if (KSlinkern_tour(n, &dat, static_cast<int>(edges.size() / 2), edges.data(), n, 10 * n, start.data(),
                           out.data(), &value, 1, 0.0, 0.0, nullptr, LK_KICK_RANDOM, &rs) != 0) {
            // The point arrays are released before throwing so they are not leaked.
            KSutil_datagroup_release(&dat);
            throw std::runtime_error("KSlinkern_tour failed");
        }
        best = std::min(best, TourLength(cities, out));
    }
    KSutil_datagroup_release(&dat);
    return best;
}

}  // namespace

// Redraws until n distinct points exist; n must not exceed side * side, or the loop cannot finish.
std::vector<City> RandomProblem(int n, std::uint32_t seed, int side) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> coordinate(0, side - 1);
    std::set<std::pair<int, int>> used;
    std::vector<City> cities;
    while (static_cast<int>(cities.size()) < n) {
        const int x = coordinate(random);
        const int y = coordinate(random);
        if (used.insert({x, y}).second) cities.emplace_back(x, y);
    }
    return cities;
}

// Closed length: the last city joins the first. An empty order gives 0; an id outside cities makes
// at() throw.
double TourLength(const std::vector<City>& cities, const std::vector<int>& order) {
    double length = 0.0;
    for (std::size_t i = 0; i < order.size(); ++i)
        length += Distance(cities.at(static_cast<std::size_t>(order[i])),
                           cities.at(static_cast<std::size_t>(order[(i + 1) % order.size()])));
    return length;
}

Reference ReferenceOptimum(const std::vector<City>& cities) {
    // The flag is true only for the exact optimum.
    if (cities.size() <= 15) return {SubsetOptimum(cities), true};
    return {LinKernighanBest(cities), false};
}

// Takes a copy to sort; an even count averages the middle pair, so {1, 3, 5, 9} gives 4. Empty
// gives 0.
double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : 0.5 * (values[mid - 1] + values[mid]);
}

double Mean(const std::vector<double>& values) {
    if (values.empty()) return 0.0;
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// Least-squares slope of log time on log size. Sizes below minN and times not above zero (NaN
// included) are skipped; fewer than two points gives NaN. For example, times 1 and 4 at sizes 100
// and 200 give a slope of 2.
double GrowthExponent(const std::vector<int>& sizes, const std::vector<double>& times, int minN) {
    std::vector<double> xs;
    std::vector<double> ys;
    for (std::size_t i = 0; i < sizes.size() && i < times.size(); ++i) {
        if (sizes[i] < minN || !(times[i] > 0.0)) continue;
        xs.push_back(std::log(static_cast<double>(sizes[i])));
        ys.push_back(std::log(times[i]));
    }
    if (xs.size() < 2) return std::numeric_limits<double>::quiet_NaN();
    const double mx = Mean(xs);
    const double my = Mean(ys);
    double num = 0.0;
    double den = 0.0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        num += (xs[i] - mx) * (ys[i] - my);
        den += (xs[i] - mx) * (xs[i] - mx);
    }
    return num / den;
}

}  // namespace pyrbench

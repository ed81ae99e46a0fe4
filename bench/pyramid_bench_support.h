#pragma once
// What the pyramid benchmarks share: random problems of distinct integer points, reference
// optimal lengths, closed tour lengths, medians and growth exponents.

#include <cstdint>
#include <vector>

#include "model/city.h"

namespace pyrbench {

// n distinct integer points on a side-by-side map, the same for the same seed.
std::vector<City> RandomProblem(int n, std::uint32_t seed, int side = 512);

// The unrounded Euclidean length of the closed tour through the cities in the order given.
double TourLength(const std::vector<City>& cities, const std::vector<int>& order);

struct Reference {
    double length = 0.0;
    bool exact = false;  // proved optimal; otherwise the best tour known
};

// Exact up to 15 cities (the subset dynamic program); above, the best of many chained
// Lin-Kernighan runs on coordinates scaled by 1000, so that the engine's rounding is negligible.
Reference ReferenceOptimum(const std::vector<City>& cities);

double Median(std::vector<double> values);
double Mean(const std::vector<double>& values);

// The least-squares slope of log(time) against log(n), over the sizes of at least minN.
double GrowthExponent(const std::vector<int>& sizes, const std::vector<double>& times, int minN);

}  // namespace pyrbench

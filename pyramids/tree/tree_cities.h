#pragma once
// Reading the pyramid's cities copy through index lists: every index is checked, and a bad one
// raises std::invalid_argument.

#include <cstdint>
#include <vector>

#include "model/city.h"
#include "platform/geometry.h"

namespace pyramids {

// The value held to the int32 range: the tree's geometry is computed in 64 bits, so that maps far
// larger than the program's own do not wrap around.
std::int32_t ClampToInt32(std::int64_t value);

const City& CityAt(const std::vector<City>& cities, std::int32_t index);

// The integer centroid of the listed cities (sums in 64 bits, each quotient truncated toward
// zero), or the default point for an empty list.
Point CityCentroid(const std::vector<City>& cities, const std::vector<std::int32_t>& list, const Point& fallback);

}  // namespace pyramids

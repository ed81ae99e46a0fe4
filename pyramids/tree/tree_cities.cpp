/*
 * Index-checked access to the pyramid's city list, plus two numeric helpers built for the tree's
 * 64-bit geometry: a clamp back to int32 and an integer centroid that reads each city through the
 * checked access.
 */
#include "pyramids/tree/tree_cities.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace pyramids {

std::int32_t ClampToInt32(std::int64_t value) {
    // Clamping happens in 64 bits before narrowing, so 3,000,000,000 becomes 2,147,483,647 instead
    // of wrapping to a negative value.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
}

const City& CityAt(const std::vector<City>& cities, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= cities.size())
        throw std::invalid_argument("No city with this number in the pyramid.");
    return cities[static_cast<std::size_t>(index)];
}

Point CityCentroid(const std::vector<City>& cities, const std::vector<std::int32_t>& list, const Point& fallback) {
    if (list.empty()) return fallback;
    std::int64_t sumX = 0;
    std::int64_t sumY = 0;
    for (std::int32_t index : list) {
        // Each index goes through CityAt, so a single bad index throws std::invalid_argument
        // before any centroid is returned.
        const City& city = CityAt(cities, index);
        sumX += city.x;
        sumY += city.y;
    }
    const auto n = static_cast<std::int64_t>(list.size());
    // The mean of int32 coordinates always fits back into int32; truncation toward zero turns x
    // sums of -5 over two cities into -2, not -3.
    return {static_cast<std::int32_t>(sumX / n), static_cast<std::int32_t>(sumY / n)};
}

}  // namespace pyramids

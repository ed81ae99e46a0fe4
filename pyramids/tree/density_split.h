#pragma once
// Where the adaptive kinds cut: the density of a set of cities on a regular grid, with a Gaussian
// kernel one cell wide, and the grid line or grid point whose strongest density is weakest.
// Every index list reads the pyramid's cities copy; a bad index, an empty list where cities are
// needed, a grid size with g + 6 <= 0 and a grid of more than kMaxDensityCells cells raise
// std::invalid_argument.

#include <cstdint>
#include <vector>

#include "model/city.h"
#include "platform/geometry.h"

namespace pyramids {

struct DensityGridGeometry {
    std::int32_t x0 = 0;    // map position of the first column
    std::int32_t y0 = 0;    // and of the first row
    std::int32_t step = 0;  // cell size in map units
    std::int32_t cols = 0;
    std::int32_t rows = 0;
    friend bool operator==(const DensityGridGeometry&, const DensityGridGeometry&) = default;
};

// Orientation of a split line.
inline constexpr int kSplitAtY = 0;  // a horizontal line at y = coordinate
inline constexpr int kSplitAtX = 1;  // a vertical line at x = coordinate

struct SplitLine {
    int orientation = kSplitAtY;
    std::int32_t coordinate = 0;
    friend bool operator==(const SplitLine&, const SplitLine&) = default;
};

inline constexpr std::int64_t kMaxDensityCells = std::int64_t{1} << 22;

// (min x, min y, max x + 1, max y + 1) over the listed cities; (0, 0, 1, 1) for none.
Rect GetCitiesBoundingBox(const std::vector<City>& cities, const std::vector<std::int32_t>& list);

// At most g cells along the longer side of the cities' extent, inside a margin of three cells at
// each end; a narrow spread gets one middle column (row), a spread of 0 none.
DensityGridGeometry GetDensityGridGeometry(const std::vector<City>& cities, const std::vector<std::int32_t>& list,
                                           std::int32_t maxKernelGridSize);

// Replaces grid with cols * rows values, point (c, r) at c + r * cols, summed over the list.
void ComputeDensityGrid(std::vector<double>& grid, const DensityGridGeometry& geometry,
                        const std::vector<City>& cities, const std::vector<std::int32_t>& list);

// The grid column or row whose density peak is weakest; on equal peaks a horizontal line.
SplitLine FindSplitLine(const std::vector<City>& cities, const std::vector<std::int32_t>& list,
                        std::int32_t maxKernelGridSize);

// The grid point of the weakest column and the weakest row, with the grid laid over the listed
// cities inside the rectangle and the density summed over the whole list.
Point FindSplitPoint(const std::vector<City>& cities, const std::vector<std::int32_t>& list, const Rect& rect,
                     std::int32_t maxKernelGridSize);

}  // namespace pyramids

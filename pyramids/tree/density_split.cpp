/*
 * Lays a regular grid over a set of cities, sums a Gaussian density at its points and picks where
 * that density is thinnest. GetDensityGridGeometry derives the cell size and the first column and
 * row from the cities' extent. ComputeDensityGrid fills the grid. FindPeaks takes the highest
 * value of each column and of each row and keeps the lowest of those peaks. FindSplitLine turns
 * the peaks into a line and FindSplitPoint into a point; both first mend geometries where a spread
 * of zero left no column or no row.
 */
#include "pyramids/tree/density_split.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "pyramids/tree/region.h"
#include "pyramids/tree/tree_cities.h"

namespace pyramids {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// ceil((to - from) / step) in floating point; no cells for an empty span.
std::int32_t CellCount(std::int64_t from, std::int64_t to, std::int64_t step) {
    // A zero step comes only from cities at one point, and equal ends come from a spread of 0 in
    // this dimension. Example: from 6, to 7, step 4 gives ceil(1 / 4) = 1 cell.
    if (to == from || step == 0) return 0;
    return static_cast<std::int32_t>(std::ceil(static_cast<double>(to - from) / static_cast<double>(step)));
}

// The first index, x0 and x1 of one dimension with spread W = max - min.
void GridSpan(std::int64_t min, std::int64_t max, std::int64_t step, std::int64_t& first, std::int64_t& last) {
    const std::int64_t spread = max - min;
    // A wide spread keeps three cells of margin inside each end. Example: min 0, max 100, step 4
    // gives first 13 and last 89, so ceil(76 / 4) = 19 cells. Otherwise the grid starts just past
    // the middle, with a second end only when there is a spread.
    if (spread > 6 * step) {
        first = min + 1 + 3 * step;
        last = max + 1 - 3 * step;
    } else {
        first = (min + max + 2) / 2;
        last = spread != 0 ? first + 1 : first;
    }
}

struct Peaks {
    std::int32_t bestCol = -1;
    std::int32_t bestRow = -1;
    double colPeak = std::numeric_limits<double>::max();
    double rowPeak = std::numeric_limits<double>::max();
};

// Per column the largest value over its rows, then the column with the smallest such peak; a
// later row or column wins only when strictly greater (smaller). Rows likewise.
Peaks FindPeaks(const std::vector<double>& grid, std::int32_t cols, std::int32_t rows) {
    Peaks peaks;
    const auto at = [&](std::int32_t c, std::int32_t r) {
        return grid[static_cast<std::size_t>(c) + static_cast<std::size_t>(r) * static_cast<std::size_t>(cols)];
    };
    // An empty grid leaves both indices at -1 and both peaks at the largest double.
    if (cols <= 0 || rows <= 0) return peaks;
    for (std::int32_t c = 0; c < cols; ++c) {
        double peak = at(c, 0);
        for (std::int32_t r = 1; r < rows; ++r) peak = std::max(peak, at(c, r));
        if (peaks.bestCol < 0 || peak < peaks.colPeak) {
            peaks.bestCol = c;
            peaks.colPeak = peak;
        }
    }
    for (std::int32_t r = 0; r < rows; ++r) {
        double peak = at(0, r);
        for (std::int32_t c = 1; c < cols; ++c) peak = std::max(peak, at(c, r));
        if (peaks.bestRow < 0 || peak < peaks.rowPeak) {
            peaks.bestRow = r;
            peaks.rowPeak = peak;
        }
    }
    return peaks;
}

std::int32_t GridCoordinate(std::int32_t origin, std::int32_t step, std::int32_t index) {
    // The product is formed in 64 bits and then clamped, so an index of -1 from an empty peak
    // search yields one step before the origin.
    return ClampToInt32(static_cast<std::int64_t>(origin) + static_cast<std::int64_t>(step) * index);
}

}  // namespace

Rect GetCitiesBoundingBox(const std::vector<City>& cities, const std::vector<std::int32_t>& list) {
    if (list.empty()) return {0, 0, 1, 1};
    std::int64_t minX = std::numeric_limits<std::int64_t>::max();
    std::int64_t minY = minX;
    std::int64_t maxX = std::numeric_limits<std::int64_t>::min();
    std::int64_t maxY = maxX;
    for (std::int32_t index : list) {
        const City& city = CityAt(cities, index);
        minX = std::min<std::int64_t>(minX, city.x);
        minY = std::min<std::int64_t>(minY, city.y);
        maxX = std::max<std::int64_t>(maxX, city.x);
        maxY = std::max<std::int64_t>(maxY, city.y);
    }
    // The right and bottom edges lie one past the largest coordinate, so a single city gives a 1
    // by 1 rectangle.
    return {ClampToInt32(minX), ClampToInt32(minY), ClampToInt32(maxX + 1), ClampToInt32(maxY + 1)};
}

DensityGridGeometry GetDensityGridGeometry(const std::vector<City>& cities, const std::vector<std::int32_t>& list,
                                           std::int32_t maxKernelGridSize) {
    if (list.empty()) throw std::invalid_argument("A density grid needs at least one city.");
    // The six extra cells are the three-cell margins at each end, which leaves about g cells
    // between them. Example: g = 21 and a longer spread of 100 give step ceil(100 / 27) = 4.
    const std::int64_t divisor = static_cast<std::int64_t>(maxKernelGridSize) + 6;
    if (divisor <= 0) throw std::invalid_argument("The max kernel grid size must be above -6.");
    std::int64_t minX = std::numeric_limits<std::int64_t>::max();
    std::int64_t minY = minX;
    std::int64_t maxX = std::numeric_limits<std::int64_t>::min();
    std::int64_t maxY = maxX;
    for (std::int32_t index : list) {
        const City& city = CityAt(cities, index);
        minX = std::min<std::int64_t>(minX, city.x);
        minY = std::min<std::int64_t>(minY, city.y);
        maxX = std::max<std::int64_t>(maxX, city.x);
        maxY = std::max<std::int64_t>(maxY, city.y);
    }
    const std::int64_t longer = std::max(maxX - minX, maxY - minY);
    // step is 0 only when every listed city sits at one point, and both split finders test for
    // that before building a grid.
    const auto step = static_cast<std::int64_t>(std::ceil(static_cast<double>(longer) / static_cast<double>(divisor)));
    std::int64_t x0 = 0;
    std::int64_t x1 = 0;
    std::int64_t y0 = 0;
    std::int64_t y1 = 0;
    GridSpan(minX, maxX, step, x0, x1);
    GridSpan(minY, maxY, step, y0, y1);
    DensityGridGeometry g;
    g.x0 = ClampToInt32(x0);
    g.y0 = ClampToInt32(y0);
    g.step = ClampToInt32(step);
    // The shorter dimension uses the same step, so its count may be only 1 or 0.
    g.cols = CellCount(x0, x1, step);
    g.rows = CellCount(y0, y1, step);
    // The check runs before any grid is allocated; ComputeDensityGrid repeats it for geometries it
    // did not build.
    if (static_cast<std::int64_t>(g.cols) * g.rows > kMaxDensityCells)
        throw std::invalid_argument("The density grid would have too many cells.");
    return g;
}

void ComputeDensityGrid(std::vector<double>& grid, const DensityGridGeometry& geometry,
                        const std::vector<City>& cities, const std::vector<std::int32_t>& list) {
    const std::int64_t cols = std::max(geometry.cols, 0);
    const std::int64_t rows = std::max(geometry.rows, 0);
    if (cols * rows > kMaxDensityCells) throw std::invalid_argument("The density grid would have too many cells.");
    grid.assign(static_cast<std::size_t>(cols * rows), 0.0);
    // Each city adds a Gaussian whose standard deviation is one step, divided by sqrt(2π) · step²
    // · n. A city exactly on a grid point therefore adds 1 / (sqrt(2π) · step² · n) there. step
    // must be nonzero whenever a cell exists.
    const double s = geometry.step;
    const double norm = std::sqrt(kTwoPi);
    const double count = static_cast<double>(static_cast<std::int64_t>(geometry.step) * geometry.step *
                                             static_cast<std::int64_t>(list.size()));
    for (std::int64_t c = 0; c < cols; ++c) {
        for (std::int64_t r = 0; r < rows; ++r) {
            const std::int64_t gx = geometry.x0 + geometry.step * c;
            const std::int64_t gy = geometry.y0 + geometry.step * r;
            double value = 0.0;
            // Every city is visited for every grid point, so the cost grows as cols · rows · n.
            for (std::int32_t index : list) {
                const City& city = CityAt(cities, index);
                const std::int64_t dx = gx - city.x;
                const std::int64_t dy = gy - city.y;
                const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
                const double q = d / s;
                value += std::exp(-0.5 * (q * q)) / norm / count;
            }
            grid[static_cast<std::size_t>(c + r * cols)] = value;
        }
    }
}

SplitLine FindSplitLine(const std::vector<City>& cities, const std::vector<std::int32_t>& list,
                        std::int32_t maxKernelGridSize) {
    DensityGridGeometry g = GetDensityGridGeometry(cities, list, maxKernelGridSize);
    // Cities at one point: no cell and no density; the line lies just past them.
    if (g.step == 0) return {kSplitAtY, g.y0};
    int fixed = -1;
    // A zero spread in x leaves no column. One column at the fixed x0 still lets the row search
    // run, and the result has to be horizontal because only the rows differ. Example: all cities
    // on x = 5 with y from 0 to 100 give cols 1 and a y line.
    if (g.cols == 0) {
        g.cols = 1;
        fixed = kSplitAtY;
    } else if (g.rows == 0) {
        g.rows = 1;
        fixed = kSplitAtX;
    }
    std::vector<double> grid;
    ComputeDensityGrid(grid, g, cities, list);
    const Peaks peaks = FindPeaks(grid, g.cols, g.rows);
    const SplitLine atX{kSplitAtX, GridCoordinate(g.x0, g.step, peaks.bestCol)};
    const SplitLine atY{kSplitAtY, GridCoordinate(g.y0, g.step, peaks.bestRow)};
    if (fixed == kSplitAtY) return atY;
    if (fixed == kSplitAtX) return atX;
    return peaks.colPeak < peaks.rowPeak ? atX : atY;
}

Point FindSplitPoint(const std::vector<City>& cities, const std::vector<std::int32_t>& list, const Rect& rect,
                     std::int32_t maxKernelGridSize) {
    // Only the cities inside the rectangle shape the grid; an empty inside list makes
    // GetDensityGridGeometry throw.
    std::vector<std::int32_t> inside;
    for (std::int32_t index : list)
        if (RectContains(rect, CityAt(cities, index).GetPoint())) inside.push_back(index);
    DensityGridGeometry g = GetDensityGridGeometry(cities, inside, maxKernelGridSize);
    // When all inside cities sit at one point, the result is that point plus one in each
    // coordinate, from GridSpan's middle.
    if (g.step == 0) return {g.x0, g.y0};
    // With no column, the single column is placed at the rectangle's horizontal middle rather than
    // just past the cities; rows are handled the same way.
    if (g.cols == 0) {
        g.x0 = static_cast<std::int32_t>((static_cast<std::int64_t>(rect.left) + rect.right) / 2);
        g.cols = 1;
    } else if (g.rows == 0) {
        g.y0 = static_cast<std::int32_t>((static_cast<std::int64_t>(rect.top) + rect.bottom) / 2);
        g.rows = 1;
    }
    std::vector<double> grid;
    ComputeDensityGrid(grid, g, cities, list);
    const Peaks peaks = FindPeaks(grid, g.cols, g.rows);
    return {GridCoordinate(g.x0, g.step, peaks.bestCol), GridCoordinate(g.y0, g.step, peaks.bestRow)};
}

}  // namespace pyramids

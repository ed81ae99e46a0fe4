#include "pyramids/tree/density_split.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace pyramids {
namespace {

std::vector<std::int32_t> All(const std::vector<City>& cities) {
    std::vector<std::int32_t> list(cities.size());
    for (std::size_t i = 0; i < list.size(); ++i) list[i] = static_cast<std::int32_t>(i);
    return list;
}

TEST(DensitySplit, BoundingBoxReachesOnePastTheCities) {
    const std::vector<City> cities = {{10, 20}, {30, 5}, {-4, 7}};
    EXPECT_EQ(GetCitiesBoundingBox(cities, {0, 1}), (Rect{10, 5, 31, 21}));
    EXPECT_EQ(GetCitiesBoundingBox(cities, {2}), (Rect{-4, 7, -3, 8}));
    EXPECT_EQ(GetCitiesBoundingBox(cities, {}), (Rect{0, 0, 1, 1}));
    EXPECT_THROW(GetCitiesBoundingBox(cities, {3}), std::invalid_argument);
}

TEST(DensitySplit, GridGeometry) {
    const struct {
        const char* what;
        std::vector<City> cities;
        std::int32_t g;
        DensityGridGeometry geometry;
    } cases[] = {
        // s = ceil(270 / 27) = 10; three cells trimmed at each end of x; y has no spread.
        {"a row", {{0, 0}, {270, 0}}, 21, {31, 1, 10, 21, 0}},
        // s = ceil(100 / 27) = 4; x has no spread.
        {"a column", {{0, 0}, {0, 100}}, 21, {1, 13, 4, 0, 19}},
        // y spreads 5 <= 6s: one middle row at (0 + 5 + 2) / 2.
        {"a narrow spread", {{0, 0}, {100, 0}, {0, 5}}, 21, {13, 3, 4, 19, 1}},
        // The same spread with g = 94: s = 1, and x keeps all but three cells at each end.
        {"a finer grid", {{0, 0}, {100, 0}, {0, 5}}, 94, {4, 3, 1, 94, 1}},
        {"one point", {{5, 7}, {5, 7}}, 21, {6, 8, 0, 0, 0}},
        {"one city", {{-9, 4}}, 21, {-8, 5, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(GetDensityGridGeometry(c.cities, All(c.cities), c.g), c.geometry) << c.what;
}

TEST(DensitySplit, GridGeometryRefusals) {
    const std::vector<City> cities = {{0, 0}, {1000000, 1000000}};
    EXPECT_THROW(GetDensityGridGeometry(cities, {}, 21), std::invalid_argument);
    EXPECT_THROW(GetDensityGridGeometry(cities, {0, 2}, 21), std::invalid_argument);
    EXPECT_THROW(GetDensityGridGeometry(cities, {0, 1}, -6), std::invalid_argument);  // g + 6 = 0
    EXPECT_THROW(GetDensityGridGeometry(cities, {0, 1}, -100), std::invalid_argument);
    EXPECT_NO_THROW(GetDensityGridGeometry(cities, {0, 1}, -5));  // s = 10^6, one middle cell
    // About 4994 by 4994 cells: more than the grid may hold.
    EXPECT_THROW(GetDensityGridGeometry(cities, {0, 1}, 5000), std::invalid_argument);
    EXPECT_NO_THROW(GetDensityGridGeometry(cities, {0, 1}, 2000));
}

TEST(DensitySplit, KernelSumsEveryListedCityAtEachGridPoint) {
    const std::vector<City> cities = {{0, 0}, {4, 2}};
    const DensityGridGeometry g{0, 0, 2, 3, 2};
    std::vector<double> grid = {99.0};
    ComputeDensityGrid(grid, g, cities, {0, 1});
    ASSERT_EQ(grid.size(), 6u);
    const auto kernel = [](double d2) { return std::exp(-0.5 * (d2 / 4.0)) / std::sqrt(6.283185307179586) / 8.0; };
    // Point (c, r) is at (2c, 2r), stored at c + 3r.
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 2; ++r) {
            const double x = 2 * c;
            const double y = 2 * r;
            const double expected = kernel(x * x + y * y) + kernel((x - 4) * (x - 4) + (y - 2) * (y - 2));
            EXPECT_DOUBLE_EQ(grid[static_cast<std::size_t>(c + 3 * r)], expected) << c << "," << r;
        }
    }
    // A city listed twice counts twice, and n is the list's length.
    ComputeDensityGrid(grid, DensityGridGeometry{0, 0, 2, 1, 1}, cities, {0, 0});
    EXPECT_DOUBLE_EQ(grid[0], 2.0 / std::sqrt(6.283185307179586) / 8.0);
    EXPECT_THROW(ComputeDensityGrid(grid, g, cities, {0, 2}), std::invalid_argument);
}

TEST(DensitySplit, SplitLines) {
    const struct {
        const char* what;
        std::vector<City> cities;
        SplitLine line;
    } cases[] = {
        // No rows: a line at x, at the column farthest from both cities.
        {"a row", {{0, 0}, {270, 0}}, {kSplitAtX, 131}},
        {"a column", {{0, 0}, {0, 100}}, {kSplitAtY, 49}},
        // Columns at 7, 9, ..., 25 around 16: columns 15 and 17 have equal peaks, the first wins.
        {"two equal columns", {{0, 0}, {32, 0}}, {kSplitAtX, 15}},
        {"one point", {{5, 7}, {5, 7}}, {kSplitAtY, 8}},
        // A wide cluster pair: the gap between them runs across x.
        {"two clusters in x", {{0, 0}, {10, 60}, {5, 120}, {200, 10}, {205, 70}, {195, 118}}, {kSplitAtX, 105}},
    };
    for (const auto& c : cases) EXPECT_EQ(FindSplitLine(c.cities, All(c.cities), 21), c.line) << c.what;
}

TEST(DensitySplit, EqualPeaksGiveAHorizontalLine) {
    // A diagonal pair: column and row peaks are the same numbers.
    const std::vector<City> cities = {{0, 0}, {270, 270}};
    const SplitLine line = FindSplitLine(cities, {0, 1}, 21);
    const Point point = FindSplitPoint(cities, {0, 1}, Rect{0, 0, 512, 512}, 21);
    EXPECT_EQ(line.orientation, kSplitAtY);
    EXPECT_EQ(point.x, point.y);
    EXPECT_EQ(line.coordinate, point.y);
}

TEST(DensitySplit, SplitPoints) {
    const struct {
        const char* what;
        std::vector<City> cities;
        std::vector<std::int32_t> list;
        Rect rect;
        Point point;
    } cases[] = {
        {"one point", {{5, 7}, {5, 7}}, {0, 1}, {0, 0, 512, 512}, {6, 8}},
        // Only (0, 0) and (270, 0) are inside; the rows get the rectangle's middle row.
        {"a row", {{0, 0}, {270, 0}}, {0, 1}, {0, 0, 512, 100}, {131, 50}},
        // No column: the rectangle's middle column.
        {"a column", {{0, 0}, {0, 100}}, {0, 1}, {-40, 0, 60, 512}, {10, 49}},
        // The grid lies over the inside cities, the density over the whole list: the outside
        // cities at (14, 6) and (18, 6) make the middle columns dense.
        {"outside cities count", {{0, 0}, {32, 0}, {14, 6}, {18, 6}}, {0, 1, 2, 3}, {0, 0, 40, 4}, {7, 2}},
        {"inside cities alone", {{0, 0}, {32, 0}, {14, 6}, {18, 6}}, {0, 1}, {0, 0, 40, 4}, {15, 2}},
    };
    for (const auto& c : cases) EXPECT_EQ(FindSplitPoint(c.cities, c.list, c.rect, 21), c.point) << c.what;
    // No listed city inside the rectangle: no grid.
    EXPECT_THROW(FindSplitPoint({{0, 0}}, {0}, Rect{10, 10, 20, 20}, 21), std::invalid_argument);
    EXPECT_THROW(FindSplitPoint({{0, 0}}, {1}, Rect{0, 0, 20, 20}, 21), std::invalid_argument);
}

TEST(DensitySplit, LargeMapsDoNotOverflow) {
    // Squared differences of 10^6 leave int32; the split still lies between the two groups.
    const std::vector<City> cities = {{0, 0}, {0, 10}, {1000000, 0}, {1000000, 10}};
    const SplitLine line = FindSplitLine(cities, All(cities), 21);
    EXPECT_EQ(line.orientation, kSplitAtX);
    EXPECT_GT(line.coordinate, 300000);
    EXPECT_LT(line.coordinate, 700000);
}

}  // namespace
}  // namespace pyramids

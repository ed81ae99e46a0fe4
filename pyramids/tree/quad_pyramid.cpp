/*
 * Implements the quad split and its root regions. A node's rectangle is halved at its integer
 * midpoint in both axes until a 1-by-1 cell stops the split. The picked variant instead starts
 * from a doubled map rectangle positioned by a split point of all cities.
 */
#include "pyramids/tree/quad_pyramid.h"

#include <stdexcept>

#include "pyramids/tree/density_split.h"

namespace pyramids {

QuadPyramid::QuadPyramid() { m_name = kName; }

bool QuadPyramid::AskBuildParameters() { return true; }

RegionedPyrNode* QuadPyramid::CreateNode(const std::vector<std::int32_t>& cities, std::unique_ptr<Region> region) {
    return new QuadPyrNode(cities, TakeRectRegion(std::move(region)));
}

bool QuadPyramid::CreateRootRegion(std::unique_ptr<Region>& region) {
    region = std::make_unique<RectRegion>(Rect{0, 0, m_mapWidth, m_mapHeight});
    return true;
}

bool QuadPyramid::SplitRegion(const RegionedPyrNode& node, std::vector<std::unique_ptr<Region>>& regions) {
    const Rect& r = NodeRect(node);
    if (IsUnitRect(r)) return false;
    // Summed in int64 so edges near the int32 limits cannot overflow. For example, (0,0,5,3) gives
    // cx 2 and cy 1, and the quarters (0,0,2,1), (0,1,2,3), (2,0,5,1) and (2,1,5,3).
    const auto cx = static_cast<std::int32_t>((static_cast<std::int64_t>(r.left) + r.right) / 2);
    const auto cy = static_cast<std::int32_t>((static_cast<std::int64_t>(r.top) + r.bottom) / 2);
    regions.push_back(std::make_unique<RectRegion>(Rect{r.left, r.top, cx, cy}));
    regions.push_back(std::make_unique<RectRegion>(Rect{r.left, cy, cx, r.bottom}));
    regions.push_back(std::make_unique<RectRegion>(Rect{cx, r.top, r.right, cy}));
    regions.push_back(std::make_unique<RectRegion>(Rect{cx, cy, r.right, r.bottom}));
    return true;
}

PickedTranslationPyramid::PickedTranslationPyramid() { m_name = kName; }

bool PickedTranslationPyramid::CreateRootRegion(std::unique_ptr<Region>& region) {
    std::vector<std::int32_t> all(m_cities.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::int32_t>(i);
    const Point p = FindSplitPoint(m_cities, all, Rect{0, 0, m_mapWidth, m_mapHeight}, kRootGridSize);
    // Twice half the width, so for an even width the rectangle is centred on the point: width 100
    // and p.x 30 give left -70 and right 130.
    const std::int64_t left = static_cast<std::int64_t>(p.x) - 2 * static_cast<std::int64_t>(m_mapWidth / 2);
    const std::int64_t top = static_cast<std::int64_t>(p.y) - 2 * static_cast<std::int64_t>(m_mapHeight / 2);
    Rect rect;
    if (!DoubleSizeRect(left, top, m_mapWidth, m_mapHeight, rect)) return false;
    region = std::make_unique<RectRegion>(rect);
    return true;
}

}  // namespace pyramids

/*
 * Builds bisection regions: the root is the whole map as a rectangle, and each node's rectangle is
 * halved along the line FindSplitLine finds for its cities, until IsUnitRect holds. Draw walks the
 * node tree depth first with an explicit stack. Each node at the asked level with two or more
 * cities draws its region with one of seven colour slots in turn, then marks each point of its
 * density grid.
 */
#include "pyramids/tree/bisection_pyramid.h"

#include <stdexcept>
#include <utility>

#include "pyramids/tree/density_split.h"
#include "pyramids/tree/parameter_dialogs.h"
#include "pyramids/tree/tree_cities.h"

namespace pyramids {

BisectionPyramid::BisectionPyramid() { m_name = kName; }

bool BisectionPyramid::AskBuildParameters() { return AskBisectionParameters(*this); }

RegionedPyrNode* BisectionPyramid::CreateNode(const std::vector<std::int32_t>& cities, std::unique_ptr<Region> region) {
    return new BisectionPyrNode(cities, TakeRectRegion(std::move(region)));
}

bool BisectionPyramid::CreateRootRegion(std::unique_ptr<Region>& region) {
    region = std::make_unique<RectRegion>(Rect{0, 0, m_mapWidth, m_mapHeight});
    return true;
}

bool BisectionPyramid::SplitRegion(const RegionedPyrNode& node, std::vector<std::unique_ptr<Region>>& regions) {
    const Rect& r = NodeRect(node);
    if (IsUnitRect(r)) return false;
    const SplitLine line = FindSplitLine(m_cities, node.m_cities, m_maxKernelGridSize);
    const std::int32_t v = line.coordinate;
    // A kSplitAtY cut gives top and bottom halves meeting at y = v; any other gives left and right
    // halves meeting at x = v.
    if (line.orientation == kSplitAtY) {
        regions.push_back(std::make_unique<RectRegion>(Rect{r.left, r.top, r.right, v}));
        regions.push_back(std::make_unique<RectRegion>(Rect{r.left, v, r.right, r.bottom}));
    } else {
        regions.push_back(std::make_unique<RectRegion>(Rect{r.left, r.top, v, r.bottom}));
        regions.push_back(std::make_unique<RectRegion>(Rect{v, r.top, r.right, r.bottom}));
    }
    return true;
}

void BisectionPyramid::Draw(Canvas& dc, unsigned level) const {
    std::vector<std::pair<const PyrNode*, unsigned>> stack;
    stack.emplace_back(GetRoot(), 0u);
    int counter = 0;
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (node == nullptr) continue;
        // Only nodes above the level push their children, so the walk goes no deeper than the
        // level. Children come off the stack last first.
        if (depth < level) {
            const int count = node->GetChildCount();
            for (int i = 0; i < count; ++i) stack.emplace_back(node->GetChild(i), depth + 1);
        }
        if (depth != level || node->m_cities.size() < 2) continue;
        AsRegionedNode(*node).GetRegion().Draw(dc, counter % 7);
        ++counter;
        DensityGridGeometry g;
        try {
            g = GetDensityGridGeometry(m_cities, node->m_cities, m_maxKernelGridSize);
        } catch (const std::invalid_argument&) {
            continue;  // a grid size set after the build that makes no grid: the region alone
        }
        // A packed colour value: red in the low byte, then green, then blue.
        const auto value = static_cast<std::uint32_t>(counter + 1);
        const Rgb colour{static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF),
                         static_cast<std::uint8_t>((value >> 16) & 0xFF)};
        for (std::int32_t c = 0; c < g.cols; ++c) {
            for (std::int32_t r = 0; r < g.rows; ++r) {
                // Computed in 64 bits and clamped back, so large grid offsets do not overflow
                // int32.
                const std::int64_t x = g.x0 + static_cast<std::int64_t>(c) * g.step;
                const std::int64_t y = g.y0 + static_cast<std::int64_t>(r) * g.step;
                dc.FillRect({ClampToInt32(x + 7), ClampToInt32(y + 7), ClampToInt32(x + 9), ClampToInt32(y + 9)}, colour);
            }
        }
    }
}

}  // namespace pyramids

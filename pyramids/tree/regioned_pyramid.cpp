/*
 * Builds and draws the regioned pyramids. Build copies the problem and asks the kind for a root
 * region. It then takes nodes in first-in first-out order, asks the kind to split each non-leaf
 * and makes a child for every region with at least one city strictly inside. Every failure or
 * abort clears the whole tree before returning its code. Draw walks the built tree with an
 * explicit stack.
 */
#include "pyramids/tree/regioned_pyramid.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <stdexcept>
#include <utility>

#include "model/helpers.h"
#include "platform/ui/job_state.h"
#include "pyramids/tree/tree_cities.h"

namespace pyramids {

// The region is released from its owner only after the type check, so on the throw the original
// pointer still deletes it.
std::unique_ptr<RectRegion> TakeRectRegion(std::unique_ptr<Region> region) {
    auto* rect = dynamic_cast<RectRegion*>(region.get());
    if (rect == nullptr) throw std::invalid_argument("The node needs a rectangular region.");
    region.release();
    return std::unique_ptr<RectRegion>(rect);
}

const RegionedPyrNode& AsRegionedNode(const PyrNode& node) {
    const auto* regioned = dynamic_cast<const RegionedPyrNode*>(&node);
    if (regioned == nullptr) throw std::invalid_argument("The node has no region.");
    return *regioned;
}

const Rect& RegionedPyramid::NodeRect(const RegionedPyrNode& node) {
    const auto* region = dynamic_cast<const RectRegion*>(&node.GetRegion());
    if (region == nullptr) throw std::invalid_argument("The node's region is not a rectangle.");
    return region->m_rect;
}

bool RegionedPyramid::IsUnitRect(const Rect& rect) {
    // Widths are taken in int64 so that edges spanning the whole int32 range cannot overflow.
    return static_cast<std::int64_t>(rect.right) - rect.left == 1 && static_cast<std::int64_t>(rect.bottom) - rect.top == 1;
}

bool RegionedPyramid::DoubleSizeRect(std::int64_t left, std::int64_t top, std::int32_t width, std::int32_t height,
                                     Rect& rect) {
    const std::int64_t right = left + 2 * static_cast<std::int64_t>(width);
    const std::int64_t bottom = top + 2 * static_cast<std::int64_t>(height);
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    for (std::int64_t v : {left, top, right, bottom})
        if (v < kMin || v > kMax) return false;
    rect = {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right),
            static_cast<std::int32_t>(bottom)};
    return true;
}

int RegionedPyramid::Build(const std::vector<City>& cities, const std::vector<Obstacle>& obstacles, const Size& size) {
    // Also an unbuilt tree: a build that threw keeps its nodes until the next clear.
    if (m_bBuilt || m_root) Clear();
    SetProblem(cities, obstacles, size);
    std::vector<std::int32_t> all(m_cities.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::int32_t>(i);
    m_buildSeconds = 0.0;
    const double t0 = CurrentTimeSeconds();

    std::unique_ptr<Region> rootRegion;
    // A kind that returns true but leaves the region empty is treated as an error too.
    if (!CreateRootRegion(rootRegion) || !rootRegion) {
        Clear();
        return kBuildError;
    }
    // The reference is taken before the region moves into the node, which then owns it; the root's
    // point is set through it afterwards.
    Region& rootArea = *rootRegion;
    RegionedPyrNode* root = CreateNode(all, std::move(rootRegion));
    m_root.reset(root);
    // The root's point is the centroid of all cities, with the map centre passed as the fallback
    // point.
    rootArea.SetPoint(CityCentroid(m_cities, all, {m_mapWidth / 2, m_mapHeight / 2}));

    // Each entry counts the generations in a row, ending with its node, that hold one city list.
    struct Entry {
        RegionedPyrNode* node;
        int repeats;
    };
    std::deque<Entry> queue;
    // Children go in at the front and nodes leave from the back, so the tree is built generation
    // by generation.
    queue.push_front({root, 0});
    std::vector<std::unique_ptr<Region>> regions;
    std::vector<std::int32_t> list;
    while (!queue.empty()) {
        if (g_bAbortRequested) {
            Clear();
            return kBuildAborted;
        }
        const Entry entry = queue.back();
        RegionedPyrNode& node = *entry.node;
        if (!node.IsLeaf()) {
            regions.clear();
            if (!SplitRegion(node, regions)) {
                Clear();
                return kBuildError;
            }
            for (std::unique_ptr<Region>& region : regions) {
                list.clear();
                std::int32_t strict = 0;
                // Cities inside the region with its overlap join the list; strict counts only
                // those inside it without the overlap.
                for (std::int32_t index : node.m_cities) {
                    const Point point = CityAt(m_cities, index).GetPoint();
                    if (!region->ContainsWithOverlap(point)) continue;
                    list.push_back(index);
                    if (region->Contains(point)) ++strict;
                }
                if (strict == 0) continue;  // the region is dropped with the list
                // With one strict city the overlap cities are removed, so the child holds just the
                // city it will be a leaf for.
                if (strict == 1) {
                    std::erase_if(list, [&](std::int32_t index) { return !region->Contains(m_cities[static_cast<std::size_t>(index)].GetPoint()); });
                }
                // Counts how many generations in a row kept the same list. For example, cities all
                // at one point give every generation the parent's list, and the 65th repeat ends
                // the build.
                const int repeats = list == node.m_cities ? entry.repeats + 1 : 0;
                if (repeats > kMaxRepeatedGenerations) {
                    Clear();
                    return kBuildError;
                }
                Region& area = *region;
                const Point centroid = CityCentroid(m_cities, list, area.GetCenter());
                // Held in a unique_ptr until AddChild succeeds, so the throw below still deletes
                // the child.
                std::unique_ptr<RegionedPyrNode> child(CreateNode(list, std::move(region)));
                area.SetPoint(centroid);
                if (!node.AddChild(child.get())) throw std::invalid_argument("The node has no free child slot.");
                queue.push_front({child.release(), repeats});
            }
        }
        // Removed only after its children were queued; entry is a copy, so the pushes above do not
        // affect it.
        queue.pop_back();
    }
    m_bBuilt = true;
    m_buildSeconds = CurrentTimeSeconds() - t0;
    return kBuildDone;
}

void RegionedPyramid::Draw(Canvas& dc, unsigned level) const {
    // An explicit stack: the tree's depth is not bounded by anything the drawing controls.
    std::vector<std::pair<const PyrNode*, unsigned>> stack;
    // Children are pushed only below the level and nodes are drawn up to it, so level 0 draws just
    // the root. The counter assigns colours in visiting order, and each node's last child is
    // visited first.
    stack.emplace_back(GetRoot(), 0u);
    int counter = 0;
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (node == nullptr) continue;
        if (depth < level) {
            const int count = node->GetChildCount();
            for (int i = 0; i < count; ++i) stack.emplace_back(node->GetChild(i), depth + 1);
        }
        if (depth <= level) {
            AsRegionedNode(*node).GetRegion().Draw(dc, counter % 7);
            ++counter;
        }
    }
}

}  // namespace pyramids

/*
 * Builds the cut family of regioned kinds. Every node has an overlapped region, and its rectangle
 * is divided by the Cut its subclass's ChooseCut returns: two halves along one coordinate, or four
 * quadrants at a point. The root is the map, or with a translation the rectangle DoubleSizeRect
 * makes around the shifted centre. The subclasses differ only in ChooseCut, which uses the
 * rectangle centre, a density split point, or the centre moved by the translation.
 */
#include "pyramids/tree/cut_pyramid.h"

#include <limits>
#include <stdexcept>

#include "pyramids/tree/density_split.h"
#include "pyramids/tree/parameter_dialogs.h"
#include "pyramids/tree/tree_cities.h"

namespace pyramids {

CutPyramid::CutPyramid() { m_name = kName; }

bool CutPyramid::AskBuildParameters() { return AskCutParameters(*this); }

void CutPyramid::SetCutParameters(std::int32_t translationX, std::int32_t translationY, double overlap) {
    m_translationX = translationX;
    m_translationY = translationY;
    m_overlap = overlap;
}

// Midpoint summed in 64 bits so left + right cannot overflow, then truncated: 0 and 5 give 2.
Point CutPyramid::RectCentre(const Rect& rect) {
    return {static_cast<std::int32_t>((static_cast<std::int64_t>(rect.left) + rect.right) / 2),
            static_cast<std::int32_t>((static_cast<std::int64_t>(rect.top) + rect.bottom) / 2)};
}

// Throws unless the region is overlapped. strict counts the node's cities that the region Contains
// and goes to the node along with the region.
RegionedPyrNode* CutPyramid::CreateNode(const std::vector<std::int32_t>& cities, std::unique_ptr<Region> region) {
    auto* overlapped = dynamic_cast<OverlappedRegion*>(region.get());
    if (overlapped == nullptr) throw std::invalid_argument("A cut pyramid's node needs an overlapped region.");
    std::int32_t strict = 0;
    for (std::int32_t index : cities)
        if (overlapped->Contains(CityAt(m_cities, index).GetPoint())) ++strict;
    // The region is released first so that only the node's pointer owns it.
    region.release();
    return new VarPyrNode(cities, std::unique_ptr<OverlappedRegion>(overlapped), strict);
}

bool CutPyramid::CreateRootRegion(std::unique_ptr<Region>& region) {
    Rect rect{0, 0, m_mapWidth, m_mapHeight};
    if (m_translationX != 0 || m_translationY != 0) {
        // The map-sized rectangle is centred on the translation: translation 100 with width 1000
        // gives left -400. If DoubleSizeRect fails, there is no root.
        const std::int64_t left = static_cast<std::int64_t>(m_translationX) - m_mapWidth / 2;
        const std::int64_t top = static_cast<std::int64_t>(m_translationY) - m_mapHeight / 2;
        if (!DoubleSizeRect(left, top, m_mapWidth, m_mapHeight, rect)) return false;
    }
    region = std::make_unique<OverlappedRegion>(rect, m_overlap);
    return true;
}

bool CutPyramid::SplitRegion(const RegionedPyrNode& node, std::vector<std::unique_ptr<Region>>& regions) {
    const Rect& r = NodeRect(node);
    if (IsUnitRect(r)) return false;
    const Cut cut = ChooseCut(m_cities, node.m_cities, r);
    const auto add = [&](std::int32_t l, std::int32_t t, std::int32_t rr, std::int32_t b) {
        regions.push_back(std::make_unique<OverlappedRegion>(Rect{l, t, rr, b}, m_overlap));
    };
    const Point c = cut.point;
    switch (cut.kind) {
    // Both new edges of each cut lie on the cut coordinate, so neighbouring children share it.
    case Cut::kAtY:
        add(r.left, r.top, r.right, c.y);
        add(r.left, c.y, r.right, r.bottom);
        return true;
    case Cut::kAtX:
        add(r.left, r.top, c.x, r.bottom);
        add(c.x, r.top, r.right, r.bottom);
        return true;
    case Cut::kAtBoth:
        add(r.left, r.top, c.x, c.y);
        add(r.left, c.y, c.x, r.bottom);
        add(c.x, r.top, r.right, c.y);
        add(c.x, c.y, r.right, r.bottom);
        return true;
    // Any other cut kind makes no regions and returns false.
    default:
        return false;
    }
}

BinaryPyramid::BinaryPyramid() { m_name = kName; }

Cut BinaryPyramid::ChooseCut(const std::vector<City>&, const std::vector<std::int32_t>&, const Rect& rect) const {
    // Width is compared with height in 64 bits: a taller rectangle is cut at y, and a square or
    // wider one at x.
    const bool taller = static_cast<std::int64_t>(rect.right) - rect.left < static_cast<std::int64_t>(rect.bottom) - rect.top;
    return {taller ? Cut::kAtY : Cut::kAtX, RectCentre(rect)};
}

AdaptiveBinaryPyramid::AdaptiveBinaryPyramid() { m_name = kName; }

Cut AdaptiveBinaryPyramid::ChooseCut(const std::vector<City>& cities, const std::vector<std::int32_t>& nodeCities,
                                     const Rect& rect) const {
    // The bounding box uses only the node's cities inside rect, while FindSplitPoint is given all
    // the node's cities within that box.
    std::vector<std::int32_t> inside;
    for (std::int32_t index : nodeCities)
        if (RectContains(rect, CityAt(cities, index).GetPoint())) inside.push_back(index);
    const Rect box = GetCitiesBoundingBox(cities, inside);
    const bool taller = static_cast<std::int64_t>(box.right) - box.left < static_cast<std::int64_t>(box.bottom) - box.top;
    return {taller ? Cut::kAtY : Cut::kAtX, FindSplitPoint(cities, nodeCities, box, kCutGridSize)};
}

UQuadPyramid::UQuadPyramid() { m_name = kName; }

Cut UQuadPyramid::ChooseCut(const std::vector<City>&, const std::vector<std::int32_t>&, const Rect& rect) const {
    return {Cut::kAtBoth, RectCentre(rect)};
}

ShiftPyramid::ShiftPyramid() { m_name = kName; }

Cut ShiftPyramid::ChooseCut(const std::vector<City>& cities, const std::vector<std::int32_t>& nodeCities,
                            const Rect& rect) const {
    const Point c = RectCentre(rect);
    // Only a node holding as many cities as the whole problem is shifted; every other node is cut
    // at its centre.
    if (nodeCities.size() != cities.size()) return {Cut::kAtBoth, c};
    const std::int64_t w = static_cast<std::int64_t>(rect.right) - rect.left;
    const std::int64_t h = static_cast<std::int64_t>(rect.bottom) - rect.top;
    // A remainder by no width is undefined: no cut, and the build ends with an error.
    if (w == 0 || h == 0) return {};
    // The remainders take the sign of the translation.
    const std::int64_t x = c.x + m_translationX % w;
    const std::int64_t y = c.y + m_translationY % h;
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    // A point outside the int32 range also yields no cut.
    if (x < kMin || x > kMax || y < kMin || y > kMax) return {};
    return {Cut::kAtBoth, {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}};
}

PickedShiftPyramid::PickedShiftPyramid() { m_name = kName; }

Cut PickedShiftPyramid::ChooseCut(const std::vector<City>& cities, const std::vector<std::int32_t>& nodeCities,
                                  const Rect& rect) const {
    // Same rule as the shift kind, but the node holding every city is cut at its density split
    // point.
    if (nodeCities.size() != cities.size()) return {Cut::kAtBoth, RectCentre(rect)};
    return {Cut::kAtBoth, FindSplitPoint(cities, nodeCities, rect, kCutGridSize)};
}

QuadPyramid_v2::QuadPyramid_v2() { m_name = kName; }

// Every node is cut into four at the density split point of its cities.
Cut QuadPyramid_v2::ChooseCut(const std::vector<City>& cities, const std::vector<std::int32_t>& nodeCities,
                              const Rect& rect) const {
    return {Cut::kAtBoth, FindSplitPoint(cities, nodeCities, rect, kCutGridSize)};
}

}  // namespace pyramids

#include "pyramids/tree/region.h"

#include <algorithm>
#include <limits>

#include "platform/draw/map_scale.h"
#include "pyramids/tree/tree_cities.h"

namespace pyramids {
namespace {

// trunc(extent * factor), held to +-9e18 so that adding it to an int32 edge stays inside int64
// (scripts may set any overlap); not a number gives 0.
std::int64_t TruncProduct(std::int64_t extent, double factor) {
    const double product = static_cast<double>(extent) * factor;
    constexpr double kLimit = 9.0e18;
    if (product != product) return 0;
    return static_cast<std::int64_t>(std::clamp(product, -kLimit, kLimit));
}

}  // namespace

bool RectContains(const Rect& rect, const Point& point) {
    return rect.left <= point.x && point.x < rect.right && rect.top <= point.y && point.y < rect.bottom;
}

Region::~Region() = default;

void RectRegion::Draw(Canvas& dc, int colourIndex) const {
    const MapScale scale = MapScale::Current();
    const Point from = scale.ToWindow({m_rect.left, m_rect.top});
    // The sides are scaled as lengths, not as the difference of two converted corners, so that
    // neighbouring regions of one width draw equally wide.
    const std::int64_t width = static_cast<std::int64_t>(m_rect.right) - m_rect.left;
    const std::int64_t height = static_cast<std::int64_t>(m_rect.bottom) - m_rect.top;
    const Rect box{from.x, from.y, ClampToInt32(static_cast<std::int64_t>(from.x) + scale.Scaled(static_cast<double>(width))),
                   ClampToInt32(static_cast<std::int64_t>(from.y) + scale.Scaled(static_cast<double>(height)))};
    dc.FillRect(box, kRegionPalette[static_cast<std::size_t>(((colourIndex % 7) + 7) % 7)]);
}

Point RectRegion::GetCenter() const {
    return {static_cast<std::int32_t>((static_cast<std::int64_t>(m_rect.left) + m_rect.right) / 2),
            static_cast<std::int32_t>((static_cast<std::int64_t>(m_rect.top) + m_rect.bottom) / 2)};
}

bool RectRegion::ContainsWithOverlap(const Point& point) const { return Contains(point); }

bool RectRegion::Contains(const Point& point) const { return RectContains(m_rect, point); }

bool OverlappedRegion::ContainsWithOverlap(const Point& point) const {
    const std::int64_t width = static_cast<std::int64_t>(m_rect.right) - m_rect.left;
    const std::int64_t height = static_cast<std::int64_t>(m_rect.bottom) - m_rect.top;
    const std::int64_t dx = TruncProduct(width, m_overlap);
    const std::int64_t dy = TruncProduct(height, m_overlap);
    const std::int64_t x = point.x;
    const std::int64_t y = point.y;
    return m_rect.left - dx <= x && x < m_rect.right + dx && m_rect.top - dy <= y && y < m_rect.bottom + dy;
}

}  // namespace pyramids

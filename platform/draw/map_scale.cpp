/*
 * Converts between map units and window pixels using the zoom factor and margin that Current reads
 * from the display settings. Every result passes through TruncToInt32, which truncates toward zero
 * and clamps to the int32 range instead of overflowing.
 */
#include "platform/draw/map_scale.h"

#include <cmath>
#include <limits>

#include "platform/ui/job_state.h"

std::int32_t TruncToInt32(double value) {
    if (std::isnan(value)) return 0;
    constexpr double kLow = std::numeric_limits<std::int32_t>::min();
    constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
    // The comparisons are done in double, so a value past either end, such as 3e9, clamps to the
    // nearest int32 limit before the cast instead of being converted out of range.
    if (value <= kLow) return std::numeric_limits<std::int32_t>::min();
    if (value >= kHigh) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

MapScale MapScale::Current() { return MapScale{g_dZoom.load() * 0.01, g_nCitySize.load()}; }

std::int32_t MapScale::Scaled(double units) const { return TruncToInt32(z * units); }

Point MapScale::ToWindow(const Point& map) const {
    // In doubles: x + s may leave the int32 range on a huge map.
    return Point{Scaled(static_cast<double>(map.x) + s), Scaled(static_cast<double>(map.y) + s)};
}

Point MapScale::ToMap(const Point& window) const {
    return Point{TruncToInt32(window.x / z - s), TruncToInt32(window.y / z - s)};
}

Rect MapScale::DiscBox(const Point& map) const {
    const double x = map.x;
    const double y = map.y;
    return Rect{Scaled(x), Scaled(y), Scaled(x + 2.0 * s), Scaled(y + 2.0 * s)};
}

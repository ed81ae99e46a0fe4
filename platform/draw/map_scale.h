#pragma once
// Map units to window pixels and back at the current display settings. Every position drawn on
// the map goes through ToWindow, so cities, walls, tours and pyramid regions line up.
//
// The factor is zoom * 0.01 and every product is truncated toward zero; zoom / 100 rounds
// differently for many zooms and would move pixels.

#include <cstdint>

#include "platform/geometry.h"

struct MapScale {
    double z = 1.0;      // g_dZoom * 0.01
    std::int32_t s = 0;  // g_nCitySize: the margin around the map, in map units

    // The scale of the display settings as they are now.
    static MapScale Current();

    // trunc(z * units): a size on the map (a pen width, a region's side) in pixels.
    std::int32_t Scaled(double units) const;
    // (trunc(z * (x + s)), trunc(z * (y + s))).
    Point ToWindow(const Point& map) const;
    // (trunc(X / z - s), trunc(Y / z - s)) for a point in the map's window coordinates.
    Point ToMap(const Point& window) const;
    // The box of a city's disc: (z x, z y) to (z (x + 2s), z (y + 2s)), centred on ToWindow.
    Rect DiscBox(const Point& map) const;
};

// Truncation toward zero into the int32 range: huge maps or zooms clamp instead of wrapping, and
// a value that is not a number gives 0.
std::int32_t TruncToInt32(double value);

#pragma once
// A straight wall that no path may cross; both ends are places a tour may visit.

#include <cstdint>

#include "platform/archive/archive.h"
#include "platform/geometry.h"

class Obstacle {
public:
    Obstacle() = default;
    Obstacle(std::int32_t sx, std::int32_t sy, std::int32_t ex, std::int32_t ey) : x1(sx), y1(sy), x2(ex), y2(ey) {}

    Point GetStartPoint() const { return {x1, y1}; }
    Point GetEndPoint() const { return {x2, y2}; }
    // int32 x1, y1, x2, y2; no header.
    void Serialize(CArchive& ar);

    friend bool operator==(const Obstacle&, const Obstacle&) = default;

    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t x2 = 0;
    std::int32_t y2 = 0;
};

#pragma once
// A city of a problem: integer map coordinates, y growing downwards.

#include <cstdint>

#include "platform/archive/archive.h"
#include "platform/geometry.h"

class City {
public:
    City() = default;
    City(std::int32_t cx, std::int32_t cy) : x(cx), y(cy) {}

    Point GetPoint() const { return {x, y}; }
    // int32 x, int32 y; no header.
    void Serialize(CArchive& ar);

    friend bool operator==(const City&, const City&) = default;

    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The Euclidean distance of two integer points.
double PointDistance(const Point& a, const Point& b);
// The square of the distance: exact integer arithmetic, rounded once to a double.
double SquaredDistance(const Point& a, const Point& b);

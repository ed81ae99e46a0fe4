#include "model/city.h"

#include <cmath>

void City::Serialize(CArchive& ar) {
    ar.Exchange(x);
    ar.Exchange(y);
}

double SquaredDistance(const Point& a, const Point& b) {
    // Exact integer squares and sum, rounded once: 32-bit arithmetic overflows for cities far
    // apart, and even 64 bits do not hold the extremes of int32 coordinates.
    __int128 dx = static_cast<__int128>(a.x) - b.x;
    __int128 dy = static_cast<__int128>(a.y) - b.y;
    return static_cast<double>(dx * dx + dy * dy);
}

double PointDistance(const Point& a, const Point& b) {
    return std::sqrt(SquaredDistance(a, b));
}

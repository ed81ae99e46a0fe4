/*
 * Tests crossing one side at a time by evaluating A's line at the x values of B's ends. Tests
 * wedges by comparing atan2 angles taken around the meeting point.
 */
#include "model/segments.h"

#include <algorithm>
#include <cmath>

bool SegmentsCross(std::int32_t ax1, std::int32_t ay1, std::int32_t ax2, std::int32_t ay2, std::int32_t bx1,
                   std::int32_t by1, std::int32_t bx2, std::int32_t by2) {
    if ((ax1 == bx1 && ay1 == by1) || (ax2 == bx2 && ay2 == by2) || (ax1 == bx2 && ay1 == by2) ||
        (ax2 == bx1 && ay2 == by1))
        return false;

    // A vertical A has no slope, so B's ends are compared by x alone.
    if (ax1 == ax2) return (bx1 > ax1) != (bx2 > ax1);

    // Differences in double: exact for any int32 pair, where int32 arithmetic could overflow.
    const double slope = (static_cast<double>(ay2) - ay1) / (static_cast<double>(ax2) - ax1);
    // These are the heights of A's line at B's two x values; B crosses when exactly one of its
    // ends lies above.
    const double y1 = slope * (static_cast<double>(bx1) - ax1) + ay1;
    const double y2 = slope * (static_cast<double>(bx2) - ax1) + ay1;
    return (by1 > y1) != (by2 > y2);
}

namespace {

bool InWedge(double q, double lo, double hi) {
    // A wider interval means the wedge wraps through the negative x axis, so the wedge is the
    // outside of [lo, hi]. Example: walls at 3.0 and -3.0 give a wedge of the angles above 3.0 or
    // below -3.0.
    if (hi - lo > kAngleRangeStraight) return q < lo || q > hi;
    return q > lo && q < hi;
}

}  // namespace

bool AngleRangeTest(std::int32_t px, std::int32_t py, std::int32_t q1x, std::int32_t q1y, std::int32_t q2x,
                    std::int32_t q2y, std::int32_t ex, std::int32_t ey, std::int32_t fx, std::int32_t fy) {
    auto atP = [&](std::int32_t x, std::int32_t y) { return x == px && y == py; };
    if (atP(q1x, q1y) || atP(q2x, q2y) || atP(ex, ey) || atP(fx, fy)) return false;

    const double a1 = std::atan2(static_cast<double>(ey) - py, static_cast<double>(ex) - px);
    const double a2 = std::atan2(static_cast<double>(fy) - py, static_cast<double>(fx) - px);
    const double lo = std::min(a1, a2);
    const double hi = std::max(a1, a2);

    const std::int32_t qs[2][2] = {{q1x, q1y}, {q2x, q2y}};
    for (const auto& q : qs) {
        const std::int32_t qx = q[0], qy = q[1];
        if (qx < 0 || (qx == ex && qy == ey) || (qx == fx && qy == fy)) continue;
        const double angle = std::atan2(static_cast<double>(qy) - py, static_cast<double>(qx) - px);
        if (InWedge(angle, lo, hi)) return false;
    }
    return true;
}

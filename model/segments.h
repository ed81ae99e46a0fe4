#pragma once
// The two obstacle predicates: whether one segment's line separates the other segment's ends,
// and whether a path may leave a point where two walls meet in a given direction.

#include <cstdint>

// Wedges wider than this (in radians) are taken to lie outside the interval of the two wall
// angles. Deliberately a little below pi: walls that continue each other in a straight line
// (angle difference exactly pi) then block the side of smaller angles.
constexpr double kAngleRangeStraight = 3.14159;

// True when the line through A separates B's end points. Segments that share an end point
// never cross; a point exactly on A's line counts as below it (for a vertical A: as left of it).
// It does not look at B's line: a full crossing test asks both orders.
bool SegmentsCross(std::int32_t ax1, std::int32_t ay1, std::int32_t ax2, std::int32_t ay2, std::int32_t bx1,
                   std::int32_t by1, std::int32_t bx2, std::int32_t by2);

// P is a point where walls toward E and F meet. False when direction Q1 or Q2 points into the
// wedge between the walls, or when any of Q1, Q2, E, F lies on P. A Q with negative x is not
// tested (the callers pass (-1, -1) for "none").
bool AngleRangeTest(std::int32_t px, std::int32_t py, std::int32_t q1x, std::int32_t q1y, std::int32_t q2x,
                    std::int32_t q2y, std::int32_t ex, std::int32_t ey, std::int32_t fx, std::int32_t fy);

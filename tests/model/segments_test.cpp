#include "model/segments.h"

#include <gtest/gtest.h>

namespace {

struct Seg {
    std::int32_t x1, y1, x2, y2;
};

bool Cross(const Seg& a, const Seg& b) { return SegmentsCross(a.x1, a.y1, a.x2, a.y2, b.x1, b.y1, b.x2, b.y2); }

TEST(SegmentsCross, Table) {
    struct Case {
        const char* what;
        Seg a, b;
        bool ab, ba;  // SegmentsCross(a, b) and SegmentsCross(b, a)
    };
    const Case cases[] = {
        {"proper crossing", {0, 0, 10, 10}, {0, 10, 10, 0}, true, true},
        {"apart", {0, 0, 10, 0}, {0, 5, 10, 6}, false, false},
        // Only the first segment's line counts: B straddles A's line far beyond A's end.
        {"line separates, segments apart", {0, 0, 1, 0}, {5, -1, 5, 1}, true, false},
        {"shared start", {0, 0, 10, 10}, {0, 0, 10, -10}, false, false},
        {"shared end", {0, 0, 10, 10}, {20, 0, 10, 10}, false, false},
        {"start on end", {0, 0, 10, 10}, {10, 10, 20, 0}, false, false},
        {"end on start", {10, 10, 0, 0}, {0, 0, 10, -10}, false, false},
        {"collinear overlap", {0, 0, 10, 0}, {5, 0, 15, 0}, false, false},
        {"collinear diagonal overlap", {0, 0, 10, 10}, {5, 5, 20, 20}, false, false},
        // A point on the line counts as below it, "below" meaning smaller y.
        {"end on obstacle, other end at greater y", {0, 0, 10, 0}, {5, 0, 5, 5}, true, true},
        {"end on obstacle, other end at smaller y", {0, 0, 10, 0}, {5, 0, 5, -5}, false, true},
        // A vertical A: a point with x equal to A's counts as left of it.
        {"vertical, end on the line, other right", {5, 0, 5, 10}, {5, 5, 9, 5}, true, true},
        {"vertical, end on the line, other left", {5, 0, 5, 10}, {5, 5, 1, 5}, false, true},
        {"vertical, both left", {5, 0, 5, 10}, {1, 2, 4, 8}, false, false},
        // Coordinates whose int32 differences overflow.
        {"extreme coordinates", {-2000000000, 0, 2000000000, 0}, {0, -2000000000, 0, 2000000000}, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cross(c.a, c.b), c.ab) << c.what;
        EXPECT_EQ(Cross(c.b, c.a), c.ba) << c.what;
    }
}

TEST(AngleRangeTest, Table) {
    // Walls from P = (100, 100); a Q with x = -1 is not tested.
    struct Case {
        const char* what;
        std::int32_t q1x, q1y, q2x, q2y, ex, ey, fx, fy;
        bool expected;
    };
    const Case cases[] = {
        // L corner: walls toward angle 0 and pi/2, the wedge is the quadrant between them.
        {"inside the corner", -1, -1, 130, 120, 110, 100, 100, 110, false},
        {"inside the corner as Q1", 130, 120, -1, -1, 110, 100, 100, 110, false},
        {"outside the corner", -1, -1, 80, 70, 110, 100, 100, 110, true},
        {"along the first wall", -1, -1, 150, 100, 110, 100, 100, 110, true},
        {"along the second wall", -1, -1, 100, 150, 110, 100, 100, 110, true},
        {"Q on a wall's end", -1, -1, 110, 100, 110, 100, 100, 110, true},
        {"no direction", -1, -1, -1, -1, 110, 100, 100, 110, true},
        {"negative x is not tested", -1, -1, -5, 300, 110, 100, 100, 110, true},
        {"Q on P", -1, -1, 100, 100, 110, 100, 100, 110, false},
        {"wall of length 0", -1, -1, 80, 70, 100, 100, 100, 110, false},
        // Walls in a straight line: the difference is pi, above the constant, so the blocked
        // side lies outside the interval of the two angles.
        {"horizontal straight, smaller y", -1, -1, 100, 90, 110, 100, 90, 100, false},
        {"horizontal straight, greater y", -1, -1, 100, 110, 110, 100, 90, 100, true},
        {"vertical straight, smaller x", -1, -1, 90, 100, 100, 110, 100, 90, false},
        {"vertical straight, greater x", -1, -1, 110, 100, 100, 110, 100, 90, true},
        // Walls toward angles -pi/2 and pi: the interval between the angles spans 3pi/2, so the
        // wedge is the quarter outside it, between the walls on the side of smaller x and y.
        {"corner across the angle seam, between", -1, -1, 90, 90, 100, 90, 90, 100, false},
        {"corner across the angle seam, outside", -1, -1, 110, 110, 100, 90, 90, 100, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AngleRangeTest(100, 100, c.q1x, c.q1y, c.q2x, c.q2y, c.ex, c.ey, c.fx, c.fy), c.expected) << c.what;
}

}  // namespace

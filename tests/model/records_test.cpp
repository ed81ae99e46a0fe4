/*
 * Checks that City and Obstacle records round-trip through CArchive as little-endian 32-bit fields
 * in declaration order. It also checks that a cut obstacle record throws end-of-file but keeps the
 * fields read before the cut, and that PointDistance stays exact where squared differences exceed
 * 32 bits.
 */
#include <gtest/gtest.h>

#include "model/city.h"
#include "model/obstacle.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(City, StoresEightBytesAndLoadsThemBack) {
    CArchive out;
    City(-5, 7).Serialize(out);
    // -5 in two's complement is 0xFFFFFFFB, stored low byte first as FB FF FF FF, then 7 as 07 00
    // 00 00.
    EXPECT_EQ(out.Bytes(), (Bytes{0xFB, 0xFF, 0xFF, 0xFF, 0x07, 0, 0, 0}));
    CArchive in(out.Bytes());
    City c;
    c.Serialize(in);
    EXPECT_EQ(c, City(-5, 7));
}

TEST(Obstacle, StoresSixteenBytesInFieldOrder) {
    CArchive out;
    Obstacle(1, 2, 3, 4).Serialize(out);
    EXPECT_EQ(out.Bytes(), (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}));
    CArchive in(out.Bytes());
    Obstacle o;
    o.Serialize(in);
    EXPECT_EQ(o, Obstacle(1, 2, 3, 4));
    EXPECT_EQ(o.GetStartPoint(), (Point{1, 2}));
    EXPECT_EQ(o.GetEndPoint(), (Point{3, 4}));
}

TEST(Obstacle, CutRecordKeepsWhatWasRead) {
    // Ten bytes hold x1 and y1 in full and only two bytes of x2, so the third read hits the end
    // while x1 and y1 are already set.
    CArchive in(Bytes{9, 0, 0, 0, 8, 0, 0, 0, 7, 0});
    Obstacle o;
    try {
        o.Serialize(in);
        FAIL() << "no error";
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.cause(), ArchiveException::endOfFile);
    }
    EXPECT_EQ(o.x1, 9);
    EXPECT_EQ(o.y1, 8);
}

TEST(PointDistance, Table) {
    struct Case {
        Point a, b;
        double expected;
    };
    const Case cases[] = {
        {{0, 0}, {3, 4}, 5.0},
        {{7, 7}, {7, 7}, 0.0},
        {{-3, 0}, {0, -4}, 5.0},
        // Squares beyond 32 bits: the int32 arithmetic of old overflowed here.
        {{0, 0}, {100000, 0}, 100000.0},
        {{-2000000000, 0}, {2000000000, 0}, 4000000000.0},
    };
    // The last case's difference is 4,000,000,000, which is beyond int32, so the expected 4e9 only
    // comes out if the difference and square are taken in a wider type.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(PointDistance(c.a, c.b), c.expected);
}

}  // namespace

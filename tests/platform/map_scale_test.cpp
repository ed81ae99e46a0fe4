/*
 * Checks how MapScale converts map coordinates to window coordinates and back, using a zoom factor
 * z and a disc size s, and how TruncToInt32 narrows doubles. The expectations fix three rules:
 * every conversion truncates toward zero, every conversion saturates at the int32 limits, and
 * MapScale::Current builds its scale from the global zoom percentage and city size. The last test
 * changes those globals and then restores them.
 */
#include "platform/draw/map_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/draw/tour_colours.h"
#include "platform/ui/job_state.h"

namespace {

TEST(MapScale, PositionsAndSizesTruncateTowardZero) {
    const MapScale at100{1.0, 15};
    // The expectations fit truncating (x + s) × z: at zoom 1, (100 + 15) and (200 + 15) give 115
    // and 215.
    EXPECT_EQ(at100.ToWindow({100, 200}), (Point{115, 215}));
    EXPECT_EQ(at100.DiscBox({100, 200}), (Rect{100, 200, 130, 230}));
    const MapScale at50{0.5, 15};
    EXPECT_EQ(at50.DiscBox({100, 200}), (Rect{50, 100, 65, 115}));
    // 0.57 x 100 is just above 57, where 57 / 100 x 100 is just below.
    const MapScale at57{57 * 0.01, 15};
    // Truncating (85 + 15) × 0.57 and (185 + 15) × 0.57 gives 57 and 114. The first product only
    // reaches 57 because the zoom is built as 57 × 0.01.
    EXPECT_EQ(at57.ToWindow({85, 185}), (Point{57, 114}));
    // The product −1.5 × 0.57 = −0.855 truncates to 0, where flooring would give −1.
    EXPECT_EQ(at57.Scaled(-1.5), 0);  // toward zero, not down
}

TEST(MapScale, WindowToMapTruncatesTowardZero) {
    const MapScale at300{3.0, 15};
    // Traced as x / z − s: 110 / 3 − 15 = 21.67 truncates to 21, and 42 / 3 − 15 = −1 exactly.
    EXPECT_EQ(at300.ToMap({110, 42}), (Point{21, -1}));
    // Less than a map unit left of the map still gives 0.
    EXPECT_EQ(at300.ToMap({43, 44}), (Point{0, 0}));
    // (77 + 15) × 3 = 276, and 276 / 3 − 15 = 77, so at a whole-number zoom the round trip returns
    // the starting point.
    EXPECT_EQ(at300.ToMap(at300.ToWindow({77, 5})), (Point{77, 5}));
}

TEST(MapScale, HugeValuesClampToTheInt32Range) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    // Out-of-range doubles saturate instead of wrapping, NaN becomes 0, and fractions drop toward
    // zero.
    EXPECT_EQ(TruncToInt32(1e12), kMax);
    EXPECT_EQ(TruncToInt32(-1e12), kMin);
    EXPECT_EQ(TruncToInt32(std::nan("")), 0);
    EXPECT_EQ(TruncToInt32(-2.9), -2);
    const MapScale big{10.0, 15};
    // At zoom 10 both coordinates overflow int32, and each stays pinned at its own limit.
    EXPECT_EQ(big.ToWindow({kMax, kMin}), (Point{kMax, kMin}));
    const MapScale none{0.0, 15};  // zoom 0 maps every window point off the map
    // Dividing by a zero zoom gives infinity, which saturates to the int32 maximum.
    EXPECT_EQ(none.ToMap({1, 0}).x, kMax);
}

TEST(MapScale, CurrentReadsTheDisplaySettings) {
    g_dZoom = 57.0;
    g_nCitySize = 7;
    const MapScale s = MapScale::Current();
    // g_dZoom holds a percentage, so 57 becomes z = 57 × 0.01. The test compares against that same
    // product exactly.
    EXPECT_EQ(s.z, 57 * 0.01);
    EXPECT_EQ(s.s, 7);
    // Restored so that later tests which read the globals see the default values.
    g_dZoom = kDefaultZoom;
    g_nCitySize = kDefaultCitySize;
}

TEST(TourColours, ListIndexAndStepIdWrapIntoTheirPalettes) {
    struct Case {
        std::int64_t value;
        Rgb tour;
        Rgb step;
    };
    const Case cases[] = {
        {0, {0, 255, 0}, {0, 255, 0}},
        {6, {0, 0, 255}, {160, 160, 160}},
        {11, {0, 0, 255}, {255, 255, 255}},
        {14, {255, 255, 0}, {40, 40, 40}},
        {-7, {255, 0, 255}, {130, 130, 130}},  // step tours may carry the negative ids of wall ends
        {-1, {255, 255, 0}, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        // Negative values wrap like positive ones. −1 shares its tour colour with 14 and its step
        // colour with 11. Meanwhile 6 and 11 share a tour colour but not a step colour, so the two
        // palettes have different lengths.
        EXPECT_EQ(TourColourOf(c.value), c.tour) << c.value;
        EXPECT_EQ(StepColourOf(c.value), c.step) << c.value;
    }
}

}  // namespace

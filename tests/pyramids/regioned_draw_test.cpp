#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/draw/recording_canvas.h"
#include "platform/ui/job_state.h"
#include "tree_kinds.h"

namespace pyramids {
namespace {


class RegionedDraw : public ::testing::Test {
protected:
    RegionedDraw() {
        g_dZoom = 57.0;
        g_nCitySize = 15;
    }
    ~RegionedDraw() override {
        g_dZoom = kDefaultZoom;
        g_nCitySize = kDefaultCitySize;
    }

    template <class P>
    static std::vector<std::string> Drawn(const P& p, unsigned level) {
        RecordingCanvas dc;
        p.Draw(dc, level);
        return dc.Calls();
    }
};

// Root (0, 0, 512, 512); (0, 0, 256, 256) with three cities and (256, 256, 512, 512) with one;
// below the first, (0, 0, 128, 128), (0, 128, 128, 256) and (128, 0, 256, 128).
TEST_F(RegionedDraw, EachNodeBeforeItsDescendantsTheLastChildFirst) {
    QuadPyramid p;
    ASSERT_EQ(p.Build({{10, 10}, {200, 20}, {20, 200}, {300, 300}}, {}, {512, 512}), Pyramid::kBuildDone);
    // At zoom 57 and margin 15: x = trunc(0.57 (left + 15)), width trunc(0.57 width).
    const std::string root = "fill 8,8,299,299 0,50,235";
    const std::vector<std::string> level0 = {root};
    const std::vector<std::string> level1 = {root, "fill 154,154,299,299 0,255,100", "fill 8,8,153,153 200,200,200"};
    const std::vector<std::string> level2 = {root,
                                             "fill 154,154,299,299 0,255,100",
                                             "fill 8,8,153,153 200,200,200",
                                             "fill 81,8,153,80 250,255,50",
                                             "fill 8,81,80,153 200,55,250",
                                             "fill 8,8,80,80 200,50,0"};
    EXPECT_EQ(Drawn(p, 0), level0);
    EXPECT_EQ(Drawn(p, 1), level1);
    EXPECT_EQ(Drawn(p, 2), level2);
    EXPECT_EQ(Drawn(p, 7), level2);  // no deeper node

    p.Clear();
    EXPECT_TRUE(Drawn(p, 2).empty());
}

TEST_F(RegionedDraw, CutKindsDrawTheirRectanglesWithoutOverlap) {
    BinaryPyramid p;
    ASSERT_EQ(p.Build({{100, 100}, {400, 100}}, {}, {512, 512}), Pyramid::kBuildDone);
    // Halves at x = 256: the right one (154, 8) first, 0.57 * 256 = 145.92 wide.
    const std::vector<std::string> expected = {"fill 8,8,299,299 0,50,235", "fill 154,8,299,299 0,255,100",
                                               "fill 8,8,153,299 200,200,200"};
    EXPECT_EQ(Drawn(p, 1), expected);
}

TEST_F(RegionedDraw, ColoursCycleThroughThePalette) {
    QuadPyramid p;
    std::vector<City> cities;
    for (int i = 0; i < 30; ++i) cities.push_back({(i * 97) % 512, (i * 61) % 512});
    ASSERT_EQ(p.Build(cities, {}, {512, 512}), Pyramid::kBuildDone);
    const std::vector<std::string> calls = Drawn(p, 3);
    ASSERT_GT(calls.size(), 14u);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Rgb c = kRegionPalette[i % 7];
        const std::string colour = " " + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
        EXPECT_TRUE(calls[i].ends_with(colour)) << i << ": " << calls[i];
    }
}

// Root split at x = 257 into (0, 0, 257, 512) with (100, 100) and (110, 130), and (257, 0, 512,
// 512) with (400, 100); the first split again at y = 115.
TEST_F(RegionedDraw, BisectionDrawsOnlyTheLevelsNodesOfSeveralCitiesWithTheirGrids) {
    BisectionPyramid p;
    ASSERT_EQ(p.Build({{100, 100}, {110, 130}, {400, 100}}, {}, {512, 512}), Pyramid::kBuildDone);
    ASSERT_EQ(p.GetRoot()->GetChildCount(), 2);
    ASSERT_EQ(testing::RectOf(*p.GetRoot()->GetChild(0)), (Rect{0, 0, 257, 512}));

    // The root's grid: step 12, 19 columns from x = 137, one row at y = 116. The marks are 2 by
    // 2 at map coordinates offset by 7, in the colour value 2 (the counter after the root, + 1).
    std::vector<std::string> level0 = {"fill 8,8,299,299 0,50,235"};
    for (int c = 0; c < 19; ++c) {
        const int x = 137 + 12 * c;
        level0.push_back("fill " + std::to_string(x + 7) + ",123," + std::to_string(x + 9) + ",125 2,0,0");
    }
    EXPECT_EQ(Drawn(p, 0), level0);

    // Level 1: the one-city half is not drawn; the other, 0.57 * 257 = 146.49 wide, with its grid
    // of step 2: one column at x = 106, nine rows from y = 107.
    std::vector<std::string> level1 = {"fill 8,8,154,299 0,50,235"};
    for (int r = 0; r < 9; ++r) {
        const int y = 107 + 2 * r;
        level1.push_back("fill 113," + std::to_string(y + 7) + ",115," + std::to_string(y + 9) + " 2,0,0");
    }
    EXPECT_EQ(Drawn(p, 1), level1);
    EXPECT_TRUE(Drawn(p, 2).empty());  // only one-city leaves below
}

}  // namespace
}  // namespace pyramids

/*
 * Tests the region types that tree nodes stand on, and the nodes built over them. It covers
 * rectangle containment with and without an overlap margin, centres, stored points and drawing
 * through a recording canvas. It then checks the integer centroid of a city list and the leaf,
 * slot and factory rules of QuadPyrNode, BisectionPyrNode and VarPyrNode. Most objects are built
 * directly, with no pyramid. The one exception is the cut factory, which reads the cities given to
 * SetProblem. The drawing fixture restores the global zoom and city size, so later tests see the
 * defaults.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>

#include "platform/draw/recording_canvas.h"
#include "platform/ui/job_state.h"
#include "pyramids/tree/regioned_pyr_node.h"
#include "pyramids/tree/tree_cities.h"
#include "tree_kinds.h"

namespace pyramids {
namespace {


// One probe point with the expected answers of Contains and ContainsWithOverlap; a plain
// RectRegion gives the same answer to both.
struct ContainsCase {
    Point point;
    bool inside;
    bool withOverlap;
};

// Left and top edges are inclusive, right and bottom exclusive: in (0, 0, 512, 512), 511 is inside
// and 512 is not, and any negative coordinate is out. The centre is (0 + 512) / 2 = 256 on each
// axis.
TEST(Regions, RectangleExcludesRightAndBottomEdges) {
    const RectRegion region(Rect{0, 0, 512, 512});
    const ContainsCase cases[] = {
        {{0, 0}, true, true}, {{511, 511}, true, true}, {{512, 0}, false, false},
        {{0, 512}, false, false}, {{-1, 5}, false, false}, {{5, -1}, false, false},
    };
    for (const ContainsCase& c : cases) {
        EXPECT_EQ(region.Contains(c.point), c.inside) << c.point.x << "," << c.point.y;
        EXPECT_EQ(region.ContainsWithOverlap(c.point), c.withOverlap) << c.point.x << "," << c.point.y;
    }
    EXPECT_EQ(region.GetCenter(), (Point{256, 256}));
}

// The margin on each side is trunc(side length * overlap): 100 * 0.25 = 25 across and 40 * 0.25 =
// 10 down. So x runs from -25 to 124 and y from -10 to 49 with the overlap, while Contains keeps
// to the strict rectangle.
TEST(Regions, OverlapWidensEachSideByTheTruncatedFraction) {
    const OverlappedRegion region(Rect{0, 0, 100, 40}, 0.25);
    const ContainsCase cases[] = {
        {{-25, 0}, false, true}, {{124, 0}, false, true}, {{0, -10}, false, true}, {{0, 49}, false, true},
        {{-26, 0}, false, false}, {{125, 0}, false, false}, {{0, -11}, false, false}, {{0, 50}, false, false},
        {{99, 39}, true, true},
    };
    for (const ContainsCase& c : cases) {
        EXPECT_EQ(region.Contains(c.point), c.inside) << c.point.x << "," << c.point.y;
        EXPECT_EQ(region.ContainsWithOverlap(c.point), c.withOverlap) << c.point.x << "," << c.point.y;
    }
    // trunc(7 * 0.25) = 1 and trunc(3 * 0.25) = 0.
    const OverlappedRegion small(Rect{0, 0, 7, 3}, 0.25);
    EXPECT_TRUE(small.ContainsWithOverlap({-1, 0}));
    EXPECT_FALSE(small.ContainsWithOverlap({-2, 0}));
    EXPECT_FALSE(small.ContainsWithOverlap({0, -1}));
}

// A rectangle with left greater than right (10 > 5), or of zero width, contains no point, with or
// without the overlap. This holds on either edge and just outside them.
TEST(Regions, RectanglesThatAreNotNormalisedContainNothing) {
    const OverlappedRegion flipped(Rect{10, 0, 5, 10}, 0.25);
    for (Point p : {Point{7, 5}, Point{10, 5}, Point{5, 5}, Point{4, 5}, Point{11, 5}}) {
        EXPECT_FALSE(flipped.Contains(p)) << p.x;
        EXPECT_FALSE(flipped.ContainsWithOverlap(p)) << p.x;
    }
    EXPECT_FALSE(RectRegion(Rect{0, 0, 0, 10}).Contains({0, 5}));
}

TEST(Regions, ExtremeRectanglesAndOverlapsDoNotWrap) {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const OverlappedRegion huge(Rect{kMin, kMin, kMax, kMax}, 0.5);
    // kMax lies on the exclusive right and bottom edges, so only the overlap margin, about 2^31
    // here, takes it in; the widened bounds must stay inside the int32 range for this to hold.
    EXPECT_TRUE(huge.ContainsWithOverlap({kMax, kMax}));
    EXPECT_FALSE(huge.Contains({kMax, 0}));
    EXPECT_EQ(huge.GetCenter(), (Point{0, 0}));  // (-2^31 + 2^31 - 1) / 2 without wrapping
}

// The centre is (left + right) / 2 with C++ division, so negative sums truncate toward zero: (-5 +
// 0) / 2 = -2, not -3, and (0 + 3) / 2 = 1.
TEST(Regions, CentresTruncateTowardZero) {
    const struct {
        Rect rect;
        Point centre;
    } cases[] = {{{0, 0, 5, 3}, {2, 1}}, {{-5, -3, 0, 0}, {-2, -1}}, {{-3, -3, 0, 0}, {-1, -1}}};
    for (const auto& c : cases) EXPECT_EQ(RectRegion(c.rect).GetCenter(), c.centre) << c.rect.left;
}

// The stored point is separate from the rectangle: it starts at (0, 0), not at the centre (2, 2),
// and SetPoint replaces it.
TEST(Regions, PointIsStoredForTheNode) {
    RectRegion region(Rect{0, 0, 4, 4});
    EXPECT_EQ(region.GetPoint(), (Point{0, 0}));
    region.SetPoint({3, 1});
    EXPECT_EQ(region.GetPoint(), (Point{3, 1}));
}

// Restores the globals that the drawing tests change, so tests run later draw at the default zoom
// and city size.
class RegionDraw : public ::testing::Test {
protected:
    ~RegionDraw() override {
        g_dZoom = kDefaultZoom;
        g_nCitySize = kDefaultCitySize;
    }
};

TEST_F(RegionDraw, FillsFromTheScaledCornerWithScaledSides) {
    g_dZoom = 57.0;
    g_nCitySize = 15;
    RecordingCanvas dc;
    // (3 + 15) * 0.57 = 10.26 and 7 * 0.57 = 3.99: the sides are scaled on their own, so the fill
    // is 3 wide where the converted far corner, trunc(25 * 0.57) = 14, would make it 4.
    RectRegion(Rect{3, 3, 10, 10}).Draw(dc, 0);
    OverlappedRegion(Rect{3, 3, 10, 10}, 0.5).Draw(dc, 8);  // the overlap is not drawn; 8 is entry 1
    g_dZoom = 100.0;
    g_nCitySize = 0;
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // At zoom 100 and city size 0, the coordinates pass through unchanged even beside kMax, and
    // colour index 6 picks the palette's last entry.
    RectRegion(Rect{kMax - 10, 0, kMax, 5}).Draw(dc, 6);
    g_dZoom = 300.0;
    // At zoom 300 the width 2000000000 * 3 exceeds int32 while the height becomes 1 * 3 = 3;
    // colour index 2 is the third palette entry.
    RectRegion(Rect{0, 0, 2000000000, 1}).Draw(dc, 2);  // far side clamped, not wrapped
    const std::vector<std::string> expected = {
        "fill 10,10,13,13 0,50,235",
        "fill 10,10,13,13 0,255,100",
        "fill 2147483637,0,2147483647,5 50,235,250",
        "fill 0,0,2147483647,3 200,200,200",
    };
    EXPECT_EQ(dc.Calls(), expected);
}

// Regions pick their fill from this table by index modulo 7, as the draw test's index 8 landing on
// entry 1 shows.
TEST(Regions, PaletteHasTheSevenRegionColours) {
    const std::array<Rgb, 7> expected = {{{0, 50, 235}, {0, 255, 100}, {200, 200, 200}, {250, 255, 50},
                                          {200, 55, 250}, {200, 50, 0}, {50, 235, 250}}};
    EXPECT_EQ(kRegionPalette, expected);
}

// CityCentroid averages the listed cities with integer division toward zero and returns the given
// fallback for an empty list. Cities 0 and 2 give ((0 - 3) / 2, (0 - 1) / 2) = (-1, 0), and
// duplicates count each time. Two 2000000000 values must not overflow the sum. An index outside
// the city list, such as 5 or -1, throws invalid_argument.
TEST(CityCentroidTest, IntegerMeanTruncatedTowardZero) {
    const std::vector<City> cities = {{0, 0}, {3, 1}, {-3, -1}, {1000000000, 2000000000}, {1000000000, 2000000000}};
    const struct {
        std::vector<std::int32_t> list;
        Point centroid;
    } cases[] = {
        {{}, {7, 9}},
        {{0, 1}, {1, 0}},
        {{0, 2}, {-1, 0}},
        {{1}, {3, 1}},
        {{3, 4, 3}, {1000000000, 2000000000}},  // sums beyond int32
    };
    for (const auto& c : cases) EXPECT_EQ(CityCentroid(cities, c.list, {7, 9}), c.centroid) << c.list.size();
    EXPECT_THROW(CityCentroid(cities, {0, 5}, {}), std::invalid_argument);
    EXPECT_THROW(CityCentroid(cities, {-1}, {}), std::invalid_argument);
}

// Owned plain rectangle region for the node constructors.
std::unique_ptr<RectRegion> Rectangle(Rect r) { return std::make_unique<RectRegion>(r); }

// In the cases shown, quad and bisection nodes are leaves with at most one city, and report -1 as
// the single city when there is none. A VarPyrNode is a leaf when its strict count, the last
// constructor argument, is 1, even with three cities listed. It reports a single city only when
// its list has exactly one entry, even if that city is not strictly inside.
TEST(RegionedNodes, LeafRulesByNodeType) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<PyrNode>()> make;
        bool leaf;
        std::int32_t single;
        int maxChildren;
    };
    // Returns a factory so each case gets a fresh VarPyrNode over an overlapped 4 by 4 region; the
    // city list is captured by value.
    const auto var = [](std::vector<std::int32_t> cities, std::int32_t strict) {
        return [=] {
            return std::make_unique<VarPyrNode>(cities, std::make_unique<OverlappedRegion>(Rect{0, 0, 4, 4}, 0.1),
                                                strict);
        };
    };
    const Case cases[] = {
        {"quad, no city", [] { return std::make_unique<QuadPyrNode>(std::vector<std::int32_t>{}, Rectangle({})); }, true, -1, 4},
        {"quad, one city", [] { return std::make_unique<QuadPyrNode>(std::vector<std::int32_t>{3}, Rectangle({})); }, true, 3, 4},
        {"quad, two cities", [] { return std::make_unique<QuadPyrNode>(std::vector<std::int32_t>{3, 4}, Rectangle({})); }, false, -1, 4},
        {"bisection, one city", [] { return std::make_unique<BisectionPyrNode>(std::vector<std::int32_t>{2}, Rectangle({})); }, true, 2, 2},
        {"bisection, two cities", [] { return std::make_unique<BisectionPyrNode>(std::vector<std::int32_t>{0, 2}, Rectangle({})); }, false, -1, 2},
        {"var, one inside of three", var({0, 1, 2}, 1), true, -1, 100},
        {"var, one city none inside", var({0}, 0), false, 0, 100},
        {"var, no city", var({}, 0), false, -1, 100},
        {"var, two inside", var({0, 1}, 2), false, -1, 100},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<PyrNode> node = c.make();
        EXPECT_EQ(node->IsLeaf(), c.leaf) << c.what;
        EXPECT_EQ(node->GetSingleCity(), c.single) << c.what;
        EXPECT_EQ(node->GetMaxChildren(), c.maxChildren) << c.what;
        EXPECT_EQ(node->GetChildCount(), 0) << c.what;
    }
}

// The node answers position and containment through the region it owns: the position is the
// region's stored point, not its centre.
TEST(RegionedNodes, NodeAnswersThroughItsRegion) {
    auto region = std::make_unique<OverlappedRegion>(Rect{0, 0, 100, 40}, 0.25);
    region->SetPoint({12, 34});
    const VarPyrNode node({0}, std::move(region), 1);
    EXPECT_EQ(node.GetPosition(), (Point{12, 34}));
    EXPECT_TRUE(node.ContainsWithOverlap({-25, 0}));
    EXPECT_FALSE(node.Contains({-25, 0}));
    EXPECT_EQ(node.GetRegion().m_overlap, 0.25);
}

// AddChild takes raw pointers, so `owned` keeps every child alive for the test. A full node or a
// child of the wrong kind is refused with false. Quad and bisection nodes give nullptr for an
// empty slot within their slot count and throw outside it. The VarPyrNode throws at any index past
// its child count.
TEST(RegionedNodes, SlotsAndChildArrays) {
    QuadPyrNode quad({0, 1}, Rectangle({0, 0, 8, 8}));
    BisectionPyrNode bisection({0, 1}, Rectangle({0, 0, 8, 8}));
    VarPyrNode var({0, 1}, std::make_unique<OverlappedRegion>(Rect{0, 0, 8, 8}, 0.0), 2);
    std::vector<std::unique_ptr<PyrNode>> owned;
    const auto leafQuad = [&] {
        owned.push_back(std::make_unique<QuadPyrNode>(std::vector<std::int32_t>{0}, Rectangle({})));
        return owned.back().get();
    };
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(quad.AddChild(leafQuad()));
    EXPECT_FALSE(quad.AddChild(leafQuad()));  // a fifth child has no slot
    EXPECT_EQ(quad.GetChildCount(), 4);
    EXPECT_EQ(quad.GetChild(3), owned[3].get());
    EXPECT_THROW(quad.GetChild(4), std::invalid_argument);

    EXPECT_TRUE(bisection.AddChild(leafQuad()));
    EXPECT_EQ(bisection.GetChildCount(), 1);
    EXPECT_EQ(bisection.GetChild(1), nullptr);  // an empty slot
    EXPECT_THROW(bisection.GetChild(2), std::invalid_argument);
    EXPECT_THROW(bisection.GetChild(-1), std::invalid_argument);

    // Handed to `owned` straight away so it is kept alive and released with the other children.
    auto* varChild = new VarPyrNode({0}, std::make_unique<OverlappedRegion>(Rect{0, 0, 4, 4}, 0.0), 1);
    owned.emplace_back(varChild);
    EXPECT_TRUE(var.AddChild(varChild));
    EXPECT_FALSE(var.AddChild(leafQuad()));  // a cut node's children are cut nodes
    EXPECT_EQ(var.GetChildCount(), 1);
    EXPECT_EQ(var.GetChild(0), varChild);
    EXPECT_THROW(var.GetChild(1), std::invalid_argument);
}

TEST(RegionedNodes, FactoriesOfTheKinds) {
    UQuadPyramid cut;
    cut.SetProblem({{0, 0}, {5, 5}, {20, 20}, {-1, 0}}, {}, {16, 16});
    // CreateNode looks cities up by index in the problem given to SetProblem. An index past the
    // four cities (7) throws, and so does a region that is not an OverlappedRegion.
    std::unique_ptr<PyrNode> node(cut.CreateNode({0, 1, 2, 3, 1}, std::make_unique<OverlappedRegion>(Rect{0, 0, 10, 10}, 0.5)));
    auto& var = dynamic_cast<VarPyrNode&>(*node);
    EXPECT_EQ(var.m_strictCount, 3);  // (0, 0) and (5, 5) twice; overlap cities do not count
    EXPECT_EQ(var.m_cities, (std::vector<std::int32_t>{0, 1, 2, 3, 1}));
    EXPECT_THROW(cut.CreateNode({0, 7}, std::make_unique<OverlappedRegion>(Rect{0, 0, 10, 10}, 0.5)), std::invalid_argument);
    EXPECT_THROW(cut.CreateNode({0}, Rectangle({0, 0, 10, 10})), std::invalid_argument);

    // The quad and bisection factories keep the city list as given, order included, and return
    // their own node type.
    QuadPyramid quad;
    std::unique_ptr<PyrNode> q(quad.CreateNode({4, 2}, Rectangle({0, 0, 2, 2})));
    EXPECT_NE(dynamic_cast<QuadPyrNode*>(q.get()), nullptr);
    EXPECT_EQ(q->m_cities, (std::vector<std::int32_t>{4, 2}));
    BisectionPyramid bisection;
    std::unique_ptr<PyrNode> b(bisection.CreateNode({1}, Rectangle({0, 0, 2, 2})));
    EXPECT_NE(dynamic_cast<BisectionPyrNode*>(b.get()), nullptr);
}

}  // namespace
}  // namespace pyramids

/*
 * Builds every pyramid kind from AllKinds on empty, single-city, awkward and random problems, and
 * checks result codes, root and child rectangles, node positions and which cities each node holds.
 * The fixture clears the global abort flag before and after each test, and BuildOutcome turns the
 * std::invalid_argument that some kinds throw into one more int, so a table can give one expected
 * outcome per kind name. Cut rules are checked directly through ChooseCut. SplitRegion is checked
 * through FixedCut, which returns a set cut, so child order is tested apart from any cut rule. The
 * random tests hold the rule the tour search relies on: each city sits in exactly one leaf.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <stdexcept>

#include "platform/ui/job_state.h"
#include "pyramids/tree/density_split.h"
#include "tree_kinds.h"

namespace pyramids {
namespace {

using testing::AllKinds;
using testing::Nodes;
using testing::RectOf;

// A square map whose centre, (256, 256), is where an empty problem puts the root.
constexpr Size kMap{512, 512};

class RegionedBuild : public ::testing::Test {
protected:
    // Resetting the shared flag on both sides keeps an abort set by one test, or left by one that
    // failed midway, from ending the builds of later tests.
    RegionedBuild() { g_bAbortRequested = false; }
    ~RegionedBuild() override { g_bAbortRequested = false; }
};

// What a build ends in: a result, or the invalid-argument exception.
constexpr int kThrows = -1;

// Returns Build's own result code, or kThrows when Build throws std::invalid_argument; any other
// exception still reaches gtest and fails the test.
int BuildOutcome(RegionedPyramid& p, const std::vector<City>& cities, const Size& size = kMap) {
    try {
        return p.Build(cities, {}, size);
    } catch (const std::invalid_argument&) {
        return kThrows;
    }
}

TEST_F(RegionedBuild, EmptyProblem) {
    // std::map::at throws std::out_of_range, so a kind missing from this table errors the test
    // rather than passing silently.
    const std::map<std::string, int> outcome = {
        {"QuadPyramid", Pyramid::kBuildDone},          {"BisectionPyramid", Pyramid::kBuildDone},
        {"Regular Binary Pyramid", Pyramid::kBuildDone}, {"Regular QuadPyramid", Pyramid::kBuildDone},
        {"ShiftPyramid", Pyramid::kBuildDone},           {"Adaptive Binary Pyramid [with Overlap]", kThrows},
        {"Adaptive QuadPyramid", kThrows},               {"PickedShiftPyramid", kThrows},
        {"PickedTranslationPyramid", kThrows},
    };
    for (const auto& kind : AllKinds()) {
        SCOPED_TRACE(kind.name);
        auto p = kind.make();
        const int result = BuildOutcome(*p, {});
        EXPECT_EQ(result, outcome.at(kind.name));
        // A build that does not end done must leave m_bBuilt false; its tree is not checked
        // further.
        if (result != Pyramid::kBuildDone) {
            EXPECT_FALSE(p->m_bBuilt);
            continue;
        }
        EXPECT_TRUE(p->m_bBuilt);
        ASSERT_NE(p->GetRoot(), nullptr);
        EXPECT_EQ(p->GetRoot()->GetChildCount(), 0);
        // The quarter and half kinds hold fewer than two cities; a cut node has no inside city.
        const bool cutKind = dynamic_cast<CutPyramid*>(p.get()) != nullptr;
        EXPECT_EQ(p->GetRoot()->IsLeaf(), !cutKind);
        EXPECT_EQ(p->GetRoot()->GetPosition(), (Point{256, 256}));  // the map centre
    }
}

// With one city the root is itself the leaf, so the height is 0 and the single city is index 0.
TEST_F(RegionedBuild, OneCityIsALeafRootAtThatCity) {
    for (const auto& kind : AllKinds()) {
        SCOPED_TRACE(kind.name);
        auto p = kind.make();
        ASSERT_EQ(p->Build({{100, 300}}, {}, kMap), Pyramid::kBuildDone);
        EXPECT_TRUE(p->GetRoot()->IsLeaf());
        EXPECT_EQ(p->GetRoot()->GetChildCount(), 0);
        EXPECT_EQ(p->GetRoot()->GetPosition(), (Point{100, 300}));
        EXPECT_EQ(p->GetRoot()->GetSingleCity(), 0);
        EXPECT_EQ(p->GetHeight(), 0);
        // The build time is only required to be non-negative, since a one-city build may take no
        // measurable time.
        EXPECT_GE(p->GetBuildTime(), 0.0);
    }
}

// Quad children exist only for quarters that hold a city: two cities in opposite quarters give two
// children, not four.
TEST_F(RegionedBuild, QuadChildrenOnlyForQuartersWithACity) {
    QuadPyramid p;
    ASSERT_EQ(p.Build({{400, 100}, {100, 400}}, {}, kMap), Pyramid::kBuildDone);
    const PyrNode* root = p.GetRoot();
    // The root's point is the integer centroid: ((400 + 100) / 2, (100 + 400) / 2) = (250, 250).
    EXPECT_EQ(root->GetPosition(), (Point{250, 250}));
    EXPECT_EQ(RectOf(*root), (Rect{0, 0, 512, 512}));
    ASSERT_EQ(root->GetChildCount(), 2);
    // Child order follows the quarters: (l, cy, cx, b) before (cx, t, r, cy).
    EXPECT_EQ(RectOf(*root->GetChild(0)), (Rect{0, 256, 256, 512}));
    EXPECT_EQ(root->GetChild(0)->GetPosition(), (Point{100, 400}));
    EXPECT_EQ(root->GetChild(0)->m_cities, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(RectOf(*root->GetChild(1)), (Rect{256, 0, 512, 256}));
    EXPECT_EQ(root->GetChild(1)->GetPosition(), (Point{400, 100}));
    // Height 1: the root plus one level of leaves.
    EXPECT_EQ(p.GetHeight(), 1);
}

TEST_F(RegionedBuild, BreadthFirstNodesAndRegionPoints) {
    // Three cities in the top left quarter, one in the bottom right: the deeper splits come
    // after the whole first level, and a node's point is its cities' integer centroid.
    QuadPyramid p;
    ASSERT_EQ(p.Build({{10, 10}, {200, 20}, {20, 200}, {300, 300}}, {}, kMap), Pyramid::kBuildDone);
    const auto nodes = Nodes(p);
    // Root, the top-left quarter (three cities), the bottom-right leaf, then the top-left
    // quarter's three occupied sub-quarters, giving six nodes in breadth-first order.
    ASSERT_EQ(nodes.size(), 6u);
    EXPECT_EQ(nodes[0].node->GetPosition(), (Point{132, 132}));  // (530 / 4, 530 / 4)
    EXPECT_EQ(nodes[1].node->GetPosition(), (Point{76, 76}));    // (230 / 3, 230 / 3)
    EXPECT_EQ(nodes[2].node->GetPosition(), (Point{300, 300}));
    EXPECT_EQ(RectOf(*nodes[3].node), (Rect{0, 0, 128, 128}));
    EXPECT_EQ(RectOf(*nodes[4].node), (Rect{0, 128, 128, 256}));
    EXPECT_EQ(RectOf(*nodes[5].node), (Rect{128, 0, 256, 128}));
}

// Expected cuts are worked from the node rectangle and, for shift kinds, the translation. For
// example, the rectangle (0, -256, 1024, 768) has centre (512, 256), and a translation of 256
// moves x to 768. For -300 on a 256-wide node, the C++ remainder -300 % 256 = -44 keeps its sign,
// giving 128 - 44. A node that lacks some city is cut at its plain centre.
TEST_F(RegionedBuild, CutRules) {
    const std::vector<City> cities = {{100, 100}, {400, 400}};
    const std::vector<std::int32_t> all = {0, 1};
    const struct {
        const char* what;
        std::function<Cut()> choose;
        Cut cut;
    } cases[] = {
        {"binary, square", [&] { return BinaryPyramid().ChooseCut(cities, all, {0, 0, 512, 512}); }, {Cut::kAtX, {256, 256}}},
        {"binary, tall", [&] { return BinaryPyramid().ChooseCut(cities, all, {0, 0, 256, 512}); }, {Cut::kAtY, {128, 256}}},
        {"regular quad", [&] { return UQuadPyramid().ChooseCut(cities, all, {0, 0, 5, 3}); }, {Cut::kAtBoth, {2, 1}}},
        {"shift, translated root", [&] {
             ShiftPyramid s;
             s.m_translationX = 256;
             return s.ChooseCut(cities, all, {0, -256, 1024, 768});
         }, {Cut::kAtBoth, {768, 256}}},
        {"shift, negative remainders", [&] {
             ShiftPyramid s;
             s.m_translationX = -300;
             s.m_translationY = -70;
             return s.ChooseCut(cities, all, {0, 0, 256, 256});
         }, {Cut::kAtBoth, {128 - 44, 128 - 70}}},
        {"shift, a node without every city", [&] {
             ShiftPyramid s;
             s.m_translationX = 256;
             return s.ChooseCut(cities, {0}, {0, 0, 512, 512});
         }, {Cut::kAtBoth, {256, 256}}},
        {"shift, no width", [&] { return ShiftPyramid().ChooseCut(cities, all, {0, 0, 0, 512}); }, {}},
        {"picked shift, every city", [&] { return PickedShiftPyramid().ChooseCut(cities, all, {0, 0, 512, 512}); },
         {Cut::kAtBoth, FindSplitPoint(cities, all, {0, 0, 512, 512}, 21)}},
        {"picked shift, fewer", [&] { return PickedShiftPyramid().ChooseCut(cities, {0}, {0, 0, 512, 512}); },
         {Cut::kAtBoth, {256, 256}}},
        {"adaptive quad", [&] { return QuadPyramid_v2().ChooseCut(cities, all, {0, 0, 512, 512}); },
         {Cut::kAtBoth, FindSplitPoint(cities, all, {0, 0, 512, 512}, 21)}},
        // The inside cities' box (100, 100, 401, 401) is square: a cut at x, at the box's point.
        {"adaptive binary", [&] { return AdaptiveBinaryPyramid().ChooseCut(cities, all, {0, 0, 512, 512}); },
         {Cut::kAtX, FindSplitPoint(cities, all, {100, 100, 401, 401}, 21)}},
        {"adaptive binary, tall box", [&] {
             // (600, 100) lies outside the 512 map, so the inside box is x 100..111 and y
             // 100..401: taller than wide, hence a cut at y.
             return AdaptiveBinaryPyramid().ChooseCut({{100, 100}, {110, 400}, {600, 100}}, {0, 1, 2}, {0, 0, 512, 512});
         }, {Cut::kAtY, FindSplitPoint({{100, 100}, {110, 400}, {600, 100}}, {0, 1, 2}, {100, 100, 111, 401}, 21)}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.choose(), c.cut) << c.what;
}

// A cut kind that cuts where it is told.
class FixedCut : public CutPyramid {
public:
    // Ignores the cities and rectangle and returns the stored cut, so any cut, even one outside
    // the node, can be fed to SplitRegion.
    Cut ChooseCut(const std::vector<City>&, const std::vector<std::int32_t>&, const Rect&) const override { return cut; }
    Cut cut;
};

// Sets a two-city problem on a 16 map, makes a node holding both cities over an overlapped region
// of rect, splits it and returns the child rectangles in order; *split receives SplitRegion's
// result.
std::vector<Rect> SplitRects(RegionedPyramid& p, const Rect& rect, bool* split) {
    p.SetProblem({{1, 1}, {2, 2}}, {}, {16, 16});
    std::unique_ptr<RegionedPyrNode> node(p.CreateNode({0, 1}, std::make_unique<OverlappedRegion>(rect, 0.1)));
    std::vector<std::unique_ptr<Region>> regions;
    *split = p.SplitRegion(*node, regions);
    std::vector<Rect> rects;
    // A dynamic_cast to a reference throws std::bad_cast if a child region is not a RectRegion.
    for (const auto& r : regions) rects.push_back(dynamic_cast<RectRegion&>(*r).m_rect);
    return rects;
}

// The expected order is top before bottom for a y cut, left before right for an x cut, and for
// both, the left column's top and bottom before the right column's.
TEST_F(RegionedBuild, SplitsInChildOrder) {
    const Rect r{0, 0, 10, 20};
    const struct {
        Cut cut;
        bool split;
        std::vector<Rect> rects;
    } cases[] = {
        {{Cut::kAtY, {3, 7}}, true, {{0, 0, 10, 7}, {0, 7, 10, 20}}},
        {{Cut::kAtX, {3, 7}}, true, {{0, 0, 3, 20}, {3, 0, 10, 20}}},
        {{Cut::kAtBoth, {3, 7}}, true, {{0, 0, 3, 7}, {0, 7, 3, 20}, {3, 0, 10, 7}, {3, 7, 10, 20}}},
        // Not clamped: a cut outside the rectangle makes children that are empty or reach past it.
        {{Cut::kAtX, {-4, 7}}, true, {{0, 0, -4, 20}, {-4, 0, 10, 20}}},
        {{Cut::kNone, {3, 7}}, false, {}},
    };
    for (const auto& c : cases) {
        FixedCut p;
        p.cut = c.cut;
        bool split = false;
        // The cut kind is streamed so that a failure names its case.
        EXPECT_EQ(SplitRects(p, r, &split), c.rects) << c.cut.kind;
        EXPECT_EQ(split, c.split) << c.cut.kind;
    }
    // A 1-by-1 rectangle is not split, whatever the kind.
    for (const auto& kind : AllKinds()) {
        // Cut kinds are given an overlapped region with overlap 0.1 to match their m_overlap;
        // other kinds get a plain rectangle.
        auto p = kind.make();
        if (auto* cut = dynamic_cast<CutPyramid*>(p.get())) cut->m_overlap = 0.1;
        // Both cities sit at (1, 1), the only map unit inside the 1-by-1 rectangle.
        p->SetProblem({{1, 1}, {1, 1}}, {}, {16, 16});
        std::unique_ptr<Region> region = dynamic_cast<CutPyramid*>(p.get()) ? std::make_unique<OverlappedRegion>(Rect{1, 1, 2, 2}, 0.1)
                                                                            : std::make_unique<RectRegion>(Rect{1, 1, 2, 2});
        std::unique_ptr<RegionedPyrNode> node(p->CreateNode({0, 1}, std::move(region)));
        std::vector<std::unique_ptr<Region>> regions;
        EXPECT_FALSE(p->SplitRegion(*node, regions)) << kind.name;
        EXPECT_TRUE(regions.empty()) << kind.name;
    }
    // Quarters of an odd rectangle meet at its truncated centre.
    QuadPyramid quad;
    quad.SetProblem({{1, 1}, {2, 2}}, {}, {16, 16});
    // The centre is ((-5 + 0) / 2, (0 + 3) / 2) = (-2, 1), since integer division truncates -2.5
    // towards zero; the first and last quarters meet there.
    std::unique_ptr<RegionedPyrNode> node(quad.CreateNode({0, 1}, std::make_unique<RectRegion>(Rect{-5, 0, 0, 3})));
    std::vector<std::unique_ptr<Region>> regions;
    ASSERT_TRUE(quad.SplitRegion(*node, regions));
    ASSERT_EQ(regions.size(), 4u);
    EXPECT_EQ(dynamic_cast<RectRegion&>(*regions[0]).m_rect, (Rect{-5, 0, -2, 1}));
    EXPECT_EQ(dynamic_cast<RectRegion&>(*regions[3]).m_rect, (Rect{-2, 1, 0, 3}));
}

// The square root is cut at x, which makes 256-by-512 halves; being tall, each is then cut at y.
// Overlap 0 keeps the rectangles exact.
TEST_F(RegionedBuild, BinaryRootCutsAtXThenChildrenAtY) {
    BinaryPyramid p;
    p.m_overlap = 0.0;
    ASSERT_EQ(p.Build({{100, 100}, {100, 400}, {400, 100}}, {}, kMap), Pyramid::kBuildDone);
    const PyrNode* root = p.GetRoot();
    ASSERT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(RectOf(*root->GetChild(0)), (Rect{0, 0, 256, 512}));
    EXPECT_EQ(RectOf(*root->GetChild(1)), (Rect{256, 0, 512, 512}));
    ASSERT_EQ(root->GetChild(0)->GetChildCount(), 2);
    EXPECT_EQ(RectOf(*root->GetChild(0)->GetChild(0)), (Rect{0, 0, 256, 256}));
    EXPECT_EQ(RectOf(*root->GetChild(0)->GetChild(1)), (Rect{0, 256, 256, 512}));
}

TEST_F(RegionedBuild, OverlapCitiesGoToBothSiblingsAndLeavesKeepTheirOwn) {
    BinaryPyramid p;  // overlap 0.15: 256-wide halves reach 38 past the cut
    ASSERT_EQ(p.Build({{240, 100}, {270, 100}, {100, 400}}, {}, kMap), Pyramid::kBuildDone);
    const PyrNode* root = p.GetRoot();
    ASSERT_EQ(root->GetChildCount(), 2);
    // (270, 100) is 14 past the cut at 256, within the 38 overlap, so the left half lists it as
    // well as its own two cities.
    EXPECT_EQ(root->GetChild(0)->m_cities, (std::vector<std::int32_t>{0, 1, 2}));
    // The right half holds only (270, 100) inside: a leaf with its one city, the overlap city
    // (240, 100) trimmed away.
    EXPECT_EQ(root->GetChild(1)->m_cities, (std::vector<std::int32_t>{1}));
    EXPECT_TRUE(root->GetChild(1)->IsLeaf());
}

// With translation 256 the root becomes a square twice the map's size whose centre moves from
// (256, 256) to (512, 256); its first child ends at the cut (768, 256) found in CutRules.
TEST_F(RegionedBuild, TranslatedRoots) {
    ShiftPyramid shift;
    shift.m_translationX = 256;
    ASSERT_EQ(shift.Build({{100, 100}, {400, 400}}, {}, kMap), Pyramid::kBuildDone);
    EXPECT_EQ(RectOf(*shift.GetRoot()), (Rect{0, -256, 1024, 768}));
    ASSERT_GE(shift.GetRoot()->GetChildCount(), 1);
    EXPECT_EQ(RectOf(*shift.GetRoot()->GetChild(0)), (Rect{0, -256, 768, 256}));

    PickedTranslationPyramid picked;
    ASSERT_EQ(picked.Build({{5, 7}}, {}, kMap), Pyramid::kBuildDone);
    // The split point of one city is (6, 8); the root is moved by 2 (W / 2) from it.
    EXPECT_EQ(RectOf(*picked.GetRoot()), (Rect{6 - 512, 8 - 512, 6 + 512, 8 + 512}));
    PickedTranslationPyramid odd;
    ASSERT_EQ(odd.Build({{5, 3}}, {}, {9, 5}), Pyramid::kBuildDone);
    EXPECT_EQ(RectOf(*odd.GetRoot()), (Rect{6 - 8, 4 - 4, 6 - 8 + 18, 4 - 4 + 10}));  // 2 (9 / 2) = 8

    // A root past the int32 range cannot be made.
    UQuadPyramid far;
    far.m_translationX = std::numeric_limits<std::int32_t>::max();
    // The failed build leaves no root at all.
    EXPECT_EQ(far.Build({{1, 1}, {2, 2}}, {}, kMap), Pyramid::kBuildError);
    EXPECT_EQ(far.GetRoot(), nullptr);
}

TEST_F(RegionedBuild, EveryKindEndsOnAwkwardProblems) {
    struct Case {
        const char* what;
        std::vector<City> cities;
        std::int32_t tx, ty;
        Size size;
        std::map<std::string, int> outcome;  // kinds not named end with done
    };
    // Every kind ends in error when two cities share a point, with or without a third city.
    const auto coincident = std::map<std::string, int>{
        {"Regular Binary Pyramid", Pyramid::kBuildError}, {"Adaptive Binary Pyramid [with Overlap]", Pyramid::kBuildError},
        {"Regular QuadPyramid", Pyramid::kBuildError},     {"ShiftPyramid", Pyramid::kBuildError},
        {"PickedShiftPyramid", Pyramid::kBuildError},      {"Adaptive QuadPyramid", Pyramid::kBuildError},
        {"BisectionPyramid", Pyramid::kBuildError},        {"QuadPyramid", Pyramid::kBuildError},
        {"PickedTranslationPyramid", Pyramid::kBuildError}};
    // Far outside the map, no city lies in the root: the density cuts have no grid.
    const auto faraway = std::map<std::string, int>{
        {"Adaptive Binary Pyramid [with Overlap]", kThrows}, {"Adaptive QuadPyramid", kThrows}, {"PickedShiftPyramid", kThrows}};
    // Forty cities on y = 200 at x = 3, 15, ..., 471: one line of cities, so no cut ever divides
    // them in y.
    std::vector<City> row;
    for (int i = 0; i < 40; ++i) row.push_back({12 * i + 3, 200});
    const Case cases[] = {
        {"two cities at one point", {{50, 60}, {50, 60}}, 0, 0, kMap, coincident},
        {"one point and a third city", {{50, 60}, {300, 300}, {50, 60}}, 0, 0, kMap, coincident},
        {"a row of cities", row, 0, 0, kMap, {}},
        {"a translated row", row, 200, -100, kMap, {}},
        {"translation far outside", {{10, 10}, {500, 500}}, 100000, -100000, kMap, faraway},
        {"a row on a huge map", {{0, 5}, {999999, 5}, {500000, 5}}, 0, 0, {1000000, 1000000}, {}},
    };
    for (const Case& c : cases) {
        for (const auto& kind : AllKinds()) {
            SCOPED_TRACE(std::string(c.what) + " / " + kind.name);
            auto p = kind.make();
            // Only cut kinds carry a translation; the other kinds build the untranslated map.
            if (auto* cut = dynamic_cast<CutPyramid*>(p.get())) {
                cut->m_translationX = c.tx;
                cut->m_translationY = c.ty;
            }
            const auto expected = c.outcome.find(kind.name);
            const int result = BuildOutcome(*p, c.cities, c.size);
            EXPECT_EQ(result, expected == c.outcome.end() ? Pyramid::kBuildDone : expected->second);
            EXPECT_EQ(p->m_bBuilt, result == Pyramid::kBuildDone);
            // An error build also leaves no root, unlike the throwing case in
            // RebuildReplacesTheTreeAndAThrownBuildKeepsItsNodes.
            if (result == Pyramid::kBuildError) { EXPECT_EQ(p->GetRoot(), nullptr); }
        }
    }
}

TEST_F(RegionedBuild, ShiftThatKeepsEveryCityThroughItsOverlapEnds) {
    // From the tenth generation on the child (277, 127, 382, 229) comes back with both cities.
    ShiftPyramid p;
    p.m_translationX = -52;
    p.m_translationY = 51;
    // The build must end with an error rather than splitting the same two-city child forever.
    EXPECT_EQ(p.Build({{364, 161}, {372, 139}}, {}, kMap), Pyramid::kBuildError);
    EXPECT_FALSE(p.m_bBuilt);
    EXPECT_EQ(p.GetRoot(), nullptr);
}

TEST_F(RegionedBuild, ShiftOnAMapOfNoWidthIsAnError) {
    ShiftPyramid p;
    // A zero-width map gives no cut, as in the "shift, no width" case, and the build ends in
    // error.
    EXPECT_EQ(p.Build({{0, 0}, {0, 5}}, {}, {0, 512}), Pyramid::kBuildError);
}

TEST_F(RegionedBuild, AbortBeforeTheFirstNode) {
    for (const auto& kind : AllKinds()) {
        SCOPED_TRACE(kind.name);
        auto p = kind.make();
        // A first, finished build makes sure the abort also clears an existing tree.
        ASSERT_EQ(p->Build({{10, 10}, {300, 300}}, {}, kMap), Pyramid::kBuildDone);
        g_bAbortRequested = true;
        EXPECT_EQ(p->Build({{10, 10}, {300, 300}, {40, 400}}, {}, kMap), Pyramid::kBuildAborted);
        EXPECT_TRUE(g_bAbortRequested);  // left for the worker to see
        EXPECT_FALSE(p->m_bBuilt);
        EXPECT_EQ(p->GetRoot(), nullptr);
        EXPECT_EQ(p->GetBuildTime(), 0.0);
        // The new cities are stored even though the build aborted, so the problem is set before
        // the flag is checked.
        EXPECT_EQ(p->m_cities.size(), 3u);
        // Cleared by hand here because the fixture only resets the flag between tests, not between
        // kinds.
        g_bAbortRequested = false;
    }
}

TEST_F(RegionedBuild, RebuildReplacesTheTreeAndAThrownBuildKeepsItsNodes) {
    QuadPyramid_v2 p;
    ASSERT_EQ(p.Build({{10, 10}, {300, 300}}, {}, kMap), Pyramid::kBuildDone);
    // Only (600, 600) lies outside the map; the root's density grid over no inside city throws
    // and the pyramid stays unbuilt, its root attached until the next clear.
    EXPECT_THROW(p.Build({{600, 600}, {700, 700}}, {}, kMap), std::invalid_argument);
    EXPECT_FALSE(p.m_bBuilt);
    // The thrown build's root is still attached; only the next build clears it.
    EXPECT_NE(p.GetRoot(), nullptr);
    ASSERT_EQ(p.Build({{10, 10}, {300, 300}, {40, 400}}, {}, kMap), Pyramid::kBuildDone);
    // The rebuilt root holds all three new cities, not any left from the thrown build.
    EXPECT_EQ(p.GetRoot()->m_cities.size(), 3u);
}

// Each city is held by exactly one leaf: the tour search visits the leaves.
TEST_F(RegionedBuild, RandomProblemsGiveOneLeafPerCity) {
    // A fixed seed keeps the random problems the same on every run.
    std::mt19937 random(20261212);
    for (int trial = 0; trial < 40; ++trial) {
        const int n = 2 + static_cast<int>(random() % 60);
        std::set<std::pair<int, int>> used;
        std::vector<City> cities;
        while (static_cast<int>(cities.size()) < n) {
            const int x = static_cast<int>(random() % 512);
            const int y = static_cast<int>(random() % 512);
            // The set rejects repeated points, since coincident cities make every kind end in
            // error.
            if (used.insert({x, y}).second) cities.push_back({x, y});
        }
        for (const auto& kind : AllKinds()) {
            SCOPED_TRACE(kind.name + " trial " + std::to_string(trial));
            auto p = kind.make();
            ASSERT_EQ(p->Build(cities, {}, kMap), Pyramid::kBuildDone);
            std::vector<int> leavesOf(cities.size(), 0);
            for (const auto& [node, depth] : Nodes(*p)) {
                if (!node->IsLeaf()) continue;
                // Every leaf must hold exactly one city and sit at that city's point.
                ASSERT_EQ(node->m_cities.size(), 1u);
                ++leavesOf[static_cast<std::size_t>(node->m_cities[0])];
                EXPECT_EQ(node->GetPosition(), cities[static_cast<std::size_t>(node->m_cities[0])].GetPoint());
            }
            // Counting the entries equal to 1 catches both a city with no leaf and a city with
            // two.
            EXPECT_EQ(std::count(leavesOf.begin(), leavesOf.end(), 1), n);
        }
    }
}

// Translations within half the map: some overlapped nodes keep every city for ever; the build
// must end, and a finished one still has one leaf per city.
TEST_F(RegionedBuild, RandomTranslatedCutPyramidsEnd) {
    std::mt19937 random(5150);
    int errors = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const int n = 2 + static_cast<int>(random() % 49);
        std::set<std::pair<int, int>> used;
        std::vector<City> cities;
        while (static_cast<int>(cities.size()) < n) {
            const int x = static_cast<int>(random() % 512);
            const int y = static_cast<int>(random() % 512);
            if (used.insert({x, y}).second) cities.push_back({x, y});
        }
        // Each translation lies in -256..256, at most half the map either way.
        const auto tx = static_cast<std::int32_t>(random() % 513) - 256;
        const auto ty = static_cast<std::int32_t>(random() % 513) - 256;
        for (const auto& kind : AllKinds()) {
            auto p = kind.make();
            auto* cut = dynamic_cast<CutPyramid*>(p.get());
            if (cut == nullptr) continue;
            SCOPED_TRACE(kind.name + " trial " + std::to_string(trial));
            cut->m_translationX = tx;
            cut->m_translationY = ty;
            const int result = p->Build(cities, {}, kMap);
            // Error builds are allowed and only counted; they must still end.
            if (result == Pyramid::kBuildError) {
                ++errors;
                continue;
            }
            ASSERT_EQ(result, Pyramid::kBuildDone);
            std::vector<int> leavesOf(cities.size(), 0);
            for (const auto& [node, depth] : Nodes(*p))
                if (node->IsLeaf()) ++leavesOf[static_cast<std::size_t>(node->m_cities.at(0))];
            EXPECT_EQ(std::count(leavesOf.begin(), leavesOf.end(), 1), n);
        }
    }
    // Errors across all trials and cut kinds must stay below 60 * 6 / 4 = 90.
    EXPECT_LT(errors, 60 * 6 / 4);
}

}  // namespace
}  // namespace pyramids

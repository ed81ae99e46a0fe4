/*
 * Tests the shared tree-pyramid object model apart from any build or search. Probe templates stub
 * out each kind's abstract operations so that nothing fills a tree by accident. A counting node
 * lets a test graft a hand-made tree into m_root and check when it is freed. The checks cover the
 * default settings of ten kinds, height, Clear, destruction, step and final tours, SetProblem
 * replacing its data, and the node base's leaf and single-city rules.
 */
#include "pyramids/tree/tree_pyramid.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "pyramids/tree/bisection_pyramid.h"
#include "pyramids/tree/cut_pyramid.h"
#include "pyramids/tree/quad_pyramid.h"

namespace pyramids {
namespace {

// The operations whose bodies the builds and searches give are answered trivially, so the object
// model can be tested on its own.
template <class Kind>
class TreeProbe : public Kind {
public:
    // The stubs answer without work: Build reports kBuildError and FindTour reports kFindAborted,
    // so any tree or tour a test sees is one it put there itself.
    bool AskBuildParameters() override { return true; }
    bool AskSolveParameters() override { return true; }
    int Build(const std::vector<City>&, const std::vector<Obstacle>&, const Size&) override { return Pyramid::kBuildError; }
    int FindTour() override { return Pyramid::kFindAborted; }
    void Draw(Canvas&, unsigned) const override {}
};

// Adds the region hooks on top of TreeProbe; returning null or false means any build attempt stops
// at its first step.
template <class Kind>
class RegionedProbe : public TreeProbe<Kind> {
public:
    RegionedPyrNode* CreateNode(const std::vector<std::int32_t>&, std::unique_ptr<Region>) override { return nullptr; }
    bool CreateRootRegion(std::unique_ptr<Region>&) override { return false; }
    bool SplitRegion(const RegionedPyrNode&, std::vector<std::unique_ptr<Region>>&) override { return false; }
};

// Cut-based kinds also need ChooseCut overridden before they can be instantiated; a default Cut is
// enough since nothing is built.
template <class Kind>
class CutProbe : public RegionedProbe<Kind> {
public:
    Cut ChooseCut(const std::vector<City>&, const std::vector<std::int32_t>&, const Rect&) const override { return {}; }
};

// A node with any number of children that counts the nodes alive.
class CountedNode : public PyrNode {
public:
    // Shared by every CountedNode; tests read it to see that exactly the grown nodes were freed,
    // and each test relies on the previous one leaving it at zero.
    static inline int s_alive = 0;
    explicit CountedNode(std::vector<std::int32_t> cities = {}) : PyrNode(std::move(cities)) { ++s_alive; }
    ~CountedNode() override { --s_alive; }

    int GetChildCount() const override { return static_cast<int>(m_children.size()); }
    int GetMaxChildren() const override { return 100; }
    // at() throws std::out_of_range on a bad index instead of reading past the end.
    const PyrNode* GetChild(int i) const override { return m_children.at(static_cast<std::size_t>(i)); }
    PyrNode* GetChild(int i) override { return m_children.at(static_cast<std::size_t>(i)); }
    // Takes null as well, which makes an empty slot, and never refuses a child whatever the count.
    bool AddChild(PyrNode* child) override {
        m_children.push_back(child);
        return true;
    }
    Point GetPosition() const override { return {}; }
    bool ContainsWithOverlap(const Point&) const override { return false; }
    bool Contains(const Point&) const override { return false; }

    // Returns the new child so that calls can chain down one branch. This node's destructor does
    // not delete children; the tests expect Clear or the pyramid's destructor to free the whole
    // tree.
    CountedNode* Add(std::vector<std::int32_t> cities = {}) {
        auto* child = new CountedNode(std::move(cities));
        AddChild(child);
        return child;
    }

    std::vector<PyrNode*> m_children;
};

// One point at (1, 2) with index 0, so the tour is not empty and can be told apart by its name.
Tour NamedTour(const std::string& name) {
    Tour t;
    t.name = name;
    t.AddPoint({1, 2}, 0);
    return t;
}

// root - a - b - c, root - d, and an empty slot under d: height 3.
void GrowTree(TreePyramid& p) {
    // Five CountedNodes in all: root {0,1,2}, the chain a {0,1}, b {0}, c {0}, and d {2}. The null
    // slot under d adds a child entry but no node, so s_alive reaches 5, and the height of 3 comes
    // from root-a-b-c.
    auto root = std::make_unique<CountedNode>(std::vector<std::int32_t>{0, 1, 2});
    root->Add({0, 1})->Add({0})->Add({0});
    CountedNode* d = root->Add({2});
    d->AddChild(nullptr);
    // m_root takes ownership, and setting m_bBuilt marks the tree as finished without Build ever
    // running.
    p.m_root = std::move(root);
    p.m_bBuilt = true;
}

TEST(TreePyramidModel, NewPyramidOfEveryKind) {
    struct Case {
        std::function<std::unique_ptr<TreePyramid>()> make;
        const char* name;
    };
    // Ten kinds, including the base CutPyramid that AllKinds leaves out; each name must equal the
    // m_name that the kind's constructor sets.
    const Case cases[] = {
        {[] { return std::make_unique<CutProbe<CutPyramid>>(); }, "CutPyramid"},
        {[] { return std::make_unique<CutProbe<BinaryPyramid>>(); }, "Regular Binary Pyramid"},
        {[] { return std::make_unique<CutProbe<AdaptiveBinaryPyramid>>(); }, "Adaptive Binary Pyramid [with Overlap]"},
        {[] { return std::make_unique<CutProbe<UQuadPyramid>>(); }, "Regular QuadPyramid"},
        {[] { return std::make_unique<CutProbe<ShiftPyramid>>(); }, "ShiftPyramid"},
        {[] { return std::make_unique<CutProbe<PickedShiftPyramid>>(); }, "PickedShiftPyramid"},
        {[] { return std::make_unique<CutProbe<QuadPyramid_v2>>(); }, "Adaptive QuadPyramid"},
        {[] { return std::make_unique<RegionedProbe<BisectionPyramid>>(); }, "BisectionPyramid"},
        {[] { return std::make_unique<RegionedProbe<QuadPyramid>>(); }, "QuadPyramid"},
        {[] { return std::make_unique<RegionedProbe<PickedTranslationPyramid>>(); }, "PickedTranslationPyramid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TreePyramid> p = c.make();
        EXPECT_EQ(p->m_name, c.name);
        EXPECT_FALSE(p->m_bBuilt);
        EXPECT_EQ(p->GetRoot(), nullptr);
        EXPECT_EQ(p->GetHeight(), 0);
        std::vector<Tour> steps;
        EXPECT_EQ(p->GetStepTours(steps), 0);
        EXPECT_TRUE(steps.empty());
        // With no step tours, the final tour is a default Tour: no points and the name "Unnamed".
        const Tour final = p->GetFinalTour();
        EXPECT_EQ(final.GetPointCount(), 0);
        EXPECT_EQ(final.name, "Unnamed");
        EXPECT_TRUE(p->m_cities.empty());
        EXPECT_EQ(p->m_mapWidth, 0);
        EXPECT_EQ(p->m_mapHeight, 0);
        EXPECT_EQ(p->GetTotalTime(), 0.0);
        // The solve settings.
        EXPECT_EQ(p->m_forwardSearch, 2);
        EXPECT_EQ(p->m_backwardSearch, 2);
        EXPECT_EQ(p->m_startCity, -1);
        EXPECT_EQ(p->m_insertMethod, kInsertSimple);
        EXPECT_TRUE(p->m_bBalanceTree);
        EXPECT_FALSE(p->m_bCompactTree);
        // Only kinds derived from CutPyramid carry translation and overlap; for the others the
        // dynamic_cast gives null and the block is skipped.
        if (auto* cut = dynamic_cast<CutPyramid*>(p.get())) {
            EXPECT_EQ(cut->m_translationX, 0);
            EXPECT_EQ(cut->m_translationY, 0);
            EXPECT_EQ(cut->m_overlap, 0.15);
        }
        if (auto* bisection = dynamic_cast<BisectionPyramid*>(p.get())) {
            EXPECT_EQ(bisection->m_maxKernelGridSize, 21);
        }
    }
}

TEST(TreePyramidModel, HeightIsTheDeepestNode) {
    RegionedProbe<QuadPyramid> p;
    p.m_root = std::make_unique<CountedNode>();
    // Height counts edges, not nodes.
    EXPECT_EQ(p.GetHeight(), 0);  // a root alone
    GrowTree(p);
    EXPECT_EQ(p.GetHeight(), 3);
}

// Clear frees the tree and resets the built flag, but cities, solve settings, timings and step
// tours stay as they were.
TEST(TreePyramidModel, ClearDeletesTheTreeAndKeepsTheRest) {
    RegionedProbe<QuadPyramid> p;
    p.SetProblem({{1, 1}, {5, 5}, {9, 9}}, {}, {16, 16});
    GrowTree(p);
    // Asserted first, so the count of zero after Clear shows the five grafted nodes were freed
    // rather than never made.
    ASSERT_EQ(CountedNode::s_alive, 5);
    p.m_stepTours = {NamedTour("Step 1"), NamedTour("Pyramid Tour")};
    p.m_buildSeconds = 1.25;
    p.m_solveSeconds = 0.5;
    p.m_insertMethod = kInsertMass;

    p.Clear();
    EXPECT_EQ(CountedNode::s_alive, 0);
    EXPECT_EQ(p.GetRoot(), nullptr);
    EXPECT_FALSE(p.m_bBuilt);
    EXPECT_EQ(p.GetHeight(), 0);
    EXPECT_EQ(p.m_cities.size(), 3u);
    EXPECT_EQ(p.m_insertMethod, kInsertMass);
    EXPECT_EQ(p.GetBuildTime(), 1.25);
    EXPECT_EQ(p.GetSolveTime(), 0.5);
    std::vector<Tour> steps;
    EXPECT_EQ(p.GetStepTours(steps), 2);
    // The final tour is the last step tour, whatever its name is.
    EXPECT_EQ(p.GetFinalTour().name, "Pyramid Tour");

    p.Clear();  // a second clear finds nothing to delete
    EXPECT_EQ(CountedNode::s_alive, 0);
}

// Leaving the scope frees the grafted nodes without Clear being called.
TEST(TreePyramidModel, DestructorDeletesTheTree) {
    {
        CutProbe<BinaryPyramid> p;
        GrowTree(p);
        ASSERT_EQ(CountedNode::s_alive, 5);
    }
    EXPECT_EQ(CountedNode::s_alive, 0);
}

TEST(TreePyramidModel, StepToursAreAppendedInOrderAndTheLastIsFinal) {
    RegionedProbe<BisectionPyramid> p;
    p.m_stepTours = {NamedTour("Step 1"), NamedTour("Step 2"), NamedTour("BisectionPyramid")};
    // GetStepTours appends rather than replaces and returns the number it added: 3 here, so out
    // ends with 1 + 3 = 4 tours.
    std::vector<Tour> out = {NamedTour("kept")};
    EXPECT_EQ(p.GetStepTours(out), 3);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].name, "kept");
    EXPECT_EQ(out[1].name, "Step 1");
    EXPECT_EQ(out[3].name, "BisectionPyramid");
    EXPECT_EQ(p.GetFinalTour().name, "BisectionPyramid");
    EXPECT_EQ(p.GetFinalTour().points, (std::vector<Point>{{1, 2}}));
}

TEST(TreePyramidModel, TimesAndProblem) {
    CutProbe<ShiftPyramid> p;
    p.m_buildSeconds = 2.25;
    p.m_solveSeconds = 0.5;
    // 2.25 + 0.5 is exact in binary, so EXPECT_EQ on the sum is sound.
    EXPECT_EQ(p.GetTotalTime(), 2.75);

    p.SetProblem({{7, 7}}, {}, {1, 1});
    p.SetProblem({{3, 4}, {5, 6}}, {Obstacle(0, 0, 10, 10)}, {640, 480});
    EXPECT_EQ(p.m_cities, (std::vector<City>{{3, 4}, {5, 6}}));  // replaced, not appended
    EXPECT_EQ(p.m_mapWidth, 640);
    EXPECT_EQ(p.m_mapHeight, 480);
}

TEST(PyrNodeBase, LeavesAndCities) {
    struct Case {
        std::vector<std::int32_t> cities;
        bool leaf;
        std::int32_t single;
    };
    // An empty list or a single city makes a leaf; two entries never do, even the same city twice.
    // GetSingleCity gives -1 unless there is exactly one entry.
    const Case cases[] = {{{}, true, -1}, {{4}, true, 4}, {{4, 7}, false, -1}, {{4, 4}, false, -1}};
    for (const Case& c : cases) {
        CountedNode node(c.cities);
        EXPECT_EQ(node.IsLeaf(), c.leaf) << c.cities.size();
        EXPECT_EQ(node.GetSingleCity(), c.single) << c.cities.size();
    }
    CountedNode node({3, 8, 5});
    EXPECT_TRUE(node.HasCity(8));
    EXPECT_FALSE(node.HasCity(4));
}

}  // namespace
}  // namespace pyramids

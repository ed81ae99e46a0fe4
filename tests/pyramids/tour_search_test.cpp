/*
 * Tests the tour search of the pyramids. FindTour is run on built pyramids, and the test checks
 * the step tours recorded per level, the final tour, the start city, balance and window settings,
 * abort handling and the error cases. The free functions ExpandStep, ComputeStepTour and
 * ComputeFinalTour are tested on hand-made sequences of fake nodes. A sequence is a list of (node,
 * depth) elements: ExpandStep replaces an element by its children, and the tour functions read
 * positions and ids from it. The fixture clears the global abort flag before and after each test,
 * because FindTour reads it.
 */
#include "pyramids/tree/tour_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <set>

#include "fake_nodes.h"
#include "platform/ui/job_state.h"
#include "tree_kinds.h"

namespace pyramids {
namespace {

using testing::AllKinds;
using testing::FakeNode;
using testing::FakeTreePyramid;

// Map size given to every Build here; (600, 600) in one test lies outside it.
constexpr Size kMap{512, 512};

class TourSearch : public ::testing::Test {
protected:
    // A flag left set by one test would make FindTour in the next test return kFindAborted.
    TourSearch() { g_bAbortRequested = false; }
    ~TourSearch() override { g_bAbortRequested = false; }
};

// One city in each quarter of the map, so a quad root gets four one-city leaves.
std::vector<City> Corners() { return {{100, 100}, {100, 400}, {400, 100}, {400, 400}}; }

// A single city makes the root a leaf, so no step tour is recorded. The final tour is the city
// closed on itself, two points.
TEST_F(TourSearch, OneLeafGivesOnlyTheFinalTour) {
    QuadPyramid p;
    ASSERT_EQ(p.Build({{70, 80}}, {}, kMap), Pyramid::kBuildDone);
    ASSERT_EQ(p.FindTour(), Pyramid::kFindDone);
    std::vector<Tour> tours;
    ASSERT_EQ(p.GetStepTours(tours), 1);
    EXPECT_EQ(tours[0].name, "Tour - QuadPyramid");
    EXPECT_EQ(tours[0].points, (std::vector<Point>{{70, 80}, {70, 80}}));
    EXPECT_EQ(tours[0].ids, (std::vector<std::int32_t>{0, 0}));
    EXPECT_GE(p.GetSolveTime(), 0.0);
}

TEST_F(TourSearch, RootWithFourLeaves) {
    QuadPyramid p;
    ASSERT_EQ(p.Build(Corners(), {}, kMap), Pyramid::kBuildDone);
    ASSERT_EQ(p.FindTour(), Pyramid::kFindDone);
    std::vector<Tour> tours;
    ASSERT_EQ(p.GetStepTours(tours), 2);
    // The quarters come in child order: top left into the empty sequence, then bottom left and
    // top right each at offset 0 (every gap costs the same), then bottom right at +1, its tie with
    // -2 going to the offset nearer 0.
    const std::vector<Point> square = {{400, 100}, {400, 400}, {100, 400}, {100, 100}, {400, 100}};
    EXPECT_EQ(tours[0].name, "Step 0 - QuadPyramid");
    EXPECT_EQ(tours[0].points, square);
    EXPECT_EQ(tours[0].ids, (std::vector<std::int32_t>{0, 0, 0, 0, 0}));  // finished at max depth 1
    EXPECT_EQ(tours[1].name, "Tour - QuadPyramid");
    EXPECT_EQ(tours[1].points, square);
    // Final ids index Corners(): (400, 100) is 2, (400, 400) 3, (100, 400) 1, (100, 100) 0, with
    // the first repeated to close the loop.
    EXPECT_EQ(tours[1].ids, (std::vector<std::int32_t>{2, 3, 1, 0, 2}));
    EXPECT_EQ(p.GetFinalTour().ids, tours[1].ids);
    EXPECT_EQ(p.m_maxDepth, 1);
}

TEST_F(TourSearch, BalanceReinsertsShallowLeavesAsSteps) {
    // (300, 300) is a leaf at depth 1; the other three are leaves at depth 2.
    const std::vector<City> cities = {{10, 10}, {200, 20}, {20, 200}, {300, 300}};
    const struct {
        bool balance;
        int stepTours;
        std::vector<std::int32_t> firstStepIds;  // sorted, without the closing point
    } cases[] = {
        // Step 0 holds the two quarters: unfinished at depth 1, ids 2 - 1 = 1 each; without
        // balance the one-city quarter is finished (id 0).
        {true, 3, {1, 1}},
        {false, 2, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.balance);
        QuadPyramid p;
        ASSERT_EQ(p.Build(cities, {}, kMap), Pyramid::kBuildDone);
        p.m_bBalanceTree = c.balance;
        ASSERT_EQ(p.FindTour(), Pyramid::kFindDone);
        std::vector<Tour> tours;
        // GetStepTours returns the step tours followed by the final tour, hence one more than the
        // number of steps.
        ASSERT_EQ(p.GetStepTours(tours), c.stepTours + 1);
        // Drops the closing point, which repeats the first, and sorts, since the insertion order
        // is not what is checked.
        std::vector<std::int32_t> ids(tours[0].ids.begin(), tours[0].ids.end() - 1);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.firstStepIds);
        for (std::size_t i = 0; i + 1 < tours.size(); ++i)
            EXPECT_EQ(tours[i].name, "Step " + std::to_string(i) + " - QuadPyramid");
        // Every step closes on its first point.
        for (const Tour& t : tours) EXPECT_EQ(t.points.front(), t.points.back());
    }
}

// A non-negative m_startCity makes the final tour begin and end at that city. With -1 the search
// picks the start, but the tour is still closed.
TEST_F(TourSearch, StartCityBeginsEveryTour) {
    for (std::int32_t start : {2, 0, 3, -1}) {
        SCOPED_TRACE(start);
        QuadPyramid p;
        ASSERT_EQ(p.Build({{10, 10}, {200, 20}, {20, 200}, {300, 300}, {450, 60}}, {}, kMap), Pyramid::kBuildDone);
        p.m_startCity = start;
        ASSERT_EQ(p.FindTour(), Pyramid::kFindDone);
        const Tour final = p.GetFinalTour();
        if (start >= 0) {
            EXPECT_EQ(final.ids.front(), start);
            EXPECT_EQ(final.ids.back(), start);
        } else {
            EXPECT_EQ(final.ids.front(), final.ids.back());
        }
    }
}

// A finished search followed by a set flag gives kFindAborted. The flag stays set, the earlier
// step tours are discarded and the solve time is reset to 0.
TEST_F(TourSearch, AbortAfterTheFirstReplacement) {
    QuadPyramid p;
    ASSERT_EQ(p.Build(Corners(), {}, kMap), Pyramid::kBuildDone);
    ASSERT_EQ(p.FindTour(), Pyramid::kFindDone);
    g_bAbortRequested = true;
    EXPECT_EQ(p.FindTour(), Pyramid::kFindAborted);
    EXPECT_TRUE(g_bAbortRequested);
    std::vector<Tour> tours;
    EXPECT_EQ(p.GetStepTours(tours), 0);
    EXPECT_EQ(p.GetSolveTime(), 0.0);
}

// With windows of int32 max and the flag set before FindTour, every insert method, up to 7, must
// return kFindAborted rather than scan an unbounded window.
TEST_F(TourSearch, UnboundedWindowsEndPromptlyOnAbort) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    for (int method : {0, 1, 2, 7}) {
        SCOPED_TRACE(method);
        QuadPyramid p;
        ASSERT_EQ(p.Build(Corners(), {}, kMap), Pyramid::kBuildDone);
        p.m_insertMethod = method;
        p.m_forwardSearch = kMax;
        p.m_backwardSearch = kMax;
        g_bAbortRequested = true;
        EXPECT_EQ(p.FindTour(), Pyramid::kFindAborted);
        g_bAbortRequested = false;
    }
}

TEST_F(TourSearch, WithoutARootOrWithALostCityTheSearchFails) {
    QuadPyramid unbuilt;
    EXPECT_THROW(unbuilt.FindTour(), std::invalid_argument);

    // (600, 600) lies outside the map: the root is a cut leaf holding both cities, whose final
    // tour would carry the id -1.
    BinaryPyramid leafRoot;
    ASSERT_EQ(leafRoot.Build({{100, 100}, {600, 600}}, {}, kMap), Pyramid::kBuildDone);
    // A leftover step tour placed beforehand checks that the failing search empties the list.
    leafRoot.m_stepTours = {Tour()};
    try {
        leafRoot.FindTour();
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Solving error.");
    }
    std::vector<Tour> tours;
    EXPECT_EQ(leafRoot.GetStepTours(tours), 0);

    // A leaf whose region misses its position is dropped by the search: city 1 would be lost.
    FakeTreePyramid lost;
    FakeNode& root = lost.Grow({{0, 0}, {10, 0}, {5, 9}}, {5, 3});
    root.Leaf({0, 0}, 0);
    root.Add({10, 0}, {1}, false);
    root.Leaf({5, 9}, 2);
    EXPECT_THROW(lost.FindTour(), std::invalid_argument);

    // A node with no children in an otherwise empty sequence leaves no element to go on with.
    FakeTreePyramid bare;
    bare.Grow({{0, 0}, {10, 0}}, {5, 0});
    EXPECT_THROW(bare.FindTour(), std::invalid_argument);
}

TEST_F(TourSearch, AWorkListEntryThatIsGoneResumesFromTheFirstElement) {
    // The work list names an element no longer in the sequence: the search reads the first
    // element, finds the deeper one after it, and walks forward to the shallower neighbour.
    testing::FakeTree tree({0, 0}, {0, 1, 2, 3});
    FakeNode* x = tree.root->Add({0, 0}, {0, 1});
    FakeNode* y = tree.root->Add({50, 0}, {0, 1});
    FakeNode* z = tree.root->Add({100, 0}, {2, 3});
    z->Leaf({90, 10}, 2);
    z->Leaf({110, 10}, 3);
    Sequence s = {{x, 1}, {y, 2}, {z, 1}};
    Sequence work = {{tree.root.get(), 0}};
    SearchSettings settings;
    settings.maxDepth = 3;
    // True because z, at depth 1 below the maximum 3, gave way to its two leaves at depth 2, so
    // the sequence grows from three elements to four.
    ASSERT_TRUE(ExpandStep(s, work, settings));
    ASSERT_EQ(s.size(), 4u);
    const auto holds = [&](SeqElement e) { return std::find(s.begin(), s.end(), e) != s.end(); };
    EXPECT_TRUE(holds({x, 1}));
    EXPECT_TRUE(holds({y, 2}));
    EXPECT_TRUE(holds({z->GetChild(0), 2}));  // z was replaced by its children
    EXPECT_TRUE(holds({z->GetChild(1), 2}));
    EXPECT_EQ(work, (Sequence{{y, 2}}));  // the walk's start, where the next step resumes
}

// ExpandStep returns false when every element already sits at maxDepth, and also when either the
// work list or the sequence is empty.
TEST_F(TourSearch, ExpandStepEndsWhenEveryElementIsFinished) {
    testing::FakeTree tree({0, 0}, {0, 1});
    const FakeNode* a = tree.root->Leaf({0, 0}, 0);
    const FakeNode* b = tree.root->Leaf({9, 9}, 1);
    SearchSettings settings;
    settings.maxDepth = 1;
    Sequence s = {{a, 1}, {b, 1}};
    Sequence work = {{a, 1}};
    EXPECT_FALSE(ExpandStep(s, work, settings));
    Sequence none;
    EXPECT_FALSE(ExpandStep(s, none, settings));
    EXPECT_FALSE(ExpandStep(none, work, settings));
}

// ComputeStepTour writes maxDepth minus each element's depth as the id (5 - 5 = 0, 5 - 2 = 3, 5 -
// 3 = 2), repeats the first point and id to close the tour, and puts the step number in the name.
// ComputeFinalTour writes each leaf's city (7) and -1 for the inner node. An empty sequence gives
// no points at all.
TEST_F(TourSearch, StepAndFinalToursOfASequence) {
    testing::FakeTree tree({0, 0}, {0, 1});
    const FakeNode* leaf = tree.root->Leaf({3, 4}, 7);
    const FakeNode* inner = tree.root->Add({8, 1}, {1, 2});
    SearchSettings settings;
    settings.maxDepth = 5;
    const Sequence s = {{leaf, 5}, {inner, 2}, {leaf, 3}};
    const Tour step = ComputeStepTour(s, 4, settings, "Kind");
    EXPECT_EQ(step.name, "Step 4 - Kind");
    EXPECT_EQ(step.points, (std::vector<Point>{{3, 4}, {8, 1}, {3, 4}, {3, 4}}));
    EXPECT_EQ(step.ids, (std::vector<std::int32_t>{0, 3, 2, 0}));
    const Tour final = ComputeFinalTour(s, "Kind");
    EXPECT_EQ(final.name, "Tour - Kind");
    EXPECT_EQ(final.ids, (std::vector<std::int32_t>{7, -1, 7, 7}));
    EXPECT_EQ(ComputeStepTour({}, 0, settings, "Kind").GetPointCount(), 0);
}

// Every kind and insert method, with default build parameters, visits each city once.
TEST_F(TourSearch, RandomProblemsGiveToursThroughEveryCityOnce) {
    // A fixed seed keeps the trials repeatable. Each trial draws 2 to 36 distinct cities, with the
    // set rejecting repeated positions, then runs every kind, insert methods 0 to 7 and both
    // balance settings on one built pyramid.
    std::mt19937 random(4242);
    for (int trial = 0; trial < 6; ++trial) {
        const int n = 2 + static_cast<int>(random() % 35);
        std::set<std::pair<int, int>> used;
        std::vector<City> cities;
        while (static_cast<int>(cities.size()) < n) {
            const int x = static_cast<int>(random() % 512);
            const int y = static_cast<int>(random() % 512);
            if (used.insert({x, y}).second) cities.push_back({x, y});
        }
        for (const auto& kind : AllKinds()) {
            auto p = kind.make();
            ASSERT_EQ(p->Build(cities, {}, kMap), Pyramid::kBuildDone);
            for (int method = 0; method <= 7; ++method) {
                for (bool balance : {true, false}) {
                    SCOPED_TRACE(kind.name + " n " + std::to_string(n) + " method " + std::to_string(method) +
                                 (balance ? " balanced" : ""));
                    p->m_insertMethod = method;
                    p->m_bBalanceTree = balance;
                    // Method 3 also turns on compaction and method 4 starts at the last city, so
                    // those options are covered without further loops.
                    p->m_bCompactTree = method == 3;
                    p->m_startCity = method == 4 ? n - 1 : -1;
                    ASSERT_EQ(p->FindTour(), Pyramid::kFindDone);
                    const Tour final = p->GetFinalTour();
                    // A valid tour has n + 1 ids and closes on its first. Its first n ids, sorted,
                    // are exactly 0 to n - 1, and each point equals its city's point.
                    ASSERT_EQ(final.ids.size(), cities.size() + 1);
                    EXPECT_EQ(final.ids.front(), final.ids.back());
                    std::vector<std::int32_t> ids(final.ids.begin(), final.ids.end() - 1);
                    std::sort(ids.begin(), ids.end());
                    for (int i = 0; i < n; ++i) EXPECT_EQ(ids[static_cast<std::size_t>(i)], i);
                    for (std::size_t i = 0; i < final.ids.size(); ++i)
                        EXPECT_EQ(final.points[i], cities[static_cast<std::size_t>(final.ids[i])].GetPoint());
                }
            }
        }
    }
}

// Zero, negative and one-sided search windows must still give a closed tour through the six
// cities, 7 points, for each insert method tried.
TEST_F(TourSearch, OddWindowsStillGiveATour) {
    const struct {
        std::int32_t forward, backward;
    } cases[] = {{0, 0}, {-3, -3}, {1, 0}, {0, 5}, {-1, 4}};
    for (const auto& c : cases) {
        for (int method : {0, 1, 6, 7}) {
            SCOPED_TRACE(std::to_string(c.forward) + "," + std::to_string(c.backward) + " method " + std::to_string(method));
            UQuadPyramid p;
            ASSERT_EQ(p.Build({{10, 10}, {200, 20}, {20, 200}, {300, 300}, {450, 60}, {460, 470}}, {}, kMap),
                      Pyramid::kBuildDone);
            p.m_forwardSearch = c.forward;
            p.m_backwardSearch = c.backward;
            p.m_insertMethod = method;
            ASSERT_EQ(p.FindTour(), Pyramid::kFindDone);
            EXPECT_EQ(p.GetFinalTour().GetPointCount(), 7);
        }
    }
}

}  // namespace
}  // namespace pyramids

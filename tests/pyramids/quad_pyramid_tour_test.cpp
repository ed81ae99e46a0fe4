#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/errors.h"
#include "model/random.h"
#include "platform/ui/job_state.h"
#include "pyramids/classic/quad_pyramid.h"

namespace {

using E = QuadPyramid::Element;

struct AbortFlag {
    explicit AbortFlag(bool set) { g_bAbortRequested = set; }
    ~AbortFlag() { g_bAbortRequested = false; }
};

std::pair<int, std::string> Outcome(const std::function<void()>& call) {
    try {
        call();
    } catch (const numbered_error& e) {
        return {e.number(), e.message};
    } catch (const std::invalid_argument&) {
        return {-1, "invalid argument"};
    }
    return {0, ""};
}

std::vector<std::string> Names(const std::vector<Tour>& tours) {
    std::vector<std::string> n;
    for (const Tour& t : tours) n.push_back(t.name);
    return n;
}

const std::vector<City> kCorners = {{100, 100}, {400, 100}, {100, 400}, {400, 400}};

TEST(QuadPyramidTour, FourCornersDirectionAndStartCity) {
    struct Case {
        const char* what;
        bool clockwise;
        int start;
        std::vector<std::int32_t> ids;
    };
    const Case cases[] = {
        {"clockwise: TL, TR, BR, BL", true, -1, {0, 1, 3, 2, 0}},
        {"counter-clockwise: BL, BR, TR, TL", false, -1, {2, 3, 1, 0, 2}},
        {"clockwise from the bottom right", true, 3, {3, 2, 0, 1, 3}},
        {"counter-clockwise from the top left", false, 0, {0, 2, 3, 1, 0}},
    };
    for (const Case& c : cases) {
        QuadPyramid q;
        q.BuildPyramid(512, 512, kCorners, {}, 0, 0.15, 0, 0, nullptr);
        std::vector<Tour> tours(1);  // appended to, not emptied
        q.FindTour(tours, kCorners, 0, 2, 2, c.start, c.clockwise, nullptr);
        ASSERT_EQ(Names(tours), (std::vector<std::string>{"Unnamed", "Step 1", "Pyramid Tour"})) << c.what;
        EXPECT_EQ(tours[2].ids, c.ids) << c.what;
        EXPECT_EQ(tours[2].points.front(), kCorners[static_cast<std::size_t>(c.ids.front())].GetPoint()) << c.what;
        EXPECT_DOUBLE_EQ(tours[2].length, 1200.0) << c.what;
        // The step tour names layers as ids and starts where the final tour does.
        EXPECT_EQ(tours[1].ids, (std::vector<std::int32_t>(5, 0))) << c.what;
        EXPECT_EQ(tours[1].points.front(), kCorners[static_cast<std::size_t>(c.ids.front())].GetPoint()) << c.what;
    }
}

// A 16 map: four corner cities and city 4 beside city 0. Isolation gives 8 cells per side:
// layers of 8, 4, 2 and 1 cells per side. Layer-1 cell 0 holds cities 0 and 4 in its base
// children 0 and 1; layer-1 cells 3 and 15 hold cities 1 and 2, layer-2 cell 2 city 3.
const std::vector<City> kFive = {{1, 1}, {14, 1}, {14, 14}, {1, 14}, {3, 1}};

QuadPyramid Five() {
    QuadPyramid q;
    q.BuildPyramid(16, 16, kFive, {}, 0, 0.15, 0, 0, nullptr);
    return q;
}

TEST(QuadPyramidTour, ExpandClusterWindow) {
    QuadPyramid q = Five();
    ASSERT_EQ(q.GetLayerCount(), 4);
    struct Case {
        const char* what;
        int ahead, behind;
        std::vector<E> result;
    };
    const Case cases[] = {
        // Child 0 ties on the two edges between cells 15 and 3 and takes the first; child 1 at
        // (3, 1) costs nothing right after it.
        {"window 2, 2", 2, 2, {{0, 0}, {0, 1}, {1, 3}, {1, 15}}},
        // No place in the window: each child goes to the front.
        {"no place", -5, -5, {{0, 1}, {0, 0}, {1, 3}, {1, 15}}},
        // A window far longer than the sequence finds the same places as the plain one.
        {"huge window", 2000000000, 2000000000, {{0, 0}, {0, 1}, {1, 3}, {1, 15}}},
    };
    for (const Case& c : cases) {
        std::vector<E> s = {{1, 0}, {1, 3}, {1, 15}};
        std::vector<Tour> tours;
        EXPECT_TRUE(q.ExpandCluster(s, 0, true, c.ahead, c.behind, -1, true, nullptr, tours)) << c.what;
        EXPECT_EQ(s, c.result) << c.what;
        ASSERT_EQ(tours.size(), 1u) << c.what;
        EXPECT_EQ(tours[0].ids, (std::vector<std::int32_t>{0, 0, 1, 1, 0})) << c.what;
    }
    // A base cluster does not expand.
    std::vector<E> s = {{0, 0}, {1, 3}};
    std::vector<Tour> tours;
    EXPECT_FALSE(q.ExpandCluster(s, 0, true, 2, 2, -1, true, nullptr, tours));
    EXPECT_TRUE(tours.empty());
}

TEST(QuadPyramidTour, FunnelRefinesCoarserNeighboursFirst) {
    QuadPyramid q = Five();
    // Layer-2 cell 3 (city 2) before or after the expanded layer-1 cell 0: the successor is
    // always refined first, the predecessor only by the symmetric funnel.
    struct Case {
        const char* what;
        std::vector<E> s;
        bool symmetric;
        bool coarserLeft;
    };
    const Case cases[] = {
        {"predecessor, symmetric", {{1, 0}, {1, 3}, {2, 3}}, true, false},
        {"predecessor, asymmetric", {{1, 0}, {1, 3}, {2, 3}}, false, true},
        {"successor, symmetric", {{1, 0}, {2, 3}, {1, 3}}, true, false},
        {"successor, asymmetric", {{1, 0}, {2, 3}, {1, 3}}, false, false},
    };
    for (const Case& c : cases) {
        std::vector<E> s = c.s;
        std::vector<Tour> tours;
        EXPECT_TRUE(q.ExpandCluster(s, 0, c.symmetric, 2, 2, -1, true, nullptr, tours)) << c.what;
        EXPECT_EQ(std::find(s.begin(), s.end(), E{2, 3}) != s.end(), c.coarserLeft) << c.what;
        EXPECT_EQ(std::find(s.begin(), s.end(), E{1, 0}), s.end()) << c.what;
        EXPECT_EQ(std::find(s.begin(), s.end(), E{1, 15}) != s.end(), !c.coarserLeft) << c.what;
    }
}

TEST(QuadPyramidTour, ExpandingAClusterWithoutCityChildrenRemovesIt) {
    QuadPyramid q = Five();
    // A copy shared from a neighbour: layer-1 cell 5 holds city 0 only by its list.
    q.m_layers[1].m_clusters[5].m_cities = {0};
    std::vector<E> s = {{1, 5}, {1, 3}, {1, 15}};
    std::vector<Tour> tours;
    EXPECT_TRUE(q.ExpandCluster(s, 0, true, 2, 2, -1, true, nullptr, tours));
    EXPECT_EQ(s, (std::vector<E>{{1, 3}, {1, 15}}));
}

TEST(QuadPyramidTour, StepToursAndOrientation) {
    QuadPyramid q;
    q.BuildPyramid(512, 512, kCorners, {}, 0, 0.15, 0, 0, nullptr);
    std::vector<Tour> tours;
    const std::vector<E> s = {{0, 0}, {0, 1}, {0, 3}, {0, 2}};
    q.AddStepTour(tours, s);
    q.AddStepTour(tours, s);  // identical: replaces the last, numbered by the list before
    ASSERT_EQ(Names(tours), (std::vector<std::string>{"Step 1"}));
    EXPECT_EQ(tours[0].points.size(), 5u);
    EXPECT_NE(tours[0].log.find("Confirmed"), std::string::npos);
    q.AddStepTour(tours, {{0, 0}, {0, 1}, {0, 2}, {0, 3}});
    EXPECT_EQ(Names(tours), (std::vector<std::string>{"Step 1", "Step 1"}));

    // Screen-clockwise (y down) has a negative turn sum.
    std::vector<E> cw = s;
    q.FixOrientation(cw, true);
    EXPECT_EQ(cw, s);
    q.FixOrientation(cw, false);
    EXPECT_EQ(cw, (std::vector<E>{{0, 0}, {0, 2}, {0, 3}, {0, 1}}));
}

TEST(QuadPyramidTour, FailuresAndMends) {
    struct Case {
        const char* what;
        std::function<void(QuadPyramid&, std::vector<City>&)> change;
        int start;
        std::pair<int, std::string> outcome;
    };
    const std::pair<int, std::string> noTour{8, "Could not find tour."};
    const Case cases[] = {
        {"start city added after the build", [](QuadPyramid&, std::vector<City>& c) { c.push_back({7, 7}); }, 5, noTour},
        {"a single layer", [](QuadPyramid& q, std::vector<City>&) { q.m_layers.resize(1); }, -1, noTour},
        {"no layer", [](QuadPyramid& q, std::vector<City>&) { q.m_layers.clear(); }, -1, noTour},
        {"top layer of several clusters", [](QuadPyramid& q, std::vector<City>&) { q.m_layers.pop_back(); }, -1, noTour},
        {"city removed after the build", [](QuadPyramid&, std::vector<City>& c) { c.pop_back(); }, -1, {-1, "invalid argument"}},
        // A damaged pyramid loses city 4 (base cell 1) or lists it twice (also in base cell 8):
        // both only look like tours.
        {"a member moved from a city's cell to an empty one",
         [](QuadPyramid& q, std::vector<City>&) { q.m_layers[1].m_clusters[0].m_members[2] = 2; }, -1, noTour},
        {"a city in two base cells", [](QuadPyramid& q, std::vector<City>&) { q.m_layers[0].m_clusters[8].m_cities = {4}; },
         -1, noTour},
        {"no city at all", [](QuadPyramid& q, std::vector<City>&) {
             for (Layer& l : q.m_layers)
                 for (Cluster& c : l.m_clusters) c.m_cities.clear();
         }, -1, noTour},
    };
    for (const Case& c : cases) {
        QuadPyramid q = Five();
        std::vector<City> cities = kFive;
        c.change(q, cities);
        std::vector<Tour> tours;
        EXPECT_EQ(Outcome([&] { q.FindTour(tours, cities, 0, 2, 2, c.start, true, nullptr); }), c.outcome) << c.what;
    }
    // Two cities on one map unit of a full pyramid share a base cell.
    QuadPyramid full;
    const std::vector<City> twice = {{3, 3}, {3, 3}, {9, 12}};
    full.BuildPyramid(16, 16, twice, {}, QuadPyramid::kFullPyramid, 0.15, 0, 0, nullptr);
    std::vector<Tour> tours;
    EXPECT_EQ(Outcome([&] { full.FindTour(tours, twice, 0, 2, 2, -1, true, nullptr); }), noTour);
    EXPECT_FALSE(tours.empty());  // step tours made before the error stay

    QuadPyramid q = Five();
    AbortFlag abort(true);
    tours.clear();
    EXPECT_EQ(Outcome([&] { q.FindTour(tours, kFive, 0, 2, 2, -1, true, nullptr); }),
              (std::pair<int, std::string>{7, "Find aborted."}));
}

TEST(QuadPyramidTour, FiveCitiesEndToEnd) {
    QuadPyramid q = Five();
    std::vector<Tour> tours;
    q.FindTour(tours, kFive, 0, 2, 2, 4, true, nullptr);
    ASSERT_GE(tours.size(), 2u);
    EXPECT_EQ(tours.back().name, "Pyramid Tour");
    // Clockwise on the screen from city 4: 4, 1, 2, 3, 0.
    EXPECT_EQ(tours.back().ids, (std::vector<std::int32_t>{4, 1, 2, 3, 0, 4}));
    // Numbered by the list's size: a step tour repeated right away replaces the earlier one
    // with a higher number, which the next one then shares.
    int previous = -1;
    for (std::size_t k = 0; k + 1 < tours.size(); ++k) {
        ASSERT_EQ(tours[k].name.rfind("Step ", 0), 0u);
        const int number = std::stoi(tours[k].name.substr(5));
        EXPECT_GE(number, previous);
        EXPECT_GE(number, static_cast<int>(k));
        previous = number;
        if (k > 0) {
            EXPECT_FALSE(tours[k].points == tours[k - 1].points && tours[k].ids == tours[k - 1].ids);
        }
    }
    EXPECT_GE(q.m_solveSeconds, 0.0);
}

TEST(QuadPyramidTour, RandomProblemsGiveOneVisitPerCityUnderEveryOverlapOption) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        MersenneTwisterSeed(seed);
        std::vector<City> cities;
        const int n = 3 + static_cast<int>(seed) * 3;
        while (static_cast<int>(cities.size()) < n) {
            const City c(static_cast<std::int32_t>(MersenneTwisterNext() % 64), static_cast<std::int32_t>(MersenneTwisterNext() % 64));
            if (std::find(cities.begin(), cities.end(), c) == cities.end()) cities.push_back(c);
        }
        const bool clockwise = seed % 2 == 0;
        for (int flags : {0, 1, 2, 4, 5, 6}) {
                QuadPyramid q;
                std::vector<Tour> tours;
                const auto outcome = Outcome([&] {
                    q.BuildPyramid(64, 64, cities, {}, flags, 0.15, static_cast<int>(seed) - 6, 3, nullptr);
                    q.FindTour(tours, cities, static_cast<int>(seed % 2), 2, 2, static_cast<int>(seed % 3) - 1, clockwise, nullptr);
                });
                if (outcome.first != 0) {
                    // Only the errors the build and search may end with.
                    EXPECT_TRUE(outcome.first == 6 || outcome.first == 8) << outcome.second;
                    continue;
                }
                const Tour& t = tours.back();
                ASSERT_EQ(t.ids.size(), cities.size() + 1) << seed << " " << flags;
                std::vector<std::int32_t> ids(t.ids.begin(), t.ids.end() - 1);
                std::sort(ids.begin(), ids.end());
                for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], static_cast<std::int32_t>(i));
                EXPECT_EQ(t.ids.front(), t.ids.back());
            }
    }
}

}  // namespace

/*
 * Checks PixelPyramid::FindTour and CityGap on pyramids made by hand with Hand and on pyramids
 * made by BuildPyramid. Hand fills layer 0 with one city pixel per point, adds one layer per list
 * of groups, and ends with a single top cluster, so the layer count is always the group-list count
 * plus two. FindTour returns one tour per layer, from the layer it starts at down to "Layer 0".
 * The tests check which cycle is chosen over four start clusters, the order of a cluster's
 * members, the choice of start layer, when FindTour returns false and what it leaves in the
 * output, the generator's state after the call, and that every city pixel is visited once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "pyramids/classic/pixel_pyramid.h"
#include "tests/pyramids/pixel_pyramid_fixture.h"

namespace {

using namespace pixel_fixture;

struct Group {
    Point centre;
    std::vector<std::int32_t> members;  // indices in the layer below
};

// A pyramid by hand: layer 0 holds one city pixel per point (city i in pixel i), each further
// layer the given groups (code 3, the cities of their members), and a top cluster over the last.
PixelPyramid Hand(const std::vector<Point>& pixels, const std::vector<std::vector<Group>>& layers) {
    // Layer 0 holds the pixels, each group list gets its own layer, and the top is one more; for
    // example, one list of Singles gives three layers: pixels, singles and a top of all of them.
    PixelPyramid p;
    p.m_layers.resize(layers.size() + 2);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        Cluster c;
        c.m_x = pixels[i].x;
        c.m_y = pixels[i].y;
        c.m_kind = kPixelCity;
        c.m_cities = {static_cast<std::int32_t>(i)};
        p.m_layers[0].m_clusters.push_back(c);
    }
    // The top group's member list starts empty. It is filled only in the last pass, when the layer
    // below it is complete.
    std::vector<Group> all = {Group{{0, 0}, {}}};
    // There are layers.size() + 1 passes. Pass k builds layer k + 1 from layer k, and the last
    // pass builds the top from `all`.
    for (std::size_t k = 0; k <= layers.size(); ++k) {
        const std::vector<Group>& groups = k < layers.size() ? layers[k] : all;
        std::vector<Cluster>& below = p.m_layers[k].m_clusters;
        if (k == layers.size())
            for (std::size_t m = 0; m < below.size(); ++m) all[0].members.push_back(static_cast<std::int32_t>(m));
        for (std::size_t g = 0; g < groups.size(); ++g) {
            Cluster c;
            c.m_x = groups[g].centre.x;
            c.m_y = groups[g].centre.y;
            c.m_kind = kClusterCities;
            c.m_members = groups[g].members;
            for (std::int32_t m : groups[g].members) {
                // The parent is the group's index g, which matches the cluster's position in layer
                // k + 1 because groups are pushed in order. If a member is listed in two groups,
                // the later group's index is the one that stays, while both groups collect its
                // cities.
                below[static_cast<std::size_t>(m)].m_parent = static_cast<std::int32_t>(g);
                const std::vector<std::int32_t>& cities = below[static_cast<std::size_t>(m)].m_cities;
                // Cities are appended in member order. For example, group {1, 2} over pixels 1 and
                // 2 gets cities {1, 2}, and the top lists the cities of every cluster below it, in
                // that cluster order.
                c.m_cities.insert(c.m_cities.end(), cities.begin(), cities.end());
            }
            p.m_layers[k + 1].m_clusters.push_back(c);
        }
    }
    return p;
}

// Turns points into a problem's cities with no obstacles, so the distances are the ones
// Problem::Matrix computes between those points.
DistanceMatrix MatrixOf(const std::vector<Point>& points) {
    Problem pr;
    for (const Point& pt : points) pr.cities.emplace_back(pt.x, pt.y);
    return pr.Matrix();
}

// Makes one group per point, centred on that point and holding only index i, so the layer above
// copies layer 0 one to one.
std::vector<Group> Singles(const std::vector<Point>& points) {
    std::vector<Group> g;
    for (std::size_t i = 0; i < points.size(); ++i) g.push_back({points[i], {static_cast<std::int32_t>(i)}});
    return g;
}

// Collects just the names, so a test can compare which layers got a tour and in what order.
std::vector<std::string> Names(const std::vector<Tour>& tours) {
    std::vector<std::string> n;
    for (const Tour& t : tours) n.push_back(t.name);
    return n;
}

// Each case name refers to T1 = 0,1,2,3, T2 = 0,2,1,3 and T3 = 0,2,3,1. Take the collinear case:
// T1 measures 30+20+10+20 = 80, T2 measures 10+20+10+20 = 60 and T3 measures 10+10+10+30 = 60. No
// tour is strictly shorter than both others, so T1 is expected even though it is the longest.
TEST(PixelPyramidTour, FourStartClustersTakeTheStrictlyShortestCycle) {
    struct Case {
        const char* what;
        std::vector<Point> corners;  // S0 to S3
        std::vector<std::int32_t> order;
    };
    const Case cases[] = {
        {"top-left, top-right, bottom-left, bottom-right: T3", {{0, 0}, {10, 0}, {0, 10}, {10, 10}}, {0, 2, 3, 1, 0}},
        {"the square in index order: T1", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {0, 1, 2, 3, 0}},
        {"T2", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, {0, 2, 1, 3, 0}},
        {"T2 and T3 equally short: T1", {{0, 0}, {30, 0}, {10, 0}, {20, 0}}, {0, 1, 2, 3, 0}},
        {"all three equal: T1", {{5, 5}, {5, 5}, {5, 5}, {5, 5}}, {0, 1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        // With one list of Singles, layer 1 holds four clusters under a top of four members, so
        // the tour starts at layer 1.
        const PixelPyramid pyr = Hand(c.corners, {Singles(c.corners)});
        std::vector<Tour> out;
        ASSERT_TRUE(pyr.FindTour(out, MatrixOf(c.corners), 0, nullptr)) << c.what;
        ASSERT_EQ(Names(out), (std::vector<std::string>{"Layer 1", "Layer 0"})) << c.what;
        // The start tour names clusters, the layer-0 tour the pixels' cities, both in S's order.
        EXPECT_EQ(out[0].ids, c.order) << c.what;
        // Pixel i holds city i, so the layer-0 city ids repeat the cluster order of the start
        // tour.
        EXPECT_EQ(out[1].ids, c.order) << c.what;
        // Four cities plus a return to the first give five points.
        ASSERT_EQ(out[1].points.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(out[1].points[i], c.corners[static_cast<std::size_t>(c.order[i])]) << c.what;
        // Recorded tours: a start, each point logged, confirmed with its length.
        EXPECT_NE(out[1].log.find("Confirmed"), std::string::npos);
    }
}

// The three clusters A, B and C lie in layer 1, so the start tour is 0, 1, 2, 0. Only the order of
// pixels 1 and 2 inside B changes from case to case. In the equal-gaps case, both A, b0, b1, C and
// A, b1, b0, C measure about 11.18 + 10 + 18.03 = 39.2.
TEST(PixelPyramidTour, OrderOfTwoMembers) {
    // Start clusters A (0, 0), B (10, 10) and C; B's members b0 and b1 are pixels 1 and 2.
    struct Case {
        const char* what;
        Point b0, b1, c;
        std::vector<std::int32_t> ids;
    };
    const Case cases[] = {
        {"only the first crossing: b1 first", {14, 4}, {6, 4}, {20, 0}, {0, 2, 1, 3, 0}},
        {"only the second crossing: b0 first", {6, 4}, {14, 4}, {20, 0}, {0, 1, 2, 3, 0}},
        {"no crossing, equal gaps: b1 first", {10, 5}, {10, 15}, {20, 0}, {0, 2, 1, 3, 0}},
        {"no crossing, b0 nearer the previous cluster: b0 first", {10, 10}, {10, 30}, {30, 0}, {0, 1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<Point> pixels = {{0, 0}, c.b0, c.b1, c.c};
        // The groups have indices 0 (A, pixel 0), 1 (B, pixels 1 and 2) and 2 (C, pixel 3).
        const PixelPyramid pyr = Hand(pixels, {{{{0, 0}, {0}}, {{10, 10}, {1, 2}}, {c.c, {3}}}});
        std::vector<Tour> out;
        ASSERT_TRUE(pyr.FindTour(out, MatrixOf(pixels), 0, nullptr)) << c.what;
        ASSERT_EQ(Names(out), (std::vector<std::string>{"Layer 1", "Layer 0"})) << c.what;
        EXPECT_EQ(out[0].ids, (std::vector<std::int32_t>{0, 1, 2, 0})) << c.what;
        // Pixel 1 is b0 and pixel 2 is b1, so 0, 2, 1, 3 means b1 is visited first.
        EXPECT_EQ(out[1].ids, c.ids) << c.what;
    }
}

TEST(PixelPyramidTour, StartLayer) {
    const std::vector<Point> four = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    const DistanceMatrix m4 = MatrixOf(four);
    {
        // Three at the second-highest layer, exactly four below: start one layer lower.
        const PixelPyramid pyr = Hand(four, {Singles(four), {{{5, 0}, {0, 1}}, {{0, 10}, {2}}, {{10, 10}, {3}}}});
        std::vector<Tour> out;
        ASSERT_TRUE(pyr.FindTour(out, m4, 0, nullptr));
        EXPECT_EQ(Names(out), (std::vector<std::string>{"Layer 1", "Layer 0"}));
    }
    {
        // Three over five: start there, one tour per layer.
        const std::vector<Point> five = {{0, 0}, {10, 0}, {0, 10}, {10, 10}, {20, 20}};
        const PixelPyramid pyr =
            Hand(five, {Singles(five), {{{5, 0}, {0, 1}}, {{0, 10}, {2}}, {{15, 15}, {3, 4}}}});
        std::vector<Tour> out;
        ASSERT_TRUE(pyr.FindTour(out, MatrixOf(five), 0, nullptr));
        EXPECT_EQ(Names(out), (std::vector<std::string>{"Layer 2", "Layer 1", "Layer 0"}));
        EXPECT_EQ(out[2].points.size(), 6u);
    }
    {
        // Five city-carrying clusters met first: false with the output emptied.
        const std::vector<Point> five = {{0, 0}, {10, 0}, {0, 10}, {10, 10}, {20, 20}};
        // Layer 1 has five clusters, which is neither three nor four.
        const PixelPyramid pyr = Hand(five, {Singles(five)});
        // The output starts with two tours, so the test can see that a false result clears it.
        std::vector<Tour> out(2);
        EXPECT_FALSE(pyr.FindTour(out, MatrixOf(five), 0, nullptr));
        EXPECT_TRUE(out.empty());
    }
    {
        // No layer of three or four above layer 0: no start layer.
        const std::vector<Point> two = {{0, 0}, {10, 0}};
        const PixelPyramid pyr = Hand(two, {Singles(two)});
        std::vector<Tour> out;
        EXPECT_FALSE(pyr.FindTour(out, MatrixOf(two), 0, nullptr));
        EXPECT_TRUE(out.empty());
    }
    {
        // Empty pyramid or empty matrix: false before the output is touched.
        std::vector<Tour> out(1);
        EXPECT_FALSE(PixelPyramid().FindTour(out, m4, 0, nullptr));
        const PixelPyramid pyr = Hand(four, {Singles(four)});
        EXPECT_FALSE(pyr.FindTour(out, DistanceMatrix(), 0, nullptr));
        // The single tour put in before the calls is still there after both refusals.
        EXPECT_EQ(out.size(), 1u);
    }
    {
        // Aborted: false once the start layer is found, nothing appended.
        const PixelPyramid pyr = Hand(four, {Singles(four)});
        std::vector<Tour> out;
        AbortFlag abort(true);
        EXPECT_FALSE(pyr.FindTour(out, m4, 0, nullptr));
        EXPECT_TRUE(out.empty());
    }
}

TEST(PixelPyramidTour, ReseedsAndDrawsNothing) {
    const std::vector<Point> four = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    const PixelPyramid pyr = Hand(four, {Singles(four)});
    std::vector<Tour> out;
    // Seeding with 1 and taking one draw puts the generator in a known state before the call,
    // which lets DrawsTaken(17) check what FindTour did with seed 17.
    MersenneTwisterSeed(1);
    MersenneTwisterNext();
    ASSERT_TRUE(pyr.FindTour(out, MatrixOf(four), 17, nullptr));
    EXPECT_EQ(DrawsTaken(17), 0);
}

TEST(PixelPyramidTour, BuiltPyramidsGiveOneLayerZeroPointPerCityPixel) {
    // Coincident cities 0 and 1 share a pixel and a point; city 2 lies on a joint of two walls
    // and is in no tour.
    Problem p;
    p.width = p.height = 32;
    p.cities = {{3, 3}, {3, 3}, {20, 20}, {28, 4}, {6, 27}, {15, 9}, {25, 25}, {10, 18}};
    p.obstacles = {{20, 20, 26, 14}, {20, 20, 14, 26}};
    const DistanceMatrix m = p.Matrix();
    // Four flag values times three seeds give twelve built pyramids, each of which must give a
    // tour.
    for (int flags : {0, 1, 2, 3})
        for (std::uint32_t seed : {0u, 1u, 2u}) {
            PixelPyramid pyr;
            ASSERT_TRUE(pyr.BuildPyramid(seed, 32, 32, p.cities, p.obstacles, m, flags, nullptr));
            std::vector<Tour> out;
            ASSERT_TRUE(pyr.FindTour(out, m, seed, nullptr)) << flags << " " << seed;
            ASSERT_FALSE(out.empty());
            const Tour& last = out.back();
            EXPECT_EQ(last.name, "Layer 0");
            // There is one tour per layer from the start layer down to 0, so the start layer's
            // number is the tour count minus one.
            const int start = static_cast<int>(out.size()) - 1;
            EXPECT_EQ(out.front().name, "Layer " + std::to_string(start));
            ASSERT_EQ(last.ids.size(), 7u);  // six city pixels, closed
            EXPECT_EQ(last.ids.front(), last.ids.back());
            // The closing repeat is dropped before the visited ids are compared as a set.
            const std::set<std::int32_t> visited(last.ids.begin(), last.ids.end() - 1);
            // Coincident city 1 does not appear: the shared pixel shows up under city 0 only, and
            // city 2 is left out.
            EXPECT_EQ(visited, (std::set<std::int32_t>{0, 3, 4, 5, 6, 7}));
        }
}

TEST(PixelPyramidTour, RandomProblemsGiveClosedToursThroughEveryCity) {
    // Seeds 1 to 8 give problems of 7 to 28 cities, since the count is 4 + 3s.
    for (std::uint32_t s = 1; s <= 8; ++s) {
        Problem p;
        p.width = p.height = 32;
        MersenneTwisterSeed(100 + s);
        std::set<std::pair<int, int>> used;
        while (p.cities.size() < 4 + 3 * s) {
            const int x = static_cast<int>(MersenneTwisterNext() % 32);
            const int y = static_cast<int>(MersenneTwisterNext() % 32);
            // Only positions not used before are added, so no two cities share a point.
            if (used.insert({x, y}).second) p.cities.emplace_back(x, y);
        }
        const DistanceMatrix m = p.Matrix();
        for (int flags : {0, 1}) {
            PixelPyramid pyr;
            ASSERT_TRUE(pyr.BuildPyramid(s, 32, 32, p.cities, {}, m, flags, nullptr));
            std::vector<Tour> out;
            ASSERT_TRUE(pyr.FindTour(out, m, s, nullptr)) << s << " " << flags;
            const Tour& last = out.back();
            ASSERT_EQ(last.ids.size(), p.cities.size() + 1);
            std::vector<std::int32_t> ids(last.ids.begin(), last.ids.end() - 1);
            std::sort(ids.begin(), ids.end());
            // Once sorted, the ids must be exactly 0 to n - 1, so each city appears once and no
            // other id appears.
            for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], static_cast<std::int32_t>(i));
            EXPECT_EQ(last.ids.front(), last.ids.back());
        }
    }
}

TEST(PixelPyramidTour, CityRemovedAfterTheBuildIsAnIndexError) {
    Problem p;
    p.width = p.height = 32;
    p.cities = {{3, 3}, {28, 4}, {6, 27}, {15, 9}, {25, 25}, {10, 18}};
    PixelPyramid pyr;
    ASSERT_TRUE(pyr.BuildPyramid(1, 32, 32, p.cities, {}, p.Matrix(), 1, nullptr));
    // The pyramid still names city 5, which the five-city matrix no longer has.
    p.cities.pop_back();
    std::vector<Tour> out;
    EXPECT_THROW(pyr.FindTour(out, p.Matrix(), 1, nullptr), std::invalid_argument);
}

TEST(PixelPyramidTour, CityGap) {
    // Layer 0: pixel 0 with cities 0 and 1, pixel 1 empty; layer 1: cluster 0 with cities 2, 3.
    const DistanceMatrix m = MatrixOf({{0, 0}, {0, 0}, {3, 4}, {6, 8}});
    PixelPyramid pyr;
    pyr.m_layers.resize(3);
    pyr.m_layers[0].m_clusters.resize(2);
    pyr.m_layers[0].m_clusters[0].m_cities = {0, 1};
    pyr.m_layers[1].m_clusters.resize(2);
    pyr.m_layers[1].m_clusters[0].m_cities = {3, 2};
    pyr.m_layers[2].m_clusters.resize(1);
    pyr.m_layers[2].m_clusters[0].m_cities = {2};
    double gap = -1.0;
    EXPECT_TRUE(pyr.CityGap(0, 0, 0, m, gap));
    // 5 is the shorter of the two distances between pixel 0's cities (both at the origin) and the
    // cluster's cities 3 and 2, which are 10 and 5.
    EXPECT_DOUBLE_EQ(gap, 5.0);
    EXPECT_FALSE(pyr.CityGap(1, 0, 0, m, gap));  // a pixel without a city
    EXPECT_FALSE(pyr.CityGap(0, 1, 0, m, gap));  // a cluster without a city
    EXPECT_TRUE(pyr.CityGap(0, 0, 1, m, gap));
    EXPECT_DOUBLE_EQ(gap, 0.0);
    EXPECT_FALSE(pyr.CityGap(1, 0, 1, m, gap));
    // Layer 1 has only two clusters, so index 5 is out of range.
    EXPECT_THROW(pyr.CityGap(0, 5, 0, m, gap), std::invalid_argument);
}

}  // namespace

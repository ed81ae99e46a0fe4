#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "pyramids/classic/pixel_pyramid.h"
#include "pyramids/classic/random_index.h"
#include "tests/pyramids/pixel_pyramid_fixture.h"
#include "tests/pyramids/pyramid_bytes.h"

namespace {

using namespace pixel_fixture;
using pyramid_bytes::MakeCluster;

constexpr int kRandomRule = 0;
constexpr int kLeastChange = PixelPyramid::kLeastChangeRule;
constexpr int kLimit = PixelPyramid::kLimitFirstLayerSize;

int PixelIndex(int x, int y, int width) { return x + y * width; }

// The clustered problem below: eight groups of cities within 8 units of their centres on a
// 96 map. Colouring with no repeat failed its first layer with flags 1, its second with
// flags 2 and its sixth with flags 3.
constexpr int kClusteredWidth = 96;
constexpr int kClusteredGroups = 8;
constexpr int kClusteredSpread = 8;
constexpr std::uint32_t kClusteredSeed = 6;

TEST(PixelPyramidRandomIndex, ScalesOneDrawAlsoForOneEntry) {
    Generator twister(true);
    // 4357's first twister value is 2867219139, 0.66757... of the maximum.
    MersenneTwisterSeed(4357);
    EXPECT_EQ(RandomIndex(10), 6);
    MersenneTwisterSeed(4357);
    EXPECT_EQ(RandomIndex(3), 2);
    // One draw per call, n = 1 included.
    CrtSrand(4357);
    MersenneTwisterSeed(4357);
    EXPECT_EQ(RandomIndex(1), 0);
    EXPECT_EQ(RandomIndex(1), 0);
    EXPECT_EQ(DrawsTaken(4357), 2);

    Generator crt(false);
    CrtSrand(5);
    bool seen[3] = {};
    for (int k = 0; k < 300; ++k) {
        const int i = RandomIndex(3);
        ASSERT_GE(i, 0);
        ASSERT_LT(i, 3);
        seen[i] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

TEST(PixelPyramidPixelLayer, MarksCitiesAndObstacleEnds) {
    Problem p;
    p.cities = {{16, 3}, {4, 20}, {-3, -2}, {5, 5}, {5, 5}, {2, 6}, {10, 10}};
    p.obstacles = {{2, 2, 2, 6}, {10, 10, 12, 14}, {10, 10, 7, 14}};
    PixelPyramid pyr;
    ASSERT_TRUE(pyr.BuildPixelLayer(p.width, p.height, p.cities, p.obstacles, nullptr));
    ASSERT_EQ(pyr.m_layers.size(), 1u);
    const Layer& l = pyr.m_layers[0];
    EXPECT_EQ(l.m_width, 16);
    EXPECT_EQ(l.m_height, 16);
    ASSERT_EQ(l.m_clusters.size(), 256u);
    auto at = [&](int x, int y) { return l.m_clusters[static_cast<std::size_t>(PixelIndex(x, y, 16))]; };
    struct Case {
        int x, y;
        std::int32_t kind;
        std::vector<std::int32_t> cities;
    };
    const Case cases[] = {
        {15, 3, kPixelCity, {0}},                   // x = W goes to the last column
        {4, 15, kPixelCity, {1}},                   // y beyond H to the last row
        {0, 0, kPixelCity, {2}},                    // negative coordinates clamped
        {5, 5, kPixelCity, {3, 4}},                 // coincident cities share a pixel
        {2, 2, kPixelObstacleEnd, {}},              // a lone wall end
        {2, 6, kPixelCityAndObstacleEnd, {5}},      // a city on a wall end
        {10, 10, kPixelJoint, {6}},                 // an end two walls share, even with a city
        {12, 14, kPixelObstacleEnd, {}},
        {7, 14, kPixelObstacleEnd, {}},
        {9, 9, kPixelEmpty, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(at(c.x, c.y).m_kind, c.kind) << c.x << "," << c.y;
        EXPECT_EQ(at(c.x, c.y).m_cities, c.cities) << c.x << "," << c.y;
        EXPECT_EQ(at(c.x, c.y).m_x, c.x);
        EXPECT_EQ(at(c.x, c.y).m_y, c.y);
    }
    // The joint takes part in nothing: no neighbours, nobody's neighbour.
    const int joint = PixelIndex(10, 10, 16);
    EXPECT_TRUE(at(10, 10).m_neighbours.empty());
    for (int x : {9, 11})
        for (std::int32_t n : at(x, 10).m_neighbours) EXPECT_NE(n, joint);
    EXPECT_EQ(at(10, 9).m_neighbours.size(), 3u);
}

TEST(PixelPyramidPixelLayer, NeighbourOrderAndWalls) {
    Problem p;
    p.cities = {{1, 1}};
    p.obstacles = {{8, 2, 8, 12}};  // a vertical wall: pixels of column 8 lie on it
    PixelPyramid pyr;
    ASSERT_TRUE(pyr.BuildPixelLayer(16, 16, p.cities, p.obstacles, nullptr));
    const std::vector<Cluster>& px = pyr.m_layers[0].m_clusters;
    auto idx = [](int x, int y) { return PixelIndex(x, y, 16); };
    struct Case {
        const char* what;
        int x, y;
        std::vector<std::int32_t> neighbours;
    };
    const Case cases[] = {
        {"interior: up, down, left, right", 5, 5, {idx(5, 4), idx(5, 6), idx(4, 5), idx(6, 5)}},
        {"corner", 0, 0, {idx(0, 1), idx(1, 0)}},
        {"far corner", 15, 15, {idx(15, 14), idx(14, 15)}},
        {"on the wall: the step right crosses it", 8, 5, {idx(8, 4), idx(8, 6), idx(7, 5)}},
        {"right of the wall", 9, 5, {idx(9, 4), idx(9, 6), idx(10, 5)}},
        {"below the wall's end", 8, 13, {idx(8, 12), idx(8, 14), idx(7, 13), idx(9, 13)}},
    };
    for (const Case& c : cases) {
        const Cluster& cl = px[static_cast<std::size_t>(idx(c.x, c.y))];
        EXPECT_EQ(cl.m_neighbours, c.neighbours) << c.what;
        EXPECT_EQ(cl.m_neighbourDistances, std::vector<double>(c.neighbours.size(), 1.0)) << c.what;
        EXPECT_TRUE(cl.m_ports.empty() && cl.m_members.empty()) << c.what;
    }
}

TEST(PixelPyramidPixelLayer, RefusesBadSizesAndASecondLayer) {
    const std::vector<City> cities = {{1, 1}};
    struct Case {
        int w, h;
    };
    const Case bad[] = {{0, 16}, {16, 0}, {-4, 16}, {4097, 1024}, {65536, 65536}};
    for (const Case& c : bad) {
        PixelPyramid pyr;
        EXPECT_FALSE(pyr.BuildPixelLayer(c.w, c.h, cities, {}, nullptr)) << c.w << "x" << c.h;
        EXPECT_TRUE(pyr.m_layers.empty());
        EXPECT_FALSE(pyr.BuildPyramid(1, c.w, c.h, cities, {}, DistanceMatrix(), 0, nullptr));
    }
    PixelPyramid pyr;
    ASSERT_TRUE(pyr.BuildPixelLayer(1, 1, cities, {}, nullptr));
    EXPECT_FALSE(pyr.BuildPixelLayer(1, 1, cities, {}, nullptr));
    EXPECT_EQ(pyr.m_layers.size(), 1u);
}

TEST(PixelPyramidFirstLayer, FrontierRepeatsAreDrawnAndProcessedAgain) {
    // A 2 by 2 map with one city: pixel 3 enters the frontier from both sides, so phase 1 draws
    // once for the content list and three times among two entries, whatever the picks; without
    // repeats it would draw twice.
    Problem p;
    p.width = 2;
    p.height = 2;
    p.cities = {{0, 0}};
    const DistanceMatrix m = p.Matrix();
    for (bool twister : {true, false})
        for (int rule : {kRandomRule, kLeastChange})
            for (std::uint32_t seed : {0u, 1u, 99u}) {
                Generator g(twister);
                PixelPyramid pyr;
                ASSERT_TRUE(pyr.BuildPyramid(seed, 2, 2, p.cities, {}, m, rule, nullptr));
                // Four draws in phase 1, one in layer 2 (the random rule's list or the singleton).
                EXPECT_EQ(DrawsTaken(seed), 5) << twister << rule << seed;
                ASSERT_EQ(pyr.m_layers.size(), 3u);
                const Layer& l1 = pyr.m_layers[1];
                ASSERT_EQ(l1.m_clusters.size(), 1u);
                EXPECT_EQ(l1.m_clusters[0].m_members, (std::vector<std::int32_t>{0}));
                EXPECT_EQ(l1.m_clusters[0].m_cities, (std::vector<std::int32_t>{0}));
                EXPECT_EQ(l1.m_clusters[0].m_kind, kClusterCities);
                for (const Cluster& px : pyr.m_layers[0].m_clusters) EXPECT_EQ(px.m_parent, 0);
            }
}

// A corridor 15 pixels long holding two cities at its west end; pixels 13 and 14 are shared
// wall ends. With the size limit (15 / 2 = 7 pixels) phase 1 takes pixels 0-6 with a growth of
// 5; phase 2 keeps pixels 7-11 (the average, 5) and pixel 12, alone and below a quarter of the
// average, joins the region beside it.
Problem Corridor() {
    Problem p;
    p.width = 15;
    p.height = 1;
    p.cities = {{0, 0}, {0, 0}};
    p.obstacles = {{13, 0, 14, 0}, {14, 0, 13, 0}};
    return p;
}

TEST(PixelPyramidFirstLayer, SizeLimitAndSmallRegionMerge) {
    const Problem p = Corridor();
    const DistanceMatrix m = p.Matrix();
    for (int rule : {kRandomRule, kLeastChange}) {
        PixelPyramid pyr;
        ASSERT_TRUE(pyr.BuildPyramid(3, p.width, p.height, p.cities, p.obstacles, m, rule | kLimit, nullptr));
        // Content list and the merge's collection in phase 1 and 2; layer 2 draws once under
        // the random rule and pairs without drawing under the least-change rule.
        EXPECT_EQ(DrawsTaken(3), rule == kRandomRule ? 3 : 2) << rule;
        ASSERT_EQ(pyr.m_layers.size(), 3u);
        const std::vector<Cluster>& px = pyr.m_layers[0].m_clusters;
        const std::vector<std::int32_t> parents = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, -1, -1};
        for (std::size_t i = 0; i < px.size(); ++i) EXPECT_EQ(px[i].m_parent, parents[i]) << i;
        const std::vector<Cluster>& l1 = pyr.m_layers[1].m_clusters;
        ASSERT_EQ(l1.size(), 2u);
        EXPECT_EQ(l1[0].m_members, (std::vector<std::int32_t>{0}));
        EXPECT_EQ(l1[0].m_cities, (std::vector<std::int32_t>{0, 1}));
        EXPECT_EQ(l1[0].m_kind, kClusterCities);
        // The merged pixel joins without becoming a member; the centre stays that of 7-11.
        EXPECT_EQ(l1[1].m_members, (std::vector<std::int32_t>{7, 8, 9, 10, 11}));
        EXPECT_EQ(l1[1].m_kind, kPixelEmpty);
        EXPECT_EQ(l1[1].m_x, 9);
        EXPECT_EQ(l1[0].m_neighbours, (std::vector<std::int32_t>{1}));
        EXPECT_EQ(l1[0].m_ports, (std::vector<std::int32_t>{0}));
        EXPECT_EQ(l1[0].m_neighbourDistances, (std::vector<double>{9.0}));
        EXPECT_EQ(l1[1].m_ports, (std::vector<std::int32_t>{7}));
        EXPECT_EQ(l1[0].m_colour, 0);
        EXPECT_EQ(l1[1].m_colour, 1);
        const std::vector<Cluster>& l2 = pyr.m_layers[2].m_clusters;
        ASSERT_EQ(l2.size(), 1u);
        EXPECT_EQ(l2[0].m_members, (std::vector<std::int32_t>{0, 1}));
        EXPECT_EQ(l2[0].m_cities, (std::vector<std::int32_t>{0, 1}));
        EXPECT_TRUE(pyr.m_unsaved);
        EXPECT_EQ(pyr.m_seed, 3u);
    }
    // Without the limit the first region runs up to the joint.
    PixelPyramid pyr;
    ASSERT_TRUE(pyr.BuildPyramid(3, p.width, p.height, p.cities, p.obstacles, m, kRandomRule, nullptr));
    EXPECT_EQ(DrawsTaken(3), 2);
    ASSERT_EQ(pyr.m_layers[1].m_clusters.size(), 1u);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(pyr.m_layers[0].m_clusters[static_cast<std::size_t>(i)].m_parent, 0);
}

TEST(PixelPyramidFirstLayer, FailsWithoutCitiesOrOnAbort) {
    Problem p;
    {
        PixelPyramid pyr;
        EXPECT_FALSE(pyr.BuildPyramid(1, 16, 16, {}, {}, DistanceMatrix(), 0, nullptr));
        EXPECT_EQ(pyr.m_layers.size(), 1u);  // the pixel layer stays, as for a failed colouring
    }
    p.cities = {{1, 1}, {9, 9}};
    const DistanceMatrix m = p.Matrix();
    PixelPyramid pyr;
    ASSERT_TRUE(pyr.BuildPixelLayer(16, 16, p.cities, {}, nullptr));
    AbortFlag abort(true);
    EXPECT_FALSE(pyr.BuildFirstLayer(2, m, 0, nullptr));
    EXPECT_EQ(pyr.m_layers.size(), 2u);
    EXPECT_TRUE(pyr.m_layers[1].m_clusters.empty());
}

TEST(PixelPyramidBuild, AbortLeavesAnEmptySavedPyramid) {
    Problem p;
    p.cities = {{1, 1}, {9, 9}, {14, 3}};
    const DistanceMatrix m = p.Matrix();
    PixelPyramid pyr;
    pyr.m_layers.resize(3);
    pyr.m_unsaved = true;
    AbortFlag abort(true);
    ProgressSink bar;
    EXPECT_FALSE(pyr.BuildPyramid(5, 16, 16, p.cities, {}, m, 0, &bar));
    EXPECT_TRUE(pyr.m_layers.empty());
    EXPECT_FALSE(pyr.m_unsaved);
    EXPECT_EQ(pyr.m_seed, 5u);
}

std::size_t DistinctCount(std::vector<std::int32_t> v) {
    std::sort(v.begin(), v.end());
    return static_cast<std::size_t>(std::unique(v.begin(), v.end()) - v.begin());
}

// Every layer of a build keeps the invariants the tour search and the file rely on.
void ExpectConsistent(const PixelPyramid& pyr, int cityCount) {
    ASSERT_GE(pyr.m_layers.size(), 3u);
    for (std::size_t k = 1; k < pyr.m_layers.size(); ++k) {
        const std::vector<Cluster>& below = pyr.m_layers[k - 1].m_clusters;
        const std::vector<Cluster>& layer = pyr.m_layers[k].m_clusters;
        for (std::size_t c = 0; c < layer.size(); ++c) {
            EXPECT_EQ(layer[c].m_ports.size(), layer[c].m_neighbours.size());
            EXPECT_EQ(layer[c].m_neighbourDistances.size(), layer[c].m_neighbours.size());
            EXPECT_LE(layer[c].m_colour, 6);
            for (std::int32_t m : layer[c].m_members) EXPECT_EQ(below[static_cast<std::size_t>(m)].m_parent, static_cast<std::int32_t>(c));
            for (std::int32_t n : layer[c].m_neighbours) {
                EXPECT_NE(n, static_cast<std::int32_t>(c));
                // Neighbours share a colour only when the later of the two found all seven
                // beside it, so one of them has at least seven neighbours.
                if (layer[static_cast<std::size_t>(n)].m_colour == layer[c].m_colour) {
                    EXPECT_GE(std::max(DistinctCount(layer[c].m_neighbours),
                                       DistinctCount(layer[static_cast<std::size_t>(n)].m_neighbours)),
                              7u)
                        << "layer " << k;
                }
            }
        }
        if (k >= 2) {
            for (const Cluster& b : below) EXPECT_NE(b.m_parent, -1) << "layer " << k - 1;
        }
    }
    std::vector<int> seen(static_cast<std::size_t>(cityCount), 0);
    for (const Cluster& c : pyr.m_layers.back().m_clusters) {
        EXPECT_TRUE(c.m_neighbours.empty());
        for (std::int32_t city : c.m_cities) ++seen[static_cast<std::size_t>(city)];
    }
    for (int s : seen) EXPECT_EQ(s, 1);
}

Problem Scattered(int width, int count, std::uint32_t seed) {
    Problem p;
    p.width = p.height = width;
    MersenneTwisterSeed(seed);
    while (static_cast<int>(p.cities.size()) < count) {
        const City c(static_cast<std::int32_t>(MersenneTwisterNext() % static_cast<std::uint32_t>(width)),
                     static_cast<std::int32_t>(MersenneTwisterNext() % static_cast<std::uint32_t>(width)));
        bool repeat = false;
        for (const City& o : p.cities) repeat = repeat || o == c;
        if (!repeat) p.cities.push_back(c);
    }
    return p;
}

TEST(PixelPyramidBuild, SameSeedGivesTheSameFileUnderEitherGenerator) {
    Problem p = Scattered(32, 12, 11);
    p.obstacles = {{4, 20, 20, 24}};
    const DistanceMatrix m = p.Matrix();
    for (bool twister : {true, false})
        for (int flags : {0, 1, 2, 3})
            for (std::uint32_t seed : {0u, 7u}) {
                Generator g(twister);
                PixelPyramid a;
                PixelPyramid b;
                ASSERT_TRUE(a.BuildPyramid(seed, 32, 32, p.cities, p.obstacles, m, flags, nullptr));
                MersenneTwisterSeed(12345);  // whatever the generators held before
                CrtSrand(12345);
                ASSERT_TRUE(b.BuildPyramid(seed, 32, 32, p.cities, p.obstacles, m, flags, nullptr));
                EXPECT_EQ(Bytes(a), Bytes(b)) << twister << flags << seed;
                ExpectConsistent(a, 12);
                PixelPyramid other;
                ASSERT_TRUE(other.BuildPyramid(seed + 1, 32, 32, p.cities, p.obstacles, m, flags, nullptr));
                EXPECT_NE(Bytes(a), Bytes(other)) << twister << flags << seed;
            }
}

TEST(PixelPyramidBuild, RandomProblemsEndInALayerWithoutNeighbours) {
    for (std::uint32_t s = 1; s <= 6; ++s) {
        const Problem p = Scattered(32, 5 + 4 * static_cast<int>(s), s);
        const DistanceMatrix m = p.Matrix();
        for (int flags : {0, 1, 2, 3}) {
            PixelPyramid pyr;
            ASSERT_TRUE(pyr.BuildPyramid(s, 32, 32, p.cities, {}, m, flags, nullptr)) << s << " " << flags;
            ExpectConsistent(pyr, static_cast<int>(p.cities.size()));
        }
    }
}

// count cities in tight groups around a few centres, none repeated.
Problem Clustered(int width, int count, int groups, int spread, std::uint32_t seed) {
    Problem p;
    p.width = p.height = width;
    MersenneTwisterSeed(seed);
    std::vector<City> centres;
    for (int g = 0; g < groups; ++g)
        centres.emplace_back(static_cast<std::int32_t>(MersenneTwisterNext() % static_cast<std::uint32_t>(width)),
                             static_cast<std::int32_t>(MersenneTwisterNext() % static_cast<std::uint32_t>(width)));
    auto offset = [spread] {
        return static_cast<std::int32_t>(MersenneTwisterNext() % static_cast<std::uint32_t>(2 * spread + 1)) - spread;
    };
    while (static_cast<int>(p.cities.size()) < count) {
        const City& centre = centres[p.cities.size() % centres.size()];
        const City c(std::clamp(centre.x + offset(), 0, width - 1), std::clamp(centre.y + offset(), 0, width - 1));
        if (std::find(p.cities.begin(), p.cities.end(), c) == p.cities.end()) p.cities.push_back(c);
    }
    return p;
}

TEST(PixelPyramidBuild, ClusteredProblemsBuildThoughAClusterSeesAllSevenColours) {
    // Tight groups in a wide empty map give first-layer regions and upper clusters with seven
    // or more neighbours: a repeated colour, never a failed build.
    const Problem p = Clustered(kClusteredWidth, 255, kClusteredGroups, kClusteredSpread, kClusteredSeed);
    const DistanceMatrix m = p.Matrix();
    for (int flags : {kLeastChange, kLimit, kLeastChange | kLimit}) {
        PixelPyramid pyr;
        ASSERT_TRUE(pyr.BuildPyramid(kClusteredSeed, p.width, p.height, p.cities, {}, m, flags, nullptr)) << flags;
        ExpectConsistent(pyr, static_cast<int>(p.cities.size()));
    }
}

TEST(PixelPyramidBuild, WalledOffEmptyPocketStopsTheLeastChangeRule) {
    // Four walls joined at their corners close off 63 empty pixels, more than the average
    // region, so phase 2 cuts the pocket into regions that touch only each other.
    Problem p = Scattered(32, 60, 4);
    std::vector<City> outside;
    for (const City& c : p.cities)
        if (c.x < 8 || c.x > 16 || c.y < 8 || c.y > 16) outside.push_back(c);
    p.cities = outside;
    const std::vector<Obstacle> walls = {{8, 8, 16, 8}, {16, 8, 16, 16}, {16, 16, 8, 16}, {8, 16, 8, 8}};
    p.obstacles = walls;
    const DistanceMatrix m = p.Matrix();
    PixelPyramid pyr;
    EXPECT_FALSE(pyr.BuildPyramid(2, 32, 32, p.cities, p.obstacles, m, kLeastChange, nullptr));
    const std::size_t n = pyr.m_layers.size();
    ASSERT_GE(n, 3u);
    EXPECT_EQ(pyr.m_layers[n - 1].m_clusters.size(), pyr.m_layers[n - 2].m_clusters.size());
    // The random rule merges the pocket's regions.
    PixelPyramid random;
    EXPECT_TRUE(random.BuildPyramid(2, 32, 32, p.cities, p.obstacles, m, kRandomRule, nullptr));
    // Without the walls the same cities build under the least-change rule.
    PixelPyramid open;
    EXPECT_TRUE(open.BuildPyramid(2, 32, 32, p.cities, {}, Problem{32, 32, p.cities, {}}.Matrix(), kLeastChange, nullptr));
}

// Layer 1 by hand under an empty layer 0, for the upper-layer rules.
PixelPyramid WithLayerOne(std::vector<Cluster> clusters) {
    PixelPyramid pyr;
    pyr.m_layers.resize(2);
    pyr.m_layers[1].m_clusters = std::move(clusters);
    return pyr;
}

DistanceMatrix MatrixOf(const std::vector<City>& cities) { return Problem{64, 64, cities, {}}.Matrix(); }

TEST(PixelPyramidUpperLayer, LeastChangeTruncatesPairDistances) {
    // X - Y - Z in a row, three units apart by their cities; the hand-set distances 2.9 and 2.1
    // both enter as 2, so the earlier pair (X, Y) wins and Z stays alone.
    const DistanceMatrix m = MatrixOf({{0, 0}, {3, 0}, {6, 0}});
    PixelPyramid pyr = WithLayerOne({
        MakeCluster(0, 0, kClusterCities, -1, {}, {1}, {}, {2.9}, {0}, 0),
        MakeCluster(3, 0, kClusterCities, -1, {}, {0, 2}, {}, {2.9, 2.1}, {1}, 1),
        MakeCluster(6, 0, kClusterCities, -1, {}, {1}, {}, {2.1}, {2}, 2),
    });
    CrtSrand(8);
    MersenneTwisterSeed(8);
    ASSERT_TRUE(pyr.BuildUpperLayer(2, m, kLeastChange, nullptr));
    EXPECT_EQ(DrawsTaken(8), 1);  // the singleton list of one entry
    const std::vector<Cluster>& q = pyr.m_layers[2].m_clusters;
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].m_members, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(q[0].m_cities, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(q[0].m_x, 1);  // (0 + 3) / 2 truncated
    EXPECT_EQ(q[1].m_members, (std::vector<std::int32_t>{2}));
    EXPECT_EQ(q[0].m_neighbours, (std::vector<std::int32_t>{1}));
    // Ports: the member of q[0] holding the city of the closest pair, (1, 2) at 3.
    EXPECT_EQ(q[0].m_ports, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(q[0].m_neighbourDistances, (std::vector<double>{3.0}));
    EXPECT_EQ(q[1].m_ports, (std::vector<std::int32_t>{2}));

    // Refused: wrong layer count, or i < 2.
    EXPECT_FALSE(pyr.BuildUpperLayer(2, m, kLeastChange, nullptr));
    EXPECT_FALSE(pyr.BuildUpperLayer(1, m, kLeastChange, nullptr));
    EXPECT_EQ(pyr.m_layers.size(), 3u);
}

TEST(PixelPyramidUpperLayer, LeastChangeRejectsAPairWithANearerNeighbour) {
    // X and Y are 2 apart by the hand-set distance, but Y's cities are nearer to Z's than to X's:
    // (X, Y) is refused, (Y, Z) taken; X absorbs its empty neighbour E, 1 away, since no
    // neighbour of X is nearer; the empty F, touching only E, is carried up alone with its
    // adjacency.
    const DistanceMatrix m = MatrixOf({{0, 0}, {10, 0}, {12, 0}});
    PixelPyramid pyr = WithLayerOne({
        MakeCluster(0, 0, kClusterCities, -1, {}, {1, 3}, {}, {2.0, 1.0}, {0}, 0),   // X
        MakeCluster(10, 0, kClusterCities, -1, {}, {0, 2}, {}, {2.0, 3.0}, {1}, 1),  // Y
        MakeCluster(12, 0, kClusterCities, -1, {}, {1}, {}, {3.0}, {2}, 2),          // Z
        MakeCluster(0, 5, kPixelEmpty, -1, {}, {0, 4}, {}, {1.0, 1.0}, {}, 3),       // E
        MakeCluster(0, 9, kPixelEmpty, -1, {}, {3}, {}, {1.0}, {}, 4),               // F
    });
    ASSERT_TRUE(pyr.BuildUpperLayer(2, m, kLeastChange, nullptr));
    const std::vector<Cluster>& q = pyr.m_layers[2].m_clusters;
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].m_members, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(q[1].m_members, (std::vector<std::int32_t>{0, 3}));
    EXPECT_EQ(q[2].m_members, (std::vector<std::int32_t>{4}));
    EXPECT_EQ(q[2].m_kind, kPixelEmpty);
    EXPECT_EQ(q[2].m_neighbours, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(q[1].m_neighbours, (std::vector<std::int32_t>{0, 2}));
}

TEST(PixelPyramidUpperLayer, RandomRuleSingletonsJoinsAndWalledOffEmptyClusters) {
    // 0: non-empty, alone. 1 - 2 - 3: empty chain. 4: empty and walled off alone.
    // Phase 1 grows nothing (average 0), phase 2 keeps {1, 2} at once, 3 has only a taken
    // neighbour and joins 2's region; 4 gets a cluster of its own at the end.
    const DistanceMatrix m = MatrixOf({{0, 0}});
    PixelPyramid pyr = WithLayerOne({
        MakeCluster(0, 0, kClusterCities, -1, {}, {}, {}, {}, {0}, 0),
        MakeCluster(10, 0, kPixelEmpty, -1, {}, {2}, {}, {1.0}, {}, 1),
        MakeCluster(12, 0, kPixelEmpty, -1, {}, {1, 3}, {}, {1.0, 1.0}, {}, 2),
        MakeCluster(14, 0, kPixelEmpty, -1, {}, {2}, {}, {1.0}, {}, 3),
        MakeCluster(30, 0, kPixelEmpty, -1, {}, {}, {}, {}, {}, 4),
    });
    CrtSrand(4);
    MersenneTwisterSeed(4);
    ASSERT_TRUE(pyr.BuildUpperLayer(2, m, kRandomRule, nullptr));
    EXPECT_EQ(DrawsTaken(4), 1);  // only the list of one non-empty cluster
    const std::vector<Cluster>& q = pyr.m_layers[2].m_clusters;
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].m_members, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(q[1].m_members, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(q[1].m_x, 12);  // recomputed over all three
    EXPECT_EQ(q[2].m_members, (std::vector<std::int32_t>{4}));
    for (const Cluster& c : pyr.m_layers[1].m_clusters) EXPECT_NE(c.m_parent, -1);
}

TEST(PixelPyramidUpperLayer, MaxCityDistance) {
    const DistanceMatrix m = MatrixOf({{0, 0}, {3, 4}, {6, 8}, {0, 1}});
    PixelPyramid pyr = WithLayerOne({
        MakeCluster(0, 0, kClusterCities, -1, {}, {}, {}, {}, {0, 3}, 0),
        MakeCluster(0, 0, kClusterCities, -1, {}, {}, {}, {}, {1, 2}, 0),
        MakeCluster(0, 0, kPixelEmpty, -1, {}, {}, {}, {}, {}, 0),
        MakeCluster(0, 0, kClusterCities, -1, {}, {}, {}, {}, {7}, 0),
    });
    EXPECT_DOUBLE_EQ(pyr.MaxCityDistance(0, 1, 1, m), 10.0);
    EXPECT_DOUBLE_EQ(pyr.MaxCityDistance(1, 0, 1, m), 10.0);
    EXPECT_EQ(pyr.MaxCityDistance(0, 2, 1, m), 0.0);
    EXPECT_EQ(pyr.MaxCityDistance(2, 1, 1, m), 0.0);
    // A city the matrix does not hold (removed after the build) is an index error.
    EXPECT_THROW(pyr.MaxCityDistance(0, 3, 1, m), std::invalid_argument);
    EXPECT_THROW(pyr.MaxCityDistance(0, 9, 1, m), std::invalid_argument);
}

TEST(PixelPyramidColour, SevenColoursAndTheLeastUsedOneBesideAllSeven) {
    // Small layers take their index as colour; a cluster whose neighbours hold all seven
    // colours takes the one they use least, the smallest of equals, and draws nothing.
    auto clique = [](int n, int extra) {
        std::vector<Cluster> cs(static_cast<std::size_t>(n + extra));
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                if (a != b) cs[static_cast<std::size_t>(a)].m_neighbours.push_back(b);
        return cs;
    };
    auto colours = [](const PixelPyramid& pyr) {
        std::vector<int> c;
        for (const Cluster& k : pyr.m_layers[1].m_clusters) c.push_back(k.m_colour);
        return c;
    };
    {
        PixelPyramid pyr = WithLayerOne(clique(7, 0));
        EXPECT_TRUE(pyr.ColourLayer(1, nullptr));
        EXPECT_EQ(colours(pyr), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    }
    {
        PixelPyramid pyr = WithLayerOne(clique(7, 2));  // two lone clusters take colour 0
        CrtSrand(1);
        MersenneTwisterSeed(1);
        EXPECT_TRUE(pyr.ColourLayer(1, nullptr));
        EXPECT_EQ(DrawsTaken(1), 0);
        EXPECT_EQ(colours(pyr), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 0, 0}));
    }
    {
        // Cluster 6 sees 0 to 5 and cluster 7's initial 6, each once: it takes 0. Cluster 7
        // then finds 6 free. In a clique of nine, cluster 7 sees 0 twice, 1 to 5 and 8's
        // initial 6 once: it takes 1; cluster 8 then finds 6 free.
        PixelPyramid eight = WithLayerOne(clique(8, 0));
        PixelPyramid nine = WithLayerOne(clique(9, 0));
        CrtSrand(1);
        MersenneTwisterSeed(1);
        EXPECT_TRUE(eight.ColourLayer(1, nullptr));
        EXPECT_TRUE(nine.ColourLayer(1, nullptr));
        EXPECT_EQ(DrawsTaken(1), 0);
        EXPECT_EQ(colours(eight), (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 6}));
        EXPECT_EQ(colours(nine), (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1, 6}));
    }
    {
        PixelPyramid pyr = WithLayerOne(clique(8, 0));
        AbortFlag abort(true);
        EXPECT_FALSE(pyr.ColourLayer(1, nullptr));
    }
}

TEST(PixelPyramidCentre, CodesAndMeans) {
    PixelPyramid pyr;
    pyr.m_layers.resize(1);
    pyr.m_layers[0].m_clusters = {
        MakeCluster(1, 1, kPixelCity, -1, {}, {}, {}, {}, {}, 6),
        MakeCluster(4, 2, kPixelObstacleEnd, -1, {}, {}, {}, {}, {}, 6),
        MakeCluster(9, 9, kPixelEmpty, -1, {}, {}, {}, {}, {}, 6),
        MakeCluster(-3, -3, kPixelEmpty, -1, {}, {}, {}, {}, {}, 6),
        MakeCluster(2, 6, kPixelCityAndObstacleEnd, -1, {}, {}, {}, {}, {}, 6),
    };
    struct Case {
        std::vector<std::int32_t> members;
        std::int32_t codeIn, codeOut;
        Point centre;
    };
    const Case cases[] = {
        {{0, 2}, 0, kClusterCities, {1, 1}},               // empty members do not count
        {{1}, 0, kClusterObstacleEnds, {4, 2}},
        {{0, 1}, 0, kPixelCityAndObstacleEnd, {2, 1}},     // 5 / 2 and 3 / 2 truncated
        {{1}, kClusterCities, kPixelCityAndObstacleEnd, {4, 2}},
        {{4}, 0, kPixelCityAndObstacleEnd, {2, 6}},
        {{2, 3}, kClusterCities, kPixelEmpty, {3, 3}},     // none counts: mean of all, code 0
        {{3}, 0, kPixelEmpty, {-3, -3}},
    };
    for (const Case& c : cases) {
        std::int32_t code = c.codeIn;
        EXPECT_EQ(pyr.ClusterCentre(c.members, 1, code), c.centre);
        EXPECT_EQ(code, c.codeOut);
    }
}

}  // namespace


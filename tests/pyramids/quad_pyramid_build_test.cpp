#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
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

// The error number and text a call ends with; 0 and "" when it returns normally, -1 for an
// exception outside the family.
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

const std::vector<City> kCorners = {{100, 100}, {400, 100}, {100, 400}, {400, 400}};

TEST(QuadPyramidBuild, IsolationResolution) {
    struct Case {
        const char* what;
        std::vector<City> cities;
        int tx, ty, a;
        int expected;
        std::string error;
    };
    const Case cases[] = {
        {"neighbours on one unit line share a cell at side 2", {{10, 5}, {11, 5}}, 0, 0, 1024, 1024, ""},
        {"share a cell at side 8", {{11, 5}, {12, 5}}, 0, 0, 1024, 256, ""},
        {"one per quadrant", kCorners, 0, 0, 512, 2, ""},
        {"translated onto the second pair", {{10, 5}, {11, 5}}, 1, 0, 1024, 256, ""},
        {"clamped onto one point", {{-3, 5}, {-9, 5}}, 0, 0, 1024, 0, "Could not isolate cities."},
        {"same point", {{7, 7}, {7, 7}}, 0, 0, 16, 0, "Could not isolate cities."},
        {"one city", {{7, 7}}, 0, 0, 16, 2, ""},
        {"no city", {}, 0, 0, 16, 2, ""},
        {"not a power of two", {{1, 1}, {9, 9}}, 0, 0, 1000, 0, "Base map size is not a power of 2."},
        {"zero", {{1, 1}, {9, 9}}, 0, 0, 0, 0, "Base map size is not a power of 2."},
    };
    for (const Case& c : cases) {
        QuadPyramid q;
        int got = 0;
        const auto outcome = Outcome([&] { got = q.IsolationResolution(c.cities, c.tx, c.ty, c.a); });
        if (c.error.empty()) {
            EXPECT_EQ(outcome.first, 0) << c.what;
            EXPECT_EQ(got, c.expected) << c.what;
        } else {
            EXPECT_EQ(outcome, (std::pair<int, std::string>{6, c.error})) << c.what;
        }
    }
}

TEST(QuadPyramidBuild, Errors) {
    struct Case {
        const char* what;
        int w, h;
        std::vector<City> cities;
        std::vector<Obstacle> obstacles;
        int flags;
        bool abort;
        bool keepsOld;  // refused before the old layers are dropped
        std::pair<int, std::string> outcome;
    };
    const std::string invalid = "Invalid options passed to QuadPyramid::BuildPyramid.";
    const Case cases[] = {
        {"negative flags", 512, 512, kCorners, {}, -1, false, true, {6, invalid}},
        {"obstacles", 512, 512, kCorners, {{1, 1, 5, 5}}, 0, false, true, {6, "QuadPyramid does not currently support obstacles."}},
        {"width 1000", 1000, 1000, kCorners, {}, 0, false, false, {6, "Base map size is not a power of 2."}},
        {"power test before square test", 1000, 512, kCorners, {}, 0, false, false, {6, "Base map size is not a power of 2."}},
        {"not square", 512, 256, kCorners, {}, 0, false, false, {6, "Base map is not a square."}},
        {"full pyramid not square", 512, 256, kCorners, {}, 4, false, false, {6, "Base map is not a square."}},
        {"full pyramid: 40, 20, 10, 5 does not halve", 40, 40, {{1, 1}}, {}, 4, false, false,
         {6, "Unexpected resolution on previous layer."}},
        {"full pyramid one unit wide", 1, 1, {{0, 0}}, {}, 4, false, false, {6, invalid}},
        {"base layer above the cap", 4096, 4096, {{1, 1}}, {}, 4, false, false, {6, invalid}},
        {"same point", 512, 512, {{3, 3}, {3, 3}}, {}, 0, false, false, {6, "Could not isolate cities."}},
        {"abort", 512, 512, kCorners, {}, 0, true, false, {7, "Build aborted."}},
        {"abort with shifting", 512, 512, kCorners, {}, 1, true, false, {7, "Build aborted."}},
    };
    for (const Case& c : cases) {
        QuadPyramid q;
        q.BuildPyramid(512, 512, kCorners, {}, 0, 0.15, 0, 0, nullptr);
        ASSERT_EQ(q.GetLayerCount(), 2);
        AbortFlag abort(c.abort);
        EXPECT_EQ(Outcome([&] { q.BuildPyramid(c.w, c.h, c.cities, c.obstacles, c.flags, 0.15, 0, 0, nullptr); }),
                  c.outcome)
            << c.what;
        EXPECT_EQ(q.GetLayerCount(), c.keepsOld ? 2 : 0) << c.what;
        EXPECT_EQ(q.m_unsaved, c.keepsOld) << c.what;
    }
}

TEST(QuadPyramidBuild, FourQuadrants) {
    // Document order: top-left, bottom-right, top-right, bottom-left.
    const std::vector<City> cities = {{100, 100}, {400, 400}, {400, 100}, {100, 400}};
    QuadPyramid q;
    ProgressSink bar;
    bar.SetRange(0, 1000);
    bar.SetStep(1);
    q.BuildPyramid(512, 512, cities, {}, 0, 0.15, 0, 0, &bar);
    ASSERT_EQ(q.GetLayerCount(), 2);
    EXPECT_EQ(bar.GetPos(), 3);  // three steps per upper layer
    EXPECT_TRUE(q.m_unsaved);
    const Layer& base = q.m_layers[0];
    EXPECT_EQ(base.m_width, 2);
    EXPECT_EQ(base.m_height, 2);
    ASSERT_EQ(base.m_clusters.size(), 4u);
    const std::vector<std::vector<std::int32_t>> held = {{0}, {2}, {3}, {1}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(base.m_clusters[k].m_cities, held[k]);
        EXPECT_EQ(base.m_clusters[k].m_kind, 1);
        EXPECT_EQ(base.m_clusters[k].m_parent, 0);
        EXPECT_EQ(base.m_clusters[k].m_colour, k);
    }
    // Base neighbours: left, right, above, below, listed twice.
    EXPECT_EQ(base.m_clusters[0].m_neighbours, (std::vector<std::int32_t>{1, 2, 1, 2}));
    EXPECT_EQ(base.m_clusters[3].m_neighbours, (std::vector<std::int32_t>{2, 1, 2, 1}));
    const Cluster& top = q.m_layers[1].m_clusters.at(0);
    EXPECT_EQ(top.m_members, (std::vector<std::int32_t>{0, 2, 1, 3}));  // TL, BL, TR, BR
    EXPECT_EQ(top.m_cities, (std::vector<std::int32_t>{0, 2, 3, 1}));   // TL, TR, BL, BR
    EXPECT_EQ(top.m_x, 250);
    EXPECT_EQ(top.m_y, 250);
    EXPECT_EQ(top.m_parent, -1);
    EXPECT_EQ(top.m_colour, 0);
}

TEST(QuadPyramidBuild, TranslationAndEmptyCells) {
    // Two cities on a 512 map: base 2 by 2. The translation moves the grid's cell centres but
    // not the cities' means; a negative translation clamps into column 0.
    const std::vector<City> cities = {{3, 100}, {400, 400}};
    QuadPyramid q;
    q.BuildPyramid(512, 512, cities, {}, 0, 0.15, -10, 5, nullptr);
    EXPECT_EQ(q.m_translationX, -10);
    EXPECT_EQ(q.m_translationY, 5);
    const std::vector<Cluster>& base = q.m_layers[0].m_clusters;
    EXPECT_EQ(base[0].m_cities, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(base[0].m_x, 3);
    EXPECT_EQ(base[0].m_y, 100);
    EXPECT_EQ(base[1].m_x, 256 + 128 - 10);  // empty: centre plus translation
    EXPECT_EQ(base[1].m_y, 128 + 5);
    EXPECT_EQ(base[2].m_kind, 0);
}

TEST(QuadPyramidBuild, NoColouringFlag) {
    const std::vector<City> cities = {{1, 1}, {9, 1}, {1, 9}, {14, 14}, {5, 5}};
    for (int flags : {0, QuadPyramid::kNoColouring}) {
        QuadPyramid q;
        q.BuildPyramid(16, 16, cities, {}, flags, 0.15, 0, 0, nullptr);
        ASSERT_GE(q.GetLayerCount(), 3);
        const bool plain = flags != 0;
        const Layer& base = q.m_layers[0];
        const int n = base.m_width;
        // An interior base cell has four neighbours, listed once or twice.
        const Cluster& inner = base.m_clusters[static_cast<std::size_t>(n + 1)];
        EXPECT_EQ(inner.m_neighbours.size(), plain ? 4u : 8u) << flags;
        // The base layer is always coloured, neighbours apart.
        for (const Cluster& c : base.m_clusters) {
            EXPECT_LT(c.m_colour, 6) << flags;
            for (std::int32_t nb : c.m_neighbours) EXPECT_NE(base.m_clusters[static_cast<std::size_t>(nb)].m_colour, c.m_colour);
        }
        for (std::size_t l = 1; l < q.m_layers.size(); ++l)
            for (const Cluster& c : q.m_layers[l].m_clusters) {
                if (plain) {
                    EXPECT_TRUE(c.m_neighbours.empty());
                    EXPECT_EQ(c.m_colour, 6);
                } else if (q.m_layers[l].m_clusters.size() > 1) {
                    EXPECT_FALSE(c.m_neighbours.empty());
                }
            }
    }
}

// Cities 0 at (6, 2) alone in the top-left quarter of a 16 map, 1 (9, 2) and 2 (12, 5) in the
// top-right one. Isolation gives 4 cells per side, doubled by shifting to 8.
const std::vector<City> kShift = {{6, 2}, {9, 2}, {12, 5}};

TEST(QuadPyramidBuild, ShiftingMovesALoneBorderCityToTheFullerNeighbour) {
    QuadPyramid q;
    ProgressSink bar;
    bar.SetRange(0, 1000);
    bar.SetStep(1);
    q.BuildPyramid(16, 16, kShift, {}, QuadPyramid::kShiftOverlap, 0.25, 0, 0, &bar);
    ASSERT_EQ(q.GetLayerCount(), 4);
    EXPECT_EQ(q.m_layers[0].m_width, 8);
    EXPECT_EQ(bar.GetPos(), 3 * 4);  // three steps per upper layer and one per shifting pass
    // In the 2 by 2 layer (cell 8, border zone 2) city 0 lies in the right zone of its cell and
    // the right neighbour holds more cities.
    const std::vector<Cluster>& l2 = q.m_layers[2].m_clusters;
    EXPECT_TRUE(l2[0].m_cities.empty());
    EXPECT_EQ(l2[0].m_x, 4);  // its cell centre, untranslated
    EXPECT_EQ(l2[0].m_y, 4);
    EXPECT_EQ(l2[1].m_cities, (std::vector<std::int32_t>{1, 2, 0}));
    EXPECT_EQ(l2[1].m_x, 9);
    EXPECT_EQ(l2[1].m_y, 3);
    // Below, the city leaves its old chain and joins the nearest member, in the base layer the
    // nearest cell without a city.
    const std::vector<Cluster>& l1 = q.m_layers[1].m_clusters;
    EXPECT_TRUE(l1[1].m_cities.empty());
    EXPECT_EQ(l1[1].m_x, 6);
    EXPECT_EQ(l1[2].m_cities, (std::vector<std::int32_t>{1, 0}));
    const std::vector<Cluster>& base = q.m_layers[0].m_clusters;
    EXPECT_TRUE(base[11].m_cities.empty());
    EXPECT_EQ(base[11].m_kind, 1);  // the kind records the assignment when the layer was made
    EXPECT_EQ(base[11].m_x, 7);
    EXPECT_EQ(base[4].m_cities, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(base[4].m_x, 6);
    EXPECT_EQ(q.m_layers[3].m_clusters[0].m_cities, (std::vector<std::int32_t>{1, 2, 0}));
}

TEST(QuadPyramidBuild, ShiftingKeepsAClusterWhoseCitiesDoNotAllLeave) {
    // City 3 at (2, 2) joins city 0 in the top-left quarter, away from every border: the
    // cluster keeps both, although city 0 could move.
    std::vector<City> cities = kShift;
    cities.push_back({2, 2});
    cities.push_back({13, 2});  // the right quarter must still hold more: three against two
    QuadPyramid q;
    q.BuildPyramid(16, 16, cities, {}, QuadPyramid::kShiftOverlap, 0.25, 0, 0, nullptr);
    const std::vector<Cluster>& l2 = q.m_layers[q.GetLayerCount() - 2].m_clusters;
    ASSERT_EQ(l2.size(), 4u);
    EXPECT_EQ(l2[0].m_cities, (std::vector<std::int32_t>{3, 0}));
    EXPECT_EQ(l2[1].m_cities.size(), 3u);
}

TEST(QuadPyramidBuild, SharingPassesBorderCitiesOnAndKeepsRepeats) {
    QuadPyramid q;
    q.BuildPyramid(16, 16, kShift, {}, QuadPyramid::kShareOverlap, 0.25, 0, 0, nullptr);
    ASSERT_EQ(q.GetLayerCount(), 3);
    EXPECT_EQ(q.m_layers[0].m_width, 4);  // sharing does not double the resolution
    // Top-left first gives city 0 to the right; the top-right then passes 1 and the received 0
    // back to the left.
    const std::vector<Cluster>& l1 = q.m_layers[1].m_clusters;
    EXPECT_EQ(l1[0].m_cities, (std::vector<std::int32_t>{0, 1, 0}));
    EXPECT_EQ(l1[1].m_cities, (std::vector<std::int32_t>{1, 2, 0}));
    EXPECT_EQ(l1[0].m_x, 6);  // positions stay
    EXPECT_EQ(q.m_layers[2].m_clusters[0].m_cities, (std::vector<std::int32_t>{0, 1, 0, 1, 2, 0}));
    // An overlap of 0 shares nothing.
    QuadPyramid none;
    none.BuildPyramid(16, 16, kShift, {}, QuadPyramid::kShareOverlap, 0.0, 0, 0, nullptr);
    EXPECT_EQ(none.m_layers[1].m_clusters[0].m_cities, (std::vector<std::int32_t>{0}));
}

}  // namespace

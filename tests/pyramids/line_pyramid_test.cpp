/*
 * Tests LinePyramid from build through tour search to drawing. `Built` builds a pyramid and checks
 * it, then tests read its layers directly: grid widths that halve up to one cell, cell-to-quad
 * maps keyed by y times width plus x, children lists, lines, and the top quad's single tree. Tour
 * tests call `FindTour` after `Build`, then read the step tours, which end with the closed final
 * tour. Other tests create features by hand with `NewFeature`, drive `ExpandFeature` or
 * `ChooseExpansion`, and release them with `ReleaseFeatures`. Draw tests set the global zoom and
 * city size before drawing through a recording canvas.
 */
#include "pyramids/line/line_pyramid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/random.h"
#include "platform/draw/recording_canvas.h"
#include "platform/ui/job_state.h"

namespace {

using Edge = std::pair<std::int32_t, std::int32_t>;

// Build failures are recorded as non-fatal expectations, so the caller still gets the pyramid; the
// map defaults to 512 by 512.
std::unique_ptr<LinePyramid> Built(const std::vector<City>& cities, Size size = {512, 512}) {
    auto p = std::make_unique<LinePyramid>();
    EXPECT_EQ(p->Build(cities, {}, size), Pyramid::kBuildDone);
    EXPECT_TRUE(p->m_bBuilt);
    return p;
}

// The cities of the final tour, which must close on its first.
std::vector<std::int32_t> FinalCities(const LinePyramid& p) {
    const Tour t = p.GetFinalTour();
    EXPECT_FALSE(t.ids.empty());
    if (t.ids.empty()) return {};
    EXPECT_EQ(t.ids.front(), t.ids.back());
    EXPECT_EQ(t.points.front(), t.points.back());
    // Dropping the closing repeat and sorting turns a tour that visits each city once into 0 to n
    // - 1, the list `Numbers` gives.
    std::vector<std::int32_t> ids(t.ids.begin(), t.ids.end() - 1);
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<std::int32_t> Numbers(std::size_t n) {
    std::vector<std::int32_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::int32_t>(i);
    return v;
}

TEST(LinePyramidBuild, LayersOfTheFiveCityExample) {
    const auto p = Built({{0, 0}, {64, 0}, {500, 0}, {0, 500}, {500, 500}});
    // 8 cells across is 512 / 64, with 64 the distance of the nearest pair, (0, 0) and (64, 0).
    EXPECT_EQ(p->ComputeGridSize(), 8);
    ASSERT_EQ(p->m_layers.size(), 4u);
    const int widths[] = {8, 4, 2, 1};
    // Halving the base cells (0, 0), (1, 0), (7, 0), (0, 7), (7, 7) merges the first two into (0,
    // 0), leaving 4 quads at width 4. Width 2 still has 4 quads and the top has 1.
    const std::size_t quads[] = {5, 4, 4, 1};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(p->m_layers[k].m_gridWidth, widths[k]);
        EXPECT_EQ(p->m_layers[k].m_gridHeight, widths[k]);
        EXPECT_EQ(p->m_layers[k].m_quads.size(), quads[k]) << k;
    }
    // Base cells (0, 0), (1, 0), (7, 0), (0, 7), (7, 7) in the order met.
    const std::map<std::int32_t, std::int32_t> cells = {{0, 0}, {1, 1}, {7, 2}, {56, 3}, {63, 4}};
    // Keys are y * 8 + x, so (7, 0) is 7, (0, 7) is 56 and (7, 7) is 63. Values number the quads
    // in city order.
    EXPECT_EQ(p->m_layers[0].m_cellToQuad, cells);
    // Children in the order (2e, 2k), (2e, 2k + 1), (2e + 1, 2k), (2e + 1, 2k + 1), e outer.
    const std::vector<std::vector<std::int32_t>> children = {{0, 1}, {3}, {2}, {4}};
    for (std::size_t q = 0; q < 4; ++q) EXPECT_EQ(p->m_layers[1].m_quads[q].m_children, children[q]);
    // At width 4, key 12 is cell (0, 3) and key 3 is cell (3, 0), so quad 1 holds base quad 3 and
    // quad 2 holds base quad 2.
    EXPECT_EQ(p->m_layers[1].m_cellToQuad, (std::map<std::int32_t, std::int32_t>{{0, 0}, {12, 1}, {3, 2}, {15, 3}}));
    // The top quad holds one tree over every city: a minimum spanning tree.
    const LinePyramid::Quad& top = p->m_layers.back().m_quads.at(0);
    ASSERT_EQ(top.m_clusters.size(), 1u);
    EXPECT_EQ(top.m_clusters[0].m_edges.size(), 4u);
    double length = 0.0;
    for (const Edge& e : top.m_clusters[0].m_edges) length += PointDistance(p->m_cities[e.first].GetPoint(), p->m_cities[e.second].GetPoint());
    // The tree takes 64 from (0, 0) to (64, 0), 436 on to (500, 0), and 500 for each of the two
    // cities at y = 500.
    EXPECT_DOUBLE_EQ(length, 64.0 + 436.0 + 500.0 + 500.0);
    EXPECT_TRUE(top.m_unlinked.empty());
}

TEST(LinePyramidBuild, TreesAndLinesOfSmallShapes) {
    struct Case {
        const char* what;
        std::vector<City> cities;
        std::vector<LinePyramid::Line> lines;
        std::size_t layers;
    };
    const Case cases[] = {
        {"two cities", {{100, 100}, {200, 300}}, {{1, 0}}, 2},
        {"a row: one line in path order", {{10, 100}, {30, 100}, {50, 100}, {90, 100}, {200, 100}}, {{4, 3, 2, 1, 0}}, 0},
        {"a star has no line", {{256, 256}, {156, 256}, {356, 256}, {256, 156}, {256, 356}}, {}, 0},
        {"far apart: one cell, one layer", {{0, 0}, {511, 511}}, {{1, 0}}, 1},
        {"a branch ends two lines",
         {{100, 100}, {140, 100}, {180, 100}, {100, 300}, {100, 340}, {60, 100}},
         {{2, 1}, {4, 3}}, 0},
    };
    for (const Case& c : cases) {
        const auto p = Built(c.cities);
        // A layer count of zero in a case means the count is not checked.
        if (c.layers != 0) {
            EXPECT_EQ(p->m_layers.size(), c.layers) << c.what;
        }
        EXPECT_EQ(p->m_layers.back().m_quads.size(), 1u) << c.what;
        EXPECT_EQ(p->m_layers.back().m_lines, c.lines) << c.what;
        // Lines exist only on the top layer; every lower layer must hold none.
        for (std::size_t k = 0; k + 1 < p->m_layers.size(); ++k) EXPECT_TRUE(p->m_layers[k].m_lines.empty()) << c.what;
        const auto& tree = p->m_layers.back().m_quads[0].m_clusters;
        ASSERT_EQ(tree.size(), 1u) << c.what;
        // A tree spanning n cities has n - 1 edges.
        EXPECT_EQ(tree[0].m_edges.size(), c.cities.size() - 1) << c.what;
    }
}

TEST(LinePyramidBuild, MendsAndFailures) {
    // Coincident cities: the grid is taken at one map unit.
    {
        const auto p = Built({{5, 5}, {5, 5}, {100, 100}});
        // Coincident cities give a nearest distance of 0, taken as 1 unit, so the grid is 512 / 1
        // cells across.
        EXPECT_EQ(p->ComputeGridSize(), 512);
    }
    // A city on the right edge, one off the map: both kept in the grid and in the tree.
    {
        const auto p = Built({{512, 0}, {0, 512}, {-40, 300}, {200, 200}});
        const auto& tree = p->m_layers.back().m_quads.at(0).m_clusters;
        ASSERT_EQ(tree.size(), 1u);
        EXPECT_EQ(tree[0].m_edges.size(), 3u);
        for (const LinePyramid::Quad& q : p->m_layers[0].m_quads) EXPECT_FALSE(q.m_cities.empty());
        const std::int32_t g = p->m_layers[0].m_gridWidth;
        // Cities at x = 512, y = 512 and x = -40 still land on keys below g * g, so they fall
        // inside the grid and not past its end.
        for (const auto& [key, quad] : p->m_layers[0].m_cellToQuad) EXPECT_LT(key, g * g);
    }
    // One city has no tree: an index error the worker reports as "Error"; no map at all too.
    LinePyramid one;
    // A lone city cannot form a tree, so `Build` throws and leaves `m_bBuilt` false. A map of zero
    // width throws as well.
    EXPECT_THROW(one.Build({{3, 3}}, {}, {512, 512}), std::invalid_argument);
    EXPECT_FALSE(one.m_bBuilt);
    LinePyramid flat;
    EXPECT_THROW(flat.Build({{3, 3}, {9, 9}}, {}, {0, 512}), std::invalid_argument);
}

TEST(LinePyramidTour, TwoCitiesByHand) {
    // Grid 2 (nearest pair 200 apart on a 512 map): two layers. The line (1, 0) is collapsed at
    // its centroid (150, 200) through both steps and gives its cities in stored order.
    auto p = Built({{100, 100}, {200, 300}});
    // Before `FindTour` runs, the final tour has no points.
    EXPECT_EQ(p->GetFinalTour().GetPointCount(), 0);  // no search yet: an empty tour
    ASSERT_EQ(p->FindTour(), Pyramid::kFindDone);
    std::vector<Tour> tours;
    // Three tours: one step per layer, then the final tour.
    ASSERT_EQ(p->GetStepTours(tours), 3);
    EXPECT_EQ(tours[0].name, "Step 0 - LinePyramid");
    EXPECT_EQ(tours[0].points, (std::vector<Point>{{150, 200}, {150, 200}}));
    // In step tours each point carries the feature's layer instead of a city: 1 at the top of the
    // two layers here.
    EXPECT_EQ(tours[0].ids, (std::vector<std::int32_t>{1, 1}));
    EXPECT_EQ(tours[1].name, "Step 1 - LinePyramid");
    EXPECT_EQ(tours[1].ids, (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(tours[2].name, "Tour - LinePyramid");
    // The final tour lists the line's cities in their stored order (1, 0) and closes on city 1.
    EXPECT_EQ(tours[2].ids, (std::vector<std::int32_t>{1, 0, 1}));
    EXPECT_EQ(tours[2].points, (std::vector<Point>{{200, 300}, {100, 100}, {200, 300}}));
    EXPECT_EQ(p->GetFinalTour().ids, tours[2].ids);
}

TEST(LinePyramidTour, EveryCityOnceOnRandomProblemsAndShapes) {
    std::vector<std::vector<City>> problems = {
        {{256, 256}, {156, 256}, {356, 256}, {256, 156}, {256, 356}},        // a star: points only
        {{10, 100}, {30, 100}, {50, 100}, {90, 100}, {200, 100}},            // one line
        {{5, 5}, {5, 5}, {100, 100}, {300, 40}},                             // coincident cities
        {{512, 0}, {0, 512}, {-40, 300}, {200, 200}, {511, 511}},           // edge and off-map cities
    };
    for (std::uint32_t s = 1; s <= 10; ++s) {
        MersenneTwisterSeed(s);
        std::vector<City> cities;
        // Sizes run 8, 13, ..., 53 cities. Repeated positions are skipped, so every city has its
        // own point.
        const std::size_t n = 3 + 5 * s;
        while (cities.size() < n) {
            const City c(static_cast<std::int32_t>(MersenneTwisterNext() % 512), static_cast<std::int32_t>(MersenneTwisterNext() % 512));
            if (std::find(cities.begin(), cities.end(), c) == cities.end()) cities.push_back(c);
        }
        problems.push_back(cities);
    }
    for (const auto& cities : problems) {
        auto p = Built(cities);
        ASSERT_EQ(p->FindTour(), Pyramid::kFindDone);
        EXPECT_EQ(FinalCities(*p), Numbers(cities.size())) << cities.size();
        std::vector<Tour> tours;
        const int count = p->GetStepTours(tours);
        ASSERT_GE(count, 2);
        for (int k = 0; k + 1 < count; ++k) EXPECT_EQ(tours[static_cast<std::size_t>(k)].name, "Step " + std::to_string(k) + " - LinePyramid");
        // The last step has every feature refined to the bottom.
        for (std::int32_t id : tours[static_cast<std::size_t>(count) - 2].ids) EXPECT_LE(id, 0);
    }
}

TEST(LinePyramidTour, AbortKeepsTheStepsSoFar) {
    auto p = Built({{0, 0}, {64, 0}, {500, 0}, {0, 500}, {500, 500}});
    // The flag is global, so it is cleared right after the call to keep later tests from aborting.
    g_bAbortRequested = true;
    EXPECT_EQ(p->FindTour(), Pyramid::kFindAborted);
    g_bAbortRequested = false;
    std::vector<Tour> tours;
    // No step tour is produced and the final tour stays empty.
    EXPECT_EQ(p->GetStepTours(tours), 0);  // the first step's abort check comes before its tour
    EXPECT_EQ(p->GetFinalTour().GetPointCount(), 0);
}

TEST(LinePyramidTour, TieBetweenOffsetsGoesToTheLaterOne) {
    // t at (20, 20) between A (10, 30), B (30, 30) and C (20, 10): the edges B-C and C-A cost
    // the same, A-B more; offset +1 (between B and C) wins over -1.
    LinePyramid pyr;
    auto point = [&](int x, int y) {
        auto* f = pyr.NewFeature<LinePyramid::PointFeature>();
        f->m_x = x;
        f->m_y = y;
        f->m_level = 5;
        return f;
    };
    LinePyramid::Feature* a = point(10, 30);
    LinePyramid::Feature* t = point(20, 20);
    LinePyramid::Feature* b = point(30, 30);
    LinePyramid::Feature* c = point(20, 10);
    std::vector<LinePyramid::Feature*> s = {a, t, b, c};
    pyr.ExpandFeature(s, 1);
    EXPECT_EQ(s, (std::vector<LinePyramid::Feature*>{a, b, t, c}));
    EXPECT_EQ(t->m_level, 6);
    // Features made by hand with `NewFeature` are released here.
    pyr.ReleaseFeatures();
}

TEST(LinePyramidTour, WorkListEntryGoneFromTheSequenceStartsAtTheFront) {
    auto p = Built({{100, 100}, {200, 300}, {400, 50}});
    auto point = [&](int x, int y, int level) {
        auto* f = p->NewFeature<LinePyramid::PointFeature>();
        f->m_x = x;
        f->m_y = y;
        f->m_level = level;
        return f;
    };
    LinePyramid::Feature* first = point(100, 100, 0);
    LinePyramid::Feature* second = point(200, 300, 0);
    LinePyramid::Feature* gone = point(400, 50, 0);
    std::vector<LinePyramid::Feature*> s = {first, second};
    // The work list names a feature absent from the sequence, so `ChooseExpansion` falls back to
    // the front feature and raises its level from 0 to 1.
    std::vector<std::int64_t> work = {gone->m_serial};
    ASSERT_TRUE(p->ChooseExpansion(s, work));
    EXPECT_EQ(first->m_level, 1);  // the front feature was expanded
    EXPECT_EQ(second->m_level, 0);
    p->ReleaseFeatures();
}

TEST(LinePyramidDraw, LayersAtZoom57) {
    g_dZoom = 57.0;
    g_nCitySize = 15;
    const auto p = Built({{100, 100}, {200, 300}});
    // Window positions: trunc(0.57 * (v + 15)).
    struct Case {
        unsigned level;
        std::vector<std::string> calls;
    };
    // Level 1 draws the single cell's border, the tree edge, the line as a polyline and a pen
    // reset. Level 0 adds the middle grid lines at 154 but no edge or polyline.
    const Case cases[] = {
        {1,
         {"pen 0,50,235 w2", "line 8,8 8,300", "line 300,8 300,300", "line 8,8 300,8", "line 8,300 300,300",
          "pen 0,255,100 w5", "line 65,65 122,179", "pen 200,50,0 w2", "polyline 122,179 65,65", "pen 0,0,0 w0"}},
        {0,
         {"pen 0,50,235 w2", "line 8,8 8,300", "line 154,8 154,300", "line 300,8 300,300", "line 8,8 300,8",
          "line 8,154 300,154", "line 8,300 300,300", "pen 0,255,100 w5", "pen 200,50,0 w2", "pen 0,0,0 w0"}},
        {2, {}},  // at the number of layers: nothing
    };
    for (const Case& c : cases) {
        RecordingCanvas dc;
        p->Draw(dc, c.level);
        EXPECT_EQ(dc.Calls(), c.calls) << c.level;
    }
    RecordingCanvas top;
    p->DrawTopLayer(top);
    // The top layer draws exactly as level 1, the top of the two layers.
    EXPECT_EQ(top.Calls(), cases[0].calls);
    g_dZoom = kDefaultZoom;
}

}  // namespace

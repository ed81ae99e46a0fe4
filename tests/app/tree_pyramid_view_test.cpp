#include <gtest/gtest.h>

#include "pyramids/tree/quad_pyramid.h"
#include "tests/app/map_view_fixture.h"
#include "tests/pyramids/tree_kinds.h"

namespace {

// Two cities on the 200 by 200 map: the root and the quarters (0, 0, 100, 100) and (100, 100,
// 200, 200), drawn root first, then the last child, then the first.
TEST_F(MapViewTest, TreePyramidLayerShowsTheRegionColours) {
    doc.m_cities = {City(50, 50), City(150, 150)};
    auto pyramid = std::make_unique<pyramids::QuadPyramid>();
    ASSERT_EQ(pyramid->Build(doc.m_cities, {}, {kMapSize, kMapSize}), Pyramid::kBuildDone);
    doc.m_pCurrentPyramid = pyramid.get();
    doc.m_pyramids.push_back(std::move(pyramid));
    view->m_nLayer = 1;
    const struct {
        Point map;
        Rgb colour;
    } cases[] = {
        {{120, 30}, pyramids::kRegionPalette[0]},  // the root alone
        {{180, 120}, pyramids::kRegionPalette[1]},
        {{20, 80}, pyramids::kRegionPalette[2]},
    };
    for (double zoom : {100.0, 57.0}) {
        g_dZoom = zoom;
        const QImage img = Render();
        for (const auto& c : cases) {
            const Point w = CTSPView::MapToWindow(c.map);
            EXPECT_EQ(img.pixelColor(w.x, w.y), Q(c.colour)) << zoom << ": " << c.map.x << "," << c.map.y;
        }
    }
    view->m_nLayer = 0;  // no layer: the map's background
    const Point w = CTSPView::MapToWindow({20, 80});
    EXPECT_NE(Render().pixelColor(w.x, w.y), Q(pyramids::kRegionPalette[2]));
}

}  // namespace

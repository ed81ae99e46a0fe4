// The map's fast drawing paths give the picture that drawing shape by shape gives, pixel for
// pixel: city discs stamped in one call against one ellipse a city.

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/qpainter_canvas.h"
#include "tests/app/map_view_fixture.h"

namespace {

// Draws through a QPainterCanvas, but every batch one shape at a time, as the canvas's base
// class does.
class ShapeByShapeCanvas : public Canvas {
public:
    explicit ShapeByShapeCanvas(QPainter& p) : m_inner(p) {}
    Pen SelectPen(const Pen& pen) override { return m_inner.SelectPen(pen); }
    Brush SelectBrush(const Brush& brush) override { return m_inner.SelectBrush(brush); }
    Font SelectFont(const Font& font) override { return m_inner.SelectFont(font); }
    void SetTransparentText(bool t) override { m_inner.SetTransparentText(t); }
    void Line(const Point& a, const Point& b) override { m_inner.Line(a, b); }
    void Polyline(const std::vector<Point>& points) override { m_inner.Polyline(points); }
    void Polygon(const std::vector<Point>& points) override { m_inner.Polygon(points); }
    void Ellipse(const Rect& box) override { m_inner.Ellipse(box); }
    void FillRect(const Rect& r, const Rgb& c) override { m_inner.FillRect(r, c); }
    void SetPixel(const Point& at, const Rgb& c) override { m_inner.SetPixel(at, c); }
    void Text(const Point& at, std::string_view t) override { m_inner.Text(at, t); }
    void TextInRect(const Rect& r, std::string_view t) override { m_inner.TextInRect(r, t); }

private:
    QPainterCanvas m_inner;
};

// Pixels that differ, as "x,y" texts (the first few).
std::vector<std::string> Differences(const QImage& a, const QImage& b) {
    std::vector<std::string> out;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && out.size() < 10) out.push_back(std::to_string(x) + "," + std::to_string(y));
    return out;
}

TEST_F(MapViewTest, SceneOf500CitiesAndATourIsTheSameDrawnShapeByShape) {
    struct Case {
        const char* name;
        double zoom;
        bool steps;  // a step tour: a colour for each point
        bool pixel;  // pixel pyramid colours: straight sides
    };
    const Case cases[] = {
        {"zoom 100", 100.0, false, false},
        {"zoom 57, step colours", 57.0, true, false},
        {"zoom 133, pixel mode", 133.0, false, true},
        {"zoom 25, crowded", 25.0, false, false},
    };
    doc.m_nMapWidth = 400;
    doc.m_nMapHeight = 400;
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> coord(-10, 410);  // a few just off the map: clipped discs
    for (int i = 0; i < 500; ++i) doc.m_cities.emplace_back(coord(rng), coord(rng));
    Tour tour;
    for (int i = 0; i < 500; ++i) {
        tour.points.push_back(doc.m_cities[static_cast<std::size_t>(i)].GetPoint());
        tour.ids.push_back(i);
    }
    tour.points.push_back(tour.points.front());
    tour.ids.push_back(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_dZoom = c.zoom;
        g_bPixelPyramid = c.pixel;
        g_bQuadPyramid = !c.pixel;
        tour.name = c.steps ? "Step 3" : "Found";
        doc.m_tours = {tour};
        const Size extent = doc.GetViewExtent();
        QImage fast(extent.cx + 20, extent.cy + 20, QImage::Format_RGB32);
        QImage slow = fast;
        fast.fill(Qt::white);
        slow.fill(Qt::white);
        {
            QPainter p(&fast);
            QPainterCanvas canvas(p);
            ASSERT_TRUE(view->DrawScene(canvas));
        }
        {
            QPainter p(&slow);
            ShapeByShapeCanvas canvas(p);
            ASSERT_TRUE(view->DrawScene(canvas));
        }
        EXPECT_EQ(Differences(fast, slow), std::vector<std::string>{});
        // Not a blank picture: discs and strokes were drawn.
        EXPECT_GT(Count(fast, QRect(0, 0, fast.width(), fast.height()), QColor(255, 0, 0)), 1000);
    }
}

}  // namespace

#pragma once
// The drawing port over a QPainter, with the original platform's rules: no antialiasing, wide
// pens with round caps and joins, a zero width as the one-pixel pen, alternate polygon filling
// and rectangles whose right and bottom edges are excluded.

#include <QPainter>

#include "platform/draw/canvas.h"

class QPainterCanvas : public Canvas {
public:
    explicit QPainterCanvas(QPainter& painter);

    Pen SelectPen(const Pen& pen) override;
    Brush SelectBrush(const Brush& brush) override;
    Font SelectFont(const Font& font) override;
    void SetTransparentText(bool transparent) override;

    void Line(const Point& from, const Point& to) override;
    void Polyline(const std::vector<Point>& points) override;
    void Polygon(const std::vector<Point>& points) override;
    void Ellipse(const Rect& box) override;
    void FillRect(const Rect& rect, const Rgb& colour) override;
    void SetPixel(const Point& at, const Rgb& colour) override;
    void Text(const Point& at, std::string_view text) override;
    void TextInRect(const Rect& rect, std::string_view text) override;

private:
    void ApplyPen();
    QPainter& m_painter;
    QFont m_deviceFont;  // what "no font" selects
    Pen m_pen;
    Brush m_brush;
    Font m_font;
    bool m_transparentText = false;
};

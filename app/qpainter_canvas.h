#pragma once
// The drawing port over a QPainter, with the original platform's rules: no antialiasing, wide
// pens with round caps and joins, a zero width as the one-pixel pen, alternate polygon filling
// and rectangles whose right and bottom edges are excluded.

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <optional>
#include <vector>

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
    void Ellipses(const std::vector<Rect>& boxes) override;
    void FillRect(const Rect& rect, const Rgb& colour) override;
    void SetPixel(const Point& at, const Rgb& colour) override;
    void Text(const Point& at, std::string_view text) override;
    void TextInRect(const Rect& rect, std::string_view text) override;
    // The text laid out for the rect's width (lines break at line feeds and between words; a
    // tab moves to the next column of eight widths of "x" in the device's own font), drawn from
    // line first on, as many whole lines as the rect holds. Returns the line after the last one
    // drawn, or -1 when the text was drawn to its end.
    int TextLinesInRect(const Rect& rect, std::string_view text, int first);

private:
    void ApplyPen();
    // An ellipse of the current pen and brush in a box of the given size, drawn once into an
    // image to be stamped wherever a box of that size is; null where stamping is not the same
    // picture (a vector device, a transformed painter).
    const QImage* EllipseStamp(int width, int height);

    QPainter& m_painter;
    // The pens selected last, made once: a map alternates between a few of them per stroke.
    struct CachedPen {
        bool used = false;
        Pen pen;
        QPen qpen;
    };
    CachedPen m_penCache[4];
    int m_nextPenSlot = 0;
    struct Stamp {
        int width;
        int height;
        QImage image;
    };
    std::vector<Stamp> m_stamps;  // for the current pen and brush
    int m_stampMargin = 0;
    std::optional<QFontMetrics> m_metrics;  // of the painter's font; reset when it changes
    QFont m_deviceFont;  // what "no font" selects
    Pen m_pen;
    Brush m_brush;
    Font m_font;
    bool m_transparentText = false;
};

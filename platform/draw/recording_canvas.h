#pragma once
// A canvas for tests: it draws nothing and logs every call as one line of text, so a test can
// compare what was drawn with what it expects, in order.

#include <string>
#include <vector>

#include "platform/draw/canvas.h"

class RecordingCanvas : public Canvas {
public:
    // Starts as a device context does: one-pixel black pen, white brush, no font, opaque text.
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

    // The log, a line per call:
    //   "pen R,G,B wW", "brush R,G,B", "brush hollow", "font FACE N", "transparent 0|1",
    //   "line X,Y X,Y", "polyline X,Y ...", "polygon X,Y ...", "ellipse L,T,R,B",
    //   "fill L,T,R,B R,G,B", "pixel X,Y R,G,B", "text X,Y TEXT", "textrect L,T,R,B TEXT".
    const std::vector<std::string>& Calls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }

    const Pen& CurrentPen() const { return m_pen; }
    const Brush& CurrentBrush() const { return m_brush; }
    const Font& CurrentFont() const { return m_font; }
    bool TransparentText() const { return m_transparent; }

private:
    std::vector<std::string> m_calls;
    Pen m_pen;
    Brush m_brush;
    Font m_font;
    bool m_transparent = false;
};

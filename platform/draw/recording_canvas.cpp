/*
 * Implements the test canvas by turning each Canvas call into one text line appended to m_calls.
 * The helpers below print points, rectangles and colours as comma-separated integers for those
 * lines. Each Select method also swaps the new pen, brush or font into the current state and
 * returns the previous one, so code that restores what it replaced leaves the recorded state as it
 * was. SetTransparentText stores its flag the same way. Drawing calls change no state and only
 * log. Nothing is deduplicated: selecting the same pen twice logs two lines.
 */
#include "platform/draw/recording_canvas.h"

#include <utility>

#include "platform/text/format.h"

namespace {

std::string PointText(const Point& p) { return StrPrintf("%d,%d", p.x, p.y); }

std::string RectText(const Rect& r) { return StrPrintf("%d,%d,%d,%d", r.left, r.top, r.right, r.bottom); }

std::string ColourText(const Rgb& c) { return StrPrintf("%d,%d,%d", c.red, c.green, c.blue); }

// An empty list gives just the name, "polyline"; otherwise each point follows a single space, as
// in "polygon 1,2 3,4".
std::string PointsText(const char* name, const std::vector<Point>& points) {
    std::string s = name;
    for (const Point& p : points) {
        s += ' ';
        s += PointText(p);
    }
    return s;
}

}  // namespace

Pen RecordingCanvas::SelectPen(const Pen& pen) {
    m_calls.push_back("pen " + ColourText(pen.colour) + StrPrintf(" w%d", pen.width));
    return std::exchange(m_pen, pen);
}

Brush RecordingCanvas::SelectBrush(const Brush& brush) {
    // A hollow brush logs no colour, whatever its colour field holds.
    m_calls.push_back(brush.hollow ? std::string("brush hollow") : "brush " + ColourText(brush.colour));
    return std::exchange(m_brush, brush);
}

Font RecordingCanvas::SelectFont(const Font& font) {
    m_calls.push_back(StrPrintf("font %s %d", font.face.c_str(), font.tenthsOfPoint));
    return std::exchange(m_font, font);
}

void RecordingCanvas::SetTransparentText(bool transparent) {
    m_calls.push_back(transparent ? "transparent 1" : "transparent 0");
    m_transparent = transparent;
}

void RecordingCanvas::Line(const Point& from, const Point& to) {
    m_calls.push_back("line " + PointText(from) + " " + PointText(to));
}

void RecordingCanvas::Polyline(const std::vector<Point>& points) { m_calls.push_back(PointsText("polyline", points)); }

void RecordingCanvas::Polygon(const std::vector<Point>& points) { m_calls.push_back(PointsText("polygon", points)); }

void RecordingCanvas::Ellipse(const Rect& box) { m_calls.push_back("ellipse " + RectText(box)); }

void RecordingCanvas::FillRect(const Rect& rect, const Rgb& colour) {
    m_calls.push_back("fill " + RectText(rect) + " " + ColourText(colour));
}

void RecordingCanvas::SetPixel(const Point& at, const Rgb& colour) {
    m_calls.push_back("pixel " + PointText(at) + " " + ColourText(colour));
}

void RecordingCanvas::Text(const Point& at, std::string_view text) {
    m_calls.push_back("text " + PointText(at) + " " + std::string(text));
}

void RecordingCanvas::TextInRect(const Rect& rect, std::string_view text) {
    m_calls.push_back("textrect " + RectText(rect) + " " + std::string(text));
}

#pragma once
// The drawing port: the few operations the map and the pyramids draw with. The application
// implements it over its window system; tests record the calls. Positions and sizes are in
// window pixels; text is in the files' 8-bit code page.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A solid pen; width 0 is the one-pixel pen.
struct Pen {
    Rgb colour;
    int width = 0;
    friend bool operator==(const Pen&, const Pen&) = default;
};

// A solid brush, or none: a hollow brush leaves shapes unfilled.
struct Brush {
    Rgb colour{255, 255, 255};
    bool hollow = false;
    friend bool operator==(const Brush&, const Brush&) = default;
};

struct Font {
    std::string face;
    int tenthsOfPoint = 0;  // scaled to the device's resolution by the canvas
    friend bool operator==(const Font&, const Font&) = default;
};

class Canvas {
public:
    virtual ~Canvas() = default;

    // Each selection returns the one it replaces, so that a drawing step can put it back.
    virtual Pen SelectPen(const Pen& pen) = 0;
    virtual Brush SelectBrush(const Brush& brush) = 0;
    virtual Font SelectFont(const Font& font) = 0;
    // Transparent text leaves the background behind the glyphs as it is.
    virtual void SetTransparentText(bool transparent) = 0;

    // Outlines use the current pen, fills the current brush.
    virtual void Line(const Point& from, const Point& to) = 0;
    virtual void Polyline(const std::vector<Point>& points) = 0;
    virtual void Polygon(const std::vector<Point>& points) = 0;
    // The ellipse inscribed in the rectangle.
    virtual void Ellipse(const Rect& box) = 0;
    // Ellipse for each box in order, with one pen and brush: the same picture, in one call that
    // a canvas may draw faster than one call a box.
    virtual void Ellipses(const std::vector<Rect>& boxes) {
        for (const Rect& box : boxes) Ellipse(box);
    }
    // An opaque fill of the rectangle (right and bottom excluded), without outline.
    virtual void FillRect(const Rect& rect, const Rgb& colour) = 0;
    virtual void SetPixel(const Point& at, const Rgb& colour) = 0;

    // One line of text with its top left corner at the point, in black.
    virtual void Text(const Point& at, std::string_view text) = 0;
    // Text broken into lines at "\n" and between words to fit the rectangle's width, with tabs
    // expanded.
    virtual void TextInRect(const Rect& rect, std::string_view text) = 0;
};

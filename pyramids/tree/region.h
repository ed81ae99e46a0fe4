#pragma once
// The regions of the map that tree-pyramid nodes stand for: a representative point, a rectangle
// (right and bottom edges excluded) and, for the cut kinds, an overlap margin that lets a city
// near a border belong to both siblings.

#include <array>
#include <cstdint>

#include "platform/draw/canvas.h"
#include "platform/geometry.h"

namespace pyramids {

// The colours of the regions, by colour index.
inline constexpr std::array<Rgb, 7> kRegionPalette = {{
    {0, 50, 235}, {0, 255, 100}, {200, 200, 200}, {250, 255, 50}, {200, 55, 250}, {200, 50, 0}, {50, 235, 250}}};

// left <= x < right and top <= y < bottom; a rectangle that is not normalised contains nothing.
bool RectContains(const Rect& rect, const Point& point);

class Region {
public:
    Region() = default;
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
    virtual ~Region();

    // Fills the region on the map in the palette colour of the index (mod 7).
    virtual void Draw(Canvas& dc, int colourIndex) const = 0;
    Point GetPoint() const { return m_point; }
    void SetPoint(const Point& point) { m_point = point; }
    virtual Point GetCenter() const = 0;
    virtual bool ContainsWithOverlap(const Point& point) const = 0;
    virtual bool Contains(const Point& point) const = 0;

    Point m_point;  // the node's representative point, set by the build
};

class RectRegion : public Region {
public:
    explicit RectRegion(const Rect& rect) : m_rect(rect) {}

    void Draw(Canvas& dc, int colourIndex) const override;
    Point GetCenter() const override;
    bool ContainsWithOverlap(const Point& point) const override;
    bool Contains(const Point& point) const override;

    Rect m_rect;
};

class OverlappedRegion : public RectRegion {
public:
    OverlappedRegion(const Rect& rect, double overlap) : RectRegion(rect), m_overlap(overlap) {}

    // The rectangle widened on each side by trunc(width * overlap) and trunc(height * overlap).
    bool ContainsWithOverlap(const Point& point) const override;

    double m_overlap;
};

}  // namespace pyramids

/*
 * Decides whether a new city or obstacle keeps a minimum distance from those placed before it.
 * CityClearance files each entered city in a grid cell at least as wide as the minimum. The cells
 * hold singly linked lists threaded through m_head (per cell) and m_next (per city), so Keeps
 * walks only the 3 by 3 cells around a candidate. CityClearanceScan walks every entered city. Both
 * read the generator's vector by reference, so a city must be written there before Add or Reset
 * enters it.
 */
#include "document/clearance.h"

#include <algorithm>
#include <cmath>

namespace {

// Enough cells for a few cities each on average, and never more than 64 MB of heads.
constexpr double kMaxCells = 16777216.0;

bool TooClose(const Point& a, const City& b, double minimum) { return PointDistance(a, b.GetPoint()) < minimum; }

// Whether p keeps the minimum from its perpendicular foot on a-b; a foot off the segment,
// or a segment without length, does not count.
bool FootKeepsDistance(const Point& p, const Point& a, const Point& b, double minimum) {
    // The vector and its squared length are held in 128-bit integers, so squaring the differences
    // cannot overflow before the one division into t.
    const __int128 vx = static_cast<__int128>(b.x) - a.x;
    const __int128 vy = static_cast<__int128>(b.y) - a.y;
    const __int128 lengthSquared = vx * vx + vy * vy;
    if (lengthSquared == 0) return true;
    const __int128 dot = (static_cast<__int128>(p.x) - a.x) * vx + (static_cast<__int128>(p.y) - a.y) * vy;
    // t places the foot along a-b, 0 at a and 1 at b. Example: a=(0,0), b=(10,0), p=(4,3): dot 40,
    // lengthSquared 100, t 0.4, foot (4,0), distance 3.
    const double t = static_cast<double>(dot) / static_cast<double>(lengthSquared);
    if (t < 0.0 || t > 1.0) return true;
    const double fx = a.x + t * static_cast<double>(vx);
    const double fy = a.y + t * static_cast<double>(vy);
    const double dx = p.x - fx;
    const double dy = p.y - fy;
    // Written as "not less than", so a distance equal to the minimum passes, as in TooClose.
    return !(std::sqrt(dx * dx + dy * dy) < minimum);
}

}  // namespace

bool ObstacleKeepsClearance(const Obstacle& n, const Obstacle& o, double minimum) {
    const Point s = n.GetStartPoint(), e = n.GetEndPoint();
    const Point S = o.GetStartPoint(), E = o.GetEndPoint();
    for (const Point& p : {s, e})
        for (const Point& q : {S, E})
            if (PointDistance(p, q) < minimum) return false;
    // No distance is below 0, so with a zero minimum the feet cannot refuse and are skipped.
    if (minimum == 0.0) return true;
    if (S != E && (!FootKeepsDistance(s, S, E, minimum) || !FootKeepsDistance(e, S, E, minimum))) return false;
    if (s != e && (!FootKeepsDistance(S, s, e, minimum) || !FootKeepsDistance(E, s, e, minimum))) return false;
    return true;
}

CityClearance::CityClearance(const std::vector<City>& cities, double minimum, std::int32_t mapWidth,
                             std::int32_t mapHeight, std::size_t capacity)
    : m_cities(cities), m_minimum(minimum), m_checks(minimum > 0.0) {
    if (m_checks) {
        const double width = std::max<double>(mapWidth, 1.0);
        const double height = std::max<double>(mapHeight, 1.0);
        // About four cells per city plus 16, capped by kMaxCells. Example: capacity 1000, 1000 by
        // 1000 map, minimum 5: limit 4016 and size about 15.78 gives 64 by 64 = 4096 cells. One
        // growth to 17.36 gives 58 by 58 = 3364, which fits.
        const double limit = std::min(kMaxCells, 4.0 * static_cast<double>(capacity) + 16.0);
        // Wider cells than the minimum give the same decisions with fewer cells; the small
        // margin keeps rounding in the division from moving a close city two cells away.
        double size = std::max(minimum, std::sqrt(width * height / limit)) * (1.0 + 1e-9);
        while (std::ceil(width / size) * std::ceil(height / size) > limit) size *= 1.1;
        m_cellSize = size;
        m_columns = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(width / size)));
        m_rows = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(height / size)));
        // -1 marks an empty cell. m_next starts at capacity and Add grows it if an index goes
        // beyond.
        m_head.assign(static_cast<std::size_t>(m_columns * m_rows), -1);
        m_next.assign(capacity, -1);
    }
}

// Cells come from floor division, clamped to the border. Clamping never widens the gap between two
// cell indices, and the cell side is at least the minimum, so two points closer than the minimum
// still share a cell or touch.
std::size_t CityClearance::Cell(const Point& p) const {
    const double cx = std::clamp(std::floor(p.x / m_cellSize), 0.0, static_cast<double>(m_columns - 1));
    const double cy = std::clamp(std::floor(p.y / m_cellSize), 0.0, static_cast<double>(m_rows - 1));
    return static_cast<std::size_t>(static_cast<std::int64_t>(cy) * m_columns + static_cast<std::int64_t>(cx));
}

// Indices are entered in ascending order. Each m_next entry is rewritten by Add, so only the heads
// need clearing.
void CityClearance::Reset(std::size_t count) {
    if (!m_checks) return;
    std::fill(m_head.begin(), m_head.end(), -1);
    for (std::size_t i = 0; i < count; ++i) Add(i);
}

// Pushes the city onto the front of its cell's list. The index is stored as a 32-bit int.
void CityClearance::Add(std::size_t index) {
    if (!m_checks) return;
    if (index >= m_next.size()) m_next.resize(index + 1, -1);
    const std::size_t cell = Cell(m_cities[index].GetPoint());
    m_next[index] = m_head[cell];
    m_head[cell] = static_cast<std::int32_t>(index);
}

// The cell index is split back into column and row. The 3 by 3 window is cut at the grid's edges.
bool CityClearance::Keeps(const Point& candidate) const {
    if (!m_checks) return true;
    const std::size_t cell = Cell(candidate);
    const std::int64_t cx = static_cast<std::int64_t>(cell) % m_columns;
    const std::int64_t cy = static_cast<std::int64_t>(cell) / m_columns;
    for (std::int64_t y = std::max<std::int64_t>(0, cy - 1); y <= std::min(m_rows - 1, cy + 1); ++y) {
        for (std::int64_t x = std::max<std::int64_t>(0, cx - 1); x <= std::min(m_columns - 1, cx + 1); ++x) {
            for (std::int32_t i = m_head[static_cast<std::size_t>(y * m_columns + x)]; i >= 0;
                 i = m_next[static_cast<std::size_t>(i)])
                if (TooClose(candidate, m_cities[static_cast<std::size_t>(i)], m_minimum)) return false;
        }
    }
    return true;
}

bool CityClearanceScan::Keeps(const Point& candidate) const {
    for (std::size_t i = 0; i < m_count; ++i)
        if (TooClose(candidate, m_cities[i], m_minimum)) return false;
    return true;
}

/*
 * Checks and records the points a user clicks into the last tour of the list: cities, stored by
 * index, and obstacle ends, stored as the complement of the obstacle index so their ids are
 * negative. A step is refused when it crosses a wall, turns outside the allowed range at a joined
 * wall corner, repeats a city or closes the tour early. Undo and start over act on the drawn tour
 * or on the spanning tree, whichever is being drawn. PolygonIsClockwise reads a closed tour's
 * orientation from its turning angles.
 */
#include <cmath>

#include "document/document_view.h"
#include "document/tsp_doc.h"
#include "model/segments.h"
#include "platform/text/format.h"
#include "platform/ui/ui_port.h"

namespace {

// A step from p to q crosses wall o when each segment's line separates the other's ends.
bool StepCrossesWall(const Point& p, const Point& q, const Obstacle& o) {
    return SegmentsCross(p.x, p.y, q.x, q.y, o.x1, o.y1, o.x2, o.y2) &&
           SegmentsCross(o.x1, o.y1, o.x2, o.y2, p.x, p.y, q.x, q.y);
}

bool IsWallEnd(const Obstacle& o, const Point& p) { return o.GetStartPoint() == p || o.GetEndPoint() == p; }

}  // namespace

bool CTSPDoc::TourIsComplete(const Tour& tour) const {
    // The closing return to the first city counts again: with 4 cities, 0 1 2 3 0 gives a count of
    // 5.
    return tour.GetCityCount() == static_cast<int>(m_cities.size()) + 1;
}

void CTSPDoc::ShowDrawnTourStatus(const Tour& tour, bool offerDone) {
    // Only city additions pass offerDone, so after an obstacle end the prompt to confirm does not
    // show.
    const bool complete = offerDone && TourIsComplete(tour);
    std::string text;
    if (m_bShowTourLength) {
        text = StrPrintf("Tour length: %.2f  Last segment length: %.2f", tour.length, tour.GetLastSegmentLength());
        if (complete) text += "  Press DONE to confirm this tour and move on.";
    } else if (complete) {
        text = "Press DONE to confirm this tour and move on.";
    } else {
        // With the length hidden and the tour open, the bar shows which test problem of the list
        // is being solved.
        text = StrPrintf("Problem %d of %d", m_nTestIndex + 1, static_cast<int>(m_testFiles.size()));
    }
    Ui().SetStatusText(text);
}

// Checks the turn at a joined wall corner with AngleRangeTest, whose arguments are the corner, the
// point before it, the point after it and the far ends of the two walls, with (-1,-1) for an
// after-point not yet known. A corner is tested when it is added and again when the point after it
// arrives.
bool CTSPDoc::CheckObstacleTurn(const Tour& tour, int number, bool isObstacleEnd, bool startEnd) const {
    if (tour.points.empty()) return true;
    const Point last = tour.points.back();
    const std::int32_t lastId = tour.ids.back();
    const Point none{-1, -1};
    Point q;
    if (isObstacleEnd) {
        const Obstacle& own = m_obstacles[static_cast<std::size_t>(number)];
        q = startEnd ? own.GetStartPoint() : own.GetEndPoint();
        int joined = -1;
        bool joinedAtStart = false;
        if (FindJoinedObstacle(number, startEnd, &joined, &joinedAtStart)) {
            const Obstacle& j = m_obstacles[static_cast<std::size_t>(joined)];
            const Point a = joinedAtStart ? j.GetEndPoint() : j.GetStartPoint();
            const Point b = startEnd ? own.GetEndPoint() : own.GetStartPoint();
            if (!AngleRangeTest(q.x, q.y, last.x, last.y, none.x, none.y, a.x, a.y, b.x, b.y)) return false;
        }
    } else {
        q = m_cities[static_cast<std::size_t>(number)].GetPoint();
    }
    if (tour.points.size() >= 2 && lastId < 0) {
        // Obstacle ids are stored complemented: id -3 gives obstacle 2.
        const int m = ~lastId;
        if (m >= static_cast<int>(m_obstacles.size())) return true;
        const Obstacle& own = m_obstacles[static_cast<std::size_t>(m)];
        const bool atStart = own.GetStartPoint() == last;
        int joined = -1;
        bool joinedAtStart = false;
        if (FindJoinedObstacle(m, atStart, &joined, &joinedAtStart)) {
            const Obstacle& j = m_obstacles[static_cast<std::size_t>(joined)];
            const Point a = joinedAtStart ? j.GetEndPoint() : j.GetStartPoint();
            const Point b = atStart ? own.GetEndPoint() : own.GetStartPoint();
            const Point k = tour.points[tour.points.size() - 2];
            return AngleRangeTest(last.x, last.y, k.x, k.y, q.x, q.y, a.x, a.y, b.x, b.y);
        }
    }
    return true;
}

bool CTSPDoc::AddCityToDrawnTour(int city) {
    // Tests run in order: indices, corner turn, wall crossings, then the rules on repeats and
    // closing; a refused city changes nothing.
    if (m_tours.empty() || city < 0 || city >= static_cast<int>(m_cities.size())) return false;
    Tour& tour = m_tours.back();
    if (!CheckObstacleTurn(tour, city, false, false)) return false;
    const Point q = m_cities[static_cast<std::size_t>(city)].GetPoint();
    if (!m_obstacles.empty() && !tour.points.empty()) {
        const Point p = tour.points.back();
        // Walls that end at the current point are exempt, so a tour standing on a wall end can
        // step away from it.
        for (const Obstacle& o : m_obstacles)
            if (!IsWallEnd(o, p) && StepCrossesWall(p, q, o)) return false;
    }
    if (!tour.ids.empty() && city == tour.ids.back()) return false;
    const bool closing = tour.points.size() >= 2 && city == tour.ids.front();
    if (closing) {
        // Closing needs each city visited once: with 3 cities, 0 1 2 may close with 0, but 0 1 may
        // not.
        if (tour.GetCityCount() != static_cast<int>(m_cities.size())) return false;
    } else {
        for (std::size_t i = 0; i < tour.ids.size(); ++i) {
            if (tour.ids[i] == city) return false;
            // A later entry equal to the first means the tour is already closed, so nothing more
            // is added.
            if (i >= 1 && tour.ids[i] == tour.ids.front()) return false;
        }
    }
    tour.AddPoint(q, city);
    ShowDrawnTourStatus(tour, true);
    UpdateAllViews();
    return true;
}

bool CTSPDoc::AddObstacleEndToDrawnTour(int obstacle, bool startEnd) {
    // An obstacle end can neither start a tour nor follow its closing city.
    if (m_tours.empty() || obstacle < 0 || obstacle >= static_cast<int>(m_obstacles.size())) return false;
    Tour& tour = m_tours.back();
    if (tour.points.empty()) return false;
    if (!CheckObstacleTurn(tour, obstacle, true, startEnd)) return false;
    const Obstacle& own = m_obstacles[static_cast<std::size_t>(obstacle)];
    const Point p = tour.points.back();
    const Point q = startEnd ? own.GetStartPoint() : own.GetEndPoint();
    for (std::size_t k = 0; k < m_obstacles.size(); ++k) {
        if (static_cast<int>(k) == obstacle) continue;
        const Obstacle& o = m_obstacles[k];
        // The step's own wall and any wall touching either end of the step are exempt from the
        // crossing test.
        if (!IsWallEnd(o, p) && !IsWallEnd(o, q) && StepCrossesWall(p, q, o)) return false;
    }
    if (TourIsComplete(tour)) return false;
    if (q == p) return false;
    tour.AddPoint(q, ~obstacle);
    ShowDrawnTourStatus(tour, false);
    UpdateAllViews();
    return true;
}

void CTSPDoc::OnUndoInput() {
    if (m_bDrawingTour && !m_tours.empty()) {
        Tour& tour = m_tours.back();
        // In a retest a tour holding only its first point keeps it.
        if (m_bRetest && tour.points.size() == 1) return;
        tour.Undo();
        ShowDrawnTourStatus(tour, false);
        // An x of -1 marks that there is no last point.
        m_lastPoint = tour.points.empty() ? Point{-1, m_lastPoint.y} : tour.points.back();
    } else if (m_bDrawingTree) {
        // A pending first city is dropped before the tree itself is undone.
        if (m_nTreeFirstCity != -1) {
            m_nTreeFirstCity = -1;
            m_lastPoint.x = -1;
        } else {
            try {
                m_spanningTree.Undo();
            } catch (const std::exception&) {
                // The recorder refuses an undo with nothing to take back; the tree stays.
            }
        }
    }
    UpdateAllViews();
}

void CTSPDoc::OnEditUndo() { OnUndoInput(); }

void CTSPDoc::OnStartOver() {
    if (m_bDrawingTour && !m_tours.empty()) {
        Tour& tour = m_tours.back();
        std::int32_t firstId = -1;
        // A retest keeps the first point: its id and position are saved, the tour cleared and the
        // point put back.
        const bool keepStart = m_bRetest && !tour.points.empty();
        if (keepStart) {
            firstId = tour.ids.front();
            m_lastPoint = tour.points.front();
        }
        tour.StartOver();
        if (keepStart)
            tour.AddPoint(m_lastPoint, firstId);
        else
            m_lastPoint.x = -1;
    } else if (m_bDrawingTree) {
        try {
            m_spanningTree.StartOver();
        } catch (const std::exception&) {
            // As for Undo: a refused start-over leaves the tree as it is.
        }
    }
    Ui().SetStatusText("Starting over");
    UpdateAllViews();
}

// Treats the tour as closed, its last point equal to the first, so it has n-1 vertices whose
// neighbours wrap through n-2 and (i+1)%(n-1). Each turn is the heading in minus the heading out,
// folded near zero; a negative sum gives true. Example: (0,0) (1,0) (1,1) (0,1) (0,0) turns -pi/2
// at each corner, sums to -2pi, true.
bool PolygonIsClockwise(const Tour& tour) {
    const std::size_t n = tour.points.size();
    if (n < 2) return false;
    // The rounded constants, not pi: a turn between them and pi is left as it is.
    constexpr long double kHalf = 3.14159L;
    constexpr long double kFull = 6.28318L;
    long double sum = 0.0L;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const std::size_t prev = i == 0 ? n - 2 : i - 1;
        const std::size_t next = (i + 1) % (n - 1);
        const Point& a = tour.points[prev];
        const Point& b = tour.points[i];
        const Point& c = tour.points[next];
        long double turn = std::atan2(static_cast<long double>(b.y) - a.y, static_cast<long double>(b.x) - a.x) -
                           std::atan2(static_cast<long double>(c.y) - b.y, static_cast<long double>(c.x) - b.x);
        if (turn > kHalf)
            turn -= kFull;
        else if (turn < -kHalf)
            turn += kFull;
        else if (turn == -kHalf || turn == kHalf)
            turn = 0.0L;
        sum += turn;
    }
    return sum < 0.0L;
}

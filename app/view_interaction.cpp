// The map view's mouse input: selection, creation modes, dragging, and the points of drawn tours
// and spanning trees.

#include <QMdiSubWindow>
#include <QMouseEvent>
#include <cmath>

#include "app/doc_window.h"
#include "app/tsp_app.h"
#include "app/tsp_view.h"
#include "document/tsp_doc.h"
#include "platform/ui/job_state.h"
#include "platform/ui/ui_port.h"

namespace {

// The distance the hit test compares: the root of the integer sum of squares.
double HitDistance(const Point& a, std::int32_t x, std::int32_t y) {
    // Widening to 64 bits before subtracting and squaring keeps the sum exact for any two 32-bit
    // coordinates. For example, a = (0, 0) against (3, 4) gives 9 + 16 = 25 and a distance of 5.
    const std::int64_t dx = static_cast<std::int64_t>(a.x) - x;
    const std::int64_t dy = static_cast<std::int64_t>(a.y) - y;
    return std::sqrt(static_cast<double>(dx * dx + dy * dy));
}

// Command ids that ViewCommands stores in the id field of each table entry.
constexpr int kAddCityId = 32782;
constexpr int kAddObstacleId = 32784;
constexpr int kTraceLineId = 32963;
constexpr int kAddClusterId = 32964;
constexpr int kDragCitiesId = 32967;
constexpr int kOptimalWhileDraggingId = 32970;

}  // namespace

// Finds the nearest city and, separately, the nearest obstacle end that lies strictly inside the
// radius read from g_nCitySize, then returns the closer of the two. When nothing is that near, the
// Hit is returned as constructed, and callers read a negative index as a miss.
CTSPView::Hit CTSPView::HitTestCityOrObstacleEnd(std::int32_t x, std::int32_t y) const {
    const double r = g_nCitySize.load();
    int city = -1;
    double cityDistance = 0.0;
    for (std::size_t i = 0; i < m_doc.m_cities.size(); ++i) {
        const double d = HitDistance(m_doc.m_cities[i].GetPoint(), x, y);
        // The comparisons are strict, so a point exactly r away misses. Among equally near cities,
        // the lowest index is kept.
        if (d < r && (city < 0 || d < cityDistance)) {
            city = static_cast<int>(i);
            cityDistance = d;
        }
    }
    int obstacle = -1;
    bool atStart = false;
    double obstacleDistance = 0.0;
    for (std::size_t k = 0; k < m_doc.m_obstacles.size(); ++k) {
        const Obstacle& o = m_doc.m_obstacles[k];
        // Both ends of each obstacle are tested, start first, so a start end wins a tie with the
        // end of the same obstacle.
        for (bool start : {true, false}) {
            const double d = HitDistance(start ? o.GetStartPoint() : o.GetEndPoint(), x, y);
            if (d < r && (obstacle < 0 || d < obstacleDistance)) {
                obstacle = static_cast<int>(k);
                atStart = start;
                obstacleDistance = d;
            }
        }
    }
    Hit hit;
    // The <= gives a city priority over an obstacle end at the same distance.
    if (city >= 0 && (obstacle < 0 || cityDistance <= obstacleDistance)) {
        hit.index = city;
        hit.city = true;
    } else if (obstacle >= 0) {
        hit.index = obstacle;
        hit.obstacle = true;
        hit.start = atStart;
    }
    return hit;
}

void CTSPView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) OnLButtonDown(event->position().toPoint());
}

void CTSPView::mouseMoveEvent(QMouseEvent* event) { OnMouseMove(event->position().toPoint()); }

void CTSPView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) OnLButtonUp(event->position().toPoint());
}

// The press is dispatched by m_mouseDownAction. m_bButtonDown is then set even if the handler
// ignored the press, so later moves reach TrackMouse until the release.
void CTSPView::OnLButtonDown(const QPoint& viewportPoint) {
    const Point p = WindowToMap(viewportPoint);
    switch (m_mouseDownAction) {
        case MouseDownAction::Select: OnMouseDownSelect(p); break;
        case MouseDownAction::Create: OnMouseDownCreate(p); break;
        case MouseDownAction::TourPoint: OnMouseDownTourPoint(p); break;
        case MouseDownAction::TreeEdge: OnMouseDownTreeEdge(p); break;
    }
    m_bButtonDown = true;
}

void CTSPView::OnMouseMove(const QPoint& viewportPoint) {
    if (!m_bButtonDown) return;
    TrackMouse(WindowToMap(viewportPoint));
}

void CTSPView::OnLButtonUp(const QPoint& viewportPoint) { FinishMouseAction(WindowToMap(viewportPoint)); }

// Refreshes every view of the document, then forces a full, synchronous redraw of this viewport:
// repaint() paints before returning, unlike update().
void CTSPView::UpdateAndRepaint() {
    m_doc.UpdateAllViews();
    m_bFullRedraw = true;
    viewport()->repaint();
}

// The rubber-band flag is true only during the synchronous repaint, so the paint code sees it for
// this one pass and ordinary repaints never do.
void CTSPView::RubberBandRepaint() {
    m_bRubberBandPass = true;
    UpdateAndRepaint();
    m_bRubberBandPass = false;
}

// Fails for an obstacle selection or for an index outside the current city list, so callers never
// index m_cities with a negative or out-of-range value.
bool CTSPView::SelectedCity(int* city) const {
    if (m_bObstacleSelected || m_nSelected < 0 || m_nSelected >= static_cast<std::int64_t>(m_doc.m_cities.size()))
        return false;
    *city = m_nSelected;
    return true;
}

// A press on empty space keeps the old selection. A hit selects the city or obstacle and moves
// m_lastPoint to the point that was hit.
void CTSPView::OnMouseDownSelect(const Point& p) {
    const Hit hit = HitTestCityOrObstacleEnd(p.x, p.y);
    if (hit.index < 0) return;
    if (hit.city) {
        m_doc.m_lastPoint = m_doc.m_cities[static_cast<std::size_t>(hit.index)].GetPoint();
        m_bObstacleSelected = false;
    } else {
        const Obstacle& o = m_doc.m_obstacles[static_cast<std::size_t>(hit.index)];
        m_doc.m_lastPoint = hit.start ? o.GetStartPoint() : o.GetEndPoint();
        m_bObstacleSelected = true;
    }
    m_nSelected = hit.index;
    UpdateAndRepaint();
}

void CTSPView::OnMouseDownCreate(const Point& p) {
    // Cleared first, so a press refused outside the map leaves FinishMouseAction nothing to build
    // from.
    m_bPressTaken = false;
    if (p.x < 0 || p.x >= m_doc.m_nMapWidth || p.y < 0 || p.y >= m_doc.m_nMapHeight) {
        Ui().ShowMessage("Selection outside of TSP area. Aborting.", MB_OK);
        return;
    }
    m_bPressTaken = true;
    // A city is added at once. Obstacle and cluster modes keep only the press point for the
    // release, and a trace starts a fresh point list that TrackMouse extends.
    if (m_bAddCity) {
        m_doc.AddCity(p.x, p.y);
    } else if (m_bAddObstacle || m_bAddCluster) {
        m_pressPoint = p;
    } else if (m_bTraceLine) {
        m_tracePoints.clear();
        m_tracePoints.push_back(p);
    }
}

void CTSPView::OnMouseDownTourPoint(const Point& p) {
    const Hit hit = HitTestCityOrObstacleEnd(p.x, p.y);
    if (hit.index < 0) return;
    // m_lastPoint follows the click only when the document accepts the point into the drawn tour;
    // the view repaints either way.
    if (hit.city) {
        if (m_doc.AddCityToDrawnTour(hit.index))
            m_doc.m_lastPoint = m_doc.m_cities[static_cast<std::size_t>(hit.index)].GetPoint();
    } else if (m_doc.AddObstacleEndToDrawnTour(hit.index, hit.start)) {
        const Obstacle& o = m_doc.m_obstacles[static_cast<std::size_t>(hit.index)];
        m_doc.m_lastPoint = hit.start ? o.GetStartPoint() : o.GetEndPoint();
    }
    UpdateAndRepaint();
}

// Two clicks make an edge. The first chosen city is held in m_nTreeFirstCity, with its point in
// m_lastPoint. Clicking that city again cancels the choice. Clicking another city removes the edge
// between the two if they are connected, or adds it otherwise. Presses that hit no city change
// nothing.
void CTSPView::OnMouseDownTreeEdge(const Point& p) {
    const Hit hit = HitTestCityOrObstacleEnd(p.x, p.y);
    if (!hit.city) return;
    const int k = hit.index;
    const Point at = m_doc.m_cities[static_cast<std::size_t>(k)].GetPoint();
    const int f = m_doc.m_nTreeFirstCity;
    SpanningTree& tree = m_doc.m_spanningTree;
    // A recorder that refuses a click leaves the first city and the cursor as they were.
    try {
        if (f == -1) {
            tree.SelectCity(at.x, at.y, k);
            m_doc.m_nTreeFirstCity = k;
            m_doc.m_lastPoint = at;
        } else if (f == k) {
            tree.UnselectCity(m_doc.m_lastPoint.x, m_doc.m_lastPoint.y, k);
            m_doc.m_lastPoint.x = -1;
            m_doc.m_nTreeFirstCity = -1;
        } else {
            // The coordinates of the first city, saved in m_lastPoint by the first click.
            const Point from = m_doc.m_lastPoint;
            if (tree.AreConnected(f, k))
                tree.RemoveEdge(from.x, from.y, at.x, at.y, f, k);
            else
                tree.AddEdge(from.x, from.y, at.x, at.y, f, k);
            m_doc.m_nTreeFirstCity = -1;
            m_doc.m_lastPoint.x = -1;
        }
    } catch (const std::exception&) {
    }
    UpdateAndRepaint();
}

void CTSPView::TrackMouse(const Point& p) {
    // Obstacle and cluster modes only move the rubber band's current end point, while a trace
    // grows by every move point.
    if (m_bAddObstacle || m_bAddCluster) {
        m_currentPoint = p;
        RubberBandRepaint();
    } else if (m_bTraceLine) {
        m_tracePoints.push_back(p);
        RubberBandRepaint();
    } else if (m_bDragCities) {
        int city = -1;
        // Dragging needs a selected city; with an obstacle selected or nothing selected, the move
        // is ignored.
        if (!SelectedCity(&city)) return;
        m_doc.m_lastPoint = p;
        City& c = m_doc.m_cities[static_cast<std::size_t>(city)];
        c.x = p.x;
        c.y = p.y;
        // A moved city is a changed problem: a save must not write the old distances.
        m_doc.SetModifiedFlag(true);
        m_doc.InvalidateDistances();
        // The exact solver needs four cities; the mode is open from three.
        if (m_bOptimalWhileDragging && m_doc.m_cities.size() > 3) {
            m_doc.SolveExact();
            // Shows the last entry of m_tours after the solve.
            m_nShownTour = static_cast<std::int32_t>(m_doc.m_tours.size()) - 1;
        }
        UpdateAndRepaint();
    }
}

void CTSPView::FinishMouseAction(const Point& p) {
    // The press flag is read and cleared before any branch, so each release consumes one press and
    // the next press starts fresh.
    m_bButtonDown = false;
    const bool pressTaken = m_bPressTaken;
    m_bPressTaken = false;
    const bool inMap = p.x >= 0 && p.x < m_doc.m_nMapWidth && p.y >= 0 && p.y < m_doc.m_nMapHeight;
    if (m_bAddObstacle) {
        if (!pressTaken) return;
        // An obstacle is added only when the release is inside the map and the segment from the
        // press point avoids the existing obstacles. A release outside the map also gets a
        // message.
        if (inMap && m_doc.SegmentAvoidsObstacles(m_pressPoint, p)) {
            m_doc.AddObstacle(m_pressPoint.x, m_pressPoint.y, p.x, p.y);
            return;
        }
        // Nothing added: the last rubber band, red or grey, must not stay on the map.
        UpdateAndRepaint();
        if (!inMap) Ui().ShowMessage("Obstacle end outside of TSP area. Aborting.", MB_OK);
    } else if (m_bTraceLine || m_bAddCluster) {
        // A refused press still clears the trace and repaints, but generates no cities.
        if (pressTaken) m_doc.GenerateCitiesFromMouse(m_bTraceLine, m_tracePoints, m_pressPoint, p);
        m_tracePoints.clear();
        UpdateAndRepaint();
    } else if (m_bDragCities) {
        // Releasing ends the drag by dropping the selection and resetting m_lastPoint to (-1, -1).
        m_nSelected = -1;
        m_doc.m_lastPoint = Point{-1, -1};
        UpdateAndRepaint();
    }
}

void CTSPView::RequestClose() {
    // The framework's Close: the document with every window that shows it.
    QWidget* window = ParentFrame();
    // Both paths queue the close, so it runs only after this call and the current event have
    // returned.
    if (auto* docWindow = qobject_cast<DocWindow*>(window)) {
        QMetaObject::invokeMethod(
            docWindow, [docWindow] { theApp.CloseDocument(docWindow->Document()); }, Qt::QueuedConnection);
        return;
    }
    // Without a parent frame, the view closes itself.
    if (!window) window = this;
    QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
}

// ---- Mode commands ----

void CTSPView::ToggleCreationMode(bool& mode) {
    // The idle flag takes the mode's old value: entering a mode clears g_bIdle, and leaving it
    // sets g_bIdle again.
    g_bIdle = mode;
    mode = !mode;
    // Turning any creation mode off returns the mouse to Select, whatever action was set before
    // it.
    m_mouseDownAction = mode ? MouseDownAction::Create : MouseDownAction::Select;
}

void CTSPView::OnAddCity() { ToggleCreationMode(m_bAddCity); }
void CTSPView::OnAddObstacle() { ToggleCreationMode(m_bAddObstacle); }
void CTSPView::OnTraceLine() { ToggleCreationMode(m_bTraceLine); }
void CTSPView::OnAddCluster() { ToggleCreationMode(m_bAddCluster); }

// Uses the same idle handoff as ToggleCreationMode, but leaves m_mouseDownAction unchanged.
void CTSPView::OnDragCities() {
    g_bIdle = m_bDragCities;
    m_bDragCities = !m_bDragCities;
}

void CTSPView::OnOptimalWhileDragging() { m_bOptimalWhileDragging = !m_bOptimalWhileDragging; }

// The callbacks of each entry capture this, so the table is usable only while this view exists.
CommandTable CTSPView::ViewCommands() {
    CommandTable table;
    auto add = [&](int id, std::string path, void (CTSPView::*run)(), std::function<bool()> enabled,
                   std::function<bool()> checked) {
        CommandEntry e;
        e.id = id;
        e.menuPath = std::move(path);
        e.run = [this, run] { (this->*run)(); };
        e.enabled = std::move(enabled);
        e.checked = std::move(checked);
        table.push_back(std::move(e));
    };
    // A creation mode may be entered only when no other is on and the program is idle.
    auto creation = [this](bool CTSPView::*mode) {
        return [this, mode] {
            // Bools add as 0 or 1, so on counts the creation modes switched on. For example, with
            // Add City on, on is 1, so Add Obstacle is disabled while Add City stays enabled and
            // can be turned off.
            const int on = m_bAddCity + m_bAddObstacle + m_bTraceLine + m_bAddCluster;
            return this->*mode || (on == 0 && g_bIdle.load());
        };
    };
    auto check = [this](bool CTSPView::*mode) { return [this, mode] { return this->*mode; }; };
    add(kAddCityId, "&Creation/&Add City", &CTSPView::OnAddCity, creation(&CTSPView::m_bAddCity),
        check(&CTSPView::m_bAddCity));
    add(kAddObstacleId, "&Creation/Add O&bstacle", &CTSPView::OnAddObstacle, creation(&CTSPView::m_bAddObstacle),
        check(&CTSPView::m_bAddObstacle));
    add(kTraceLineId, "&Creation/&Trace Line Of Cities", &CTSPView::OnTraceLine, creation(&CTSPView::m_bTraceLine),
        check(&CTSPView::m_bTraceLine));
    add(kAddClusterId, "&Creation/Add C&luster Of Cities", &CTSPView::OnAddCluster,
        creation(&CTSPView::m_bAddCluster), check(&CTSPView::m_bAddCluster));
    // Dragging may be switched on only when idle with more than two cities, and switched off at
    // any time.
    add(kDragCitiesId, "&Creation/&Drag Cities", &CTSPView::OnDragCities,
        [this] { return m_bDragCities || (g_bIdle.load() && m_doc.m_cities.size() > 2); },
        check(&CTSPView::m_bDragCities));
    // Enabled while dragging or whenever the program is idle.
    add(kOptimalWhileDraggingId, "&View/&Display Optimal Tour While Dragging", &CTSPView::OnOptimalWhileDragging,
        [this] { return m_bDragCities || g_bIdle.load(); }, check(&CTSPView::m_bOptimalWhileDragging));
    AddDisplayCommands(table);
    return table;
}

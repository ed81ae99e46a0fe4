// The document's distances around obstacles: the matrix made current on demand, the
// reachability check and the straight-segment test of the map view.

#include <cmath>

#include "document/tsp_doc.h"
#include "model/helpers.h"
#include "platform/text/format.h"
#include "platform/ui/job_state.h"
#include "platform/ui/ui_port.h"

namespace {
// Name of the log file that each failure message in this file is appended to.
constexpr const char* kErrorLog = "error.log";
}

// Returns at once while the matrix is still marked valid; the editing methods clear that mark when
// a change can alter distances.
bool CTSPDoc::UpdateDistanceMatrix() {
    if (m_bDistancesValid) return true;
    // Cleared before the size check, so an oversized problem is left with an empty, invalid
    // matrix.
    m_distances.Clear();
    const std::vector<Point> points = ProblemPoints(m_cities, m_obstacles);
    if (points.size() > static_cast<std::size_t>(kMaxMatrixPoints)) {
        AppendToLogFile(
            "UpdateDistanceMatrix(): Too many cities and obstacle endpoints (max 255) algorithm cannot be used without "
            "modification.\n",
            kErrorLog);
        return false;
    }
    // Success marks the matrix current and sets the modified flag, which can reach the views from
    // a worker thread.
    if (m_distances.ComputeShortestPaths(points, static_cast<int>(m_cities.size()), g_pProgressCtrl.load())) {
        m_bDistancesValid = true;
        SetModifiedFlag(true);
        return true;
    }
    // A run stopped by the abort flag fails without a log entry; only other failures are logged.
    if (g_bAbortRequested.load()) return false;
    AppendToLogFile("UpdateDistanceMatrix(): Building Shortest Path Matrix failed\n", kErrorLog);
    return false;
}

// True when each city can reach city 0 through straight unobstructed steps, with obstacle
// endpoints usable as stepping stones; fewer than two cities or too many points give false.
bool CTSPDoc::CheckValidity() {
    const int m = static_cast<int>(m_cities.size());
    if (m < 2) return false;
    const std::vector<Point> points = ProblemPoints(m_cities, m_obstacles);
    const int n = static_cast<int>(points.size());
    if (n > kMaxMatrixPoints) {
        AppendToLogFile(
            "Check TSP validity: Too many cities and obstacle endpoints (max 255) algorithm cannot be used without "
            "modification.\n",
            kErrorLog);
        return false;
    }
    DistanceMatrix visibility(n);
    if (!visibility.ComputeVisibility(points, m)) {
        AppendToLogFile("Check TSP validity: Building Distance Matrix failed\n", kErrorLog);
        return false;
    }
    // Flood fill over the visibility graph from city 0; an entry of 0 (same position) joins.
    std::vector<bool> reached(static_cast<std::size_t>(n), false);
    std::vector<bool> frontier(static_cast<std::size_t>(n), false);
    reached[0] = true;
    frontier[0] = true;
    // A pass also handles points found earlier in the same pass when their index is higher, and
    // passes repeat until one adds nothing. Example: 0 sees 1 and 1 sees 2: the first pass reaches
    // 1 and then 2, the second adds nothing and the loop ends.
    for (bool grew = true; grew;) {
        grew = false;
        for (int j = 0; j < n; ++j) {
            if (!frontier[static_cast<std::size_t>(j)]) continue;
            for (int k = 0; k < n; ++k) {
                if (reached[static_cast<std::size_t>(k)] || visibility.Distance(j, k) < 0) continue;
                reached[static_cast<std::size_t>(k)] = true;
                frontier[static_cast<std::size_t>(k)] = true;
                grew = true;
            }
            frontier[static_cast<std::size_t>(j)] = false;
        }
    }
    // Only the first m points, the cities, must be reached; obstacle endpoints may stay unreached.
    for (int i = 0; i < m; ++i)
        if (!reached[static_cast<std::size_t>(i)]) return false;
    return true;
}

// For each wall, along gives a point's position along it (0 at its start, 1 at its end) and offset
// a signed multiple of its distance from the wall's line; p and q on opposite sides whose crossing
// falls strictly inside the wall block the segment. Example: wall (0,0)-(10,0), p (5,-5), q (5,5):
// offsets 0.5 and -0.5, crossing t 0.5, so false.
bool CTSPDoc::SegmentAvoidsObstacles(const Point& p, const Point& q) const {
    for (const Obstacle& o : m_obstacles) {
        // 64-bit products: the same values as 32-bit ones on any map that fits them, and no
        // overflow on coordinates that do not.
        const std::int64_t dx = static_cast<std::int64_t>(o.x2) - o.x1;
        const std::int64_t dy = static_cast<std::int64_t>(o.y2) - o.y1;
        // A zero-length wall is skipped and blocks nothing.
        if (dx == 0 && dy == 0) continue;
        const double l2 = static_cast<double>(dx * dx + dy * dy);
        auto along = [&](const Point& x) {
            return static_cast<double>((static_cast<std::int64_t>(x.x) - o.x1) * dx + (static_cast<std::int64_t>(x.y) - o.y1) * dy) / l2;
        };
        auto offset = [&](const Point& x) {
            return static_cast<double>((static_cast<std::int64_t>(x.x) - o.x1) * dy - (static_cast<std::int64_t>(x.y) - o.y1) * dx) / l2;
        };
        const double tp = along(p), sp = offset(p);
        const double tq = along(q), sq = offset(q);
        if ((sp > 0 && sq > 0) || (sp < 0 && sq < 0)) continue;
        const double t = tp - sp * (tq - tp) / (sq - sp);
        Ui().SetStatusText(StrPrintf("(%f, %f) : (%f, %f)", tp, sp, tq, sq));
        // A crossing exactly at a wall end (t of 0 or 1) does not block.
        if (t > 0 && t < 1) return false;
    }
    return true;
}

void CTSPDoc::OnCheckValidity() {
    Ui().ShowMessage(CheckValidity() ? "TSP checks out OK." : "One or more cities unreachable", MB_OK);
}

void CTSPDoc::OnDistanceMatrix() {
    if (!UpdateDistanceMatrix()) {
        Ui().ShowMessage("Error building shortest path matrix", MB_OK);
        return;
    }
    std::string text;
    m_distances.FormatPointTable(text);
    Ui().ShowOutput(text);
    m_distances.FormatPathTable(text);
    Ui().ShowOutput(text);
}

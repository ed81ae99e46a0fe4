#include "model/distance_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "model/segments.h"
#include "model/uchar_strings.h"
#include "platform/text/format.h"
#include "platform/ui/job_state.h"
#include "platform/ui/ui_port.h"

namespace {

constexpr Point kNoDirection{-1, -1};

// Paths taken off the search queue between two progress steps and abort checks.
constexpr int kPathsPerProgressStep = 10000;

bool SamePosition(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }

// Lower bounds, for every obstacle end point, on the length still to go to the target, and
// the first step of a path that attains them. Paths may bend only at end points that are not
// left out, and a path stops as soon as it sees its target, as in the search itself.
struct BoundsToTarget {
    std::vector<double> remaining;  // per obstacle end point; infinity when it cannot reach the target
    std::vector<int> next;          // per obstacle end point: the next point of that path
};

}  // namespace

std::vector<Point> ProblemPoints(const std::vector<City>& cities, const std::vector<Obstacle>& obstacles) {
    std::vector<Point> points;
    points.reserve(cities.size() + 2 * obstacles.size());
    for (const City& c : cities) points.push_back(c.GetPoint());
    for (const Obstacle& o : obstacles) {
        points.push_back(o.GetStartPoint());
        points.push_back(o.GetEndPoint());
    }
    return points;
}

DistanceMatrix::DistanceMatrix(int pointCount)
    : m_pathRecordSize(pointCount),
      m_distances(static_cast<std::size_t>(std::max(pointCount, 0)) * std::max(pointCount, 0)),
      m_pointCount(std::max(pointCount, 0)) {}

void DistanceMatrix::Clear() { *this = DistanceMatrix(); }

const PathRecord* DistanceMatrix::Path(int i, int j) const {
    if (m_paths.empty() || i < 0 || j < 0 || i >= m_cityCount || j >= m_cityCount) return nullptr;
    const PathRecord& record = m_paths[static_cast<std::size_t>(i) * m_cityCount + j];
    return record.empty() ? nullptr : &record;
}

bool DistanceMatrix::HiddenByCorner(const std::vector<Point>& points, int corner, int other, bool cornerFirst) {
    const int n = static_cast<int>(points.size());
    int meeting = -1;
    for (int k = m_cityCount; k < n; ++k) {
        if (k != corner && SamePosition(points[k], points[corner])) {
            meeting = k;
            break;
        }
    }
    if (meeting < 0) return false;
    if (corner < meeting) m_scratch[corner - m_cityCount] = 1;

    const Point& p = points[corner];
    const Point& q1 = cornerFirst ? kNoDirection : points[other];
    const Point& q2 = cornerFirst ? points[other] : kNoDirection;
    const Point& e = points[Partner(corner)];
    const Point& f = points[Partner(meeting)];
    return !AngleRangeTest(p.x, p.y, q1.x, q1.y, q2.x, q2.y, e.x, e.y, f.x, f.y);
}

bool DistanceMatrix::ComputeVisibility(const std::vector<Point>& points, int cityCount) {
    const int n = static_cast<int>(points.size());
    // Point numbers are bytes; more points would wrap. Every obstacle needs both of its ends.
    if (points.empty() || points.size() > kMaxMatrixPoints) return false;
    if (cityCount < 0 || cityCount > n || (n - cityCount) % 2 != 0) return false;

    if (m_pointCount != n || m_distances.size() != static_cast<std::size_t>(n) * n)
        m_distances.assign(static_cast<std::size_t>(n) * n, 0.0);
    m_cityCount = cityCount;
    m_pointCount = n;
    m_scratch.assign(n - cityCount, 0);

    const int m = cityCount;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (i == j || SamePosition(points[i], points[j])) {
                At(i, j) = 0.0;
                continue;
            }
            bool blocked = false;
            if (i >= m && HiddenByCorner(points, i, j, true)) blocked = true;
            if (j >= m && HiddenByCorner(points, j, i, false)) blocked = true;
            const Point& pi = points[i];
            const Point& pj = points[j];
            for (int k = m; !blocked && k < n; k += 2) {
                const Point& s = points[k];
                const Point& e = points[k + 1];
                blocked = SegmentsCross(pi.x, pi.y, pj.x, pj.y, s.x, s.y, e.x, e.y) &&
                          SegmentsCross(s.x, s.y, e.x, e.y, pi.x, pi.y, pj.x, pj.y);
            }
            At(i, j) = blocked ? -1.0 : PointDistance(pi, pj);
        }
    }
    return true;
}

namespace {

// Backward from the target over the visibility entries (read in the direction a path walks
// them), in floating point. Addition of a positive length is monotone in floating point, so
// each bound is the least floating-point sum over the paths it covers.
BoundsToTarget ComputeBoundsToTarget(const DistanceMatrix& matrix, const std::vector<std::uint8_t>& leftOut,
                                     int target) {
    const int m = matrix.GetCityCount();
    const int ends = matrix.GetPointCount() - m;
    const double infinity = std::numeric_limits<double>::infinity();
    BoundsToTarget bounds{std::vector<double>(ends, infinity), std::vector<int>(ends, -1)};
    std::vector<char> done(ends, 0);
    std::vector<char> seesTarget(ends, 0);
    for (int e = 0; e < ends; ++e) {
        if (leftOut[e]) {
            done[e] = 1;
            continue;
        }
        const double t = matrix.Distance(m + e, target);
        if (t > 0) {
            seesTarget[e] = 1;
            bounds.remaining[e] = t;
            bounds.next[e] = target;
        }
    }
    for (;;) {
        int closest = -1;
        for (int e = 0; e < ends; ++e)
            if (!done[e] && bounds.remaining[e] < infinity &&
                (closest < 0 || bounds.remaining[e] < bounds.remaining[closest]))
                closest = e;
        if (closest < 0) break;
        done[closest] = 1;
        for (int e = 0; e < ends; ++e) {
            // A path that sees its target goes there at once: those bounds are final.
            if (done[e] || seesTarget[e]) continue;
            const double u = matrix.Distance(m + e, m + closest);
            if (u <= 0) continue;
            const double through = u + bounds.remaining[closest];
            if (through < bounds.remaining[e]) {
                bounds.remaining[e] = through;
                bounds.next[e] = m + closest;
            }
        }
    }
    return bounds;
}

}  // namespace

std::optional<PathRecord> DistanceMatrix::FindShortestPath(int a, int b, const std::vector<Point>& points,
                                                           ProgressSink* progress) {
    const int n = m_pointCount;
    const int m = m_cityCount;
    if (m_distances.empty() || static_cast<int>(points.size()) != n) return std::nullopt;
    if (a < 0 || b < 0 || a >= m || b >= m) return std::nullopt;
    // Searches run one after another for every city pair: an abort must not wait for a search
    // long enough to reach a progress step.
    if (g_bAbortRequested) return std::nullopt;

    const int ends = n - m;
    // Always room for a path through every obstacle end point, whatever the record size.
    const std::size_t recordSize = static_cast<std::size_t>(std::max(m_pathRecordSize, ends + 3));
    const std::vector<std::uint8_t> leftOut = m_scratch.empty() ? std::vector<std::uint8_t>(ends, 0) : m_scratch;

    // The search below is exhaustive within its bound. Two additions keep it fast without
    // changing its result:
    // - It starts with a bound just above the length of one valid path instead of infinity.
    //   The result is the first path, in the search's order (fewer bends, then lower numbers),
    //   among those of least length; every bound above that least length finds the same one.
    // - It drops a path when even the lower bound on what is left to go cannot bring it below
    //   the best length. The bound is a floating-point sum over the same entries; the factor
    //   1 - 1e-9 covers its rounding and that of the search's own sums (both well below 1e-12
    //   relative for 255 terms), so a dropped path could never have become the result.
    const BoundsToTarget bounds = ComputeBoundsToTarget(*this, leftOut, b);
    const double infinity = std::numeric_limits<double>::infinity();
    double fromStart = infinity;
    int firstStep = -1;
    if (Distance(a, b) > 0) {
        fromStart = Distance(a, b);
        firstStep = b;
    } else {
        for (int e = 0; e < ends; ++e) {
            const double u = Distance(a, m + e);
            if (leftOut[e] || u <= 0 || bounds.remaining[e] == infinity) continue;
            const double through = u + bounds.remaining[e];
            if (through < fromStart) {
                fromStart = through;
                firstStep = m + e;
            }
        }
    }
    if (firstStep < 0) return std::nullopt;

    double initialLength = 0.0;
    for (int prev = a, p = firstStep;; prev = p, p = bounds.next[p - m]) {
        initialLength += Distance(prev, p);
        if (p == b) break;
    }
    double best = std::nextafter(initialLength, infinity);

    constexpr double kBoundSlack = 1.0 - 1e-9;
    auto remainingFrom = [&](int point) { return point == a ? fromStart : bounds.remaining[point - m]; };

    UCharStringQueue queue;
    {
        UCharString first(new unsigned char[recordSize]());
        first[0] = static_cast<unsigned char>(a);
        first[1] = kPathEnd;
        queue.push(std::move(first));
    }
    UCharString result;
    int counter = 0;
    std::vector<std::uint8_t> visited(ends);

    while (!queue.empty()) {
        UCharString path = std::move(queue.front());
        queue.pop();

        if (counter <= kPathsPerProgressStep) {
            ++counter;
        } else {
            if (progress) progress->StepIt();
            if (g_bAbortRequested) return std::nullopt;
            counter = 0;
        }

        visited = leftOut;
        double length = 0.0;
        std::size_t last = 0;
        for (std::size_t k = 1; path[k] != kPathEnd; ++k) {
            if (path[k] >= m) visited[path[k] - m] = 1;
            length += Distance(path[k - 1], path[k]);
            last = k;
        }
        const int lastPoint = path[last];

        if (length >= best) continue;
        if ((length + remainingFrom(lastPoint)) * kBoundSlack >= best) continue;

        const double toTarget = Distance(lastPoint, b);
        if (toTarget > 0) {
            if (length + toTarget < best) {
                path[last + 1] = static_cast<unsigned char>(b);
                path[last + 2] = kPathEnd;
                result = std::move(path);
                best = length + toTarget;
            }
            continue;
        }
        for (int k = m; k < n; ++k) {
            if (visited[k - m]) continue;
            const double u = Distance(lastPoint, k);
            if (u <= 0 || !(length + u < best)) continue;
            if ((length + u + bounds.remaining[k - m]) * kBoundSlack >= best) continue;
            UCharString longer(new unsigned char[recordSize]);
            std::memcpy(longer.get(), path.get(), recordSize);
            longer[last + 1] = static_cast<unsigned char>(k);
            longer[last + 2] = kPathEnd;
            queue.push(std::move(longer));
        }
    }
    if (!result) return std::nullopt;
    return PathRecord(result.get(), result.get() + recordSize);
}

bool DistanceMatrix::ComputeShortestPaths(const std::vector<Point>& points, int cityCount, ProgressSink* progress) {
    if (points.empty()) return false;
    m_distances.clear();
    m_pointCount = 0;
    if (!ComputeVisibility(points, cityCount)) return false;

    const int n = m_pointCount;
    const int m = cityCount;
    m_cityCount = m;
    m_pathRecordSize = n - m + 3;
    m_paths.assign(static_cast<std::size_t>(m) * m, PathRecord());
    const std::size_t s = static_cast<std::size_t>(m_pathRecordSize);

    for (int i = 0; i < m; ++i) {
        for (int k = 0; k < m; ++k) {
            PathRecord& record = m_paths[static_cast<std::size_t>(i) * m + k];
            if (i == k || Distance(i, k) > 0) {
                record.assign(s, 0);
                record[0] = static_cast<std::uint8_t>(i);
                record[1] = static_cast<std::uint8_t>(k);
                record[2] = kPathEnd;
            } else if (const PathRecord* reverse = Path(k, i); reverse == nullptr) {
                Ui().SetStatusText(StrPrintf("Finding shortest path from %d to %d", i, k));
                std::optional<PathRecord> found = FindShortestPath(i, k, points, progress);
                Ui().SetStatusText("");
                if (!found) return false;
                record = std::move(*found);
            } else {
                std::size_t end = 0;
                while ((*reverse)[end] != kPathEnd) ++end;
                record.assign(s, 0);
                std::reverse_copy(reverse->begin(), reverse->begin() + end, record.begin());
                record[end] = kPathEnd;
            }
        }
    }

    for (int j = 0; j < m; ++j) {
        for (int k = 0; k < m; ++k) {
            if (j == k || Distance(j, k) >= 0) continue;
            const PathRecord& record = m_paths[static_cast<std::size_t>(j) * m + k];
            double length = 0.0;
            for (std::size_t x = 0; record[x + 1] != kPathEnd; ++x)
                length += PointDistance(points[record[x]], points[record[x + 1]]);
            At(j, k) = length;
        }
    }

    m_scratch.clear();
    return true;
}

bool DistanceMatrix::CollectCityPairDistances(const std::vector<Point>& points, int cityCount,
                                              std::vector<double>& straight, std::vector<double>& around) const {
    if (m_distances.empty() || points.empty() || static_cast<int>(points.size()) != m_pointCount) return false;
    if (cityCount != m_cityCount || cityCount > m_pointCount) return false;
    for (int i = 0; i < cityCount; ++i) {
        for (int j = i + 1; j < cityCount; ++j) {
            straight.push_back(PointDistance(points[i], points[j]));
            around.push_back(Distance(i, j));
        }
    }
    return true;
}

void DistanceMatrix::AppendPointLabel(std::string& text, int p, const char* format) const {
    if (p < m_cityCount) {
        text += StrPrintf(format, p);
    } else {
        const int end = p - m_cityCount;
        text += StrPrintf(format, end / 2);
        text += StrPrintf(" %c", end % 2 == 0 ? 'S' : 'E');
    }
}

void DistanceMatrix::FormatPointTable(std::string& text) const {
    const int n = m_distances.empty() ? 0 : m_pointCount;
    text = "\tCities:";
    for (int i = 0; i < m_cityCount; ++i) text += "\t";
    if (n > m_cityCount) text += "Obstacles (S=Start, E=End):";
    text += "\r\n";
    for (int p = 0; p < n; ++p) AppendPointLabel(text, p, "\t%d");
    text += "\r\n";
    for (int i = 0; i < n; ++i) {
        AppendPointLabel(text, i, "%d");
        for (int j = 0; j < n; ++j) {
            const double d = Distance(i, j);
            if (d > 0)
                text += StrPrintf("\t%.1f", d);
            else if (i == j)
                text += "\t0";
            else
                text += "\t";
        }
        text += "\r\n";
    }
}

void DistanceMatrix::FormatPathTable(std::string& text) const {
    const int m = m_distances.empty() ? 0 : m_cityCount;
    text = "\tCities:";
    for (int i = 0; i < m; ++i) text += "\t";
    text += "\r\n";
    for (int i = 0; i < m; ++i) text += StrPrintf("\t%d", i);
    text += "\r\n";
    for (int i = 0; i < m; ++i) {
        text += StrPrintf("%d", i);
        for (int j = 0; j < m; ++j) {
            text += "\t";
            const PathRecord* record = Path(i, j);
            if (!(Distance(i, j) > 0) || record == nullptr) continue;
            // Intermediate points: from the second entry up to the one before the last city, and
            // never more than a record can hold (a loaded record may lack its terminator).
            std::size_t end = 1;
            while (end < record->size() && (*record)[end] != kPathEnd) ++end;
            const std::size_t most = m_pathRecordSize > 2 ? static_cast<std::size_t>(m_pathRecordSize) - 2 : 0;
            for (std::size_t x = 1; x + 1 < end && x <= most; ++x) {
                const int label = (*record)[x] - m_cityCount;
                if (x > 1) text += "-";
                text += StrPrintf("%d%c", label, label % 2 == 0 ? 's' : 'e');
            }
        }
        text += "\r\n";
    }
}

void DistanceMatrix::FormatCityMatrix(std::string& text) const {
    text.clear();
    const int m = m_distances.empty() ? 0 : m_cityCount;
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) {
            const double d = Distance(i, j);
            text += d == 0 ? std::string("0 ") : StrPrintf("%.3f ", d);
        }
        text += "\n";
    }
}

void DistanceMatrix::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteI32(m_cityCount);
        if (m_cityCount <= 0) return;
        ar.WriteI32(m_pointCount);
        ar.WriteI32(m_pathRecordSize);
        const std::size_t cells = static_cast<std::size_t>(m_pointCount) * m_pointCount;
        for (std::size_t c = 0; c < cells; ++c) ar.WriteDouble(c < m_distances.size() ? m_distances[c] : 0.0);
        const std::size_t s = static_cast<std::size_t>(std::max(m_pathRecordSize, 0));
        const PathRecord none(s, 0);
        for (std::size_t r = 0; r < static_cast<std::size_t>(m_cityCount) * m_cityCount; ++r) {
            // A matrix without a path (visibility only, or partly computed) writes zeros there.
            const PathRecord& record = r < m_paths.size() && m_paths[r].size() == s ? m_paths[r] : none;
            ar.WriteBytes(record.data(), s);
        }
        return;
    }

    Clear();
    const std::int32_t m = ar.ReadI32();
    if (m <= 0) return;
    const std::int32_t n = ar.ReadI32();
    const std::int32_t s = ar.ReadI32();
    if (n < m || s < 0) CArchive::ThrowBadFile("Bad distance matrix.");
    const std::size_t cells = static_cast<std::size_t>(n) * n;
    ar.RequireBytes(cells, sizeof(double));
    std::vector<double> distances(cells);
    for (double& d : distances) d = ar.ReadDouble();
    const std::size_t records = static_cast<std::size_t>(m) * m;
    ar.RequireBytes(records, static_cast<std::size_t>(s));
    std::vector<PathRecord> paths(records, PathRecord(static_cast<std::size_t>(s)));
    for (PathRecord& record : paths) ar.ReadBytes(record.data(), record.size());

    m_cityCount = m;
    m_pointCount = n;
    m_pathRecordSize = s;
    m_distances = std::move(distances);
    m_paths = std::move(paths);
}

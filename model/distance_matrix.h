#pragma once
// Distances between all points of a problem around its obstacles, with the shortest path
// between every pair of cities. Points are numbered cities first (point i is city i), then the
// start and end of each obstacle in obstacle order (points m + 2k and m + 2k + 1). Point
// numbers are stored in bytes and 255 ends a path, so a matrix takes at most 255 points.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/city.h"
#include "model/obstacle.h"
#include "platform/archive/archive.h"
#include "platform/geometry.h"
#include "platform/ui/progress.h"

// A path record: point numbers from the first city to the last, then kPathEnd; the bytes after
// the terminator are zero and carry no meaning.
using PathRecord = std::vector<std::uint8_t>;
constexpr std::uint8_t kPathEnd = 255;
constexpr int kMaxMatrixPoints = 255;

// The problem's point list: the cities in order, then each obstacle's start and end point.
std::vector<Point> ProblemPoints(const std::vector<City>& cities, const std::vector<Obstacle>& obstacles);

class DistanceMatrix {
public:
    // The empty matrix.
    DistanceMatrix() = default;
    // A matrix for visibility checks on pointCount points: no paths.
    explicit DistanceMatrix(int pointCount);

    void Clear();

    // Fills every distance entry: 0 on the diagonal and between points at one position, -1 for
    // a blocked straight segment, else the Euclidean distance. False for an empty point list,
    // more than kMaxMatrixPoints points, or a city count that does not fit the list.
    bool ComputeVisibility(const std::vector<Point>& points, int cityCount);

    // The shortest path from city a to city b around obstacle end points, found breadth-first
    // by number of bends; of equally long paths the one with fewer bends, then lower point
    // numbers, wins. Needs the visibility entries. None when no path exists, on bad arguments
    // or when an abort is requested.
    std::optional<PathRecord> FindShortestPath(int a, int b, const std::vector<Point>& points, ProgressSink* progress);

    // Visibility, then every city-to-city path and length. False for the inputs that
    // ComputeVisibility refuses, when two cities cannot be joined, or on abort; the matrix is
    // then left partly filled.
    bool ComputeShortestPaths(const std::vector<Point>& points, int cityCount, ProgressSink* progress);

    // For every city pair i < j, the straight distance and the matrix entry.
    bool CollectCityPairDistances(const std::vector<Point>& points, int cityCount, std::vector<double>& straight,
                                  std::vector<double>& around) const;

    // Text dumps; each replaces the given text.
    void FormatPointTable(std::string& text) const;
    void FormatPathTable(std::string& text) const;
    void FormatCityMatrix(std::string& text) const;

    // city count; when positive, point count, path record size, the distances and the paths.
    void Serialize(CArchive& ar);

    double Distance(int i, int j) const { return m_distances[static_cast<std::size_t>(i) * m_pointCount + j]; }
    // The record of the path from city i to city j, or null when there is none.
    const PathRecord* Path(int i, int j) const;
    int GetPointCount() const { return m_pointCount; }
    int GetCityCount() const { return m_cityCount; }
    int GetPathRecordSize() const { return m_pathRecordSize; }
    bool HasDistances() const { return !m_distances.empty(); }
    bool HasPaths() const { return !m_paths.empty(); }
    // One flag per obstacle end point, set for the earlier of two coincident obstacle ends,
    // which path searches leave out. Empty outside a computation.
    const std::vector<std::uint8_t>& ScratchFlags() const { return m_scratch; }

    friend bool operator==(const DistanceMatrix&, const DistanceMatrix&) = default;

private:
    double& At(int i, int j) { return m_distances[static_cast<std::size_t>(i) * m_pointCount + j]; }
    int Partner(int p) const { return (p - m_cityCount) % 2 == 0 ? p + 1 : p - 1; }
    // The entry of a point pair where at least one is an obstacle end: -1 when a wall that
    // meets another at that end hides the other point, else 0 (not decided yet).
    bool HiddenByCorner(const std::vector<Point>& points, int corner, int other, bool cornerFirst);
    void AppendPointLabel(std::string& text, int p, const char* format) const;

    int m_pathRecordSize = 0;
    std::vector<double> m_distances;  // row-major, m_pointCount x m_pointCount
    int m_pointCount = 0;
    int m_cityCount = 0;
    std::vector<PathRecord> m_paths;     // m_cityCount x m_cityCount; an empty record is none
    std::vector<std::uint8_t> m_scratch;  // one flag per obstacle end point
};

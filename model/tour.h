#pragma once
// The record every tour travels in: visited points with their vertex ids, the length, the start
// moment, a name, the unsaved flag and a log of every action with its milliseconds since start.
// Stored alone in a tour archive (*.tor).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/archive/archive.h"
#include "platform/geometry.h"

class Tour {
public:
    void Start();
    // id: a city number, or the complement of an obstacle's number for either of its ends.
    void AddPoint(const Point& point, std::int32_t id);
    void Undo();
    void StartOver();
    void Confirm();
    void Clear();

    // The open path length through the points; stored in length when there are two or more.
    double ComputeLength();
    int GetPointCount() const { return static_cast<int>(points.size()); }
    int GetCityCount() const;
    double GetLastSegmentLength() const;
    std::string GetLog() const { return log; }

    void Serialize(CArchive& ar);

    std::vector<Point> points;
    std::vector<std::int32_t> ids;
    std::string log;
    double length = 0.0;
    std::int64_t startTime = 0;  // seconds since 1970
    std::int32_t startSeconds = 0;
    std::int32_t startMilliseconds = 0;
    std::string name = "Unnamed";
    bool unsaved = false;

private:
    // Milliseconds since the start, in 64 bits: a tour never started is decades old.
    std::int64_t MillisecondsSinceStart() const;
    double PathLength() const;
};

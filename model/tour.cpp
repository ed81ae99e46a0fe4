/*
 * Records a tour as a participant draws it. Start reads the clock, empties the tour and begins a
 * tab-separated log. AddPoint, Undo, StartOver and Confirm then each append a log line stamped
 * with milliseconds since that start, and they keep length current. Start must come first, since
 * the stamps count from the stored start seconds and milliseconds. Serialize stores or loads the
 * fields through one CArchive, and a load checks each count against the bytes left.
 */
#include "model/tour.h"

#include <stdexcept>

#include "model/city.h"
#include "model/helpers.h"
#include "platform/text/format.h"

namespace {
// Written ahead of each stored tour; a load reads it and ignores its value.
constexpr std::int32_t kTourArchiveVersion = 1;
}

std::int64_t Tour::MillisecondsSinceStart() const {
    ClockReading now = ReadClock();
    // Seconds and milliseconds are combined separately: started at 100 s 900 ms, a reading of 101
    // s 50 ms gives 1*1000 + 50 - 900 = 150.
    return (now.seconds - startSeconds) * 1000 + now.milliseconds - startMilliseconds;
}

void Tour::Start() {
    ClockReading now = ReadClock();
    startTime = now.seconds;
    startSeconds = static_cast<std::int32_t>(now.seconds);
    startMilliseconds = now.milliseconds;
    // Clear keeps the start fields just set but empties the log and clears unsaved, so both are
    // set after it.
    Clear();
    std::string when;
    // A failed or over-long format leaves the start time blank in the log header.
    if (!FormatLocalTime(startTime, "%#c", &when) || when.size() > 127) when.clear();
    log = "Start time\t" + when + "\nAction\t#\tX\tY\tms after start\n";
    unsaved = true;
}

void Tour::AddPoint(const Point& point, std::int32_t id) {
    std::int64_t ms = MillisecondsSinceStart();
    points.push_back(point);
    ids.push_back(id);
    // A negative id is an obstacle end; ~id gives back its number, so -1 logs obstacle 0.
    if (id >= 0)
        log += StrPrintf("City\t%d\t%d\t%d\t%lld\n", id, point.x, point.y, static_cast<long long>(ms));
    else
        log += StrPrintf("Obstacle\t%d\t%d\t%d\t%lld\n", ~id, point.x, point.y, static_cast<long long>(ms));
    // Only the first id is compared, so the note is logged each time a city equal to the first is
    // added after it.
    if (id >= 0 && ids.size() > 1 && id == ids.front()) log += "Returned to start city\n";
    // The new segment is added to the running length; Undo instead recomputes the whole path.
    if (points.size() > 1) length += PointDistance(points[points.size() - 2], points.back());
}

void Tour::Undo() {
    // Nothing to undo: no log line is written.
    if (points.empty()) return;
    log += StrPrintf("Undo\t\t\t\t%lld\n", static_cast<long long>(MillisecondsSinceStart()));
    points.pop_back();
    if (!ids.empty()) ids.pop_back();
    // Assigning the result also zeroes length for fewer than two points, where ComputeLength
    // leaves the field untouched.
    length = ComputeLength();
}

void Tour::StartOver() {
    log += StrPrintf("StartOver\t\t\t\t%lld\n", static_cast<long long>(MillisecondsSinceStart()));
    points.clear();
    ids.clear();
    length = 0.0;
}

void Tour::Confirm() {
    log += StrPrintf("Confirmed\t\t\t\t%lld\n", static_cast<long long>(MillisecondsSinceStart()));
    length = ComputeLength();
}

void Tour::Clear() {
    points.clear();
    ids.clear();
    length = 0.0;
    log.clear();
    name = "Unnamed";
    unsaved = false;
}

double Tour::PathLength() const {
    double sum = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) sum += PointDistance(points[i - 1], points[i]);
    return sum;
}

double Tour::ComputeLength() {
    if (points.size() < 2) return 0.0;
    length = PathLength();
    return length;
}

int Tour::GetCityCount() const {
    int n = 0;
    for (std::int32_t id : ids) n += id >= 0;
    return n;
}

double Tour::GetLastSegmentLength() const {
    if (points.size() < 2) return 0.0;
    return PointDistance(points[points.size() - 2], points.back());
}

void Tour::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The start time goes into an unsigned 32-bit field, so a later one is refused before
        // anything is written.
        if (startTime > 0xFFFFFFFFLL) throw std::invalid_argument("The start time does not fit the tour file.");
        ar.WriteI32(kTourArchiveVersion);
        ar.WriteDouble(length);
        ar.WriteU32(static_cast<std::uint32_t>(startTime));
        ar.WriteI32(startSeconds);
        ar.WriteI32(startMilliseconds);
        ar.WriteString(log);
        ar.WriteCount(points.size());
        for (const Point& p : points) {
            ar.WriteI32(p.x);
            ar.WriteI32(p.y);
        }
        ar.WriteCount(ids.size());
        for (std::int32_t id : ids) ar.WriteI32(id);
    } else {
        ar.ReadI32();  // version
        length = ar.ReadDouble();
        startTime = ar.ReadI32();  // sign-extended
        startSeconds = ar.ReadI32();
        startMilliseconds = ar.ReadI32();
        log = ar.ReadString();
        // Counts are checked against the bytes left, so a cut file is an end-of-file error
        // rather than a tour padded with zeros.
        std::size_t n = ar.ReadCountOf(8);
        points.assign(n, Point{});
        for (Point& p : points) {
            p.x = ar.ReadI32();
            p.y = ar.ReadI32();
        }
        std::size_t m = ar.ReadCountOf(4);
        // Points and ids go in pairs, so a file whose counts differ is refused.
        if (m != n) CArchive::ThrowBadFile("The tour file has different numbers of points and ids.");
        ids.assign(m, 0);
        for (std::int32_t& id : ids) id = ar.ReadI32();
    }
    unsaved = false;
}

/*
 * Records a user building a spanning tree over the cities as a timed event history. It keeps the
 * current edges, their city pairs, the total length and a union-find of joined cities in step with
 * that history. AddEdge logs any edge between already-joined cities as a failure, so it never
 * closes a cycle. Removals and undos rebuild the union-find from the edge list, because it cannot
 * split. The history is stored as a count, a start time and tagged events; loading replays it to
 * recover the edges, and a text report prints the length and every event.
 */
#include "model/spanning_tree.h"

#include <cmath>
#include <cstdint>
#include <locale>
#include <sstream>

#include "model/city.h"
#include "model/errors.h"
#include "model/helpers.h"
#include "platform/text/text_file.h"
#include "platform/ui/ui_port.h"

// The kind numbers are written to files as event tags, so these values must stay fixed.
static_assert(SpanningTree::event_record::kind_of<SpanningTree::start_event>() == 0);
static_assert(SpanningTree::event_record::kind_of<SpanningTree::add_event>() == 1);
static_assert(SpanningTree::event_record::kind_of<SpanningTree::confirm_event>() == 4);
static_assert(SpanningTree::event_record::kind_of<SpanningTree::failed_add_event>() == 8);

// Components

void SpanningTree::Components::Reset(int cityCount) {
    // Every city starts as its own component of size 1.
    m_set = true;
    m_parent.resize(cityCount);
    for (int i = 0; i < cityCount; ++i) m_parent[i] = i;
    m_size.assign(cityCount, 1);
    m_components = cityCount;
}

void SpanningTree::Components::Drop() {
    m_set = false;
    m_parent.clear();
    m_size.clear();
    m_components = 0;
}

int SpanningTree::Components::Root(int v) const {
    // Union by size keeps every path logarithmic.
    while (m_parent[v] != v) v = m_parent[v];
    return v;
}

// A city outside the sets is never joined to anything, not even to itself.
bool SpanningTree::Components::Joined(int a, int b) const {
    const int n = static_cast<int>(m_parent.size());
    if (a < 0 || b < 0 || a >= n || b >= n) return false;
    return Root(a) == Root(b);
}

void SpanningTree::Components::Join(int a, int b) {
    const int n = static_cast<int>(m_parent.size());
    if (a < 0 || b < 0 || a >= n || b >= n) return;
    int ra = Root(a);
    int rb = Root(b);
    if (ra == rb) return;
    // The smaller tree hangs under the larger root, and the component count drops by one for each
    // real merge.
    if (m_size[ra] < m_size[rb]) std::swap(ra, rb);
    m_parent[rb] = ra;
    m_size[ra] += m_size[rb];
    --m_components;
}

// Recorder

namespace {
// An edge's length comes from its stored end points, not from the cities.
double EdgeLength(const SpanningTree::EdgePoints& e) { return std::sqrt(SquaredDistance({e.x1, e.y1}, {e.x2, e.y2})); }
}  // namespace

SpanningTree::SpanningTree(int cities) : startTime(CurrentTimeSeconds()), cityCount(cities) {}

// Event times are seconds since startTime, which Start resets.
double SpanningTree::Now() const { return CurrentTimeSeconds() - startTime; }

bool SpanningTree::InRange(std::int32_t city) const { return city >= 0 && city < cityCount; }

// Empties the tree but not the history, and sets up the sets for cityCount cities.
void SpanningTree::ResetTree() {
    edges.clear();
    cityPairs.clear();
    length = 0.0;
    connectivity.Reset(cityCount);
    complete = connectivity.AllJoined();
}

// Recomputes the length and the sets from the edge list; this is the only way back after a
// removal, since the sets cannot split.
void SpanningTree::RebuildConnectivity() {
    length = 0.0;
    connectivity.Reset(cityCount);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const CityPair& p = cityPairs[i];
        // A pair with a city out of range still adds its length but joins nothing.
        if (InRange(p.city1) && InRange(p.city2)) connectivity.Join(p.city1, p.city2);
        length += EdgeLength(edges[i]);
    }
    complete = connectivity.AllJoined();
}

// Drops every pair that matches the two cities in either order and keeps the rest in their order;
// returns true when any pair was dropped.
bool SpanningTree::RemovePair(std::int32_t city1, std::int32_t city2) {
    // Edges and pairs are removed at the same indices, so the two lists stay in step even
    // when two cities share a position.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < cityPairs.size(); ++i) {
        const CityPair& p = cityPairs[i];
        if ((p.city1 == city1 && p.city2 == city2) || (p.city1 == city2 && p.city2 == city1)) continue;
        edges[kept] = edges[i];
        cityPairs[kept] = cityPairs[i];
        ++kept;
    }
    const bool removed = kept < cityPairs.size();
    edges.resize(kept);
    cityPairs.resize(kept);
    return removed;
}

void SpanningTree::Start() {
    // Start works only on an empty history; a second Start throws.
    if (!events.empty()) throw recorder_order_error();
    Clear();
    startTime = CurrentTimeSeconds();
    // The start event is at time 0 because startTime was just set.
    events.emplace_back(start_event{0.0});
}

void SpanningTree::Clear() {
    events.clear();
    ResetTree();
}

// Selections are recorded without any check on the city.
void SpanningTree::SelectCity(std::int32_t x, std::int32_t y, std::int32_t city) {
    events.emplace_back(select_event{Now(), x, y, city});
}

void SpanningTree::UnselectCity(std::int32_t x, std::int32_t y, std::int32_t city) {
    events.emplace_back(unselect_event{Now(), x, y, city});
}

void SpanningTree::AddEdge(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t city1,
                           std::int32_t city2) {
    // Selections alone may precede a start; they leave no cities to join.
    if (events.empty() || !connectivity.IsSet()) throw recorder_order_error();
    const double t = Now();
    // Cities out of range or already joined make a failed attempt, which is logged but leaves the
    // tree as it is.
    if (InRange(city1) && InRange(city2) && !connectivity.Joined(city1, city2)) {
        EdgePoints e{x1, y1, x2, y2};
        edges.push_back(e);
        cityPairs.push_back({city1, city2});
        // The length and the complete flag are updated together with the lists, without a rebuild.
        connectivity.Join(city1, city2);
        length += EdgeLength(e);
        complete = connectivity.AllJoined();
        events.emplace_back(add_event{t, x1, y1, x2, y2, city1, city2});
    } else {
        events.emplace_back(failed_add_event{t, x1, y1, x2, y2, city1, city2});
    }
}

void SpanningTree::RemoveEdge(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t city1,
                              std::int32_t city2) {
    // Throws when the cities are not joined. When they are joined only through other edges, no
    // pair matches and the attempt is logged as failed; for example, with edges 0-1 and 1-2,
    // removing 0-2 fails.
    if (events.empty() || !InRange(city1) || !InRange(city2) || !connectivity.Joined(city1, city2))
        throw recorder_order_error();
    const double t = Now();
    const bool removed = RemovePair(city1, city2);
    // Rebuilt even when nothing was removed, which leaves the length and the sets as they were.
    RebuildConnectivity();
    if (removed)
        events.emplace_back(remove_event{t, x1, y1, x2, y2, city1, city2});
    else
        events.emplace_back(failed_add_event{t, x1, y1, x2, y2, city1, city2});
}

void SpanningTree::Undo() {
    // Undo takes the last edge in the list, whichever operation left it there.
    if (events.empty() || edges.empty()) throw recorder_order_error();
    const double t = Now();
    edges.pop_back();
    cityPairs.pop_back();
    RebuildConnectivity();
    events.emplace_back(undo_event{t});
}

void SpanningTree::StartOver() {
    // StartOver needs at least one edge; it keeps the history and empties only the tree.
    if (events.empty() || edges.empty()) throw recorder_order_error();
    const double t = Now();
    ResetTree();
    events.emplace_back(startover_event{t});
}

void SpanningTree::Confirm() {
    // Confirm may be recorded more than once, and GetConfirmTime reports the first.
    if (!connectivity.AllJoined()) throw recorder_order_error();
    events.emplace_back(confirm_event{Now()});
}

bool SpanningTree::AreConnected(std::int32_t a, std::int32_t b) const {
    const auto n = static_cast<std::uint32_t>(cityCount);
    // The unsigned casts turn a negative city into a large value, so one compare rejects both
    // ends; for example, -1 becomes 4294967295.
    if (static_cast<std::uint32_t>(a) >= n || static_cast<std::uint32_t>(b) >= n) return false;
    return connectivity.Joined(a, b);
}

// Returns the time of the first confirm, or 0 when none was recorded.
double SpanningTree::GetConfirmTime() const {
    for (const event_record& e : events)
        if (e.holds<confirm_event>()) return e.get<confirm_event>().t;
    return 0.0;
}

// Rebuilds only the edge and pair lists from the events, mirroring the live operations. The length
// and the sets are left for RebuildConnectivity.
void SpanningTree::ReplayHistory() {
    edges.clear();
    cityPairs.clear();
    length = 0.0;
    for (const event_record& e : events) {
        switch (e.kind()) {
            // Only successful adds append; failed attempts and selections fall through to default.
            case event_record::kind_of<add_event>(): {
                const add_event& a = e.get<add_event>();
                edges.push_back({a.x1, a.y1, a.x2, a.y2});
                cityPairs.push_back({a.city1, a.city2});
                break;
            }
            case event_record::kind_of<remove_event>(): {
                const remove_event& r = e.get<remove_event>();
                RemovePair(r.city1, r.city2);
                break;
            }
            case event_record::kind_of<undo_event>():
                // An undo on an empty list is skipped.
                if (!edges.empty()) {
                    edges.pop_back();
                    cityPairs.pop_back();
                }
                break;
            case event_record::kind_of<startover_event>():
                edges.clear();
                cityPairs.clear();
                break;
            default: break;
        }
    }
}

// The tree file

namespace {

// City payloads share one layout across kinds, and so do edge payloads, so one writer and one
// reader serve each shape; the field order here is the file order.
template <class E>
void WriteCityEvent(CArchive& ar, const E& e) {
    ar.WriteDouble(e.t);
    ar.WriteI32(e.x);
    ar.WriteI32(e.y);
    ar.WriteI32(e.city);
}

template <class E>
void WriteEdgeEvent(CArchive& ar, const E& e) {
    ar.WriteDouble(e.t);
    ar.WriteI32(e.x1);
    ar.WriteI32(e.y1);
    ar.WriteI32(e.x2);
    ar.WriteI32(e.y2);
    ar.WriteI32(e.city1);
    ar.WriteI32(e.city2);
}

template <class E>
E ReadCityEvent(CArchive& ar) {
    E e;
    e.t = ar.ReadDouble();
    e.x = ar.ReadI32();
    e.y = ar.ReadI32();
    e.city = ar.ReadI32();
    return e;
}

template <class E>
E ReadEdgeEvent(CArchive& ar) {
    E e;
    e.t = ar.ReadDouble();
    e.x1 = ar.ReadI32();
    e.y1 = ar.ReadI32();
    e.x2 = ar.ReadI32();
    e.y2 = ar.ReadI32();
    e.city1 = ar.ReadI32();
    e.city2 = ar.ReadI32();
    return e;
}

using ST = SpanningTree;
using Record = ST::event_record;

void WriteEvent(CArchive& ar, const Record& e) {
    // The kind is written first as an int32 tag, then its payload; the kinds that carry only a
    // time write one double.
    ar.WriteI32(e.kind());
    switch (e.kind()) {
        case Record::kind_of<ST::start_event>(): ar.WriteDouble(e.get<ST::start_event>().t); break;
        case Record::kind_of<ST::undo_event>(): ar.WriteDouble(e.get<ST::undo_event>().t); break;
        case Record::kind_of<ST::startover_event>(): ar.WriteDouble(e.get<ST::startover_event>().t); break;
        case Record::kind_of<ST::confirm_event>(): ar.WriteDouble(e.get<ST::confirm_event>().t); break;
        case Record::kind_of<ST::select_event>(): WriteCityEvent(ar, e.get<ST::select_event>()); break;
        case Record::kind_of<ST::unselect_event>(): WriteCityEvent(ar, e.get<ST::unselect_event>()); break;
        case Record::kind_of<ST::add_event>(): WriteEdgeEvent(ar, e.get<ST::add_event>()); break;
        case Record::kind_of<ST::remove_event>(): WriteEdgeEvent(ar, e.get<ST::remove_event>()); break;
        case Record::kind_of<ST::failed_add_event>(): WriteEdgeEvent(ar, e.get<ST::failed_add_event>()); break;
        default: break;
    }
}

// One event, or false for a kind without a known payload.
bool ReadEvent(CArchive& ar, Record* out) {
    // On false, out is left as it was.
    const std::int32_t kind = ar.ReadI32();
    switch (kind) {
        case Record::kind_of<ST::start_event>(): *out = ST::start_event{ar.ReadDouble()}; return true;
        case Record::kind_of<ST::undo_event>(): *out = ST::undo_event{ar.ReadDouble()}; return true;
        case Record::kind_of<ST::startover_event>(): *out = ST::startover_event{ar.ReadDouble()}; return true;
        case Record::kind_of<ST::confirm_event>(): *out = ST::confirm_event{ar.ReadDouble()}; return true;
        case Record::kind_of<ST::select_event>(): *out = ReadCityEvent<ST::select_event>(ar); return true;
        case Record::kind_of<ST::unselect_event>(): *out = ReadCityEvent<ST::unselect_event>(ar); return true;
        case Record::kind_of<ST::add_event>(): *out = ReadEdgeEvent<ST::add_event>(ar); return true;
        case Record::kind_of<ST::remove_event>(): *out = ReadEdgeEvent<ST::remove_event>(ar); return true;
        case Record::kind_of<ST::failed_add_event>(): *out = ReadEdgeEvent<ST::failed_add_event>(ar); return true;
        default: return false;
    }
}

}  // namespace

void SpanningTree::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The count must equal the events that follow it: an event without a kind cannot be
        // written, so it is left out of both and reported once.
        std::int32_t count = 0;
        for (const event_record& e : events) count += !e.empty();
        // The message is shown once per save, however many records are empty.
        if (static_cast<std::size_t>(count) != events.size()) Ui().ShowMessage("Error serializing.", MB_OK);
        ar.WriteI32(count);
        // Layout: an int32 count, a double start time, then each event's tag and payload.
        ar.WriteDouble(startTime);
        for (const event_record& e : events)
            if (!e.empty()) WriteEvent(ar, e);
        return;
    }

    // A file too short for its header leaves the recorder as it was.
    const std::int32_t count = ar.ReadI32();
    const double start = ar.ReadDouble();
    // The start time is taken before any event is read, so it stays even when events fail.
    startTime = start;
    events.clear();
    // A cut file or an unknown kind ends the history there: what follows an unknown kind
    // cannot be told apart from noise. The events read so far stay.
    for (std::int32_t i = 0; i < count; ++i) {
        event_record e;
        bool ok = false;
        // Only event reads are caught here; a throw from the header reads above leaves this
        // function.
        try {
            ok = ReadEvent(ar, &e);
        } catch (const ArchiveException&) {
            ok = false;
        }
        if (!ok) {
            Ui().ShowMessage("Error deserializing.", MB_OK);
            break;
        }
        events.push_back(std::move(e));
    }
    // Edges come back by replay; the length and the sets follow from RebuildConnectivity below.
    ReplayHistory();
    // A spanning tree of n cities has n - 1 edges; the count itself is not stored.
    cityCount = static_cast<int>(edges.size()) + 1;
    RebuildConnectivity();
}

bool SpanningTree::StoreFile(const std::string& path) {
    CArchive ar;
    Serialize(ar);
    // The whole file is built in memory first and then written in one step.
    return WriteFileAtomically(path, ar.Bytes());
}

bool SpanningTree::LoadFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    // Events that fail to read still return true, with the history cut at that point.
    if (!ReadWholeFile(path, &bytes)) return false;
    CArchive ar(std::move(bytes));
    Serialize(ar);
    return true;
}

// The report

namespace {

// Prints whole seconds: values in the int32 range as int32, values below 9e18 in size as int64,
// and anything else, including infinity or NaN, as a double.
void PrintStartSeconds(std::ostream& os, double startTime) {
    const double whole = std::trunc(startTime);
    if (whole >= INT32_MIN && whole <= INT32_MAX)
        os << static_cast<std::int32_t>(whole);
    else if (std::isfinite(whole) && std::fabs(whole) < 9.0e18)
        os << static_cast<std::int64_t>(whole);  // past 2038 the seconds no longer fit 32 bits
    else
        os << whole;
}

template <class E>
void PrintCityEvent(std::ostream& os, const char* name, const E& e) {
    // A negative city prints as its unsigned value, so -1 prints as 4294967295.
    os << name << e.t << "\t" << static_cast<std::uint32_t>(e.city) << "\t( " << e.x << ", " << e.y << " )";
}

template <class E>
void PrintEdgeEvent(std::ostream& os, const char* name, const E& e) {
    // The second city goes on its own line, indented by three tabs under the first.
    os << name << e.t << "\t" << e.city1 << "\t( " << e.x1 << ", " << e.y1 << " )"
       << "\r\n"
       << "\t\t\t" << e.city2 << "\t( " << e.x2 << ", " << e.y2 << " )";
}

}  // namespace

std::string SpanningTree::BuildReport(const double* reference) const {
    std::ostringstream os;
    // The classic locale keeps the decimal point a dot, whatever the user's settings.
    os.imbue(std::locale::classic());
    // cityCount prints unsigned, so a negative count shows as a large number.
    os << "Number of cities: " << static_cast<std::uint32_t>(cityCount) << "\r\n";
    os.precision(10);
    os << "Spanning tree length: " << length << "\r\n";
    if (reference) {
        os.precision(6);
        // A zero reference comes only from cities that all coincide, where every tree is 0 long.
        const double error = *reference != 0.0 ? (length - *reference) / *reference * 100 : 0.0;
        os << "[Error: " << error << "%]\r\n";
    }
    // Event times print with five significant digits.
    os.precision(5);
    os << "History [started at ";
    PrintStartSeconds(os, startTime);
    os << "]:\r\n";
    os << "Event\t\ttime [seconds]\t\r\n";
    for (const event_record& e : events) {
        switch (e.kind()) {
            case event_record::kind_of<start_event>(): os << "START\t\t" << e.get<start_event>().t; break;
            case event_record::kind_of<undo_event>(): os << "UNDO\t\t" << e.get<undo_event>().t; break;
            case event_record::kind_of<startover_event>(): os << "STARTOVER\t" << e.get<startover_event>().t; break;
            case event_record::kind_of<confirm_event>(): os << "CONFIRM\t\t" << e.get<confirm_event>().t; break;
            case event_record::kind_of<select_event>(): PrintCityEvent(os, "SELECT\t\t", e.get<select_event>()); break;
            case event_record::kind_of<unselect_event>():
                PrintCityEvent(os, "UNSELECT\t", e.get<unselect_event>());
                break;
            case event_record::kind_of<add_event>(): PrintEdgeEvent(os, "ADD\t\t", e.get<add_event>()); break;
            case event_record::kind_of<remove_event>(): PrintEdgeEvent(os, "REMOVE\t\t", e.get<remove_event>()); break;
            case event_record::kind_of<failed_add_event>():
                PrintEdgeEvent(os, "FAILED\t\t", e.get<failed_add_event>());
                break;
            // An empty record prints as UNKNOWN.
            default: os << "UNKNOWN"; break;
        }
        os << "\r\n";
    }
    return os.str();
}

std::string SpanningTree::GetReport() const { return BuildReport(nullptr); }

std::string SpanningTree::GetReportWithError(double reference) const { return BuildReport(&reference); }

#pragma once
// The recorder of a spanning tree drawn by a participant: every click becomes a timed event,
// and the current tree (its edges, which cities they join, its length, whether it spans every
// city) follows from the history. The history is what a tree file (*.ust) holds and what the
// text report lists; the tree is rebuilt from it on loading.

#include <cstdint>
#include <string>
#include <vector>

#include "model/auto_juxta.h"
#include "platform/archive/archive.h"

class SpanningTree {
public:
    // Events; t is in seconds since the recorder's start.
    template <int Kind>
    struct timed_event {
        double t = 0.0;
        friend bool operator==(const timed_event&, const timed_event&) = default;
    };
    template <int Kind>
    struct city_event {
        double t = 0.0;
        std::int32_t x = 0;  // the city's position
        std::int32_t y = 0;
        std::int32_t city = 0;
        friend bool operator==(const city_event&, const city_event&) = default;
    };
    template <int Kind>
    struct edge_event {
        double t = 0.0;
        std::int32_t x1 = 0;  // the two end points
        std::int32_t y1 = 0;
        std::int32_t x2 = 0;
        std::int32_t y2 = 0;
        std::int32_t city1 = 0;
        std::int32_t city2 = 0;
        friend bool operator==(const edge_event&, const edge_event&) = default;
    };
    using start_event = timed_event<0>;
    using add_event = edge_event<1>;
    using undo_event = timed_event<2>;
    using startover_event = timed_event<3>;
    using confirm_event = timed_event<4>;
    using select_event = city_event<5>;
    using unselect_event = city_event<6>;
    using remove_event = edge_event<7>;
    using failed_add_event = edge_event<8>;
    using event_record = auto_juxta<start_event, add_event, undo_event, startover_event, confirm_event,
                                    select_event, unselect_event, remove_event, failed_add_event>;

    struct EdgePoints {
        std::int32_t x1 = 0;
        std::int32_t y1 = 0;
        std::int32_t x2 = 0;
        std::int32_t y2 = 0;
        friend bool operator==(const EdgePoints&, const EdgePoints&) = default;
    };
    struct CityPair {
        std::int32_t city1 = 0;
        std::int32_t city2 = 0;
        friend bool operator==(const CityPair&, const CityPair&) = default;
    };

    // Which cities the current edges join, as components of a disjoint-set forest: the same
    // answers as one bit set per city, in memory linear in the city count, so that a tree file
    // cannot demand a quadratic allocation.
    class Components {
    public:
        // No city set at all: the state before the recorder is first started or cleared.
        bool IsSet() const { return m_set; }
        void Reset(int cityCount);
        void Drop();
        bool Joined(int a, int b) const;  // a city is joined to itself
        void Join(int a, int b);
        // Every city joined to city 0; true without any set.
        bool AllJoined() const { return m_components <= 1; }

    private:
        int Root(int v) const;

        bool m_set = false;
        std::vector<int> m_parent;
        std::vector<int> m_size;
        int m_components = 0;
    };

    explicit SpanningTree(int cities = 0);

    // Misuse raises recorder_order_error (21) and leaves the recorder unchanged.
    void Start();
    void Clear();
    void SelectCity(std::int32_t x, std::int32_t y, std::int32_t city);
    void UnselectCity(std::int32_t x, std::int32_t y, std::int32_t city);
    // Cities already joined, or out of range, make a failed-add event and nothing else.
    void AddEdge(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t city1,
                 std::int32_t city2);
    // Removes the edges between the two cities; a failed-add event when they were joined only
    // through other edges.
    void RemoveEdge(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t city1,
                    std::int32_t city2);
    void Undo();
    void StartOver();
    void Confirm();
    bool AreConnected(std::int32_t a, std::int32_t b) const;
    // t of the first confirm event; 0 without one.
    double GetConfirmTime() const;

    // The text report, lines ended by "\r\n"; the second adds the error against a reference
    // length in percent.
    std::string GetReport() const;
    std::string GetReportWithError(double reference) const;

    // The tree file: int32 event count, float64 start time, then each event as an int32 kind
    // and its payload. Loading sets the city count to the number of edges plus one.
    void Serialize(CArchive& ar);
    // The file is replaced through a temporary name, so a failed write keeps the old one.
    bool StoreFile(const std::string& path);
    // False when the file cannot be read; a file too short for its header raises
    // ArchiveException.
    bool LoadFile(const std::string& path);

    double startTime = 0.0;  // seconds since 1970
    std::vector<event_record> events;
    std::vector<EdgePoints> edges;
    std::vector<CityPair> cityPairs;  // entry i joins the ends of edges[i]
    int cityCount = 0;
    Components connectivity;
    double length = 0.0;
    bool complete = false;

private:
    double Now() const;
    bool InRange(std::int32_t city) const;
    // Empties the tree and leaves every city on its own; the history stays.
    void ResetTree();
    void RebuildConnectivity();
    // Removes every edge whose cities are the pair in either order; false when none was.
    bool RemovePair(std::int32_t city1, std::int32_t city2);
    void ReplayHistory();
    std::string BuildReport(const double* reference) const;
};

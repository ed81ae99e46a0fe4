// The layered best-first searches over straight-line distances: the shortest tour by lower
// bounds and, reversed, the longest by upper bounds; and the furthest-neighbour worst tour
// that gives the longest-tour search its bound.

#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <list>
#include <map>
#include <new>

#include "document/tsp_doc.h"
#include "model/search_state.h"
#include "platform/text/format.h"
#include "platform/ui/job_state.h"
#include "platform/ui/progress.h"

namespace {

// City numbers and the fixed count are bytes.
constexpr std::size_t kMaxLayeredCities = 255;
constexpr std::size_t kRingSize = 1000;

// What one stored state costs: its map node and its permutation's block, with the
// allocator's overhead.
std::size_t BytesPerState(std::size_t cities) { return 96 + ((cities + 31) / 16) * 16; }

// As many states as fill half the physical memory: past it the process would be killed,
// losing the user's unsaved work, before the allocator ever fails.
std::size_t DefaultStateLimit(std::size_t cities) {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return SIZE_MAX;
    const double half = static_cast<double>(pages) * static_cast<double>(pageSize) / 2.0;
    return static_cast<std::size_t>(half / static_cast<double>(BytesPerState(cities)));
}

using Layer = std::multimap<float, SearchState>;

// The two directions of the search. Shortest: lower bounds, the smallest key first, keys
// above g dropped. Longest: upper bounds, the largest key (the last inserted among equals)
// first, keys below g dropped.
struct Shortest {
    static float Key(const SearchState& s, const CityDistanceTable& t) { return s.LowerBound(t); }
    static Layer::iterator Take(Layer& layer) { return layer.begin(); }
    static bool Keeps(double key, double g) { return key <= g; }
    static void DropWorse(Layer& layer, float g) { layer.erase(layer.upper_bound(g), layer.end()); }
    static bool Complete(const SearchState& s, const CityDistanceTable& t, SearchState* out) {
        return SearchState::CompleteShortest(s, t, out, &g_bAbortRequested);
    }
};

struct Longest {
    static float Key(const SearchState& s, const CityDistanceTable& t) { return s.UpperBound(t); }
    static Layer::iterator Take(Layer& layer) { return std::prev(layer.end()); }
    static bool Keeps(double key, double g) { return key >= g; }
    static void DropWorse(Layer& layer, float g) { layer.erase(layer.begin(), layer.lower_bound(g)); }
    static bool Complete(const SearchState& s, const CityDistanceTable& t, SearchState* out) {
        return SearchState::CompleteLongest(s, t, out, &g_bAbortRequested);
    }
};

// The greatest fixed count among the last kRingSize expanded states, kept by counts so that a
// step costs no scan of the ring.
class ProgressRing {
public:
    ProgressRing() { m_counts[0] = kRingSize; }
    int Push(std::uint8_t value) {
        std::uint8_t& slot = m_ring[m_counter % kRingSize];
        --m_counts[slot];
        slot = value;
        ++m_counts[value];
        ++m_counter;
        if (value > m_max) m_max = value;
        while (m_max > 0 && m_counts[m_max] == 0) --m_max;
        return m_max;
    }

private:
    std::uint8_t m_ring[kRingSize] = {};
    std::size_t m_counts[256] = {};
    std::uint32_t m_counter = 0;
    int m_max = 0;
};

// How a search ended: with a tour, with no state left that could reach the bound, or stopped
// (abort, time bound, memory).
enum class SearchEnd { found, exhausted, stopped };

template <class Direction>
SearchEnd LayeredSearch(const std::vector<City>& cities, double g, double timeBound, std::uint32_t layerSize,
                   std::uint32_t burstDistance, std::uint32_t burstLayers, ProgressSink* progress,
                   const LayeredSearchOptions& options, SearchState* result, LayeredSearchStats* stats) {
    const std::size_t m = cities.size();
    const std::size_t limit = layerSize == 0 ? 4294967295u : layerSize;
    const std::size_t maxStates = options.maxStates ? options.maxStates : DefaultStateLimit(m);
    if (progress) progress->SetRange(0, static_cast<int>(m));
    const CityDistanceTable table = MakeCityDistanceTable(cities);
    TimeBound time(timeBound, options.clock);
    ProgressRing ring;
    int lastSent = 0;
    std::size_t stored = 0;
    auto insert = [&](Layer& layer, float key, const SearchState& s) {
        layer.emplace(key, s);
        ++stored;
        if (stats) stats->peakStates = std::max(stats->peakStates, stored);
    };
    auto dropWorse = [&](Layer& layer, float key) {
        const std::size_t before = layer.size();
        Direction::DropWorse(layer, key);
        stored -= before - layer.size();
    };

    std::list<Layer> layers(1);
    std::uint32_t depth = 0;
    const SearchState start(static_cast<int>(m));
    insert(layers.back(), Direction::Key(start, table), start);
    while (!layers.empty()) {
        if (g_bAbortRequested.load() || time.Tick()) return SearchEnd::stopped;
        if (stored > maxStates) return SearchEnd::stopped;
        Layer& R = layers.back();
        if (R.empty()) {
            layers.pop_back();
            --depth;
            continue;
        }
        const auto taken = Direction::Take(R);
        const float F = taken->first;
        SearchState S = std::move(taken->second);
        R.erase(taken);
        --stored;
        if (S.IsComplete()) {
            if (depth == 0) {
                *result = std::move(S);
                return SearchEnd::found;
            }
            Layer& below = *std::prev(layers.end(), 2);
            if (Direction::Keeps(F, g)) {
                g = F;
                dropWorse(below, F);
                insert(below, F, S);
            }
            stored -= R.size();
            layers.pop_back();
            --depth;
        } else if (R.size() >= limit) {
            layers.emplace_back();
            insert(layers.back(), F, S);
            ++depth;
        } else if (depth > burstLayers && S.fixed + static_cast<std::uint64_t>(burstDistance) > m) {
            SearchState completed(0);
            if (!Direction::Complete(S, table, &completed)) return SearchEnd::stopped;
            const float K = Direction::Key(completed, table);
            if (Direction::Keeps(K, g)) {
                g = K;
                dropWorse(R, K);
                insert(R, K, completed);
            }
        } else {
            if (stats) ++stats->expansions;
            if (progress) {
                const int p = ring.Push(S.fixed);
                if (p != lastSent) {
                    progress->SetPos(p);
                    lastSent = p;
                }
            }
            for (std::size_t i = S.fixed; i < m; ++i) {
                SearchState child = S;
                std::swap(child.permutation[child.fixed], child.permutation[i]);
                ++child.fixed;
                const float key = Direction::Key(child, table);
                if (!Direction::Keeps(key, g)) continue;
                if (child.IsComplete()) {
                    g = key;
                    dropWorse(R, key);
                }
                insert(R, key, child);
            }
        }
    }
    return SearchEnd::exhausted;
}

Tour StateTour(const std::vector<City>& cities, const SearchState& s, const std::string& name) {
    Tour tour;
    tour.Start();
    for (std::uint8_t c : s.permutation) tour.AddPoint(cities[c].GetPoint(), c);
    tour.AddPoint(cities[s.permutation[0]].GetPoint(), s.permutation[0]);
    tour.Confirm();
    tour.name = name;
    return tour;
}

// A closed tour's cities as a complete state, turned to start at city 0.
SearchState FromCityZero(const Tour& closed) {
    const std::size_t m = closed.ids.size() - 1;
    SearchState s(static_cast<int>(m));
    const auto zero = std::find(closed.ids.begin(), closed.ids.end() - 1, 0) - closed.ids.begin();
    for (std::size_t i = 0; i < m; ++i)
        s.permutation[i] = static_cast<std::uint8_t>(closed.ids[(static_cast<std::size_t>(zero) + i) % m]);
    s.fixed = static_cast<std::uint8_t>(m);
    return s;
}

}  // namespace

Tour CTSPDoc::FurthestNeighbourTour() const {
    const std::size_t m = m_cities.size();
    // Every start walks m² pairs: with up to 2048 cities (32 MB) each distance is computed once.
    const bool tabled = m <= 2048;
    std::vector<double> table(tabled ? m * m : 0);
    for (std::size_t i = 0; tabled && i < m; ++i)
        for (std::size_t j = i; j < m; ++j)
            table[i * m + j] = table[j * m + i] = PointDistance(m_cities[i].GetPoint(), m_cities[j].GetPoint());
    auto distance = [&](std::size_t a, std::size_t b) {
        return tabled ? table[a * m + b] : PointDistance(m_cities[a].GetPoint(), m_cities[b].GetPoint());
    };
    Tour best;
    std::vector<bool> visited(m);
    for (std::size_t b = 0; b < m; ++b) {
        Tour tour;
        tour.Start();
        tour.AddPoint(m_cities[b].GetPoint(), static_cast<std::int32_t>(b));
        std::fill(visited.begin(), visited.end(), false);
        visited[b] = true;
        std::size_t current = b;
        while (tour.ids.size() < m) {
            // Below 0, so that cities at the current one's place are taken too.
            double farthest = -1.0;
            std::size_t next = current;
            for (std::size_t c = 0; c < m; ++c) {
                if (visited[c]) continue;
                const double d = distance(current, c);
                if (d > farthest) {
                    farthest = d;
                    next = c;
                }
            }
            visited[next] = true;
            tour.AddPoint(m_cities[next].GetPoint(), static_cast<std::int32_t>(next));
            current = next;
        }
        // Copies: the arrays may move as the point is added.
        const Point first = tour.points.front();
        const std::int32_t firstId = tour.ids.front();
        tour.AddPoint(first, firstId);
        tour.Confirm();
        if (tour.length > best.length) best = std::move(tour);
    }
    best.name = "Tour - Furthest Neightbor [worst start]";
    return best;
}

bool CTSPDoc::FurthestNeighbourWorstTour() {
    m_tours.push_back(FurthestNeighbourTour());
    return true;
}

bool CTSPDoc::FindBFSTour(double bound, double timeBound, std::uint32_t layerSize, std::uint32_t burstDistance,
                          std::uint32_t burstLayers, ProgressSink* progress, Tour* tour,
                          const LayeredSearchOptions& options, LayeredSearchStats* stats) {
    if (m_cities.size() > kMaxLayeredCities) return false;
    if (bound < 0.0) return false;
    if (bound == 0.0) bound = DBL_MAX;
    if (m_cities.size() < 3) return false;
    const std::string name = StrPrintf("%s.optimal.tor", m_strTitle.c_str());
    if (m_cities.size() == 3 && m_obstacles.empty()) {
        *tour = StateTour(m_cities, SearchState(3), name);
        return true;
    }
    SearchState result(0);
    try {
        if (LayeredSearch<Shortest>(m_cities, bound, timeBound, layerSize, burstDistance, burstLayers, progress,
                                    options, &result, stats) != SearchEnd::found)
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    *tour = StateTour(m_cities, result, name);
    return true;
}

bool CTSPDoc::FindPessimalTour(double bound, double timeBound, std::uint32_t layerSize, std::uint32_t burstDistance,
                               std::uint32_t burstLayers, ProgressSink* progress, Tour* tour,
                               const LayeredSearchOptions& options, LayeredSearchStats* stats) {
    if (m_cities.size() > kMaxLayeredCities) return false;
    const bool boundFromFurthest = bound == 0.0;
    Tour furthest;
    if (boundFromFurthest) {
        furthest = FurthestNeighbourTour();
        bound = furthest.length;
    }
    if (m_cities.size() < 3) return false;
    const std::string name = StrPrintf("%s.pessimal.tor", m_strTitle.c_str());
    if (m_cities.size() == 3 && m_obstacles.empty()) {
        *tour = StateTour(m_cities, SearchState(3), name);
        return true;
    }
    SearchState result(0);
    SearchEnd end = SearchEnd::stopped;
    try {
        end = LayeredSearch<Longest>(m_cities, bound, timeBound, layerSize, burstDistance, burstLayers, progress,
                                     options, &result, stats);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (end == SearchEnd::stopped) return false;
    // The keys are single precision and the bound is not: when the furthest-neighbour tour is
    // itself the longest, its key may round just below the bound, and the search ends with
    // nothing or with a tour a rounding shorter. That tour is then the answer, from city 0.
    if (end == SearchEnd::exhausted) {
        if (!boundFromFurthest) furthest = FurthestNeighbourTour();
        if (!(static_cast<float>(furthest.length) >= static_cast<float>(bound))) return false;
        *tour = StateTour(m_cities, FromCityZero(furthest), name);
        return true;
    }
    *tour = StateTour(m_cities, result, name);
    // Shorter by more than the double sums' own rounding (the same tour summed from another
    // start may differ in the last bits).
    const double rounding = static_cast<double>(m_cities.size()) * DBL_EPSILON * furthest.length;
    if (boundFromFurthest && furthest.length - tour->length > rounding)
        *tour = StateTour(m_cities, FromCityZero(furthest), name);
    return true;
}

bool CTSPDoc::SolveBFS(double bound, double timeBound, std::uint32_t layerSize, std::uint32_t burstDistance,
                       std::uint32_t burstLayers, ProgressSink* progress) {
    Tour tour;
    if (!FindBFSTour(bound, timeBound, layerSize, burstDistance, burstLayers, progress, &tour)) return false;
    m_tours.push_back(std::move(tour));
    return true;
}

bool CTSPDoc::SolvePessimal(double bound, double timeBound, std::uint32_t layerSize, std::uint32_t burstDistance,
                            std::uint32_t burstLayers, ProgressSink* progress) {
    Tour tour;
    if (!FindPessimalTour(bound, timeBound, layerSize, burstDistance, burstLayers, progress, &tour)) return false;
    m_tours.push_back(std::move(tour));
    return true;
}

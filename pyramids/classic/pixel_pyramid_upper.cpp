// The pixel pyramid's upper layers: the least-change and the random grouping rules, then the
// shared neighbour, port and distance passes.

#include <algorithm>
#include <stdexcept>

#include "platform/text/format.h"
#include "pyramids/classic/pixel_pyramid.h"
#include "pyramids/classic/pixel_pyramid_support.h"
#include "pyramids/classic/random_index.h"

using pixel_pyramid_detail::Advance;
using pixel_pyramid_detail::CheckedCity;
using pixel_pyramid_detail::EraseAt;

// Returns the largest matrix distance between a city of a and a city of b in one layer, or 0 when
// either has no city.
double PixelPyramid::MaxCityDistance(int a, int b, int layer, const DistanceMatrix& matrix) const {
    const Cluster& ca = ClusterAt(layer, a);
    const Cluster& cb = ClusterAt(layer, b);
    double largest = 0.0;
    for (std::int32_t i : ca.m_cities)
        for (std::int32_t j : cb.m_cities) {
            const double d = matrix.Distance(CheckedCity(matrix, i), CheckedCity(matrix, j));
            if (d > largest) largest = d;
        }
    return largest;
}

// Appends to layer i a cluster of the given members of layer i - 1 and sets each member's parent
// to the new index. It gathers the members' cities in order, takes the centre and kind from
// ClusterCentre, and returns the index.
int PixelPyramid::MakeCluster(int i, const std::vector<std::int32_t>& members) {
    std::vector<Cluster>& q = m_layers[static_cast<std::size_t>(i)].m_clusters;
    const std::int32_t index = static_cast<std::int32_t>(q.size());
    Cluster made;
    made.m_members = members;
    for (std::int32_t m : members) {
        Cluster& member = ClusterAt(i - 1, m);
        member.m_parent = index;
        made.m_cities.insert(made.m_cities.end(), member.m_cities.begin(), member.m_cities.end());
    }
    std::int32_t code = made.m_kind;
    const Point centre = ClusterCentre(made.m_members, i, code);
    made.m_x = centre.x;
    made.m_y = centre.y;
    made.m_kind = code;
    q.push_back(std::move(made));
    return index;
}

namespace {

// One candidate pair: cluster j of the layer below and its neighbour n.
struct PairEntry {
    int distance;  // truncated toward zero
    std::int32_t j;
    std::int32_t n;
};

// The first entry of the smallest distance.
int Closest(const std::vector<PairEntry>& list) {
    int best = 0;
    // Ties keep the earlier entry, and distances of 2.1 and 2.9 both count as 2.
    for (int k = 1; k < static_cast<int>(list.size()); ++k)
        if (list[static_cast<std::size_t>(k)].distance < list[static_cast<std::size_t>(best)].distance) best = k;
    return best;
}

// Reads the distance at the same position as the neighbour in m_neighbours, which the pixel pass
// and PortPass keep aligned; a shorter list throws.
double DistanceTo(const Cluster& c, std::size_t neighbourPosition) {
    if (neighbourPosition >= c.m_neighbourDistances.size())
        throw std::invalid_argument("A cluster has no distance for one of its neighbours.");
    return c.m_neighbourDistances[neighbourPosition];
}

}  // namespace

// Builds layer i in three rounds: non-empty clusters paired with non-empty neighbours, then a
// still single non-empty cluster with an empty neighbour, then every cluster left goes up alone.
// Only unclaimed clusters join, so each one below ends with exactly one parent.
void PixelPyramid::LeastChangeRule(int i, const DistanceMatrix& matrix, ProgressSink* bar, std::int64_t step) {
    const int below = i - 1;
    const std::vector<Cluster>& p = m_layers[static_cast<std::size_t>(below)].m_clusters;
    auto parentOf = [&](std::int32_t c) { return ClusterAt(below, c).m_parent; };
    auto empty = [&](std::int32_t c) { return ClusterAt(below, c).m_kind == kPixelEmpty; };

    std::vector<PairEntry> pairs;
    // Each neighbouring pair is listed from both sides; once one copy is used, the parent check
    // drops the other.
    for (std::size_t j = 0; j < p.size(); ++j) {
        if (p[j].m_kind == kPixelEmpty) continue;
        for (std::size_t k = 0; k < p[j].m_neighbours.size(); ++k)
            if (!empty(p[j].m_neighbours[k]))
                pairs.push_back({static_cast<int>(DistanceTo(p[j], k)), static_cast<std::int32_t>(j), p[j].m_neighbours[k]});
    }
    // Two non-empty clusters pair unless one of them has a non-empty neighbour whose farthest
    // city is nearer than the pair's.
    while (!pairs.empty()) {
        // Pairs are taken shortest first by truncated distance. Each draw scans the whole list, so
        // draining it costs the square of its length.
        const int best = Closest(pairs);
        const PairEntry e = pairs[static_cast<std::size_t>(best)];
        EraseAt(pairs, best);
        if (parentOf(e.j) != -1 || parentOf(e.n) != -1) continue;
        // m is the farthest city distance within the candidate pair.
        const double m = MaxCityDistance(e.j, e.n, below, matrix);
        auto closer = [&](std::int32_t a, std::int32_t b) {
            for (std::int32_t c : ClusterAt(below, a).m_neighbours)
                if (c != b && !empty(c) && MaxCityDistance(a, c, below, matrix) < m) return true;
            return false;
        };
        // The pair is rejected if either side has another non-empty neighbour whose farthest city
        // distance is below m.
        if (closer(e.j, e.n) || closer(e.n, e.j)) continue;
        MakeCluster(i, {e.j, e.n});
        Advance(bar, static_cast<std::int64_t>(pairs.size()), step);
    }

    // A non-empty cluster still alone takes an empty neighbour when no nearer one competes.
    for (std::size_t j = 0; j < p.size(); ++j) {
        // pairs is empty here, because the first loop drained it.
        if (p[j].m_kind == kPixelEmpty || p[j].m_parent != -1) continue;
        for (std::size_t k = 0; k < p[j].m_neighbours.size(); ++k)
            if (empty(p[j].m_neighbours[k]))
                pairs.push_back({static_cast<int>(DistanceTo(p[j], k)), static_cast<std::int32_t>(j), p[j].m_neighbours[k]});
    }
    while (!pairs.empty()) {
        const int best = Closest(pairs);
        const PairEntry e = pairs[static_cast<std::size_t>(best)];
        EraseAt(pairs, best);
        if (parentOf(e.j) != -1 || parentOf(e.n) != -1) continue;
        // d is the truncated distance, compared against each neighbour's full distance.
        const double d = e.distance;
        bool nearer = false;
        const Cluster& a = ClusterAt(below, e.j);
        for (std::size_t k = 0; k < a.m_neighbours.size() && !nearer; ++k)
            if (a.m_neighbours[k] != e.n && DistanceTo(a, k) < d) nearer = true;
        const Cluster& b = ClusterAt(below, e.n);
        for (std::size_t k = 0; k < b.m_neighbours.size() && !nearer; ++k)
            if (b.m_neighbours[k] != e.j && !empty(b.m_neighbours[k]) && DistanceTo(b, k) < d) nearer = true;
        if (nearer) continue;
        MakeCluster(i, {e.j, e.n});
        Advance(bar, static_cast<std::int64_t>(pairs.size()), step);
    }

    // Whatever is left, including empty clusters nobody took, goes up alone in random order, and
    // that order decides their indices in layer i.
    std::vector<std::int32_t> singles;
    for (std::size_t j = 0; j < p.size(); ++j)
        if (p[j].m_parent == -1) singles.push_back(static_cast<std::int32_t>(j));
    while (!singles.empty()) {
        const int k = RandomIndex(static_cast<int>(singles.size()));
        MakeCluster(i, {singles[static_cast<std::size_t>(k)]});
        EraseAt(singles, k);
        Advance(bar, static_cast<std::int64_t>(singles.size()), step);
    }
}

// Builds layer i by random growth as in the first layer, except that every cluster drawn becomes a
// member, empty or not, and cities are gathered from all members.
void PixelPyramid::RandomRule(int i, ProgressSink* bar, std::int64_t step) {
    const int below = i - 1;
    std::vector<Cluster>& p = m_layers[static_cast<std::size_t>(below)].m_clusters;
    std::vector<Cluster>& q = m_layers[static_cast<std::size_t>(i)].m_clusters;
    std::vector<std::int32_t> frontier;
    auto appendFree = [&](std::int32_t c) {
        for (std::int32_t n : ClusterAt(below, c).m_neighbours)
            if (ClusterAt(below, n).m_parent == -1) frontier.push_back(n);
    };
    auto setCentre = [&](Cluster& r) {
        std::int32_t code = r.m_kind;
        const Point centre = ClusterCentre(r.m_members, i, code);
        r.m_x = centre.x;
        r.m_y = centre.y;
        r.m_kind = code;
    };
    std::int64_t growth = 0;
    std::int64_t regionCount = 0;

    // Phase 1: a region around every non-empty cluster, growing until it meets another.
    std::vector<std::int32_t> list;
    for (std::size_t j = 0; j < p.size(); ++j)
        if (p[j].m_kind != kPixelEmpty) list.push_back(static_cast<std::int32_t>(j));
    // A non-empty seed grows through unclaimed neighbours until it absorbs another non-empty
    // cluster; growth counts the empty clusters absorbed on the way.
    while (!list.empty()) {
        const int k = RandomIndex(static_cast<int>(list.size()));
        const std::int32_t start = list[static_cast<std::size_t>(k)];
        if (ClusterAt(below, start).m_parent != -1) {
            EraseAt(list, k);
            continue;
        }
        const std::int32_t r = static_cast<std::int32_t>(q.size());
        q.emplace_back();
        q.back().m_members.push_back(start);
        ClusterAt(below, start).m_parent = r;
        frontier.clear();
        appendFree(start);
        while (!frontier.empty()) {
            const int f = frontier.size() == 1 ? 0 : RandomIndex(static_cast<int>(frontier.size()));
            const std::int32_t m = frontier[static_cast<std::size_t>(f)];
            q.back().m_members.push_back(m);
            ClusterAt(below, m).m_parent = r;
            if (ClusterAt(below, m).m_kind != kPixelEmpty) break;
            appendFree(m);
            EraseAt(frontier, f);
            ++growth;
        }
        EraseAt(list, k);
        Cluster& region = q.back();
        // Cities are collected only after growth ends, from every member.
        for (std::int32_t m : region.m_members) {
            const std::vector<std::int32_t>& cities = ClusterAt(below, m).m_cities;
            region.m_cities.insert(region.m_cities.end(), cities.begin(), cities.end());
        }
        setCentre(region);
        ++regionCount;
        Advance(bar, static_cast<std::int64_t>(list.size()), step);
    }

    // Phase 2: the empty rest in regions of about the average size; a cluster that takes
    // nothing joins the region of a neighbour.
    const double average = static_cast<double>(growth) / static_cast<double>(regionCount);
    // Phase 2 starts from unclaimed clusters that have neighbours and grows each one until it
    // reaches the phase-1 average.
    for (std::size_t j = 0; j < p.size(); ++j) {
        if (p[j].m_parent != -1 || p[j].m_neighbours.empty()) continue;
        const std::int32_t r = static_cast<std::int32_t>(q.size());
        q.emplace_back();
        q.back().m_members.push_back(static_cast<std::int32_t>(j));
        p[j].m_parent = r;
        frontier.clear();
        appendFree(static_cast<std::int32_t>(j));
        std::int64_t size = 1;
        bool full = false;
        while (!frontier.empty()) {
            const int f = frontier.size() == 1 ? 0 : RandomIndex(static_cast<int>(frontier.size()));
            const std::int32_t m = frontier[static_cast<std::size_t>(f)];
            q.back().m_members.push_back(m);
            ClusterAt(below, m).m_parent = r;
            ++size;
            if (static_cast<double>(size) >= average) {
                full = true;
                break;
            }
            appendFree(m);
            EraseAt(frontier, f);
        }
        // A start that took nothing had no unclaimed neighbour, so every neighbour already has a
        // parent. The start joins the region of a random neighbour, and that region's centre is
        // recomputed.
        if (!full && size == 1) {
            const std::vector<std::int32_t>& around = p[j].m_neighbours;
            const std::int32_t beside =
                around.size() == 1 ? around.front() : around[static_cast<std::size_t>(RandomIndex(static_cast<int>(around.size())))];
            const std::int32_t t = ClusterAt(below, beside).m_parent;
            q.pop_back();
            Cluster& joined = ClusterAt(i, t);
            joined.m_members.push_back(static_cast<std::int32_t>(j));
            p[j].m_parent = t;
            setCentre(joined);
            continue;
        }
        Cluster& region = q.back();
        for (std::int32_t m : region.m_members) {
            const std::vector<std::int32_t>& cities = ClusterAt(below, m).m_cities;
            region.m_cities.insert(region.m_cities.end(), cities.begin(), cities.end());
        }
        setCentre(region);
        ++regionCount;
        // Progress here follows the count of regions made.
        Advance(bar, regionCount, step);
    }

    // An empty cluster walled off alone has neither neighbour nor parent: carry it up alone, as
    // the least-change rule does, so every cluster below has a parent.
    for (std::size_t j = 0; j < p.size(); ++j)
        if (p[j].m_parent == -1) MakeCluster(i, {static_cast<std::int32_t>(j)});
}

// Adds layer i only when exactly i layers exist and i is at least 2. It groups layer i - 1 under
// the chosen rule, then links the new clusters and gives them ports.
bool PixelPyramid::BuildUpperLayer(int i, const DistanceMatrix& matrix, int flags, ProgressSink* bar) {
    if (i < 2 || m_layers.size() != static_cast<std::size_t>(i)) return false;
    m_layers.emplace_back();
    // The progress step is a tenth of the cluster count below, and at least 1.
    const std::int64_t step =
        std::max<std::int64_t>(static_cast<std::int64_t>(m_layers[static_cast<std::size_t>(i) - 1].m_clusters.size()) / 10, 1);

    if ((flags & kLeastChangeRule) != 0)
        LeastChangeRule(i, matrix, bar, step);
    else
        RandomRule(i, bar, step);

    const std::vector<Cluster>& p = m_layers[static_cast<std::size_t>(i) - 1].m_clusters;
    // Both rules leave every cluster below with a parent, so t is valid. The parents of its
    // neighbours become neighbours of t, each once and never t itself.
    for (std::size_t j = 0; j < p.size(); ++j) {
        Advance(bar, static_cast<std::int64_t>(j), step);
        const std::int32_t t = p[j].m_parent;
        std::vector<std::int32_t>& list = ClusterAt(i, t).m_neighbours;
        for (std::int32_t n : p[j].m_neighbours) {
            const std::int32_t other = ClusterAt(i - 1, n).m_parent;
            if (other != t && std::find(list.begin(), list.end(), other) == list.end()) list.push_back(other);
        }
    }
    // PortPass does not poll the abort flag here; BuildPyramid checks it after this call returns.
    return PortPass(i, matrix, bar, step, false);
}

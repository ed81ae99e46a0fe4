// The pixel pyramid's tour search: a cycle of three or four clusters near the top, refined one
// layer at a time down to the pixels.

#include <cfloat>
#include <stdexcept>

#include "model/random.h"
#include "model/segments.h"
#include "platform/text/format.h"
#include "platform/ui/job_state.h"
#include "pyramids/classic/pixel_pyramid.h"
#include "pyramids/classic/pixel_pyramid_support.h"

using pixel_pyramid_detail::CheckedCity;

namespace {

// Only clusters of cities and city-plus-obstacle-end clusters count when choosing the start layer.
bool HoldsCitiesAbove(std::int32_t kind) { return kind == kClusterCities || kind == kPixelCityAndObstacleEnd; }

// True only when SegmentsCross holds for the two segments in both argument orders, the same test
// the build uses for walls.
bool Cross(const Point& a1, const Point& a2, const Point& b1, const Point& b2) {
    return SegmentsCross(a1.x, a1.y, a2.x, a2.y, b1.x, b1.y, b2.x, b2.y) &&
           SegmentsCross(b1.x, b1.y, b2.x, b2.y, a1.x, a1.y, a2.x, a2.y);
}

}  // namespace

// Gives the smallest matrix distance from cluster a of layer to the cities of cluster b one layer
// up, and false when either has no city. At layer 0, a is a pixel and only its first city is used.
bool PixelPyramid::CityGap(int a, int b, int layer, const DistanceMatrix& matrix, double& gap) const {
    const Cluster& ca = ClusterAt(layer, a);
    const Cluster& cb = ClusterAt(layer + 1, b);
    if (cb.m_cities.empty() || ca.m_cities.empty()) return false;
    if (layer == 0) {
        const int first = CheckedCity(matrix, ca.m_cities.front());
        gap = matrix.Distance(first, CheckedCity(matrix, cb.m_cities.front()));
        for (std::int32_t c : cb.m_cities) {
            const double d = matrix.Distance(first, CheckedCity(matrix, c));
            if (d < gap) gap = d;
        }
        return true;
    }
    gap = DBL_MAX;
    for (std::int32_t cbCity : cb.m_cities)
        for (std::int32_t caCity : ca.m_cities) {
            const double d = matrix.Distance(CheckedCity(matrix, cbCity), CheckedCity(matrix, caCity));
            if (d < gap) gap = d;
        }
    return true;
}

bool PixelPyramid::FindTour(std::vector<Tour>& out, const DistanceMatrix& matrix, unsigned int seed,
                            ProgressSink* bar) const {
    if (m_layers.empty() || matrix.GetPointCount() == 0) return false;
    out.clear();
    // Both generators are reseeded, so the same seed gives the same tours.
    CrtSrand(seed);
    MersenneTwisterSeed(seed);

    // The start layer holds three or four city-carrying clusters; three give way to exactly
    // four just below. Layer 0 never starts: its ids are pixels, not cities.
    const int layerCount = static_cast<int>(m_layers.size());
    std::vector<std::int32_t> s;
    // The search starts one layer below the top and moves down.
    int k = layerCount - 2;
    for (; k >= 1; --k) {
        s.clear();
        const std::vector<Cluster>& clusters = m_layers[static_cast<std::size_t>(k)].m_clusters;
        for (std::size_t c = 0; c < clusters.size(); ++c)
            if (HoldsCitiesAbove(clusters[c].m_kind)) s.push_back(static_cast<std::int32_t>(c));
        if (s.size() <= 2) continue;
        // With three clusters, if the layer below has exactly four, the loop continues and starts
        // on those four; otherwise it starts on these three. For example, layer 4 with 3 and layer
        // 3 with 4 start at layer 3.
        if (s.size() == 3) {
            if (k - 1 < 1) break;
            int below = 0;
            for (const Cluster& c : m_layers[static_cast<std::size_t>(k) - 1].m_clusters)
                if (HoldsCitiesAbove(c.m_kind)) ++below;
            if (below == 4) continue;
            break;
        }
        if (s.size() == 4) break;
        // A layer with more than four city clusters gives no start.
        return false;
    }
    if (k < 1) return false;
    if (g_bAbortRequested.load()) return false;

    auto pointOf = [&](int layer, std::int32_t c) {
        const Cluster& cl = ClusterAt(layer, c);
        return Point{cl.m_x, cl.m_y};
    };
    // A recorded tour through the closed cycle.
    auto tourOf = [&](const std::vector<std::int32_t>& cycle, int layer) {
        Tour t;
        t.Start();
        for (std::int32_t c : cycle) {
            std::int32_t id = c;
            // At layer 0 the tour records the pixel's first city instead of the pixel index.
            if (layer == 0) {
                const Cluster& pixel = ClusterAt(0, c);
                if (pixel.m_cities.empty())
                    throw std::invalid_argument(StrPrintf("Pixel %d of the tour holds no city.", c));
                id = CheckedCity(matrix, pixel.m_cities.front());
            }
            t.AddPoint(pointOf(layer, c), id);
        }
        t.Confirm();
        t.name = StrPrintf("Layer %d", layer);
        return t;
    };

    // The cycle is closed by repeating its first entry.
    s.push_back(s.front());
    Tour t1 = tourOf(s, k);
    // With four clusters, the three distinct cycles are compared. Only a strictly shortest one
    // replaces the first, any tie keeps it, and s follows the chosen cycle down.
    if (s.size() == 5) {
        const std::vector<std::int32_t> s2 = {s[0], s[2], s[1], s[3], s[0]};
        const std::vector<std::int32_t> s3 = {s[0], s[2], s[3], s[1], s[0]};
        Tour t2 = tourOf(s2, k);
        Tour t3 = tourOf(s3, k);
        const double l1 = t1.length, l2 = t2.length, l3 = t3.length;
        if (l1 < l2 && l1 < l3) {
            out.push_back(std::move(t1));
        } else if (l2 < l1 && l2 < l3) {
            out.push_back(std::move(t2));
            s = s2;
        } else if (l3 < l2 && l3 < l1) {
            out.push_back(std::move(t3));
            s = s3;
        } else {
            out.push_back(std::move(t1));
        }
    } else {
        out.push_back(std::move(t1));
    }

    // Each pass replaces every cluster of the cycle with its city-carrying members one layer down
    // and records that tour, so out ends with one tour per layer from k to 0.
    for (int layer = k - 1; layer >= 0; --layer) {
        if (bar != nullptr) bar->StepIt();
        if (g_bAbortRequested.load()) return false;
        std::vector<std::int32_t> a;
        const std::size_t open = s.size() - 1;  // the cycle without its closing entry
        for (std::size_t i = 0; i < open; ++i) {
            std::vector<std::int32_t> b;
            for (std::int32_t m : ClusterAt(layer + 1, s[i]).m_members)
                if (KindCarriesCities(ClusterAt(layer, m).m_kind)) b.push_back(m);
            // A single member carries over as it is; with none or more than two, the cluster adds
            // nothing to the next cycle.
            if (b.size() == 1) a.push_back(b[0]);
            if (b.size() != 2) continue;

            const std::int32_t prev = i == 0 ? s[open - 1] : s[i - 1];
            const std::int32_t next = s[i + 1];
            // p is the last point already placed in this layer, or, before any, the centre of the
            // cycle's last cluster; n is the centre of the next cluster above.
            const Point p = a.empty() ? pointOf(layer + 1, s[open - 1]) : pointOf(layer, a.back());
            const Point n = pointOf(layer + 1, next);
            const Point q0 = pointOf(layer, b[0]);
            const Point q1 = pointOf(layer, b[1]);
            const bool first = Cross(p, q0, q1, n);
            const bool second = Cross(p, q1, q0, n);
            bool swap;
            // If exactly one order makes the path p, first, second, n cross itself, the other
            // order is taken.
            if (first != second) {
                swap = first;
            } else {
                double g0Next, g0Prev, g1Next, g1Prev;
                if (!CityGap(b[0], next, layer, matrix, g0Next) || !CityGap(b[0], prev, layer, matrix, g0Prev) ||
                    !CityGap(b[1], next, layer, matrix, g1Next) || !CityGap(b[1], prev, layer, matrix, g1Prev))
                    return false;
                // Otherwise the order with the smaller sum of gaps to the previous and next
                // clusters wins, with b[1] first on a tie.
                swap = g1Prev + g0Next <= g0Prev + g1Next;
            }
            a.push_back(swap ? b[1] : b[0]);
            a.push_back(swap ? b[0] : b[1]);
        }
        // Only a damaged or loaded pyramid loses every city on the way down.
        if (a.empty()) return false;
        a.push_back(a.front());
        s = std::move(a);
        out.push_back(tourOf(s, layer));
    }
    return true;
}

// The pixel pyramid's build driver, its pixel layer, first layer, colouring and the shared
// centre and distance rules.

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "model/random.h"
#include "model/segments.h"
#include "platform/text/format.h"
#include "platform/ui/job_state.h"
#include "pyramids/classic/pixel_pyramid.h"
#include "pyramids/classic/random_index.h"
#include "pyramids/classic/pixel_pyramid_support.h"

using pixel_pyramid_detail::CheckedCity;
using pixel_pyramid_detail::EraseAt;
using pixel_pyramid_detail::Advance;

namespace {

// Reads the shared abort flag; the loops below poll it and return false soon after it is set.
bool Aborted() { return g_bAbortRequested.load(); }

// A point limited to the grid on both sides (cities and walls may lie off the map).
int Clamp(std::int32_t v, int size) { return std::clamp<std::int32_t>(v, 0, size - 1); }

}  // namespace

// The non-const overload reuses the const one's range checks and then casts constness away, which
// holds because it is only reached through a non-const pyramid.
Cluster& PixelPyramid::ClusterAt(int layer, int index) {
    return const_cast<Cluster&>(static_cast<const PixelPyramid*>(this)->ClusterAt(layer, index));
}

// Checks the layer index first and then the cluster index within that layer, throwing
// std::invalid_argument instead of reading out of range; the cross-layer lookups of the build,
// port and tour code go through here.
const Cluster& PixelPyramid::ClusterAt(int layer, int index) const {
    if (layer < 0 || static_cast<std::size_t>(layer) >= m_layers.size())
        throw std::invalid_argument(StrPrintf("No layer %d in the pixel pyramid.", layer));
    const std::vector<Cluster>& clusters = m_layers[static_cast<std::size_t>(layer)].m_clusters;
    if (index < 0 || static_cast<std::size_t>(index) >= clusters.size())
        throw std::invalid_argument(StrPrintf("No cluster %d in layer %d of the pixel pyramid.", index, layer));
    return clusters[static_cast<std::size_t>(index)];
}

// The coordinate differences are widened to 64 bits so that squaring values near the int32 range
// cannot overflow; centres at (0, 0) and (3, 4) give 5.
double PixelPyramid::ClusterDistance(int a, int b, int layer) const {
    const Cluster& ca = ClusterAt(layer, a);
    const Cluster& cb = ClusterAt(layer, b);
    const std::int64_t dx = std::int64_t{ca.m_x} - cb.m_x;
    const std::int64_t dy = std::int64_t{ca.m_y} - cb.m_y;
    return std::sqrt(static_cast<double>(dx * dx + dy * dy));
}

// Takes the truncated mean of those members in layer - 1 whose kind lies in the range
// kPixelCity..kPixelCityAndObstacleEnd; code is in/out and comes back as the new cluster's kind.
// Counted members at x 1 and 2 give x 1, since 3 / 2 truncates.
Point PixelPyramid::ClusterCentre(const std::vector<std::int32_t>& members, int layer, std::int32_t& code) const {
    std::int64_t sumX = 0;
    std::int64_t sumY = 0;
    std::int64_t counted = 0;
    for (std::int32_t m : members) {
        const Cluster& c = ClusterAt(layer - 1, m);
        if (c.m_kind < kPixelCity || c.m_kind > kPixelCityAndObstacleEnd) continue;
        sumX += c.m_x;
        sumY += c.m_y;
        ++counted;
        const std::int32_t k = c.m_kind;
        // The first counted member sets the code: a city pixel gives kClusterCities, an obstacle
        // end gives kClusterObstacleEnds, and any other kind in range is taken as it is. A code
        // other than these three that is passed in is never changed.
        if (code == kPixelEmpty) {
            code = k == kPixelCity ? kClusterCities : k == kPixelObstacleEnd ? kClusterObstacleEnds : k;
        } else if (code == kClusterCities) {
            if (k == kPixelObstacleEnd || k == kClusterObstacleEnds || k == kPixelCityAndObstacleEnd)
                code = kPixelCityAndObstacleEnd;
        } else if (code == kClusterObstacleEnds) {
            if (k == kPixelCity || k == kClusterCities || k == kPixelCityAndObstacleEnd) code = kPixelCityAndObstacleEnd;
        }
    }
    // With no member in range, the centre falls back to the mean of all members and the cluster is
    // marked empty; with no members at all it is (0, 0), which avoids a division by zero.
    if (counted == 0) {
        for (std::int32_t m : members) {
            const Cluster& c = ClusterAt(layer - 1, m);
            sumX += c.m_x;
            sumY += c.m_y;
        }
        counted = static_cast<std::int64_t>(members.size());
        code = kPixelEmpty;
        if (counted == 0) return {0, 0};
    }
    return {static_cast<std::int32_t>(sumX / counted), static_cast<std::int32_t>(sumY / counted)};
}

// Builds layer 0, one cluster per pixel, only on an empty pyramid and only for a grid of
// 1..kMaxPixels pixels, with the product taken in 64 bits. Pixel (x, y) sits at index x + y *
// width, and neighbour lists hold such indices.
bool PixelPyramid::BuildPixelLayer(int width, int height, const std::vector<City>& cities,
                                   const std::vector<Obstacle>& obstacles, ProgressSink* bar) {
    if (!m_layers.empty()) return false;
    if (width < 1 || height < 1 || std::int64_t{width} * height > kMaxPixels) return false;

    Layer layer;
    layer.m_width = width;
    layer.m_height = height;
    layer.m_clusters.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    auto pixel = [&](int x, int y) -> Cluster& {
        return layer.m_clusters[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * width];
    };

    // The bar steps about 200 times over the rows; rowStep is at least 1 so the modulo is defined.
    const int rowStep = std::max(height / 200, 1);
    for (int y = 0; y < height; ++y) {
        if (bar != nullptr && y % rowStep == 1) bar->StepIt();
        for (int x = 0; x < width; ++x) {
            Cluster& p = pixel(x, y);
            p.m_x = x;
            p.m_y = y;
            p.m_kind = kPixelEmpty;
        }
        if (Aborted()) return false;
    }

    // A city off the map is clamped onto the nearest edge pixel; a pixel may hold several city
    // indices, in input order.
    for (std::size_t i = 0; i < cities.size(); ++i) {
        Cluster& p = pixel(Clamp(cities[i].x, width), Clamp(cities[i].y, height));
        p.m_kind = kPixelCity;
        p.m_cities.push_back(static_cast<std::int32_t>(i));
    }
    if (Aborted()) return false;

    for (std::size_t k = 0; k < obstacles.size(); ++k) {
        if (Aborted()) return false;
        const Point s{Clamp(obstacles[k].x1, width), Clamp(obstacles[k].y1, height)};
        const Point e{Clamp(obstacles[k].x2, width), Clamp(obstacles[k].y2, height)};
        // An end that lies on a city pixel marks it as both; otherwise the pixel becomes an
        // obstacle end.
        for (const Point& end : {s, e}) {
            Cluster& p = pixel(end.x, end.y);
            p.m_kind = p.m_kind == kPixelCity ? kPixelCityAndObstacleEnd : kPixelObstacleEnd;
        }
        // An end shared with another wall's start or end becomes a joint. Each wall is compared
        // with every other, so this costs the square of the wall count.
        for (std::size_t other = 0; other < obstacles.size(); ++other) {
            if (other == k) continue;
            const Point os = obstacles[other].GetStartPoint();
            const Point oe = obstacles[other].GetEndPoint();
            if (os == s || oe == s) pixel(s.x, s.y).m_kind = kPixelJoint;
            if (os == e || oe == e) pixel(e.x, e.y).m_kind = kPixelJoint;
        }
    }

    // The layer is moved in, and pixels refers to m_layers[0] because the pyramid was empty on
    // entry.
    m_layers.push_back(std::move(layer));
    Layer& pixels = m_layers[0];
    auto at = [&](int x, int y) -> Cluster& {
        return pixels.m_clusters[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * width];
    };

    // A unit step can only be crossed by a wall whose box meets it.
    struct Box {
        std::int32_t left, top, right, bottom;
    };
    // One box per wall is computed up front, so the per-step test below rejects most walls with
    // four comparisons.
    std::vector<Box> boxes;
    boxes.reserve(obstacles.size());
    for (const Obstacle& o : obstacles)
        boxes.push_back({std::min(o.x1, o.x2), std::min(o.y1, o.y2), std::max(o.x1, o.x2), std::max(o.y1, o.y2)});
    // A unit step from (px, py) to (nx, ny) is blocked when a wall's box overlaps the step and
    // SegmentsCross holds with the step and the wall in both argument orders.
    auto blocked = [&](int px, int py, int nx, int ny) {
        for (std::size_t k = 0; k < obstacles.size(); ++k) {
            const Box& b = boxes[k];
            if (std::max(px, nx) < b.left || std::min(px, nx) > b.right || std::max(py, ny) < b.top ||
                std::min(py, ny) > b.bottom)
                continue;
            const Obstacle& o = obstacles[k];
            if (SegmentsCross(px, py, nx, ny, o.x1, o.y1, o.x2, o.y2) &&
                SegmentsCross(o.x1, o.y1, o.x2, o.y2, px, py, nx, ny))
                return true;
        }
        return false;
    };

    // The second pass links each pixel to its in-grid neighbours above, below, left and right at
    // distance 1.0. Joints get no links and are never linked to, so walls that meet at a joint
    // seal the grid there.
    for (int y = 0; y < height; ++y) {
        if (bar != nullptr && y % rowStep == 1) bar->StepIt();
        for (int x = 0; x < width; ++x) {
            if (Aborted()) return false;
            Cluster& p = at(x, y);
            if (p.m_kind == kPixelJoint) continue;
            // The third entry of each candidate is a flag that is 0 when the step would leave the
            // grid.
            const int candidates[4][3] = {
                {x, y - 1, y > 0}, {x, y + 1, y < height - 1}, {x - 1, y, x > 0}, {x + 1, y, x < width - 1}};
            for (const auto& c : candidates) {
                if (!c[2]) continue;
                if (at(c[0], c[1]).m_kind == kPixelJoint || blocked(x, y, c[0], c[1])) continue;
                // Neighbours and distances are pushed together, so position k in both lists
                // describes the same step.
                p.m_neighbours.push_back(c[0] + c[1] * width);
                p.m_neighbourDistances.push_back(1.0);
            }
        }
    }
    return true;
}

// Runs only when the pixel layer alone exists. Phase 1 seeds a region at each content pixel (any
// kind but empty or joint), phase 2 covers the empty rest, phase 3 links regions whose pixels
// touch, and PortPass then fills in ports and distances.
bool PixelPyramid::BuildFirstLayer(int cityCount, const DistanceMatrix& matrix, int flags, ProgressSink* bar) {
    // Without cities the size limit divides by zero and phase 1 has nothing to grow from.
    if (cityCount <= 0 || m_layers.size() != 1) return false;
    m_layers.emplace_back();
    // These references stay valid because no layer is added until the method returns.
    std::vector<Cluster>& pixels = m_layers[0].m_clusters;
    std::vector<Cluster>& regions = m_layers[1].m_clusters;
    const std::int64_t area = static_cast<std::int64_t>(pixels.size());

    std::vector<std::int32_t> content;
    for (std::size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i].m_kind != kPixelEmpty && pixels[i].m_kind != kPixelJoint)
            content.push_back(static_cast<std::int32_t>(i));
    if (Aborted()) return false;
    if (content.empty()) return false;

    const bool limited = (flags & kLimitFirstLayerSize) != 0;
    // With kLimitFirstLayerSize set, a phase-1 region stops at about area / cityCount pixels;
    // 10000 pixels and 4 cities stop it at 2500.
    const std::int64_t limit = area / cityCount;
    const std::int64_t step1 = std::max<std::int64_t>(area / 10, 1);
    std::int64_t growth = 0;
    std::int64_t regionCount = 0;
    std::vector<std::int32_t> frontier;

    // Pushes the unclaimed neighbours of a pixel. A pixel can be pushed more than once, because it
    // is only claimed when drawn.
    auto appendFree = [&](std::int32_t pixel) {
        for (std::int32_t n : pixels[static_cast<std::size_t>(pixel)].m_neighbours)
            if (pixels[static_cast<std::size_t>(n)].m_parent == -1) frontier.push_back(n);
    };
    auto appendCities = [](Cluster& to, const Cluster& from) {
        to.m_cities.insert(to.m_cities.end(), from.m_cities.begin(), from.m_cities.end());
    };

    // Phase 1: a region around every content pixel, growing until it meets other content.
    for (;;) {
        // A random content pixel is drawn; one already claimed by an earlier region is just
        // dropped from the list.
        const int k = RandomIndex(static_cast<int>(content.size()));
        const std::int32_t p = content[static_cast<std::size_t>(k)];
        if (pixels[static_cast<std::size_t>(p)].m_parent != -1) {
            EraseAt(content, k);
        } else {
            const std::int32_t c1 = static_cast<std::int32_t>(regions.size());
            regions.emplace_back();
            regions.back().m_members.push_back(p);
            pixels[static_cast<std::size_t>(p)].m_parent = c1;
            appendCities(regions.back(), pixels[static_cast<std::size_t>(p)]);
            frontier.clear();
            appendFree(p);
            std::int64_t size = 1;
            // Empty pixels drawn take the region as parent but do not enter m_members, so the
            // members are the seed plus at most the first other content pixel reached. That pixel
            // ends the growth and is later skipped as a seed.
            while (!frontier.empty()) {
                const int q = frontier.size() == 1 ? 0 : RandomIndex(static_cast<int>(frontier.size()));
                const std::int32_t m = frontier[static_cast<std::size_t>(q)];
                Cluster& mp = pixels[static_cast<std::size_t>(m)];
                appendCities(regions.back(), mp);
                mp.m_parent = c1;
                if (mp.m_kind != kPixelEmpty) {
                    regions.back().m_members.push_back(m);
                    break;
                }
                // Under the limit, growth stops at limit pixels; the pixel just drawn already has
                // this region as its parent.
                if (limited && ++size >= limit) break;
                appendFree(m);
                EraseAt(frontier, q);
                // growth counts the empty pixels taken in phase 1 and sets the average for phase
                // 2.
                ++growth;
            }
            EraseAt(content, k);
            Cluster& r = regions.back();
            std::int32_t code = r.m_kind;
            const Point centre = ClusterCentre(r.m_members, 1, code);
            r.m_x = centre.x;
            r.m_y = centre.y;
            r.m_kind = code;
            ++regionCount;
            Advance(bar, static_cast<std::int64_t>(content.size()), step1);
        }
        // The loop ends once every content pixel is seeded or claimed. content was non-empty, so
        // regionCount is at least 1 when the average is divided.
        if (content.empty()) break;
        if (Aborted()) return false;
    }

    // Phase 2: the empty rest in regions of about the average size; too small ones join a
    // region beside them.
    const double average = static_cast<double>(growth) / static_cast<double>(regionCount);
    const std::int64_t step = std::max<std::int64_t>(area / 200, 1);
    for (std::int64_t i = 0; i < area; ++i) {
        Advance(bar, i, step);
        if (Aborted()) return false;
        Cluster& start = pixels[static_cast<std::size_t>(i)];
        // Only unclaimed non-joint pixels with neighbours start a region; pixels without
        // neighbours keep no parent.
        if (start.m_parent != -1 || start.m_neighbours.empty() || start.m_kind == kPixelJoint) continue;
        const std::int32_t c2 = static_cast<std::int32_t>(regions.size());
        regions.emplace_back();
        regions.back().m_members.push_back(static_cast<std::int32_t>(i));
        appendCities(regions.back(), start);
        start.m_parent = c2;
        frontier.clear();
        appendFree(static_cast<std::int32_t>(i));
        std::int64_t size = 1;
        bool keep = false;
        // Here every pixel drawn joins m_members, and growth stops as soon as the region reaches
        // the phase-1 average.
        while (!frontier.empty()) {
            const int q = frontier.size() == 1 ? 0 : RandomIndex(static_cast<int>(frontier.size()));
            const std::int32_t m = frontier[static_cast<std::size_t>(q)];
            regions.back().m_members.push_back(m);
            pixels[static_cast<std::size_t>(m)].m_parent = c2;
            ++size;
            if (static_cast<double>(size) >= average) {
                keep = true;
                break;
            }
            appendFree(m);
            EraseAt(frontier, q);
        }
        // A region that ran out of room is still kept if it reaches a quarter of the average; with
        // an average of 8, two pixels are enough.
        if (!keep && static_cast<double>(size) >= average * 0.25) keep = true;
        if (keep) {
            Cluster& r = regions.back();
            std::int32_t code = r.m_kind;
            const Point centre = ClusterCentre(r.m_members, 1, code);
            r.m_x = centre.x;
            r.m_y = centre.y;
            r.m_kind = code;
            continue;
        }
        // A smaller region is undone: its members are moved out before the pop, and a region
        // owning one of their neighbours is drawn at random. A region appears in beside once per
        // touching pixel pair, so regions that touch more are more likely.
        const std::vector<std::int32_t> members = std::move(regions.back().m_members);
        regions.pop_back();
        std::vector<std::int32_t> beside;
        for (std::int32_t m : members)
            for (std::int32_t n : pixels[static_cast<std::size_t>(m)].m_neighbours) {
                const std::int32_t parent = pixels[static_cast<std::size_t>(n)].m_parent;
                if (parent != -1 && parent != c2) beside.push_back(parent);
            }
        if (beside.empty()) {
            // With no region beside it, the pixels lose their parent again; only start pixels
            // later in the scan can claim them.
            for (std::int32_t m : members) pixels[static_cast<std::size_t>(m)].m_parent = -1;
            continue;
        }
        const std::int32_t t = beside[static_cast<std::size_t>(RandomIndex(static_cast<int>(beside.size())))];
        // The members take t as parent and bring their cities, but t's member list and centre stay
        // as they were.
        for (std::int32_t m : members) {
            pixels[static_cast<std::size_t>(m)].m_parent = t;
            appendCities(regions[static_cast<std::size_t>(t)], pixels[static_cast<std::size_t>(m)]);
        }
    }

    // Phase 3: regions touch where their pixels do.
    for (std::int64_t i = 0; i < area; ++i) {
        Advance(bar, i, step);
        if (Aborted()) return false;
        const Cluster& p = pixels[static_cast<std::size_t>(i)];
        // Joints and pixels without a parent add to no region's neighbour list.
        if (p.m_kind == kPixelJoint || p.m_parent == -1) continue;
        std::vector<std::int32_t>& list = regions[static_cast<std::size_t>(p.m_parent)].m_neighbours;
        for (std::int32_t n : p.m_neighbours) {
            const std::int32_t other = pixels[static_cast<std::size_t>(n)].m_parent;
            if (other == -1 || other == p.m_parent) continue;
            // Each touching region is listed once, in the order it is first met.
            if (std::find(list.begin(), list.end(), other) == list.end()) list.push_back(other);
        }
    }

    return PortPass(1, matrix, bar, step, true);
}

// For each cluster of layer i and each of its neighbours in order, appends one port (a member
// index in layer i - 1) and one distance, so m_ports and m_neighbourDistances grow in step with
// m_neighbours.
bool PixelPyramid::PortPass(int i, const DistanceMatrix& matrix, ProgressSink* bar, std::int64_t step,
                            bool pollAbort) {
    std::vector<Cluster>& clusters = m_layers[static_cast<std::size_t>(i)].m_clusters;
    for (std::size_t f = 0; f < clusters.size(); ++f) {
        Advance(bar, static_cast<std::int64_t>(f), step);
        if (pollAbort && Aborted()) return false;
        Cluster& cf = clusters[f];
        for (std::size_t gi = 0; gi < cf.m_neighbours.size(); ++gi) {
            const std::int32_t g = cf.m_neighbours[gi];
            const Cluster& cg = ClusterAt(i, g);
            // A cluster marked empty or holding only obstacle ends, or one with no cities, has no
            // city distance to offer.
            auto bare = [](const Cluster& c) {
                return c.m_kind == kPixelEmpty || c.m_kind == kClusterObstacleEnds || c.m_cities.empty();
            };
            std::int32_t port;
            double distance;
            // If either side is bare, the port is the first member and the distance is the
            // straight-line distance between the centres.
            if (bare(cf) || bare(cg)) {
                if (cf.m_members.empty())
                    throw std::invalid_argument(StrPrintf("Cluster %zu of layer %d has no member.", f, i));
                port = cf.m_members.front();
                distance = ClusterDistance(static_cast<int>(f), g, i);
            } else {
                // Otherwise the distance is the smallest matrix distance between any city of f and
                // any city of g, with the first such pair winning ties. The port is the last
                // member of f whose cluster holds that city of f.
                std::int32_t bestA = -1;
                double best = 0.0;
                for (std::int32_t a : cf.m_cities)
                    for (std::int32_t b : cg.m_cities) {
                        const double d = matrix.Distance(CheckedCity(matrix, a), CheckedCity(matrix, b));
                        if (bestA == -1 || d < best) {
                            best = d;
                            bestA = a;
                        }
                    }
                port = -1;
                for (std::int32_t m : cf.m_members)
                    if (ClusterAt(i - 1, m).HasCity(bestA)) port = m;
                // If no member holds the chosen city, the pass returns false at once.
                if (port == -1) return false;
                distance = best;
            }
            cf.m_ports.push_back(port);
            cf.m_neighbourDistances.push_back(distance);
        }
    }
    return true;
}

// Gives each cluster of the layer, in index order, a colour for drawing based on colours its
// neighbours already carry; a layer of at most seven clusters is simply numbered 0..n-1.
bool PixelPyramid::ColourLayer(int layer, ProgressSink* bar) {
    if (layer < 0 || static_cast<std::size_t>(layer) >= m_layers.size())
        throw std::invalid_argument(StrPrintf("No layer %d in the pixel pyramid.", layer));
    std::vector<Cluster>& clusters = m_layers[static_cast<std::size_t>(layer)].m_clusters;
    const std::size_t n = clusters.size();
    // The bar steps about 20 times; step is at least 2, so small layers do not step on every
    // cluster.
    std::size_t step = n / 20;
    if (step <= 1) step = 2;
    if (n <= 7) {
        for (std::size_t j = 0; j < n; ++j) clusters[j].m_colour = static_cast<std::uint8_t>(j);
        return true;
    }
    for (std::size_t j = 0; j < n; ++j) {
        if (Aborted()) return false;
        // Tallies the colours of the neighbours; values above kUncoloured are not counted.
        int uses[Cluster::kUncoloured + 1] = {};
        for (std::int32_t nb : clusters[j].m_neighbours) {
            const std::uint8_t colour = ClusterAt(layer, nb).m_colour;
            if (colour <= Cluster::kUncoloured) ++uses[colour];
        }
        // The colour only draws the layer: with all seven beside the cluster, the one its
        // neighbours use least (the smallest of equals) is repeated rather than the build failed.
        int colour = 0;
        // Colour 0 stays if no neighbour uses it. Otherwise the scan moves to each colour used
        // less and stops moving once it reaches an unused one; uses {2, 1, 1, 0, ...} moves to 1
        // and then to 3.
        for (int c = 1; c <= Cluster::kUncoloured; ++c)
            if (uses[colour] != 0 && uses[c] < uses[colour]) colour = c;
        clusters[j].m_colour = static_cast<std::uint8_t>(colour);
        if (bar != nullptr && j % step == 0) bar->StepIt();
    }
    return true;
}

// Rebuilds the pyramid from scratch for seed: the pixel layer, layer 1, and then upper layers
// until the top one has no links left. It returns true only on reaching that top, and an abort
// clears every layer and m_unsaved.
bool PixelPyramid::BuildPyramid(unsigned int seed, int width, int height, const std::vector<City>& cities,
                                const std::vector<Obstacle>& obstacles, const DistanceMatrix& matrix, int flags,
                                ProgressSink* bar) {
    auto advance = [bar] {
        if (bar != nullptr) bar->StepIt();
    };
    auto abandon = [this] {
        m_layers.clear();
        m_unsaved = false;
        return false;
    };
    m_layers.clear();
    m_seed = seed;
    // Seeded also for 0, so every seed gives one pyramid.
    CrtSrand(seed);
    // Both generators get the same seed, so the random draws in the grouping rules repeat for the
    // same seed and inputs.
    MersenneTwisterSeed(seed);
    m_unsaved = false;

    advance();
    if (!BuildPixelLayer(width, height, cities, obstacles, bar)) return false;
    if (Aborted()) return abandon();

    advance();
    // m_unsaved is set only once a pixel layer exists.
    m_unsaved = true;
    if (!BuildFirstLayer(static_cast<int>(cities.size()), matrix, flags, bar)) return false;
    if (Aborted()) return abandon();

    advance();
    // Colouring runs without the bar, which here counts stages instead.
    if (!ColourLayer(1, nullptr)) return false;

    for (int i = 2;; ++i) {
        advance();
        if (Aborted()) return abandon();
        // The result of BuildUpperLayer is not checked; the tests below judge the layer it leaves.
        BuildUpperLayer(i, matrix, flags, bar);
        if (Aborted()) return abandon();
        advance();
        if (!ColourLayer(i, nullptr)) return false;
        const std::vector<Cluster>& top = m_layers[static_cast<std::size_t>(i)].m_clusters;
        // When no cluster of the new layer has a neighbour, nothing more can merge, so the pyramid
        // is complete.
        if (std::all_of(top.begin(), top.end(), [](const Cluster& c) { return c.m_neighbours.empty(); }))
            return true;
        // A layer that merged nothing is repeated by every later one (empty regions walled off).
        if (top.size() == m_layers[static_cast<std::size_t>(i) - 1].m_clusters.size()) return false;
    }
}

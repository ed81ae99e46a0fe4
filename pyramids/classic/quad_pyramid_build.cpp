// The quad pyramid's build: the isolating base grid, layers merging cells two by two, the
// colouring and the two ways of handling cities near cell borders.

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "model/errors.h"
#include "model/helpers.h"
#include "platform/text/format.h"
#include "platform/ui/job_state.h"
#include "pyramids/classic/exception_guard.h"
#include "pyramids/classic/quad_pyramid.h"

namespace {

// Polled between rows and steps so that an abort request ends the build with user_abort_error,
// after which BuildPyramid's guard clears the layers.
void CheckBuildAbort() {
    if (g_bAbortRequested.load()) throw user_abort_error("Build aborted.");
}

// A null progress sink is allowed and skipped.
void Step(ProgressSink* progress) {
    if (progress != nullptr) progress->StepIt();
}

// A translated position clamped into the map; the sum is taken in 64 bits.
std::int32_t Translated(std::int32_t v, int translation, int mapSize) {
    // Example: v 1000, translation 50 and map 1024 give 1050, clamped to 1023; a negative sum
    // clamps to 0.
    const std::int64_t t = std::int64_t{v} + translation;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(t, 0, mapSize - 1));
}

// Every city index read from a cluster goes through here, so a bad index throws
// std::invalid_argument rather than reading past the vector.
const City& CityAt(const std::vector<City>& cities, std::int32_t j) {
    if (j < 0 || static_cast<std::size_t>(j) >= cities.size())
        throw std::invalid_argument(StrPrintf("No city %d in the problem.", j));
    return cities[static_cast<std::size_t>(j)];
}

double Distance(Point a, Point b) {
    const double dx = static_cast<double>(a.x) - b.x;
    const double dy = static_cast<double>(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// Shares the bounds checks with the const overload; removing const is allowed because the pyramid
// reached through this is not const.
Cluster& QuadPyramid::ClusterAt(int layer, int index) {
    return const_cast<Cluster&>(static_cast<const QuadPyramid*>(this)->ClusterAt(layer, index));
}

// Throws std::invalid_argument for a layer or cluster index out of range, which MoveCity relies on
// when no free base cell is found.
const Cluster& QuadPyramid::ClusterAt(int layer, int index) const {
    if (layer < 0 || static_cast<std::size_t>(layer) >= m_layers.size())
        throw std::invalid_argument(StrPrintf("No layer %d in the quad pyramid.", layer));
    const std::vector<Cluster>& clusters = m_layers[static_cast<std::size_t>(layer)].m_clusters;
    if (index < 0 || static_cast<std::size_t>(index) >= clusters.size())
        throw std::invalid_argument(StrPrintf("No cluster %d in layer %d of the quad pyramid.", index, layer));
    return clusters[static_cast<std::size_t>(index)];
}

// Sums in 64 bits, then divides with truncation toward zero: x values 3 and 6 give 9 / 2 = 4.
// Returns false and leaves mean unset for an empty cluster, so each caller picks its own fallback.
bool QuadPyramid::CityMean(const Cluster& c, const std::vector<City>& cities, Point& mean) const {
    if (c.m_cities.empty()) return false;
    std::int64_t sx = 0;
    std::int64_t sy = 0;
    for (std::int32_t j : c.m_cities) {
        sx += CityAt(cities, j).x;
        sy += CityAt(cities, j).y;
    }
    const auto n = static_cast<std::int64_t>(c.m_cities.size());
    mean = {static_cast<std::int32_t>(sx / n), static_cast<std::int32_t>(sy / n)};
    return true;
}

// Finds the smallest power-of-two cell side t at which two cities share a cell, and returns the
// cells per side one step finer. Example: a 8 with translated cities (0,0) and (3,0): sides 1 and
// 2 keep them apart and side 4 merges them, so the result is 8 / 2 = 4. Two cities on one
// translated point throw at side 1. The loop always ends, because at side a every city falls in
// the single cell.
int QuadPyramid::IsolationResolution(const std::vector<City>& cities, int tx, int ty, int a) const {
    if (a <= 0 || (a & (a - 1)) != 0) throw pyramid_build_error("Base map size is not a power of 2.");
    // Fewer than two cities have no pair to separate.
    if (cities.size() < 2) return 2;
    std::vector<Point> at;
    at.reserve(cities.size());
    for (const City& c : cities) at.push_back({Translated(c.x, tx, a), Translated(c.y, ty, a)});
    for (std::int64_t t = 1;; t *= 2) {
        for (std::size_t i = 0; i < at.size(); ++i)
            for (std::size_t j = i + 1; j < at.size(); ++j)
                if (at[i].x / t == at[j].x / t && at[i].y / t == at[j].y / t) {
                    if (t == 1) throw pyramid_build_error("Could not isolate cities.");
                    return static_cast<int>(a / (t / 2));
                }
    }
}

void QuadPyramid::AddLayer(int a, int n, int flags, const std::vector<City>& cities, int tx, int ty,
                           ProgressSink* progress) {
    (void)progress;
    // Each layer must exactly halve the one below it. A base side that is not a power of two
    // reaches this throw once halving leaves an odd side.
    if (!m_layers.empty() && m_layers.back().m_width != 2 * n)
        throw pyramid_build_error("Unexpected resolution on previous layer.");
    if (n < 1) throw pyramid_build_error("Unexpected resolution on previous layer.");
    m_layers.emplace_back();
    const int layerIndex = static_cast<int>(m_layers.size()) - 1;
    Layer& layer = m_layers.back();
    layer.m_width = layer.m_height = n;
    layer.m_clusters.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    std::vector<Cluster>& cs = layer.m_clusters;
    const int d = a / n;
    const bool noColouring = (flags & kNoColouring) != 0;
    // Cells are row-major: row r, column c is index r * n + c.
    auto cell = [&](int r, int c) -> Cluster& { return cs[static_cast<std::size_t>(r) * n + c]; };
    // Appends the left, right, up and down neighbours that exist. With colouring on, it runs twice
    // per base cell, so each base neighbour then appears twice; upper layers get neighbours only
    // when colouring is on.
    auto gridNeighbours = [&](int r, int c) {
        const int k = r * n + c;
        std::vector<std::int32_t>& list = cell(r, c).m_neighbours;
        if (c > 0) list.push_back(k - 1);
        if (c < n - 1) list.push_back(k + 1);
        if (r > 0) list.push_back(k - n);
        if (r < n - 1) list.push_back(k + n);
    };
    // Centre of a cell of side d, shifted by the translation: with d 4, cell row 1, column 2 has
    // centre (10, 6) before the translation is added.
    auto centre = [&](int r, int c) {
        return Point{static_cast<std::int32_t>(std::int64_t{c} * d + d / 2 + tx),
                     static_cast<std::int32_t>(std::int64_t{r} * d + d / 2 + ty)};
    };

    if (layerIndex == 0) {
        for (int r = 0; r < n; ++r) {
            CheckBuildAbort();
            for (int c = 0; c < n; ++c) {
                Cluster& k = cell(r, c);
                const Point p = centre(r, c);
                k.m_x = p.x;
                k.m_y = p.y;
                k.m_kind = kPixelEmpty;
                gridNeighbours(r, c);
            }
        }
        // Cities are placed by their translated, clamped position. min keeps a position in the
        // last row or column when n does not divide a; a cell can receive several cities here.
        for (std::size_t j = 0; j < cities.size(); ++j) {
            const int x = Translated(cities[j].x, tx, a);
            const int y = Translated(cities[j].y, ty, a);
            Cluster& k = cell(std::min(y / d, n - 1), std::min(x / d, n - 1));
            k.m_kind = kPixelCity;
            k.m_cities.push_back(static_cast<std::int32_t>(j));
        }
        CheckBuildAbort();
        for (Cluster& k : cs) {
            CheckBuildAbort();
            Point mean;
            // Cells with cities move their point to the cities' mean; empty cells keep their
            // centre.
            if (CityMean(k, cities, mean)) {
                k.m_x = mean.x;
                k.m_y = mean.y;
            }
        }
        if (!noColouring)
            for (int c = 0; c < n; ++c) {
                for (int r = 0; r < n; ++r) gridNeighbours(r, c);
                CheckBuildAbort();
            }
        return;
    }

    // below is the lower layer's side, and each step of 2 in r and c covers one 2 by 2 block.
    // Example: n 2, r 0, c 2 gives cluster 1 with members 2, 6, 3 and 7.
    const int below = 2 * n;
    std::vector<Cluster>& lower = m_layers[static_cast<std::size_t>(layerIndex) - 1].m_clusters;
    for (int r = 0; r < below; r += 2) {
        CheckBuildAbort();
        for (int c = 0; c < below; c += 2) {
            const int k = (r / 2) * n + c / 2;
            Cluster& cl = cs[static_cast<std::size_t>(k)];
            const std::int32_t tl = r * below + c;
            const std::int32_t bl = (r + 1) * below + c;
            const std::int32_t tr = r * below + c + 1;
            const std::int32_t br = (r + 1) * below + c + 1;
            // Members are stored column by column (top-left, bottom-left, top-right,
            // bottom-right), while the cities below are gathered row by row.
            cl.m_members = {tl, bl, tr, br};
            for (std::int32_t m : {tl, tr, bl, br}) {
                const std::vector<std::int32_t>& from = lower[static_cast<std::size_t>(m)].m_cities;
                cl.m_cities.insert(cl.m_cities.end(), from.begin(), from.end());
            }
            Point p;
            // An upper cell without cities falls back to its grid centre.
            if (!CityMean(cl, cities, p)) p = centre(r / 2, c / 2);
            cl.m_x = p.x;
            cl.m_y = p.y;
            // These parent links are what LoadedLayersFault later requires: every lower cell is
            // named once, by the parent it names.
            for (std::int32_t m : {tl, bl, tr, br}) lower[static_cast<std::size_t>(m)].m_parent = k;
        }
    }
    if (!noColouring)
        for (int c = 0; c < n; ++c) {
            for (int r = 0; r < n; ++r) gridNeighbours(r, c);
            CheckBuildAbort();
        }
}

void QuadPyramid::ColourLayer(int layer) {
    if (layer < 0 || static_cast<std::size_t>(layer) >= m_layers.size())
        throw std::invalid_argument(StrPrintf("No layer %d in the quad pyramid.", layer));
    std::vector<Cluster>& cs = m_layers[static_cast<std::size_t>(layer)].m_clusters;
    // Up to seven clusters simply get distinct colours 0 to 6, without looking at neighbours.
    if (cs.size() <= 7) {
        for (std::size_t j = 0; j < cs.size(); ++j) cs[j].m_colour = static_cast<std::uint8_t>(j);
        return;
    }
    // Otherwise a greedy pass in index order gives each cluster the lowest colour no neighbour
    // holds. Neighbours later in the order are read with whatever colour they held before this
    // pass. Colours above Cluster::kUncoloured are ignored, and a cluster whose neighbours take
    // every colour up to and including it raises pyramid_build_error.
    for (std::size_t j = 0; j < cs.size(); ++j) {
        bool taken[Cluster::kUncoloured + 1] = {};
        for (std::int32_t nb : cs[j].m_neighbours) {
            const std::uint8_t colour = ClusterAt(layer, nb).m_colour;
            if (colour <= Cluster::kUncoloured) taken[colour] = true;
        }
        int colour = 0;
        while (colour <= Cluster::kUncoloured && taken[colour]) ++colour;
        if (colour > Cluster::kUncoloured) throw pyramid_build_error("Failed coloring clusters: insufficient colors.");
        cs[j].m_colour = static_cast<std::uint8_t>(colour);
    }
}

void QuadPyramid::ShiftOverlap(int layer, int a, int flags, double f, const std::vector<City>& cities,
                               ProgressSink* progress) {
    (void)flags;
    // at() throws std::out_of_range for a bad layer before any work is done.
    const int w = m_layers.at(static_cast<std::size_t>(layer)).m_width;
    const int d = a / w;
    // Skips layers whose cell side is shorter than 1 / f, where the border zone f * d is under one
    // map unit, and also f of zero, where 1 / f is infinite. Example: a 64 and w 8 give d 8; with
    // f 0.25 the zone is 2 units wide.
    if (!(d >= 1.0 / f)) return;
    const double m = f * d;
    struct Move {
        std::int32_t city, target;
        int distance;
        std::int32_t source;
    };
    std::vector<Move> moves;
    for (int i = 0; i < w; ++i)
        for (int v = 0; v < w; ++v) {
            const int k = i * w + v;
            const Cluster& cl = ClusterAt(layer, k);
            if (cl.m_cities.empty()) continue;
            // Bounds are compared with the cities' untranslated coordinates; right and bottom are
            // the last units inside the cell.
            const int left = v * d;
            const int top = i * d;
            const int right = v * d + d - 1;
            const int bottom = (i + 1) * d - 1;
            for (std::int32_t j : cl.m_cities) {
                const City& city = CityAt(cities, j);
                const int x = city.x;
                const int y = city.y;
                // Cities on the last column or row of the cell, or outside it, are never moved.
                if (!(left <= x && x < right && top <= y && y < bottom)) continue;
                struct Side {
                    bool inZone;
                    bool exists;
                    int neighbour;
                };
                // With left 8, right 15 and m 2, x 9 lies in the left zone (8 + 2 > 9) and x 14 in
                // the right (15 - 2 < 14). A city near a corner checks two sides.
                const Side sides[4] = {{left + m > x, v > 0, k - 1},
                                       {right - m < x, v < w - 1, k + 1},
                                       {top + m > y, i > 0, k - w},
                                       {bottom - m < y, i < w - 1, k + w}};
                int target = -1;
                int recorded = 0;
                for (const Side& s : sides) {
                    if (!s.inZone || !s.exists) continue;
                    const Cluster& nb = ClusterAt(layer, s.neighbour);
                    // Only a neighbour holding strictly more cities than this cell can take the
                    // city. Among those, the one whose point is nearest wins, with the recorded
                    // distance truncated to whole units before the next comparison.
                    if (nb.m_cities.size() <= cl.m_cities.size()) continue;
                    const double dist = Distance(city.GetPoint(), {nb.m_x, nb.m_y});
                    if (target == -1 || dist < recorded) {
                        target = s.neighbour;
                        recorded = static_cast<int>(dist);
                    }
                }
                if (target != -1) moves.push_back({j, target, recorded, k});
            }
        }
    // A cluster gives up its cities only when all of them leave.
    std::vector<Move> kept;
    // Checks every city of each move's source against the whole move list, so the cost grows with
    // the square of the number of moves.
    for (const Move& mv : moves) {
        const Cluster& source = ClusterAt(layer, mv.source);
        bool allLeave = true;
        for (std::int32_t j : source.m_cities) {
            bool leaves = false;
            for (const Move& other : moves) leaves = leaves || (other.source == mv.source && other.city == j);
            allLeave = allLeave && leaves;
        }
        if (allLeave) kept.push_back(mv);
    }
    CheckBuildAbort();
    Step(progress);
    // Moves run one by one on the current state, so a later move sees the counts and points
    // changed by earlier ones, while its target was chosen from the counts before any move.
    for (const Move& mv : kept) MoveCity(layer, a, mv.city, CityAt(cities, mv.city).GetPoint(), mv.target, cities);
}

// Takes city j out of its cluster on layer and on every layer below. It then puts the city in
// target and, going down, in the nearest member of each chosen cluster, ending on a base cell
// without a city. Only layers up to layer change; BuildPyramid reaches this for the newest, top
// layer.
void QuadPyramid::MoveCity(int layer, int a, int j, Point position, int target, const std::vector<City>& cities) {
    for (int l = layer; l >= 0; --l) {
        Layer& lay = m_layers[static_cast<std::size_t>(l)];
        bool found = false;
        // Only the first cluster found per layer loses the city; a layer where no cluster holds it
        // throws pyramid_build_error.
        for (std::size_t k = 0; k < lay.m_clusters.size() && !found; ++k) {
            Cluster& cl = lay.m_clusters[k];
            auto it = std::find(cl.m_cities.begin(), cl.m_cities.end(), j);
            if (it == cl.m_cities.end()) continue;
            found = true;
            cl.m_cities.erase(it);
            Point p;
            if (!CityMean(cl, cities, p)) {
                // A cluster left empty returns to its cell centre, computed from its row and
                // column without any translation.
                const int dl = a / lay.m_width;
                const int w = lay.m_width;
                p = {static_cast<std::int32_t>((static_cast<int>(k) % w) * dl + dl / 2),
                     static_cast<std::int32_t>((static_cast<int>(k) / w) * dl + dl / 2)};
            }
            cl.m_x = p.x;
            cl.m_y = p.y;
        }
        if (!found) throw pyramid_build_error("Could not find cluster holding city for deletion.");
    }
    auto addTo = [&](Cluster& cl) {
        cl.m_cities.push_back(j);
        Point p;
        // The cluster has just gained j, so CityMean succeeds and p is set.
        CityMean(cl, cities, p);
        cl.m_x = p.x;
        cl.m_y = p.y;
    };
    addTo(ClusterAt(layer, target));
    int p = target;
    for (int l = layer - 1; l >= 0; --l) {
        int chosen = -1;
        double best = 0.0;
        for (std::int32_t m : ClusterAt(l + 1, p).m_members) {
            const Cluster& member = ClusterAt(l, m);
            // On the base layer only empty cells qualify, which keeps one city per base cell.
            if (l == 0 && !member.m_cities.empty()) continue;
            const double dist = Distance(position, {member.m_x, member.m_y});
            if (chosen == -1 || dist < best) {
                chosen = m;
                best = dist;
            }
        }
        // No free base cell under the chain: an index error, as for any bad access.
        addTo(ClusterAt(l, chosen));
        p = chosen;
    }
}

void QuadPyramid::ShareOverlap(int layer, int a, int flags, double f, const std::vector<City>& cities,
                               ProgressSink* progress) {
    (void)flags;
    (void)progress;
    // Copies, rather than moves, each city in a border zone into the neighbour on that side, on
    // this layer only. The city then belongs to two or more clusters of the layer, and lower
    // layers are not changed.
    const int w = m_layers.at(static_cast<std::size_t>(layer)).m_width;
    const int d = a / w;
    // Same zone rule as ShiftOverlap: nothing happens when f * d is under one map unit.
    if (!(d >= 1.0 / f)) return;
    const double m = f * d;
    for (int i = 0; i < w; ++i)
        for (int v = 0; v < w; ++v) {
            const int k = i * w + v;
            struct Side {
                bool exists;
                int neighbour;
                int which;  // 0 left, 1 right, 2 up, 3 down
            };
            const Side sides[4] = {{v > 0, k - 1, 0}, {v < w - 1, k + 1, 1}, {i > 0, k - w, 2}, {i < w - 1, k + w, 3}};
            for (const Side& s : sides) {
                // An empty neighbour never receives shared cities.
                if (!s.exists || ClusterAt(layer, s.neighbour).m_cities.empty()) continue;
                // A copy of the cell's list as it stands, including cities shared into it by cells
                // handled earlier, so a city can be passed on across several cells.
                const std::vector<std::int32_t> list = ClusterAt(layer, k).m_cities;
                for (std::int32_t j : list) {
                    const City& city = CityAt(cities, j);
                    bool inZone = false;
                    switch (s.which) {
                        // Zones are measured from the cell edges in untranslated coordinates: with
                        // v 1, d 8 and m 2, the left zone holds x below 10.
                        case 0: inZone = v * d + m > city.x; break;
                        case 1: inZone = (v + 1) * d - 1 - m < city.x; break;
                        case 2: inZone = i * d + m > city.y; break;
                        default: inZone = (i + 1) * d - 1 - m < city.y; break;
                    }
                    if (inZone) ClusterAt(layer, s.neighbour).m_cities.push_back(j);
                }
            }
        }
}

void QuadPyramid::BuildPyramid(int width, int height, const std::vector<City>& cities,
                               const std::vector<Obstacle>& obstacles, int flags, double overlap, int tx, int ty,
                               ProgressSink* progress) {
    // Negative flags and any obstacle are refused before anything is cleared.
    if (flags < 0) throw pyramid_build_error("Invalid options passed to QuadPyramid::BuildPyramid.");
    if (!obstacles.empty()) throw pyramid_build_error("QuadPyramid does not currently support obstacles.");
    const double start = CurrentTimeSeconds();
    // Clears first, so the reserve below starts from empty storage.
    Clear();
    // With at most 2^22 base cells the side is at most 2048, so halving gives 12 layers, inside
    // the 15 reserved.
    m_layers.reserve(kReservedLayers);
    // From here on, an exception runs Clear, leaving no layers and m_unsaved false.
    exception_guard guard(guard_member(this, &QuadPyramid::Clear));

    // The full pyramid uses one cell per map unit; otherwise the isolating side is used, doubled
    // with shift overlap. Example: width 1024 isolated at 256 gives 512 with kShiftOverlap.
    // IsolationResolution rejects a width that is not a power of two before the square check
    // below.
    std::int64_t n = (flags & kFullPyramid) != 0 ? width : IsolationResolution(cities, tx, ty, width);
    if ((flags & kFullPyramid) == 0 && (flags & kShiftOverlap) != 0) n *= 2;
    if (width != height) throw pyramid_build_error("Base map is not a square.");
    // A cell side of 0 or a base layer of one cell cannot be built or halved.
    n = std::min<std::int64_t>(n, width);
    // A side of 2048 passes (4,194,304 cells, exactly 2^22); 4096 is refused.
    if (n < 2 || n * n > kMaxBaseCells) throw pyramid_build_error("Invalid options passed to QuadPyramid::BuildPyramid.");
    CheckBuildAbort();
    // The translation and the unsaved flag are set only after every option check has passed.
    m_translationX = tx;
    m_translationY = ty;
    m_unsaved = true;

    int side = static_cast<int>(n);
    AddLayer(width, side, flags, cities, tx, ty, progress);
    // The base is always coloured, including with kNoColouring, where its neighbours are listed
    // once.
    ColourLayer(0);
    // Each pass halves the side, adds a layer, then applies at most one overlap method to that new
    // layer, shift taking precedence when both flags are set. The loop ends after the one-cell
    // layer, so a side that never reaches 1 by halving, such as 6 then 3, throws in AddLayer.
    do {
        Step(progress);
        CheckBuildAbort();
        side /= 2;
        AddLayer(width, side, flags, cities, tx, ty, progress);
        Step(progress);
        CheckBuildAbort();
        const int top = GetLayerCount() - 1;
        if ((flags & kShiftOverlap) != 0)
            ShiftOverlap(top, width, flags, overlap, cities, progress);
        else if ((flags & kShareOverlap) != 0)
            ShareOverlap(top, width, flags, overlap, cities, progress);
        Step(progress);
        if ((flags & kNoColouring) == 0) ColourLayer(top);
    } while (side != 1);
    // Only a build that completes records its time; a throw leaves m_buildSeconds as it was.
    m_buildSeconds = CurrentTimeSeconds() - start;
}

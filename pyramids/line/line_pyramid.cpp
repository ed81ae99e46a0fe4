/*
 * Builds the line pyramid bottom-up. A square power-of-two grid is sized from the closest pair of
 * cities, and coarser layers halve it until one quad remains. One pass per layer, from the finest,
 * pulls up the child quads' trees and unlinked cities, links unlinked cities to their nearest
 * neighbours and grows trees by shortest links; whatever a cell cannot join inside itself is left
 * to its parent. Layers are all built before processing, and rows go in ascending order because
 * each reads the one below. BuildLines then reads chains off the top quad's first tree.
 */
#include "pyramids/line/line_pyramid.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "platform/text/format.h"

LinePyramid::LinePyramid() { m_name = "LinePyramid"; }

LinePyramid::~LinePyramid() { Clear(); }

// Key is cx + cy * grid width, so (1, 2) in a width of 4 is 9; a new cell gets the next quad
// index.
int LinePyramid::Layer::GetOrAddQuad(int cx, int cy) {
    const std::int32_t key = cx + cy * m_gridWidth;
    const auto it = m_cellToQuad.find(key);
    if (it != m_cellToQuad.end()) return it->second;
    const int index = static_cast<int>(m_quads.size());
    m_cellToQuad.emplace(key, index);
    m_quads.emplace_back();
    return index;
}

// Checked access; the reference stays valid only until that layer's quad list grows.
LinePyramid::Quad& LinePyramid::QuadAt(int row, int quad) {
    if (row < 0 || static_cast<std::size_t>(row) >= m_layers.size())
        throw std::invalid_argument(StrPrintf("No layer %d in the line pyramid.", row));
    std::vector<Quad>& quads = m_layers[static_cast<std::size_t>(row)].m_quads;
    if (quad < 0 || static_cast<std::size_t>(quad) >= quads.size())
        throw std::invalid_argument(StrPrintf("No quad %d in layer %d of the line pyramid.", quad, row));
    return quads[static_cast<std::size_t>(quad)];
}

const City& LinePyramid::CityAt(std::int32_t city) const {
    if (city < 0 || static_cast<std::size_t>(city) >= m_cities.size())
        throw std::invalid_argument(StrPrintf("No city %d in the line pyramid.", city));
    return m_cities[static_cast<std::size_t>(city)];
}

double LinePyramid::CityDistance(std::int32_t a, std::int32_t b) const {
    return PointDistance(CityAt(a).GetPoint(), CityAt(b).GetPoint());
}

void LinePyramid::Clear() {
    m_layers.clear();
    m_bBuilt = false;
}

// Each step throws on failure, so the only return value is kBuildDone.
int LinePyramid::Build(const std::vector<City>& cities, const std::vector<Obstacle>& obstacles, const Size& size) {
    SetProblem(cities, obstacles, size);
    BuildLayers();
    for (int row = 0; row < static_cast<int>(m_layers.size()); ++row) ProcessLayer(row);
    BuildLines();
    m_bBuilt = true;
    return kBuildDone;
}

// Divides the shorter map side by the closest Chebyshev distance between any two cities and rounds
// up to a power of two: sides 1000 by 800 with d = 30 give 26, so 32. With fewer than two cities,
// d stays INT_MAX and the grid is 1.
int LinePyramid::ComputeGridSize() const {
    std::int64_t d = INT_MAX;
    for (std::size_t i = 0; i < m_cities.size(); ++i)
        for (std::size_t j = i + 1; j < m_cities.size(); ++j) {
            const std::int64_t dx = std::llabs(std::int64_t{m_cities[i].x} - m_cities[j].x);
            const std::int64_t dy = std::llabs(std::int64_t{m_cities[i].y} - m_cities[j].y);
            d = std::min(d, std::max(dx, dy));
        }
    // Cities at one point would make the distance 0: one map unit separates nothing finer.
    if (d == 0) d = 1;
    const std::int64_t q = std::min(m_mapWidth, m_mapHeight) / d;
    if (q <= 1) return 1;
    std::int64_t g = 1;
    while (g < q) g *= 2;
    return static_cast<int>(g);
}

// Halving the power-of-two grid ends at one cell, so the loop stops with one quad on top, or at
// once when the base holds fewer than two quads.
void LinePyramid::BuildLayers() {
    m_layers.clear();
    BuildBaseLayer();
    while (m_layers.back().m_quads.size() >= 2) BuildUpperLayer(static_cast<int>(m_layers.size()));
}

void LinePyramid::BuildBaseLayer() {
    if (m_mapWidth < 1 || m_mapHeight < 1) throw std::invalid_argument("Error");
    const int g = ComputeGridSize();
    m_layers.emplace_back();
    Layer& layer = m_layers.back();
    layer.m_gridWidth = layer.m_gridHeight = g;
    for (std::size_t i = 0; i < m_cities.size(); ++i) {
        // A city on the map's right or bottom edge, or dragged off it, keeps to the grid.
        const std::int64_t cx = std::clamp<std::int64_t>(std::int64_t{g} * m_cities[i].x / m_mapWidth, 0, g - 1);
        const std::int64_t cy = std::clamp<std::int64_t>(std::int64_t{g} * m_cities[i].y / m_mapHeight, 0, g - 1);
        Quad& q = layer.m_quads[static_cast<std::size_t>(layer.GetOrAddQuad(static_cast<int>(cx), static_cast<int>(cy)))];
        q.m_cities.push_back(static_cast<std::int32_t>(i));
        q.m_unlinked.push_back(static_cast<std::int32_t>(i));
    }
}

// Parent cell (e, k) covers child cells (2e + j, 2k + l), looked up with the same key rule as
// GetOrAddQuad; a parent quad exists only for a cell with a child.
void LinePyramid::BuildUpperLayer(int row) {
    const std::size_t below = static_cast<std::size_t>(row) - 1;
    m_layers.emplace_back();
    // Taken after emplace_back, because growing m_layers can move the layer below.
    const Layer& p = m_layers[below];
    Layer& layer = m_layers.back();
    layer.m_gridWidth = p.m_gridWidth / 2;
    layer.m_gridHeight = p.m_gridHeight / 2;
    for (int e = 0; e < layer.m_gridWidth; ++e)
        for (int k = 0; k < layer.m_gridHeight; ++k)
            for (int j = 0; j < 2; ++j)
                for (int l = 0; l < 2; ++l) {
                    const auto child = p.m_cellToQuad.find((2 * k + l) * p.m_gridWidth + 2 * e + j);
                    if (child == p.m_cellToQuad.end()) continue;
                    const int q = layer.GetOrAddQuad(e, k);
                    layer.m_quads[static_cast<std::size_t>(q)].m_children.push_back(child->second);
                }
}

// For each quad, pulls up the children's results, then adds nearest-neighbour links, then
// shortest-link merges; each step works on what the previous one left.
void LinePyramid::ProcessLayer(int row) {
    const int quads = static_cast<int>(m_layers.at(static_cast<std::size_t>(row)).m_quads.size());
    for (int q = 0; q < quads; ++q) {
        if (row > 0) MergeChildClusters(row, q);
        LinkNearestNeighbours(row, q);
        MergeClusters(row, q);
    }
}

void LinePyramid::MergeChildClusters(int row, int quad) {
    // Children's trees, cities and unlinked cities are appended in child order.
    const std::vector<std::int32_t> children = QuadAt(row, quad).m_children;
    for (std::int32_t c : children) {
        const Quad& child = QuadAt(row - 1, c);
        Quad& q = QuadAt(row, quad);
        q.m_clusters.insert(q.m_clusters.end(), child.m_clusters.begin(), child.m_clusters.end());
        q.m_cities.insert(q.m_cities.end(), child.m_cities.begin(), child.m_cities.end());
        q.m_unlinked.insert(q.m_unlinked.end(), child.m_unlinked.begin(), child.m_unlinked.end());
    }
}

// Each unlinked city's nearest city among all cities (the lowest number on a tie) decides its
// fate. If that neighbour is outside the cell, the city stays unlinked for the parent; if the
// neighbour is also unlinked, the pair starts a new tree; otherwise the city joins the first tree
// holding the neighbour. A neighbour in no tree throws.
void LinePyramid::LinkNearestNeighbours(int row, int quad) {
    Quad& q = QuadAt(row, quad);
    const std::size_t n = m_cities.size();
    std::vector<char> inCell(n, 0);
    for (std::int32_t c : q.m_cities) inCell[CityIndex(c)] = 1;
    std::vector<std::int32_t>& u = q.m_unlinked;
    std::size_t e = 0;
    // e advances only when a city stays, because an erase shifts the next city into position e.
    while (e < u.size()) {
        const std::int32_t l = u[e];
        std::int32_t d = -1;
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < n; ++i) {
            if (static_cast<std::int32_t>(i) == l) continue;
            const double dist = CityDistance(l, static_cast<std::int32_t>(i));
            if (d == -1 || dist < best) {
                best = dist;
                d = static_cast<std::int32_t>(i);
            }
        }
        // The nearest neighbour lies outside the cell: the parent cell links it.
        if (d == -1 || !inCell[static_cast<std::size_t>(d)]) {
            ++e;
            continue;
        }
        u.erase(u.begin() + static_cast<std::ptrdiff_t>(e));
        const auto unlinked = std::find(u.begin(), u.end(), d);
        if (unlinked != u.end()) {
            u.erase(unlinked);
            q.m_clusters.push_back(Cluster{{{l, d}}});
            continue;
        }
        bool joined = false;
        for (Cluster& c : q.m_clusters) {
            for (const auto& [a, b] : c.m_edges)
                if (a == d || b == d) {
                    joined = true;
                    break;
                }
            if (joined) {
                c.m_edges.push_back({l, d});
                break;
            }
        }
        if (!joined) throw std::invalid_argument(StrPrintf("City %d of a quad is in none of its trees.", d));
    }
}

// Each tree in turn takes its shortest link to any city outside it. When that city lies in the
// cell, the tree either grows by it and is tried again, or merges with the tree holding it into a
// new tree at the end of the list. A tree whose link leaves the cell, or that already spans every
// city, is left for the parent.
void LinePyramid::MergeClusters(int row, int quad) {
    Quad& q = QuadAt(row, quad);
    const std::size_t n = m_cities.size();
    std::vector<char> inCell(n, 0);
    for (std::int32_t c : q.m_cities) inCell[CityIndex(c)] = 1;
    std::size_t a = 0;
    std::vector<char> inTree(n, 0);
    while (a < q.m_clusters.size()) {
        std::fill(inTree.begin(), inTree.end(), 0);
        for (const auto& [x, y] : q.m_clusters[a].m_edges) {
            inTree[CityIndex(x)] = 1;
            inTree[CityIndex(y)] = 1;
        }
        // The shortest link from the tree to a city outside it: ends in number order, the
        // first pair of the smallest distance.
        std::int32_t c = -1;
        std::int32_t b = -1;
        double best = 0.0;
        for (std::size_t v = 0; v < n; ++v) {
            if (!inTree[v]) continue;
            for (std::size_t w = 0; w < n; ++w) {
                if (inTree[w]) continue;
                const double dist = CityDistance(static_cast<std::int32_t>(v), static_cast<std::int32_t>(w));
                if (b == -1 || dist < best) {
                    best = dist;
                    c = static_cast<std::int32_t>(v);
                    b = static_cast<std::int32_t>(w);
                }
            }
        }
        if (b == -1 || !inCell[static_cast<std::size_t>(b)]) {
            ++a;  // the tree waits for the parent cell
            continue;
        }
        std::size_t k = q.m_clusters.size();
        for (std::size_t other = 0; other < q.m_clusters.size() && k == q.m_clusters.size(); ++other) {
            if (other == a) continue;
            for (const auto& [x, y] : q.m_clusters[other].m_edges)
                if (x == b || y == b) {
                    k = other;
                    break;
                }
        }
        // A city in no other tree joins this tree and leaves the unlinked list; the same tree a is
        // tried again.
        if (k == q.m_clusters.size()) {
            q.m_clusters[a].m_edges.push_back({c, b});
            const auto it = std::find(q.m_unlinked.begin(), q.m_unlinked.end(), b);
            if (it != q.m_unlinked.end()) q.m_unlinked.erase(it);
            continue;
        }
        // The merged tree goes to the end of the list, and a stays on the tree that followed the
        // old a: with trees T0 to T3, a = 2 and k = 0, the list becomes T1, T3, merged, and a = 1
        // points at T3.
        Cluster merged = q.m_clusters[a];
        merged.m_edges.insert(merged.m_edges.end(), q.m_clusters[k].m_edges.begin(), q.m_clusters[k].m_edges.end());
        merged.m_edges.push_back({c, b});
        q.m_clusters.erase(q.m_clusters.begin() + static_cast<std::ptrdiff_t>(a));
        const std::size_t kk = k > a ? k - 1 : k;
        q.m_clusters.erase(q.m_clusters.begin() + static_cast<std::ptrdiff_t>(kk));
        q.m_clusters.push_back(std::move(merged));
        if (k < a) --a;
    }
}

// Builds adjacency lists from the top quad's first tree, then walks from each city of degree one
// or two not yet on a line, through degree-two cities in both directions, and drops an end of
// degree three or more. For example, path 0-1-2 with city 2 of degree 3 gives 2, 1, 0, trimmed to
// 1, 0; a leaf hanging off a branch city trims to one city and gives no line.
void LinePyramid::BuildLines() {
    Layer& top = m_layers.back();
    top.m_lines.clear();
    const Quad& q = QuadAt(static_cast<int>(m_layers.size()) - 1, 0);
    if (q.m_clusters.empty()) throw std::invalid_argument("The top quad of the line pyramid holds no tree.");
    const Cluster& t = q.m_clusters.front();
    const std::size_t n = m_cities.size();
    std::vector<std::vector<std::int32_t>> nb(n);
    for (const auto& [u, w] : t.m_edges) {
        nb[CityIndex(u)].push_back(w);
        nb[CityIndex(w)].push_back(u);
    }
    auto degree = [&](std::int32_t v) { return nb[static_cast<std::size_t>(v)].size(); };
    auto other = [&](std::int32_t v, std::int32_t from) {
        const std::vector<std::int32_t>& list = nb[static_cast<std::size_t>(v)];
        return list[0] == from ? list[1] : list[0];
    };
    std::vector<char> onLine(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (onLine[i]) continue;
        const std::size_t d = degree(static_cast<std::int32_t>(i));
        if (d == 0 || d >= 3) continue;  // a branch city is on no line
        const std::vector<std::int32_t>& ni = nb[i];
        // The first neighbour goes in front so that other() can walk outward from line[1].
        Line line = {ni[0], static_cast<std::int32_t>(i)};
        if (d == 2) line.push_back(ni[1]);
        while (degree(line.front()) == 2) line.insert(line.begin(), other(line.front(), line[1]));
        while (degree(line.back()) == 2) line.push_back(other(line.back(), line[line.size() - 2]));
        if (degree(line.front()) >= 3) line.erase(line.begin());
        if (!line.empty() && degree(line.back()) >= 3) line.pop_back();
        if (line.size() > 1) {
            for (std::int32_t c : line) onLine[static_cast<std::size_t>(c)] = 1;
            top.m_lines.push_back(std::move(line));
        }
    }
}

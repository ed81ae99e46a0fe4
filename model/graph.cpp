/*
 * Holds a graph whose edge list is the primary record, with a lower adjacency triangle and
 * per-vertex neighbour lists mirrored from it for quick joined tests and neighbour walks. AddEdge
 * and RemoveEdge keep all three in step one edge at a time. Operations that rewrite the edge list
 * wholesale build a new vector and then call RebuildAdjacency. Every operation that replaces or
 * reorders edges first drops the edge labels, because those are matched to edges by position.
 * Loading builds everything in locals and a scratch graph, and assigns members only after all
 * reads and checks.
 */
#include "model/graph.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "model/city.h"
#include "platform/text/format.h"
#include "platform/ui/ui_port.h"

void GVertex::Serialize(CArchive& ar) {
    ar.Exchange(x);
    ar.Exchange(y);
}

void GEdge::Serialize(CArchive& ar) {
    ar.Exchange(vertex1);
    ar.Exchange(vertex2);
}

void Graph::CheckVertex(int v) const {
    if (v < 0 || v >= GetVertexCount()) throw std::invalid_argument(StrPrintf("No vertex %d in the graph.", v));
}

// Callers must pass distinct vertices: row a holds only a entries, so a pair with a equal to b
// would index past the end of its row.
std::vector<bool>::reference Graph::AdjacencyEntry(int a, int b) {
    return a > b ? adjacency[a][b] : adjacency[b][a];
}

bool Graph::AreJoined(int a, int b) const {
    CheckVertex(a);
    CheckVertex(b);
    // Loops are never stored, and this test keeps the lookup below from reaching the missing
    // diagonal.
    if (a == b) return false;
    return a > b ? adjacency[a][b] : adjacency[b][a];
}

void Graph::Clear() {
    vertices.clear();
    edges.clear();
    RebuildAdjacency();
}

void Graph::ClearEdges() {
    edges.clear();
    RebuildAdjacency();
}

int Graph::RebuildAdjacency() {
    const int n = GetVertexCount();
    // Row i gets i entries, so four vertices give rows of 0, 1, 2 and 3 flags.
    adjacency.assign(n, {});
    for (int i = 0; i < n; ++i) adjacency[i].assign(i, false);
    neighbours.assign(n, {});
    for (const GEdge& e : edges) {
        // An out-of-range endpoint throws partway through, leaving the tables partly rebuilt.
        CheckVertex(e.vertex1);
        CheckVertex(e.vertex2);
        if (e.vertex1 == e.vertex2) continue;  // no diagonal to mark
        AdjacencyEntry(e.vertex1, e.vertex2) = true;
        neighbours[e.vertex1].push_back(e.vertex2);
        neighbours[e.vertex2].push_back(e.vertex1);
    }
    return GetEdgeCount();
}

bool Graph::AddEdge(int a, int b) {
    // AreJoined runs first, so an out-of-range vertex throws before anything is changed.
    if (AreJoined(a, b) || a == b) return false;
    edges.emplace_back(a, b);
    AdjacencyEntry(a, b) = true;
    neighbours[a].push_back(b);
    neighbours[b].push_back(a);
    return true;
}

namespace {
void RemoveFirst(std::vector<int>& list, int value) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == value) {
            list.erase(it);
            return;
        }
    }
}
}  // namespace

bool Graph::RemoveEdge(int a, int b) {
    if (!AreJoined(a, b)) return false;
    AdjacencyEntry(a, b) = false;
    RemoveFirst(neighbours[a], b);
    RemoveFirst(neighbours[b], a);
    // Stored edges keep the order they were added in, so both orientations are matched.
    for (auto it = edges.begin(); it != edges.end(); ++it) {
        if ((it->vertex1 == a && it->vertex2 == b) || (it->vertex1 == b && it->vertex2 == a)) {
            edges.erase(it);
            break;
        }
    }
    return true;
}

double Graph::GetSquaredDistance(int a, int b) const {
    CheckVertex(a);
    CheckVertex(b);
    const GVertex& va = vertices[a];
    const GVertex& vb = vertices[b];
    return SquaredDistance({va.x, va.y}, {vb.x, vb.y});
}

double Graph::GetSquaredEdgeLength(int edge) const {
    if (edge < 0 || edge >= GetEdgeCount()) throw std::invalid_argument(StrPrintf("No edge %d in the graph.", edge));
    return GetSquaredDistance(edges[edge].vertex1, edges[edge].vertex2);
}

double Graph::GetEdgeLength(int edge) const { return std::sqrt(GetSquaredEdgeLength(edge)); }

double Graph::GetTotalEdgeLength() const {
    double total = 0.0;
    for (int i = 0; i < GetEdgeCount(); ++i) total += GetEdgeLength(i);
    return total;
}

void Graph::BuildMinimumSpanningTree(bool labelEdges) {
    // The labels go because the edge list is replaced below.
    edgeAttributes.clear();
    const int n = GetVertexCount();
    if (n == 0) throw std::invalid_argument("The graph has no vertex to span.");

    // Keys are squared distances, which order candidates as distances do without any square root.
    // keyed marks vertices holding a tentative key, and vertex 0 starts keyed at 0 so it is picked
    // first. Each round scans every remaining vertex, so the tree costs O(n²) distance
    // computations.
    std::vector<int> parent(n, -1);
    std::vector<double> key(n, 0.0);
    std::vector<bool> keyed(n, false);
    std::vector<int> remaining(n);
    for (int i = 0; i < n; ++i) remaining[i] = i;
    keyed[0] = true;

    while (!remaining.empty()) {
        // Only a strictly smaller key replaces the pick: equal keys go to the lower vertex.
        std::size_t best = remaining.size();
        for (std::size_t i = 0; i < remaining.size(); ++i) {
            int v = remaining[i];
            if (!keyed[v]) continue;
            // remaining stays in ascending vertex order, so if vertices 2 and 5 are both keyed at
            // 9.0, vertex 2 is met first and stays the pick.
            if (best == remaining.size() || key[v] < key[remaining[best]]) best = i;
        }
        int pick = remaining[best];
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(best));
        for (int g : remaining) {
            double d = GetSquaredDistance(pick, g);
            // An unkeyed vertex takes the first distance it sees, while a keyed one takes only a
            // strictly shorter one, so among equal links the earliest picked parent stays.
            if (!keyed[g] || d < key[g]) {
                keyed[g] = true;
                key[g] = d;
                parent[g] = pick;
            }
        }
    }

    ClearEdges();
    // Vertex 0 has no parent and is skipped, so n vertices yield n - 1 edges, with edge g - 1
    // joining parent[g] to g; coincident cities are still distinct vertices and are joined at
    // length 0.
    for (int g = 1; g < n; ++g) AddEdge(parent[g], g);

    if (labelEdges) DisplayEdgeLengths();
}

void Graph::BreakIntoClusters(double sigma, int iterations) {
    edgeAttributes.clear();
    const int n = GetVertexCount();
    // Every value starts at 1, and each round adds the Gaussian-weighted values of all neighbours.
    // These are read from the previous round through the next buffer, so vertex order does not
    // matter. Two vertices at the same point, joined only to each other, double each round: 2, 4,
    // 8.
    std::vector<double> value(n, 1.0);
    std::vector<double> next(n);
    const double spread = 2.0 * sigma * sigma;
    for (int it = 0; it < iterations; ++it) {
        for (int j = 0; j < n; ++j) {
            double sum = 0.0;
            for (int k : neighbours[j]) sum += std::exp(-GetSquaredDistance(j, k) / spread) * value[k];
            next[j] = value[j] + sum;
        }
        value.swap(next);
    }

    vertexAttributes.assign(n, {});
    for (int j = 0; j < n; ++j) {
        vertexAttributes[j].showLabel = true;
        // The label shows the value divided by 1000, e.g. 2048 shows as 2.0.
        vertexAttributes[j].label = StrPrintf("-----[%.1lf]--", value[j] * 0.001);
    }

    // Cut the tree into hills: from each highest unvisited peak, walk downhill; an edge that
    // climbs to a higher neighbour is cut. An explicit stack keeps the walk's order without
    // recursing once per vertex.
    struct Frame {
        int vertex;
        std::size_t position;
    };
    std::vector<bool> visited(n, false);
    std::vector<Frame> stack;
    int count = 0;
    while (count < n) {
        int peak = -1;
        for (int v = 0; v < n; ++v)
            if (!visited[v] && (peak < 0 || value[v] > value[peak])) peak = v;
        visited[peak] = true;
        ++count;
        stack.push_back({peak, 0});
        while (!stack.empty()) {
            // This reference is not used after the push_back below, which may move the stack's
            // storage.
            Frame& f = stack.back();
            const int r = f.vertex;
            if (f.position >= neighbours[r].size()) {
                stack.pop_back();
                if (!stack.empty()) ++stack.back().position;
                continue;
            }
            const int k = neighbours[r][f.position];
            if (visited[k]) {
                ++f.position;
            } else if (value[r] >= value[k]) {
                visited[k] = true;
                ++count;
                stack.push_back({k, 0});  // the parent moves on when this frame ends
            } else {
                // RemoveEdge also drops r from k's list, so k stays unvisited and can still be
                // reached later from another vertex.
                RemoveEdge(r, k);  // the same position now holds the next neighbour
            }
        }
    }

    std::string text;
    for (int j = 0; j < n; ++j) text += StrPrintf("%d : %lf\n", j, value[j]);
    Ui().ShowMessage(text, MB_OK);
}

void Graph::WindowedClusters() {
    edgeAttributes.clear();
    const int m = GetEdgeCount();
    const int n = GetVertexCount();

    // Exchange sort by squared length; ties end in the order it leaves them.
    std::vector<int> order(m);
    std::vector<double> key(m);
    for (int i = 0; i < m; ++i) {
        order[i] = i;
        key[i] = GetSquaredEdgeLength(i);
    }
    for (int i = 0; i + 1 < m; ++i) {
        for (int j = i + 1; j < m; ++j) {
            if (key[j] < key[i]) {
                std::swap(key[i], key[j]);
                std::swap(order[i], order[j]);
            }
        }
    }

    // Each vertex starts as its own cluster with a point-sized box and diagonal 0; clusterOf maps
    // a vertex to the index of the cluster holding it.
    std::vector<WindowedCluster> clusters(n);
    std::vector<int> clusterOf(n);
    for (int v = 0; v < n; ++v) {
        clusters[v].members = {v};
        clusters[v].minX = clusters[v].maxX = vertices[v].x;
        clusters[v].minY = clusters[v].maxY = vertices[v].y;
        clusters[v].size = 0.0;
        clusterOf[v] = v;
    }

    std::vector<GEdge> merged;
    for (int e : order) {
        const int a = clusterOf[edges[e].vertex1];
        const int b = clusterOf[edges[e].vertex2];
        // An edge inside one cluster joins nothing new.
        if (a == b) continue;
        WindowedCluster& A = clusters[a];
        WindowedCluster& B = clusters[b];
        // Two clusters that both have a positive diagonal are never joined.
        if (A.size > 0 && B.size > 0) continue;
        const std::int32_t minX = std::min(A.minX, B.minX);
        const std::int32_t maxX = std::max(A.maxX, B.maxX);
        const std::int32_t minY = std::min(A.minY, B.minY);
        const std::int32_t maxY = std::max(A.maxY, B.maxY);
        const double d = std::sqrt(SquaredDistance({minX, minY}, {maxX, maxY}));
        // The test uses only A's member count and diagonal: the merge goes ahead when d ≤
        // A.size·(1 + f), with f = exp(-|A|²/2). For 2 members and diagonal 10, f = exp(-2) ≈
        // 0.135, so the joined box may reach about 11.35. A cluster of diagonal 0 accepts only a
        // joined box of diagonal 0.
        const double twiceCount = 2.0 * static_cast<double>(A.members.size());
        const double f = std::exp(-(twiceCount * twiceCount) / 8.0);
        if (f * A.size < d - A.size) continue;

        // B's members move to A and are redirected to a, so no later edge reaches cluster b, which
        // stays marked empty.
        for (int v : B.members) {
            A.members.push_back(v);
            clusterOf[v] = a;
        }
        A.minX = minX;
        A.maxX = maxX;
        A.minY = minY;
        A.maxY = maxY;
        A.size = d;
        B.members.clear();
        B.minX = B.maxX = B.minY = B.maxY = -1;
        B.size = -1.0;
        merged.push_back(edges[e]);
    }

    // Only the edges that caused a merge survive, in shortest-first order.
    edges = std::move(merged);
    RebuildAdjacency();
}

bool Graph::RemoveLongestEdges(int count) {
    edgeAttributes.clear();
    // A count of 0 or below returns true with nothing removed.
    if (GetEdgeCount() < count) return false;
    for (int i = 0; i < count; ++i) {
        int longest = 0;
        double longestKey = GetSquaredEdgeLength(0);
        // Each pass rescans every edge and ties go to the lowest index; RemoveEdge then erases the
        // first edge joining that pair.
        for (int e = 1; e < GetEdgeCount(); ++e) {
            double k = GetSquaredEdgeLength(e);
            if (k > longestKey) {
                longest = e;
                longestKey = k;
            }
        }
        RemoveEdge(edges[longest].vertex1, edges[longest].vertex2);
    }
    return true;
}

int Graph::RemoveEdgesLongerThan(int limit) {
    edgeAttributes.clear();
    // Comparing squares skips the square roots. The product is taken in double so a large limit
    // cannot overflow int, and an edge exactly at the limit is kept.
    const double limitSquared = static_cast<double>(limit) * limit;
    std::vector<GEdge> kept;
    for (int e = 0; e < GetEdgeCount(); ++e)
        if (!(GetSquaredEdgeLength(e) > limitSquared)) kept.push_back(edges[e]);
    const int removed = GetEdgeCount() - static_cast<int>(kept.size());
    edges = std::move(kept);
    RebuildAdjacency();
    return removed;
}

void Graph::DisplayEdgeLengths() {
    edgeAttributes.assign(edges.size(), {});
    for (int e = 0; e < GetEdgeCount(); ++e) {
        edgeAttributes[e].showLabel = true;
        edgeAttributes[e].label = StrPrintf("%.1lf", GetEdgeLength(e));
    }
}

void Graph::ClusterByEdgeBlurring(double, int) {}

void Graph::Serialize(CArchive& ar) {
    // The adjacency and neighbour tables are written out even though loading rebuilds them from
    // the edges.
    if (ar.IsStoring()) {
        ar.WriteCount(vertices.size());
        for (GVertex& v : vertices) v.Serialize(ar);
        ar.WriteCount(edges.size());
        for (GEdge& e : edges) e.Serialize(ar);
        ar.WriteCount(adjacency.size());
        for (const auto& row : adjacency) {
            ar.WriteCount(row.size());
            for (bool b : row) ar.WriteU8(b ? 1 : 0);
        }
        ar.WriteCount(neighbours.size());
        for (const auto& list : neighbours) {
            ar.WriteCount(list.size());
            for (int k : list) ar.WriteI32(k);
        }
        return;
    }

    std::vector<GVertex> loadedVertices(ar.ReadCountOf(8));
    for (GVertex& v : loadedVertices) v.Serialize(ar);
    std::vector<GEdge> loadedEdges(ar.ReadCountOf(8));
    for (GEdge& e : loadedEdges) e.Serialize(ar);
    // The adjacency and the neighbour lists follow from the edges; they are read past and
    // rebuilt rather than trusted.
    // Demanding the full triangle also bounds the rebuilt one by the size of the input.
    std::size_t rows = ar.ReadCountOf(2);
    // Each row i must hold exactly i flags; their values are skipped.
    if (rows != loadedVertices.size()) CArchive::ThrowBadFile("The graph's adjacency does not match its vertices.");
    for (std::size_t i = 0; i < rows; ++i) {
        std::size_t n = ar.ReadCountOf(1);
        if (n != i) CArchive::ThrowBadFile("The graph's adjacency does not match its vertices.");
        for (std::size_t j = 0; j < n; ++j) ar.ReadU8();
    }
    std::size_t lists = ar.ReadCountOf(2);
    // The neighbour lists are skipped with no check on their counts.
    for (std::size_t i = 0; i < lists; ++i) {
        std::size_t n = ar.ReadCountOf(4);
        for (std::size_t j = 0; j < n; ++j) ar.ReadI32();
    }

    Graph loaded;
    loaded.vertices = std::move(loadedVertices);
    loaded.RebuildAdjacency();
    // Ranges are tested first so a bad number gives a bad-file error rather than the
    // invalid_argument AddEdge would raise. AddEdge then refuses loops and repeated pairs.
    for (const GEdge& e : loadedEdges) {
        if (e.vertex1 < 0 || e.vertex1 >= loaded.GetVertexCount() || e.vertex2 < 0 ||
            e.vertex2 >= loaded.GetVertexCount() || !loaded.AddEdge(e.vertex1, e.vertex2))
            CArchive::ThrowBadFile("The graph has an edge that is not between two of its vertices.");
    }
    // Only these four arrays are replaced; both attribute arrays stay as they were.
    vertices = std::move(loaded.vertices);
    edges = std::move(loaded.edges);
    adjacency = std::move(loaded.adjacency);
    neighbours = std::move(loaded.neighbours);
}

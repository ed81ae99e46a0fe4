#pragma once
// The document's graph: vertices copied from the cities, undirected edges joined by the
// operations below, an adjacency triangle and neighbour lists kept in step with the edges, and
// text labels on vertices and edges for the map view. It serves the minimum spanning tree, two
// clustering experiments on that tree and the removal of long edges.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/archive/archive.h"

class GVertex {
public:
    GVertex() = default;
    GVertex(std::int32_t vx, std::int32_t vy) : x(vx), y(vy) {}

    // int32 x, int32 y.
    void Serialize(CArchive& ar);

    friend bool operator==(const GVertex&, const GVertex&) = default;

    std::int32_t x = -1;
    std::int32_t y = -1;
};

class GEdge {
public:
    GEdge() = default;
    GEdge(std::int32_t a, std::int32_t b) : vertex1(a), vertex2(b) {}

    // int32 vertex1, int32 vertex2.
    void Serialize(CArchive& ar);

    friend bool operator==(const GEdge&, const GEdge&) = default;

    std::int32_t vertex1 = -1;  // in the order the edge was added
    std::int32_t vertex2 = -1;
};

struct GVertexAttributes {
    bool showLabel = false;
    std::string label;  // written at the vertex while showLabel is set
};

struct GEdgeAttributes {
    // Part of the record, but nothing reads or changes them.
    bool flag = true;
    std::int32_t level = 255;
    bool showLabel = false;
    std::string label;  // written at the edge's midpoint while showLabel is set
};

// Vertex and edge numbers outside their arrays raise std::invalid_argument.
class Graph {
public:
    // Working record of WindowedClusters.
    struct WindowedCluster {
        std::vector<int> members;
        std::int32_t minX = -1;
        std::int32_t maxX = -1;
        std::int32_t minY = -1;
        std::int32_t maxY = -1;
        double size = 0.0;  // the box's diagonal; -1 once merged away
    };

    int GetVertexCount() const { return static_cast<int>(vertices.size()); }
    int GetEdgeCount() const { return static_cast<int>(edges.size()); }

    // Empties vertices and edges; the attribute arrays stay.
    void Clear();
    // Empties the edges and leaves the vertices unjoined.
    void ClearEdges();
    // Rebuilds adjacency and neighbour lists from the edges; returns the number of edges.
    int RebuildAdjacency();
    // False for a loop or a pair already joined.
    bool AddEdge(int a, int b);
    // False for a loop or a pair not joined; else removes the first edge joining them.
    bool RemoveEdge(int a, int b);
    bool AreJoined(int a, int b) const;

    // Exact integer arithmetic rounded once (exact for every realistic map), so no coordinate
    // range overflows it.
    double GetSquaredDistance(int a, int b) const;
    double GetEdgeLength(int edge) const;
    double GetTotalEdgeLength() const;

    // Prim's tree over squared distances, rooted at vertex 0, each edge listed as (parent,
    // child) by child; equal keys go to the lower vertex. An empty graph raises
    // std::invalid_argument.
    void BuildMinimumSpanningTree(bool labelEdges);
    // Smooths a density over the edges, labels each vertex with it, cuts every edge that climbs
    // to a higher neighbour and shows the values in a message box.
    void BreakIntoClusters(double sigma, int iterations);
    // Merges clusters along the shortest edges; the edges become those that merged.
    void WindowedClusters();
    // Removes the count longest edges; false, with no edge removed, when there are fewer.
    bool RemoveLongestEdges(int count);
    // Removes every edge strictly longer than limit; returns how many.
    int RemoveEdgesLongerThan(int limit);
    void DisplayEdgeLengths();
    void ClearEdgeAttributes() { edgeAttributes.clear(); }
    void ClearVertexAttributes() { vertexAttributes.clear(); }
    // An experiment that was never carried out: it changes nothing.
    void ClusterByEdgeBlurring(double sigma, int iterations);

    // Vertex, edge, adjacency and neighbour arrays; no file of the application holds a graph.
    // Loading checks every count and vertex number and rebuilds the adjacency from the edges.
    void Serialize(CArchive& ar);

    std::vector<GVertex> vertices;
    std::vector<GEdge> edges;
    // Row i has i entries; [max(a, b)][min(a, b)] is set exactly when an edge joins a and b.
    std::vector<std::vector<bool>> adjacency;
    // Each vertex's neighbours in the order their edges were added.
    std::vector<std::vector<int>> neighbours;
    std::vector<GVertexAttributes> vertexAttributes;  // empty or one per vertex
    std::vector<GEdgeAttributes> edgeAttributes;      // empty or one per edge

private:
    void CheckVertex(int v) const;
    double GetSquaredEdgeLength(int edge) const;
    std::vector<bool>::reference AdjacencyEntry(int a, int b);
};

// The LP graph: edge records, adjacency over a range of edges (checked against a plain scan of
// the edge list), reuse, lookups, and failures.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "solver/base/lp/lpgraph.h"
#include "solver/base/util/allocator.h"
#include "tests/solver/fail_alloc.h"

namespace {

using Adj = std::vector<std::pair<int, int>>;  // (to, edge)

// Owns one lpgraph for a test: the constructor clears it and the destructor releases it. Copying
// is deleted so that two wrappers never release the same arrays.
struct Graph {
    lpgraph g;
    Graph() { KStsp_clear_lpgraph(&g); }
    ~Graph() { KStsp_release_lpgraph(&g); }
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;
};

// Reads the node's adjacency array up to deg as (to, edge) pairs in stored order. Comparing this
// against Scan therefore also checks that each list keeps the edges in increasing edge order.
Adj ListOf(const lpgraph& g, int node) {
    Adj out;
    for (int k = 0; k < g.nodes[node].deg; ++k) out.push_back({g.nodes[node].adj[k].to, g.nodes[node].adj[k].edge});
    return out;
}

// The naive twin: the neighbours of node over edges [start, end), in edge order.
Adj Scan(const std::vector<int>& elist, int node, int start, int end) {
    // Each edge in range that touches node adds its other end. A loop edge would be added twice,
    // but the generator below never makes one.
    Adj out;
    for (int e = start; e < end; ++e) {
        if (elist[2 * e] == node) out.push_back({elist[2 * e + 1], e});
        if (elist[2 * e + 1] == node) out.push_back({elist[2 * e], e});
    }
    return out;
}

// Returns the first edge in [start, end) joining a and b in either orientation, or -1. It is the
// reference answer for KStsp_lpgraph_edge_number when parallel edges exist.
int ScanEdge(const std::vector<int>& elist, int a, int b, int start, int end) {
    for (int e = start; e < end; ++e)
        if ((elist[2 * e] == a && elist[2 * e + 1] == b) || (elist[2 * e] == b && elist[2 * e + 1] == a)) return e;
    return -1;
}

// Input pairs need not be ordered: edge 0 is given as (7, 3) and must be stored as (3, 7). espace
// equals the edge count, and no adjacency exists until KStsp_build_lpadj runs.
TEST(LpGraph, EdgesAreStoredSmallerEndFirstWithFreshFields) {
    Graph t;
    const std::vector<int> elist = {7, 3, 0, 1, 4, 2};
    const std::vector<int> elen = {10, 20, 30};
    ASSERT_EQ(KStsp_build_lpgraph(&t.g, 8, 3, elist.data(), elen.data()), 0);
    EXPECT_EQ(t.g.ncount, 8);
    EXPECT_EQ(t.g.ecount, 3);
    EXPECT_EQ(t.g.espace, 3);
    EXPECT_EQ(t.g.adjspace, nullptr);
    const int ends[3][2] = {{3, 7}, {0, 1}, {2, 4}};
    for (int e = 0; e < 3; ++e) {
        SCOPED_TRACE(e);
        const lpgraph_edge& edge = t.g.edges[e];
        EXPECT_EQ(edge.ends[0], ends[e][0]);
        EXPECT_EQ(edge.ends[1], ends[e][1]);
        EXPECT_EQ(edge.len, elen[e]);
        EXPECT_EQ(edge.fixed, 0);
        EXPECT_EQ(edge.branch, 0);
        EXPECT_EQ(edge.age, 0);
        EXPECT_EQ(edge.coef, 0);
        EXPECT_EQ(edge.coefnext, -2);
    }
    // Building the graph fills only the edge records, so every node still has degree 0 at this
    // point.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t.g.nodes[i].deg, 0);

    ASSERT_EQ(KStsp_build_lpadj(&t.g, 0, 3), 0);
    EXPECT_EQ(KStsp_lpgraph_edge_number(&t.g, 3, 7), 0);
    EXPECT_EQ(KStsp_lpgraph_edge_number(&t.g, 7, 3), 0);
    EXPECT_EQ(KStsp_lpgraph_edge_number(&t.g, 4, 2), 2);
    // Nodes 3 and 4 both have edges, but they share none, so the lookup gives -1. Nodes 5 and 6
    // have no edges at all.
    EXPECT_EQ(KStsp_lpgraph_edge_number(&t.g, 3, 4), -1);
    EXPECT_EQ(KStsp_lpgraph_edge_number(&t.g, 5, 6), -1);

    Graph nolen;
    // A null length array is accepted, and every len then reads 0.
    ASSERT_EQ(KStsp_build_lpgraph(&nolen.g, 8, 3, elist.data(), nullptr), 0);
    for (int e = 0; e < 3; ++e) EXPECT_EQ(nolen.g.edges[e].len, 0);
}

TEST(LpGraph, AdjacencyMatchesAScanOfTheEdgesInRange) {
    constexpr int kNodes = 40;
    constexpr int kEdges = 300;
    // The fixed seed makes the random edge list, and so any failure, repeatable.
    std::mt19937 gen(5);
    std::vector<int> elist;
    for (int e = 0; e < kEdges; ++e) {
        int a = static_cast<int>(gen() % kNodes), b = static_cast<int>(gen() % kNodes);
        // A loop is bent to the next node modulo kNodes. For example, a = b = 39 gives b = 0, so
        // no edge has equal ends.
        if (a == b) b = (b + 1) % kNodes;
        elist.push_back(a);
        elist.push_back(b);  // parallel edges included: the lookup finds the first in range
    }
    Graph t;
    ASSERT_EQ(KStsp_build_lpgraph(&t.g, kNodes, kEdges, elist.data(), nullptr), 0);
    // The ranges are the whole list, a prefix, a middle stretch and the single last edge. Each
    // rebuild replaces the previous range.
    const std::vector<std::pair<int, int>> ranges = {{0, kEdges}, {0, 100}, {120, 260}, {299, 300}};
    for (auto [start, end] : ranges) {
        SCOPED_TRACE(testing::Message() << "[" << start << ", " << end << ")");
        ASSERT_EQ(KStsp_build_lpadj(&t.g, start, end), 0);
        EXPECT_EQ(t.g.adjstart, start);
        EXPECT_EQ(t.g.adjend, end);
        // ASSERT stops the test at the first mismatching node instead of reporting every node
        // after it.
        for (int i = 0; i < kNodes; ++i) ASSERT_EQ(ListOf(t.g, i), Scan(elist, i, start, end)) << "node " << i;
        for (int a = 0; a < kNodes; ++a)
            for (int b = 0; b < kNodes; ++b) {
                if (a == b) continue;
                ASSERT_EQ(KStsp_lpgraph_edge_number(&t.g, a, b), ScanEdge(elist, a, b, start, end))
                    << a << "-" << b;
            }
    }
}

TEST(LpGraph, SameRangeIsKeptAndEmptyRangeLeavesNoNeighbours) {
    const std::vector<int> elist = {0, 1, 1, 2, 2, 3, 3, 0};
    Graph t;
    ASSERT_EQ(KStsp_build_lpgraph(&t.g, 4, 4, elist.data(), nullptr), 0);
    ASSERT_EQ(KStsp_build_lpadj(&t.g, 0, 4), 0);
    const lpgraph_adj* first = t.g.adjspace;
    // Scribbling into the lists shows whether the second call rebuilt them.
    t.g.nodes[0].adj[0].to = 99;
    ASSERT_EQ(KStsp_build_lpadj(&t.g, 0, 4), 0);
    // Asking again for the range already built keeps the same storage and contents: the pointer is
    // unchanged and the scribbled 99 survives.
    EXPECT_EQ(t.g.adjspace, first);
    EXPECT_EQ(t.g.nodes[0].adj[0].to, 99);
    // Over [1, 4), node 0 touches only edge 3, which is (3, 0), giving the single pair (3, 3).
    ASSERT_EQ(KStsp_build_lpadj(&t.g, 1, 4), 0);
    EXPECT_EQ(ListOf(t.g, 0), (Adj{{3, 3}}));
    EXPECT_EQ(KStsp_lpgraph_edge_number(&t.g, 0, 1), -1) << "edge 0 lies outside the range";

    // The empty range [2, 2) and the reversed range [3, 1) are both accepted. They free the lists
    // but still record the range that was asked for.
    for (auto [start, end] : std::vector<std::pair<int, int>>{{2, 2}, {3, 1}}) {
        ASSERT_EQ(KStsp_build_lpadj(&t.g, start, end), 0);
        EXPECT_EQ(t.g.adjspace, nullptr);
        EXPECT_EQ(t.g.adjstart, start);
        EXPECT_EQ(t.g.adjend, end);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(t.g.nodes[i].deg, 0);
            EXPECT_EQ(t.g.nodes[i].adj, nullptr);
        }
        EXPECT_EQ(KStsp_lpgraph_edge_number(&t.g, 1, 2), -1);
    }
}

// Each build runs while a FailAllocAfter is in scope and must return 1 with the graph left
// cleared. Stderr is captured only to keep the failure messages out of the test output.
TEST(LpGraph, FailuresLeaveNothingBehind) {
    const std::vector<int> elist = {0, 1, 1, 2};
    for (int k : {0, 1}) {
        SCOPED_TRACE(k);
        lpgraph g;
        KStsp_clear_lpgraph(&g);
        testing::internal::CaptureStderr();
        int rc;
        {
            FailAllocAfter fail(k);
            rc = KStsp_build_lpgraph(&g, 3, 2, elist.data(), nullptr);
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(g.nodes, nullptr);
        EXPECT_EQ(g.edges, nullptr);
        EXPECT_EQ(g.ncount, 0);
        KStsp_release_lpgraph(&g);
    }

    Graph t;
    ASSERT_EQ(KStsp_build_lpgraph(&t.g, 3, 2, elist.data(), nullptr), 0);
    ASSERT_EQ(KStsp_build_lpadj(&t.g, 0, 2), 0);
    testing::internal::CaptureStderr();
    int rc;
    {
        FailAllocAfter fail(0);
        // A failed rebuild does not fall back to the earlier [0, 2) lists. All adjacency is
        // dropped, so every degree is 0 and lookups give -1.
        rc = KStsp_build_lpadj(&t.g, 0, 1);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(t.g.adjspace, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.g.nodes[i].deg, 0);
    EXPECT_EQ(KStsp_lpgraph_edge_number(&t.g, 0, 1), -1);
    // The next build starts afresh.
    ASSERT_EQ(KStsp_build_lpadj(&t.g, 0, 1), 0);
    EXPECT_EQ(KStsp_lpgraph_edge_number(&t.g, 1, 0), 0);
}

TEST(LpGraph, AdjacencyOfEdgesBeingAppended) {
    // Edges appended past ecount get their adjacency before ecount grows; past the slots is refused.
    const std::vector<int> elist = {0, 1, 1, 2, 2, 3};
    Graph t;
    ASSERT_EQ(KStsp_build_lpgraph(&t.g, 4, 3, elist.data(), nullptr), 0);
    // The edge array grows to five slots and espace is set to match, while ecount stays 3. Slots 3
    // and 4 are room for appended edges.
    ASSERT_EQ(KSutil_reallocrus_count(&t.g.edges, 5, sizeof(lpgraph_edge)), 0);
    t.g.espace = 5;
    t.g.edges[3] = {{0, 3}, 0, 0, 7, 0, 0, -2};
    // Edge 3 lies past ecount but inside espace, and its range is accepted. Only nodes 0 and 3
    // gain neighbours.
    ASSERT_EQ(KStsp_build_lpadj(&t.g, 3, 4), 0);
    EXPECT_EQ(ListOf(t.g, 0), (Adj{{3, 3}}));
    EXPECT_EQ(ListOf(t.g, 3), (Adj{{0, 3}}));
    EXPECT_EQ(ListOf(t.g, 1), Adj{});
    EXPECT_EQ(KStsp_lpgraph_edge_number(&t.g, 3, 0), 3);
    testing::internal::CaptureStderr();
    // Both ranges fall outside the five slots: [3, 6) ends past them and [-1, 2) starts below 0.
    // Each returns 1, and afterwards no adjacency remains.
    EXPECT_EQ(KStsp_build_lpadj(&t.g, 3, 6), 1);
    EXPECT_EQ(KStsp_build_lpadj(&t.g, -1, 2), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "adjacency range [3, 6) lies outside the 5 edge slots\nadjacency range [-1, 2) lies outside the 5 edge "
              "slots\n");
    EXPECT_EQ(t.g.adjspace, nullptr);
    // Dropping adjacency that is already gone is accepted, and every degree stays 0.
    KStsp_drop_lpadj(&t.g);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t.g.nodes[i].deg, 0);
}

// Every case has one end outside [0, 3). The build must refuse it with a message before
// allocating, leaving all counts and pointers as the clear set them.
TEST(LpGraph, EndsOutsideTheNodesAreRefusedWithNothingAllocated) {
    struct Case {
        const char* name;
        std::vector<int> elist;
    };
    const Case cases[] = {
        {"end equal to ncount", {0, 1, 1, 3}},
        {"end far past ncount", {0, 1, 9, 2}},
        {"negative end", {-1, 1, 1, 2}},
        {"negative second end", {0, 1, 2, -5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lpgraph g;
        KStsp_clear_lpgraph(&g);
        testing::internal::CaptureStderr();
        int rc = KStsp_build_lpgraph(&g, 3, 2, c.elist.data(), nullptr);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, 1);
        EXPECT_NE(err.find("is not an edge of 3 nodes"), std::string::npos) << err;
        EXPECT_EQ(g.nodes, nullptr);
        EXPECT_EQ(g.edges, nullptr);
        EXPECT_EQ(g.ncount, 0);
        EXPECT_EQ(g.ecount, 0);
    }
}

}  // namespace

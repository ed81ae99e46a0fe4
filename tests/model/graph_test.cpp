/*
 * Tests Graph and the command functions that act on it: minimum spanning tree building and its
 * edge order, adding and removing edges, removing the longest edges, the two cluster commands, the
 * remove-longest-edges dialog and archive round trips. Graphs are built from City lists by
 * CopyCitiesToGraph, and CheckedEdges then compares the lower-triangular adjacency matrix and the
 * neighbour lists with the edge list, so each test that edits edges also checks that the three
 * views agree. Dialog and message tests run under a ScriptedUi, which records what was shown and
 * plays back queued answers.
 */
#include "model/graph.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "model/graph_commands.h"
#include "platform/ui/scripted_ui.h"

namespace {

std::vector<City> Cities(std::initializer_list<City> list) { return list; }

// Builds the tree without edge labels, so edgeAttributes stays empty unless a test asks for them.
Graph MstOf(const std::vector<City>& cities) {
    Graph g;
    CopyCitiesToGraph(g, cities);
    g.BuildMinimumSpanningTree(false);
    return g;
}

// The graph's edges as given, and the adjacency and neighbour lists checked against them.
std::vector<GEdge> CheckedEdges(const Graph& g) {
    const int n = g.GetVertexCount();
    EXPECT_EQ(g.adjacency.size(), static_cast<std::size_t>(n));
    std::vector<std::vector<int>> expectedNeighbours(n);
    // Each edge adds each end to the other's list in edge order, which is the order neighbours
    // must hold.
    for (const GEdge& e : g.edges) {
        expectedNeighbours[e.vertex1].push_back(e.vertex2);
        expectedNeighbours[e.vertex2].push_back(e.vertex1);
    }
    for (int a = 0; a < n; ++a) {
        // adjacency is lower-triangular: row a has exactly a entries, one for each b below a, so a
        // pair is looked up with the larger index first.
        EXPECT_EQ(g.adjacency[a].size(), static_cast<std::size_t>(a));
        for (int b = 0; b < a; ++b) {
            bool joined = false;
            // A pair counts as joined if any edge names it in either orientation.
            for (const GEdge& e : g.edges)
                joined |= (e.vertex1 == a && e.vertex2 == b) || (e.vertex1 == b && e.vertex2 == a);
            EXPECT_EQ(g.adjacency[a][b], joined) << a << "-" << b;
        }
    }
    EXPECT_EQ(g.neighbours, expectedNeighbours);
    return g.edges;
}

// One tree expectation: the cities in, the tree edges in the order the graph lists them, and their
// summed length.
struct MstCase {
    const char* name;
    std::vector<City> cities;
    std::vector<GEdge> edges;
    double total;
};

TEST(GraphMst, ListsTreeEdgesByChildWithTiesToTheLowerVertex) {
    // Each edge is {parent, child} and edges come in child order; in "square ties" vertex 2 is 10
    // from both 1 and 3 and takes 1, and in "far apart" vertex 1 is reached through 2, so {2, 1}
    // comes before {0, 2} and the 4e9 span between 0 and 1 is never used.
    const MstCase cases[] = {
        {"right angle", {{0, 0}, {10, 0}, {0, 10}}, {{0, 1}, {0, 2}}, 20.0},
        {"square ties", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{0, 1}, {1, 2}, {0, 3}}, 30.0},
        // Vertex 2 is reached first from 0; 1 offers the same key later and does not take it.
        {"equal key later", {{0, 0}, {0, 0}, {50, 0}, {50, 0}, {200, 0}}, {{0, 1}, {0, 2}, {2, 3}, {2, 4}}, 200.0},
        {"one city", {{7, 7}}, {}, 0.0},
        {"far apart", {{-2000000000, 0}, {2000000000, 0}, {0, 1}}, {{2, 1}, {0, 2}}, 4000000000.0},
    };
    for (const MstCase& c : cases) {
        // SCOPED_TRACE adds the case name to every failure inside this iteration.
        SCOPED_TRACE(c.name);
        Graph g = MstOf(c.cities);
        EXPECT_EQ(CheckedEdges(g), c.edges);
        EXPECT_NEAR(g.GetTotalEdgeLength(), c.total, 1e-6);
        // Without labels requested the tree makes no edge attributes.
        EXPECT_TRUE(g.edgeAttributes.empty());
    }
}

TEST(GraphMst, LabelsEdgesWithTheirLengthsWhenAsked) {
    Graph g;
    // The sides are a 3-4-5 triangle's hypotenuse and a vertical step of 10, so the labels show
    // the lengths with one decimal: 5.0 and 10.0.
    CopyCitiesToGraph(g, Cities({{0, 0}, {3, 4}, {3, 14}}));
    g.BuildMinimumSpanningTree(true);
    ASSERT_EQ(g.edgeAttributes.size(), 2u);
    EXPECT_EQ(g.edgeAttributes[0].label, "5.0");
    EXPECT_EQ(g.edgeAttributes[1].label, "10.0");
    EXPECT_TRUE(g.edgeAttributes[1].showLabel);
}

TEST(GraphMst, EmptyGraphAndBadNumbersAreInvalidArguments) {
    Graph g;
    // Building from no vertices, a vertex index outside 0..count-1, and an edge index when there
    // are no edges all throw std::invalid_argument instead of returning false.
    EXPECT_THROW(g.BuildMinimumSpanningTree(false), std::invalid_argument);
    CopyCitiesToGraph(g, Cities({{0, 0}, {1, 0}}));
    EXPECT_THROW(g.AddEdge(0, 2), std::invalid_argument);
    EXPECT_THROW(g.RemoveEdge(-1, 0), std::invalid_argument);
    EXPECT_THROW(g.GetEdgeLength(0), std::invalid_argument);
}

TEST(GraphEdges, AddAndRemoveKeepAdjacencyAndNeighboursInStep) {
    Graph g;
    CopyCitiesToGraph(g, Cities({{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    // AddEdge returns false for a self loop and for a pair already joined in either orientation,
    // as 1-3 after 3-1 shows.
    EXPECT_FALSE(g.AddEdge(2, 2));
    EXPECT_TRUE(g.AddEdge(3, 1));
    EXPECT_FALSE(g.AddEdge(1, 3));
    EXPECT_TRUE(g.AddEdge(1, 0));
    EXPECT_TRUE(g.AddEdge(2, 1));
    // Edges keep the orientation they were added in, and vertex 1's neighbours follow the order
    // its edges were added.
    EXPECT_EQ(CheckedEdges(g), (std::vector<GEdge>{{3, 1}, {1, 0}, {2, 1}}));
    EXPECT_EQ(g.neighbours[1], (std::vector<int>{3, 0, 2}));

    // RemoveEdge returns false for an absent pair or a self loop; the remaining edges keep their
    // relative order.
    EXPECT_FALSE(g.RemoveEdge(0, 2));
    EXPECT_FALSE(g.RemoveEdge(1, 1));
    EXPECT_TRUE(g.RemoveEdge(1, 3));  // either orientation
    EXPECT_EQ(CheckedEdges(g), (std::vector<GEdge>{{1, 0}, {2, 1}}));
    EXPECT_FALSE(g.AreJoined(3, 1));
}

TEST(GraphEdges, ClearingKeepsTheAttributesAndCopyingDropsVertexLabels) {
    Graph g = MstOf(Cities({{0, 0}, {10, 0}, {30, 0}}));
    g.DisplayEdgeLengths();
    g.vertexAttributes.assign(3, {true, "v"});

    // ClearEdges drops edges only; vertices and both attribute lists stay.
    g.ClearEdges();
    EXPECT_EQ(g.GetVertexCount(), 3);
    EXPECT_TRUE(CheckedEdges(g).empty());
    EXPECT_EQ(g.edgeAttributes.size(), 2u);
    // Clear also empties the vertices, adjacency and neighbours, yet still leaves both attribute
    // lists.
    g.Clear();
    EXPECT_EQ(g.GetVertexCount(), 0);
    EXPECT_TRUE(g.adjacency.empty() && g.neighbours.empty());
    EXPECT_EQ(g.edgeAttributes.size(), 2u);
    EXPECT_EQ(g.vertexAttributes.size(), 3u);

    // Copying cities in empties vertexAttributes but keeps edgeAttributes.
    CopyCitiesToGraph(g, Cities({{5, 6}, {7, 8}}));
    EXPECT_EQ(g.vertices, (std::vector<GVertex>{{5, 6}, {7, 8}}));
    EXPECT_TRUE(g.vertexAttributes.empty());
    EXPECT_EQ(g.edgeAttributes.size(), 2u);
}

// A path 0-1-...-9 whose edge i is i + 1 long, except two ties of 5.
Graph NineEdgePath() {
    std::vector<City> cities;
    const int steps[] = {1, 2, 3, 4, 5, 5, 7, 8, 9};
    int x = 0;
    cities.push_back({0, 0});
    // x += s leaves x at the new city, so the cities sit at 0, 1, 3, 6, 10, 15, 20, 27, 35, 44 and
    // edge i has length steps[i].
    for (int s : steps) cities.push_back({x += s, 0});
    Graph g;
    CopyCitiesToGraph(g, cities);
    for (int i = 0; i < 9; ++i) g.AddEdge(i, i + 1);
    return g;
}

TEST(GraphRemoval, LongestEdgesGoFirstAndTooManyRemovesNone) {
    Graph g = NineEdgePath();
    g.DisplayEdgeLengths();
    // Asking for more edges than exist removes none and returns false, yet the edge labels are
    // still cleared.
    EXPECT_FALSE(g.RemoveLongestEdges(10));
    EXPECT_EQ(g.GetEdgeCount(), 9);
    EXPECT_TRUE(g.edgeAttributes.empty());

    // A count of zero succeeds and changes nothing.
    EXPECT_TRUE(g.RemoveLongestEdges(0));
    EXPECT_EQ(g.GetEdgeCount(), 9);
    EXPECT_TRUE(g.RemoveLongestEdges(4));
    // 9, 8, 7, then the first of the two edges of 5.
    EXPECT_EQ(CheckedEdges(g), (std::vector<GEdge>{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {5, 6}}));
    // Five more removes the five edges left after the first four.
    EXPECT_TRUE(g.RemoveLongestEdges(5));
    EXPECT_EQ(g.GetEdgeCount(), 0);
}

TEST(GraphRemoval, LongerThanIsStrictAndKeepsTheOrder) {
    Graph g = NineEdgePath();
    // Strictly longer: 7, 8 and 9 go, both edges of exactly 5 stay, and the return value is the
    // count removed.
    EXPECT_EQ(g.RemoveEdgesLongerThan(5), 3);
    EXPECT_EQ(CheckedEdges(g), (std::vector<GEdge>{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}));
    EXPECT_EQ(g.RemoveEdgesLongerThan(100), 0);
}

TEST(GraphClusters, BreakIntoClustersCutsEdgesClimbingToAHigherNeighbour) {
    // One cluster case: the cities, the tree edges kept, the single message expected and the label
    // expected on vertex 1.
    struct Case {
        const char* name;
        std::vector<City> cities;
        std::vector<GEdge> kept;
        std::string message;
        std::string peakLabel;
    };
    const Case cases[] = {
        // The middle city is the peak: both edges lead down from it.
        {"row of three",
         {{0, 0}, {100, 0}, {300, 0}},
         {{0, 1}, {1, 2}},
         "0 : 2233.132719\n1 : 2841.378362\n2 : 1756.857787\n",
         "-----[2.8]--"},
        // Two hills joined through a low vertex 2: the climb from 2 up to 3 is cut.
        {"two hills",
         {{0, 0}, {10, 0}, {310, 0}, {610, 0}, {630, 0}},
         {{0, 1}, {1, 2}, {3, 4}},
         "0 : 2582.639904\n1 : 3134.900322\n2 : 2509.202486\n3 : 3114.879246\n4 : 2562.020054\n",
         "-----[3.1]--"},
        // Equal values: the walk goes down to a neighbour as high as itself.
        {"equal pair", {{0, 0}, {10, 0}}, {{0, 1}}, "0 : 1019.912997\n1 : 1019.912997\n", "-----[1.0]--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh ScriptedUi per case keeps one case's messages out of the next.
        ScriptedUi ui;
        Graph g = MstOf(c.cities);
        g.DisplayEdgeLengths();
        // The command lists one value per vertex in a message, cuts the edges the walk climbs,
        // clears the edge labels and gives every vertex an attribute; vertex 1's label shows its
        // listed value divided by 1000 to one decimal, such as 2841.378362 shown as 2.8.
        EXPECT_TRUE(BreakIntoClustersCommand(g));
        EXPECT_EQ(CheckedEdges(g), c.kept);
        EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{c.message});
        EXPECT_TRUE(g.edgeAttributes.empty());
        ASSERT_EQ(g.vertexAttributes.size(), c.cities.size());
        EXPECT_EQ(g.vertexAttributes[1].label, c.peakLabel);
        EXPECT_TRUE(g.vertexAttributes[1].showLabel);
    }
}

TEST(GraphClusters, WindowedClustersKeepsOnlyEdgesBetweenCoincidentCities) {
    struct Case {
        const char* name;
        std::vector<City> cities;
        std::vector<GEdge> kept;
    };
    const Case cases[] = {
        {"distinct places", {{0, 0}, {10, 0}, {10, 10}, {50, 50}}, {}},
        // Tree (0,1) (0,2) (2,3) (2,4); the two zero-length edges merge, in sorted order.
        {"two coincident pairs", {{0, 0}, {0, 0}, {50, 0}, {50, 0}, {200, 0}}, {{0, 1}, {2, 3}}},
        {"three at one place", {{5, 5}, {9, 9}, {5, 5}, {5, 5}}, {{0, 2}, {0, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Graph g = MstOf(c.cities);
        g.DisplayEdgeLengths();
        // Only zero-length tree edges survive; edge labels are cleared as well.
        EXPECT_TRUE(WindowedClustersCommand(g));
        EXPECT_EQ(CheckedEdges(g), c.kept);
        EXPECT_TRUE(g.edgeAttributes.empty());
    }
}

TEST(GraphCommands, BuildMstAndInfo) {
    ScriptedUi ui;
    Graph g;
    EXPECT_TRUE(BuildMstCommand(g, Cities({{0, 0}, {10, 0}, {0, 10}})));
    // The info message reports the vertex and edge counts and the summed length with six decimals:
    // 10 + 10 = 20.000000.
    MstInfoCommand(g);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Graph Info\n========\n\n# of Vertecied: 3\n# of Edges: 2\n"
                                                           "Sum of Edge Lengths: 20.000000\n"});
    EXPECT_TRUE(ClearGraphCommand(g));
    EXPECT_EQ(g.GetVertexCount(), 0);
}

TEST(GraphCommands, AttributeItems) {
    Graph g = MstOf(Cities({{0, 0}, {3, 4}}));
    g.vertexAttributes.assign(2, {});
    EXPECT_TRUE(DisplayEdgeLengthsCommand(g));
    ASSERT_EQ(g.edgeAttributes.size(), 1u);
    EXPECT_EQ(g.edgeAttributes[0].label, "5.0");
    EXPECT_TRUE(ClearEdgeAttributesCommand(g));
    EXPECT_TRUE(g.edgeAttributes.empty());
    EXPECT_TRUE(ClearVertexAttributesCommand(g));
    EXPECT_TRUE(g.vertexAttributes.empty());
    // On a single-edge tree this command still returns true and the edge is kept.
    EXPECT_TRUE(ClusterByEdgeBlurringCommand(g));
    EXPECT_EQ(g.GetEdgeCount(), 1);
}

TEST(RemoveLongestEdgesDialog, ShowsItsFieldsAndDefaults) {
    ScriptedUi ui;
    Graph g = NineEdgePath();
    // With no queued answer the dialog counts as cancelled, so the command returns false and shows
    // no message.
    EXPECT_FALSE(RemoveLongestEdgesCommand(g));  // nothing queued: cancelled
    const std::vector<GenericDlgData> shown = ui.Dialogs();
    ASSERT_EQ(shown.size(), 1u);
    const GenericDlgData& d = shown[0];
    EXPECT_EQ(d.title, "Remove Long Edges From Graph, Fill out ONE of the fields ONLY. Leave the rest blank.");
    EXPECT_EQ(d.labels, (std::array<std::string, 6>{"Remove Count", "Remove Percent", "Remove Longer Than", "", "", ""}));
    // Three labelled fields out of six; only Remove Percent has a default, 30.
    EXPECT_EQ(d.values, (std::array<std::string, 6>{"", "30", "", "", "", ""}));
    EXPECT_TRUE(ui.MessageTexts().empty());
    EXPECT_EQ(g.GetEdgeCount(), 9);
}

TEST(RemoveLongestEdgesDialog, AnswersAndTheirMessages) {
    using Typed = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        std::vector<Typed> answers;  // each confirmed with OK
        int edgesLeft;
        std::vector<std::string> messages;
    };
    // Counts truncate: the default 30% of 9 edges is 2.7, so 2 edges go, reported as 22.2%; 3 of 9
    // is 33.3% and 5 of 9 is 55.6%.
    const Case cases[] = {
        {"default percent", {{}}, 7, {"Removed 2 (22.2%) longest edges out of a total of 9 edges."}},
        {"count wins over the others",
         {{{"Remove Count", "3"}, {"Remove Longer Than", "1"}}},
         6,
         {"Removed 3 (33.3%) longest edges out of a total of 9 edges."}},
        {"count too large",
         {{{"Remove Count", "10"}}},
         9,
         {"Remove Count invalid. The graph may be corrupted.",
          "Removed 0 (0.0%) longest edges out of a total of 9 edges."}},
        {"percent too large",
         {{{"Remove Percent", "1e300"}}},
         9,
         {"Remove Percent invalid. The graph may be corrupted.",
          "Removed 0 (0.0%) longest edges out of a total of 9 edges."}},
        // The limit is truncated to 4 before it is squared.
        {"longer than", {{{"Remove Percent", ""}, {"Remove Longer Than", "4.9"}}}, 4,
         {"Removed 5 (55.6%) longest edges out of a total of 9 edges."}},
        {"nothing valid, then a count",
         {{{"Remove Percent", "abc"}}, {{"Remove Count", "-2"}, {"Remove Percent", "0"}}, {{"Remove Count", "1"}}},
         8,
         {"Entries not valid.", "Entries not valid.", "Removed 1 (11.1%) longest edges out of a total of 9 edges."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUi ui;
        // Each queued answer is confirmed with IDOK and fills the named fields before the command
        // reads them.
        for (const Typed& t : c.answers) ui.QueueDialogAnswer(IDOK, t);
        Graph g = NineEdgePath();
        EXPECT_TRUE(RemoveLongestEdgesCommand(g));
        EXPECT_EQ(g.GetEdgeCount(), c.edgesLeft);
        EXPECT_EQ(ui.MessageTexts(), c.messages);
        EXPECT_EQ(ui.Dialogs().size(), c.answers.size());
        // One dialog is shown per answer and every queued answer is used.
        EXPECT_EQ(ui.Unanswered(), 0);
    }
}

TEST(RemoveLongestEdgesDialog, ReopensWithTheTypedTextsAndCancelChangesNothing) {
    ScriptedUi ui;
    ui.QueueDialogAnswer(IDOK, {{"Remove Percent", "x"}, {"Remove Longer Than", "-3"}});
    ui.QueueDialogAnswer(IDCANCEL);
    Graph g = NineEdgePath();
    EXPECT_FALSE(RemoveLongestEdgesCommand(g));
    const std::vector<GenericDlgData> shown = ui.Dialogs();
    ASSERT_EQ(shown.size(), 2u);
    // The reopened dialog shows the rejected texts as typed, not the defaults.
    EXPECT_EQ(shown[1].values[1], "x");
    EXPECT_EQ(shown[1].values[2], "-3");
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Entries not valid."});
    // Cancelling after a rejected answer returns false and leaves all edges.
    EXPECT_EQ(g.GetEdgeCount(), 9);
}

TEST(RemoveLongestEdgesDialog, EmptyGraphReportsZeroPercent) {
    ScriptedUi ui;
    ui.QueueDialogAnswer(IDOK);
    Graph g;
    CopyCitiesToGraph(g, Cities({{0, 0}}));
    EXPECT_TRUE(RemoveLongestEdgesCommand(g));
    // A graph with no edges reports 0.0% instead of dividing by zero.
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Removed 0 (0.0%) longest edges out of a total of 0 edges."});
}

TEST(GraphArchive, RoundTripsAndRejectsEdgesOutsideTheVertices) {
    Graph g = MstOf(Cities({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    CArchive out;
    g.Serialize(out);
    // Each array: its count, then its elements; an adjacency row is a count and i bytes.
    const std::size_t expectedSize = (2 + 4 * 8) + (2 + 3 * 8) + (2 + 4 * 2 + 0 + 1 + 2 + 3) + (2 + 4 * 2 + 6 * 4);
    EXPECT_EQ(out.Bytes().size(), expectedSize);

    Graph back;
    CArchive in(out.Bytes());
    back.Serialize(in);
    EXPECT_EQ(back.vertices, g.vertices);
    EXPECT_EQ(back.edges, g.edges);
    EXPECT_EQ(back.adjacency, g.adjacency);
    EXPECT_EQ(back.neighbours, g.neighbours);

    std::vector<std::uint8_t> bad = out.Bytes();
    // The offset skips the vertex array and the edge count; 9 names a vertex outside 0..3.
    bad[2 + 4 * 8 + 2] = 9;  // first edge's first vertex
    Graph rejected;
    CArchive badIn(bad);
    EXPECT_THROW(rejected.Serialize(badIn), ArchiveException);
    // A rejected load leaves the graph with no vertices.
    EXPECT_EQ(rejected.GetVertexCount(), 0);

    // Dropping the last byte makes the load run out of data, reported as endOfFile.
    std::vector<std::uint8_t> cut(out.Bytes().begin(), out.Bytes().end() - 1);
    CArchive cutIn(cut);
    try {
        rejected.Serialize(cutIn);
        ADD_FAILURE() << "a cut graph loaded";
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.cause(), ArchiveException::endOfFile);
    }
}

}  // namespace

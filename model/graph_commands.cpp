/*
 * Connects the graph menu commands to Graph operations, supplying the fixed clustering parameters
 * and, for edge removal, the values a generic dialog collects. The returned booleans carry no
 * error state: every bool command except RemoveLongestEdgesCommand returns true.
 */
#include "model/graph_commands.h"

#include <climits>
#include <cstdlib>

#include "model/helpers.h"
#include "platform/text/scan.h"
#include "platform/ui/ui_port.h"

namespace {

constexpr double kClusterSigma = 250.0;
constexpr int kClusterIterations = 10;
constexpr double kBlurringSigma = 50.0;
constexpr int kBlurringIterations = 5;

// Truncation toward zero of a positive value, held at the largest int.
int TruncatePositive(double v) {
    // 7.5 becomes 7, and anything at or above INT_MAX becomes INT_MAX, so the cast never
    // overflows.
    return v >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(v);
}

}  // namespace

void CopyCitiesToGraph(Graph& graph, const std::vector<City>& cities) {
    graph.Clear();
    graph.vertices.reserve(cities.size());
    for (const City& c : cities) graph.vertices.emplace_back(c.x, c.y);
    // Rebuilding after the new vertices are in sizes the adjacency and neighbour tables for the
    // new vertex count.
    graph.RebuildAdjacency();
    graph.vertexAttributes.clear();
}

bool BuildMstCommand(Graph& graph, const std::vector<City>& cities) {
    CopyCitiesToGraph(graph, cities);
    graph.BuildMinimumSpanningTree(false);
    return true;
}

void MstInfoCommand(const Graph& graph) {
    FormatMessageBox("Graph Info\n========\n\n# of Vertecied: %d\n# of Edges: %d\nSum of Edge Lengths: %lf\n",
                     graph.GetVertexCount(), graph.GetEdgeCount(), graph.GetTotalEdgeLength());
}

bool ClearGraphCommand(Graph& graph) {
    graph.Clear();
    return true;
}

bool BreakIntoClustersCommand(Graph& graph) {
    graph.BreakIntoClusters(kClusterSigma, kClusterIterations);
    return true;
}

bool RemoveLongestEdgesCommand(Graph& graph) {
    GenericDlgData dlg;
    dlg.title = "Remove Long Edges From Graph, Fill out ONE of the fields ONLY. Leave the rest blank.";
    dlg.labels[0] = "Remove Count";
    dlg.labels[1] = "Remove Percent";
    dlg.values[1] = "30";
    dlg.labels[2] = "Remove Longer Than";
    // total is read before any removal; it is the base for the percentage and for the final
    // report.
    const int total = graph.GetEdgeCount();

    for (;;) {
        if (!Ui().ShowGenericDialog(dlg)) return false;
        int count = -1;
        double percent = -1.0;
        double limit = -1.0;
        ScanInt(dlg.values[0], &count);
        ScanDouble(dlg.values[1], &percent);
        ScanDouble(dlg.values[2], &limit);

        // Fields are tried in the order count, percent, limit; the first positive one is used and
        // the rest are ignored.
        if (count > 0) {
            if (!graph.RemoveLongestEdges(count))
                Ui().ShowMessage("Remove Count invalid. The graph may be corrupted.", MB_OK);
        } else if (percent > 0) {
            // 30 percent of 25 edges is 7.5, which is truncated to 7 edges.
            if (!graph.RemoveLongestEdges(TruncatePositive(total * percent * 0.01)))
                Ui().ShowMessage("Remove Percent invalid. The graph may be corrupted.", MB_OK);
        } else if (limit > 0) {
            // The limit is truncated, so 12.7 removes every edge longer than 12, including those
            // between 12 and 12.7.
            graph.RemoveEdgesLongerThan(TruncatePositive(limit));
        } else {
            Ui().ShowMessage("Entries not valid.", MB_OK);
            // The dialog is shown again with the same data record.
            continue;
        }
        break;
    }

    // The report counts what actually left the graph, which is 0 after a refused count.
    const int removed = total - graph.GetEdgeCount();
    // An empty graph had nothing to remove: 0 percent rather than 0 / 0.
    const double percentRemoved = total > 0 ? removed * 100.0 / total : 0.0;
    FormatMessageBox("Removed %d (%.1lf%%) longest edges out of a total of %d edges.", removed, percentRemoved,
                     total);
    return true;
}

bool WindowedClustersCommand(Graph& graph) {
    graph.WindowedClusters();
    return true;
}

bool ClusterByEdgeBlurringCommand(Graph& graph) {
    graph.ClusterByEdgeBlurring(kBlurringSigma, kBlurringIterations);
    return true;
}

bool ClearEdgeAttributesCommand(Graph& graph) {
    graph.ClearEdgeAttributes();
    return true;
}

bool ClearVertexAttributesCommand(Graph& graph) {
    graph.ClearVertexAttributes();
    return true;
}

bool DisplayEdgeLengthsCommand(Graph& graph) {
    graph.DisplayEdgeLengths();
    return true;
}

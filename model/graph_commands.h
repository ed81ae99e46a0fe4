#pragma once
// The document's graph commands. Each works on the graph (and the cities) it is given and talks
// to the user through the UI port only; each returns true when the document's views are to be
// redrawn.

#include <vector>

#include "model/city.h"
#include "model/graph.h"

// The graph becomes one unjoined vertex per city, in city order; vertex labels are dropped,
// edge labels kept.
void CopyCitiesToGraph(Graph& graph, const std::vector<City>& cities);

bool BuildMstCommand(Graph& graph, const std::vector<City>& cities);
// Shows the graph's counts and total length; redraws nothing.
void MstInfoCommand(const Graph& graph);
bool ClearGraphCommand(Graph& graph);
bool BreakIntoClustersCommand(Graph& graph);
// Asks for a count, a percentage or a length limit and removes the longest edges accordingly;
// false when the dialog is cancelled.
bool RemoveLongestEdgesCommand(Graph& graph);
bool WindowedClustersCommand(Graph& graph);
bool ClusterByEdgeBlurringCommand(Graph& graph);
bool ClearEdgeAttributesCommand(Graph& graph);
bool ClearVertexAttributesCommand(Graph& graph);
bool DisplayEdgeLengthsCommand(Graph& graph);

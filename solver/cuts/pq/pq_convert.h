#pragma once
// Conversions between the cut tree and a PQ tree of the same shape.

#include "solver/cuts/pq/cuttree.h"
#include "solver/cuts/pq/pq_tree.h"

// Builds the cut tree of the PQ tree's shape into ct, an empty record (set up): leaves for
// every node, the extra node the PQ tree's excluded leaf, each node's children reversed (a Q
// node's order stays valid). 0, or 1 with ct still empty. Cost: the tree's size; no recursion.
int PQ_tree_to_cuttree(KSpq_tree *T, KSpq_cuttree *ct);

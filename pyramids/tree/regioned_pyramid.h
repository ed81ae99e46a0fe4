#pragma once
// A tree pyramid whose nodes stand for regions of the map: the build splits the root region until
// every node is a leaf, and the kinds differ only in the root region, the node and region types
// and the split.

#include <cstdint>
#include <memory>
#include <vector>

#include "pyramids/tree/tree_pyramid.h"

namespace pyramids {

class Region;
class RegionedPyrNode;

class RegionedPyramid : public TreePyramid {
public:
    // A new node of the kind's node type with a copy of the city list; the node takes the region.
    // The node joins the tree, which the pyramid owns as a whole.
    virtual RegionedPyrNode* CreateNode(const std::vector<std::int32_t>& cities, std::unique_ptr<Region> region) = 0;
    // Makes the root's region.
    virtual bool CreateRootRegion(std::unique_ptr<Region>& region) = 0;
    // Appends the node's child regions in child order; false when the node cannot be split.
    virtual bool SplitRegion(const RegionedPyrNode& node, std::vector<std::unique_ptr<Region>>& regions) = 0;
};

}  // namespace pyramids

#pragma once
// A tree pyramid whose nodes stand for regions of the map: the build splits the root region until
// every node is a leaf, and the kinds differ only in the root region, the node and region types
// and the split.

#include <cstdint>
#include <memory>
#include <vector>

#include "pyramids/tree/region.h"
#include "pyramids/tree/regioned_pyr_node.h"
#include "pyramids/tree/tree_pyramid.h"

namespace pyramids {

class RegionedPyramid : public TreePyramid {
public:
    // A build ends with kBuildError once this many generations in a row hold one city list: the
    // splits then repeat a rectangle or shift a cut for ever (cities at one point, or a node that
    // takes every city through its overlap), while halving the rectangles separates distinct
    // cities well before.
    static constexpr int kMaxRepeatedGenerations = 64;

    // Splits breadth-first from the root region until every node is a leaf. The obstacles are
    // not used.
    int Build(const std::vector<City>& cities, const std::vector<Obstacle>& obstacles, const Size& size) override;
    // Every region up to the level, each node before its descendants, in palette colours.
    void Draw(Canvas& dc, unsigned level) const override;

    // A new node of the kind's node type with a copy of the city list; the node takes the region.
    // The node joins the tree, which the pyramid owns as a whole.
    virtual RegionedPyrNode* CreateNode(const std::vector<std::int32_t>& cities, std::unique_ptr<Region> region) = 0;
    // Makes the root's region; false when it cannot be made.
    virtual bool CreateRootRegion(std::unique_ptr<Region>& region) = 0;
    // Appends the node's child regions in child order; false when the node cannot be split.
    virtual bool SplitRegion(const RegionedPyrNode& node, std::vector<std::unique_ptr<Region>>& regions) = 0;

protected:
    // The region of a node of the kinds that split rectangles; std::invalid_argument otherwise.
    static const Rect& NodeRect(const RegionedPyrNode& node);
    // A 1-by-1 rectangle cannot be split further.
    static bool IsUnitRect(const Rect& rect);
    // The rectangle (left, top, left + 2 width, top + 2 height), false when it leaves int32.
    static bool DoubleSizeRect(std::int64_t left, std::int64_t top, std::int32_t width, std::int32_t height, Rect& rect);
};

// A rectangular region out of the generic one the build hands over; std::invalid_argument for
// any other region type.
std::unique_ptr<RectRegion> TakeRectRegion(std::unique_ptr<Region> region);

// The node of a pyramid's tree as the regioned node it is; std::invalid_argument for any other.
const RegionedPyrNode& AsRegionedNode(const PyrNode& node);

}  // namespace pyramids

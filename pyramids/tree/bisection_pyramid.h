#pragma once
// The regioned kind that halves a node's rectangle at the line where the density of its cities
// splits.

#include <cstdint>

#include "pyramids/tree/regioned_pyramid.h"

namespace pyramids {

class BisectionPyramid : public RegionedPyramid {
public:
    static constexpr const char* kName = "BisectionPyramid";
    BisectionPyramid();

    // The max kernel grid size in its dialog; false on Cancel.
    bool AskBuildParameters() override;

    RegionedPyrNode* CreateNode(const std::vector<std::int32_t>& cities, std::unique_ptr<Region> region) override;
    // The map.
    bool CreateRootRegion(std::unique_ptr<Region>& region) override;
    // Two halves at the density split line of the node's cities.
    bool SplitRegion(const RegionedPyrNode& node, std::vector<std::unique_ptr<Region>>& regions) override;
    // Only the nodes at the level that hold more than one city: each region, then the points of
    // its density grid as small marks at map coordinates.
    void Draw(Canvas& dc, unsigned level) const override;

    std::int32_t m_maxKernelGridSize = 21;
};

}  // namespace pyramids

#pragma once
// The regioned kinds that split a node's rectangle into four quarters; they ask no build
// parameters.

#include "pyramids/tree/regioned_pyramid.h"

namespace pyramids {

class QuadPyramid : public RegionedPyramid {
public:
    static constexpr const char* kName = "QuadPyramid";
    QuadPyramid();

    // No build parameters: true at once.
    bool AskBuildParameters() override;

    RegionedPyrNode* CreateNode(const std::vector<std::int32_t>& cities, std::unique_ptr<Region> region) override;
    // The map.
    bool CreateRootRegion(std::unique_ptr<Region>& region) override;
    // Four quarters at the centre.
    bool SplitRegion(const RegionedPyrNode& node, std::vector<std::unique_ptr<Region>>& regions) override;
};

// Differs from QuadPyramid only in its root region.
class PickedTranslationPyramid : public QuadPyramid {
public:
    static constexpr const char* kName = "PickedTranslationPyramid";
    static constexpr std::int32_t kRootGridSize = 21;
    PickedTranslationPyramid();

    // A double-size rectangle whose centre is moved to the density split point of the map;
    // false when it leaves the int32 range.
    bool CreateRootRegion(std::unique_ptr<Region>& region) override;
};

}  // namespace pyramids

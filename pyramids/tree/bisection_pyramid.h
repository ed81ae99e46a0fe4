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

    std::int32_t m_maxKernelGridSize = 21;
};

}  // namespace pyramids

#pragma once
// The regioned kinds that split a node's rectangle into four quarters; they ask no build
// parameters.

#include "pyramids/tree/regioned_pyramid.h"

namespace pyramids {

class QuadPyramid : public RegionedPyramid {
public:
    static constexpr const char* kName = "QuadPyramid";
    QuadPyramid();
};

// Differs from QuadPyramid only in its root region.
class PickedTranslationPyramid : public QuadPyramid {
public:
    static constexpr const char* kName = "PickedTranslationPyramid";
    PickedTranslationPyramid();
};

}  // namespace pyramids

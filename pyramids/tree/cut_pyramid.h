#pragma once
// The regioned kinds whose children come from a per-kind cut rule, with overlapped regions that
// let a city belong to several siblings.

#include <cstdint>
#include <vector>

#include "model/city.h"
#include "platform/geometry.h"
#include "pyramids/tree/regioned_pyramid.h"

namespace pyramids {

struct Cut {
    static constexpr int kNone = 0;
    static constexpr int kAtY = 1;
    static constexpr int kAtX = 2;
    static constexpr int kAtBoth = 3;

    int kind = kNone;
    Point point;
    friend bool operator==(const Cut&, const Cut&) = default;
};

class CutPyramid : public RegionedPyramid {
public:
    static constexpr const char* kName = "CutPyramid";
    CutPyramid();

    // Where the node's rectangle is cut, from the cities it holds.
    virtual Cut ChooseCut(const std::vector<City>& cities, const std::vector<std::int32_t>& nodeCities,
                          const Rect& rect) const = 0;

    std::int32_t m_translationX = 0;
    std::int32_t m_translationY = 0;
    // The fraction of a region's width and height by which its overlapped extent reaches past
    // each side.
    double m_overlap = 0.15;
};

class BinaryPyramid : public CutPyramid {
public:
    static constexpr const char* kName = "Regular Binary Pyramid";
    BinaryPyramid();
};

class AdaptiveBinaryPyramid : public CutPyramid {
public:
    static constexpr const char* kName = "Adaptive Binary Pyramid [with Overlap]";
    AdaptiveBinaryPyramid();
};

class UQuadPyramid : public CutPyramid {
public:
    static constexpr const char* kName = "Regular QuadPyramid";
    UQuadPyramid();
};

class ShiftPyramid : public CutPyramid {
public:
    static constexpr const char* kName = "ShiftPyramid";
    ShiftPyramid();
};

class PickedShiftPyramid : public CutPyramid {
public:
    static constexpr const char* kName = "PickedShiftPyramid";
    PickedShiftPyramid();
};

class QuadPyramid_v2 : public CutPyramid {
public:
    static constexpr const char* kName = "Adaptive QuadPyramid";
    QuadPyramid_v2();
};

}  // namespace pyramids

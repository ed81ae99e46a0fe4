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
    // The grid size of the density cuts.
    static constexpr std::int32_t kCutGridSize = 21;
    CutPyramid();

    // Translation x and y and the overlap, in their dialog; false on Cancel.
    bool AskBuildParameters() override;
    // The three build parameters the scripts give.
    void SetCutParameters(std::int32_t translationX, std::int32_t translationY, double overlap);
    // A VarPyrNode that counts the listed cities inside the region without overlap.
    RegionedPyrNode* CreateNode(const std::vector<std::int32_t>& cities, std::unique_ptr<Region> region) override;
    // The map, or with a translation a double-size rectangle moved by it; false when that leaves
    // the int32 range.
    bool CreateRootRegion(std::unique_ptr<Region>& region) override;
    bool SplitRegion(const RegionedPyrNode& node, std::vector<std::unique_ptr<Region>>& regions) override;

    // Where the node's rectangle is cut, from the cities it holds.
    virtual Cut ChooseCut(const std::vector<City>& cities, const std::vector<std::int32_t>& nodeCities,
                          const Rect& rect) const = 0;

    std::int32_t m_translationX = 0;
    std::int32_t m_translationY = 0;
    // The fraction of a region's width and height by which its overlapped extent reaches past
    // each side.
    double m_overlap = 0.15;

protected:
    // ((l + r) / 2, (t + b) / 2).
    static Point RectCentre(const Rect& rect);
};

class BinaryPyramid : public CutPyramid {
public:
    static constexpr const char* kName = "Regular Binary Pyramid";
    BinaryPyramid();
    // Across the longer side, at the centre.
    Cut ChooseCut(const std::vector<City>& cities, const std::vector<std::int32_t>& nodeCities,
                  const Rect& rect) const override;
};

class AdaptiveBinaryPyramid : public CutPyramid {
public:
    static constexpr const char* kName = "Adaptive Binary Pyramid [with Overlap]";
    AdaptiveBinaryPyramid();
    // Across the longer side of the inside cities' box, at the density split point.
    Cut ChooseCut(const std::vector<City>& cities, const std::vector<std::int32_t>& nodeCities,
                  const Rect& rect) const override;
};

class UQuadPyramid : public CutPyramid {
public:
    static constexpr const char* kName = "Regular QuadPyramid";
    UQuadPyramid();
    // Quarters at the centre.
    Cut ChooseCut(const std::vector<City>& cities, const std::vector<std::int32_t>& nodeCities,
                  const Rect& rect) const override;
};

class ShiftPyramid : public CutPyramid {
public:
    static constexpr const char* kName = "ShiftPyramid";
    ShiftPyramid();
    // Quarters at the centre, shifted by the translation's remainders while the node holds
    // every city.
    Cut ChooseCut(const std::vector<City>& cities, const std::vector<std::int32_t>& nodeCities,
                  const Rect& rect) const override;
};

class PickedShiftPyramid : public CutPyramid {
public:
    static constexpr const char* kName = "PickedShiftPyramid";
    PickedShiftPyramid();
    // Quarters at the density split point while the node holds every city, else at the centre.
    Cut ChooseCut(const std::vector<City>& cities, const std::vector<std::int32_t>& nodeCities,
                  const Rect& rect) const override;
};

class QuadPyramid_v2 : public CutPyramid {
public:
    static constexpr const char* kName = "Adaptive QuadPyramid";
    QuadPyramid_v2();
    // Quarters at the density split point.
    Cut ChooseCut(const std::vector<City>& cities, const std::vector<std::int32_t>& nodeCities,
                  const Rect& rect) const override;
};

}  // namespace pyramids

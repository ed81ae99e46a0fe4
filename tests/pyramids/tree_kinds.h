/*
 * Lists nine regioned pyramid kinds, each with its display name and a factory, plus two read-only
 * helpers for a built tree. AllKinds builds new makers on every call, and each maker returns a new
 * pyramid that the caller owns. Nodes flattens a tree breadth-first with depths, and RectOf reads
 * a node's rectangle.
 */
#pragma once
// The nine regioned kinds by name, and small helpers that walk a built tree.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pyramids/tree/bisection_pyramid.h"
#include "pyramids/tree/cut_pyramid.h"
#include "pyramids/tree/quad_pyramid.h"

namespace pyramids::testing {

// Pairs the name a test expects for a kind with a factory that hands back a new pyramid the caller
// owns.
struct KindMaker {
    std::string name;
    std::function<std::unique_ptr<RegionedPyramid>()> make;
};

inline std::vector<KindMaker> AllKinds() {
    return {
        {"Regular Binary Pyramid", [] { return std::make_unique<BinaryPyramid>(); }},
        {"Adaptive Binary Pyramid [with Overlap]", [] { return std::make_unique<AdaptiveBinaryPyramid>(); }},
        {"Regular QuadPyramid", [] { return std::make_unique<UQuadPyramid>(); }},
        {"ShiftPyramid", [] { return std::make_unique<ShiftPyramid>(); }},
        {"PickedShiftPyramid", [] { return std::make_unique<PickedShiftPyramid>(); }},
        {"Adaptive QuadPyramid", [] { return std::make_unique<QuadPyramid_v2>(); }},
        {"BisectionPyramid", [] { return std::make_unique<BisectionPyramid>(); }},
        {"QuadPyramid", [] { return std::make_unique<QuadPyramid>(); }},
        {"PickedTranslationPyramid", [] { return std::make_unique<PickedTranslationPyramid>(); }},
    };
}

// Every node with its depth, parents before children, children in child order.
struct NodeAtDepth {
    const PyrNode* node;
    int depth;
};
// The out vector doubles as the breadth-first queue: index i walks it while children are appended
// behind, so each depth is its parent's plus one. Null child slots are skipped, and a tree without
// a root gives an empty vector.
inline std::vector<NodeAtDepth> Nodes(const TreePyramid& p) {
    std::vector<NodeAtDepth> out;
    if (p.GetRoot() == nullptr) return out;
    out.push_back({p.GetRoot(), 0});
    for (std::size_t i = 0; i < out.size(); ++i) {
        const PyrNode* node = out[i].node;
        for (int c = 0; c < node->GetChildCount(); ++c)
            if (const PyrNode* child = node->GetChild(c)) out.push_back({child, out[i].depth + 1});
    }
    return out;
}

// Both casts are reference casts, so a node that is not a RegionedPyrNode, or whose region is not
// a RectRegion, throws std::bad_cast instead of yielding null.
inline const Rect& RectOf(const PyrNode& node) {
    return dynamic_cast<const RectRegion&>(dynamic_cast<const RegionedPyrNode&>(node).GetRegion()).m_rect;
}

}  // namespace pyramids::testing

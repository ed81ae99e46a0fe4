#pragma once
// The nodes of the regioned pyramids: each owns its region (never its children, which the
// pyramid deletes as a whole). Cut kinds keep a growing child array and count the cities inside
// their region without overlap; the quad and bisection kinds have four and two slots.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "pyramids/tree/pyr_node.h"
#include "pyramids/tree/region.h"

namespace pyramids {

class RegionedPyrNode : public PyrNode {
public:
    RegionedPyrNode(std::vector<std::int32_t> cities, std::unique_ptr<Region> region);

    Point GetPosition() const override;
    bool ContainsWithOverlap(const Point& point) const override;
    bool Contains(const Point& point) const override;
    virtual Region& GetRegion() const;

    std::unique_ptr<Region> m_region;
};

class VarPyrNode : public RegionedPyrNode {
public:
    VarPyrNode(std::vector<std::int32_t> cities, std::unique_ptr<OverlappedRegion> region, std::int32_t strictCount);

    int GetChildCount() const override;
    int GetMaxChildren() const override;
    const PyrNode* GetChild(int index) const override;
    PyrNode* GetChild(int index) override;
    // Takes only VarPyrNodes.
    bool AddChild(PyrNode* child) override;
    // Exactly one of its cities lies inside its region without overlap; the others are overlap
    // cities, which its siblings split.
    bool IsLeaf() const override;
    OverlappedRegion& GetRegion() const override;

    std::vector<VarPyrNode*> m_children;
    std::int32_t m_strictCount;  // cities inside the region without overlap, when made
};

// A node with a fixed number of child slots, filled in order.
template <int Slots>
class SlottedPyrNode : public RegionedPyrNode {
public:
    SlottedPyrNode(std::vector<std::int32_t> cities, std::unique_ptr<RectRegion> region)
        : RegionedPyrNode(std::move(cities), std::move(region)) {}

    int GetChildCount() const override { return m_childCount; }
    int GetMaxChildren() const override { return Slots; }
    const PyrNode* GetChild(int index) const override { return m_children.at(static_cast<std::size_t>(CheckSlot(index))); }
    PyrNode* GetChild(int index) override { return m_children.at(static_cast<std::size_t>(CheckSlot(index))); }
    bool AddChild(PyrNode* child) override {
        if (m_childCount >= Slots) return false;
        m_children[static_cast<std::size_t>(m_childCount++)] = child;
        return true;
    }
    RectRegion& GetRegion() const override { return static_cast<RectRegion&>(*m_region); }

    std::array<PyrNode*, Slots> m_children{};
    std::int32_t m_childCount = 0;

private:
    static int CheckSlot(int index);
};

class QuadPyrNode : public SlottedPyrNode<4> {
public:
    using SlottedPyrNode::SlottedPyrNode;
};

class BisectionPyrNode : public SlottedPyrNode<2> {
public:
    using SlottedPyrNode::SlottedPyrNode;
};

// Slot indices outside the node raise std::invalid_argument.
void ThrowNoChildSlot();

template <int Slots>
int SlottedPyrNode<Slots>::CheckSlot(int index) {
    if (index < 0 || index >= Slots) ThrowNoChildSlot();
    return index;
}

}  // namespace pyramids

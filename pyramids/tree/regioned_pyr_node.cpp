/*
 * Implements the regioned nodes, which pass position and containment on to the region they own,
 * and the growing child array of the cut kind.
 */
#include "pyramids/tree/regioned_pyr_node.h"

#include <stdexcept>

namespace pyramids {

RegionedPyrNode::RegionedPyrNode(std::vector<std::int32_t> cities, std::unique_ptr<Region> region)
    : PyrNode(std::move(cities)), m_region(std::move(region)) {
    // Rejecting a null region here lets every accessor below dereference m_region without a check.
    if (!m_region) throw std::invalid_argument("A pyramid node needs a region.");
}

Point RegionedPyrNode::GetPosition() const { return m_region->GetPoint(); }

bool RegionedPyrNode::ContainsWithOverlap(const Point& point) const { return m_region->ContainsWithOverlap(point); }

bool RegionedPyrNode::Contains(const Point& point) const { return m_region->Contains(point); }

Region& RegionedPyrNode::GetRegion() const { return *m_region; }

VarPyrNode::VarPyrNode(std::vector<std::int32_t> cities, std::unique_ptr<OverlappedRegion> region,
                       std::int32_t strictCount)
    : RegionedPyrNode(std::move(cities), std::move(region)), m_strictCount(strictCount) {}

int VarPyrNode::GetChildCount() const { return static_cast<int>(m_children.size()); }

int VarPyrNode::GetMaxChildren() const { return 100; }

const PyrNode* VarPyrNode::GetChild(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_children.size())
        throw std::invalid_argument("No child with this number.");
    return m_children[static_cast<std::size_t>(index)];
}

PyrNode* VarPyrNode::GetChild(int index) {
    // Reuses the const overload so both share one bounds check.
    return const_cast<PyrNode*>(static_cast<const VarPyrNode*>(this)->GetChild(index));
}

bool VarPyrNode::AddChild(PyrNode* child) {
    auto* node = dynamic_cast<VarPyrNode*>(child);
    // A null child is accepted and stored as a null entry, which DeleteChildren skips; a non-null
    // child of any other type is refused.
    if (node == nullptr && child != nullptr) return false;
    m_children.push_back(node);
    return true;
}

// Decided by the count taken at construction, not by the size of m_cities, which may also hold
// overlap cities.
bool VarPyrNode::IsLeaf() const { return m_strictCount == 1; }

// The static cast relies on the constructor taking only an OverlappedRegion.
OverlappedRegion& VarPyrNode::GetRegion() const { return static_cast<OverlappedRegion&>(*m_region); }

void ThrowNoChildSlot() { throw std::invalid_argument("No child slot with this number."); }

}  // namespace pyramids

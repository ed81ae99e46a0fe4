/*
 * Implements the node behaviour that needs only the city list and the virtual child accessors, so
 * every node type shares it.
 */
#include "pyramids/tree/pyr_node.h"

#include <algorithm>

namespace pyramids {

PyrNode::~PyrNode() = default;

void PyrNode::DeleteChildren() {
    const int count = GetChildCount();
    for (int i = 0; i < count; ++i) {
        PyrNode* child = GetChild(i);
        // Null slots are skipped; the recursion deletes each child's subtree before the child
        // itself.
        if (child == nullptr) continue;
        child->DeleteChildren();
        delete child;
    }
}

bool PyrNode::IsLeaf() const { return m_cities.size() < 2; }

std::int32_t PyrNode::GetSingleCity() const { return m_cities.size() == 1 ? m_cities[0] : -1; }

bool PyrNode::HasCity(std::int32_t city) const {
    return std::find(m_cities.begin(), m_cities.end(), city) != m_cities.end();
}

}  // namespace pyramids

#include "pyramids/tree/tree_pyramid.h"

#include <algorithm>
#include <utility>

namespace pyramids {

TreePyramid::~TreePyramid() { TreePyramid::Clear(); }

void TreePyramid::Clear() {
    if (m_root) {
        m_root->DeleteChildren();
        m_root.reset();
    }
    m_bBuilt = false;
}

Tour TreePyramid::GetFinalTour() const { return m_stepTours.empty() ? Tour() : m_stepTours.back(); }

int TreePyramid::GetStepTours(std::vector<Tour>& out) const {
    out.insert(out.end(), m_stepTours.begin(), m_stepTours.end());
    return static_cast<int>(m_stepTours.size());
}

int TreePyramid::GetHeight() const {
    int height = 0;
    if (!m_root) return height;
    // An explicit stack: the depth of a tree is not bounded by anything this code controls.
    std::vector<std::pair<const PyrNode*, int>> stack{{m_root.get(), 0}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        height = std::max(height, depth);
        const int count = node->GetChildCount();
        for (int i = 0; i < count; ++i)
            if (const PyrNode* child = node->GetChild(i)) stack.emplace_back(child, depth + 1);
    }
    return height;
}

PyrNode* TreePyramid::GetRoot() const { return m_root.get(); }

}  // namespace pyramids

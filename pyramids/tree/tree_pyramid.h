#pragma once
// A pyramid whose hierarchy is a tree of nodes, with the settings of its tour search and the
// tours of its last search. The tree's nodes belong to the pyramid as a whole.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/tour.h"
#include "pyramids/pyramid.h"
#include "pyramids/tree/insert_method.h"
#include "pyramids/tree/pyr_node.h"

namespace pyramids {

class TreePyramid : public Pyramid {
public:
    ~TreePyramid() override;

    void Clear() override;
    // The solve settings in their dialog; false on Cancel.
    bool AskSolveParameters() override;
    // Derives the step tours top-down from the root and ends them with the final tour. A tree
    // without a root, or one whose final tour would not visit every city exactly once, raises
    // std::invalid_argument ("Solving error.").
    int FindTour() override;
    Tour GetFinalTour() const override;
    int GetStepTours(std::vector<Tour>& out) const override;

    // The largest depth of any node, the root at depth 0; 0 without a root.
    virtual int GetHeight() const;
    virtual PyrNode* GetRoot() const;
    // The five solve settings the scripts give; compacting is turned off.
    void SetSolveSettings(std::int32_t forwardSearch, std::int32_t backwardSearch, std::int32_t startCity,
                          std::int32_t insertMethod, bool balanceTree);

    std::unique_ptr<PyrNode> m_root;  // null while unbuilt
    std::int32_t m_maxDepth = 0;      // set at the start of every tour search

    // The solve settings.
    std::int32_t m_forwardSearch = 2;   // insertion window ahead of the expanded node
    std::int32_t m_backwardSearch = 2;  // insertion window behind it
    std::int32_t m_startCity = -1;      // city the tours start from; negative: none
    std::int32_t m_insertMethod = kInsertSimple;
    bool m_bBalanceTree = true;  // a leaf counts as finished only at the max depth
    bool m_bCompactTree = false;  // a node with one child is replaced by it without a search

    // The intermediate tours of the last search in order, then its final tour.
    std::vector<Tour> m_stepTours;
};

}  // namespace pyramids

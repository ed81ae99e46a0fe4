#pragma once
// The cyclic sequence of the tree-pyramid tour search: (node, depth) pairs read cyclically, the
// element after the last being the first, and the solve settings the search reads.

#include <cstdint>
#include <vector>

#include "pyramids/tree/pyr_node.h"

namespace pyramids {

struct SeqElement {
    const PyrNode* node = nullptr;
    std::int32_t depth = 0;  // replacements that led to this element
    friend bool operator==(const SeqElement&, const SeqElement&) = default;
};

using Sequence = std::vector<SeqElement>;

struct SearchSettings {
    std::int32_t forwardSearch = 2;
    std::int32_t backwardSearch = 2;
    std::int32_t startCity = -1;
    std::int32_t insertMethod = 1;
    bool balanceTree = true;
    bool compactTree = false;
    std::int32_t maxDepth = 0;
};

// Position i of n elements, negative positions counting back from the end; std::invalid_argument
// for an empty sequence.
std::size_t Cyclic(std::int64_t i, std::size_t n);
inline const SeqElement& CyclicAt(const Sequence& s, std::int64_t i) { return s[Cyclic(i, s.size())]; }

// A leaf whose region holds its own position.
bool IsPlacedLeaf(const PyrNode& node);
// A placed leaf that is at the max depth or need not be (balance off).
bool IsFinished(const SeqElement& e, const SearchSettings& settings);

}  // namespace pyramids

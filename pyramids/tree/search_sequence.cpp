/*
 * Implements the cyclic indexing of the search sequence and the two leaf tests the search uses.
 */
#include "pyramids/tree/search_sequence.h"

#include <stdexcept>

namespace pyramids {

std::size_t Cyclic(std::int64_t i, std::size_t n) {
    if (n == 0) throw std::invalid_argument("No element in the sequence.");
    const auto count = static_cast<std::int64_t>(n);
    // The double modulo keeps negatives in range: i = -1 and n = 5 give -1 % 5 = -1, then 4.
    return static_cast<std::size_t>(((i % count) + count) % count);
}

bool IsPlacedLeaf(const PyrNode& node) { return node.IsLeaf() && node.Contains(node.GetPosition()); }

bool IsFinished(const SeqElement& e, const SearchSettings& settings) {
    return e.node->IsLeaf() && (!settings.balanceTree || e.depth == settings.maxDepth) &&
           e.node->Contains(e.node->GetPosition());
}

}  // namespace pyramids

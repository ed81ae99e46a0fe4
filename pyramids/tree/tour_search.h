#pragma once
// The top-down tour search over a tree pyramid: starting from the root alone, one node of the
// cyclic sequence after another is replaced by its children until every element is a finished
// leaf. A work list remembers where the search came from.

#include <string>

#include "model/tour.h"
#include "pyramids/tree/search_sequence.h"

namespace pyramids {

// Replaces one node of the sequence; false when every element is finished (or either list is
// empty). A position outside the sequence raises std::invalid_argument.
bool ExpandStep(Sequence& s, Sequence& work, const SearchSettings& settings);

// "Step N - name": every element's position with id 0 when finished, else max depth - depth;
// then the first again, closing the tour.
Tour ComputeStepTour(const Sequence& s, int step, const SearchSettings& settings, const std::string& pyramidName);

// "Tour - name": every element's position with its single city; then the first again.
Tour ComputeFinalTour(const Sequence& s, const std::string& pyramidName);

}  // namespace pyramids

/*
 * Runs one expansion step of the tree-pyramid tour search and turns a sequence into a closed tour.
 * ExpandStep keeps a work stack of elements between calls. It starts from the element on top of
 * that stack, skips finished elements, walks to a less refined neighbour and hands that position
 * to one of the insert routines. It returns false when the sequence or stack is empty or every
 * element is finished.
 */
#include "pyramids/tree/tour_search.h"

#include <algorithm>
#include <stdexcept>

#include "platform/text/format.h"
#include "pyramids/tree/insert_children.h"

namespace pyramids {

bool ExpandStep(Sequence& s, Sequence& work, const SearchSettings& settings) {
    if (s.empty() || work.empty()) return false;
    if (settings.startCity >= 0) {
        const auto holder = std::find_if(s.begin(), s.end(), [&](const SeqElement& e) { return e.node->HasCity(settings.startCity); });
        // Rotating keeps the element holding the start city at position 0, so the tour begins
        // there.
        if (holder != s.end()) std::rotate(s.begin(), holder, s.end());
    }
    const std::size_t n = s.size();
    std::size_t e = static_cast<std::size_t>(std::find(s.begin(), s.end(), work.back()) - s.begin());
    work.pop_back();
    // e = n names the first element, as the forward scan below reads it.
    if (work.empty()) {
        const std::int32_t depth = s[e % n].depth;
        // With the stack empty, the scan restarts at the earliest element before e that is deeper
        // than s[e % n].
        for (std::size_t i = 0; i < e; ++i) {
            if (s[i].depth > depth) {
                e = i;
                break;
            }
        }
    }
    std::size_t p = e % n;
    std::size_t scanned = 0;
    while (scanned < n && IsFinished(s[p], settings)) {
        p = (p + 1) % n;
        ++scanned;
    }
    if (scanned == n) return false;
    // Walk to the least refined unfinished neighbour, forward, then backward.
    for (;;) {
        const std::size_t next = (p + 1) % n;
        if (IsFinished(s[next], settings) || s[next].depth >= s[p].depth) break;
        work.push_back(s[p]);
        p = next;
    }
    for (;;) {
        const std::size_t previous = (p + n - 1) % n;
        if (IsFinished(s[previous], settings) || s[previous].depth >= s[p].depth) break;
        work.push_back(s[p]);
        p = previous;
    }
    const auto position = static_cast<std::int64_t>(p);
    // Method numbers 0 and 7 select their own routines; every other number uses the comparator
    // insertion.
    if (settings.insertMethod == 0)
        InsertChildrenDfs(s, position, settings);
    else if (settings.insertMethod == 7)
        InsertChildren2d(s, position, settings);
    else
        InsertChildrenByComparator(s, position, settings);
    if (work.empty()) {
        if (p >= s.size()) throw std::invalid_argument("No element at this position.");
        work.push_back(s[p]);
    }
    return true;
}

Tour ComputeStepTour(const Sequence& s, int step, const SearchSettings& settings, const std::string& pyramidName) {
    Tour tour;
    tour.name = StrPrintf("Step %d - %s", step, pyramidName.c_str());
    const auto add = [&](const SeqElement& e) {
        // The second value is 0 for finished elements and maxDepth - depth otherwise; maxDepth 5
        // and depth 2 give 3.
        tour.AddPoint(e.node->GetPosition(), IsFinished(e, settings) ? 0 : settings.maxDepth - e.depth);
    };
    for (const SeqElement& e : s) add(e);
    // The first point is repeated to close the tour.
    if (!s.empty()) add(s.front());
    return tour;
}

Tour ComputeFinalTour(const Sequence& s, const std::string& pyramidName) {
    Tour tour;
    tour.name = StrPrintf("Tour - %s", pyramidName.c_str());
    // Elements that do not hold exactly one city add -1.
    for (const SeqElement& e : s) tour.AddPoint(e.node->GetPosition(), e.node->GetSingleCity());
    if (!s.empty()) tour.AddPoint(s.front().node->GetPosition(), s.front().node->GetSingleCity());
    return tour;
}

}  // namespace pyramids

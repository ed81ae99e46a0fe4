/*
 * Runs the tree pyramid's tour search and keeps its results. FindTour copies the member settings
 * into a SearchSettings and seeds both the sequence and the work list with the root. It then calls
 * ExpandStep until that reports nothing left, recording one step tour after each successful
 * expansion. The final tour is checked against the city list before it is appended, so m_stepTours
 * ends with a final tour only after a completed search. GetFinalTour and GetStepTours only read
 * that vector; Clear drops the tree and marks the pyramid unbuilt.
 */
#include "pyramids/tree/tree_pyramid.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "model/helpers.h"
#include "platform/ui/job_state.h"
#include "pyramids/tree/parameter_dialogs.h"
#include "pyramids/tree/tour_search.h"

namespace pyramids {

// Clear is named with its class, so the destructor runs this class's own version; during
// destruction a derived override is no longer reachable.
TreePyramid::~TreePyramid() { TreePyramid::Clear(); }

void TreePyramid::Clear() {
    if (m_root) {
        m_root->DeleteChildren();
        m_root.reset();
    }
    m_bBuilt = false;
}

bool TreePyramid::AskSolveParameters() { return AskSolveSettings(*this); }

void TreePyramid::SetSolveSettings(std::int32_t forwardSearch, std::int32_t backwardSearch, std::int32_t startCity,
                                   std::int32_t insertMethod, bool balanceTree) {
    m_forwardSearch = forwardSearch;
    m_backwardSearch = backwardSearch;
    m_startCity = startCity;
    m_insertMethod = insertMethod;
    m_bBalanceTree = balanceTree;
    m_bCompactTree = false;
}

namespace {

// Every city of the pyramid exactly once, each at its own point: a tour that misses a city or
// carries the id -1 (which tour readers take for an obstacle's end) must not leave the search.
bool VisitsEveryCityOnce(const Tour& tour, const std::vector<City>& cities) {
    // A closed tour holds one id per city plus the repeated first one. An empty city list is
    // refused outright, so a one-entry tour over no cities never passes.
    if (tour.ids.size() != cities.size() + 1 || cities.empty()) return false;
    std::vector<char> seen(cities.size(), 0);
    // The closing entry is skipped, so repeating the first id is not counted as a duplicate.
    for (std::size_t i = 0; i + 1 < tour.ids.size(); ++i) {
        const std::int32_t id = tour.ids[i];
        if (id < 0 || static_cast<std::size_t>(id) >= cities.size() || seen[static_cast<std::size_t>(id)]) return false;
        seen[static_cast<std::size_t>(id)] = 1;
        if (tour.points[i] != cities[static_cast<std::size_t>(id)].GetPoint()) return false;
    }
    return true;
}

}  // namespace

int TreePyramid::FindTour() {
    // Reset first, so an abort or an exception leaves 0 seconds instead of the previous solve's
    // time.
    m_solveSeconds = 0.0;
    const double t0 = CurrentTimeSeconds();
    m_stepTours.clear();
    const PyrNode* root = GetRoot();
    if (root == nullptr) throw std::invalid_argument("Solving error.");
    // Stored so that ComputeStepTour can give each unfinished node the id max depth minus its
    // depth.
    m_maxDepth = GetHeight();
    SearchSettings settings;
    settings.forwardSearch = m_forwardSearch;
    settings.backwardSearch = m_backwardSearch;
    settings.startCity = m_startCity;
    settings.insertMethod = m_insertMethod;
    settings.balanceTree = m_bBalanceTree;
    settings.compactTree = m_bCompactTree;
    settings.maxDepth = m_maxDepth;
    Sequence sequence = {{root, 0}};
    Sequence work = {{root, 0}};
    int step = 0;
    while (ExpandStep(sequence, work, settings)) {
        // The flag is read only after a successful expansion. On abort the partial step tours are
        // dropped, so GetFinalTour returns an empty Tour.
        if (g_bAbortRequested) {
            m_stepTours.clear();
            return kFindAborted;
        }
        m_stepTours.push_back(ComputeStepTour(sequence, step, settings, m_name));
        ++step;
    }
    Tour final = ComputeFinalTour(sequence, m_name);
    // An invalid final tour also discards every step tour before throwing, so no partial search
    // survives.
    if (!VisitsEveryCityOnce(final, m_cities)) {
        m_stepTours.clear();
        throw std::invalid_argument("Solving error.");
    }
    m_stepTours.push_back(std::move(final));
    m_solveSeconds = CurrentTimeSeconds() - t0;
    return kFindDone;
}

// The back element is the final tour only after a completed search; otherwise the vector is empty
// and a default Tour is returned.
Tour TreePyramid::GetFinalTour() const { return m_stepTours.empty() ? Tour() : m_stepTours.back(); }

int TreePyramid::GetStepTours(std::vector<Tour>& out) const {
    // Appends instead of replacing, so the caller's existing tours stay in front; the count covers
    // only this pyramid's tours.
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
        // Example: a root with one child that has two children gives depths 0, 1, 1+1=2, so the
        // height is 2.
        height = std::max(height, depth);
        // Null child slots are skipped and add no depth.
        const int count = node->GetChildCount();
        for (int i = 0; i < count; ++i)
            if (const PyrNode* child = node->GetChild(i)) stack.emplace_back(child, depth + 1);
    }
    return height;
}

PyrNode* TreePyramid::GetRoot() const { return m_root.get(); }

}  // namespace pyramids

// The quad pyramid's tour search: a loop of the coarsest occupied cells refined cell by cell,
// each child inserted where it lengthens the loop least within a window around its parent.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "model/errors.h"
#include "model/helpers.h"
#include "platform/text/format.h"
#include "platform/ui/job_state.h"
#include "pyramids/classic/quad_pyramid.h"

namespace {

// Throwing unwinds the whole search, ExpandCluster's recursion included; FindTour polls it once
// per layer of the descent and once per sweep position.
void CheckFindAbort() {
    if (g_bAbortRequested.load()) throw user_abort_error("Find aborted.");
}

// Differences are widened to 64 bits before squaring so large coordinates cannot overflow; (0,0)
// to (3,4) gives 5.
double Length(Point a, Point b) {
    const std::int64_t dx = std::int64_t{a.x} - b.x;
    const std::int64_t dy = std::int64_t{a.y} - b.y;
    return std::sqrt(static_cast<double>(dx * dx + dy * dy));
}

// First position of e, or -1 once e has left the loop; insertions shift indices, so elements are
// re-found by value.
int IndexOf(const std::vector<QuadPyramid::Element>& s, const QuadPyramid::Element& e) {
    const auto it = std::find(s.begin(), s.end(), e);
    return it == s.end() ? -1 : static_cast<int>(it - s.begin());
}

[[noreturn]] void NoTour() { throw pyramid_no_tour_error("Could not find tour."); }

}  // namespace

Point QuadPyramid::ElementPosition(const Element& e) const {
    const Cluster& c = ElementCluster(e);
    return {c.m_x, c.m_y};
}

// Closes the loop by repeating the first position and tags each point with the element's layer; a
// loop equal to the last recorded step replaces that entry rather than adding a duplicate.
void QuadPyramid::AddStepTour(std::vector<Tour>& tours, const std::vector<Element>& s) const {
    Tour t;
    t.Start();
    for (const Element& e : s) t.AddPoint(ElementPosition(e), e.x);
    if (!s.empty()) t.AddPoint(ElementPosition(s.front()), s.front().x);
    t.Confirm();
    t.name = StrPrintf("Step %d", static_cast<int>(tours.size()));
    if (!tours.empty() && tours.back().points == t.points && tours.back().ids == t.ids) tours.pop_back();
    tours.push_back(std::move(t));
}

// Sums each vertex's turn (incoming minus outgoing heading, wrapped to within a half-turn), so the
// sum's sign gives the winding; a loop with the wrong winding is reversed behind its first
// element, which keeps the start element in front.
void QuadPyramid::FixOrientation(std::vector<Element>& s, bool clockwise) const {
    const int n = static_cast<int>(s.size());
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const Point p = ElementPosition(s[static_cast<std::size_t>((i + n - 1) % n)]);
        const Point m = ElementPosition(s[static_cast<std::size_t>(i)]);
        const Point q = ElementPosition(s[static_cast<std::size_t>((i + 1) % n)]);
        double turn = std::atan2(static_cast<double>(m.y) - p.y, static_cast<double>(m.x) - p.x) -
                      std::atan2(static_cast<double>(q.y) - m.y, static_cast<double>(q.x) - m.x);
        if (turn > 3.14159)
            turn -= 6.28318;
        else if (turn < -3.14159)
            turn += 6.28318;
        else if (turn == -3.14159 || turn == 3.14159)
            turn = 0.0;
        sum += turn;
    }
    if ((sum < 0) != clockwise && n > 1) std::reverse(s.begin() + 1, s.end());
}

// First refines coarser neighbours, then replaces s[i] by the children of its cluster that hold
// cities and removes s[i]; it returns false, with s untouched, only for a cluster without members.
// i is a copy and is re-found by value after each change.
bool QuadPyramid::ExpandCluster(std::vector<Element>& s, int i, bool symmetric, int aheadK, int behindK, int start,
                                bool clockwise, ProgressSink* progress, std::vector<Tour>& tours) {
    const Element cur = s.at(static_cast<std::size_t>(i));
    const int layer = cur.x;
    const Cluster& cluster = ElementCluster(cur);
    if (cluster.m_members.empty()) return false;
    // False once an expansion has replaced the front element holding the start city; the caller
    // must then rotate the loop.
    auto holdsStart = [&] { return start < 0 || ElementCluster(s.front()).HasCity(start); };

    // The funnel: coarser elements beside cur are refined first.
    auto funnel = [&](int side) {
        // Refines the neighbour on one side while it is coarser than cur. True stops the whole
        // expansion, because the start city left the front or cur was refined away; false means
        // the neighbour is no coarser or cannot expand.
        for (;;) {
            const int n = static_cast<int>(s.size());
            // Wraps around the loop: i = 0, side = -1, n = 5 gives 4.
            const int other = (i + side + n) % n;
            if (s[static_cast<std::size_t>(other)].x <= layer) return false;
            // A coarser element that cannot expand (a loaded pyramid) ends the funnel.
            if (!ExpandCluster(s, other, symmetric, aheadK, behindK, start, clockwise, progress, tours)) return false;
            if (!holdsStart()) return true;
            i = IndexOf(s, cur);
            if (i < 0) return true;
        }
    };
    if (symmetric && funnel(-1)) return true;
    if (funnel(+1)) return true;

    std::vector<std::int32_t> q;
    for (std::int32_t m : cluster.m_members)
        if (!ClusterAt(layer - 1, m).m_cities.empty()) q.push_back(m);
    // A two-element loop has no winding until children lengthen it.
    const bool hadTwo = s.size() == 2;

    // A cluster whose cities its children do not hold (shared from a neighbour) expands into
    // no children: it only stood for copies of cities held elsewhere.
    std::int64_t nA = 0;
    std::int64_t nB = 0;
    for (std::int32_t child : q) {
        i = IndexOf(s, cur);
        const Point qp = ElementPosition({layer - 1, child});
        const std::int64_t n = static_cast<std::int64_t>(s.size());
        std::int64_t place = -1;
        if (n == 2) {
            place = i;
        } else {
            double best = DBL_MAX;
            // Place o inserts between s[o] and s[o+1]. With i = 5, nA = nB = 0 and both K = 1,
            // places 3 to 6 are tried. Place 4 is skipped because its gap ends at cur, and place 5
            // is priced on the edge from cur's predecessor to s[6], since cur will be removed.
            const std::int64_t lo = std::int64_t{i} - nB - behindK - 1;
            const std::int64_t hi = std::int64_t{i} + nA + aheadK;
            // Past n places the window only repeats places, which never win a strict comparison.
            for (std::int64_t p = lo, tried = 0; p <= hi && tried < n; ++p, ++tried) {
                std::int64_t o = p % n;
                if (o < 0) o += n;
                const std::int64_t next = (o + 1) % n;
                if (s[static_cast<std::size_t>(next)] == cur) continue;
                const Point a = s[static_cast<std::size_t>(o)] == cur
                                    ? ElementPosition(s[static_cast<std::size_t>((o + n - 1) % n)])
                                    : ElementPosition(s[static_cast<std::size_t>(o)]);
                const Point b = ElementPosition(s[static_cast<std::size_t>(next)]);
                const double cost = Length(a, qp) + Length(b, qp) - Length(a, b);
                // Strict comparison: on a tie the earliest place in the window wins.
                if (cost < best) {
                    best = cost;
                    place = o;
                }
            }
        }
        if (i <= place && place <= std::int64_t{i} + nA + aheadK)
            ++nA;
        else
            ++nB;
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(place + 1), Element{layer - 1, child});
    }
    // cur's index anchors every window, so it is removed only after all children are placed.
    s.erase(s.begin() + IndexOf(s, cur));
    if (hadTwo && s.size() > 2) FixOrientation(s, clockwise);
    AddStepTour(tours, s);
    return true;
}

// Descends from the single top cluster while each layer has exactly one occupied cluster. The
// first layer where that count differs gives the starting loop: in list order below four entries
// (reversed when not clockwise), else positions 0, 1, 3, 2 or 2, 3, 1, 0 of the list.
void QuadPyramid::FindTour(std::vector<Tour>& tours, const std::vector<City>& cities, int flags, int aheadK,
                           int behindK, int start, bool clockwise, ProgressSink* progress) {
    const double began = CurrentTimeSeconds();
    // A loaded file may hold a single layer or a top layer of several clusters.
    if (m_layers.size() < 2 || m_layers.back().m_clusters.size() != 1) NoTour();
    const int top = GetLayerCount() - 1;
    std::vector<Element> s = {{top, 0}};
    for (int l = top - 1; l >= 0 && s.size() == 1; --l) {
        std::vector<std::int32_t> o;
        const std::vector<Cluster>& cs = m_layers[static_cast<std::size_t>(l)].m_clusters;
        for (std::size_t k = 0; k < cs.size(); ++k)
            if (!cs[k].m_cities.empty()) o.push_back(static_cast<std::int32_t>(k));
        s.clear();
        if (o.size() < 4) {
            if (!clockwise) std::reverse(o.begin(), o.end());
            for (std::int32_t k : o) s.push_back({l, k});
        } else {
            const int order[4] = {clockwise ? 0 : 2, clockwise ? 1 : 3, clockwise ? 3 : 1, clockwise ? 2 : 0};
            for (int k : order) s.push_back({l, o[static_cast<std::size_t>(k)]});
        }
        CheckFindAbort();
    }
    if (s.empty()) NoTour();

    // The held check comes first, because without it the rotation would never end.
    auto rotateToStart = [&] {
        if (start < 0) return;
        // A city added after the build is held by no element.
        bool held = false;
        for (const Element& e : s) held = held || ElementCluster(e).HasCity(start);
        if (!held) NoTour();
        while (!ElementCluster(s.front()).HasCity(start)) std::rotate(s.begin(), s.begin() + 1, s.end());
    };
    rotateToStart();
    AddStepTour(tours, s);

    const bool symmetric = (flags & kAsymmetricFunnel) == 0;
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < static_cast<int>(s.size()); ++i) {
            CheckFindAbort();
            const int layer = s[static_cast<std::size_t>(i)].x;
            if (progress != nullptr && i % 4 == 0) progress->StepIt();
            // After each success, i steps back to the first earlier element at least as coarse as
            // the one expanded, so those elements are tried again before the sweep moves on.
            while (i < static_cast<int>(s.size()) &&
                   ExpandCluster(s, i, symmetric, aheadK, behindK, start, clockwise, progress, tours)) {
                changed = true;
                if (s.empty()) NoTour();
                for (int j = 0; j < i; ++j)
                    if (s[static_cast<std::size_t>(j)].x >= layer) {
                        i = j;
                        break;
                    }
                // Refinement replaced the front, so the start city is rotated back to the front
                // and the sweep restarts.
                if (start >= 0 && !ElementCluster(s.front()).HasCity(start)) {
                    rotateToStart();
                    i = 0;
                }
                AddStepTour(tours, s);
            }
        }
    }

    // The loop becomes the final tour only if each element is a one-city cluster, each city is in
    // range and unrepeated, and their count equals the problem's; the first city closes the loop.
    Tour t;
    t.Start();
    std::int32_t first = -1;
    // A damaged pyramid can leave a city out or in twice: that is no tour.
    std::vector<bool> visited(cities.size(), false);
    for (const Element& e : s) {
        const Cluster& c = ElementCluster(e);
        if (c.m_cities.size() != 1) NoTour();
        const std::int32_t j = c.m_cities.front();
        if (j < 0 || static_cast<std::size_t>(j) >= cities.size())
            throw std::invalid_argument(StrPrintf("No city %d in the problem.", j));
        if (visited[static_cast<std::size_t>(j)]) NoTour();
        visited[static_cast<std::size_t>(j)] = true;
        if (first < 0) first = j;
        t.AddPoint(cities[static_cast<std::size_t>(j)].GetPoint(), j);
    }
    if (s.size() != cities.size()) NoTour();
    t.AddPoint(cities[static_cast<std::size_t>(first)].GetPoint(), first);
    t.Confirm();
    t.name = "Pyramid Tour";
    tours.push_back(t);
    m_solveSeconds = CurrentTimeSeconds() - began;
}

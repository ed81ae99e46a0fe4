/*
 * Takes one element out of the cyclic sequence and puts its node's children back into gaps, where
 * gap w lies between elements w - 1 and w. TakeOut does the shared removal and builds the child
 * list, and each public rule then places that list, changing the sequence in place.
 * InsertChildrenByComparator orders the list with a comparator and places each child through
 * InsertInWindows. InsertChildrenDfs tries every combination of offsets and falls back to
 * InsertInWindows. InsertChildren2d uses gaps near the removed node. Every cost is an
 * InsertionCost detour.
 */
#include "pyramids/tree/insert_children.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "model/city.h"
#include "platform/ui/job_state.h"

namespace pyramids {
namespace {

// Windows and offsets come from settings that scripts may set to any int: the loops poll the
// abort flag this often, so that Abort ends any search promptly.
constexpr std::int64_t kAbortPollInterval = 4096;

double Dot(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
    return static_cast<double>(ax * bx + ay * by);
}

// ((x - a) . (b - a)) / ((b - a) . (b - a)); not a number when a and b coincide.
double LinePosition(const Point& x, const Point& a, const Point& b) {
    const std::int64_t ux = static_cast<std::int64_t>(b.x) - a.x;
    const std::int64_t uy = static_cast<std::int64_t>(b.y) - a.y;
    return Dot(static_cast<std::int64_t>(x.x) - a.x, static_cast<std::int64_t>(x.y) - a.y, ux, uy) / Dot(ux, uy, ux, uy);
}

Point PositionOf(const SeqElement& e) { return e.node->GetPosition(); }

void InsertAt(Sequence& s, std::size_t w, const SeqElement& e) {
    s.insert(s.begin() + static_cast<std::ptrdiff_t>(std::min(w, s.size())), e);
}

double GapCost(const SeqElement& c, const Sequence& s, std::int64_t w) {
    return InsertionCost(PositionOf(c), PositionOf(CyclicAt(s, w - 1)), PositionOf(CyclicAt(s, w)));
}

// The start all three rules share. Takes the element at a out and fills the list with what goes
// back in; false when the rule has nothing left to do.
bool TakeOut(Sequence& s, std::int64_t a, bool compact, SeqElement& removed, std::vector<SeqElement>& list) {
    if (a < 0 || static_cast<std::uint64_t>(a) >= s.size()) throw std::invalid_argument("No element at this position.");
    removed = s[static_cast<std::size_t>(a)];
    s.erase(s.begin() + static_cast<std::ptrdiff_t>(a));
    const PyrNode& d = *removed.node;
    const std::int32_t depth = removed.depth + 1;
    const bool placedLeaf = IsPlacedLeaf(d);
    // Compaction replaces a node that has one child, in place, by that child one level deeper, and
    // no search follows.
    if (compact && !placedLeaf && d.GetChildCount() == 1) {
        if (const PyrNode* child = d.GetChild(0)) InsertAt(s, static_cast<std::size_t>(a), {child, depth});
        return false;
    }
    list.clear();
    if (placedLeaf) {
        list.push_back({&d, depth});
    } else {
        const int count = d.GetChildCount();
        for (int i = 0; i < count; ++i)
            if (const PyrNode* child = d.GetChild(i)) list.push_back({child, depth});
    }
    if (list.empty()) return false;
    // When the removed element was the only one, the first item goes straight in, since gap costs
    // need a neighbour.
    if (s.empty()) {
        s.push_back(list.front());
        list.erase(list.begin());
    }
    return true;
}

// Each element of the list at its cheapest gap of the window [-backward, forward] around a; on
// equal costs the offset nearest 0 wins, then the positive one. The window widens on the side the
// element went.
void InsertInWindows(Sequence& s, std::int64_t a, const std::vector<SeqElement>& list, const SearchSettings& settings) {
    std::int64_t lo = -static_cast<std::int64_t>(settings.backwardSearch);
    std::int64_t hi = settings.forwardSearch;
    for (const SeqElement& c : list) {
        double best = std::numeric_limits<double>::max();
        std::int64_t off = 0;
        for (std::int64_t i = lo; i <= hi; ++i) {
            // An abort keeps the best offset found so far.
            if ((i - lo) % kAbortPollInterval == kAbortPollInterval - 1 && g_bAbortRequested) break;
            const double cost = GapCost(c, s, a + i);
            if (cost < best || (cost == best && std::llabs(i) <= std::llabs(off))) {
                best = cost;
                off = i;
            }
        }
        // Example: a = 4 and best offset -2 in a sequence of 10 give w = 2. Because 2 < 4, the
        // anchor moves to 5, where the element that stood at 4 now sits.
        const std::size_t w = Cyclic(a + off, s.size());
        InsertAt(s, w, c);
        if (static_cast<std::int64_t>(w) < a) ++a;
        // Widening by one gap keeps the window reaching the elements it reached before the
        // insertion pushed them along.
        if (off < 0)
            --lo;
        else
            ++hi;
    }
}

}  // namespace

double InsertionCost(const Point& c, const Point& p, const Point& n) {
    // Example: p (0, 0), n (2, 0) and c (1, 1) cost √2 + √2 − 2 ≈ 0.83, while a c on the segment
    // costs 0.
    return PointDistance(c, p) + PointDistance(c, n) - PointDistance(p, n);
}

bool CompareLinear::operator()(const SeqElement& p, const SeqElement& q) const {
    // Position 0 lies at a and 1 at b. When a equals b both positions are NaN and every comparison
    // is false.
    return Position(PositionOf(p)) < Position(PositionOf(q));
}

double CompareLinear::Position(const Point& x) const { return LinePosition(x, m_a, m_b); }

bool CompareBilinear::operator()(const SeqElement& p, const SeqElement& q) const {
    return Position(PositionOf(p)) < Position(PositionOf(q));
}

double CompareBilinear::Position(const Point& x) const {
    const double t1 = LinePosition(x, m_a, m_m);
    const double t2 = LinePosition(x, m_m, m_b);
    return t2 < t1 ? t2 : t1;
}

bool CompareMass::operator()(const SeqElement& p, const SeqElement& q) const {
    return p.node->m_cities.size() > q.node->m_cities.size();
}

bool CompareMassBilinear::operator()(const SeqElement& p, const SeqElement& q) const {
    if (m_mass(p, q)) return true;
    return !m_mass(q, p) && m_bilinear(p, q);
}

CompareOrdered::CompareOrdered(const Point& o, const Point& r)
    : m_o(o), m_reference(std::atan2(static_cast<double>(r.y) - o.y, static_cast<double>(r.x) - o.x)) {}

bool CompareOrdered::operator()(const SeqElement& p, const SeqElement& q) const {
    return Angle(PositionOf(p)) < Angle(PositionOf(q));
}

double CompareOrdered::Angle(const Point& x) const {
    // atan2 returns (−π, π], so the difference lies in (−2π, 2π). Adding kFullTurn makes negative
    // angles positive, and points in the direction of r sort first at 0.
    double angle = std::atan2(static_cast<double>(x.y) - m_o.y, static_cast<double>(x.x) - m_o.x) - m_reference;
    if (angle < 0.0) angle += kFullTurn;
    return angle;
}

void SortByComparator(std::vector<SeqElement>& list, const CompareFunctor& comesBefore) {
    for (std::size_t i = 1; i < list.size(); ++i) {
        // Elements already after their predecessor stay put; otherwise j stops at the first
        // element the moved one comes before, at most i - 1.
        if (!comesBefore(list[i], list[i - 1])) continue;
        std::size_t j = 0;
        while (j < i && !comesBefore(list[i], list[j])) ++j;
        const SeqElement moved = list[i];
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(j), moved);
    }
}

void InsertChildrenByComparator(Sequence& s, std::int64_t a, const SearchSettings& settings) {
    SeqElement d;
    std::vector<SeqElement> list;
    if (!TakeOut(s, a, settings.compactTree, d, list)) return;
    const Point m = d.node->GetPosition();
    const int code = settings.insertMethod;
    // Codes 2, 3 and 5 read the removed element's two former neighbours at a - 1 and a. With one
    // element left both would be the same point, so a child goes in first to supply a second one.
    if ((code == 2 || code == 3 || code == 5) && s.size() == 1 && !list.empty()) {
        s.push_back(list.front());
        list.erase(list.begin());
    }
    switch (code) {
    case 2:
        SortByComparator(list, CompareLinear(PositionOf(CyclicAt(s, a - 1)), PositionOf(CyclicAt(s, a))));
        break;
    case 3:
        SortByComparator(list, CompareBilinear(PositionOf(CyclicAt(s, a - 1)), m, PositionOf(CyclicAt(s, a))));
        break;
    case 4:
        SortByComparator(list, CompareMass());
        break;
    case 5:
        SortByComparator(list, CompareMassBilinear(PositionOf(CyclicAt(s, a - 1)), m, PositionOf(CyclicAt(s, a))));
        break;
    case 6:
        SortByComparator(list, CompareOrdered(m, PositionOf(CyclicAt(s, a - 1))));
        break;
    // Code 1, and any other code, keeps the children in child order.
    default:
        break;
    }
    InsertInWindows(s, a, list, settings);
}

void InsertChildrenDfs(Sequence& s, std::int64_t a, const SearchSettings& settings) {
    SeqElement d;
    std::vector<SeqElement> list;
    if (!TakeOut(s, a, false, d, list)) return;
    const std::size_t m = list.size();
    const std::int64_t back = -static_cast<std::int64_t>(settings.backwardSearch);
    const std::int64_t forward = settings.forwardSearch;
    // Each child's offset starts at the back end of the window. Offsets count from a in the trial
    // sequence as it grows.
    std::vector<std::int64_t> offsets(m, back);
    // A combination costing more than this bound is never kept.
    double best = 10000000.0;
    bool found = false;
    Sequence bestSequence;
    Sequence trial;
    while (m > 0) {
        if (g_bAbortRequested) break;
        trial.assign(s.begin(), s.end());
        double cost = 0.0;
        for (std::size_t j = 0; j < m; ++j) {
            const std::int64_t at = a + offsets[j];
            cost += GapCost(list[j], trial, at);
            InsertAt(trial, Cyclic(at, trial.size()), list[j]);
            // A trial already over the best stops early and is not kept.
            if (cost > best) break;
        }
        // The comparison is strict, so among equal totals the first combination found is kept.
        if (cost < best) {
            bestSequence.swap(trial);
            best = cost;
            found = true;
        }
        // The next combination, the first offset turning fastest; offset j reaches forward + j.
        ++offsets[0];
        for (std::size_t j = 1; j < m; ++j) {
            if (offsets[j - 1] > forward + static_cast<std::int64_t>(j) - 1) {
                ++offsets[j];
                offsets[j - 1] = back;
            }
        }
        // Example: backward 1, forward 1 and two children. Offset 0 runs over -1..1 and offset 1
        // over -1..2, giving 12 combinations before this exit.
        if (offsets[m - 1] > forward + static_cast<std::int64_t>(m) - 1) break;
    }
    if (found) {
        s.swap(bestSequence);
        return;
    }
    // No combination under the bound (or an abort before one): the children by the simple rule.
    InsertInWindows(s, a, list, settings);
}

void InsertChildren2d(Sequence& s, std::int64_t a, const SearchSettings& settings) {
    SeqElement d;
    std::vector<SeqElement> list;
    if (!TakeOut(s, a, false, d, list)) return;
    // The first children fill the sequence up to three elements without any search.
    while (s.size() < 3 && !list.empty()) {
        s.push_back(list.front());
        list.erase(list.begin());
    }
    if (list.empty()) return;
    const Point centre = d.node->GetPosition();
    // The radius is the mean of the farthest element in the backward window and in the forward
    // window, measured from the removed node. Example: farthest back 10 and farthest ahead 6 give
    // radius 8.
    double back = 0.0;
    double ahead = 0.0;
    for (std::int64_t i = -static_cast<std::int64_t>(settings.backwardSearch); i <= -1; ++i) {
        if (i % kAbortPollInterval == 0 && g_bAbortRequested) break;
        back = std::max(back, PointDistance(centre, PositionOf(CyclicAt(s, a + i))));
    }
    for (std::int64_t i = 0; i <= static_cast<std::int64_t>(settings.forwardSearch) - 1; ++i) {
        if (i % kAbortPollInterval == kAbortPollInterval - 1 && g_bAbortRequested) break;
        ahead = std::max(ahead, PointDistance(centre, PositionOf(CyclicAt(s, a + i))));
    }
    const double radius = (ahead + back) * 0.5;
    std::vector<std::int64_t> gaps;
    const auto addGap = [&](std::int64_t g) {
        if (std::find(gaps.begin(), gaps.end(), g) == gaps.end()) gaps.push_back(g);
    };
    const std::size_t n = s.size();
    for (std::size_t o = 0; o < n; ++o) {
        // Each element nearer than the radius adds the gaps on both its sides: o, before it, and o
        // - 1, before its predecessor. The lambda drops duplicates.
        if (PointDistance(centre, PositionOf(s[o])) < radius) {
            addGap(static_cast<std::int64_t>(o));
            addGap(static_cast<std::int64_t>(Cyclic(static_cast<std::int64_t>(o) - 1, n)));
        }
    }
    SortByComparator(list, CompareOrdered(centre, PositionOf(CyclicAt(s, a - 1))));
    for (const SeqElement& c : list) {
        double best = 10000000000.0;
        // With no candidate gap cheaper than the bound, the child goes in at a.
        std::int64_t w = a;
        for (std::int64_t q : gaps) {
            const double cost = GapCost(c, s, q);
            if (cost < best) {
                best = cost;
                w = q;
            }
        }
        InsertAt(s, static_cast<std::size_t>(w), c);
        // Gaps at or past w shift along with the elements. w then names the gap before the new
        // child and the shifted one the gap after it, so later children can go next to it.
        for (std::int64_t& g : gaps)
            if (g >= w) ++g;
        gaps.push_back(w);
    }
}

}  // namespace pyramids

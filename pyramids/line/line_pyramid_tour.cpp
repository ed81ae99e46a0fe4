// The line pyramid's tour search: features refined top-down, each child inserted at its
// cheapest place and orientation in a small window, and the drawing of a layer.

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <stdexcept>

#include "platform/draw/map_scale.h"
#include "platform/text/format.h"
#include "platform/ui/job_state.h"
#include "pyramids/line/line_pyramid.h"

namespace {

// Remainder in the range [0, n) even for negative a, so sequence positions wrap round as a cycle;
// for example Mod(-1, 5) is 4 and Mod(6, 5) is 1. n must not be zero.
int Mod(std::int64_t a, std::int64_t n) { return static_cast<int>(((a % n) + n) % n); }

double Dist(const Point& a, const Point& b) { return PointDistance(a, b); }

}  // namespace

// ---- Features ----

int LinePyramid::Feature::GetQuadrant(int cx, int cy) const { return 2 * (m_x >= cx ? 1 : 0) + (m_y >= cy ? 1 : 0); }

// A plain feature never divides: it only moves one level deeper and comes back as its own single
// child, so the count is 1.
int LinePyramid::Feature::Split(std::vector<Feature*>& out, int, int) {
    ++m_level;
    out.push_back(this);
    return 1;
}

void LinePyramid::Feature::AddToStepTour(Tour& tour) { tour.AddPoint({m_x, m_y}, m_level); }

void LinePyramid::PointFeature::AddToFinalTour(Tour& tour) const { tour.AddPoint({m_x, m_y}, m_city); }

// Returns the quadrant all members share, or 4 when they straddle the centre or there are none;
// members in quadrants 1, 1 and 3 give 4. A member that itself straddles reports 4, which breaks
// any shared value.
int LinePyramid::ClusterFeature::GetQuadrant(int cx, int cy) const {
    int shared = -1;
    for (const Feature* m : m_members) {
        const int q = m->GetQuadrant(cx, cy);
        if (shared == -1) shared = q;
        if (q != shared) return 4;
    }
    return shared == -1 ? 4 : shared;
}

// Truncated integer mean of the members, summed in 64 bits; members at x 1 and 4 give x 2, and an
// empty cluster sits at (0, 0).
void LinePyramid::ClusterFeature::PlaceAtMean() {
    std::int64_t sx = 0;
    std::int64_t sy = 0;
    for (const Feature* m : m_members) {
        sx += m->m_x;
        sy += m->m_y;
    }
    const auto n = static_cast<std::int64_t>(m_members.size());
    m_x = n > 0 ? static_cast<std::int32_t>(sx / n) : 0;
    m_y = n > 0 ? static_cast<std::int32_t>(sy / n) : 0;
}

// Members are grouped by the quadrant of (cx, cy). A member that straddles is split at once and
// its pieces go straight to out, ahead of the groups. A lone member in a group is passed up as it
// is, with its own level. Each group of two or more becomes a new cluster one level deeper at its
// mean. Groups come out in quadrant order 0 to 3. The count is the members grouped plus what the
// straddlers' own splits return.
int LinePyramid::ClusterFeature::Split(std::vector<Feature*>& out, int cx, int cy) {
    std::vector<Feature*> groups[4];
    int count = 0;
    for (Feature* m : m_members) {
        const int q = m->GetQuadrant(cx, cy);
        if (q < 4) {
            groups[q].push_back(m);
            ++count;
        } else {
            // The straddler takes this cluster's level so that its own Split advances it from
            // here.
            m->m_level = m_level;
            count += m->Split(out, cx, cy);
        }
    }
    for (std::vector<Feature*>& g : groups) {
        if (g.empty()) continue;
        if (g.size() == 1) {
            out.push_back(g.front());
            continue;
        }
        ClusterFeature* c = m_owner->NewFeature<ClusterFeature>();
        c->m_members = std::move(g);
        c->m_level = m_level + 1;
        c->PlaceAtMean();
        out.push_back(c);
    }
    // The cluster is done with; the search releases it with every other feature.
    m_members.clear();
    return count;
}

// The end by which the tour enters the line. A forward line uses its first member's first end, a
// reversed one its last member's last end, and a collapsed line its own mean position.
Point LinePyramid::LineFeature::GetFirstEnd() const {
    if (m_state == kForward) return m_members.front()->GetFirstEnd();
    if (m_state == kReversed) return m_members.back()->GetLastEnd();
    return {m_x, m_y};
}

Point LinePyramid::LineFeature::GetLastEnd() const {
    if (m_state == kForward) return m_members.back()->GetLastEnd();
    if (m_state == kReversed) return m_members.front()->GetFirstEnd();
    return {m_x, m_y};
}

// A line never divides. It opens forward only once its level is past kCollapsedLevels while still
// collapsed, and from then on its members show.
int LinePyramid::LineFeature::Split(std::vector<Feature*>& out, int, int) {
    if (m_level > kCollapsedLevels && m_state == kCollapsed) m_state = kForward;
    ++m_level;
    out.push_back(this);
    return 1;
}

// Even k is forward and odd k reversed. A collapsed line keeps its state, so its two orientations
// cost the same.
void LinePyramid::LineFeature::SetOrientation(int k) {
    if (m_state != kCollapsed) m_state = k % 2 != 0 ? kReversed : kForward;
}

// A collapsed line shows as one point at its mean. Otherwise each member takes the line's level
// and adds its points in the line's direction.
void LinePyramid::LineFeature::AddToStepTour(Tour& tour) {
    if (m_state == kCollapsed) {
        tour.AddPoint({m_x, m_y}, m_level);
        return;
    }
    auto add = [&](Feature* m) {
        m->m_level = m_level;
        m->AddToStepTour(tour);
    };
    if (m_state == kReversed)
        std::for_each(m_members.rbegin(), m_members.rend(), add);
    else
        std::for_each(m_members.begin(), m_members.end(), add);
}

// Unlike the step tour, this always lists every member city. Collapsed and forward lines both list
// them front to back.
void LinePyramid::LineFeature::AddToFinalTour(Tour& tour) const {
    if (m_state == kReversed)
        for (auto it = m_members.rbegin(); it != m_members.rend(); ++it) (*it)->AddToFinalTour(tour);
    else
        for (const Feature* m : m_members) m->AddToFinalTour(tour);
}

// ---- The search ----

void LinePyramid::ReleaseFeatures() {
    m_features.clear();
    m_nextSerial = 0;
}

// The single root cluster holds one LineFeature for each line of the last layer, built from point
// features for its cities and placed at their mean. It also holds one PointFeature for each city
// that is on no such line.
LinePyramid::Feature* LinePyramid::MakeRootFeature() {
    ClusterFeature* root = NewFeature<ClusterFeature>();
    std::vector<char> onLine(m_cities.size(), 0);
    if (!m_layers.empty())
        for (const Line& line : m_layers.back().m_lines) {
            LineFeature* f = NewFeature<LineFeature>();
            for (std::int32_t c : line) {
                PointFeature* p = NewFeature<PointFeature>();
                p->m_city = c;
                p->m_x = CityAt(c).x;
                p->m_y = CityAt(c).y;
                f->m_members.push_back(p);
                // Marks the city so the loop below adds no second point for it.
                onLine[CityIndex(c)] = 1;
            }
            f->PlaceAtMean();
            root->m_members.push_back(f);
        }
    for (std::size_t i = 0; i < m_cities.size(); ++i) {
        if (onLine[i]) continue;
        PointFeature* p = NewFeature<PointFeature>();
        p->m_city = static_cast<std::int32_t>(i);
        p->m_x = m_cities[i].x;
        p->m_y = m_cities[i].y;
        root->m_members.push_back(p);
    }
    root->PlaceAtMean();
    return root;
}

// Picks one feature of the cyclic sequence s to expand. work is a stack of serials that marks
// where the walk resumes. Returns false without expanding when s or work is empty, or when every
// feature is settled at a level of at least the layer count.
bool LinePyramid::ChooseExpansion(std::vector<Feature*>& s, std::vector<std::int64_t>& work) {
    if (s.empty() || work.empty()) return false;
    const int n = static_cast<int>(s.size());
    const std::int64_t top = work.back();
    int i = 0;
    while (i < n && s[static_cast<std::size_t>(i)]->m_serial != top) ++i;
    work.pop_back();
    if (i == n) {
        // The feature was expanded away after the walk passed it: start from the front.
        i = 0;
    } else if (work.empty()) {
        // The stack is now empty, so the walk jumps back to the first feature before i that has a
        // greater level than s[i], if there is one.
        for (int j = 0; j < i; ++j)
            if (s[static_cast<std::size_t>(j)]->m_level > s[static_cast<std::size_t>(i)]->m_level) {
                i = j;
                break;
            }
    }
    const int layers = static_cast<int>(m_layers.size());
    auto done = [&](const Feature* f) { return f->IsSettled() && f->m_level >= layers; };
    int c = -1;
    // Takes the first feature that is not done, starting at i and wrapping round.
    for (int j = 0; j < n && c < 0; ++j)
        if (!done(s[static_cast<std::size_t>(Mod(i + j, n))])) c = Mod(i + j, n);
    if (c < 0) return false;
    auto level = [&](int p) { return s[static_cast<std::size_t>(Mod(p, n))]->m_level; };
    // Moves towards neighbours of lower level, forward and then back, pushing each feature it
    // leaves so a later call can return to it. For example, levels [3, 2, 1] starting at c = 0
    // push s[0] and s[1] and expand s[2]. Each step lowers the level, so both loops end.
    while (level(c + 1) < level(c)) {
        work.push_back(s[static_cast<std::size_t>(c)]->m_serial);
        c = Mod(c + 1, n);
    }
    while (level(c - 1) < level(c)) {
        work.push_back(s[static_cast<std::size_t>(c)]->m_serial);
        c = Mod(c - 1, n);
    }
    ExpandFeature(s, c);
    // If the stack is empty, the serial now at index c of the grown sequence is pushed so the next
    // call has a place to start.
    if (work.empty()) work.push_back(s[static_cast<std::size_t>(Mod(c, static_cast<int>(s.size())))]->m_serial);
    return true;
}

// s[c] is removed and its children are put back near c. The cell size halves with each level, and
// (cx, cy) is the centre of f's cell. With width 1000 and level 2, cw is 250, so x 600 gives a
// centre of 125 + 600 - 100 = 625.
void LinePyramid::ExpandFeature(std::vector<Feature*>& s, int c) {
    Feature* f = s.at(static_cast<std::size_t>(c));
    s.erase(s.begin() + c);
    const int shift = f->m_level & 31;
    const std::int32_t cw = m_mapWidth >> shift;
    const std::int32_t ch = m_mapHeight >> shift;
    std::vector<Feature*> children;
    auto* cluster = dynamic_cast<ClusterFeature*>(f);
    // Only a cluster that is not a line gives way here; points and lines still go to Split with a
    // centre of 0.
    if ((cw == 0 || ch == 0) && cluster != nullptr && dynamic_cast<LineFeature*>(f) == nullptr) {
        // Finer than one map unit there is no centre: the cluster gives way to its members.
        for (Feature* m : cluster->m_members) {
            m->m_level = f->m_level + 1;
            children.push_back(m);
        }
        cluster->m_members.clear();
    } else {
        // Points and lines split without a centre.
        const int cx = cw == 0 ? 0 : cw / 2 + f->m_x - f->m_x % cw;
        const int cy = ch == 0 ? 0 : ch / 2 + f->m_y - f->m_y % ch;
        f->Split(children, cx, cy);
    }
    std::size_t first = 0;
    // If f was the only feature, its first child seeds the sequence, because each insertion needs
    // a neighbour on both sides.
    if (s.empty() && !children.empty()) {
        s.push_back(children.front());
        first = 1;
    }
    // Each remaining child is tried at every offset from lo to hi around j, the slot f left, and
    // in every orientation. The cost is the detour it adds between prev and next. A point at (5,
    // 0) between (0, 0) and (10, 0) costs 5 + 5 - 10 = 0. When s has one feature, prev and next
    // are both that feature.
    int j = c;
    int lo = -2;
    int hi = 2;
    for (std::size_t ci = first; ci < children.size(); ++ci) {
        Feature* t = children[ci];
        const int n = static_cast<int>(s.size());
        double best = DBL_MAX;
        int bestOff = 0;
        int bestK = 0;
        for (int off = lo; off <= hi; ++off)
            for (int k = 0; k < t->GetOrientationCount(); ++k) {
                t->SetOrientation(k);
                const Feature* prev = s[static_cast<std::size_t>(Mod(std::int64_t{j} + off - 1, n))];
                const Feature* next = s[static_cast<std::size_t>(Mod(std::int64_t{j} + off, n))];
                const double cost = Dist(prev->GetLastEnd(), t->GetFirstEnd()) + Dist(t->GetLastEnd(), next->GetFirstEnd()) -
                                    Dist(prev->GetLastEnd(), next->GetFirstEnd());
                // On equal cost, the offset nearer j wins. For equal distance, the later candidate
                // wins because of <=.
                if (cost < best || (cost == best && std::abs(off) <= std::abs(bestOff))) {
                    best = cost;
                    bestOff = off;
                    bestK = k;
                }
            }
        t->SetOrientation(bestK);
        const int v = Mod(std::int64_t{j} + bestOff, n);
        s.insert(s.begin() + v, t);
        // Keeps j on the same feature after an insert ahead of it.
        if (v < j) ++j;
        // The window widens on the side just used, so later children can pass the earlier ones.
        if (bestOff < 0)
            --lo;
        else
            ++hi;
    }
}

// Each feature adds its points with its level as the id. The first point is repeated to close the
// cycle, and each id then becomes layers minus level: with 3 layers, level 1 gives 2.
Tour LinePyramid::MakeStepTour(const std::vector<Feature*>& s) {
    Tour t;
    t.name = StrPrintf("Step %d - %s", static_cast<int>(m_tours.size()), m_name.c_str());
    for (Feature* f : s) f->AddToStepTour(t);
    if (!s.empty()) {
        const Point first = t.points.front();  // AddPoint grows the array the reference is in
        t.AddPoint(first, t.ids.front());
    }
    // Ids count up from the finest level: a city refined to the bottom has 0 or less.
    const std::int32_t layers = static_cast<std::int32_t>(m_layers.size());
    for (std::int32_t& id : t.ids) id = layers - id;
    return t;
}

// Ids here are city numbers. The cycle is closed only when at least one point was added.
Tour LinePyramid::MakeFinalTour(const std::vector<Feature*>& s) const {
    Tour t;
    t.name = "Tour - " + m_name;
    for (const Feature* f : s) f->AddToFinalTour(t);
    if (!s.empty() && !t.points.empty()) {
        const Point first = t.points.front();
        t.AddPoint(first, t.ids.front());
    }
    return t;
}

// Records a step tour after each expansion until ChooseExpansion returns false, then the final
// tour last. An abort returns with the step tours recorded so far and no final tour, so
// GetFinalTour then gives the last step tour.
int LinePyramid::FindTour() {
    m_tours.clear();
    // Every feature of the search is released when it ends, an abort or an error included.
    struct Release {
        LinePyramid* p;
        ~Release() { p->ReleaseFeatures(); }
    } release{this};
    // Drops any features left from an earlier search before the root is made.
    ReleaseFeatures();
    Feature* root = MakeRootFeature();
    std::vector<Feature*> sequence = {root};
    std::vector<std::int64_t> work = {root->m_serial};
    while (ChooseExpansion(sequence, work)) {
        // Checked after each expansion, before its step tour is recorded.
        if (g_bAbortRequested.load()) return kFindAborted;
        m_tours.push_back(MakeStepTour(sequence));
    }
    m_tours.push_back(MakeFinalTour(sequence));
    return kFindDone;
}

Tour LinePyramid::GetFinalTour() const { return m_tours.empty() ? Tour() : m_tours.back(); }

int LinePyramid::GetStepTours(std::vector<Tour>& out) const {
    out.insert(out.end(), m_tours.begin(), m_tours.end());
    return static_cast<int>(m_tours.size());
}

// ---- Drawing ----

namespace {

const Pen kGridPen{{0, 50, 235}, 2};
const Pen kTreePen{{0, 255, 100}, 5};
const Pen kLinePen{{200, 50, 0}, 2};

}  // namespace

// Shows only the one layer asked for; a level out of range draws nothing.
void LinePyramid::Draw(Canvas& dc, unsigned level) const {
    if (level >= m_layers.size()) return;
    DrawLayer(dc, static_cast<int>(level));
}

void LinePyramid::DrawTopLayer(Canvas& dc) const {
    if (!m_layers.empty()) DrawLayer(dc, static_cast<int>(m_layers.size()) - 1);
}

// Each edge of each cluster in the quad runs from city to city, converted to window coordinates by
// the current map scale.
void LinePyramid::DrawQuadClusters(Canvas& dc, int layer, int quad) const {
    const MapScale scale = MapScale::Current();
    const Quad& q = m_layers.at(static_cast<std::size_t>(layer)).m_quads.at(static_cast<std::size_t>(quad));
    for (const Cluster& c : q.m_clusters)
        for (const auto& [a, b] : c.m_edges) dc.Line(scale.ToWindow(CityAt(a).GetPoint()), scale.ToWindow(CityAt(b).GetPoint()));
}

// Draws the grid of cell boundaries, then the cluster trees, then each line as a polyline, and
// restores the pen it found. Cell size is an integer division, so the last grid line can fall
// short of the map edge: width 1000 on 3 cells gives lines up to 999.
void LinePyramid::DrawLayer(Canvas& dc, int level) const {
    if (level < 0 || level >= static_cast<int>(m_layers.size())) return;
    const Layer& layer = m_layers[static_cast<std::size_t>(level)];
    // An empty grid returns here before dividing by its size.
    if (layer.m_gridWidth < 1 || layer.m_gridHeight < 1) return;
    const MapScale scale = MapScale::Current();
    const std::int32_t w = m_mapWidth;
    const std::int32_t h = m_mapHeight;
    const std::int32_t cw = w / layer.m_gridWidth;
    const std::int32_t ch = h / layer.m_gridHeight;
    const Pen previous = dc.SelectPen(kGridPen);
    for (std::int32_t i = 0; i <= layer.m_gridWidth; ++i)
        dc.Line(scale.ToWindow({i * cw, 0}), scale.ToWindow({i * cw, h}));
    for (std::int32_t i = 0; i <= layer.m_gridHeight; ++i)
        dc.Line(scale.ToWindow({0, i * ch}), scale.ToWindow({w, i * ch}));
    dc.SelectPen(kTreePen);
    for (std::size_t q = 0; q < layer.m_quads.size(); ++q) DrawQuadClusters(dc, level, static_cast<int>(q));
    dc.SelectPen(kLinePen);
    for (const Line& line : layer.m_lines) {
        std::vector<Point> points;
        for (std::int32_t c : line) points.push_back(scale.ToWindow(CityAt(c).GetPoint()));
        dc.Polyline(points);
    }
    dc.SelectPen(previous);
}

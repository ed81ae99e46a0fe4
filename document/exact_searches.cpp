// The two exact searches around obstacles: depth-first branch and bound over city paths, and
// the combinatorial odometer over city orders. Both work on the matrix distances and accept
// only a tour strictly shorter than the bound, so the first of equally short tours stays; the
// order in which they try cities decides which tour that is.

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "document/tsp_doc.h"
#include "model/helpers.h"
#include "model/minimum_path_matrix.h"
#include "model/uchar_strings.h"
#include "platform/text/format.h"
#include "platform/ui/job_state.h"

namespace {

constexpr const char* kErrorLog = "error.log";
// Ends each DFS path string. Paths hold city indices as single bytes, so an index must stay below
// this value to be read as a city and not as the end.
constexpr unsigned char kEnd = 255;
// Below its shallow levels either search can run for hours between two of its own looks at the
// abort flag, so it also looks every this many steps; a power of two keeps the test cheap.
constexpr std::uint64_t kAbortPollSteps = 4096;

// Counts one step per call and reads the abort flag only when the count reaches a multiple of
// kAbortPollSteps, for example on the 4096th and 8192nd calls. Every other call returns false
// without touching the flag.
bool AbortDue(std::uint64_t* steps) {
    return (++*steps & (kAbortPollSteps - 1)) == 0 && g_bAbortRequested.load();
}

}  // namespace

// Builds a tour from a closed order of matrix indices. For each consecutive pair it adds the
// stored path's points up to, not including, the next city or kPathEnd. The last entry is added at
// the end because no leg follows it.
Tour CTSPDoc::MatrixPathTour(const std::vector<int>& closedOrder) const {
    const int cityCount = static_cast<int>(m_cities.size());
    auto add = [&](Tour& tour, int p) {
        if (p < cityCount) {
            tour.AddPoint(m_cities[static_cast<std::size_t>(p)].GetPoint(), p);
            return;
        }
        // Indices past the cities name obstacle endpoints, two per obstacle. With 5 cities, p 8
        // gives q 3, which is obstacle 1's end point, tagged ~1, which is -2. The complement keeps
        // obstacle tags negative and apart from city numbers.
        const int q = p - cityCount;
        const Obstacle& o = m_obstacles.at(static_cast<std::size_t>(q / 2));
        tour.AddPoint(q % 2 == 0 ? o.GetStartPoint() : o.GetEndPoint(), ~(q / 2));
    };
    Tour tour;
    tour.Start();
    for (std::size_t i = 0; i + 1 < closedOrder.size(); ++i) {
        const PathRecord* rec = m_distances.Path(closedOrder[i], closedOrder[i + 1]);
        if (!rec) throw std::logic_error("A current distance matrix lacks a path.");
        // The record up to, not including, the next city.
        for (std::size_t k = 0; k < rec->size() && (*rec)[k] != closedOrder[i + 1] && (*rec)[k] != kPathEnd; ++k)
            add(tour, (*rec)[k]);
    }
    if (!closedOrder.empty()) add(tour, closedOrder.back());
    tour.Confirm();
    return tour;
}

// Runs the entry checks both searches share. It returns false for a negative bound or fewer than
// three cities. With exactly three cities and no obstacles it returns the tour 0, 1, 2, 0 at once
// with *done set. Otherwise a zero bound becomes DBL_MAX, meaning no bound.
bool CTSPDoc::SearchStart(double* bound, Tour* tour, bool* done) {
    *done = false;
    if (*bound < 0.0) return false;
    const int m = static_cast<int>(m_cities.size());
    if (m < 3) return false;
    if (m == 3 && m_obstacles.empty()) {
        Tour t;
        t.Start();
        for (int c : {0, 1, 2, 0}) t.AddPoint(m_cities[static_cast<std::size_t>(c)].GetPoint(), c);
        t.Confirm();
        t.name = StrPrintf("%s.optimal.tor", m_strTitle.c_str());
        *tour = std::move(t);
        *done = true;
        return true;
    }
    if (*bound == 0.0) *bound = DBL_MAX;
    return true;
}

bool CTSPDoc::FindDFSTour(double bound, ProgressSink* progress, Tour* result, std::uint64_t* work) {
    bool done = false;
    if (!SearchStart(&bound, result, &done)) return false;
    if (done) return true;
    const int m = static_cast<int>(m_cities.size());
    // The matrix takes one point per city and two per obstacle, and that count must fit
    // kMaxMatrixPoints.
    if (m + 2 * static_cast<int>(m_obstacles.size()) > kMaxMatrixPoints) {
        AppendToLogFile(
            "DFS: Too many cities and obstacle endpoints (max 255) algorithm cannot be used without modification.\n",
            kErrorLog);
        return false;
    }
    if (!UpdateDistanceMatrix()) {
        if (!g_bAbortRequested.load()) AppendToLogFile("DFS: Building Shortest Path Matrix failed\n", kErrorLog);
        return false;
    }
    const DistanceMatrix& D = m_distances;
    MinimumPathMatrix bounds(m);
    // Entry(count) of this matrix is added below to a path of count cities when deciding whether
    // an extension can still come in under the bound.
    if (!bounds.Compute(D, m)) {
        AppendToLogFile("DFS: Minimum path matrix creation failed\n", kErrorLog);
        return false;
    }
    // The start: the city farthest from its nearest neighbour.
    int s = 0;
    // The start is the city whose nearest other city is farthest. Negative distances are skipped,
    // and the strict comparison keeps the lowest index among ties, so city 0 is chosen if every
    // nearest distance is zero.
    double farthest = 0.0;
    for (int i = 0; i < m; ++i) {
        double least = DBL_MAX;
        for (int j = 0; j < m; ++j) {
            const double d = D.Distance(i, j);
            if (j != i && d >= 0.0 && d < least) least = d;
        }
        if (least > farthest) {
            farthest = least;
            s = i;
        }
    }

    // A path holds at most m + 1 cities, with the start twice, plus kEnd. So m + 3 bytes leave
    // room for a child written at count and count + 1.
    const std::size_t pathSize = static_cast<std::size_t>(m) + 3;
    UCharStringStack stack;
    UCharString first(new unsigned char[pathSize]);
    first[0] = static_cast<unsigned char>(s);
    first[1] = kEnd;
    stack.push(std::move(first));
    const int stepMark = m / 2;
    std::vector<bool> visited(static_cast<std::size_t>(m));
    UCharString best;
    std::uint64_t steps = 0;
    // The stack is last in, first out, and children are pushed in rising city order, so the
    // highest-numbered candidate is explored first. This decides which of several equally short
    // tours is kept.
    while (!stack.empty()) {
        if (AbortDue(&steps)) return false;
        UCharString path = std::move(stack.top());
        stack.pop();
        if (work) ++*work;
        double length = 0.0;
        int count = 0;
        bool complete = false;
        // Length and city count are rebuilt from the string on each pop. A path is complete when
        // its (m + 1)th entry is the start again.
        for (std::size_t k = 0; path[k] != kEnd; ++k) {
            if (k > 0) length += D.Distance(path[k], path[k - 1]);
            ++count;
            if (count == m + 1 && path[k] == s) complete = true;
        }
        if (count == stepMark) {
            if (progress) progress->StepIt();
            if (g_bAbortRequested.load()) return false;
        }
        if (complete) {
            // Only a strictly shorter tour replaces the best, and the lowered bound then prunes
            // every later extension.
            if (length < bound) {
                best = std::move(path);
                bound = length;
            }
            continue;
        }
        std::fill(visited.begin(), visited.end(), false);
        for (int k = 0; k < count; ++k) visited[path[static_cast<std::size_t>(k)]] = true;
        // Once all m cities are in, only the start is left open, so the single child closes the
        // tour. With m 4 and s 2, the path 2, 0, 3, 1 gets the child 2, 0, 3, 1, 2.
        if (count >= m) visited[static_cast<std::size_t>(s)] = false;
        const int last = path[static_cast<std::size_t>(count - 1)];
        const double rest = bounds.Entry(count);
        for (int c = 0; c < m; ++c) {
            if (visited[static_cast<std::size_t>(c)]) continue;
            // An extension equal to the bound is still pushed, but it is kept as best only if its
            // finished length is strictly below the bound.
            if (length + D.Distance(last, c) + rest > bound) continue;
            UCharString child(new unsigned char[pathSize]);
            std::memcpy(child.get(), path.get(), pathSize);
            child[static_cast<std::size_t>(count)] = static_cast<unsigned char>(c);
            child[static_cast<std::size_t>(count) + 1] = kEnd;
            stack.push(std::move(child));
        }
    }
    if (!best) {
        AppendToLogFile("DFS: No best tour found.\n", kErrorLog);
        return false;
    }
    std::vector<int> order;
    // best starts and ends with s, which is the closed order MatrixPathTour expects.
    for (std::size_t k = 0; best[k] != kEnd; ++k) order.push_back(best[k]);
    *result = MatrixPathTour(order);
    result->name = StrPrintf("%s.optimal.tor", m_strTitle.c_str());
    return true;
}

bool CTSPDoc::FindCombinatorialTour(double bound, ProgressSink* progress, Tour* result, std::uint64_t* work) {
    bool done = false;
    if (!SearchStart(&bound, result, &done)) return false;
    if (done) return true;
    const int m = static_cast<int>(m_cities.size());
    if (!UpdateDistanceMatrix()) {
        if (!g_bAbortRequested.load())
            AppendToLogFile("Combinatorial solver: Building Shortest Path Matrix failed\n", kErrorLog);
        return false;
    }
    const DistanceMatrix& D = m_distances;
    // City 0's nearest neighbour is the fixed first city.
    int q = 1;
    // q is the city nearest to city 0; a tie keeps the lower index.
    for (int j = 2; j < m; ++j)
        if (D.Distance(0, j) < D.Distance(0, q)) q = j;
    const std::size_t size = static_cast<std::size_t>(m) + 3;
    // w holds the order by position, S[k] the length from w[0] to w[k], and next[k] the point
    // where the scan at position k resumes after a backtrack.
    std::vector<int> w(size, 0);
    std::vector<int> next(size, 0);  // per position the first candidate not yet tried
    std::vector<double> S(size, 0.0);
    std::vector<bool> visited(static_cast<std::size_t>(m), false);
    std::vector<int> best;
    // Position 0 is q and position 1 is city 0, so the orders tried run q, 0, and so on, and
    // return to q. The scan proper begins at position 2.
    w[0] = q;
    w[1] = 0;
    next[1] = 1;
    visited[static_cast<std::size_t>(q)] = true;
    visited[0] = true;
    S[0] = 0.0;
    S[1] = D.Distance(q, 0);
    int k = 2;
    next[2] = 0;
    // Down to this depth the flag is read on every step, and progress advances whenever position 2
    // is scanned. With m 14 that covers depths 2 to 4; deeper positions use AbortDue.
    const int shallow = std::max(m - 10, 2);
    std::uint64_t steps = 0;
    for (;;) {
        if (k <= shallow) {
            if (k == 2 && progress) progress->StepIt();
            if (g_bAbortRequested.load()) return false;
        } else if (AbortDue(&steps)) {
            return false;
        }
        if (work) ++*work;
        bool placed = false;
        // Places the first unvisited city from next[k] whose prefix sum stays strictly under the
        // bound. next[k] then points past it, and the following position starts its scan from 0.
        for (int c = next[static_cast<std::size_t>(k)]; c < m; ++c) {
            if (visited[static_cast<std::size_t>(c)]) continue;
            const double sum = S[static_cast<std::size_t>(k - 1)] + D.Distance(w[static_cast<std::size_t>(k - 1)], c);
            if (!(sum < bound)) continue;
            visited[static_cast<std::size_t>(c)] = true;
            w[static_cast<std::size_t>(k)] = c;
            S[static_cast<std::size_t>(k)] = sum;
            next[static_cast<std::size_t>(k)] = c + 1;
            ++k;
            next[static_cast<std::size_t>(k)] = 0;
            placed = true;
            break;
        }
        if (!placed) {
            // With no candidate, the position is emptied and its city freed. The search ends when
            // position 1 has no candidate left; position 0 never changes.
            if (k <= 1) break;
            --k;
            visited[static_cast<std::size_t>(w[static_cast<std::size_t>(k)])] = false;
            continue;
        }
        if (k == m) {
            const std::size_t um = static_cast<std::size_t>(m);
            S[um] = S[um - 1] + D.Distance(w[um - 1], q);
            w[um] = q;
            if (S[um] < bound) {
                bound = S[um];
                best.assign(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(um) + 1);
            }
            // With position m - 2 fixed, position m - 1 had a single choice, so both are freed.
            // The search resumes at m - 2, whose next entry already points past its last city.
            visited[static_cast<std::size_t>(w[um - 2])] = false;
            visited[static_cast<std::size_t>(w[um - 1])] = false;
            k = m - 2;
        }
    }
    if (best.empty()) {
        AppendToLogFile("Combination Solver: No best tour found.\n", kErrorLog);
        return false;
    }
    *result = MatrixPathTour(best);
    result->name = StrPrintf("%s.optimal.tor", m_strTitle.c_str());
    return true;
}

bool CTSPDoc::SolveDFS(double bound, ProgressSink* progress) {
    Tour tour;
    if (!FindDFSTour(bound, progress, &tour)) return false;
    // The tour is appended only on success; on failure m_tours is left as it was.
    m_tours.push_back(std::move(tour));
    return true;
}

bool CTSPDoc::SolveCombinatorial(double bound, ProgressSink* progress) {
    Tour tour;
    if (!FindCombinatorialTour(bound, progress, &tour)) return false;
    m_tours.push_back(std::move(tour));
    return true;
}

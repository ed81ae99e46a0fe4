#pragma once
// Problems of each norm class for the edge generation tests, and checks of edge lists.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"
#include "tests/solver/dat_fixture.h"

// A datagroup that frees itself.
class Problem {
public:
    // n random points on a 1000 by 1000 grid (seeded) under a coordinate norm, or, for
    // FULL_MATRIX_NORM, the matrix of their rounded Euclidean lengths.
    Problem(int n, int norm, int seed) : n_(n) {
        random_state r;
        KSutil_rand_seed(seed, &r);
        for (int i = 0; i < n; i++) {
            x_.push_back(KSutil_rand_next(&r) % 1000);
            y_.push_back(KSutil_rand_next(&r) % 1000);
        }
        Make(norm);
    }
    // The given points under norm.
    Problem(const std::vector<double>& x, const std::vector<double>& y, int norm)
        : n_(static_cast<int>(x.size())), x_(x), y_(y) {
        Make(norm);
    }
    ~Problem() { KSutil_datagroup_release(&dat_); }
    Problem(const Problem&) = delete;
    Problem& operator=(const Problem&) = delete;

    datagroup *dat() { return &dat_; }
    int n() const { return n_; }
    int Length(int a, int b) { return KSutil_dat_edgelen(a, b, &dat_); }

private:
    void Make(int norm) {
        if (norm == FULL_MATRIX_NORM) {
            std::vector<std::vector<int>> full(n_, std::vector<int>(n_));
            for (int a = 0; a < n_; a++)
                for (int b = 0; b < n_; b++)
                    full[a][b] = static_cast<int>(std::lround(std::hypot(x_[a] - x_[b], y_[a] - y_[b])));
            MatrixGroup(&dat_, full);
        } else {
            CoordGroup(&dat_, norm, x_, y_);
        }
    }
    int n_;
    std::vector<double> x_, y_;
    datagroup dat_;
};

using Edge = std::pair<int, int>;

// The pairs of an engine edge list.
inline std::vector<Edge> Pairs(int count, const int *elist) {
    std::vector<Edge> out;
    for (int e = 0; e < count; e++) out.push_back({elist[2 * e], elist[2 * e + 1]});
    return out;
}

// The n edges of a tour, closing edge last.
inline std::vector<Edge> TourEdges(const std::vector<int>& tour) {
    std::vector<Edge> out;
    for (size_t i = 0; i < tour.size(); i++) out.push_back({tour[i], tour[(i + 1) % tour.size()]});
    return out;
}

// Every pair is (smaller, larger) of nodes below n, no pair twice, and the groups of equal
// smaller ends ascend.
inline ::testing::AssertionResult WellFormed(const std::vector<Edge>& edges, int n) {
    std::set<Edge> seen;
    int last = -1;
    for (const Edge& e : edges) {
        if (e.first < 0 || e.second >= n || e.first >= e.second)
            return ::testing::AssertionFailure() << "bad pair (" << e.first << ", " << e.second << ")";
        if (!seen.insert(e).second)
            return ::testing::AssertionFailure() << "pair (" << e.first << ", " << e.second << ") twice";
        if (e.first < last) return ::testing::AssertionFailure() << "group " << e.first << " after " << last;
        last = e.first;
    }
    return ::testing::AssertionSuccess();
}

// True when tour holds every node below n once.
inline bool IsTour(const std::vector<int>& tour, int n) {
    if (static_cast<int>(tour.size()) != n) return false;
    std::vector<int> seen(n, 0);
    for (int v : tour) {
        if (v < 0 || v >= n || seen[v]) return false;
        seen[v] = 1;
    }
    return true;
}

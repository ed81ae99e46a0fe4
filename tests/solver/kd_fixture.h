#pragma once
// Point sets and brute-force twins for the kd-tree tests.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"
#include "solver/tours/kdtree/kdtree.h"
#include "tests/solver/dat_fixture.h"

struct PointSet {
    std::string name;
    std::vector<double> x;
    std::vector<double> y;
    int Count() const { return static_cast<int>(x.size()); }
};

// Draws in 0..range-1 from the engine's generator, so the sets are the same everywhere.
inline int Draw(random_state *r, int range) { return KSutil_rand_next(r) % range; }

inline PointSet Uniform(int n, int range, int seed) {
    random_state r;
    KSutil_rand_seed(seed, &r);
    PointSet s{"uniform", {}, {}};
    for (int i = 0; i < n; i++) {
        s.x.push_back(Draw(&r, range));
        s.y.push_back(Draw(&r, range));
    }
    return s;
}

// Many points share each of a few locations.
inline PointSet Coincident(int n, int seed) {
    random_state r;
    KSutil_rand_seed(seed, &r);
    std::vector<std::pair<double, double>> spots;
    for (int i = 0; i < n / 6 + 1; i++) spots.emplace_back(Draw(&r, 200), Draw(&r, 200));
    PointSet s{"coincident", {}, {}};
    for (int i = 0; i < n; i++) {
        const auto& spot = spots[Draw(&r, static_cast<int>(spots.size()))];
        s.x.push_back(spot.first);
        s.y.push_back(spot.second);
    }
    return s;
}

// All points on one vertical line (some of them coincident).
inline PointSet VerticalLine(int n, int seed) {
    random_state r;
    KSutil_rand_seed(seed, &r);
    PointSet s{"vertical line", {}, {}};
    for (int i = 0; i < n; i++) {
        s.x.push_back(17);
        s.y.push_back(Draw(&r, 3 * n));
    }
    return s;
}

// All points on one diagonal line.
inline PointSet DiagonalLine(int n, int seed) {
    random_state r;
    KSutil_rand_seed(seed, &r);
    PointSet s{"diagonal line", {}, {}};
    for (int i = 0; i < n; i++) {
        const int t = Draw(&r, 4 * n);
        s.x.push_back(t);
        s.y.push_back(t);
    }
    return s;
}

// Tight clusters far apart, with fractional coordinates.
inline PointSet Clusters(int n, int seed) {
    random_state r;
    KSutil_rand_seed(seed, &r);
    PointSet s{"clusters", {}, {}};
    for (int i = 0; i < n; i++) {
        const int c = Draw(&r, 5);
        s.x.push_back(c * 10000.0 + Draw(&r, 3000) / 7.0);
        s.y.push_back((c % 2) * 5000.0 + Draw(&r, 3000) / 3.0);
    }
    return s;
}

inline std::vector<PointSet> TestSets(int n, int seed) {
    return {Uniform(n, 1000, seed), Coincident(n, seed + 1), VerticalLine(n, seed + 2), DiagonalLine(n, seed + 3),
            Clusters(n, seed + 4)};
}

// A datagroup over a point set that frees itself.
class Group {
public:
    Group(const PointSet& s, int norm) { CoordGroup(&dat_, norm, s.x, s.y); }
    Group(const std::vector<double>& x, const std::vector<double>& y, int norm) { CoordGroup(&dat_, norm, x, y); }
    ~Group() { KSutil_datagroup_release(&dat_); }
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;
    datagroup *get() { return &dat_; }

private:
    datagroup dat_;
};

// The query distance, brute force.
inline double BruteDist(int p, int q, datagroup *dat, const double *w) {
    double d = KSutil_dat_edgelen(p, q, dat);
    if (w != nullptr) d += w[p] + w[q];
    return d;
}

// Distances from p to every active point but p, ascending.
inline std::vector<double> BruteSorted(int p, datagroup *dat, const double *w, const std::vector<char>& active,
                                       const std::function<bool(int)>& keep = nullptr) {
    std::vector<double> d;
    for (int q = 0; q < static_cast<int>(active.size()); q++)
        if (q != p && active[q] && (!keep || keep(q))) d.push_back(BruteDist(p, q, dat, w));
    std::sort(d.begin(), d.end());
    return d;
}

// The kd norms, with their names for traces.
inline const std::vector<std::pair<int, const char *>>& KdNorms() {
    static const std::vector<std::pair<int, const char *>> norms = {
        {EUC_2D_NORM, "EUC_2D"}, {CEIL_2D_NORM, "CEIL_2D"}, {MAX_2D_NORM, "MAX_2D"}, {MAN_2D_NORM, "MAN_2D"}};
    return norms;
}

// A tree that is released at the end of the scope.
class Tree {
public:
    Tree(int n, datagroup *dat, const double *w, int seed) {
        KSutil_rand_seed(seed, &rstate_);
        built_ = KSkdtree_build(&kt_, n, dat, w, &rstate_) == 0;
    }
    ~Tree() {
        if (built_) KSkdtree_release(&kt_);
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    bool built() const { return built_; }
    KSkdtree *get() { return &kt_; }
    random_state *rstate() { return &rstate_; }

private:
    KSkdtree kt_;
    random_state rstate_;
    bool built_ = false;
};

// Walks the whole tree and returns its first broken invariant, or "" when sound: parents and
// children agree, every run of positions belongs to one bucket of at most four points,
// bucket_of agrees, the active points are exactly those marked active, empty marks match,
// every point lies on its side of each cut, and boxes sit at every fifth depth with the cell
// that the cuts above define.
class TreeChecker {
public:
    TreeChecker(const KSkdtree *kt, int n, datagroup *dat, const double *w, const std::vector<char>& active)
        : kt_(kt), n_(n), dat_(dat), w_(w), active_(active) {}

    std::string Run() {
        if (kt_->root == nullptr) return "no root";
        if (kt_->root->parent != nullptr) return "root has a parent";
        std::vector<int> seen(n_, 0);
        for (int i = 0; i < n_; i++) {
            const int p = kt_->point_order[i];
            if (p < 0 || p >= n_ || seen[p]++) return "point_order is no permutation";
        }
        const double inf = KS_KDTREE_INFINITY;
        kdbnd cell{-inf, inf, -inf, inf, nullptr};
        next_position_ = 0;
        std::string fault = Walk(kt_->root, 1, cell);
        if (fault.empty() && next_position_ != n_) fault = "buckets do not cover every position";
        return fault;
    }

private:
    double Coord(int p, char dim) const {
        return dim == KS_KDTREE_CUT_X ? dat_->x[p] : dim == KS_KDTREE_CUT_Y ? dat_->y[p] : w_[p];
    }

    // Points of the subtree, by position range: buckets come in position order.
    std::string Walk(const kdnode *node, int depth, kdbnd cell) {
        if (node->is_bucket) {
            if (node->box != nullptr) return "bucket with a box";
            if (node->first != next_position_) return "bucket run out of order";
            int end = node->first;
            // The run ends where the removed points end: find it through bucket_of.
            while (end < n_ && kt_->bucket_of[kt_->point_order[end]] == node) end++;
            if (end - node->first > 4) return "bucket of more than four points";
            if (node->last >= end) return "last beyond the run";
            for (int i = node->first; i < end; i++) {
                const int p = kt_->point_order[i];
                const bool act = i <= node->last;
                if (act != static_cast<bool>(active_[p])) return "active part of a bucket is wrong";
                if (dat_->x[p] < cell.x_low || dat_->x[p] > cell.x_high || dat_->y[p] < cell.y_low ||
                    dat_->y[p] > cell.y_high)
                    return "point outside its cell";
            }
            if (node->is_empty != (node->last < node->first)) return "bucket empty mark is wrong";
            next_position_ = end;
            return "";
        }
        if (node->low_child->parent != node || node->high_child->parent != node) return "child without its parent";
        const bool wants_box = depth % KS_KDTREE_BOX_DEPTH == 0;
        if (wants_box != (node->box != nullptr)) return "box at the wrong depth";
        if (node->box != nullptr && (node->box->x_low != cell.x_low || node->box->x_high != cell.x_high ||
                                     node->box->y_low != cell.y_low || node->box->y_high != cell.y_high))
            return "box differs from the cell";
        kdbnd low_cell = cell, high_cell = cell;
        if (node->cut_dim == KS_KDTREE_CUT_X) {
            low_cell.x_high = high_cell.x_low = node->cut_value;
        } else if (node->cut_dim == KS_KDTREE_CUT_Y) {
            low_cell.y_high = high_cell.y_low = node->cut_value;
        } else if (w_ == nullptr) {
            return "weight cut without weights";
        }
        const int start = next_position_;
        std::string fault = Walk(node->low_child, depth + 1, low_cell);
        if (!fault.empty()) return fault;
        const int mid = next_position_;
        fault = Walk(node->high_child, depth + 1, high_cell);
        if (!fault.empty()) return fault;
        for (int i = start; i < next_position_; i++) {
            const double v = Coord(kt_->point_order[i], node->cut_dim);
            if (i < mid ? v > node->cut_value : v < node->cut_value) return "point on the wrong side of a cut";
        }
        const bool empty = node->low_child->is_empty && node->high_child->is_empty;
        if (node->is_empty != empty) return "inner empty mark is wrong";
        return "";
    }

    const KSkdtree *kt_;
    int n_;
    datagroup *dat_;
    const double *w_;
    const std::vector<char> active_;
    int next_position_ = 0;
};

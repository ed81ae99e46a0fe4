#pragma once
// Tiny graphs for the exact tiny TSP solvers, and an enumeration of their tours as the twin.

#include <functional>
#include <numeric>
#include <vector>

#include "solver/base/util/random_state.h"

struct TinyGraph {
    int n = 0;
    std::vector<int> ends, len, lo, up;
    int Edges() const { return static_cast<int>(len.size()); }
    void Add(int a, int b, int l, int lower, int upper) {
        ends.push_back(a);
        ends.push_back(b);
        len.push_back(l);
        lo.push_back(lower);
        up.push_back(upper);
    }
};

// True when x is a tour of g: within the bounds, degree 2 at every node but the depot (a node or
// -1), at least 2 at the depot, and its positive edges connected. Pairs away from the depot at
// 2 are no tour (a cycle of two nodes).
inline bool IsTour(const TinyGraph& g, const std::vector<int>& x, int depot = 0) {
    std::vector<int> degree(g.n, 0), parent(g.n);
    std::iota(parent.begin(), parent.end(), 0);
    std::function<int(int)> root = [&](int v) { return parent[v] == v ? v : parent[v] = root(parent[v]); };
    for (int e = 0; e < g.Edges(); e++) {
        if (x[e] < g.lo[e] || x[e] > g.up[e]) return false;
        const int a = g.ends[2 * e], b = g.ends[2 * e + 1];
        degree[a] += x[e];
        degree[b] += x[e];
        if (x[e] > 1 && a != depot && b != depot) return false;
        if (x[e] > 0) parent[root(a)] = root(b);
    }
    for (int v = 0; v < g.n; v++) {
        if (v == depot ? degree[v] < 2 : degree[v] != 2) return false;
        if (root(v) != root(0)) return false;
    }
    return true;
}

// Duplicate pairs: the later edge's length and bounds hold for both, as one pair.
inline TinyGraph Merged(const TinyGraph& g) {
    TinyGraph m = g;
    for (int e = 0; e < g.Edges(); e++)
        for (int f = e + 1; f < g.Edges(); f++) {
            const bool same = (g.ends[2 * e] == g.ends[2 * f] && g.ends[2 * e + 1] == g.ends[2 * f + 1]) ||
                              (g.ends[2 * e] == g.ends[2 * f + 1] && g.ends[2 * e + 1] == g.ends[2 * f]);
            if (same) {
                m.len[e] = g.len[f];
                m.lo[e] = g.lo[f];
                m.up[e] = g.up[f];
            }
        }
    return m;
}

struct Best {
    bool found = false;
    long long value = 0;  // objective, in the caller's terms
};

// Calls visit with every integer point of g in its bounds whose degree at each node v with
// want[v] >= 0 is want[v] (a node with a negative want is free), by backtracking over the edges
// with degree pruning.
inline void ForEachDegreePoint(const TinyGraph& g, const std::vector<int>& want,
                               const std::function<void(const std::vector<int>&)>& visit) {
    std::vector<int> x(g.Edges(), 0), degree(g.n, 0), room(g.n, 0);
    for (int e = 0; e < g.Edges(); e++) {
        room[g.ends[2 * e]] += g.up[e];
        room[g.ends[2 * e + 1]] += g.up[e];
    }
    std::function<void(int)> walk = [&](int e) {
        for (int v = 0; v < g.n; v++)
            if (want[v] >= 0 && (degree[v] > want[v] || degree[v] + room[v] < want[v])) return;
        if (e == g.Edges()) {
            visit(x);
            return;
        }
        const int a = g.ends[2 * e], b = g.ends[2 * e + 1];
        room[a] -= g.up[e];
        room[b] -= g.up[e];
        for (int v = g.lo[e]; v <= g.up[e]; v++) {
            x[e] = v;
            degree[a] += v;
            degree[b] += v;
            walk(e + 1);
            degree[a] -= v;
            degree[b] -= v;
        }
        x[e] = 0;
        room[a] += g.up[e];
        room[b] += g.up[e];
    };
    walk(0);
}

// Calls visit with every tour of g (depot -1: none).
inline void ForEachTour(const TinyGraph& g, int depot, const std::function<void(const std::vector<int>&)>& visit) {
    std::vector<int> want(g.n, 2);
    if (depot >= 0) want[depot] = -1;
    ForEachDegreePoint(g, want, [&](const std::vector<int>& x) {
        if (IsTour(g, x, depot)) visit(x);
    });
}

// The best tour value by the sense among those better than the bound.
inline Best Enumerate(const TinyGraph& g, int sense, const double *bound, int depot = 0) {
    Best best;
    ForEachTour(g, depot, [&](const std::vector<int>& x) {
        long long value = 0;
        for (int f = 0; f < g.Edges(); f++) value += static_cast<long long>(g.len[f]) * x[f];
        if (bound && !(sense * value < sense * *bound)) return;
        if (!best.found || sense * value < sense * best.value) best = {true, value};
    });
    return best;
}

// A chunk-shaped graph: node 0 joined to every chunk node at cost 0 with bounds 0..0 or 0..2,
// chunk pairs present at random, fixed at 0, fixed at 1 or free, with integer costs.
inline TinyGraph RandomChunk(int chunk, random_state *r) {
    TinyGraph g;
    g.n = chunk + 1;
    for (int a = 1; a <= chunk; a++)
        for (int b = a + 1; b <= chunk; b++) {
            if (KSutil_rand_next(r) % 10 < 3) continue;
            const int kind = KSutil_rand_next(r) % 10;
            const int len = KSutil_rand_next(r) % 41 - 20;
            if (kind == 0)
                g.Add(a, b, len, 0, 0);
            else if (kind == 1)
                g.Add(a, b, len, 1, 1);
            else
                g.Add(a, b, len, 0, 1);
        }
    for (int v = 1; v <= chunk; v++) g.Add(0, v, 0, 0, KSutil_rand_next(r) % 5 == 0 ? 0 : 2);
    return g;
}


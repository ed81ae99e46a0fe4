#pragma once
// Small builders for cut pool tests: cuts from node lists, degree-2 support vectors from two
// random tours, and naive evaluations to compare the pool's figures with.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "solver/base/cutpool/cutpool.h"
#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/lp/lpgraph.h"
#include "solver/base/util/util.h"

using NodeSet = std::vector<int>;

inline int Draw(random_state *r, int n) { return KSutil_rand_next(r) % n; }

// A cut on the given sets, skeleton built, sense 'G' unless told.
struct CutIn {
    lpcut_in cut;
    CutIn(const std::vector<NodeSet>& sets, int rhs, int ncount, char sense = 'G') {
        KStsp_clear_lpcut_in(&cut);
        EXPECT_EQ(KStsp_create_lpcliques(&cut, static_cast<int>(sets.size())), 0);
        for (size_t i = 0; i < sets.size(); i++) {
            NodeSet s = sets[i];
            EXPECT_EQ(KStsp_array_to_lpclique(s.data(), static_cast<int>(s.size()), &cut.cliques[i]), 0);
        }
        cut.rhs = rhs;
        cut.sense = 'G';
        EXPECT_EQ(KStsp_construct_skeleton(&cut, ncount), 0);
        cut.sense = sense;
    }
    ~CutIn() { KStsp_release_lpcut_in(&cut); }
    CutIn(const CutIn&) = delete;
    CutIn& operator=(const CutIn&) = delete;
};

// Adds the subtour cut x(delta(S)) >= 2 to the pool, which keeps its own copy.
inline void AddSubtourCut(cutpool *pool, const NodeSet& s, int ncount) {
    CutIn c({s}, 2, ncount);
    EXPECT_EQ(KStsp_add_to_cutpool_lpcut_in(pool, &c.cut), 0);
}

inline NodeSet Nodes(const lpclique& c) {
    NodeSet v;
    for (int s = 0; s < c.segcount; s++)
        for (int n = c.nodes[s].lo; n <= c.nodes[s].hi; n++) v.push_back(n);
    return v;
}

// A pool released at the end of the scope.
struct PoolPtr {
    cutpool *p = nullptr;
    explicit PoolPtr(int ncount) { EXPECT_EQ(KStsp_init_cutpool(&ncount, nullptr, &p), 0); }
    PoolPtr() = default;
    ~PoolPtr() { KStsp_release_cutpool(&p); }
    PoolPtr(const PoolPtr&) = delete;
    PoolPtr& operator=(const PoolPtr&) = delete;
    cutpool *operator->() { return p; }
};

inline void FreeCutList(lpcut_in *c) {
    while (c) {
        lpcut_in *next = c->next;
        KStsp_release_lpcut_in(c);
        KSutil_free_bytes(c);
        c = next;
    }
}

// The support of an LP solution: edge list and values.
struct Support {
    int ncount = 0;
    std::vector<int> elist;
    std::vector<double> x;
    int Edges() const { return static_cast<int>(x.size()); }
};

// x = 0.5 on the edges of two random tours (1.0 where they share an edge): every node has
// x(delta(v)) = 2, and every sum of values is exact in binary.
inline Support TwoTours(int ncount, int seed) {
    random_state r;
    KSutil_rand_seed(seed, &r);
    std::map<std::pair<int, int>, double> w;
    for (int t = 0; t < 2; t++) {
        std::vector<int> tour(ncount);
        for (int i = 0; i < ncount; i++) tour[i] = i;
        for (int i = ncount - 1; i > 0; i--) std::swap(tour[i], tour[Draw(&r, i + 1)]);
        for (int i = 0; i < ncount; i++) {
            int a = tour[i], b = tour[(i + 1) % ncount];
            w[{std::min(a, b), std::max(a, b)}] += 0.5;
        }
    }
    Support s;
    s.ncount = ncount;
    for (const auto& [e, v] : w) {
        s.elist.push_back(e.first);
        s.elist.push_back(e.second);
        s.x.push_back(v);
    }
    return s;
}

// x(delta(S)) by a direct pass over the edges.
inline double NaiveDelta(const Support& s, const NodeSet& set) {
    std::vector<char> in(s.ncount, 0);
    for (int v : set) in[v] = 1;
    double sum = 0.0;
    for (int e = 0; e < s.Edges(); e++)
        if (in[s.elist[2 * e]] != in[s.elist[2 * e + 1]]) sum += s.x[e];
    return sum;
}

inline double NaiveLeftSide(const Support& s, const lpcut_in& c) {
    double sum = 0.0;
    for (int i = 0; i < c.cliquecount; i++) sum += NaiveDelta(s, Nodes(c.cliques[i]));
    return sum;
}

// An lpgraph over the support with adjacency on every edge.
struct Graph {
    lpgraph g;
    explicit Graph(const Support& s) {
        KStsp_clear_lpgraph(&g);
        EXPECT_EQ(KStsp_build_lpgraph(&g, s.ncount, s.Edges(), s.elist.data(), nullptr), 0);
        EXPECT_EQ(KStsp_build_lpadj(&g, 0, s.Edges()), 0);
    }
    ~Graph() { KStsp_release_lpgraph(&g); }
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;
};

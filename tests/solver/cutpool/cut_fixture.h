#pragma once
// Small owners and converters for cut records in tests: node sets from and to plain vectors,
// cuts built from node lists, and an lpgraph with its adjacency over every edge.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/cutpool/cutpool.h"
#include "solver/base/lp/lpgraph.h"
#include "solver/base/util/allocator.h"

using Nodes = std::vector<int>;
using Segs = std::vector<std::pair<int, int>>;

// An lpclique released at the end of its scope.
struct Clique {
    lpclique c;
    Clique() { KStsp_clear_lpclique(&c); }
    ~Clique() { KStsp_release_lpclique(&c); }
    Clique(const Clique&) = delete;
    Clique& operator=(const Clique&) = delete;
};

// An lpcut_in released at the end of its scope.
struct Cut {
    lpcut_in c;
    Cut() { KStsp_clear_lpcut_in(&c); }
    ~Cut() { KStsp_release_lpcut_in(&c); }
    Cut(const Cut&) = delete;
    Cut& operator=(const Cut&) = delete;
};

inline Segs SegsOf(const lpclique& c) {
    Segs out;
    for (int i = 0; i < c.segcount; ++i) out.push_back({c.nodes[i].lo, c.nodes[i].hi});
    return out;
}

// The nodes of a set in segment order, repeats kept.
inline Nodes NodesOf(const lpclique& c) {
    Nodes out;
    for (int i = 0; i < c.segcount; ++i)
        for (int v = c.nodes[i].lo; v <= c.nodes[i].hi; ++v) out.push_back(v);
    return out;
}

inline std::set<int> SetOf(const lpclique& c) {
    Nodes n = NodesOf(c);
    return std::set<int>(n.begin(), n.end());
}

// Fills c (cleared first) with exactly these segments, in this order, without sorting.
inline void SetSegs(lpclique* c, const Segs& segs) {
    KStsp_release_lpclique(c);
    if (segs.empty()) return;
    c->nodes = static_cast<segment*>(KSutil_alloc_bytes(segs.size() * sizeof(segment)));
    for (size_t i = 0; i < segs.size(); ++i) c->nodes[i] = {segs[i].first, segs[i].second};
    c->segcount = static_cast<int>(segs.size());
}

inline void SetNodes(lpclique* c, Nodes nodes) {
    KStsp_release_lpclique(c);
    ASSERT_EQ(KStsp_array_to_lpclique(nodes.data(), static_cast<int>(nodes.size()), c), 0);
}

// A cut without dominos on these node sets (canonical), rhs and sense as given.
inline void MakeCut(lpcut_in* cut, const std::vector<Nodes>& sets, int rhs = 2, char sense = 'G') {
    KStsp_release_lpcut_in(cut);
    KStsp_clear_lpcut_in(cut);
    ASSERT_EQ(KStsp_create_lpcliques(cut, static_cast<int>(sets.size())), 0);
    for (size_t i = 0; i < sets.size(); ++i) SetNodes(&cut->cliques[i], sets[i]);
    cut->rhs = rhs;
    cut->sense = sense;
}

// Adds dominos (A, B) to a cut.
inline void AddDominos(lpcut_in* cut, const std::vector<std::pair<Nodes, Nodes>>& dominos) {
    cut->dominos = static_cast<lpdomino*>(KSutil_alloc_bytes(dominos.size() * sizeof(lpdomino)));
    cut->dominocount = static_cast<int>(dominos.size());
    for (size_t i = 0; i < dominos.size(); ++i) {
        KStsp_clear_lpdomino(&cut->dominos[i]);
        SetNodes(&cut->dominos[i].sets[0], dominos[i].first);
        SetNodes(&cut->dominos[i].sets[1], dominos[i].second);
    }
}

// An lpgraph with adjacency over edges [start, end) (all edges by default).
struct Graph {
    lpgraph g;
    Graph(int ncount, const std::vector<int>& elist, int start = 0, int end = -1) {
        KStsp_clear_lpgraph(&g);
        int ecount = static_cast<int>(elist.size() / 2);
        EXPECT_EQ(KStsp_build_lpgraph(&g, ncount, ecount, elist.data(), nullptr), 0);
        EXPECT_EQ(KStsp_build_lpadj(&g, start, end < 0 ? ecount : end), 0);
    }
    ~Graph() { KStsp_release_lpgraph(&g); }
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;
};

// A cutpool whose clique and domino tables are set up; releases every slot at the end.
struct PoolTables {
    cutpool p{};
    explicit PoolTables(int size = 10) {
        EXPECT_EQ(KStsp_init_cliquehash(&p, size), 0);
        EXPECT_EQ(KStsp_init_dominohash(&p, size), 0);
    }
    ~PoolTables() {
        for (int i = 0; i < p.cliqueend; ++i)
            if (p.cliques[i].nodes != nullptr) KSutil_free_bytes(p.cliques[i].nodes);
        for (int i = 0; i < p.dominoend; ++i)
            for (int k = 0; k < 2; ++k)
                if (p.dominos[i].sets[k].nodes != nullptr) KSutil_free_bytes(p.dominos[i].sets[k].nodes);
        if (p.cliques != nullptr) KSutil_free_bytes(p.cliques);
        if (p.dominos != nullptr) KSutil_free_bytes(p.dominos);
        KStsp_free_cliquehash(&p);
        KStsp_free_dominohash(&p);
    }
    PoolTables(const PoolTables&) = delete;
    PoolTables& operator=(const PoolTables&) = delete;
};

// Runs f with standard output captured and returns what it printed.
template <typename F>
std::string StdoutOf(F f) {
    fflush(stdout);
    ::testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

template <typename F>
std::string StderrOf(F f) {
    ::testing::internal::CaptureStderr();
    f();
    return ::testing::internal::GetCapturedStderr();
}

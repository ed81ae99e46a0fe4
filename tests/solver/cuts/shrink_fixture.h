#pragma once
// Reading a shrink graph back as plain values: its node sets (keyed by their smallest input
// node) and the x between each pair of sets.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "solver/cuts/shrink.h"

namespace shrink_fixture {

struct Graph {
    int n;
    std::vector<int> elist;
    std::vector<double> x;
};

using Sets = std::map<int, std::vector<int>>;
using Weights = std::map<std::pair<int, int>, double>;

inline std::vector<int> members_of(const shrink_node *a)
{
    std::vector<int> m;
    for (const shrink_node *p = a; p != nullptr; p = p->members) m.push_back(p->num);
    return m;
}

inline int key_of(const shrink_node *a)
{
    std::vector<int> m = members_of(a);
    return *std::min_element(m.begin(), m.end());
}

inline Sets sets_of(const shrink_graph &G)
{
    Sets s;
    for (const shrink_node *a = G.active_head; a != nullptr; a = a->next) {
        std::vector<int> m = members_of(a);
        std::sort(m.begin(), m.end());
        s[m.front()] = m;
    }
    return s;
}

// x between each pair of sets, read from the records of the smaller-keyed end.
inline Weights weights_of(const shrink_graph &G)
{
    Weights w;
    for (const shrink_node *a = G.active_head; a != nullptr; a = a->next)
        for (const shrink_edge *e = a->adj; e != nullptr; e = e->next)
            if (key_of(a) < key_of(e->end)) w[{key_of(a), key_of(e->end)}] = e->weight;
    return w;
}

inline std::vector<int> active_order(const shrink_graph &G)
{
    std::vector<int> order;
    for (const shrink_node *a = G.active_head; a != nullptr; a = a->next) order.push_back(a->num);
    return order;
}

// Neighbours of node num in adjacency order.
inline std::vector<int> adjacency(const shrink_graph &G, int num)
{
    std::vector<int> out;
    for (const shrink_edge *e = G.nodes[num].adj; e != nullptr; e = e->next) out.push_back(e->end->num);
    return out;
}

// Owns one built graph for a test.
struct Built {
    shrink_graph G;
    explicit Built(const Graph &g)
    {
        KScut_SRK_graph_zero(&G);
        int rc = KScut_SRK_buildgraph(&G, g.n, static_cast<int>(g.x.size()), g.elist.data(), g.x.data());
        EXPECT_EQ(rc, 0);
    }
    ~Built() { KScut_SRK_graph_release(&G); }
    Built(const Built &) = delete;
    Built &operator=(const Built &) = delete;
    shrink_node *node(int i) { return &G.nodes[i]; }
};

}  // namespace shrink_fixture

/*
 * Builds cut trees of chosen or random shapes directly from cut nodes, with owners that set up and
 * dispose a cut tree or a PQ tree. RandomShape splits a leaf list into a nested P/Q description,
 * BuildCut turns that into linked child/sibling nodes, and BuildCutTree hangs it under the root in
 * place of a trivial tree's top. The trivial tree must exist first, because leaves reuse its
 * nodelist slots.
 */
#pragma once
// Cut trees of given or random shapes, built by hand for the tests of the PQ-tree code.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "solver/cuts/pq/cuttree.h"
#include "solver/cuts/pq/pq_tree.h"

namespace cuttree_shapes {

// A cut tree and a PQ tree owned for a test's scope.
struct CutTree {
    KSpq_cuttree t;
    CutTree() { KSpq_cuttree_setup(&t); }
    ~CutTree() { KSpq_cuttree_dispose(&t); }
    // Copying is deleted because each owner disposes its tree, and a copy would dispose the same
    // tree twice.
    CutTree(const CutTree&) = delete;
    CutTree& operator=(const CutTree&) = delete;
};

struct PQTree {
    KSpq_tree t;
    PQTree() { KSpq_tree_init(&t); }
    ~PQTree() { KSpq_tree_free(&t); }
    PQTree(const PQTree&) = delete;
    PQTree& operator=(const PQTree&) = delete;
};

struct CutShape {
    // A value of 0 or more marks a leaf with that node index; type and kids matter only for
    // internal nodes.
    int leaf = -1;
    int type = KSpq_CUTNODE_P;
    std::vector<CutShape> kids;
};

inline CutShape RandomShape(std::vector<int> leaves, std::mt19937& rng) {
    if (leaves.size() == 1) return CutShape{leaves[0], KSpq_CUTNODE_LEAF, {}};
    CutShape s;
    s.type = rng() % 2 ? KSpq_CUTNODE_P : KSpq_CUTNODE_Q;
    // k is 2..min(3, size-1)+1, so never more than the leaf count: 2 leaves give k = 2, 3 give
    // 2..3, and 4 or more give 2..4.
    int k = 2 + static_cast<int>(rng() % std::min<size_t>(3, leaves.size() - 1));
    std::vector<int> cuts;
    for (size_t i = 1; i < leaves.size(); i++) cuts.push_back(static_cast<int>(i));
    std::shuffle(cuts.begin(), cuts.end(), rng);
    // Keeps k-1 distinct cut points from 1..size-1, so each child gets a nonempty, contiguous run
    // in the original order. For example, 5 leaves with cuts {2, 4} give runs [0,2), [2,4) and
    // [4,5).
    cuts.resize(k - 1);
    std::sort(cuts.begin(), cuts.end());
    int from = 0;
    cuts.push_back(static_cast<int>(leaves.size()));
    for (int c : cuts) {
        s.kids.push_back(RandomShape(std::vector<int>(leaves.begin() + from, leaves.begin() + c), rng));
        from = c;
    }
    return s;
}

inline cutnode* BuildCut(KSpq_cuttree* t, const CutShape& s) {
    cutnode* x;
    if (s.leaf >= 0) {
        x = &t->nodelist[s.leaf];
        x->type = KSpq_CUTNODE_LEAF;
    } else {
        // Leaves reuse their nodelist slots; internal nodes are taken from the tree's node
        // allocator.
        x = cutnode_alloc(t);
        x->type = s.type;
    }
    x->child = nullptr;
    x->sibling = nullptr;
    cutnode* last = nullptr;
    for (const CutShape& k : s.kids) {
        cutnode* c = BuildCut(t, k);
        if (last == nullptr) x->child = c;
        else last->sibling = c;
        last = c;
    }
    return x;
}

inline void BuildCutTree(KSpq_cuttree* t, int n, int extra, const CutShape& top) {
    // On failure the ASSERT returns from this function early. Otherwise the trivial top P node,
    // the extra leaf's sibling, is freed and replaced by the built shape.
    ASSERT_EQ(KSpq_cuttree_trivial(t, n, extra), 0);
    KSpq_cuttree_free_nodes(t, t->root->child->sibling);
    t->root->child->sibling = BuildCut(t, top);
}

}  // namespace cuttree_shapes

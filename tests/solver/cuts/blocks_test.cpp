/*
 * Tests KScombs_find_blocks, which splits the graph of edges with x strictly inside (0, 1) into
 * blocks and lists cut nodes. find wraps the call: it copies the output arrays into vectors and
 * frees them with KSutil_free_bytes. On failure, find checks that every output is cleared.
 * independent_blocks recomputes the blocks another way, and check_cutnodes checks how often each
 * node is listed as a cut node; random graphs are compared against both. Other tests cover
 * argument rules, refused input, a long cycle on a small stack and injected allocation failures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/cuts/blocks.h"
#include "tests/solver/cuts/small_stack.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// elist holds two ends per edge and x one value per edge, in the same order.
struct Graph {
    int n = 0;
    std::vector<int> elist;
    std::vector<double> x;
};

// rc stays -1 until a call is made; blocks keeps the node order each block is returned in.
struct Result {
    int rc = -1;
    std::vector<std::vector<int>> blocks;   // as returned
    std::vector<int> cutnodes;
};

// cnts[i] is the size of blocks[i]. Each block array is freed before the outer arrays, and a null
// outer array is skipped.
Result find(const Graph &g, bool with_x = true)
{
    Result r;
    int nblocks = -1, ncut = -1;
    int *cnts = nullptr, **blocks = nullptr, *cut = nullptr;
    r.rc = KScombs_find_blocks(g.n, static_cast<int>(g.elist.size() / 2), g.elist.data(),
                               with_x ? g.x.data() : nullptr, &nblocks, &cnts, &blocks, &ncut, &cut);
    // A failed call must leave every array pointer null and every count zero, so the caller has
    // nothing to free.
    if (r.rc != 0) {
        EXPECT_EQ(blocks, nullptr);
        EXPECT_EQ(cut, nullptr);
        EXPECT_EQ(nblocks, 0);
        EXPECT_EQ(ncut, 0);
        return r;
    }
    for (int i = 0; i < nblocks; i++) {
        r.blocks.push_back(std::vector<int>(blocks[i], blocks[i] + cnts[i]));
        KSutil_free_bytes(blocks[i]);
    }
    r.cutnodes.assign(cut, cut + ncut);
    if (blocks != nullptr) KSutil_free_bytes(blocks);
    if (cnts != nullptr) KSutil_free_bytes(cnts);
    if (cut != nullptr) KSutil_free_bytes(cut);
    return r;
}

// Turns the blocks into sets so that order does not matter, and flags a block listing a node
// twice.
std::set<std::set<int>> as_sets(const std::vector<std::vector<int>> &blocks)
{
    std::set<std::set<int>> out;
    for (const auto &b : blocks) {
        std::set<int> s(b.begin(), b.end());
        EXPECT_EQ(s.size(), b.size()) << "a node twice in one block";
        out.insert(s);
    }
    return out;
}

// Only strictly fractional edges count; for example, 0.9999999999 is not below itself and 1e-11 is
// not above 1e-10, so both are dropped.
bool kept(const Graph &g, size_t e) { return g.x[e] > 1e-10 && g.x[e] < 0.9999999999; }

// Blocks by another route: two edges at a node share a block exactly when their other ends stay
// connected without that node; blocks are the classes of that relation.
std::set<std::set<int>> independent_blocks(const Graph &g)
{
    // Union-find over edge indices; edges in one class end in the same block.
    const size_t m = g.x.size();
    std::vector<size_t> parent(m);
    std::iota(parent.begin(), parent.end(), 0);
    // Each step points e at its grandparent, which halves the path.
    auto root = [&](size_t e) {
        while (parent[e] != e) e = parent[e] = parent[parent[e]];
        return e;
    };
    // Each kept edge is stored at both ends together with its index.
    std::vector<std::vector<std::pair<int, size_t>>> adj(static_cast<size_t>(g.n));
    for (size_t e = 0; e < m; e++) {
        if (!kept(g, e)) continue;
        adj[static_cast<size_t>(g.elist[2 * e])].push_back({g.elist[2 * e + 1], e});
        adj[static_cast<size_t>(g.elist[2 * e + 1])].push_back({g.elist[2 * e], e});
    }
    // For each node v, the graph without v is split into components by a search with an explicit
    // stack. This costs O(n (n + m)), which is fine for the small graphs of the random test.
    for (int v = 0; v < g.n; v++) {
        std::vector<int> comp(static_cast<size_t>(g.n), -1);
        int c = 0;
        for (int s = 0; s < g.n; s++) {
            if (s == v || comp[static_cast<size_t>(s)] != -1) continue;
            std::vector<int> stack = {s};
            comp[static_cast<size_t>(s)] = c;
            while (!stack.empty()) {
                int u = stack.back();
                stack.pop_back();
                for (auto [w, e] : adj[static_cast<size_t>(u)])
                    if (w != v && comp[static_cast<size_t>(w)] == -1) {
                        comp[static_cast<size_t>(w)] = c;
                        stack.push_back(w);
                    }
            }
            c++;
        }
        // Two edges at v are merged when their far ends share a component without v. For example,
        // in triangle 0-1-2 at v = 0, nodes 1 and 2 stay joined, so edges 0-1 and 0-2 merge.
        const auto &a = adj[static_cast<size_t>(v)];
        for (size_t i = 0; i < a.size(); i++)
            for (size_t j = i + 1; j < a.size(); j++)
                if (comp[static_cast<size_t>(a[i].first)] == comp[static_cast<size_t>(a[j].first)])
                    parent[root(a[i].second)] = root(a[j].second);
    }
    // Each class's end nodes form one block; a bridge is a class of its own with two nodes.
    std::map<size_t, std::set<int>> classes;
    for (size_t e = 0; e < m; e++) {
        if (!kept(g, e)) continue;
        classes[root(e)].insert(g.elist[2 * e]);
        classes[root(e)].insert(g.elist[2 * e + 1]);
    }
    std::set<std::set<int>> out;
    for (auto &[k, s] : classes) out.insert(s);
    return out;
}

// Each node appears once fewer than its blocks, except the depth-first roots (smallest node of
// each component with edges) of every component but the last, which appear once per block.
void check_cutnodes(const Graph &g, const Result &r)
{
    // blocks_of counts the blocks containing each node; count counts each node's entries in the
    // cut-node list.
    std::vector<int> blocks_of(static_cast<size_t>(g.n), 0), count(static_cast<size_t>(g.n), 0);
    for (const auto &b : r.blocks)
        for (int v : b) blocks_of[static_cast<size_t>(v)]++;
    for (int v : r.cutnodes) count[static_cast<size_t>(v)]++;
    // Components over the kept edges, by their smallest node.
    std::vector<int> comp(static_cast<size_t>(g.n));
    std::iota(comp.begin(), comp.end(), 0);
    auto root = [&](int v) {
        while (comp[static_cast<size_t>(v)] != v) v = comp[static_cast<size_t>(v)] = comp[static_cast<size_t>(comp[static_cast<size_t>(v)])];
        return v;
    };
    for (size_t e = 0; e < g.x.size(); e++)
        if (kept(g, e)) {
            int a = root(g.elist[2 * e]), b = root(g.elist[2 * e + 1]);
            comp[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
        }
    // The roots of components with at least one block are collected in increasing order, so
    // roots.back() is the highest.
    std::vector<int> roots;
    for (int v = 0; v < g.n; v++)
        if (blocks_of[static_cast<size_t>(v)] > 0 && root(v) == v) roots.push_back(v);
    for (int v = 0; v < g.n; v++) {
        // For example, in path 0-1-2 node 0 is the only root and so the last one: it is in 1 block
        // and is wanted 0 times, while node 1, in 2 blocks, is wanted once.
        bool early_root = !roots.empty() && v != roots.back() && std::find(roots.begin(), roots.end(), v) != roots.end();
        int want = early_root ? blocks_of[static_cast<size_t>(v)] : std::max(0, blocks_of[static_cast<size_t>(v)] - 1);
        EXPECT_EQ(count[static_cast<size_t>(v)], want) << "node " << v;
    }
}

Graph make(int n, const std::vector<std::pair<std::pair<int, int>, double>> &edges)
{
    Graph g;
    g.n = n;
    for (const auto &e : edges) {
        g.elist.push_back(e.first.first);
        g.elist.push_back(e.first.second);
        g.x.push_back(e.second);
    }
    return g;
}

TEST(Blocks, EdgeCases)
{
    struct Case {
        const char *name;
        Graph g;
        std::set<std::set<int>> blocks;
        std::vector<int> cutnodes;     // sorted
    };
    // The "no edge" case has only an edge at 1, which is dropped, so it yields no blocks and no
    // cut nodes.
    const std::vector<Case> cases = {
        {"cycle", make(4, {{{0, 1}, 0.5}, {{1, 2}, 0.5}, {{2, 3}, 0.5}, {{3, 0}, 0.5}}), {{0, 1, 2, 3}}, {}},
        {"two triangles at one node",
         make(5, {{{0, 1}, 0.5}, {{1, 2}, 0.5}, {{0, 2}, 0.5}, {{2, 3}, 0.5}, {{3, 4}, 0.5}, {{2, 4}, 0.5}}),
         {{0, 1, 2}, {2, 3, 4}}, {2}},
        {"path", make(3, {{{0, 1}, 0.5}, {{1, 2}, 0.5}}), {{0, 1}, {1, 2}}, {1}},
        {"edges at 1 and 0 left out",
         make(5, {{{0, 1}, 0.5}, {{1, 2}, 0.5}, {{0, 2}, 0.5}, {{2, 3}, 1.0}, {{3, 4}, 1e-11}, {{1, 4}, 0.9999999999}}),
         {{0, 1, 2}}, {}},
        {"no edge", make(3, {{{0, 1}, 1.0}}), {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Result r = find(c.g);
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(as_sets(r.blocks), c.blocks);
        // The cut nodes are sorted, since the cases do not fix their order.
        std::vector<int> cut = r.cutnodes;
        std::sort(cut.begin(), cut.end());
        EXPECT_EQ(cut, c.cutnodes);
    }
}

TEST(Blocks, OutputRules)
{
    Graph g = make(3, {{{0, 1}, 0.5}, {{1, 2}, 0.5}});
    // The counts start at 7, so the checks below show whether the call wrote them.
    int nblocks = 7, ncut = 7, *cnts = nullptr, **blocks = nullptr, *cut = nullptr;
    struct Case {
        const char *name;
        int *nb;
        int **bc;
        int ***bl;
        int *nc;
        int **cn;
        int rc;
        const char *message;
    };
    const std::vector<Case> cases = {
        {"blocks without a count", nullptr, &cnts, &blocks, nullptr, nullptr, 1,
         "must use nblocks and blockcnts if using blocks\n"},
        {"blocks without sizes", &nblocks, nullptr, &blocks, nullptr, nullptr, 1,
         "must use nblocks and blockcnts if using blocks\n"},
        {"cut nodes without a count", nullptr, nullptr, nullptr, nullptr, &cut, 1,
         "must use ncutnodes if using cutnodes\n"},
        {"only counts", &nblocks, nullptr, nullptr, &ncut, nullptr, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CaptureStderr();
        // Null arguments mark outputs that are not wanted: blocks need both nblocks and blockcnts,
        // and cut nodes need ncutnodes.
        int rc = KScombs_find_blocks(3, 2, g.elist.data(), g.x.data(), c.nb, c.bc, c.bl, c.nc, c.cn);
        EXPECT_EQ(GetCapturedStderr(), c.message);
        EXPECT_EQ(rc, c.rc);
        // Whether it is refused or given only counts, the call must leave the block and cut-node
        // arrays unset.
        EXPECT_EQ(blocks, nullptr);
        EXPECT_EQ(cut, nullptr);
        if (c.nb != nullptr) {
            EXPECT_EQ(*c.nb, 0);  // counted only with the blocks themselves
        }
    }
    // Newest first: the block closed last comes first, and the cut-node array drops the newest record.
    Result r = find(make(4, {{{0, 1}, 0.5}, {{1, 2}, 0.5}, {{2, 3}, 0.5}}));
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.blocks.size(), 3u);
    // Path 0-1-2-3 has three bridge blocks; each block lists its later-visited end first.
    EXPECT_EQ(r.blocks[0], (std::vector<int>{1, 0}));
    EXPECT_EQ(r.blocks[2], (std::vector<int>{3, 2}));
    EXPECT_EQ(r.cutnodes, (std::vector<int>{1, 2}));
}

TEST(Blocks, RefusesBadInput)
{
    struct Case {
        const char *name;
        int n;
        int m;
        std::vector<int> elist;
        const char *message;
    };
    const std::vector<Case> cases = {
        {"negative node count", -1, 0, {}, "Bad counts in KScombs_find_blocks: -1 nodes, 0 edges\n"},
        {"negative edge count", 3, -2, {}, "Bad counts in KScombs_find_blocks: 3 nodes, -2 edges\n"},
        {"edge end -1", 3, 2, {0, 1, -1, 2}, "Edge list in wrong format: Edge 1 = [-1, 2]\n"},
        {"edge end n", 3, 1, {0, 3}, "Edge list in wrong format: Edge 0 = [0, 3]\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One x per listed edge, all at 0.5; cases with no edges get an empty x.
        std::vector<double> x(c.elist.size() / 2, 0.5);
        int nblocks = 7, *cnts = nullptr, **blocks = nullptr;
        CaptureStderr();
        int rc = KScombs_find_blocks(c.n, c.m, c.elist.data(), x.data(), &nblocks, &cnts, &blocks, nullptr, nullptr);
        EXPECT_EQ(GetCapturedStderr(), c.message);
        EXPECT_EQ(rc, 1);
        // A refused call must still zero nblocks and leave blocks null.
        EXPECT_EQ(nblocks, 0);
        EXPECT_EQ(blocks, nullptr);
    }
}

TEST(Blocks, RandomGraphsAgainstCycles)
{
    std::mt19937_64 rng(8);
    for (int trial = 0; trial < 120; trial++) {
        // n ranges from 2 to 30, which keeps independent_blocks's quadratic work small.
        const int n = 2 + static_cast<int>(rng() % 29);
        Graph g;
        g.n = n;
        // A few dense groups (several components), a few edges at 1 or 0 mixed in.
        const int groups = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < n; i++)
            for (int j = i + 1; j < n; j++) {
                // A pair in different groups is kept only about 1 time in 8, so groups mostly
                // become separate components.
                if (i % groups != j % groups && rng() % 8 != 0) continue;
                // About 12% of pairs get an edge on even trials and 30% on odd trials.
                if (rng() % 100 >= static_cast<unsigned>(trial % 2 == 0 ? 12 : 30)) continue;
                g.elist.push_back(i);
                g.elist.push_back(j);
                // k = 0 gives 1.0 and k = 1 gives 0.0, both dropped; other values give 0.1 to 0.8,
                // so about a fifth of the edges are dropped.
                unsigned k = static_cast<unsigned>(rng() % 10);
                g.x.push_back(k == 0 ? 1.0 : k == 1 ? 0.0 : 0.1 * static_cast<double>(k - 1));
            }
        SCOPED_TRACE("trial " + std::to_string(trial));
        Result r = find(g);
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(as_sets(r.blocks), independent_blocks(g));
        // Equal set and list sizes mean no block is returned twice.
        EXPECT_EQ(as_sets(r.blocks).size(), r.blocks.size());
        check_cutnodes(g, r);
    }
}

TEST(Blocks, LongCycleOnSmallStack)
{
    // The test passes only if the search over a 100000-node cycle fits in a 256 KiB stack; the
    // result must be one block of every node and no cut nodes.
    const int n = 100000;
    Graph g;
    g.n = n;
    for (int i = 0; i < n; i++) {
        g.elist.push_back(i);
        g.elist.push_back((i + 1) % n);
        g.x.push_back(0.5);
    }
    Result r;
    ASSERT_TRUE(run_on_small_stack(256 * 1024, [&] { r = find(g); }));
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.blocks.size(), 1u);
    EXPECT_EQ(r.blocks[0].size(), static_cast<size_t>(n));
    EXPECT_TRUE(r.cutnodes.empty());
}

TEST(Blocks, AllocationFailures)
{
    // Triangle 0-1-2, bridge 2-3, triangle 3-4-5 and edge 5-6 at 0.3 give four blocks, with 2, 3
    // and 5 as cut nodes.
    Graph g = make(7, {{{0, 1}, 0.5}, {{1, 2}, 0.5}, {{0, 2}, 0.5}, {{2, 3}, 0.5}, {{3, 4}, 0.5}, {{4, 5}, 0.5},
                       {{5, 3}, 0.5}, {{5, 6}, 0.3}});
    const std::set<std::set<int>> want = {{0, 1, 2}, {2, 3}, {3, 4, 5}, {5, 6}};
    // Fails the k-th allocation until a run succeeds, which must then give the full answer; the
    // bound of 1000 ends the loop if no run succeeds.
    for (int k = 0;; k++) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        Result r;
        CaptureStderr();
        {
            FailAllocAfter fail(k);
            r = find(g);
        }
        std::string err = GetCapturedStderr();
        EXPECT_EQ(err.find("outstanding"), std::string::npos) << err;
        if (r.rc == 0) {
            EXPECT_EQ(as_sets(r.blocks), want);
            break;
        }
        // Every failed run must return 1 and print a message.
        EXPECT_EQ(r.rc, 1);
        EXPECT_FALSE(err.empty());
        ASSERT_LT(k, 1000);
    }
}

}  // namespace

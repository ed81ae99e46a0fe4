// The cut tree improvement: on averages of tours every set it keeps is tight and every tight
// edge, interval and pool clique it was shown is held; on supports that break subtour
// constraints it still succeeds with a well-formed tree; allocation failures leave the caller's
// tree usable.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/cutpool/cutpool.h"
#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/cuts/pq/cuttree.h"
#include "solver/cuts/pq/cuttree_improve.h"
#include "solver/cuts/pq/pq_tree.h"
#include "tests/solver/cutpool/pool_fixture.h"
#include "tests/solver/cuts/cuttree_shapes.h"
#include "tests/solver/cuts/support_gen.h"
#include "tests/solver/fail_alloc.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using Set = std::vector<int>;

using cuttree_shapes::CutTree;
using PQ = cuttree_shapes::PQTree;
using Support = support_gen::Support;

// Cut weight of S: sums x over the edges with exactly one end in S. On an average of tours every
// proper nonempty set has weight at least 2, and weight 2.0 marks a tight set. Every node in S
// must lie in 0..ncount-1.
double Delta(const Support& s, const Set& S) {
    std::vector<char> in(s.ncount, 0);
    for (int v : S) in[v] = 1;
    double sum = 0.0;
    for (size_t e = 0; e < s.x.size(); e++) {
        if (in[s.elist[2 * e]] != in[s.elist[2 * e + 1]]) sum += s.x[e];
    }
    return sum;
}

// The mean of k tours over nodes 0..n-1: each tour cuts the numbering into random blocks,
// then permutes and turns some of them, so the tours share the blocks' inner edges.
Support MeanOfTours(int n, int k, std::mt19937& rng) {
    // An upper-triangle weight table, O(n^2) in size. Each tour adds 1/k to each of its n edges,
    // so every node ends with weights summing to 2.
    std::vector<std::vector<double>> w(n, std::vector<double>(n, 0.0));
    for (int t = 0; t < k; t++) {
        std::vector<std::vector<int>> blocks;
        for (int v = 0; v < n;) {
            // Blocks are 1 to 4 nodes long; the last block is cut short at n.
            int len = 1 + static_cast<int>(rng() % 4);
            std::vector<int> b;
            for (int j = 0; j < len && v < n; j++) b.push_back(v++);
            blocks.push_back(b);
        }
        // Tour 0 keeps the blocks in their natural order and unturned, so 0,1,...,n-1 is always
        // one of the averaged tours.
        if (t > 0) std::shuffle(blocks.begin(), blocks.end(), rng);
        std::vector<int> tour;
        for (auto& b : blocks) {
            if (t > 0 && rng() % 2) std::reverse(b.begin(), b.end());
            tour.insert(tour.end(), b.begin(), b.end());
        }
        for (int i = 0; i < n; i++) {
            // The modulo closes the cycle: the last node is joined back to the first.
            int a = tour[i], b = tour[(i + 1) % n];
            // Keyed by (min, max), so both directions of an edge share one entry. With k = 3, an
            // edge used by all three tours reaches 1.0.
            w[std::min(a, b)][std::max(a, b)] += 1.0 / k;
        }
    }
    Support s;
    s.ncount = n;
    // Edges come out in lexicographic order, and only those with positive weight.
    for (int a = 0; a < n; a++) {
        for (int b = a + 1; b < n; b++) {
            if (w[a][b] > 0) {
                s.elist.push_back(a);
                s.elist.push_back(b);
                s.x.push_back(w[a][b]);
            }
        }
    }
    return s;
}

// Clique callback: copies each reported set in walk order, never sets the stop flag, and returns 0
// so the walk goes on.
int CollectSet(const int* nodes, int count, int*, void* u) {
    static_cast<std::vector<Set>*>(u)->emplace_back(nodes, nodes + count);
    return 0;
}

std::vector<Set> Family(KSpq_cuttree* t) {
    std::vector<Set> f;
    EXPECT_EQ(KSpq_cuttree_gen_cliques(t, &f, CollectSet), 0);
    return f;
}

// The cut tree's invariants: root, extra leaf, a P or Q top; every other leaf once; every P or
// Q node with two children or more.
std::string CheckCutTree(KSpq_cuttree* t) {
    // Returns "" when the tree is well formed, otherwise a short label for the first rule found
    // broken.
    if (t->root == nullptr || t->root->type != KSpq_CUTNODE_ROOT) return "root";
    cutnode* x = t->root->child;
    if (x != &t->nodelist[t->extranode] || x->type != KSpq_CUTNODE_EXTRA || x->child != nullptr) return "extra leaf";
    cutnode* top = x->sibling;
    if (top == nullptr || top->sibling != nullptr || (top->type != KSpq_CUTNODE_P && top->type != KSpq_CUTNODE_Q))
        return "top node";
    // Leaves are counted by their index in nodelist, so every leaf must be one of its entries.
    std::vector<int> seen(t->nodecount, 0);
    // An explicit stack walks the tree without recursion.
    std::vector<cutnode*> stack{top};
    while (!stack.empty()) {
        cutnode* u = stack.back();
        stack.pop_back();
        if (u->type == KSpq_CUTNODE_LEAF) {
            seen[u - t->nodelist]++;
            if (u->child != nullptr) return "leaf with children";
            continue;
        }
        if (u->type != KSpq_CUTNODE_P && u->type != KSpq_CUTNODE_Q) return "node type";
        int kids = 0;
        for (cutnode* c = u->child; c != nullptr; c = c->sibling) {
            stack.push_back(c);
            kids++;
        }
        if (kids < 2) return "fewer than two children";
    }
    for (int v = 0; v < t->nodecount; v++) {
        // The extra node must not appear below the top, and every other node exactly once; this
        // catches both missing and duplicated leaves.
        if (seen[v] != (v == t->extranode ? 0 : 1)) return "leaf " + std::to_string(v);
    }
    return "";
}

// Builds a fresh PQ tree from the cut tree on each call, queues s as its only pending set and
// returns the status KSpq_check reports. The cut tree itself is left as it was.
int StatusOn(KSpq_cuttree* t, const Set& s) {
    PQ pq;
    EXPECT_EQ(KSpq_cuttree_to_pq(t, &pq.t), 0);
    KSpq_pending_clear(&pq.t);
    for (int v : s) KSpq_pending_add(&pq.t, v);
    int status = -1;
    EXPECT_EQ(KSpq_check(&pq.t, &status), 0);
    return status;
}

// Complete graph on 6 nodes at 0.4 per edge: each single node has weight 5 * 0.4 = 2.0, but a pair
// has 2 * 4 * 0.4 = 3.2, and larger proper sets weigh more. No nontrivial set is tight, so the
// tree keeps its single P node over the 5 nodes other than extra node 0.
TEST(CutTreeImprove, NothingTightLeavesTheTrivialShape) {
    Support s;
    s.ncount = 6;
    for (int a = 0; a < 6; a++) {
        for (int b = a + 1; b < 6; b++) {
            s.elist.push_back(a);
            s.elist.push_back(b);
            s.x.push_back(0.4);
        }
    }
    CutTree ct;
    ASSERT_EQ(KSpq_cuttree_trivial(&ct.t, 6, 0), 0);
    ASSERT_EQ(KSpq_cuttree_improve_quick(&ct.t, nullptr, static_cast<int>(s.x.size()), s.elist.data(), s.x.data()), 0);
    EXPECT_EQ(CheckCutTree(&ct.t), "");
    std::vector<Set> f = Family(&ct.t);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].size(), 5u);
}

// Sequences of averaged tours with pools: each improvement keeps only tight sets, and holds
// every tight edge, tight interval and tight pool clique.
TEST(CutTreeImprove, MeansOfToursAgainstDirectChecks) {
    // A fixed seed makes every run draw the same trials.
    std::mt19937 rng(135);
    for (int trial = 0; trial < 40; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // n ranges over 8..32.
        int n = 8 + static_cast<int>(rng() % 25);
        CutTree ct;
        ASSERT_EQ(KSpq_cuttree_trivial(&ct.t, n, 0), 0);
        PoolPtr pool(n);
        for (int k = 0; k < 12; k++) {
            // Starts in 1..n-2, so a clique avoids node 0 unless the extra random node below adds
            // it. Lengths run 2..6, clipped at n.
            int a = 1 + static_cast<int>(rng() % (n - 2)), len = 2 + static_cast<int>(rng() % 5);
            Set c;
            for (int v = a; v < std::min(n, a + len); v++) c.push_back(v);
            // One clique in three gets a random extra node; it may already be a member, and sort
            // plus unique removes the duplicate.
            if (rng() % 3 == 0) c.push_back(static_cast<int>(rng() % n));
            std::sort(c.begin(), c.end());
            c.erase(std::unique(c.begin(), c.end()), c.end());
            if (c.size() >= 2) AddSubtourCut(pool.p, c, n);
        }
        // All three rounds improve the same tree, each with a new support, so each round starts
        // from the previous result.
        for (int round = 0; round < 3; round++) {
            Support s = MeanOfTours(n, 2 + static_cast<int>(rng() % 3), rng);
            // Both streams are captured to keep the solver's output quiet; stderr is kept for the
            // messages.
            CaptureStderr();
            testing::internal::CaptureStdout();
            int rc = KSpq_cuttree_improve_quick(&ct.t, pool.p, static_cast<int>(s.x.size()), s.elist.data(), s.x.data());
            testing::internal::GetCapturedStdout();
            std::string err = GetCapturedStderr();
            ASSERT_EQ(rc, 0) << err;
            EXPECT_EQ(err.find("Whoa"), std::string::npos) << err;
            ASSERT_EQ(CheckCutTree(&ct.t), "");
            // Every set in the tree's family must be tight on this support.
            for (const Set& f : Family(&ct.t)) EXPECT_NEAR(Delta(s, f), 2.0, 1e-6);
            // Edges at one and the marks of the interval search.
            std::vector<int> deg(n, 0);
            for (size_t e = 0; e < s.x.size(); e++) {
                // Weights within 0.0005 of 1 count as at one. deg counts such edges per node, and
                // the two ends of each one must be held as a set.
                if (s.x[e] < 1.0 - 0.0005) continue;
                deg[s.elist[2 * e]]++;
                deg[s.elist[2 * e + 1]]++;
                EXPECT_EQ(StatusOn(&ct.t, {s.elist[2 * e], s.elist[2 * e + 1]}), KSpq_STATUS_HELD) << "edge " << e;
            }
            // Intervals a..b start at 1 and so leave out extra node 0. Tight intervals (weight at
            // most 2.001) must be held, except where an end has two edges at one.
            for (int a = 1; a < n; a++) {
                for (int b = a + 1; b < n; b++) {
                    if (deg[a] == 2 || deg[b] == 2) continue;
                    Set iv;
                    for (int v = a; v <= b; v++) iv.push_back(v);
                    if (Delta(s, iv) <= 2.0 + 0.001) {
                        EXPECT_EQ(StatusOn(&ct.t, iv), KSpq_STATUS_HELD) << "interval " << a << ".." << b;
                    }
                }
            }
            // Slots up to cliqueend are scanned. Empty slots (segcount <= 0) and cliques
            // KStsp_get_clique cannot fetch are skipped, and each lo..hi segment is expanded into
            // its members.
            for (int c = 0; c < pool.p->cliqueend; c++) {
                lpclique* q = nullptr;
                if (pool.p->cliques[c].segcount <= 0 || KStsp_get_clique(pool.p, c, &q)) continue;
                Set members;
                for (int sg = 0; sg < q->segcount; sg++) {
                    for (int v = q->nodes[sg].lo; v <= q->nodes[sg].hi; v++) members.push_back(v);
                }
                // Only pool cliques whose weight is within 0.001 of 2 must be held.
                if (std::fabs(Delta(s, members) - 2.0) <= 0.001) {
                    EXPECT_EQ(StatusOn(&ct.t, members), KSpq_STATUS_HELD) << "pool clique " << c;
                }
            }
        }
    }
}

// Supports that break subtour constraints, in turns with tour averages.
TEST(CutTreeImprove, RobustOnSupportsViolatingSubtours) {
    // Two generators: the 64-bit one feeds support_gen, and the 32-bit one feeds MeanOfTours,
    // whose parameter is std::mt19937.
    std::mt19937_64 rng(7);
    std::mt19937 rng32(7);
    for (int trial = 0; trial < 30; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // n ranges over 10..49.
        int n = 10 + static_cast<int>(rng() % 40);
        CutTree ct;
        ASSERT_EQ(KSpq_cuttree_trivial(&ct.t, n, 0), 0);
        for (int round = 0; round < 4; round++) {
            support_gen::Support g;
            // Rotating on (trial + round) % 4 gives each trial all four kinds of support over its
            // four rounds, in a shifted order.
            switch ((trial + round) % 4) {
            case 0: g = support_gen::random_cycles(n, rng); break;
            case 1: g = support_gen::random_cycles(n, rng, false); break;
            case 2: g = support_gen::two_tours(n, rng); break;
            default: {
                Support m = MeanOfTours(n, 3, rng32);
                g.ncount = m.ncount;
                g.elist = m.elist;
                g.x = m.x;
            }
            }
            CaptureStderr();
            testing::internal::CaptureStdout();
            int rc = KSpq_cuttree_improve_quick(&ct.t, nullptr, static_cast<int>(g.x.size()), g.elist.data(), g.x.data());
            testing::internal::GetCapturedStdout();
            std::string err = GetCapturedStderr();
            // A nonzero result is recorded without stopping, but a malformed tree ends the trial
            // because the later rounds build on it.
            EXPECT_EQ(rc, 0) << err;
            EXPECT_EQ(err.find("Whoa"), std::string::npos) << err;
            ASSERT_EQ(CheckCutTree(&ct.t), "");
        }
    }
}

// A run without failures gives the wanted family. Each later attempt lets `succeed` allocations
// pass before failing, on a fresh trivial tree. A failed attempt must leave a well-formed tree and
// print "failed"; the first success must match the wanted family and ends the loop. Over 10
// failures shows that many failure points were reached before success.
TEST(CutTreeImprove, AllocationFailuresKeepTheCallersTree) {
    std::mt19937 rng(11);
    Support s = MeanOfTours(30, 3, rng);
    CutTree before;
    ASSERT_EQ(KSpq_cuttree_trivial(&before.t, 30, 0), 0);
    ASSERT_EQ(KSpq_cuttree_improve_quick(&before.t, nullptr, static_cast<int>(s.x.size()), s.elist.data(), s.x.data()),
              0);
    std::vector<Set> want = Family(&before.t);
    int failures = 0;
    for (int succeed = 0; succeed < 400; succeed++) {
        SCOPED_TRACE(succeed);
        CutTree ct;
        ASSERT_EQ(KSpq_cuttree_trivial(&ct.t, 30, 0), 0);
        CaptureStderr();
        int rc;
        {
            // The scope limits failures to the improve call, so the checks and dispose after it
            // allocate normally.
            FailAllocAfter fail(succeed);
            rc = KSpq_cuttree_improve_quick(&ct.t, nullptr, static_cast<int>(s.x.size()), s.elist.data(), s.x.data());
        }
        std::string err = GetCapturedStderr();
        // No "outstanding" leak warning about cut nodes may be printed while the call fails.
        EXPECT_EQ(err.find("outstanding"), std::string::npos) << err;
        ASSERT_EQ(CheckCutTree(&ct.t), "") << err;
        if (rc == 0) {
            EXPECT_EQ(Family(&ct.t), want);
            break;
        }
        failures++;
        EXPECT_NE(err.find("failed\n"), std::string::npos) << err;
    }
    EXPECT_GT(failures, 10);
}

}  // namespace

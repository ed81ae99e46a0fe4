// Consecutive-ones combs: cheap pool cliques offered to the PQ tree of the cut tree; cuts
// exactly where four sets, some complemented, form a handle and three disjoint teeth.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/cutpool/cutpool.h"
#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/util/allocator.h"
#include "solver/cuts/pq/consecutive_ones.h"
#include "solver/cuts/pq/cuttree.h"
#include "tests/solver/cutpool/pool_fixture.h"
#include "tests/solver/cuts/cut_check.h"
#include "tests/solver/cuts/cuttree_shapes.h"
#include "tests/solver/fail_alloc.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using Set = std::vector<int>;
using Sets = std::vector<Set>;

using cuttree_shapes::CutTree;

// 13 nodes: a ring of edges at 0.1 keeps every set over nodes 0..9 cheap; nodes 10 and 11 hang
// on node 12 by heavy edges, so that {10, 11} is the most expensive candidate (3.8).
struct Support {
    int ncount = 13;
    std::vector<int> elist;
    std::vector<double> x;
    Support() {
        for (int v = 0; v < ncount; v++) Add(v, (v + 1) % ncount, 0.1);
        Add(10, 12, 1.8);
        Add(11, 12, 1.8);
    }
    void Add(int a, int b, double w) {
        elist.push_back(a);
        elist.push_back(b);
        x.push_back(w);
    }
};

Set Members(const lpclique& c) {
    Set out;
    for (int s = 0; s < c.segcount; s++) {
        for (int v = c.nodes[s].lo; v <= c.nodes[s].hi; v++) out.push_back(v);
    }
    return out;
}

void FreeCuts(lpcut_in* c) {
    while (c != nullptr) {
        lpcut_in* next = c->next;
        KStsp_release_lpcut_in(c);
        KSutil_free_bytes(c);
        c = next;
    }
}

struct Result {
    int rc = -1;
    int count = -1;
    std::vector<Sets> cuts;  // each cut's cliques as stored
    std::string err;
};

// Runs the separator over a pool holding the sets (and the expensive {10, 11}) on the
// trivial cut tree, or on the given one.
Result Separate(const Sets& sets, KSpq_cuttree* ct = nullptr, bool dummy = true, int fail_after = -1) {
    Support sup;
    PoolPtr pool(sup.ncount);
    for (const Set& s : sets) AddSubtourCut(pool.p, s, sup.ncount);
    if (dummy) AddSubtourCut(pool.p, {10, 11}, sup.ncount);
    CutTree own;
    if (ct == nullptr) {
        EXPECT_EQ(KSpq_cuttree_trivial(&own.t, sup.ncount, 0), 0);
        ct = &own.t;
    }
    Result r;
    lpcut_in* list = nullptr;
    CaptureStderr();
    {
        FailAllocAfter fail(fail_after < 0 ? 1 << 30 : fail_after);
        r.rc = KSpq_consecutiveones(&list, &r.count, ct, pool.p, static_cast<int>(sup.x.size()), sup.elist.data(),
                                    sup.x.data());
    }
    r.err = GetCapturedStderr();
    int listed = 0;
    for (lpcut_in* c = list; c != nullptr; c = c->next) {
        listed++;
        EXPECT_EQ(c->rhs, 10);
        EXPECT_EQ(c->sense, 'G');
        EXPECT_EQ(c->dominocount, 0);
        EXPECT_EQ(c->branch, 0);
        EXPECT_EQ(c->cliquecount, 4);
        EXPECT_NE(cut_check::shape(*c, 31), -1) << "comb refused by the shape test";
        double viol = cut_check::violation(*c, sup.ncount, sup.elist, sup.x);
        std::printf("consecutive-ones cut, recomputed violation %.4f\n", viol);
        Sets cs;
        for (int i = 0; i < c->cliquecount; i++) cs.push_back(Members(c->cliques[i]));
        r.cuts.push_back(cs);
    }
    EXPECT_EQ(listed, r.count);
    if (ct == &own.t) {
        EXPECT_EQ(KSpq_cuttree_outstanding(ct), 2) << "the cut tree was changed";
    }
    FreeCuts(list);
    return r;
}

// Some choice of complements and of the handle makes a comb of the four sets.
bool IsComb(const Sets& q, int n) {
    for (int c = 0; c < 16; c++) {
        std::vector<std::vector<char>> in(4, std::vector<char>(n, 0));
        for (int k = 0; k < 4; k++) {
            for (int v : q[k]) in[k][v] = 1;
            if (c & (1 << k)) {
                for (int v = 0; v < n; v++) in[k][v] = !in[k][v];
            }
        }
        for (int d = 0; d < 4; d++) {
            bool ok = true;
            for (int t = 0; t < 4 && ok; t++) {
                if (t == d) continue;
                bool inside = false, outside = false;
                for (int v = 0; v < n; v++) {
                    if (!in[t][v]) continue;
                    if (in[d][v]) inside = true;
                    else outside = true;
                }
                ok = inside && outside;
                for (int u = t + 1; u < 4 && ok; u++) {
                    if (u == d) continue;
                    for (int v = 0; v < n; v++) {
                        if (in[t][v] && in[u][v]) ok = false;
                    }
                }
            }
            if (ok) return true;
        }
    }
    return false;
}

Set Complement(const Set& s, int n) {
    Set c;
    for (int v = 0; v < n; v++) {
        if (std::find(s.begin(), s.end(), v) == s.end()) c.push_back(v);
    }
    return c;
}

TEST(ConsecutiveOnes, EdgeCases) {
    const Set H{1, 2, 3, 4, 5, 6}, T1{1, 7}, T2{3, 8}, T3{5, 9};
    struct Case {
        const char* name;
        Sets sets;
        bool dummy;
        std::vector<Sets> want;  // the cuts' cliques as stored
    };
    const Case cases[] = {
        {"empty pool", {}, false, {}},
        {"one cheap clique", {{1, 2}}, false, {}},
        {"only the expensive clique", {}, true, {}},
        {"a comb", {H, T1, T2, T3}, true, {{T3, T2, T1, H}}},
        {"a comb with a tooth given as its complement", {H, Complement(T1, 13), T2, T3}, true,
         {{T3, T2, Complement(T1, 13), H}}},
        {"three pairs conflict on a trivial tree", {{1, 2}, {2, 3}, {1, 3}}, true, {}},
        {"teeth that overlap", {H, {1, 7}, {1, 8}, T3}, true, {}},
        {"a set held already is dropped", {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2}, {2, 3}}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = Separate(c.sets, nullptr, c.dummy);
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.count, static_cast<int>(c.want.size()));
        // The conflict list runs from the last clique offered back to the cheapest.
        std::multiset<Sets> got(r.cuts.begin(), r.cuts.end());
        std::multiset<Sets> want;
        for (Sets w : c.want) {
            for (Set& s : w) std::sort(s.begin(), s.end());
            want.insert(w);
        }
        if (c.want.size() == 1 && r.cuts.size() == 1) {
            std::multiset<Set> a(r.cuts[0].begin(), r.cuts[0].end()), b(c.want[0].begin(), c.want[0].end());
            EXPECT_EQ(a, b);
        } else {
            EXPECT_EQ(got.size(), want.size());
        }
    }
}

// Four cliques: a random comb, sometimes broken, with random complements; a cut exactly when
// the enumeration finds a comb among the complement and handle choices.
TEST(ConsecutiveOnes, RandomFamiliesAgainstEnumeration) {
    std::mt19937 rng(7132);
    const int n = 13;
    int combs = 0, cuts = 0;
    for (int trial = 0; trial < 300; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Set nodes{1, 2, 3, 4, 5, 6, 7, 8, 9};
        std::shuffle(nodes.begin(), nodes.end(), rng);
        // Handle: the first h nodes; teeth: one handle node and one or two outside nodes each.
        int h = 3 + static_cast<int>(rng() % 2);
        Set H(nodes.begin(), nodes.begin() + h);
        Sets q{H};
        int out = h;
        for (int t = 0; t < 3; t++) {
            Set T{H[t]};
            T.push_back(nodes[out++]);
            if (out < 9 && rng() % 3 == 0) T.push_back(nodes[out++]);
            q.push_back(T);
        }
        if (rng() % 3 == 0) q[1 + rng() % 3].push_back(H[rng() % h]);  // a tooth takes another handle node
        if (rng() % 4 == 0) q[2].push_back(q[3].back());                 // two teeth meet
        if (rng() % 5 == 0) q[0] = {q[1][0], q[2][0]};                   // a handle that misses a tooth
        for (Set& s : q) {
            std::sort(s.begin(), s.end());
            s.erase(std::unique(s.begin(), s.end()), s.end());
            if (rng() % 4 == 0) s = Complement(s, n);
        }
        std::shuffle(q.begin(), q.end(), rng);
        std::set<Set> distinct(q.begin(), q.end());
        if (distinct.size() != 4) continue;
        bool comb = IsComb(q, n);
        Result r = Separate(q);
        ASSERT_EQ(r.rc, 0) << r.err;
        combs += comb;
        cuts += r.count;
        if (comb) {
            ASSERT_EQ(r.count, 1);
            std::multiset<Set> a(r.cuts[0].begin(), r.cuts[0].end()), b(q.begin(), q.end());
            EXPECT_EQ(a, b) << "the cut's cliques are the pool's sets as stored";
        } else {
            EXPECT_EQ(r.count, 0);
        }
    }
    EXPECT_GT(combs, 50);
    EXPECT_LT(combs, 250);
}

// A cut tree whose Q node holds a handle: the conflict of a tooth with the tree is resolved
// through the tree's own family.
TEST(ConsecutiveOnes, ConflictWithTheCutTree) {
    CutTree ct;
    ASSERT_EQ(KSpq_cuttree_trivial(&ct.t, 13, 0), 0);
    // top P node over: a P node {1, 2, 3} and the remaining leaves.
    cutnode* top = ct.t.root->child->sibling;
    cutnode* inner = cutnode_alloc(&ct.t);
    inner->type = KSpq_CUTNODE_P;
    inner->child = nullptr;
    inner->sibling = nullptr;
    cutnode** link = &top->child;
    while (*link != nullptr) {
        cutnode* c = *link;
        int v = static_cast<int>(c - ct.t.nodelist);
        if (v >= 1 && v <= 3) {
            *link = c->sibling;
            c->sibling = inner->child;
            inner->child = c;
        } else {
            link = &c->sibling;
        }
    }
    inner->sibling = top->child;
    top->child = inner;
    // Teeth {1, 4}, {2, 5}, {3, 6}: the third cannot join the tree's handle {1, 2, 3}.
    Result r = Separate({{1, 4}, {2, 5}, {3, 6}}, &ct.t);
    EXPECT_EQ(r.rc, 0) << r.err;
    ASSERT_EQ(r.count, 1);
    std::multiset<Set> a(r.cuts[0].begin(), r.cuts[0].end());
    std::multiset<Set> b{{1, 4}, {2, 5}, {3, 6}, {1, 2, 3}};
    EXPECT_EQ(a, b);
}

TEST(ConsecutiveOnes, AllocationFailuresAreReportedAndCleanedUp) {
    const Sets comb{{1, 2, 3, 4, 5, 6}, {1, 7}, {3, 8}, {5, 9}};
    int failures = 0;
    for (int succeed = 0; succeed < 200; succeed++) {
        SCOPED_TRACE(succeed);
        Result r = Separate(comb, nullptr, true, succeed);
        if (r.rc == 0) {
            EXPECT_EQ(r.count, 1);
            break;
        }
        failures++;
        EXPECT_TRUE(r.err.find("failed\n") != std::string::npos || r.err.find("Out of memory in ") != std::string::npos)
            << r.err;
        EXPECT_LE(r.count, 1);
    }
    EXPECT_GT(failures, 3);
}

}  // namespace

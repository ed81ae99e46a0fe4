// Row sparsification: worked examples (empty row, one edge, ties), random rows checked by
// rebuilding them from their mods, multipliers held to what a mod can store, and failures.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "solver/base/cutpool/cut_coefficients.h"
#include "solver/base/cutpool/qsparsify.h"
#include "tests/solver/cutpool/cut_fixture.h"
#include "tests/solver/fail_alloc.h"

namespace {

struct Work {
    qsparse_work* w = nullptr;
    ~Work() { qsparse_work_release(&w); }
};

// Loads coefficients by edge and links the nonzero ones into a list; returns the head.
int LoadRow(lpgraph* g, const std::vector<int>& coef) {
    int head = -1;
    for (int e = 0; e < g->ecount; ++e)
        if (coef[e] != 0) {
            g->edges[e].coef = coef[e];
            g->edges[e].coefnext = head;
            head = e;
        }
    return head;
}

std::vector<int> Coefs(const lpgraph& g) {
    std::vector<int> c(g.ecount);
    for (int e = 0; e < g.ecount; ++e) c[e] = g.edges[e].coef;
    return c;
}

int Nonzeros(const std::vector<int>& c) {
    int k = 0;
    for (int v : c) k += v != 0;
    return k;
}

void ExpectWorkClean(const qsparse_work* w) {
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->add_heap.size, 0);
    EXPECT_EQ(w->sub_heap.size, 0);
    for (int v = 0; v < w->ncount; ++v) {
        EXPECT_EQ(w->nm1[v], 0) << v;
        EXPECT_EQ(w->nz[v], 0) << v;
        EXPECT_EQ(w->np1[v], 0) << v;
        EXPECT_EQ(w->in_add[v], 0) << v;
        EXPECT_EQ(w->in_sub[v], 0) << v;
        EXPECT_EQ(w->mult[v], 0) << v;
    }
}

// Sparsifies the row and checks: original + each mod's multiple of its node's degree row =
// the new row, nonzeros fell by exactly the saving, the list holds every nonzero edge, the
// mods are distinct nodes in list order (first end, then second end), and the work is clean.
std::vector<lpcut_mod> SparsifyAndCheck(lpgraph* g, const std::vector<int>& coef, Work* work, int* saved) {
    int head = LoadRow(g, coef);
    int count = -1;
    lpcut_mod* mods = nullptr;
    EXPECT_EQ(KStsp_qsparsify(&work->w, g, &head, &count, &mods, saved), 0);
    std::vector<lpcut_mod> out(mods, mods + count);
    if (mods != nullptr) KSutil_free_bytes(mods);

    std::vector<int> rebuilt = coef;
    std::set<int> nodes;
    for (lpcut_mod m : out) {
        int v = KStsp_mod_node(m), mult = KStsp_mod_mult(m);
        EXPECT_NE(mult, 0);
        EXPECT_GE(mult, -127);
        EXPECT_LE(mult, 127);
        EXPECT_TRUE(nodes.insert(v).second) << "node " << v << " listed twice";
        for (int k = 0; k < g->nodes[v].deg; ++k) rebuilt[g->nodes[v].adj[k].edge] += mult;
    }
    const std::vector<int> now = Coefs(*g);
    EXPECT_EQ(now, rebuilt);
    EXPECT_EQ(Nonzeros(coef) - Nonzeros(now), *saved);

    std::vector<int> order;
    std::set<int> listed, seen;
    for (int e = head; e != -1; e = g->edges[e].coefnext) {
        listed.insert(e);
        for (int k = 0; k < 2; ++k) {
            int v = g->edges[e].ends[k];
            if (nodes.count(v) && seen.insert(v).second) order.push_back(v);
        }
    }
    std::vector<int> mod_order;
    for (lpcut_mod m : out) mod_order.push_back(KStsp_mod_node(m));
    EXPECT_EQ(mod_order, order);
    for (int e = 0; e < g->ecount; ++e)
        if (now[e] != 0) {
            EXPECT_TRUE(listed.count(e)) << e;
        }
    if (work->w != nullptr) ExpectWorkClean(work->w);
    KStsp_clear_coefficients(head, g);
    return out;
}

TEST(Qsparsify, EmptyRowCreatesNoWork) {
    Graph t(3, {0, 1, 1, 2});
    Work work;
    int head = -1, count = 5, saved = 5;
    lpcut_mod* mods = reinterpret_cast<lpcut_mod*>(&count);
    EXPECT_EQ(KStsp_qsparsify(&work.w, &t.g, &head, &count, &mods, &saved), 0);
    EXPECT_EQ(work.w, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(mods, nullptr);
    EXPECT_EQ(saved, 0);
}

TEST(Qsparsify, WorkedExamples) {
    struct Case {
        std::string what;
        int n;
        std::vector<int> elist;
        std::vector<int> coef;
        int saved;
        std::vector<std::pair<int, int>> mods;  // (node, mult); node -1: either end of edge 0
    };
    const Case cases[] = {
        // Both ends could go; one subtraction empties the row and the other end's benefit drops.
        {"one edge between leaves", 2, {0, 1}, {1}, 1, {{-1, -1}}},
        // Adding at a and subtracting at s both save one; the tie goes to subtraction, after
        // which adding at a no longer pays.
        {"tie goes to subtraction",
         16,
         {0, 2, 0, 3, 0, 1, 0, 6, 2, 4, 3, 5, 6, 7, 1, 8, 1, 9, 1, 12, 1, 13, 8, 10, 9, 11, 12, 14, 13, 15},
         {-1, -1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0},
         1,
         {{1, -1}}},
        // A node whose edges are all -1 is added once.
        {"star of minus ones", 4, {0, 1, 0, 2, 0, 3}, {-1, -1, -1}, 3, {{0, 1}}},
        // Nothing to gain: every node has as many zero edges as -1 or +1 edges.
        {"nothing to gain", 4, {0, 1, 1, 2, 2, 3}, {0, 1, 0}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Graph t(c.n, c.elist);
        Work work;
        int saved = -1;
        std::vector<lpcut_mod> mods = SparsifyAndCheck(&t.g, c.coef, &work, &saved);
        EXPECT_EQ(saved, c.saved);
        ASSERT_EQ(mods.size(), c.mods.size());
        for (size_t i = 0; i < mods.size(); ++i) {
            if (c.mods[i].first >= 0)
                EXPECT_EQ(KStsp_mod_node(mods[i]), c.mods[i].first);
            else
                EXPECT_TRUE(KStsp_mod_node(mods[i]) == c.elist[0] || KStsp_mod_node(mods[i]) == c.elist[1]);
            EXPECT_EQ(KStsp_mod_mult(mods[i]), c.mods[i].second);
            EXPECT_EQ(mods[i] >> 24, static_cast<lpcut_mod>(128 + c.mods[i].second));
        }
    }
}

TEST(Qsparsify, RandomRowsRebuildFromTheirMods) {
    std::mt19937 rng(606);
    for (int trial = 0; trial < 150; ++trial) {
        int n = 2 + static_cast<int>(rng() % 40);
        std::vector<int> elist;
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                if (rng() % 100 < 20) {
                    elist.push_back(a);
                    elist.push_back(b);
                }
        if (elist.empty()) continue;
        Graph t(n, elist);
        int ecount = static_cast<int>(elist.size() / 2);
        Work work;  // reused by the rows of this graph
        for (int row = 0; row < 3; ++row) {
            std::vector<int> coef(ecount, 0);
            if (row == 0) {
                // A cut's row: crossings of a few random sets.
                Cut cut;
                std::vector<Nodes> sets;
                for (int i = 0; i < 1 + static_cast<int>(rng() % 3); ++i) {
                    Nodes s;
                    for (int v = 0; v < n; ++v)
                        if (rng() % 2) s.push_back(v);
                    sets.push_back(s);
                }
                MakeCut(&cut.c, sets);
                int head = KStsp_lpcut_in_coefficients(&t.g, &cut.c);
                coef = Coefs(t.g);
                KStsp_clear_coefficients(head, &t.g);
            } else {
                for (int& c : coef)
                    if (rng() % 2) c = static_cast<int>(rng() % 5) - 2;
            }
            int saved = -1;
            SparsifyAndCheck(&t.g, coef, &work, &saved);
            EXPECT_GE(saved, 0);
        }
    }
}

TEST(Qsparsify, MultipliersStayWithinWhatAModStores) {
    // Node 0 has j edges at coefficient -j (or +j) for j = 1 .. 130; each neighbour has one more
    // edge to a leaf. Every add (or subtract) at node 0 saves one, 130 times over, but a mod
    // holds only -127 .. 127.
    for (int sign : {-1, 1}) {
        SCOPED_TRACE(sign);
        std::vector<int> elist, coef;
        int next = 1;
        for (int j = 1; j <= 130; ++j)
            for (int i = 0; i < j; ++i) {
                int w = next++, leaf = next++;
                elist.insert(elist.end(), {0, w, w, leaf});
                coef.push_back(sign * j);
                coef.push_back(0);
            }
        Graph t(next, elist);
        Work work;
        int saved = -1;
        std::vector<lpcut_mod> mods = SparsifyAndCheck(&t.g, coef, &work, &saved);
        int centre = 0;
        for (lpcut_mod m : mods)
            if (KStsp_mod_node(m) == 0) centre = KStsp_mod_mult(m);
        EXPECT_EQ(centre, -sign * 127);
    }
}

TEST(Qsparsify, FailuresReleaseTheWork) {
    Graph t(4, {0, 1, 0, 2, 0, 3});
    const std::vector<int> coef = {-1, -1, -1};

    // Creating the work fails at each of its allocations.
    for (int k = 0; k < 14; ++k) {
        Work work;
        int head = LoadRow(&t.g, coef);
        int count = -1, saved = -1;
        lpcut_mod* mods = nullptr;
        int rc = 0;
        std::string err = StderrOf([&] {
            FailAllocAfter fail(k);
            rc = KStsp_qsparsify(&work.w, &t.g, &head, &count, &mods, &saved);
        });
        KStsp_clear_coefficients(head, &t.g);
        if (rc == 0) {
            if (mods != nullptr) KSutil_free_bytes(mods);
            EXPECT_GE(k, 13);
            break;
        }
        EXPECT_EQ(work.w, nullptr);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(saved, 0);
        EXPECT_EQ(mods, nullptr);
    }

    // The mod array fails: the work goes, the row keeps what was done.
    Work work;
    ASSERT_EQ(qsparse_work_create(&work.w, 4), 0);
    int head = LoadRow(&t.g, coef);
    int count = -1, saved = -1;
    lpcut_mod* mods = nullptr;
    int rc = 0;
    std::string err = StderrOf([&] {
        FailAllocAfter fail(0);
        rc = KStsp_qsparsify(&work.w, &t.g, &head, &count, &mods, &saved);
    });
    EXPECT_EQ(rc, 1);
    EXPECT_NE(err.find("out of memory in KStsp_qsparsify\n"), std::string::npos) << err;
    EXPECT_EQ(work.w, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(mods, nullptr);
    EXPECT_EQ(Coefs(t.g), (std::vector<int>{0, 0, 0}));
    KStsp_clear_coefficients(head, &t.g);
}

}  // namespace

// Node sets: canonical runs, segment lists, set algebra against std::set, copies, comparison,
// labels, x(delta(S)) against a direct sum, shrunk sets, and memory failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "solver/cuts/shrink.h"
#include "tests/solver/cutpool/cut_fixture.h"
#include "tests/solver/fail_alloc.h"

namespace {

// Sorting the caller's array makes {5, 3, 4, 9} into 3, 4, 5, 9. The runs are then [3,5] and
// [9,9]. An empty array leaves nodes null.
TEST(LpClique, ArrayToCliqueBuildsRunsAndSortsTheCallersArray) {
    struct Case {
        Nodes in;
        Segs segs;
    };
    const Case cases[] = {
        {{5, 3, 4, 9}, {{3, 5}, {9, 9}}},
        {{1, 1}, {{1, 1}, {1, 1}}},  // a repeat starts a new one-node segment
        {{}, {}},
        {{0}, {{0, 0}}},
        {{7, 6, 0, 2, 1, 8}, {{0, 2}, {6, 8}}},
        {{4, 2}, {{2, 2}, {4, 4}}},
    };
    for (const Case& c : cases) {
        Nodes in = c.in;
        Clique k;
        // A nonzero hash link shows that building the set does not touch it.
        k.c.hashnext = 7;  // left as it was
        ASSERT_EQ(KStsp_array_to_lpclique(in.data(), static_cast<int>(in.size()), &k.c), 0);
        EXPECT_EQ(SegsOf(k.c), c.segs);
        EXPECT_TRUE(std::is_sorted(in.begin(), in.end()));
        EXPECT_EQ(k.c.hashnext, 7);
        if (c.segs.empty()) {
            EXPECT_EQ(k.c.nodes, nullptr);
        }
    }
}

TEST(LpClique, CanonicalSetsMatchAStdSetTwin) {
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 300; ++trial) {
        // Each trial builds a set of up to n distinct nodes over 0 .. n-1. The input array gets a
        // node only on its first insertion into the twin, so it has no repeats.
        int n = 1 + static_cast<int>(rng() % 60);
        std::set<int> twin;
        Nodes in;
        int count = static_cast<int>(rng() % (n + 1));
        for (int i = 0; i < count; ++i) {
            int v = static_cast<int>(rng() % n);
            if (twin.insert(v).second) in.push_back(v);
        }
        Clique k;
        ASSERT_EQ(KStsp_array_to_lpclique(in.data(), static_cast<int>(in.size()), &k.c), 0);
        EXPECT_EQ(SetOf(k.c), twin);
        // Increasing, disjoint, never adjacent: the one representation of the set.
        for (int i = 0; i < k.c.segcount; ++i) {
            EXPECT_LE(k.c.nodes[i].lo, k.c.nodes[i].hi);
            if (i > 0) {
                EXPECT_GT(k.c.nodes[i].lo, k.c.nodes[i - 1].hi + 1);
            }
        }
        int size = -1;
        KStsp_clique_size(&k.c, &size);
        EXPECT_EQ(size, static_cast<int>(twin.size()));
        int* arr = nullptr;
        int arrcount = -1;
        ASSERT_EQ(KStsp_clique_to_array(&k.c, &arr, &arrcount), 0);
        EXPECT_EQ(Nodes(arr, arr + arrcount), Nodes(twin.begin(), twin.end()));
        if (arr != nullptr) KSutil_free_bytes(arr);

        // Adds and deletes of random lists, repeats and nodes beyond the set included.
        Nodes list;
        int lcount = static_cast<int>(rng() % 8);
        // List nodes go up to n+4, beyond the set, and may repeat. Additions must absorb both
        // cases, and deletions must ignore nodes that are absent.
        for (int i = 0; i < lcount; ++i) list.push_back(static_cast<int>(rng() % (n + 5)));
        std::set<int> added = twin, deleted = twin;
        for (int v : list) {
            added.insert(v);
            deleted.erase(v);
        }
        Clique a, d;
        ASSERT_EQ(KStsp_add_nodes_to_lpclique(&k.c, &a.c, lcount, list.data()), 0);
        ASSERT_EQ(KStsp_delete_nodes_from_lpclique(&k.c, &d.c, lcount, list.data()), 0);
        EXPECT_EQ(SetOf(a.c), added);
        EXPECT_EQ(SetOf(d.c), deleted);
        Clique canon_a;
        Nodes an(added.begin(), added.end());
        SetNodes(&canon_a.c, an);
        // The union must come out in canonical form, so runs that become adjacent are merged.
        EXPECT_EQ(SegsOf(a.c), SegsOf(canon_a.c));
    }
}

TEST(LpClique, AddWithNoNodesCopiesAndOverlappingSegmentsStayInBounds) {
    Clique k, out;
    SetSegs(&k.c, {{2, 4}, {8, 8}});
    // Adding zero nodes with a null list copies the segments unchanged.
    ASSERT_EQ(KStsp_add_nodes_to_lpclique(&k.c, &out.c, 0, nullptr), 0);
    EXPECT_EQ(SegsOf(out.c), (Segs{{2, 4}, {8, 8}}));

    // Segments given by hand may overlap; the result is still the plain union or difference.
    Clique over, sum, diff;
    SetSegs(&over.c, {{0, 5}, {3, 6}});
    const Nodes extra = {6, 7};
    ASSERT_EQ(KStsp_add_nodes_to_lpclique(&over.c, &sum.c, 2, extra.data()), 0);
    EXPECT_EQ(SegsOf(sum.c), (Segs{{0, 7}}));
    ASSERT_EQ(KStsp_delete_nodes_from_lpclique(&over.c, &diff.c, 2, extra.data()), 0);
    EXPECT_EQ(SegsOf(diff.c), (Segs{{0, 5}}));
}

// The flat list holds lo, hi pairs. They are ordered by lo, but touching runs such as [2,4] and
// [5,6] stay separate.
TEST(LpClique, SegmentListsAreOrderedByLoAndNeverMerged) {
    struct Case {
        Nodes list;
        Segs segs;
    };
    const Case cases[] = {
        {{7, 9, 2, 4}, {{2, 4}, {7, 9}}},
        {{2, 4, 5, 6}, {{2, 4}, {5, 6}}},
        {{}, {}},
        {{10, 10, 3, 3, 6, 8}, {{3, 3}, {6, 8}, {10, 10}}},
    };
    for (const Case& c : cases) {
        Clique k;
        ASSERT_EQ(KStsp_seglist_to_lpclique(static_cast<int>(c.list.size() / 2), c.list.data(), &k.c), 0);
        EXPECT_EQ(SegsOf(k.c), c.segs);
    }
}

TEST(LpClique, CopyAndCompare) {
    Clique a, b, c, empty1, empty2;
    SetSegs(&a.c, {{1, 3}, {7, 7}});
    a.c.hashnext = 4;
    a.c.refcount = 2;
    // The copy owns its own segment array and starts with hashnext and refcount at zero, whatever
    // the source holds.
    ASSERT_EQ(KStsp_copy_lpclique(&a.c, &b.c), 0);
    EXPECT_EQ(SegsOf(b.c), SegsOf(a.c));
    EXPECT_NE(b.c.nodes, a.c.nodes);
    EXPECT_EQ(b.c.hashnext, 0);
    EXPECT_EQ(b.c.refcount, 0);
    SetSegs(&c.c, {{7, 7}, {1, 3}});

    struct Case {
        const lpclique* x;
        const lpclique* y;
        int diff;
    };
    // The comparison works on segment lists in stored order, so the same nodes in another segment
    // order count as different. clique_equal is always the opposite of diff.
    const Case cases[] = {
        {&a.c, &b.c, 0},
        {&a.c, &c.c, 1},  // same nodes, other order
        {&empty1.c, &empty2.c, 0},
        {&a.c, &empty1.c, 1},
    };
    for (const Case& k : cases) {
        int diff = -1, equal = -1;
        KStsp_lpclique_compare(k.x, k.y, &diff);
        KStsp_clique_equal(k.x, k.y, &equal);
        EXPECT_EQ(diff, k.diff);
        EXPECT_EQ(equal, 1 - k.diff);
    }
}

TEST(LpClique, LabelsOverTheSetAndItsNeighbours) {
    // Path 0-1-2-3-4-5 plus the chord 1-5.
    Graph t(7, {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 1, 5});
    Clique k;
    SetSegs(&k.c, {{1, 2}});
    std::vector<int> labels(7, 0);
    // Only the set's nodes 1 and 2 take the label; other entries are left unchanged.
    KStsp_label_clique_nodes(&k.c, labels.data(), 3);
    EXPECT_EQ(labels, (std::vector<int>{0, 3, 3, 0, 0, 0, 0}));
    int flag = -1, count = -1;
    KStsp_clique_has_label(&k.c, labels.data(), 3, &flag);
    EXPECT_EQ(flag, 1);
    KStsp_clique_has_label(&k.c, labels.data(), 0, &flag);
    EXPECT_EQ(flag, 0);
    labels[2] = 9;
    // After node 2 is relabeled, one node of the set still carries label 3.
    KStsp_clique_label_count(&k.c, labels.data(), 3, &count);
    EXPECT_EQ(count, 1);

    std::vector<int> nb(7, 0);
    // The set {1, 2} is labeled together with its neighbours 0 and 3 on the path and 5 through the
    // chord. Nodes 4 and 6 keep their values.
    KStsp_label_clique_and_neighbours(&t.g, &k.c, nb.data(), 1);
    EXPECT_EQ(nb, (std::vector<int>{1, 1, 1, 1, 0, 1, 0}));
    std::vector<double> nbd(7, 0.5);
    KStsp_label_clique_and_neighbours_dbl(&t.g, &k.c, nbd.data(), 2.0);
    EXPECT_EQ(nbd, (std::vector<double>{2.0, 2.0, 2.0, 2.0, 0.5, 2.0, 0.5}));

    Cut cut;
    MakeCut(&cut.c, {{0}});
    AddDominos(&cut.c, {{{3}, {6}}});
    std::vector<int> all(7, 0);
    // Both the handle {0} and the domino halves {3} and {6} are labeled.
    KStsp_label_cut_nodes(&cut.c, all.data(), 5);
    EXPECT_EQ(all, (std::vector<int>{5, 0, 0, 5, 0, 0, 5}));
}

TEST(LpClique, DeltaMatchesADirectSumOfCrossingEdges) {
    std::mt19937 rng(77);
    for (int trial = 0; trial < 50; ++trial) {
        int n = 3 + static_cast<int>(rng() % 15);
        std::vector<int> elist;
        std::vector<double> x;
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                if (rng() % 3 == 0) {
                    elist.push_back(a);
                    elist.push_back(b);
                    // Edge values are multiples of 0.25, so both sums are exact and can be
                    // compared with DOUBLE_EQ.
                    x.push_back(static_cast<double>(rng() % 8) / 4.0);
                }
        Graph t(n, elist);
        Nodes in;
        std::vector<char> inside(n, 0);
        for (int v = 0; v < n; ++v)
            if (rng() % 2) {
                in.push_back(v);
                inside[v] = 1;
            }
        Clique k;
        SetNodes(&k.c, in);
        double direct = 0.0;
        for (size_t e = 0; e < x.size(); ++e)
            if (inside[elist[2 * e]] != inside[elist[2 * e + 1]]) direct += x[e];
        double got = -1.0;
        ASSERT_EQ(KStsp_clique_delta(&t.g, x.data(), &k.c, &got), 0);
        EXPECT_DOUBLE_EQ(got, direct);
    }
}

TEST(LpClique, ShrunkSetIsTheCanonicalUnionOfMembers) {
    // Shrunk node 0 = {4, 2}, 1 = {3}, 2 = {9, 0}.
    int members[] = {4, 2, 3, 9, 0};
    // Shrunk node i owns members[memindex[i] .. memindex[i+1]-1].
    int memindex[] = {0, 2, 3, 5};
    shrink_expansion exp{3, members, memindex};
    const int shrunk[] = {2, 0, 1};
    int scratch[5];
    Clique k;
    k.c.hashnext = 3;  // the record is cleared first
    k.c.refcount = 2;
    // Shrunk nodes 2, 0 and 1 expand to 9, 0, 4, 2 and 3. The canonical result is [0,0], [2,4],
    // [9,9], and scratch needs room for all five members.
    ASSERT_EQ(KStsp_shrunk_set_to_lpclique(3, shrunk, scratch, &exp, &k.c), 0);
    EXPECT_EQ(SegsOf(k.c), (Segs{{0, 0}, {2, 4}, {9, 9}}));
    EXPECT_EQ(k.c.hashnext, 0);
    EXPECT_EQ(k.c.refcount, 0);
}

// Each call runs with no allocation allowed. It must return 1, print a message naming the call,
// and leave the output set with zero segments and a null node array.
TEST(LpClique, MemoryFailuresReportAndLeaveNothing) {
    Clique k;
    SetSegs(&k.c, {{1, 3}, {7, 7}});
    Nodes in = {3, 1, 2};
    const Nodes extra = {5};
    struct Case {
        std::string message;
        int (*call)(lpclique*, Nodes*, const Nodes*, lpclique*);
    };
    const Case cases[] = {
        {"out of memory in KStsp_array_to_lpclique\n",
         [](lpclique*, Nodes* in, const Nodes*, lpclique* out) {
             return KStsp_array_to_lpclique(in->data(), 3, out);
         }},
        {"out of memory in copy_lpclique\n",
         [](lpclique* k, Nodes*, const Nodes*, lpclique* out) { return KStsp_copy_lpclique(k, out); }},
        {"out of memory in KStsp_add_nodes_to_lpclique\n",
         [](lpclique* k, Nodes*, const Nodes* extra, lpclique* out) {
             return KStsp_add_nodes_to_lpclique(k, out, 1, extra->data());
         }},
        {"out of memory in KStsp_delete_nodes_from_lpclique\n",
         [](lpclique* k, Nodes*, const Nodes* extra, lpclique* out) {
             return KStsp_delete_nodes_from_lpclique(k, out, 1, extra->data());
         }},
        {"out of memory in KStsp_seglist_to_lpclique\n",
         [](lpclique*, Nodes*, const Nodes*, lpclique* out) {
             const int list[] = {1, 2};
             return KStsp_seglist_to_lpclique(1, list, out);
         }},
        {"out of memory in KStsp_clique_to_array\n",
         [](lpclique* k, Nodes*, const Nodes*, lpclique*) {
             // The array pointer starts out non-null, so the test can check that a failed
             // conversion resets it to null.
             int* arr = reinterpret_cast<int*>(1);
             int count = -1;
             int rc = KStsp_clique_to_array(k, &arr, &count);
             EXPECT_EQ(arr, nullptr);
             return rc;
         }},
    };
    for (const Case& c : cases) {
        Clique out;
        int rc = 0;
        std::string err = StderrOf([&] {
            FailAllocAfter fail(0);
            rc = c.call(&k.c, &in, &extra, &out.c);
        });
        EXPECT_EQ(rc, 1) << c.message;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(out.c.segcount, 0);
        EXPECT_EQ(out.c.nodes, nullptr);
    }
}

}  // namespace

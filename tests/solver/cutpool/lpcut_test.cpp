// Cuts: clear, release and copies, subtour constructors, skeletons (worked examples and a
// brute-force grouping by membership vectors), stand-alone copies of stored cuts, and the
// printed forms.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <random>
#include <string>
#include <vector>

#include "tests/solver/cutpool/cut_fixture.h"
#include "tests/solver/fail_alloc.h"

namespace {

// With atomcount 0 the range is empty, so a skeleton that was never built compares equal to an
// empty vector.
std::vector<int> AtomsOf(const skeleton& s) {
    return std::vector<int>(s.atoms, s.atoms + s.atomcount);
}

// The twin of the skeleton: group nodes 0..n-1 by the vector of sets they lie in and take the
// smallest node of each group.
std::vector<int> BruteSkeleton(const std::vector<std::set<int>>& sets, int n) {
    // emplace keeps only the first node seen for each membership key, and v rises, so each group
    // is represented by its smallest node. Example: sets {{1},{1}} with n = 2 give key (0,0) for
    // node 0 and (1,1) for node 1, so the result is {0, 1}.
    std::map<std::vector<bool>, int> first;
    for (int v = 0; v < n; ++v) {
        std::vector<bool> key;
        for (const auto& s : sets) key.push_back(s.count(v) > 0);
        first.emplace(key, v);
    }
    std::vector<int> out;
    for (const auto& kv : first) out.push_back(kv.second);
    // The map iterates in key order, not node order, so the representatives are sorted before
    // comparison.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(LpCut, ClearReleaseAndCopyKeepTheirContracts) {
    Cut src;
    MakeCut(&src.c, {{0, 1, 2, 3}, {3, 4}, {1, 7}}, 10, 'G');
    AddDominos(&src.c, {{{5}, {6, 8}}});
    src.c.branch = 1;
    // The atoms are set by hand rather than built, so the checks below show that the copy takes
    // the atom array as it stands.
    src.c.skel.atoms = static_cast<int*>(KSutil_alloc_bytes(2 * sizeof(int)));
    src.c.skel.atoms[0] = 0;
    src.c.skel.atoms[1] = 4;
    src.c.skel.atomcount = 2;

    Cut dst;
    ASSERT_EQ(KStsp_copy_lpcut_in(&src.c, &dst.c), 0);
    EXPECT_EQ(dst.c.cliquecount, 3);
    EXPECT_EQ(dst.c.dominocount, 1);
    EXPECT_EQ(dst.c.rhs, 10);
    EXPECT_EQ(dst.c.sense, 'G');
    EXPECT_EQ(dst.c.branch, 0);  // a copy is never a branching cut
    EXPECT_EQ(dst.c.next, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(SegsOf(dst.c.cliques[i]), SegsOf(src.c.cliques[i]));
    EXPECT_EQ(SegsOf(dst.c.dominos[0].sets[1]), (Segs{{6, 6}, {8, 8}}));
    EXPECT_EQ(AtomsOf(dst.c.skel), (std::vector<int>{0, 4}));
    // The copy has its own atom array, so releasing one cut leaves the other intact.
    EXPECT_NE(dst.c.skel.atoms, src.c.skel.atoms);

    // A release frees the arrays but keeps the counts.
    KStsp_release_lpcut_in(&dst.c);
    EXPECT_EQ(dst.c.cliques, nullptr);
    EXPECT_EQ(dst.c.dominos, nullptr);
    EXPECT_EQ(dst.c.skel.atoms, nullptr);
    EXPECT_EQ(dst.c.cliquecount, 3);
    EXPECT_EQ(dst.c.dominocount, 1);
    // Clearing after a release resets the counts and marks the sense 'X'.
    KStsp_clear_lpcut_in(&dst.c);
    EXPECT_EQ(dst.c.cliquecount, 0);
    EXPECT_EQ(dst.c.sense, 'X');

    lpcut stored;
    stored.age = 5;
    KStsp_clear_lpcut(&stored);
    EXPECT_EQ(stored.age, 0);
    EXPECT_EQ(stored.sense, 'X');
    EXPECT_EQ(stored.mods, nullptr);

    // The largest node is searched over cliques and dominos: 8 comes from the domino half {6, 8}.
    // A cut with no sets gives 0.
    EXPECT_EQ(KStsp_cut_largest_node(&src.c), 8);
    Cut none;
    EXPECT_EQ(KStsp_cut_largest_node(&none.c), 0);

    // Each allocation of a copy may fail; the partial copy is released.
    for (int k = 0; k < 12; ++k) {
        Cut part;
        int rc = 0;
        StderrOf([&] {
            FailAllocAfter fail(k);
            rc = KStsp_copy_lpcut_in(&src.c, &part.c);
        });
        if (rc == 0) break;
        EXPECT_EQ(part.c.cliques, nullptr);
        EXPECT_EQ(part.c.dominos, nullptr);
        EXPECT_EQ(part.c.skel.atoms, nullptr);
    }
}

TEST(LpCut, SubtourConstructors) {
    lpcut_in* cut = nullptr;
    // The segment is given as 9, 4 and stored as 4..9, so the ends may come in either order. The
    // skeleton {0, 4} is node 0 for the outside atom and node 4 for the inside atom.
    ASSERT_EQ(KStsp_segment_to_subtour(&cut, 9, 4, 12), 0);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->cliquecount, 1);
    EXPECT_EQ(SegsOf(cut->cliques[0]), (Segs{{4, 9}}));
    EXPECT_EQ(cut->rhs, 2);
    EXPECT_EQ(cut->sense, 'G');
    EXPECT_EQ(cut->branch, 0);
    EXPECT_EQ(AtomsOf(cut->skel), (std::vector<int>{0, 4}));
    KStsp_release_lpcut_in(cut);
    // The constructor allocates the cut itself, so the test both releases its arrays and frees the
    // struct.
    KSutil_free_bytes(cut);

    Nodes nodes = {5, 1, 2};
    // The array form sorts the caller's array in place, turns runs into segments (1..2 and 5..5)
    // and takes 0 outside and 1 inside as atoms.
    ASSERT_EQ(KStsp_array_to_subtour(&cut, nodes.data(), 3, 6), 0);
    EXPECT_EQ(nodes, (Nodes{1, 2, 5}));
    EXPECT_EQ(SegsOf(cut->cliques[0]), (Segs{{1, 2}, {5, 5}}));
    EXPECT_EQ(AtomsOf(cut->skel), (std::vector<int>{0, 1}));
    KStsp_release_lpcut_in(cut);
    KSutil_free_bytes(cut);

    struct Fail {
        int succeed;
        bool array_form;
        std::string message;
    };
    // Each entry gives the number of allocations allowed to succeed, which constructor is called,
    // and the message expected on stderr.
    const Fail fails[] = {
        {0, false, "out of memory in KStsp_seqment_to_subtour\n"},
        {1, false, "out of memory in KStsp_segment_to_subtour\n"},
        {2, false, "out of memory in KStsp_segment_to_subtour\n"},
        {3, false, "KStsp_construct_skeleton failed\n"},
        {0, true, "out of memory in KStsp_array_to_subtour\n"},
        {1, true, "out of memory in KStsp_array_to_subtour\n"},
        {2, true, "KStsp_array_to_lpclique failed\n"},
        {3, true, "KStsp_construct_skeleton failed\n"},
    };
    for (const Fail& f : fails) {
        // out starts non-null, so the check below shows that a failing constructor sets it to
        // nullptr.
        lpcut_in* out = reinterpret_cast<lpcut_in*>(&nodes);
        int rc = 0;
        std::string err = StderrOf([&] {
            FailAllocAfter fail(f.succeed);
            rc = f.array_form ? KStsp_array_to_subtour(&out, nodes.data(), 3, 6)
                              : KStsp_segment_to_subtour(&out, 1, 3, 6);
        });
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(out, nullptr);
        // find is used rather than equality, so other text on stderr does not break the check.
        EXPECT_NE(err.find(f.message), std::string::npos) << f.message << " / " << err;
    }
}

TEST(LpCut, SkeletonWorkedExamples) {
    struct Case {
        std::vector<Nodes> sets;
        int n;
        std::vector<int> atoms;
    };
    // Comb trace with n = 10: nodes 0 and 2 lie only in the first set, node 1 lies in the first
    // and third, node 3 in the first and second, node 4 in the second, node 7 in the third, and 5,
    // 6, 8 and 9 in none. The smallest node of each class gives {0, 1, 3, 4, 5, 7}.
    const Case cases[] = {
        {{{0, 1, 2}}, 10, {0, 3}},     // nodes 0..k-1: outside atom starts at k
        {{{2, 3}}, 6, {0, 2}},          // outside atom is the first gap
        {{{0, 1, 2, 3, 4}}, 5, {0}},    // everything covered
        {{{0, 1, 2, 3}, {3, 4}, {1, 7}}, 10, {0, 1, 3, 4, 5, 7}},  // a comb
        {{}, 4, {0}},                   // no set: only the outside atom
        {{{}}, 3, {0}},                 // an empty set covers nothing
        {{{1}, {1}}, 2, {0, 1}},        // equal sets make one atom
    };
    for (const Case& c : cases) {
        Cut cut;
        MakeCut(&cut.c, c.sets);
        ASSERT_EQ(KStsp_construct_skeleton(&cut.c, c.n), 0);
        EXPECT_EQ(AtomsOf(cut.c.skel), c.atoms);
    }
}

TEST(LpCut, SkeletonMatchesMembershipGroupingWhateverTheOrder) {
    std::mt19937 rng(99);
    for (int trial = 0; trial < 200; ++trial) {
        // Sets take up to n random draws with repeats, so a set may be empty or smaller than its
        // drawn size.
        int n = 1 + static_cast<int>(rng() % 40);
        int k = 1 + static_cast<int>(rng() % 5);
        std::vector<std::set<int>> sets(k);
        for (auto& s : sets) {
            int size = static_cast<int>(rng() % (n + 1));
            for (int i = 0; i < size; ++i) s.insert(static_cast<int>(rng() % n));
        }
        const std::vector<int> want = BruteSkeleton(sets, n);

        // Canonical sets in the given order.
        Cut a;
        std::vector<Nodes> lists;
        for (const auto& s : sets) lists.push_back(Nodes(s.begin(), s.end()));
        MakeCut(&a.c, lists);
        ASSERT_EQ(KStsp_construct_skeleton(&a.c, n), 0);
        EXPECT_EQ(AtomsOf(a.c.skel), want);

        // The same family with the sets reversed and each set split into one-node segments
        // listed in shuffled order.
        Cut b;
        // Reversing the sets permutes every node's membership key in the same way, so the classes
        // and their smallest nodes do not change. Splitting into shuffled one-node segments checks
        // that the skeleton does not rely on sorted or merged segments.
        ASSERT_EQ(KStsp_create_lpcliques(&b.c, k), 0);
        for (int i = 0; i < k; ++i) {
            Segs segs;
            for (int v : sets[k - 1 - i]) segs.push_back({v, v});
            std::shuffle(segs.begin(), segs.end(), rng);
            SetSegs(&b.c.cliques[i], segs);
        }
        ASSERT_EQ(KStsp_construct_skeleton(&b.c, n), 0);
        EXPECT_EQ(AtomsOf(b.c.skel), want);
    }
}

TEST(LpCut, SkeletonOfADominoCutIsRefusedWithoutEndingTheProcess) {
    Cut cut;
    MakeCut(&cut.c, {{0, 1}});
    AddDominos(&cut.c, {{{2}, {3}}});
    int rc = 0;
    // A cut with dominos is refused with return code 1 and a message on stdout, and its skeleton
    // is left empty.
    std::string out = StdoutOf([&] { rc = KStsp_construct_skeleton(&cut.c, 5); });
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(out, "Skeleton Yipes 1\n");
    EXPECT_EQ(cut.c.skel.atomcount, 0);
    EXPECT_EQ(cut.c.skel.atoms, nullptr);

    Cut plain;
    MakeCut(&plain.c, {{0, 1}});
    for (int k = 0; k < 8; ++k) {
        std::string err = StderrOf([&] {
            FailAllocAfter fail(k);
            rc = KStsp_construct_skeleton(&plain.c, 5);
        });
        if (rc == 0) break;
        EXPECT_NE(err.find("Out of memory in KStsp_construct_skeleton\n"), std::string::npos) << err;
        EXPECT_EQ(plain.c.skel.atoms, nullptr);
    }
    // The loop must reach a count of allowed allocations under 8 at which the skeleton is built.
    EXPECT_EQ(rc, 0);
}

// A stored cut names its cliques and dominos by their indices in the pool tables. The conversion
// looks them up and keeps the listed order, so cliques[0] is 5..6 because cl lists n1 first.
TEST(LpCut, StoredCutBecomesAStandAloneCut) {
    PoolTables t;
    Clique s0, s1, h;
    SetSegs(&s0.c, {{0, 3}});
    SetSegs(&s1.c, {{5, 6}});
    const int n0 = KStsp_register_clique(&t.p, &s0.c);
    const int n1 = KStsp_register_clique(&t.p, &s1.c);
    lpdomino d;
    KStsp_clear_lpdomino(&d);
    SetSegs(&d.sets[0], {{7, 7}});
    SetSegs(&d.sets[1], {{8, 9}});
    const int dn = KStsp_register_domino(&t.p, &d);
    // The output below still holds {7} and {8, 9}, so the registered domino does not depend on d
    // after this release.
    KStsp_release_lpdomino(&d);

    int cl[] = {n1, n0};
    int dl[] = {dn};
    lpcut_mod mods[] = {KStsp_make_mod(2, 1)};
    int atoms[] = {0, 4};
    lpcut stored;
    KStsp_clear_lpcut(&stored);
    stored.cliquecount = 2;
    stored.dominocount = 1;
    stored.modcount = 1;
    stored.age = 3;
    stored.rhs = 7;
    stored.sense = 'L';
    stored.branch = 1;
    stored.cliques = cl;
    stored.dominos = dl;
    stored.mods = mods;
    // The skeleton points at a local array, and the converted cut is expected to hold the same
    // atoms {0, 4}.
    stored.skel = {2, atoms};

    Cut out;
    // next points at the cut itself before the call, so the later check shows that the conversion
    // sets it to nullptr.
    out.c.next = &out.c;
    ASSERT_EQ(KStsp_lpcut_to_lpcut_in(&t.p, &stored, &out.c), 0);
    EXPECT_EQ(out.c.cliquecount, 2);
    EXPECT_EQ(out.c.dominocount, 1);
    EXPECT_EQ(out.c.rhs, 7);
    EXPECT_EQ(out.c.sense, 'L');
    EXPECT_EQ(out.c.branch, 1);  // kept, unlike a copy
    EXPECT_EQ(out.c.next, nullptr);
    EXPECT_EQ(SegsOf(out.c.cliques[0]), (Segs{{5, 6}}));
    EXPECT_EQ(SegsOf(out.c.cliques[1]), (Segs{{0, 3}}));
    EXPECT_EQ(SegsOf(out.c.dominos[0].sets[0]), (Segs{{7, 7}}));
    EXPECT_EQ(SegsOf(out.c.dominos[0].sets[1]), (Segs{{8, 9}}));
    EXPECT_EQ(AtomsOf(out.c.skel), (std::vector<int>{0, 4}));

    for (int k = 0; k < 8; ++k) {
        Cut part;
        int rc = 0;
        StderrOf([&] {
            FailAllocAfter fail(k);
            rc = KStsp_lpcut_to_lpcut_in(&t.p, &stored, &part.c);
        });
        if (rc == 0) break;
        EXPECT_EQ(part.c.cliques, nullptr);
        EXPECT_EQ(part.c.dominos, nullptr);
        EXPECT_EQ(part.c.skel.atoms, nullptr);
    }
}

TEST(LpCut, PrintedForms) {
    Cut subtour, comb, domino, bad;
    MakeCut(&subtour.c, {{4, 5, 6}});
    MakeCut(&comb.c, {{0, 1, 2, 3}, {3, 4}, {1, 7}}, 10);
    MakeCut(&domino.c, {{0, 1}});
    AddDominos(&domino.c, {{{2}, {3, 5}}, {{}, {7}}});
    MakeCut(&bad.c, {{0}, {1}});
    AddDominos(&bad.c, {{{2}, {3}}});
    Clique empty;

    struct Case {
        std::function<void()> show;
        std::string text;
    };
    // In every form a segment prints as lo->hi followed by a space, the sets of a cut are indented
    // six spaces, domino halves are joined by "  |  ", and a cut ends with a blank line. A domino
    // cut with more than one clique prints only its label.
    const Case cases[] = {
        {[&] { KStsp_show_lpclique(&empty.c); }, "Empty Clique\n"},
        {[&] { KStsp_show_lpclique(&comb.c.cliques[2]); }, "1->1 7->7 \n"},
        {[&] { KStsp_show_lpdomino(&domino.c.dominos[1]); }, "Empty Clique  |  7->7 \n"},
        {[&] { KStsp_show_lpcut_in(&subtour.c); }, "Subtour\n      4->6 \n\n"},
        {[&] { KStsp_show_lpcut_in(&comb.c); },
         "Comb, Clique Tree or Wild Thing (rhs 10)\n      0->3 \n      3->4 \n      1->1 7->7 \n\n"},
        {[&] { KStsp_show_lpcut_in(&domino.c); },
         "Domino Inequality\n      0->1 \n      2->2  |  3->3 5->5 \n      Empty Clique  |  7->7 \n\n"},
        {[&] { KStsp_show_lpcut_in(&bad.c); }, "Bad Domino, more than one handle\n\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(StdoutOf(c.show), c.text);
}

}  // namespace

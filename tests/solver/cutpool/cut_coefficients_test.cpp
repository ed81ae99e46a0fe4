// Cut rows on the LP graph: against a direct count of the sets each edge crosses (plus m on
// every edge at a mod's node), the domino passes against their definitions with the parity
// property after the handle's pass, the adjacency range, broken domino cuts, and slacks.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "solver/base/cutpool/cut_coefficients.h"
#include "tests/solver/cutpool/cut_fixture.h"

namespace {

// Checks the cut-row builders on small LP graphs against counts made straight from node sets.
// MakeGraph and RandomSet produce random edge lists and node sets, which are loaded into the
// fixture's Graph and Cut. RowOf walks the row a builder returns along the coefnext chain and
// compares the per-edge values with the expected counts. KStsp_clear_coefficients must then reset
// every edge, which ExpectCleared checks. The row lives in the graph's own edges, so each build is
// cleared before the next one on the same graph; otherwise RowOf would find leftover nonzero
// coefficients on edges that are not chained.
struct RandomGraph {
    int n;
    std::vector<int> elist;
};

RandomGraph MakeGraph(std::mt19937& rng, int n, int percent) {
    RandomGraph g{n, {}};
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            if (static_cast<int>(rng() % 100) < percent) {
                // Either end first: the graph stores the smaller first.
                g.elist.push_back(rng() % 2 ? a : b);
                // Since a < b, back() == a tells which end went first, and the other end is pushed
                // second.
                g.elist.push_back(g.elist.back() == a ? b : a);
            }
    // Each unordered pair is tried once, so the list has no loops and no parallel edges; with n =
    // 1 it is empty.
    return g;
}

// Nodes come out ascending and without repeats; the set may be empty.
Nodes RandomSet(std::mt19937& rng, int n, int percent) {
    Nodes s;
    for (int v = 0; v < n; ++v)
        if (static_cast<int>(rng() % 100) < percent) s.push_back(v);
    return s;
}

// Gives n flags of 0 or 1; every node in s must lie in [0, n).
std::vector<char> Member(const Nodes& s, int n) {
    std::vector<char> in(n, 0);
    for (int v : s) in[v] = 1;
    return in;
}

// Reads the row: coefficient per edge, and the set of listed edges.
std::vector<int> RowOf(const lpgraph& g, int head, std::set<int>* listed) {
    // Starting at zero means any edge outside the chain reads as 0 in the returned row.
    std::vector<int> row(g.ecount, 0);
    for (int e = head; e != -1; e = g.edges[e].coefnext) {
        EXPECT_TRUE(listed->insert(e).second) << "edge listed twice";
        row[e] = g.edges[e].coef;
    }
    // A builder may not leave a value on an edge it did not chain, so each unlisted edge must
    // still hold 0.
    for (int e = 0; e < g.ecount; ++e)
        if (!listed->count(e)) {
            EXPECT_EQ(g.edges[e].coef, 0);
        }
    return row;
}

// After a clear, every edge must hold coefficient 0 and coefnext -2, a value distinct from the -1
// that ends a chain in RowOf.
void ExpectCleared(const lpgraph& g) {
    for (int e = 0; e < g.ecount; ++e) {
        EXPECT_EQ(g.edges[e].coef, 0);
        EXPECT_EQ(g.edges[e].coefnext, -2);
    }
}

// Set {0, 1, 2} holds both ends of each triangle edge, so edges 0 to 2 get 0. The pendant edges
// 2-3 and 0-4 cross it once each, so they get 1, and only they are chained.
TEST(CutCoefficients, SubtourOnATriangleWithTwoPendantEdges) {
    Graph t(5, {0, 1, 1, 2, 0, 2, 2, 3, 0, 4});
    Cut cut;
    MakeCut(&cut.c, {{0, 1, 2}});
    int head = KStsp_lpcut_in_coefficients(&t.g, &cut.c);
    std::set<int> listed;
    EXPECT_EQ(RowOf(t.g, head, &listed), (std::vector<int>{0, 0, 0, 1, 1}));
    EXPECT_EQ(listed, (std::set<int>{3, 4}));
    KStsp_clear_coefficients(head, &t.g);
    ExpectCleared(t.g);
}

TEST(CutCoefficients, CliqueCutsAndModsMatchADirectCount) {
    std::mt19937 rng(31);
    for (int trial = 0; trial < 100; ++trial) {
        // n is in [2, 26].
        int n = 2 + static_cast<int>(rng() % 25);
        RandomGraph rg = MakeGraph(rng, n, 30);
        int ecount = static_cast<int>(rg.elist.size() / 2);
        // Sometimes only part of the edges is in the adjacency range.
        int start = 0, end = ecount;
        // On every third trial with more than two edges, only [start, end) is in the adjacency
        // range. For example, with ecount 10, start is in [0, 4] and end is in [6, 10].
        if (trial % 3 == 0 && ecount > 2) {
            start = static_cast<int>(rng() % (ecount / 2));
            end = ecount - static_cast<int>(rng() % (ecount / 2));
        }
        Graph t(n, rg.elist, start, end);

        int k = 1 + static_cast<int>(rng() % 4);
        std::vector<Nodes> sets;
        for (int i = 0; i < k; ++i) sets.push_back(RandomSet(rng, n, 40));
        Cut cut;
        // The rhs is 2k with sense 'G'; the row itself depends only on the sets.
        MakeCut(&cut.c, sets, 2 * k, 'G');

        std::vector<lpcut_mod> mods;
        std::vector<int> mult(n, 0);
        for (int v = 0; v < n; ++v)
            if (rng() % 4 == 0) {
                // m is in [-127, 127]; zero is skipped, so each mod stored has a nonzero
                // multiplier.
                int m = static_cast<int>(rng() % 255) - 127;
                if (m == 0) continue;
                mods.push_back(KStsp_make_mod(v, m));
                mult[v] = m;
            }
        std::vector<int> numbers(k);
        // Reversed numbering makes the slot index differ from the set's position in the cut, so
        // the builder must go through stored.cliques to find each set.
        for (int i = 0; i < k; ++i) numbers[i] = k - 1 - i;  // any numbering of the slots
        std::vector<lpclique> slots(k);
        // The slot named by numbers[i] gets set i, so stored.cliques[i] leads back to set i.
        for (int i = 0; i < k; ++i) slots[numbers[i]] = cut.c.cliques[i];
        lpcut stored;
        // Cleared first so that the fields not set below, such as the domino fields, hold the
        // cleared values.
        KStsp_clear_lpcut(&stored);
        stored.cliquecount = k;
        stored.cliques = numbers.data();
        stored.modcount = static_cast<int>(mods.size());
        stored.mods = mods.data();

        // The direct count covers only edges in the range, so an edge outside it stays 0 even when
        // its ends straddle a set.
        std::vector<int> crossing(ecount, 0), modded(ecount, 0);
        for (int e = start; e < end; ++e) {
            int a = rg.elist[2 * e], b = rg.elist[2 * e + 1];
            for (const Nodes& s : sets) {
                std::vector<char> in = Member(s, n);
                // A set adds one when exactly one end of the edge lies inside it.
                crossing[e] += in[a] != in[b];
            }
            // A mod adds its multiplier once for each modded end. For example, an edge crossing
            // two sets with mult[a] = 3 and mult[b] = -5 gets 2 + 3 - 5 = 0.
            modded[e] = crossing[e] + mult[a] + mult[b];
        }

        for (int with_mods = 0; with_mods < 2; ++with_mods) {
            SCOPED_TRACE(with_mods);
            // There are no dominos, so no domino slots are passed; the last argument turns the
            // mods on or off.
            int head = KStsp_lpcut_coefficients(&t.g, &stored, slots.data(), nullptr, with_mods);
            std::set<int> listed;
            EXPECT_EQ(RowOf(t.g, head, &listed), with_mods ? modded : crossing);
            for (int e = 0; e < ecount; ++e) {
                // An edge is chained exactly when it crosses a set, or when mods are on, it is in
                // range and one of its ends is modded. An edge whose mods cancel to 0, as in the
                // example above, is still listed.
                bool touched = crossing[e] > 0 ||
                               (with_mods && e >= start && e < end &&
                                (mult[rg.elist[2 * e]] != 0 || mult[rg.elist[2 * e + 1]] != 0));
                EXPECT_EQ(listed.count(e) > 0, touched) << e;
            }
            KStsp_clear_coefficients(head, &t.g);
            ExpectCleared(t.g);
        }
        // The stand-alone form builds the same row without mods.
        int head = KStsp_lpcut_in_coefficients(&t.g, &cut.c);
        std::set<int> listed;
        EXPECT_EQ(RowOf(t.g, head, &listed), crossing);
        KStsp_clear_coefficients(head, &t.g);
    }
}

TEST(CutCoefficients, DominoRowsFollowTheirPasses) {
    std::mt19937 rng(47);
    for (int trial = 0; trial < 100; ++trial) {
        // n is in [4, 23].
        int n = 4 + static_cast<int>(rng() % 20);
        RandomGraph rg = MakeGraph(rng, n, 35);
        int ecount = static_cast<int>(rg.elist.size() / 2);
        Graph t(n, rg.elist);

        Nodes handle = RandomSet(rng, n, 50);
        int dcount = 1 + static_cast<int>(rng() % 4);
        std::vector<std::pair<Nodes, Nodes>> dominos;
        for (int i = 0; i < dcount; ++i) {
            Nodes a, b;
            for (int v = 0; v < n; ++v) {
                // Each node goes to half a with chance 1/4, to half b with chance 1/4, and
                // otherwise to neither, so the two halves never overlap.
                int r = static_cast<int>(rng() % 4);
                if (r == 0) a.push_back(v);
                if (r == 1) b.push_back(v);
            }
            dominos.push_back({a, b});
        }
        Cut cut;
        // The handle is the only clique, with rhs 3.
        MakeCut(&cut.c, {handle}, 3, 'G');
        AddDominos(&cut.c, dominos);

        std::vector<char> inh = Member(handle, n);
        // between counts, over all dominos, the edges with one end in each half; unions counts the
        // edges crossing a domino's union.
        std::vector<int> between(ecount, 0), unions(ecount, 0);
        for (const auto& [a, b] : dominos) {
            std::vector<char> ina = Member(a, n), inb = Member(b, n);
            for (int e = 0; e < ecount; ++e) {
                int u = rg.elist[2 * e], v = rg.elist[2 * e + 1];
                between[e] += (ina[u] && inb[v]) || (inb[u] && ina[v]);
                unions[e] += (ina[u] || inb[u]) != (ina[v] || inb[v]);
            }
        }

        int head = KStsp_lpcut_in_coefficients(&t.g, &cut.c);
        std::set<int> listed;
        std::vector<int> row = RowOf(t.g, head, &listed);
        for (int e = 0; e < ecount; ++e) {
            bool cross = inh[rg.elist[2 * e]] != inh[rg.elist[2 * e + 1]];
            // What the row held right after the handle's parity pass.
            int after_parity = row[e] - unions[e];
            // The handle's pass may add only 0 or 1 on top of the between count, and afterwards
            // the value is odd exactly when the edge crosses the handle. For example, an edge
            // running between the halves of two dominos (between 2) that crosses the handle must
            // hold 3, so raise is 1.
            int raise = after_parity - between[e];
            EXPECT_TRUE(raise == 0 || raise == 1) << e;
            EXPECT_EQ(after_parity % 2 == 1, cross) << e;
            // Unlike rows with mods, a chained edge here never holds 0, and a nonzero one is
            // always chained.
            EXPECT_EQ(listed.count(e) > 0, row[e] != 0) << e;
        }
        KStsp_clear_coefficients(head, &t.g);
        ExpectCleared(t.g);

        // The stored form over slot arrays gives the same row.
        std::vector<lpdomino> dslots(cut.c.dominos, cut.c.dominos + dcount);
        std::vector<int> dnums(dcount);
        for (int i = 0; i < dcount; ++i) dnums[i] = i;
        int zero = 0;
        lpcut stored;
        KStsp_clear_lpcut(&stored);
        stored.cliquecount = 1;
        stored.cliques = &zero;
        stored.dominocount = dcount;
        stored.dominos = dnums.data();
        // with_mods is 1, but the stored cut has no mods, so the row must equal the stand-alone
        // one.
        head = KStsp_lpcut_coefficients(&t.g, &stored, cut.c.cliques, dslots.data(), 1);
        std::set<int> listed2;
        EXPECT_EQ(RowOf(t.g, head, &listed2), row);
        KStsp_clear_coefficients(head, &t.g);
    }
}

TEST(CutCoefficients, BrokenDominoCutsAreRefusedWithNoCoefficientSet) {
    Graph t(6, {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 0, 5});
    std::vector<double> x(6, 1.0);

    Cut two_handles, no_dominos;
    // Two cliques alongside a domino are refused with a "Domino without a handle" message, so a
    // domino cut must carry exactly one clique.
    MakeCut(&two_handles.c, {{0, 1}, {3}});
    AddDominos(&two_handles.c, {{{2}, {4}}});
    MakeCut(&no_dominos.c, {{0, 1}});
    // The count claims two dominos while the array is left null.
    no_dominos.c.dominocount = 2;  // and no domino array
    int num = 0;
    lpcut stored;
    KStsp_clear_lpcut(&stored);
    stored.cliquecount = 1;
    stored.cliques = &num;
    // The stored cut claims one domino, but the call at the end of the case list passes no domino
    // slots.
    stored.dominocount = 1;

    struct Case {
        std::string what;
        std::function<int()> load;
        std::string message;
    };
    const Case cases[] = {
        {"two handles", [&] { return KStsp_lpcut_in_coefficients(&t.g, &two_handles.c); },
         "Yipes! Domino without a handle\n"},
        {"no domino array", [&] { return KStsp_lpcut_in_coefficients(&t.g, &no_dominos.c); },
         "Yipes! Dominocount with no dominos\n"},
        {"stored, no domino array",
         [&] { return KStsp_lpcut_coefficients(&t.g, &stored, no_dominos.c.cliques, nullptr, 1); },
         "Yipes! Dominocount with no dominos\n"},
    };
    for (const Case& c : cases) {
        int head = 0;
        std::string err = StderrOf([&] { head = c.load(); });
        // The failure value must differ from -1, which ends a chain and so can be the head of a
        // valid empty row.
        EXPECT_EQ(head, KStsp_COEFFICIENTS_FAILED) << c.what;
        EXPECT_NE(head, -1);
        EXPECT_EQ(err, c.message) << c.what;
        // A refused cut leaves no coefficient or chain link on any edge.
        ExpectCleared(t.g);
        KStsp_clear_coefficients(head, &t.g);  // harmless on the failure value
        ExpectCleared(t.g);
    }
    double slack = 0.0;
    std::string err = StderrOf([&] { slack = KStsp_cut_slack_at_x(&t.g, &two_handles.c, x.data()); });
    // A cut that cannot be loaded gets slack 1e30, and the builder's message is followed by a
    // second line naming it.
    EXPECT_EQ(slack, 1e30);
    EXPECT_EQ(err, "Yipes! Domino without a handle\nKStsp_lpcut_in_coefficients failed\n");
    ExpectCleared(t.g);
}

TEST(CutCoefficients, SlackIsTheSumOfSetValuesMinusRhs) {
    std::mt19937 rng(8);
    for (int trial = 0; trial < 50; ++trial) {
        int n = 3 + static_cast<int>(rng() % 15);
        RandomGraph rg = MakeGraph(rng, n, 40);
        Graph t(n, rg.elist);
        std::vector<double> x(rg.elist.size() / 2);
        // x takes values in {0, 0.25, 0.5, 0.75, 1}, which are exact in binary, so the sums
        // compare with DOUBLE_EQ.
        for (double& v : x) v = static_cast<double>(rng() % 5) / 4.0;
        int k = 1 + static_cast<int>(rng() % 3);
        std::vector<Nodes> sets;
        for (int i = 0; i < k; ++i) sets.push_back(RandomSet(rng, n, 50));
        Cut cut;
        // The rhs is 2k + 1 with the default sense; the expected slack is the sum of the clique
        // deltas minus it.
        MakeCut(&cut.c, sets, 2 * k + 1);
        double want = -(2.0 * k + 1);
        for (int i = 0; i < k; ++i) {
            double d = 0.0;
            // KStsp_clique_delta returns 0 on success and puts the set's value into d.
            ASSERT_EQ(KStsp_clique_delta(&t.g, x.data(), &cut.c.cliques[i], &d), 0);
            want += d;
        }
        EXPECT_DOUBLE_EQ(KStsp_cut_slack_at_x(&t.g, &cut.c, x.data()), want);
        // Computing a slack goes through the row builder, so it must leave the graph cleared as
        // well.
        ExpectCleared(t.g);
    }
}

}  // namespace

/*
 * Builds one fully populated LP record and compares two records by the sections a problem file
 * carried. BuildFixture expects a cleared record, as Record's constructor supplies. It fills it in
 * a fixed order: graph and adjacency, clique and domino hashes, three cuts, optionally a solved
 * LP, fixed edges, the complete edge set, exact duals, a two-level branch history, then label, ids
 * and bounds. The cuts must exist before the LP and the duals, since both read cuts.cutcount.
 * ExpectSameRecord always compares the header fields and node count; for each Sections flag it
 * checks either the whole part or that the part is empty. PlainCuts and Words turn cuts and exact
 * numbers into plain values so equality is exact.
 */
#pragma once
// A small LP record with every part a problem file can carry (LP edges with lengths, cuts with
// mods, an LP with a basis, fixed edges, a full edge set, exact duals, an edge and a clique
// branch), and a field-by-field comparison of two records.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/util/util.h"
#include "solver/lp/lp_probfile.h"
#include "solver/lp/tsp_lp_record.h"

// A record that is released at the end of its scope.
struct Record {
    // Owned by this wrapper: the destructor releases it through KStsp_release_lp, and copying is
    // deleted so no record is released twice.
    tsp_lp_record* lp = nullptr;
    Record() {
        lp = static_cast<tsp_lp_record*>(KSutil_alloc_bytes(sizeof(tsp_lp_record)));
        KStsp_clear_lp_record(lp);
    }
    ~Record() { KStsp_release_lp(&lp); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    tsp_lp_record* operator->() { return lp; }
};

using Segments = std::vector<std::pair<int, int>>;

// The ring 0-1-...-7-0 and four chords, with lengths 10 + edge number.
inline const std::vector<int>& FixtureEdges() {
    // Pairs of ends for 12 edges: edges 0 to 7 form the ring (edge 7 listed as 0-7), and edges 8
    // to 11 are the chords 0-2, 1-5, 3-6 and 4-7.
    static const std::vector<int> e = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 0, 7, 0, 2, 1, 5, 3, 6, 4, 7};
    return e;
}
// Node ids in FixtureEdges run from 0 to 7, matching this count.
constexpr int kFixtureNodes = 8;

// Adds a cut on the given sets with the given mods (node, multiplier) to the record's cut list.
inline void AddFixtureCut(tsp_lp_record* lp, const std::vector<std::vector<int>>& sets, int rhs, char sense,
                          const std::vector<std::pair<int, int>>& mods) {
    lpcut_in in;
    KStsp_clear_lpcut_in(&in);
    // Each set becomes one clique of the lpcut_in; one slot per set is reserved before the slots
    // are filled.
    ASSERT_EQ(KStsp_create_lpcliques(&in, static_cast<int>(sets.size())), 0);
    for (size_t i = 0; i < sets.size(); ++i) {
        std::vector<int> s = sets[i];
        ASSERT_EQ(KStsp_array_to_lpclique(s.data(), static_cast<int>(s.size()), &in.cliques[i]), 0);
    }
    in.rhs = rhs;
    // The skeleton is built over the record's node count while the sense is 'G'. The requested
    // sense is put back only afterwards, and every fixture call passes 'G' anyway.
    in.sense = 'G';
    ASSERT_EQ(KStsp_construct_skeleton(&in, lp->graph.ncount), 0);
    in.sense = sense;
    lpcut c;
    KStsp_clear_lpcut(&c);
    // Registering puts the sets into the record's clique hash and fills c's clique references. The
    // rhs, sense, skeleton copy and mods are then set on c by hand before it joins the cut list.
    ASSERT_EQ(KStsp_register_cliques(&lp->cuts, &in, &c), 0);
    c.rhs = rhs;
    c.sense = sense;
    ASSERT_EQ(KStsp_copy_skeleton(&in.skel, &c.skel), 0);
    c.modcount = static_cast<int>(mods.size());
    // Mods are allocated only when there are any, so a cut without mods keeps its cleared mods
    // field with modcount 0.
    if (!mods.empty()) {
        c.mods = static_cast<lpcut_mod*>(KSutil_alloc_bytes(mods.size() * sizeof(lpcut_mod)));
        for (size_t i = 0; i < mods.size(); ++i) c.mods[i] = KStsp_make_mod(mods[i].first, mods[i].second);
    }
    // The add returns the cut's index, so any value from 0 up counts as success. in is released
    // only after the add, since c holds its own copy of the skeleton.
    ASSERT_GE(KStsp_add_cut_to_cutlist(&lp->cuts, &c), 0);
    KStsp_release_lpcut_in(&in);
}

// Loads the degree LP of the record's edges (cut rows too, as the numbering wants) and solves
// it, so that the LP can hand out a basis.
inline void LoadFixtureLp(tsp_lp_record* lp) {
    // Rows 0 to n-1 are the degree rows, with rhs 2 and sense 'E', followed by one row per cut.
    // Columns are the m edges, each with bounds 0 and 1 and the edge length as objective.
    const int n = lp->graph.ncount, m = lp->graph.ecount, k = lp->cuts.cutcount;
    std::vector<std::vector<std::pair<int, double>>> col(m);
    for (int e = 0; e < m; ++e) {
        // Each column has exactly two entries, a 1 in the degree rows of its two ends. Edge 8
        // (0-2), for instance, puts 1 in rows 0 and 2, and no column touches a cut row.
        col[e].push_back({lp->graph.edges[e].ends[0], 1.0});
        col[e].push_back({lp->graph.edges[e].ends[1], 1.0});
    }
    std::vector<double> rhs(n, 2.0);
    std::vector<char> sense(n, 'E');
    for (int i = 0; i < k; ++i) {
        rhs.push_back(0.0);  // rows that never bind: only the counts matter here
        sense.push_back('G');
    }
    std::vector<int> beg, cnt, ind;
    std::vector<double> val, obj, lo(m, 0.0), up(m, 1.0);
    for (int e = 0; e < m; ++e) {
        // beg and cnt give where each column starts in ind and val and how long it is, so column e
        // starts at 2e with count 2.
        beg.push_back(static_cast<int>(ind.size()));
        cnt.push_back(static_cast<int>(col[e].size()));
        for (auto [r, v] : col[e]) {
            ind.push_back(r);
            val.push_back(v);
        }
        obj.push_back(lp->graph.edges[e].len);
    }
    ASSERT_EQ(KSlp_init(&lp->lp), 0);
    ASSERT_EQ(KSlp_load_problem(lp->lp, "fixture", m, n + k, 1, obj.data(), rhs.data(), sense.data(), beg.data(),
                                cnt.data(), ind.data(), val.data(), lo.data(), up.data()),
              0);
    // Optimising must return 0. Setting each ring edge to 1 meets every degree row with value 2,
    // so the fixture LP is feasible.
    ASSERT_EQ(KSlp_opt(lp->lp, 1), 0);
}

// Fills a cleared record with every part (see above).
inline void BuildFixture(tsp_lp_record* lp, bool with_lp = true) {
    // m is 24 / 2 = 12 edges, each of length 10 + e: edge 0 (0-1) has length 10 and edge 11 (4-7)
    // has length 21.
    const int n = kFixtureNodes;
    const std::vector<int>& el = FixtureEdges();
    const int m = static_cast<int>(el.size()) / 2;
    std::vector<int> len;
    for (int e = 0; e < m; ++e) len.push_back(10 + e);
    ASSERT_EQ(KStsp_build_lpgraph(&lp->graph, n, m, el.data(), len.data()), 0);
    ASSERT_EQ(KStsp_build_lpadj(&lp->graph, 0, m), 0);

    // Both hashes are set up with size 2n = 16 before the first cut is registered.
    ASSERT_EQ(KStsp_init_cliquehash(&lp->cuts, 2 * n), 0);
    ASSERT_EQ(KStsp_init_dominohash(&lp->cuts, 2 * n), 0);
    // The set {0, 1, 2} appears in the first and third cut, so the clique hash meets it twice;
    // only those two cuts carry mods.
    AddFixtureCut(lp, {{0, 1, 2}}, 2, 'G', {{3, 1}, {7, -2}});
    AddFixtureCut(lp, {{0, 1, 2, 3}, {3, 4}, {2, 6}, {1, 7}}, 10, 'G', {});
    AddFixtureCut(lp, {{4, 5}, {0, 1, 2}}, 4, 'G', {{5, 127}});

    // with_lp false leaves lp->lp null; none of the parts built below reads it.
    if (with_lp) LoadFixtureLp(lp);

    // The single fixed edge is stored as the pair (2, 1), which is edge 1's ends in reverse order,
    // and edge 1's own fixed flag is set to match.
    lp->nfixededges = 1;
    lp->fixededges = static_cast<int*>(KSutil_alloc_bytes(2 * sizeof(int)));
    lp->fixededges[0] = 2;
    lp->fixededges[1] = 1;
    lp->graph.edges[1].fixed = 1;

    // Every pair i < j of the 8 nodes is listed, 28 edges in all, with length 100 i + j, so edge
    // 3-5 has length 305.
    std::vector<int> all, alllen;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            all.push_back(i);
            all.push_back(j);
            alllen.push_back(100 * i + j);
        }
    lp->fullcount = static_cast<int>(alllen.size());
    ASSERT_EQ(KStsp_edgelist_to_genadj(n, lp->fullcount, all.data(), alllen.data(), &lp->fulladj, &lp->fulladjspace), 0);
    lp->full_edges_valid = 1;

    // cutcount is taken from the pool, 3 here, so cut_pi gets one entry per cut: 0.125, 0.25 and
    // 0.375. node_pi runs from 1.5*0 - 4.25 = -4.25 to 1.5*7 - 4.25 = 6.25.
    lp->exact_dual = static_cast<exact_dual*>(KSutil_alloc_bytes(sizeof(exact_dual)));
    lp->exact_dual->cutcount = lp->cuts.cutcount;
    lp->exact_dual->node_pi = static_cast<bigguy*>(KSutil_alloc_bytes(n * sizeof(bigguy)));
    lp->exact_dual->cut_pi = static_cast<bigguy*>(KSutil_alloc_bytes(lp->cuts.cutcount * sizeof(bigguy)));
    for (int i = 0; i < n; ++i) lp->exact_dual->node_pi[i] = KSbigguy_dtobigguy(1.5 * i - 4.25);
    for (int i = 0; i < lp->cuts.cutcount; ++i) lp->exact_dual->cut_pi[i] = KSbigguy_dtobigguy(0.125 * (i + 1));

    // Depth 1 branches on edge 3-6 with rhs 1 and sense 'X'; depth 2 branches on a clique with rhs
    // 2 and sense 'L'.
    lp->branchdepth = 2;
    lp->branchhistory = static_cast<KStsp_branchobj*>(KSutil_alloc_bytes(2 * sizeof(KStsp_branchobj)));
    KStsp_init_branchobj(&lp->branchhistory[0]);
    KStsp_init_branchobj(&lp->branchhistory[1]);
    lp->branchhistory[0].depth = 1;
    lp->branchhistory[0].rhs = 1;
    lp->branchhistory[0].ends[0] = 3;
    lp->branchhistory[0].ends[1] = 6;
    lp->branchhistory[0].sense = 'X';
    lp->branchhistory[1].depth = 2;
    lp->branchhistory[1].rhs = 2;
    lp->branchhistory[1].sense = 'L';
    lp->branchhistory[1].clique = static_cast<lpclique*>(KSutil_alloc_bytes(sizeof(lpclique)));
    KStsp_clear_lpclique(lp->branchhistory[1].clique);
    // These are two segments given as lo, hi pairs: 1 to 2 and 5 to 6.
    const int segs[] = {1, 2, 5, 6};
    ASSERT_EQ(KStsp_seglist_to_lpclique(2, segs, lp->branchhistory[1].clique), 0);

    // Label "noname" with id 3 is what gives the files noname.003 in the tests.
    lp->problabel = KSutil_strdup("noname");
    lp->probname = KSutil_strdup("noname");
    lp->id = 3;
    lp->parent_id = 1;
    lp->upperbound = 1234.0;
    lp->lowerbound = 1200.5;
    lp->exact_lowerbound = KSbigguy_dtobigguy(1200.25);
    lp->infeasible = 0;
}

// Each cut as plain data: rhs, sense, its sets' segments, mods and atoms.
struct PlainCut {
    int rhs;
    char sense;
    std::vector<Segments> sets;
    std::vector<lpcut_mod> mods;
    std::vector<int> atoms;
    bool operator==(const PlainCut&) const = default;
};

// Each clique reference is looked up in the pool and turned into its (lo, hi) segments. A failed
// lookup fails the expectation and records an empty set.
inline std::vector<PlainCut> PlainCuts(cutpool* p) {
    std::vector<PlainCut> out;
    for (int i = 0; i < p->cutcount; ++i) {
        const lpcut& c = p->cuts[i];
        PlainCut pc{c.rhs, c.sense, {}, {}, {}};
        for (int j = 0; j < c.cliquecount; ++j) {
            lpclique* q = nullptr;
            EXPECT_EQ(KStsp_get_clique(p, c.cliques[j], &q), 0);
            Segments s;
            for (int k = 0; q != nullptr && k < q->segcount; ++k) s.push_back({q->nodes[k].lo, q->nodes[k].hi});
            pc.sets.push_back(s);
        }
        pc.mods.assign(c.mods, c.mods + c.modcount);
        pc.atoms.assign(c.skel.atoms, c.skel.atoms + c.skel.atomcount);
        out.push_back(pc);
    }
    return out;
}

// Each bigguy becomes its four words, so two exact numbers compare word for word rather than
// through a conversion to double.
inline std::vector<std::vector<int>> Words(const bigguy* b, int count) {
    std::vector<std::vector<int>> out;
    for (int i = 0; i < count; ++i) out.push_back({b[i].w0, b[i].w1, b[i].w2, b[i].w3});
    return out;
}

// The sections a file carried, by letter.
struct Sections {
    // e is edges, g the full edge set, c cuts, w warmstart, f fixed edges, d exact duals and i
    // branch history, as ExpectSameRecord reads them.
    bool e, g, c, w, f, d, i;
};

// Compares what the file carries of a with b, section by section; absent sections must have
// left b empty.
inline void ExpectSameRecord(tsp_lp_record* a, tsp_lp_record* b, const Sections& s) {
    // The header fields and the node count are compared whatever the sections.
    EXPECT_STREQ(b->problabel, a->problabel);
    EXPECT_EQ(b->id, a->id);
    EXPECT_EQ(b->parent_id, a->parent_id);
    EXPECT_EQ(b->upperbound, a->upperbound);
    EXPECT_EQ(b->lowerbound, a->lowerbound);
    EXPECT_EQ(KSbigguy_compare(b->exact_lowerbound, a->exact_lowerbound), 0);
    EXPECT_EQ(b->infeasible, a->infeasible);
    EXPECT_EQ(b->graph.ncount, a->graph.ncount);

    if (s.c) EXPECT_EQ(PlainCuts(&b->cuts), PlainCuts(&a->cuts));
    else EXPECT_EQ(b->cuts.cutcount, 0);
    // b's clique hash must pass its own check in every case, whether or not cuts were read.
    EXPECT_EQ(KStsp_cliquehash_check(&b->cuts), 0);

    if (s.e) {
        ASSERT_EQ(b->graph.ecount, a->graph.ecount);
        for (int e = 0; e < a->graph.ecount; ++e) {
            EXPECT_EQ(b->graph.edges[e].ends[0], a->graph.edges[e].ends[0]);
            EXPECT_EQ(b->graph.edges[e].ends[1], a->graph.edges[e].ends[1]);
            EXPECT_EQ(b->graph.edges[e].len, a->graph.edges[e].len);
            // A read edge keeps its fixed flag only when the fixed-edge section came too;
            // otherwise every flag must be 0.
            EXPECT_EQ(b->graph.edges[e].fixed, s.f ? a->graph.edges[e].fixed : 0);
        }
        EXPECT_EQ(b->graph.adjend, b->graph.ecount);
    } else {
        EXPECT_EQ(b->graph.ecount, 0);
    }

    if (s.f) {
        ASSERT_EQ(b->nfixededges, a->nfixededges);
        // Each fixed edge is two ints, so 2 * nfixededges entries are compared.
        EXPECT_EQ(std::vector<int>(b->fixededges, b->fixededges + 2 * b->nfixededges),
                  std::vector<int>(a->fixededges, a->fixededges + 2 * a->nfixededges));
    } else {
        EXPECT_EQ(b->nfixededges, 0);
        EXPECT_EQ(b->fixededges, nullptr);
    }

    if (s.w) {
        warmstart* w = nullptr;
        // The basis is compared with a fresh warmstart taken from a's LP, so a->lp must exist
        // whenever w is expected. That copy is released after the check.
        ASSERT_EQ(KSlp_get_warmstart(a->lp, &w), 0);
        ASSERT_NE(b->warmstart, nullptr);
        EXPECT_EQ(b->warmstart->ccount, w->ccount);
        EXPECT_EQ(b->warmstart->rcount, w->rcount);
        // Status arrays are compared as strings of ccount and rcount chars.
        EXPECT_EQ(std::string(b->warmstart->cstat, b->warmstart->ccount), std::string(w->cstat, w->ccount));
        EXPECT_EQ(std::string(b->warmstart->rstat, b->warmstart->rcount), std::string(w->rstat, w->rcount));
        KSlp_release_warmstart(&w);
    } else {
        EXPECT_EQ(b->warmstart, nullptr);
    }

    if (s.g) {
        ASSERT_EQ(b->fullcount, a->fullcount);
        EXPECT_EQ(b->full_edges_valid, 1);
        for (int v = 0; v < a->graph.ncount; ++v) {
            // Degrees must match before the entries are compared in order, end and length at each
            // slot.
            ASSERT_EQ(b->fulladj[v].deg, a->fulladj[v].deg);
            for (int k = 0; k < a->fulladj[v].deg; ++k) {
                EXPECT_EQ(b->fulladj[v].list[k].end, a->fulladj[v].list[k].end);
                EXPECT_EQ(b->fulladj[v].list[k].len, a->fulladj[v].list[k].len);
            }
        }
    } else {
        EXPECT_EQ(b->fullcount, 0);
        EXPECT_EQ(b->fulladj, nullptr);
        EXPECT_EQ(b->full_edges_valid, 0);
    }

    if (s.d) {
        ASSERT_NE(b->exact_dual, nullptr);
        ASSERT_EQ(b->exact_dual->cutcount, a->exact_dual->cutcount);
        // node_pi holds one entry per node and cut_pi one per recorded cut.
        EXPECT_EQ(Words(b->exact_dual->node_pi, a->graph.ncount), Words(a->exact_dual->node_pi, a->graph.ncount));
        EXPECT_EQ(Words(b->exact_dual->cut_pi, a->exact_dual->cutcount),
                  Words(a->exact_dual->cut_pi, a->exact_dual->cutcount));
    } else {
        EXPECT_EQ(b->exact_dual, nullptr);
    }

    if (s.i) {
        ASSERT_EQ(b->branchdepth, a->branchdepth);
        for (int k = 0; k < a->branchdepth; ++k) {
            const KStsp_branchobj& x = a->branchhistory[k];
            const KStsp_branchobj& y = b->branchhistory[k];
            EXPECT_EQ(y.depth, x.depth);
            EXPECT_EQ(y.rhs, x.rhs);
            EXPECT_EQ(y.ends[0], x.ends[0]);
            EXPECT_EQ(y.ends[1], x.ends[1]);
            EXPECT_EQ(y.sense, x.sense);
            // At each depth both records must agree on whether a clique is present before its
            // segments are compared.
            ASSERT_EQ(y.clique == nullptr, x.clique == nullptr);
            if (x.clique != nullptr) {
                ASSERT_EQ(y.clique->segcount, x.clique->segcount);
                for (int q = 0; q < x.clique->segcount; ++q) {
                    EXPECT_EQ(y.clique->nodes[q].lo, x.clique->nodes[q].lo);
                    EXPECT_EQ(y.clique->nodes[q].hi, x.clique->nodes[q].hi);
                }
            }
        }
    } else {
        EXPECT_EQ(b->branchdepth, 0);
    }
}

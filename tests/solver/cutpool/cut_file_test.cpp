/*
 * Tests writing and reading bit-packed cut files: a pool's sets, dominos and cuts are written and
 * then read back, either into a new pool with a cut hash or into tables the caller already set up.
 * CutFile writes such a file field by field, so a test can put any count, reference or segment
 * into it. GoodFile gives the valid baseline that the damage, truncation, fuzz and
 * failed-allocation tests change. A read that fails must return -1 and leave unchanged every
 * counter and table presence that PoolState records. An accepted file must give hash tables that
 * pass their checks and must write out and read in again. The file tests run inside InTempDir.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "solver/base/cutpool/cut_file.h"
#include "tests/solver/cutpool/pool_fixture.h"
#include "tests/solver/cwd_fixture.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;
using ByteList = std::vector<unsigned char>;
using Segs = std::vector<std::pair<int, int>>;

// A pool record as a new pool starts: nothing set up.
struct EmptyPool {
    cutpool *p;
    EmptyPool() {
        // A zero-filled record, except that both free heads are set to -1 rather than left at 0.
        p = static_cast<cutpool *>(KSutil_alloc_bytes(sizeof(cutpool)));
        *p = cutpool{};
        p->cliquefree = p->dominofree = -1;
    }
    ~EmptyPool() { KStsp_release_cutpool(&p); }
};

// What a failed read must give back.
struct PoolState {
    int cutcount, cutspace, cliqueend, cliquespace, cliquefree, dominoend, dominospace, dominofree;
    int cliquehashsize, dominohashsize, cuthash_elems;
    bool cuts, cliques, dominos, cuthash;
    explicit PoolState(const cutpool *p)
        : cutcount(p->cutcount), cutspace(p->cutspace), cliqueend(p->cliqueend), cliquespace(p->cliquespace),
          cliquefree(p->cliquefree), dominoend(p->dominoend), dominospace(p->dominospace), dominofree(p->dominofree),
          cliquehashsize(p->cliquehashsize), dominohashsize(p->dominohashsize),
          cuthash_elems(p->cuthash.table ? p->cuthash.nelem : -1), cuts(p->cuts), cliques(p->cliques),
          dominos(p->dominos), cuthash(p->cuthash.table) {}
    auto Tie() const {
        return std::tie(cutcount, cutspace, cliqueend, cliquespace, cliquefree, dominoend, dominospace, dominofree,
                        cliquehashsize, dominohashsize, cuthash_elems, cuts, cliques, dominos, cuthash);
    }
    bool operator==(const PoolState& o) const { return Tie() == o.Tie(); }
};

void ExpectSameState(cutpool *p, const PoolState& before) {
    EXPECT_TRUE(PoolState(p) == before);
    // The hash checks run only for tables that have a size, since a fresh record has none.
    if (p->cliquehashsize) {
        EXPECT_EQ(KStsp_cliquehash_check(p), 0);
    }
    if (p->dominohashsize) {
        EXPECT_EQ(KStsp_dominohash_check(p), 0);
    }
}

int ReadFile(const char *name, cutpool *pool, int mods, int buildhash, int *ncount) {
    KS_SFILE *f = KSutil_sopen(name, "r");
    EXPECT_NE(f, nullptr);
    // -2 marks a file that could not be opened, apart from the read's own -1.
    if (f == nullptr) return -2;
    int rc = KStsp_read_cuts(f, ncount, pool, mods, buildhash);
    KSutil_sclose(f);
    return rc;
}

int WriteFile(const char *name, cutpool *pool, int ncount, int mods) {
    KS_SFILE *f = KSutil_sopen(name, "w");
    EXPECT_NE(f, nullptr);
    int rc = KStsp_write_cuts(f, ncount, pool, mods);
    // The write's return is passed back, but closing the file must succeed on its own.
    EXPECT_EQ(KSutil_sclose(f), 0);
    return rc;
}

// A cut file spelled out field by field, so that tests can write any count or reference.
struct FileCut {
    int rhs;
    char sense;
    std::vector<int> refs;
    std::vector<int> drefs;
    std::vector<int> atoms;
    std::vector<std::pair<int, int>> mods;  // node, multiplier integer
    // Any value other than -1 lets the written count disagree with the list that follows it.
    int cliquecount = -1;                   // -1: the number of refs
    int dominocount = -1;
    int modcount = -1;
};

struct CutFile {
    int version = 2;
    int ncount = 12;
    std::vector<Segs> sets;
    std::vector<std::pair<Segs, Segs>> dominos;
    std::vector<FileCut> cuts;
    bool mods = false;
    int K = -1, D = -1, N = -1;  // -1: the true counts

    void Write(const char *name) const {
        KS_SFILE *f = KSutil_sopen(name, "w");
        ASSERT_NE(f, nullptr);
        // nb is the bit width of node numbers, segment ends and segment counts; cb and db are the
        // reference widths. They come from the true numbers of sets and dominos, so overriding K
        // or D does not change them.
        int nb = KSutil_bits_needed(ncount);
        int k = static_cast<int>(sets.size()), d = static_cast<int>(dominos.size());
        int cb = KSutil_bits_needed(k), db = KSutil_bits_needed(d);
        // A set is written as its segment count, then lo and hi for each segment, all in nb bits.
        auto set = [&](const Segs& s) {
            KSutil_swrite_bits(f, static_cast<int>(s.size()), nb);
            for (auto [lo, hi] : s) {
                KSutil_swrite_bits(f, lo, nb);
                KSutil_swrite_bits(f, hi, nb);
            }
        };
        // The header order is: version char, ncount, the set count and the sets, then (in version
        // 2 only) the domino count and both halves of each domino, and finally the cut count.
        KSutil_swrite_char(f, version);
        KSutil_swrite_int(f, ncount);
        KSutil_swrite_int(f, K == -1 ? k : K);
        for (const Segs& s : sets) set(s);
        if (version == 2) {
            KSutil_swrite_int(f, D == -1 ? d : D);
            for (const auto& [a, b] : dominos) {
                set(a);
                set(b);
            }
        }
        KSutil_swrite_int(f, N == -1 ? static_cast<int>(cuts.size()) : N);
        for (const FileCut& c : cuts) {
            // Per cut: clique count, domino count (version 2 only), rhs, sense, set references in
            // cb bits, domino references in db bits, the optional mods, a zero type char, and then
            // the atom count and atoms in nb bits.
            KSutil_swrite_int(f, c.cliquecount == -1 ? static_cast<int>(c.refs.size()) : c.cliquecount);
            if (version == 2)
                KSutil_swrite_int(f, c.dominocount == -1 ? static_cast<int>(c.drefs.size()) : c.dominocount);
            KSutil_swrite_int(f, c.rhs);
            KSutil_swrite_char(f, c.sense);
            for (int r : c.refs) KSutil_swrite_bits(f, r, cb);
            for (int r : c.drefs) KSutil_swrite_bits(f, r, db);
            if (mods) {
                KSutil_swrite_int(f, c.modcount == -1 ? static_cast<int>(c.mods.size()) : c.modcount);
                for (auto [node, mult] : c.mods) {
                    KSutil_swrite_bits(f, node, nb);
                    KSutil_swrite_int(f, mult);
                }
            }
            KSutil_swrite_char(f, 0);
            KSutil_swrite_bits(f, static_cast<int>(c.atoms.size()), nb);
            for (int a : c.atoms) KSutil_swrite_bits(f, a, nb);
        }
        ASSERT_EQ(KSutil_sclose(f), 0);
    }
};

// Two combs sharing a handle and a domino cut, on 12 nodes.
CutFile GoodFile() {
    CutFile f;
    f.mods = true;
    // Five sets given as segment lists; for example, {1, 1} and {7, 7} make the set {1, 7}.
    f.sets = {{{0, 3}}, {{3, 4}}, {{1, 1}, {7, 7}}, {{2, 2}, {9, 9}}, {{5, 6}}};
    f.dominos = {{{{8, 8}}, {{10, 11}}}, {{{1, 1}}, {{4, 4}}}};
    // Set 0 is the handle of all three cuts, and each set and domino is referred to by some cut.
    // The last cut holds both dominos with sense 'L'. The read test expects the file multiplier
    // integer 127 to come back as -1 and 129 as 1.
    f.cuts = {{10, 'G', {0, 1, 2, 3}, {}, {0, 1, 2, 3, 4, 5, 7, 9}, {{4, 127}}},
              {8, 'G', {0, 1, 4}, {}, {0, 3, 4, 5, 7}, {}},
              {5, 'L', {0}, {0, 1}, {}, {{11, 129}, {2, 127}}}};
    return f;
}

class CutFileTest : public InTempDir {};

TEST_F(CutFileTest, HandWorkedBytes) {
    PoolPtr pool(6);
    CutIn cut({{0, 1}, {3}}, 3, 6);  // skeleton {0, 2, 3}
    ASSERT_EQ(KStsp_add_to_cutpool_lpcut_in(pool.p, &cut.cut), 0);
    // The pool form is written without the mod section.
    ASSERT_EQ(KStsp_write_cutpool(6, "p.pul", pool.p), 0);
    const ByteList head = {0x02, 0, 0, 0, 6, 0, 0, 0, 2,
                           0x20, 0x96, 0xC0,  // 001 000 001 | 001 011 011
                           0, 0, 0, 0,        // no dominos
                           0, 0, 0, 1,        // one cut
                           0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 'G',
                           0x10};  // references 0 and 1 in two bits each
    const ByteList skel = {0x00, 0x61, 0x30};  // type 0; 3 atoms 0, 2, 3 in three bits each
    ByteList want = head;
    want.insert(want.end(), skel.begin(), skel.end());
    EXPECT_EQ(Bytes("p.pul"), want);

    // The problem file's form carries the modifications: node 4 with multiplier -1.
    pool->cuts[0].mods = static_cast<lpcut_mod *>(KSutil_alloc_bytes(sizeof(lpcut_mod)));
    pool->cuts[0].mods[0] = KStsp_make_mod(4, -1);
    pool->cuts[0].modcount = 1;
    ASSERT_EQ(WriteFile("m.cut", pool.p, 6, 1), 0);
    want = head;
    for (unsigned char b : {0, 0, 0, 1, 0x80, 0, 0, 0, 127}) want.push_back(b);
    want.insert(want.end(), skel.begin(), skel.end());
    EXPECT_EQ(Bytes("m.cut"), want);
}

TEST_F(CutFileTest, ReferenceWidthFollowsTheNumberOfSetsWritten) {
    // One cut on 1000 nodes (nb = 10) using k distinct one-node sets.
    struct Case {
        int sets, cb;
    };
    const Case cases[] = {{5, 3}, {4, 3}, {3, 2}, {2, 2}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sets);
        PoolPtr pool(1000);
        std::vector<NodeSet> sets;
        // The sets {0}, {2}, {4} and so on each hold one node and are all distinct.
        for (int i = 0; i < c.sets; i++) sets.push_back({2 * i});
        CutIn cut(sets, 2, 1000);
        ASSERT_EQ(KStsp_add_to_cutpool_lpcut_in(pool.p, &cut.cut), 0);
        ASSERT_EQ(KStsp_write_cutpool(1000, "w.pul", pool.p), 0);
        ByteList b = Bytes("w.pul");
        // The references start after: the version char, ncount, K, the sets (30 bits each, padded
        // to a byte), D, N, the clique count, domino count and rhs (12 bytes), and the sense. For
        // five sets that is 1 + 4 + 4 + 19 + 4 + 4 + 12 + 1 = 49.
        const size_t refs = 1 + 4 + 4 + (30 * c.sets + 7) / 8 + 4 + 4 + 12 + 1;
        // The skeleton is a type char, then the atom count and sets + 1 atoms at 10 bits each,
        // padded to a byte.
        const size_t skel = 1 + (10 * (c.sets + 2) + 7) / 8;  // the sets' atoms and the outside one
        ASSERT_EQ(b.size(), refs + (c.sets * c.cb + 7) / 8 + skel);
        for (int i = 0; i < c.sets; i++) {
            int v = 0;
            // Reads reference i most significant bit first; it must be i, so the sets are referred
            // to in the order they were written.
            for (int bit = i * c.cb; bit < (i + 1) * c.cb; bit++) v = 2 * v + ((b[refs + bit / 8] >> (7 - bit % 8)) & 1);
            EXPECT_EQ(v, i);
        }
    }
}

// Pools to round-trip: combs sharing sets, dominos, freed slots, nothing.
void FillCombs(cutpool *p) {
    // Cuts a and b share their first two sets, so those sets are stored once and counted twice.
    CutIn a({{0, 1, 2, 3}, {3, 4}, {1, 7}, {2, 9}}, 10, 12);
    CutIn b({{0, 1, 2, 3}, {3, 4}, {5, 6}}, 8, 12);
    CutIn c({{5, 6, 7, 8}, {8, 9}, {4, 5}, {6, 11}}, 10, 12, 'L');
    for (lpcut_in *x : {&a.cut, &b.cut, &c.cut}) ASSERT_EQ(KStsp_add_to_cutpool_lpcut_in(p, x), 0);
}

TEST_F(CutFileTest, WrittenReadAndWrittenAgainGivesTheSameBytes) {
    struct Case {
        const char *name;
        std::function<void(cutpool *)> fill;
    };
    const Case cases[] = {
        {"combs", FillCombs},
        {"dominos",
         [](cutpool *p) {
             FillCombs(p);
             CutIn sub({{3, 4, 5}}, 2, 12);
             ASSERT_EQ(KStsp_add_to_cutpool_lpcut_in(p, &sub.cut), 0);
             lpcut_in d;
             KStsp_clear_lpcut_in(&d);
             // The subtour cut just added sits at index 3; it is copied out so that dominos can be
             // attached to it.
             ASSERT_EQ(KStsp_lpcut_to_lpcut_in(p, &p->cuts[3], &d), 0);
             d.dominos = static_cast<lpdomino *>(KSutil_alloc_bytes(2 * sizeof(lpdomino)));
             d.dominocount = 2;
             for (int i = 0; i < 2; i++) {
                 KStsp_clear_lpdomino(&d.dominos[i]);
                 // Domino i has halves {i, 10} and {11 - i}.
                 int a[] = {i, 10}, b[] = {11 - i};
                 ASSERT_EQ(KStsp_array_to_lpclique(a, 2, &d.dominos[i].sets[0]), 0);
                 ASSERT_EQ(KStsp_array_to_lpclique(b, 1, &d.dominos[i].sets[1]), 0);
             }
             d.rhs = 7;
             ASSERT_EQ(KStsp_add_to_cutpool_lpcut_in(p, &d), 0);
             // The pool add has been checked, so the local copy is released here.
             KStsp_release_lpcut_in(&d);
         }},
        {"freed slots: positions stay dense",
         [](cutpool *p) {
             FillCombs(p);
             KStsp_delete_cut_from_cutlist(p, 0);  // frees {1, 7} and {2, 9}
         }},
        {"empty", [](cutpool *) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int mods : {0, 1}) {
            PoolPtr pool(12);
            c.fill(pool.p);
            // Mods go on cut 0 only when there is one; the empty pool skips them.
            if (mods && pool->cutcount > 0) {
                pool->cuts[0].mods = static_cast<lpcut_mod *>(KSutil_alloc_bytes(2 * sizeof(lpcut_mod)));
                pool->cuts[0].mods[0] = KStsp_make_mod(11, 1);
                pool->cuts[0].mods[1] = KStsp_make_mod(0, -3);
                pool->cuts[0].modcount = 2;
            }
            ASSERT_EQ(WriteFile("a.pul", pool.p, 12, mods), 0);

            // The pool file reads into a new pool; the problem file's section into tables set up
            // by the caller.
            cutpool *back = nullptr;
            int n = 0;
            // The pool form is read by file name into a new pool. The problem file's form with
            // mods is read with buildhash 0 into tables that init_cutpool set up.
            if (!mods) {
                ASSERT_EQ(KStsp_init_cutpool(&n, "a.pul", &back), 0);
                EXPECT_EQ(n, 12);
                EXPECT_EQ(KStsp_cutpool_check(back), 0);
            } else {
                int twelve = 12;
                ASSERT_EQ(KStsp_init_cutpool(&twelve, nullptr, &back), 0);
                ASSERT_EQ(ReadFile("a.pul", back, 1, 0, &n), 0);
            }
            EXPECT_EQ(back->cutcount, pool->cutcount);
            EXPECT_EQ(KStsp_cliquehash_check(back), 0);
            EXPECT_EQ(KStsp_dominohash_check(back), 0);
            ASSERT_EQ(WriteFile("b.pul", back, 12, mods), 0);
            // Identical bytes mean that reading loses nothing the writer puts out.
            EXPECT_EQ(Bytes("a.pul"), Bytes("b.pul"));
            KStsp_release_cutpool(&back);
        }
    }
}

TEST_F(CutFileTest, OnlyReferredSetsAreWrittenAndRefcountsAreChecked) {
    PoolPtr pool(12);
    FillCombs(pool.p);
    ASSERT_EQ(KStsp_write_cutpool(12, "a.pul", pool.p), 0);
    int extra[] = {10, 11};
    lpclique c;
    KStsp_clear_lpclique(&c);
    ASSERT_EQ(KStsp_array_to_lpclique(extra, 2, &c), 0);
    // This clique is registered but no cut refers to it; b.pul matches a.pul, so it is not
    // written.
    int slot = KStsp_register_clique(pool.p, &c);
    KStsp_release_lpclique(&c);
    ASSERT_EQ(KStsp_write_cutpool(12, "b.pul", pool.p), 0);
    EXPECT_EQ(Bytes("a.pul"), Bytes("b.pul"));
    KStsp_unregister_clique(pool.p, slot);

    // One extra count makes the stored refcount disagree with the writer's count, and the write
    // fails with 1.
    pool->cliques[1].refcount++;
    CaptureStderr();
    EXPECT_EQ(KStsp_write_cutpool(12, "c.pul", pool.p), 1);
    EXPECT_EQ(GetCapturedStderr(), "ERROR in refcount for clique 1\nKStsp_write_cuts failed\n");
    pool->cliques[1].refcount--;

    CutFile f = GoodFile();
    f.Write("g.cut");
    EmptyPool dp;
    int n = 0;
    ASSERT_EQ(ReadFile("g.cut", dp.p, 1, 1, &n), 0);
    // Only one cut uses domino 1, so a stored refcount of 2 is refused.
    dp.p->dominos[1].refcount = 2;
    KS_SFILE *out = KSutil_sopen("h.cut", "w");
    CaptureStderr();
    EXPECT_EQ(KStsp_write_cuts(out, 12, dp.p, 1), 1);
    EXPECT_EQ(GetCapturedStderr(), "ERROR in ref for domino 1 (1, 2)\n");
    KSutil_sclose(out);

    CaptureStderr();
    // Writing the pool with no file name is refused with 1.
    EXPECT_EQ(KStsp_write_cutpool(12, nullptr, pool.p), 1);
    EXPECT_EQ(GetCapturedStderr(), "pool file name not set\n");
}

TEST_F(CutFileTest, ReadsWhatTheFileSays) {
    CutFile f = GoodFile();
    f.Write("g.cut");
    EmptyPool p;
    int n = 0;
    ASSERT_EQ(ReadFile("g.cut", p.p, 1, 1, &n), 0);
    EXPECT_EQ(n, 12);
    ASSERT_EQ(p.p->cutcount, 3);
    const lpcut& c0 = p.p->cuts[0];
    EXPECT_EQ(c0.rhs, 10);
    EXPECT_EQ(c0.sense, 'G');
    // A cut read from a file starts with branch and age at 0.
    EXPECT_EQ(c0.branch, 0);
    EXPECT_EQ(c0.age, 0);
    ASSERT_EQ(c0.modcount, 1);
    EXPECT_EQ(KStsp_mod_node(c0.mods[0]), 4);
    EXPECT_EQ(KStsp_mod_mult(c0.mods[0]), -1);
    EXPECT_EQ(KStsp_mod_mult(p.p->cuts[2].mods[0]), 1);
    // The third reference of cut 0 is set 2, which is {1, 7}.
    EXPECT_EQ(Nodes(p.p->cliques[c0.cliques[2]]), (NodeSet{1, 7}));
    EXPECT_EQ(p.p->cliques[0].refcount, 3);  // the handle of three cuts
    EXPECT_EQ(p.p->cuts[2].dominocount, 2);
    EXPECT_EQ(c0.skel.atomcount, 8);
    EXPECT_EQ(KStsp_cutpool_check(p.p), 0);

    // Version 1: no domino section, no domino count per cut.
    CutFile v1;
    v1.version = 1;
    v1.sets = {{{0, 2}}, {{2, 3}}};
    v1.cuts = {{4, 'G', {0, 1}, {}, {0, 2, 3, 4}, {}}, {2, 'G', {1}, {}, {0, 2, 4}, {}}};
    v1.Write("v1.pul");
    cutpool *q = nullptr;
    int m = 0;
    // m = 0 takes the node count from the file, as PoolFileOpening shows for values that are not
    // positive.
    ASSERT_EQ(KStsp_init_cutpool(&m, "v1.pul", &q), 0);
    ASSERT_EQ(q->cutcount, 2);
    EXPECT_EQ(q->cuts[0].dominocount, 0);
    EXPECT_EQ(q->cuts[1].dominocount, 0);
    EXPECT_EQ(Nodes(q->cliques[q->cuts[1].cliques[0]]), (NodeSet{2, 3}));
    EXPECT_EQ(q->cliques[1].refcount, 2);
    EXPECT_EQ(KStsp_cutpool_check(q), 0);
    KStsp_release_cutpool(&q);

    // Two equal cuts: both are kept, the hash holds the first.
    CutFile dup;
    dup.sets = {{{0, 2}}, {{5, 5}}};
    dup.cuts = {{4, 'G', {1, 0}, {}, {0, 3, 5}, {}}, {4, 'G', {0, 1}, {}, {0, 3, 5}, {}}};
    dup.Write("dup.pul");
    CaptureStdout();
    m = 0;
    ASSERT_EQ(KStsp_init_cutpool(&m, "dup.pul", &q), 0);
    EXPECT_EQ(GetCapturedStdout(), "1 duplicates detected in pool\n");
    EXPECT_EQ(q->cutcount, 2);
    // Both cuts stay in the list, but the hash holds only one entry, and set 0 is counted by both.
    EXPECT_EQ(q->cuthash.nelem, 1);
    EXPECT_EQ(q->cliques[0].refcount, 2);
    EXPECT_EQ(q->cuts[0].cliques[0], 0);  // sorted for the hash
    EXPECT_EQ(q->cuts[0].cliques[1], 1);
    KStsp_release_cutpool(&q);
}

TEST_F(CutFileTest, PoolFileOpening) {
    CutFile f = GoodFile();
    f.mods = false;
    for (FileCut& c : f.cuts) c.mods.clear();
    f.Write("g.pul");
    struct Case {
        const char *file;
        int ncount;
        int rc;
        int after;  // the node count afterwards
        std::string err;
    };
    // A node count of 0 or below takes the file's 12. A different positive count fails and keeps
    // the caller's value.
    const Case cases[] = {
        {"g.pul", 12, 0, 12, ""},
        {"g.pul", 0, 0, 12, ""},
        {"g.pul", -3, 0, 12, ""},
        {"g.pul", 13, 1, 13, "cutpool g.pul does not have the correct ncount\n"},
        {nullptr, 12, 1, 12, "pool file name is not set\n"},
        {"missing.pul", 12, 1, 12, "Couldn't open for input\nInvalid descriptor -1\nKSutil_sopen failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "none");
        EmptyPool p;
        int n = c.ncount;
        CaptureStderr();
        EXPECT_EQ(read_cutpool(c.file, &n, p.p), c.rc);
        std::string err = GetCapturedStderr();
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
        EXPECT_EQ(n, c.after);
    }
    // q starts as a non-null value that is not a pool, so finding nullptr afterwards shows
    // init_cutpool resets it on failure.
    cutpool *q = reinterpret_cast<cutpool *>(&f);
    int n = 13;
    CaptureStderr();
    EXPECT_EQ(KStsp_init_cutpool(&n, "g.pul", &q), 1);
    EXPECT_EQ(GetCapturedStderr(), "cutpool g.pul does not have the correct ncount\nread_cutpool failed\n");
    EXPECT_EQ(q, nullptr);
}

// ---- damaged files ----------------------------------------------------------------------------

// Reads name into a new pool (pool file form) and into caller tables (problem file form): a
// refusal gives -1 and the pool as it was; an accepted file gives a consistent, writable pool.
void ReadDamaged(const char *name, bool expect_refusal, const std::string& trace) {
    SCOPED_TRACE(trace);
    // With buildhash 1, the file is read into a fresh empty record; with 0, into tables already
    // set up for 12 nodes.
    for (int buildhash : {1, 0}) {
        EmptyPool fresh;
        PoolPtr tables(12);
        cutpool *p = buildhash ? fresh.p : tables.p;
        PoolState before(p);
        int n = -7;
        CaptureStderr();
        CaptureStdout();
        int rc = ReadFile(name, p, 1, buildhash, &n);
        GetCapturedStdout();
        std::string err = GetCapturedStderr();
        // Every refusal must be -1, so the file must have opened, and the record must be exactly
        // as it was.
        if (rc != 0) {
            EXPECT_EQ(rc, -1);
            ExpectSameState(p, before);
            continue;
        }
        EXPECT_FALSE(expect_refusal) << err;
        EXPECT_EQ(KStsp_cliquehash_check(p), 0);
        EXPECT_EQ(KStsp_dominohash_check(p), 0);
        // An accepted pool must write out with mods and read back with the same number of cuts.
        ASSERT_EQ(WriteFile("again.cut", p, n, 1), 0);
        EmptyPool back;
        int m = 0;
        EXPECT_EQ(ReadFile("again.cut", back.p, 1, 1, &m), 0);
        EXPECT_EQ(back.p->cutcount, p->cutcount);
    }
}

TEST_F(CutFileTest, EveryTruncatedFileIsRefused) {
    GoodFile().Write("g.cut");
    ByteList full = Bytes("g.cut");
    // Every proper prefix is tried, including the empty file.
    for (size_t len = 0; len < full.size(); len++) {
        Write("t.cut", std::string(full.begin(), full.begin() + static_cast<long>(len)));
        ReadDamaged("t.cut", true, "prefix " + std::to_string(len));
    }
}

TEST_F(CutFileTest, DamagedCountsAndReferencesAreRefused) {
    struct Case {
        const char *name;
        std::function<void(CutFile&)> damage;
    };
    const Case cases[] = {
        {"version 3", [](CutFile& f) { f.version = 3; }},
        {"negative node count", [](CutFile& f) { f.ncount = -12; }},
        {"negative set count", [](CutFile& f) { f.K = -1 - 0x100; }},
        {"set count beyond the file", [](CutFile& f) { f.K = 1 << 28; }},
        {"negative domino count", [](CutFile& f) { f.D = -2; }},
        {"domino count beyond the file", [](CutFile& f) { f.D = 1 << 28; }},
        {"negative cut count", [](CutFile& f) { f.N = -2; }},
        {"cut count beyond the file", [](CutFile& f) { f.N = 1 << 24; }},
        {"negative clique count", [](CutFile& f) { f.cuts[1].cliquecount = -3; }},
        {"clique count beyond the file", [](CutFile& f) { f.cuts[1].cliquecount = 1 << 30; }},
        {"negative domino count of a cut", [](CutFile& f) { f.cuts[2].dominocount = -4; }},
        {"negative modification count", [](CutFile& f) { f.cuts[0].modcount = -2; }},
        {"modification count beyond the file", [](CutFile& f) { f.cuts[0].modcount = 1 << 29; }},
        {"set reference past K", [](CutFile& f) { f.cuts[0].refs[3] = 6; }},  // 3 bits hold up to 7
        {"domino reference past D", [](CutFile& f) { f.cuts[2].drefs[1] = 3; }},
        {"a set no cut uses", [](CutFile& f) { f.cuts[1].refs[2] = 0; }},
        {"a domino no cut uses", [](CutFile& f) { f.cuts[2].drefs[1] = 0; }},
        {"segment past the node count", [](CutFile& f) { f.sets[4] = {{5, 12}}; }},
        {"segment with lo above hi", [](CutFile& f) { f.sets[4] = {{6, 5}}; }},
        {"domino segment past the node count", [](CutFile& f) { f.dominos[0].second = {{10, 13}}; }},
        {"modified node past the node count", [](CutFile& f) { f.cuts[2].mods[1].first = 12; }},
        {"modified rhs above the int range",
         [](CutFile& f) {
             // Keeping only the mod read as +1 leaves nothing to cancel it, so the rhs adjusted
             // for mods passes INT_MAX.
             f.cuts[2].rhs = INT_MAX;
             f.cuts[2].mods = {{11, 129}};
         }},
        {"modified rhs below the int range", [](CutFile& f) { f.cuts[0].rhs = INT_MIN; }},
        {"atom past the node count", [](CutFile& f) { f.cuts[0].atoms[7] = 14; }},
        {"sense 'E'", [](CutFile& f) { f.cuts[1].sense = 'E'; }},
        {"sense 0", [](CutFile& f) { f.cuts[0].sense = 0; }},
        {"dominos with two cliques", [](CutFile& f) { f.cuts[2].refs = {0, 4}; }},
        {"dominos with no clique", [](CutFile& f) { f.cuts[2].refs = {}; }},
        {"two equal sets", [](CutFile& f) { f.sets[4] = f.sets[1]; }},
    };
    for (const Case& c : cases) {
        CutFile f = GoodFile();
        c.damage(f);
        f.Write("d.cut");
        ReadDamaged("d.cut", true, c.name);
    }
    // Repeated references within a cut stay legal, and so do modifications that cancel at the
    // top of the int range.
    CutFile f = GoodFile();
    f.cuts[1].refs = {0, 4, 4, 1};
    f.Write("r.cut");
    ReadDamaged("r.cut", false, "repeated reference");
    f = GoodFile();
    // With both of cut 2's mods, which read as +1 and -1, the adjustment cancels; INT_MAX is
    // accepted and stored as written.
    f.cuts[2].rhs = INT_MAX;
    f.Write("m.cut");
    EmptyPool fresh;
    int n = 0;
    EXPECT_EQ(ReadFile("m.cut", fresh.p, 1, 1, &n), 0);
    ASSERT_EQ(fresh.p->cutcount, 3);
    EXPECT_EQ(fresh.p->cuts[2].rhs, INT_MAX);
}

TEST_F(CutFileTest, FuzzedBytesNeverCorruptThePool) {
    GoodFile().Write("g.cut");
    const ByteList full = Bytes("g.cut");
    for (size_t i = 0; i < full.size(); i++) {
        const unsigned char b = full[i];
        // Each byte is tried with its low bit, high bit and bit 4 flipped, and set to 0 and to
        // 0xFF; a value equal to the original is skipped.
        for (unsigned char v : {static_cast<unsigned char>(b ^ 0x01), static_cast<unsigned char>(b ^ 0x80),
                                static_cast<unsigned char>(b ^ 0x10), static_cast<unsigned char>(0x00),
                                static_cast<unsigned char>(0xFF)}) {
            if (v == b) continue;
            ByteList damaged = full;
            damaged[i] = v;
            Write("f.cut", std::string(damaged.begin(), damaged.end()));
            // Either outcome is allowed, but a refusal must leave the record as it was, and an
            // acceptance must round-trip.
            ReadDamaged("f.cut", false, "byte " + std::to_string(i) + " = " + std::to_string(v));
        }
    }
}

TEST_F(CutFileTest, ReadsThatRunOutOfMemoryGiveThePoolBack) {
    GoodFile().Write("g.cut");
    int failures = 0;
    for (int succeed = 0;; succeed++) {
        EmptyPool p;
        PoolState before(p.p);
        KS_SFILE *f = KSutil_sopen("g.cut", "r");
        ASSERT_NE(f, nullptr);
        int n = 0, rc;
        CaptureStderr();
        {
            // The object lets succeed allocations through and then fails the rest; it goes out of
            // scope before the checks, so they allocate normally.
            FailAllocAfter fail(succeed);
            rc = KStsp_read_cuts(f, &n, p.p, 1, 1);
        }
        GetCapturedStderr();
        KSutil_sclose(f);
        if (rc == 0) {
            EXPECT_EQ(p.p->cutcount, 3);
            break;
        }
        failures++;
        EXPECT_EQ(rc, -1);
        ExpectSameState(p.p, before);
    }
    // The loop raises succeed until the read completes, so more than 10 allocations must have been
    // failed and recovered from along the way.
    EXPECT_GT(failures, 10);
}

// ---- remote pool ------------------------------------------------------------------------------

TEST(RemotePool, TheAbsentServerIsReportedAndTheSolveGoesOn) {
    PoolPtr pool(12);
    FillCombs(pool.p);
    CaptureStderr();
    // With no server, the send fails with a nonzero return, and no cut counts as saved.
    EXPECT_NE(KStsp_send_newcuts(12, pool.p, "server", 24869), 0);
    EXPECT_EQ(GetCapturedStderr(), "KSutil_swrite_char failed\n");
    EXPECT_EQ(pool->savecount, 0);

    Support s = TwoTours(12, 1);
    // list starts non-null, so finding nullptr afterwards shows it was reset.
    lpcut_in *list = reinterpret_cast<lpcut_in *>(&s);
    int count = -1;
    double viol = -1;
    CaptureStderr();
    // The search reports its failure on stderr but returns 0, leaving no cuts and zero violation,
    // so the solve can go on.
    EXPECT_EQ(KStsp_search_remotepool("server", 24869, &list, &count, &viol, 12, s.Edges(), s.elist.data(),
                                      s.x.data()), 0);
    EXPECT_EQ(GetCapturedStderr(), "KSutil_swrite_char failed\nFailure in KStsp_search_remotepool, continuing anyway\n");
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(viol, 0.0);
}

}  // namespace

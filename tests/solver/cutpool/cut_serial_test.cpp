// Serial forms: bytes of a small example worked out by hand, round trips of every form, the
// node width, and truncated or corrupted inputs refused without a crash.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "solver/base/util/sfile.h"
#include "tests/solver/cutpool/cut_fixture.h"
#include "tests/solver/cwd_fixture.h"

namespace {

using ByteList = std::vector<unsigned char>;

// The tests write files by bare name, such as cut.bin and w.bin, and read them back through Bytes.
// Both Write and Bytes come from the InTempDir base.
class CutSerial : public InTempDir {
protected:
    // Builds the string from the byte range so that embedded zero bytes, which are common in the
    // count headers, are kept rather than ending the string.
    static void WriteBytes(const std::string& name, const ByteList& bytes) {
        Write(name, std::string(bytes.begin(), bytes.end()));
    }
};

// A pool holding the sets of one comb and one domino cut, and the two stored cuts.
struct StoredCuts {
    // Owns every registered clique and domino. comb and dom below refer to its slots by index, so
    // the pool must outlive any write of them.
    PoolTables t;
    // Slot numbers returned by KStsp_register_clique and KStsp_register_domino. The lpcut fields
    // point at these slots instead of holding the sets themselves.
    int comb_cliques[3];
    int dom_clique[1];
    int dom_dominos[2];
    // Six atoms, all below the node count of 10 that the tests use, so the skeleton can be written
    // at that width.
    int comb_atoms[6] = {0, 1, 3, 4, 5, 7};
    // comb and dom point into this struct's own arrays. PoolTables forbids copying, which keeps
    // StoredCuts from being copied with its pointers still aimed at the original.
    lpcut comb;
    lpcut dom;

    StoredCuts() {
        // Three comb sets: nodes 0 to 3, nodes 3 and 4, and the two single-node segments 1 and 7,
        // stored in that segment order.
        const std::vector<Segs> sets = {{{0, 3}}, {{3, 4}}, {{1, 1}, {7, 7}}};
        for (int i = 0; i < 3; ++i) {
            // Each Clique is released at the end of its iteration, so the pool must keep its own
            // node arrays; the later reads of t.p.cliques rely on that.
            Clique c;
            SetSegs(&c.c, sets[i]);
            comb_cliques[i] = KStsp_register_clique(&t.p, &c.c);
        }
        // The domino cut's single clique, nodes 8 and 9.
        Clique h;
        SetSegs(&h.c, {{8, 9}});
        dom_clique[0] = KStsp_register_clique(&t.p, &h.c);
        // The second domino has an empty first set; SetSegs returns early and leaves it with no
        // segments. This checks that an empty side survives writing and reading.
        const std::vector<std::pair<Segs, Segs>> doms = {{{{2, 2}}, {{5, 6}}}, {{}, {{7, 7}}}};
        for (int i = 0; i < 2; ++i) {
            lpdomino d;
            KStsp_clear_lpdomino(&d);
            SetSegs(&d.sets[0], doms[i].first);
            SetSegs(&d.sets[1], doms[i].second);
            dom_dominos[i] = KStsp_register_domino(&t.p, &d);
            // Released straight away, because registration left the pool with its own sets;
            // PoolTables frees those at the end.
            KStsp_release_lpdomino(&d);
        }
        KStsp_clear_lpcut(&comb);
        comb.cliquecount = 3;
        comb.cliques = comb_cliques;
        comb.rhs = 10;
        comb.sense = 'G';
        // The reader hands branch back as 0, as the tests below check.
        comb.branch = 1;  // not written
        // Skeleton of six atoms over comb_atoms. dom keeps the cleared skeleton, which reads back
        // with atomcount 0.
        comb.skel = {6, comb_atoms};
        KStsp_clear_lpcut(&dom);
        dom.cliquecount = 1;
        dom.cliques = dom_clique;
        dom.dominocount = 2;
        dom.dominos = dom_dominos;
        // A negative rhs with sense 'L' checks that rhs keeps its sign through the round trip.
        dom.rhs = -3;
        dom.sense = 'L';
    }
};

// The expected bytes show the layout: a 4-byte big-endian clique count and domino count, then each
// clique as bit fields padded to a whole byte (segment count, then lo and hi per segment). After
// that come a 4-byte rhs, the sense character, a skeleton type byte and the skeleton as bit
// fields.
TEST_F(CutSerial, BytesOfASmallCutWorkedOutByHand) {
    PoolTables t;
    Clique c;
    SetSegs(&c.c, {{1, 3}, {4, 4}});
    int num = KStsp_register_clique(&t.p, &c.c);
    int atoms[] = {0, 1};
    lpcut cut;
    KStsp_clear_lpcut(&cut);
    cut.cliquecount = 1;
    cut.cliques = &num;
    cut.rhs = 2;
    cut.sense = 'G';
    cut.skel = {2, atoms};

    KS_SFILE* f = KSutil_sopen("cut.bin", "w");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(KStsp_write_lpcut(f, &t.p, &cut, 5), 0);
    ASSERT_EQ(KSutil_sclose(f), 0);
    // nb = 3 for 5 nodes. Clique: 010 001 011 100 100 -> 0x45 0xC8. Skeleton: type byte 0, then
    // 010 000 001 -> 0x40 0x80.
    EXPECT_EQ(Bytes("cut.bin"), (ByteList{0, 0, 0, 1, 0, 0, 0, 0, 0x45, 0xC8, 0, 0, 0, 2, 'G', 0, 0x40, 0x80}));

    f = KSutil_sopen("cut.bin", "r");
    ASSERT_NE(f, nullptr);
    Cut back;
    // Set to 1 beforehand, so the check below shows the reader resets branch to 0 rather than
    // leaving it as it was.
    back.c.branch = 1;
    // Read with the same node count of 5 as the write, since the field width comes from it; a
    // different count would split the bits differently.
    ASSERT_EQ(KStsp_read_lpcut_in(f, &back.c, 5), 0);
    KSutil_sclose(f);
    EXPECT_EQ(back.c.cliquecount, 1);
    EXPECT_EQ(back.c.dominocount, 0);
    EXPECT_EQ(SegsOf(back.c.cliques[0]), (Segs{{1, 3}, {4, 4}}));
    EXPECT_EQ(back.c.rhs, 2);
    EXPECT_EQ(back.c.sense, 'G');
    EXPECT_EQ(back.c.branch, 0);
    EXPECT_EQ(std::vector<int>(back.c.skel.atoms, back.c.skel.atoms + 2), (std::vector<int>{0, 1}));
}

// The expected sizes fit a width equal to the bits needed to write the node count itself, with
// three fields per case. 1023 takes 10 bits, and 30 bits round up to 4 bytes; 1024 takes 11 bits,
// and 33 bits need 5. Counts 0 to 3 still take one byte.
TEST_F(CutSerial, NodeWidthFollowsTheNodeCount) {
    struct Case {
        int ncount;
        size_t bytes;  // one clique with one segment: three fields
    };
    const Case cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {1000, 4}, {1023, 4}, {1024, 5}};
    for (const Case& c : cases) {
        Clique k;
        SetSegs(&k.c, {{0, 0}});
        KS_SFILE* f = KSutil_sopen("w.bin", "w");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(KStsp_write_lpclique(f, &k.c, c.ncount), 0);
        ASSERT_EQ(KSutil_sclose(f), 0);
        EXPECT_EQ(Bytes("w.bin").size(), c.bytes) << c.ncount;
    }
}

// Writes a clique, a domino, a skeleton and both stored cuts into one file, then reads them back
// in the same order from one stream. Each reader must therefore consume exactly what its writer
// produced.
TEST_F(CutSerial, EveryFormRoundTrips) {
    StoredCuts s;
    const int n = 10;
    KS_SFILE* f = KSutil_sopen("all.bin", "w");
    ASSERT_NE(f, nullptr);
    // Slot comb_cliques[2] holds the two-segment set {1,1},{7,7}.
    ASSERT_EQ(KStsp_write_lpclique(f, &s.t.p.cliques[s.comb_cliques[2]], n), 0);
    ASSERT_EQ(KStsp_write_lpdomino(f, &s.t.p.dominos[s.dom_dominos[1]], n), 0);
    ASSERT_EQ(KStsp_write_skeleton(f, &s.comb.skel, n), 0);
    ASSERT_EQ(KStsp_write_lpcut(f, &s.t.p, &s.comb, n), 0);
    ASSERT_EQ(KStsp_write_lpcut(f, &s.t.p, &s.dom, n), 0);
    ASSERT_EQ(KSutil_sclose(f), 0);

    f = KSutil_sopen("all.bin", "r");
    ASSERT_NE(f, nullptr);
    Clique c;
    // Preset so the check below shows that reading fills only the segments and leaves the hash
    // link as it was.
    c.c.hashnext = 5;
    ASSERT_EQ(KStsp_read_lpclique(f, &c.c, n), 0);
    EXPECT_EQ(SegsOf(c.c), (Segs{{1, 1}, {7, 7}}));
    EXPECT_EQ(c.c.hashnext, 5);  // untouched
    lpdomino d;
    KStsp_clear_lpdomino(&d);
    ASSERT_EQ(KStsp_read_lpdomino(f, &d, n), 0);
    EXPECT_EQ(SegsOf(d.sets[0]), Segs{});
    EXPECT_EQ(SegsOf(d.sets[1]), (Segs{{7, 7}}));
    KStsp_release_lpdomino(&d);
    skeleton sk;
    KStsp_clear_skeleton(&sk);
    ASSERT_EQ(KStsp_read_skeleton(f, &sk, n), 0);
    EXPECT_EQ(std::vector<int>(sk.atoms, sk.atoms + sk.atomcount), (std::vector<int>{0, 1, 3, 4, 5, 7}));
    KStsp_release_skeleton(&sk);

    // Each Cut frees what the reader allocated when it goes out of scope.
    Cut comb, dom;
    ASSERT_EQ(KStsp_read_lpcut_in(f, &comb.c, n), 0);
    ASSERT_EQ(KStsp_read_lpcut_in(f, &dom.c, n), 0);
    KSutil_sclose(f);
    EXPECT_EQ(comb.c.cliquecount, 3);
    EXPECT_EQ(comb.c.rhs, 10);
    EXPECT_EQ(comb.c.sense, 'G');
    EXPECT_EQ(comb.c.branch, 0);
    EXPECT_EQ(SegsOf(comb.c.cliques[0]), (Segs{{0, 3}}));
    EXPECT_EQ(SegsOf(comb.c.cliques[2]), (Segs{{1, 1}, {7, 7}}));
    EXPECT_EQ(comb.c.skel.atomcount, 6);
    EXPECT_EQ(dom.c.cliquecount, 1);
    EXPECT_EQ(dom.c.dominocount, 2);
    EXPECT_EQ(dom.c.rhs, -3);
    EXPECT_EQ(dom.c.sense, 'L');
    EXPECT_EQ(SegsOf(dom.c.cliques[0]), (Segs{{8, 9}}));
    EXPECT_EQ(SegsOf(dom.c.dominos[0].sets[0]), (Segs{{2, 2}}));
    EXPECT_EQ(SegsOf(dom.c.dominos[0].sets[1]), (Segs{{5, 6}}));
    EXPECT_EQ(SegsOf(dom.c.dominos[1].sets[1]), (Segs{{7, 7}}));
    EXPECT_EQ(dom.c.skel.atomcount, 0);
}

// Only the high end of segment 0->9 and atom 9 are too wide; node 0 fits in three bits.
TEST_F(CutSerial, WritersRefuseValuesWiderThanTheNodeField) {
    // Node 9 needs four bits; a 5-node file has three.
    PoolTables t;
    Clique wide;
    SetSegs(&wide.c, {{0, 9}});
    int num = KStsp_register_clique(&t.p, &wide.c);
    lpdomino d;
    KStsp_clear_lpdomino(&d);
    SetSegs(&d.sets[1], {{9, 9}});
    int atoms[] = {0, 9};
    skeleton sk = {2, atoms};
    lpcut cut;
    KStsp_clear_lpcut(&cut);
    cut.cliquecount = 1;
    cut.cliques = &num;
    cut.sense = 'G';

    struct Case {
        // std::function gives the differently capturing lambdas one type, so they fit in one
        // array.
        std::function<int(KS_SFILE*)> write;
        std::string message;
    };
    const Case cases[] = {
        {[&](KS_SFILE* f) { return KStsp_write_lpclique(f, &wide.c, 5); },
         "9 does not fit in 3 bits in KStsp_write_lpclique\n"},
        {[&](KS_SFILE* f) { return KStsp_write_lpdomino(f, &d, 5); }, "KSutil_write_lpcplique failed\n"},
        {[&](KS_SFILE* f) { return KStsp_write_skeleton(f, &sk, 5); },
         "9 does not fit in 3 bits in KStsp_write_skeleton\n"},
        {[&](KS_SFILE* f) { return KStsp_write_lpcut(f, &t.p, &cut, 5); }, "KStsp_write_lpclique failed\n"},
    };
    // Each write goes to a fresh file, and both the nonzero return and the message on standard
    // error are checked.
    for (const Case& c : cases) {
        KS_SFILE* f = KSutil_sopen("wide.bin", "w");
        ASSERT_NE(f, nullptr);
        int rc = 0;
        std::string err = StderrOf([&] { rc = c.write(f); });
        EXPECT_NE(rc, 0) << c.message;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        KSutil_sclose(f);
    }
    KStsp_release_lpdomino(&d);
}

// Every prefix of a valid domino cut, from empty to one byte short, must be refused. The counts
// and pointers checked below show that nothing half-read is left for the Cut destructor to
// release.
TEST_F(CutSerial, TruncatedInputIsRefusedAndTheCutLeftReleased) {
    StoredCuts s;
    KS_SFILE* f = KSutil_sopen("dom.bin", "w");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(KStsp_write_lpcut(f, &s.t.p, &s.dom, 10), 0);
    ASSERT_EQ(KSutil_sclose(f), 0);
    const ByteList full = Bytes("dom.bin");
    for (size_t len = 0; len < full.size(); ++len) {
        WriteBytes("cut.bin", ByteList(full.begin(), full.begin() + static_cast<long>(len)));
        f = KSutil_sopen("cut.bin", "r");
        ASSERT_NE(f, nullptr);
        Cut cut;
        int rc = 0;
        // Standard error is captured only to keep the reader's messages out of the test log; its
        // text is not checked here.
        StderrOf([&] { rc = KStsp_read_lpcut_in(f, &cut.c, 10); });
        KSutil_sclose(f);
        EXPECT_NE(rc, 0) << len;
        EXPECT_EQ(cut.c.cliquecount, 0);
        EXPECT_EQ(cut.c.dominocount, 0);
        EXPECT_EQ(cut.c.cliques, nullptr);
        EXPECT_EQ(cut.c.dominos, nullptr);
        EXPECT_EQ(cut.c.skel.atoms, nullptr);
    }
}

TEST_F(CutSerial, CorruptedCountsAndNodesAreRefused) {
    // Node count 5 (3-bit fields) unless a case says otherwise.
    struct Case {
        std::string what;
        ByteList bytes;
        std::string message;
    };
    // The tail holds rhs 2, sense 'G', skeleton type 0 and atoms 0 and 1, the same bytes as the
    // hand-worked example. cut_with puts two 4-byte counts and the clique bits in front of it.
    const ByteList tail = {0, 0, 0, 2, 'G', 0, 0x40, 0x80};
    auto cut_with = [&](ByteList head, ByteList clique) {
        ByteList out = head;
        out.insert(out.end(), clique.begin(), clique.end());
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    };
    // 0xFFFFFFFF reads as -1 and 0x80000000 as the most negative int. 0x7FFFFFFF cliques cannot
    // fit in the bytes that remain. 0xC0 gives 110, a segment count of 6, which is above 5 nodes.
    // Node 6 still fits in three bits, so only the range check rejects it. The two-handle case
    // shows that a cut with dominos must have exactly one clique.
    const Case cases[] = {
        {"negative clique count", cut_with({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, {}), "Bad set counts"},
        {"negative domino count", cut_with({0, 0, 0, 1, 0x80, 0, 0, 0}, {0x45, 0xC8}), "Bad set counts"},
        {"more cliques than the input holds", cut_with({0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, {0x45, 0xC8}),
         "Bad set counts"},
        {"domino cut with two handles", cut_with({0, 0, 0, 2, 0, 0, 0, 1}, {0x45, 0xC8, 0x45, 0xC8, 0, 0}),
         "Domino cut with 2 cliques"},
        {"segment count above the node count", cut_with({0, 0, 0, 1, 0, 0, 0, 0}, {0xC0, 0, 0, 0}),
         "Bad segment count 6"},
        // 001 011 001: one segment 3->1.
        {"segment with lo above hi", cut_with({0, 0, 0, 1, 0, 0, 0, 0}, {0x2C, 0x80}), "Bad segment 3->1"},
        // 001 000 110: one segment 0->6.
        {"segment beyond the nodes", cut_with({0, 0, 0, 1, 0, 0, 0, 0}, {0x23, 0x00}), "Bad segment 0->6"},
        {"unknown skeleton type", {0, 0, 0, 1, 0, 0, 0, 0, 0x45, 0xC8, 0, 0, 0, 2, 'G', 1, 0x40, 0x80},
         "Unknown skeleton type 1d"},
        // 010 000 111: atoms 0 and 7.
        {"atom beyond the nodes", {0, 0, 0, 1, 0, 0, 0, 0, 0x45, 0xC8, 0, 0, 0, 2, 'G', 0, 0x43, 0x80},
         "Bad atom 7"},
        // 110: six atoms.
        {"atom count above the node count", {0, 0, 0, 1, 0, 0, 0, 0, 0x45, 0xC8, 0, 0, 0, 2, 'G', 0, 0xC0, 0, 0},
         "Bad atom count 6"},
    };
    // Each case reads into a fresh Cut and must fail, print its message and leave no arrays
    // behind.
    for (const Case& c : cases) {
        WriteBytes("bad.bin", c.bytes);
        KS_SFILE* f = KSutil_sopen("bad.bin", "r");
        ASSERT_NE(f, nullptr);
        Cut cut;
        int rc = 0;
        std::string err = StderrOf([&] { rc = KStsp_read_lpcut_in(f, &cut.c, 5); });
        KSutil_sclose(f);
        EXPECT_NE(rc, 0) << c.what;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(cut.c.cliquecount, 0) << c.what;
        EXPECT_EQ(cut.c.cliques, nullptr) << c.what;
        EXPECT_EQ(cut.c.dominos, nullptr) << c.what;
        EXPECT_EQ(cut.c.skel.atoms, nullptr) << c.what;
    }
}

// Damages a valid two-cut file at random. A read may fail or succeed, but anything accepted must
// still keep to the node range and to the one-clique rule for domino cuts.
TEST_F(CutSerial, RandomlyDamagedFilesNeverYieldAnInvalidCut) {
    StoredCuts s;
    const int n = 10;
    KS_SFILE* f = KSutil_sopen("two.bin", "w");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(KStsp_write_lpcut(f, &s.t.p, &s.comb, n), 0);
    ASSERT_EQ(KStsp_write_lpcut(f, &s.t.p, &s.dom, n), 0);
    ASSERT_EQ(KSutil_sclose(f), 0);
    const ByteList good = Bytes("two.bin");
    // Fixed seed, so every run tries the same 300 damaged files.
    std::mt19937 rng(5);
    for (int trial = 0; trial < 300; ++trial) {
        ByteList bytes = good;
        // One to three flips per trial. The same bit can be hit twice and cancel out, leaving the
        // file intact, and the checks below still accept that.
        int flips = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < flips; ++i) bytes[rng() % bytes.size()] ^= static_cast<unsigned char>(1u << (rng() % 8));
        WriteBytes("dmg.bin", bytes);
        f = KSutil_sopen("dmg.bin", "r");
        ASSERT_NE(f, nullptr);
        // Reads both cuts from the same stream. After a refusal the second cut is not attempted,
        // since the reader may have stopped part way through the first.
        for (int k = 0; k < 2; ++k) {
            Cut cut;
            int rc = 0;
            StderrOf([&] { rc = KStsp_read_lpcut_in(f, &cut.c, n); });
            if (rc != 0) {
                EXPECT_EQ(cut.c.cliques, nullptr);
                EXPECT_EQ(cut.c.dominos, nullptr);
                break;
            }
            // What was accepted lies within the node count.
            for (int i = 0; i < cut.c.cliquecount; ++i)
                for (auto [lo, hi] : SegsOf(cut.c.cliques[i])) {
                    // A flipped bit can change a node value and still pass if the value stays in
                    // range; only out-of-range or reversed segments must be refused.
                    EXPECT_LE(0, lo);
                    EXPECT_LE(lo, hi);
                    EXPECT_LT(hi, n);
                }
            if (cut.c.dominocount > 0) {
                // Matches the rule from the corrupted cases: a cut with dominos carries exactly
                // one clique.
                EXPECT_EQ(cut.c.cliquecount, 1);
            }
            // Atoms are checked against the node count n of 10.
            for (int i = 0; i < cut.c.skel.atomcount; ++i) EXPECT_LT(cut.c.skel.atoms[i], n);
        }
        KSutil_sclose(f);
    }
}

}  // namespace

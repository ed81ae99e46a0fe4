// Problem files: the header byte for byte, node-file names, and readers that refuse every
// damaged, truncated or stale file with -1 and a message, never reading outside what they own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "solver/lp/prob_file.h"
#include "tests/solver/cwd_fixture.h"
#include "tests/solver/lp/lp_record_fixture.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;
using ByteList = std::vector<unsigned char>;

// Every test writes files under plain relative names, such as ab.007 or d.prob, through the
// InTempDir fixture.
class ProbFile : public InTempDir {};

// The buffer is prefilled with '#' so that a missing terminator would show in the result. A
// bufsize of 0 or less still allocates one byte, so data() is a valid pointer. The result is the
// name on success, or "!" followed by the captured stderr text.
std::string NodeName(int n, const char* probname, int bufsize = 1024) {
    std::vector<char> buf(bufsize > 0 ? bufsize : 1, '#');
    CaptureStderr();
    int rc = KStsp_prob_node_filename(n, probname, buf.data(), bufsize);
    std::string err = GetCapturedStderr();
    return rc == 0 ? std::string(buf.data()) : "!" + err;
}

TEST_F(ProbFile, NodeFileNameEdgeCases) {
    struct Case {
        int n;
        const char* probname;
        const char* want;  // "!" and the message for a refusal
    };
    // The table traces the numbering. Numbers 0 to 999 give three decimal digits. From 1000 the
    // suffix starts with a letter; 34690 gives '{', the character after 'z'. From 34691 the dot is
    // dropped and four characters are used, 36^4 = 1679616 names, which ends at 1714306. Dots in
    // the base become '_' and the base is cut to eight characters, so pr1002.tsp becomes pr1002_t.
    // A directory part, dots included, is kept as it is.
    const Case cases[] = {
        {0, "noname", "noname.000"},
        {999, "noname", "noname.999"},
        {1000, "noname", "noname.a00"},
        {34689, "noname", "noname.zzz"},
        {34690, "noname", "noname.{00"},
        {34691, "noname", "noname0000"},
        {1714306, "noname", "nonamezzzz"},
        {1714307, "noname", "!Node number 1714307 too large\n"},
        {-1, "noname", "!Cannot generate filename for noname node -1\n"},
        {0, "a.b", "a_b.000"},
        {0, "abcdefghijk", "abcdefgh.000"},
        {5, "dir.x/sub/pr1002.tsp", "dir.x/sub/pr1002_t.005"},
        {7, "/", "/.007"},
        {0, "", ".000"},
        // The six suffixes of the engine's own files are skipped: the plain count that would
        // give each yields the next suffix, and later numbers move on.
        {1000 + 15940, "p", "p.mat"},
        {1000 + 15939, "p", "p.mar"},
        {1000 + 20540, "p", "p.pum"},  // one step for .mas, one for .pul
        {1000 + 22562, "p", "p.ret"},
        {1000 + 23716, "p", "p.saw"},
        {1000 + 24209, "p", "p.som"},
        {1000 + 31024, "p", "p.xxy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " " + c.probname);
        EXPECT_EQ(NodeName(c.n, c.probname), c.want);
    }
    // The name plus five must fit the buffer.
    EXPECT_EQ(NodeName(1, "abc", 8), "abc.001");
    // abc.001 is seven characters, so with its terminator it needs eight bytes; a buffer of seven
    // is refused.
    EXPECT_EQ(NodeName(1, "abc", 7), "!Cannot generate filename for abc node 1\n");
}

// Walks every accepted node number. Each name must be ten characters, start with noname, sort
// strictly after the previous name under strcmp, and never end in one of the six suffixes. '.'
// sorts below '0', so the dotted names come before the dotless ones. The loop stops after five
// failures to bound the output.
TEST_F(ProbFile, NodeFileNamesAreDistinctIncreasingAndAvoidTheEngineFiles) {
    const char* skipped[] = {".mas", ".pul", ".res", ".sav", ".sol", ".xxx"};
    char prev[64] = "";
    char buf[64];
    int bad = 0;
    for (int n = 0; n < 1714307 && bad < 5; ++n) {
        bool ok = KStsp_prob_node_filename(n, "noname", buf, sizeof buf) == 0 && strlen(buf) == 10 &&
                  strncmp(buf, "noname", 6) == 0 && (n == 0 || strcmp(prev, buf) < 0);
        for (const char* s : skipped) ok = ok && strcmp(buf + 6, s) != 0;
        if (!ok) {
            ADD_FAILURE() << n << ": " << buf << " after " << prev;
            ++bad;
        }
        // The whole buffer is copied even after a failure, so the next name is compared with this
        // one.
        memcpy(prev, buf, sizeof buf);
    }
}

// The label is the part of the name after the last '/' or ':' and before the first '.'. It can
// therefore be empty, as for ".hidden" or "h:". Each label returned here is freed by the test.
TEST_F(ProbFile, ProblemLabels) {
    struct Case {
        const char* fname;
        const char* want;
    };
    const Case cases[] = {
        {"dir/noname.sav", "noname"}, {"h:dir/x.y.z", "x"}, {"plain", "plain"},
        {"a/b/", ""},                 {".hidden", ""},      {"h:", ""},
    };
    for (const Case& c : cases) {
        char* label = KStsp_problabel(c.fname);
        ASSERT_NE(label, nullptr);
        EXPECT_STREQ(label, c.want) << c.fname;
        KSutil_free_bytes(label);
    }
}

// A record of 3 nodes whose leaf file is small enough to work out by hand.
void SmallLeaf(tsp_lp_record* lp) {
    // A triangle on nodes 0, 1 and 2 with no lengths. With id 7 it is written as ab.007.
    const int el[] = {0, 1, 1, 2, 0, 2};
    ASSERT_EQ(KStsp_build_lpgraph(&lp->graph, 3, 3, el, nullptr), 0);
    lp->problabel = KSutil_strdup("ab");
    lp->probname = KSutil_strdup("ab");
    lp->id = 7;
    lp->parent_id = 2;
    lp->upperbound = 10.0;
    lp->lowerbound = 9.5;
    lp->exact_lowerbound = KSbigguy_dtobigguy(2.5);
    lp->infeasible = 1;
    // Exact duals for three nodes and no cuts. Their three values, 1, -2 and 0.5, show up as three
    // 8-byte fixed-point values in the file.
    lp->exact_dual = static_cast<exact_dual*>(KSutil_alloc_bytes(sizeof(exact_dual)));
    lp->exact_dual->cutcount = 0;
    lp->exact_dual->cut_pi = nullptr;
    lp->exact_dual->node_pi = static_cast<bigguy*>(KSutil_alloc_bytes(3 * sizeof(bigguy)));
    lp->exact_dual->node_pi[0] = KSbigguy_itobigguy(1);
    lp->exact_dual->node_pi[1] = KSbigguy_itobigguy(-2);
    lp->exact_dual->node_pi[2] = KSbigguy_dtobigguy(0.5);
}

ByteList Int(int v) {
    // Writes four bytes, most significant first. Going through unsigned makes -1 come out as ff ff
    // ff ff.
    unsigned u = static_cast<unsigned>(v);
    return {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 8),
            static_cast<unsigned char>(u)};
}

ByteList Cat(std::initializer_list<ByteList> parts) {
    ByteList out;
    for (const ByteList& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The ten-byte form of a double, as the file layer writes it.
ByteList Double(double d) {
    // The double's bytes come from the library's own writer, through a scratch file "dbl" that
    // each call overwrites. The test therefore does not hard-code the double format.
    KS_SFILE* f = KSutil_sopen("dbl", "w");
    EXPECT_EQ(KSutil_swrite_double(f, d), 0);
    EXPECT_EQ(KSutil_sclose(f), 0);
    std::ifstream in("dbl", std::ios::binary);
    return ByteList(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ProbFile, HeaderAndLeafBytesWorkedOutByHand) {
    Record r;
    SmallLeaf(r.lp);
    ASSERT_EQ(KStsp_write_probleaf_id(r.lp), 0);
    ByteList got = Bytes("ab.007");

    // The name field is a fixed 128 bytes, zero-padded after the label.
    ByteList name(128, 0);
    name[0] = 'a';
    name[1] = 'b';
    // Byte offsets add up as follows. The version byte, the 128-byte name, two ints, two ten-byte
    // doubles and 8 bytes of fixed point end at 165, where the node count starts. Six ints later,
    // at 189, come nine section offsets, with -1 for absent sections. That makes the header 189 +
    // 36 = 225 bytes.
    const ByteList header = Cat({
        {1},
        name,
        Int(2), Int(7),                                    // parent before id
        Double(10.0), Double(9.5),
        {0x00, 0x00, 0x00, 0x02, 0x80, 0x00, 0x00, 0x00},  // 2.5 in fixed point
        Int(3), Int(-1), Int(-1), Int(-1), Int(-1), Int(1),
        Int(-1), Int(-1), Int(-1), Int(225), Int(-1), Int(-1), Int(243), Int(276), Int(-1),
    });
    ASSERT_EQ(header.size(), 225u);
    // The set offsets are 225, 243 and 276. They follow from the section sizes: 2 + 16 = 18 bytes,
    // then 1 + 8 + 24 = 33 bytes. In fixed point -2 has integer part fffffffe and a zero fraction,
    // and 0.5 has fraction 80000000.
    const ByteList sections = Cat({
        {1, 2}, Int(3), Int(0), Int(0), Int(0),             // cuts: the empty list
        {1}, Int(3), Int(0),                                // exact duals of 3 nodes, no cuts
        {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},   // 1
        {0xff, 0xff, 0xff, 0xfe, 0x00, 0x00, 0x00, 0x00},   // -2
        {0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00},   // 0.5
        {1}, Int(0),                                        // an empty history
    });
    EXPECT_EQ(got, Cat({header, sections}));

    // The header reads back through the accessors.
    prob_file* p = KStsp_prob_open_name("ab.007");
    ASSERT_NE(p, nullptr);
    int id = 0, parent = 0, nodes = 0, inf = 0;
    double ub = 0, lb = 0;
    bigguy x;
    char nm[128];
    EXPECT_EQ(KStsp_prob_getid(p, &id), 0);
    EXPECT_EQ(KStsp_prob_getparent(p, &parent), 0);
    EXPECT_EQ(KStsp_prob_getnodes(p, &nodes), 0);
    EXPECT_EQ(KStsp_prob_getinfeasible(p, &inf), 0);
    EXPECT_EQ(KStsp_prob_getub(p, &ub), 0);
    EXPECT_EQ(KStsp_prob_getlb(p, &lb), 0);
    EXPECT_EQ(KStsp_prob_getexactlb(p, &x), 0);
    EXPECT_EQ(KStsp_prob_getname(p, nm), 0);
    EXPECT_EQ((std::vector<int>{id, parent, nodes, inf}), (std::vector<int>{7, 2, 3, 1}));
    EXPECT_EQ(ub, 10.0);
    EXPECT_EQ(lb, 9.5);
    EXPECT_EQ(KSbigguy_to_double(x), 2.5);
    EXPECT_STREQ(nm, "ab");
    int ecount = -5;
    int* elist = nullptr;
    int* elen = nullptr;
    CaptureStdout();
    // The leaf has no edge section. With a last argument of 0 the reader prints the absence,
    // returns 1, and leaves ecount 0 and elist null. With 1 the same absence is silent.
    EXPECT_EQ(KStsp_prob_getedges(p, 3, &ecount, &elist, &elen, 0), 1);
    EXPECT_EQ(GetCapturedStdout(), "No section e in file.\n");
    EXPECT_EQ(ecount, 0);
    EXPECT_EQ(elist, nullptr);
    CaptureStdout();
    EXPECT_EQ(KStsp_prob_getedges(p, 3, &ecount, &elist, &elen, 1), 1);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(KStsp_prob_rclose(p), 0);
}

TEST_F(ProbFile, HeaderFieldsOfAMissingRecordAndTheirDefaults) {
    int i = 0;
    double d = 0;
    bigguy b;
    // With no file, the writers return 1 and the readers return -1.
    EXPECT_EQ(KStsp_prob_putid(nullptr, 1), 1);
    EXPECT_EQ(KStsp_prob_putname(nullptr, "x"), 1);
    EXPECT_EQ(KStsp_prob_putub(nullptr, 1.0), 1);
    EXPECT_EQ(KStsp_prob_getid(nullptr, &i), -1);
    EXPECT_EQ(KStsp_prob_getub(nullptr, &d), -1);
    EXPECT_EQ(KStsp_prob_getexactlb(nullptr, &b), -1);
    EXPECT_EQ(KStsp_prob_putedges(nullptr, 3, 0, nullptr, nullptr), 1);

    // An unset id reads as 0 after a line; a name of 200 characters keeps 127.
    prob_file* p = KStsp_prob_write_name("h");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(KStsp_prob_putname(p, std::string(200, 'n').c_str()), 0);
    ASSERT_EQ(KStsp_prob_wclose(p), 0);
    p = KStsp_prob_open_name("h");
    ASSERT_NE(p, nullptr);
    CaptureStdout();
    EXPECT_EQ(KStsp_prob_getid(p, &i), 0);
    EXPECT_EQ(GetCapturedStdout(), "Setting -1 ID to 0\n");
    EXPECT_EQ(i, 0);
    char nm[128];
    KStsp_prob_getname(p, nm);
    EXPECT_EQ(std::string(nm), std::string(127, 'n'));
    // A header value that was never put reads back with a default: ub as -1.0 and the exact lower
    // bound as zero.
    KStsp_prob_getub(p, &d);
    EXPECT_EQ(d, -1.0);
    KStsp_prob_getexactlb(p, &b);
    EXPECT_EQ(KSbigguy_compare(b, KSbigguy_ZERO), 0);
    EXPECT_EQ(KStsp_prob_rclose(p), 0);

    // Remote names.
    CaptureStderr();
    // Names with a host prefix such as "h:" are refused by open, write and delete, each with its
    // own line on stderr.
    EXPECT_EQ(KStsp_prob_open_node("h:p", 0), nullptr);
    EXPECT_EQ(KStsp_prob_write("h:p", 0), nullptr);
    EXPECT_EQ(KStsp_prob_delete_node("h:p", 0), -1);
    EXPECT_EQ(GetCapturedStderr(),
              "Remote problem reading not enabled\nRemote problem writing not enabled\nRemote problem deleting not "
              "enabled\n");
}

TEST_F(ProbFile, DeleteNodeRemovesTheFileAndItsBackup) {
    // Writing the same node twice keeps the earlier file as a backup under an "O" prefix.
    for (int round = 0; round < 2; ++round) {
        prob_file* p = KStsp_prob_write("q", 12);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(KStsp_prob_wclose(p), 0);
    }
    EXPECT_TRUE(Exists("q.012"));
    EXPECT_TRUE(Exists("Oq.012"));
    EXPECT_EQ(KStsp_prob_delete_node("q", 12), 0);
    EXPECT_FALSE(Exists("q.012"));
    EXPECT_FALSE(Exists("Oq.012"));
    CaptureStderr();
    // Deleting files that are already gone still returns 0, but it reports the missing file on
    // stderr. A negative node number returns 1, because no file name can be made for it.
    EXPECT_EQ(KStsp_prob_delete_node("q", 12), 0);
    EXPECT_NE(GetCapturedStderr().find("Prob file q.012 could not be deleted\n"), std::string::npos);
    CaptureStderr();
    EXPECT_EQ(KStsp_prob_delete_node("q", -3), 1);
    GetCapturedStderr();
}

// ---- damaged files ----------------------------------------------------------------------------

// Reads name into a fresh record; on success the record must be consistent and writable.
// Returns the reader's result and its error text.
// With capture off the caller captures the output of many reads at once.
std::pair<int, std::string> ReadInto(const char* name, bool capture = true) {
    // Any read that succeeds is checked for consistency. The node count must match n and the cut
    // hash must pass its check. LP edges must have ordered ends inside the nodes, and fixed edges
    // must lie inside the nodes. Each full-adjacency end must lie above its node, and the degrees
    // must sum to fullcount. Edge branches must have no clique; other branches need segments
    // inside the nodes.
    Record r;
    int n = 0;
    if (capture) {
        CaptureStderr();
        CaptureStdout();
    }
    int rc = KStsp_read_probfile(r.lp, name, nullptr, &n, 1);
    std::string err;
    if (capture) {
        GetCapturedStdout();
        err = GetCapturedStderr();
    }
    if (rc != 0) return {rc, err};
    tsp_lp_record* lp = r.lp;
    const int nc = lp->graph.ncount;
    EXPECT_EQ(nc, n);
    EXPECT_EQ(KStsp_cliquehash_check(&lp->cuts), 0);
    for (int e = 0; e < lp->graph.ecount; ++e) {
        EXPECT_TRUE(lp->graph.edges[e].ends[0] >= 0 && lp->graph.edges[e].ends[1] < nc);
        EXPECT_LT(lp->graph.edges[e].ends[0], lp->graph.edges[e].ends[1]);
    }
    for (int i = 0; i < 2 * lp->nfixededges; ++i) EXPECT_TRUE(lp->fixededges[i] >= 0 && lp->fixededges[i] < nc);
    int sum = 0;
    // The null test in the condition makes a record without full adjacency sum to 0, which must
    // then equal fullcount.
    for (int v = 0; lp->fulladj != nullptr && v < nc; ++v) {
        sum += lp->fulladj[v].deg;
        for (int k = 0; k < lp->fulladj[v].deg; ++k)
            EXPECT_TRUE(lp->fulladj[v].list[k].end > v && lp->fulladj[v].list[k].end < nc);
    }
    EXPECT_EQ(sum, lp->fullcount);
    for (int k = 0; k < lp->branchdepth; ++k) {
        const KStsp_branchobj& b = lp->branchhistory[k];
        if (b.sense == 'X') {
            EXPECT_EQ(b.clique, nullptr);
            EXPECT_TRUE(b.ends[0] >= 0 && b.ends[0] < nc && b.ends[1] >= 0 && b.ends[1] < nc);
        } else {
            EXPECT_NE(b.clique, nullptr);
            for (int q = 0; b.clique != nullptr && q < b.clique->segcount; ++q)
                EXPECT_TRUE(b.clique->nodes[q].lo >= 0 && b.clique->nodes[q].lo <= b.clique->nodes[q].hi &&
                            b.clique->nodes[q].hi < nc);
        }
    }
    if (lp->graph.ecount > 0) {
        // Written again as a saved root (any id will do) and read back.
        KSutil_free_bytes(lp->problabel);
        lp->problabel = KSutil_strdup("again");
        EXPECT_EQ(KStsp_write_probfile_sav(lp), 0);
        Record back;
        int m = 0;
        EXPECT_EQ(KStsp_read_probfile(back.lp, "again.sav", nullptr, &m, 1), 0);
    }
    return {0, err};
}

// A file of a 5-node problem written section by section through the writers, which take
// whatever they are given.
void WriteWith(const char* name, const std::function<void(prob_file*)>& sections) {
    // The node count 5 is always written first, so every section is judged against five nodes.
    prob_file* p = KStsp_prob_write_name(name);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(KStsp_prob_putnodes(p, 5), 0);
    sections(p);
    ASSERT_EQ(KStsp_prob_wclose(p), 0);
}

void PutRing(prob_file* p) {
    // A 5-cycle with lengths 1 to 5, valid on its own.
    const int el[] = {0, 1, 1, 2, 2, 3, 3, 4, 0, 4};
    const int len[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(KStsp_prob_putedges(p, 5, 5, el, len), 0);
}

// Writes one branch at depth 1. A clique is attached only when segs is non-empty, and segs is read
// as (lo, hi) pairs. The clique is released right after the put.
void PutHistory(prob_file* p, int ends0, int ends1, char sense, std::vector<int> segs, int rhs = 1) {
    KStsp_branchobj b;
    KStsp_init_branchobj(&b);
    b.depth = 1;
    b.rhs = rhs;
    b.ends[0] = ends0;
    b.ends[1] = ends1;
    b.sense = sense;
    lpclique c;
    KStsp_clear_lpclique(&c);
    if (!segs.empty()) {
        c.segcount = static_cast<int>(segs.size()) / 2;
        c.nodes = static_cast<segment*>(KSutil_alloc_bytes(c.segcount * sizeof(segment)));
        for (int i = 0; i < c.segcount; ++i) c.nodes[i] = {segs[2 * i], segs[2 * i + 1]};
        b.clique = &c;
    }
    ASSERT_EQ(KStsp_prob_puthistory(p, 1, &b), 0);
    KStsp_release_lpclique(&c);
}

void PutFull(prob_file* p, int fullcount, const std::vector<std::vector<int>>& ends) {
    // ends[v] lists the other ends of node v's full edges, each stored with the value 7; nodes
    // past ends.size() get degree 0. space is filled completely before any list pointer is taken
    // from it. fullcount is passed separately, so it can disagree with the degrees: for example,
    // {{1, 2}} gives a sum of 2 against a count of 3.
    std::vector<genadj> adj(5);
    std::vector<genadj_entry> space;
    for (const auto& l : ends)
        for (int e : l) space.push_back({e, 7});
    size_t at = 0;
    for (int v = 0; v < 5; ++v) {
        adj[v].deg = v < static_cast<int>(ends.size()) ? static_cast<int>(ends[v].size()) : 0;
        adj[v].list = space.data() + at;
        at += adj[v].deg;
    }
    ASSERT_EQ(KStsp_prob_putfulladj(p, 5, fullcount, adj.data()), 0);
}

TEST_F(ProbFile, StaleAndDamagedContentIsRefused) {
    struct Case {
        const char* name;
        std::function<void(prob_file*)> sections;
        const char* err;
    };
    // An empty pool that serves only to write a cut section under a wrong node count.
    cutpool empty{};
    empty.cliquefree = empty.dominofree = -1;
    bigguy pi[5] = {};
    // No cuts and five zero node values. It is valid for five nodes and is written under four to
    // damage the file.
    exact_dual d{0, pi, nullptr};
    // Each case damages exactly one section, and the messages are matched as substrings.
    // PutFull(p, 2, {{1, 6}}) gives node 0 the end 6; an end below its own node, as 1 at node 3,
    // is refused; sense 81 is 'Q'; an edge branch with rhs 2 is refused like a bad edge.
    const std::vector<Case> cases = {
        {"fixed edge naming node 7 of 5", [](prob_file* p) { PutRing(p); const int f[] = {0, 7};
                                                              KStsp_prob_putfixed(p, 5, 1, f); },
         "fixed edge (0, 7) is not an edge of 5 nodes"},
        {"fixed edge with equal ends", [](prob_file* p) { PutRing(p); const int f[] = {2, 2};
                                                          KStsp_prob_putfixed(p, 5, 1, f); },
         "fixed edge (2, 2)"},
        {"fixed edges of another node count", [](prob_file* p) { const int f[] = {0, 1};
                                                                 KStsp_prob_putfixed(p, 4, 1, f); },
         "wrong ncount in fixed edges\n"},
        {"LP edge end past the nodes", [](prob_file* p) { const int el[] = {1, 6}, len[] = {3};
                                                          KStsp_prob_putedges(p, 5, 1, el, len); },
         "LP edge (1, 6) is not an edge of 5 nodes"},
        {"LP edge with equal ends", [](prob_file* p) { const int el[] = {4, 4}, len[] = {3};
                                                       KStsp_prob_putedges(p, 5, 1, el, len); },
         "LP edge (4, 4)"},
        {"LP edges of another node count", [](prob_file* p) { const int el[] = {0, 1}, len[] = {3};
                                                              KStsp_prob_putedges(p, 6, 1, el, len); },
         "Wrong ncount in edges\n"},
        {"full edge past the nodes", [](prob_file* p) { PutFull(p, 2, {{1, 6}}); }, "full edge (0, 6)"},
        {"full edge at its larger end", [](prob_file* p) { PutFull(p, 1, {{}, {}, {}, {1}}); }, "full edge (3, 1)"},
        {"full edge loop", [](prob_file* p) { PutFull(p, 1, {{}, {1}}); }, "full edge (1, 1)"},
        {"degrees summing below the edge count", [](prob_file* p) { PutFull(p, 3, {{1, 2}}); },
         "full edge set holds 2 edges, not its count 3\n"},
        {"degrees summing above the edge count", [](prob_file* p) { PutFull(p, 1, {{1, 2}}); },
         "full edge set holds more edges than its count 1\n"},
        {"full edge set of another node count", [](prob_file* p) { genadj a[4] = {};
                                                                   KStsp_prob_putfulladj(p, 4, 0, a); },
         "ncount incorrect in fulladj\n"},
        {"history sense Q", [](prob_file* p) { PutHistory(p, 0, 1, 'Q', {}); }, "history branch 0 has sense 81\n"},
        {"history edge with segments", [](prob_file* p) { PutHistory(p, 0, 1, 'X', {0, 1}); },
         "history edge branch 0 is not an edge of 5 nodes\n"},
        {"history edge past the nodes", [](prob_file* p) { PutHistory(p, 0, 5, 'X', {}); },
         "history edge branch 0 is not an edge of 5 nodes\n"},
        {"history edge with equal ends", [](prob_file* p) { PutHistory(p, 3, 3, 'X', {}); },
         "history edge branch 0 is not an edge of 5 nodes\n"},
        {"history edge set to 2", [](prob_file* p) { PutHistory(p, 0, 1, 'X', {}, 2); },
         "history edge branch 0 is not an edge of 5 nodes\n"},
        {"history clique without segments", [](prob_file* p) { PutHistory(p, -1, -1, 'G', {}); },
         "history clique branch 0 has no clique\n"},
        {"history clique segment past the nodes", [](prob_file* p) { PutHistory(p, -1, -1, 'L', {1, 5}); },
         "history segment (1, 5) lies outside 5 nodes\n"},
        {"history clique segment lo above hi", [](prob_file* p) { PutHistory(p, -1, -1, 'L', {3, 2}); },
         "history segment (3, 2) lies outside 5 nodes\n"},
        {"history clique segment below 0", [](prob_file* p) { PutHistory(p, -1, -1, 'G', {-1, 2}); },
         "history segment (-1, 2) lies outside 5 nodes\n"},
        {"cut section of another node count", [&](prob_file* p) { KStsp_prob_putcuts(p, 9, &empty); },
         "wrong ncount in cuts: 9, not 5\n"},
        {"exact duals of another node count", [&](prob_file* p) { KStsp_prob_putexact_dual(p, &d, 4); },
         "wrong ncount in exact dual\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same d.prob.
        WriteWith("d.prob", c.sections);
        auto [rc, err] = ReadInto("d.prob");
        EXPECT_NE(rc, 0);
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
    }
    // The writers' own content is read: the cases above fail for their damage alone.
    WriteWith("ok.prob", [&](prob_file* p) {
        PutRing(p);
        const int f[] = {0, 1};
        KStsp_prob_putfixed(p, 5, 1, f);
        PutFull(p, 3, {{1, 2}, {4}});
        PutHistory(p, -1, -1, 'L', {1, 2, 4, 4});
        KStsp_prob_putexact_dual(p, &d, 5);
    });
    EXPECT_EQ(ReadInto("ok.prob").first, 0);
}

// The offsets of a written file, from its header.
prob_offsets OffsetsOf(const char* name) {
    prob_file* p = KStsp_prob_open_name(name);
    EXPECT_NE(p, nullptr);
    prob_offsets o = p->offsets;
    KStsp_prob_rclose(p);
    return o;
}

void PutInt(ByteList* b, size_t at, int v) {
    ByteList x = Int(v);
    // Overwrites four bytes at the position, most significant first.
    std::copy(x.begin(), x.end(), b->begin() + static_cast<long>(at));
}

TEST_F(ProbFile, DamagedCountsVersionsAndPositionsAreRefused) {
    Record a;
    BuildFixture(a.lp);
    ASSERT_EQ(KStsp_write_probroot_id("full", a.lp), 0);
    const ByteList good = Bytes("full.003");
    const prob_offsets o = OffsetsOf("full.003");
    const size_t size = good.size();
    struct Case {
        const char* name;
        std::function<void(ByteList*)> damage;
        const char* err;
    };
    // 165 and 189 are the header positions of the node count and the first section offset. The
    // hand-worked header layout derives both: 1 + 128 + 4 + 4 + 10 + 10 + 8 = 165, and 165 + 6 * 4
    // = 189.
    const int hdr_nodes = 165, hdr_offsets = 189;
    // In most sections the count sits five bytes in, after the version byte and one int; in
    // history it is one byte in. A section offset is refused when it is negative, inside the
    // header, past the file, or equal to the file size.
    const std::vector<Case> cases = {
        {"file version 2", [](ByteList* b) { (*b)[0] = 2; }, "Unknown problem version 2d\n"},
        {"edges version 2", [&](ByteList* b) { (*b)[o.edges] = 2; }, "Unknown edges version 2d\n"},
        {"fulladj version 0", [&](ByteList* b) { (*b)[o.fulladj] = 0; }, "Unknown fulladj version 0d\n"},
        {"fixed version 9", [&](ByteList* b) { (*b)[o.fixed] = 9; }, "Unknown fixed version 9d\n"},
        {"exact dual version 2", [&](ByteList* b) { (*b)[o.exactdual] = 2; }, "Unknown exact dual version 2d\n"},
        {"history version 2", [&](ByteList* b) { (*b)[o.history] = 2; }, "Unknown history version 2d\n"},
        {"negative edge count", [&](ByteList* b) { PutInt(b, o.edges + 5, -1); }, "edge count -1 does not fit"},
        {"edge count beyond the file", [&](ByteList* b) { PutInt(b, o.edges + 5, 1 << 28); },
         "edge count 268435456 does not fit"},
        {"negative full edge count", [&](ByteList* b) { PutInt(b, o.fulladj + 5, -3); }, "full edge count -3"},
        {"full edge count beyond the file", [&](ByteList* b) { PutInt(b, o.fulladj + 5, 1 << 30); },
         "full edge count 1073741824"},
        {"negative fixed count", [&](ByteList* b) { PutInt(b, o.fixed + 5, -1); }, "fixed edge count -1"},
        {"fixed count beyond the file", [&](ByteList* b) { PutInt(b, o.fixed + 5, 1 << 26); },
         "fixed edge count 67108864"},
        {"negative exact dual count", [&](ByteList* b) { PutInt(b, o.exactdual + 5, -2); }, "exact dual count -2"},
        {"exact dual count beyond the file", [&](ByteList* b) { PutInt(b, o.exactdual + 5, 1 << 29); },
         "exact dual count 536870912"},
        {"negative history count", [&](ByteList* b) { PutInt(b, o.history + 1, -1); }, "history count -1"},
        {"history count beyond the file", [&](ByteList* b) { PutInt(b, o.history + 1, 1000); },
         "history count 1000"},
        {"history segment count beyond the file", [&](ByteList* b) { PutInt(b, o.history + 5 + 21 + 16, 1 << 27); },
         "history segment count 134217728"},
        {"header node count 0", [&](ByteList* b) { PutInt(b, hdr_nodes, 0); }, "node count 0 is not a node count"},
        {"header node count -5", [&](ByteList* b) { PutInt(b, hdr_nodes, -5); }, "node count -5 is not a node count"},
        {"section past the file", [&](ByteList* b) { PutInt(b, hdr_offsets + 4 * 1, static_cast<int>(size) + 9); },
         "lies outside the file"},
        {"section at the end of the file", [&](ByteList* b) { PutInt(b, hdr_offsets + 4 * 7, static_cast<int>(size)); },
         "lies outside the file"},
        {"section inside the header", [&](ByteList* b) { PutInt(b, hdr_offsets + 4 * 3, 100); },
         "lies outside the file"},
        {"negative section position", [&](ByteList* b) { PutInt(b, hdr_offsets + 4 * 8, -7); },
         "lies outside the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteList b = good;
        c.damage(&b);
        Write("d.003", std::string(b.begin(), b.end()));
        auto [rc, err] = ReadInto("d.003");
        EXPECT_NE(rc, 0);
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
    }

    // A name without a terminator is cut to 127 characters.
    ByteList b = good;
    // Bytes 1 to 128 are the whole name field. Filling them with 'A' leaves no zero byte, and the
    // reader keeps 127 characters.
    std::fill(b.begin() + 1, b.begin() + 129, 'A');
    Write("n.003", std::string(b.begin(), b.end()));
    Record r;
    int n = 0;
    ASSERT_EQ(KStsp_read_probfile(r.lp, "n.003", nullptr, &n, 1), 0);
    EXPECT_EQ(std::string(r->problabel), std::string(127, 'A'));
}

TEST_F(ProbFile, EveryTruncatedFileIsRefused) {
    Record a;
    BuildFixture(a.lp);
    ASSERT_EQ(KStsp_write_probroot_id("full", a.lp), 0);
    const ByteList full = Bytes("full.003");
    // Every proper prefix, from the empty file up to one byte short, must be refused. The loop
    // captures output around each read because ReadInto is called with capture off.
    for (size_t len = 0; len < full.size(); ++len) {
        SCOPED_TRACE(len);
        Write("t.003", std::string(full.begin(), full.begin() + static_cast<long>(len)));
        CaptureStderr();
        CaptureStdout();
        int rc = ReadInto("t.003", false).first;
        GetCapturedStdout();
        GetCapturedStderr();
        EXPECT_NE(rc, 0);
    }
    Write("t.003", std::string(full.begin(), full.end()));
    EXPECT_EQ(ReadInto("t.003").first, 0);
}

// Each byte in turn is replaced by up to five values: its low bit, high bit or bit 4 flipped, then
// 0x00 and 0xff. A replacement equal to the original is skipped. A damaged file may be refused or
// read; when read, the consistency checks in ReadInto must all pass.
TEST_F(ProbFile, FlippedBytesAreRefusedOrReadConsistently) {
    Record a;
    BuildFixture(a.lp);
    ASSERT_EQ(KStsp_write_probroot_id("full", a.lp), 0);
    const ByteList full = Bytes("full.003");
    int refused = 0, read = 0;
    CaptureStderr();
    CaptureStdout();
    for (size_t i = 0; i < full.size(); ++i) {
        const unsigned char v = full[i];
        for (unsigned char w : {static_cast<unsigned char>(v ^ 0x01), static_cast<unsigned char>(v ^ 0x80),
                                static_cast<unsigned char>(v ^ 0x10), static_cast<unsigned char>(0x00),
                                static_cast<unsigned char>(0xff)}) {
            if (w == v) continue;
            SCOPED_TRACE(std::to_string(i) + ": " + std::to_string(w));
            ByteList b = full;
            b[i] = w;
            Write("f.003", std::string(b.begin(), b.end()));
            (ReadInto("f.003", false).first == 0 ? read : refused)++;
        }
    }
    GetCapturedStdout();
    GetCapturedStderr();
    // Both outcomes occur: lengths and bounds read any value, counts and ends do not.
    EXPECT_GT(refused, 0);
    EXPECT_GT(read, 0);
}

}  // namespace

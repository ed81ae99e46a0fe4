// Saving an LP record to a problem file and reading it back: each variant carries exactly its
// sections, the node count rules, the save name, and records read only in part.

#include <gtest/gtest.h>

#include <string>

#include "tests/solver/cwd_fixture.h"
#include "tests/solver/fail_alloc.h"
#include "tests/solver/lp/lp_record_fixture.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

class LpProbFile : public InTempDir {};

TEST_F(LpProbFile, EachVariantCarriesExactlyItsSections) {
    struct Case {
        const char* name;
        int variant;
        const char* file;
        Sections s;
    };
    // Flags follow the field order of Sections (e, g, c, w, f, d, i). The node file drops only the
    // exact duals d, and the root node file carries all seven. The leaf keeps just cuts, duals and
    // branch history. Variant 3 carries what the node file does but is saved as .sav.
    const Case cases[] = {
        {"node file", 0, "noname.003", {true, true, true, true, true, false, true}},
        {"root node file", 1, "noname.003", {true, true, true, true, true, true, true}},
        {"leaf", 2, "noname.003", {false, false, true, false, false, true, true}},
        {"saved root", 3, "noname.sav", {true, true, true, true, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record a;
        BuildFixture(a.lp);
        // A null name makes the writer take the file name from the record, so the label "noname"
        // with id 3 gives noname.003 for variants 0 to 2 and noname.sav for variant 3.
        ASSERT_EQ(write_probfile(a.lp, nullptr, c.variant), 0);
        ASSERT_TRUE(Exists(c.file));

        Record b;
        int n = 0;
        CaptureStdout();
        // The last argument 0 makes the read print each section as it goes, which the checks below
        // search. n enters as 0, which takes the node count from the file, and probname becomes
        // the path read.
        int rc = KStsp_read_probfile(b.lp, c.file, nullptr, &n, 0);
        std::string out = GetCapturedStdout();
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(n, kFixtureNodes);
        EXPECT_STREQ(b->probname, c.file);
        ExpectSameRecord(a.lp, b.lp, c.s);
        // Every case carries cuts, so only the other six letters are checked: a letter must get
        // its "No section" line exactly when its flag is false.
        const std::pair<char, bool> letters[] = {{'e', c.s.e}, {'g', c.s.g}, {'w', c.s.w},
                                                 {'f', c.s.f}, {'d', c.s.d}, {'i', c.s.i}};
        for (auto [letter, present] : letters) {
            std::string line = std::string("No section ") + letter + " in file.\n";
            EXPECT_EQ(out.find(line) == std::string::npos, present) << letter << "\n" << out;
        }
        // The header echoes the fixture: label noname, id 3, parent 1, bounds printed as (lower,
        // upper) = (1200.5, 1234), and exact lower bound 1200.25.
        EXPECT_NE(out.find("Prob Name: noname\nProb ID: 3\nProb Parent ID: 1\nProb Bounds: (1200.500000, 1234.000000)\n"
                           "Prob Exact Lowerbound: 1200.250000\n"),
                  std::string::npos)
            << out;
        // The fixture fixes exactly one edge, hence the count 1 in this line.
        EXPECT_EQ(out.find("Read 1 LP fixed edges") != std::string::npos, c.s.f);
        EXPECT_EQ(out.find("Read LP full adj") != std::string::npos, c.s.g);
        EXPECT_EQ(out.find("Read LP exact dual values") != std::string::npos, c.s.d);
        // Every case carries the branch history, and its two levels make the depth 2 line appear.
        EXPECT_NE(out.find("Depth 2:"), std::string::npos) << out;
        EXPECT_NE(out.find("Done with read_probfile\n"), std::string::npos);

        // Silent reading of the node file prints nothing and gives the same record.
        if (c.variant != 3) {
            Record q;
            int m = kFixtureNodes;
            CaptureStdout();
            // By id, the label "noname" with id 3 opens noname.003, which variant 3 never writes.
            // m enters equal to the file's count, flag 1 keeps stdout empty, and probname becomes
            // the label rather than the path.
            ASSERT_EQ(KStsp_read_probfile_by_id(q.lp, "noname", 3, &m, 1), 0);
            EXPECT_EQ(GetCapturedStdout(), "");
            EXPECT_STREQ(q->probname, "noname");
            ExpectSameRecord(a.lp, q.lp, c.s);
        }
    }
}

TEST_F(LpProbFile, NodeCountRules) {
    Record a;
    BuildFixture(a.lp);
    // This writes noname.003, which every case below reads.
    ASSERT_EQ(KStsp_write_probfile_id(a.lp), 0);
    struct Case {
        int given, rc, after;
        const char* err;
    };
    // A given count of 0 adopts the file's 8 nodes, and an equal count is accepted. One more fails
    // with the message on stderr even though the read is silent, and leaves n at the given 9.
    const Case cases[] = {
        {0, 0, kFixtureNodes, ""},
        {kFixtureNodes, 0, kFixtureNodes, ""},
        {kFixtureNodes + 1, 1, kFixtureNodes + 1, "node counts differ in probfile and input\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        Record b;
        int n = c.given;
        CaptureStderr();
        int rc = KStsp_read_probfile(b.lp, "noname.003", "noname", &n, 1);
        EXPECT_EQ(GetCapturedStderr(), c.err);
        EXPECT_EQ(rc != 0, c.rc != 0);
        EXPECT_EQ(n, c.after);
    }
}

TEST_F(LpProbFile, WriterNamesAndRefusals) {
    {
        // A label of 985 characters saves as "probfile.sav"; 984 still gives the label.
        Record a;
        BuildFixture(a.lp);
        KSutil_free_bytes(a->problabel);
        a->problabel = KSutil_strdup(std::string(985, 'x').c_str());
        ASSERT_EQ(KStsp_write_probfile_sav(a.lp), 0);
        EXPECT_TRUE(Exists("probfile.sav"));
    }
    {
        Record a;
        BuildFixture(a.lp);
        KSutil_free_bytes(a->problabel);
        a->problabel = KSutil_strdup("lbl");
        ASSERT_EQ(KStsp_write_probfile_sav(a.lp), 0);
        // A short label names the save file directly: "lbl" gives lbl.sav.
        EXPECT_TRUE(Exists("lbl.sav"));
        // The root node file goes under the name given, not the record's.
        ASSERT_EQ(KStsp_write_probroot_id("other", a.lp), 0);
        EXPECT_TRUE(Exists("other.003"));
        // The leaf file still comes out as noname.003 although the label is now lbl.
        ASSERT_EQ(KStsp_write_probleaf_id(a.lp), 0);
        EXPECT_TRUE(Exists("noname.003"));
    }
    {
        CaptureStderr();
        // Both refusals return 1 and print one line on stderr: first with no record at all, then
        // with a cleared record that was never given a graph.
        EXPECT_EQ(write_probfile(nullptr, nullptr, 0), 1);
        EXPECT_EQ(GetCapturedStderr(), "write_probfile called without an lp\n");
        Record empty;
        CaptureStderr();
        EXPECT_EQ(KStsp_write_probfile_id(empty.lp), 1);
        EXPECT_EQ(GetCapturedStderr(), "write_probfile called with an edgeset\n");
    }
    {
        // Without an LP there is no basis: the file is written all the same.
        Record a;
        // with_lp false skips LoadFixtureLp, so lp->lp stays null. stderr is captured and dropped
        // so that only the notice on stdout is checked.
        BuildFixture(a.lp, false);
        CaptureStdout();
        CaptureStderr();
        ASSERT_EQ(KStsp_write_probfile_id(a.lp), 0);
        GetCapturedStderr();
        EXPECT_NE(GetCapturedStdout().find("No warmstart to add to probfile\n"), std::string::npos);
        Record b;
        int n = 0;
        CaptureStdout();
        ASSERT_EQ(KStsp_read_probfile(b.lp, "noname.003", nullptr, &n, 0), 0);
        EXPECT_NE(GetCapturedStdout().find("No section w in file.\n"), std::string::npos);
        // The missing basis reads back as no warmstart at all.
        EXPECT_EQ(b->warmstart, nullptr);
    }
    {
        // A remote name is refused.
        Record a;
        BuildFixture(a.lp);
        CaptureStderr();
        // A name holding a colon is taken as remote here; the refusal prints two lines, the inner
        // one first.
        EXPECT_EQ(write_probfile(a.lp, "host:noname", 0), 1);
        EXPECT_EQ(GetCapturedStderr(), "Remote problem writing not enabled\nKStsp_prob_write failed\n");
    }
}

TEST_F(LpProbFile, FailedWriteKeepsTheOldFile) {
    Record a;
    BuildFixture(a.lp);
    ASSERT_EQ(KStsp_write_probfile_id(a.lp), 0);
    // good holds the bytes of the first complete write. The upper bound changed below makes any
    // later complete write differ from it, so an unchanged file shows that a failed write left it
    // alone.
    const auto good = Bytes("noname.003");
    a->id = 3;
    a->upperbound = 999.0;  // what a broken write would have changed
    int broken_writes = 0;
    // k is the number of allocations allowed before the next one fails. The sweep stops at the
    // first k whose write succeeds, and 40 bounds it.
    for (int k = 0; k < 40; ++k) {
        SCOPED_TRACE(k);
        CaptureStderr();
        CaptureStdout();
        int rc;
        {
            FailAllocAfter fail(k);
            rc = KStsp_write_probfile_id(a.lp);
        }
        GetCapturedStdout();
        std::string err = GetCapturedStderr();
        if (rc == 0) break;
        EXPECT_NE(err.find("failed"), std::string::npos) << err;
        if (err.find("write_probfile failed") != std::string::npos) broken_writes++;
        EXPECT_EQ(Bytes("noname.003"), good);
        // A failed attempt must also leave no file named Nnoname.003 behind.
        EXPECT_FALSE(Exists("Nnoname.003"));
    }
    // Some failures came after the file was opened and sections were written.
    EXPECT_GT(broken_writes, 0);
}

TEST_F(LpProbFile, RecordsReadInPartAreReleasedCleanly) {
    Record a;
    BuildFixture(a.lp);
    // The root node variant is written so that the reads below meet every section.
    ASSERT_EQ(KStsp_write_probroot_id("noname", a.lp), 0);
    // Each allocation of the read fails in turn; the half-built record is released (the leak
    // checker watches).
    int k = 0;
    for (;; ++k) {
        SCOPED_TRACE(k);
        // This is a raw record rather than Record, so that it can be released and checked for null
        // inside each pass of the loop.
        tsp_lp_record* b = static_cast<tsp_lp_record*>(KSutil_alloc_bytes(sizeof(tsp_lp_record)));
        KStsp_clear_lp_record(b);
        int n = 0;
        CaptureStderr();
        CaptureStdout();
        int rc;
        {
            FailAllocAfter fail(k);
            rc = KStsp_read_probfile(b, "noname.003", nullptr, &n, 1);
        }
        GetCapturedStdout();
        GetCapturedStderr();
        KStsp_release_lp(&b);
        EXPECT_EQ(b, nullptr);
        if (rc == 0) break;
        // The read must succeed before 500 allocations are allowed, or the sweep stops.
        ASSERT_LT(k, 500);
    }
    // More than ten failing passes show that the sweep reached well past the first allocations of
    // the read.
    EXPECT_GT(k, 10);
}

}  // namespace

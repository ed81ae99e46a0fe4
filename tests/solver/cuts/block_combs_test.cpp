/*
 * Tests the two block-comb separators, KStsp_block_combs and KScombs_block_combs. The inputs are
 * copies of two joined triangles, random supports with such copies appended, small edge cases and
 * runs under injected allocation failures. Each run adds cuts to a CutList through its head. Each
 * test checks that the returned count equals the list length and that every cut is violated by
 * more than 0.002 and passes cut_check::shape. The block variant's report on stdout is captured
 * and its lines are checked, while the grown variant needs a fresh tighten_info for each call.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/cutpool/tighten.h"
#include "solver/base/util/allocator.h"
#include "solver/cuts/block_combs.h"
#include "tests/solver/cuts/cut_check.h"
#include "tests/solver/cuts/cut_list.h"
#include "tests/solver/cuts/matching_support.h"
#include "tests/solver/cuts/support_gen.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;
using support_gen::Support;

// copies of two triangles at 0.5 joined by three edges at 1, side by side: each triangle is a
// block whose teething gives a blossom violated by 1.
Support triangle_pairs(int copies)
{
    // Copy c uses nodes 6c to 6c+5 only, so copies are separate components, and every node has
    // degree 0.5 + 0.5 + 1 = 2; for example, copies = 2 gives 12 nodes and 18 edges.
    support_gen::Builder b(6 * copies);
    for (int c = 0; c < copies; c++) {
        const int o = 6 * c;
        b.add(o + 0, o + 1, 0.5);
        b.add(o + 1, o + 2, 0.5);
        b.add(o + 0, o + 2, 0.5);
        b.add(o + 3, o + 4, 0.5);
        b.add(o + 4, o + 5, 0.5);
        b.add(o + 3, o + 5, 0.5);
        b.add(o + 0, o + 3, 1.0);
        b.add(o + 1, o + 4, 1.0);
        b.add(o + 2, o + 5, 1.0);
    }
    return b.finish();
}

// Splits captured output on newlines; a trailing newline gives no empty last entry, so out.back()
// is the last printed line.
std::vector<std::string> lines(const std::string &s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// The edge count comes from x, one value per edge, while elist holds two ends per edge; a nonzero
// silent must leave stdout empty.
int run_block(const Support &s, CutList *list, int *count, int silent)
{
    return KStsp_block_combs(&list->head, count, s.ncount, static_cast<int>(s.x.size()), s.elist.data(), s.x.data(),
                             silent);
}

int run_grown(const Support &s, CutList *list, int *count)
{
    // The stats record is initialised before each call and never read afterwards.
    tighten_info stats;
    KStsp_init_tighten_info(&stats);
    return KScombs_block_combs(&list->head, count, s.ncount, static_cast<int>(s.x.size()), s.elist.data(),
                               s.x.data(), &stats);
}

TEST(BlockCombs, ReportLinesAndStops)
{
    struct Case {
        const char *name;
        int copies;
        int silent;
        bool stops;     // Type 0 reaches 1000 cuts
    };
    // With 500 copies, Type 0 alone yields 2 * 500 = 1000 cuts, the count at which the report is
    // expected to stop after its Type 0 line.
    const std::vector<Case> cases = {
        {"silent", 3, 1, false},
        {"few cuts", 3, 0, false},
        {"1000 cuts in Type 0", 500, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Support s = triangle_pairs(c.copies);
        CutList list;
        int count = -1;
        CaptureStdout();
        ASSERT_EQ(run_block(s, &list, &count, c.silent), 0);
        std::vector<std::string> out = lines(GetCapturedStdout());
        EXPECT_EQ(count, list.size());
        // Each copy holds two triangles and must give at least one cut per triangle.
        EXPECT_GE(count, 2 * c.copies);
        for (lpcut_in *cut = list.head; cut != nullptr; cut = cut->next) {
            EXPECT_GT(cut_check::violation(*cut, s.ncount, s.elist, s.x), 0.002);
            EXPECT_EQ(cut_check::shape(*cut, 2), 2);
        }
        if (c.silent) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_GE(out.size(), 3u);
        EXPECT_EQ(out.front(), "Block Combs");
        // rfind(prefix, 0) == 0 is a prefix test, so anything printed after "seconds" on this line
        // is not checked.
        EXPECT_EQ(out[1].rfind("  Type 0: " + std::to_string(2 * c.copies) + " cuts  1.0000 max violation  0.00 seconds", 0), 0u)
            << out[1];
        EXPECT_EQ(out.back(), "  Total Time in block_combs: 0.00");
        int types = 0, blends = 0;
        for (const std::string &l : out) {
            if (l.rfind("  Type ", 0) == 0) types++;
            if (l.rfind("  Blend ", 0) == 0) blends++;
        }
        // A run that stops prints only the header, the Type 0 line and the total line; a full run
        // prints the header, every Type line, four Blend lines and the total.
        if (c.stops) {
            EXPECT_EQ(out.size(), 3u);
        } else {
            EXPECT_EQ(blends, 4);
            EXPECT_EQ(static_cast<int>(out.size()), 2 + types + blends);
        }
    }
}

TEST(BlockCombs, RandomSupports)
{
    // A fixed seed makes every trial's support the same on each run.
    std::mt19937_64 rng(14);
    int found[2] = {0, 0};
    for (int trial = 0; trial < 16; trial++) {
        const int n = 20 + static_cast<int>(rng() % 60);
        // Even trials take a matching support and odd ones a windowed support, each of 20 to 79
        // nodes.
        Support r = trial % 2 == 0 ? matching_support::random_points(n, rng) : support_gen::windowed(n, rng);
        // Beside it, three planted blossoms (violated combs of either kind).
        Support planted = triangle_pairs(3);
        // The planted nodes are shifted up by r.ncount, so the three copies form extra components
        // after the random support's nodes.
        Support s = r;
        s.ncount = r.ncount + planted.ncount;
        for (size_t e = 0; e < planted.x.size(); e++) {
            s.elist.push_back(planted.elist[2 * e] + r.ncount);
            s.elist.push_back(planted.elist[2 * e + 1] + r.ncount);
            s.x.push_back(planted.x[e]);
        }
        SCOPED_TRACE("trial " + std::to_string(trial));
        for (int grown = 0; grown < 2; grown++) {
            CutList list;
            int count = -1;
            CaptureStderr();
            // The grown variant takes no silent flag; stderr is captured so that any message
            // appears in the failure text.
            int rc = grown ? run_grown(s, &list, &count) : run_block(s, &list, &count, 1);
            std::string err = GetCapturedStderr();
            ASSERT_EQ(rc, 0) << err;
            EXPECT_EQ(count, list.size());
            found[grown] += count;
            for (lpcut_in *cut = list.head; cut != nullptr; cut = cut->next) {
                EXPECT_GT(cut_check::violation(*cut, s.ncount, s.elist, s.x), 0.002);
                // The grown variant's cuts are checked with flag 31 and the block variant's with
                // flag 2; a result of -1 rejects the cut.
                EXPECT_NE(cut_check::shape(*cut, grown ? 31 : 2), -1);
            }
        }
    }
    // Over all trials each variant must find something, which the planted copies make possible.
    EXPECT_GT(found[0], 0);
    EXPECT_GT(found[1], 0);
}

TEST(GrownBlockCombs, EdgeCases)
{
    support_gen::Builder five(5);
    five.add(0, 1, 0.5);
    five.add(1, 2, 0.5);
    five.add(0, 2, 0.5);
    five.add(0, 3, 1.0);
    five.add(1, 4, 1.0);
    // Two leaving edges at 1 sharing their outer end.
    support_gen::Builder shared(8);
    // A square 0-1-2-3 at 0.5, edges 0-4 and 1-4 at 1, and a separate path 5-6-7 at 1.
    for (int i = 0; i < 4; i++) shared.add(i, (i + 1) % 4, 0.5);
    shared.add(0, 4, 1.0);
    shared.add(1, 4, 1.0);
    shared.add(5, 6, 1.0);
    shared.add(6, 7, 1.0);
    struct Case {
        const char *name;
        Support s;
        bool cuts;
    };
    const std::vector<Case> cases = {
        {"fewer than 6 nodes", five.finish(), false},
        {"leaving edges share an end", shared.finish(), false},
        // Six shrunk nodes: a grown handle of 3 is more than a quarter.
        {"handle above a quarter", triangle_pairs(1), false},
        // Each triangle with two of its edges at 1 gives the seed {0,1,2}, {0,3,1,4}, {0,3},
        // {1,4}: 3 + 2 + 2 + 2 < 10.
        {"planted", triangle_pairs(3), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CutList list;
        int count = -1;
        ASSERT_EQ(run_grown(c.s, &list, &count), 0);
        EXPECT_EQ(count, list.size());
        // Only the planted case may produce cuts; every other case must produce none.
        EXPECT_EQ(count > 0, c.cuts);
        for (lpcut_in *cut = list.head; cut != nullptr; cut = cut->next) {
            EXPECT_GT(cut_check::violation(*cut, c.s.ncount, c.s.elist, c.s.x), 0.002);
            EXPECT_NE(cut_check::shape(*cut, 31), -1);
        }
    }
}

// Fails the k-th allocation for k = 0, 1, 2, and so on. Stderr is captured outside the
// FailAllocAfter scope, so text printed when that scope ends is also caught. An empty stderr is
// treated as a run with no failure, which must return 0 and ends the loop. The bound of 20000
// keeps the loop from running forever.
TEST(BlockCombs, AllocationFailures)
{
    Support s = triangle_pairs(2);
    for (int grown = 0; grown < 2; grown++) {
        for (int k = 0;; k++) {
            SCOPED_TRACE(std::string(grown ? "grown " : "block ") + std::to_string(k));
            CutList list;
            int count = -1, rc;
            CaptureStderr();
            {
                FailAllocAfter fail(k);
                rc = grown ? run_grown(s, &list, &count) : run_block(s, &list, &count, 1);
            }
            std::string err = GetCapturedStderr();
            // No run may print a report containing "outstanding", even after a failure; the count
            // must still match the list.
            EXPECT_EQ(err.find("outstanding"), std::string::npos) << err;
            EXPECT_EQ(count, list.size());
            if (err.empty()) {
                EXPECT_EQ(rc, 0);
                break;
            }
            EXPECT_TRUE(rc == 0 || rc == 1);
            ASSERT_LT(k, 20000);
        }
    }
}

}  // namespace

/*
 * Tests the subtour separators and the file cut reader. Random synthetic supports come from
 * support_gen; separate() runs a separator on a CutList and checks what every separator must do:
 * print nothing, report a count equal to the cuts it added, and put those cuts in front of the
 * marker, which stays last. check_cuts() then recomputes each cut's value from x, and each test
 * compares the cuts with a brute-force answer. The FileCuts fixture writes text to a temporary
 * file and reads it back through KStsp_file_cuts with both output streams captured.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "solver/cuts/connect_components.h"
#include "solver/cuts/subtour_cuts.h"
#include "tests/solver/cutpool/cut_fixture.h"
#include "tests/solver/cuts/support_gen.h"
#include "tests/solver/fail_alloc.h"
#include "tests/support/temp_dir.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;
using support_gen::Support;

// A cut list owned by the test; it starts with one marker cut, which must stay at its place.
struct CutList {
    // Passed by address to the separators and the reader, which link their cuts in front of it or
    // behind it.
    lpcut_in *head = nullptr;
    // Not freed on its own: the destructor frees it with the rest of the chain.
    lpcut_in *marker = nullptr;
    CutList()
    {
        Nodes nodes = {0};
        // The result must be 0, or the list starts without its marker.
        EXPECT_EQ(KStsp_array_to_subtour(&marker, nodes.data(), 1, 3), 0);
        head = marker;
    }
    ~CutList()
    {
        // Walks the whole chain from head, so cuts added by the code under test are freed here
        // too, each released before its block is freed.
        while (head != nullptr) {
            lpcut_in *next = head->next;
            KStsp_release_lpcut_in(head);
            KSutil_free_bytes(head);
            head = next;
        }
    }
    // The cuts in list order, the marker excluded.
    std::vector<lpcut_in *> cuts() const
    {
        std::vector<lpcut_in *> out;
        for (lpcut_in *c = head; c != nullptr; c = c->next)
            if (c != marker) out.push_back(c);
        return out;
    }
    CutList(const CutList &) = delete;
    CutList &operator=(const CutList &) = delete;
};

double set_value(const Support &s, const std::set<int> &set)
{
    double sum = 0.0;
    for (size_t e = 0; e < s.x.size(); e++)
        if (set.count(s.elist[2 * e]) != set.count(s.elist[2 * e + 1])) sum += s.x[e];
    return sum;
}

// For each node, the number of its edges with x at or near 1; a node counting 2 has two such
// edges.
std::vector<int> one_edges(const Support &s)
{
    std::vector<int> count(static_cast<size_t>(s.ncount), 0);
    for (size_t e = 0; e < s.x.size(); e++)
        if (s.x[e] >= 0.999999) {
            count[static_cast<size_t>(s.elist[2 * e])]++;
            count[static_cast<size_t>(s.elist[2 * e + 1])]++;
        }
    return count;
}

// Every cut is a subtour cut on a proper subset, violated when recomputed from x.
void check_cuts(const Support &s, const std::vector<lpcut_in *> &cuts, double limit)
{
    for (const lpcut_in *c : cuts) {
        // A subtour cut is one clique with no dominoes, rhs 2 and sense 'G'.
        ASSERT_EQ(c->cliquecount, 1);
        EXPECT_EQ(c->dominocount, 0);
        EXPECT_EQ(c->rhs, 2);
        EXPECT_EQ(c->sense, 'G');
        EXPECT_EQ(c->branch, 0);
        EXPECT_EQ(c->skel.atomcount, 2);
        std::set<int> set = SetOf(c->cliques[0]);
        ASSERT_FALSE(set.empty());
        ASSERT_LT(set.size(), static_cast<size_t>(s.ncount));
        // limit is the largest value accepted: near 0 for component cuts, just under 2 for
        // violated ones.
        EXPECT_LE(set_value(s, set), limit);
    }
}

// The families of the separator tests.
Support random_point(int n, int kind, std::mt19937_64 &rng)
{
    // Filled only by joined in the default case; when a half has no 0.5 edge, a plain two_tours
    // support is used instead.
    Support s;
    switch (kind) {
    case 0:
        return support_gen::random_cycles(n, rng, true);
    case 1:
        return support_gen::random_cycles(n, rng, false);
    case 2:
        return support_gen::two_tours(n, rng);
    default:
        if (support_gen::joined(n, rng, support_gen::two_tours, &s)) return s;
        return support_gen::two_tours(n, rng);
    }
}

// Indexed by kind, in the order of the cases of random_point.
const char *kKinds[] = {"components of scattered tours", "components as intervals", "two tours at 0.5",
                        "planted violated halves"};

std::vector<std::set<int>> components(const Support &s)
{
    int ncomp = 0, *counts = nullptr, *comps = nullptr;
    // The components come back as one flat array grouped by component, with counts giving each
    // group's size: counts {3, 2} means comps[0..2] is the first set and comps[3..4] the second.
    EXPECT_EQ(KScut_connect_components(s.ncount, static_cast<int>(s.x.size()), s.elist.data(), s.x.data(), &ncomp,
                                       &counts, &comps),
              0);
    std::vector<std::set<int>> out;
    int start = 0;
    for (int k = 0; k < ncomp; k++) {
        out.push_back(std::set<int>(comps + start, comps + start + counts[k]));
        start += counts[k];
    }
    // Both arrays come from the library and are freed with its own call.
    KSutil_free_bytes(counts);
    KSutil_free_bytes(comps);
    return out;
}

using Separator = int (*)(lpcut_in **, int *, int, int, const int *, const double *);

std::vector<lpcut_in *> separate(Separator sep, const Support &s, CutList *list, int *rc)
{
    // Starts at -1 so a separator that never sets it fails the count check.
    int count = -1;
    CaptureStdout();
    *rc = sep(&list->head, &count, s.ncount, static_cast<int>(s.x.size()), s.elist.data(), s.x.data());
    std::string out = GetCapturedStdout();
    EXPECT_EQ(out, "");
    std::vector<lpcut_in *> cuts = list->cuts();
    EXPECT_EQ(count, static_cast<int>(cuts.size()));
    // New cuts go in front; the list that was there follows.
    lpcut_in *last = list->head;
    while (last->next != nullptr) last = last->next;
    EXPECT_EQ(last, list->marker);
    return cuts;
}

TEST(SubtourCuts, ComponentCutsAllButTheLast)
{
    std::mt19937_64 rng(3);
    for (int kind = 0; kind < 4; kind++) {
        SCOPED_TRACE(kKinds[kind]);
        for (int trial = 0; trial < 40; trial++) {
            // Node counts run from 6 to 35.
            Support s = random_point(6 + support_gen::draw(rng, 30), kind, rng);
            std::vector<std::set<int>> comps = components(s);
            CutList list;
            int rc = 0;
            std::vector<lpcut_in *> cuts = separate(KStsp_connect_cuts, s, &list, &rc);
            ASSERT_EQ(rc, 0);
            check_cuts(s, cuts, 1e-9);
            // The components but the one with the largest smallest node, the first made last
            // in the list.
            std::vector<std::set<int>> want(comps.begin(), comps.end() - (comps.empty() ? 0 : 1));
            if (comps.size() < 2) want.clear();
            std::reverse(want.begin(), want.end());
            ASSERT_EQ(cuts.size(), want.size());
            for (size_t i = 0; i < cuts.size(); i++) EXPECT_EQ(SetOf(cuts[i]->cliques[0]), want[i]);
        }
    }
}

TEST(SubtourCuts, SegmentCuts)
{
    std::mt19937_64 rng(4);
    int found = 0;
    for (int kind = 0; kind < 4; kind++) {
        SCOPED_TRACE(kKinds[kind]);
        for (int trial = 0; trial < 40; trial++) {
            Support s = random_point(6 + support_gen::draw(rng, 30), kind, rng);
            std::vector<int> ones = one_edges(s);
            CutList list;
            int rc = 0;
            std::vector<lpcut_in *> cuts = separate(KStsp_segment_cuts, s, &list, &rc);
            ASSERT_EQ(rc, 0);
            // Segment cuts are checked against the violation threshold of 1.9999.
            check_cuts(s, cuts, 1.9999);
            std::set<int> starts;
            for (const lpcut_in *c : cuts) {
                ASSERT_EQ(c->cliques[0].segcount, 1);
                // Each cut is one segment lo..hi; none may start at node 0, and neither end may
                // have two edges at 1.
                int a = c->cliques[0].nodes[0].lo, b = c->cliques[0].nodes[0].hi;
                EXPECT_GE(a, 1);
                EXPECT_NE(ones[static_cast<size_t>(a)], 2);
                EXPECT_NE(ones[static_cast<size_t>(b)], 2);
                // At most one cut per start node.
                EXPECT_TRUE(starts.insert(a).second) << "two cuts start at " << a;
            }
            // Every start that has a violated segment gets one.
            for (int a = 1; a < s.ncount; a++) {
                if (ones[static_cast<size_t>(a)] == 2) continue;
                std::set<int> seg;
                bool violated = false;
                for (int b = a; b < s.ncount && !violated; b++) {
                    seg.insert(b);
                    violated = ones[static_cast<size_t>(b)] != 2 && set_value(s, seg) < 1.9999;
                }
                EXPECT_EQ(starts.count(a), violated ? 1u : 0u) << "start " << a;
            }
            found += static_cast<int>(cuts.size());
        }
    }
    // Over all kinds and trials, at least one segment cut must appear.
    EXPECT_GT(found, 0);
}

// The least x(delta(S)) over every proper nonempty S.
double enumerated_min(const Support &s)
{
    double best = 1e300;
    // Odd masks only, so every set holds node 0; S and its complement have the same value, so this
    // covers every cut once. The full set is left out by mask + 1 < 2^n.
    for (unsigned mask = 1; mask + 1 < (1u << s.ncount); mask += 2) {
        std::set<int> set;
        for (int i = 0; i < s.ncount; i++)
            if (mask >> i & 1u) set.insert(i);
        best = std::min(best, set_value(s, set));
    }
    return best;
}

TEST(SubtourCuts, ExactSubtoursFindWhatEnumerationFinds)
{
    std::mt19937_64 rng(5);
    for (int kind = 0; kind < 4; kind++) {
        SCOPED_TRACE(kKinds[kind]);
        int violated = 0;
        for (int trial = 0; trial < 30; trial++) {
            // At most 14 nodes, so the enumeration stays at 2^13 masks or fewer.
            Support s = random_point(6 + support_gen::draw(rng, 9), kind, rng);
            std::vector<std::set<int>> comps = components(s);
            CutList list;
            int rc = 0;
            std::vector<lpcut_in *> cuts = separate(KStsp_exact_subtours, s, &list, &rc);
            ASSERT_EQ(rc, 0);
            check_cuts(s, cuts, 1.9999 + 1e-9);
            if (comps.size() > 1) {
                // Only the component cuts: the minimum-cut search does not run.
                EXPECT_EQ(cuts.size(), comps.size() - 1);
                // No edge leaves a component, so each component cut has value exactly 0.
                for (const lpcut_in *c : cuts) EXPECT_EQ(set_value(s, SetOf(c->cliques[0])), 0.0);
            }
            // A violated set exists if and only if the separator returned a cut.
            if (enumerated_min(s) < 1.9999) {
                violated++;
                EXPECT_FALSE(cuts.empty()) << "trial " << trial;
            } else {
                EXPECT_TRUE(cuts.empty());
            }
        }
        // Two tours at 0.5 may give no violated set in any trial, so only the other kinds must
        // have one.
        if (kind != 2) {
            EXPECT_GT(violated, 0);
        }
    }
}

TEST(SubtourCuts, OutOfMemoryKeepsTheCutsMade)
{
    std::mt19937_64 rng(6);
    Support s;
    // Each half of this 14-node support has cut value 1, so the segment and exact separators have
    // violated sets to find; parts, with its interval groups, has several components for the
    // component separator.
    ASSERT_TRUE(support_gen::joined(14, rng, support_gen::two_tours, &s));
    Support parts = support_gen::random_cycles(30, rng, false);
    struct Case {
        const char *name;
        Separator sep;
        const Support *s;
    } cases[] = {
        {"components", KStsp_connect_cuts, &parts},
        {"segments", KStsp_segment_cuts, &s},
        {"exact", KStsp_exact_subtours, &s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool succeeded = false;
        // Raises the number of allowed allocations until a run succeeds or 400 tries are used.
        for (int fail_after = 0; fail_after < 400 && !succeeded; fail_after++) {
            CutList list;
            int count = -1, rc = 0;
            CaptureStderr();
            {
                FailAllocAfter guard(fail_after);
                rc = c.sep(&list.head, &count, c.s->ncount, static_cast<int>(c.s->x.size()), c.s->elist.data(),
                           c.s->x.data());
            }
            std::string err = GetCapturedStderr();
            // Even after a failure, count must match the cuts left in the list.
            EXPECT_EQ(count, static_cast<int>(list.cuts().size()));
            if (rc == 0) {
                succeeded = true;
                // A successful run on these supports must add at least one cut.
                EXPECT_GT(count, 0);
                continue;
            }
            // The message is matched from "ut of memory" on, without its first letter.
            EXPECT_NE(err.find("ut of memory"), std::string::npos) << err;
        }
        EXPECT_TRUE(succeeded);
    }
}

// ---- cuts from a file ------------------------------------------------------------------------

class FileCuts : public ::testing::Test {
protected:
    // Solver node i is input node tour[i].
    std::vector<int> tour = {3, 0, 4, 1, 2, 7, 5, 6};

    // Always writes cuts.txt in the same directory, replacing the last file; binary mode keeps the
    // text byte for byte.
    std::string write(const std::string &text)
    {
        std::string path = dir_.File("cuts.txt");
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Reads the file into list; returns the result, with the messages of both streams.
    int read(const std::string &path, CutList *list, int *count, std::string *out, std::string *err)
    {
        CaptureStdout();
        CaptureStderr();
        // tour is passed as the map from solver node to input node.
        int rc = KStsp_file_cuts(path.c_str(), &list->head, count, static_cast<int>(tour.size()), tour.data());
        *err = GetCapturedStderr();
        *out = GetCapturedStdout();
        return rc;
    }

    // Inverts tour. For input {0, 1, 2}, tour[1] = 0, tour[3] = 1 and tour[4] = 2, which gives {1,
    // 3, 4}.
    std::set<int> solver_nodes(std::initializer_list<int> input)
    {
        std::set<int> out;
        for (int v : input)
            for (size_t i = 0; i < tour.size(); i++)
                if (tour[i] == v) out.insert(static_cast<int>(i));
        return out;
    }

    TempDir dir_;
};

TEST_F(FileCuts, ReadsMapsAndAppends)
{
    // A cut is its clique count, then each clique as a size and its nodes, then the rhs; white
    // space of any kind separates the numbers. Each cut read prints its type to stdout.
    struct Case {
        const char *name;
        std::string text;
        int count;
        std::string out;
    } cases[] = {
        {"one subtour", "1 3 0 1 2 2", 1, "File cut type 1\n"},
        {"spread over lines", "1\n\n  3\t0\n1 2\n2\n", 1, "File cut type 1\n"},
        {"a comb and a subtour",
         "4 3 0 1 2  2 0 3  2 1 4  2 2 5  10\n1 2 6 7 2\n", 2, "File cut type 2\nFile cut type 1\n"},
        {"empty file", "", 0, ""},
        {"white space only", " \n\t\n", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CutList list;
        int count = -1;
        std::string out, err;
        EXPECT_EQ(read(write(c.text), &list, &count, &out, &err), 0);
        EXPECT_EQ(err, "");
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(count, c.count);
        // Appended behind the cuts that were there.
        EXPECT_EQ(list.head, list.marker);
        EXPECT_EQ(static_cast<int>(list.cuts().size()), c.count);
    }

    CutList list;
    int count = -1;
    std::string out, err;
    ASSERT_EQ(read(write("1 3 0 1 2 2"), &list, &count, &out, &err), 0);
    lpcut_in *cut = list.cuts().at(0);
    // Input nodes 0, 1 and 2 come back as their solver nodes.
    EXPECT_EQ(SetOf(cut->cliques[0]), solver_nodes({0, 1, 2}));
    EXPECT_EQ(cut->rhs, 2);
    EXPECT_EQ(cut->sense, 'G');
    EXPECT_EQ(cut->branch, 0);
    EXPECT_EQ(cut->skel.atomcount, 2);
}

TEST_F(FileCuts, UnreadableFileIsNoFailure)
{
    CutList list;
    int count = -1;
    std::string out, err;
    std::string path = dir_.File("missing.txt");
    // A missing file only prints a message to stderr; the result stays 0 and nothing is added.
    EXPECT_EQ(read(path, &list, &count, &out, &err), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(err, "unable to open " + path + " for reading\n");
    EXPECT_TRUE(list.cuts().empty());
}

// A malformed cut ends the reading with a failure; the cut before it stays.
TEST_F(FileCuts, MalformedCutsAreRefused)
{
    // Each bad cut follows this good one, so the first cut must survive every failure.
    const std::string good = "1 3 0 1 2 2\n";
    struct Case {
        const char *name;
        std::string bad;
        std::string err;
    } cases[] = {
        {"clique count 0", "0 2 1 2 2", "Invalid clique count 0"},
        {"negative clique count", "-1 2 1 2 2", "Invalid clique count -1"},
        {"more cliques than the file holds", "3 2 1 2 2", "Invalid clique count 3"},
        {"huge clique count", "2000000000 1 1 2", "Invalid clique count 2000000000"},
        {"clique size 0", "1 0 2 2 2", "Invalid clique size 0"},
        {"clique larger than the nodes", "1 9 0 1 2 3 4 5 6 7 0 2", "Invalid clique size 9"},
        {"node below 0", "1 2 -1 3 2", "Invalid node -1"},
        {"node beyond the nodes", "1 2 3 8 2", "Invalid node 8"},
        {"node repeated", "1 3 4 5 4 2", "Node 4 repeated"},
        {"end inside a clique", "1 3 4 5", "Unexpected end"},
        {"end before the rhs", "1 2 4 5  ", "Unexpected end"},
        {"word inside a cut", "1 2 4 five 2", "Not a number"},
        {"number glued to a word", "1 2 4 5x 2", "Not a number"},
        {"number beyond int", "1 2 4 5 99999999999", "Not a number"},
        {"word where a cut begins", "cut 1 2 4 5 2", "Not a number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CutList list;
        int count = -1;
        std::string out, err;
        // Any nonzero result counts as a failure here.
        EXPECT_NE(read(write(good + c.bad), &list, &count, &out, &err), 0);
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
        EXPECT_EQ(count, 1);
        EXPECT_EQ(list.cuts().size(), 1u);
        EXPECT_EQ(out, "File cut type 1\n");
    }
}

TEST_F(FileCuts, CutOfNoKnownShapeStaysAndStopsTheReading)
{
    CutList list;
    int count = -1;
    std::string out, err;
    // A subtour cannot ask for 4; the cut after it is not read.
    EXPECT_EQ(read(write("1 2 0 1 4\n1 3 0 1 2 2\n"), &list, &count, &out, &err), -1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(list.cuts().size(), 1u);
    EXPECT_NE(err.find("Invalid file cut\n"), std::string::npos) << err;
    // The star and clique-tree tests look for crossing cliques first.
    EXPECT_EQ(out, "Warning: clique 0 crosses no other cliques\n");
}

}  // namespace

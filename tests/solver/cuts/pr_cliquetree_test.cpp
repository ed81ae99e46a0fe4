/*
 * Checks KStsp_pr_cliquetree on planted two-copy supports, on random matching supports and under
 * injected allocation failures. Each call goes through run, which captures stdout and links the
 * returned cuts into a CutList. A call must return 0, report as many cuts as the list holds, and
 * yield cuts violated by more than 0.002 whose shape cut_check::shape accepts. The allocation test
 * fails the k-th allocation for growing k until a call runs without any failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/cutpool/tighten.h"
#include "solver/base/util/allocator.h"
#include "solver/cuts/pr_cliquetree.h"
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

// Two copies of a component of k nodes at x-degree 2, t of them with one edge at 1 to the
// matching node of the other copy: a cycle through all k at 0.5, a second cycle at 0.5 through
// the k - t nodes without a tooth. Returns false when the cycles share an edge.
bool twin_components(int k, int t, std::mt19937_64 &rng, Support *out)
{
    // The shuffled order makes the first cycle visit the k nodes in random order; its closing edge
    // joins perm[k-1] back to perm[0].
    std::vector<int> perm(static_cast<size_t>(k));
    for (int i = 0; i < k; i++) perm[static_cast<size_t>(i)] = i;
    std::shuffle(perm.begin(), perm.end(), rng);
    // Edges are stored as (min, max), so add rejects an edge already used in either direction;
    // that is how a shared edge between the two cycles is found.
    std::set<std::pair<int, int>> used;
    std::vector<std::pair<int, int>> half;
    auto add = [&](int a, int b) {
        std::pair<int, int> e = {std::min(a, b), std::max(a, b)};
        if (!used.insert(e).second) return false;
        half.push_back(e);
        return true;
    };
    for (int i = 0; i < k; i++)
        if (!add(perm[static_cast<size_t>(i)], perm[static_cast<size_t>((i + 1) % k)])) return false;
    // Nodes t .. k-1 carry no tooth.
    std::vector<int> rest;
    for (int v = t; v < k; v++) rest.push_back(v);
    // A second cycle needs at least three nodes, since one or two would give a self-loop or a
    // repeated edge. An empty rest (t == k) means no second cycle. For example, k = 7 and t = 3
    // leave nodes 3..6 for it.
    if (rest.size() < 3 && !rest.empty()) return false;
    std::shuffle(rest.begin(), rest.end(), rng);
    for (size_t i = 0; i < rest.size(); i++)
        if (!add(rest[i], rest[(i + 1) % rest.size()])) return false;
    // Copy 1 reuses the half-edges shifted by k. Each tooth node gets 0.5 + 0.5 from the first
    // cycle plus its 1.0 tooth. Each other node gets 0.5 from each of four cycle edges. Every node
    // thus has x-degree 2.
    support_gen::Builder b(2 * k);
    for (int copy = 0; copy < 2; copy++)
        for (auto &e : half) b.add(e.first + copy * k, e.second + copy * k, 0.5);
    for (int v = 0; v < t; v++) b.add(v, v + k, 1.0);
    *out = b.finish();
    return true;
}

// Captures stdout around the call so that tests can inspect the header and the cut count it
// prints.
int run(const Support &s, CutList *list, int *count, std::string *out)
{
    tighten_info stats;
    KStsp_init_tighten_info(&stats);
    CaptureStdout();
    // The head pointer is passed by address so that the call can link new cuts into the list.
    int rc = KStsp_pr_cliquetree(&list->head, count, s.ncount, static_cast<int>(s.x.size()), s.elist.data(),
                                 s.x.data(), &stats);
    *out = GetCapturedStdout();
    return rc;
}

// A run that must succeed, every cut it returns (count of them) violated by more than 0.002
// and of a valid shape.
void run_checked(const Support &s, int *count, std::string *out)
{
    CutList list;
    CaptureStderr();
    int rc = run(s, &list, count, out);
    std::string err = GetCapturedStderr();
    ASSERT_EQ(rc, 0) << err;
    EXPECT_EQ(*count, list.size());
    for (lpcut_in *cut = list.head; cut != nullptr; cut = cut->next) {
        EXPECT_GT(cut_check::violation(*cut, s.ncount, s.elist, s.x), 0.002);
        EXPECT_NE(cut_check::shape(*cut, 31), -1);
    }
}

TEST(PrCliqueTrees, EdgeCases)
{
    // A fixed seed makes each planted support the same on every run.
    std::mt19937_64 rng(61);
    struct Case {
        const char *name;
        int k, t;
        int cuts;     // -1: any
    };
    const std::vector<Case> cases = {
        {"three single teeth: a blossom per copy", 7, 3, 2},
        {"six nodes are not searched", 6, 3, 0},
        {"no single tooth", 8, 0, 0},
        {"two single teeth", 8, 2, 0},
        {"four single teeth", 9, 4, -1},
        {"six single teeth", 10, 6, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Support s;
        int tries = 0;
        while (!twin_components(c.k, c.t, rng, &s)) ASSERT_LT(++tries, 1000);
        CutList list;
        int count = -1;
        std::string out;
        ASSERT_EQ(run(s, &list, &count, &out), 0);
        EXPECT_EQ(count, list.size());
        if (c.cuts >= 0) {
            EXPECT_EQ(count, c.cuts);
        }
        // rfind at position 0 succeeds only if the output starts with the header.
        EXPECT_EQ(out.rfind("KStsp_pr_cliquetree ...\n", 0), 0u);
        EXPECT_NE(out.find("PR Cliquetrees : " + std::to_string(count) + " cuts"), std::string::npos);
        for (lpcut_in *cut = list.head; cut != nullptr; cut = cut->next) {
            EXPECT_GT(cut_check::violation(*cut, s.ncount, s.elist, s.x), 0.002);
            EXPECT_NE(cut_check::shape(*cut, 31), -1);
            // A comb with one handle and three teeth has four cliques and right-hand side 3*3+1 =
            // 10.
            if (c.t == 3) {
                EXPECT_EQ(cut->cliquecount, 4);
                EXPECT_EQ(cut->rhs, 10);
            }
        }
    }
}

// Components with 4 and 6 single teeth reach the clique-tree search: the trees it builds pass
// the simple clique-tree test (a failing one would end the call with 1), and the kept cuts are
// violated.
TEST(PrCliqueTrees, CliqueTreeSearchOnPlantedComponents)
{
    std::mt19937_64 rng(64);
    int built = 0;
    for (int trial = 0; trial < 200; trial++) {
        // k runs through 9..16; odd trials plant 4 single teeth and even trials plant 6.
        const int k = 9 + trial % 8, t = (trial % 2) ? 4 : 6;
        Support s;
        if (!twin_components(k, t, rng, &s)) continue;
        SCOPED_TRACE("trial " + std::to_string(trial));
        int count = -1;
        std::string out;
        ASSERT_NO_FATAL_FAILURE(run_checked(s, &count, &out));
        // Counts trials in which the clique-tree search printed that it has a cut.
        if (out.find("have a cut\n") != std::string::npos) built++;
    }
    EXPECT_GT(built, 0);
}

TEST(PrCliqueTrees, RandomSupports)
{
    std::mt19937_64 rng(62);
    int found = 0;
    for (int trial = 0; trial < 12; trial++) {
        // The supports have 60, 80, 100 or 120 points, repeating every four trials.
        Support s = matching_support::random_points(60 + 20 * (trial % 4), rng);
        SCOPED_TRACE("trial " + std::to_string(trial));
        int count = -1;
        std::string out;
        ASSERT_NO_FATAL_FAILURE(run_checked(s, &count, &out));
        found += count;
    }
    EXPECT_GT(found, 0);
}

TEST(PrCliqueTrees, AllocationFailures)
{
    std::mt19937_64 rng(63);
    Support s;
    while (!twin_components(9, 3, rng, &s)) {
    }
    // Allocation k fails. When a run prints nothing to stderr, no allocation failed, so the full
    // run must give the two cuts and the loop stops.
    for (int k = 0;; k++) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        CutList list;
        int count = -1, rc;
        std::string out;
        CaptureStderr();
        {
            // The guard is scoped so that allocation works again before stderr is read.
            FailAllocAfter fail(k);
            rc = run(s, &list, &count, &out);
        }
        std::string err = GetCapturedStderr();
        EXPECT_EQ(err.find("outstanding"), std::string::npos) << err;
        EXPECT_EQ(count, list.size());
        if (err.empty()) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(count, 2);
            break;
        }
        // Every run hit by a failure must return 1 and must still keep count equal to the list
        // length.
        EXPECT_EQ(rc, 1);
        ASSERT_LT(k, 5000);
    }
}

}  // namespace

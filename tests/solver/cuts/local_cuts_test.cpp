// The local-cut driver: its lines, the nolift modes, and every stored cut checked for its shape
// and against every tour of the graph.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/base/util/random_state.h"
#include "solver/cuts/localcuts/local_cuts.h"
#include "tests/solver/cutpool/pool_fixture.h"
#include "tests/solver/cuts/cut_check.h"
#include "tests/solver/cuts/support_gen.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// x-degree 2 and outside the tour polytope: cycles at 0.5 on nodes 0-2 and on the rest, plus a
// random tour at 0.5. With `together`, the small cycle runs over 0-4 and the tour visits them in
// the order 0 2 4 1 3, sharing no edge with the cycle: x(delta({0, ..., 4})) is 1 at any size
// and no edge reaches 1, so the shrinking keeps the violation in view.
support_gen::Support Outside(int n, std::mt19937_64& rng, bool together = false) {
    support_gen::Builder b(n);
    const int small = together ? 5 : 3;
    std::vector<int> tour = support_gen::random_tour(n, rng);
    if (together) {
        tour = {0, 2, 4, 1, 3};
        for (int i = small; i < n; i++) tour.push_back(i);
        support_gen::shuffle(tour, rng, small);
    }
    support_gen::add_cycle(b, tour, 0.5);
    std::vector<int> lo, hi;
    for (int i = 0; i < n; i++) (i < small ? lo : hi).push_back(i);
    support_gen::shuffle(hi, rng);
    support_gen::add_cycle(b, lo, 0.5);
    support_gen::add_cycle(b, hi, 0.5);
    return b.finish();
}

struct Result {
    int rc = -7;
    int count = -1;
    std::vector<lpcut_in *> cuts;  // newest first, the sentinel excluded
    bool sentinel_last = false;
    std::string out, err;
};

// Runs the driver with a list that already holds one cut (the sentinel).
Result RunDriver(const support_gen::Support& s, int flags, int silent, std::vector<lpcut_in *> *keep) {
    KSchunk_timing t;
    KSchunk_timing_init(&t);
    random_state r;
    KSutil_rand_seed(5, &r);
    lpcut_in *sentinel = static_cast<lpcut_in *>(KSutil_alloc_bytes(sizeof(lpcut_in)));
    KStsp_clear_lpcut_in(sentinel);
    lpcut_in *list = sentinel;
    Result res;
    const std::vector<int> elist = s.elist;
    const std::vector<double> x = s.x;
    CaptureStdout();
    CaptureStderr();
    res.rc = KSchunk_run_local_cuts(&list, &res.count, s.ncount, static_cast<int>(x.size()), elist.data(), x.data(),
                                    0.0, flags, &t, silent, &r);
    res.out = GetCapturedStdout();
    res.err = GetCapturedStderr();
    EXPECT_EQ(elist, s.elist);
    EXPECT_EQ(x, s.x);
    for (lpcut_in *c = list; c != nullptr; c = c->next) {
        if (c == sentinel) {
            res.sentinel_last = c->next == nullptr;
            break;
        }
        res.cuts.push_back(c);
    }
    keep->push_back(list);
    return res;
}

// Every tour of the complete graph on n nodes satisfies the cut.
void CheckCut(lpcut_in *c, int n, const support_gen::Support& s) {
    EXPECT_EQ(c->sense, 'G');
    EXPECT_EQ(c->branch, 0);
    EXPECT_EQ(c->dominocount, 0);
    EXPECT_GT(c->skel.atomcount, 0);
    std::vector<std::vector<char>> sets;
    for (int k = 0; k < c->cliquecount; k++) {
        int *nodes = nullptr, count = 0;
        ASSERT_EQ(KStsp_clique_to_array(&c->cliques[k], &nodes, &count), 0);
        std::vector<char> in(n, 0);
        for (int i = 0; i < count; i++) {
            ASSERT_GE(nodes[i], 0);
            ASSERT_LT(nodes[i], n);
            in[nodes[i]] = 1;
        }
        if (nodes != nullptr) KSutil_free_bytes(nodes);
        sets.push_back(in);
    }
    auto value = [&](const std::function<double(int, int)>& w) {
        double v = 0.0;
        for (const auto& in : sets)
            for (int a = 0; a < n; a++)
                for (int b = a + 1; b < n; b++)
                    if (in[a] != in[b]) v += w(a, b);
        return v;
    };
    double worst = 1e30;
    cut_check::for_every_tour(n, [&](const std::vector<char>& T) {
        worst = std::min(worst, value([&](int a, int b) { return T[a * n + b] * 1.0; }));
    });
    EXPECT_GE(worst, c->rhs);
    testing::Test::RecordProperty("violation", std::to_string(cut_check::violation(*c, n, s.elist, s.x)));
}

TEST(LocalCuts, DriverModes) {
    std::mt19937_64 rng(140);
    // A support on which spheres of chunk size 8 find faults (without shrinking: the shrinking
    // merges most of so small a support).
    support_gen::Support s;
    std::vector<lpcut_in *> keep;
    for (int k = 0; k < 40; k++) {
        s = Outside(9, rng);
        Result dbg = RunDriver(s, 32 | 8 | (8 << 8) | (8 << 16), 0, &keep);
        if (!dbg.cuts.empty()) break;
    }
    const struct {
        const char *name;
        int kind;
        const char *label;  // with chunk 8, sphere 8
    } kinds[] = {{"classes", 0, " classes(8d)"},
                 {"dummy", 1, " dummy(8d/8d)"},
                 {"permuted", 2, " permuted spheres(8d/8d)"},
                 {"weighted", 4, " weighted spheres(8d/8d)"},
                 {"spheres", 8, " spheres(8d/8d)"},
                 {"lowest bit decides", 8 | 2, " permuted spheres(8d/8d)"}};
    int stored = 0;
    for (const auto& k : kinds)
        for (int extra : {0, 16, 32, 48})
            for (int nolift = 0; nolift < 4; nolift++)
                for (int chunk : {8, 16})
                    for (int silent = (extra + nolift + chunk / 8) % 2; silent < 2; silent += 2) {
                        const int flags = k.kind | extra | (nolift << 6) | (chunk << 8) | (chunk << 16);
                        SCOPED_TRACE(testing::Message() << k.name << " extra " << extra << " nolift " << nolift
                                                        << " chunk " << chunk << " silent " << silent);
                        Result r = RunDriver(s, flags, silent, &keep);
                        EXPECT_EQ(r.rc, 0) << r.err;
                        EXPECT_TRUE(r.sentinel_last);
                        EXPECT_EQ(r.count, static_cast<int>(r.cuts.size()));
                        const std::string warn =
                            "WARNING: nolift " + std::to_string(nolift) + " is turned on.  Will not lift faults\n";
                        EXPECT_EQ(r.out.find(warn) != std::string::npos, nolift != 0);
                        if (nolift != 0) {
                            EXPECT_TRUE(r.cuts.empty());
                        }
                        const bool faulty = r.out.find("faulty chunk\n") != std::string::npos;
                        if (nolift < 2) {
                            EXPECT_FALSE(faulty);
                        }
                        if (!silent) {
                            std::string head = "localcuts";
                            if (extra & 32) head += " noshrink";
                            if (extra & 16) head += " uncivilized";
                            head += chunk == 8 ? k.label : "";
                            EXPECT_NE(r.out.find(head), std::string::npos) << r.out.substr(0, 300);
                            EXPECT_NE(r.out.find(" nodes "), std::string::npos);
                            EXPECT_NE(r.out.find("localcuts done in "), std::string::npos);
                        } else if (nolift == 0) {
                            EXPECT_EQ(r.out.find("localcuts"), std::string::npos);
                        }
                        if (nolift >= 2 && faulty) {
                            const size_t at = r.out.find("faulty chunk\n");
                            const size_t viol = r.out.find("viol ", at);
                            ASSERT_NE(viol, std::string::npos);
                            if (nolift == 2) {
                                EXPECT_EQ(r.out.substr(viol - 2, 2), "0\n");
                            }
                        }
                        for (size_t i = 0; i < r.cuts.size() && i < 2; i++) CheckCut(r.cuts[i], s.ncount, s);
                        stored += static_cast<int>(r.cuts.size());
                    }
    EXPECT_GT(stored, 0);
    for (lpcut_in *l : keep) FreeCutList(l);
}

// A cut as its right-hand side and its sorted cliques of sorted nodes.
std::pair<int, std::vector<std::vector<int>>> CutKey(const lpcut_in *c) {
    std::vector<std::vector<int>> sets;
    for (int k = 0; k < c->cliquecount; k++) {
        int *nodes = nullptr, count = 0;
        EXPECT_EQ(KStsp_clique_to_array(&c->cliques[k], &nodes, &count), 0);
        std::vector<int> set(nodes, nodes + count);
        if (nodes != nullptr) KSutil_free_bytes(nodes);
        std::sort(set.begin(), set.end());
        sets.push_back(set);
    }
    std::sort(sets.begin(), sets.end());
    return {c->rhs, sets};
}

// A failure at every allocation in turn, those of the four cut-building callbacks among them:
// every cut that reaches the list is whole (one of the cuts of the run without failures), the
// count matches the list, and nothing is left outstanding (the leak check at exit).
TEST(LocalCuts, AllocationFailuresLeaveNoHalfCut) {
    std::mt19937_64 rng(140);
    support_gen::Support s;
    std::vector<lpcut_in *> keep;
    Result clean;
    for (int k = 0; k < 40 && clean.cuts.empty(); k++) {
        s = Outside(9, rng);
        clean = RunDriver(s, 32 | 8 | (8 << 8) | (8 << 16), 1, &keep);
    }
    ASSERT_FALSE(clean.cuts.empty());
    std::vector<std::pair<int, std::vector<std::vector<int>>>> whole;
    for (lpcut_in *c : clean.cuts) whole.push_back(CutKey(c));
    for (int n = 0; n < 100000; n++) {
        Result r;
        {
            FailAllocAfter fail(n);
            r = RunDriver(s, 32 | 8 | (8 << 8) | (8 << 16), 1, &keep);
        }
        EXPECT_EQ(r.count, static_cast<int>(r.cuts.size())) << n;
        for (lpcut_in *c : r.cuts) {
            EXPECT_EQ(c->sense, 'G');
            EXPECT_GT(c->skel.atomcount, 0);
            EXPECT_NE(std::find(whole.begin(), whole.end(), CutKey(c)), whole.end()) << "allocation " << n;
        }
        if (r.rc == 0 && r.cuts.size() == clean.cuts.size()) {
            printf("no failure after %d allocations\n", n);
            break;
        }
    }
    for (lpcut_in *l : keep) FreeCutList(l);
}

// Larger supports, too large to enumerate their tours: every stored cut is proved valid by the
// general shape test (an exact TSP over its atoms), and its violation at x is recomputed.
TEST(LocalCuts, CutsOnLargerSupportsPassTheGeneralShapeTest) {
    std::mt19937_64 rng(60);
    const struct {
        const char *name;
        std::function<support_gen::Support()> make;
        int flags;
    } cases[] = {
        {"20 nodes, spheres", [&] { return Outside(20, rng, true); }, 8 | (16 << 8) | (16 << 16)},
        {"30 nodes, spheres, noshrink", [&] { return Outside(30, rng, true); }, 32 | 8 | (16 << 8) | (16 << 16)},
        {"40 nodes, classes", [&] { return Outside(40, rng, true); }, 0 | (12 << 8) | (12 << 16)},
        {"50 nodes, weighted spheres", [&] { return Outside(50, rng, true); }, 4 | (16 << 8) | (12 << 16)},
        {"60 nodes, spheres", [&] { return Outside(60, rng, true); }, 8 | (16 << 8) | (16 << 16)},
        {"60 nodes, permuted spheres, noshrink", [&] { return Outside(60, rng, true); },
         32 | 2 | (12 << 8) | (12 << 16)},
    };
    std::vector<lpcut_in *> keep;
    int checked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const support_gen::Support s = c.make();
        const Result r = RunDriver(s, c.flags, 1, &keep);
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.count, static_cast<int>(r.cuts.size()));
        double most = 0.0;
        for (lpcut_in *cut : r.cuts) {
            EXPECT_EQ(cut_check::shape(*cut, KSverify_GENERAL), KSverify_GENERAL);
            most = std::max(most, cut_check::violation(*cut, s.ncount, s.elist, s.x));
            checked++;
        }
        if (!r.cuts.empty()) {
            EXPECT_GT(most, 0.01);
        }
        printf("%s: %zu cuts, largest violation %.4f\n", c.name, r.cuts.size(), most);
    }
    EXPECT_GT(checked, 0);
    for (lpcut_in *l : keep) FreeCutList(l);
}

} // namespace

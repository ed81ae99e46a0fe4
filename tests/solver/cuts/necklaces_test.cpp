// Necklace combs: the GF(2) system against enumeration, the separator's edge cases, cuts on cut
// trees made by the improvement from averaged tours and on random cut trees, and allocation
// failures at every allocation of a call.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/random_state.h"
#include "solver/cuts/cut_lists.h"
#include "solver/cuts/pq/cuttree.h"
#include "solver/cuts/pq/cuttree_improve.h"
#include "solver/cuts/pq/necklace_binsys.h"
#include "solver/cuts/pq/necklaces.h"
#include "tests/solver/cuts/cut_check.h"
#include "tests/solver/cuts/cuttree_shapes.h"
#include "tests/solver/cuts/support_gen.h"
#include "tests/solver/fail_alloc.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

struct CutTree {
    KSpq_cuttree t;
    CutTree() { KSpq_cuttree_setup(&t); }
    ~CutTree() { KSpq_cuttree_dispose(&t); }
    CutTree(const CutTree&) = delete;
    CutTree& operator=(const CutTree&) = delete;
};

bool Satisfies(const std::vector<int>& vars, int rhs, const std::vector<int>& ones) {
    int sum = 0;
    for (int v : vars) sum ^= std::binary_search(ones.begin(), ones.end(), v) ? 1 : 0;
    return sum == rhs;
}

std::vector<int> ToVector(const intptr* p) {
    std::vector<int> v;
    for (; p != nullptr; p = p->next) v.push_back(p->value);
    return v;
}

// The pools a system draws from, checked for records not given back at the end.
struct Pools {
    ptr_pool intptrs, eqns;
    Pools() {
        KSutil_ptr_pool_setup(&intptrs);
        KSutil_ptr_pool_setup(&eqns);
    }
    ~Pools() {
        int total = 0, nfree = 0;
        EXPECT_EQ(intptr_pool_count_outstanding(&intptrs, &total, &nfree), 0);
        EXPECT_EQ(eqn_pool_count_outstanding(&eqns, &total, &nfree), 0);
        KSutil_ptr_pool_drop(&intptrs);
        KSutil_ptr_pool_drop(&eqns);
    }
    eqn* Make(const std::vector<int>& vars, int rhs) {
        eqn* e = eqn_alloc(&eqns);
        EXPECT_NE(e, nullptr);
        e->rhs = rhs;
        for (size_t i = vars.size(); i-- > 0;) EXPECT_EQ(cut_list_push(&intptrs, &e->list, vars[i]), 0);
        return e;
    }
};

TEST(NecklaceBinsys, ListSums) {
    struct Case {
        std::vector<int> a, b, sum;
    } cases[] = {
        {{}, {}, {}},
        {{1, 4, 7}, {}, {1, 4, 7}},
        {{}, {2, 3}, {2, 3}},
        {{1, 4, 7}, {1, 4, 7}, {}},
        {{0, 2, 5, 9}, {1, 2, 9, 11}, {0, 1, 5, 11}},
        {{3}, {0, 1, 2, 4}, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        Pools pl;
        eqn* a = pl.Make(c.a, 0);
        eqn* b = pl.Make(c.b, 1);
        intptr* sum = nullptr;
        ASSERT_EQ(intptr_add(&pl.intptrs, a->list, b->list, &sum), 0);
        EXPECT_EQ(ToVector(sum), c.sum);
        intptr* copy = nullptr;
        ASSERT_EQ(intptr_copy(&pl.intptrs, a->list, &copy), 0);
        EXPECT_EQ(ToVector(copy), c.a);
        ASSERT_EQ(eqn_addto(&pl.intptrs, a, b), 0);
        EXPECT_EQ(ToVector(a->list), c.sum);
        EXPECT_EQ(a->rhs, 1);
        cut_list_free(&pl.intptrs, &sum);
        cut_list_free(&pl.intptrs, &copy);
        eqn_free(&pl.intptrs, &pl.eqns, a);
        eqn_free(&pl.intptrs, &pl.eqns, b);
    }
}

TEST(NecklaceBinsys, MinimalSolutionsAgainstEnumeration) {
    std::mt19937 rng(133);
    random_state rs;
    KSutil_rand_seed(133, &rs);
    int checked = 0;
    for (int trial = 0; trial < 200; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        int nv = 1 + static_cast<int>(rng() % 12);
        Pools pl;
        binsys S;
        ASSERT_EQ(binsys_init(&S, nv, &pl.intptrs, &pl.eqns, &rs), 0);
        std::vector<std::pair<std::vector<int>, int>> originals;
        std::vector<int> all_vars;
        for (int i = 0; i < nv; i++) all_vars.push_back(i);
        int outcome = 0;
        ASSERT_EQ(binsys_add_dense(&S, pl.Make(all_vars, 1), &outcome), 0);
        ASSERT_EQ(outcome, KSbinsys_ADDED);
        originals.push_back({all_vars, 1});
        int eqs = static_cast<int>(rng() % nv);
        for (int k = 0; k < eqs; k++) {
            std::vector<int> vars;
            for (int i = 0; i < nv; i++) {
                if (rng() % 3 == 0) vars.push_back(i);
            }
            ASSERT_EQ(binsys_add_sparse(&S, pl.Make(vars, 0), &outcome), 0);
            if (outcome != KSbinsys_CONTRADICTION) originals.push_back({vars, 0});
        }
        // Every solution of the original equations, by enumeration.
        std::vector<std::vector<int>> all;
        for (int m = 0; m < (1 << nv); m++) {
            std::vector<int> ones;
            for (int i = 0; i < nv; i++) {
                if (m & (1 << i)) ones.push_back(i);
            }
            bool ok = true;
            for (const auto& eq : originals) ok = ok && Satisfies(eq.first, eq.second, ones);
            if (ok) all.push_back(ones);
        }
        int nfree = S.nfree;
        std::vector<int> dense = ToVector(S.dense->list);
        for (int draw = 0; draw < 5; draw++) {
            intptr* list = nullptr;
            ASSERT_EQ(binsys_random_minimal_solution(&S, &list), 0);
            std::vector<int> L = ToVector(list);
            cut_list_free(&pl.intptrs, &list);
            EXPECT_EQ(S.nfree, nfree);
            EXPECT_EQ(ToVector(S.dense->list), dense);
            for (const auto& eq : originals) EXPECT_TRUE(Satisfies(eq.first, eq.second, L));
            for (const std::vector<int>& other : all) {
                if (other == L) continue;
                EXPECT_FALSE(std::includes(L.begin(), L.end(), other.begin(), other.end()))
                    << "a smaller solution lies inside the minimal one";
            }
            checked++;
        }
        binsys_free(&S);
    }
    EXPECT_EQ(checked, 1000);
}

struct Result {
    int rc = -1;
    int count = -1;
    std::vector<std::string> cuts;  // cliques as text, for comparing runs
    std::string err;
    std::string out;
};

// One call of the separator; with fail_after >= 0 the allocations of the call (only) fail after
// that many. Every listed cut is checked outside the failure scope.
Result Separate(KSpq_cuttree* ct, const support_gen::Support& s, int seed, int fail_after = -1) {
    random_state rs;
    KSutil_rand_seed(seed, &rs);
    Result r;
    lpcut_in* list = nullptr;
    CaptureStderr();
    testing::internal::CaptureStdout();
    {
        FailAllocAfter fail(fail_after);
        r.rc = KSpq_necklaces(&list, &r.count, ct, static_cast<int>(s.x.size()), s.elist.data(), s.x.data(), &rs);
    }
    r.out = testing::internal::GetCapturedStdout();
    r.err = GetCapturedStderr();
    EXPECT_EQ(r.err.find("outstanding"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("duplicates"), std::string::npos) << r.err;
    int listed = 0;
    for (lpcut_in* c = list; c != nullptr;) {
        listed++;
        EXPECT_EQ(c->sense, 'G');
        EXPECT_GE(c->cliquecount, 4);
        EXPECT_EQ(c->cliquecount % 2, 0);
        EXPECT_EQ(c->rhs, 3 * c->cliquecount - 2);
        EXPECT_EQ(cut_check::shape(*c, 2), KSverify_COMB);
        std::printf("necklace cut of %d teeth, recomputed violation %.4f\n", c->cliquecount - 1,
                    cut_check::violation(*c, s.ncount, s.elist, s.x));
        std::string text;
        for (int i = 0; i < c->cliquecount; i++) {
            for (int sg = 0; sg < c->cliques[i].segcount; sg++) {
                text += std::to_string(c->cliques[i].nodes[sg].lo) + "-" + std::to_string(c->cliques[i].nodes[sg].hi) + ",";
            }
            text += "|";
        }
        r.cuts.push_back(text);
        lpcut_in* next = c->next;
        KStsp_release_lpcut_in(c);
        KSutil_free_bytes(c);
        c = next;
    }
    EXPECT_EQ(listed, r.count);
    // A solution drawn twice in one call is checked out once: no cut comes twice.
    std::vector<std::string> sorted = r.cuts;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a cut came twice";
    return r;
}

using cuttree_shapes::CutShape;

CutShape Leaf(int v) { return CutShape{v, KSpq_CUTNODE_LEAF, {}}; }

// Leaves from..to-1 as a list of shapes.
std::vector<CutShape> Leaves(int from, int to) {
    std::vector<CutShape> v;
    for (int i = from; i < to; i++) v.push_back(Leaf(i));
    return v;
}

std::vector<CutShape> Join(std::vector<CutShape> a, const std::vector<CutShape>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

support_gen::Support TwoCycles() {
    support_gen::Support s;
    s.ncount = 12;
    for (int v = 0; v < 6; v++) {
        s.elist.insert(s.elist.end(), {v, (v + 1) % 6});
        s.x.push_back(1.0);
        s.elist.insert(s.elist.end(), {6 + v, 6 + (v + 1) % 6});
        s.x.push_back(1.0);
    }
    return s;
}

TEST(Necklaces, EdgeCases) {
    std::mt19937_64 srng(1);
    const support_gen::Support connected = support_gen::two_tours(12, srng);
    struct Case {
        const char* name;
        bool trivial;                  // the trivial tree instead of shape
        CutShape shape;                // the tree below the root, beside the extra node 0
        support_gen::Support support;
        std::vector<std::string> lines;  // lines the run prints on standard error
    } cases[] = {
        // Without any necklace the oddness equation reads 0 = 1: no cut, and no failure that
        // would end the cutting loop.
        {"no necklace: the trivial tree", true, {}, connected, {"ZZZ ODDNESS CONSTRAINT FAILED\n"}},
        {"a support that is not connected", false,
         CutShape{-1, KSpq_CUTNODE_Q, {Leaf(1), Leaf(2), CutShape{-1, KSpq_CUTNODE_P, Leaves(3, 12)}}}, TwoCycles(),
         {"necklace graph is not connected\n", "necklace_build_spantree couldn't build spantree\n"}},
        // One or two necklaces: every minimal solution holds one necklace.
        {"one necklace", false,
         CutShape{-1, KSpq_CUTNODE_P, Join({CutShape{-1, KSpq_CUTNODE_Q, Leaves(1, 4)}}, Leaves(4, 12))}, connected, {}},
        {"two necklaces", false,
         CutShape{-1, KSpq_CUTNODE_P,
                  Join({CutShape{-1, KSpq_CUTNODE_Q, Leaves(1, 4)}, CutShape{-1, KSpq_CUTNODE_P, Leaves(4, 6)}},
                       Leaves(6, 12))},
         connected, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CutTree ct;
        if (c.trivial) {
            ASSERT_EQ(KSpq_cuttree_trivial(&ct.t, c.support.ncount, 0), 0);
        } else {
            cuttree_shapes::BuildCutTree(&ct.t, c.support.ncount, 0, c.shape);
        }
        Result r = Separate(&ct.t, c.support, 1);
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.count, 0);
        EXPECT_EQ(r.out, "");
        std::string expect;
        for (const std::string& l : c.lines) expect += l;
        EXPECT_EQ(r.err, expect);
    }
}

// Cut trees from the improvement on averaged tours and random cut trees on degree-2 supports:
// every cut is a comb of the right shape; the same seed gives the same cuts.
TEST(Necklaces, CutsOnImprovedAndRandomTrees) {
    std::mt19937 rng(1330);
    std::mt19937_64 srng(1330);
    int total = 0;
    for (int trial = 0; trial < 80; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // Small trees have too few necklaces for the system to bind: a few large ones give cuts.
        int n = trial % 8 == 1 ? 300 : 12 + static_cast<int>(rng() % 40);
        support_gen::Support s = trial % 2 ? support_gen::windowed(n, srng) : support_gen::two_tours(n, srng);
        CutTree ct;
        if (trial % 3 == 2) {
            std::vector<int> leaves;
            for (int v = 1; v < n; v++) leaves.push_back(v);
            std::shuffle(leaves.begin(), leaves.end(), rng);
            cuttree_shapes::BuildCutTree(&ct.t, n, 0, cuttree_shapes::RandomShape(leaves, rng));
        } else {
            ASSERT_EQ(KSpq_cuttree_trivial(&ct.t, n, 0), 0);
            testing::internal::CaptureStdout();
            ASSERT_EQ(KSpq_cuttree_improve_quick(&ct.t, nullptr, static_cast<int>(s.x.size()), s.elist.data(),
                                                 s.x.data()),
                      0);
            testing::internal::GetCapturedStdout();
        }
        Result a = Separate(&ct.t, s, 7 + trial);
        ASSERT_EQ(a.rc, 0) << a.err;
        Result b = Separate(&ct.t, s, 7 + trial);
        EXPECT_EQ(a.cuts, b.cuts);
        total += a.count;
    }
    std::printf("necklace cuts over all trials: %d\n", total);
    EXPECT_GT(total, 0) << "no trial reached a cut";
}

// A chain of P nodes of three children each (two leaves and the next P node), as deep as half
// the node count and ending in one necklace (a P node of two leaves), over a support that is
// one long cycle: copying the tree, the spanning tree's to-root vectors and the release go
// without recursion on a thread with the default stack; one necklace gives no cut.
TEST(Necklaces, DeepTreeAndLongCycleOnADefaultThreadStack) {
    const int n = 1000001;
    CutTree ct;
    ASSERT_EQ(KSpq_cuttree_trivial(&ct.t, n, 0), 0);
    KSpq_cuttree_free_nodes(&ct.t, ct.t.root->child->sibling);
    cutnode** link = &ct.t.root->child->sibling;
    for (int k = 1; k < n; k += 2) {
        cutnode* p = cutnode_alloc(&ct.t);
        ASSERT_NE(p, nullptr);
        p->type = KSpq_CUTNODE_P;
        p->sibling = nullptr;
        cutnode* a = &ct.t.nodelist[k];
        cutnode* b = &ct.t.nodelist[k + 1];
        *a = {KSpq_CUTNODE_LEAF, nullptr, b, nullptr};
        *b = {KSpq_CUTNODE_LEAF, nullptr, nullptr, nullptr};
        p->child = a;
        *link = p;
        link = &b->sibling;
    }
    support_gen::Support s;
    s.ncount = n;
    for (int v = 0; v < n; v++) {
        s.elist.insert(s.elist.end(), {v, (v + 1) % n});
        s.x.push_back(1.0);
    }
    Result r;
    std::thread worker([&] { r = Separate(&ct.t, s, 1); });
    worker.join();
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.err, "");
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// An allocation failure at every allocation of a call, on small supports whose call ends in a
// cut: a failure ends the call with nonzero after the line of its place and the "failed" line
// of the separator's step, except inside the shape check, which only drops that cut with "V";
// nothing is left out of its pool (no warning line) or allocated (the leak check at exit).
TEST(Necklaces, AllocationFailureAtEveryAllocation) {
    struct Fixture {
        const char* name;
        int n;
        unsigned seed;
        bool windowed;
        bool improved;  // the improvement's tree instead of a random one
    } fixtures[] = {
        {"windowed, random tree", 11, 9, true, false},
        {"two tours, random tree", 16, 20, false, false},
        {"windowed, improved tree", 29, 89, true, true},
    };
    const std::set<std::string> last_lines = {
        "Out of memory in KSpq_necklaces", "KSpq_cuttree_build_necklaces failed", "necklace_build_graph failed",
        "cuttree_to_necktree failed", "necklace_build_spantree failed", "compute_toroots failed",
        "necklace_crunch_cuts failed"};
    std::set<std::string> seen;
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        std::mt19937 rng(f.seed);
        std::mt19937_64 srng(f.seed);
        support_gen::Support s = f.windowed ? support_gen::windowed(f.n, srng) : support_gen::two_tours(f.n, srng);
        CutTree ct;
        if (f.improved) {
            ASSERT_EQ(KSpq_cuttree_trivial(&ct.t, f.n, 0), 0);
            testing::internal::CaptureStdout();
            ASSERT_EQ(KSpq_cuttree_improve_quick(&ct.t, nullptr, static_cast<int>(s.x.size()), s.elist.data(),
                                                 s.x.data()),
                      0);
            testing::internal::GetCapturedStdout();
        } else {
            std::vector<int> leaves;
            for (int v = 1; v < f.n; v++) leaves.push_back(v);
            std::shuffle(leaves.begin(), leaves.end(), rng);
            cuttree_shapes::BuildCutTree(&ct.t, f.n, 0, cuttree_shapes::RandomShape(leaves, rng));
        }
        const Result base = Separate(&ct.t, s, 5);
        ASSERT_EQ(base.rc, 0) << base.err;
        ASSERT_GT(base.count, 0) << "the fixture must end in a cut";
        const long base_v = std::count(base.out.begin(), base.out.end(), 'V');
        bool completed = false;
        for (int k = 0; k < 1000 && !completed; k++) {
            SCOPED_TRACE("failing after " + std::to_string(k) + " allocations");
            Result r = Separate(&ct.t, s, 5, k);
            std::vector<std::string> lines = Lines(r.err);
            if (r.err.find("Out of memory") == std::string::npos) {
                // Every allocation of the call succeeded: the run is the one without failures.
                EXPECT_EQ(r.rc, 0);
                EXPECT_EQ(r.cuts, base.cuts);
                completed = true;
                continue;
            }
            seen.insert(lines.begin(), lines.end());
            if (r.rc == 0) {
                // The failure hit the shape check of the call's last cut.
                EXPECT_EQ(std::count(r.out.begin(), r.out.end(), 'V'), base_v + 1);
                EXPECT_EQ(r.cuts, std::vector<std::string>(base.cuts.begin() + 1, base.cuts.end()));
                continue;
            }
            EXPECT_EQ(r.rc, 1);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(last_lines.count(lines.back()), 1u) << r.err;
        }
        EXPECT_TRUE(completed);
    }
    // The sweep reaches the places of the separator that allocate.
    for (const char* line :
         {"Out of memory in KSpq_necklaces", "KSpq_cuttree_build_necklaces failed", "Out of memory in necklace_build_graph",
          "ptr alloc failed", "neckedgeptr_alloc failed", "neckgraph_build_adj failed", "necklace_build_graph failed",
          "KSutil_genhash_init failed", "out of memory in cuttree_to_necktree_work", "KSutil_genhash_insert failed",
          "Out of memory in cuttree_to_necktree", "cuttree_to_necktree failed", "intptr_alloc failed",
          "compute_toroots failed", "out of memory in binsys_init", "binsys_init failed", "eqn_alloc failed",
          "intptrptr_alloc failed", "necklace_try_solutions failed", "out of memory in necklace_checkout_solution",
          "Out of memory in necklace_checkout_solution", "out of memory in collect_necklace_tooth",
          "KStsp_array_to_lpclique failed", "collect_necklace_tooth failed", "out of memory in collect_necklace_handle",
          "collect_necklace_handle failed", "KStsp_construct_skeleton failed", "necklace_crunch_cuts failed"}) {
        EXPECT_EQ(seen.count(line), 1u) << line;
    }
}

}  // namespace

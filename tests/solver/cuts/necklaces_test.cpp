// Necklace combs: the GF(2) system against enumeration, the separator's edge cases, and cuts
// on cut trees made by the improvement from averaged tours and on random cut trees.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "solver/core/cutpool/cut_records.h"
#include "solver/core/util/allocator.h"
#include "solver/core/util/random_state.h"
#include "solver/cuts/pq/cuttree.h"
#include "solver/cuts/pq/cuttree_improve.h"
#include "solver/cuts/pq/necklace_binsys.h"
#include "solver/cuts/pq/necklaces.h"
#include "tests/solver/cuts/cut_check.h"
#include "tests/solver/cuts/cuttree_shapes.h"
#include "tests/solver/cuts/support_gen.h"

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

bool Satisfies(const necklace_eqn& eq, const std::vector<int>& ones) {
    int sum = 0;
    for (int v : eq.vars) sum ^= std::binary_search(ones.begin(), ones.end(), v) ? 1 : 0;
    return sum == eq.rhs;
}

TEST(NecklaceBinsys, MinimalSolutionsAgainstEnumeration) {
    std::mt19937 rng(133);
    random_state rs;
    KSutil_rand_seed(133, &rs);
    int checked = 0;
    for (int trial = 0; trial < 200; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        int nv = 1 + static_cast<int>(rng() % 12);
        necklace_binsys S;
        binsys_init(&S, nv, &rs);
        std::vector<necklace_eqn> originals;
        necklace_eqn odd{{}, 1, -1, 0};
        for (int i = 0; i < nv; i++) odd.vars.push_back(i);
        ASSERT_EQ(binsys_add_dense(&S, odd), KSbinsys_ADDED);
        originals.push_back(odd);
        int eqs = static_cast<int>(rng() % nv);
        for (int k = 0; k < eqs; k++) {
            necklace_eqn eq{{}, 0, -1, 0};
            for (int i = 0; i < nv; i++) {
                if (rng() % 3 == 0) eq.vars.push_back(i);
            }
            if (binsys_add_sparse(&S, eq) != KSbinsys_CONTRADICTION) originals.push_back(eq);
        }
        // Every solution of the original equations, by enumeration.
        std::vector<std::vector<int>> all;
        for (int m = 0; m < (1 << nv); m++) {
            std::vector<int> ones;
            for (int i = 0; i < nv; i++) {
                if (m & (1 << i)) ones.push_back(i);
            }
            bool ok = true;
            for (const necklace_eqn& eq : originals) ok = ok && Satisfies(eq, ones);
            if (ok) all.push_back(ones);
        }
        size_t stack = S.sparse.size();
        std::vector<int> dense = S.dense.vars;
        for (int draw = 0; draw < 5; draw++) {
            std::vector<int> L = binsys_random_minimal_solution(&S);
            EXPECT_EQ(S.sparse.size(), stack);
            EXPECT_EQ(S.dense.vars, dense);
            for (const necklace_eqn& eq : originals) EXPECT_TRUE(Satisfies(eq, L));
            for (const std::vector<int>& other : all) {
                if (other == L) continue;
                EXPECT_FALSE(std::includes(L.begin(), L.end(), other.begin(), other.end()))
                    << "a smaller solution lies inside the minimal one";
            }
            checked++;
        }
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

Result Separate(KSpq_cuttree* ct, const support_gen::Support& s, int seed) {
    random_state rs;
    KSutil_rand_seed(seed, &rs);
    Result r;
    lpcut_in* list = nullptr;
    CaptureStderr();
    testing::internal::CaptureStdout();
    r.rc = KSpq_necklaces(&list, &r.count, ct, static_cast<int>(s.x.size()), s.elist.data(), s.x.data(), &rs);
    r.out = testing::internal::GetCapturedStdout();
    r.err = GetCapturedStderr();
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
    return r;
}

TEST(Necklaces, EdgeCases) {
    std::mt19937_64 srng(1);
    {
        SCOPED_TRACE("no necklace: the trivial tree");
        support_gen::Support s = support_gen::two_tours(10, srng);
        CutTree ct;
        ASSERT_EQ(KSpq_cuttree_trivial(&ct.t, 10, 0), 0);
        Result r = Separate(&ct.t, s, 1);
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.count, 0);
        EXPECT_NE(r.err.find("ZZZ ODDNESS CONSTRAINT FAILED\n"), std::string::npos) << r.err;
    }
    {
        SCOPED_TRACE("a support that is not connected");
        support_gen::Support s = support_gen::random_cycles(12, srng);
        CutTree ct;
        cuttree_shapes::BuildCutTree(&ct.t, 12, 0,
                                     cuttree_shapes::CutShape{-1, KSpq_CUTNODE_Q, {{1, 4, {}}, {2, 4, {}}, {-1, KSpq_CUTNODE_P,
                                         {{3, 4, {}}, {4, 4, {}}, {5, 4, {}}, {6, 4, {}}, {7, 4, {}}, {8, 4, {}}, {9, 4, {}},
                                          {10, 4, {}}, {11, 4, {}}}}}});
        // random_cycles may give one cycle: make sure there are two components.
        s.ncount = 12;
        s.elist.clear();
        s.x.clear();
        for (int v = 0; v < 6; v++) {
            s.elist.insert(s.elist.end(), {v, (v + 1) % 6});
            s.x.push_back(1.0);
            s.elist.insert(s.elist.end(), {6 + v, 6 + (v + 1) % 6});
            s.x.push_back(1.0);
        }
        Result r = Separate(&ct.t, s, 1);
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.count, 0);
        EXPECT_NE(r.err.find("necklace graph is not connected\n"), std::string::npos) << r.err;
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

}  // namespace

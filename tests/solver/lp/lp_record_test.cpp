// The LP record: its initial state, its stopwatches, the cut queue, the stored result and the
// duals handed out, and release of records built in part.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/solver/fail_alloc.h"
#include "tests/solver/lp/lp_record_fixture.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(LpRecord, ClearGivesTheInitialState) {
    tsp_lp_record r;
    // Filling r with 0x5a bytes first shows that the clear sets each checked field itself rather
    // than relying on zeroed memory.
    std::memset(static_cast<void*>(&r), 0x5a, sizeof r);
    KStsp_clear_lp_record(&r);
    EXPECT_EQ(r.graph.ncount, 0);
    EXPECT_EQ(r.graph.nodes, nullptr);
    EXPECT_EQ(r.cuts.cutcount, 0);
    EXPECT_EQ(r.cuts.cuts, nullptr);
    EXPECT_EQ(r.cuts.cliquehashsize, 0);
    const void* none[] = {r.pool, r.dominopool, r.lp, r.perm, r.dat, r.fulladj, r.fulladjspace, r.fixededges,
                          r.sparsifier, r.problabel, r.probname, r.exact_dual, r.warmstart, r.result.elist,
                          r.result.x, r.result.rc, r.branchhistory, r.tree.root, r.tree.nodelist};
    for (const void* p : none) EXPECT_EQ(p, nullptr);
    const int zero[] = {r.fullcount, r.nfixededges, r.infeasible, r.full_edges_valid, r.result.ecount, r.branchdepth};
    for (int v : zero) EXPECT_EQ(v, 0);
    EXPECT_EQ(r.id, -1);
    EXPECT_EQ(r.parent_id, -1);
    EXPECT_EQ(r.upperbound, 1e30);
    EXPECT_EQ(r.lowerbound, -1e30);
    EXPECT_EQ(r.exact_lowerbound.w0, 0x8000);
    EXPECT_EQ(r.exact_lowerbound.w1, 0);
    EXPECT_EQ(r.exact_lowerbound.w2, 0);
    EXPECT_EQ(r.exact_lowerbound.w3, 1);
    EXPECT_EQ(r.result.ub, 0.0);
    EXPECT_EQ(r.result.lb, 0.0);
    // The cut queue starts as an empty ring whose sentinel points at itself both ways, with sense
    // 'X'.
    EXPECT_EQ(r.cutqueue.next, &r.cutqueue);
    EXPECT_EQ(r.cutqueue.prev, &r.cutqueue);
    EXPECT_EQ(r.cutqueue.sense, 'X');
    EXPECT_EQ(r.tree.nodecount, -1);
    EXPECT_EQ(r.stats.tighten_stats.calls, 0);
    EXPECT_EQ(r.stats.extra_tighten_stats.adds, 0);
    EXPECT_EQ(r.stats.total.count, 0);
    EXPECT_EQ(r.stats.total.start, -1.0);
    // r lives on the stack and is never passed to KStsp_release_lp, so only its tree is disposed
    // here.
    KSpq_cuttree_dispose(&r.tree);
}

TEST(LpRecord, StopwatchesInTheirOrderUnderTheirNames) {
    // want lists every stopwatch name in memory order. The static_assert ties its length to
    // KStsp_LP_STOPWATCHES, so adding a stopwatch needs an entry here too.
    const char* want[] = {
        "Cutting Loop", "Cutting inside loop",
        "File cuts", "File cuts optimize", "Cutpool cuts", "Cutpool cuts optimize",
        "Connect cuts", "Connect cuts optimize", "Segment cuts", "Segment cuts optimize",
        "Remote pool cuts", "Remote pool cuts optimize", "Block comb cuts", "Block comb cuts optimize",
        "Grow comb cuts", "Grow comb cuts optimize", "Exact subtour cuts", "Exact subtour cuts optimize",
        "Tighten lp cuts", "Tighten lp cuts optimize", "Tighten lp (close) cuts", "Tighten lp (close) cuts optimize",
        "Ddecker lp cuts", "Ddecker lp cuts optimize", "Ddecker lp (close) cuts", "Ddecker lp (close) cuts optimize",
        "Star lp cuts", "Star lp cuts optimize", "Handling lp cuts", "Handling lp cuts optimize",
        "Cliquetree lp cuts", "Cliquetree lp cuts optimize", "Teething lp cuts", "Teething lp cuts optimize",
        "Fast blossom cuts", "Fast blossom cuts optimize", "Fast GH-blossom cuts", "Fast GH-blossom cuts optimize",
        "Exact blossom cuts", "Exact blossom cuts optimize", "Tighten pool cuts", "Tighten pool cuts optimize",
        "Ddecker pool cuts", "Ddecker pool cuts optimize", "Star pool cuts", "Star pool cuts optimize",
        "Handling lp cuts", "Handling lp cuts optimize", "Teething pool cuts", "Teething pool cuts optimize",
        "Consecutiveones cuts", "Consecutiveones cuts optimize", "Necklace cuts", "Necklace cuts optimize",
        "Localcut cuts", "Localcut cuts optimize", "Extra connect cuts", "Extra connect cuts optimize",
        "Sparse edge check", "Full edge check",
        "Add cuts", "Add cuts optimize", "Age cuts", "Age cuts optimize", "Age edges", "Age edges optimize",
        "Add edges", "Add edges optimize", "Strong branching", "Strong branching optimize",
        "Lin-Kernighan", "Miscellaneous", "Miscellaneous optimize", "Total",
        "Node cutting", "Finding branch", "Long-edge search",
    };
    static_assert(sizeof want / sizeof want[0] == KStsp_LP_STOPWATCHES);
    Record r;
    // The record's stopwatches, in memory order, are exactly the table's fields.
    const char* base = reinterpret_cast<const char*>(&r->stats);
    for (int i = 0; i < KStsp_LP_STOPWATCHES; ++i) {
        // Each entry of KStsp_lp_stopwatch_names holds a pointer to member, applied with .* to
        // reach the watch inside r's stats.
        const stopwatch* w = &(r->stats.*KStsp_lp_stopwatch_names[i].watch);
        // The i-th watch must sit i stopwatches from the start of the stats, so the watches are
        // contiguous and lead the struct with no gap.
        EXPECT_EQ(reinterpret_cast<const char*>(w) - base, static_cast<std::ptrdiff_t>(i * sizeof(stopwatch))) << i;
        EXPECT_STREQ(w->name, want[i]) << i;
    }
    // The counters begin right after the last stopwatch.
    EXPECT_EQ(offsetof(tsp_lp_stats, tighten_stats), KStsp_LP_STOPWATCHES * sizeof(stopwatch));
    EXPECT_STREQ(r->stats.addcuts.name, "Add cuts");
    // Names repeat: the pool handling pair carries the same two names as the lp handling pair, so
    // a name alone does not pick out one watch.
    EXPECT_STREQ(r->stats.handling_pool_cuts_opt.name, "Handling lp cuts optimize");
    EXPECT_STREQ(r->stats.misc_opt.name, "Miscellaneous optimize");
}

// Makes a heap cut whose rhs serves only as a tag for reading the queue order back; once queued,
// it is freed by the record's release.
lpcut_in* NewCut(int rhs) {
    lpcut_in* c = static_cast<lpcut_in*>(KSutil_alloc_bytes(sizeof(lpcut_in)));
    KStsp_clear_lpcut_in(c);
    c->rhs = rhs;
    return c;
}

// Walks the ring from the sentinel's next back to the sentinel, checks each back link on the way,
// and returns the rhs tags in order.
std::vector<int> QueueOrder(tsp_lp_record* lp) {
    std::vector<int> out;
    for (lpcut_in* c = lp->cutqueue.next; c != &lp->cutqueue; c = c->next) {
        EXPECT_EQ(c->next->prev, c);
        out.push_back(c->rhs);
    }
    return out;
}

TEST(LpRecord, QueuedCutsKeepTheirListOrder) {
    struct Case {
        std::vector<std::vector<int>> batches;
        std::vector<int> want;
    };
    // Each batch is a singly linked list. No batches, and a single empty batch, both leave the
    // queue empty. Batches {7}, {}, {8, 9} are appended in turn, giving 7, 8, 9.
    const Case cases[] = {
        {{}, {}},
        {{{}}, {}},
        {{{1}}, {1}},
        {{{1, 2, 3}}, {1, 2, 3}},
        {{{1, 2, 3}, {4, 5}}, {1, 2, 3, 4, 5}},
        {{{7}, {}, {8, 9}}, {7, 8, 9}},
    };
    for (const Case& c : cases) {
        Record r;
        for (const auto& batch : c.batches) {
            lpcut_in* head = nullptr;
            // Building from the back makes the list's head the batch's first tag.
            for (auto it = batch.rbegin(); it != batch.rend(); ++it) {
                lpcut_in* n = NewCut(*it);
                n->next = head;
                head = n;
            }
            // Queueing takes the whole list and nulls the caller's head.
            KStsp_queue_cuts(r.lp, &head);
            EXPECT_EQ(head, nullptr);
        }
        EXPECT_EQ(QueueOrder(r.lp), c.want);
        // The last queued cut links forward to the sentinel, closing the ring.
        EXPECT_EQ(r->cutqueue.prev->next, &r->cutqueue);
        // The release frees what is still queued (the leak checker watches).
    }
}

TEST(LpRecord, ResultBeforeAnySolve) {
    Record r;
    r->upperbound = 77.0;
    double lb = -1, ub = -1;
    int ecount = -1;
    // Before any update the result holds zeros, so lb, ub and ecount come back 0 even though the
    // record's upper bound is 77; null outputs are skipped.
    EXPECT_EQ(KStsp_get_lp_result(r.lp, &lb, &ub, &ecount, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(lb, 0.0);
    EXPECT_EQ(ub, 0.0);
    EXPECT_EQ(ecount, 0);
    EXPECT_EQ(KStsp_get_lp_result(r.lp, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);

    // 0x1 marks outputs that must stay untouched; they are never dereferenced.
    int* elist = reinterpret_cast<int*>(0x1);
    double* x = reinterpret_cast<double*>(0x1);
    lb = 5;
    CaptureStderr();
    // Asking for the edge list or x of an unset result fails with 1, prints one message per call
    // and writes nothing, not even the requested lb.
    EXPECT_EQ(KStsp_get_lp_result(r.lp, &lb, nullptr, nullptr, &elist, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(KStsp_get_lp_result(r.lp, nullptr, nullptr, nullptr, nullptr, &x, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(GetCapturedStderr(), "lp->result is not initialized\nlp->result is not initialized\n");
    EXPECT_EQ(elist, reinterpret_cast<int*>(0x1));
    EXPECT_EQ(x, reinterpret_cast<double*>(0x1));
    EXPECT_EQ(lb, 5);
}

TEST(LpRecord, StoredResultAndFreshDuals) {
    Record r;
    BuildFixture(r.lp);
    // The result is stored first; the LP's own answers are then fetched separately to check the
    // stored copy against.
    ASSERT_EQ(KStsp_update_result(r.lp), 0);
    const int m = r->graph.ecount, n = r->graph.ncount, k = r->cuts.cutcount;
    std::vector<double> x0(m), rc0(m), pi0(n + k);
    double obj = 0;
    ASSERT_EQ(KSlp_x(r->lp, x0.data()), 0);
    ASSERT_EQ(KSlp_reduced_costs(r->lp, rc0.data()), 0);
    ASSERT_EQ(KSlp_pi(r->lp, pi0.data()), 0);
    ASSERT_EQ(KSlp_objval(r->lp, &obj), 0);

    double lb, ub;
    int ecount;
    int* elist = nullptr;
    double *x = nullptr, *rc = nullptr, *npi = nullptr, *cpi = nullptr;
    // lb is the LP objective and ub the record's upper bound 1234. The LP's pi splits into n node
    // duals followed by k cut duals.
    ASSERT_EQ(KStsp_get_lp_result(r.lp, &lb, &ub, &ecount, &elist, &x, &rc, &npi, &cpi), 0);
    EXPECT_EQ(lb, obj);
    EXPECT_EQ(ub, 1234.0);
    EXPECT_EQ(ecount, m);
    for (int e = 0; e < m; ++e) {
        EXPECT_EQ(elist[2 * e], r->graph.edges[e].ends[0]);
        EXPECT_EQ(elist[2 * e + 1], r->graph.edges[e].ends[1]);
        EXPECT_EQ(x[e], x0[e]);
        EXPECT_EQ(rc[e], rc0[e]);
    }
    for (int i = 0; i < n; ++i) EXPECT_EQ(npi[i], pi0[i]);
    for (int i = 0; i < k; ++i) EXPECT_EQ(cpi[i], pi0[n + i]);
    // The copies are the caller's.
    EXPECT_NE(elist, r->result.elist);
    for (void* p : {static_cast<void*>(elist), static_cast<void*>(x), static_cast<void*>(rc), static_cast<void*>(npi),
                    static_cast<void*>(cpi)})
        KSutil_free_bytes(p);

    // A failed update keeps the old result; so does a failed hand-out its outputs.
    const double* kept = r->result.x;
    // Failing the first, second or third allocation of an update returns 1 and leaves the stored x
    // array and edge count as before.
    for (int fail = 0; fail < 3; ++fail) {
        CaptureStderr();
        int rcode;
        {
            FailAllocAfter f(fail);
            rcode = KStsp_update_result(r.lp);
        }
        GetCapturedStderr();
        EXPECT_EQ(rcode, 1);
        EXPECT_EQ(r->result.x, kept);
        EXPECT_EQ(r->result.ecount, m);
    }
    // For each of the first five allocation failures of a full hand-out, the call returns 1 with
    // one of two messages and leaves at least elist and cpi null.
    for (int fail = 0; fail < 5; ++fail) {
        SCOPED_TRACE(fail);
        int* e2 = nullptr;
        double *x2 = nullptr, *r2 = nullptr, *n2 = nullptr, *c2 = nullptr;
        CaptureStderr();
        int rcode;
        {
            FailAllocAfter f(fail);
            rcode = KStsp_get_lp_result(r.lp, nullptr, nullptr, nullptr, &e2, &x2, &r2, &n2, &c2);
        }
        std::string err = GetCapturedStderr();
        EXPECT_EQ(rcode, 1);
        EXPECT_TRUE(err.find("out of memory in KStsp_get_lp_result") != std::string::npos ||
                    err.find("Out of memory in get_pi\nget_pi failed\n") != std::string::npos)
            << err;
        EXPECT_EQ(e2, nullptr);
        EXPECT_EQ(c2, nullptr);
    }
}

TEST(LpRecord, DualsAfterAnInfeasibleSolveProveIt) {
    // Node 0 has a single edge, which cannot carry 2 at bound 1.
    Record r;
    // Edges 0-1, 1-2, 2-3 and 1-3: each column's rows in ind are its two ends, so ind repeats el.
    const int el[] = {0, 1, 1, 2, 2, 3, 1, 3};
    const int len[] = {4, 3, 5, 6};
    ASSERT_EQ(KStsp_build_lpgraph(&r->graph, 4, 4, el, len), 0);
    std::vector<double> obj = {4, 3, 5, 6}, rhs(4, 2.0), lo(4, 0.0), up(4, 1.0), val(8, 1.0);
    std::vector<char> sense(4, 'E');
    std::vector<int> beg = {0, 2, 4, 6}, cnt(4, 2), ind = {0, 1, 1, 2, 2, 3, 1, 3};
    ASSERT_EQ(KSlp_init(&r->lp), 0);
    ASSERT_EQ(KSlp_load_problem(r->lp, "inf", 4, 4, 1, obj.data(), rhs.data(), sense.data(), beg.data(), cnt.data(),
                                ind.data(), val.data(), lo.data(), up.data()),
              0);
    // The test depends on KSlp_opt returning 2 for this infeasible LP.
    ASSERT_EQ(KSlp_opt(r->lp, 1), 2);
    double* npi = nullptr;
    double* cpi = reinterpret_cast<double*>(0x1);
    // With no cuts, cpi comes back null over the 0x1 marker, and npi holds the node duals of the
    // infeasible solve.
    ASSERT_EQ(KStsp_get_lp_result(r.lp, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &npi, &cpi), 0);
    EXPECT_EQ(cpi, nullptr);  // no cuts
    // y b - max over the bounds of (y A) x > 0 shows that no x meets the rows.
    double proof = 0;
    // Each row adds 2 y_i, its rhs. For each edge, with a = y_u + y_v, a x is largest at the upper
    // bound when a is positive and at the lower bound otherwise.
    for (int i = 0; i < 4; ++i) proof += 2.0 * npi[i];
    for (int e = 0; e < 4; ++e) {
        double a = npi[el[2 * e]] + npi[el[2 * e + 1]];
        proof -= a > 0 ? a * up[e] : a * lo[e];
    }
    // A margin of 1e-6 keeps rounding noise from passing as a proof.
    EXPECT_GT(proof, 1e-6);
    KSutil_free_bytes(npi);
}

TEST(LpRecord, ReleaseOfRecordsBuiltInPart) {
    // Releasing none does nothing; a record with every part is freed whole (the leak checker
    // watches); so is one whose building stopped at any allocation.
    tsp_lp_record* none = nullptr;
    // Releasing a null record leaves the pointer null.
    KStsp_release_lp(&none);
    EXPECT_EQ(none, nullptr);
    {
        Record r;
        BuildFixture(r.lp);
        // A tree, a stored result and a warmstart are added on top of the fixture, so the release
        // meets every part.
        ASSERT_EQ(KSpq_cuttree_trivial(&r->tree, r->graph.ncount, 0), 0);
        ASSERT_EQ(KStsp_update_result(r.lp), 0);
        ASSERT_EQ(KSlp_get_warmstart(r->lp, &r->warmstart), 0);
    }
    // Each pass raises k until every step succeeds; 200 bounds the sweep.
    for (int k = 0; k < 200; ++k) {
        SCOPED_TRACE(k);
        tsp_lp_record* lp = static_cast<tsp_lp_record*>(KSutil_alloc_bytes(sizeof(tsp_lp_record)));
        KStsp_clear_lp_record(lp);
        bool done;
        CaptureStderr();
        {
            FailAllocAfter fail(k);
            // The steps of a build, each stopping at the first failure.
            done = KStsp_build_lpgraph(&lp->graph, 8, 12, FixtureEdges().data(), nullptr) == 0 &&
                   KStsp_build_lpadj(&lp->graph, 0, 12) == 0 && KStsp_init_cliquehash(&lp->cuts, 16) == 0 &&
                   KStsp_init_dominohash(&lp->cuts, 16) == 0 && KSpq_cuttree_trivial(&lp->tree, 8, 0) == 0 &&
                   (lp->problabel = KSutil_strdup("x")) != nullptr && KSlp_init(&lp->lp) == 0 &&
                   KSlp_create(lp->lp, "x") == 0;
        }
        GetCapturedStderr();
        // Each partial record is released, and its pointer must come back null.
        KStsp_release_lp(&lp);
        EXPECT_EQ(lp, nullptr);
        if (done) break;
    }
}

}  // namespace

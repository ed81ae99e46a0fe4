/*
 * Tests that turn random and hand-built combs into double deckers, stars and clique trees, and the
 * shape tests that accept or refuse such cuts. Each random test builds a support, wraps it in an
 * lpgraph plus a greedy graph, makes a comb cut and runs one conversion routine. It then checks
 * every returned cut with the matching shape test and with cut_check::shape, and checks that every
 * greedy-graph node mark is back to zero. Hand-built cases pin exact right-hand sides, printed
 * refusal lines and node tie-breaking. Cuts are allocated by make_cut or by the routines under
 * test, and each test frees them with free_cuts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/lp/lpgraph.h"
#include "solver/base/util/allocator.h"
#include "solver/cuts/comb_shapes.h"
#include "solver/cuts/greedy_cut.h"
#include "tests/solver/cuts/cut_check.h"
#include "tests/solver/cuts/support_gen.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;
using support_gen::Support;
using Set = std::vector<int>;

// The support's lpgraph and greedy graph.
struct Graphs {
    lpgraph g;
    greedy_cut_graph gc;
    explicit Graphs(const Support &s)
    {
        // g is cleared before the two build calls fill it. The destructor then releases both
        // graphs even when a build call failed, because failures are recorded with EXPECT and
        // construction goes on.
        KStsp_clear_lpgraph(&g);
        const int m = static_cast<int>(s.x.size());
        EXPECT_EQ(KStsp_build_lpgraph(&g, s.ncount, m, s.elist.data(), nullptr), 0);
        EXPECT_EQ(KStsp_build_lpadj(&g, 0, m), 0);
        EXPECT_EQ(KScombs_GC_build_graph(&gc, s.ncount, m, s.elist.data(), s.x.data()), 0);
    }
    ~Graphs()
    {
        KStsp_release_lpgraph(&g);
        KScombs_GC_release_graph(&gc);
    }
    // The destructor releases both graphs, so a copy would release them a second time.
    Graphs(const Graphs &) = delete;
    Graphs &operator=(const Graphs &) = delete;
};

// Makes one clique per set, in the given order, with sense 'G' and the given rhs, then builds the
// skeleton over ncount nodes. The caller owns the result and must pass it to free_cuts.
lpcut_in *make_cut(const std::vector<Set> &sets, int rhs, int ncount)
{
    lpcut_in *c = static_cast<lpcut_in *>(KSutil_alloc_bytes(sizeof(lpcut_in)));
    KStsp_clear_lpcut_in(c);
    EXPECT_EQ(KStsp_create_lpcliques(c, static_cast<int>(sets.size())), 0);
    for (size_t i = 0; i < sets.size(); i++) {
        Set s = sets[i];
        EXPECT_EQ(KStsp_array_to_lpclique(s.data(), static_cast<int>(s.size()), &c->cliques[i]), 0);
    }
    c->rhs = rhs;
    c->sense = 'G';
    EXPECT_EQ(KStsp_construct_skeleton(c, ncount), 0);
    return c;
}

// Walks the next chain, saving each successor before the node is released and freed. A null list
// does nothing.
void free_cuts(lpcut_in *c)
{
    while (c != nullptr) {
        lpcut_in *next = c->next;
        KStsp_release_lpcut_in(c);
        KSutil_free_bytes(c);
        c = next;
    }
}

// Expands each clique's segments, each an inclusive lo..hi range, back into node lists. For
// example, segments 0..2 and 5..5 give {0, 1, 2, 5}, so nodes come out in segment order.
std::vector<Set> sets_of(const lpcut_in &c)
{
    std::vector<Set> out;
    for (int i = 0; i < c.cliquecount; i++) {
        Set v;
        for (int s = 0; s < c.cliques[i].segcount; s++)
            for (int n = c.cliques[i].nodes[s].lo; n <= c.cliques[i].nodes[s].hi; n++) v.push_back(n);
        out.push_back(v);
    }
    return out;
}

// Returns the yes flag, or -1 if the test never set it. Stdout is captured and dropped so refusal
// lines do not reach the log, and no inner or outer output is requested.
int ddecker_yes(const std::vector<Set> &sets, int rhs, int ncount)
{
    lpcut_in *c = make_cut(sets, rhs, ncount);
    int yes = -1;
    CaptureStdout();
    EXPECT_EQ(KStsp_test_pure_double_decker(c, &yes, nullptr, nullptr), 0);
    GetCapturedStdout();
    free_cuts(c);
    return yes;
}

// A random pure comb on n nodes: a handle, then an odd number of disjoint teeth of 2 to 5
// nodes, each with nodes inside and outside the handle.
std::vector<Set> random_comb(int n, std::mt19937_64 &rng)
{
    std::vector<int> perm(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) perm[static_cast<size_t>(i)] = i;
    std::shuffle(perm.begin(), perm.end(), rng);
    // q is 3 or 5 teeth, and the handle gets q or q + 1 nodes. Since h >= q, every tooth t gets at
    // least perm[t] from the handle.
    const int q = 3 + 2 * static_cast<int>(rng() % 2);
    const int h = q + static_cast<int>(rng() % 2);
    Set handle(perm.begin(), perm.begin() + h);
    std::vector<Set> sets = {handle};
    size_t next = static_cast<size_t>(h);
    for (int t = 0; t < q; t++) {
        Set tooth;
        int in = 1 + static_cast<int>(rng() % 2);
        // Stepping by q keeps the teeth disjoint inside the handle. With q = 3 and h = 4, tooth 0
        // may take perm[0] and perm[3], while tooth 1 can only take perm[1].
        for (int k = 0; k < in && t + k * q < h; k++) tooth.push_back(perm[static_cast<size_t>(t + k * q)]);
        int out = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < out && next < perm.size(); k++) tooth.push_back(perm[next++]);
        // A tooth stays below two nodes only when the nodes outside the handle run out. For
        // example, n = 8, q = 5, h = 6 leaves two outside nodes, so the third tooth gets none. The
        // empty result tells callers to skip the trial.
        if (tooth.size() < 2) return {};
        sets.push_back(tooth);
    }
    return sets;
}

TEST(DoubleDeckers, FromRandomCombs)
{
    std::mt19937_64 rng(91);
    int doubles = 0, triples = 0;
    for (int trial = 0; trial < 400; trial++) {
        const int n = 8 + static_cast<int>(rng() % 5);
        Support s = trial % 2 == 0 ? support_gen::two_tours(n, rng) : support_gen::random_cycles(n, rng);
        std::vector<Set> comb = random_comb(n, rng);
        if (comb.empty()) continue;
        SCOPED_TRACE("trial " + std::to_string(trial));
        Graphs gr(s);
        // A comb with q teeth has q + 1 cliques, and its rhs is 3q + 1, written as 3 * cliques -
        // 2. With 3 teeth that is 4 cliques and rhs 10.
        lpcut_in *c = make_cut(comb, 3 * static_cast<int>(comb.size()) - 2, n);
        lpcut_in *list = nullptr;
        ASSERT_EQ(KStsp_comb_to_double_decker(&gr.g, &gr.gc, s.x.data(), c, &list), 0);
        // The conversion must leave no greedy-graph mark set, even when it produces nothing.
        for (int v = 0; v < n; v++) EXPECT_EQ(gr.gc.nodes[v].mark, 0);
        for (lpcut_in *cut = list; cut != nullptr; cut = cut->next) {
            // A result of -1 means the tests chosen by the mask refused the cut.
            EXPECT_NE(cut_check::shape(*cut, 4 | 16), -1) << "refused by the star and general tests";
            std::vector<Set> sets = sets_of(*cut);
            // Cuts the pure double-decker test does not accept are only counted, and they skip the
            // perturbation checks below.
            if (ddecker_yes(sets, cut->rhs, n) != 1) {
                triples++;
                continue;
            }
            doubles++;
            // Any clique order; a clique three times and an rhs off by 2 are refused.
            for (int k = 0; k < 3; k++) {
                // Clique order must not change the verdict, so three shuffles must all still be
                // accepted.
                std::shuffle(sets.begin(), sets.end(), rng);
                EXPECT_EQ(ddecker_yes(sets, cut->rhs, n), 1);
            }
            EXPECT_EQ(ddecker_yes(sets, cut->rhs + 2, n), 0);
            EXPECT_EQ(ddecker_yes(sets, cut->rhs - 2, n), 0);
            std::vector<Set> thrice = sets;
            Set twice_listed;
            // Picks a clique listed exactly twice, keeping the last one found. Listing it a third
            // time and raising rhs by 2 keeps the rhs consistent, so the only defect left is the
            // multiplicity.
            for (const Set &x : sets)
                if (std::count(sets.begin(), sets.end(), x) == 2) twice_listed = x;
            if (!twice_listed.empty()) {
                thrice.push_back(twice_listed);
                EXPECT_EQ(ddecker_yes(thrice, cut->rhs + 2, n), 0);
            }
        }
        free_cuts(list);
        free_cuts(c);
    }
    // Both counters must move, so the loop has exercised accepted and unaccepted outputs alike.
    EXPECT_GT(doubles, 20);
    EXPECT_GT(triples, 0);
}

TEST(DoubleDeckers, TestRejections)
{
    // Handle {0..4} with an inner handle {0, 1, 2}; teeth {0, 5}, {1, 6} inside the inner
    // handle twice each, {3, 7} through the ring once: rhs 2 (5 + 2 + 2) = 18.
    const std::vector<Set> good = {{0, 1, 2, 3, 4}, {0, 1, 2}, {0, 5}, {0, 5}, {1, 6}, {1, 6}, {2, 3, 7}};
    struct Case {
        const char *name;
        std::vector<Set> sets;
        int rhs;
        int yes;
        const char *line;
    };
    // Each refusal prints exactly one line, and the comparison is against the whole captured text.
    // "clique three times" and "ring tooth twice" use rhs 20 (18 + 2), so only their structure is
    // wrong.
    const std::vector<Case> cases = {
        {"double decker", good, 18, 1, ""},
        {"rhs off by 2", good, 16, 0, "bad rhs in ddecker: 16 instead of 18\n"},
        {"clique three times", {{0, 1, 2, 3, 4}, {0, 1, 2}, {0, 5}, {0, 5}, {0, 5}, {1, 6}, {1, 6}, {2, 3, 7}}, 20, 0,
         "some clique appears more than twice\n"},
        {"ring tooth twice", {{0, 1, 2, 3, 4}, {0, 1, 2}, {0, 5}, {0, 5}, {1, 6}, {1, 6}, {2, 3, 7}, {2, 3, 7}}, 20, 0,
         "duplicated tooth has an extra cavity\n"},
        {"teeth overlap", {{0, 1, 2, 3, 4}, {0, 1, 2}, {0, 5}, {0, 5}, {0, 6}, {0, 6}, {2, 3, 7}}, 18, 0,
         "teeth are not disjoint\n"},
        {"too few cliques", {{0, 1, 2, 3}, {0, 1}, {0, 5}, {1, 6}}, 10, 0, "wrong ccount or sense in ddecker\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lpcut_in *cut = make_cut(c.sets, c.rhs, 8);
        // inner and outer start at 7 so the checks below can see that they are overwritten. On a
        // refusal, inner must come back as -1.
        int yes = -1, inner = 7, outer = 7;
        CaptureStdout();
        ASSERT_EQ(KStsp_test_pure_double_decker(cut, &yes, &inner, &outer), 0);
        std::string out = GetCapturedStdout();
        EXPECT_EQ(yes, c.yes);
        EXPECT_EQ(out, c.line);
        if (c.yes) {
            // The first clique, the handle, must keep at least three nodes.
            EXPECT_EQ(sets_of(*cut)[0].size() >= 3, true);
            EXPECT_NE(inner, outer);
            EXPECT_GE(inner, 0);
        } else {
            EXPECT_EQ(inner, -1);
        }
        free_cuts(cut);
    }
}

TEST(DoubleDeckers, BuildStarLimitAndNodeTies)
{
    // The engine made by make_unique lives until the end of the full expression, which is long
    // enough for two_tours to draw from it.
    Support s = support_gen::two_tours(10, *std::make_unique<std::mt19937_64>(5));
    lpclique h, t;
    KStsp_clear_lpclique(&h);
    KStsp_clear_lpclique(&t);
    Set hn = {0, 1, 2}, tn = {2, 3};
    ASSERT_EQ(KStsp_array_to_lpclique(hn.data(), 3, &h), 0);
    ASSERT_EQ(KStsp_array_to_lpclique(tn.data(), 2, &t), 0);
    lpclique *hp[1] = {&h};
    lpclique *tp[1] = {&t};
    struct Case {
        int hmult, tmult;
        bool made;
        int rhs;
    };
    // Each case passes one handle and one tooth with the given multiplicities. In the two accepted
    // cases rhs is 2 * (hmult + tmult), giving 4 and 200. The 50/51 pair returns 0 but builds no
    // cut.
    for (const Case &c : std::vector<Case>{{1, 1, true, 2 * (1 + 1 * 1)}, {50, 50, true, 2 * (50 + 50)},
                                           {50, 51, false, 0}}) {
        lpcut_in *cut = nullptr;
        ASSERT_EQ(build_star(&cut, 1, hp, &c.hmult, 1, tp, &c.tmult, 10), 0);
        EXPECT_EQ(cut != nullptr, c.made);
        if (cut != nullptr) {
            // The cut lists each clique as many times as its multiplicity, so 50 + 50 gives 100
            // cliques.
            EXPECT_EQ(cut->cliquecount, c.hmult + c.tmult);
            EXPECT_EQ(cut->rhs, c.rhs);
            free_cuts(cut);
        }
    }
    // Equal weights: the smaller node wins both ways.
    std::vector<double> w = {0.0, 0.7, 0.7, 0.2, 0.2};
    std::vector<int> labels = {1, 1, 1, 1, 1};
    lpclique all;
    KStsp_clear_lpclique(&all);
    Set an = {0, 1, 2, 3, 4};
    ASSERT_EQ(KStsp_array_to_lpclique(an.data(), 5, &all), 0);
    double best = 0.0;
    int node = -1;
    max_labelled_node(&best, w.data(), &all, labels.data(), 1, &node);
    EXPECT_EQ(node, 1);
    min_labelled_node(&best, w.data(), &all, labels.data(), 1, &node);
    EXPECT_EQ(node, 0);
    // With node 0 unlabelled, the minimum comes from the 0.2 tie, which node 3 wins.
    labels[0] = 0;
    min_labelled_node(&best, w.data(), &all, labels.data(), 1, &node);
    EXPECT_EQ(node, 3);
    // No node carries label 2, so node must come back as -1.
    max_labelled_node(&best, w.data(), &all, labels.data(), 2, &node);
    EXPECT_EQ(node, -1);
    KStsp_release_lpclique(&h);
    KStsp_release_lpclique(&t);
    KStsp_release_lpclique(&all);
}

TEST(StretchTeeth, MarksClearedWhenAToothCannotGrow)
{
    // Handle {0, 1, 2}; tooth {0, 3} can grow into 6 and 7; tooth {1, 4} cannot: 4 only meets
    // the handle and the first tooth.
    support_gen::Builder b(8);
    // Nodes 6 and 7 touch only node 3, and node 4 touches only nodes 1 and 3, so tooth {1, 4} has
    // nowhere new to grow.
    b.add(0, 1, 0.5);
    b.add(1, 2, 0.5);
    b.add(0, 2, 0.5);
    b.add(0, 3, 1.0);
    b.add(3, 6, 0.5);
    b.add(3, 7, 0.5);
    b.add(6, 7, 0.5);
    b.add(1, 4, 1.0);
    b.add(3, 4, 0.5);
    b.add(2, 5, 1.0);
    Support s = b.finish();
    Graphs gr(s);
    lpclique handle, t1, t2;
    KStsp_clear_lpclique(&handle);
    KStsp_clear_lpclique(&t1);
    KStsp_clear_lpclique(&t2);
    Set hn = {0, 1, 2}, n1 = {0, 3}, n2 = {1, 4};
    ASSERT_EQ(KStsp_array_to_lpclique(hn.data(), 3, &handle), 0);
    ASSERT_EQ(KStsp_array_to_lpclique(n1.data(), 2, &t1), 0);
    ASSERT_EQ(KStsp_array_to_lpclique(n2.data(), 2, &t2), 0);
    lpclique *teeth[2] = {&t1, &t2};
    lpclique *out = nullptr;
    int ok = -1;
    // One tooth that cannot grow makes the whole comb fail: ok is 0, no cliques are returned, and
    // every mark the partial work set must be cleared.
    ASSERT_EQ(stretch_teeth(&gr.g, &gr.gc, &handle, 2, teeth, &out, 2, nullptr, &ok), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(out, nullptr);
    for (int v = 0; v < s.ncount; v++) EXPECT_EQ(gr.gc.nodes[v].mark, 0) << "node " << v;

    // A later comb of the same call grows its tooth {3} through the nodes the first one froze.
    lpclique h2, t3;
    KStsp_clear_lpclique(&h2);
    KStsp_clear_lpclique(&t3);
    Set h2n = {5}, n3 = {3};
    ASSERT_EQ(KStsp_array_to_lpclique(h2n.data(), 1, &h2), 0);
    ASSERT_EQ(KStsp_array_to_lpclique(n3.data(), 1, &t3), 0);
    lpclique *teeth2[1] = {&t3};
    // The same graphs and the same out pointer are reused. Tooth {3} must now be able to take in
    // nodes 6 and 7.
    ASSERT_EQ(stretch_teeth(&gr.g, &gr.gc, &h2, 1, teeth2, &out, 2, nullptr, &ok), 0);
    EXPECT_EQ(ok, 1);
    ASSERT_NE(out, nullptr);
    int size = 0;
    KStsp_clique_size(&out[0], &size);
    // A size of at least 3 means the tooth gained at least two nodes beyond {3}.
    EXPECT_GE(size, 3);
    for (int v = 0; v < s.ncount; v++) EXPECT_EQ(gr.gc.nodes[v].mark, 0) << "node " << v;
    // The caller owns the returned clique array: it releases each clique and then frees the array.
    KStsp_release_lpclique(&out[0]);
    KSutil_free_bytes(out);
    for (lpclique *c : {&handle, &t1, &t2, &h2, &t3}) KStsp_release_lpclique(c);
}

}  // namespace

namespace {

TEST(Stars, FromRandomCombs)
{
    std::mt19937_64 rng(93);
    int stars = 0, handled = 0;
    for (int trial = 0; trial < 300; trial++) {
        const int n = 9 + static_cast<int>(rng() % 4);
        Support s = trial % 2 == 0 ? support_gen::two_tours(n, rng) : support_gen::random_cycles(n, rng);
        std::vector<Set> comb = random_comb(n, rng);
        if (comb.empty()) continue;
        SCOPED_TRACE("trial " + std::to_string(trial));
        Graphs gr(s);
        lpcut_in *c = make_cut(comb, 3 * static_cast<int>(comb.size()) - 2, n);
        for (int mode = 0; mode < 2; mode++) {
            lpcut_in *list = nullptr;
            // Stdout is captured so the test can check that neither routine printed a "Bad star"
            // line.
            CaptureStdout();
            int rc = mode == 0 ? KStsp_comb_to_star(&gr.g, &gr.gc, s.x.data(), c, &list)
                               : KStsp_comb_handling(&gr.g, &gr.gc, s.x.data(), c, &list);
            std::string out = GetCapturedStdout();
            ASSERT_EQ(rc, 0);
            EXPECT_EQ(out.find("Bad star"), std::string::npos) << out;
            int count = 0;
            for (lpcut_in *cut = list; cut != nullptr; cut = cut->next) {
                count++;
                EXPECT_NE(cut_check::shape(*cut, 4 | 16), -1);
            }
            // comb_to_star returns at most 2 cuts per comb, and comb_handling returns at most 20.
            EXPECT_LE(count, mode == 0 ? 2 : 20);
            (mode == 0 ? stars : handled) += count;
            for (int v = 0; v < n; v++) EXPECT_EQ(gr.gc.nodes[v].mark, 0);
            free_cuts(list);
        }
        free_cuts(c);
    }
    EXPECT_GT(stars, 0);
    EXPECT_GT(handled, 0);
}

TEST(Stars, PassZeroOfHandlingIsTheComb)
{
    // Teeth with two nodes outside the handle each are not thin: pass 0 gives the comb itself.
    support_gen::Builder b(12);
    // The support is a 12-cycle with every x at 1.0.
    for (int i = 0; i < 12; i++) b.add(i, (i + 1) % 12, 1.0);
    Support s = b.finish();
    Graphs gr(s);
    const std::vector<Set> comb = {{0, 4, 8}, {0, 1, 2}, {4, 5, 6}, {8, 9, 10}};
    // 4 cliques give rhs 10, matching 3 * cliques - 2.
    lpcut_in *c = make_cut(comb, 10, 12);
    lpcut_in *list = nullptr;
    ASSERT_EQ(KStsp_comb_handling(&gr.g, &gr.gc, s.x.data(), c, &list), 0);
    ASSERT_NE(list, nullptr);
    // The pass-0 cut is expected at the tail of the returned list, so the loop walks to the last
    // node.
    lpcut_in *last = list;
    while (last->next != nullptr) last = last->next;
    EXPECT_EQ(sets_of(*last), comb);
    EXPECT_EQ(last->rhs, 10);
    free_cuts(list);
    free_cuts(c);
}

}  // namespace

namespace {

// The shape test under an allocation failure at each of its allocations: a refusal, never a
// crash (it once freed uninitialised atom lists).
TEST(Stars, ShapeTestAllocationFailures)
{
    lpcut_in *c = make_cut({{0, 4, 8}, {0, 1, 2}, {4, 5, 6}, {8, 9, 10}}, 10, 12);
    // Each run lets allocation k fail. Empty stderr means no injected failure was reached, so the
    // run must succeed with a star result and the loop stops. Every earlier run must return
    // nonzero.
    for (int k = 0;; k++) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        int type = -1, rc;
        CaptureStderr();
        {
            // The block ends fail's scope before stderr is read and before the cut is freed.
            FailAllocAfter fail(k);
            rc = verify_cut_shape(c, KSverify_STAR | KSverify_GENERAL, &type);
        }
        std::string err = GetCapturedStderr();
        if (err.empty()) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(type, KSverify_STAR);
            break;
        }
        EXPECT_NE(rc, 0);
        // This caps the loop if stderr never comes back empty.
        ASSERT_LT(k, 1000);
    }
    free_cuts(c);
}

}  // namespace

namespace {

// Stderr is captured and dropped, and yes stays -1 if the test never sets it.
int cliquetree_yes(const std::vector<Set> &sets, int rhs, int ncount)
{
    lpcut_in *c = make_cut(sets, rhs, ncount);
    int yes = -1;
    CaptureStderr();
    EXPECT_EQ(test_pure_simple_cliquetree(ncount, c, &yes), 0);
    GetCapturedStderr();
    free_cuts(c);
    return yes;
}

TEST(CliqueTrees, FromRandomCombs)
{
    std::mt19937_64 rng(95);
    int trees = 0;
    for (int trial = 0; trial < 300; trial++) {
        const int n = 12 + static_cast<int>(rng() % 9);
        Support s = trial % 2 == 0 ? support_gen::two_tours(n, rng) : support_gen::random_cycles(n, rng);
        std::vector<Set> comb = random_comb(n, rng);
        if (comb.empty()) continue;
        SCOPED_TRACE("trial " + std::to_string(trial));
        Graphs gr(s);
        lpcut_in *c = make_cut(comb, 3 * static_cast<int>(comb.size()) - 2, n);
        lpcut_in *list = nullptr;
        CaptureStderr();
        int rc = KStsp_comb_to_cliquetree(&gr.g, &gr.gc, s.x.data(), c, &list);
        std::string err = GetCapturedStderr();
        ASSERT_EQ(rc, 0) << err;
        for (int v = 0; v < n; v++) EXPECT_EQ(gr.gc.nodes[v].mark, 0);
        for (lpcut_in *cut = list; cut != nullptr; cut = cut->next) {
            trees++;
            int yes = 0;
            ASSERT_EQ(test_pure_simple_cliquetree(n, cut, &yes), 0);
            EXPECT_EQ(yes, 1);
            EXPECT_EQ(cut_check::shape(*cut, 8), 8);
            // The rhs must be 3 * (cliques - 2) + 3. For example, 7 cliques give 18.
            EXPECT_EQ(cut->rhs, 3 * (cut->cliquecount - 2) + 3);
        }
        free_cuts(list);
        free_cuts(c);
    }
    EXPECT_GT(trees, 0);
}

TEST(CliqueTrees, TestRejections)
{
    // Handles {0, 1, 2} and {6, 7, 8}; teeth {0, 3}, {1, 4}, {2, 5, 6} (the one between), {7, 9},
    // {8, 10}: 7 cliques, rhs 18.
    const std::vector<Set> good = {{0, 1, 2}, {6, 7, 8}, {0, 3}, {1, 4}, {2, 5, 6}, {7, 9}, {8, 10}};
    struct Case {
        const char *name;
        std::vector<Set> sets;
        int rhs;
        int yes;
    };
    // The refused shapes keep an rhs that fits their clique count: 6 cliques give 15 and 8 give
    // 21. Only their structure is wrong, except in "rhs off".
    const std::vector<Case> cases = {
        {"clique tree", good, 18, 1},
        {"rhs off", good, 19, 0},
        {"handles share a node", {{0, 1, 2}, {2, 7, 8}, {0, 3}, {1, 4}, {2, 5, 6}, {7, 9}, {8, 10}}, 18, 0},
        {"handle meets two teeth", {{0, 1, 2}, {6, 7, 8}, {0, 3}, {2, 5, 6}, {7, 9}, {8, 10}}, 15, 0},
        {"handle meets four teeth",
         {{0, 1, 2, 11}, {6, 7, 8}, {0, 3}, {1, 4}, {11, 12}, {2, 5, 6}, {7, 9}, {8, 10}}, 21, 0},
        {"teeth overlap", {{0, 1, 2}, {6, 7, 8}, {0, 3}, {1, 3}, {2, 5, 6}, {7, 9}, {8, 10}}, 18, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // ncount 13 covers node 12, the largest node any case uses.
        EXPECT_EQ(cliquetree_yes(c.sets, c.rhs, 13), c.yes);
    }
}

}  // namespace

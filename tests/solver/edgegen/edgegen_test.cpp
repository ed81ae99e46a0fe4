// Edge generation by plan: each generator under each norm class, its fallbacks, the union and
// its order, the mends for tiny junk-norm problems, and failures at every allocation.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/edgegen/edgegen.h"
#include "solver/tours/delaunay.h"
#include "solver/tours/junk/junk.h"
#include "solver/tours/kdtree/kdtour.h"
#include "solver/tours/kdtree/kdtree.h"
#include "solver/tours/xnear/xnear.h"
#include "tests/solver/edgegen/edgegen_fixture.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// The result of one KSedgegen_edges call with what it printed.
struct Outcome {
    int rc = -1;
    int count = -1;
    bool has_list = false;
    std::vector<Edge> edges;
    std::string out, err;
};

// Each call seeds a fresh random_state from seed, so two calls with the same plan, problem and
// seed draw the same numbers. Both output streams are captured around the call so the tests can
// match the printed lines. The pairs are copied out and the engine's list is freed here, so no
// test has to free it.
Outcome Generate(const KSedgegen_plan& plan, Problem& p, int seed, int silent = 0, const double *weights = nullptr) {
    random_state r;
    KSutil_rand_seed(seed, &r);
    Outcome run;
    int *elist = nullptr;
    CaptureStdout();
    CaptureStderr();
    // Weights default to nullptr. The call stores its edge count and list through run.count and
    // elist.
    run.rc = KSedgegen_edges(&plan, p.n(), p.dat(), weights, &run.count, &elist, silent, &r);
    run.err = GetCapturedStderr();
    run.out = GetCapturedStdout();
    // Whether a list came back is recorded before it is freed, so a test can require "no list"
    // separately from "count 0".
    run.has_list = elist != nullptr;
    if (elist != nullptr) {
        run.edges = Pairs(run.count, elist);
        KSutil_free_bytes(elist);
    }
    return run;
}

::testing::AssertionResult Has(const std::string& text, const std::string& part) {
    // An empty part is found at position 0, so Has always succeeds for "". The case tables use ""
    // to mean that no particular line is expected.
    if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text << "\" lacks \"" << part << "\"";
}

// One norm for each class, in the order kd-tree, x, junk. FieldCase's line and adds arrays are
// indexed by position in this array.
const int kNorms[] = {EUC_2D_NORM, ATT_NORM, FULL_MATRIX_NORM};

std::string NormName(int norm) {
    // Any norm other than EUC_2D_NORM or ATT_NORM is labelled "junk norm". The names serve only as
    // trace labels.
    return norm == EUC_2D_NORM ? "kd-tree norm" : norm == ATT_NORM ? "x norm" : "junk norm";
}

// One plan field set on its own, with the line each norm class prints for it (kd-tree, x,
// junk; empty for none expected) and whether that class adds edges.
struct FieldCase {
    std::string name;
    std::function<void(KSedgegen_plan&)> set;
    // The expected stdout part for each class. Through Has, an empty entry matches any output.
    std::string line[3];
    // False means the class only prints a refusal, so the test requires a count of 0 and no list
    // at all.
    bool adds[3];
};

const std::vector<FieldCase>& FieldCases() {
    // Built once on first use. Each setter changes an initialised plan; lk_tours also sets
    // lk_kicks, and f2match also sets f2match_priced.
    static const std::vector<FieldCase> cases = {
        {"random_edges", [](KSedgegen_plan& p) { p.random_edges = 15; },
         {"Random added 15 edges", "Random added 15 edges", "Random added 15 edges"}, {true, true, true}},
        {"near_k", [](KSedgegen_plan& p) { p.near_k = 3; },
         {"Nearest added", "Nearest added", "Nearest added"}, {true, true, true}},
        {"quad_k", [](KSedgegen_plan& p) { p.quad_k = 2; },
         {"Quad Nearest added", "Quad Nearest added",
          "Cannot run quadrant nearest with JUNK norms\nTrying 4-nearest instead\n"},
         {true, true, true}},
        {"delaunay_edges", [](KSedgegen_plan& p) { p.delaunay_edges = 1; },
         {"Delaunay Triangulation added", "No Delaunay triangulation with norm 1285\n",
          "No Delaunay triangulation with norm 4615\n"},
         {true, false, false}},
        {"mlinkern_iterations", [](KSedgegen_plan& p) { p.mlinkern_iterations = 3; },
         {"Matching LinKer added", "Cannot run matching Lin-Kernighan with this norm\n",
          "Cannot run matching Lin-Kernighan with this norm\n"},
         {true, false, false}},
        {"random_tours", [](KSedgegen_plan& p) { p.random_tours = 2; },
         {"  TOTAL: Random tours added", "  TOTAL: Random tours added", "  TOTAL: Random tours added"},
         {true, true, true}},
        {"nn_tours", [](KSedgegen_plan& p) { p.nn_tours = 2; },
         {"  TOTAL: Nearest tours added", "  TOTAL: Nearest tours added", "  TOTAL: Nearest tours added"},
         {true, true, true}},
        {"greedy_tour", [](KSedgegen_plan& p) { p.greedy_tour = 1; },
         {"Greedy tour: ", "", ""}, {true, true, true}},
        {"boruvka_tour", [](KSedgegen_plan& p) { p.boruvka_tour = 1; },
         {"Boruvka tour: ", "No X_NORM boruvka tours, using nearest neighbor\n",
          "No JUNK_NORM boruvka tours, using nearest neighbor\n"},
         {true, true, true}},
        {"qboruvka_tour", [](KSedgegen_plan& p) { p.qboruvka_tour = 1; },
         {"Quick boruvka tour: ", "", ""}, {true, true, true}},
        {"twoopt_tours", [](KSedgegen_plan& p) { p.twoopt_tours = 2; },
         {"  TOTAL: 2-opt tours added", "No X_NORM two-opt, using nearest neighbor\n",
          "No JUNK_NORM two-opt, using nearest neighbor\n"},
         {true, true, true}},
        {"twohalfopt_tours", [](KSedgegen_plan& p) { p.twohalfopt_tours = 2; },
         {"  TOTAL: 2.5-opt tours added", "No X_NORM two-opt, using nearest neighbor\n",
          "No JUNK_NORM two-opt, using nearest neighbor\n"},
         {true, true, true}},
        {"threeopt_tours", [](KSedgegen_plan& p) { p.threeopt_tours = 2; },
         {"  TOTAL: 3-opt tours added", "No X_NORM three-opt, using nearest neighbor\n",
          "No JUNK_NORM three-opt, using nearest neighbor\n"},
         {true, true, true}},
        {"lk_tours", [](KSedgegen_plan& p) { p.lk_tours = 2; p.lk_kicks = 5; },
         {"Generate 2 Linkern Tours (Nneigh, 5 kicks, Quad-3 Edgeset)\n",
          "Generate 2 Linkern Tours (Nneigh, 5 kicks, Quad-3 Edgeset)\n",
          "Generate 2 Linkern Tours (Nneigh, 5 kicks, Quad-3 Edgeset)\n"},
         {true, true, true}},
        {"spanning_tree", [](KSedgegen_plan& p) { p.spanning_tree = 1; },
         {"Spanning tree: ", "No X_NORM spanning tree\n", "No JUNK_NORM spanning tree\n"}, {true, false, false}},
        {"nn_twomatches", [](KSedgegen_plan& p) { p.nn_twomatches = 2; },
         {"  TOTAL: Nearest 2-matchings added", "No X_NORM NN-2match, using NN-tour instead\n",
          "No JUNK_NORM NN-2match, using NN-tour instead\n"},
         {true, true, true}},
        {"f2match", [](KSedgegen_plan& p) { p.f2match = 1; p.f2match_priced = 1; }, {"", "", ""},
         {true, true, true}},
        {"f2match_near_k", [](KSedgegen_plan& p) { p.f2match_near_k = 3; p.f2match_near_basic = 1; },
         {"Fractional 2-match Nearest-3 added", "Fractional 2-match Nearest-3 added",
          "Fractional 2-match Nearest-3 added"},
         {true, true, true}},
    };
    return cases;
}

// Each class gets one 24-point problem (point seed 7). Every field is then run alone on a fresh
// plan, not silent, with run seed 3.
TEST(Edgegen, EveryFieldRunsOrPrintsItsFallbackUnderEachNormClass) {
    for (int c = 0; c < 3; c++) {
        Problem p(24, kNorms[c], 7);
        for (const FieldCase& f : FieldCases()) {
            SCOPED_TRACE(f.name + ", " + NormName(kNorms[c]));
            KSedgegen_plan plan;
            KSedgegen_plan_init(&plan);
            f.set(plan);
            Outcome run = Generate(plan, p, 3);
            // An ASSERT failure returns from the whole test, so the remaining fields and norms go
            // unchecked after one failing call.
            ASSERT_EQ(run.rc, 0) << run.err;
            EXPECT_TRUE(Has(run.out, f.line[c]));
            EXPECT_TRUE(WellFormed(run.edges, p.n()));
            // The count the engine reports must agree with the number of pairs read from its list.
            EXPECT_EQ(static_cast<int>(run.edges.size()), run.count);
            if (f.adds[c]) {
                EXPECT_GT(run.count, 0);
            } else {
                EXPECT_EQ(run.count, 0);
                EXPECT_FALSE(run.has_list);
            }
            // The total line must repeat exactly the count that was returned. The timing part must
            // print as 0.00.
            EXPECT_TRUE(Has(run.out, "Edgegen total edges: " + std::to_string(run.count) + " (0.00 seconds)\n"));
            // Any stderr text containing "outstanding" fails the case.
            EXPECT_FALSE(Has(run.err, "outstanding"));
        }
    }
}

// The union as the table keeps it: each edge once under its smaller end, newest first.
class TableTwin {
public:
    // Each edge is stored as (smaller, larger) and kept only the first time it is seen. It goes to
    // the front of its smaller end's list. For example, Add(5,2), Add(2,7), Add(2,5) leaves list 2
    // as {7,5}, and Edges() yields (2,7), (2,5).
    void Add(int a, int b) {
        Edge e{std::min(a, b), std::max(a, b)};
        if (!seen_.insert(e).second) return;
        lists_[e.first].insert(lists_[e.first].begin(), e.second);
    }
    void AddList(int count, const int *elist) {
        for (int k = 0; k < count; k++) Add(elist[2 * k], elist[2 * k + 1]);
    }
    void AddTour(const std::vector<int>& tour) {
        for (const Edge& e : TourEdges(tour)) Add(e.first, e.second);
    }
    // The map is walked in ascending order of smaller end, so the output has the ascending groups
    // that WellFormed requires.
    std::vector<Edge> Edges() const {
        std::vector<Edge> out;
        for (const auto& [lo, his] : lists_)
            for (int hi : his) out.push_back({lo, hi});
        return out;
    }

private:
    std::set<Edge> seen_;
    std::map<int, std::vector<int>> lists_;
};

// Takes an engine list into the twin and frees it.
void Take(TableTwin& twin, int count, int *elist) {
    // This ASSERT returns from Take only, not from the calling test; the list is then left alone.
    ASSERT_NE(elist, nullptr);
    twin.AddList(count, elist);
    KSutil_free_bytes(elist);
}

// The edges of the plan near_k 3, quad_k 2, nearest-neighbour tours 2 and one greedy tour (for
// the kd-tree norm also Delaunay edges and the spanning tree), made by the neighbour and tour
// routines themselves, from the same seed and in the order the generators draw.
std::vector<Edge> TwinOfUnion(Problem& p, int norm, int seed) {
    // The order of calls and random draws here must follow the engine's own order. Newest-first
    // lists make the union's order depend on the order in which edges arrive.
    const int n = p.n();
    random_state r;
    KSutil_rand_seed(seed, &r);
    TableTwin twin;
    int count = 0;
    int *elist = nullptr;
    double len = 0.0;
    std::vector<int> tour(n);
    // Only the kd-tree norm gets Delaunay and spanning-tree edges. Under the other classes those
    // fields add nothing.
    if (norm == EUC_2D_NORM) {
        KSkdtree kt;
        EXPECT_EQ(KSkdtree_build(&kt, n, p.dat(), nullptr, &r), 0);
        EXPECT_EQ(KSkdtree_k_nearest(&kt, n, 3, p.dat(), nullptr, 1, &count, &elist, 1, &r), 0);
        Take(twin, count, elist);
        EXPECT_EQ(KSkdtree_quadrant_k_nearest(&kt, n, 2, p.dat(), nullptr, 1, &count, &elist, 1, &r), 0);
        Take(twin, count, elist);
        EXPECT_EQ(delaunay(n, p.dat(), 1, &count, &elist), 0);
        Take(twin, count, elist);
        for (int i = 0; i < 2; i++) {
            // Each nearest-neighbour tour's start is drawn from r, before that tour is built.
            const int start = KSutil_rand_next(&r) % n;
            EXPECT_EQ(KSkdtree_nearest_neighbor_tour(&kt, n, start, p.dat(), tour.data(), &len, &r), 0);
            twin.AddTour(tour);
        }
        EXPECT_EQ(KSkdtree_greedy_tour(&kt, n, p.dat(), tour.data(), &len, 1, &r), 0);
        twin.AddTour(tour);
        // The tree comes back as n-1 pairs in 2(n-1) ints, and is added as an edge list rather
        // than as a tour.
        std::vector<int> tree(2 * (n - 1));
        EXPECT_EQ(KSkdtree_prim_spanningtree(&kt, n, p.dat(), nullptr, tree.data(), &len, &r), 0);
        twin.AddList(n - 1, tree.data());
        KSkdtree_release(&kt);
        return twin.Edges();
    }
    // From here on, x is true for ATT_NORM and false for the junk class.
    const bool x = norm == ATT_NORM;
    EXPECT_EQ(KSedgegen_x_k_nearest(n, 3, p.dat(), nullptr, 1, &count, &elist, 1), 0);
    Take(twin, count, elist);
    // Junk norms get the 2k-nearest edges for quadrant requests.
    if (x) {
        EXPECT_EQ(KSedgegen_x_quadrant_k_nearest(n, 2, p.dat(), nullptr, 1, &count, &elist, 1), 0);
    } else {
        EXPECT_EQ(KSedgegen_x_k_nearest(n, 4, p.dat(), nullptr, 1, &count, &elist, 1), 0);
    }
    Take(twin, count, elist);
    for (int i = 0; i < 2; i++) {
        const int start = KSutil_rand_next(&r) % n;
        if (x) {
            EXPECT_EQ(KSedgegen_x_nearest_neighbor_tour(n, start, p.dat(), tour.data(), &len), 0);
        } else {
            EXPECT_EQ(KSedgegen_junk_nearest_neighbor_tour(n, start, p.dat(), tour.data(), &len, 1), 0);
        }
        twin.AddTour(tour);
    }
    if (x) {
        // The greedy tour is built on a candidate list: quadrant 2-nearest under x, 8-nearest
        // under junk. Only the tour's edges go into the twin, not the candidates.
        EXPECT_EQ(KSedgegen_x_quadrant_k_nearest(n, 2, p.dat(), nullptr, 1, &count, &elist, 1), 0);
        EXPECT_EQ(KSedgegen_x_greedy_tour(n, p.dat(), tour.data(), &len, count, elist, 1), 0);
    } else {
        EXPECT_EQ(KSedgegen_x_k_nearest(n, 8, p.dat(), nullptr, 1, &count, &elist, 1), 0);
        EXPECT_EQ(KSedgegen_junk_greedy_tour(n, p.dat(), tour.data(), &len, count, elist, 1), 0);
    }
    // The candidate list is freed here. The earlier lists were already freed by Take.
    KSutil_free_bytes(elist);
    twin.AddTour(tour);
    return twin.Edges();
}

TEST(Edgegen, UnionHoldsEachGeneratedEdgeOnceSmallerEndFirstNewestFirst) {
    for (int norm : kNorms) {
        SCOPED_TRACE(NormName(norm));
        Problem p(30, norm, 11);
        KSedgegen_plan plan;
        KSedgegen_plan_init(&plan);
        plan.near_k = 3;
        plan.quad_k = 2;
        plan.nn_tours = 2;
        plan.greedy_tour = 1;
        plan.delaunay_edges = 1;
        plan.spanning_tree = 1;
        // Points come from seed 11 and the run from seed 5. The run is silent, so any line that
        // still appears is one printed regardless of silence.
        Outcome run = Generate(plan, p, 5, 1);
        ASSERT_EQ(run.rc, 0) << run.err;
        // Silent, no report line is printed; the Delaunay line stays where the norm has none.
        EXPECT_FALSE(Has(run.out, "added"));
        EXPECT_FALSE(Has(run.out, "Edgegen total"));
        EXPECT_FALSE(Has(run.out, "Built KSkdtree"));
        // The Delaunay refusal is expected exactly when the norm is not EUC_2D_NORM.
        EXPECT_EQ(Has(run.out, "No Delaunay triangulation with norm " + std::to_string(norm) + "\n"),
                  norm != EUC_2D_NORM);
        // Exact vector equality, so both the set of edges and their order must match the twin.
        EXPECT_EQ(run.edges, TwinOfUnion(p, norm, 5));
    }
}

// Each case gets a problem from point seed 17 and a run with seed 2. It is checked for rc, a part
// of each output stream, and an optional exact count.
TEST(Edgegen, EdgeCases) {
    struct Case {
        std::string name;
        int n;
        int norm;
        std::function<void(KSedgegen_plan&)> set;
        int rc;
        std::string out;   // a part of what is printed on standard output
        std::string err;   // a part of what is printed on standard error
        // An expected count of 40 or 30 in the cases below equals n, the edge count of one tour.
        int count;         // -1: any
    };
    const std::vector<Case> cases = {
        {"two nodes", 2, EUC_2D_NORM, [](KSedgegen_plan& p) { p.near_k = 1; }, 1, "",
         "Cannot run KSedgegen_edges in an 2 node graph\n", 0},
        {"empty plan", 12, EUC_2D_NORM, [](KSedgegen_plan&) {}, 0, "Edgegen total edges: 0", "", 0},
        {"greedy tour alone, kd-tree norm", 40, EUC_2D_NORM, [](KSedgegen_plan& p) { p.greedy_tour = 1; }, 0,
         "Greedy tour: ", "", 40},
        {"greedy tour alone, x norm", 40, ATT_NORM, [](KSedgegen_plan& p) { p.greedy_tour = 1; }, 0, "", "", 40},
        {"greedy tour alone, junk norm", 40, FULL_MATRIX_NORM, [](KSedgegen_plan& p) { p.greedy_tour = 1; }, 0,
         "", "", 40},
        {"Delaunay edges under the Manhattan norm", 12, MAN_2D_NORM,
         [](KSedgegen_plan& p) { p.delaunay_edges = 1; }, 0, "No Delaunay triangulation with norm 1170\n", "", 0},
        {"matching Lin-Kernighan with a junk norm, even when silent", 12, FULL_MATRIX_NORM,
         [](KSedgegen_plan& p) { p.mlinkern_iterations = 2; }, 0,
         "Cannot run matching Lin-Kernighan with this norm\n", "", 0},
        {"Lin-Kernighan on the union of quadrant and nearest edges from a greedy start", 30, EUC_2D_NORM,
         [](KSedgegen_plan& p) {
             // Greedy start with lk_kicks left at its initial value. The header must read "Greedy,
             // 0 kicks" and "Quad-2 + Near-4".
             p.lk_tours = 1;
             p.lk_quad_k = 2;
             p.lk_near_k = 4;
             p.lk_greedy_start = 1;
         },
         0, "Generate 1 Linkern Tours (Greedy, 0 kicks, Quad-2 + Near-4 Edgeset)\n", "", 30},
        {"Lin-Kernighan from random tours on the nearest edges", 30, ATT_NORM,
         [](KSedgegen_plan& p) {
             p.lk_tours = 1;
             p.lk_near_k = 4;
             p.lk_random_start = 1;
         },
         0, "Generate 1 Linkern Tours (Random, 0 kicks, Near-4 Edgeset)\n", "", 30},
        {"Lin-Kernighan from a Boruvka start that x norms cannot make", 30, ATT_NORM,
         [](KSedgegen_plan& p) {
             // Both Boruvka starts are set. The expected header names "Boruvka", with the default
             // Quad-3 edge set.
             p.lk_tours = 1;
             p.lk_boruvka_start = 1;
             p.lk_qboruvka_start = 1;
         },
         0, "Generate 1 Linkern Tours (Boruvka, 0 kicks, Quad-3 Edgeset)\n", "", 30},
        {"Lin-Kernighan from a Quick-Boruvka start, junk norm", 30, FULL_MATRIX_NORM,
         [](KSedgegen_plan& p) {
             p.lk_tours = 1;
             p.lk_qboruvka_start = 1;
         },
         0, "Quick Boruvka tour: ", "", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Problem p(c.n, c.norm, 17);
        KSedgegen_plan plan;
        KSedgegen_plan_init(&plan);
        c.set(plan);
        Outcome run = Generate(plan, p, 2);
        // EXPECT rather than ASSERT, so a wrong rc still lets the remaining checks report.
        EXPECT_EQ(run.rc, c.rc);
        EXPECT_TRUE(Has(run.out, c.out));
        EXPECT_TRUE(Has(run.err, c.err));
        if (c.count >= 0) {
            EXPECT_EQ(run.count, c.count);
        }
        // A list must come back exactly when the count is positive. This covers the two-node
        // failure, which has count 0 and no list.
        EXPECT_EQ(run.has_list, run.count > 0);
        EXPECT_TRUE(WellFormed(run.edges, p.n()));
    }
}

// The solve driver's first edge set for the sparse norm: the 4 nearest by the given lengths.
TEST(Edgegen, SparseNormGetsItsFourNearestEdges) {
    datagroup dat;
    std::vector<SparseEdge> edges;
    const int n = 9;
    for (int i = 0; i < n; i++) {
        // Node i is joined to i+1 and i+3 mod 9. Because 9 is not a multiple of 4 or 6, the four
        // neighbours i±1 and i±3 are distinct, giving 18 distinct edges.
        edges.push_back({i, (i + 1) % n, 10 + i});
        edges.push_back({i, (i + 3) % n, 50 + i});
    }
    SparseGroup(&dat, n, edges);
    KSedgegen_plan plan;
    KSedgegen_plan_init(&plan);
    plan.near_k = 4;
    random_state r;
    KSutil_rand_seed(1, &r);
    int count = 0;
    int *elist = nullptr;
    CaptureStdout();
    // The run is silent, but stdout is still captured and discarded.
    ASSERT_EQ(KSedgegen_edges(&plan, n, &dat, nullptr, &count, &elist, 1, &r), 0);
    GetCapturedStdout();
    std::vector<Edge> got = Pairs(count, elist);
    KSutil_free_bytes(elist);
    KSutil_datagroup_release(&dat);
    EXPECT_TRUE(WellFormed(got, n));
    // Each node has exactly four edges of the graph, so its 4 nearest are those.
    std::set<Edge> want;
    // Ends are normalised to (smaller, larger), so the set can be compared with the engine's
    // pairs.
    for (const SparseEdge& e : edges) want.insert({std::min(e.a, e.b), std::max(e.a, e.b)});
    EXPECT_EQ(std::set<Edge>(got.begin(), got.end()), want);
}

TEST(Edgegen, JunkQuadrantRequestsGiveTheTwiceKNearestList) {
    Problem p(20, FULL_MATRIX_NORM, 4);
    KSedgegen_plan plan;
    KSedgegen_plan_init(&plan);
    plan.quad_k = 2;
    Outcome run = Generate(plan, p, 1);
    ASSERT_EQ(run.rc, 0);
    EXPECT_TRUE(Has(run.out, "Cannot run quadrant nearest with JUNK norms\nTrying 4-nearest instead\n"));
    int count = 0;
    int *elist = nullptr;
    CaptureStdout();
    ASSERT_EQ(KSedgegen_x_k_nearest(p.n(), 4, p.dat(), nullptr, 1, &count, &elist, 1), 0);
    GetCapturedStdout();
    std::vector<Edge> four = Pairs(count, elist);
    KSutil_free_bytes(elist);
    // The comparison uses sets, because the union's order need not match the order of the
    // 4-nearest list.
    EXPECT_EQ(std::set<Edge>(run.edges.begin(), run.edges.end()), std::set<Edge>(four.begin(), four.end()));
}

// Junk-norm requests for more neighbours than a tiny problem has are asked for as many as there
// are; the kd-tree norm pads its lists and agrees.
TEST(Edgegen, TinyProblemsServeEveryNeighbourRequest) {
    struct Case {
        std::string name;
        int norm;
        std::function<void(KSedgegen_plan&)> set;
    };
    const std::vector<Case> cases = {
        {"Quick-Boruvka tour, junk norm", FULL_MATRIX_NORM, [](KSedgegen_plan& p) { p.qboruvka_tour = 1; }},
        {"greedy tour, junk norm", FULL_MATRIX_NORM, [](KSedgegen_plan& p) { p.greedy_tour = 1; }},
        {"quadrant 2-nearest, junk norm", FULL_MATRIX_NORM, [](KSedgegen_plan& p) { p.quad_k = 2; }},
        {"8-nearest, junk norm", FULL_MATRIX_NORM, [](KSedgegen_plan& p) { p.near_k = 8; }},
        {"8-nearest, x norm", ATT_NORM, [](KSedgegen_plan& p) { p.near_k = 8; }},
        {"8-nearest, kd-tree norm", EUC_2D_NORM, [](KSedgegen_plan& p) { p.near_k = 8; }},
    };
    for (const Case& c : cases) {
        for (int n = 3; n <= 8; n++) {
            SCOPED_TRACE(c.name + ", " + std::to_string(n) + " nodes");
            // Point seed 20+n gives each size its own points. Every run uses seed 9.
            Problem p(n, c.norm, 20 + n);
            KSedgegen_plan plan;
            KSedgegen_plan_init(&plan);
            c.set(plan);
            Outcome run = Generate(plan, p, 9);
            ASSERT_EQ(run.rc, 0) << run.err;
            EXPECT_TRUE(WellFormed(run.edges, n));
            if (plan.near_k || plan.quad_k) {
                // Where k reaches the other nodes' count, each node's neighbours are all the others.
                const int k = plan.near_k ? plan.near_k : 2 * plan.quad_k;
                if (k >= n - 1) {
                    // For example, n = 5 with k = 8 gives 8 >= 4, so all 10 pairs are expected.
                    EXPECT_EQ(run.count, n * (n - 1) / 2);
                } else {
                    // Each node has k neighbours and each edge serves at most two nodes, so there
                    // are at least n*k/2 edges. For n = 6 and k = 4 that is at least 12.
                    EXPECT_GE(run.count, n * k / 2);
                }
            } else {
                // A tour on n >= 3 nodes has n distinct edges; for n = 3 this equals all 3 pairs.
                EXPECT_EQ(run.count, n);
            }
        }
    }
}

TEST(Edgegen, SamePlanAndSeedGiveTheSameEdgesAndLines) {
    for (int norm : kNorms) {
        SCOPED_TRACE(NormName(norm));
        Problem p(30, norm, 8);
        KSedgegen_plan plan;
        KSedgegen_plan_init(&plan);
        plan.random_edges = 10;
        plan.random_tours = 1;
        plan.nn_tours = 2;
        plan.twoopt_tours = 1;
        plan.lk_tours = 2;
        plan.lk_kicks = 3;
        plan.f2match_near_k = 2;
        Outcome first = Generate(plan, p, 77);
        Outcome second = Generate(plan, p, 77);
        ASSERT_EQ(first.rc, 0) << first.err;
        EXPECT_EQ(first.edges, second.edges);
        EXPECT_EQ(first.out, second.out);
        Outcome other = Generate(plan, p, 78);
        // Ten random edges plus random and LK tours make a change of seed show in the edges.
        EXPECT_NE(first.edges, other.edges) << "the seed must matter";
    }
}

// A failure at any allocation ends the call with its generator's line, no list and nothing
// left over (the sanitizer's leak check sees the tree and the pool).
TEST(Edgegen, EveryAllocationFailureIsReportedAndCleanedUp) {
    // At least one of these must appear in stderr after a failed run. Each one names the step that
    // failed.
    const std::vector<std::string> lines = {
        "call_random_edge failed\n", "call_nearest failed\n", "call_quadnearest failed\n",
        "call_delaunay failed\n", "call_mlinkern failed\n", "call_random_tour failed\n",
        "call_nearest_tour failed\n", "call_greedy_tour failed\n", "call_boruvka_tour failed\n",
        "call_qboruvka_tour failed\n", "call_twoopt_tour failed\n", "call_threeopt_tour failed\n",
        "call_linkern failed\n", "call_spanning_tree failed\n", "call_nearest_twomatch failed\n",
        "call_f2match failed\n", "call f2match_nearest failed\n", "call_kdtree_build failed\n",
        "collect_table_edges failed\n", "Out of memory in KSedgegen_edges\n"};
    for (int norm : kNorms) {
        SCOPED_TRACE(NormName(norm));
        Problem p(16, norm, 3);
        KSedgegen_plan plan;
        KSedgegen_plan_init(&plan);
        plan.random_edges = 5;
        plan.near_k = 2;
        plan.quad_k = 1;
        plan.delaunay_edges = 1;
        plan.mlinkern_iterations = 1;
        plan.random_tours = 1;
        plan.nn_tours = 1;
        plan.greedy_tour = 1;
        plan.boruvka_tour = 1;
        plan.qboruvka_tour = 1;
        plan.twoopt_tours = 1;
        plan.threeopt_tours = 1;
        plan.lk_tours = 1;
        plan.lk_quad_k = 1;
        plan.lk_near_k = 2;
        plan.spanning_tree = 1;
        plan.nn_twomatches = 1;
        plan.f2match = 1;
        plan.f2match_near_k = 2;
        // This run without failures gives the reference edges that a fully successful retry must
        // match.
        Outcome whole = Generate(plan, p, 6);
        ASSERT_EQ(whole.rc, 0) << whole.err;
        bool finished = false;
        // succeed is the number of allocations allowed before one fails. The loop stops at the
        // first value large enough for the whole run to pass, or at the bound.
        for (int succeed = 0; succeed < 100000 && !finished; succeed++) {
            Outcome run;
            {
                // fail lives only in this block, so whatever it changes covers just this one
                // Generate call.
                FailAllocAfter fail(succeed);
                run = Generate(plan, p, 6);
            }
            if (run.rc == 0) {
                EXPECT_EQ(run.edges, whole.edges) << "after " << succeed << " allocations";
                finished = true;
                break;
            }
            SCOPED_TRACE("failing after " + std::to_string(succeed) + " allocations");
            // Once the call has failed, rc must be 1 and no count or list may be returned.
            ASSERT_EQ(run.rc, 1);
            EXPECT_EQ(run.count, 0);
            EXPECT_FALSE(run.has_list);
            EXPECT_FALSE(Has(run.err, "outstanding"));
            bool named = false;
            for (const std::string& line : lines) named = named || Has(run.err, line);
            EXPECT_TRUE(named) << run.err;
        }
        // Fails when no value below the bound let the plan finish.
        EXPECT_TRUE(finished);
    }
}

}  // namespace

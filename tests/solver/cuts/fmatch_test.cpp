// The fractional 2-matching: small cases with known answers, random sparse graphs against the
// LP layer, the basis as an LP start, price repair for each norm class, refused inputs, the
// pools' leak lines and a large run on a default thread stack.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/lp/qs_lp.h"
#include "solver/cuts/fmatch.h"
#include "solver/tours/kdtree/kdtree.h"
#include "tests/solver/cuts/fmatch_fixture.h"
#include "tests/solver/dat_fixture.h"
#include "tests/solver/fail_alloc.h"
#include "tests/solver/kd_fixture.h"

using namespace fmatch_test;

namespace {

// Substring test, used mainly to look for the pools' "Outstanding" leak warnings anywhere in the
// captured streams.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Each fragment must appear, in this order.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& fragments)
{
    // Position just past the last fragment found, so each search starts after the previous match.
    // For "ab cd" with fragments {"cd", "ab"}, "ab" is sought from position 5 and the check fails.
    size_t at = 0;
    for (const std::string& p : fragments) {
        size_t f = text.find(p, at);
        // An ASSERT inside a void helper returns only from this helper; the test goes on, but the
        // failure stays recorded.
        ASSERT_NE(f, std::string::npos) << "missing or out of order: " << p << "\nin:\n" << text;
        at = f + p.size();
    }
}

Graph Triangle()
{
    // Every node has exactly two edges, so the only 2-matching puts each edge at 1: value 3 + 4 +
    // 5 = 12.
    return {3, {0, 1, 1, 2, 2, 0}, {3, 4, 5}};
}

// Sides of length 1, diagonals of length 2.
Graph Square()
{
    // The perimeter costs 4 with x = 1 on each side; any diagonal costs 2, so using one costs
    // more.
    return {4, {0, 1, 1, 2, 2, 3, 3, 0, 0, 2, 1, 3}, {1, 1, 1, 1, 2, 2}};
}

// ---- Small cases with known answers ----

TEST(FractionalMatching, TriangleIsMatchedAtOneOnEveryEdge)
{
    // The matching and its value must be the same whether or not a basis is requested.
    for (int wantbasic : {0, 1}) {
        Result r = Match(Triangle(), nullptr, wantbasic, 1);
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.val, 12.0);
        // Newest edge first: the input edges from the last to the first.
        std::vector<int> expected = {2, 0, 2, 1, 2, 2, 0, 1, 2, -1};
        // Raw layout is triples (end, end, twice x) closed by -1: here (2,0,2), (1,2,2), (0,1,2),
        // then -1. So the first ten ints cover the whole list.
        EXPECT_EQ(std::vector<int>(r.raw_matching.begin(), r.raw_matching.begin() + 10), expected);
        ExpectCertificate(Triangle(), r, nullptr);
        if (wantbasic) {
            std::set<std::pair<int, int>> b;
            for (auto& p : r.basis) b.insert(Key(p.first, p.second));
            // With three nodes the basis needs three pairs, so it must be the whole triangle, its
            // single odd circuit.
            EXPECT_EQ(b, (std::set<std::pair<int, int>>{{0, 1}, {1, 2}, {0, 2}}));
        }
    }
}

TEST(FractionalMatching, SquareTakesItsFourSides)
{
    // The diagonals close triangles, so the graph is not bipartite and a basis can be requested.
    Result r = Match(Square(), nullptr, 1, 1);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.val, 4.0);
    std::set<std::pair<int, int>> at_one;
    for (const Entry& t : r.matching) {
        // x2 of 2 means x = 1; the square's optimum has no half edges.
        EXPECT_EQ(t.x2, 2);
        at_one.insert(Key(t.a, t.b));
    }
    EXPECT_EQ(at_one, (std::set<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}, {0, 3}}));
    ExpectCertificate(Square(), r, nullptr);
}

// Graphs whose optimum needs odd circuits of half edges, or whose search must join two outer
// nodes or break a circuit again.
TEST(FractionalMatching, HalfEdgesFormOddCircuits)
{
    // Each node's cheapest edges alone reach degree 2 here: triangles of length 1 give 6 and avoid
    // the bridge of 50. The pentagon of 2s gives 10 and avoids the chords of 9. The Petersen
    // graph's two length-1 pentagons give 10 and avoid the spokes of 3.
    struct Case {
        const char *name;
        Graph g;
    };
    const std::vector<Case> cases = {
        {"two triangles and a bridge", {6, {0, 1, 1, 2, 2, 0, 3, 4, 4, 5, 5, 3, 2, 3}, {1, 1, 1, 1, 1, 1, 50}}},
        {"pentagon with chords", {5, {0, 1, 1, 2, 2, 3, 3, 4, 4, 0, 0, 2, 1, 3}, {2, 2, 2, 2, 2, 9, 9}}},
        {"petersen", {10, {0, 1, 1, 2, 2, 3, 3, 4, 4, 0, 0, 5, 1, 6, 2, 7, 3, 8, 4, 9, 5, 7, 7, 9, 9, 6, 6, 8, 8, 5},
                      {1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 1, 1, 1, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int wantbasic : {0, 1}) {
            Result r = Match(c.g, nullptr, wantbasic, 1);
            ASSERT_EQ(r.rc, 0) << r.err;
            ExpectCertificate(c.g, r, nullptr);
            // Values are small integers, so a tight absolute tolerance is enough against the
            // separately solved degree LP.
            EXPECT_NEAR(r.val, LpOptimum(c.g), 1e-9);
        }
    }
}

// ---- Failures: the lines in order, nothing written ----

TEST(FractionalMatching, FailuresFreeEverythingAndWriteNothing)
{
    struct Case {
        const char *name;
        Graph g;
        std::vector<std::string> lines;
        // Both modes by default; the even cycle only fails when a basis is requested, so it lists
        // just 1.
        std::vector<int> wantbasic = {0, 1};
    };
    // The length cases fail at one above the limit and at -1; the end and loop cases name the bad
    // node in the message.
    const std::vector<Case> cases = {
        // A bipartite graph has no basis of ncount edges: every component needs an odd circuit.
        {"even cycle with a basis",
         {4, {0, 1, 1, 2, 2, 3, 3, 0}, {1, 1, 1, 1}},
         {"ERROR: No dual change in basis finding code\n", "Did not find a basic optimal solution\n"},
         {1}},
        {"node with one edge",
         {4, {0, 1, 1, 2, 2, 0, 2, 3}, {1, 1, 1, 1}},
         {"Dual change required, but no candidate edges\n", "Error - dual change did not create new edges\n",
          "augment failed - probably no fmatching\n", "twomatch failed\n"}},
        {"node without edges",
         {4, {0, 1, 1, 2, 2, 0}, {1, 1, 1}},
         {"Dual change required, but no candidate edges\n", "Error - dual change did not create new edges\n",
          "augment failed - probably no fmatching\n", "twomatch failed\n"}},
        {"length above the limit", {3, {0, 1, 1, 2, 2, 0}, {1, 100000001, 1}}, {"outside 0 to 100000000", "buildgraph failed\n"}},
        {"negative length", {3, {0, 1, 1, 2, 2, 0}, {1, -1, 1}}, {"outside 0 to 100000000", "buildgraph failed\n"}},
        {"end outside the nodes", {3, {0, 1, 1, 3, 2, 0}, {1, 1, 1}}, {"has an end outside 0 to 2", "buildgraph failed\n"}},
        {"loop", {3, {0, 1, 1, 1, 2, 0}, {1, 1, 1}}, {"is a loop at node 1", "buildgraph failed\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int wantbasic : c.wantbasic) {
            // Silent 0, so the error lines are printed. Match itself checks that no output buffer
            // was written on failure.
            Result r = Match(c.g, nullptr, wantbasic, 0);
            EXPECT_NE(r.rc, 0);
            ExpectInOrder(r.err, c.lines);
            // "Outstanding" starts the pools' leak warning, as the pool tests show, so its absence
            // means every record came back on the failure path.
            EXPECT_FALSE(Contains(r.err, "Outstanding")) << r.err;
            // The total-time line is printed even when the run fails.
            EXPECT_TRUE(Contains(r.out, "Total fractional matching time: 0.00 (seconds)\n"));
        }
    }
}

TEST(FractionalMatching, OutOfMemoryAnywhereFailsCleanly)
{
    // One point far from the uniform cloud gives long edges and spreads the duals.
    PointSet s = Uniform(150, 1000, 8);
    s.x.push_back(9000.0);
    s.y.push_back(9000.0);
    Group grp(s, EUC_2D_NORM);
    const Graph g = TourPlus(s.Count(), 40, 5, grp.get());
    bool done = false;
    // The argument of FailAllocAfter rises until a run succeeds, at most 400 rounds. Every failed
    // round before that must still give back its pool records.
    for (int succeed = 0; succeed < 400 && !done; succeed++) {
        SCOPED_TRACE(succeed);
        Result r;
        {
            FailAllocAfter fail(succeed);
            r = Match(g, grp.get(), 1, 1);
        }
        if (r.rc == 0) {
            // all_pairs is false, so only g's edges are checked for reduced cost, not every node
            // pair.
            ExpectCertificate(g, r, grp.get(), false);
            done = true;
        } else {
            EXPECT_FALSE(Contains(r.err, "Outstanding")) << r.err;
        }
    }
    // Shows that some count below 400 lets the whole run, with basis and repair, succeed.
    EXPECT_TRUE(done);
}

// ---- Report lines ----

TEST(FractionalMatching, ReportLinesFollowSilent)
{
    // Silent 0 prints the value with one decimal and three timing lines. A triangle finishes well
    // under the 0.00 rounding.
    Result loud = Match(Triangle(), nullptr, 1, 0);
    ASSERT_EQ(loud.rc, 0);
    EXPECT_EQ(loud.out,
              "Fractional Matching: 12.0\nInitial Running Time: 0.00 (seconds)\n"
              "Basis Running Time: 0.00 (seconds)\nTotal fractional matching time: 0.00 (seconds)\n");
    Result quiet = Match(Triangle(), nullptr, 1, 1);
    ASSERT_EQ(quiet.rc, 0);
    // Silent 1 suppresses every line on both streams.
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
}

// A price repair that finds nothing: one report per norm class, even when silent, and no change.
TEST(FractionalMatching, CleanPriceRepairReportsOncePerNormClass)
{
    struct Case {
        const char *name;
        int norm;
        // Empty for the kd norm, whose lines carry dual values and are checked by fragments
        // instead.
        std::string expected_out;
    };
    const std::vector<Case> cases = {
        {"kd norm", EUC_2D_NORM, ""},
        {"x norm", ATT_NORM,
         "Forward pass completed, 3 nodes checked, 6 edges checked\n    0 edges added, total 0 edges added\n"},
        {"junk norm", RANDOM_NORM, "Pass completed: 0 edges added, total 0 edges added\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Points (0,0), (30,0), (0,40). Three nodes have only three pairs, all already edges, so
        // the repair can add nothing.
        Group grp({0, 30, 0}, {0, 0, 40}, c.norm);
        datagroup& dat = *grp.get();
        Graph g = Complete(3, &dat);
        // A run without dat is the reference: the repair must leave value, duals and the raw
        // buffer unchanged.
        Result plain = Match(g, nullptr, 0, 1);
        Result r = Match(g, &dat, 0, 1);
        ASSERT_EQ(r.rc, 0) << r.err;
        if (c.norm == EUC_2D_NORM) {
            ExpectInOrder(r.out, {"Node weight spread: (", "Truncated 0 nodes to get spread: (",
                                  "Need to check 0 edges (saved 0 checks)\n",
                                  "Pass 0: 0 edges added (0 total), 3 nodes checked\n"});
            // A clean first pass adds nothing, so no second pass is started.
            EXPECT_FALSE(Contains(r.out, "Pass 1")) << r.out;
        } else {
            EXPECT_EQ(r.out, c.expected_out);
        }
        EXPECT_EQ(r.val, plain.val);
        EXPECT_EQ(r.dual, plain.dual);
        EXPECT_EQ(r.raw_matching, plain.raw_matching);
        // The loud run prints the repair lines between the sparse value and the complete-graph
        // value.
        Result loud = Match(g, &dat, 0, 0);
        ExpectInOrder(loud.out, {"Fractional Matching: ", "Price-Repair ...\n", "Running Time for Price-Repair: 0.00\n",
                                 "Fractional Matching on Complete Graph: ", "Total fractional matching time"});
    }
}

// Below 100 nodes nothing is truncated and the line shows the spread of all duals.
TEST(FractionalMatching, SmallKdRepairTruncatesNothing)
{
    // 60 points, below the 100 nodes from which truncation starts.
    PointSet s = Uniform(60, 1000, 17);
    Group grp(s, EUC_2D_NORM);
    Graph g = TourPlus(60, 30, 3, grp.get());
    Result r = Match(g, grp.get(), 0, 1);
    ASSERT_EQ(r.rc, 0) << r.err;
    // The parse starts at the spread line, so earlier report text cannot shift the format.
    const std::string spread = r.out.substr(r.out.find("Node weight spread: ("));
    // lo2 and hi2 start apart from lo and hi. An unparsed pair could not pass the equality checks,
    // though the count assertion already guards this.
    int lo = 0, hi = 0, t = -1, lo2 = 1, hi2 = 0;
    ASSERT_EQ(sscanf(spread.c_str(), "Node weight spread: (%d, %d)\nTruncated %d nodes to get spread: (%d, %d)", &lo,
                     &hi, &t, &lo2, &hi2),
              5);
    // No node truncated, so the spread after truncation equals the full spread.
    EXPECT_EQ(t, 0);
    EXPECT_EQ(lo, lo2);
    EXPECT_EQ(hi, hi2);
}

// ---- Random sparse graphs against the LP layer ----

TEST(FractionalMatching, RandomSparseGraphsMatchTheLpOptimum)
{
    struct Case {
        int n, extra, maxlen;
    };
    // maxlen 3 and 7 force many equal lengths and ties. With maxlen 100000000, lengths reach at
    // most 99999999, just below the refused range.
    const std::vector<Case> cases = {{5, 2, 10}, {8, 6, 3}, {15, 10, 1000}, {30, 30, 50}, {45, 90, 100000000},
                                     {60, 40, 7}, {60, 200, 100000}};
    for (const Case& c : cases) {
        for (unsigned seed = 1; seed <= 6; seed++) {
            SCOPED_TRACE(testing::Message() << "n " << c.n << " extra " << c.extra << " seed " << seed);
            // The seed mixes in n, so cases with the same seed still get different graphs.
            const Graph g = TourPlus(c.n, c.extra, seed * 7919 + c.n, nullptr, c.maxlen);
            Result r = Match(g, nullptr, 0, 1);
            ASSERT_EQ(r.rc, 0) << r.err;
            ExpectCertificate(g, r, nullptr);
            // Relative tolerance, since values grow to about n times 1e8 for the largest maxlen.
            EXPECT_NEAR(r.val, LpOptimum(g), 1e-6 * (1 + r.val));
        }
    }
}

// ---- The basis ----

// Components of the basic edges: each must have as many edges as nodes and an odd cycle.
void ExpectOneOddCircuitPerComponent(const Graph& g, const Result& r)
{
    // A basis has exactly ncount pairs, one per degree row.
    ASSERT_EQ(static_cast<int>(r.basis.size()), g.n);
    std::vector<std::vector<int>> adj(g.n);
    for (auto& p : r.basis) {
        adj[p.first].push_back(p.second);
        adj[p.second].push_back(p.first);
    }
    // Two-colouring of each component; a neighbour with the same colour proves an odd cycle.
    std::vector<int> side(g.n, -1);
    for (int s = 0; s < g.n; s++) {
        if (side[s] != -1) continue;
        std::vector<int> stack = {s};
        side[s] = 0;
        int nodes = 0, ends = 0;
        bool odd = false;
        while (!stack.empty()) {
            int u = stack.back();
            stack.pop_back();
            nodes++;
            // Each edge adds to ends twice. ends == 2 * nodes means a connected component with as
            // many edges as nodes, so exactly one cycle; a triangle gives 3 nodes and 6 ends.
            ends += static_cast<int>(adj[u].size());
            for (int w : adj[u]) {
                if (side[w] == -1) {
                    side[w] = 1 - side[u];
                    stack.push_back(w);
                } else if (side[w] == side[u]) {
                    odd = true;
                }
            }
        }
        EXPECT_EQ(ends, 2 * nodes) << "component of node " << s << " is not one circuit with trees";
        EXPECT_TRUE(odd) << "component of node " << s << " has no odd circuit";
    }
}

// Loads the basis as the LP start does and checks that the dual simplex stops without a pivot.
void ExpectOptimalWithoutPivot(const Graph& g, const Result& r)
{
    // Maps each normalised pair to its column index, in the same edge order LoadDegreeLp uses.
    std::map<std::pair<int, int>, int> column;
    for (int e = 0; e < g.Edges(); e++) column[Key(g.elist[2 * e], g.elist[2 * e + 1])] = e;
    lp_handle *lp = LoadDegreeLp(g);
    lp_basis_info *info = nullptr;
    ASSERT_EQ(KSlp_create_info(&info, g.n, g.Edges()), 0);
    // Every column is first marked at its lower bound. Edges at x = 1 are then marked upper, and
    // basis edges basic.
    for (int e = 0; e < g.Edges(); e++) KSlp_info_mark_col_lower(info, e);
    for (const Entry& t : r.matching)
        if (t.x2 == 2) KSlp_info_mark_col_upper(info, column.at(Key(t.a, t.b)));
    for (auto& p : r.basis) KSlp_info_mark_col_basic(info, column.at(Key(p.first, p.second)));
    // All degree rows are equalities, so each is marked tight.
    for (int i = 0; i < g.n; i++) KSlp_info_mark_row_tight(info, i);
    warmstart *w = nullptr;
    ASSERT_EQ(KSlp_build_warmstart(&w, info), 0);
    ASSERT_EQ(KSlp_load_warmstart(lp, w), 0);
    // With no pivot allowed, a zero return from KSlp_opt means the loaded start was already
    // optimal.
    ASSERT_EQ(QSset_param(lp->problem, QS_PARAM_SIMPLEX_MAX_ITERATIONS, 0), 0);
    EXPECT_EQ(KSlp_opt(lp, 1), 0) << "the basis is not optimal";
    double v = -1.0;
    EXPECT_EQ(KSlp_objval(lp, &v), 0);
    // The objective of the untouched start must equal the matching's value.
    EXPECT_NEAR(v, r.val, 1e-6 * (1 + r.val));
    KSlp_release_warmstart(&w);
    KSlp_release_info(&info);
    KSlp_release(&lp);
}

TEST(FractionalMatching, BasisHasOneOddCircuitPerComponentAndIsAnOptimalLpStart)
{
    struct Case {
        int n, extra, maxlen;
    };
    // {3, 0, 10} is the bare triangle: with n below 4 there is no chord, and room is 3 - 3 = 0.
    const std::vector<Case> cases = {{3, 0, 10}, {7, 4, 3}, {20, 20, 1000}, {40, 60, 2}, {60, 120, 100000}};
    for (const Case& c : cases) {
        for (unsigned seed = 1; seed <= 5; seed++) {
            SCOPED_TRACE(testing::Message() << "n " << c.n << " extra " << c.extra << " seed " << seed);
            const Graph g = TourPlus(c.n, c.extra, seed * 104729 + c.n, nullptr, c.maxlen);
            // Requesting a basis must not change the optimum found.
            Result plain = Match(g, nullptr, 0, 1);
            Result r = Match(g, nullptr, 1, 1);
            ASSERT_EQ(r.rc, 0) << r.err;
            EXPECT_EQ(r.val, plain.val);
            ExpectCertificate(g, r, nullptr);
            ExpectOneOddCircuitPerComponent(g, r);
            std::set<std::pair<int, int>> edges;
            for (int e = 0; e < g.Edges(); e++) edges.insert(Key(g.elist[2 * e], g.elist[2 * e + 1]));
            // Basic pairs must be input edges, since ExpectOptimalWithoutPivot looks up their
            // columns with at().
            for (auto& p : r.basis) EXPECT_TRUE(edges.count(Key(p.first, p.second))) << "basic pair is no edge";
            ExpectOptimalWithoutPivot(g, r);
        }
    }
}

// ---- Price repair against the complete graph ----

struct NormGroup {
    const char *name;
    int norm;
    std::vector<double> x, y;
};

// One generator feeds all four sets in turn, so the sets differ from each other yet repeat for a
// seed.
std::vector<NormGroup> RepairGroups(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    // Draws one of 100000 evenly spaced values in [lo, hi).
    auto uni = [&](double lo, double hi) { return lo + (hi - lo) * (rng() % 100000) / 100000.0; };
    NormGroup kd{"kd", EUC_2D_NORM, {}, {}}, att{"att", ATT_NORM, {}, {}}, geo{"geo", GEO_NORM, {}, {}},
        junk{"junk", RANDOM_NORM, {}, {}};
    for (int i = 0; i < n; i++) {
        kd.x.push_back(uni(0, 1000));
        kd.y.push_back(uni(0, 1000));
        att.x.push_back(uni(0, 8000));
        att.y.push_back(uni(0, 8000));
        // Latitudes on both sides of 13 degrees (12.59 is 12 degrees 59 minutes), longitudes
        // close together, so that the nearest pairs straddle the boundary.
        const double minutes = std::floor(uni(40, 60));
        // floor(uni(40, 60)) is 40 to 59, so x lies in 12.40 to 12.59 or 13.00 to 13.19.
        geo.x.push_back(rng() % 2 ? 12.0 + minutes / 100.0 : 13.0 + std::floor(uni(0, 20)) / 100.0);
        // Longitudes 77.00 to 77.09.
        geo.y.push_back(77.0 + std::floor(uni(0, 10)) / 100.0);
        // Integer x below one million and y zero.
        junk.x.push_back(rng() % 1000000);
        junk.y.push_back(0);
    }
    return {kd, att, geo, junk};
}

TEST(FractionalMatching, PriceRepairLeavesNoNegativePairAndReachesTheCompleteOptimum)
{
    for (int n : {12, 35, 60}) {
        for (unsigned seed = 1; seed <= 3; seed++) {
            for (const NormGroup& ng : RepairGroups(n, seed * 31 + n)) {
                for (int wantbasic : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << ng.name << " n " << n << " seed " << seed << " basic "
                                                    << wantbasic);
                    Group grp(ng.x, ng.y, ng.norm);
                    datagroup& dat = *grp.get();
                    if (ng.norm == RANDOM_NORM) {
                        // The generator's parameters vary with the seed, so each seed gives other
                        // lengths.
                        dat.dsjrand_param = 1 + static_cast<int>(seed);
                        dat.dsjrand_factor = 1e-5;
                    }
                    // Only n/4 extra edges, so the complete optimum usually needs pairs the repair
                    // must add.
                    const Graph g = TourPlus(n, n / 4, seed, &dat);
                    Result r = Match(g, &dat, wantbasic, 1);
                    ASSERT_EQ(r.rc, 0) << r.err;
                    // all_pairs defaults to true, so every node pair is checked against the duals,
                    // edges the repair added included.
                    ExpectCertificate(g, r, &dat);
                    // The reference is the degree LP over all n(n-1)/2 pairs.
                    EXPECT_NEAR(r.val, LpOptimum(Complete(n, &dat)), 1e-6 * (1 + r.val));
                    if (wantbasic) {
                        EXPECT_EQ(static_cast<int>(r.basis.size()), n);
                    }
                    EXPECT_FALSE(Contains(r.out, "Hmmm")) << r.out;
                }
            }
        }
    }
}

// Above 100 nodes with far outliers, the extreme duals are truncated out of the kd-tree and
// checked by intervals; nodes found clean are not checked again in later passes.
TEST(FractionalMatching, KdRepairWithTruncatedNodes)
{
    for (unsigned seed = 1; seed <= 3; seed++) {
        SCOPED_TRACE(seed);
        // 300 uniform points plus two outliers at (20000, 0) and (23000, -15000), so n = 302 is
        // above 100.
        PointSet s = Uniform(300, 1000, static_cast<int>(seed));
        for (int k = 0; k < 2; k++) {
            s.x.push_back(20000.0 + 3000.0 * k);
            s.y.push_back(-15000.0 * k);
        }
        Group grp(s, EUC_2D_NORM);
        const int n = s.Count();
        const Graph g = TourPlus(n, n / 3, seed, grp.get());
        Result r = Match(g, grp.get(), 1, 1);
        ASSERT_EQ(r.rc, 0) << r.err;
        ExpectCertificate(g, r, grp.get());
        int t = 0;
        const size_t at = r.out.find("Truncated ");
        ASSERT_NE(at, std::string::npos);
        // The first "Truncated" line gives the count of nodes left out of the kd-tree.
        ASSERT_EQ(sscanf(r.out.c_str() + at, "Truncated %d", &t), 1);
        EXPECT_GT(t, 0) << r.out;
        // The last pass of the last repair rechecks only nodes that an augmentation reached.
        const size_t last = r.out.rfind("Pass ");
        int pass = -1, added = -1, total = -1, checked = -1;
        ASSERT_EQ(sscanf(r.out.c_str() + last, "Pass %d: %d edges added (%d total), %d nodes checked", &pass, &added,
                         &total, &checked),
                  4);
        // The final pass adds nothing, which ends the repair.
        EXPECT_EQ(added, 0);
        if (pass > 0) {
            // After pass 0, only nodes reached since then are rechecked, so fewer than all n.
            EXPECT_LT(checked, n);
        }
    }
}

// Coordinates that the sorted lists cannot key are refused, not converted.
TEST(FractionalMatching, XRepairRefusesCoordinatesOutOfRange)
{
    // Node 2's x is huge, negative huge, infinite or not a number; each must be refused.
    for (double big : {1e12, -1e12, static_cast<double>(INFINITY), static_cast<double>(NAN)}) {
        SCOPED_TRACE(big);
        Group grp({0, 30, big, 10}, {0, 0, 40, 10}, ATT_NORM);
        datagroup& dat = *grp.get();
        // The input cycle has unit lengths; the refusal comes from the coordinates during repair.
        Graph g = {4, {0, 1, 1, 2, 2, 3, 3, 0}, {1, 1, 1, 1}};
        Result r = Match(g, &dat, 0, 1);
        EXPECT_NE(r.rc, 0);
        ExpectInOrder(r.err, {"out of range in x_fixmatch", "fixmatch failed\n"});
        EXPECT_FALSE(Contains(r.err, "Outstanding")) << r.err;
    }
}

// The complete optimum needs the pair 0-1 of length 150000000, above the accepted lengths:
// the repair must meet it with a negative reduced cost and refuse it.
TEST(FractionalMatching, RepairRefusesTooLongEdges)
{
    // The input triangles 0-2-3 and 1-4-5 cost 4L. In the complete matrix, cycle 0-1-4-5-3-2-0
    // costs 1.5L + L + L = 3.5L, since pairs among 2 to 5 are 0. So 0-1 prices negative.
    const int L = 100000000, far = 150000000, huge = 2000000000;
    std::vector<std::vector<int>> m(6, std::vector<int>(6, 0));
    auto set = [&](int a, int b, int v) { m[a][b] = m[b][a] = v; };
    set(0, 1, far);
    set(0, 2, L);
    set(0, 3, L);
    set(1, 4, L);
    set(1, 5, L);
    // Remaining pairs of 0 or 1 with 2 to 5 get 2000000000, so they never help.
    for (int a : {0, 1})
        for (int b = 2; b < 6; b++)
            if (m[a][b] == 0) set(a, b, huge);
    datagroup dat;
    MatrixGroup(&dat, m);
    Graph g = {6, {0, 2, 0, 3, 2, 3, 1, 4, 1, 5, 4, 5}, {L, L, 0, L, L, 0}};
    Result r = Match(g, &dat, 0, 1);
    EXPECT_NE(r.rc, 0);
    ExpectInOrder(r.err, {"has length 150000000, outside 0 to 100000000\n", "fixmatch failed\n"});
    EXPECT_FALSE(Contains(r.err, "Outstanding")) << r.err;
    // dat is a local group and is released here.
    KSutil_datagroup_release(&dat);
}

// ---- Pools ----

TEST(FmatchPools, LeakLinesNameThePoolAndItsTotal)
{
    using namespace fmatch;
    struct Case {
        const char *what;
        int per_chunk;
    };
    // per_chunk is the value the warning must print as the pool's total.
    const std::vector<Case> cases = {
        {"nodes", KSutil_records_per_chunk(sizeof(fmatch_node))},
        {"edges", KSutil_records_per_chunk(sizeof(fmatch_edge))},
        {"edgeptrs", KSutil_records_per_chunk(sizeof(edgeptr))},
        {"shortedges", KSutil_records_per_chunk(sizeof(shortedge))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fmatch_graph G;
        fmatch_graph_init(&G);
        Graph t = Triangle();
        ASSERT_EQ(buildgraph(&G, 3, 3, t.elist.data(), t.elen.data()), 0);
        const std::string what = c.what;
        void *taken = nullptr;
        if (what == "nodes") taken = node_take(&G);
        if (what == "edges") taken = edge_take(&G);
        if (what == "edgeptrs") taken = edgeptr_take(&G);
        if (what == "shortedges") taken = shortedge_take(&G);
        ASSERT_NE(taken, nullptr);
        // The graph is freed first; the record taken by hand was never given back and must show as
        // outstanding 1.
        fmatch_free_graph(&G);
        testing::internal::CaptureStderr();
        fmatch_free_pools(&G);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "WARNING: Outstanding " + what + " 1 (total " + std::to_string(c.per_chunk) + ")\n");
    }
}

TEST(FmatchPools, RecordGivenBackTwiceIsReported)
{
    using namespace fmatch;
    fmatch_graph G;
    fmatch_graph_init(&G);
    shortedge *s = shortedge_take(&G);
    ASSERT_NE(s, nullptr);
    // The same record is given back twice, so the free list holds one duplicate.
    shortedge_give(&G, s);
    shortedge_give(&G, s);
    testing::internal::CaptureStderr();
    fmatch_free_pools(&G);
    EXPECT_TRUE(Contains(testing::internal::GetCapturedStderr(), "WARNING: 1 duplicates on ptr free list \n"));
}

// ---- Scale ----

// 10^5 nodes with long search paths and basis components, on a thread with the default stack.
TEST(FractionalMatching, LargeRunOnADefaultThreadStack)
{
    PointSet s = Uniform(100000, 1000000, 4242);
    Group grp(s, EUC_2D_NORM);
    random_state rs;
    KSutil_rand_seed(7, &rs);
    int ecount = 0;
    int *elist = nullptr;
    // Builds a sparse candidate graph on the 100000 points from the kd-tree; the library allocates
    // elist.
    ASSERT_EQ(KSkdtree_quadrant_k_nearest(nullptr, s.Count(), 3, grp.get(), nullptr, 1, &ecount, &elist, 1, &rs), 0);
    Graph g;
    g.n = s.Count();
    g.elist.assign(elist, elist + 2 * ecount);
    // The list is copied into g, then freed with the library's own release call.
    KSutil_free_bytes(elist);
    for (int e = 0; e < ecount; e++) g.elen.push_back(KSutil_dat_edgelen(g.elist[2 * e], g.elist[2 * e + 1], grp.get()));

    Result r;
    // A new std::thread gets the default stack, so deep recursion in the search or basis code
    // would overflow it.
    std::thread worker([&] { r = Match(g, grp.get(), 1, 1); });
    worker.join();
    ASSERT_EQ(r.rc, 0) << r.err.substr(0, 2000);
    EXPECT_FALSE(Contains(r.err, "Outstanding")) << r.err.substr(0, 2000);
    EXPECT_EQ(static_cast<int>(r.basis.size()), g.n);
    // all_pairs is false: checking every one of about 5e9 pairs would be too slow, so only the
    // edges are checked.
    ExpectCertificate(g, r, grp.get(), false);
}

}  // namespace

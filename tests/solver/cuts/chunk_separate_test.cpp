// Chunk separation: the integer scaling of hyperplanes, the exact oracle against an enumeration
// of chunk tours, and the faults of the separation LP checked against every chunk tour.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "solver/base/util/random_state.h"
#include "solver/cuts/localcuts/chunk.h"
#include "solver/cuts/localcuts/tiny_bnb.h"
#include "solver/cuts/localcuts/tiny_bnc.h"
#include "tests/solver/cuts/tiny_fixture.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

constexpr int kBound = 12252240;

// ---- integerize_vector ----

// The error of out against v as the scaling check defines it, computed here on its own.
double ScaleError(const std::vector<double>& v, const std::vector<int>& out) {
    double r = 1.0;
    for (size_t i = 0; i < v.size(); i++)
        if (out[i] != 0) {
            r = std::fabs(v[i] / out[i]);
            break;
        }
    double err = 0.0;
    for (size_t i = 0; i < v.size(); i++) err += std::fabs(v[i] / r - out[i]);
    return err;
}

struct IntegerizeCase {
    const char *name;
    std::vector<double> v;
    bool exact;  // small-denominator ratios: the output is an exact multiple
};

TEST(IntegerizeVector, ScalesWithinBoundAndReportsExactlyTheBadOnes) {
    std::vector<IntegerizeCase> cases = {
        {"halves and quarters", {0.5, -0.25, 1.0, 0.75}, true},
        {"thirds scaled", {3.7 / 3, -3.7, 3.7 * 2 / 3, 0.0}, true},
        {"all zero", {0.0, 0.0, 0.0}, true},
        {"single negative", {-2.5}, true},
        {"sevenths and elevenths", {1.0 / 7, 2.0 / 11, -3.0 / 7, 1.0}, true},
        {"irrational", {std::sqrt(2.0), M_PI, std::exp(1.0), -std::sqrt(3.0)}, false},
        {"huge spread", {1e-9, 1.0, 0.5, -1e-7}, false},
        {"many prime denominators", {1.0 / 2, 1.0 / 3, 1.0 / 5, 1.0 / 7, 1.0 / 11, 1.0 / 13, 1.0 / 17, 1.0 / 19,
                                     1.0 / 23, 1.0 / 29, 1.0 / 31, 1.0 / 37, 1.0 / 41},
         false},
    };
    random_state r;
    KSutil_rand_seed(47, &r);
    for (int k = 0; k < 60; k++) {
        // Rational ratios, irrational ones, and magnitudes from 1e-9 to 1e3.
        const int kind = k % 3;
        IntegerizeCase c{kind == 0 ? "random rational" : kind == 1 ? "random irrational" : "random huge spread",
                         {},
                         kind == 0};
        const int m = 3 + KSutil_rand_next(&r) % 28;
        for (int i = 0; i < m; i++) {
            const int num = KSutil_rand_next(&r) % 41 - 20;
            if (kind == 0) c.v.push_back(num / 8.0 * 1.37);
            if (kind == 1) c.v.push_back(num * std::sqrt(2.0 + i) / 3.0);
            if (kind == 2) c.v.push_back(num * std::pow(10.0, KSutil_rand_next(&r) % 13 - 9));
        }
        cases.push_back(c);
    }
    int verdicts[2] = {0, 0};
    for (const IntegerizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> out(c.v.size(), 77);
        CaptureStdout();
        integerize_vector(static_cast<int>(c.v.size()), c.v.data(), out.data());
        const std::string printed = GetCapturedStdout();
        for (int o : out) EXPECT_LE(std::abs(o), kBound);
        const double err = ScaleError(c.v, out);
        EXPECT_EQ(printed.find("bad integerize error") != std::string::npos, err > 0.001) << printed;
        verdicts[err > 0.001]++;
        if (c.exact) {
            EXPECT_LE(err, 1e-6);
            for (size_t i = 0; i < c.v.size(); i++) EXPECT_EQ(out[i] == 0, c.v[i] == 0.0);
        }
    }
    // Both verdicts of the check occur.
    EXPECT_GT(verdicts[0], 0);
    EXPECT_GT(verdicts[1], 0);
}

// The fallback: v / max|v| * 12252240 rounded half away from zero, then divided by the gcd.
std::vector<int> ScaledToTheBound(const std::vector<double>& v) {
    double big = 0.0;
    for (double a : v) big = std::max(big, std::fabs(a));
    std::vector<int> out;
    int g = 0;
    for (double a : v) {
        out.push_back(static_cast<int>(std::lround(a / big * kBound)));
        g = std::gcd(g, out.back());
    }
    for (int& o : out) o /= g;
    return out;
}

TEST(IntegerizeVector, FallbackScalesToTheBound) {
    const struct {
        const char *name;
        std::vector<double> v;
    } cases[] = {
        {"common multiple of the denominators leaves the int range",
         {1.0 / 2, 1.0 / 3, 1.0 / 5, 1.0 / 7, 1.0 / 11, 1.0 / 13, 1.0 / 17, 1.0 / 19, 1.0 / 23, 1.0 / 29, 1.0 / 31,
          1.0 / 37, 1.0 / 41, 1.0 / 43}},
        {"the multiple fits, the scaled largest entry passes the bound", {1.0, 1.0 / 4999, -1.0 / 4001}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> out(c.v.size());
        CaptureStdout();
        integerize_vector(static_cast<int>(c.v.size()), c.v.data(), out.data());
        const std::string printed = GetCapturedStdout();
        EXPECT_NE(printed.find("Overflow in integerize_vector.  Calling integerize_vector2\n"), std::string::npos);
        EXPECT_EQ(out, ScaledToTheBound(c.v));
        EXPECT_EQ(out[0], kBound);  // the largest entry lands on the bound (its gcd with the rest is 1)
    }
}

TEST(IntegerizeVector, NearestFraction) {
    struct {
        double y;
        int p, q;
    } cases[] = {{0.75, 3, 4}, {-0.2, -1, 5}, {1.0 / 3, 1, 3}, {0.0, 0, 1}, {1.0, 1, 1}, {-5.0 / 7, -5, 7}};
    for (const auto& c : cases) {
        int p = 0, q = 0;
        nearest_fraction(c.y, &p, &q);
        EXPECT_EQ(p, c.p) << c.y;
        EXPECT_EQ(q, c.q) << c.y;
    }
}

// ---- chunks from tiny graphs ----

// Chunk node i is graph node i + 1; graph edges at node 0 are the depot links.
struct Chunk {
    KSchunk_graph *c = nullptr;
    std::vector<int> coef;  // per chunk edge, from the graph's lengths
    ~Chunk() { KSchunk_graph_free(c); }
};

void FillChunk(const TinyGraph& g, Chunk *out) {
    int m = 0;
    for (int e = 0; e < g.Edges(); e++)
        if (g.ends[2 * e] != 0) m++;
    out->c = KSchunk_graph_alloc(g.n - 1, m);
    ASSERT_NE(out->c, nullptr);
    for (int i = 0; i < g.n - 1; i++) out->c->inner[i] = 1;
    for (int e = 0, k = 0; e < g.Edges(); e++) {
        const int a = g.ends[2 * e], b = g.ends[2 * e + 1];
        if (a == 0) {
            out->c->inner[b - 1] = g.up[e] == 0 ? 1 : 0;
            continue;
        }
        out->c->end0[k] = a - 1;
        out->c->end1[k] = b - 1;
        out->c->fixed[k] = g.lo[e] == g.up[e] ? g.lo[e] : -1;
        out->c->weight[k] = 0.0;
        out->coef.push_back(g.len[e]);
        k++;
    }
}

// Every chunk tour as 0/1 values on the chunk edges.
std::vector<std::vector<int>> ChunkTours(const TinyGraph& g) {
    std::vector<std::vector<int>> tours;
    ForEachTour(g, 0, [&](const std::vector<int>& x) {
        std::vector<int> t;
        for (int e = 0; e < g.Edges(); e++)
            if (g.ends[2 * e] != 0) t.push_back(x[e]);
        tours.push_back(t);
    });
    return tours;
}

long long Dot(const std::vector<int>& a, const int *b) {
    long long s = 0;
    for (size_t i = 0; i < a.size(); i++) s += static_cast<long long>(a[i]) * b[i];
    return s;
}

// ---- the oracle ----

KSchunk_oracle_timing Timer() {
    KSchunk_timing t;
    KSchunk_timing_init(&t);
    return t.separate_timing.oracle_timing;
}

int bnc_calls;
int CountingBnc(int ncount, int ecount, const int *elist, const int *elen, int depot, const int *lower,
                const int *upper, const double *bound, int objsense, double *objval, int *xsol, int exactcheck,
                int nodelimit) {
    bnc_calls++;
    return KStiny_bnc_msp(ncount, ecount, elist, elen, depot, lower, upper, bound, objsense, objval, xsol,
                          exactcheck, nodelimit);
}

struct SeamScope {
    explicit SeamScope(const KSchunk_oracle_solvers *s) { KSchunk_oracle_set_solvers(s); }
    ~SeamScope() { KSchunk_oracle_set_solvers(nullptr); }
};

// A branch and bound that always spends its node limit, so that the branch and cut answers.
int SpentBnb(int, int, const int *, const int *, int, const int *, const int *, const double *, int, double *,
             int *, int) {
    return 1;
}

// Each oracle answer against the enumeration, once from the branch and bound and once from the
// branch and cut that follows a spent branch and bound.
TEST(ChunkOracle, AgreesWithEnumeration) {
    const KSchunk_oracle_solvers paths[] = {{KStiny_bnb_msp, CountingBnc}, {SpentBnb, CountingBnc}};
    random_state r;
    KSutil_rand_seed(4747, &r);
    KSchunk_oracle_timing timer = Timer();
    for (int trial = 0; trial < 120; trial++) {
        const int k = 3 + trial % 6;
        TinyGraph g = RandomChunk(k, &r);
        Chunk ch;
        FillChunk(g, &ch);
        const int bound = trial % 2;
        const int rhs = KSutil_rand_next(&r) % 41 - 20;
        chunk_inequality ineq = {ch.coef.data(), rhs};
        const double dbound = rhs;
        const Best want = Enumerate(g, -1, bound ? &dbound : nullptr);
        const std::vector<std::vector<int>> tours = ChunkTours(g);
        for (int path = 0; path < 2; path++) {
            SCOPED_TRACE(testing::Message() << "trial " << trial << (path ? " branch and cut" : " branch and bound"));
            SeamScope seam(&paths[path]);
            std::vector<int> tour(ch.coef.size() + 1, -9);
            int value = -12345;
            bnc_calls = 0;
            CaptureStdout();
            CaptureStderr();
            const int rc = KSchunk_oracle(ch.c, &ineq, tour.data(), &value, bound, 1000, &timer);
            GetCapturedStdout();
            GetCapturedStderr();
            EXPECT_EQ(bnc_calls, path);
            if (!want.found) {
                EXPECT_EQ(rc, 2);
                continue;
            }
            ASSERT_EQ(rc, 0);
            EXPECT_EQ(value, want.value);
            // The tour written is a chunk tour of that value.
            tour.resize(ch.coef.size());
            bool member = false;
            for (const std::vector<int>& t : tours) member = member || t == tour;
            EXPECT_TRUE(member);
            EXPECT_EQ(Dot(tour, ch.coef.data()), value);
        }
    }
}

// A 4-node chunk, all nodes touching the outside, every pair an edge.
TinyGraph FourChunk(const std::vector<int>& len) {
    TinyGraph g;
    g.n = 5;
    int k = 0;
    for (int a = 1; a <= 4; a++)
        for (int b = a + 1; b <= 4; b++) g.Add(a, b, len[k++], 0, 1);
    for (int v = 1; v <= 4; v++) g.Add(0, v, 0, 0, 2);
    return g;
}

int fake_bnb_result, fake_bnc_result;
double fake_obj;
int FakeBnb(int, int ecount, const int *, const int *, int, const int *, const int *, const double *, int,
            double *objval, int *xsol, int) {
    *objval = fake_obj;
    if (xsol != nullptr)
        for (int e = 0; e < ecount; e++) xsol[e] = 0;
    return fake_bnb_result;
}
int FakeBnc(int, int ecount, const int *, const int *, int, const int *, const int *, const double *, int,
            double *objval, int *xsol, int, int) {
    *objval = fake_obj;
    if (xsol != nullptr)
        for (int e = 0; e < ecount; e++) xsol[e] = 0;
    return fake_bnc_result;
}

TEST(ChunkOracle, DistrustedAnswersFail) {
    const KSchunk_oracle_solvers fakes = {FakeBnb, FakeBnc};
    SeamScope seam(&fakes);
    KSchunk_oracle_timing timer = Timer();
    TinyGraph g = FourChunk({1, 1, 1, 1, 1, 1});
    Chunk ch;
    FillChunk(g, &ch);
    chunk_inequality ineq = {ch.coef.data(), 5};
    struct {
        const char *name;
        int bnb, bnc;
        double obj;
        int want;
        const char *line;
    } cases[] = {
        {"bnb below its bound", 0, 0, 5.0, -1, "bnbtsp obj 5 c->rhs 5, should have reported infeas\n"},
        {"bnc below its bound", 1, 0, 3.0, -1, "KStiny_bnc_msp obj 3 c->rhs 5, should have reported infeas\n"},
        {"bnb no tour", 2, 0, 0.0, 2, ""},
        {"bnc node limit", 1, 1, 0.0, 1, "-"},
        {"bnc no tour", 1, 2, 0.0, 2, ""},
        {"bnc failure", 1, -1, 0.0, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_bnb_result = c.bnb;
        fake_bnc_result = c.bnc;
        fake_obj = c.obj;
        int value = -77;
        CaptureStdout();
        CaptureStderr();
        const int rc = KSchunk_oracle(ch.c, &ineq, nullptr, &value, 1, 10, &timer);
        const std::string out = GetCapturedStdout();
        GetCapturedStderr();
        EXPECT_EQ(rc, c.want);
        EXPECT_EQ(out, c.line);
        EXPECT_EQ(value, -77);
    }
}

TEST(ChunkOracle, ValueOutsideTheIntRangeFails) {
    // Three edges of the path 0-1-2-3 (a tour through the depot) at 1073741823.
    TinyGraph g = FourChunk({1073741823, 0, 0, 1073741823, 0, 1073741823});
    Chunk ch;
    FillChunk(g, &ch);
    KSchunk_oracle_timing timer = Timer();
    chunk_inequality ineq = {ch.coef.data(), 0};
    for (int want_tour = 0; want_tour < 2; want_tour++) {
        std::vector<int> tour(ch.coef.size());
        int value = -77;
        CaptureStdout();
        CaptureStderr();
        const int rc = KSchunk_oracle(ch.c, &ineq, want_tour ? tour.data() : nullptr, &value, 0, 200, &timer);
        GetCapturedStdout();
        const std::string err = GetCapturedStderr();
        EXPECT_EQ(rc, -1) << err;
        EXPECT_NE(err.find("outside the int range"), std::string::npos) << err;
        EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
        EXPECT_EQ(value, -77);
    }
}

TEST(ChunkOracle, AllocationFailures) {
    TinyGraph g = FourChunk({1, 2, 3, 4, 5, 6});
    Chunk ch;
    FillChunk(g, &ch);
    KSchunk_oracle_timing timer = Timer();
    chunk_inequality ineq = {ch.coef.data(), 0};
    std::vector<int> tour(ch.coef.size());
    for (int n = 0; n < 5; n++) {
        CaptureStderr();
        int rc;
        {
            FailAllocAfter fail(n);
            rc = KSchunk_oracle(ch.c, &ineq, tour.data(), nullptr, 0, 200, &timer);
        }
        const std::string err = GetCapturedStderr();
        EXPECT_EQ(rc, -1) << n;
        EXPECT_NE(err.find("Out of memory in KSchunk_oracle\n"), std::string::npos) << n;
    }
    CaptureStderr();
    KSchunk_graph *c;
    CaptureStdout();
    {
        FailAllocAfter fail(3);
        c = KSchunk_graph_alloc(4, 6);
    }
    EXPECT_EQ(GetCapturedStdout(), "out of memory in KSchunk_graph_alloc\n");
    GetCapturedStderr();
    EXPECT_EQ(c, nullptr);
}

// ---- separation ----

struct Fault {
    std::vector<int> coef;
    int rhs;
    std::vector<std::vector<int>> tight;
};

struct Collector {
    std::vector<Fault> faults;
    int stop_after = -1;  // set the stop flag at this fault
    int fail_at = -1;     // fail the callback at this fault
};

int Collect(KSchunk_graph *c, KSchunk_fault *f, int *stop, void *u) {
    Collector *col = static_cast<Collector *>(u);
    Fault k{std::vector<int>(f->c.coef, f->c.coef + c->ecount), f->c.rhs, {}};
    for (int t = 0; t < f->ntight; t++)
        k.tight.emplace_back(f->tight + t * c->ecount, f->tight + (t + 1) * c->ecount);
    col->faults.push_back(k);
    const int at = static_cast<int>(col->faults.size()) - 1;
    if (at == col->stop_after) *stop = 1;
    return at == col->fail_at ? 1 : 0;
}

int oracle_calls;
int CountingBnb(int ncount, int ecount, const int *elist, const int *elen, int depot, const int *lower,
                const int *upper, const double *bound, int objsense, double *objval, int *xsol, int nodelimit) {
    oracle_calls++;
    return KStiny_bnb_msp(ncount, ecount, elist, elen, depot, lower, upper, bound, objsense, objval, xsol,
                          nodelimit);
}

struct SepRun {
    int rc = -7;
    Collector col;
    std::string out, err;
};

SepRun Separate(KSchunk_graph *c, int stop_after = -1, int fail_at = -1) {
    KSchunk_timing t;
    KSchunk_timing_init(&t);
    SepRun run;
    run.col.stop_after = stop_after;
    run.col.fail_at = fail_at;
    KSchunk_fault_callback cb = {Collect, &run.col};
    CaptureStdout();
    CaptureStderr();
    run.rc = KSchunk_separate_chunk(c, &t.separate_timing, &cb);
    run.out = GetCapturedStdout();
    run.err = GetCapturedStderr();
    return run;
}

double DotX(const std::vector<int>& a, const KSchunk_graph *c) {
    double s = 0.0;
    for (int e = 0; e < c->ecount; e++) s += a[e] * c->weight[e];
    return s;
}

// Small chunks by their edges (pairs of chunk nodes), inner flags, fixings and x.
struct Fixture {
    int n;
    std::vector<int> ends, fixed, inner;
    std::vector<double> x;
};

void FillFixture(const Fixture& f, Chunk *out) {
    const int m = static_cast<int>(f.x.size());
    out->c = KSchunk_graph_alloc(f.n, m);
    ASSERT_NE(out->c, nullptr);
    for (int i = 0; i < f.n; i++) out->c->inner[i] = f.inner[i];
    for (int e = 0; e < m; e++) {
        out->c->end0[e] = f.ends[2 * e];
        out->c->end1[e] = f.ends[2 * e + 1];
        out->c->fixed[e] = f.fixed[e];
        out->c->weight[e] = f.x[e];
    }
}

TEST(ChunkSeparation, EdgeCases) {
    const KSchunk_oracle_solvers counting = {CountingBnb, KStiny_bnc_msp};
    SeamScope seam(&counting);
    struct {
        const char *name;
        Fixture f;
        int oracle_calls;  // -1: not checked
        std::vector<Fault> want;
    } cases[] = {
        // Inner 1 and 2 hang on outer 0: both edges are tree edges, no row, no LP, no oracle.
        {"no active edge, tree", {3, {0, 1, 0, 2}, {-1, -1}, {0, 1, 1}, {1.0, 1.0}}, 0, {}},
        // An inner triangle: a tree and the one odd-cycle edge.
        {"no active edge, odd cycle", {3, {0, 1, 1, 2, 0, 2}, {-1, -1, -1}, {1, 1, 1}, {1.0, 1.0, 1.0}}, 0, {}},
        // Inner node 2 has one edge: no chunk tour at all; the first question (any tour) has no
        // answer, so coefficient 1 on the active edge 0-1, right-hand side -1. Rejected, its row
        // goes, and the all-zero fault that follows ends the chunk.
        {"no chunk tour",
         {3, {0, 1, 0, 2}, {-1, -1}, {0, 0, 1}, {0.5, 1.0}},
         2,
         {{{1, 0}, -1, {}}, {{0, 0}, -1, {}}}},
        // The path 0-1-2 with x 1 on both edges is itself a tour: x in the hull, no fault.
        {"x a tour", {3, {0, 1, 1, 2, 0, 2}, {-1, -1, -1}, {0, 0, 0}, {1.0, 1.0, 0.0}}, -1, {}},
        // A fixed edge is never active; x in the hull.
        {"fixed edges", {3, {0, 1, 1, 2, 0, 2}, {1, 0, -1}, {0, 0, 0}, {1.0, 0.0, 0.5}}, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Chunk ch;
        FillFixture(c.f, &ch);
        oracle_calls = 0;
        SepRun run = Separate(ch.c);
        EXPECT_EQ(run.rc, 0) << run.err;
        if (c.oracle_calls >= 0) {
            EXPECT_EQ(oracle_calls, c.oracle_calls);
        }
        ASSERT_EQ(run.col.faults.size(), c.want.size());
        for (size_t k = 0; k < c.want.size(); k++) {
            EXPECT_EQ(run.col.faults[k].coef, c.want[k].coef);
            EXPECT_EQ(run.col.faults[k].rhs, c.want[k].rhs);
            EXPECT_EQ(run.col.faults[k].tight, c.want[k].tight);
        }
    }
}

// Inner nodes that reach the outside only over fixed edges form their own components, where the
// degree equations settle a spanning tree and one edge closing an odd cycle: a second odd-cycle
// edge of the same component must keep its row, or x off the hull along it goes unseen.
TEST(ChunkSeparation, OneOddCycleEdgePerInnerComponent) {
    // Chunk nodes: r 0, b 1, c 2, d 3, e 4, f 5 inner; 6 .. 9 outer, each tied to one inner node
    // by an edge fixed at 1. The triangles b-c-d and r-e-f at 1/2, joined by b-r at 1: a blossom
    // (handle b, c, d; teeth b-r, c-6, d-7) violated by 1/2. The only chunk tour uses b-c, b-d,
    // r-e, r-f.
    struct Edge {
        int a, b, fixed;
        double x;
    };
    const std::vector<Edge> edges = {{0, 1, -1, 1.0}, {1, 2, -1, 0.5}, {2, 3, -1, 0.5}, {1, 3, -1, 0.5},
                                     {0, 4, -1, 0.5}, {4, 5, -1, 0.5}, {0, 5, -1, 0.5}, {2, 6, 1, 1.0},
                                     {3, 7, 1, 1.0},  {4, 8, 1, 1.0},  {5, 9, 1, 1.0}};
    const struct {
        const char *name;
        std::vector<int> order;  // chunk node of each fixture node: the search starts elsewhere
    } cases[] = {
        {"search from r", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"search from b", {1, 0, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"search from e", {4, 1, 2, 3, 0, 5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TinyGraph g;
        g.n = 11;
        for (const Edge& e : edges) g.Add(c.order[e.a] + 1, c.order[e.b] + 1, 0, e.fixed == 1 ? 1 : 0, 1);
        for (int v = 0; v < 10; v++) g.Add(0, v + 1, 0, 0, v >= 6 ? 2 : 0);  // the order keeps 6 .. 9
        Chunk ch;
        FillChunk(g, &ch);
        for (size_t e = 0; e < edges.size(); e++) ch.c->weight[e] = edges[e].x;
        const std::vector<std::vector<int>> tours = ChunkTours(g);
        ASSERT_EQ(tours.size(), 1u);
        SepRun run = Separate(ch.c);
        EXPECT_EQ(run.rc, 0) << run.err;
        EXPECT_FALSE(run.col.faults.empty());
        for (const Fault& f : run.col.faults) {
            EXPECT_GT(DotX(f.coef, ch.c), f.rhs);
            EXPECT_LE(Dot(tours[0], f.coef.data()), f.rhs);
        }
    }
}

// The values of a point of g on the chunk edges (the edges away from the depot), in order.
std::vector<int> OnChunk(const TinyGraph& g, const std::vector<int>& x) {
    std::vector<int> t;
    for (int e = 0; e < g.Edges(); e++)
        if (g.ends[2 * e] != 0) t.push_back(x[e]);
    return t;
}

// The graph nodes of a component of x's positive edges that misses the depot (empty if none).
std::vector<bool> CycleAwayFromDepot(const TinyGraph& g, const std::vector<int>& x) {
    std::vector<int> parent(g.n);
    std::iota(parent.begin(), parent.end(), 0);
    std::function<int(int)> root = [&](int v) { return parent[v] == v ? v : parent[v] = root(parent[v]); };
    for (int e = 0; e < g.Edges(); e++)
        if (x[e] > 0) parent[root(g.ends[2 * e])] = root(g.ends[2 * e + 1]);
    std::vector<bool> in(g.n, false);
    for (int v = 1; v < g.n; v++)
        if (root(v) != root(0)) {
            for (int w = 1; w < g.n; w++) in[w] = root(w) == root(v);
            break;
        }
    return in;
}

// Simple cycles of 3 or 5 chunk nodes over free chunk edges, as lists of graph edges.
std::vector<std::vector<int>> OddCycles(const TinyGraph& g) {
    std::vector<std::vector<int>> edge(g.n, std::vector<int>(g.n, -1));
    for (int e = 0; e < g.Edges(); e++) {
        const int a = g.ends[2 * e], b = g.ends[2 * e + 1];
        if (a != 0 && g.lo[e] == 0 && g.up[e] == 1) edge[a][b] = edge[b][a] = e;
    }
    std::vector<std::vector<int>> cycles;
    std::vector<int> path;
    std::vector<bool> used(g.n, false);
    // Paths from their smallest node, kept once per direction (second node below the last).
    std::function<void(int)> extend = [&](int v) {
        const int len = static_cast<int>(path.size());
        if ((len == 3 || len == 5) && edge[v][path[0]] >= 0 && path[1] < v) {
            std::vector<int> c;
            for (int i = 0; i < len; i++) c.push_back(edge[path[i]][path[(i + 1) % len]]);
            cycles.push_back(c);
        }
        if (len == 5) return;
        for (int w = path[0] + 1; w < g.n; w++)
            if (!used[w] && edge[v][w] >= 0) {
                used[w] = true;
                path.push_back(w);
                extend(w);
                path.pop_back();
                used[w] = false;
            }
    };
    for (int s = 1; s < g.n; s++) {
        path = {s};
        used[s] = true;
        extend(s);
        used[s] = false;
    }
    return cycles;
}

// A point of the separation table: x on the chunk edges and, outside the hull, the inequality
// a.x <= b that the test built it to violate (empty a inside).
struct SepPoint {
    std::vector<double> x;
    std::vector<int> a;
    int b = 0;
};

double Violation(const SepPoint& p) {
    double lhs = 0.0;
    for (size_t e = 0; e < p.a.size(); e++) lhs += p.a[e] * p.x[e];
    return lhs - p.b;
}

// A convex combination of up to four chunk tours.
bool InsidePoint(const std::vector<std::vector<int>>& tours, random_state *r, SepPoint *out) {
    if (tours.empty()) return false;
    const size_t m = tours[0].size();
    std::vector<double> w(m, 0.0);
    const int parts = 1 + KSutil_rand_next(r) % 4;
    double total = 0.0;
    for (int p = 0; p < parts; p++) {
        const double lambda = 1 + KSutil_rand_next(r) % 5;
        const std::vector<int>& t = tours[KSutil_rand_next(r) % tours.size()];
        for (size_t e = 0; e < m; e++) w[e] += lambda * t[e];
        total += lambda;
    }
    out->x.assign(m, 0.0);
    for (size_t e = 0; e < m; e++) out->x[e] = w[e] / total;
    return true;
}

// Weight mu on a point of the degree equations with a cycle S away from the depot, the rest on
// a chunk tour; the subtour inequality x(E(S)) <= |S| - 1.
bool SubtourPoint(const TinyGraph& g, const std::vector<std::vector<int>>& tours, random_state *r, SepPoint *out) {
    std::vector<std::vector<int>> points;
    std::vector<int> want(g.n, 2);
    want[0] = -1;  // the depot
    ForEachDegreePoint(g, want, [&](const std::vector<int>& x) {
        if (!IsTour(g, x)) points.push_back(x);
    });
    if (points.empty() || tours.empty()) return false;
    const std::vector<int>& p = points[KSutil_rand_next(r) % points.size()];
    const std::vector<int>& t = tours[KSutil_rand_next(r) % tours.size()];
    const std::vector<bool> in = CycleAwayFromDepot(g, p);
    const double mu = (5 + KSutil_rand_next(r) % 6) / 10.0;
    const std::vector<int> pc = OnChunk(g, p);
    int size = 0;
    for (int v = 1; v < g.n; v++) size += in[v];
    out->x.clear();
    out->a.clear();
    for (int e = 0, k = 0; e < g.Edges(); e++) {
        const int a = g.ends[2 * e], b = g.ends[2 * e + 1];
        if (a == 0) continue;
        out->x.push_back(mu * pc[k] + (1 - mu) * t[k]);
        out->a.push_back(in[a] && in[b] ? 1 : 0);
        k++;
    }
    out->b = size - 1;
    return true;
}

// One half on an odd cycle C of free edges and a 0/1 completion that gives each node of C one
// more chunk edge (no depot link) and every other node its degree 2; possibly mixed with a
// chunk tour. The blossom with handle H = V(C) and the completion's edges leaving H as teeth:
// x(E(H)) + x(teeth) <= |H| + (teeth - 1) / 2, violated by 1/2 before the mixing.
bool BlossomOnCycle(const TinyGraph& g, const std::vector<int>& cycle, const std::vector<std::vector<int>>& tours,
                    random_state *r, SepPoint *out) {
    TinyGraph rest = g;
    std::vector<bool> in(g.n, false), on_cycle(g.Edges(), false);
    for (int e : cycle) {
        rest.up[e] = 0;
        on_cycle[e] = true;
        in[g.ends[2 * e]] = in[g.ends[2 * e + 1]] = true;
    }
    std::vector<int> want(g.n, 2);
    want[0] = -1;  // the depot
    for (int e = 0; e < g.Edges(); e++)
        if (g.ends[2 * e] == 0 && in[g.ends[2 * e + 1]]) rest.up[e] = 0;
    for (int v = 1; v < g.n; v++)
        if (in[v]) want[v] = 1;
    std::vector<std::vector<int>> completions;
    ForEachDegreePoint(rest, want, [&](const std::vector<int>& x) { completions.push_back(x); });
    if (completions.empty()) return false;
    const std::vector<int> rc = OnChunk(g, completions[KSutil_rand_next(r) % completions.size()]);
    const std::vector<int>& t = tours[KSutil_rand_next(r) % tours.size()];
    const double lambda = KSutil_rand_next(r) % 2 ? 1.0 : 0.8;
    out->x.clear();
    out->a.clear();
    int handle = 0, teeth = 0;
    for (int v = 1; v < g.n; v++) handle += in[v];
    for (int e = 0, k = 0; e < g.Edges(); e++) {
        const int a = g.ends[2 * e], b = g.ends[2 * e + 1];
        if (a == 0) continue;
        const double q = on_cycle[e] ? 0.5 : rc[k];
        out->x.push_back(lambda * q + (1 - lambda) * t[k]);
        const bool tooth = in[a] != in[b] && rc[k] == 1;
        out->a.push_back((in[a] && in[b]) || tooth ? 1 : 0);
        teeth += tooth;
        k++;
    }
    out->b = handle + (teeth - 1) / 2;
    return true;
}

// The first odd cycle, in a random order, that has a completion.
bool BlossomPoint(const TinyGraph& g, const std::vector<std::vector<int>>& tours, random_state *r, SepPoint *out) {
    std::vector<std::vector<int>> cycles = OddCycles(g);
    if (tours.empty()) return false;
    for (size_t i = cycles.size(); i > 1; i--) std::swap(cycles[i - 1], cycles[KSutil_rand_next(r) % i]);
    for (const std::vector<int>& cycle : cycles)
        if (BlossomOnCycle(g, cycle, tours, r, out)) return true;
    return false;
}

// Random chunks with random inner flags and fixings; x inside the hull of the chunk tours, or
// outside it by more than the LP's stopping slack (1/100 per edge) against an inequality built
// here. Every fault must hold for every chunk tour.
TEST(ChunkSeparation, FaultsHoldForEveryChunkTour) {
    enum Kind { kInside, kSubtour, kBlossom };
    const struct {
        const char *name;
        Kind kind;
        int min_points;
    } kinds[] = {
        {"inside: a convex combination of tours", kInside, 40},
        {"outside: a subtour, x fractional or not", kSubtour, 20},
        {"outside: a blossom, x half-integral or mixed with a tour", kBlossom, 20},
    };
    random_state r;
    KSutil_rand_seed(1141, &r);
    int points[3] = {0, 0, 0}, faults = 0;
    std::string off_fault;  // tight tours not on their fault, with the scaling that rounded
    for (int trial = 0; trial < 70; trial++) {
        const int k = 4 + trial % 5;
        const TinyGraph g = RandomChunk(k, &r);
        std::vector<std::vector<int>> tours;
        ForEachTour(g, 0, [&](const std::vector<int>& x) { tours.push_back(OnChunk(g, x)); });
        for (const auto& kind : kinds) {
            SepPoint p;
            const bool made = kind.kind == kInside    ? InsidePoint(tours, &r, &p)
                              : kind.kind == kSubtour ? SubtourPoint(g, tours, &r, &p)
                                                      : BlossomPoint(g, tours, &r, &p);
            if (!made) continue;
            SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << kind.name);
            Chunk ch;
            FillChunk(g, &ch);
            const int m = ch.c->ecount;
            ASSERT_EQ(static_cast<int>(p.x.size()), m);
            for (int e = 0; e < m; e++) ch.c->weight[e] = p.x[e];
            if (kind.kind != kInside) {
                // The point is cut off by more than the slack the LP stops at, and the
                // inequality it violates holds for every chunk tour.
                int norm = 0;
                for (int a : p.a) norm += std::abs(a);
                if (!(Violation(p) > norm / 100.0)) continue;
                for (const std::vector<int>& t : tours) ASSERT_LE(Dot(t, p.a.data()), p.b);
            }
            // Degree 2 at inner nodes, fixings kept.
            std::vector<double> degree(ch.c->ncount, 0.0);
            for (int e = 0; e < m; e++) {
                degree[ch.c->end0[e]] += p.x[e];
                degree[ch.c->end1[e]] += p.x[e];
                if (ch.c->fixed[e] != -1) {
                    ASSERT_EQ(p.x[e], ch.c->fixed[e]);
                }
            }
            for (int v = 0; v < ch.c->ncount; v++) {
                if (ch.c->inner[v]) {
                    ASSERT_NEAR(degree[v], 2.0, 1e-9);
                }
            }
            points[kind.kind]++;

            SepRun run = Separate(ch.c);
            ASSERT_EQ(run.rc, 0) << run.err;
            if (kind.kind == kInside) {
                EXPECT_TRUE(run.col.faults.empty());
            } else {
                EXPECT_FALSE(run.col.faults.empty());
            }
            const bool rounded = run.out.find("bad integerize error") != std::string::npos ||
                                 run.out.find("Overflow in integerize_vector") != std::string::npos;
            for (const Fault& f : run.col.faults) {
                faults++;
                for (int c : f.coef) EXPECT_LE(std::abs(c), kBound);
                EXPECT_GT(DotX(f.coef, ch.c), f.rhs);
                for (const std::vector<int>& t : tours) EXPECT_LE(Dot(t, f.coef.data()), f.rhs);
                for (const std::vector<int>& t : f.tight) {
                    bool member = false;
                    for (const std::vector<int>& u : tours) member = member || u == t;
                    EXPECT_TRUE(member);
                    if (Dot(t, f.coef.data()) != f.rhs) {
                        EXPECT_TRUE(rounded) << "a tight tour off its fault without a rounded scaling";
                        off_fault += testing::PrintToString(trial) + " " + kind.name + ": " +
                                     std::to_string(Dot(t, f.coef.data())) + " < " + std::to_string(f.rhs) +
                                     (rounded ? " (scaling rounded)\n" : "\n");
                    }
                }
            }
        }
    }
    for (const auto& kind : kinds) EXPECT_GE(points[kind.kind], kind.min_points) << kind.name;
    printf("points %d inside, %d subtour, %d blossom; %d faults; tight tours off their fault:\n%s", points[0],
           points[1], points[2], faults, off_fault.empty() ? "none\n" : off_fault.c_str());
}

// A chunk of 24 outer nodes, every pair an edge, with x the mean of 300 random Hamiltonian paths
// (each a chunk tour through the depot): x lies inside the hull, but deep in a space of 276
// edges the LP needs far more tours than the iterations allow.
TEST(ChunkSeparation, IterationLimit) {
    const KSchunk_oracle_solvers counting = {CountingBnb, KStiny_bnc_msp};
    SeamScope seam(&counting);
    const int k = 24, paths = 300;
    TinyGraph g;
    g.n = k + 1;
    std::vector<std::vector<int>> edge(k, std::vector<int>(k));
    for (int a = 1, e = 0; a <= k; a++)
        for (int b = a + 1; b <= k; b++, e++) {
            g.Add(a, b, 0, 0, 1);
            edge[a - 1][b - 1] = edge[b - 1][a - 1] = e;
        }
    for (int v = 1; v <= k; v++) g.Add(0, v, 0, 0, 2);
    Chunk ch;
    FillChunk(g, &ch);
    random_state r;
    KSutil_rand_seed(200, &r);
    std::vector<int> order(k);
    std::iota(order.begin(), order.end(), 0);
    for (int p = 0; p < paths; p++) {
        for (int i = k; i > 1; i--) std::swap(order[i - 1], order[KSutil_rand_next(&r) % i]);
        for (int i = 0; i + 1 < k; i++) ch.c->weight[edge[order[i]][order[i + 1]]] += 1.0 / paths;
    }
    oracle_calls = 0;
    SepRun run = Separate(ch.c);
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_NE(run.out.find("ITERATION LIMIT 200 exceeded in separate\n"), std::string::npos);
    EXPECT_EQ(oracle_calls, 200);
    EXPECT_TRUE(run.col.faults.empty());
}

TEST(ChunkSeparation, CallbackStopsFailsOrRejects) {
    // Two inner triangles joined by nothing but the outside cannot both close: x 1 on a
    // cycle of three inner nodes is cut off.
    Fixture f = {4, {0, 1, 1, 2, 0, 2, 2, 3, 0, 3}, {-1, -1, -1, -1, -1}, {1, 1, 0, 0}, {1.0, 1.0, 1.0, 0.0, 0.0}};
    struct {
        const char *name;
        int stop_after, fail_at, rc;
        const char *line;
    } cases[] = {
        {"stop at the first", 0, -1, 0, ""},
        {"fail at the first", -1, 0, 1, "fault callback failed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Chunk ch;
        FillFixture(f, &ch);
        SepRun run = Separate(ch.c, c.stop_after, c.fail_at);
        EXPECT_EQ(run.rc != 0, c.rc != 0);
        EXPECT_EQ(run.col.faults.size(), 1u);
        if (*c.line) {
            EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        }
    }
    // Rejected faults free their first row each time, so later faults differ.
    Chunk ch;
    FillFixture(f, &ch);
    SepRun run = Separate(ch.c);
    EXPECT_EQ(run.rc, 0);
    ASSERT_GE(run.col.faults.size(), 1u);
    for (size_t a = 0; a < run.col.faults.size(); a++)
        for (size_t b = a + 1; b < run.col.faults.size(); b++)
            EXPECT_NE(run.col.faults[a].coef, run.col.faults[b].coef);
}

TEST(ChunkSeparation, AllocationFailures) {
    Fixture f = {4, {0, 1, 1, 2, 0, 2, 2, 3, 0, 3}, {-1, -1, -1, -1, -1}, {1, 1, 0, 0}, {1.0, 1.0, 1.0, 0.0, 0.0}};
    Chunk ch;
    FillFixture(f, &ch);
    const int clean = static_cast<int>(Separate(ch.c).col.faults.size());
    for (int n = 0; n < 400; n++) {
        SepRun run;
        {
            FailAllocAfter fail(n);
            run = Separate(ch.c);
        }
        if (run.rc == 0) {
            EXPECT_EQ(static_cast<int>(run.col.faults.size()), clean) << n;
            break;
        }
        EXPECT_NE(run.err.find("failed"), std::string::npos) << n << run.err;
    }
}

} // namespace

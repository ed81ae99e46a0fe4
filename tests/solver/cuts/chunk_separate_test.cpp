// Chunk separation: the integer scaling of hyperplanes, the exact oracle against an enumeration
// of chunk tours, and the faults of the separation LP checked against every chunk tour.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "solver/core/util/random_state.h"
#include "solver/cuts/localcuts/chunk.h"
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
    for (int k = 0; k < 40; k++) {
        IntegerizeCase c{"random", {}, false};
        const int m = 3 + KSutil_rand_next(&r) % 28;
        const bool rational = k % 2 == 0;
        for (int i = 0; i < m; i++) {
            const int num = KSutil_rand_next(&r) % 41 - 20;
            c.v.push_back(rational ? num / 8.0 * 1.37 : num * std::sqrt(2.0 + i) / 3.0);
        }
        c.exact = rational;
        cases.push_back(c);
    }
    for (const IntegerizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> out(c.v.size(), 77);
        CaptureStdout();
        integerize_vector(static_cast<int>(c.v.size()), c.v.data(), out.data());
        const std::string printed = GetCapturedStdout();
        for (int o : out) EXPECT_LE(std::abs(o), kBound);
        const double err = ScaleError(c.v, out);
        EXPECT_EQ(printed.find("bad integerize error") != std::string::npos, err > 0.001) << printed;
        if (c.exact) {
            EXPECT_LE(err, 1e-6);
            for (size_t i = 0; i < c.v.size(); i++) EXPECT_EQ(out[i] == 0, c.v[i] == 0.0);
        }
    }
}

TEST(IntegerizeVector, FallbackScalesToTheBound) {
    // Denominators whose common multiple leaves the int range.
    std::vector<double> v;
    for (int p : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43}) v.push_back(1.0 / p);
    std::vector<int> out(v.size());
    CaptureStdout();
    integerize_vector(static_cast<int>(v.size()), v.data(), out.data());
    const std::string printed = GetCapturedStdout();
    EXPECT_NE(printed.find("Overflow in integerize_vector.  Calling integerize_vector2\n"), std::string::npos);
    EXPECT_EQ(out[0], kBound);  // the largest entry lands on the bound (its gcd with the rest is 1)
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

TEST(ChunkOracle, AgreesWithEnumeration) {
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
        std::vector<int> tour(ch.coef.size() + 1, -9);
        int value = -12345;
        const double dbound = rhs;
        const Best want = Enumerate(g, -1, bound ? &dbound : nullptr);
        CaptureStdout();
        CaptureStderr();
        const int rc = KSchunk_oracle(ch.c, &ineq, tour.data(), &value, bound, 1000, &timer);
        GetCapturedStdout();
        GetCapturedStderr();
        SCOPED_TRACE(trial);
        if (!want.found) {
            EXPECT_EQ(rc, 2);
            continue;
        }
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(value, want.value);
        // The tour written is a chunk tour of that value.
        const std::vector<std::vector<int>> tours = ChunkTours(g);
        tour.resize(ch.coef.size());
        bool member = false;
        for (const std::vector<int>& t : tours) member = member || t == tour;
        EXPECT_TRUE(member);
        EXPECT_EQ(Dot(tour, ch.coef.data()), value);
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

struct SeamScope {
    explicit SeamScope(const KSchunk_oracle_solvers *s) { KSchunk_oracle_set_solvers(s); }
    ~SeamScope() { KSchunk_oracle_set_solvers(nullptr); }
};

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

} // namespace

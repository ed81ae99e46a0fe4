// Integer vectors orthogonal to the tight-point matrix, checked in wider integers and against
// an independent rank computation over the rationals.

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "solver/cuts/localcuts/chunk_intmat.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

using Rows = std::vector<std::vector<int>>;

// Result of one orthogonality call; rc starts at -9, a value no test expects, so a result that was
// never filled in fails every check.
struct Ortho {
    int rc = -9;
    std::vector<int> coef;
    int rhs = 0;
    std::string err;
};

// Builds a fresh matrix of width n, adds each row, runs ortho against ref and frees the matrix.
// coef is prefilled with 99, so any entry the call does not write shows up against the expected
// zeros of the edge cases. Only stderr is kept, for the message checks.
Ortho Solve(int n, const Rows& rows, const std::vector<int>& ref) {
    KSchunk_intmat m;
    KSchunk_intmat_init(&m);
    EXPECT_EQ(KSchunk_intmat_build(&m, n), 0);
    for (const std::vector<int>& r : rows) EXPECT_EQ(KSchunk_intmat_addrow(&m, r.data()), 0);
    Ortho o;
    o.coef.assign(n, 99);
    CaptureStderr();
    CaptureStdout();
    o.rc = KSchunk_intmat_ortho(&m, o.coef.data(), &o.rhs, ref.data());
    GetCapturedStdout();
    o.err = GetCapturedStderr();
    KSchunk_intmat_free(&m);
    return o;
}

// Rank of the rows extended by -1, by elimination over long double (small entries only).
int Rank(int n, const Rows& rows) {
    // Each row r becomes (r, -1), the same augmentation CheckVector uses with rhs, so the rank
    // counts dependence among the full equations r·coef = rhs.
    std::vector<std::vector<long double>> a;
    for (const std::vector<int>& r : rows) {
        std::vector<long double> v(r.begin(), r.end());
        v.push_back(-1);
        a.push_back(v);
    }
    int rank = 0;
    // Gauss-Jordan over the n + 1 columns: pick the first row from rank on with a non-negligible
    // entry, swap it up and clear that column in every other row. Example: two rows {1, 1, 0}
    // become (1, 1, 0, -1) twice; column 0 clears the second row, so rank 1 is below the two rows
    // and the rows count as dependent.
    for (int c = 0; c <= n && rank < static_cast<int>(a.size()); c++) {
        int p = rank;
        while (p < static_cast<int>(a.size()) && std::fabs(static_cast<double>(a[p][c])) < 1e-9) p++;
        if (p == static_cast<int>(a.size())) continue;
        std::swap(a[p], a[rank]);
        for (size_t k = 0; k < a.size(); k++)
            if (static_cast<int>(k) != rank) {
                const long double f = a[k][c] / a[rank][c];
                for (int j = 0; j <= n; j++) a[k][j] -= f * a[rank][j];
            }
        rank++;
    }
    return rank;
}

// Exact test in long long, so large entries cannot overflow the products. An all-zero ref or v is
// never a multiple. Example: ref {0, 3} and v {0, -1} have every minor zero, which is why the
// reference case expects {-1, 0} instead.
bool Multiple(const std::vector<int>& ref, const std::vector<int>& v) {
    // ref = t * v for some nonzero rational t: all 2x2 minors vanish and ref is not 0.
    bool nonzero = false, vnonzero = false;
    for (size_t i = 0; i < v.size(); i++) {
        nonzero = nonzero || ref[i] != 0;
        vnonzero = vnonzero || v[i] != 0;
        for (size_t j = 0; j < v.size(); j++)
            if (static_cast<long long>(ref[i]) * v[j] != static_cast<long long>(ref[j]) * v[i]) return false;
    }
    return nonzero && vnonzero;
}

// A returned vector: orthogonal to every row (exactly), gcd 1, not a multiple of ref.
void CheckVector(const Rows& rows, const std::vector<int>& ref, const Ortho& o) {
    // Each row must satisfy r·coef - rhs = 0 exactly; the sum is kept in long long so it cannot
    // wrap.
    for (const std::vector<int>& r : rows) {
        long long s = -static_cast<long long>(o.rhs);
        for (size_t j = 0; j < r.size(); j++) s += static_cast<long long>(r[j]) * o.coef[j];
        EXPECT_EQ(s, 0);
    }
    // The vector, rhs included, must be in lowest terms; an all-zero answer gives gcd 0 and fails
    // here.
    int g = std::abs(o.rhs);
    for (int c : o.coef) g = std::gcd(g, std::abs(c));
    EXPECT_EQ(g, 1);
    EXPECT_FALSE(Multiple(ref, o.coef));
}

TEST(IntmatOrtho, EdgeCases) {
    const struct {
        const char *name;
        int n;
        Rows rows;
        std::vector<int> ref;
        int rc;
        std::vector<int> coef;
        int rhs;
        const char *line;
    } cases[] = {
        {"no rows", 3, {}, {1, 1, 1}, 0, {0, 0, 0}, -1, ""},
        {"n independent points", 3, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, 1, {0, 0, 0}, 0, ""},
        {"equal rows", 3, {{1, 1, 0}, {1, 1, 0}}, {0, 0, 0}, -5, {0, 0, 0}, 0, "Rows dependent\n"},
        // Through (1, 0): x1 = 1 and -x2 = 0 tie on their largest coefficient; the later wins.
        {"one point, tie", 2, {{1, 0}}, {0, 0}, 0, {0, -1}, 0, ""},
        // With -x2 = 0 (times -3) as the reference, x1 = 1 is left.
        {"one point, reference", 2, {{1, 0}}, {0, 3}, 0, {-1, 0}, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ortho o = Solve(c.n, c.rows, c.ref);
        EXPECT_EQ(o.rc, c.rc) << o.err;
        EXPECT_EQ(o.coef, c.coef);
        EXPECT_EQ(o.rhs, c.rhs);
        // Cases with an empty line skip the stderr check.
        if (*c.line) {
            EXPECT_NE(o.err.find(c.line), std::string::npos) << o.err;
        }
        // Every successful case also gets the general checks on top of its exact expected vector.
        if (o.rc == 0) CheckVector(c.rows, c.ref, o);
    }
}

TEST(IntmatOrtho, ReferenceAndItsMultiplesAreNeverReturned) {
    std::mt19937_64 rng(144);
    for (int trial = 0; trial < 200; trial++) {
        const int n = 2 + static_cast<int>(rng() % 8);
        // Fewer rows than columns (possibly none), so with independent rows the solution space has
        // room for another candidate.
        Rows rows(rng() % n);
        for (auto& r : rows) {
            r.resize(n);
            for (int& v : r) v = static_cast<int>(rng() % 2);
        }
        // Dependent rows make ortho return -5, so those trials are skipped.
        if (Rank(n, rows) < static_cast<int>(rows.size())) continue;
        const Ortho first = Solve(n, rows, std::vector<int>(n, 0));
        ASSERT_EQ(first.rc, 0);
        // Negative and scaled multiples must be rejected as well as the reference itself.
        for (int factor : {1, -1, 3, -2}) {
            std::vector<int> ref(n);
            for (int j = 0; j < n; j++) ref[j] = factor * first.coef[j];
            // The reference is zero only when the first answer had all-zero coef, as with no rows,
            // where the answer is rhs alone; a zero reference rules out nothing, so the multiple
            // check is skipped for it.
            bool zero = true;
            for (int v : ref) zero = zero && v == 0;
            const Ortho o = Solve(n, rows, ref);
            SCOPED_TRACE(testing::Message() << "trial " << trial << " factor " << factor);
            // The rows leave at least two independent candidates, so another one is found.
            ASSERT_EQ(o.rc, 0) << o.err;
            CheckVector(rows, ref, o);
            if (!zero) {
                EXPECT_FALSE(Multiple(first.coef, o.coef));
            }
        }
    }
}

TEST(IntmatOrtho, RandomMatricesAgainstRank) {
    std::mt19937_64 rng(7144);
    const struct {
        const char *name;
        int lo, hi;  // entries drawn in [lo, hi]
    } kinds[] = {{"tour points", 0, 1}, {"small integers", -9, 9}, {"integers", -1000, 1000}};
    int overflows = 0, found = 0;
    for (const auto& k : kinds)
        for (int trial = 0; trial < 150; trial++) {
            const int n = 1 + static_cast<int>(rng() % 12);
            // Up to n + 2 rows, so both dependent and over-determined matrices occur.
            Rows rows(rng() % (n + 3));
            for (auto& r : rows) {
                r.resize(n);
                for (int& v : r) v = k.lo + static_cast<int>(rng() % (k.hi - k.lo + 1));
            }
            // Every tenth trial repeats row 0 to force a dependent matrix.
            if (trial % 10 == 0 && !rows.empty()) rows.push_back(rows[0]);
            std::vector<int> ref(n);
            for (int& v : ref) v = static_cast<int>(rng() % 3) - 1;
            const int rank = Rank(n, rows);
            const Ortho o = Solve(n, rows, ref);
            SCOPED_TRACE(testing::Message() << k.name << " trial " << trial << " n " << n);
            // Overflow may stop any matrix of larger entries (minors grow); never tour points.
            if (o.rc == -2 || o.rc == -3) {
                EXPECT_NE(k.hi, 1) << o.err;
                EXPECT_NE(o.err.find("overflow"), std::string::npos) << o.err;
                overflows++;
            } else if (rank < static_cast<int>(rows.size())) {
                EXPECT_EQ(o.rc, -5);
            } else if (rank >= n) {
                EXPECT_EQ(o.rc, 1);
            } else {
                ASSERT_EQ(o.rc, 0) << o.err;
                CheckVector(rows, ref, o);
                found++;
            }
        }
    // Overflows are only recorded; at least 100 of the 450 trials must reach a checked vector.
    EXPECT_GT(found, 100);
    RecordProperty("overflows", overflows);
}

TEST(IntmatOrtho, NearTheOverflowBounds) {
    std::mt19937_64 rng(31);
    int overflows = 0, found = 0;
    for (int trial = 0; trial < 200; trial++) {
        const int n = 2 + static_cast<int>(rng() % 5);
        Rows rows(1 + rng() % (n - 1));
        for (auto& r : rows) {
            r.resize(n);
            // rng() % 2147483647 lies in 0..2147483646, so entries span -1073741823..1073741823,
            // close to half the int range, where minors overflow quickly.
            for (int& v : r) v = static_cast<int>(rng() % 2147483647u) - 1073741823;
        }
        const Ortho o = Solve(n, rows, std::vector<int>(n, 0));
        SCOPED_TRACE(trial);
        // Any nonzero result, -5 included, must come with an overflow message, and at least one
        // trial must overflow.
        ASSERT_TRUE(o.rc == 0 || o.rc == -2 || o.rc == -3 || o.rc == -5) << o.rc;
        if (o.rc == 0) {
            CheckVector(rows, std::vector<int>(n, 0), o);
            found++;
        } else {
            EXPECT_NE(o.err.find("overflow"), std::string::npos) << o.err;
            overflows++;
        }
    }
    EXPECT_GT(overflows, 0);
}

TEST(IntmatOrtho, GrowthDropAndAllocation) {
    KSchunk_intmat m;
    KSchunk_intmat_init(&m);
    // Freeing a matrix that was only initialized must be harmless.
    KSchunk_intmat_free(&m);  // never built
    ASSERT_EQ(KSchunk_intmat_build(&m, 3), 0);
    const int row[3] = {1, 0, 1};
    for (int i = 0; i < 25; i++) ASSERT_EQ(KSchunk_intmat_addrow(&m, row), 0);
    EXPECT_EQ(m.nrows, 25);
    EXPECT_GE(m.rowcap, 25);
    // Rows are stored with stride n + 1 = 4, the last slot holding the -1 of the augmented column.
    for (int i = 0; i < 25; i++) EXPECT_EQ(m.matrix[i * 4 + 3], -1);
    KSchunk_intmat_droprows(&m, 24);
    EXPECT_EQ(m.nrows, 1);
    // Dropping more rows than are present leaves zero rows.
    KSchunk_intmat_droprows(&m, 5);
    EXPECT_EQ(m.nrows, 0);
    KSchunk_intmat_free(&m);
    // Each failing build must report on stderr, return -1 and leave matrix null, so a later build
    // starts clean.
    for (int n = 0; n < 7; n++) {
        CaptureStderr();
        int rc;
        {
            FailAllocAfter fail(n);
            rc = KSchunk_intmat_build(&m, 3);
        }
        EXPECT_EQ(rc, -1);
        EXPECT_NE(GetCapturedStderr().find("Out of memory in KSchunk_intmat_build\n"), std::string::npos);
        EXPECT_EQ(m.matrix, nullptr);
    }
    ASSERT_EQ(KSchunk_intmat_build(&m, 3), 0);
    for (int i = 0; i < 4; i++) ASSERT_EQ(KSchunk_intmat_addrow(&m, row), 0);
    CaptureStderr();
    int rc;
    {
        // The test relies on the fifth row needing a larger buffer; when that allocation fails,
        // the row count stays at 4.
        FailAllocAfter fail(0);
        rc = KSchunk_intmat_addrow(&m, row);
    }
    EXPECT_EQ(rc, -1);
    EXPECT_NE(GetCapturedStderr().find("Out of memory in intmat_realloc\n"), std::string::npos);
    EXPECT_EQ(m.nrows, 4);
    KSchunk_intmat_free(&m);
}

} // namespace

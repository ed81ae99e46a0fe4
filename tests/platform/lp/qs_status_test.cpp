// Statuses of small LPs of every shape (bounded, unbounded, infeasible, empty rows; free, fixed
// and boxed columns), checked against a reference that enumerates vertices, and every
// infeasible answer checked through its proof.

#include "platform/lp/qs_lp.h"
#include "tests/platform/lp/lp_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>

namespace {

constexpr double kInf = QS_MAXDOUBLE;
constexpr double kTol = 1e-9;

// Reference answer: status and, when optimal, the least objective.
struct Reference {
    int status = QS_LP_UNSOLVED;
    double obj = 0.0;
};

// The polyhedron { z : G z <= h, z >= 0 } with every z bounded below, so that it has a vertex
// whenever it is not empty.
struct Polyhedron {
    std::vector<std::vector<double>> g;
    std::vector<double> h;
    int dim = 0;
};

// Solves the square system a z = b by Gaussian elimination with partial pivoting; false when
// the system is singular.
bool SolveSquare(std::vector<std::vector<double>> a, std::vector<double> b, std::vector<double>& z) {
    int d = static_cast<int>(b.size());
    for (int c = 0; c < d; ++c) {
        int piv = c;
        for (int r = c + 1; r < d; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) piv = r;
        if (std::fabs(a[piv][c]) < 1e-9) return false;
        std::swap(a[c], a[piv]);
        std::swap(b[c], b[piv]);
        for (int r = c + 1; r < d; ++r) {
            double f = a[r][c] / a[c][c];
            for (int k = c; k < d; ++k) a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    z.assign(d, 0.0);
    for (int c = d - 1; c >= 0; --c) {
        double s = b[c];
        for (int k = c + 1; k < d; ++k) s -= a[c][k] * z[k];
        z[c] = s / a[c][c];
    }
    return true;
}

// Least value of cost.z over the vertices of P (the rows of G plus z >= 0); false when P has no
// vertex, that is, when P is empty.
bool MinOverVertices(const Polyhedron& p, const std::vector<double>& cost, double& best) {
    std::vector<std::vector<double>> rows = p.g;
    std::vector<double> rhs = p.h;
    for (int k = 0; k < p.dim; ++k) {
        std::vector<double> r(p.dim, 0.0);
        r[k] = -1.0;
        rows.push_back(r);
        rhs.push_back(0.0);
    }
    int total = static_cast<int>(rows.size());
    bool found = false;
    if (p.dim == 0) {
        for (double v : rhs)
            if (v < -kTol) return false;
        best = 0.0;
        return true;
    }
    // Every choice of dim tight constraints, in lexicographic order.
    std::vector<int> pick(p.dim);
    for (int k = 0; k < p.dim; ++k) pick[k] = k;
    while (true) {
        std::vector<std::vector<double>> a;
        std::vector<double> b;
        for (int k : pick) {
            a.push_back(rows[k]);
            b.push_back(rhs[k]);
        }
        std::vector<double> z;
        if (SolveSquare(a, b, z)) {
            bool ok = true;
            for (int r = 0; r < total && ok; ++r) {
                double s = 0.0;
                for (int k = 0; k < p.dim; ++k) s += rows[r][k] * z[k];
                ok = s <= rhs[r] + 1e-7;
            }
            if (ok) {
                double v = 0.0;
                for (int k = 0; k < p.dim; ++k) v += cost[k] * z[k];
                if (!found || v < best) best = v;
                found = true;
            }
        }
        int k = p.dim - 1;
        while (k >= 0 && pick[k] == total - p.dim + k) --k;
        if (k < 0) break;
        ++pick[k];
        for (int t = k + 1; t < p.dim; ++t) pick[t] = pick[t - 1] + 1;
    }
    return found;
}

// Rewrites m over variables z >= 0 (a free column becomes the difference of two, a column with
// only an upper bound is that bound minus one) and decides it: infeasible when there is no
// vertex, unbounded when the recession cone cut by z <= 1 has a direction of negative cost,
// otherwise optimal at the best vertex.
Reference Decide(const LpModel& m) {
    struct Map {
        int pos = -1, neg = -1;  // z indices with x = shift + z[pos] - z[neg]
        double shift = 0.0;
    };
    std::vector<Map> map(m.Cols());
    int dim = 0;
    std::vector<double> cost;
    std::vector<std::vector<double>> extra;  // upper bounds of boxed columns, as rows over z
    std::vector<double> extra_rhs;
    double const_cost = 0.0;
    for (int j = 0; j < m.Cols(); ++j) {
        const LpColumn& c = m.cols[j];
        bool has_lo = c.lo > -kInf, has_up = c.up < kInf;
        if (has_lo) {
            map[j].shift = c.lo;
            map[j].pos = dim++;
            cost.push_back(c.obj);
        } else if (has_up) {
            map[j].shift = c.up;
            map[j].neg = dim++;
            cost.push_back(-c.obj);
        } else {
            map[j].pos = dim++;
            cost.push_back(c.obj);
            map[j].neg = dim++;
            cost.push_back(-c.obj);
        }
        const_cost += c.obj * map[j].shift;
    }
    for (int j = 0; j < m.Cols(); ++j) {
        const LpColumn& c = m.cols[j];
        if (c.lo > -kInf && c.up < kInf) {
            std::vector<double> r(dim, 0.0);
            r[map[j].pos] = 1.0;
            extra.push_back(r);
            extra_rhs.push_back(c.up - c.lo);
        }
    }
    Polyhedron poly, cone;
    poly.dim = cone.dim = dim;
    for (int i = 0; i < m.Rows(); ++i) {
        std::vector<double> r(dim, 0.0);
        double rhs = m.rhs[i];
        for (int j = 0; j < m.Cols(); ++j)
            for (auto [row, v] : m.cols[j].entries) {
                if (row != i) continue;
                if (map[j].pos >= 0) r[map[j].pos] += v;
                if (map[j].neg >= 0) r[map[j].neg] -= v;
                rhs -= v * map[j].shift;
            }
        std::vector<double> neg(r);
        for (double& v : neg) v = -v;
        if (m.sense[i] != 'G') {
            poly.g.push_back(r);
            poly.h.push_back(rhs);
            cone.g.push_back(r);
            cone.h.push_back(0.0);
        }
        if (m.sense[i] != 'L') {
            poly.g.push_back(neg);
            poly.h.push_back(-rhs);
            cone.g.push_back(neg);
            cone.h.push_back(0.0);
        }
    }
    for (size_t k = 0; k < extra.size(); ++k) {
        poly.g.push_back(extra[k]);
        poly.h.push_back(extra_rhs[k]);
        cone.g.push_back(extra[k]);
        cone.h.push_back(0.0);
    }
    for (int k = 0; k < dim; ++k) {
        std::vector<double> r(dim, 0.0);
        r[k] = 1.0;
        cone.g.push_back(r);
        cone.h.push_back(1.0);
    }
    Reference ref;
    double best = 0.0;
    if (!MinOverVertices(poly, cost, best)) {
        ref.status = QS_LP_INFEASIBLE;
        return ref;
    }
    double ray = 0.0;
    bool cone_ok = MinOverVertices(cone, cost, ray);
    EXPECT_TRUE(cone_ok) << "the cone always holds 0";
    if (ray < -1e-7) {
        ref.status = QS_LP_UNBOUNDED;
        return ref;
    }
    ref.status = QS_LP_OPTIMAL;
    ref.obj = best + const_cost;
    return ref;
}

std::string Describe(const LpModel& m) {
    std::ostringstream out;
    out << "min";
    for (int j = 0; j < m.Cols(); ++j) out << " " << m.cols[j].obj << "x" << j;
    for (int i = 0; i < m.Rows(); ++i) {
        out << "\n  row" << i << ":";
        for (int j = 0; j < m.Cols(); ++j)
            for (auto [r, v] : m.cols[j].entries)
                if (r == i) out << " " << v << "x" << j;
        out << " " << m.sense[i] << " " << m.rhs[i];
    }
    for (int j = 0; j < m.Cols(); ++j) out << "\n  x" << j << " in [" << m.cols[j].lo << ", " << m.cols[j].up << "]";
    return out.str();
}

// A random LP of up to 4 columns and 3 rows with small integer data; about one row in six is
// empty.
LpModel RandomLp(std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    LpModel m;
    int n = pick(1, 4), rows = pick(0, 3);
    const char senses[] = {'L', 'G', 'E'};
    for (int i = 0; i < rows; ++i) {
        m.sense.push_back(senses[pick(0, 2)]);
        m.rhs.push_back(pick(-5, 5));
    }
    std::vector<bool> empty(rows);
    for (int i = 0; i < rows; ++i) empty[i] = pick(0, 5) == 0;
    for (int j = 0; j < n; ++j) {
        LpColumn c;
        c.obj = pick(-3, 3);
        switch (pick(0, 4)) {
        case 0: c.lo = -kInf; c.up = kInf; break;                 // free
        case 1: c.lo = c.up = pick(-2, 2); break;                 // fixed
        case 2: c.lo = pick(-3, 0); c.up = c.lo + pick(1, 4); break;  // boxed
        case 3: c.lo = pick(-2, 2); c.up = kInf; break;           // lower bound only
        default: c.lo = -kInf; c.up = pick(-2, 2); break;         // upper bound only
        }
        for (int i = 0; i < rows; ++i) {
            int v = pick(-5, 5);
            if (!empty[i] && v != 0 && pick(0, 3) != 0) c.entries.push_back({i, static_cast<double>(v)});
        }
        m.cols.push_back(c);
    }
    return m;
}

struct Setting {
    const char* name;
    int method;         // 1 dual, 2 primal
    bool engine;        // the engine's parameters (no scaling) or the library defaults
};

constexpr Setting kSettings[] = {
    {"dual, engine parameters", 1, true},
    {"primal, engine parameters", 2, true},
    {"dual, defaults", 1, false},
    {"primal, defaults", 2, false},
};

// Solves m afresh under s and checks the answer against ref; an infeasible answer must carry a
// proof that holds.
void Check(const LpModel& m, const Reference& ref, const Setting& s) {
    SCOPED_TRACE(s.name);
    QSprob p = m.Load();
    ASSERT_NE(p, nullptr);
    if (s.engine) {
        ASSERT_EQ(QSset_param(p, QS_PARAM_DUAL_PRICING, QS_PRICE_DSTEEP), 0);
        ASSERT_EQ(QSset_param(p, QS_PARAM_SIMPLEX_SCALING, 0), 0);
    }
    int status = 0;
    ASSERT_EQ(s.method == 1 ? QSopt_dual(p, &status) : QSopt_primal(p, &status), 0);
    EXPECT_EQ(status, ref.status);
    int again = 0;
    EXPECT_EQ(QSget_status(p, &again), 0);
    EXPECT_EQ(again, status);
    if (status == QS_LP_OPTIMAL && ref.status == QS_LP_OPTIMAL) {
        double obj = 0.0;
        EXPECT_EQ(QSget_objval(p, &obj), 0);
        EXPECT_NEAR(obj, ref.obj, 1e-6);
    }
    if (status == QS_LP_INFEASIBLE) {
        std::vector<double> y(m.Rows() + 1);
        EXPECT_EQ(QSget_infeas_array(p, y.data()), 0);
        y.resize(m.Rows());
        EXPECT_GT(ProofValue(m, y), 1e-6);
    }
    QSfree_prob(p);
}

LpModel FromRows(const std::vector<double>& obj, const std::vector<std::pair<double, double>>& bounds,
                 const std::vector<std::vector<double>>& a, const std::string& senses,
                 const std::vector<double>& rhs) {
    LpModel m;
    for (size_t j = 0; j < obj.size(); ++j) {
        LpColumn c;
        c.obj = obj[j];
        c.lo = bounds[j].first;
        c.up = bounds[j].second;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i][j] != 0.0) c.entries.push_back({static_cast<int>(i), a[i][j]});
        m.cols.push_back(c);
    }
    m.sense.assign(senses.begin(), senses.end());
    m.rhs = rhs;
    return m;
}

TEST(QsStatus, ChosenLpsGetTheirStatusUnderEverySetting) {
    struct Case {
        const char* name;
        LpModel lp;
        int status;
    };
    const std::vector<Case> cases = {
        {"feasible with an unbounded objective",
         FromRows({2, 2, -2, -1, -1}, {{-3, -2}, {0, kInf}, {0, kInf}, {-kInf, kInf}, {-1, 3}},
                  {{1, 3, -4, -2, 5}}, "L", {1}),
         QS_LP_UNBOUNDED},
        {"empty row that cannot hold beside an unbounded direction",
         FromRows({-1, 0}, {{0, kInf}, {0, 1}}, {{0, 0}, {0, 1}}, "LL", {-3, 1}), QS_LP_INFEASIBLE},
        {"empty equality row that cannot hold",
         FromRows({1}, {{0, 1}}, {{0}}, "E", {2}), QS_LP_INFEASIBLE},
        {"empty rows that hold",
         FromRows({1, -1}, {{0, 1}, {0, 1}}, {{0, 0}, {0, 0}, {0, 0}, {1, 1}}, "LGEG", {3, -3, 0, 1}),
         QS_LP_OPTIMAL},
        {"infeasible and without a bounded objective",
         FromRows({0, -1}, {{0, kInf}, {-kInf, kInf}}, {{1, 0}}, "L", {-1}), QS_LP_INFEASIBLE},
        {"free column that runs off",
         FromRows({1}, {{-kInf, kInf}}, {}, "", {}), QS_LP_UNBOUNDED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "\n" + Describe(c.lp));
        Reference ref = Decide(c.lp);
        ASSERT_EQ(ref.status, c.status) << "the reference disagrees with the case";
        for (const Setting& s : kSettings) Check(c.lp, ref, s);
    }
}

// After an unbounded or infeasible answer, the problem keeps a basis that the next solve can
// start from, and a change that settles the problem is solved as a fresh load would be.
TEST(QsStatus, ChangesAfterADecidedStatusResolveFromTheKeptBasis) {
    struct Case {
        const char* name;
        LpModel lp;
        std::function<void(LpModel&, QSprob)> change;
    };
    const std::vector<Case> cases = {
        {"unbounded directions closed by bounds",
         FromRows({2, 2, -2, -1, -1}, {{-3, -2}, {0, kInf}, {0, kInf}, {-kInf, kInf}, {-1, 3}},
                  {{1, 3, -4, -2, 5}}, "L", {1}),
         [](LpModel& m, QSprob p) {
             m.SetBound(p, 2, 'U', 1.0);
             m.SetBound(p, 3, 'U', 1.0);
         }},
        {"empty row turned to a sense that holds",
         FromRows({1, 0}, {{0, kInf}, {0, 1}}, {{0, 0}, {0, 1}}, "LL", {-3, 1}),
         [](LpModel& m, QSprob p) { m.ChangeSense(p, 0, 'G'); }},
        {"infeasible row relaxed to an inequality",
         FromRows({1, 1}, {{0, 1}, {0, 1}}, {{1, 1}}, "E", {3}),
         [](LpModel& m, QSprob p) { m.ChangeSense(p, 0, 'L'); }},
    };
    for (const Case& c : cases) {
        for (const Setting& s : kSettings) {
            SCOPED_TRACE(std::string(c.name) + ", " + s.name);
            LpModel m = c.lp;
            QSprob p = m.Load();
            ASSERT_NE(p, nullptr);
            int status = 0;
            ASSERT_EQ(s.method == 1 ? QSopt_dual(p, &status) : QSopt_primal(p, &status), 0);
            EXPECT_EQ(status, Decide(m).status);
            c.change(m, p);
            Reference ref = Decide(m);
            ASSERT_EQ(ref.status, QS_LP_OPTIMAL);
            ASSERT_EQ(s.method == 1 ? QSopt_dual(p, &status) : QSopt_primal(p, &status), 0);
            EXPECT_EQ(status, QS_LP_OPTIMAL);
            double obj = 0.0;
            EXPECT_EQ(QSget_objval(p, &obj), 0);
            EXPECT_NEAR(obj, ref.obj, 1e-6);
            // The basis reached is a finished one: loaded into a fresh copy, no pivot is left.
            std::vector<char> cstat(m.Cols()), rstat(m.Rows());
            ASSERT_EQ(QSget_basis_array(p, cstat.data(), rstat.data()), 0);
            QSprob q = m.Load();
            ASSERT_EQ(QSload_basis_array(q, cstat.data(), rstat.data()), 0);
            ASSERT_EQ(QSset_param(q, QS_PARAM_SIMPLEX_MAX_ITERATIONS, 0), 0);
            EXPECT_EQ(QSopt_primal(q, &status), 0);
            EXPECT_EQ(status, QS_LP_OPTIMAL);
            QSfree_prob(q);
            QSfree_prob(p);
        }
    }
}

TEST(QsStatus, RandomSmallLpsAgreeWithVertexEnumeration) {
    std::mt19937 rng(20261212);
    int seen[4] = {0, 0, 0, 0};
    for (int k = 0; k < 400; ++k) {
        LpModel m = RandomLp(rng);
        Reference ref = Decide(m);
        ++seen[ref.status];
        SCOPED_TRACE("lp " + std::to_string(k) + "\n" + Describe(m));
        for (const Setting& s : kSettings) Check(m, ref, s);
        if (HasFailure()) break;
    }
    // The draw must give every kind of answer, or the table shows nothing.
    if (HasFailure()) return;
    EXPECT_GT(seen[QS_LP_OPTIMAL], 40);
    EXPECT_GT(seen[QS_LP_INFEASIBLE], 40);
    EXPECT_GT(seen[QS_LP_UNBOUNDED], 40);
}

}  // namespace

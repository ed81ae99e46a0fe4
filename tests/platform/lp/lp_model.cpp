/*
 * Keeps a small LP as column lists in plain vectors next to a QSopt problem, so each edit goes to
 * both and a test can rebuild the problem from the data with Load. Rows live in sense and rhs,
 * each column holds its (row, coefficient) entries, and ends maps each column of the degree LP to
 * its point pair. DegreeLp, Components and CutRow build a degree LP and the subtour cuts for it.
 * Solve and Read run the library and copy out its results, and ProofValue scores an infeasibility
 * certificate against the plain data.
 */
#include "tests/platform/lp/lp_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

QSprob LpModel::Load() const {
    std::vector<int> cnt, beg, ind;
    std::vector<double> val, obj, lo, up;
    for (const LpColumn& c : cols) {
        // The arrays are column-major: beg[j] is where column j's entries start in ind and val,
        // and cnt[j] is how many there are. Two columns of two entries each give beg {0, 2} and
        // cnt {2, 2}.
        beg.push_back(static_cast<int>(ind.size()));
        cnt.push_back(static_cast<int>(c.entries.size()));
        for (auto [r, v] : c.entries) {
            ind.push_back(r);
            val.push_back(v);
        }
        obj.push_back(c.obj);
        lo.push_back(c.lo);
        up.push_back(c.up);
    }
    // rhs and sense must have Rows() entries, and every row index in the columns must be below
    // Rows(). No names are passed.
    return QSload_prob("model", Cols(), Rows(), cnt.data(), beg.data(), ind.data(), val.data(),
                       QS_MIN, obj.data(), rhs.data(), sense.data(), lo.data(), up.data(),
                       nullptr, nullptr);
}

void LpModel::AddRow(QSprob p, char s, double r, const std::vector<std::pair<int, double>>& entries) {
    // The new row takes the next index, so its entries can be recorded in the columns before sense
    // and rhs grow.
    int row = Rows();
    std::vector<int> ind;
    std::vector<double> val;
    for (auto [c, v] : entries) {
        ind.push_back(c);
        val.push_back(v);
        cols[c].entries.push_back({row, v});
    }
    sense.push_back(s);
    rhs.push_back(r);
    // One row whose entries start at offset 0 of ind and val.
    int cnt = static_cast<int>(ind.size()), beg = 0;
    ASSERT_EQ(QSadd_rows(p, 1, &cnt, &beg, ind.data(), val.data(), &r, &s, nullptr), 0);
}

void LpModel::DeleteRows(QSprob p, const std::vector<int>& rows) {
    // Deleted rows are marked -2 and the rest are renumbered in order. With five rows and {1, 3}
    // deleted, newnum is {0, -2, 1, -2, 2}. The order of rows does not matter here.
    std::vector<int> newnum(Rows(), -1);
    for (int r : rows) newnum[r] = -2;
    int next = 0;
    for (int i = 0; i < Rows(); ++i)
        if (newnum[i] == -1) newnum[i] = next++;
    std::vector<char> s;
    std::vector<double> r;
    for (int i = 0; i < Rows(); ++i)
        if (newnum[i] >= 0) {
            s.push_back(sense[i]);
            r.push_back(rhs[i]);
        }
    sense = s;
    rhs = r;
    for (LpColumn& c : cols) {
        std::vector<std::pair<int, double>> kept;
        for (auto [row, v] : c.entries)
            if (newnum[row] >= 0) kept.push_back({newnum[row], v});
        c.entries = kept;
    }
    // The list goes to the library unchanged, in the caller's order.
    ASSERT_EQ(QSdelete_rows(p, static_cast<int>(rows.size()), rows.data()), 0);
}

void LpModel::AddColumn(QSprob p, const LpColumn& c) {
    // The column's row indices must already exist in both copies.
    cols.push_back(c);
    std::vector<int> ind;
    std::vector<double> val;
    for (auto [r, v] : c.entries) {
        ind.push_back(r);
        val.push_back(v);
    }
    int cnt = static_cast<int>(ind.size()), beg = 0;
    double obj = c.obj, lo = c.lo, up = c.up;
    ASSERT_EQ(QSadd_cols(p, 1, &cnt, &beg, ind.data(), val.data(), &obj, &lo, &up, nullptr), 0);
}

void LpModel::DeleteColumns(QSprob p, const std::vector<int>& del) {
    std::vector<char> gone(Cols(), 0);
    for (int j : del) gone[j] = 1;
    std::vector<LpColumn> kept;
    std::vector<std::pair<int, int>> kept_ends;
    for (int j = 0; j < Cols(); ++j)
        if (!gone[j]) {
            kept.push_back(cols[j]);
            // ends is filled only for a degree LP. When present, it is thinned alongside cols so
            // each column keeps its point pair.
            if (!ends.empty()) kept_ends.push_back(ends[j]);
        }
    cols = kept;
    ends = kept_ends;
    ASSERT_EQ(QSdelete_cols(p, static_cast<int>(del.size()), del.data()), 0);
}

void LpModel::SetBound(QSprob p, int col, char which, double value) {
    (which == 'L' ? cols[col].lo : cols[col].up) = value;
    ASSERT_EQ(QSchange_bounds(p, 1, &col, &which, &value), 0);
}

void LpModel::ChangeSense(QSprob p, int row, char s) {
    sense[row] = s;
    ASSERT_EQ(QSchange_sense(p, row, s), 0);
}

std::vector<double> LpModel::Transposed(const std::vector<double>& y) const {
    std::vector<double> out(Cols(), 0.0);
    for (int j = 0; j < Cols(); ++j)
        for (auto [r, v] : cols[j].entries) out[j] += y[r] * v;
    return out;
}

LpModel DegreeLp(int n, unsigned seed) {
    // A fixed seed gives the same points, with integer coordinates 0 to 999, on every run.
    std::mt19937 gen(seed);
    std::vector<double> px(n), py(n);
    for (int i = 0; i < n; ++i) {
        px[i] = static_cast<double>(gen() % 1000);
        py[i] = static_cast<double>(gen() % 1000);
    }
    LpModel m;
    m.sense.assign(n, 'E');
    m.rhs.assign(n, 2.0);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            LpColumn c;
            // The Euclidean distance is rounded to the nearest integer by floor(d + 0.5). Columns
            // are ordered by (i, j), so n = 30 gives 435 of them, each with bounds 0 to 1 from
            // LpColumn's defaults.
            c.obj = std::floor(std::hypot(px[i] - px[j], py[i] - py[j]) + 0.5);
            c.entries = {{i, 1.0}, {j, 1.0}};
            m.cols.push_back(c);
            m.ends.push_back({i, j});
        }
    return m;
}

std::vector<std::vector<int>> Components(const LpModel& m, int n, const std::vector<double>& x) {
    std::vector<int> label(n);
    for (int i = 0; i < n; ++i) label[i] = i;
    // Union-find with path halving. Only columns with x above 1e-6 join their endpoints.
    auto find = [&](int a) {
        while (label[a] != a) a = label[a] = label[label[a]];
        return a;
    };
    for (int j = 0; j < m.Cols(); ++j)
        if (x[j] > 1e-6) label[find(m.ends[j].first)] = find(m.ends[j].second);
    std::vector<std::vector<int>> groups(n);
    for (int i = 0; i < n; ++i) groups[find(i)].push_back(i);
    std::vector<std::vector<int>> out;
    for (auto& g : groups)
        if (!g.empty()) out.push_back(g);
    // A single component means the support is connected and no cut is needed, so the result is
    // empty.
    if (out.size() == 1) out.clear();
    return out;
}

std::vector<std::pair<int, double>> CutRow(const LpModel& m, const std::vector<int>& set, int n) {
    std::vector<char> in(n, 0);
    for (int v : set) in[v] = 1;
    std::vector<std::pair<int, double>> row;
    for (int j = 0; j < m.Cols(); ++j)
        if (in[m.ends[j].first] != in[m.ends[j].second]) row.push_back({j, 1.0});
    return row;
}

Solution Read(QSprob p) {
    Solution s;
    // Result arrays are sized from the library's current counts, so they follow any rows or
    // columns added since loading.
    int n = QSget_colcount(p), m = QSget_rowcount(p);
    s.x.resize(n);
    s.rc.resize(n);
    s.pi.resize(m);
    s.cstat.resize(n);
    s.rstat.resize(m);
    EXPECT_EQ(QSget_status(p, &s.status), 0);
    EXPECT_EQ(QSget_objval(p, &s.obj), 0);
    EXPECT_EQ(QSget_x_array(p, s.x.data()), 0);
    EXPECT_EQ(QSget_rc_array(p, s.rc.data()), 0);
    EXPECT_EQ(QSget_pi_array(p, s.pi.data()), 0);
    EXPECT_EQ(QSget_basis_array(p, s.cstat.data(), s.rstat.data()), 0);
    return s;
}

Solution Solve(QSprob p, int method, int iteration_limit) {
    EXPECT_EQ(QSset_param(p, QS_PARAM_SIMPLEX_MAX_ITERATIONS, iteration_limit), 0);
    int status = 0;
    EXPECT_EQ(method == 1 ? QSopt_dual(p, &status) : QSopt_primal(p, &status), 0);
    Solution s = Read(p);
    EXPECT_EQ(s.status, status);
    // The default limit is restored so a later Solve on the same problem is not still capped.
    EXPECT_EQ(QSset_param(p, QS_PARAM_SIMPLEX_MAX_ITERATIONS, QS_DEFAULT_MAX_ITERATIONS), 0);
    return s;
}

double ProofValue(const LpModel& m, const std::vector<double>& y) {
    const double minus_inf = -std::numeric_limits<double>::infinity();
    double value = 0.0;
    for (int i = 0; i < m.Rows(); ++i) {
        // A 'G' row needs a nonnegative multiplier and an 'L' row a nonpositive one. Otherwise y
        // proves nothing.
        if ((m.sense[i] == 'G' && y[i] < 0) || (m.sense[i] == 'L' && y[i] > 0)) return minus_inf;
        value += y[i] * m.rhs[i];
    }
    std::vector<double> a = m.Transposed(y);
    for (int j = 0; j < m.Cols(); ++j) {
        // Sums that cancel exactly in exact arithmetic leave rounding behind.
        if (std::fabs(a[j]) <= 1e-12) continue;
        // Picks the bound at which a_j x_j is largest over [lo, up]. With one row x >= 2, x in [0,
        // 1] and y = {1}, the value is 2 - 1 * 1 = 1, and a positive value shows infeasibility.
        double bound = a[j] > 0 ? m.cols[j].up : m.cols[j].lo;
        // A needed bound at or beyond QS_MAXDOUBLE in magnitude is treated as infinite, so the
        // certificate fails.
        if (std::fabs(bound) >= QS_MAXDOUBLE) return minus_inf;
        value -= a[j] * bound;
    }
    return value;
}

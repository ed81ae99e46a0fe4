/*
 * Builds a small symmetric TSP linear program from seeded random points and keeps its rows and
 * columns as plain data next to the LP layer's handle, so tests can compare the handle against
 * that data. The constructor creates the data and loads it through Load; every edit method changes
 * the data first and then sends the same edit to the handle. Rows hold their entries by column,
 * and Load and Transposed work from that row-major copy. SubtourRows and CutLoop add subtour cuts,
 * and ProofValue checks a dual ray against the data.
 */
#include "tests/solver/lp/tsp_lp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "platform/lp/qs_lp.h"

TspLp::TspLp(int n, unsigned seed) : n_(n) {
    std::mt19937 gen(seed);
    std::vector<double> px(n), py(n);
    for (int i = 0; i < n; ++i) {
        px[i] = static_cast<double>(gen() % 1000);
        py[i] = static_cast<double>(gen() % 1000);
    }
    // Rows are created before columns so that each new edge can append its entry to both of its
    // end rows. The rhs of 2.0 comes from the TspRow default, so each point's row states that its
    // degree equals 2.
    rows_.resize(n);
    for (TspRow& r : rows_) r.sense = 'E';
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            // The column index is taken before the push, so it is the index the new edge gets.
            // There are n(n-1)/2 columns in all.
            int col = Cols();
            // floor(d + 0.5) rounds the length to the nearest integer. For example, points (0,0)
            // and (3,4) give 5.
            cols_.push_back({i, j, std::floor(std::hypot(px[i] - px[j], py[i] - py[j]) + 0.5), 0.0, 1.0});
            rows_[i].entries.push_back({col, 1.0});
            rows_[j].entries.push_back({col, 1.0});
        }
    lp_ = Load();
}

TspLp::~TspLp() { KSlp_release(&lp_); }

lp_handle* TspLp::Load() const {
    // Turns the row-major entries into per-column lists, because the loader takes the matrix
    // column by column as beg/cnt/ind/val.
    std::vector<std::vector<std::pair<int, double>>> bycol(cols_.size());
    for (int i = 0; i < Rows(); ++i)
        for (auto [c, v] : rows_[i].entries) bycol[c].push_back({i, v});
    std::vector<int> beg, cnt, ind;
    std::vector<double> val, obj, lo, up, rhs;
    std::vector<char> sense;
    for (int j = 0; j < Cols(); ++j) {
        beg.push_back(static_cast<int>(ind.size()));
        cnt.push_back(static_cast<int>(bycol[j].size()));
        for (auto [r, v] : bycol[j]) {
            ind.push_back(r);
            val.push_back(v);
        }
        obj.push_back(cols_[j].len);
        lo.push_back(cols_[j].lo);
        up.push_back(cols_[j].up);
    }
    for (const TspRow& r : rows_) {
        sense.push_back(r.sense);
        rhs.push_back(r.rhs);
    }
    lp_handle* lp = nullptr;
    EXPECT_EQ(KSlp_init(&lp), 0);
    EXPECT_EQ(KSlp_load_problem(lp, "tsp", Cols(), Rows(), 1, obj.data(), rhs.data(), sense.data(),
                                beg.data(), cnt.data(), ind.data(), val.data(), lo.data(), up.data()),
              0);
    return lp;
}

// beg holds each row's offset into ind and val. Each row is also appended to rows_, so Rows()
// grows with the batch. Every entry must name a column that already exists.
int TspLp::AddRows(const std::vector<TspRow>& rows) {
    std::vector<int> beg, ind;
    std::vector<double> val, rhs;
    std::vector<char> sense;
    for (const TspRow& r : rows) {
        beg.push_back(static_cast<int>(ind.size()));
        for (auto [c, v] : r.entries) {
            ind.push_back(c);
            val.push_back(v);
        }
        rhs.push_back(r.rhs);
        sense.push_back(r.sense);
        rows_.push_back(r);
    }
    return KSlp_addrows(lp_, static_cast<int>(rows.size()), static_cast<int>(ind.size()), rhs.data(),
                        sense.data(), beg.data(), ind.data(), val.data());
}

int TspLp::AddColumns(const std::vector<TspColumn>& cols) {
    std::vector<int> beg, ind;
    std::vector<double> val, obj, lo, up;
    for (const TspColumn& c : cols) {
        int col = Cols();
        beg.push_back(static_cast<int>(ind.size()));
        // Each edge column has exactly two coefficients of 1, in the rows of its ends. These are
        // also mirrored into rows_, so Load and Transposed see the new column. Both a and b must
        // be valid row indices.
        for (int end : {c.a, c.b}) {
            ind.push_back(end);
            val.push_back(1.0);
            rows_[end].entries.push_back({col, 1.0});
        }
        obj.push_back(c.len);
        lo.push_back(c.lo);
        up.push_back(c.up);
        cols_.push_back(c);
    }
    return KSlp_addcols(lp_, static_cast<int>(cols.size()), static_cast<int>(ind.size()), obj.data(),
                        beg.data(), ind.data(), val.data(), lo.data(), up.data());
}

// flags needs one entry per current row, and a nonzero entry deletes that row. The kept rows keep
// their order, so later row indices shift down.
int TspLp::DeleteRows(const std::vector<int>& flags) {
    std::vector<TspRow> kept;
    for (int i = 0; i < Rows(); ++i)
        if (!flags[i]) kept.push_back(rows_[i]);
    rows_ = kept;
    return KSlp_delete_set_of_rows(lp_, flags.data());
}

int TspLp::DeleteColumns(const std::vector<int>& flags) {
    // newnum maps old column indices to new ones, with -1 for deleted columns. For example, flags
    // {0,1,0} give {0,-1,1}, and the row entries are renumbered through it.
    std::vector<int> newnum(Cols(), -1);
    std::vector<TspColumn> kept;
    for (int j = 0; j < Cols(); ++j)
        if (!flags[j]) {
            newnum[j] = static_cast<int>(kept.size());
            kept.push_back(cols_[j]);
        }
    cols_ = kept;
    for (TspRow& r : rows_) {
        std::vector<std::pair<int, double>> e;
        for (auto [c, v] : r.entries)
            if (newnum[c] >= 0) e.push_back({newnum[c], v});
        r.entries = e;
    }
    return KSlp_delete_set_of_columns(lp_, flags.data());
}

int TspLp::SetBound(int col, char which, double value) {
    (which == 'L' ? cols_[col].lo : cols_[col].up) = value;
    return KSlp_setbnd(lp_, col, which, value);
}

int TspLp::ChangeSense(int row, char sense) {
    rows_[row].sense = sense;
    return KSlp_change_sense(lp_, row, sense);
}

int TspLp::Opt(lp_handle* lp, int method, int iteration_limit) {
    EXPECT_EQ(QSset_param(lp->problem, QS_PARAM_SIMPLEX_MAX_ITERATIONS, iteration_limit), 0);
    int rc = KSlp_opt(lp, method);
    // The default is restored so that later solves on the same handle are not held to this limit.
    EXPECT_EQ(QSset_param(lp->problem, QS_PARAM_SIMPLEX_MAX_ITERATIONS, QS_DEFAULT_MAX_ITERATIONS), 0);
    return rc;
}

LpResult TspLp::Solve(int method) const {
    LpResult r;
    r.rc = KSlp_opt(lp_, method);
    r.x.resize(Cols());
    r.rc_vals.resize(Cols());
    r.pi.resize(Rows());
    // The duals are read whatever rc is. x, obj and the reduced costs are read only when rc is 0;
    // otherwise they stay at the zeros from resize.
    EXPECT_EQ(KSlp_pi(lp_, r.pi.data()), 0);
    if (r.rc == 0) {
        EXPECT_EQ(KSlp_objval(lp_, &r.obj), 0);
        EXPECT_EQ(KSlp_x(lp_, r.x.data()), 0);
        EXPECT_EQ(KSlp_reduced_costs(lp_, r.rc_vals.data()), 0);
    }
    return r;
}

std::vector<TspRow> TspLp::SubtourRows(const std::vector<double>& x) const {
    std::vector<int> label(n_);
    for (int i = 0; i < n_; ++i) label[i] = i;
    // Union-find with path halving over the points.
    auto find = [&](int a) {
        while (label[a] != a) a = label[a] = label[label[a]];
        return a;
    };
    for (int j = 0; j < Cols(); ++j)
        if (x[j] > 1e-6) label[find(cols_[j].a)] = find(cols_[j].b);
    std::vector<TspRow> out;
    for (int root = 0; root < n_; ++root) {
        if (find(root) != root) continue;
        TspRow r;
        for (int j = 0; j < Cols(); ++j)
            if ((find(cols_[j].a) == root) != (find(cols_[j].b) == root)) r.entries.push_back({j, 1.0});
        out.push_back(r);
    }
    // A single component means the support is connected, so no cut is returned.
    if (out.size() == 1) out.clear();
    return out;
}

LpResult TspLp::CutLoop(int rounds) {
    LpResult s = Solve(1);
    // With rounds 0 only the first solve is returned.
    for (int k = 0; k < rounds; ++k) {
        std::vector<TspRow> cuts = SubtourRows(s.x);
        if (cuts.empty()) break;
        EXPECT_EQ(AddRows(cuts), 0);
        s = Solve(1);
    }
    return s;
}

std::vector<double> TspLp::Transposed(const std::vector<double>& y) const {
    std::vector<double> out(Cols(), 0.0);
    for (int i = 0; i < Rows(); ++i)
        for (auto [c, v] : rows_[i].entries) out[c] += y[i] * v;
    return out;
}

double TspLp::ProofValue(const std::vector<double>& y) const {
    double value = 0.0;
    for (int i = 0; i < Rows(); ++i) {
        // A 'G' row needs y >= 0 and an 'L' row needs y <= 0. Any other sign makes the bound
        // invalid.
        if ((rows_[i].sense == 'G' && y[i] < 0) || (rows_[i].sense == 'L' && y[i] > 0))
            return -std::numeric_limits<double>::infinity();
        value += y[i] * rows_[i].rhs;
    }
    std::vector<double> a = Transposed(y);
    // Subtracts the largest a_j x_j over [lo, up]: up when a_j > 0, and lo otherwise. For example,
    // y·rhs 4 with a = (1, -2) and bounds [0,1] gives 4 - 1 - 0 = 3.
    for (int j = 0; j < Cols(); ++j) value -= a[j] * (a[j] > 0 ? cols_[j].up : cols_[j].lo);
    return value;
}

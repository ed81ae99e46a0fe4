#pragma once
// A TSP degree LP kept as plain data beside the LP layer's copy: every change goes to both,
// so that a test can load the data afresh and check results against it independently.

#include <string>
#include <utility>
#include <vector>

#include "solver/base/lp/lp_handle.h"

struct TspRow {
    char sense = 'G';
    double rhs = 2.0;
    std::vector<std::pair<int, double>> entries;  // (column, coefficient)
};

struct TspColumn {
    int a = 0, b = 0;  // the edge
    double len = 0.0;
    double lo = 0.0, up = 1.0;
};

struct LpResult {
    int rc = -1;  // what KSlp_opt returned
    double obj = 0.0;
    std::vector<double> x, pi, rc_vals;
};

class TspLp {
public:
    // The complete graph on n random points of a 1000 by 1000 square (fixed seed), with rounded
    // Euclidean lengths, and one degree row per point.
    TspLp(int n, unsigned seed);
    ~TspLp();
    TspLp(const TspLp&) = delete;
    TspLp& operator=(const TspLp&) = delete;

    // A fresh handle holding exactly the data, loaded whole through KSlp_load_problem.
    lp_handle* Load() const;
    lp_handle* lp() const { return lp_; }

    // Each change applied to the data and, through the layer, to lp(); the layer's result.
    int AddRows(const std::vector<TspRow>& rows);
    int AddColumns(const std::vector<TspColumn>& cols);
    int DeleteRows(const std::vector<int>& flags);
    int DeleteColumns(const std::vector<int>& flags);
    int SetBound(int col, char which, double value);
    int ChangeSense(int row, char sense);

    // KSlp_opt under an iteration limit (the library's, set for this one call).
    int Opt(int method, int iteration_limit) const { return Opt(lp_, method, iteration_limit); }
    static int Opt(lp_handle* lp, int method, int iteration_limit);
    // KSlp_opt, then every result through the layer.
    LpResult Solve(int method) const;

    // Adds one subtour row per connected component of the support of x until x is connected
    // or `rounds` run out; returns the last solution.
    LpResult CutLoop(int rounds);
    std::vector<TspRow> SubtourRows(const std::vector<double>& x) const;

    // (A^T y)_j for every column.
    std::vector<double> Transposed(const std::vector<double>& y) const;
    // y.rhs minus the largest (A^T y) x over the column bounds: positive proves that no x meets
    // the rows; -inf when y breaks a sign rule.
    double ProofValue(const std::vector<double>& y) const;

    int Points() const { return n_; }
    int Rows() const { return static_cast<int>(rows_.size()); }
    int Cols() const { return static_cast<int>(cols_.size()); }
    const TspRow& Row(int i) const { return rows_[i]; }
    const TspColumn& Col(int j) const { return cols_[j]; }

private:
    int n_;
    std::vector<TspRow> rows_;
    std::vector<TspColumn> cols_;
    lp_handle* lp_ = nullptr;
};

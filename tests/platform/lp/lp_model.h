#pragma once
// A small LP kept as plain data beside the library's copy, so tests can load it afresh,
// apply the same changes to both, and check results against the data independently.

#include "platform/lp/qs_lp.h"

#include <utility>
#include <vector>

struct LpColumn {
    double obj = 0.0;
    double lo = 0.0;
    double up = 1.0;
    std::vector<std::pair<int, double>> entries;  // (row, coefficient)
};

struct LpModel {
    std::vector<char> sense;
    std::vector<double> rhs;
    std::vector<LpColumn> cols;
    std::vector<std::pair<int, int>> ends;  // the edge behind each column of a degree LP

    int Rows() const { return static_cast<int>(sense.size()); }
    int Cols() const { return static_cast<int>(cols.size()); }

    // A new library problem holding exactly this model.
    QSprob Load() const;

    // Each change applied to the model and, through the interface, to p.
    void AddRow(QSprob p, char s, double r, const std::vector<std::pair<int, double>>& entries);
    void DeleteRows(QSprob p, const std::vector<int>& rows);
    void AddColumn(QSprob p, const LpColumn& c);
    void DeleteColumns(QSprob p, const std::vector<int>& cols);
    void SetBound(QSprob p, int col, char which, double value);
    void ChangeSense(QSprob p, int row, char s);

    // (A^T y)_j for every column.
    std::vector<double> Transposed(const std::vector<double>& y) const;
};

// The degree LP of n random points (fixed seed): one column per pair of points with the
// rounded Euclidean length, one row per point saying its edges sum to 2.
LpModel DegreeLp(int n, unsigned seed);

// The rows of x(delta(S)) >= 2 for each connected component S of the support of x, when
// there is more than one component.
std::vector<std::vector<int>> Components(const LpModel& m, int n, const std::vector<double>& x);
std::vector<std::pair<int, double>> CutRow(const LpModel& m, const std::vector<int>& set, int n);

struct Solution {
    int status = 0;
    double obj = 0.0;
    std::vector<double> x, pi, rc;
    std::vector<char> cstat, rstat;
};

// Solves p with the dual (method 1) or primal (2) method under an iteration limit and reads
// every result. Fails the current test when a library call fails.
Solution Solve(QSprob p, int method, int iteration_limit = QS_DEFAULT_MAX_ITERATIONS);
Solution Read(QSprob p);

// Value of y as a proof of infeasibility of m: y.rhs - sum_j max over [lo,up] of (A^T y)_j x_j,
// or -inf when y breaks a sign rule or an infinite bound defeats it. Entries of A^T y within
// 1e-12 of zero count as zero.
double ProofValue(const LpModel& m, const std::vector<double>& y);

// Bases: reading and loading them in the interface's characters, row norms, and moving row
// slacks into the basis before their rows go.

#include "platform/lp/qs_prob.h"

#include <CoinFinite.hpp>

#include <algorithm>
#include <cmath>

namespace {

using qs::fail;

// Rebuilding the factorization after this many replacements keeps the cost of applying
// the replacements to each new column small.
constexpr int kReplacementsPerFactorization = 32;

int count_basic(const ClpSimplex& lp) {
    int count = 0;
    for (int j = 0; j < lp.getNumCols(); ++j) count += lp.getColumnStatus(j) == ClpSimplex::basic;
    for (int i = 0; i < lp.getNumRows(); ++i) count += lp.getRowStatus(i) == ClpSimplex::basic;
    return count;
}

struct Replacement {
    std::vector<double> column;  // B^-1 e_r before the replacement
    int position;                // basis position that the slack of r took
};

}  // namespace

namespace qs {

int slacks_into_basis(QSprob p, const std::vector<int>& rows) {
    ClpSimplex& lp = p->lp;
    std::vector<int> todo;
    for (int r : rows)
        if (lp.getRowStatus(r) != ClpSimplex::basic) todo.push_back(r);
    if (todo.empty()) return 0;
    tidy_status(p);
    int n = lp.getNumCols(), m = lp.getNumRows();
    std::vector<char> listed(m, 0);
    for (int r : rows) listed[r] = 1;
    const double* x = lp.primalColumnSolution();
    const double* activity = lp.primalRowSolution();
    const double* clo = lp.getColLower();
    const double* cup = lp.getColUpper();
    const double* rlo = lp.getRowLower();
    const double* rup = lp.getRowUpper();
    auto value_of = [&](int seq) { return seq < n ? (x ? x[seq] : 0.0) : (activity ? activity[seq - n] : 0.0); };
    auto lower_of = [&](int seq) { return seq < n ? clo[seq] : rlo[seq - n]; };
    auto upper_of = [&](int seq) { return seq < n ? cup[seq] : rup[seq - n]; };

    std::vector<int> basics(m);
    std::vector<double> xb(m);  // values of the basic variables, kept through replacements
    std::vector<char> locked(m);
    std::vector<Replacement> done;
    auto refactor = [&]() {
        done.clear();
        if (count_basic(lp) != m || lp.factorize() != 0 || count_basic(lp) != m) return false;
        lp.getBasics(basics.data());
        for (int k = 0; k < m; ++k) {
            xb[k] = value_of(basics[k]);
            // Slacks of listed rows stay basic: they are about to leave with their rows.
            locked[k] = basics[k] >= n && listed[basics[k] - n];
        }
        return true;
    };
    bool factored = refactor();
    std::vector<double> w(m);
    for (int r : todo) {
        if (factored && static_cast<int>(done.size()) == kReplacementsPerFactorization) {
            // The factorization starts again from the statuses, the values from the solution.
            std::vector<double> by_sequence(n + m, 0.0);
            for (int k = 0; k < m; ++k) by_sequence[basics[k]] = xb[k];
            factored = refactor();
            if (factored)
                for (int k = 0; k < m; ++k) xb[k] = by_sequence[basics[k]];
        }
        if (!factored) {
            // Without a factorization the basis is left one variable too big per row; the next
            // factorization of the solver drops the surplus.
            lp.setRowStatus(r, ClpSimplex::basic);
            continue;
        }
        // w = B^-1 e_r: the change of the basic variables per unit increase of row r's activity.
        lp.getBInvCol(r, w.data());
        for (const Replacement& e : done) {
            double theta = w[e.position] / e.column[e.position];
            for (int k = 0; k < m; ++k) w[k] -= theta * e.column[k];
            w[e.position] = theta;
        }
        double biggest = 0.0;
        for (int k = 0; k < m; ++k)
            if (!locked[k]) biggest = std::max(biggest, std::fabs(w[k]));
        if (biggest < 1e-11) {
            lp.setRowStatus(r, ClpSimplex::basic);
            factored = false;
            continue;
        }
        // Ratio test: loosen the row (raise a 'G' row's activity, lower an 'L' row's) until a
        // basic variable meets a bound; that variable leaves. The solution stays feasible, and
        // when the row's dual is zero it stays optimal.
        double best_step = 0.0;
        int best = -1, best_dir = 1;
        for (int dir : {1, -1}) {
            if ((p->sense[r] == 'G' && dir < 0) || (p->sense[r] == 'L' && dir > 0)) continue;
            for (int k = 0; k < m; ++k) {
                double move = dir * w[k];
                if (locked[k] || std::fabs(w[k]) < 1e-7 * biggest) continue;
                double room = move > 0 ? upper_of(basics[k]) - xb[k] : xb[k] - lower_of(basics[k]);
                double step = std::max(room, 0.0) / std::fabs(w[k]);
                if (!std::isfinite(step) || std::fabs(room) >= COIN_DBL_MAX) continue;
                if (best < 0 || step < best_step - 1e-12 ||
                    (step <= best_step + 1e-12 && std::fabs(w[k]) > std::fabs(w[best]))) {
                    best = k;
                    best_step = step;
                    best_dir = dir;
                }
            }
        }
        if (best < 0) {
            // Nothing bounds the move: any variable that can be swapped keeps the basis valid.
            for (int k = 0; k < m; ++k)
                if (!locked[k] && (best < 0 || std::fabs(w[k]) > std::fabs(w[best]))) best = k;
            best_step = 0.0;
        }
        double theta = best_dir * best_step;
        for (int k = 0; k < m; ++k) xb[k] += theta * w[k];
        int leaving = basics[best];
        lp.setRowStatus(r, ClpSimplex::basic);
        if (leaving >= n) {
            lp.setRowStatus(leaving - n, qs::tight_row_status(*p, leaving - n));
        } else {
            double lo = clo[leaving], up = cup[leaving], v = xb[best];
            lp.setColumnStatus(leaving, lo > -COIN_DBL_MAX && (up >= COIN_DBL_MAX || v - lo <= up - v)
                                            ? ClpSimplex::atLowerBound
                                        : up < COIN_DBL_MAX ? ClpSimplex::atUpperBound
                                                            : ClpSimplex::isFree);
        }
        xb[best] = value_of(n + r) + theta;
        basics[best] = n + r;
        locked[best] = 1;
        done.push_back({w, best});
    }
    return 0;
}

}  // namespace qs

namespace {

bool basis_args(QSprob p, const void* cstat, const void* rstat, const char* where) {
    if (!p) return !fail(where, "no problem");
    if ((!cstat && p->lp.getNumCols() > 0) || (!rstat && p->lp.getNumRows() > 0))
        return !fail(where, "missing status array");
    return true;
}

int get_basis(QSprob p, char* cstat, char* rstat) {
    qs::tidy_status(p);
    const ClpSimplex& lp = p->lp;
    for (int j = 0; j < lp.getNumCols(); ++j) {
        ClpSimplex::Status s = lp.getColumnStatus(j);
        cstat[j] = s == ClpSimplex::basic ? '1' : s == ClpSimplex::atUpperBound ? '2' : '0';
    }
    for (int i = 0; i < lp.getNumRows(); ++i)
        rstat[i] = lp.getRowStatus(i) == ClpSimplex::basic ? '1' : '0';
    return 0;
}

int load_basis(QSprob p, const char* cstat, const char* rstat, const char* where) {
    ClpSimplex& lp = p->lp;
    int n = lp.getNumCols(), m = lp.getNumRows(), basic = 0;
    for (int j = 0; j < n; ++j) {
        if (cstat[j] != '0' && cstat[j] != '1' && cstat[j] != '2')
            return fail(where, "column status must be '0', '1' or '2'");
        basic += cstat[j] == '1';
    }
    for (int i = 0; i < m; ++i) {
        if (rstat[i] != '0' && rstat[i] != '1') return fail(where, "row status must be '0' or '1'");
        basic += rstat[i] == '1';
    }
    if (basic != m) return fail(where, "number of basic variables differs from number of rows");
    for (int j = 0; j < n; ++j)
        lp.setColumnStatus(j, cstat[j] == '1'   ? ClpSimplex::basic
                              : cstat[j] == '2' ? ClpSimplex::atUpperBound
                                                : ClpSimplex::atLowerBound);
    for (int i = 0; i < m; ++i)
        lp.setRowStatus(i, rstat[i] == '1' ? ClpSimplex::basic : qs::tight_row_status(*p, i));
    // A status that names a missing bound moves to the bound that exists.
    qs::tidy_status(p);
    qs::invalidate(p);
    return 0;
}

}  // namespace

extern "C" {

int QSget_basis_array(QSprob p, char* cstat, char* rstat) {
    if (!basis_args(p, cstat, rstat, "QSget_basis_array")) return 1;
    return get_basis(p, cstat, rstat);
}

int QSload_basis_array(QSprob p, const char* cstat, const char* rstat) {
    if (!basis_args(p, cstat, rstat, "QSload_basis_array")) return 1;
    return load_basis(p, cstat, rstat, "QSload_basis_array");
}

// The solver keeps its dual steepest-edge weights to itself, so the row norms given with a
// basis are placeholders (1.0) and the norms loaded with one are not used: a loaded basis
// starts its pricing weights afresh.
int QSget_basis_and_row_norms_array(QSprob p, char* cstat, char* rstat, double* rownorms) {
    const char* where = "QSget_basis_and_row_norms_array";
    if (!basis_args(p, cstat, rstat, where)) return 1;
    if (!rownorms && p->lp.getNumRows() > 0) return fail(where, "missing row-norm array");
    for (int i = 0; i < p->lp.getNumRows(); ++i) rownorms[i] = 1.0;
    return get_basis(p, cstat, rstat);
}

int QSload_basis_and_row_norms_array(QSprob p, const char* cstat, const char* rstat,
                                     const double* rownorms) {
    const char* where = "QSload_basis_and_row_norms_array";
    if (!basis_args(p, cstat, rstat, where)) return 1;
    if (!rownorms && p->lp.getNumRows() > 0) return fail(where, "missing row-norm array");
    return load_basis(p, cstat, rstat, where);
}

int QStest_row_norms(QSprob p) { return p ? 1 : 0; }

int QScompute_row_norms(QSprob p) { return p ? 0 : fail("QScompute_row_norms", "no problem"); }

int QSopt_pivotin_row(QSprob p, int rcnt, const int* rlist) {
    const char* where = "QSopt_pivotin_row";
    if (!p) return fail(where, "no problem");
    if (rcnt < 0 || (rcnt > 0 && !rlist)) return fail(where, "bad row list");
    std::vector<int> rows(rlist, rlist + rcnt);
    for (int r : rows)
        if (r < 0 || r >= p->lp.getNumRows()) return fail(where, "row out of range");
    if (qs::slacks_into_basis(p, rows)) return 1;
    qs::invalidate(p);
    return 0;
}

}  // extern "C"

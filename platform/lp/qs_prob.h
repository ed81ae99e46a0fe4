#pragma once
// The problem record behind QSprob and the helpers its operations share.

#include "platform/lp/qs_lp.h"

#include <ClpSimplex.hpp>

#include <string>
#include <vector>

namespace qs {
// A blank solver model to copy from: building one afresh spends most of its time on the
// solver's message tables, which a copy takes over in one block. The local-cut LPs create
// thousands of small problems per solve.
const ClpSimplex& blank_model();
}  // namespace qs

struct qsdata {
    qsdata() : lp(qs::blank_model()) {}

    ClpSimplex lp;                                   // rows, columns, bounds, basis, last solution
    std::string name;                                // problem name, written into files
    std::vector<char> sense;                         // 'E', 'G' or 'L' per row, in step with lp
    int primal_pricing = QS_PRICE_PDEVEX;            // parameter 0
    int dual_pricing = QS_PRICE_DSTEEP;              // parameter 2
    int display = 0;                                 // parameter 4: 0 silent, 1 solver log
    int max_iterations = QS_DEFAULT_MAX_ITERATIONS;  // parameter 5
    int scaling = 1;                                 // parameter 7: 0 off, 1 on
    int status = QS_LP_UNSOLVED;                     // status of the last solve
    bool solved = false;                             // a solve ran since the last change
    std::vector<double> infeas;                      // proof of infeasibility after status 2
};

namespace qs {

// Prints "<where>: <what>" on stderr; returns 1 so that callers can `return fail(...)`.
int fail(const char* where, const char* what);

// Any change to rows, columns, bounds or basis ends the validity of the last solution.
void invalidate(QSprob p);

bool is_infinite(double v);
double to_clp_bound(double v);

// Right-hand side of row i by its sense.
double row_rhs(const qsdata& p, int i);
// The tight status of row i's slack for its sense (at the bound its rhs sits on).
ClpSimplex::Status tight_row_status(const qsdata& p, int i);

// Duals with the sign rules of the interface: pi >= 0 on 'G', <= 0 on 'L'.
void signed_duals(const qsdata& p, double* pi);
// rc[j] = obj[j] - sum_i pi[i] a[i][j] for the given pi (objective taken as zero when phase1).
void reduced_costs(const qsdata& p, const double* pi, double* rc, bool phase1);
// Value of multipliers y as an infeasibility proof: y.rhs + sum_j min over [l_j,u_j] of
// -(yA)_j x_j. Positive proves infeasibility; -inf when an unbounded column defeats it.
double farkas_value(const qsdata& p, const double* y);

// Nonbasic statuses that point at an infinite bound are moved to a finite one (or free).
void tidy_status(QSprob p);
// Makes the slacks of the given rows basic, each replacing a basic variable chosen so the
// basis stays nonsingular. Rows whose slack is already basic are left alone.
int slacks_into_basis(QSprob p, const std::vector<int>& rows);

// Status of a solve stopped by the objective limit; never leaves the library.
constexpr int kObjectiveLimit = 100;

// Runs one simplex method (1 dual, 2 primal) on the current basis with the given limits and
// returns the QS status (or kObjectiveLimit).
int run_simplex(QSprob p, int method, int iteration_limit, double objective_limit);

}  // namespace qs

// Solving and the results of a solve: status, objective, x, duals, reduced costs and the
// proof of infeasibility.

#include "platform/lp/qs_prob.h"

#include <ClpDualRowDantzig.hpp>
#include <ClpDualRowSteepest.hpp>
#include <ClpFactorization.hpp>
#include <ClpPrimalColumnSteepest.hpp>
#include <CoinFinite.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using qs::fail;

// Fixed so that the solver's perturbations, and with them every result, repeat run to run.
constexpr int kSolverSeed = 1234567;
// A proof must be worth at least this much to count; the solver's own feasibility
// tolerance is 1e-7, so a smaller value says nothing.
constexpr double kProofMinimum = 1e-9;
// Problems of at most this many rows get the factorization for small bases.
constexpr int kSmallFactorRows = 100;
// A phase-one violation or a descent this small is the solver's rounding, not a fact.
constexpr double kFeasibilityTolerance = 1e-7;

void apply_parameters(QSprob p, int method, int iteration_limit, double objective_limit) {
    ClpSimplex& lp = p->lp;
    lp.setLogLevel(p->display ? 1 : 0);
    int want_scaling = p->scaling ? 1 : 0;
    if (lp.scalingFlag() != want_scaling) lp.scaling(want_scaling);
    lp.setMaximumIterations(iteration_limit);
    lp.setDualObjectiveLimit(objective_limit);
    bool dantzig = dynamic_cast<ClpDualRowDantzig*>(lp.dualRowPivot()) != nullptr;
    if (p->dual_pricing == QS_PRICE_DDANTZIG && !dantzig) {
        ClpDualRowDantzig rule;
        lp.setDualRowPivotAlgorithm(rule);
    } else if (p->dual_pricing == QS_PRICE_DSTEEP && dantzig) {
        ClpDualRowSteepest rule;
        lp.setDualRowPivotAlgorithm(rule);
    }
    if (!dynamic_cast<ClpPrimalColumnSteepest*>(lp.primalColumnPivot())) {
        ClpPrimalColumnSteepest devex(0);
        lp.setPrimalColumnPivotAlgorithm(devex);
    }
    lp.setRandomSeed(kSolverSeed);
    // Primal solves of small problems (the local-cut LPs) are factorized by the solver's code
    // for small bases: its general code spends more on setting up its areas than on the
    // pivots. Dual solves keep the general code, whose warm starts after added columns are
    // the shorter.
    ClpFactorization* factors = lp.factorization();
    bool small = method == 2 && lp.getNumRows() <= kSmallFactorRows;
    if (small && !factors->isDenseOrSmall()) {
        factors->setGoSmallThreshold(kSmallFactorRows);
        factors->goDenseOrSmall(lp.getNumRows());
    } else if (!small && factors->isDenseOrSmall()) {
        factors->forceOtherFactorization(0);
    }
}

int map_status(const ClpSimplex& lp, bool objective_limited) {
    switch (lp.status()) {
    case 0: return QS_LP_OPTIMAL;
    case 1:
        // The solver reports a stop at the objective limit as primal infeasible.
        if (objective_limited && lp.secondaryStatus() == 1) return qs::kObjectiveLimit;
        return QS_LP_INFEASIBLE;
    case 2: return QS_LP_UNBOUNDED;
    case 3: return lp.secondaryStatus() == 9 ? QS_LP_TIME_LIMIT : QS_LP_ITER_LIMIT;
    default: return QS_LP_UNSOLVED;
    }
}

void project_signs(const qsdata& p, std::vector<double>& y) {
    for (size_t i = 0; i < y.size(); ++i) {
        if (p.sense[i] == 'G' && y[i] < 0.0) y[i] = 0.0;
        if (p.sense[i] == 'L' && y[i] > 0.0) y[i] = 0.0;
    }
}

void normalise(std::vector<double>& y) {
    double big = 0.0;
    for (double v : y) big = std::max(big, std::fabs(v));
    if (big > 0.0)
        for (double& v : y) v /= big;
}

// Copies the columns of lp (matrix, bounds) into the arrays of a new problem.
void copy_columns(const ClpSimplex& lp, std::vector<CoinBigIndex>& starts, std::vector<int>& rows,
                  std::vector<double>& vals, std::vector<double>& lo, std::vector<double>& up) {
    const CoinPackedMatrix* a = lp.matrix();
    starts.assign(1, 0);
    for (int j = 0; j < lp.getNumCols(); ++j) {
        CoinBigIndex s = a->getVectorStarts()[j];
        for (int t = 0; t < a->getVectorLengths()[j]; ++t) {
            rows.push_back(a->getIndices()[s + t]);
            vals.push_back(a->getElements()[s + t]);
        }
        starts.push_back(static_cast<CoinBigIndex>(rows.size()));
        lo.push_back(lp.getColLower()[j]);
        up.push_back(lp.getColUpper()[j]);
    }
}

// What the phase-one problem says of the rows and bounds.
enum class Phase1 { feasible, infeasible, undecided };

// Phase-one problem: minimise the total violation of the rows, with one artificial column per
// direction a row can be violated in. It always has a solution, and its optimal duals are a
// proof of infeasibility whose value is the least violation. On infeasible, y holds the
// checked proof.
Phase1 phase_one(const qsdata& p, std::vector<double>& y) {
    const ClpSimplex& lp = p.lp;
    int m = lp.getNumRows();
    std::vector<CoinBigIndex> starts;
    std::vector<int> rows;
    std::vector<double> vals, lo, up;
    copy_columns(lp, starts, rows, vals, lo, up);
    std::vector<double> cost(lo.size(), 0.0);
    auto artificial = [&](int i, double coef) {
        rows.push_back(i);
        vals.push_back(coef);
        starts.push_back(static_cast<CoinBigIndex>(rows.size()));
        lo.push_back(0.0);
        up.push_back(COIN_DBL_MAX);
        cost.push_back(1.0);
    };
    for (int i = 0; i < m; ++i) {
        if (p.sense[i] != 'L') artificial(i, 1.0);
        if (p.sense[i] != 'G') artificial(i, -1.0);
    }
    ClpSimplex aux;
    aux.setLogLevel(0);
    aux.loadProblem(static_cast<int>(cost.size()), m, starts.data(), rows.data(), vals.data(),
                    lo.data(), up.data(), cost.data(), lp.getRowLower(), lp.getRowUpper());
    aux.setRandomSeed(kSolverSeed);
    aux.primal();
    if (aux.status() != 0) return Phase1::undecided;
    y.assign(aux.dualRowSolution(), aux.dualRowSolution() + m);
    project_signs(p, y);
    normalise(y);
    if (qs::farkas_value(p, y.data()) > kProofMinimum) return Phase1::infeasible;
    if (aux.objectiveValue() <= kFeasibilityTolerance) return Phase1::feasible;
    return Phase1::undecided;
}

// Whether the objective falls without limit along some direction d that keeps every row and
// bound of a feasible problem: the least c.d over that cone cut by |d_j| <= 1 is negative.
// The cut cone is bounded and holds 0, so this problem always has a solution. Sets *decided
// to false when the solver still fails on it.
bool has_descent_direction(const qsdata& p, bool* decided) {
    const ClpSimplex& lp = p.lp;
    int m = lp.getNumRows();
    std::vector<CoinBigIndex> starts;
    std::vector<int> rows;
    std::vector<double> vals, lo, up;
    copy_columns(lp, starts, rows, vals, lo, up);
    for (size_t j = 0; j < lo.size(); ++j) {
        lo[j] = lo[j] > -COIN_DBL_MAX ? 0.0 : -1.0;
        up[j] = up[j] < COIN_DBL_MAX ? 0.0 : 1.0;
    }
    std::vector<double> rlo(m), rup(m);
    for (int i = 0; i < m; ++i) {
        rlo[i] = p.sense[i] == 'L' ? -COIN_DBL_MAX : 0.0;
        rup[i] = p.sense[i] == 'G' ? COIN_DBL_MAX : 0.0;
    }
    ClpSimplex aux;
    aux.setLogLevel(0);
    aux.loadProblem(lp.getNumCols(), m, starts.data(), rows.data(), vals.data(), lo.data(),
                    up.data(), lp.getObjCoefficients(), rlo.data(), rup.data());
    aux.setRandomSeed(kSolverSeed);
    aux.primal();
    *decided = aux.status() == 0;
    return *decided && aux.objectiveValue() < -kFeasibilityTolerance;
}

// A row without a nonzero coefficient whose bound cannot hold (0 <= -3) makes the problem
// infeasible by itself; its unit multiplier is the proof. The solver itself may give up on
// such a row, so it is looked for before anything else.
bool empty_row_proof(const qsdata& p, std::vector<double>& y) {
    const CoinPackedMatrix* a = p.lp.matrix();
    int m = p.lp.getNumRows();
    std::vector<char> used(m, 0);
    for (int j = 0; j < p.lp.getNumCols(); ++j) {
        CoinBigIndex s = a->getVectorStarts()[j];
        for (int t = 0; t < a->getVectorLengths()[j]; ++t)
            if (a->getElements()[s + t] != 0.0) used[a->getIndices()[s + t]] = 1;
    }
    for (int i = 0; i < m; ++i) {
        if (used[i]) continue;
        double rhs = qs::row_rhs(p, i);
        double sign = (p.sense[i] == 'G' || (p.sense[i] == 'E' && rhs > 0.0)) ? 1.0 : -1.0;
        if (sign * rhs > kProofMinimum) {
            y.assign(m, 0.0);
            y[i] = sign;
            return true;
        }
    }
    return false;
}

}  // namespace

namespace qs {

void signed_duals(const qsdata& p, double* pi) {
    const double* d = p.lp.dualRowSolution();
    int m = p.lp.getNumRows();
    for (int i = 0; i < m; ++i) {
        double v = d ? d[i] : 0.0;
        // A dual of the wrong sign, within the solver's tolerance, would make bounds built on
        // the duals invalid; zero is as good for the basis and safe for the bounds.
        if (p.sense[i] == 'G' && v < 0.0) v = 0.0;
        if (p.sense[i] == 'L' && v > 0.0) v = 0.0;
        pi[i] = v;
    }
}

void reduced_costs(const qsdata& p, const double* pi, double* rc, bool phase1) {
    const CoinPackedMatrix* a = p.lp.matrix();
    const double* obj = p.lp.getObjCoefficients();
    int n = p.lp.getNumCols();
    for (int j = 0; j < n; ++j) {
        double s = phase1 ? 0.0 : obj[j];
        CoinBigIndex st = a->getVectorStarts()[j];
        for (int t = 0; t < a->getVectorLengths()[j]; ++t)
            s -= pi[a->getIndices()[st + t]] * a->getElements()[st + t];
        rc[j] = s;
    }
}

double farkas_value(const qsdata& p, const double* y) {
    int n = p.lp.getNumCols(), m = p.lp.getNumRows();
    double value = 0.0;
    for (int i = 0; i < m; ++i) value += y[i] * row_rhs(p, i);
    std::vector<double> rc(n);
    reduced_costs(p, y, rc.data(), true);
    const double* lo = p.lp.getColLower();
    const double* up = p.lp.getColUpper();
    for (int j = 0; j < n; ++j) {
        if (rc[j] > 0.0) {
            if (lo[j] <= -COIN_DBL_MAX) {
                if (rc[j] > 1e-12) return -std::numeric_limits<double>::infinity();
                continue;
            }
            value += rc[j] * lo[j];
        } else if (rc[j] < 0.0) {
            if (up[j] >= COIN_DBL_MAX) {
                if (rc[j] < -1e-12) return -std::numeric_limits<double>::infinity();
                continue;
            }
            value += rc[j] * up[j];
        }
    }
    return value;
}

void tidy_status(QSprob p) {
    ClpSimplex& lp = p->lp;
    if (!lp.statusExists()) lp.createStatus();
    const double* lo = lp.getColLower();
    const double* up = lp.getColUpper();
    for (int j = 0; j < lp.getNumCols(); ++j) {
        ClpSimplex::Status s = lp.getColumnStatus(j);
        if (s == ClpSimplex::basic) continue;
        bool ok = (s == ClpSimplex::atLowerBound && lo[j] > -COIN_DBL_MAX) ||
                  (s == ClpSimplex::atUpperBound && up[j] < COIN_DBL_MAX) ||
                  (s == ClpSimplex::isFree && lo[j] <= -COIN_DBL_MAX && up[j] >= COIN_DBL_MAX);
        if (!ok) {
            if (lo[j] > -COIN_DBL_MAX)
                lp.setColumnStatus(j, ClpSimplex::atLowerBound);
            else if (up[j] < COIN_DBL_MAX)
                lp.setColumnStatus(j, ClpSimplex::atUpperBound);
            else
                lp.setColumnStatus(j, ClpSimplex::isFree);
        }
    }
    for (int i = 0; i < lp.getNumRows(); ++i)
        if (lp.getRowStatus(i) != ClpSimplex::basic) lp.setRowStatus(i, tight_row_status(*p, i));
}

int run_simplex(QSprob p, int method, int iteration_limit, double objective_limit) {
    tidy_status(p);
    apply_parameters(p, method, iteration_limit, objective_limit);
    if (method == 1)
        p->lp.dual(0, 0);
    else
        p->lp.primal(0, 0);
    // Optimal when scaled but not when unscaled: let the primal method clean up from there.
    if (p->lp.status() == 0 && p->lp.secondaryStatus() >= 2 && p->lp.secondaryStatus() <= 4)
        p->lp.primal(1, 0);
    return map_status(p->lp, objective_limit < COIN_DBL_MAX);
}

}  // namespace qs

namespace {

// The dual method leaves a ray when it finds the problem infeasible; its sign is the
// solver's, so both directions are tried. True, with y, when one checks as a proof.
bool ray_proof(QSprob p, std::vector<double>& y) {
    int m = p->lp.getNumRows();
    double* ray = p->lp.infeasibilityRay();
    if (!ray) return false;
    bool proved = false;
    y.assign(m, 0.0);
    for (double sign : {-1.0, 1.0}) {
        for (int i = 0; i < m; ++i) y[i] = sign * ray[i];
        project_signs(*p, y);
        normalise(y);
        if (qs::farkas_value(*p, y.data()) > kProofMinimum) {
            proved = true;
            break;
        }
    }
    delete[] ray;
    return proved;
}

// Solves a problem now known to be feasible with a bounded objective: the primal method
// from the current basis, then from the slack basis, then the dual method from there.
int resolve_bounded(QSprob p) {
    int s = qs::run_simplex(p, 2, p->max_iterations, COIN_DBL_MAX);
    if (s == QS_LP_OPTIMAL || s == QS_LP_ITER_LIMIT || s == QS_LP_TIME_LIMIT) return s;
    for (int method : {2, 1}) {
        p->lp.createStatus();
        s = qs::run_simplex(p, method, p->max_iterations, COIN_DBL_MAX);
        if (s == QS_LP_OPTIMAL || s == QS_LP_ITER_LIMIT || s == QS_LP_TIME_LIMIT) return s;
    }
    return QS_LP_UNSOLVED;
}

// The solver's word on infeasibility or unboundedness is not taken as it stands: infeasible
// only with a proof that checks, unbounded only when the problem is feasible and a direction
// of descent exists. Limits stop a solve and stand. Fills p->infeas on infeasible.
int settle_status(QSprob p, int method, int s) {
    if (s == QS_LP_OPTIMAL || s == QS_LP_ITER_LIMIT || s == QS_LP_TIME_LIMIT) return s;
    std::vector<double> y;
    if (empty_row_proof(*p, y) || (s == QS_LP_INFEASIBLE && method == 1 && ray_proof(p, y))) {
        p->infeas = std::move(y);
        return QS_LP_INFEASIBLE;
    }
    switch (phase_one(*p, y)) {
    case Phase1::infeasible:
        p->infeas = std::move(y);
        return QS_LP_INFEASIBLE;
    case Phase1::undecided:
        return QS_LP_UNSOLVED;
    case Phase1::feasible:
        break;
    }
    bool decided = false;
    if (has_descent_direction(*p, &decided)) return QS_LP_UNBOUNDED;
    if (!decided) return QS_LP_UNSOLVED;
    return resolve_bounded(p);
}

int optimize(QSprob p, int method, int* status, const char* where) {
    if (!p) return fail(where, "no problem");
    bool changed = !p->solved;
    p->infeas.clear();
    int s = qs::run_simplex(p, method, p->max_iterations, COIN_DBL_MAX);
    // The engine's problems end here, optimal, on their first run.
    if (s != QS_LP_OPTIMAL) s = settle_status(p, method, s);
    // A solve stopped by its limit before its first iteration computes nothing: the solver's
    // arrays still hold the solution from before the last change (x off a moved bound, an
    // objective of another basis), and must not be read as this solve's results.
    p->solved = !(changed && s == QS_LP_ITER_LIMIT && p->lp.numberIterations() == 0);
    p->status = s;
    if (status) *status = s;
    return 0;
}

bool has_solution(QSprob p, const char* where, const void* out) {
    if (!p) return !fail(where, "no problem");
    if (!out) return !fail(where, "no output array");
    if (!p->solved) return !fail(where, "no solution since the last change");
    return true;
}

}  // namespace

extern "C" {

int QSopt_dual(QSprob p, int* status) { return optimize(p, 1, status, "QSopt_dual"); }

int QSopt_primal(QSprob p, int* status) { return optimize(p, 2, status, "QSopt_primal"); }

int QSget_status(QSprob p, int* status) {
    if (!p || !status) return fail("QSget_status", "no problem or no status");
    *status = p->status;
    return 0;
}

int QSget_objval(QSprob p, double* value) {
    if (!has_solution(p, "QSget_objval", value)) return 1;
    *value = p->lp.objectiveValue();
    return 0;
}

int QSget_x_array(QSprob p, double* x) {
    if (!has_solution(p, "QSget_x_array", x)) return 1;
    std::copy(p->lp.primalColumnSolution(), p->lp.primalColumnSolution() + p->lp.getNumCols(), x);
    return 0;
}

int QSget_pi_array(QSprob p, double* pi) {
    if (!has_solution(p, "QSget_pi_array", pi)) return 1;
    qs::signed_duals(*p, pi);
    return 0;
}

int QSget_rc_array(QSprob p, double* rc) {
    if (!has_solution(p, "QSget_rc_array", rc)) return 1;
    // From the sign-corrected duals, so that x, pi and rc make one consistent bound.
    std::vector<double> pi(p->lp.getNumRows());
    qs::signed_duals(*p, pi.data());
    qs::reduced_costs(*p, pi.data(), rc, false);
    return 0;
}

int QSget_infeas_array(QSprob p, double* pi) {
    if (!has_solution(p, "QSget_infeas_array", pi)) return 1;
    if (p->status != QS_LP_INFEASIBLE) return qs::fail("QSget_infeas_array", "problem is not infeasible");
    std::copy(p->infeas.begin(), p->infeas.end(), pi);
    return 0;
}

}  // extern "C"

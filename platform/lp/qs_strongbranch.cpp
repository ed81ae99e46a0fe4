// Strong branching: trial dual solves with one column's bound moved, undone exactly.

#include "platform/lp/qs_prob.h"

#include <algorithm>
#include <cmath>

namespace {

using qs::fail;

// Everything a trial solve changes in the solver, so that it can be put back bit for bit.
struct SavedState {
    std::vector<unsigned char> status;
    std::vector<double> x, activity, duals, djs;
    double objective;
    int problem_status, secondary_status, iterations, max_iterations;
    double objective_limit;

    // Taken before any trial, because each trial's run_simplex rewrites the statuses, solution
    // arrays, iteration limit and objective limit in place; the copies assume the column and row
    // counts stay the same until Restore.
    explicit SavedState(const ClpSimplex& lp)
        : status(lp.statusArray(), lp.statusArray() + lp.getNumCols() + lp.getNumRows()),
          x(lp.primalColumnSolution(), lp.primalColumnSolution() + lp.getNumCols()),
          activity(lp.primalRowSolution(), lp.primalRowSolution() + lp.getNumRows()),
          duals(lp.dualRowSolution(), lp.dualRowSolution() + lp.getNumRows()),
          djs(lp.dualColumnSolution(), lp.dualColumnSolution() + lp.getNumCols()),
          objective(lp.objectiveValue()), problem_status(lp.status()),
          secondary_status(lp.secondaryStatus()), iterations(lp.numberIterations()),
          max_iterations(lp.maximumIterations()), objective_limit(lp.dualObjectiveLimit()) {}

    void Restore(ClpSimplex& lp) const {
        std::copy(status.begin(), status.end(), lp.statusArray());
        std::copy(x.begin(), x.end(), lp.primalColumnSolution());
        std::copy(activity.begin(), activity.end(), lp.primalRowSolution());
        std::copy(duals.begin(), duals.end(), lp.dualRowSolution());
        std::copy(djs.begin(), djs.end(), lp.dualColumnSolution());
        lp.setObjectiveValue(objective);
        lp.setProblemStatus(problem_status);
        lp.setSecondaryStatus(secondary_status);
        lp.setNumberIterations(iterations);
        lp.setMaximumIterations(max_iterations);
        lp.setDualObjectiveLimit(objective_limit);
    }
};

// Objective of one trial, read as the interface promises: capped at objbound, objbound when
// the side is infeasible, the unchanged objective when the solver gives no answer.
double trial_value(QSprob p, int status, double base, double objbound) {
    // Optimal and iteration-limited trials are clamped into [base, objbound]. For example, with
    // base 10 and objbound 12, an objective of 9.9999999 reads as 10 and one of 15 reads as 12.
    switch (status) {
    case QS_LP_OPTIMAL:
    case QS_LP_ITER_LIMIT:
        return std::min(std::max(p->lp.objectiveValue(), base), objbound);
    case QS_LP_INFEASIBLE:
    // A stop at the objective limit counts as reaching objbound, just as an infeasible side does.
    case qs::kObjectiveLimit: return objbound;
    default: return base;
    }
}

}  // namespace

extern "C" {

int QSopt_strongbranch(QSprob p, int ncand, const int* candidatelist, const double* xlist,
                       double* down_vals, double* up_vals, int iterations, double objbound) {
    const char* where = "QSopt_strongbranch";
    if (!p) return fail(where, "no problem");
    if (ncand < 0 || iterations < 0 || std::isnan(objbound)) return fail(where, "bad argument");
    if (ncand == 0) return 0;
    if (!candidatelist || !down_vals || !up_vals) return fail(where, "missing array");
    // The trials warm-start from this optimal basis, and base is taken as its objective.
    if (!p->solved || p->status != QS_LP_OPTIMAL) return fail(where, "needs an optimal solution");
    ClpSimplex& lp = p->lp;
    int n = lp.getNumCols();
    for (int k = 0; k < ncand; ++k)
        if (candidatelist[k] < 0 || candidatelist[k] >= n) return fail(where, "column out of range");

    const SavedState saved(lp);
    double base = saved.objective;
    // An infinite objbound becomes COIN_DBL_MAX, so the trials run with no objective limit.
    double limit = qs::is_infinite(objbound) ? COIN_DBL_MAX : objbound;
    for (int k = 0; k < ncand; ++k) {
        int j = candidatelist[k];
        double xj = xlist ? xlist[k] : saved.x[j];
        double lo = lp.getColLower()[j], up = lp.getColUpper()[j];
        for (int side = 0; side < 2; ++side) {
            double& out = side == 0 ? down_vals[k] : up_vals[k];
            // For xj = 2.4, the down side sets the upper bound to 2 and the up side sets the lower
            // bound to 3. For an integral xj, both sides use xj itself.
            double bound = side == 0 ? std::floor(xj) : std::ceil(xj);
            // A rounded bound outside the column's range makes that side infeasible, so it is
            // scored objbound without a solve.
            if ((side == 0 && bound < lo) || (side == 1 && bound > up)) {
                out = objbound;
                continue;
            }
            if (side == 0)
                lp.setColumnUpper(j, bound);
            else
                lp.setColumnLower(j, bound);
            // This is the dual method, capped at the caller's iterations, starting from the basis
            // restored after the previous trial.
            int status = qs::run_simplex(p, 1, iterations, limit);
            out = trial_value(p, status, base, objbound);
            // The bound is put back before Restore, so each trial starts from exactly the saved
            // problem and solution.
            if (side == 0)
                lp.setColumnUpper(j, up);
            else
                lp.setColumnLower(j, lo);
            saved.Restore(lp);
        }
    }
    return 0;
}

}  // extern "C"

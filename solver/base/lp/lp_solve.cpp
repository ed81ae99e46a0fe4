// Solving the LP: full solves, solves under an iteration limit and strong branching.

#include <cstdio>

#include "solver/base/lp/lp_handle.h"
#include "solver/base/lp/lp_problem.h"

namespace {

// The iteration limit the engine derives from its iteration counts.
int limit_from(int iterations)
{
    // The fractional part is dropped: 100 iterations give a limit of 26, 10 give 3, and 0 gives 1,
    // so the limit is never below 1 for non-negative input.
    return static_cast<int>(iterations * 0.25 + 1.0);
}

void progress(const char *line)
{
    fprintf(stdout, "%s\n", line);
    fflush(stdout);
}

// Leaves the problem and its basis on disk so that a stalled solve can be studied.
int dump_stalled(QSprob p, bool dual)
{
    // Dual and primal stalls use different file names, so one method's dump never overwrites the
    // other's.
    const char *lpname = dual ? "iter.lp" : "piter.lp";
    const char *basname = dual ? "iter.bas" : "piter.bas";
    char line[64];
    int rc = QSwrite_prob(p, lpname, "LP");
    if (rc) {
        fprintf(stderr, "QSwrite_prob failed\n");
        return rc;
    }
    snprintf(line, sizeof line, "Saved LP as %s", lpname);
    progress(line);
    // The basis is written only after the problem file succeeded, and the first failure ends the
    // dump with its code.
    rc = QSwrite_basis(p, nullptr, basname);
    if (rc) {
        fprintf(stderr, "QSwrite_basis failed\n");
        return rc;
    }
    snprintf(line, sizeof line, "Saved LP as %s", basname);
    progress(line);
    return 0;
}

}  // namespace

// Method 1 runs dual simplex and 2 primal simplex; 3 and any other value return 1 without solving.
// The result is 0 for optimal and 2 for infeasible. A failing library call or a failing dump
// passes its own code back; any other status, limits included, gives 1.
int KSlp_opt(lp_handle *lp, int method)
{
    QSprob p = lp_problem(lp);
    int status = 0;
    int rc = 0;
    bool dual = true;
    switch (method) {
    case 1:
        rc = QSopt_dual(p, &status);
        if (rc) {
            fprintf(stderr, "QSopt_dual failed\n");
            return rc;
        }
        break;
    case 2:
        dual = false;
        rc = QSopt_primal(p, &status);
        if (rc) {
            fprintf(stderr, "QSopt_primal failed\n");
            return rc;
        }
        break;
    case 3:
        fprintf(stderr, "qsopt does not yet have a barrier code\n");
        return 1;
    default:
        fprintf(stderr, "Nonexistent method in KSlp_opt\n");
        return 1;
    }

    // Hitting the iteration limit leaves files behind, but the status is still not optimal, so the
    // call ends with 1 unless the dump itself fails.
    if (status == QS_LP_ITER_LIMIT) {
        progress(dual ? "Dual LP Solver reached iteration limit" : "Primal LP Solver reached iteration limit");
        rc = dump_stalled(p, dual);
        if (rc) return rc;
    } else if (status == QS_LP_TIME_LIMIT) {
        progress(dual ? "Dual LP Solver reached time limit" : "Primal LP Solver reached time limit");
    }

    // Infeasible is checked before optimal so that branching callers can tell 2 apart from the
    // general failure 1.
    if (status == QS_LP_INFEASIBLE) return 2;
    if (status == QS_LP_OPTIMAL) return 0;
    fprintf(stderr, "no optimal LP-solution exists: %d\n", status);
    return 1;
}

// Runs dual simplex under the limit from limit_from and maps the outcome into *status: 3
// infeasible, 2 unbounded, 1 unsolved, 0 for anything else, including a stop at the limit. The
// result is 1 after any library failure, and *status is written only when the solve itself
// succeeded.
int KSlp_limited_dualopt(lp_handle *lp, int iterations, int *status)
{
    QSprob p = lp_problem(lp);
    int rc = 0;
    int saved = -1;
    int lpstatus = 0;
    int restore;

    // If the old limit cannot be read, the call records a failure but still solves, and saved = -1
    // makes the cleanup restore the library default instead.
    if (QSget_param(p, QS_PARAM_SIMPLEX_MAX_ITERATIONS, &saved)) {
        fprintf(stderr, "QSget_param failed\n");
        saved = -1;
        rc = 1;
    }
    if (QSset_param(p, QS_PARAM_SIMPLEX_MAX_ITERATIONS, limit_from(iterations))) {
        fprintf(stderr, "QSset_param failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (QSopt_dual(p, &lpstatus)) {
        fprintf(stderr, "QSopt_dual failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (status != nullptr) {
        switch (lpstatus) {
        case QS_LP_INFEASIBLE:
            *status = 3;
            break;
        case QS_LP_UNBOUNDED:
            *status = 2;
            break;
        case QS_LP_UNSOLVED:
            fprintf(stderr, "no optimal LP-solution exists\n");
            *status = 1;
            break;
        default:
            *status = 0;
            break;
        }
    }

CLEANUP:
    // Without the old limit, the library default: a limit left in place would stop every
    // later solve of this LP early.
    restore = saved >= 0 ? saved : QS_DEFAULT_MAX_ITERATIONS;
    if (QSset_param(p, QS_PARAM_SIMPLEX_MAX_ITERATIONS, restore)) {
        fprintf(stderr, "QSset_param failed\n");
        rc = 1;
    }
    return rc;
}

// downpen and uppen receive one penalty per candidate. Each trial solve is capped by the same
// limit formula as the limited dual solve.
int KSlp_strongbranch(lp_handle *lp, const int *candidates, int ncand, double *downpen,
                      double *uppen, int iterations, double upperbound)
{
    int rc = QSopt_strongbranch(lp_problem(lp), ncand, candidates, nullptr, downpen, uppen,
                                limit_from(iterations), upperbound);
    if (rc) fprintf(stderr, "QSopt_strongbranch failed\n");
    return rc;
}

#include "solver/base/lp/lp_handle.h"

#include <cstdio>

#include "platform/lp/qs_lp.h"
#include "solver/base/util/allocator.h"

namespace {

// Sets the parameters in order up to the first failure.
int set_params(QSprob p, const int (*params)[2], int count)
{
    // Stops at the first failing parameter and returns the library's code: earlier parameters stay
    // set and later ones are never tried.
    for (int i = 0; i < count; i++) {
        int rc = QSset_param(p, params[i][0], params[i][1]);
        if (rc) {
            fprintf(stderr, "QSset_param failed\n");
            return rc;
        }
    }
    return 0;
}

}  // namespace

int KSlp_init(lp_handle **lp)
{
    // Releasing first keeps a handle already in *lp from leaking.
    KSlp_release(lp);
    *lp = static_cast<lp_handle *>(KSutil_alloc_bytes(sizeof(lp_handle)));
    if (*lp == nullptr) {
        fprintf(stderr, "Out of memory in KSlp_init\n");
        return 1;
    }
    (*lp)->problem = nullptr;
    return 0;
}

void KSlp_release(lp_handle **lp)
{
    if (*lp == nullptr) return;
    if ((*lp)->problem != nullptr) QSfree_prob((*lp)->problem);
    KSutil_free_bytes(*lp);
    *lp = nullptr;
}

void KSlp_free_problem(lp_handle **lp)
{
    if (*lp == nullptr) return;
    if ((*lp)->problem != nullptr) QSfree_prob((*lp)->problem);
    (*lp)->problem = nullptr;
}

int KSlp_create(lp_handle *lp, const char *name)
{
    static const int params[][2] = {{QS_PARAM_DUAL_PRICING, QS_PRICE_DSTEEP},
                                    {QS_PARAM_SIMPLEX_SCALING, 0}};
    if (lp == nullptr) {
        fprintf(stderr, "KSlp_create called without an lp structure\n");
        return 1;
    }
    // The new problem is made before the old one is freed, so a failed create leaves the handle's
    // problem as it was.
    QSprob p = QScreate_prob(name, QS_MIN);
    if (p == nullptr) {
        fprintf(stderr, "QScreate_prob failed\n");
        return 1;
    }
    // A problem already in the handle would otherwise be lost with its memory.
    if (lp->problem != nullptr) QSfree_prob(lp->problem);
    lp->problem = p;
    // The count 2 must match the rows of params. If a parameter fails, the new problem still stays
    // in the handle.
    return set_params(p, params, 2);
}

int KSlp_load_problem(lp_handle *lp, const char *name, int ncols, int nrows, int objsense,
                      const double *obj, const double *rhs, const char *sense, const int *matbeg,
                      const int *matcnt, const int *matind, const double *matval,
                      const double *lower, const double *upper)
{
    static const int params[][2] = {{QS_PARAM_DUAL_PRICING, QS_PRICE_DSTEEP},
                                    {QS_PARAM_SIMPLEX_DISPLAY, 0},
                                    {QS_PARAM_SIMPLEX_SCALING, 0}};
    if (lp == nullptr) {
        fprintf(stderr, "KSlp_load_problem called without an lp structure\n");
        return 1;
    }
    // The library takes matcnt before matbeg, the reverse of this function's parameter order.
    QSprob p = QSload_prob(name, ncols, nrows, matcnt, matbeg, matind, matval, objsense, obj, rhs,
                           sense, lower, upper, nullptr, nullptr);
    if (p == nullptr) {
        fprintf(stderr, "QSload_prob failed\n");
        return 1;
    }
    if (lp->problem != nullptr) QSfree_prob(lp->problem);
    lp->problem = p;
    // The count 3 matches the three rows of params. A failure here leaves the new problem loaded.
    return set_params(p, params, 3);
}

int KSlp_tune_small(lp_handle *lp)
{
    static const int params[][2] = {{QS_PARAM_PRIMAL_PRICING, QS_PRICE_PDEVEX},
                                    {QS_PARAM_DUAL_PRICING, QS_PRICE_DDANTZIG},
                                    {QS_PARAM_SIMPLEX_DISPLAY, 0},
                                    {QS_PARAM_SIMPLEX_SCALING, 0}};
    if (lp == nullptr) {
        fprintf(stderr, "KSlp_tune_small called without an LP\n");
        return 1;
    }
    // The count 4 matches the table; the parameters go to whatever problem the handle holds now.
    return set_params(lp->problem, params, 4);
}

int KSlp_force_perturb(lp_handle *lp)
{
    if (lp == nullptr) {
        fprintf(stderr, "KSlp_force_perturb called without an lp\n");
        return 1;
    }
    // There is nothing to change, so with a handle the result is always 0.
    return 0;
}

int KSlp_disable_presolve(lp_handle *lp)
{
    if (lp == nullptr) {
        // The same words as KSlp_tune_small: callers and logs know this line.
        fprintf(stderr, "KSlp_tune_small called without an LP\n");
        return 1;
    }
    return 0;
}

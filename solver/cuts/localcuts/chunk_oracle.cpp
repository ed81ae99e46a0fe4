// Chunk records and the exact oracle over the tiny tour solvers.

#include <climits>
#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/cuts/localcuts/chunk.h"
#include "solver/cuts/localcuts/tiny_bnb.h"
#include "solver/cuts/localcuts/tiny_bnc.h"

namespace {

// Builds chunk graphs and answers the oracle's question for an inequality by handing the chunk to
// two small tour solvers in turn. KSchunk_oracle converts the chunk into a solver instance with
// one extra node. It runs the branch-and-bound solver first and falls back to the branch-and-cut
// solver only when the first returns 1. Any answer passes through take_answer, which recomputes
// the value exactly and rejects results that contradict the bound. The solver pair is read through
// a per-thread pointer that KSchunk_oracle_set_solvers can replace.
const KSchunk_oracle_solvers real_solvers = {KStiny_bnb_msp, KStiny_bnc_msp};
// Thread-local, so a substitute installed by one thread does not affect the oracle in other
// threads.
thread_local const KSchunk_oracle_solvers *solvers = &real_solvers;

// A solver's answer to the oracle's question. The value must be a tour value in the int range
// and, with the bound, above the right-hand side: a solver that contradicts its own bound
// gives no answer to trust.
int take_answer(const KSchunk_graph *c, const chunk_inequality *ineq, int bound, double objval, const int *xsol,
                int *tour, int *value, const char *who)
{
    // This first check uses the solver's own double, before the exact sum is known.
    if (bound && objval <= static_cast<double>(ineq->rhs)) {
        printf("%s obj %.0f c->rhs %.0f, should have reported infeas\n", who, objval,
               static_cast<double>(ineq->rhs));
        return -1;
    }
    // The value is the tour's sum of coefficients, recomputed exactly; the solver's double may
    // be rounded for large coefficients.
    long long sum = 0;
    // Only the first ecount entries are summed. The extra node's edges have length 0 and add
    // nothing.
    if (xsol != nullptr) {
        for (int e = 0; e < c->ecount; e++) sum += static_cast<long long>(ineq->coef[e]) * xsol[e];
    } else {
        // Keeps the double within long long range, so the cast below is defined.
        if (objval > 4.0e18 || objval < -4.0e18) return -1;
        sum = static_cast<long long>(objval);
    }
    if (sum > INT_MAX || sum < INT_MIN) {
        fprintf(stderr, "KSchunk_oracle value %lld outside the int range\n", sum);
        return -1;
    }
    if (bound && sum <= ineq->rhs) {
        printf("%s obj %.0f c->rhs %.0f, should have reported infeas\n", who, objval,
               static_cast<double>(ineq->rhs));
        return -1;
    }
    if (value != nullptr) *value = static_cast<int>(sum);
    // A non-null tour implies KSchunk_oracle allocated xsol, so the copy reads valid memory.
    if (tour != nullptr)
        for (int e = 0; e < c->ecount; e++) tour[e] = xsol[e];
    return 0;
}

} // namespace

// Passing nullptr restores the real solvers, for the calling thread only.
void KSchunk_oracle_set_solvers(const KSchunk_oracle_solvers *s)
{
    solvers = (s != nullptr) ? s : &real_solvers;
}

KSchunk_graph *KSchunk_graph_alloc(int ncount, int ecount)
{
    KSchunk_graph *c = static_cast<KSchunk_graph *>(KSutil_alloc_bytes(sizeof(KSchunk_graph)));
    if (c == nullptr) {
        printf("out of memory in KSchunk_graph_alloc\n");
        return nullptr;
    }
    c->ncount = ncount;
    c->ecount = ecount;
    c->end0 = KSutil_alloc_array_nonzero<int>(ecount);
    c->end1 = KSutil_alloc_array_nonzero<int>(ecount);
    c->fixed = KSutil_alloc_array_nonzero<int>(ecount);
    c->weight = KSutil_alloc_array_nonzero<double>(ecount);
    c->inner = KSutil_alloc_array_nonzero<int>(ncount);
    c->origs = KSutil_alloc_array_nonzero<int *>(ncount);
    if (c->end0 == nullptr || c->end1 == nullptr || c->fixed == nullptr || c->weight == nullptr ||
        c->inner == nullptr || c->origs == nullptr) {
        printf("out of memory in KSchunk_graph_alloc\n");
        // The origs entries are not yet cleared, so origs is freed here. Otherwise
        // KSchunk_graph_free would walk and free its uninitialised entries.
        if (c->origs != nullptr) {
            KSutil_free_bytes(c->origs);
            c->origs = nullptr;
        }
        KSchunk_graph_free(c);
        return nullptr;
    }
    // Cleared so that KSchunk_graph_free can release each entry with KSutil_free_if.
    for (int i = 0; i < ncount; i++) c->origs[i] = nullptr;
    return c;
}

void KSchunk_graph_free(KSchunk_graph *c)
{
    if (c == nullptr) return;
    if (c->origs != nullptr) {
        for (int i = 0; i < c->ncount; i++) KSutil_free_if(c->origs[i]);
        KSutil_free_bytes(c->origs);
    }
    KSutil_free_if(c->end0);
    KSutil_free_if(c->end1);
    KSutil_free_if(c->fixed);
    KSutil_free_if(c->weight);
    KSutil_free_if(c->inner);
    KSutil_free_bytes(c);
}

// Returns 0 with an answer, 1 when both solvers stop without one, 2 passed straight through from
// either solver, and -1 on any error. timer must be non-null.
int KSchunk_oracle(const KSchunk_graph *c, const chunk_inequality *ineq, int *tour, int *value, int bound,
                   int nodelimit, KSchunk_oracle_timing *timer)
{
    KSutil_stopwatch_begin(&timer->all);
    // Chunk node i becomes node i+1, and node 0 is joined to every chunk node. For example, ncount
    // 4 and ecount 5 give n 5, m 9 and 18 elist entries.
    const int n = c->ncount + 1, m = c->ecount + c->ncount;
    int rval = -1;
    double objval = 0.0, rhs = static_cast<double>(ineq->rhs);
    const double *bp = bound ? &rhs : nullptr;
    int *elist = KSutil_alloc_array_nonzero<int>(2 * m), *elen = KSutil_alloc_array_nonzero<int>(m);
    int *lower = KSutil_alloc_array_nonzero<int>(m), *upper = KSutil_alloc_array_nonzero<int>(m);
    int *xsol = (tour != nullptr) ? KSutil_alloc_array_nonzero<int>(m) : nullptr;
    if (elist == nullptr || elen == nullptr || lower == nullptr || upper == nullptr ||
        (tour != nullptr && xsol == nullptr)) {
        fprintf(stderr, "Out of memory in KSchunk_oracle\n");
        goto CLEANUP;
    }
    for (int e = 0; e < c->ecount; e++) {
        elist[2 * e] = c->end0[e] + 1;
        elist[2 * e + 1] = c->end1[e] + 1;
        elen[e] = ineq->coef[e];
        // A fixed value of 1 forces the edge in and 0 forces it out. Any other value leaves the
        // edge free in [0, 1].
        lower[e] = (c->fixed[e] == 1) ? 1 : 0;
        upper[e] = (c->fixed[e] == 0) ? 0 : 1;
    }
    for (int i = 0; i < c->ncount; i++) {
        const int e = c->ecount + i;
        elist[2 * e] = 0;
        elist[2 * e + 1] = i + 1;
        elen[e] = 0;
        lower[e] = 0;
        // An inner node may not touch node 0. Any other node may use its node-0 edge up to twice.
        upper[e] = c->inner[i] ? 0 : 2;
    }

    KSutil_stopwatch_begin(&timer->bnbtsp);
    // The branch-and-bound solver gets twenty times the node limit. Only its rval 1 leads on to
    // the branch-and-cut solver.
    rval = solvers->bnb(n, m, elist, elen, 0, lower, upper, bp, -1, &objval, xsol, 20 * nodelimit);
    KSutil_stopwatch_end(&timer->bnbtsp, 0);
    if (rval == 2) goto CLEANUP;
    if (rval == 0) {
        rval = take_answer(c, ineq, bound, objval, xsol, tour, value, "bnbtsp");
        goto CLEANUP;
    }
    if (rval != 1) {
        fprintf(stderr, "KStiny_bnb_msp rval %d\n", rval);
        rval = -1;
        goto CLEANUP;
    }

    KSutil_stopwatch_begin(&timer->tinytsp);
    rval = solvers->bnc(n, m, elist, elen, 0, lower, upper, bp, -1, &objval, xsol, 1, nodelimit);
    KSutil_stopwatch_end(&timer->tinytsp, 0);
    if (rval == 2) goto CLEANUP;
    if (rval == 0) {
        rval = take_answer(c, ineq, bound, objval, xsol, tour, value, "KStiny_bnc_msp");
        goto CLEANUP;
    }
    if (rval == 1) {
        // Both solvers gave up, so the call returns 1 after printing a progress mark.
        printf("-");
        fflush(stdout);
        goto CLEANUP;
    }
    fprintf(stderr, "KStiny_bnc_msp rval %d\n", rval);
    rval = -1;

CLEANUP:
    KSutil_free_if(elist);
    KSutil_free_if(elen);
    KSutil_free_if(lower);
    KSutil_free_if(upper);
    KSutil_free_if(xsol);
    KSutil_stopwatch_end(&timer->all, 0);
    return rval;
}

/*
 * Solves systems of XOR equations over 0/1 variables, each equation kept as an ascending list of
 * variable numbers plus a right-hand bit, with list items and equations drawn from pools the
 * caller owns. A system holds a stack of sparse equations, each pivoting on its smallest variable
 * and reduced against the pivots added before it, plus at most one dense equation kept free of
 * pivots. New equations are reduced before being stored, and popping the newest sparse one undoes
 * its effect on the dense one. The minimal-solution search forces zeros in random solutions, lists
 * the result, then pops the forced equations.
 */
#include "solver/cuts/pq/necklace_binsys.h"

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/random_state.h"

intptr *intptr_alloc(ptr_pool *pool)
{
    return cut_pool_take(pool, &intptr::next);
}

// On failure the partial copy goes back to the pool and *out is none; a itself is never changed.
int intptr_copy(ptr_pool *pool, const intptr *a, intptr **out)
{
    intptr *head = nullptr;
    intptr **tail = &head;
    for (; a != nullptr; a = a->next) {
        intptr *p = intptr_alloc(pool);
        if (p == nullptr) {
            fprintf(stderr, "intptr_alloc failed\n");
            *tail = nullptr;
            cut_list_free(pool, &head);
            *out = nullptr;
            return 1;
        }
        p->value = a->value;
        *tail = p;
        tail = &p->next;
    }
    *tail = nullptr;
    *out = head;
    return 0;
}

// Merges two ascending lists into a new one holding the values found in exactly one of them, so
// {1,3,5} and {3,4} give {1,4,5}. a and b are left unchanged.
int intptr_add(ptr_pool *pool, const intptr *a, const intptr *b, intptr **out)
{
    intptr *head = nullptr;
    intptr **tail = &head;
    while (a != nullptr || b != nullptr) {
        int v;
        if (b == nullptr || (a != nullptr && a->value < b->value)) {
            v = a->value;
            a = a->next;
        } else if (a == nullptr || b->value < a->value) {
            v = b->value;
            b = b->next;
        } else {
            a = a->next;
            b = b->next;
            continue;
        }
        intptr *p = intptr_alloc(pool);
        if (p == nullptr) {
            fprintf(stderr, "intptr_alloc failed\n");
            *tail = nullptr;
            cut_list_free(pool, &head);
            *out = nullptr;
            return 1;
        }
        p->value = v;
        *tail = p;
        tail = &p->next;
    }
    *tail = nullptr;
    *out = head;
    return 0;
}

// Computes *a ^= b in place in one pass, since pos only moves forward. A shared value is unlinked
// and given back; a new value is linked in before the first larger item. On allocation failure, *a
// keeps the changes made so far.
int intptr_addto(ptr_pool *pool, intptr **a, const intptr *b)
{
    intptr **pos = a;
    for (; b != nullptr; b = b->next) {
        while (*pos != nullptr && (*pos)->value < b->value) pos = &(*pos)->next;
        if (*pos != nullptr && (*pos)->value == b->value) {
            intptr *p = *pos;
            *pos = p->next;
            cut_pool_give(pool, p, &intptr::next);
            continue;
        }
        intptr *p = intptr_alloc(pool);
        if (p == nullptr) {
            fprintf(stderr, "intptr_alloc failed\n");
            return 1;
        }
        p->value = b->value;
        p->next = *pos;
        *pos = p;
        pos = &p->next;
    }
    return 0;
}

// Clears every field: empty list, rhs 0 (so a one-item equation built from it forces that variable
// to 0), and no pivot.
eqn *eqn_alloc(ptr_pool *eqns)
{
    eqn *e = cut_pool_take(eqns, &eqn::next);
    if (e == nullptr) return nullptr;
    e->list = nullptr;
    e->rhs = 0;
    e->next = nullptr;
    e->pivot = -1;
    e->touched = 0;
    return e;
}

void eqn_free(ptr_pool *intptrs, ptr_pool *eqns, eqn *e)
{
    cut_list_free(intptrs, &e->list);
    cut_pool_give(eqns, e, &eqn::next);
}

int eqn_addto(ptr_pool *intptrs, eqn *e, const eqn *f)
{
    if (intptr_addto(intptrs, &e->list, f->list)) {
        fprintf(stderr, "intptr_addto failed\n");
        return 1;
    }
    e->rhs ^= f->rhs;
    return 0;
}

int eqn_pool_count_outstanding(ptr_pool *eqns, int *total, int *nfree)
{
    return KSpool_count_outstanding(eqns, &eqn::next, &eqn::rhs, total, nfree);
}

// nfree counts variables not fixed by an equation. Each stored equation lowers it by one and each
// pop raises it by one.
int binsys_init(binsys *S, int nvars, ptr_pool *intptrs, ptr_pool *eqns, random_state *rstate)
{
    S->nvars = nvars;
    S->nfree = nvars;
    S->sparse = nullptr;
    S->dense = nullptr;
    S->intptrs = intptrs;
    S->eqns = eqns;
    S->rstate = rstate;
    S->vars = KSutil_alloc_array_nonzero<binsys_var>(nvars);
    if (S->vars == nullptr) {
        fprintf(stderr, "out of memory in binsys_init\n");
        return 1;
    }
    for (int i = 0; i < nvars; i++) S->vars[i] = binsys_var{-1, 0, nullptr};
    return 0;
}

// Equations go back to their pools; the pools themselves stay with the caller.
void binsys_free(binsys *S)
{
    while (S->sparse != nullptr) {
        eqn *e = S->sparse;
        S->sparse = e->next;
        eqn_free(S->intptrs, S->eqns, e);
    }
    if (S->dense != nullptr) eqn_free(S->intptrs, S->eqns, S->dense);
    S->dense = nullptr;
    KSutil_free_if(S->vars);
    S->vars = nullptr;
}

// Each item whose variable is a pivot is cancelled by adding that pivot's equation. The sum can
// only add larger variables, which the loop checks in turn. For example, e = {2,5} with pivot
// equation {2,4} becomes {4,5}.
int binsys_elim(binsys *S, eqn *e)
{
    intptr **pos = &e->list;
    while (*pos != nullptr) {
        eqn *p = S->vars[(*pos)->value].pivot_eqn;
        if (p == nullptr) {
            pos = &(*pos)->next;
            continue;
        }
        // The pivot is p's smallest variable: the items before pos stay, the pivot goes.
        if (eqn_addto(S->intptrs, e, p)) {
            fprintf(stderr, "eqn_addto failed\n");
            return 1;
        }
    }
    return 0;
}

namespace {

bool same_list(const intptr *a, const intptr *b)
{
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
        if (a->value != b->value) return false;
    }
    return a == nullptr && b == nullptr;
}

bool holds(const intptr *a, int v)
{
    // Stops at the first value above v, relying on ascending order.
    for (; a != nullptr && a->value <= v; a = a->next) {
        if (a->value == v) return true;
    }
    return false;
}

// dense XOR= e through a new list, so that a failure leaves the dense equation whole.
int dense_addto(binsys *S, const eqn *e)
{
    intptr *sum = nullptr;
    if (intptr_add(S->intptrs, S->dense->list, e->list, &sum)) {
        fprintf(stderr, "eqn_addto failed\n");
        return 1;
    }
    cut_list_free(S->intptrs, &S->dense->list);
    S->dense->list = sum;
    S->dense->rhs ^= e->rhs;
    return 0;
}

// Returns the value var must take for e to hold given the other variables: rhs XOR their values.
// Every other variable must already hold 0 or 1.
int value_for(const binsys *S, const eqn *e, int var)
{
    int v = e->rhs;
    for (const intptr *p = e->list; p != nullptr; p = p->next) {
        if (p->value != var) v ^= S->vars[p->value].value;
    }
    return v;
}

// Eliminates the system's pivots from a new equation e. 1 on failure and 0 when e vanished
// (contradiction or redundant, in *outcome), e freed in both; 2 when e is left to add.
int eliminate_new(binsys *S, eqn *e, int *outcome)
{
    if (binsys_elim(S, e)) {
        fprintf(stderr, "binsys_elim failed\n");
        eqn_free(S->intptrs, S->eqns, e);
        return 1;
    }
    if (e->list == nullptr) {
        *outcome = e->rhs ? KSbinsys_CONTRADICTION : KSbinsys_REDUNDANT;
        eqn_free(S->intptrs, S->eqns, e);
        return 0;
    }
    return 2;
}

}  // namespace

int binsys_add_dense(binsys *S, eqn *e, int *outcome)
{
    const int r = eliminate_new(S, e, outcome);
    if (r != 2) return r;
    // e becomes the dense equation without a pivot entry in vars, yet it still takes one variable
    // off nfree.
    S->dense = e;
    S->nfree--;
    *outcome = KSbinsys_ADDED;
    return 0;
}

int binsys_add_sparse(binsys *S, eqn *e, int *outcome)
{
    const int r = eliminate_new(S, e, outcome);
    if (r != 2) return r;
    // The reduced equation has the same list as the dense one, so the rhs bits alone decide
    // between redundant and contradiction.
    if (S->dense != nullptr && same_list(e->list, S->dense->list)) {
        *outcome = e->rhs == S->dense->rhs ? KSbinsys_REDUNDANT : KSbinsys_CONTRADICTION;
        eqn_free(S->intptrs, S->eqns, e);
        return 0;
    }
    e->pivot = e->list->value;
    e->touched = 0;
    // The dense equation must hold no pivot, so e is added into it, which cancels the pivot there.
    // touched lets binsys_pop_sparse add e again, since XOR is its own inverse. For example, dense
    // {3,7} and e {3,9} leave dense {7,9}.
    if (S->dense != nullptr && holds(S->dense->list, e->pivot)) {
        if (dense_addto(S, e)) {
            eqn_free(S->intptrs, S->eqns, e);
            return 1;
        }
        e->touched = 1;
    }
    S->vars[e->pivot].pivot_eqn = e;
    // The newest equation goes to the front of the list; both popping and binsys_random_solution
    // rely on this order.
    e->next = S->sparse;
    S->sparse = e;
    S->nfree--;
    *outcome = KSbinsys_ADDED;
    return 0;
}

int binsys_force_zero(binsys *S, int var, int *outcome)
{
    eqn *e = eqn_alloc(S->eqns);
    if (e == nullptr) {
        fprintf(stderr, "eqn_alloc failed\n");
        return 1;
    }
    e->list = intptr_alloc(S->intptrs);
    if (e->list == nullptr) {
        fprintf(stderr, "intptr_alloc failed\n");
        cut_pool_give(S->eqns, e, &eqn::next);
        return 1;
    }
    e->list->value = var;
    e->list->next = nullptr;
    // binsys_add_sparse has already given e back on every failing path.
    if (binsys_add_sparse(S, e, outcome)) {
        fprintf(stderr, "binsys_add_sparse failed\n");
        return 1;
    }
    return 0;
}

// Only the newest sparse equation can be popped, so the dense equation's changes are undone in
// reverse order. The list must not be empty.
int binsys_pop_sparse(binsys *S)
{
    eqn *e = S->sparse;
    if (e->touched && dense_addto(S, e)) return 1;
    S->sparse = e->next;
    S->vars[e->pivot].pivot_eqn = nullptr;
    S->nfree++;
    eqn_free(S->intptrs, S->eqns, e);
    return 0;
}

// Free variables get random bits and pivots get -1. The dense equation then fixes its first
// variable, and the sparse equations fix their pivots newest first, so every other variable in an
// equation is free or a newer pivot already solved.
void binsys_random_solution(binsys *S)
{
    for (int i = 0; i < S->nvars; i++) {
        binsys_var *v = &S->vars[i];
        v->value = v->pivot_eqn != nullptr ? -1 : (KSutil_rand_next(S->rstate) & 1);
    }
    if (S->dense != nullptr && S->dense->list != nullptr) {
        int first = S->dense->list->value;
        S->vars[first].value = value_for(S, S->dense, first);
    }
    for (eqn *e = S->sparse; e != nullptr; e = e->next) S->vars[e->pivot].value = value_for(S, e, e->pivot);
}

// Collects the variables at 1, walking from the highest number down. On failure the partial list
// is freed.
int binsys_list_solution(binsys *S, intptr **list)
{
    *list = nullptr;
    for (int i = S->nvars - 1; i >= 0; i--) {
        if (S->vars[i].value != 1) continue;
        if (cut_list_push(S->intptrs, list, i)) {
            cut_list_free(S->intptrs, list);
            return 1;
        }
    }
    return 0;
}

// Each round draws a random solution and forces to zero every variable at 0 that was not forced
// before; rounds continue until nfree reaches 0. The last solution is listed, and the forced
// equations are popped again, even after a failure.
int binsys_random_minimal_solution(binsys *S, intptr **list)
{
    int rc = 0;
    int pushed = 0;
    *list = nullptr;
    for (int i = 0; i < S->nvars; i++) S->vars[i].forced = 0;
    while (S->nfree > 0 && rc == 0) {
        binsys_random_solution(S);
        for (int i = 0; i < S->nvars; i++) {
            binsys_var *v = &S->vars[i];
            if (v->value != 0 || v->forced) continue;
            v->forced = 1;
            int outcome;
            if (binsys_force_zero(S, i, &outcome)) {
                fprintf(stderr, "binsys_force_zero failed\n");
                rc = 1;
                break;
            }
            // Only ADDED outcomes leave an equation on the stack, so pushed is exactly the number
            // of pops needed.
            if (outcome == KSbinsys_ADDED) pushed++;
        }
    }
    if (rc == 0) {
        binsys_random_solution(S);
        if (binsys_list_solution(S, list)) {
            fprintf(stderr, "binsys_list_solution failed\n");
            rc = 1;
        }
    }
    for (; pushed > 0; pushed--) {
        if (binsys_pop_sparse(S)) {
            fprintf(stderr, "binsys_pop_sparse failed\n");
            cut_list_free(S->intptrs, list);
            return 1;
        }
    }
    return rc;
}

#pragma once
// A linear system over GF(2) for the necklace separator: one dense equation and a stack of
// sparse equations, each with its own pivot (its smallest variable), so that forcing a
// variable to zero and taking it back cost a push and a pop. Equations hold their variables
// as strictly increasing intptr lists; adding two is a merge. Lists and equations come from
// the caller's pools.

#include "solver/cuts/cut_lists.h"

struct random_state;

// ---- Sparse vectors over GF(2): strictly increasing intptr lists ----

// One item from the pool (its fields as they were); null after the pool's "ptr alloc failed\n".
intptr *intptr_alloc(ptr_pool *pool);

// *out = a copy of a. 0, or 1 after "intptr_alloc failed\n" with *out null.
int intptr_copy(ptr_pool *pool, const intptr *a, intptr **out);

// *out = a XOR b (the symmetric difference), a new list. 0, or 1 after "intptr_alloc failed\n"
// with *out null.
int intptr_add(ptr_pool *pool, const intptr *a, const intptr *b, intptr **out);

// *a XOR= b in place. 0, or 1 after "intptr_alloc failed\n"; *a is then still an increasing list
// (partly summed), for the caller to give back.
int intptr_addto(ptr_pool *pool, intptr **a, const intptr *b);

// ---- Equations ----

struct eqn {
    intptr *list;              /* the variables, strictly increasing */
    int rhs;                   /* right-hand side bit; the leak count's mark while free */
    eqn *next;                 /* next equation of the sparse stack; free-list link while free */
    int pivot;                 /* the pivot variable of a sparse equation; -1 otherwise */
    int touched;               /* 1 when adding it changed the dense equation */
};

// An equation record from the pool with an empty list, rhs 0, no pivot; null after the pool's
// "ptr alloc failed\n".
eqn *eqn_alloc(ptr_pool *eqns);

// Gives the equation's list and the record back.
void eqn_free(ptr_pool *intptrs, ptr_pool *eqns, eqn *e);

// e XOR= f (lists and right-hand sides). 0, or 1 after "intptr_addto failed\n".
int eqn_addto(ptr_pool *intptrs, eqn *e, const eqn *f);

// Leak counts of the equation pool (mark: the right-hand side).
int eqn_pool_count_outstanding(ptr_pool *eqns, int *total, int *nfree);

// ---- The system ----

struct binsys_var {
    int value;                 /* -1 not set, 0 or 1 */
    int forced;                /* forced to zero by the minimal-solution search */
    eqn *pivot_eqn;            /* the sparse equation whose pivot it is; none */
};

struct binsys {
    int nvars;                 /* number of variables */
    int nfree;                 /* variables not fixed by a pivot or the dense equation */
    binsys_var *vars;          /* one entry per variable */
    eqn *sparse;               /* the stack, most recent first */
    eqn *dense;                /* the dense equation; none */
    ptr_pool *intptrs;         /* list items, the caller's */
    ptr_pool *eqns;            /* equations, the caller's */
    random_state *rstate;      /* the caller's generator */
};

// Outcomes of adding an equation.
constexpr int KSbinsys_CONTRADICTION = 1;  /* it reduced to 0 = 1 */
constexpr int KSbinsys_REDUNDANT = 2;      /* it reduced to 0 = 0 (or equals the dense one) */
constexpr int KSbinsys_ADDED = 3;          /* it fixes one more variable */

// Every value -1, no forced flag, no pivot, nvars free, no equations. 0, or 1 after
// "out of memory in binsys_init\n" with nothing held.
int binsys_init(binsys *S, int nvars, ptr_pool *intptrs, ptr_pool *eqns, random_state *rstate);

// Gives every equation back and frees the variable table.
void binsys_free(binsys *S);

// Eliminates every pivot variable from e. 0, or 1 after "eqn_addto failed\n".
int binsys_elim(binsys *S, eqn *e);

// The system takes e in every case: kept as the dense (or a sparse) equation on outcome 3,
// given back otherwise. The dense equation is added once, before any sparse one. 0 with *outcome set, or 1 after their messages ("binsys_elim failed\n",
// "eqn_addto failed\n") with the system as it was.
int binsys_add_dense(binsys *S, eqn *e, int *outcome);
int binsys_add_sparse(binsys *S, eqn *e, int *outcome);

// binsys_add_sparse of x_var = 0. 0 with *outcome, or 1 after "eqn_alloc failed\n",
// "intptr_alloc failed\n" or "binsys_add_sparse failed\n".
int binsys_force_zero(binsys *S, int var, int *outcome);

// Takes the most recent sparse equation back. 0, or 1 after "eqn_addto failed\n" with the
// equation still on the stack.
int binsys_pop_sparse(binsys *S);

// Every non-pivot variable a random bit, then the dense equation's first variable and the
// sparse pivots (most recent first) the values that satisfy them.
void binsys_random_solution(binsys *S);

// The variables of value 1 as a new increasing list. 0, or 1 after "ptr list add failed\n"
// with *list null.
int binsys_list_solution(binsys *S, intptr **list);

// A random solution whose set of ones contains no other solution's, as a new increasing list;
// the system is as before afterwards. 0, or 1 after "binsys_force_zero failed\n",
// "binsys_list_solution failed\n" or "binsys_pop_sparse failed\n" (the forced equations
// popped again as far as they go) with *list null.
int binsys_random_minimal_solution(binsys *S, intptr **list);

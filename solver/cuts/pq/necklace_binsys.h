#pragma once
// A linear system over GF(2) for the necklace separator: one dense equation and a stack of
// sparse equations, each with its own pivot (its smallest variable), so that forcing a
// variable to zero and taking it back cost a push and a pop. Equations hold their variables
// as strictly increasing lists; adding two is a merge.

#include <vector>

struct random_state;

struct necklace_eqn {
    std::vector<int> vars;     /* the variables, strictly increasing */
    int rhs;                   /* right-hand side bit */
    int pivot;                 /* the pivot variable of a sparse equation; -1 otherwise */
    int touched;               /* 1 when adding it changed the dense equation */
};

struct necklace_var {
    int value;                 /* -1 not set, 0 or 1 */
    int forced;                /* forced to zero by the minimal-solution search */
    int pivot_of;              /* index into the sparse stack of the equation it pivots; -1 none */
};

struct necklace_binsys {
    int varcount;              /* number of variables */
    int freecount;             /* variables not fixed by a pivot or the dense equation */
    std::vector<necklace_var> vars;
    std::vector<necklace_eqn> sparse;   /* the stack, most recent last */
    bool has_dense;            /* the dense equation is set */
    necklace_eqn dense;        /* the dense equation */
    random_state *rstate;      /* the caller's generator */
};

// Outcomes of adding an equation.
constexpr int KSbinsys_CONTRADICTION = 1;  /* it reduced to 0 = 1 */
constexpr int KSbinsys_REDUNDANT = 2;      /* it reduced to 0 = 0 (or equals the dense one) */
constexpr int KSbinsys_ADDED = 3;          /* it fixes one more variable */

void binsys_init(necklace_binsys *S, int varcount, random_state *rstate);

// eq XOR= other (lists and right-hand sides).
void eqn_addto(necklace_eqn *eq, const necklace_eqn *other);

// Eliminates every pivot variable from eq.
void binsys_elim(necklace_binsys *S, necklace_eqn *eq);

int binsys_add_dense(necklace_binsys *S, necklace_eqn eq);
int binsys_add_sparse(necklace_binsys *S, necklace_eqn eq);
int binsys_force_zero(necklace_binsys *S, int var);
void binsys_pop_sparse(necklace_binsys *S);

// Every non-pivot variable a random bit, then the dense equation's first variable and the
// sparse pivots (most recent first) the values that satisfy them.
void binsys_random_solution(necklace_binsys *S);

// A random solution whose set of ones contains no other solution's, as increasing variables.
// The system is as before afterwards.
std::vector<int> binsys_random_minimal_solution(necklace_binsys *S);

#pragma once
// Choosing how to branch on a fractional LP solution: edges (and, when asked, node sets from
// the cut pool) ranked by strong branching, the weaker child counting a hundred times more.

#include "solver/base/cutpool/branchobj.h"
#include "solver/base/cutpool/cut_records.h"
#include "solver/base/lp/lp_basis.h"
#include "solver/lp/tsp_lp_record.h"

// One entry of a ranking: an id, three more ints and the value ranked by.
struct toplist_entry {
    int id;         /* what is ranked */
    int other[3];   /* carried along */
    double value;   /* the score */
};

// n + 1 entries: the n largest values inserted so far in increasing order, then a bound.
struct toplist {
    int n;                 /* places */
    toplist_entry *list;   /* n + 1 entries, owned */
};

// Every place empty (ints -1, value -1.0) and the bound 1e30. 0, or 1 on memory.
int KStsp_init_toplist(toplist *t, int n);
void KStsp_free_toplist(toplist *t);
// Keeps the value when it beats the smallest kept one (strictly); among equal values the one
// inserted first stays higher. Cost: O(n).
void KStsp_toplist_insert(toplist *t, int id, int o0, int o1, int o2, double value);

// The branches to take (*nbranch of them in *bobj, the caller's) or, when the LP solution is an
// integral tour, none and the tour in tour (when given) with its length in *val. 0 or 1.
int KStsp_find_branch(tsp_lp_record *lp, int nwant, int *nbranch, KStsp_branchobj **bobj, double *val, int *tour,
                      int usecliques, int uselongedge, int silent);

// The support edge nearest to one half among those neither fixed nor branched (type 1), or the
// best by strong branching (type 2); ends -1 -1 (and the tour) for an integral tour. 0 or 1.
int KStsp_find_branch_edge(tsp_lp_record *lp, int *n0, int *n1, double *val, int *tour, int branchtype,
                           int silent);

// Up to nwant LP edges by two rounds of strong branching, in increasing score. 0 or 1.
int find_strongbranch_edges(tsp_lp_record *lp, int nwant, int *ngot, int **list, double **vals, int silent);

// Up to nwant fractional LP edges scored by the LP layer's two values (nwant -1: all with x in
// [0.0001, 0.9999], support order). 0 or 1.
int find_candidate_edges(tsp_lp_record *lp, int nwant, int *ngot, int **list, int silent);

// Node sets for clique branching; failures inside end with none found. Always 0.
int KStsp_find_branch_cliques(tsp_lp_record *lp, int nwant, int uselongedge, int *ngot, lpclique **cliques,
                              double **vals, int silent);

// The estimated bounds of x(delta(S)) <= 2 and >= 4 after at most about iterations/4 dual
// iterations each; the LP is left as it was (rows deleted, warm start reloaded). 0 or 1.
int test_cut_branch(tsp_lp_record *lp, const lpclique *c, double *down, double *up, int iterations, int silent,
                    warmstart *w);

// The best nwant of the edges and cliques by score as branch objects, in increasing score. 0 or 1.
int merge_edge_clique(int nedges, tsp_lp_record *lp, int nwant, int *nbranch, KStsp_branchobj **bobj,
                      const int *elist, const double *evals, int ncliques, const lpclique *cliques,
                      const double *cvals);

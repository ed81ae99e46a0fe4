#pragma once
// A branch: an edge set to 0 in one child and 1 in the other, or a node set S with
// x(delta(S)) <= 2 in one child and >= 4 in the other; and the printed branch history.

struct lpclique;

struct KStsp_branchobj {
    int depth;       /* position in a branch history, counted from 1 */
    int rhs;         /* an edge: its value 0 or 1; a clique: the right-hand side */
    int ends[2];     /* the edge's ends; -1 -1 for a clique */
    char sense;      /* 'X' for an edge, 'L' or 'G' for a clique */
    lpclique *clique; /* the node set of a clique branch, owned; none for an edge */
};

// Depth 0, rhs 0, ends -1 -1, sense 'X', no clique.
void KStsp_init_branchobj(KStsp_branchobj *b);

// Releases and frees the clique and restores the fresh values.
void KStsp_free_branchobj(KStsp_branchobj *b);

// One line on standard output: "Depth %d:  " and the clique with its bound, or the edge with
// its value.
void KStsp_print_branchobj(const KStsp_branchobj *b);

// "Branch History", then "    Root Node" for an empty history, else each object after four
// blanks. Standard output, flushed.
void KStsp_print_branchhistory(int count, const KStsp_branchobj *history);

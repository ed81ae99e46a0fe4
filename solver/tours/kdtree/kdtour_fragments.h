#pragma once
// The path fragments shared by the greedy, Boruvka and Quick-Boruvka tours (internal).

#include "solver/tours/kdtree/kdtree.h"

struct kdtour_fragments {
    KSkdtree *kt;              /* the caller's tree, or local */
    KSkdtree local;            /* the temporary tree when the caller gave none */
    datagroup *dat;
    char *degree;              /* edges at each point, 0..2; a point of degree 2 is out of the tree */
    int *tail;                 /* for a fragment end, its other end; -1 for a point without edges */
    int *elist;                /* the edges so far, as pairs */
    int ecount;
    double len;                /* their total length */
};

// A point of degree below 2 that is not t's other end can take the edge from t.
inline bool kdtour_feasible(const kdtour_fragments *f, int t, int c)
{
    return c != t && f->degree[c] < 2 && c != f->tail[t];
}

// t's nearest feasible neighbour, or t itself when there is none: the other end of t's
// fragment leaves the tree for the query.
inline int kdtour_nearest_feasible(kdtour_fragments *f, int t)
{
    const int other = f->tail[t];
    if (other == -1) return KSkdtree_node_nearest(f->kt, t, f->dat, nullptr);
    KSkdtree_remove_point(f->kt, other);
    const int c = KSkdtree_node_nearest(f->kt, t, f->dat, nullptr);
    KSkdtree_restore_point(f->kt, other);
    return c;
}

// Adds the feasible edge (a, c): the fragments' outer ends learn each other and a point that
// reaches degree 2 leaves the tree.
inline void kdtour_add_edge(kdtour_fragments *f, int a, int c)
{
    const int end_a = (f->tail[a] == -1) ? a : f->tail[a];
    const int end_c = (f->tail[c] == -1) ? c : f->tail[c];
    f->tail[end_a] = end_c;
    f->tail[end_c] = end_a;
    f->elist[2 * f->ecount] = a;
    f->elist[2 * f->ecount + 1] = c;
    f->ecount++;
    f->len += KSutil_dat_edgelen(a, c, f->dat);
    if (++f->degree[a] == 2) KSkdtree_remove_point(f->kt, a);
    if (++f->degree[c] == 2) KSkdtree_remove_point(f->kt, c);
}

// Prints a progress dot after every ten-thousandth edge.
void kdtour_progress_dot(int ecount);

// Sets up the fragments over ncount points (tree, working arrays); 0 or 1.
int kdtour_fragments_init(kdtour_fragments *f, KSkdtree *kt, int ncount, datagroup *dat, random_state *rstate);

// Joins the two points of degree 1 by the closing edge and, with outcycle, turns the n edges
// into a node order. Returns 0, or 1 after "<what> is not a tour" style messages.
int kdtour_fragments_close(kdtour_fragments *f, int ncount, int *outcycle, const char *name);

// Restores the caller's tree (or releases the temporary one) and frees the arrays.
void kdtour_fragments_free(kdtour_fragments *f, KSkdtree *caller_tree, int ncount);

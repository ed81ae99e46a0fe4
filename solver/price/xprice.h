#pragma once
// The x sweep of complete-graph pricing for the kd-tree and x norms without depots. With
// s = KSutil_x_scale and key(v) = s * KSutil_x_key(x(v)) - pi(v), a node u needs only the
// nodes v after it in x order with key(v) < s * KSutil_x_key(x(u)) + pi(u): for every other v,
// s times the x gap reaches pi(u) + pi(v), and s times the x gap is a lower bound on the
// length (for the rounded norms, with integer coordinates), so the reduced cost is not
// negative. The nodes after the current position are kept in a list ordered by key.

#include "solver/base/util/datagroup.h"

struct xprice_entry {
    double key;                /* s * key(x) - pi of the node; 1e30 for the sentinel */
    int next;                  /* next entry by key; -1 after the sentinel */
    int prev;                  /* previous entry by key; -1 for the head */
    int node;                  /* the node; -1 for the sentinel */
};

struct xprice {
    datagroup *dat;            /* the problem (borrowed) */
    double *pi;                /* copy of the node duals of the latest reset */
    int *perm;                 /* the nodes by increasing x (latitude for the geographic norm) */
    xprice_entry *list;        /* ncount + 1 entries: the nodes still listed, by key, then the sentinel */
    int head;                  /* first entry by key */
    int *where;                /* per node its entry, -1 when not listed */
    int ncount;                /* nodes */
};

// Sorts the nodes and allocates the arrays. Refuses other norms ("cannot run xprice_build
// with norm %d\n") and depots ("cannot run xprice_build with depotcosts\n"). Returns 0, or 1
// with nothing held. Prints "xprice_build\n" unless silent. Cost: one sort.
int xprice_build(int silent, xprice *xp, datagroup *dat, int ncount);

// Frees the arrays; a record never built (all null) is fine.
void xprice_free(xprice *xp);

// Copies the duals and lists the nodes at x positions p .. ncount - 1 by key. Prints
// "xprice_reset (%d)\n" unless silent. Returns 0, or 1 when memory runs out. Cost: one sort.
int xprice_reset(const double *pi, xprice *xp, int silent, int p);

// The candidates of the node u at x position i: u leaves the list, and buf (ncount entries)
// receives, in key order, the listed nodes whose key is below u's threshold. When u is no
// longer listed (the list was used up past i) the list is rebuilt from i first. Returns 0,
// or 1 when that rebuild fails.
int xprice_node(xprice *xp, int *buf, int *count, int i);

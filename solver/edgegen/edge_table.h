#pragma once
// The union of generated edges: per node the list of the larger ends of its edges, newest
// first, as items of one pool.

#include "solver/base/util/datagroup.h"
#include "solver/base/util/ptr_pool.h"
#include "solver/tours/intptr_pool.h"

struct edge_table {
    intptr **lists_by_low;     /* per node, the larger ends of the edges whose smaller end it is */
    int edge_count;            /* distinct edges held */
    ptr_pool *item_pool;       /* where the items come from; shared by the tables of one call */
};

// An empty table of ncount lists over pool. Returns 0, or 1 when the lists cannot be had.
int edge_table_init(edge_table *t, int ncount, ptr_pool *pool);

// Gives every item back to the pool without counting the pool's leaks (other tables may hold
// items of it) and frees the lists; a table never set up (null lists) is left alone.
void edge_table_free(edge_table *t, int ncount);

// Adds {a, b} unless present. Returns 0, or 1 after "ptr alloc failed" and "ptr list add failed".
int put_in_table(int a, int b, edge_table *t);

// Adds the count edges of elist. Returns 0, or 1 after "put_in_table failed".
int put_list_in_table(int count, const int *elist, edge_table *t);

// Adds the ncount edges of the tour, the closing edge (last, first) last.
int put_tour_in_table(int ncount, const int *tour, edge_table *t);

// Moves the table's edges into a new list of 2 * *ecount ints, node 0's list first, each list
// newest first, every pair (smaller, larger); count 0 gives a null list. The table is left
// empty. Returns 0, or 1 after "Out of memory in collect_table_edges" (the table then keeps
// its edges).
int collect_table_edges(int *ecount, int **elist, edge_table *t, int ncount);

// The lengths of the count edges of elist in a new array. Returns 0, or 1 after "Out of memory
// in collect_edge_lengths".
int collect_edge_lengths(const int *elist, int count, datagroup *dat, int **elen);

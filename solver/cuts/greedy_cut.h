#pragma once
// Greedy growth of a node set S on a weighted graph: single nodes move in or out, best move
// first, to lower x(delta(S)). One graph serves many calls; callers change only the marks.

struct greedy_cut_adj {
    int neighbor;              /* the other end */
    double weight;             /* the edge's weight */
};

struct greedy_cut_node {
    int deg;                   /* number of adjacency entries */
    greedy_cut_adj *adj;       /* its entries inside the graph's adjacency space */
    int mark;                  /* set by the callers; equal to the frozen value: never moved */
    int qhandle;               /* priority queue handle, -1 outside the queue */
    double weight;             /* sum of the weights of its edges into S */
    int setloc;                /* position in the set array, -1 outside S */
    int setdeg;                /* neighbours in S */
    int flags;                 /* 1: initialised in this call; 2: left S at weight about 1; 4: frozen */
};

struct greedy_cut_graph {
    int ncount;                /* nodes */
    int ecount;                /* edges */
    greedy_cut_node *nodes;    /* the nodes */
    greedy_cut_adj *adjspace;  /* two entries per edge */
};

// Builds the graph of ecount edges of elist with weights; every mark 0. Returns 0, or 1 after
// "out of memory in KScombs_GC_build_graph" with nothing allocated. Cost: linear.
int KScombs_GC_build_graph(greedy_cut_graph *g, int ncount, int ecount, const int *elist, const double *weights);

// An empty graph (nothing allocated).
void KScombs_GC_clear_graph(greedy_cut_graph *g);

// Frees the arrays and empties the graph; a null graph is ignored.
void KScombs_GC_release_graph(greedy_cut_graph *g);

// Moves nodes of the graph in and out of the set in set[0 .. *setsize - 1] (room for every node
// it may reach), best key first: improving moves and neutral additions first, then, while a > 0
// or b > 0 or c > 0, worsening moves that freeze the moved node and count down b; the first c
// moves also freeze; every move counts down a and c. Nodes whose mark equals frozen never move.
// Writes the final set in place, *setsize, *cutval = x(delta(S)) and, when asked, *success = 1
// when a, b and c all ran down to 0 or below. Returns 0, or 1 after its message (the set then
// holds the moves made so far). Cost: the moves made and the adjacency they touch, each with a
// queue operation.
int KScombs_greedy_cut(greedy_cut_graph *g, int *setsize, int *set, int frozen, int a, int b, int c, int *success,
                       double *cutval);

#pragma once
// The two-level doubly-linked tour list: the tour of Lin-Kernighan as an oriented cycle over the
// nodes 0..n-1, cut into about 2 sqrt(n) segments with a reversal bit each, under one orientation
// bit for the whole list. Successor, predecessor and between are constant time; reversing a path
// costs O(sqrt(n)). Node ranks are local to their segments, so no flip renumbers the tour; the
// segments are set up once and only trade nodes with their neighbours afterwards.

struct twolevel_node;

struct twolevel_segment {
    twolevel_segment *link[2]; /* neighbouring segments; the previous one is link[backward] */
    twolevel_node *end[2];     /* end[0] the node of lowest rank, end[1] the node of highest rank */
    int count;                 /* nodes in the segment, at least 1 */
    int rank;                  /* position in the segment cycle, 0..seg_count-1 */
    int flipped;               /* reversal bit of the segment */
};

struct twolevel_node {
    twolevel_segment *seg;     /* the segment that holds the node */
    twolevel_node *link[2];    /* neighbours in the cycle; ranks increase along link[1] */
    int rank;                  /* position inside the segment */
    int node;                  /* the node's own number */
};

struct twolevel_list {
    twolevel_segment *segs;    /* seg_count segment records */
    twolevel_node *nodes;      /* node records, indexed by node number */
    int backward;              /* orientation bit of the whole tour */
    int seg_count;             /* number of segments */
    int target_size;           /* nodes per segment at set-up, floor(0.5 sqrt(n)) */
    int inplace_limit;         /* longest rank span reversed node by node inside a segment */
};

// Index of a node's successor link: link 1 when its segment reads forward (its reversal bit
// equals the list's orientation bit), else link 0.
inline int twolevel_succ_index(const twolevel_list *L, const twolevel_segment *s)
{
    return s->flipped ^ L->backward ^ 1;
}

// Builds the list from cycle, the n nodes in tour order. Returns 0, or 1 with the list empty after
// printing its cause: fewer than 4 nodes, a cycle that is no permutation of 0..n-1, no memory
// ("build_flipper failed"), or an inconsistent segment count. Cost: O(n).
int twolevel_setup(twolevel_list *L, int ncount, const int *cycle);

// Frees both arrays and zeroes every field; safe on an empty list.
void twolevel_free(twolevel_list *L);

// The successor and the predecessor of node x. Cost: a few memory reads.
inline int twolevel_next(const twolevel_list *L, int x)
{
    const twolevel_node *v = &L->nodes[x];
    return v->link[twolevel_succ_index(L, v->seg)]->node;
}

inline int twolevel_prev(const twolevel_list *L, int x)
{
    const twolevel_node *v = &L->nodes[x];
    return v->link[twolevel_succ_index(L, v->seg) ^ 1]->node;
}

// 1 when b lies on the path from a along successors to c, both ends included (a == c: the whole
// tour), else 0. Cost: constant.
int twolevel_between(const twolevel_list *L, int a, int b, int c);

// Reverses the path from x along successors to y: p, x, ..., y, q becomes p, y, ..., x, q. When
// the path is the whole tour (succ(y) = x) the whole cycle is reversed. Cost: O(sqrt(n)).
void twolevel_flip(twolevel_list *L, int x, int y);

// Writes the n nodes into out, starting at node 0 and following successors. Cost: O(n).
void twolevel_cycle(const twolevel_list *L, int *out);

// Checks every invariant of the list against a walk of the tour: links agree, the walk visits
// every node once, segments are contiguous with consecutive node ranks, their ends and counts
// are right and their ranks step by one along the tour. Returns 0, or 1 after printing the first
// broken invariant. Cost: O(n); for tests.
int twolevel_check(const twolevel_list *L, int ncount);

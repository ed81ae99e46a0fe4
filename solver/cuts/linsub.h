#pragma once
// Segments of small cut value over a node order. When every node has x-degree 2, the cut value
// of a segment S = [a, b] of the order is x(delta(S)) = 2 (|S| - x(E(S))); sweeping the start a
// downwards while a tree of partial sums over the positions holds (b - a) - x(E([a, b])) for
// every end b gives the best end of each start in O(log n).

// End marks, one per node: bit 1 lets a segment start at the node, bit 2 end there.
enum {
    KScut_LINSUB_START = 1,
    KScut_LINSUB_END = 2,
};

// The tree of partial sums over the positions, heap-indexed (root 1, children 2i and 2i + 1,
// the leaf of position p at leafcount + p).
struct psh {
    int leafcount;             /* least power of two at least poscount (at least 1) */
    int poscount;              /* number of real positions */
    double *sum;               /* 2 * leafcount sums of the values below each tree node */
    double *minprefix;         /* 2 * leafcount least prefix sums ending at an allowed end */
};

// Builds the tree over poscount positions, every value 0; posmark[p] carries the end mark of
// position p. Returns 0, or 1 with nothing allocated. Cost: O(poscount).
int psh_init(psh *P, int poscount, const int *posmark);
// Frees the arrays; a cleared or failed record is fine.
void psh_free(psh *P);
// Adds value to position p and updates its ancestors. Cost: O(log poscount).
void psh_add(psh *P, double value, int p);
// The leftmost position reaching the root's minimum prefix (poscount - 1 when that leaf lies
// beyond the positions).
int psh_argmin(const psh *P);
// Checks sums and minimum prefixes against a recount from the leaves: 0 when consistent,
// otherwise 1 after a message. Test-time only.
int psh_check(const psh *P, const int *posmark);

// For a = ncount - 1 down to 1 whose mark has bit 1: when the least cut value of a segment
// starting at a (positions before a count as value 2) is strictly below cutoff, calls
// cut_callback (value, a, its leftmost best end, data). Positions are node numbers; elist has
// ecount pairs of distinct nodes. Returns 0, 1 when out of memory, -1 when the tree cannot be
// made, or the callback's nonzero value after "cut_callback failed\n".
// Cost: O((ecount + ncount) log ncount).
int KScut_linsub(int ncount, int ecount, const int *endmark, const int *elist, const double *x, double cutoff,
                 void *data, int (*cut_callback)(double, int, int, void *));

// Every segment [a, b] of the order (perm[i] is the node at position i; null: the identity)
// with 1 <= a <= b, a allowed to start, b allowed to end and cut value at most cutoff, through
// cut_callback (value, a, b, data), with positions for a and b; for each a in increasing b.
// endmark is indexed by node. Returns 0, 1 when out of memory after the tree was made, -1 when
// out of memory before, or the callback's nonzero value. Cost: O((ecount + ncount) log ncount)
// plus O(log ncount) per reported segment.
int KScut_linsub_allcuts(int ncount, int ecount, const int *perm, const int *endmark, const int *elist,
                         const double *x, double cutoff, void *data, int (*cut_callback)(double, int, int, void *));

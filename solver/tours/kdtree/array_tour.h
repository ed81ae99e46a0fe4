#pragma once
// A tour held as an array of nodes and their positions, with a direction bit so that a path
// longer than half the tour is reversed through its shorter complement.

struct array_tour {
    int reversed;              /* 0: the tour runs through order in ascending positions; 1: descending */
    int n;                     /* node count */
    int half;                  /* n / 2: longer paths are flipped through their complement */
    int *order;                /* the node at each position */
    int *where;                /* the position of each node */
};

// All fields empty, so that array_tour_free is safe.
void array_tour_init(array_tour *T);

// The tour cycle[0], ..., cycle[n - 1] in ascending direction. Returns 0, or 1 after the
// allocator's message (T then holds nothing). Cost: O(n).
int array_tour_build(array_tour *T, int n, const int *cycle);

// Frees the arrays; T may be empty.
void array_tour_free(array_tour *T);

inline int array_tour_next(const array_tour *T, int x)
{
    const int p = T->where[x];
    if (T->reversed) return T->order[p == 0 ? T->n - 1 : p - 1];
    return T->order[p == T->n - 1 ? 0 : p + 1];
}

inline int array_tour_prev(const array_tour *T, int x)
{
    const int p = T->where[x];
    if (T->reversed) return T->order[p == T->n - 1 ? 0 : p + 1];
    return T->order[p == 0 ? T->n - 1 : p - 1];
}

// Reverses the path from x to y in tour direction, both ends included. Cost: (k + 1) / 2 swaps
// for the shorter of the path (k steps) and its complement.
void array_tour_flip(array_tour *T, int x, int y);

// 1 when y lies on the path from x to z in tour direction (ends included), else 0. Cost: O(1).
int array_tour_between(const array_tour *T, int x, int y, int z);

// The nodes in tour direction, starting from the lowest position (or the highest when
// reversed), into out (n entries).
void array_tour_get(const array_tour *T, int *out);

// 0 when order and where are inverse permutations of 0..n-1 and half is n / 2, else 1 after
// a line on standard error. Cost: O(n); for tests.
int array_tour_check(const array_tour *T);

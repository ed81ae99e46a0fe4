/*
 * Keeps a cyclic tour as two inverse arrays, order (the node at each position) and where (the
 * position of each node), plus a direction bit saying which way the positions are read. Build
 * fills both arrays from a cycle. Flip reverses a path by swapping entries in both arrays; when
 * the path is long it reverses the shorter complement instead and toggles the bit. Between, get
 * and the inline next and prev read positions through the bit, and check confirms that the two
 * arrays are still inverse.
 */
#include "solver/tours/kdtree/array_tour.h"

#include <cstdio>

#include "solver/base/util/allocator.h"

void array_tour_init(array_tour *T)
{
    T->reversed = 0;
    T->n = 0;
    T->half = 0;
    T->order = nullptr;
    T->where = nullptr;
}

// cycle must be a permutation of 0..n-1, since its values index where; for example cycle {2, 0, 1}
// gives order {2, 0, 1} and where {1, 2, 0}.
int array_tour_build(array_tour *T, int n, const int *cycle)
{
    array_tour_init(T);
    T->order = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(n) * sizeof(int)));
    T->where = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(n) * sizeof(int)));
    if (T->order == nullptr || T->where == nullptr) {
        // Frees whichever array was allocated and resets T, so T holds nothing after a failure.
        array_tour_free(T);
        return 1;
    }
    T->n = n;
    T->half = n / 2;
    for (int i = 0; i < n; i++) {
        T->order[i] = cycle[i];
        T->where[cycle[i]] = i;
    }
    return 0;
}

void array_tour_free(array_tour *T)
{
    if (T->order != nullptr) KSutil_free_bytes(T->order);
    if (T->where != nullptr) KSutil_free_bytes(T->where);
    // Resetting the pointers to null lets a second free or a later build find T empty.
    array_tour_init(T);
}

namespace {

// Reverses the cyclic run of positions first, first + 1, ..., first + steps (mod n).
void reverse_positions(array_tour *T, int first, int steps)
{
    const int n = T->n;
    int i = first;
    int j = first + steps;
    if (j >= n) j -= n;
    // steps + 1 positions need (steps + 1) / 2 swaps: for steps 4 that is 2 swaps with the middle
    // left in place, and for steps 3 it is 2 swaps; i and j wrap around the array independently.
    for (int k = 0; k < (steps + 1) / 2; k++) {
        const int a = T->order[i];
        const int b = T->order[j];
        T->order[i] = b;
        T->where[b] = i;
        T->order[j] = a;
        T->where[a] = j;
        if (++i == n) i = 0;
        if (--j < 0) j = n - 1;
    }
}

}  // namespace

void array_tour_flip(array_tour *T, int x, int y)
{
    const int n = T->n;
    // The path's positions as an ascending cyclic run [lo, lo + steps].
    int lo = T->reversed ? T->where[y] : T->where[x];
    const int hi = T->reversed ? T->where[x] : T->where[y];
    int steps = hi - lo;
    if (steps < 0) steps += n;
    if (steps > T->half) {
        // The complement runs from hi + 1 to lo - 1; reversing it and reading the array the
        // other way round gives the same cycle.
        lo = (hi + 1 == n) ? 0 : hi + 1;
        // The complement has n - steps - 1 positions, so n - steps - 2 steps; for n 10, lo 2 and
        // hi 9, steps 7 exceeds half 5, so positions 0..1 are swapped. A path of n - 1 or n - 2
        // steps leaves a complement with nothing to reverse.
        steps = n - steps - 2;
        if (steps > 0) reverse_positions(T, lo, steps);
        T->reversed ^= 1;
    } else {
        reverse_positions(T, lo, steps);
    }
}

int array_tour_between(const array_tour *T, int x, int y, int z)
{
    const int n = T->n;
    // dy and dz are forward distances from x in tour direction, mod n; for n 6 with x, y, z at
    // positions 4, 5, 1, dy is 1 and dz is 3, giving 1.
    int dy = T->where[y] - T->where[x];
    int dz = T->where[z] - T->where[x];
    if (T->reversed) {
        dy = -dy;
        dz = -dz;
    }
    if (dy < 0) dy += n;
    if (dz < 0) dz += n;
    return dy <= dz ? 1 : 0;
}

void array_tour_get(const array_tour *T, int *out)
{
    // When reversed, the output starts at the highest position and walks down.
    for (int i = 0; i < T->n; i++) out[i] = T->reversed ? T->order[T->n - 1 - i] : T->order[i];
}

int array_tour_check(const array_tour *T)
{
    if (T->half != T->n / 2 || (T->reversed != 0 && T->reversed != 1)) {
        fprintf(stderr, "array_tour: bad half or direction\n");
        return 1;
    }
    for (int i = 0; i < T->n; i++) {
        const int v = T->order[i];
        if (v < 0 || v >= T->n || T->where[v] != i) {
            fprintf(stderr, "array_tour: order and where disagree at position %d\n", i);
            return 1;
        }
    }
    return 0;
}

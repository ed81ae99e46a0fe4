#pragma once
// The engine's quicksorts. They are not stable; the arrangement of equal values is fixed by
// the method (middle pivot, no switch for small arrays), and identical runs depend on it.
// Cost: O(n log n) expected, O(n^2) worst case.

// Sorts n ints ascending in place.
void KSutil_sort_ints(int *array, int n);

// Reorders perm[0..n-1] (indices into keys) so that keys[perm[0]], keys[perm[1]], ... ascend;
// the keys are not moved.
void KSutil_sort_perm_by_int(int *perm, const int *keys, int n);
void KSutil_sort_perm_by_double(int *perm, const double *keys, int n);

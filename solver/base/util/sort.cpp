/*
 * One quicksort serves all three entry points, which differ only in the lambda giving an entry's
 * compared value; permutations compare keys[p] and move only indices.
 */
#include "solver/base/util/sort.h"

namespace {

// One quicksort for the three forms; value(i) reads the value of entry i of the current range.
template <typename Value, typename Read>
void quicksort(int *a, int n, Read value_of)
{
    while (n > 1) {
        int mid = (n - 1) / 2;
        int t = a[0];
        a[0] = a[mid];
        a[mid] = t;
        const Value pivot = value_of(a[0]);

        int i = 0;
        int j = n;
        for (;;) {
            do i++;
            while (i < n && value_of(a[i]) < pivot);
            // No bound is needed: a[0] holds the pivot, so j stops at 0 at the latest.
            do j--;
            while (value_of(a[j]) > pivot);
            if (j < i) break;
            t = a[i];
            a[i] = a[j];
            a[j] = t;
        }
        t = a[0];
        a[0] = a[j];
        a[j] = t;

        // Recurses left of the pivot, loops on entries from i; [5,3]: pivot 5, i=2, j=1, giving
        // [3,5].
        quicksort<Value>(a, j, value_of);
        a += i;
        n -= i;
    }
}

}  // namespace

void KSutil_sort_ints(int *array, int n)
{
    quicksort<int>(array, n, [](int v) { return v; });
}

void KSutil_sort_perm_by_int(int *perm, const int *keys, int n)
{
    quicksort<int>(perm, n, [keys](int p) { return keys[p]; });
}

void KSutil_sort_perm_by_double(int *perm, const double *keys, int n)
{
    quicksort<double>(perm, n, [keys](int p) { return keys[p]; });
}

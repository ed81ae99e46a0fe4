#include "solver/base/util/random_select.h"

namespace {

// Stable: an entry moves left only past entries whose value is strictly larger.
void insertion_sort(int *a, int n, const double *coord)
{
    for (int i = 1; i < n; i++) {
        int x = a[i];
        double v = coord[x];
        int j = i;
        for (; j > 0 && coord[a[j - 1]] > v; j--) a[j] = a[j - 1];
        a[j] = x;
    }
}

}  // namespace

void KSutil_random_select(int *perm, int lo, int hi, int m, const double *coord, random_state *r)
{
    int *a = perm + lo;
    int n = hi - lo + 1;
    int k = m - lo;

    while (n > 20) {
        double v3[3];
        for (int s = 0; s < 3; s++) v3[s] = coord[a[KSutil_rand_next(r) % n]];
        for (int s = 1; s < 3; s++) {
            double v = v3[s];
            int t = s;
            for (; t > 0 && v3[t - 1] > v; t--) v3[t] = v3[t - 1];
            v3[t] = v;
        }
        const double p = v3[1];

        int i = 0;
        int e = n;
        int g = n;
        while (i < e) {
            int x = a[i];
            double v = coord[x];
            if (v < p) {
                i++;
                continue;
            }
            e--;
            a[i] = a[e];
            if (v == p) {
                a[e] = x;
            } else {
                a[e] = a[g - 1];
                g--;
                a[g] = x;
            }
        }

        if (k < e) {
            n = e;
        } else if (k < g) {
            return;
        } else {
            // A pivot that equals nothing (a NaN coordinate) leaves g at 0: sort the rest
            // instead of looping for ever.
            if (g == 0) break;
            a += g;
            n -= g;
            k -= g;
        }
    }
    insertion_sort(a, n, coord);
}

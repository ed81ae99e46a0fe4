// Integer scaling of the chunk LP's separating hyperplanes.

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "solver/base/util/arith.h"
#include "solver/cuts/localcuts/chunk.h"

namespace {

// The largest coefficient a scaled hyperplane may carry.
constexpr int INTEGERIZE_BOUND = 12252240;

// Takes the scale r from the first nonzero output as |v[i] / out[i]|, then sums |v[i] / r -
// out[i]| over every entry. A total above 0.001 means the rounding moved the hyperplane, and both
// vectors are printed, but out is left as it is. Example: v = (0.5, 1.0) and out = (1, 2) give r =
// 0.5 and an error of 0.
void check_integerize(int m, const double *v, const int *out)
{
    // When every out[i] is 0, r stays 1 and the error is the sum of all |v[i]|.
    double r = 1.0;
    for (int i = 0; i < m; i++) {
        if (out[i] != 0) {
            r = std::fabs(v[i] / out[i]);
            break;
        }
    }
    double err = 0.0;
    for (int i = 0; i < m; i++) err += std::fabs(v[i] / r - out[i]);
    if (err > 0.001) {
        printf("bad integerize error %f\n", err);
        printf("from:");
        for (int i = 0; i < m; i++) printf(" %f", v[i]);
        printf("\n");
        printf("to:");
        for (int i = 0; i < m; i++) printf(" %d", out[i]);
        printf("\n");
        fflush(stdout);
    }
}

// The largest |v[i]|; when it is 0, out is set to all zeros, the only integer multiple.
double largest_magnitude(int m, const double *v, int *out)
{
    double big = 0.0;
    for (int i = 0; i < m; i++)
        if (std::fabs(v[i]) > big) big = std::fabs(v[i]);
    if (big == 0.0)
        for (int i = 0; i < m; i++) out[i] = 0;
    return big;
}

} // namespace

// Walks the continued fraction of |y|, building each convergent h/k as h = a*h1 + h2, k = a*k1 +
// k2. It keeps the convergent whose leftover fraction was smallest so far, and stops when that
// leftover drops below 0.0001, or when the next term or convergent would pass 2147483647. Example
// y = 0.75: the terms are 0, 1 and 3, giving 0/1, then 1/1, then 3/4 with a leftover near 0, so
// p/q = 3/4. With y = 0 the result is 0/1.
void nearest_fraction(double y, int *p, int *q)
{
    const int sign = (y < 0.0) ? -1 : 1;
    y = std::fabs(y);
    long long h1 = 1, h2 = 0, k1 = 0, k2 = 1;
    double best = 1.0;
    int bp = 0, bq = 1;
    for (;;) {
        // The check comes before the cast to long long, so a huge or infinite reciprocal ends the
        // walk instead of being converted.
        if (!(y < 2147483647.0)) break; /* a term this large cannot enter a convergent */
        const long long a = static_cast<long long>(y);
        // With h1 <= lim, the product a*h1 stays within int range. A term of 0 (the first step for
        // |y| < 1) cannot overflow.
        const long long lim = (a == 0) ? 2147483647LL : 2147483647LL / a;
        if (h1 > lim || k1 > lim) break;
        if (a * h1 + h2 > 2147483647LL || a * k1 + k2 > 2147483647LL) break;
        const long long h = a * h1 + h2, k = a * k1 + k2;
        h2 = h1;
        h1 = h;
        k2 = k1;
        k1 = k;
        y -= static_cast<double>(a);
        // A convergent is kept only when its leftover shrinks, so a later convergent that fits
        // worse does not replace an earlier one.
        if (y < best) {
            best = y;
            bp = static_cast<int>(h);
            bq = static_cast<int>(k);
            if (y < 0.0001) break;
        }
        y = 1.0 / y;
    }
    *p = sign * bp;
    *q = bq;
}

// Scales the vector so its largest magnitude becomes INTEGERIZE_BOUND, rounds each entry half away
// from zero, and divides by the gcd of the results when it is above 1. Example: v = (0.5, 1.0)
// gives 6126120 and 12252240, whose gcd is 6126120, so out = (1, 2).
void integerize_vector2(int m, const double *v, int *out)
{
    const double big = largest_magnitude(m, v, out);
    if (big == 0.0) return;
    int g = 0;
    for (int i = 0; i < m; i++) {
        const double s = v[i] / big * INTEGERIZE_BOUND;
        // The bare cast would truncate toward zero, so 0.5 is added on the side of the value's
        // sign first.
        out[i] = static_cast<int>(s < 0.0 ? s - 0.5 : s + 0.5);
        g = KSutil_gcd(g, out[i]);
    }
    if (g > 1)
        for (int i = 0; i < m; i++) out[i] /= g;
    check_integerize(m, v, out);
}

// Normalizes by the largest magnitude so each entry lies in [-1, 1]. Each entry is matched to a
// fraction p/q, the denominators are combined into their lcm, and entry i is set to p * (lcm / q).
// Example: v = (0.5, 1.0) gives 1/2 and 1/1, an lcm of 2, and out = (1, 2). If the lcm would pass
// int range, or a coefficient would pass INTEGERIZE_BOUND, the scaled rounding of
// integerize_vector2 is used instead.
void integerize_vector(int m, const double *v, int *out)
{
    const double big = largest_magnitude(m, v, out);
    if (big == 0.0) return;
    const double f = 1.0 / big;
    // The fractions are recomputed in the second pass rather than stored: nothing to allocate.
    int lcm = 1;
    for (int i = 0; i < m; i++) {
        int p, q;
        nearest_fraction(f * v[i], &p, &q);
        // lq is the factor that q lacks from the current lcm, so q * lq is the new lcm. Example:
        // lcm 4 and q 6 give gcd 2, lq 2, and a new lcm of 12.
        const int lq = lcm / KSutil_gcd(q, lcm);
        if (2147483647 / std::abs(lq) < std::abs(q)) {
            printf("Overflow in integerize_vector.  Calling integerize_vector2\n");
            integerize_vector2(m, v, out);
            return;
        }
        lcm = q * lq;
    }
    for (int i = 0; i < m; i++) {
        int p, q;
        nearest_fraction(f * v[i], &p, &q);
        // This division is exact, because the first pass made every q divide the lcm.
        const int d = lcm / q;
        if (INTEGERIZE_BOUND / std::abs(d) < std::abs(p)) {
            printf("Overflow in integerize_vector.  Calling integerize_vector2\n");
            integerize_vector2(m, v, out);
            return;
        }
        out[i] = p * d;
    }
    check_integerize(m, v, out);
}

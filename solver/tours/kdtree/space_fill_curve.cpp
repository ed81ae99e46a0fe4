// The tour along a Sierpinski curve.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/sort.h"
#include "solver/tours/kdtree/kdtour.h"

namespace {

// Truncation toward zero that stays defined far outside the int range.
long long to_whole(double v)
{
    // Values beyond this bound are clamped to it before the cast, so the conversion to long long
    // stays defined; NaN maps to 0 on the next line, since only NaN compares unequal to itself.
    constexpr double limit = 4.0e18;
    if (v != v) return 0;
    if (v > limit) return static_cast<long long>(limit);
    if (v < -limit) return -static_cast<long long>(limit);
    return static_cast<long long>(v);
}

// The curve key of (x, y), both in 0..side, after depth + 1 half-steps.
int sierpinski_key(long long x, long long y, long long side, int depth)
{
    unsigned int key = 0;
    // Points below the diagonal are reflected through the square's centre and get a leading key
    // bit of 1, so every point is then walked within the upper triangle.
    if (x > y) {
        x = side - x;
        y = side - y;
        key = 1;
    }
    // Each step appends one bit: 1 when the point lies in the second half of its current triangle,
    // which is then mapped onto the first half's frame; odd steps also double the coordinates to
    // zoom in.
    for (int step = 0; step <= depth; step++) {
        key *= 2;
        if (step % 2 == 0) {
            if (x + y > side) {
                key += 1;
                const long long nx = side - y;
                y = x;
                x = nx;
            }
        } else {
            x *= 2;
            y *= 2;
            if (y > side) {
                key += 1;
                const long long nx = y - side;
                y = side - x;
                x = nx;
            }
        }
    }
    return static_cast<int>(key);
}

}  // namespace

int space_fill_curve(int ncount, datagroup *dat, int *outcycle, double *val)
{
    int rc = 0;
    int norm = 0;
    int *order = outcycle;
    int *keys = nullptr;

    *val = 0.0;
    KSutil_dat_norm_code(dat, &norm);
    if ((norm & KS_NORM_SIZE_BITS) != KS_NORM_SIZE_2D) {
        printf("Need a 2-coordinate norm to use space filling curve\n");
        fflush(stdout);
        return 1;
    }
    if (ncount < 1) return 0;

    // Both minima start at 0, so the shift only lifts negative coordinates; with x in -5..10 and y
    // in 0..20, side is 20 + 5 + 0 + 1 = 26, covering shifted x 0..15 and y 0..20.
    double xmin = 0.0, ymin = 0.0, top = 0.0;
    for (int i = 0; i < ncount; i++) {
        if (dat->x[i] < xmin) xmin = dat->x[i];
        if (dat->y[i] < ymin) ymin = dat->y[i];
        if (dat->x[i] > top) top = dat->x[i];
        if (dat->y[i] > top) top = dat->y[i];
    }
    const long long side = to_whole(top - xmin - ymin + 1.0);
    // The smallest depth with 2^depth at least ncount: 5 nodes give depth 3.
    int depth = 0;
    while ((1LL << depth) < ncount) depth++;
    // The key holds depth + 2 bits: far below the int range for any point set that fits in memory.

    if (order == nullptr) order = static_cast<int *>(KSutil_alloc_bytes(ncount * sizeof(int)));
    keys = static_cast<int *>(KSutil_alloc_bytes(ncount * sizeof(int)));
    if (order == nullptr || keys == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < ncount; i++) {
        keys[i] = sierpinski_key(to_whole(dat->x[i] - xmin), to_whole(dat->y[i] - ymin), side, depth);
        order[i] = i;
    }
    // Sorting the node indices by key puts them in curve order.
    KSutil_sort_perm_by_int(order, keys, ncount);

    {
        // Starts with the closing edge from the last node back to the first.
        double len = KSutil_dat_edgelen(order[ncount - 1], order[0], dat);
        for (int i = 1; i < ncount; i++) len += KSutil_dat_edgelen(order[i - 1], order[i], dat);
        printf("Spacefilling Curve Tour: %.2f\n", len);
        fflush(stdout);
        *val = len;
    }

CLEANUP:
    if (keys != nullptr) KSutil_free_bytes(keys);
    // order is freed only when it was allocated here, that is, when outcycle was null.
    if (order != nullptr && order != outcycle) KSutil_free_bytes(order);
    return rc;
}

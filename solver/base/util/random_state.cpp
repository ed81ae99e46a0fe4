/*
 * Seeding spreads a subtractive sequence over the 55-entry table at stride 21 and then discards
 * 165 draws. Each draw replaces arr[a] with arr[a] - arr[b], brought back into 0..KS_PRANDMAX-1,
 * while a and b step down together.
 */
#include "solver/base/util/random_state.h"

void KSutil_rand_seed(int seed, random_state *r)
{
    // Truncating remainder; a negative seed is brought into range afterwards.
    seed %= KS_PRANDMAX;
    if (seed < 0) seed += KS_PRANDMAX;

    r->arr[0] = seed;
    int prev = seed;
    int next = 1;
    for (int k = 1; k < 55; k++) {
        int i = (21 * k) % 55;
        r->arr[i] = next;
        int t = prev - next;
        if (t < 0) t += KS_PRANDMAX;
        prev = next;
        next = t;
    }
    r->a = 0;
    r->b = 24;
    for (int k = 0; k < 165; k++) (void) KSutil_rand_next(r);
}

int KSutil_rand_next(random_state *r)
{
    r->a = (r->a == 0) ? 54 : r->a - 1;
    r->b = (r->b == 0) ? 54 : r->b - 1;
    int t = r->arr[r->a] - r->arr[r->b];
    if (t < 0) t += KS_PRANDMAX;
    r->arr[r->a] = t;
    return t;
}

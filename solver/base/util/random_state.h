#pragma once
// The engine's own random generator: a lagged subtractive generator modulo the prime
// 1000000007. Every randomised routine takes the state from its caller, so a solve is
// reproduced exactly from its seed.

constexpr int KS_PRANDMAX = 1000000007;

struct random_state {
    int a;                     /* first lag position, 0..54 */
    int b;                     /* second lag position, 0..54 */
    int arr[55];               /* the table, each value in 0..KS_PRANDMAX-1 */
};

// (Re)initialises the state from seed; the same seed modulo KS_PRANDMAX gives the same sequence.
// Cost: 220 steps.
void KSutil_rand_seed(int seed, random_state *r);

// The next value, in 0..KS_PRANDMAX-1. Cost: constant.
int KSutil_rand_next(random_state *r);

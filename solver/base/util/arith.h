#pragma once
// Small integer routines used across the engine.

// Greatest common divisor of |a| and |b|; a zero argument gives the absolute value of the
// other, gcd(0, 0) = 0. Computed in wrapping 32-bit unsigned arithmetic, so gcd(INT_MIN, 0)
// gives INT_MIN's bit pattern instead of overflowing.
int KSutil_gcd(int a, int b);

// (|a| / gcd(|a|, |b|)) * |b| in wrapping 32-bit arithmetic; 0 when either argument is 0.
int KSutil_lcm(int a, int b);

// 3 for every x below 3; otherwise the smallest odd prime not below x. Hash tables size their
// bucket arrays with it. Cost: trial division, O(sqrt(x)) per candidate.
unsigned int KSutil_prime_at_least(unsigned int x);

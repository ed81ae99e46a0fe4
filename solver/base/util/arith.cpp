/*
 * Integer helpers. gcd and lcm take magnitudes in unsigned arithmetic and apply Euclid's algorithm
 * to them. The prime search steps over odd candidates and tests each by trial division.
 */
#include "solver/base/util/arith.h"

#include <cstdint>

namespace {

unsigned int magnitude(int a)
{
    return a < 0 ? 0u - static_cast<unsigned int>(a) : static_cast<unsigned int>(a);
}

unsigned int euclid(unsigned int a, unsigned int b)
{
    unsigned int small = a < b ? a : b;
    unsigned int large = a < b ? b : a;
    while (small != 0) {
        unsigned int r = large % small;
        large = small;
        small = r;
    }
    return large;
}

bool is_odd_prime(unsigned int x)
{
    // Callers pass only odd values of at least 3, so any value below 9 here is 3, 5 or 7.
    if (x < 9) return true;
    for (std::uint64_t d = 3; d * d <= x; d += 2)
        if (x % d == 0) return false;
    return true;
}

}  // namespace

int KSutil_gcd(int a, int b)
{
    return static_cast<int>(euclid(magnitude(a), magnitude(b)));
}

int KSutil_lcm(int a, int b)
{
    unsigned int ua = magnitude(a);
    unsigned int ub = magnitude(b);
    if (ua == 0 || ub == 0) return 0;
    return static_cast<int>((ua / euclid(ua, ub)) * ub);
}

unsigned int KSutil_prime_at_least(unsigned int x)
{
    if (x < 3) return 3;
    x |= 1u;
    while (!is_odd_prime(x)) x += 2;
    return x;
}

/*
 * Implements the 32.32 fixed-point type. Its four 16-bit words are read as one signed 64-bit
 * integer equal to the value times 2^32, the arithmetic is done there, and the words are written
 * back. An operation that would leave the range sets a per-thread flag, prints a message and
 * leaves its target untouched. Addmult splits the multiplier into signed 16-bit halves and checks
 * each partial sum in 128 bits.
 */
#include "solver/base/util/bigguy.h"

#include <cmath>
#include <cstdio>

#include "solver/base/util/sfile.h"

const bigguy KSbigguy_MAXBIGGUY = {0x7fff, 0xffff, 0xffff, 0xffff};
const bigguy KSbigguy_MINBIGGUY = {0x8000, 0x0000, 0x0000, 0x0001};
const bigguy KSbigguy_ZERO = {0, 0, 0, 0};
const bigguy KSbigguy_ONE = {0, 1, 0, 0};

namespace {

// Per thread, so that two solves on two threads keep their own status.
thread_local int t_overflow = 0;

void overflow(const char *what)
{
    fputs(what, stderr);
    fprintf(stderr, "BIGGUY errors are fatal\n");
    t_overflow = 1;
}

// The words read as one 64-bit two's-complement integer (value times 2^32).
std::int64_t raw(bigguy x)
{
    std::uint64_t u = (static_cast<std::uint64_t>(x.w0) << 48) | (static_cast<std::uint64_t>(x.w1) << 32) |
                      (static_cast<std::uint64_t>(x.w2) << 16) | x.w3;
    return static_cast<std::int64_t>(u);
}

bigguy from_raw(std::int64_t n)
{
    std::uint64_t u = static_cast<std::uint64_t>(n);
    bigguy x;
    x.w0 = static_cast<unsigned short>(u >> 48);
    x.w1 = static_cast<unsigned short>(u >> 32);
    x.w2 = static_cast<unsigned short>(u >> 16);
    x.w3 = static_cast<unsigned short>(u);
    return x;
}

// x + y * factor when it fits in 64 bits; the word-by-word sum with its carry test accepts
// exactly these.
bool add_scaled(std::int64_t x, __int128 y_times_factor, std::int64_t *out)
{
    __int128 sum = static_cast<__int128>(x) + y_times_factor;
    if (sum > INT64_MAX || sum < INT64_MIN) return false;
    *out = static_cast<std::int64_t>(sum);
    return true;
}

}  // namespace

int KSbigguy_overflowed()
{
    return t_overflow;
}

void KSbigguy_clear_overflow()
{
    t_overflow = 0;
}

bigguy KSbigguy_itobigguy(int d)
{
    if (d == INT32_MIN) {
        overflow("OVERFLOW in KSbigguy_itobigguy\n");
        return KSbigguy_ZERO;
    }
    // Example: 3 becomes raw 3 * 2^32, giving words 0, 3, 0, 0. -1 becomes words 0xffff, 0xffff,
    // 0, 0.
    return from_raw(static_cast<std::int64_t>(d) * 4294967296LL);
}

bigguy KSbigguy_dtobigguy(double d)
{
    double mag = std::fabs(d);
    // The test is a negated less-than so that a NaN, for which every comparison is false, also
    // takes the overflow branch. The bound is a magnitude below 2^31.
    if (!(mag / 65536.0 < 32768.0)) {
        fprintf(stderr, "OVERFLOW in KSbigguy_dtobigguy (%.6f)\n", d);
        fprintf(stderr, "BIGGUY errors are fatal\n");
        t_overflow = 1;
        return KSbigguy_ZERO;
    }
    // Scaling by 2^32 is exact, so this truncation equals the word-by-word one.
    std::int64_t n = static_cast<std::int64_t>(mag * 4294967296.0);
    return from_raw(d < 0.0 ? -n : n);
}

double KSbigguy_to_double(bigguy x)
{
    std::int64_t n = raw(x);
    std::uint64_t mag = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    // Each word of the magnitude is scaled by its power of 2^16 and summed. The sign is applied
    // last, so a negative x yields the negated magnitude.
    double w0 = static_cast<double>(mag >> 48);
    double w1 = static_cast<double>((mag >> 32) & 0xffff);
    double w2 = static_cast<double>((mag >> 16) & 0xffff);
    double w3 = static_cast<double>(mag & 0xffff);
    double v = w1 + w0 * 65536.0 + w2 * (1.0 / 65536.0) + w3 * (1.0 / 4294967296.0);
    return n < 0 ? -v : v;
}

int KSbigguy_compare(bigguy a, bigguy b)
{
    std::int64_t x = raw(a), y = raw(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

void bigguy_neg(bigguy *x)
{
    std::int64_t n = raw(*x);
    if (n == INT64_MIN) {
        overflow("OVERFLOW in bigguy_neg\n");
        return;
    }
    *x = from_raw(-n);
}

void KSbigguy_addmult(bigguy *x, bigguy y, int m)
{
    if (m == INT32_MIN) {
        overflow("OVERFLOW in KSbigguy_addmult (1)\n");
        return;
    }
    std::int64_t yr = raw(y);
    // A negative y is made positive by moving its sign onto m, so the products below always use a
    // nonnegative yr.
    if (yr < 0) {
        if (yr == INT64_MIN) {
            overflow("OVERFLOW in bigguy_neg\n");
            return;
        }
        yr = -yr;
        m = -m;
    }
    // Splits m into h * 65536 + l with both halves in -32768..32767. Example: m = 100000 gives h =
    // 1 and l = 34464. That l is above 32767, so l becomes -31072 and h becomes 2.
    int h = m / 65536;
    int l = m - h * 65536;
    if (l < -32768) {
        l += 65536;
        h -= 1;
    } else if (l > 32767) {
        l -= 65536;
        h += 1;
    }
    if (h < -32768 || h > 32767) {
        overflow("OVERFLOW in KSbigguy_addmult (3)\n");
        return;
    }
    std::int64_t low, result;
    // The low half is added and checked first, then the high half. If either partial sum leaves 64
    // bits, *x keeps its old value even when the final total would have fit.
    if (!add_scaled(raw(*x), static_cast<__int128>(yr) * l, &low) ||
        !add_scaled(low, static_cast<__int128>(yr) * h * 65536, &result)) {
        overflow("OVERFLOW in KSbigguy_addmult (4)\n");
        return;
    }
    *x = from_raw(result);
}

int KSbigguy_write(KS_SFILE *f, bigguy x)
{
    if (KSutil_swrite_two(f, x.w0) || KSutil_swrite_two(f, x.w1) || KSutil_swrite_two(f, x.w2) ||
        KSutil_swrite_two(f, x.w3))
        return -1;
    return 0;
}

int KSbigguy_read(KS_SFILE *f, bigguy *x)
{
    int w[4];
    for (int i = 0; i < 4; i++)
        if (KSutil_sread_two(f, &w[i])) return -1;
    x->w0 = static_cast<unsigned short>(w[0]);
    x->w1 = static_cast<unsigned short>(w[1]);
    x->w2 = static_cast<unsigned short>(w[2]);
    x->w3 = static_cast<unsigned short>(w[3]);
    return 0;
}

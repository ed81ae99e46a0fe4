#pragma once
// Fixed-point numbers with 32 integer and 32 fraction bits, for the exact optimality proof:
// once the LP's duals are converted, every sum is exact and every overflow is detected.
//
// An overflow prints its cause and "BIGGUY errors are fatal\n" on standard error, leaves the
// operation's target unchanged (conversions give zero) and sets the calling thread's overflow
// status, which stays set until cleared. A computation clears the status before it starts and
// tests it before it trusts a result, and fails like any other engine failure when it is set.

#include <cstdint>

struct KS_SFILE;

struct bigguy {
    unsigned short w0;         /* most significant word: the top 16 integer bits, sign in bit 15 */
    unsigned short w1;         /* low 16 integer bits */
    unsigned short w2;         /* high 16 fraction bits */
    unsigned short w3;         /* low 16 fraction bits */
};

extern const bigguy KSbigguy_MAXBIGGUY;  /* 2^31 - 2^-32 */
extern const bigguy KSbigguy_MINBIGGUY;  /* -(2^31 - 2^-32) */
extern const bigguy KSbigguy_ZERO;
extern const bigguy KSbigguy_ONE;

// Nonzero when an operation of this thread overflowed since the last clear.
int KSbigguy_overflowed();
void KSbigguy_clear_overflow();

// The int's exact value; -2147483648 overflows.
bigguy KSbigguy_itobigguy(int d);

// The double truncated toward zero to a multiple of 2^-32; a magnitude of 2^31 or more and a
// NaN overflow.
bigguy KSbigguy_dtobigguy(double d);

double KSbigguy_to_double(bigguy x);

// -1, 0 or 1 as a is below, equal to or above b.
int KSbigguy_compare(bigguy a, bigguy b);

// *x += y * m exactly, in two steps (the low and the high half of m), each of which must fit.
void KSbigguy_addmult(bigguy *x, bigguy y, int m);

// *x = -*x; -2^31 overflows.
void bigguy_neg(bigguy *x);

// The four words as two-byte values. 0, or -1 when a file operation fails.
int KSbigguy_write(KS_SFILE *f, bigguy x);
int KSbigguy_read(KS_SFILE *f, bigguy *x);

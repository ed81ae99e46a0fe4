/*
 * Exercises small solver utilities: gcd and lcm across signs, zeros and int wrap-around, the
 * smallest-prime-at-least search, first and last character search with signed-byte comparison, and
 * strdup both in normal use and with allocation forced to fail through FailAllocAfter.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "solver/base/util/allocator.h"
#include "solver/base/util/arith.h"
#include "solver/base/util/str_util.h"
#include "tests/solver/fail_alloc.h"

namespace {

// gcd is non-negative for mixed signs and gcd(0, x) is |x|; lcm is 0 whenever either side is 0.
// For 46341, whose square exceeds INT_MAX, lcm is still 46341, which shows that one side is
// divided by the gcd before the multiplication.
TEST(Arith, GcdAndLcm) {
    struct Case {
        int a, b, gcd, lcm;
    };
    const Case cases[] = {
        {-12, 18, 6, 36},
        {-4, 6, 2, 12},
        {18, -12, 6, 36},
        {0, 7, 7, 0},
        {-7, 0, 7, 0},
        {0, 0, 0, 0},  // lcm(0, 0) would divide by zero
        {17, 5, 1, 85},
        {46341, 46341, 46341, 46341},
        {INT_MIN, 2, 2, INT_MIN},            // |INT_MIN| / 2 * 2 wraps to INT_MIN's bit pattern
        {INT_MIN, 0, INT_MIN, 0},            // 2^31 wraps to INT_MIN instead of overflowing
        {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
        {65536, 65537, 1, 65536},            // 2^32 + 2^16 wraps to 2^16
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KSutil_gcd(c.a, c.b), c.gcd) << c.a << ", " << c.b;
        EXPECT_EQ(KSutil_lcm(c.a, c.b), c.lcm) << c.a << ", " << c.b;
    }
}

// The result is never below 3, so 0, 1 and 2 all give 3, and a prime input is returned as it is.
TEST(Arith, PrimeAtLeast) {
    struct Case {
        unsigned int x, prime;
    };
    const Case cases[] = {
        {0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 5}, {7, 7}, {8, 11}, {9, 11}, {11, 11}, {24, 29},
        {25, 29}, {49, 53}, {1000, 1009}, {65536, 65537}, {2147483647u, 2147483647u},
        {4294967290u, 4294967291u},
    };
    for (const Case& c : cases) EXPECT_EQ(KSutil_prime_at_least(c.x), c.prime) << c.x;
}

// Searching for 0 returns null rather than a pointer to the terminator.
TEST(StrUtil, FindFirstAndLastCharacter) {
    const char text[] = "a.b.c\xe9";
    EXPECT_EQ(KSutil_find_char(text, '.'), text + 1);
    EXPECT_EQ(KSutil_find_last_char(text, '.'), text + 3);
    EXPECT_EQ(KSutil_find_char(text, 'x'), nullptr);
    EXPECT_EQ(KSutil_find_last_char(text, 'x'), nullptr);
    EXPECT_EQ(KSutil_find_char(text, 0), nullptr);
    EXPECT_EQ(KSutil_find_last_char(text, 0), nullptr);
    // Characters compare as signed bytes.
    EXPECT_EQ(KSutil_find_char(text, static_cast<signed char>('\xe9')), text + 5);
    // 0xe9 passed as the int 233 misses the stored byte, which compares as a negative signed char.
    EXPECT_EQ(KSutil_find_char(text, 0xe9), nullptr);
    char name[] = "tour.dat";
    *KSutil_find_last_char(name, '.') = '\0';
    EXPECT_STREQ(name, "tour");
}

TEST(StrUtil, StrdupCopiesOrReports) {
    char *copy = KSutil_strdup("noname");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "noname");
    KSutil_free_bytes(copy);

    // The next allocation fails. The reported 7 bytes are the 6 characters of "noname" plus the
    // terminator.
    FailAllocAfter fail(0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(KSutil_strdup("noname"), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Out of memory. Asked for 7 bytes\nOut of memory in KSutil_strdup\n");
}

}  // namespace

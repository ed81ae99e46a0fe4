/*
 * Tests the bigguy fixed-point type, which the cases show as four 16-bit words in two's
 * complement: w0 and w1 hold the integer part and w2 and w3 the fraction in steps of 2^-32.
 * Conversions, multiply-add, compare and negate are checked bit for bit through Words. Every
 * overflow prints a message to stderr and sets a sticky status, so the fixture clears that status
 * around each test. The file test writes values big-endian and reads them back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "solver/base/util/bigguy.h"
#include "solver/base/util/sfile.h"
#include "tests/solver/cwd_fixture.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Hex words allow exact bit-pattern comparison.
std::string Words(bigguy x) {
    char buf[32];
    snprintf(buf, sizeof buf, "%04X %04X %04X %04X", x.w0, x.w1, x.w2, x.w3);
    return buf;
}

class Bigguy : public ::testing::Test {
protected:
    void SetUp() override { KSbigguy_clear_overflow(); }
    void TearDown() override { KSbigguy_clear_overflow(); }
};

TEST_F(Bigguy, Conversions) {
    struct Case {
        double from;
        std::string words;
    };
    // -0.5 is the 64-bit two's complement of 0.5, so it reads FFFF FFFF 8000 0000. 2^-33 lies
    // below the 2^-32 step and becomes zero.
    const Case cases[] = {
        {0.5, "0000 0000 8000 0000"},  {-0.5, "FFFF FFFF 8000 0000"}, {-1.0, "FFFF FFFF 0000 0000"},
        {1.0, "0000 0001 0000 0000"},  {2147483647.0, "7FFF FFFF 0000 0000"},
        {1.0 / 3.0, "0000 0000 5555 5555"}, {-1.0 / 3.0, "FFFF FFFF AAAA AAAB"},  // truncated toward zero
        {std::ldexp(1.0, -33), "0000 0000 0000 0000"},
    };
    for (const Case& c : cases) EXPECT_EQ(Words(KSbigguy_dtobigguy(c.from)), c.words) << c.from;
    EXPECT_EQ(Words(KSbigguy_itobigguy(-1)), "FFFF FFFF 0000 0000");
    EXPECT_EQ(Words(KSbigguy_itobigguy(INT_MAX)), "7FFF FFFF 0000 0000");
    EXPECT_EQ(KSbigguy_to_double(KSbigguy_itobigguy(-1)), -1.0);
    EXPECT_EQ(KSbigguy_to_double(KSbigguy_dtobigguy(-1234.75)), -1234.75);
    // The largest value is 2^31 - 2^-32, with every bit below the sign set.
    EXPECT_EQ(KSbigguy_to_double(KSbigguy_MAXBIGGUY), 2147483648.0 - std::ldexp(1.0, -32));
    EXPECT_EQ(KSbigguy_overflowed(), 0);
}

// Each overflow prints its own line followed by "BIGGUY errors are fatal", yet the call returns
// and only the status records it. -2^31 and INT_MIN are refused, so the range excludes both ends.
// The numbers in the addmult messages only tell the failing checks apart.
TEST_F(Bigguy, OverflowsAreReportedThroughTheStatus) {
    struct Case {
        const char *what;
        bigguy (*run)();
        std::string message;
    };
    const Case cases[] = {
        {"int", [] { return KSbigguy_itobigguy(INT_MIN); }, "OVERFLOW in KSbigguy_itobigguy\n"},
        {"2^31", [] { return KSbigguy_dtobigguy(2147483648.0); }, "OVERFLOW in KSbigguy_dtobigguy (2147483648.000000)\n"},
        {"-2^31", [] { return KSbigguy_dtobigguy(-2147483648.0); }, "OVERFLOW in KSbigguy_dtobigguy (-2147483648.000000)\n"},
        {"nan", [] { return KSbigguy_dtobigguy(std::numeric_limits<double>::quiet_NaN()); },
         "OVERFLOW in KSbigguy_dtobigguy (nan)\n"},
        {"inf", [] { return KSbigguy_dtobigguy(std::numeric_limits<double>::infinity()); },
         "OVERFLOW in KSbigguy_dtobigguy (inf)\n"},
        {"largest + 1", [] { bigguy x = KSbigguy_MAXBIGGUY; KSbigguy_addmult(&x, KSbigguy_ONE, 1); return x; },
         "OVERFLOW in KSbigguy_addmult (4)\n"},
        {"m = 2^31 - 2^15", [] { bigguy x = KSbigguy_ZERO; KSbigguy_addmult(&x, KSbigguy_ONE, 2147450880); return x; },
         "OVERFLOW in KSbigguy_addmult (3)\n"},
        {"m = INT_MIN", [] { bigguy x = KSbigguy_ZERO; KSbigguy_addmult(&x, KSbigguy_ONE, INT_MIN); return x; },
         "OVERFLOW in KSbigguy_addmult (1)\n"},
        {"neg -2^31", [] { bigguy x = {0x8000, 0, 0, 0}; bigguy_neg(&x); return x; }, "OVERFLOW in bigguy_neg\n"},
    };
    for (const Case& c : cases) {
        KSbigguy_clear_overflow();
        CaptureStderr();
        c.run();
        EXPECT_EQ(GetCapturedStderr(), c.message + "BIGGUY errors are fatal\n") << c.what;
        EXPECT_NE(KSbigguy_overflowed(), 0) << c.what;
    }
    // A failed multiply-add leaves its target as it was.
    KSbigguy_clear_overflow();
    // The target keeps its old bits after a failed multiply-add.
    bigguy x = KSbigguy_MAXBIGGUY;
    CaptureStderr();
    KSbigguy_addmult(&x, KSbigguy_ONE, 1);
    GetCapturedStderr();
    EXPECT_EQ(Words(x), Words(KSbigguy_MAXBIGGUY));
    // The status stays set until cleared.
    KSbigguy_addmult(&x, KSbigguy_ZERO, 5);
    EXPECT_NE(KSbigguy_overflowed(), 0);
    KSbigguy_clear_overflow();
    EXPECT_EQ(KSbigguy_overflowed(), 0);
}

// addmult computes x += y * m exactly. Per the comments, m is split as h * 65536 + l; for example,
// 40000 is 1 * 65536 - 25536. The 1e-9 row expects the truncated conversion of 1e-9, not the exact
// decimal.
TEST_F(Bigguy, MultiplyAddIsExact) {
    struct Case {
        double x, y;
        int m;
        double expected;
    };
    const Case cases[] = {
        {0.0, -2.5, 2, -5.0},
        {0.0, 1.0, 2147450879, 2147450879.0},  // 2^31 - 2^15 - 1, the largest m with h in range
        {10.25, 0.125, -3, 9.875},
        {0.0, 1.0, 40000, 40000.0},            // l wraps: h = 1, l = -25536
        {-100.0, 0.5, -65537, -32868.5},
        {1e-9, 3.0, 1000000, 3000000.0 + KSbigguy_to_double(KSbigguy_dtobigguy(1e-9))},
    };
    for (const Case& c : cases) {
        bigguy x = KSbigguy_dtobigguy(c.x);
        KSbigguy_addmult(&x, KSbigguy_dtobigguy(c.y), c.m);
        EXPECT_EQ(KSbigguy_to_double(x), c.expected) << c.x << " + " << c.y << " * " << c.m;
    }
    // A first step below the range is an overflow even when the second would bring it back.
    bigguy x = KSbigguy_MINBIGGUY;
    CaptureStderr();
    KSbigguy_addmult(&x, KSbigguy_ONE, 32768);  // h = 1, l = -32768
    EXPECT_EQ(GetCapturedStderr(), "OVERFLOW in KSbigguy_addmult (4)\nBIGGUY errors are fatal\n");
    EXPECT_NE(KSbigguy_overflowed(), 0);
}

// compare returns -1, 0 or 1. Negating the maximum gives exactly the minimum, and negating zero
// gives zero without setting the status.
TEST_F(Bigguy, CompareAndNegate) {
    EXPECT_EQ(KSbigguy_compare(KSbigguy_MINBIGGUY, KSbigguy_ZERO), -1);
    EXPECT_EQ(KSbigguy_compare(KSbigguy_ONE, KSbigguy_ONE), 0);
    EXPECT_EQ(KSbigguy_compare(KSbigguy_ONE, KSbigguy_dtobigguy(0.9999)), 1);
    EXPECT_EQ(KSbigguy_compare(KSbigguy_dtobigguy(-0.5), KSbigguy_dtobigguy(-0.25)), -1);
    EXPECT_EQ(KSbigguy_compare(KSbigguy_MAXBIGGUY, KSbigguy_MINBIGGUY), 1);
    bigguy x = KSbigguy_MAXBIGGUY;
    bigguy_neg(&x);
    EXPECT_EQ(Words(x), Words(KSbigguy_MINBIGGUY));
    x = KSbigguy_ZERO;
    bigguy_neg(&x);
    EXPECT_EQ(Words(x), "0000 0000 0000 0000");
    EXPECT_EQ(KSbigguy_overflowed(), 0);
}

class BigguyFile : public InTempDir {};

// Four values of 8 bytes each make 32 bytes. The first value, -0.5, appears word by word with the
// high byte first. A fifth read past the end returns -1 and writes to stderr, which is captured
// and discarded.
TEST_F(BigguyFile, WordsRoundTripBigEndian) {
    const bigguy values[] = {KSbigguy_dtobigguy(-0.5), KSbigguy_MAXBIGGUY, KSbigguy_MINBIGGUY,
                             KSbigguy_dtobigguy(12345.678)};
    KS_SFILE *f = KSutil_sopen("b.bin", "w");
    ASSERT_NE(f, nullptr);
    for (const bigguy& v : values) ASSERT_EQ(KSbigguy_write(f, v), 0);
    ASSERT_EQ(KSutil_sclose(f), 0);
    std::vector<unsigned char> bytes = Bytes("b.bin");
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 8),
              (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00}));
    f = KSutil_sopen("b.bin", "r");
    ASSERT_NE(f, nullptr);
    for (const bigguy& v : values) {
        bigguy back = KSbigguy_ZERO;
        ASSERT_EQ(KSbigguy_read(f, &back), 0);
        EXPECT_EQ(Words(back), Words(v));
    }
    bigguy past;
    CaptureStderr();
    EXPECT_EQ(KSbigguy_read(f, &past), -1);
    GetCapturedStderr();
    KSutil_sclose(f);
}

}  // namespace

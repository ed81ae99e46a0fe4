/*
 * Checks the file helpers: text-mode conversion, atomic whole-file writes, appends and line
 * reading, plus the printf-style formatting and scanf-style field scanning the dialogs use. Each
 * test works inside its own TempDir. One test caps the process file size with FileSizeLimit so
 * that an append fails partway. The scanning tests pin the exact results of the C conversions,
 * including clamping, wrapping and single precision.
 */
#include "platform/text/text_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

#include "platform/text/format.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(TextFile, TextModeWritesCrLf) {
    // Every LF becomes CR LF. Input without line feeds, including the empty string, passes through
    // unchanged.
    EXPECT_EQ(ToTextMode("a\nb\n"), "a\r\nb\r\n");
    EXPECT_EQ(ToTextMode("no break"), "no break");
    EXPECT_EQ(ToTextMode(""), "");
}

TEST(TextFile, AtomicWriteReplacesAndLeavesNoTemporary) {
    TempDir dir;
    std::string path = dir.File("out.bin");
    ASSERT_TRUE(WriteFileAtomically(path, std::string("first")));
    // The second write replaces the whole contents of the first.
    ASSERT_TRUE(WriteFileAtomically(path, std::string("second")));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(path, &text));
    EXPECT_EQ(text, "second");
    // Only out.bin may remain in the folder, so the writes left no extra file behind.
    int files = 0;
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(TextFile, AtomicWriteIntoMissingFolderFails) {
    TempDir dir;
    // A missing parent folder makes the write report failure rather than create the folder.
    EXPECT_FALSE(WriteFileAtomically(dir.File("missing/out.bin"), std::string("x")));
}

TEST(TextFile, AppendCreatesThenAppends) {
    TempDir dir;
    std::string path = dir.File("log.txt");
    ASSERT_TRUE(AppendToFile(path, "a"));
    ASSERT_TRUE(AppendToFile(path, "b"));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(path, &text));
    EXPECT_EQ(text, "ab");
    // An append doesn't create missing folders either.
    EXPECT_FALSE(AppendToFile(dir.File("missing/log.txt"), "a"));
}

TEST(TextFile, AppendCutByAFileSizeLimitLeavesOnlyWholeLines) {
    TempDir dir;
    const std::string path = dir.File("log.txt");
    ASSERT_TRUE(AppendToFile(path, "first line\n"));
    bool cut = true;
    {
        // "first line\n" is 11 bytes and the new line is 30, so 41 bytes cannot fit under a
        // 20-byte cap. The third append succeeds afterwards, which shows the cap ends with this
        // block.
        FileSizeLimit limit(20);
        cut = AppendToFile(path, "a second line too long to fit\n");
    }
    EXPECT_FALSE(cut);
    ASSERT_TRUE(AppendToFile(path, "third line\n"));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(path, &text));
    // No fragment of the cut line remains between the first and third lines.
    EXPECT_EQ(text, "first line\nthird line\n");
}

TEST(TextFile, AtomicWriteOfANameInTheCurrentFolder) {
    TempDir dir;
    const fs::path old = fs::current_path();
    fs::current_path(dir.Path());
    // A bare file name has an empty parent path, and the write must still succeed in the current
    // folder.
    const bool written = WriteFileAtomically("plain.txt", std::string("x"));
    // Restored before the expectations, so that later tests run in the original folder even when
    // one fails.
    fs::current_path(old);
    EXPECT_TRUE(written);
    EXPECT_TRUE(fs::exists(dir.File("plain.txt")));
}

TEST(TextFile, TextLinesEndAtLineFeedsWithOneCarriageReturnDropped) {
    TempDir dir;
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a\r\nb\n", {"a", "b"}},
        {"a\r\r\nb", {"a\r", "b"}},  // only the last carriage return belongs to the line end
        {"a\rb\n\n", {"a\rb", ""}},
        {"last\r", {"last\r"}},        // no line feed: nothing is dropped
    };
    for (const Case& c : cases) {
        std::string path = dir.File("t.txt");
        // Each case overwrites the same file with its raw bytes.
        ASSERT_TRUE(WriteFileAtomically(path, c.bytes));
        // Seeded with "stale" to show that ReadTextLines replaces the output rather than appending
        // to it.
        std::vector<std::string> lines{"stale"};
        EXPECT_TRUE(ReadTextLines(path, &lines));
        EXPECT_EQ(lines, c.lines) << c.bytes;
    }
    std::vector<std::string> lines;
    // A missing file makes ReadTextLines return false.
    EXPECT_FALSE(ReadTextLines(dir.File("missing.txt"), &lines));
}

TEST(Format, UsesPointAndGrowsPastSmallBuffers) {
    EXPECT_EQ(StrPrintf("%.2f|%d", 1.5, 7), "1.50|7");
    std::string big(1000, 'x');
    // The 1000-character argument exceeds any small fixed buffer, so the result has to grow to
    // fit.
    EXPECT_EQ(StrPrintf("%s!", big.c_str()), big + "!");
}

}  // namespace

#include <climits>

#include "platform/text/scan.h"

namespace {

TEST(Scan, FieldsReadAsTheDialogsReadThem) {
    struct IntCase {
        const char* text;
        bool ok;
        int value;
    };
    // ScanInt behaves like "%d". Leading blanks are skipped, trailing text is ignored and a sign
    // is accepted. Values out of range clamp to INT_MAX or INT_MIN, and text without leading
    // digits fails.
    const IntCase ints[] = {
        {"12", true, 12},          {"  -7x", true, -7},          {"+3", true, 3},
        {"x5", false, 0},          {"", false, 0},               {"99999999999", true, INT_MAX},
        {"-99999999999", true, INT_MIN},
    };
    for (const IntCase& c : ints) {
        int v = 0;
        EXPECT_EQ(ScanInt(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    struct DoubleCase {
        const char* text;
        bool ok;
        double value;
    };
    // A double field accepts an exponent, a leading point and trailing units.
    const DoubleCase doubles[] = {{"1.5e2", true, 150.0}, {" .5", true, 0.5}, {"-0.25kg", true, -0.25}, {"abc", false, 0}};
    for (const DoubleCase& c : doubles) {
        double v = 0;
        EXPECT_EQ(ScanDouble(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // "%u": a sign is taken and the value wraps modulo 2^32.
    struct UnsignedCase {
        const char* text;
        bool ok;
        unsigned value;
    };
    // Traced: 4294967296 is 2^32 and wraps to 0, 2^32 + 1 wraps to 1, and −1 wraps to 2^32 − 1.
    const UnsignedCase unsigneds[] = {{" 42x", true, 42u},       {"-1", true, 4294967295u}, {"4294967296", true, 0u},
                                      {"4294967297", true, 1u}, {"x1", false, 0u}};
    for (const UnsignedCase& c : unsigneds) {
        unsigned v = 7;
        EXPECT_EQ(ScanUnsigned(c.text, &v), c.ok) << c.text;
        // On failure the output keeps its earlier value of 7.
        EXPECT_EQ(v, c.ok ? c.value : 7u) << c.text;
    }
    // "%f": single precision, so 0.99999999 reads as 1.
    float f = 0.0f;
    EXPECT_TRUE(ScanFloat("0.99999999", &f));
    EXPECT_EQ(f, 1.0f);
    EXPECT_TRUE(ScanFloat(" 0.15", &f));
    // 0.15 has no exact float. Its nearest single-precision value, widened to double, is
    // 0.15000000596046448.
    EXPECT_EQ(static_cast<double>(f), 0.15000000596046448);
    EXPECT_FALSE(ScanFloat("wide", &f));
}

// Seeds are unsigned: every value of 32 bits reads back, and what "%u" wraps wraps alike.
TEST(Scan, UnsignedFieldsKeepTheLow32Bits) {
    struct Case {
        const char* text;
        bool ok;
        unsigned value;
    };
    // 3000000000 exceeds INT_MAX but fits in 32 unsigned bits, so it reads back exactly.
    const Case cases[] = {
        {"3000000000", true, 3000000000u}, {"4294967295", true, 4294967295u}, {"4294967296", true, 0u},
        {"-1", true, 4294967295u},         {" 17 apples", true, 17u},          {"+5", true, 5u},
        {"x1", false, 0u},                 {"", false, 0u},
    };
    for (const Case& c : cases) {
        unsigned v = 12345u;
        EXPECT_EQ(ScanUnsigned(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

}  // namespace

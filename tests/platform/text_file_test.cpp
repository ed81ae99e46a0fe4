#include "platform/text/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text/format.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(TextFile, TextModeWritesCrLf) {
    EXPECT_EQ(ToTextMode("a\nb\n"), "a\r\nb\r\n");
    EXPECT_EQ(ToTextMode("no break"), "no break");
    EXPECT_EQ(ToTextMode(""), "");
}

TEST(TextFile, AtomicWriteReplacesAndLeavesNoTemporary) {
    TempDir dir;
    std::string path = dir.File("out.bin");
    ASSERT_TRUE(WriteFileAtomically(path, std::string("first")));
    ASSERT_TRUE(WriteFileAtomically(path, std::string("second")));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(path, &text));
    EXPECT_EQ(text, "second");
    int files = 0;
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(TextFile, AtomicWriteIntoMissingFolderFails) {
    TempDir dir;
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
    EXPECT_FALSE(AppendToFile(dir.File("missing/log.txt"), "a"));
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
        ASSERT_TRUE(WriteFileAtomically(path, c.bytes));
        std::vector<std::string> lines{"stale"};
        EXPECT_TRUE(ReadTextLines(path, &lines));
        EXPECT_EQ(lines, c.lines) << c.bytes;
    }
    std::vector<std::string> lines;
    EXPECT_FALSE(ReadTextLines(dir.File("missing.txt"), &lines));
}

TEST(Format, UsesPointAndGrowsPastSmallBuffers) {
    EXPECT_EQ(StrPrintf("%.2f|%d", 1.5, 7), "1.50|7");
    std::string big(1000, 'x');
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
    const DoubleCase doubles[] = {{"1.5e2", true, 150.0}, {" .5", true, 0.5}, {"-0.25kg", true, -0.25}, {"abc", false, 0}};
    for (const DoubleCase& c : doubles) {
        double v = 0;
        EXPECT_EQ(ScanDouble(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

}  // namespace

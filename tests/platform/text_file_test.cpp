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

TEST(Format, UsesPointAndGrowsPastSmallBuffers) {
    EXPECT_EQ(StrPrintf("%.2f|%d", 1.5, 7), "1.50|7");
    std::string big(1000, 'x');
    EXPECT_EQ(StrPrintf("%s!", big.c_str()), big + "!");
}

}  // namespace

/*
 * Tests the buffered binary stream in sfile.h one byte at a time. Each encoding (bits, char,
 * two-byte, four-byte int, ten-byte double) is written, compared with the exact file bytes, then
 * read back in the same order. A "w" stream writes to an N-prefixed file. On close that file takes
 * the real name, and the previous file moves to an O-prefixed name; discarding removes the N-file
 * instead. Other tests cover seeking, telling, error messages and the silent -1 returned for a
 * null stream.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "solver/base/util/sfile.h"
#include "tests/solver/cwd_fixture.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using ByteList = std::vector<unsigned char>;

// Each test runs inside the InTempDir fixture, so relative names such as codes.bin are made in
// that fixture's working directory.
class Sfile : public InTempDir {};

// Bits are packed from the high end: 5 in three bits and 1 in one bit give 1011, padded with zeros
// to a whole byte when a byte-sized write follows. Ints are big-endian, so -2 is FF FF FF FE and
// 0x1234 is 12 34. Reading back with the same widths returns each value, and one read past the
// tenth byte fails.
TEST_F(Sfile, EncodingsByteForByte) {
    KS_SFILE *f = KSutil_sopen("codes.bin", "w");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(KSutil_swrite_bits(f, 5, 3), 0);
    ASSERT_EQ(KSutil_swrite_bits(f, 1, 1), 0);
    ASSERT_EQ(KSutil_swrite_char(f, 7), 0);  // closes the bit byte: B0 07
    ASSERT_EQ(KSutil_swrite_int(f, -2), 0);
    ASSERT_EQ(KSutil_swrite_two(f, 0x1234), 0);
    ASSERT_EQ(KSutil_swrite_bits(f, 0x1ff, 9), 0);  // spans two bytes: FF 80
    ASSERT_EQ(KSutil_sclose(f), 0);
    EXPECT_EQ(Bytes("codes.bin"), (ByteList{0xB0, 0x07, 0xFF, 0xFF, 0xFF, 0xFE, 0x12, 0x34, 0xFF, 0x80}));

    f = KSutil_sopen("codes.bin", "r");
    ASSERT_NE(f, nullptr);
    int v = 0;
    char c = 0;
    ASSERT_EQ(KSutil_sread_bits(f, &v, 3), 0);
    EXPECT_EQ(v, 5);
    ASSERT_EQ(KSutil_sread_bits(f, &v, 1), 0);
    EXPECT_EQ(v, 1);
    ASSERT_EQ(KSutil_sread_char(f, &c), 0);
    EXPECT_EQ(c, 7);
    ASSERT_EQ(KSutil_sread_int(f, &v), 0);
    EXPECT_EQ(v, -2);
    ASSERT_EQ(KSutil_sread_two(f, &v), 0);
    EXPECT_EQ(v, 0x1234);
    ASSERT_EQ(KSutil_sread_bits(f, &v, 9), 0);
    EXPECT_EQ(v, 0x1ff);
    CaptureStderr();
    EXPECT_EQ(KSutil_sread_char(f, &c), -1);
    EXPECT_EQ(GetCapturedStderr(), "sread_buffer encountered EOF\n");
    EXPECT_EQ(KSutil_sclose(f), 0);
}

// A double takes ten bytes: a sign byte (1 when negative), an exponent byte offset by 0x80, and
// eight mantissa bytes holding a fraction in [0.5, 1). For example 1.0 = 0.5 * 2^1 gives 0x81 and
// a mantissa starting 0x80. 0.75 = 0.75 * 2^0 gives 0x80 and 0xC0, and -3.0 = 0.75 * 2^2 gives
// sign 1, 0x82, 0xC0. Zero is stored with exponent byte 0x01 and an all-zero mantissa.
TEST_F(Sfile, TenByteDoubles) {
    struct Case {
        double value;
        ByteList bytes;
    };
    // 0.1 = 0.8 * 2^-3 gives exponent 0x7D. The double's 53 significant bits fill six mantissa
    // bytes and five bits of the seventh, hence 0xD0 and a zero last byte.
    const Case cases[] = {
        {1.0, {0x00, 0x81, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {0.75, {0x00, 0x80, 0xC0, 0, 0, 0, 0, 0, 0, 0}},
        {-3.0, {0x01, 0x82, 0xC0, 0, 0, 0, 0, 0, 0, 0}},
        {0.0, {0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0.1, {0x00, 0x7D, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xD0, 0x00}},
    };
    for (const Case& c : cases) {
        KS_SFILE *f = KSutil_sopen("d.bin", "w");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(KSutil_swrite_double(f, c.value), 0);
        ASSERT_EQ(KSutil_sclose(f), 0);
        EXPECT_EQ(Bytes("d.bin"), c.bytes) << c.value;
    }

    // Round trips are exact across the encodable range.
    const double values[] = {1.0, -1.0, 0.5, 3.141592653589793, -2.5e-30, 1e38, std::ldexp(1.0, 126) * 1.5,
                             std::ldexp(1.0, -120), 123456789.123456789, -0.0};
    // The extremes here: 1.5 * 2^126 = 0.75 * 2^127 uses exponent byte 0xFF, the top of the byte,
    // and 2^-120 = 0.5 * 2^-119 uses 0x09.
    KS_SFILE *f = KSutil_sopen("d.bin", "w");
    ASSERT_NE(f, nullptr);
    for (double v : values) ASSERT_EQ(KSutil_swrite_double(f, v), 0) << v;
    ASSERT_EQ(KSutil_sclose(f), 0);
    f = KSutil_sopen("d.bin", "r");
    ASSERT_NE(f, nullptr);
    for (double v : values) {
        // back starts at 42.0 so that a read which left it unchanged cannot pass as a match.
        double back = 42.0;
        ASSERT_EQ(KSutil_sread_double(f, &back), 0);
        EXPECT_EQ(back, v);
    }
    KSutil_sclose(f);
}

// 2^127 = 0.5 * 2^128 would need exponent byte 0x100, one past 0xFF, and 2^200 needs far more.
// Infinity and NaN have no fraction-and-exponent form. Each refusal returns -1 and prints a
// message.
TEST_F(Sfile, RefusesDoublesTheEncodingCannotHold) {
    KS_SFILE *f = KSutil_sopen("d.bin", "w");
    ASSERT_NE(f, nullptr);
    for (double v : {std::ldexp(1.0, 127), -std::ldexp(1.0, 200), std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        CaptureStderr();
        EXPECT_EQ(KSutil_swrite_double(f, v), -1) << v;
        EXPECT_NE(GetCapturedStderr(), "");
    }
    EXPECT_EQ(KSutil_stell(f), 0);  // nothing was written
    KSutil_sclose(f);
}

TEST_F(Sfile, WritingGoesThroughTheNewNameAndKeepsTheOld) {
    Write("tour.sav", "old");
    KS_SFILE *f = KSutil_sopen("tour.sav", "w");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(KSutil_swrite_int(f, 1), 0);
    // The flush puts the buffered int on disk, so the N-file can be inspected before the close.
    ASSERT_EQ(KSutil_sfile_flush(f), 0);
    // Until the close, the new data lives in N + name and the old file is untouched.
    EXPECT_EQ(Bytes("Ntour.sav"), (ByteList{0, 0, 0, 1}));
    EXPECT_EQ(Text("tour.sav"), "old");
    // The close renames the N-file to the real name and the previous file to the O-prefixed name.
    ASSERT_EQ(KSutil_sclose(f), 0);
    EXPECT_EQ(Bytes("tour.sav"), (ByteList{0, 0, 0, 1}));
    EXPECT_EQ(Text("Otour.sav"), "old");
    EXPECT_FALSE(Exists("Ntour.sav"));

    // Only the O-copy is removed here; the real file is deleted separately below.
    KSutil_sfile_delete_backup("tour.sav");
    EXPECT_FALSE(Exists("Otour.sav"));
    EXPECT_EQ(KSutil_sfile_delete("tour.sav"), 0);
    // Deleting a name that is already gone fails and reports the unlink error on stderr.
    CaptureStderr();
    EXPECT_NE(KSutil_sfile_delete("tour.sav"), 0);
    EXPECT_NE(GetCapturedStderr().find("unlink: could not delete tour.sav\n"), std::string::npos);

    // A name that did not exist leaves no O-file.
    f = KSutil_sopen("fresh", "w");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(KSutil_sclose(f), 0);
    EXPECT_TRUE(Exists("fresh"));
    EXPECT_FALSE(Exists("Ofresh"));
}

TEST_F(Sfile, DiscardedWritesLeaveTheOldFile) {
    Write("node.003", "old");
    KS_SFILE *f = KSutil_sopen("node.003", "w");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(KSutil_swrite_int(f, i), 0);  // some of it already on disk
    EXPECT_TRUE(Exists("Nnode.003"));
    // Discarding deletes the partly written N-file and leaves the real name untouched, so no
    // O-copy is made.
    EXPECT_EQ(KSutil_sdiscard(f), 0);
    EXPECT_EQ(Text("node.003"), "old");
    EXPECT_FALSE(Exists("Nnode.003"));
    EXPECT_FALSE(Exists("Onode.003"));
    // A null stream cannot be discarded and gives -1.
    EXPECT_EQ(KSutil_sdiscard(nullptr), -1);
}

// A file is written under the name it will be read by: long names and paths stay whole, and a
// path keeps its "N" and "O" copies in its own folder.
TEST_F(Sfile, NamesStayWholeAndStaleNewFilesMovedAside) {
    struct Case {
        std::string name, newname, oldname;
    } cases[] = {
        {"averyveryverylongname_label.sav", "Naveryveryverylongname_label.sav", "Oaveryveryverylongname_label.sav"},
        {"sub/node.003", "sub/Nnode.003", "sub/Onode.003"},
    };
    std::filesystem::create_directory("sub");
    for (const Case& c : cases) {
        // In the second round the open finds the first round's file, so its close moves that file
        // to the O-name and leaves round 1's int under the real name.
        for (int round = 0; round < 2; round++) {
            KS_SFILE *f = KSutil_sopen(c.name.c_str(), "w");
            ASSERT_NE(f, nullptr) << c.name;
            // The N-file exists from the open on, before any write or flush.
            EXPECT_TRUE(Exists(c.newname)) << c.name;
            ASSERT_EQ(KSutil_swrite_int(f, round), 0);
            ASSERT_EQ(KSutil_sclose(f), 0);
        }
        EXPECT_TRUE(Exists(c.oldname)) << c.name;
        KS_SFILE *f = KSutil_sopen(c.name.c_str(), "r");
        ASSERT_NE(f, nullptr) << c.name;
        int v = -1;
        EXPECT_EQ(KSutil_sread_int(f, &v), 0);
        EXPECT_EQ(v, 1) << c.name;
        KSutil_sclose(f);
        KSutil_sfile_delete_backup(c.name.c_str());
        EXPECT_FALSE(Exists(c.oldname)) << c.name;
    }
    CaptureStderr();
    // A name of KS_SFILE_NAME characters is refused: the open returns null and prints a message.
    EXPECT_EQ(KSutil_sopen(std::string(KS_SFILE_NAME, 'a').c_str(), "w"), nullptr);
    EXPECT_NE(GetCapturedStderr(), "");

    // A leftover N-file is moved to the same name plus ~ rather than overwritten, and its content
    // survives.
    Write("Npool", "stale");
    CaptureStderr();
    KS_SFILE *f = KSutil_sopen("pool", "w");
    EXPECT_EQ(GetCapturedStderr(), "Npool already exists, renaming to Npool~\n");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Text("Npool~"), "stale");
    KSutil_sclose(f);
}

TEST_F(Sfile, OpenFailuresAndWrongDirections) {
    CaptureStderr();
    // "rw" is not accepted as a mode, and the open prints which choice is needed.
    EXPECT_EQ(KSutil_sopen("x", "rw"), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "Need to specify read/write in KSutil_sopen\n");

    CaptureStderr();
    // A missing input gives null, and the output reports both the open failure and the descriptor
    // -1.
    EXPECT_EQ(KSutil_sopen("missing", "r"), nullptr);
    std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("Couldn't open for input\nInvalid descriptor -1\n"), std::string::npos) << err;

    Write("in.bin", std::string("\x01\x02\x03\x04", 4));
    KS_SFILE *f = KSutil_sopen("in.bin", "r");
    ASSERT_NE(f, nullptr);
    CaptureStderr();
    // A stream opened with "r" refuses every write, one message per call.
    EXPECT_EQ(KSutil_swrite_int(f, 3), -1);
    EXPECT_EQ(KSutil_swrite_bits(f, 3, 2), -1);
    EXPECT_EQ(GetCapturedStderr(), "in.bin not open for output\nin.bin not open for output\n");
    KSutil_sclose(f);

    f = KSutil_sopen("out.bin", "w");
    ASSERT_NE(f, nullptr);
    int v;
    CaptureStderr();
    // A "w" stream refuses reads, and swrite_bits refuses negative values before writing anything.
    EXPECT_EQ(KSutil_sread_int(f, &v), -1);
    EXPECT_EQ(KSutil_swrite_bits(f, -1, 3), -1);
    EXPECT_EQ(GetCapturedStderr(), "out.bin not open for input\nKSutil_swrite_bits cannot write negative numbers\n");
    KSutil_sclose(f);
    // Closing or telling a null stream gives -1.
    EXPECT_EQ(KSutil_sclose(nullptr), -1);
    EXPECT_EQ(KSutil_stell(nullptr), -1);
}

TEST(SfileAbsent, EveryOperationRefusesAnAbsentStreamSilently) {
    int v = 0;
    char c = 0;
    double d = 0.0;
    // A null stream gives -1 from every call here with nothing printed, unlike the misuse of a
    // real stream above.
    CaptureStderr();
    EXPECT_EQ(KSutil_swrite_char(nullptr, 'P'), -1);
    EXPECT_EQ(KSutil_swrite_two(nullptr, 1), -1);
    EXPECT_EQ(KSutil_swrite_int(nullptr, 1), -1);
    EXPECT_EQ(KSutil_swrite_bits(nullptr, 1, 3), -1);
    EXPECT_EQ(KSutil_swrite_double(nullptr, 1.5), -1);
    EXPECT_EQ(KSutil_sread_char(nullptr, &c), -1);
    EXPECT_EQ(KSutil_sread_two(nullptr, &v), -1);
    EXPECT_EQ(KSutil_sread_int(nullptr, &v), -1);
    EXPECT_EQ(KSutil_sread_bits(nullptr, &v, 3), -1);
    EXPECT_EQ(KSutil_sread_double(nullptr, &d), -1);
    EXPECT_EQ(KSutil_sfile_flush(nullptr), -1);
    EXPECT_EQ(KSutil_sseek(nullptr, 0), -1);
    EXPECT_EQ(KSutil_sinput_left(nullptr), -1);
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_F(Sfile, TellAndSeekAcrossTheBuffer) {
    KS_SFILE *f = KSutil_sopen("big.bin", "w");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 3000; i++) ASSERT_EQ(KSutil_swrite_int(f, i), 0);  // three buffers' worth
    EXPECT_EQ(KSutil_sinput_left(f), -1);  // only input files have a rest
    ASSERT_EQ(KSutil_swrite_bits(f, 1, 1), 0);
    EXPECT_EQ(KSutil_stell(f), 12001);  // the open bit byte counts whole, and is closed
    // The tell closed the bit byte, so this bit starts a new one: two one-bit writes make 12002
    // bytes rather than 12001.
    ASSERT_EQ(KSutil_swrite_bits(f, 1, 1), 0);
    ASSERT_EQ(KSutil_sclose(f), 0);
    EXPECT_EQ(Bytes("big.bin").size(), 12002u);

    f = KSutil_sopen("big.bin", "r");
    ASSERT_NE(f, nullptr);
    // On input the remaining count is the whole unread file, all 12002 bytes at the start.
    EXPECT_EQ(KSutil_sinput_left(f), 12002);
    int v;
    ASSERT_EQ(KSutil_sread_int(f, &v), 0);
    EXPECT_EQ(KSutil_stell(f), 4);
    EXPECT_EQ(KSutil_sinput_left(f), 11998);  // the rest of the first buffer and the file beyond it
    // Byte 10000 is the start of int number 2500; after reading it, 12002 - 10004 = 1998 bytes
    // remain.
    ASSERT_EQ(KSutil_sseek(f, 4 * 2500), 0);
    ASSERT_EQ(KSutil_sread_int(f, &v), 0);
    EXPECT_EQ(v, 2500);
    EXPECT_EQ(KSutil_sinput_left(f), 1998);
    // Seeking back to a part already read works too: byte 8 holds int 2.
    ASSERT_EQ(KSutil_sseek(f, 8), 0);
    ASSERT_EQ(KSutil_sread_int(f, &v), 0);
    EXPECT_EQ(v, 2);
    // Rewinding returns to byte 0, where int 0 was written.
    ASSERT_EQ(KSutil_sfile_rewind(f), 0);
    ASSERT_EQ(KSutil_sread_int(f, &v), 0);
    EXPECT_EQ(v, 0);
    KSutil_sclose(f);
}

// Zero still takes one bit, 255 fits in 8 and 256 needs 9, and -1 is counted as 32 bits.
TEST(SfileBits, BitsNeeded) {
    const int cases[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {255, 8}, {256, 9}, {2147483647, 31}, {-1, 32}};
    for (const auto& c : cases) EXPECT_EQ(KSutil_bits_needed(c[0]), c[1]) << c[0];
}

}  // namespace

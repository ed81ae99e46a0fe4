/*
 * Tests CArchive's byte encodings: little-endian fixed-width fields, the variable-length string
 * and count prefixes, the UTF-16 tagged string form converted to the code page, and the errors for
 * short input and the wrong direction. A CArchive built without bytes only writes, and one built
 * from bytes only reads. Each test therefore writes into one archive and reads back through a
 * second built from Bytes(). The code page helpers are checked for a full round trip over bytes 1
 * to 255.
 */
#include "platform/archive/archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Archive, FixedFieldsAreLittleEndian) {
    CArchive ar;
    ar.WriteI32(-5);
    ar.WriteU16(0x1234);
    ar.WriteDouble(1.0);
    // -5 is FB FF FF FF in two's complement, 0x1234 is 34 12, and the double 1.0 ends in F0 3F.
    EXPECT_EQ(ar.Bytes(), (Bytes{0xFB, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));

    CArchive in(ar.Bytes());
    EXPECT_EQ(in.ReadI32(), -5);
    EXPECT_EQ(in.ReadU16(), 0x1234);
    EXPECT_EQ(in.ReadDouble(), 1.0);
    EXPECT_TRUE(in.AtEnd());
}

struct StringForm {
    std::size_t length;
    Bytes prefix;
};

class ArchiveStringForms : public ::testing::TestWithParam<StringForm> {};

// Each form checks the exact prefix bytes and that the prefix plus one byte per character is the
// whole output. It also checks that reading returns the string and consumes everything.
TEST_P(ArchiveStringForms, PrefixAndRoundTrip) {
    const StringForm& form = GetParam();
    std::string s(form.length, 'a');
    CArchive ar;
    ar.WriteString(s);
    const Bytes& out = ar.Bytes();
    ASSERT_EQ(out.size(), form.prefix.size() + form.length);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(form.prefix.size())), form.prefix);
    CArchive in(out);
    EXPECT_EQ(in.ReadString(), s);
    EXPECT_TRUE(in.AtEnd());
}

// Lengths up to 254 take one byte. From 255 on, the writer emits 0xFF and then a 16-bit length, so
// 300 = 0x012C becomes 2C 01. A 16-bit 0xFFFF escapes again to a 32-bit length, as for 70000 =
// 0x00011170.
INSTANTIATE_TEST_SUITE_P(Lengths, ArchiveStringForms,
                         ::testing::Values(StringForm{0, {0x00}}, StringForm{254, {0xFE}},
                                           StringForm{255, {0xFF, 0xFF, 0x00}},
                                           StringForm{300, {0xFF, 0x2C, 0x01}},
                                           StringForm{65533, {0xFF, 0xFD, 0xFF}},
                                           // 65534 must not be written FF FE FF: that is the Unicode tag.
                                           StringForm{65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
                                           StringForm{70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}}));

struct CountForm {
    std::size_t count;
    Bytes bytes;
};

class ArchiveCountForms : public ::testing::TestWithParam<CountForm> {};

TEST_P(ArchiveCountForms, EncodingAndRoundTrip) {
    CArchive ar;
    ar.WriteCount(GetParam().count);
    EXPECT_EQ(ar.Bytes(), GetParam().bytes);
    CArchive in(ar.Bytes());
    EXPECT_EQ(in.ReadCount(), GetParam().count);
}

// Counts are 16-bit. 0xFFFF is the escape, so 65535 itself takes the escape plus a 32-bit count.
INSTANTIATE_TEST_SUITE_P(Counts, ArchiveCountForms,
                         ::testing::Values(CountForm{0, {0, 0}}, CountForm{65534, {0xFE, 0xFF}},
                                           CountForm{65535, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
                                           CountForm{70000, {0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}}));

TEST(Archive, UnicodeTaggedStringIsConvertedToTheCodePage) {
    // "Zoë €" as UTF-16: short length form, then a long one.
    Bytes shortForm = {0xFF, 0xFE, 0xFF, 5, 'Z', 0, 'o', 0, 0xEB, 0, ' ', 0, 0xAC, 0x20};
    // After the FF FE FF tag comes the length in UTF-16 units (5), then two bytes per unit. The
    // last unit, 0x20AC, becomes 0x80 in the code page.
    CArchive in(shortForm);
    EXPECT_EQ(in.ReadString(), std::string("Zo\xEB \x80"));
    EXPECT_TRUE(in.AtEnd());

    // Here the unit count uses the 0xFF escape followed by a 16-bit value of 2.
    Bytes longForm = {0xFF, 0xFE, 0xFF, 0xFF, 0x02, 0x00};
    for (int i = 0; i < 2; ++i) longForm.insert(longForm.end(), {0x3A, 0x04});  // Cyrillic: not in the code page
    CArchive in2(longForm);
    // Characters with no code page byte are replaced by '?'.
    EXPECT_EQ(in2.ReadString(), "??");
}

TEST(Archive, CutInputRaisesEndOfFile) {
    struct Case {
        const char* name;
        Bytes bytes;
        void (*read)(CArchive&);
    };
    // Each input ends before the read it triggers is complete. The two huge cases carry a length
    // of 0x7FFFFFFF or a count of 0x0FFFFFFF with almost nothing after it, and both must still
    // report endOfFile.
    const Case cases[] = {
        {"int32", {1, 2, 3}, [](CArchive& a) { a.ReadI32(); }},
        {"double", {1, 2, 3, 4, 5, 6, 7}, [](CArchive& a) { a.ReadDouble(); }},
        {"string body", {5, 'a', 'b'}, [](CArchive& a) { a.ReadString(); }},
        {"string long length", {0xFF, 0x10}, [](CArchive& a) { a.ReadString(); }},
        {"unicode body", {0xFF, 0xFE, 0xFF, 3, 'a', 0, 'b'}, [](CArchive& a) { a.ReadString(); }},
        {"huge string length", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, [](CArchive& a) { a.ReadString(); }},
        {"count", {0xFF, 0xFF, 1}, [](CArchive& a) { a.ReadCount(); }},
        {"huge count of elements", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 1, 2},
         [](CArchive& a) { a.ReadCountOf(8); }},
    };
    for (const Case& c : cases) {
        CArchive in(c.bytes);
        try {
            c.read(in);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.cause(), ArchiveException::endOfFile) << c.name;
        }
    }
}

TEST(Archive, ModesRefuseTheWrongDirection) {
    CArchive out;
    EXPECT_THROW(out.ReadU8(), ArchiveException);
    CArchive in(Bytes{1});
    EXPECT_THROW(in.WriteU8(1), ArchiveException);
}

TEST(Archive, CodePageRoundTrips) {
    std::string all;
    // Every byte value except 0.
    for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
    std::string utf8 = Cp1252ToUtf8(all);
    std::string back = Utf8ToCp1252(utf8);
    // The five unassigned bytes map to themselves as C1 controls, so every byte survives.
    EXPECT_EQ(back, all);
    // The euro sign at 0x80 maps to its three-byte UTF-8 form.
    EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");
    // A truncated UTF-8 sequence becomes a single '?'.
    EXPECT_EQ(Utf8ToCp1252("\xE2\x82"), "?");
}

}  // namespace

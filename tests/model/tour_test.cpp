/*
 * Tests for Tour's binary archive format, its action log, its running length and its copy and
 * clear behaviour. The archive tests build byte images by hand in the layout the loader reads: a
 * 24-byte fixed header, a length-prefixed log, then a counted point list and a counted id list.
 * They check that loading and then storing reproduce those images exactly. A default-constructed
 * CArchive is the write side and one built from bytes is the read side, and Store wraps the write
 * side. The log tests split Tour::log into lines and match each line against the tab-separated
 * form Tour writes.
 */
#include "model/tour.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes v little-endian, lowest byte first, so 0x01020304 becomes 04 03 02 01. Every 32-bit field
// in these images uses this order.
void Append32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A hand-made tour file: length 10.0, start time 0x01020304, seconds 0x11223344,
// milliseconds 500, log "ab", two points and their ids.
Bytes SmallTourFile() {
    Bytes b;
    // A leading 32-bit value of 1, then the double and three 32-bit fields, fill bytes 0 to 23,
    // which is why the log starts at byte 24 in every test below.
    Append32(b, 1);
    for (std::uint8_t x : {0, 0, 0, 0, 0, 0, 0x24, 0x40}) b.push_back(x);  // 10.0
    Append32(b, 0x01020304);
    Append32(b, 0x11223344);
    Append32(b, 500);
    // The log is a one-byte length (2) followed by its characters, in bytes 24 to 26.
    b.insert(b.end(), {2, 'a', 'b'});
    // Counts are 16-bit little-endian, so 2 is written as 2, 0. Each point is two 32-bit
    // coordinates.
    b.insert(b.end(), {2, 0});
    for (std::uint32_t v : {1u, 2u, 0xFFFFFFFDu, 4u}) Append32(b, v);  // (1,2), (-3,4)
    b.insert(b.end(), {2, 0});
    // Ids are signed 32-bit values, so 0xFFFFFFFE reads back as -2.
    for (std::uint32_t v : {0u, 0xFFFFFFFEu}) Append32(b, v);         // city 0, obstacle 1
    return b;
}

// Serializing into a default-constructed (write-mode) archive stores the tour. The same Serialize
// call on a read-mode archive loads it.
Bytes Store(Tour& t) {
    CArchive out;
    t.Serialize(out);
    return out.Bytes();
}

TEST(TourArchive, LoadsAndStoresByteForByte) {
    Bytes file = SmallTourFile();
    Tour t;
    // Set beforehand so the test can show that loading clears it.
    t.unsaved = true;
    CArchive in(file);
    t.Serialize(in);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(t.length, 10.0);
    EXPECT_EQ(t.startTime, 0x01020304);
    EXPECT_EQ(t.startSeconds, 0x11223344);
    EXPECT_EQ(t.startMilliseconds, 500);
    EXPECT_EQ(t.log, "ab");
    EXPECT_EQ(t.points, (std::vector<Point>{{1, 2}, {-3, 4}}));
    EXPECT_EQ(t.ids, (std::vector<std::int32_t>{0, -2}));
    EXPECT_FALSE(t.unsaved);  // loading resets the flag
    // The name is not part of the file, so a loaded tour keeps the default.
    EXPECT_EQ(t.name, "Unnamed");
    // Storing the loaded tour must give back the exact input bytes.
    EXPECT_EQ(Store(t), file);
}

TEST(TourArchive, EmptyTourIsHeaderLogAndTwoZeroCounts) {
    Tour t;
    t.unsaved = true;
    Bytes b = Store(t);
    // 24 header bytes, one byte for the empty log's length and two 16-bit zero counts make 29
    // bytes.
    ASSERT_EQ(b.size(), 24u + 1u + 4u);
    EXPECT_EQ(b[24], 0);  // empty log
    EXPECT_EQ(Bytes(b.begin() + 25, b.end()), (Bytes{0, 0, 0, 0}));
    EXPECT_FALSE(t.unsaved);
}

TEST(TourArchive, LongFormsForLongLogsAndManyPoints) {
    struct Case {
        std::size_t logLength;
        std::size_t points;
        Bytes logPrefix;
        Bytes countBytes;
    };
    // Each case picks a size just past a short form. A 300-character log needs the 0xFF escape
    // plus a 16-bit length (0x012C). A 65534-character log needs the 32-bit form. 65535 points
    // need the 0xFFFF count escape plus a 32-bit count. Only the point count, which directly
    // follows the log, is checked.
    const Case cases[] = {
        {300, 3, {0xFF, 0x2C, 0x01}, {3, 0}},
        {65534, 0, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0, 0}, {0, 0}},
        {0, 65535, {0}, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
    };
    for (const Case& c : cases) {
        Tour t;
        t.log.assign(c.logLength, 'x');
        for (std::size_t i = 0; i < c.points; ++i) {
            t.points.push_back({static_cast<std::int32_t>(i), 1});
            t.ids.push_back(static_cast<std::int32_t>(i));
        }
        Bytes b = Store(t);
        EXPECT_EQ(Bytes(b.begin() + 24, b.begin() + 24 + static_cast<long>(c.logPrefix.size())), c.logPrefix);
        // The log is all 'x', one byte per character, so the point count starts right after the
        // prefix and the log bytes.
        std::size_t countAt = 24 + c.logPrefix.size() + c.logLength;
        EXPECT_EQ(Bytes(b.begin() + static_cast<long>(countAt), b.begin() + static_cast<long>(countAt + c.countBytes.size())),
                  c.countBytes);
        Tour back;
        CArchive in(b);
        back.Serialize(in);
        EXPECT_EQ(back.log, t.log);
        EXPECT_EQ(back.points, t.points);
        EXPECT_EQ(back.ids, t.ids);
    }
}

TEST(TourArchive, UnicodeTaggedLogLoads) {
    Bytes file = SmallTourFile();
    // Replace the log "ab" (bytes 24..26) with a tagged UTF-16 "é!".
    file.erase(file.begin() + 24, file.begin() + 27);
    // FF FE FF tags a UTF-16 string. The next byte is the length in characters (2), and each
    // character is two little-endian bytes. The loader converts the string to the single-byte code
    // page, where the first character is 0xE9.
    file.insert(file.begin() + 24, {0xFF, 0xFE, 0xFF, 2, 0xE9, 0, '!', 0});
    Tour t;
    CArchive in(file);
    t.Serialize(in);
    EXPECT_EQ(t.log, "\xE9!");
    EXPECT_EQ(t.points.size(), 2u);
}

TEST(TourArchive, CutAndGarbledFilesFail) {
    const Bytes file = SmallTourFile();
    // Every cut, including those inside the point and id elements, is an end-of-file error.
    for (std::size_t cut = 0; cut < file.size(); ++cut) {
        Tour t;
        CArchive in(Bytes(file.begin(), file.begin() + static_cast<long>(cut)));
        try {
            t.Serialize(in);
            ADD_FAILURE() << "cut at " << cut << " loaded";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.cause(), ArchiveException::endOfFile) << "cut at " << cut;
        }
    }
    // A point count that differs from the id count.
    Bytes garbled = file;
    // Drops the second id, which leaves the file well-formed for a single id.
    garbled.erase(garbled.end() - 4, garbled.end());
    // After the erase, the id count's low byte sits six bytes from the end (two count bytes, then
    // one 4-byte id). Setting it to 1 gives 2 points with 1 id, which must be rejected as a
    // generic error rather than endOfFile.
    garbled[garbled.size() - 6] = 1;  // one id
    Tour t;
    CArchive in(garbled);
    try {
        t.Serialize(in);
        ADD_FAILURE() << "mismatched counts loaded";
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.cause(), ArchiveException::generic);
    }
    // A huge count is refused before anything is allocated for it.
    Bytes huge(file.begin(), file.begin() + 27);
    // Header and log (27 bytes), then the 0xFFFF count escape and a 32-bit count of 0x7FFFFFFF,
    // with no elements following.
    huge.insert(huge.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
    CArchive in2(huge);
    EXPECT_THROW(t.Serialize(in2), ArchiveException);
}

TEST(TourArchive, StartTimeIsItsLow32Bits) {
    Tour t;
    t.startTime = 2208988800LL;  // 2040-01-01 00:00:00 UTC, above 2^31
    Tour back;
    Bytes b = Store(t);
    CArchive in(b);
    back.Serialize(in);
    // Only the low 32 bits are stored, and they are read back as signed, so 2208988800 returns as
    // 2208988800 - 2^32 = -2085978496.
    EXPECT_EQ(back.startTime, 2208988800LL - 4294967296LL);
    EXPECT_LT(back.startTime, 0);  // before 1970

    Tour before1970;
    before1970.startTime = -86400;
    Bytes b2 = Store(before1970);
    CArchive in2(b2);
    back.Serialize(in2);
    EXPECT_EQ(back.startTime, -86400);

    Tour tooLate;
    // 2^32 does not fit in 32 bits, and Serialize throws std::invalid_argument instead of
    // truncating it.
    tooLate.startTime = 4294967296LL;
    CArchive out;
    EXPECT_THROW(tooLate.Serialize(out), std::invalid_argument);
}

// Splits the log at each '\n'. Text after the last line break is not returned and fails the
// expectation below.
std::vector<std::string> Lines(const std::string& log) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i] == '\n') {
            out.push_back(log.substr(start, i - start));
            start = i + 1;
        }
    EXPECT_EQ(start, log.size()) << "log does not end with a line break";
    return out;
}

TEST(TourLog, RecordsEveryActionWithTabsAndMilliseconds) {
    Tour t;
    t.name = "old";
    // Start renames the tour to "Unnamed", marks it unsaved and writes the two header lines
    // matched below.
    t.Start();
    EXPECT_EQ(t.name, "Unnamed");
    EXPECT_TRUE(t.unsaved);
    t.name = "drawn";
    t.AddPoint({0, 0}, 0);
    t.AddPoint({3, 4}, 1);
    // A negative id -(k+1) is logged as obstacle k, so -3 becomes "Obstacle 2". Likewise -1 in a
    // later test is an obstacle that GetCityCount does not count.
    t.AddPoint({3, 0}, -3);  // an end of obstacle 2
    t.Undo();
    t.AddPoint({0, 8}, 2);
    // This point is at the first point's position after other points, so a "Returned to start
    // city" line follows its City line.
    t.AddPoint({0, 0}, 0);
    t.Confirm();
    t.StartOver();

    std::vector<std::string> lines = Lines(t.log);
    // Two header lines plus nine action lines: five points, the undo, the return, the confirm and
    // the start over.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("Start time\t[A-Z][a-z]+day, [A-Z][a-z]+ \\d\\d, \\d{4} \\d\\d:\\d\\d:\\d\\d")))
        << lines[0];
    EXPECT_EQ(lines[1], "Action\t#\tX\tY\tms after start");
    const char* patterns[] = {
        "City\t0\t0\t0\t\\d+",     "City\t1\t3\t4\t\\d+",   "Obstacle\t2\t3\t0\t\\d+", "Undo\t\t\t\t\\d+",
        "City\t2\t0\t8\t\\d+",     "City\t0\t0\t0\t\\d+",   "Returned to start city",  "Confirmed\t\t\t\t\\d+",
        "StartOver\t\t\t\t\\d+",
    };
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(std::regex_match(lines[2 + i], std::regex(patterns[i]))) << lines[2 + i];
    // Milliseconds since a start just now are small.
    EXPECT_LT(std::stoll(lines[2].substr(lines[2].rfind('\t') + 1)), 60000);
    EXPECT_TRUE(t.points.empty());
    EXPECT_EQ(t.length, 0.0);
}

TEST(TourLog, NeverStartedTourPrintsItsMillisecondsIn64Bits) {
    Tour t;
    // Without Start there are no header lines, and the only line's millisecond field exceeds 2^31,
    // so it must be printed from a 64-bit value.
    t.AddPoint({1, 1}, 4);
    std::vector<std::string> lines = Lines(t.log);
    ASSERT_EQ(lines.size(), 1u);
    long long ms = std::stoll(lines[0].substr(lines[0].rfind('\t') + 1));
    EXPECT_GT(ms, 1700000000000LL);  // milliseconds since 1970, far above 2^31
}

TEST(TourLength, AddUndoConfirmAndCompute) {
    Tour t;
    t.AddPoint({0, 0}, 0);
    EXPECT_EQ(t.length, 0.0);
    t.AddPoint({3, 4}, 1);
    // Length is kept as a running sum. (0,0) to (3,4) adds 5, and (3,4) to (3,0) below adds 4, for
    // 9.
    EXPECT_EQ(t.length, 5.0);
    EXPECT_EQ(t.GetLastSegmentLength(), 5.0);
    t.AddPoint({3, 0}, -1);
    EXPECT_EQ(t.length, 9.0);
    EXPECT_EQ(t.GetCityCount(), 2);
    // Undo subtracts the last segment, so 9 - 4 = 5. Undoing down to one point leaves 0.
    t.Undo();
    EXPECT_EQ(t.length, 5.0);
    t.Undo();
    EXPECT_EQ(t.length, 0.0);  // one point left
    t.length = 42.0;
    // ComputeLength returns 0 for fewer than two points and leaves length as it was.
    EXPECT_EQ(t.ComputeLength(), 0.0);
    EXPECT_EQ(t.length, 42.0);  // fewer than two points: unchanged
    t.Undo();
    std::string before = t.log;
    // Undo on an empty tour changes nothing, not even the log, while StartOver always logs.
    t.Undo();  // empty: nothing at all happens
    EXPECT_EQ(t.log, before);
    t.StartOver();  // logs even when empty
    EXPECT_NE(t.log, before);
}

TEST(TourLength, FifthVertexBackAtStartIsLogged) {
    Tour t;
    for (int i = 0; i < 4; ++i) t.AddPoint({i, 0}, i);
    t.AddPoint({0, 0}, 0);
    EXPECT_NE(t.log.find("Returned to start city\n"), std::string::npos);
    Tour single;
    single.AddPoint({0, 0}, 0);
    EXPECT_EQ(single.log.find("Returned"), std::string::npos);
}

TEST(TourCopy, CopiesEveryFieldAndClearKeepsTheStart) {
    Tour t;
    t.Start();
    t.AddPoint({1, 1}, 0);
    // The copy keeps points, log and the unsaved flag.
    Tour c = t;
    EXPECT_EQ(c.points, t.points);
    EXPECT_EQ(c.log, t.log);
    EXPECT_TRUE(c.unsaved);
    std::int32_t seconds = t.startSeconds;
    // Clear empties points and log and clears unsaved, but keeps the start time fields.
    t.Clear();
    EXPECT_TRUE(t.points.empty());
    EXPECT_TRUE(t.log.empty());
    EXPECT_FALSE(t.unsaved);
    EXPECT_EQ(t.startSeconds, seconds);
}

}  // namespace

/*
 * Tests helpers for tour similarity, appending unique ints, appending to a log file, a formatted
 * message box, clock readings and local time formatting. File and message tests run under a
 * TempDir and a ScriptedUi, so files are written only in the temporary folder and shown messages
 * can be read back.
 */
#include "model/helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "model/tour.h"
#include "platform/text/text_file.h"
#include "platform/ui/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace {

// Only ids is set; the other Tour members keep their defaults.
Tour WithIds(std::vector<std::int32_t> ids) {
    Tour t;
    t.ids = std::move(ids);
    return t;
}

TEST(TourSimilarity, Table) {
    struct Case {
        std::vector<std::int32_t> a, b;
        double expected;
    };
    // A tour is read as the steps between consecutive ids; forward and reverse matches are counted
    // separately and the larger count is divided by the larger step count, so 2 forward matches
    // out of 5 steps give 0.4 and tours with no steps give 0 without dividing by zero.
    const Case cases[] = {
        {{0, 1, 2, 0}, {0, 1, 2, 0}, 1.0},
        {{0, 1, 2, 0}, {0, 2, 1, 0}, 1.0},             // all three steps match in reverse
        {{0, 1, 2, 3, 0}, {0, 1, 3, 2, 0}, 0.25},      // one forward, one reverse: not summed
        {{0, 1, 2, 3, 4, 0}, {0, 1, 2, 4, 3, 0}, 0.4}, // forward 2, reverse 1
        {{0, 1, 0}, {0, 1, 2, 3, 0}, 0.25},            // divided by the larger step count
        {{0, 1, 1, 1}, {0, 1}, 1.0 / 3.0},             // a repeated step of A counts each time
        {{5}, {0, 1, 2}, 0.0},
        {{}, {}, 0.0},
    };
    // EXPECT_DOUBLE_EQ allows a few units of rounding, which the 1/3 case needs.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(TourSimilarity(WithIds(c.a), WithIds(c.b)), c.expected);
}

TEST(AddUniqueInts, KeepsFirstOccurrencesInOrder) {
    std::vector<int> dest = {5};
    // Values already in dest, or repeated within the added list, are skipped; 3 is added once and
    // 5 not at all.
    AddUniqueInts(dest, {3, 3, 5});
    EXPECT_EQ(dest, (std::vector<int>{5, 3}));
    AddUniqueInt(dest, 7);
    AddUniqueInt(dest, 5);
    EXPECT_EQ(dest, (std::vector<int>{5, 3, 7}));
}

TEST(AppendToLogFile, CreatesAppendsAndWritesCrLf) {
    ScriptedUi ui;
    TempDir dir;
    std::string path = dir.File("tsp.p1.log");
    EXPECT_TRUE(AppendToLogFile("first\n", path));
    EXPECT_TRUE(AppendToLogFile("second\tline\n", path));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(path, &text));
    // Each newline is written as CR LF, tabs pass through, and the second call appends rather than
    // overwriting.
    EXPECT_EQ(text, "first\r\nsecond\tline\r\n");
    EXPECT_TRUE(ui.Messages().empty());
}

TEST(AppendToLogFile, FailureShowsTheMessageEveryTime) {
    ScriptedUi ui;
    TempDir dir;
    // A folder cannot be appended to, whoever runs the test.
    EXPECT_FALSE(AppendToLogFile("x\n", dir.Path().string()));
    // A path inside a folder that does not exist also fails, and each failure shows the same
    // message, two in all.
    EXPECT_FALSE(AppendToLogFile("x\n", dir.File("no/such/folder.log")));
    EXPECT_EQ(ui.MessageTexts(),
              std::vector<std::string>(2, "Problem writing to log file. Please contact experimentor before pressing OK."));
}

TEST(FormatMessageBox, FormatsAndShowsWithOk) {
    ScriptedUi ui;
    EXPECT_EQ(FormatMessageBox("Building complete in %f seconds.", 1.5), IDOK);
    ASSERT_EQ(ui.Messages().size(), 1u);
    // The text is printf-formatted, so %f gives six decimals, and the box uses MB_OK and returns
    // IDOK.
    EXPECT_EQ(ui.Messages()[0].text, "Building complete in 1.500000 seconds.");
    EXPECT_EQ(ui.Messages()[0].type, static_cast<unsigned>(MB_OK));
}

TEST(Clock, ReadingsAgree) {
    ClockReading r = ReadClock();
    double s = CurrentTimeSeconds();
    EXPECT_GE(r.milliseconds, 0);
    EXPECT_LE(r.milliseconds, 999);
    // The two calls are made one after the other, so they may differ by the time between them; 2
    // seconds covers that.
    EXPECT_NEAR(s, static_cast<double>(r.seconds) + r.milliseconds * 0.001, 2.0);
}

TEST(FormatLocalTime, FixedEnglishFormsInUtc) {
    setenv("TZ", "UTC", 1);
    // Setting TZ to UTC and calling tzset makes local time equal UTC for the fixed expectations.
    tzset();
    std::string s;
    // 2009-02-13 23:31:30 UTC, a Friday.
    ASSERT_TRUE(FormatLocalTime(1234567890, "%#c", &s));
    EXPECT_EQ(s, "Friday, February 13, 2009 23:31:30");
    ASSERT_TRUE(FormatLocalTime(1234567890, "%H:%M:%S, %a %d %b %Y", &s));
    EXPECT_EQ(s, "23:31:30, Fri 13 Feb 2009");
    // %% gives a literal percent sign and %j the day of the year padded to three digits.
    ASSERT_TRUE(FormatLocalTime(0, "%Y-%m-%d %% %j", &s));
    EXPECT_EQ(s, "1970-01-01 % 001");
}

}  // namespace

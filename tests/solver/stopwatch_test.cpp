/*
 * Tests the named stopwatch. Setup copies and bounds the name and leaves the watch stopped (start
 * -1). begin, pause, continue and end move it between stopped and running, and end counts the call
 * and prints according to a mode. The test clock reads zero, so each duration is 0.0 and printed
 * times are 0.00.
 */
#include <gtest/gtest.h>

#include <string>

#include "solver/base/util/stopwatch.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

TEST(Clock, ReadsZero) {
    // The later tests rely on this: with a zero clock every duration and total is exactly 0.0.
    EXPECT_EQ(KSutil_now_seconds(), 0.0);
}

TEST(Stopwatch, NamesAreCopiedAndBounded) {
    struct Case {
        const char *given;
        std::string kept;
    };
    const std::string fifty(50, 'n');
    const Case cases[] = {
        {"pricing", "pricing"},
        {nullptr, "ANONYMOUS"},
        {"", "ANONYMOUS"},
        {fifty.c_str(), std::string(39, 'n')},
    };
    for (const Case& c : cases) {
        stopwatch t;
        // Whatever the name, setup leaves the watch stopped with no time and no calls.
        KSutil_stopwatch_setup(&t, c.given);
        EXPECT_EQ(std::string(t.name), c.kept);
        EXPECT_EQ(t.start, -1.0);
        EXPECT_EQ(t.total, 0.0);
        EXPECT_EQ(t.count, 0);
    }
}

TEST(Stopwatch, MisuseWarnsAndChangesNothing) {
    stopwatch t;
    KSutil_stopwatch_setup(&t, "cuts");

    CaptureStderr();
    // Ending or pausing a stopped watch only warns; end returns 0.0 and counts nothing.
    EXPECT_EQ(KSutil_stopwatch_end(&t, 1), 0.0);
    KSutil_stopwatch_pause(&t);
    EXPECT_EQ(GetCapturedStderr(),
              "Warning: stopping non-running timer cuts\nWarning: suspended non-running timer cuts\n");
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.total, 0.0);
    EXPECT_EQ(t.start, -1.0);

    // Once it is running, continue and begin both warn, the watch stays running, and no call has
    // been counted yet.
    KSutil_stopwatch_begin(&t);
    CaptureStderr();
    KSutil_stopwatch_continue(&t);
    KSutil_stopwatch_begin(&t);
    EXPECT_EQ(GetCapturedStderr(),
              "Warning: resuming running timer cuts\nWarning: restarting running timer cuts\n");
    EXPECT_NE(t.start, -1.0);
    EXPECT_EQ(t.count, 0);
}

TEST(Stopwatch, EndPrintsByMode) {
    struct Case {
        int mode;
        std::string printed;
    };
    // The clock reads zero, so every run lasts 0.0 seconds and the "only when above zero"
    // modes stay silent.
    const Case cases[] = {
        {1, "Time for lp: 0.00 seconds (0.00 total in 1 calls)\n"},
        {2, ""},
        {3, "T lp                                      0.00      0.00 1\n"},
        {4, ""},
        {0, ""},
        {7, ""},
    };
    for (const Case& c : cases) {
        stopwatch t;
        KSutil_stopwatch_setup(&t, "lp");
        KSutil_stopwatch_begin(&t);
        CaptureStdout();
        // Every mode counts the call and stops the watch, whether or not it prints; modes 0 and 7
        // never print here.
        EXPECT_EQ(KSutil_stopwatch_end(&t, c.mode), 0.0);
        EXPECT_EQ(GetCapturedStdout(), c.printed) << "mode " << c.mode;
        EXPECT_EQ(t.count, 1);
        EXPECT_EQ(t.start, -1.0);
    }
}

TEST(Stopwatch, TabularLineCutsLongNames) {
    stopwatch t;
    // The 39-character name is cut to 34 characters in the tabular line. Pause and continue inside
    // one run still make a single call, and a second begin and end make two.
    KSutil_stopwatch_setup(&t, "a-very-long-stopwatch-name-of-39-chars!");
    KSutil_stopwatch_begin(&t);
    KSutil_stopwatch_pause(&t);
    KSutil_stopwatch_continue(&t);
    CaptureStdout();
    KSutil_stopwatch_end(&t, 3);
    EXPECT_EQ(GetCapturedStdout(), "T a-very-long-stopwatch-name-of-39-c      0.00      0.00 1\n");
    KSutil_stopwatch_begin(&t);
    KSutil_stopwatch_end(&t, 0);
    EXPECT_EQ(t.count, 2);
}

}  // namespace

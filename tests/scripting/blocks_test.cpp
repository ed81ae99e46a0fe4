/*
 * Drives the script interpreter's for/next blocks through the ScriptTest fixture. Table cases
 * check pass counts, the iterator's final value and msgbox output. Double iterators are compared
 * against the same additions done in C++. Error cases compare the full report text. Deep nesting
 * and a self-calling script hit the same depth limit, and a zero-step loop is ended by a second
 * thread pressing Abort on a recording progress dialog.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

#include "platform/ui/own_progress.h"
#include "tests/scripting/script_fixture.h"

using namespace TSPScript;

namespace {

// messages are the texts ui records, and counter is the value of $n after the run; with no set, as
// in the empty-body case, $n stays 0 from its dim.
struct BlockCase {
    const char* name;
    std::string script;
    std::vector<std::string> messages;  // msgbox texts
    int counter;                        // $n afterwards
};

TEST_F(ScriptTest, ForBlocks) {
    const std::string decl = "dim $i as int\ndim $j as int\ndim $n as int\ndim $d as double\n";
    // In the iterator case, $i starts at 1 and is set to 5, then next makes it 6, it is set to 10,
    // and next makes it 11, which passes 10: two passes, and 11 is shown. In the end-and-step
    // case, step 3 moves 1 to 4 past the original end of 3, so changing $j inside gives one pass.
    const BlockCase cases[] = {
        {"runs to end and leaves the first value past it", "for $i = 1 to 3\nset $n = $n + 1\nnext\nmsgbox $i\n",
         {"Script: 4"}, 3},
        {"nested blocks end at their own next",
         "for $i = 1 to 3\nfor $j = 1 to 2\nset $n = $n + 1\nnext\nnext\nmsgbox $j\n", {"Script: 3"}, 6},
        {"a start truncated to int", "for $i = 1.5 to 3\nmsgbox $i\nnext\n", {"Script: 1", "Script: 2", "Script: 3"}, 0},
        {"end and step read once", "set $j = 3\nfor $i = 1 to $j step $j\nset $j = 1\nset $n = $n + 1\nnext\n", {}, 1},
        {"assignments to the iterator count", "for $i = 1 to 10\nset $i = $i + 4\nset $n = $n + 1\nnext\nmsgbox $i\n",
         {"Script: 11"}, 2},
        {"step clause", "for $i = 10 to 20 step 5\nset $n = $n + 1\nnext\n", {}, 3},
        {"blank and comment lines in a body", "for $i = 1 to 2\n\n' note\nset $n = $n + 1\nnext\n", {}, 2},
        {"an empty range runs nothing and goes on after its next",
         "for $i = 5 to 4\nset $n = 100\nfor $j = 1 to 2\nnext\nnext\nmsgbox $i\n", {"Script: 5"}, 0},
        {"for with an empty body", "for $i = 1 to 3\nnext\nmsgbox $i\n", {"Script: 4"}, 0},
        {"int iterator overflow ends the loop",
         "for $i = 2147483600 to 2147483647 step 100\nset $n = $n + 1\nnext\nmsgbox $i\n",
         {"Script: " + std::to_string(static_cast<int>(2147483600u + 100u))}, 1},
    };
    // Each case dims the same names again, which is only accepted because every Run starts with no
    // variables left from the last one.
    for (const BlockCase& c : cases) {
        ui.Clear();
        EXPECT_TRUE(Run(decl + c.script)) << c.name;
        EXPECT_EQ(ui.MessageTexts(), c.messages) << c.name;
        EXPECT_EQ(Var<VarInt>("$n")->m_value, c.counter) << c.name;
    }
}

TEST_F(ScriptTest, DoubleIteratorsAddInDoublePrecision) {
    struct Range {
        double start, end, step;
    };
    for (Range r : {Range{0, 1, 0.1}, Range{0, 0.3, 0.1}, Range{1, 2, 0.25}, Range{-1, 1, 0.3}}) {
        int expected = 0;
        double v = r.start;
        for (; v <= r.end; v += r.step) ++expected;
        std::string script = "dim $d as double\ndim $n as int\nfor $d = " + std::to_string(r.start) + " to " +
                             std::to_string(r.end) + " step " + std::to_string(r.step) + "\nset $n = $n + 1\nnext\n";
        // The same texts the script reads, so the test adds exactly what the loop adds.
        expected = 0;
        // DecimalValue parses the very texts that std::to_string wrote, so s, e and st are the
        // doubles the interpreter reads, and the C++ loop repeats its sums bit for bit. Whether a
        // pass lands exactly on the end, for instance after ten additions of 0.1, then comes out
        // the same on both sides.
        double s = ScriptInterpreter::DecimalValue(std::to_string(r.start));
        double e = ScriptInterpreter::DecimalValue(std::to_string(r.end));
        double st = ScriptInterpreter::DecimalValue(std::to_string(r.step));
        for (v = s; v <= e; v += st) ++expected;
        ASSERT_TRUE(Run(script)) << script;
        EXPECT_EQ(Var<VarInt>("$n")->m_value, expected) << script;
        // v stops at the first sum past the end, and the script's loop leaves that same value in
        // $d.
        EXPECT_EQ(Var<VarDouble>("$d")->m_value, v) << script;
    }
}

TEST_F(ScriptTest, BlockErrors) {
    const std::string decl = "dim $i as int\ndim $s as string\n";  // two lines
    // line is the script line named in the report, counted after the two declaration lines, so a
    // first-line error is at 3, or 4 when the case adds its own dim. programLine is passed to
    // Report as the interpreter location that the message quotes.
    struct Case {
        std::string script;
        std::string message;
        int programLine;
        int line;
    } cases[] = {
        {"for $q = 1 to 2\nnext", "invalid itterator", 832, 3},
        {"for $s = 1 to 2\nnext", "invalid type for itterator", 877, 3},
        {"for $s = $q to 2\nnext", "invalid type for itterator", 877, 3},  // judged before the values
        {"for $i = $q to 2\nnext", "invalid parameter for 'for' loop", 843, 3},
        {"for $i = 1 to $s\nnext", "invalid parameter for 'for' loop", 845, 3},
        {"for $i = 1 to 2 step \"1\"\nnext", "invalid parameter for 'for' loop", 848, 3},
        {"dim $d as double\nfor $d = $s to 2\nnext", "invalid parameter for 'for' loop", 862, 4},
        {"dim $d as double\nfor $d = 1 to $q\nnext", "invalid parameter for 'for' loop", 864, 4},
        {"dim $d as double\nfor $d = 1 to 2 step $s\nnext", "invalid parameter for 'for' loop", 867, 4},
        {"for $i = 1 to 2\nset $i = $i", "block terminator not found", 418, 3},
        {"for $i = 3 to 2\nset $i = $i", "block terminator not found", 418, 3},
        {"for $i = 1 to 2\nnext x\nnext", "Function fingerprint not matched (check syntax)", 408, 4},
        {"for $i = 1 to 2\ndim $k as int\nnext", "'dim' cannot be used on an existing variable", 653, 4},
    };
    // Every failing run records two messages, and the first is compared in full with the expected
    // report.
    for (const Case& c : cases) {
        ui.Clear();
        EXPECT_FALSE(Run(decl + c.script + "\n")) << c.script;
        ASSERT_EQ(ui.MessageTexts().size(), 2u) << c.script;
        EXPECT_EQ(ui.MessageTexts()[0], Report(c.message, c.line, c.programLine)) << c.script;
    }
}

TEST_F(ScriptTest, NestingIsLimited) {
    std::string script = "dim $i as int\n";
    for (int k = 0; k < 201; ++k) script += "for $i = 1 to 1\n";
    for (int k = 0; k < 201; ++k) script += "next\n";
    EXPECT_FALSE(Run(script));
    ASSERT_EQ(ui.MessageTexts().size(), 2u);
    EXPECT_EQ(ui.MessageTexts()[0], Report("calls and blocks nested too deeply", 202, 2201));
    ui.Clear();
    // A script that calls itself.
    EXPECT_FALSE(Run("call \"main.tsps\"\nendcall\n"));
    ASSERT_EQ(ui.MessageTexts().size(), 2u);
    EXPECT_EQ(ui.MessageTexts()[0], Report("calls and blocks nested too deeply", 1, 2201));
}

// A zero step never leaves the loop by itself; the user's Abort ends it. The Abort comes once the
// bar has moved, so the loop is under way.
TEST_F(ScriptTest, ZeroStepEndedByAbort) {
    struct Case {
        std::string script;
        int reportedLine;
    } cases[] = {
        {"dim $i as int\ndim $n as int\nfor $i = 1 to 2 step 0\nprg_inc_minor\nnext\n", 4},
        // A block without lines: the loop tests the Abort itself, at the for line.
        {"dim $i as int\nprg_inc_minor\nfor $i = 1 to 2 step 0\nnext\n", 3},
    };
    for (const Case& c : cases) {
        ui.Clear();
        RecordingProgressDialog dialog("run");
        // stop lets the thread stop waiting if Run returns before the bar ever moves, so join
        // cannot hang.
        std::atomic<bool> stop{false};
        std::thread aborter([&] {
            while (!stop.load() && dialog.BarStates().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            dialog.Abort();
        });
        bool ok = Run(c.script, &dialog);
        stop = true;
        aborter.join();
        EXPECT_FALSE(ok);
        ASSERT_EQ(ui.MessageTexts().size(), 2u);
        EXPECT_EQ(ui.MessageTexts()[0], Report("User aborted!", c.reportedLine, 192)) << c.script;
    }
}

}  // namespace

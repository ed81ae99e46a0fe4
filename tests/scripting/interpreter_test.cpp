/*
 * Tests the script interpreter, both through the ScriptTest fixture and on ScriptInterpreter
 * objects made directly. The tests cover loading a file into trimmed lines, running lines until
 * the first failure, and resolving names against the script's folder. When a run fails, it shows a
 * report built from the message, the script line and a program line, then a dump of the variables.
 * Report rebuilds that text so the messages can be compared whole. A user interface whose message
 * box throws for one text checks how an exception from a statement is turned into a report.
 */
#include "scripting/script_v2/interpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "platform/ui/own_progress.h"
#include "tests/scripting/script_fixture.h"

using namespace TSPScript;

namespace {

// One case for the loader: the raw bytes written to the file, whether loading succeeds, and the
// stored lines, each ending in a single "\n".
struct LoadCase {
    const char* name;
    std::string bytes;
    bool loads;
    std::vector<std::string> lines;
};

TEST_F(ScriptTest, LoaderCases) {
    const LoadCase cases[] = {
        {"CR LF ends", "dim $a as int\r\nset $a = 1\r\n", true, {"dim $a as int\n", "set $a = 1\n"}},
        {"blanks trimmed", "  \tdim $a as int \t\v\f\r\n", true, {"dim $a as int\n"}},
        {"comment marks", "' note\n  ' indented note\nmsgbox \"it's\"\n", true, {"\n", "\n", "msgbox \"it's\"\n"}},
        {"a file of blank lines", "\n \n\t\n", true, {"\n", "\n", "\n"}},
        {"last line without line feed", "a\nb", true, {"a\n", "b\n"}},
        {"empty file", "", false, {}},
    };
    for (const LoadCase& c : cases) {
        std::string path = Write("load.tsps", c.bytes);
        ScriptInterpreter in(nullptr, nullptr);
        // A path preset before loading shows whether a failed load leaves m_scriptPath untouched.
        in.m_scriptPath = "old";
        EXPECT_EQ(in.LoadScriptFile(path), c.loads) << c.name;
        EXPECT_EQ(in.m_scriptPath, c.loads ? path : "old") << c.name;
        if (c.loads) {
            EXPECT_EQ(in.m_lines, c.lines) << c.name;
            EXPECT_EQ(in.m_nLineCount, static_cast<int>(c.lines.size())) << c.name;
        }
    }
    ScriptInterpreter in(nullptr, nullptr);
    // A missing file fails to load and leaves the path empty.
    EXPECT_FALSE(in.LoadScriptFile(dir.File("missing.tsps")));
    EXPECT_EQ(in.m_scriptPath, "");
}

TEST_F(ScriptTest, CommentsAndBlankLinesRunWithoutError) {
    EXPECT_TRUE(Run("' only a comment\n\n   \n"));
    EXPECT_TRUE(ui.MessageTexts().empty());
}

TEST_F(ScriptTest, FailingLineAfterCommentsIsReportedThenDumped) {
    EXPECT_FALSE(Run("' header\n\ndim $a as int\nset $a = 7\ndim $a as int ' note\nmsgbox \"never\"\n"));
    std::string report = Report("Function fingerprint not matched (check syntax)", 5, 408);
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{report, "Debug - Vars:\n$a=7\n"}));
    EXPECT_EQ(interp->m_lastError, report);
}

TEST_F(ScriptTest, LinesOutsideTheirBlocksAreNotStatements) {
    for (const char* line : {"next", "endcall", "param $x is $y", "foo"}) {
        ui.Clear();
        EXPECT_FALSE(Run(std::string(line) + "\n")) << line;
        ASSERT_FALSE(ui.MessageTexts().empty());
        EXPECT_EQ(ui.MessageTexts()[0], Report("Function fingerprint not matched (check syntax)", 1, 408)) << line;
    }
}

TEST_F(ScriptTest, TextBeforeAKeywordIsSkipped) {
    // Text in front of a known keyword is passed over, and the set still runs.
    EXPECT_TRUE(Run("dim $a as int\nfoo set $a = 1\n"));
    EXPECT_EQ(Var<VarInt>("$a")->m_value, 1);
}

TEST_F(ScriptTest, AbortSetBeforeTheFirstLine) {
    RecordingProgressDialog dialog("run");
    dialog.Abort();
    EXPECT_FALSE(Run("\ndim $a as int\n", &dialog));
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{Report("User aborted!", 1, 192), "Debug - Vars:\n"}));
}

TEST_F(ScriptTest, ScriptTextIsNeverAFormat) {
    // Percent signs in script text and in the script's file name reach the messages unchanged.
    EXPECT_TRUE(Run("msgbox \"at 5%n %s\"\n"));
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Script: at 5%n %s"});
    ui.Clear();
    EXPECT_FALSE(Run("dim $a%n as int\n", nullptr, "odd%s.tsps"));
    EXPECT_EQ(ui.MessageTexts()[0], Report("Function fingerprint not matched (check syntax)", 1, 408, "odd%s.tsps"));
}

struct PathCase {
    std::string script;
    std::string name;
    std::string resolved;
};

TEST(ResolveScriptPath, Cases) {
    const PathCase cases[] = {
        {"/a/b/s.tsps", "sub.tsps", "/a/b/sub.tsps"},
        {"/a/b/s.tsps", "../c/sub.tsps", "/a/c/sub.tsps"},
        {"/a/b/s.tsps", "./d/./x.tsps", "/a/b/d/x.tsps"},
        {"/a/b/s.tsps", "..\\c\\sub.tsps", "/a/c/sub.tsps"},
        {"/a/b/s.tsps", "/etc/x", "/a/b/etc/x"},  // always appended
        {"/s.tsps", "sub.tsps", "/sub.tsps"},    // the root keeps its separator
        {"/s.tsps", "../../x", "/x"},
        {"s.tsps", "sub.tsps", ""},              // no folder to drop
        {"", "sub.tsps", ""},
        {"rel/s.tsps", "../../x", "../x"},
    };
    for (const PathCase& c : cases) {
        ScriptInterpreter in(nullptr, nullptr);
        in.m_scriptPath = c.script;
        EXPECT_EQ(in.ResolveScriptPath(c.name), c.resolved) << c.script << " + " << c.name;
    }
}

// In-range values truncate toward zero. Values out of int range, infinities and NaN all give
// INT_MIN.
TEST(TruncateToInt, RangeAndSpecialValues) {
    EXPECT_EQ(TruncateToInt(2.9), 2);
    EXPECT_EQ(TruncateToInt(-2.9), -2);
    EXPECT_EQ(TruncateToInt(2147483647.9), 2147483647);
    EXPECT_EQ(TruncateToInt(-2147483648.9), INT_MIN);
    EXPECT_EQ(TruncateToInt(2147483648.0), INT_MIN);
    EXPECT_EQ(TruncateToInt(1.0 / 0.0), INT_MIN);
    EXPECT_EQ(TruncateToInt(-1.0 / 0.0), INT_MIN);
    EXPECT_EQ(TruncateToInt(std::nan("")), INT_MIN);
}

}  // namespace

namespace {

// A user interface whose message box fails for one text, as an allocation might.
class ThrowingUi : public ScriptedUi {
public:
    int ShowMessage(const std::string& text, unsigned type) override {
        if (text == "Script: boom") throw std::runtime_error("the box could not be made");
        return ScriptedUi::ShowMessage(text, type);
    }
};

TEST(DispatchLine, ExceptionOfAStatementIsReportedOnce) {
    TempDir dir;
    ThrowingUi ui;
    std::string path = dir.File("s.tsps");
    std::ofstream(path) << "dim $a as int\nmsgbox \"boom\"\nmsgbox \"after\"\n";
    ScriptInterpreter in(nullptr, nullptr);
    ASSERT_TRUE(in.LoadScriptFile(path));
    EXPECT_FALSE(in.RunLines(nullptr));
    std::string report = "Script Error: statement failed: the box could not be made\nScript File: " + path +
                         "\nScript Line: 2\nProgram File: TSPScript\nProgram Line: 2200";
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{report, "Debug - Vars:\n$a=0\n"}));
}

}  // namespace

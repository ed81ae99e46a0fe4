/*
 * Tests script calls and extern variables. A called script binds names through param lines, and
 * changes made through an extern reach the caller's variable, while the callee's own variables are
 * gone once it returns. Call paths resolve from the calling script's folder. Errors are reported
 * once, with the failing script's own file and line, and a called script does not change the run
 * folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/scripting/script_fixture.h"

using namespace TSPScript;

namespace {

TEST_F(ScriptTest, ExternChangesAreSeenByTheCaller) {
    Write("sub.tsps", "extern $x\nset $x = 5\ndim $own as int\n");
    // Blank and comment lines inside the call block are skipped while the param lines are
    // collected.
    ASSERT_TRUE(Run("dim $y as int\ncall \"sub.tsps\"\n\n' passes $y\nparam $x is $y\n\nendcall\nmsgbox $y\n"));
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Script: 5"});
    // After the return, the caller's table holds neither the callee's own variable nor the extern
    // name.
    EXPECT_EQ(interp->m_vars.FindVariable("$own"), nullptr);
    EXPECT_EQ(interp->m_vars.FindVariable("$x"), nullptr);
}

TEST_F(ScriptTest, CallNamesAreResolvedAgainstTheCallingScript) {
    std::filesystem::create_directories(dir.Path() / "lib");
    // ../leaf.tsps is resolved from lib, sub's own folder, and so reaches leaf.tsps at the top.
    // leaf's $z binds to sub's $x, which binds to main's $s, so the "!" reaches $s through two
    // levels.
    Write("lib/sub.tsps", "extern $x\ncall \"../leaf.tsps\"\nparam $z is $x\nendcall\n");
    Write("leaf.tsps", "extern $z\nset $z = $z + \"!\"\n");
    ASSERT_TRUE(Run("dim $s as string\nset $s = \"hi\"\ndim $f as string\nset $f = \"lib\\sub.tsps\"\n"
                    "call $f\nparam $x is $s\nendcall\nmsgbox $s\n"));
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Script: hi!"});
}

TEST_F(ScriptTest, CallAndExternErrors) {
    Write("sub.tsps", "extern $x\nextern $x\n");
    Write("fail.tsps", "\ndim $a as int\nset $a = \"x\"\n");
    Write("ext.tsps", "extern $nope\n");
    Write("dup.tsps", "dim $x as int\nextern $x\n");
    // line counts the added dim $y line when the error is in main.tsps, but in a called script it
    // is that script's own line, such as 3 for the set in fail.tsps.
    struct Case {
        std::string script;
        std::string message;
        int programLine;
        int line;
        std::string file;
    } cases[] = {
        {"call \"sub.tsps\"\nfoo\nendcall", "could not parse line, looking for parameter to pass", 785, 3, "main.tsps"},
        {"call \"sub.tsps\"\nparam $x is $missing\nendcall", "variable to pass does not exist", 790, 3, "main.tsps"},
        {"call \"sub.tsps\"\nparam $x is $y\nparam $x is $y\nendcall", "invalid parameter name to pass as", 792, 4,
         "main.tsps"},
        {"call \"sub.tsps\"\nparam $x is $y\n", "call block not ended with 'endcall'", 796, 2, "main.tsps"},
        {"call \"none.tsps\"\nendcall", "error with call, cannot load script from file " + dir.File("none.tsps"), 805, 2,
         "main.tsps"},
        {"call $missing\nendcall", "error with call, cannot load script from file " + dir.Path().string(), 805, 2,
         "main.tsps"},
        {"extern $y", "extern variable not found", 820, 2, "main.tsps"},
        {"call \"sub.tsps\"\nparam $x is $y\nendcall", "could not declare this extern variable", 822, 2, "sub.tsps"},
        {"call \"ext.tsps\"\nparam $x is $y\nendcall", "extern variable not found", 820, 1, "ext.tsps"},
        {"call \"dup.tsps\"\nparam $x is $y\nendcall", "could not declare this extern variable", 822, 2, "dup.tsps"},
        {"call \"fail.tsps\"\nendcall", "could not get value", 678, 3, "fail.tsps"},
    };
    for (const Case& c : cases) {
        ui.Clear();
        EXPECT_FALSE(Run("dim $y as int\n" + c.script + "\n")) << c.script;
        // Reported once, by the script in which it happened, with its own file and line.
        ASSERT_EQ(ui.MessageTexts().size(), 2u) << c.script;
        std::string report = Report(c.message, c.line, c.programLine, c.file);
        EXPECT_EQ(ui.MessageTexts()[0], report) << c.script;
        EXPECT_EQ(interp->m_lastError, report) << c.script;
    }
    // A bare interpreter with no script: CmdCall with no arguments and CmdExtern outside any call
    // both fail. Each failure adds two messages after the last case's two, so their reports sit at
    // indices 2 and 4.
    ScriptInterpreter in(nullptr, nullptr);
    in.m_nCurrentLine = 0;
    in.m_lines = {"\n"};
    EXPECT_FALSE(in.CmdCall({}));
    EXPECT_FALSE(in.CmdExtern({"x"}));
    EXPECT_NE(ui.MessageTexts()[2].find("Program Line: 771"), std::string::npos);
    EXPECT_NE(ui.MessageTexts()[4].find("Program Line: 817"), std::string::npos);
}

TEST_F(ScriptTest, CalledScriptsShareTheRunFolder) {
    Write("sub.tsps", "extern $t\nset $t = 1\n");
    ASSERT_TRUE(Run("dim $a as int\ncall \"sub.tsps\"\nparam $t is $a\nendcall\n"));
    // After the call returns, RunFolder is still the temp folder in which main.tsps ran.
    EXPECT_EQ(interp->RunFolder(), dir.Path().string());
}

}  // namespace

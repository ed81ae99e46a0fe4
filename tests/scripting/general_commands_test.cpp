/*
 * Tests the general statements dim, set, msgbox, seed and string_prepad through the ScriptTest
 * fixture. Error cases append one refused snippet to seven declarations. Each checks the first
 * message against Report and that the second is the variable dump starting with $s. Other tests
 * cover set's arithmetic and conversions, tour copies, the silent failure of an unreadable string
 * operand, padding, the seeding of both random generators and the start values dim gives.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "model/random.h"
#include "tests/scripting/script_fixture.h"

using namespace TSPScript;

namespace {

// line is the refused statement's place within the snippet, counted from 1 and added to
// kDeclLines.
struct ErrorCase {
    std::string script;
    std::string message;
    int programLine;
    int line;
};

const char* const kDecls =
    "dim $s as string\ndim $i as int\ndim $d as double\ndim $doc as doc\ndim $t as tour\ndim $f as file\n"
    "dim $p as pyramid\n";
// Matches the seven declaration lines in kDecls.
constexpr int kDeclLines = 7;

TEST_F(ScriptTest, EveryErrorSiteOfTheGeneralStatements) {
    const ErrorCase cases[] = {
        {"dim $s as integer", "invalid type", 649, 1},
        {"dim $s as string", "'dim' cannot be used on an existing variable", 653, 1},
        {"set $q = 1", "invalid parameters", 660, 1},
        {"set $s = $q", "could not get value", 670, 1},
        {"set $i = \"5\"", "could not get value", 678, 1},
        {"set $i = $s", "could not get value", 678, 1},
        {"set $d = $doc", "could not get value", 686, 1},
        {"set $t = $i", "could not get value", 694, 1},
        {"set $doc = 1", "invalid type", 699, 1},
        {"set $f = 1", "invalid type", 699, 1},
        {"set $i = 1 + \"2\"", "invalid variable after operator", 712, 1},
        {"set $d = $s + 1", "invalid variable after operator", 712, 1},
        {"set $i = 1 mod 2", "invalid operator", 725, 1},
        {"set $i = 1 ++ 2", "invalid operator", 725, 1},
        {"set $s = $s - $s", "invalid operator", 744, 1},
        {"set $doc = 1 + 2", "invalid type", 750, 1},
        {"set $t = 1 + 2", "invalid type", 750, 1},
        {"msgbox $q", "invalid parameters", 763, 1},
        {"seed $s", "could not parse new seed value", 891, 1},
        {"seed \"5\"", "could not parse new seed value", 891, 1},
        {"string_prepad $q \"0\" 3", "invalid parameter 1", 930, 1},
        {"string_prepad $i \"0\" 3", "first parameter must be of type doc", 932, 1},
        {"string_prepad $s $q 3", "invalid parameter 2", 939, 1},
        {"string_prepad $s \"00\" 3", "the padding string (parameter 2) must be of length 1", 941, 1},
        {"string_prepad $s \"\" 3", "the padding string (parameter 2) must be of length 1", 941, 1},
        {"string_prepad $s \"0\" $s", "invalid parameter 3", 943, 1},
        {"set $s = \"abcd\"\nstring_prepad $s \"0\" 3",
         "the target length (parameter 3) must be at least the length of the original string (parameter 1)", 945, 2},
    };
    for (const ErrorCase& c : cases) {
        ui.Clear();
        EXPECT_FALSE(Run(std::string(kDecls) + c.script + "\n")) << c.script;
        std::vector<std::string> msgs = ui.MessageTexts();
        ASSERT_EQ(msgs.size(), 2u) << c.script;
        EXPECT_EQ(msgs[0], Report(c.message, kDeclLines + c.line, c.programLine)) << c.script;
        // The second message is the variable dump, which starts with $s, the first declared
        // variable.
        EXPECT_EQ(msgs[1].rfind("Debug - Vars:\n$s=", 0), 0u) << c.script;
    }
}

// The statements' own group checks cannot be reached through the fingerprints; the handlers
// still refuse a wrong count.
TEST_F(ScriptTest, HandlersRefuseWrongGroupCounts) {
    const ErrorCase cases[] = {
        {"dim", "invalid parameters", 632, 0},          {"set", "invalid parameters", 660, 0},
        {"msgbox", "invalid parameters", 760, 0},       {"seed", "invalid parameters", 886, 0},
        {"string_prepad", "invalid parameters", 926, 0},
    };
    for (const ErrorCase& c : cases) {
        ui.Clear();
        // An empty run only creates the interpreter that these direct calls need.
        ASSERT_TRUE(Run("\n"));
        interp->m_nCurrentLine = 0;
        std::string kw = c.script;
        // Each keyword maps to a call with a group count its statement refuses, or, for
        // string_prepad, a first group without "$".
        bool ok = kw == "dim"             ? interp->CmdDim({"$a"})
                  : kw == "set"           ? interp->CmdSet({"$a", "1", "+"})
                  : kw == "msgbox"        ? interp->CmdMsgbox({})
                  : kw == "seed"          ? interp->CmdSeed({"1", "2"})
                                          : interp->CmdStringPrepad({"s", "\"0\"", "3"});
        EXPECT_FALSE(ok) << kw;
        ASSERT_FALSE(ui.MessageTexts().empty()) << kw;
        EXPECT_EQ(ui.MessageTexts()[0], Report(c.message, 1, c.programLine)) << kw;
    }
}

struct SetCase {
    std::string lines;
    std::string var;
    double expected;  // int and double targets
};

TEST_F(ScriptTest, SetArithmetic) {
    // Into an int the result truncates toward zero: 7/2 gives 3, -7/2 gives -3 and -2.9 gives -2.
    // The error operator gives 0.1 for both 9 and 11 against 10, as |10-9|/10 and |10-11|/10 do.
    // Division by zero and values beyond int range, even the literal -2147483648, store INT_MIN.
    const SetCase cases[] = {
        {"set $i = 7 / 2", "$i", 3},
        {"set $i = -7 / 2", "$i", -3},
        {"set $d = 7 / 2", "$d", 3.5},
        {"set $i = 2.9", "$i", 2},
        {"set $i = -2.9", "$i", -2},
        {"set $d = 10 error 9", "$d", 0.1},
        {"set $d = 10 error 11", "$d", 0.1},
        {"set $i = 3 * -4", "$i", -12},
        {"set $d = 1.5 - 4", "$d", -2.5},
        {"set $d = 2\nset $i = $d + 0.5", "$i", 2},
        {"set $i = 5 / 0", "$i", INT_MIN},
        {"set $i = 3000000000 + 0", "$i", INT_MIN},
        {"set $i = 123456789012", "$i", INT_MIN},
        {"set $i = -2147483648", "$i", INT_MIN},
    };
    for (const SetCase& c : cases) {
        ui.Clear();
        ASSERT_TRUE(Run(std::string(kDecls) + c.lines + "\n")) << c.lines;
        double got = c.var == "$i" ? Var<VarInt>("$i")->m_value : Var<VarDouble>("$d")->m_value;
        EXPECT_NEAR(got, c.expected, 1e-12) << c.lines;
    }
    // In a double, dividing by zero gives infinity and 0/0 gives NaN instead of failing.
    ASSERT_TRUE(Run(std::string(kDecls) + "set $d = 1\nset $d = $d / 0\n"));
    EXPECT_TRUE(std::isinf(Var<VarDouble>("$d")->m_value));
    ASSERT_TRUE(Run(std::string(kDecls) + "set $d = 0 / 0\n"));
    EXPECT_TRUE(std::isnan(Var<VarDouble>("$d")->m_value));
}

TEST_F(ScriptTest, SetOnStringsAndTours) {
    // Into a string, + joins text: "ab" and 5 give "ab5", and $i and $d give "0" and "0.000000". A
    // number literal keeps its digits, so 007 stays "007", and a doc becomes its description.
    ASSERT_TRUE(Run(std::string(kDecls) +
                    "dim $a as string\nset $a = \"ab\"\nset $s = $a + 5\ndim $b as string\nset $b = 007\n"
                    "dim $c as string\nset $c = $doc\ndim $e as string\nset $e = $i + $d\n"
                    "dim $u as tour\nset $u = $t\n"));
    EXPECT_EQ(Var<VarString>("$s")->m_value, "ab5");
    EXPECT_EQ(Var<VarString>("$b")->m_value, "007");
    EXPECT_EQ(Var<VarString>("$c")->m_value, "CTSPDoc (cities=0)");
    EXPECT_EQ(Var<VarString>("$e")->m_value, "00.000000");
    EXPECT_TRUE(ui.MessageTexts().empty());
}

TEST_F(ScriptTest, TourCopyIsACopy) {
    ASSERT_TRUE(Run("dim $a as tour\ndim $b as tour\n"));
    Var<VarTour>("$a")->m_tour.length = 5.5;
    Var<VarTour>("$a")->m_tour.name = "mine";
    // Lines are loaded straight into the interpreter so the tour set up between runs is not lost
    // to a fresh Run.
    interp->m_lines = {"set $b = $a\n"};
    interp->m_nLineCount = 1;
    ASSERT_TRUE(interp->RunLines(nullptr));
    // Changing $a afterwards shows that $b got its own copy.
    Var<VarTour>("$a")->m_tour.name = "changed";
    EXPECT_EQ(Var<VarTour>("$b")->m_tour.name, "mine");
    EXPECT_EQ(Var<VarTour>("$b")->m_tour.length, 5.5);
}

TEST_F(ScriptTest, StringOperandThatDoesNotReadFailsSilently) {
    // The unknown $missing makes set fail with no message and an empty m_lastError. It leaves $s
    // as it was and stops the run before msgbox.
    EXPECT_FALSE(Run("dim $s as string\nset $s = \"x\"\nset $s = $missing + \"y\"\nmsgbox \"after\"\n"));
    EXPECT_TRUE(ui.MessageTexts().empty());
    EXPECT_EQ(Var<VarString>("$s")->m_value, "x");
    EXPECT_EQ(interp->m_lastError, "");
}

TEST_F(ScriptTest, MsgboxAndPrepad) {
    // $z holds "0" as the pad. Padding "007" to 3 again changes nothing, msgbox shows a literal
    // like 1.50 as written, and an empty string shows as nothing after the prefix.
    ASSERT_TRUE(Run("dim $s as string\ndim $z as string\nset $z = 0\nset $s = 7\nstring_prepad $s $z 3\n"
                    "msgbox $s\nstring_prepad $s \"x\" 3\nmsgbox $s\nmsgbox 1.50\nmsgbox \"\"\n"));
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Script: 007", "Script: 007", "Script: 1.50", "Script: "}));
}

TEST_F(ScriptTest, SeedRepeatsBothGeneratorsZeroIncluded) {
    // Each seed, zero included, replays the same first values of both the Mersenne Twister and
    // CrtRand.
    for (int seed : {5, 0}) {
        std::string script = "seed " + std::to_string(seed) + "\n";
        ASSERT_TRUE(Run(script));
        std::uint32_t mt1 = MersenneTwisterNext();
        int crt1 = CrtRand();
        MersenneTwisterNext();
        CrtRand();
        ASSERT_TRUE(Run(script));
        EXPECT_EQ(MersenneTwisterNext(), mt1) << seed;
        EXPECT_EQ(CrtRand(), crt1) << seed;
    }
    // Seeds zero and one give different first Mersenne Twister values.
    ASSERT_TRUE(Run("seed 0\n"));
    std::uint32_t afterZero = MersenneTwisterNext();
    ASSERT_TRUE(Run("seed 1\n"));
    EXPECT_NE(MersenneTwisterNext(), afterZero);
}

TEST_F(ScriptTest, DimMakesEachKindWithItsStartValue) {
    ASSERT_TRUE(Run(kDecls));
    const char* names[] = {"$s", "$i", "$d", "$doc", "$p", "$t", "$f"};
    // Type codes 0 to 6 follow the order string, int, double, doc, pyramid, tour, file, which is
    // the order of names.
    for (int type = 0; type < 7; ++type) EXPECT_EQ(Var<TSPScript::Var>(names[type])->m_type, type);
    EXPECT_EQ(Var<VarTour>("$t")->m_tour.name, "Unnamed");
    EXPECT_FALSE(Var<VarFile>("$f")->m_file.IsOpen());
}

}  // namespace

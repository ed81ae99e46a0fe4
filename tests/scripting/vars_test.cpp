/*
 * Checks how the script interpreter reads and writes values: which texts count as integer, double
 * or quoted literals and as variable names, how insert-method names map to numbers, and how the
 * typed getters and setters treat each variable kind. The ValuesTest fixture fills the
 * interpreter's m_vars with one owned variable of each kind, and the tests then read and write
 * through the interpreter against those holders. The last two tests use a bare VarsContainer to
 * check which holders it deletes, which names it refuses, and what DumpVariables prints through
 * the scripted UI.
 */
#include "scripting/script_v2/vars.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "platform/ui/scripted_ui.h"
#include "scripting/script_v2/interpreter.h"

using namespace TSPScript;

namespace {

// A pyramid kind that only carries its name.
class NamedPyramid : public Pyramid {
public:
    // Only m_name matters here, since it is what the pyramid variable's ToString shows; every
    // override is an inert stub that returns a failure code, zero or an empty tour.
    NamedPyramid() { m_name = "Regular QuadPyramid"; }
    bool AskBuildParameters() override { return false; }
    bool AskSolveParameters() override { return false; }
    int Build(const std::vector<City>&, const std::vector<Obstacle>&, const Size&) override { return kBuildError; }
    void Clear() override {}
    int FindTour() override { return kFindAborted; }
    void Draw(Canvas&, unsigned) const override {}
    Tour GetFinalTour() const override { return Tour(); }
    int GetStepTours(std::vector<Tour>&) const override { return 0; }
};

// One text with the expected answer of each of the three literal recognisers.
struct LiteralCase {
    std::string text;
    bool integer, dbl, quoted;
};

// Per the table, the empty string and a lone "-" pass as both integer and double. "." and "1.2.3"
// pass as double only. Exponents and a doubled minus fail both. A quoted string needs a quote at
// each end and none inside, so a single quote character alone fails.
TEST(ScriptValues, LiteralRecognisers) {
    const LiteralCase cases[] = {
        {"", true, true, false},     {"-", true, true, false},      {"007", true, true, false},
        {"-12", true, true, false},  {"1.5", false, true, false},   {".", false, true, false},
        {"1.2.3", false, true, false}, {"1-2", false, false, false}, {"--5", false, false, false},
        {"3e5", false, false, false}, {"\"", false, false, false},  {"\"\"", false, false, true},
        {"\"a b\"", false, false, true}, {"\"a\"b\"", false, false, false}, {"a\"", false, false, false},
    };
    for (const LiteralCase& c : cases) {
        EXPECT_EQ(ScriptInterpreter::IsIntegerLiteral(c.text), c.integer) << c.text;
        EXPECT_EQ(ScriptInterpreter::IsDoubleLiteral(c.text), c.dbl) << c.text;
        EXPECT_EQ(ScriptInterpreter::IsQuotedString(c.text), c.quoted) << c.text;
    }
    // A lone "$" is a valid name here, although VarsContainer::AddVariable refuses it further
    // down.
    EXPECT_FALSE(ScriptInterpreter::IsVariableName(""));
    EXPECT_TRUE(ScriptInterpreter::IsVariableName("$"));
}

// Each name maps to its index in this list, 0 to 7. Matching is case-sensitive, so "Mass" fails,
// and a failed parse leaves m untouched (it stays 42).
TEST(ScriptValues, InsertMethodNames) {
    const char* names[] = {"dfs", "simple", "linear", "bilinear", "mass", "massb", "ordered", "2d"};
    for (int i = 0; i < 8; ++i) {
        int m = -1;
        EXPECT_TRUE(ScriptInterpreter::ParseInsertMethod(names[i], m));
        EXPECT_EQ(m, i);
    }
    int m = 42;
    EXPECT_FALSE(ScriptInterpreter::ParseInsertMethod("Mass", m));
    EXPECT_FALSE(ScriptInterpreter::ParseInsertMethod("", m));
    EXPECT_EQ(m, 42);
}

// The interpreter is built with two null arguments, and the constructor adds one variable of each
// kind, all owned by the container.
class ValuesTest : public ::testing::Test {
protected:
    ValuesTest() : interp(nullptr, nullptr) {
        Add("$s", "string");
        Add("$i", "int");
        Add("$d", "double");
        Add("$doc", "doc");
        Add("$t", "tour");
        Add("$f", "file");
        Add("$p", "pyramid");
    }
    void Add(const std::string& name, const std::string& type) {
        // release() hands the new variable to the container, and the true flag makes the container
        // delete it, as OwnedHoldersOnlyAreDeleted shows.
        ASSERT_TRUE(interp.m_vars.AddVariable(name, MakeVariable(type).release(), true));
    }
    template <class T>
    T* Get(const std::string& name) {
        // The cast is unchecked, so T must match the kind the name was added with.
        return static_cast<T*>(interp.m_vars.FindVariable(name));
    }
    ScriptInterpreter interp;
};

// One parameter text with, for each getter, whether it should succeed and the value it should
// produce.
struct GetCase {
    std::string param;
    bool intOk;
    int i;
    bool doubleOk;
    double d;
    bool stringOk;
    std::string s;
};

// The rows show that a "$" name is looked up as a variable, a quoted text yields only a string,
// and anything else must be a numeric literal. A string variable or quoted text never gives a
// number, and "$doc" gives only its description. A literal that fails the recognisers fails even
// as a string. Numbers are read from the longest valid prefix, so "2.99" gives int 2 and "1.2.3"
// gives double 1.2, while "-" and "." read as 0.
TEST_F(ValuesTest, GettersFollowTheCaseOrder) {
    // kHuge is 10^400, above the largest double (about 1.8e308), so it reads as HUGE_VAL. kTiny is
    // 10^-401, below the smallest subnormal, so it reads as 0.
    const std::string kHuge = "1" + std::string(400, '0');
    const std::string kTiny = "0." + std::string(400, '0') + "1";
    Get<VarInt>("$i")->m_value = -3;
    Get<VarDouble>("$d")->m_value = -2.75;
    Get<VarString>("$s")->m_value = "12";
    const GetCase cases[] = {
        {"$none", false, 0, false, 0, false, ""},
        {"$i", true, -3, true, -3.0, true, "-3"},
        {"$d", true, -2, true, -2.75, true, "-2.750000"},
        {"$s", false, 0, false, 0, true, "12"},  // a string never reads as a number
        {"$doc", false, 0, false, 0, true, "CTSPDoc (cities=0)"},
        {"\"\"", false, 0, false, 0, true, ""},
        {"\"5\"", false, 0, false, 0, true, "5"},
        {"007", true, 7, true, 7.0, true, "007"},
        {"2.99", true, 2, true, 2.99, true, "2.99"},
        {"-2.99", true, -2, true, -2.99, true, "-2.99"},
        {"1.2.3", true, 1, true, 1.2, true, "1.2.3"},
        {"-", true, 0, true, 0.0, true, "-"},
        {".", true, 0, true, 0.0, true, "."},
        {".5", true, 0, true, 0.5, true, ".5"},
        {"1-2", false, 0, false, 0, false, ""},
        {"--5", false, 0, false, 0, false, ""},
        {"inf", false, 0, false, 0, false, ""},
        {"0x10", false, 0, false, 0, false, ""},
        // Out of the int range: the one conversion gives INT_MIN.
        {"123456789012", true, INT_MIN, true, 123456789012.0, true, "123456789012"},
        {"2147483647", true, INT_MAX, true, 2147483647.0, true, "2147483647"},
        // Beyond the double range: infinite, and INT_MIN as an int; below it: 0.
        {kHuge, true, INT_MIN, true, HUGE_VAL, true, kHuge},
        {"-" + kHuge, true, INT_MIN, true, -HUGE_VAL, true, "-" + kHuge},
        {kHuge + ".5", true, INT_MIN, true, HUGE_VAL, true, kHuge + ".5"},
        {kTiny, true, 0, true, 0.0, true, kTiny},
    };
    for (const GetCase& c : cases) {
        // The outputs are pre-filled, but each is compared only when its getter reports success.
        int i = 99;
        double d = 99;
        std::string s = "unchanged";
        EXPECT_EQ(interp.GetIntValue(c.param, i), c.intOk) << c.param;
        if (c.intOk) {
            EXPECT_EQ(i, c.i) << c.param;
        }
        EXPECT_EQ(interp.GetDoubleValue(c.param, d), c.doubleOk) << c.param;
        if (c.doubleOk) {
            EXPECT_DOUBLE_EQ(d, c.d) << c.param;
        }
        EXPECT_EQ(interp.GetStringValue(c.param, s), c.stringOk) << c.param;
        if (c.stringOk) {
            EXPECT_EQ(s, c.s) << c.param;
        }
    }
}

// Writing a number into a string variable formats it ("0.100000" for 0.1). A double goes into an
// int by truncating toward zero, so -7.8 becomes -7, and 1e300 and NaN both become INT_MIN. An int
// goes into a double exactly.
TEST_F(ValuesTest, Setters) {
    EXPECT_TRUE(interp.SetIntValue("$s", 5));
    EXPECT_EQ(Get<VarString>("$s")->m_value, "5");
    EXPECT_TRUE(interp.SetDoubleValue("$s", 0.1));
    EXPECT_EQ(Get<VarString>("$s")->m_value, "0.100000");
    EXPECT_TRUE(interp.SetDoubleValue("$i", -7.8));
    EXPECT_EQ(Get<VarInt>("$i")->m_value, -7);
    EXPECT_TRUE(interp.SetDoubleValue("$i", 1e300));
    EXPECT_EQ(Get<VarInt>("$i")->m_value, INT_MIN);
    EXPECT_TRUE(interp.SetDoubleValue("$i", std::nan("")));
    EXPECT_EQ(Get<VarInt>("$i")->m_value, INT_MIN);
    EXPECT_TRUE(interp.SetIntValue("$d", 4));
    EXPECT_EQ(Get<VarDouble>("$d")->m_value, 4.0);
    // The doc, tour, file and pyramid kinds refuse numbers, "$none" is not registered, and "s"
    // lacks the "$" of a variable name.
    for (const char* name : {"$doc", "$t", "$f", "$p", "$none", "s"}) {
        EXPECT_FALSE(interp.SetIntValue(name, 1)) << name;
        EXPECT_FALSE(interp.SetDoubleValue(name, 1)) << name;
    }
    Tour t;
    t.length = 12.5;
    t.name = "x";
    EXPECT_TRUE(interp.SetTourValue("$t", t));
    Tour back;
    EXPECT_TRUE(interp.GetTourValue("$t", back));
    EXPECT_EQ(back.name, "x");
    // Tour values go only to and from tour variables; an int variable or a name without "$" is
    // refused both ways.
    EXPECT_FALSE(interp.SetTourValue("$i", t));
    EXPECT_FALSE(interp.GetTourValue("$i", back));
    EXPECT_FALSE(interp.GetTourValue("t", back));
}

// A pyramid variable shows "empty" until m_pyramid is set, then the pyramid's m_name.
// MakeVariable's kind names are case-sensitive, so "Int" yields nullptr.
TEST_F(ValuesTest, ToStringOfEachKind) {
    Get<VarString>("$s")->m_value = "a b";
    Get<VarInt>("$i")->m_value = -4;
    Get<VarDouble>("$d")->m_value = 1.5;
    Get<VarDoc>("$doc")->m_doc.AddCity(1, 2);
    Get<VarTour>("$t")->m_tour.length = 3.25;
    EXPECT_EQ(Get<Var>("$s")->ToString(), "a b");
    EXPECT_EQ(Get<Var>("$i")->ToString(), "-4");
    EXPECT_EQ(Get<Var>("$d")->ToString(), "1.500000");
    EXPECT_EQ(Get<Var>("$doc")->ToString(), "CTSPDoc (cities=1)");
    EXPECT_EQ(Get<Var>("$t")->ToString(), "Tour (length=3.250000)");
    EXPECT_EQ(Get<Var>("$f")->ToString(), "File ()");
    EXPECT_EQ(Get<Var>("$p")->ToString(), "Pyramid (empty)");
    Get<VarPyramid>("$p")->m_pyramid = std::make_unique<NamedPyramid>();
    EXPECT_EQ(Get<Var>("$p")->ToString(), "Pyramid (type=Regular QuadPyramid)");
    EXPECT_EQ(MakeVariable("Int"), nullptr);
}

// Counts its destructions.
class CountedVar : public Var {
public:
    // The kind tag is kVarInt, but only the destructor matters: it bumps the shared counter so the
    // test can see which holders were deleted.
    explicit CountedVar(int* deaths) : Var(kVarInt), m_deaths(deaths) {}
    ~CountedVar() override { ++*m_deaths; }
    std::string ToString() const override { return "counted"; }
    int* m_deaths;
};

// Only the holder added with the owned flag is deleted when the container goes out of scope, so
// deaths is 1. The borrowed stack object is destroyed after the check.
TEST(VarsContainer, OwnedHoldersOnlyAreDeleted) {
    int deaths = 0;
    CountedVar borrowed(&deaths);
    {
        VarsContainer c;
        EXPECT_TRUE(c.AddVariable("$own", new CountedVar(&deaths), true));
        EXPECT_TRUE(c.AddVariable("$borrowed", &borrowed, false));
        EXPECT_EQ(c.FindVariable("$borrowed"), &borrowed);
    }
    EXPECT_EQ(deaths, 1);
}

// AddVariable refuses a bare "$", a name without "$", and a second holder under an existing name,
// which keeps the first. Lookup is case-sensitive. DumpVariables emits one UI message with a
// name=ToString line per holder.
TEST(VarsContainer, RefusalsAndDump) {
    ScriptedUi ui;
    VarsContainer c;
    VarInt a, b;
    a.m_value = 1;
    EXPECT_FALSE(c.AddVariable("$", &a, false));
    EXPECT_FALSE(c.AddVariable("ab", &a, false));
    EXPECT_TRUE(c.AddVariable("$a", &a, false));
    EXPECT_FALSE(c.AddVariable("$a", &b, false));
    EXPECT_EQ(c.FindVariable("$a"), &a);
    EXPECT_EQ(c.FindVariable("$A"), nullptr);
    EXPECT_EQ(c.Holders().size(), 1u);
    c.DumpVariables();
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Debug - Vars:\n$a=1\n"});
}

}  // namespace

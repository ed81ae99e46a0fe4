// The statements that fill a document from TSPLIB files and the generator, build and solve the
// document's quad pyramid, and build, solve and read the tree pyramids of pyramid variables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/random.h"
#include "platform/text/text_file.h"
#include "platform/ui/job_state.h"
#include "pyramids/tree/bisection_pyramid.h"
#include "pyramids/tree/cut_pyramid.h"
#include "pyramids/tree/quad_pyramid.h"
#include "tests/scripting/script_fixture.h"
#include "tests/support/tour_checks.h"

using namespace TSPScript;

namespace {

// $b holds a built quad tree pyramid over twenty cities, $p is empty.
const char* const kDecls =
    "dim $d as doc\ndim $i as int\ndim $x as double\ndim $s as string\ndim $t as tour\ndim $f as file\n"
    "dim $p as pyramid\ndim $b as pyramid\nseed 3\ndoc_add_random_cities $d 20 5 1000\npyramid_build_quad $b $d\n";
// The number of lines in kDecls, used to find the script line of the statement placed after it.
constexpr int kDeclLines = 11;

struct ErrorCase {
    std::string script;
    std::string message;
    int programLine;
};

// A set flag of an earlier test must not abort these.
class PyramidScriptTest : public ScriptTest {
protected:
    // g_bAbortRequested is a global, so it is cleared both when each test starts and when it ends.
    PyramidScriptTest() { g_bAbortRequested = false; }
    ~PyramidScriptTest() override { g_bAbortRequested = false; }
};

TEST_F(PyramidScriptTest, EveryErrorSiteOfTheStatements) {
    // A missing import is reported with the full resolved path, not the name as written.
    const std::string missing = dir.File("none.tsp");
    const ErrorCase cases[] = {
        {"doc_import_tsplib $q \"a.tsp\"", "invalid parameter", 962},
        {"doc_import_tsplib $i \"a.tsp\"", "first parameter must be of type doc", 964},
        {"doc_import_tsplib $d $q", "invalid parameter 2", 970},
        {"doc_import_tsplib $d \"none.tsp\"", "Cannot import tsplib file: " + missing, 973},
        {"doc_export_tsplib $q \"a.tsp\"", "invalid parameter", 985},
        {"doc_export_tsplib $i \"a.tsp\"", "first parameter must be of type doc", 987},
        {"doc_export_tsplib $d $q", "invalid parameter 2", 993},
        {"doc_export_tsplib $d \"no/such/a.tsp\"", "could not export document to TSPLIB format", 996},
        // A file a variable writes is not replaced under it.
        {"file_open $f \"held.tsp\"\ndoc_export_tsplib $d \"held.tsp\"", "could not export document to TSPLIB format",
         996},
        {"doc_add_random_cities $q 1 1 1", "invalid parameter", 1441},
        {"doc_add_random_cities $i 1 1 1", "first parameter must be of type doc", 1443},
        {"doc_add_random_cities $d $s 1 1", "could read parameter 2", 1449},
        {"doc_add_random_cities $d 1 \"x\" 1", "could read parameter 3", 1451},
        {"doc_add_random_cities $d 1 1 $t", "could read parameter 4", 1453},
        {"doc_qp_build $q 0 0", "invalid parameter", 1027},
        {"doc_qp_build $i 0 0", "first parameter must be of type doc", 1029},
        {"doc_qp_build $d $s 0", "could not evaluate parameter 2", 1036},
        {"doc_qp_build $d 0 $t", "could not evaluate parameter 3", 1038},
        {"doc_kestrin_optimal $q", "invalid parameter", 1490},
        {"doc_kestrin_optimal $t", "first parameter must be of type doc", 1492},
        {"doc_qp_solve $q 1 1 1 -1 1", "invalid parameter", 1059},
        {"doc_qp_solve $i 1 1 1 -1 1", "first parameter must be of type doc", 1061},
        {"doc_qp_solve $d $s 1 1 -1 1", "could not evaluate parameter 2", 1071},
        {"doc_qp_solve $d 1 $s 1 -1 1", "could not evaluate parameter 3", 1073},
        {"doc_qp_solve $d 1 1 $s -1 1", "could not evaluate parameter 4", 1075},
        {"doc_qp_solve $d 1 1 1 $s 1", "could not evaluate parameter 5", 1077},
        {"doc_qp_solve $d 1 1 1 -1 $s", "could not evaluate parameter 6", 1079},
        {"doc_qp_solve $d 2 2 2 -1 1", "invalid value of a parameter", 1081},
        {"doc_qp_solve $d 1 2 2 -1 -1", "invalid value of a parameter", 1081},
        {"pyramid_clear $q", "invalid parameter 1", 1634},
        {"pyramid_clear $d", "invalid parameter 1", 1634},
        {"pyramid_get_final_tour $q $t", "invalid parameter 1", 1651},
        {"pyramid_get_final_tour $p $t", "invalid parameter 1", 1651},
        {"pyramid_get_final_tour $b $q", "could not store value", 1656},
        {"pyramid_get_final_tour $b $i", "could not store value", 1656},
        {"pyramid_build_quad $q $d", "invalid parameter 1", 1667},
        {"pyramid_build_quad $d $d", "invalid parameter 1", 1667},
        {"pyramid_build_quad $p $q", "invalid parameter", 1673},
        {"pyramid_build_quad $p $i", "second parameter must be of type doc", 1675},
        {"pyramid_build_uquad $q $d", "invalid parameter 1", 1694},
        {"pyramid_build_uquad $p $q 1 2", "invalid parameter", 1700},
        {"pyramid_build_uquad $p $t 0.5", "second parameter must be of type doc", 1702},
        {"pyramid_build_uquad $p $d $s 2", "invalid param, x_trans", 1711},
        {"pyramid_build_uquad $p $d 1 $s", "invalid param 4, y_trans", 1713},
        {"pyramid_build_uquad $p $d 1 $s 0.5", "invalid param 4, y_trans", 1713},
        {"pyramid_build_uquad $p $d 1 2 $s", "invalid param 5, overlap", 1716},
        {"pyramid_build_uquad $p $d $s", "invalid param 5, overlap", 1719},
        {"pyramid_build_bisection $i $d 21", "invalid parameter 1", 1739},
        {"pyramid_build_bisection $p $q 21", "invalid parameter", 1745},
        {"pyramid_build_bisection $p $f 21", "second parameter must be of type doc", 1747},
        {"pyramid_build_bisection $p $d $s", "could not evaluate parameter 3", 1753},
        {"pyramid_build_binary $q $d", "invalid parameter 1", 1772},
        {"pyramid_build_binary $p $q", "invalid parameter", 1778},
        {"pyramid_build_binary $p $s", "second parameter must be of type doc", 1780},
        {"pyramid_solve_tree $q 1 1 -1 \"mass\" 1", "invalid parameter 1", 1802},
        {"pyramid_solve_tree $d 1 1 -1 \"mass\" 1", "invalid parameter 1", 1802},
        {"pyramid_solve_tree $b $s 1 -1 \"mass\" 1", "could not evaluate parameter 2", 1814},
        {"pyramid_solve_tree $b 1 $s -1 \"mass\" 1", "could not evaluate parameter 3", 1816},
        {"pyramid_solve_tree $b 1 1 $s \"mass\" 1", "could not evaluate parameter 4", 1818},
        {"pyramid_solve_tree $b 1 1 -1 $q 1", "could not evaluate parameter 5", 1821},
        {"pyramid_solve_tree $b 1 1 -1 \"fast\" 1", "could not parse parameter 5", 1823},
        // A number is read as its text: no method is called 2.
        {"pyramid_solve_tree $b 1 1 -1 2 1", "could not parse parameter 5", 1823},
        {"pyramid_solve_tree $b 1 1 -1 \"mass\" $s", "could not evaluate parameter 6", 1826},
        {"pyramid_solve_tree $p 1 1 -1 \"mass\" 1",
         "Pyramid type invalid - tree pyramid solve algorithm requires a tree pyramid or a tree-pyramid-derived pyramid",
         1831},
        // A failed build leaves a tree without a root.
        {"pyramid_build_bisection $p $d -6\npyramid_solve_tree $p 1 1 -1 \"mass\" 1", "pyramid solve error", 1840},
        {"pyramid_get_buildtime $b $q", "invalid parameters", 1850},
        {"pyramid_get_buildtime $q $x", "invalid parameter 1", 1854},
        {"pyramid_get_buildtime $p $x", "invalid parameter 1", 1854},
        {"pyramid_get_buildtime $b $t", "could not store value", 1859},
        {"pyramid_get_solvetime $b $q", "invalid parameters", 1868},
        {"pyramid_get_solvetime $i $x", "invalid parameter 1", 1872},
        {"pyramid_get_solvetime $p $x", "invalid parameter 1", 1872},
        {"pyramid_get_solvetime $b $d", "could not store value", 1877},
        {"pyramid_get_totaltime $b $q", "invalid parameters", 1886},
        {"pyramid_get_totaltime $q $x", "invalid parameter 1", 1890},
        {"pyramid_get_totaltime $p $x", "invalid parameter 1", 1890},
        {"pyramid_get_totaltime $b $p", "could not store value", 1895},
        {"pyramid_get_height $b $q", "invalid parameters", 1904},
        {"pyramid_get_height $q $x", "invalid parameter 1", 1908},
        {"pyramid_get_height $p $x", "Pyramid is not of type TreePyramid or a derivation thereof.", 1913},
        {"pyramid_get_height $b $t", "could not store value", 1916},
    };
    for (const ErrorCase& c : cases) {
        ui.Clear();
        EXPECT_FALSE(Run(std::string(kDecls) + c.script + "\n")) << c.script;
        std::vector<std::string> msgs = ui.MessageTexts();
        ASSERT_GE(msgs.size(), 2u) << c.script;
        // For example, a two-line case fails on its second line: 11 + 1 + 1 = 13.
        int line = kDeclLines + 1 + static_cast<int>(std::count(c.script.begin(), c.script.end(), '\n'));
        // The export's own failure message comes first.
        EXPECT_EQ(msgs[msgs.size() - 2], Report(c.message, line, c.programLine)) << c.script;
    }
}

TEST_F(PyramidScriptTest, HandlersRefuseWrongGroupCounts) {
    using H = bool (ScriptInterpreter::*)(const std::vector<std::string>&);
    struct Case {
        H handler;
        int programLine;
    } cases[] = {
        {&ScriptInterpreter::CmdDocImportTsplib, 958},     {&ScriptInterpreter::CmdDocExportTsplib, 981},
        {&ScriptInterpreter::CmdDocAddRandomCities, 1437}, {&ScriptInterpreter::CmdDocQpBuild, 1023},
        {&ScriptInterpreter::CmdDocQpSolve, 1055},         {&ScriptInterpreter::CmdDocKestrinOptimal, 1486},
                {&ScriptInterpreter::CmdPyramidClear, 1630},
        {&ScriptInterpreter::CmdPyramidGetFinalTour, 1647}, {&ScriptInterpreter::CmdPyramidBuildQuad, 1663},
        {&ScriptInterpreter::CmdPyramidBuildUquad, 1690},  {&ScriptInterpreter::CmdPyramidBuildBisection, 1735},
        {&ScriptInterpreter::CmdPyramidBuildBinary, 1768}, {&ScriptInterpreter::CmdPyramidSolveTree, 1798},
        {&ScriptInterpreter::CmdPyramidGetBuildtime, 1850}, {&ScriptInterpreter::CmdPyramidGetSolvetime, 1868},
        {&ScriptInterpreter::CmdPyramidGetTotaltime, 1886}, {&ScriptInterpreter::CmdPyramidGetHeight, 1904},
    };
    ASSERT_TRUE(Run(kDecls));
    for (const Case& c : cases) {
        ui.Clear();
        interp->m_nCurrentLine = 0;
        // Seven groups fit none of them; a first group without "$" fails the same check.
        EXPECT_FALSE((interp.get()->*c.handler)({"$p", "$d", "1", "2", "3", "4", "5"})) << c.programLine;
        EXPECT_FALSE((interp.get()->*c.handler)({"p"})) << c.programLine;
        // Each refused call gives a report and a variable dump, so two calls give four messages,
        // with the reports at positions 0 and 2.
        ASSERT_EQ(ui.MessageTexts().size(), 4u) << c.programLine;
        EXPECT_EQ(ui.MessageTexts()[0], Report("invalid parameters", 1, c.programLine));
        EXPECT_EQ(ui.MessageTexts()[2], Report("invalid parameters", 1, c.programLine));
    }
    // A build's second group is a variable too.
    ui.Clear();
    // A second group without "$" is refused by the same group check.
    EXPECT_FALSE(interp->CmdPyramidBuildUquad({"$p", "d", "1"}));
    EXPECT_EQ(ui.MessageTexts()[0], Report("invalid parameters", 1, 1690));
}

TEST_F(PyramidScriptTest, EachBuildFormMakesItsKindWithItsSettings) {
    struct Case {
        std::string line;
        const std::type_info& kind;
        int x, y;
        double overlap;
        int gridSize;  // bisection only
    } cases[] = {
        {"pyramid_build_quad $p $d", typeid(pyramids::QuadPyramid), 0, 0, 0.0, 0},
        {"pyramid_build_uquad $p $d 10 20 0.25", typeid(pyramids::UQuadPyramid), 10, 20, 0.25, 0},
        {"pyramid_build_uquad $p $d 10 20", typeid(pyramids::UQuadPyramid), 10, 20, 0.0, 0},
        {"pyramid_build_uquad $p $d 0.25", typeid(pyramids::UQuadPyramid), 0, 0, 0.25, 0},
        // Not the kind's own 0.15.
        {"pyramid_build_uquad $p $d", typeid(pyramids::UQuadPyramid), 0, 0, 0.0, 0},
        {"pyramid_build_bisection $p $d 7", typeid(pyramids::BisectionPyramid), 0, 0, 0.0, 7},
        {"set $i = 9\npyramid_build_bisection $p $d $i", typeid(pyramids::BisectionPyramid), 0, 0, 0.0, 9},
        {"pyramid_build_binary $p $d", typeid(pyramids::BinaryPyramid), 0, 0, 0.0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Run(std::string(kDecls) + c.line + "\n")) << c.line;
        Pyramid* pyr = Var<VarPyramid>("$p")->m_pyramid.get();
        ASSERT_NE(pyr, nullptr) << c.line;
        // The variable must hold exactly the kind named by the statement, not just a class derived
        // from it.
        EXPECT_EQ(typeid(*pyr), c.kind) << c.line;
        EXPECT_TRUE(pyr->m_bBuilt) << c.line;
        EXPECT_EQ(pyr->m_cities.size(), 20u) << c.line;
        // For the cut kinds, the translations and overlap must be the values given on the line, or
        // zero when they are left out.
        if (auto* cut = dynamic_cast<pyramids::CutPyramid*>(pyr)) {
            EXPECT_EQ(cut->m_translationX, c.x) << c.line;
            EXPECT_EQ(cut->m_translationY, c.y) << c.line;
            EXPECT_EQ(cut->m_overlap, c.overlap) << c.line;
        }
        if (auto* bis = dynamic_cast<pyramids::BisectionPyramid*>(pyr)) { EXPECT_EQ(bis->m_maxKernelGridSize, c.gridSize); }
    }
}

TEST_F(PyramidScriptTest, SolvesWithEachMethodNameGiveATourThroughEveryCity) {
    for (std::size_t m = 0; m < pyramids::kInsertMethodNames.size(); ++m) {
        const std::string name(pyramids::kInsertMethodNames[m]);
        for (int balance : {0, 1}) {
            // Each method name is solved on a uquad pyramid with overlap 0.1. The line gives
            // forward search 3, backward search 1, start city 4 and the balance flag.
            const std::string script = std::string(kDecls) + "pyramid_build_uquad $p $d 0.1\npyramid_solve_tree $p 3 1 4 \"" +
                                       name + "\" " + std::to_string(balance) + "\npyramid_get_final_tour $p $t\n";
            ASSERT_TRUE(Run(script)) << name;
            auto* tree = dynamic_cast<pyramids::TreePyramid*>(Var<VarPyramid>("$p")->m_pyramid.get());
            ASSERT_NE(tree, nullptr);
            EXPECT_EQ(tree->m_forwardSearch, 3);
            EXPECT_EQ(tree->m_backwardSearch, 1);
            EXPECT_EQ(tree->m_startCity, 4);
            // The stored insert method is the name's index in kInsertMethodNames.
            EXPECT_EQ(tree->m_insertMethod, static_cast<int>(m)) << name;
            EXPECT_EQ(tree->m_bBalanceTree, balance != 0);
            EXPECT_FALSE(tree->m_bCompactTree);
            const Tour& t = Var<VarTour>("$t")->m_tour;
            EXPECT_TRUE(VisitsEveryCityOnce(t, 20)) << name << " " << balance;
            // The final tour read into $t is the last step tour of the solve.
            EXPECT_EQ(t.ids, tree->m_stepTours.back().ids);
        }
    }
    // The compact setting is cleared whatever it was.
    ASSERT_TRUE(Run(std::string(kDecls)));
    auto* tree = dynamic_cast<pyramids::TreePyramid*>(Var<VarPyramid>("$b")->m_pyramid.get());
    tree->m_bCompactTree = true;
    // "2d" is stored as insert method 7. The sixth value, 7, is not zero, so it turns balancing
    // on.
    ASSERT_TRUE(RunMore("pyramid_solve_tree $b 2 2 -1 \"2d\" 7"));
    EXPECT_FALSE(tree->m_bCompactTree);
    EXPECT_EQ(tree->m_insertMethod, 7);
    EXPECT_TRUE(tree->m_bBalanceTree);
}

TEST_F(PyramidScriptTest, GettersOnEmptyBuiltAndSolvedPyramidsAndARebuild) {
    ASSERT_TRUE(Run(std::string(kDecls) + "dim $h as string\npyramid_get_height $b $i\npyramid_get_height $b $h\n"
                                          "pyramid_get_solvetime $b $x\n"));
    auto* built = dynamic_cast<pyramids::TreePyramid*>(Var<VarPyramid>("$b")->m_pyramid.get());
    ASSERT_NE(built, nullptr);
    EXPECT_GT(built->GetHeight(), 0);
    EXPECT_EQ(Var<VarInt>("$i")->m_value, built->GetHeight());
    // The height is an int, yet a string variable receives it in a six-decimal form.
    EXPECT_EQ(Var<VarString>("$h")->m_value, std::to_string(built->GetHeight()) + ".000000");
    EXPECT_EQ(Var<VarDouble>("$x")->m_value, 0.0);  // never solved
    // Stored times are the pyramid's own.
    built->m_buildSeconds = 1.25;
    built->m_solveSeconds = 0.5;
    ASSERT_TRUE(RunMore("dim $y as double\ndim $z as double\npyramid_get_buildtime $b $x\n"
                        "pyramid_get_solvetime $b $y\npyramid_get_totaltime $b $z"));
    EXPECT_EQ(Var<VarDouble>("$x")->m_value, 1.25);
    EXPECT_EQ(Var<VarDouble>("$y")->m_value, 0.5);
    EXPECT_EQ(Var<VarDouble>("$z")->m_value, 1.75);
    // Solved: the final tour; a rebuild starts from a new pyramid with nothing of the old.
    ASSERT_TRUE(RunMore("pyramid_solve_tree $b 2 2 -1 \"mass\" 1\npyramid_get_final_tour $b $t"));
    EXPECT_TRUE(VisitsEveryCityOnce(Var<VarTour>("$t")->m_tour, 20));
    // After the rebuild, the solve time is 0 and the final tour is empty, because the new pyramid
    // has no step tours.
    ASSERT_TRUE(RunMore("pyramid_build_quad $b $d\npyramid_get_solvetime $b $x\npyramid_get_final_tour $b $t"));
    auto* rebuilt = dynamic_cast<pyramids::TreePyramid*>(Var<VarPyramid>("$b")->m_pyramid.get());
    EXPECT_TRUE(rebuilt->m_stepTours.empty());
    EXPECT_TRUE(rebuilt->m_bBuilt);
    EXPECT_EQ(Var<VarDouble>("$x")->m_value, 0.0);
    EXPECT_TRUE(Var<VarTour>("$t")->m_tour.ids.empty());
    // Cleared: empty again, and clearing an empty variable is no error.
    ASSERT_TRUE(RunMore("pyramid_clear $b\npyramid_clear $b"));
    // Clearing leaves the variable holding no pyramid, and clearing an empty one succeeds.
    EXPECT_EQ(Var<VarPyramid>("$b")->m_pyramid, nullptr);
}

TEST_F(PyramidScriptTest, BuildsThatFailOrAbortKeepTheNewUnbuiltPyramidAndSucceed) {
    struct Case {
        std::string lines;
        bool built;
        std::size_t cities;
    } cases[] = {
        // Without cities each kind builds a tree of nothing.
        {"pyramid_build_bisection $p $e 21", true, 0},
        {"pyramid_build_quad $p $e", true, 0},
        {"pyramid_build_binary $p $e", true, 0},
        {"pyramid_build_uquad $p $e 0.2", true, 0},
        // A grid that cannot be made raises inside the build.
        {"pyramid_build_bisection $p $d -6", false, 20},
    };
    for (const Case& c : cases) {
        // $e is a document with no cities, and $p starts out holding a built quad pyramid.
        ASSERT_TRUE(Run(std::string(kDecls) + "dim $e as doc\npyramid_build_quad $p $d\n"));
        // A build time of -1 marks the old pyramid, so the check below can tell it was replaced by
        // a new object.
        Var<VarPyramid>("$p")->m_pyramid->m_buildSeconds = -1.0;  // marks the old pyramid
        ui.Clear();
        ASSERT_TRUE(RunMore(c.lines)) << c.lines;
        Pyramid* pyr = Var<VarPyramid>("$p")->m_pyramid.get();
        ASSERT_NE(pyr, nullptr) << c.lines;
        EXPECT_NE(pyr->m_buildSeconds, -1.0) << c.lines;
        EXPECT_EQ(pyr->m_bBuilt, c.built) << c.lines;
        EXPECT_EQ(pyr->m_cities.size(), c.cities) << c.lines;
        // Neither an empty build nor a failed bisection grid produces a message.
        EXPECT_TRUE(ui.MessageTexts().empty()) << c.lines;
        // A tree of no city or none at all has no tour to give.
        EXPECT_FALSE(RunMore("pyramid_solve_tree $p 2 2 -1 \"mass\" 1")) << c.lines;
        ASSERT_FALSE(ui.MessageTexts().empty()) << c.lines;
        EXPECT_EQ(ui.MessageTexts()[0], Report("pyramid solve error", 1, 1840)) << c.lines;
    }
    // An aborted build is not reported; without a dialog to stop the run the next line goes on.
    ASSERT_TRUE(Run(std::string(kDecls)));
    // The global abort flag stays set for the solve below as well.
    g_bAbortRequested = true;
    EXPECT_TRUE(RunMore("pyramid_build_uquad $p $d"));
    EXPECT_FALSE(Var<VarPyramid>("$p")->m_pyramid->m_bBuilt);
    // An aborted solve is.
    ui.Clear();
    // The solve under the still-set abort flag fails and is reported at its own program line.
    EXPECT_FALSE(RunMore("pyramid_solve_tree $b 2 2 -1 \"mass\" 1"));
    ASSERT_FALSE(ui.MessageTexts().empty());
    EXPECT_EQ(ui.MessageTexts()[0], Report("pyramid solve aborted", 1, 1838));
}

TEST_F(PyramidScriptTest, ObstaclesAreNotRefused) {
    ASSERT_TRUE(Run(std::string(kDecls)));
    // An obstacle added straight to the document must not stop a binary build and solve from
    // giving a tour through all twenty cities.
    Var<VarDoc>("$d")->m_doc.AddObstacle(1, 1, 100, 100);
    ASSERT_TRUE(RunMore("pyramid_build_binary $p $d\npyramid_solve_tree $p 2 2 -1 \"simple\" 0\n"
                        "pyramid_get_final_tour $p $t"));
    EXPECT_TRUE(Var<VarPyramid>("$p")->m_pyramid->m_bBuilt);
    EXPECT_TRUE(VisitsEveryCityOnce(Var<VarTour>("$t")->m_tour, 20));
}

}  // namespace

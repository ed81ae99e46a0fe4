/*
 * Checks the table of statement fingerprints that script lines are matched against: 63 rows
 * numbered in order, each compiled with the group count its row claims. A helper picks the first
 * row whose pattern matches a line and yields exactly that row's group count. A table of lines
 * then pins the row and groups each statement gets, including lines that no row takes. The param
 * line pattern is tested on its own, and a last test checks that every row's statement has an
 * interpreter handler.
 */
#include "scripting/script_v2/fingerprints.h"
#include "scripting/script_v2/interpreter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace TSPScript;

namespace {

// The first row whose pattern matches the line with its own group count; 0 for none.
int FirstRow(const std::string& line, std::vector<std::string>* groups) {
    // Rows are tried in table order, so an earlier row wins when several match.
    for (const Fingerprint& fp : FingerprintTable()) {
        // The line gets a trailing newline before matching; a match whose group count differs from
        // the row's is passed over.
        if (fp.compiled.Match(line + "\n", *groups) && static_cast<int>(groups->size()) == fp.groups) return fp.row;
    }
    // groups is emptied on no match so callers can compare it with an empty list.
    groups->clear();
    return 0;
}

TEST(Fingerprints, TableHasEveryRowCompiledInOrder) {
    const auto& table = FingerprintTable();
    ASSERT_EQ(table.size(), 63u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].row, static_cast<int>(i) + 1);
        EXPECT_TRUE(table[i].compiled.IsValid()) << table[i].keyword;
        EXPECT_EQ(table[i].compiled.GroupCount(), table[i].groups) << table[i].keyword;
    }
    // In row 1's dim pattern the braces mark the two captured groups, the variable name and the
    // type word.
    EXPECT_EQ(table[0].pattern, "dim([ \t]+){\\$[a-zA-Z_][a-zA-Z0-9_]*}([ \t]+)as([ \t]+){([^ \t]+)}");
    // Row 60 is the bare keyword, with no groups.
    EXPECT_EQ(table[59].pattern, "prg_inc_major");
}

struct LineCase {
    std::string line;
    int row;
    std::vector<std::string> groups;
};

// Every row from 1 to 63 must appear among the expected rows; 0 marks a line that no row takes.
TEST(Fingerprints, LinesFindTheirRowAndGroups) {
    const LineCase cases[] = {
        {"dim $a as int", 1, {"$a", "int"}},
        {"xdim $a as int", 1, {"$a", "int"}},  // text before a keyword is skipped
        {"dim $a as int x", 0, {}},             // trailing words
        {"DIM $a as int", 0, {}},               // upper case
        {"dim\t$a \t as\tint", 1, {"$a", "int"}},
        {"dim $1a as int", 0, {}},
        {"set $a = 5", 2, {"$a", "5"}},
        {"set $a = $b + 2.5", 3, {"$a", "$b", "+", "2.5"}},
        {"set $a = \"x y\" + \"\"", 3, {"$a", "\"x y\"", "+", "\"\""}},
        {"set $a = 3e5", 0, {}},
        {"msgbox 4..4", 4, {"4..4"}},
        {"msgbox -3-", 4, {"-3-"}},
        {"msgbox -", 4, {"-"}},
        {"msgbox $a.b", 0, {}},
        {"msgbox \xE9", 0, {}},
        // A quoted text ending in a whole dim statement: dim's earlier row decides, its word
        // taking the closing quote. A set statement cannot end at the quote.
        {"msgbox \"dim $a as int\"", 1, {"$a", "int\""}},
        {"msgbox \"set $a = 5\"", 4, {"\"set $a = 5\""}},
        {"call \"sub.tsps\"", 5, {"\"sub.tsps\""}},
        {"extern $x", 6, {"$x"}},
        {"for $i = 1 to 10 step 2", 7, {"$i", "1", "10", "2"}},
        {"for $i = 1 to 10", 8, {"$i", "1", "10"}},
        {"seed 5", 9, {"5"}},
        {"string_prepad $s \"0\" 3", 10, {"$s", "\"0\"", "3"}},
        {"doc_setsize $d 100 200", 11, {"$d", "100", "200"}},
        {"doc_import_tsplib $d \"a.tsp\"", 12, {"$d", "\"a.tsp\""}},
        {"doc_export_tsplib $d $f", 13, {"$d", "$f"}},
        {"doc_get_numcities $d $n", 14, {"$d", "$n"}},
        {"doc_qp_build $d 12 0.25", 15, {"$d", "12", "0.25"}},
        {"doc_qp_solve $d 1 2 2 -1 1", 16, {"$d", "1", "2", "2", "-1", "1"}},
        {"doc_shift $d 3 4", 17, {"$d", "3", "4"}},
        {"doc_unshift $d", 18, {"$d"}},
        {"doc_qp_get_unscaled_tourlen $d $l", 19, {"$d", "$l"}},
        {"doc_qp_get_solvetime $d $t", 20, {"$d", "$t"}},
        {"doc_qp_get_buildtime $d $t", 21, {"$d", "$t"}},
        {"doc_clear $d", 22, {"$d"}},
        {"doc_clear_tours $d", 23, {"$d"}},
        {"doc_qp_clear $d", 24, {"$d"}},
        {"doc_open_tsp $d \"p.tsp\"", 25, {"$d", "\"p.tsp\""}},
        {"doc_save_tsp $d $p", 26, {"$d", "$p"}},
        {"doc_build_graph $d", 27, {"$d"}},
        {"doc_graph_build_mst $d", 28, {"$d"}},
        {"doc_graph_clear $d", 29, {"$d"}},
        {"doc_graph_get_len $d $l", 30, {"$d", "$l"}},
        {"doc_graph_as_xml_1 $d $s", 31, {"$d", "$s"}},
        {"doc_add_random_cities $d 50 10 1000", 32, {"$d", "50", "10", "1000"}},
        {"doc_get_last_tour $d $t", 33, {"$d", "$t"}},
        {"doc_kestrin_optimal $d", 34, {"$d"}},
        {"doc_get_kestrin_time $d $t", 35, {"$d", "$t"}},
        {"pyramid_clear $p", 36, {"$p"}},
        {"pyramid_get_final_tour $p $t", 37, {"$p", "$t"}},
        {"pyramid_build_quad $p $d", 38, {"$p", "$d"}},
        {"pyramid_build_uquad $p $d 1 2 0.5", 39, {"$p", "$d", "1", "2", "0.5"}},
        {"pyramid_build_uquad $p $d 1 2", 40, {"$p", "$d", "1", "2"}},
        {"pyramid_build_uquad $p $d 1", 41, {"$p", "$d", "1"}},
        {"pyramid_build_uquad $p $d", 42, {"$p", "$d"}},
        {"pyramid_build_bisection $p $d 21", 43, {"$p", "$d", "21"}},
        {"pyramid_build_binary $p $d", 44, {"$p", "$d"}},
        {"pyramid_solve_tree $p 1 1 0 \"mass\" 1", 45, {"$p", "1", "1", "0", "\"mass\"", "1"}},
        {"pyramid_get_buildtime $p $t", 46, {"$p", "$t"}},
        {"pyramid_get_solvetime $p $t", 47, {"$p", "$t"}},
        {"pyramid_get_totaltime $p $t", 48, {"$p", "$t"}},
        {"pyramid_get_height $p $h", 49, {"$p", "$h"}},
        {"tour_get_length $t $l", 50, {"$t", "$l"}},
        {"file_open $f \"out.xml\"", 51, {"$f", "\"out.xml\""}},
        {"file_open $f \"out.xml\" \"append\"", 52, {"$f", "\"out.xml\"", "\"append\""}},
        {"file_close $f", 53, {"$f"}},
        {"xml_open $f \"run\"", 54, {"$f", "\"run\""}},
        {"xml_close $f \"run\"", 55, {"$f", "\"run\""}},
        {"xml_write $f \"n\" 5", 56, {"$f", "\"n\"", "5"}},
        {"xml_specifier $f", 57, {"$f"}},
        {"prg_set_major_range 10", 58, {"10"}},
        {"prg_set_minor_range $n", 59, {"$n"}},
        {"prg_inc_major", 60, {}},
        {"prg_inc_minor", 61, {}},
        {"prg_reset_major", 62, {}},
        {"prg_reset_minor", 63, {}},
        {"prg_inc_minor x", 0, {}},
        {"next", 0, {}},
        {"endcall", 0, {}},
    };
    std::set<int> rowsSeen;
    for (const LineCase& c : cases) {
        std::vector<std::string> groups;
        EXPECT_EQ(FirstRow(c.line, &groups), c.row) << c.line;
        EXPECT_EQ(groups, c.groups) << c.line;
        rowsSeen.insert(c.row);
    }
    // Row 0 entries also land in rowsSeen, but only rows 1 to 63 are checked.
    for (int row = 1; row <= 63; ++row) EXPECT_TRUE(rowsSeen.count(row)) << "row " << row << " untested";
}

// param lines use their own pattern: both names must be variables, the word must be "is", and
// nothing may follow.
TEST(Fingerprints, ParamLines) {
    const LineCase cases[] = {
        {"param $x is $y", 1, {"$x", "$y"}},
        {"param\t$x\tis\t$y", 1, {"$x", "$y"}},
        {"param $x is 5", 0, {}},
        {"param $x as $y", 0, {}},
        {"param $x is $y z", 0, {}},
    };
    for (const LineCase& c : cases) {
        std::vector<std::string> groups;
        // A match is expected only for cases marked 1, and refusals must leave groups empty.
        EXPECT_EQ(ParamLinePattern().Match(c.line + "\n", groups), c.row == 1) << c.line;
        EXPECT_EQ(groups, c.groups) << c.line;
    }
}

}  // namespace

// Outside the anonymous namespace; HandlerFor must return a handler for each row's statement.
TEST(FingerprintTable, EveryRowHasItsHandler) {
    ASSERT_EQ(TSPScript::FingerprintTable().size(), 63u);
    for (const TSPScript::Fingerprint& fp : TSPScript::FingerprintTable())
        EXPECT_NE(TSPScript::ScriptInterpreter::HandlerFor(fp.statement), nullptr) << fp.row << " " << fp.keyword;
}

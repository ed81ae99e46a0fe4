/*
 * Expands a compact list of statement rows into the table that recognises script lines. Each row's
 * items become a pattern: every item gets a separator before it, and V, X and W are replaced by
 * the variable, value and word pieces. The pattern is then compiled with a line feed appended, to
 * match the line feed that ends every loaded script line. The table and the parameter-line pattern
 * are built on first use and kept for the rest of the program. Each row's group count equals its
 * number of V, X and W items, and the interpreter runs a row's handler only when the match yields
 * exactly that many groups.
 */
#include "scripting/script_v2/fingerprints.h"

#include <sstream>

namespace TSPScript {

const char* const kSeparatorPiece = "([ \t]+)";
const char* const kVariablePiece = "{\\$[a-zA-Z_][a-zA-Z0-9_]*}";
const char* const kValuePiece = "{(\\$[a-zA-Z_][a-zA-Z0-9_]*)|([0-9\\.\\-]+)|(\"([^\"]*)\")}";
const char* const kWordPiece = "{([^ \t]+)}";

namespace {

// One row before expansion: the statement it selects, its keyword, its items separated by spaces,
// and the group count its handler is called with.
struct RowSpec {
    Statement statement;
    const char* keyword;
    const char* items;
    // Must equal the number of V, X and W items in items; for example "V = X to X step X" has 4.
    int groups;
};

// Items: V, X and W are the pieces; any other word stands for itself.
const RowSpec kRows[] = {
    {Statement::kDim, "dim", "V as W", 2},
    {Statement::kSet, "set", "V = X", 2},
    {Statement::kSet, "set", "V = X W X", 4},
    {Statement::kMsgbox, "msgbox", "X", 1},
    {Statement::kCall, "call", "X", 1},
    {Statement::kExtern, "extern", "X", 1},
    {Statement::kFor, "for", "V = X to X step X", 4},
    {Statement::kFor, "for", "V = X to X", 3},
    {Statement::kSeed, "seed", "X", 1},
    {Statement::kStringPrepad, "string_prepad", "V X X", 3},
    {Statement::kDocSetsize, "doc_setsize", "V X X", 3},
    {Statement::kDocImportTsplib, "doc_import_tsplib", "V X", 2},
    {Statement::kDocExportTsplib, "doc_export_tsplib", "V X", 2},
    {Statement::kDocGetNumcities, "doc_get_numcities", "V V", 2},
    {Statement::kDocQpBuild, "doc_qp_build", "V X X", 3},
    {Statement::kDocQpSolve, "doc_qp_solve", "V X X X X X", 6},
    {Statement::kDocShift, "doc_shift", "V X X", 3},
    {Statement::kDocUnshift, "doc_unshift", "V", 1},
    {Statement::kDocQpGetUnscaledTourlen, "doc_qp_get_unscaled_tourlen", "V V", 2},
    {Statement::kDocQpGetSolvetime, "doc_qp_get_solvetime", "V V", 2},
    {Statement::kDocQpGetBuildtime, "doc_qp_get_buildtime", "V V", 2},
    {Statement::kDocClear, "doc_clear", "V", 1},
    {Statement::kDocClearTours, "doc_clear_tours", "V", 1},
    {Statement::kDocQpClear, "doc_qp_clear", "V", 1},
    {Statement::kDocOpenTsp, "doc_open_tsp", "V X", 2},
    {Statement::kDocSaveTsp, "doc_save_tsp", "V X", 2},
    {Statement::kDocBuildGraph, "doc_build_graph", "V", 1},
    {Statement::kDocGraphBuildMst, "doc_graph_build_mst", "V", 1},
    {Statement::kDocGraphClear, "doc_graph_clear", "V", 1},
    {Statement::kDocGraphGetLen, "doc_graph_get_len", "V V", 2},
    {Statement::kDocGraphAsXml1, "doc_graph_as_xml_1", "V V", 2},
    {Statement::kDocAddRandomCities, "doc_add_random_cities", "V X X X", 4},
    {Statement::kDocGetLastTour, "doc_get_last_tour", "V V", 2},
    {Statement::kDocKestrinOptimal, "doc_kestrin_optimal", "V", 1},
    {Statement::kDocGetKestrinTime, "doc_get_kestrin_time", "V V", 2},
    {Statement::kPyramidClear, "pyramid_clear", "V", 1},
    {Statement::kPyramidGetFinalTour, "pyramid_get_final_tour", "V V", 2},
    {Statement::kPyramidBuildQuad, "pyramid_build_quad", "V V", 2},
    {Statement::kPyramidBuildUquad, "pyramid_build_uquad", "V V X X X", 5},
    {Statement::kPyramidBuildUquad, "pyramid_build_uquad", "V V X X", 4},
    {Statement::kPyramidBuildUquad, "pyramid_build_uquad", "V V X", 3},
    {Statement::kPyramidBuildUquad, "pyramid_build_uquad", "V V", 2},
    {Statement::kPyramidBuildBisection, "pyramid_build_bisection", "V V X", 3},
    {Statement::kPyramidBuildBinary, "pyramid_build_binary", "V V", 2},
    {Statement::kPyramidSolveTree, "pyramid_solve_tree", "V X X X X X", 6},
    {Statement::kPyramidGetBuildtime, "pyramid_get_buildtime", "V V", 2},
    {Statement::kPyramidGetSolvetime, "pyramid_get_solvetime", "V V", 2},
    {Statement::kPyramidGetTotaltime, "pyramid_get_totaltime", "V V", 2},
    {Statement::kPyramidGetHeight, "pyramid_get_height", "V V", 2},
    {Statement::kTourGetLength, "tour_get_length", "V V", 2},
    {Statement::kFileOpen, "file_open", "V X", 2},
    {Statement::kFileOpen, "file_open", "V X X", 3},
    {Statement::kFileClose, "file_close", "V", 1},
    {Statement::kXmlOpen, "xml_open", "V X", 2},
    {Statement::kXmlClose, "xml_close", "V X", 2},
    {Statement::kXmlWrite, "xml_write", "V X X", 3},
    {Statement::kXmlSpecifier, "xml_specifier", "V", 1},
    {Statement::kPrgSetMajorRange, "prg_set_major_range", "X", 1},
    {Statement::kPrgSetMinorRange, "prg_set_minor_range", "X", 1},
    {Statement::kPrgIncMajor, "prg_inc_major", "", 0},
    {Statement::kPrgIncMinor, "prg_inc_minor", "", 0},
    {Statement::kPrgResetMajor, "prg_reset_major", "", 0},
    {Statement::kPrgResetMinor, "prg_reset_minor", "", 0},
};

// Splits items on whitespace and appends one separator and one piece per item. For example, "dim"
// with "V as W" gives "dim", separator, variable piece, separator, "as", separator, word piece.
// Any other word, such as "=" or "to", is copied in as written, and empty items leave the keyword
// alone, as in the prg_inc rows.
std::string BuildPattern(const std::string& keyword, const std::string& items) {
    std::string pattern = keyword;
    std::istringstream in(items);
    std::string item;
    while (in >> item) {
        pattern += kSeparatorPiece;
        if (item == "V")
            pattern += kVariablePiece;
        else if (item == "X")
            pattern += kValuePiece;
        else if (item == "W")
            pattern += kWordPiece;
        else
            pattern += item;
    }
    return pattern;
}

// Row numbers start at 1 and follow the order of kRows. The stored pattern lacks the line feed
// that the compiled one carries.
std::vector<Fingerprint> MakeTable() {
    std::vector<Fingerprint> table;
    int row = 0;
    for (const RowSpec& r : kRows) {
        std::string pattern = BuildPattern(r.keyword, r.items);
        table.push_back({++row, r.statement, r.keyword, r.items, r.groups, pattern, CompiledPattern(pattern + "\n")});
    }
    return table;
}

}  // namespace

const std::vector<Fingerprint>& FingerprintTable() {
    // As a function-local static, the table is made on the first call only, and the language makes
    // that initialisation happen once even when threads call at the same moment.
    static const std::vector<Fingerprint> table = MakeTable();
    return table;
}

const CompiledPattern& ParamLinePattern() {
    // Built from the same pieces, so "param $a is $b" matches only with a separator between items
    // and the line feed at the end.
    static const CompiledPattern pattern(BuildPattern("param", "V is V") + "\n");
    return pattern;
}

}  // namespace TSPScript

#pragma once
// The table that recognises a script line: each row is a keyword and its items, every item after
// a separator, and the line feed that ends every line. The rows are tried in table order and
// the first that matches decides. Patterns are compiled once for the whole program.

#include <string>
#include <vector>

#include "scripting/script_v2/regex_match.h"

namespace TSPScript {

// The pieces the patterns are built from. The separator holds a real TAB byte.
extern const char* const kSeparatorPiece;  // one or more blanks or TABs
extern const char* const kVariablePiece;   // "$", a letter or "_", then letters, digits or "_"
extern const char* const kValuePiece;      // a variable, a run of digits, points and minus signs, or a quoted text
extern const char* const kWordPiece;       // a run of bytes other than blank and TAB

enum class Statement {
    kDim, kSet, kMsgbox, kCall, kExtern, kFor, kSeed, kStringPrepad,
    kDocSetsize, kDocImportTsplib, kDocExportTsplib, kDocGetNumcities, kDocQpBuild, kDocQpSolve,
    kDocShift, kDocUnshift, kDocQpGetUnscaledTourlen, kDocQpGetSolvetime, kDocQpGetBuildtime,
    kDocClear, kDocClearTours, kDocQpClear, kDocOpenTsp, kDocSaveTsp, kDocBuildGraph,
    kDocGraphBuildMst, kDocGraphClear, kDocGraphGetLen, kDocGraphAsXml1, kDocAddRandomCities,
    kDocGetLastTour, kDocKestrinOptimal, kDocGetKestrinTime, kPyramidClear, kPyramidGetFinalTour,
    kPyramidBuildQuad, kPyramidBuildUquad, kPyramidBuildBisection, kPyramidBuildBinary,
    kPyramidSolveTree, kPyramidGetBuildtime, kPyramidGetSolvetime, kPyramidGetTotaltime,
    kPyramidGetHeight, kTourGetLength, kFileOpen, kFileClose, kXmlOpen, kXmlClose, kXmlWrite,
    kXmlSpecifier, kPrgSetMajorRange, kPrgSetMinorRange, kPrgIncMajor, kPrgIncMinor,
    kPrgResetMajor, kPrgResetMinor,
};

struct Fingerprint {
    int row;              // 1 to 63, the table order
    Statement statement;  // rows sharing a statement share a handler
    std::string keyword;
    std::string items;    // the items as written in the table, e.g. "V as W"
    int groups;           // the group count the handler is called with
    std::string pattern;  // the pattern without the line feed that matching appends
    CompiledPattern compiled;  // the pattern with its line feed
};

// All 63 rows in table order.
const std::vector<Fingerprint>& FingerprintTable();

// The parameter line of a call block: "param" V "is" V and its line feed.
const CompiledPattern& ParamLinePattern();

}  // namespace TSPScript

#pragma once
// The insertion rules of the tree-pyramid tour search, by the code stored in a pyramid's
// settings; the names are those the settings dialog and the scripts accept.

#include <array>
#include <string_view>

namespace pyramids {

enum InsertMethod : int {
    kInsertDfs = 0,       // exhaustive search over the children's insertion offsets
    kInsertSimple = 1,    // children in child order, each at its cheapest offset
    kInsertLinear = 2,    // ordered by CompareLinear, then as simple
    kInsertBilinear = 3,  // ordered by CompareBilinear
    kInsertMass = 4,      // ordered by CompareMass
    kInsertMassB = 5,     // ordered by CompareMassBilinear
    kInsertOrdered = 6,   // ordered by CompareOrdered
    kInsert2d = 7,        // ordered by angle and placed among the nodes near the parent
};

inline constexpr std::array<std::string_view, 8> kInsertMethodNames = {
    "dfs", "simple", "linear", "bilinear", "mass", "massb", "ordered", "2d"};

}  // namespace pyramids

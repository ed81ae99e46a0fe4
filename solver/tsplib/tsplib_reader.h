#pragma once
// The TSPLIB reader of ovix_solve, the benchmarks and the tests: coordinate files (their real
// coordinates and the norm code of their EDGE_WEIGHT_TYPE), tour files and lists of optima.

#include <map>
#include <string>
#include <vector>

#include "solver/base/util/datagroup.h"

struct TsplibInstance {
    std::string name;
    int norm = 0;              // the engine's norm code
    std::vector<double> x;     // per node, in node-id order
    std::vector<double> y;
    std::vector<double> z;     // three-dimensional files only
    int Count() const { return static_cast<int>(x.size()); }
};

// The norm code for a coordinate EDGE_WEIGHT_TYPE, or 0 when the type has none here.
int TsplibNormCode(const std::string& edge_weight_type);

// Reads a coordinate file. False with *error set when the file is missing, not a coordinate
// file, or inconsistent (a node id outside 1..DIMENSION or given twice, a missing node, a
// malformed number).
bool ReadTsplibInstance(const std::string& path, TsplibInstance* out, std::string* error);

// Reads a tour file as 0-based nodes in tour order; the section ends at -1, EOF or the end
// of the file. False with *error set for a malformed file or one that is no permutation.
bool ReadTsplibTour(const std::string& path, std::vector<int>* tour, std::string* error);

// Sets up dat with the instance's coordinates and norm. Returns 0, or 1 when memory or the
// norm cannot be had (dat is then released).
int TsplibToDatagroup(const TsplibInstance& inst, datagroup* dat);

// The length of the closed tour under dat's norm.
long long TourLength(datagroup* dat, const std::vector<int>& tour);

// The optimal lengths of bestSolutions.txt in a folder ("name : value" a line), by name; lines
// that do not read are skipped.
std::map<std::string, long long> ReadTsplibOptima(const std::string& folder);

// ReadTsplibOptima with the two listed values that belong to other distances than the files'
// own in double arithmetic: dsj1000 declares CEIL_2D but is listed with rounded distances
// (18660188 under its own norm), and d657's 48912 holds only where coordinates are read in
// single or extended precision (48913 in doubles, 48914 in exact arithmetic: 408 of its pairs lie
// exactly on a half).
std::map<std::string, long long> ReadTsplibOptimaInDoubles(const std::string& folder);

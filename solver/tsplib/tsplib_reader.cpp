/*
 * Reads TSPLIB coordinate and tour files line by line, checking node ids against DIMENSION and
 * rejecting repeats, missing nodes and malformed or non-finite numbers. Each failure returns false
 * with a message in *error. Coordinate lines are buffered as (id, x, y, z) and placed in id order
 * only after the whole file is read and the count matches DIMENSION. TsplibToDatagroup copies the
 * vectors into allocator-owned arrays for the engine, and TourLength sums a closed tour over such
 * a datagroup. The optima readers parse "name : value" lists, the second replacing two listed
 * values.
 */
#include "solver/tsplib/tsplib_reader.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "solver/base/util/allocator.h"

namespace {

// An all-whitespace line gives the empty string; "  EUC_2D\r" gives "EUC_2D".
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Splits "KEY : value" and "KEY: value"; a section line has no colon.
void SplitHeader(const std::string& line, std::string* key, std::string* value) {
    // Only the first colon splits, so a value may itself contain colons.
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
        *key = Trim(line);
        value->clear();
    } else {
        *key = Trim(line.substr(0, colon));
        *value = Trim(line.substr(colon + 1));
    }
}

// Base 10 always: GEO files write ids with leading zeros.
bool ParseInt(const std::string& token, long* out) {
    if (token.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(token.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *out = v;
    return true;
}

// As with ParseInt, trailing text fails. An out-of-range value such as 1e400 sets ERANGE and
// fails.
bool ParseDouble(const std::string& token, double* out) {
    if (token.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(token.c_str(), &end);
    if (errno != 0 || *end != '\0') return false;
    *out = v;
    return true;
}

}  // namespace

// Exact, case-sensitive match; 0 means no coordinate norm, which the reader refuses.
int TsplibNormCode(const std::string& type) {
    struct Entry {
        const char* type;
        int norm;
    };
    static const Entry kTypes[] = {
        {"EUC_2D", EUC_2D_NORM}, {"CEIL_2D", CEIL_2D_NORM}, {"ATT", ATT_NORM},
        {"GEO", GEO_NORM},       {"MAX_2D", MAX_2D_NORM},   {"MAN_2D", MAN_2D_NORM},
        {"EUC_3D", EUC_3D_NORM},
    };
    for (const Entry& e : kTypes)
        if (type == e.type) return e.norm;
    return 0;
}

bool ReadTsplibInstance(const std::string& path, TsplibInstance* out, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    *out = TsplibInstance();
    long dimension = -1;
    std::string line, key, value;
    bool in_coords = false;
    bool had_coords = false;
    // Nodes as they arrive: the header's DIMENSION alone never sizes an array, so a file that
    // claims 10^8 nodes and holds three costs three nodes of memory.
    struct Node {
        long id;
        double x, y, z;
    };
    std::vector<Node> nodes;
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        if (t.empty()) continue;
        if (t == "EOF") break;
        if (in_coords) {
            std::istringstream fields(t);
            std::string id_text, xs, ys, zs;
            fields >> id_text >> xs >> ys;
            // The norm is known here because NODE_COORD_SECTION is refused before
            // EDGE_WEIGHT_TYPE.
            bool three = out->norm == EUC_3D_NORM;
            if (three) fields >> zs;
            Node node{0, 0.0, 0.0, 0.0};
            // A line whose first token is no integer is not a node, and is tried below as a
            // section header.
            if (ParseInt(id_text, &node.id)) {
                if (!ParseDouble(xs, &node.x) || !ParseDouble(ys, &node.y) || (three && !ParseDouble(zs, &node.z))) {
                    *error = "bad coordinate line: " + t;
                    return false;
                }
                // A NaN or infinite coordinate has no length to any other city.
                if (!std::isfinite(node.x) || !std::isfinite(node.y) || !std::isfinite(node.z)) {
                    *error = "coordinate not finite: " + t;
                    return false;
                }
                // Checked before the push, so at most DIMENSION nodes are ever held. A repeated id
                // within range passes here and is caught by seen after the loop: DIMENSION 3 with
                // ids 1, 2, 2 fails there.
                if (node.id < 1 || node.id > dimension || static_cast<long>(nodes.size()) >= dimension) {
                    *error = "node id out of range or repeated: " + t;
                    return false;
                }
                nodes.push_back(node);
                continue;
            }
            // Only another section ends the coordinates; it is read as a header line below.
            SplitHeader(t, &key, &value);
            if (key.find("SECTION") == std::string::npos) {
                *error = "bad coordinate line: " + t;
                return false;
            }
            in_coords = false;
        }
        SplitHeader(t, &key, &value);
        // After coordinates, any key that would change their count or norm, or start them again,
        // is refused.
        if (had_coords && (key == "DIMENSION" || key == "EDGE_WEIGHT_TYPE" || key == "NODE_COORD_SECTION")) {
            *error = key + " after the coordinates";
            return false;
        }
        if (key == "NAME") {
            out->name = value;
        } else if (key == "DIMENSION") {
            // DIMENSION must lie in 1..100000000.
            if (!ParseInt(value, &dimension) || dimension < 1 || dimension > 100000000) {
                *error = "bad DIMENSION: " + value;
                return false;
            }
        } else if (key == "EDGE_WEIGHT_TYPE") {
            out->norm = TsplibNormCode(value);
            if (out->norm == 0) {
                *error = "no coordinate norm for EDGE_WEIGHT_TYPE " + value;
                return false;
            }
        } else if (key == "FIXED_EDGES_SECTION") {
            // Solving without them would prove the optimum of another problem.
            *error = "fixed edges (FIXED_EDGES_SECTION) are not supported";
            return false;
        } else if (key == "NODE_COORD_SECTION") {
            // Both must come first so node ids can be range-checked and the z field chosen.
            if (dimension < 1 || out->norm == 0) {
                *error = "NODE_COORD_SECTION before DIMENSION and EDGE_WEIGHT_TYPE";
                return false;
            }
            in_coords = true;
            had_coords = true;
        }
    }
    // This also catches a file with no coordinate section, since nodes is then empty while
    // DIMENSION is at least 1.
    if (out->norm == 0 || dimension < 1 || static_cast<long>(nodes.size()) != dimension) {
        *error = "missing coordinates in " + path;
        return false;
    }
    const size_t n = nodes.size();
    std::vector<bool> seen(n, false);
    out->x.assign(n, 0.0);
    out->y.assign(n, 0.0);
    if (out->norm == EUC_3D_NORM) out->z.assign(n, 0.0);
    for (const Node& node : nodes) {
        // id-1 lies in 0..n-1, because ids were checked against 1..DIMENSION and n equals
        // DIMENSION.
        const size_t k = static_cast<size_t>(node.id - 1);
        if (seen[k]) {
            *error = "node id repeated: " + std::to_string(node.id);
            return false;
        }
        seen[k] = true;
        out->x[k] = node.x;
        out->y[k] = node.y;
        // z is sized, and so written, only for EUC_3D.
        if (!out->z.empty()) out->z[k] = node.z;
    }
    return true;
}

// Skips header lines until TOUR_SECTION, then reads ids across any number of lines. DIMENSION is
// optional; without it, the number of ids read becomes n. A DIMENSION after TOUR_SECTION is never
// seen, since tour lines skip header parsing.
bool ReadTsplibTour(const std::string& path, std::vector<int>* tour, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    tour->clear();
    long dimension = -1;
    bool in_tour = false;
    std::string line, key, value;
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        if (t.empty()) continue;
        if (t == "EOF") break;
        if (in_tour) {
            std::istringstream fields(t);
            std::string token;
            bool done = false;
            while (fields >> token) {
                long id;
                if (!ParseInt(token, &id)) {
                    *error = "bad tour entry: " + token;
                    return false;
                }
                // -1 ends both the section and the reading of the file.
                if (id == -1) {
                    done = true;
                    break;
                }
                // The INT_MAX bound keeps the cast to int exact.
                if (id < 1 || id > INT_MAX || (dimension > 0 && id > dimension)) {
                    *error = "tour node out of range: " + token;
                    return false;
                }
                tour->push_back(static_cast<int>(id - 1));
            }
            if (done) break;
            continue;
        }
        SplitHeader(t, &key, &value);
        if (key == "DIMENSION" && (!ParseInt(value, &dimension) || dimension < 1 || dimension > INT_MAX)) {
            *error = "bad DIMENSION: " + value;
            return false;
        }
        if (key == "TOUR_SECTION") in_tour = true;
    }
    // Counted before anything is sized: a DIMENSION alone must not allocate.
    const long n = dimension > 0 ? dimension : static_cast<long>(tour->size());
    if (static_cast<long>(tour->size()) != n) {
        *error = "tour has " + std::to_string(tour->size()) + " nodes, not " + std::to_string(n);
        return false;
    }
    // Each 0-based node must appear once: with n = 3, the tour 0 2 2 fails at the second 2.
    std::vector<bool> seen(n, false);
    for (int v : *tour) {
        if (v < 0 || v >= n || seen[v]) {
            *error = "tour is no permutation";
            return false;
        }
        seen[v] = true;
    }
    return true;
}

// The group is set up first, so the release on failure sees a set-up group. n comes from x, and
// the reader sizes y, and z for 3D, to the same length.
int TsplibToDatagroup(const TsplibInstance& inst, datagroup* dat) {
    KSutil_datagroup_setup(dat);
    const int n = inst.Count();
    auto copy = [n](const std::vector<double>& v) {
        double* p = static_cast<double*>(KSutil_alloc_bytes(static_cast<size_t>(n) * sizeof(double)));
        if (p != nullptr) std::memcpy(p, v.data(), static_cast<size_t>(n) * sizeof(double));
        return p;
    };
    dat->x = copy(inst.x);
    dat->y = copy(inst.y);
    if (!inst.z.empty()) dat->z = copy(inst.z);
    if (dat->x == nullptr || dat->y == nullptr || (!inst.z.empty() && dat->z == nullptr) ||
        KSutil_dat_choose_norm(dat, inst.norm)) {
        KSutil_datagroup_release(dat);
        return 1;
    }
    return 0;
}

long long TourLength(datagroup* dat, const std::vector<int>& tour) {
    long long total = 0;
    const size_t n = tour.size();
    // The modulo closes the tour from the last node back to the first; an empty tour gives 0.
    for (size_t k = 0; k < n; k++) total += KSutil_dat_edgelen(tour[k], tour[(k + 1) % n], dat);
    return total;
}

// A missing file leaves the stream failed, so the map comes back empty. Trailing spaces and tabs
// are cut from names. stoll skips leading blanks and ignores text after the number, and a line
// with no number or an overflowing one is skipped by the catch.
std::map<std::string, long long> ReadTsplibOptima(const std::string& folder) {
    std::map<std::string, long long> best;
    std::ifstream list(folder + "/bestSolutions.txt");
    for (std::string line; std::getline(list, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        key.erase(key.find_last_not_of(" \t") + 1);
        try {
            best[key] = std::stoll(line.substr(colon + 1));
        } catch (...) {
        }
    }
    return best;
}

std::map<std::string, long long> ReadTsplibOptimaInDoubles(const std::string& folder) {
    std::map<std::string, long long> best = ReadTsplibOptima(folder);
    // Only names already in the map are replaced.
    for (const auto& [name, value] : {std::pair<const char*, long long>{"dsj1000", 18660188}, {"d657", 48913}})
        if (best.count(name)) best[name] = value;
    return best;
}

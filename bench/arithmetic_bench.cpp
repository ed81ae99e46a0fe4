// arithmetic_bench <EUC_2D file.tsp>
//
// The optimum of a rounded-Euclidean instance under four ways of computing its lengths: in
// doubles as the engine does; from coordinates rounded to single precision; from coordinates
// read in extended precision; and exactly (decimal coordinates as written, a length exactly
// halfway between two integers rounded up). They differ only on pairs whose true length lies on
// or next to a half, and a published optimum may belong to any of them (d657's does not belong
// to doubles). Each optimum is an exact solve of the engine on the full length matrix; each
// optimal tour is also measured in doubles. Prints per way: the pairs whose length differs from
// the double one, the optimum, whether it was proved, and the tour's length in doubles.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"
#include "solver/search/solve_dat.h"
#include "solver/tsplib/tsplib_reader.h"

namespace {

constexpr int kSeed = 1812555;

// A decimal coordinate as written: value = digits / 10^scale.
struct Decimal {
    __int128 digits = 0;
    int scale = 0;
};

// Reads "[-]d.ddd[e[+-]x]" exactly; false for anything else or for more than 12 decimals.
bool ParseDecimal(const std::string& s, Decimal* out) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    __int128 digits = 0;
    int scale = 0, count = 0;
    bool point = false;
    for (; i < s.size() && (isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.'); i++) {
        if (s[i] == '.') {
            if (point) return false;
            point = true;
            continue;
        }
        if (++count > 24) return false;
        digits = digits * 10 + (s[i] - '0');
        if (point) scale++;
    }
    if (count == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        char* end = nullptr;
        long e = strtol(s.c_str() + i + 1, &end, 10);
        if (*end != '\0' || e < -12 || e > 12) return false;
        scale -= static_cast<int>(e);
        i = s.size();
    }
    if (i != s.size()) return false;
    for (; scale < 0; scale++) digits *= 10;
    if (scale > 12) return false;
    out->digits = negative ? -digits : digits;
    out->scale = scale;
    return true;
}

__int128 Pow10(int k) {
    __int128 p = 1;
    while (k-- > 0) p *= 10;
    return p;
}

// The coordinate strings of the node section, by node.
bool ReadCoordinateStrings(const std::string& path, int n, std::vector<std::string>* xs, std::vector<std::string>* ys) {
    std::ifstream in(path);
    std::string line;
    bool section = false;
    xs->assign(n, "");
    ys->assign(n, "");
    while (std::getline(in, line)) {
        if (!section) {
            section = line.find("NODE_COORD_SECTION") != std::string::npos;
            continue;
        }
        std::istringstream fields(line);
        long id;
        std::string x, y;
        if (!(fields >> id >> x >> y)) break;
        if (id < 1 || id > n) return false;
        (*xs)[id - 1] = x;
        (*ys)[id - 1] = y;
    }
    for (int i = 0; i < n; i++)
        if ((*xs)[i].empty()) return false;
    return true;
}

// nint of the exact distance between two decimal points: the largest m with
// ((2m - 1) T)^2 <= 4 S, where the distance is sqrt(S) / T.
long long ExactNint(const Decimal& xi, const Decimal& yi, const Decimal& xj, const Decimal& yj, int scale) {
    auto at = [scale](const Decimal& d) { return d.digits * Pow10(scale - d.scale); };
    __int128 dx = at(xi) - at(xj), dy = at(yi) - at(yj);
    __int128 s4 = 4 * (dx * dx + dy * dy);
    __int128 t = Pow10(scale);
    auto fits = [&](long long m) {
        __int128 v = (2 * static_cast<__int128>(m) - 1) * t;
        return m <= 0 || v * v <= s4;
    };
    long long m = std::llround(std::sqrt(static_cast<long double>(s4)) / static_cast<long double>(2 * t) + 0.5L);
    while (!fits(m)) m--;
    while (fits(m + 1)) m++;
    return m;
}

enum Way { kDouble, kSingle, kExtended, kExact, kWays };
const char* const kWayNames[kWays] = {"double", "single coordinates", "extended", "exact"};

struct Solved {
    int rc = 1;
    int success = 0;
    double value = 0.0;
    std::vector<int> tour;
};

Solved SolveMatrix(int n, const std::vector<int>& lower) {
    Solved out;
    datagroup dat;
    KSutil_datagroup_setup(&dat);
    dat.adjspace = static_cast<int*>(KSutil_alloc_bytes(sizeof(int) * lower.size()));
    dat.adj = static_cast<int**>(KSutil_alloc_bytes(sizeof(int*) * static_cast<size_t>(n)));
    if (dat.adjspace == nullptr || dat.adj == nullptr || KSutil_dat_choose_norm(&dat, FULL_MATRIX_NORM)) {
        KSutil_datagroup_release(&dat);
        return out;
    }
    std::memcpy(dat.adjspace, lower.data(), sizeof(int) * lower.size());
    for (size_t i = 0, off = 0; i < static_cast<size_t>(n); off += i + 1, i++) dat.adj[i] = dat.adjspace + off;
    char tmpl[] = "/tmp/arithmetic_benchXXXXXX";
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr || mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) {
        KSutil_datagroup_release(&dat);
        return out;
    }
    random_state rstate;
    KSutil_rand_seed(kSeed, &rstate);
    out.tour.assign(n, 0);
    int found = 0, hit = 0;
    char name[] = "arith";
    // The engine's report goes to a file of the working folder, the table alone to the terminal.
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int log = open("engine.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) dup2(log, STDOUT_FILENO);
    out.rc = KStsp_solve_dat(n, &dat, nullptr, out.tour.data(), nullptr, &out.value, &out.success, &found, name,
                             nullptr, &hit, 1, &rstate);
    fflush(stdout);
    if (saved >= 0) dup2(saved, STDOUT_FILENO);
    if (log >= 0) close(log);
    if (saved >= 0) close(saved);
    if (!found) out.tour.clear();
    KSutil_datagroup_release(&dat);
    if (chdir(cwd) != 0) perror("chdir");
    std::string clean = std::string("rm -rf ") + tmpl;
    if (system(clean.c_str()) != 0) fprintf(stderr, "could not remove %s\n", tmpl);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <EUC_2D file.tsp>\n", argv[0]);
        return 2;
    }
    TsplibInstance inst;
    std::string error;
    if (!ReadTsplibInstance(argv[1], &inst, &error)) {
        fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const int n = inst.Count();
    std::vector<std::string> xs, ys;
    std::vector<Decimal> dx(n), dy(n);
    int scale = 0;
    bool decimal = ReadCoordinateStrings(argv[1], n, &xs, &ys);
    for (int i = 0; decimal && i < n; i++) {
        decimal = ParseDecimal(xs[i], &dx[i]) && ParseDecimal(ys[i], &dy[i]);
        scale = std::max({scale, dx[i].scale, dy[i].scale});
    }
    if (inst.norm != EUC_2D_NORM || !decimal) {
        fprintf(stderr, "%s: not an EUC_2D file with decimal coordinates\n", argv[1]);
        return 1;
    }

    std::vector<std::vector<int>> lengths(kWays, std::vector<int>(static_cast<size_t>(n) * (n + 1) / 2));
    for (int i = 0, k = 0; i < n; i++) {
        for (int j = 0; j <= i; j++, k++) {
            double ex = inst.x[i] - inst.x[j], ey = inst.y[i] - inst.y[j];
            lengths[kDouble][k] = static_cast<int>(std::sqrt(ex * ex + ey * ey) + 0.5);
            double fx = static_cast<double>(static_cast<float>(inst.x[i])) - static_cast<float>(inst.x[j]);
            double fy = static_cast<double>(static_cast<float>(inst.y[i])) - static_cast<float>(inst.y[j]);
            lengths[kSingle][k] = static_cast<int>(std::sqrt(fx * fx + fy * fy) + 0.5);
            long double lx = strtold(xs[i].c_str(), nullptr) - strtold(xs[j].c_str(), nullptr);
            long double ly = strtold(ys[i].c_str(), nullptr) - strtold(ys[j].c_str(), nullptr);
            lengths[kExtended][k] = static_cast<int>(sqrtl(lx * lx + ly * ly) + 0.5L);
            lengths[kExact][k] = static_cast<int>(ExactNint(dx[i], dy[i], dx[j], dy[j], scale));
        }
    }

    printf("%-20s %14s %12s %7s %16s\n", "lengths", "pairs changed", "optimum", "proved", "tour in doubles");
    for (int w = 0; w < kWays; w++) {
        int changed = 0;
        for (size_t k = 0; k < lengths[w].size(); k++) changed += lengths[w][k] != lengths[kDouble][k];
        Solved s = SolveMatrix(n, lengths[w]);
        long long in_doubles = -1;
        if (static_cast<int>(s.tour.size()) == n) {
            in_doubles = 0;
            for (int k = 0; k < n; k++) {
                int a = s.tour[k], b = s.tour[(k + 1) % n];
                if (a < b) std::swap(a, b);
                in_doubles += lengths[kDouble][static_cast<size_t>(a) * (a + 1) / 2 + b];
            }
        }
        printf("%-20s %14d %12.0f %7s %16lld\n", kWayNames[w], changed, s.value,
               s.rc == 0 && s.success ? "yes" : "no", in_doubles);
        fflush(stdout);
    }
    return 0;
}

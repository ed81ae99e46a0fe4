// Times the Delaunay edges, 2-opt, 2.5-opt and 3-opt from nearest-neighbour tours, and matching
// Lin-Kernighan with 1 and 10 iterations, on uniform random points and on TSPLIB files of the
// kd-tree norms. Seconds are measured here (the engine's clock reads 0). Tour lengths are given
// as the excess over the listed optimum, or for random points over the estimate 0.7124 sqrt(n A)
// (marked "est").
//
//   opt_bench [tsplib folder [instance ...]]   (default: pr1002 pcb3038 usa13509 pla33810)

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/base/util/random_state.h"
#include "solver/tours/delaunay.h"
#include "solver/tours/kdtree/kdtour.h"
#include "solver/tours/kdtree/kdtree.h"
#include "solver/tours/kdtree/kdtree_opt.h"
#include "solver/tours/mlinkern.h"
#include "solver/tsplib/tsplib_reader.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Reference {
    double length;             // the optimum or the estimate; 0 when unknown
    const char *mark;          // "" or "est"
};

std::string Excess(double len, const Reference& ref) {
    if (ref.length <= 0) return "";
    char buf[64];
    std::snprintf(buf, sizeof buf, "+%.2f%%%s", 100.0 * (len - ref.length) / ref.length, ref.mark);
    return buf;
}

// Runs f with standard output going to a scratch file and returns what it printed.
template <typename F>
std::string Quietly(F f) {
    std::fflush(stdout);
    std::FILE *scratch = std::tmpfile();
    const int saved = dup(fileno(stdout));
    dup2(fileno(scratch), fileno(stdout));
    f();
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    std::string text;
    std::rewind(scratch);
    for (int c; (c = std::fgetc(scratch)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(scratch);
    return text;
}

// Reads the integer after the first "Made " in the report, or returns -1 if it is absent.
int SwapsIn(const std::string& report) {
    const size_t at = report.find("Made ");
    return at == std::string::npos ? -1 : std::atoi(report.c_str() + at + 5);
}

void DelaunayRow(const char *name, datagroup *dat, int n) {
    int ecount = 0;
    int *elist = nullptr;
    const auto start = std::chrono::steady_clock::now();
    const int rc = delaunay(n, dat, 1, &ecount, &elist);
    const double secs = Seconds(start);
    std::printf("%-10s n=%8d delaunay %8.3fs  %d edges%s (3n = %d)\n", name, n, secs, ecount, rc ? " FAILED" : "",
                3 * n);
    if (elist != nullptr) KSutil_free_bytes(elist);
}

// The kd-tree is built once and shared by every run. Each local search starts from the same
// nearest-neighbour tour that begins at node 0, and writes into out. The single random state r is
// reused throughout, so each run's draws depend on the runs before it.
void OptRows(const char *name, datagroup *dat, int n, const Reference& ref) {
    random_state r;
    KSutil_rand_seed(99, &r);
    KSkdtree kt;
    if (KSkdtree_build(&kt, n, dat, nullptr, &r)) return;
    std::vector<int> nn(n), out(n);
    double nn_len = 0;
    KSkdtree_nearest_neighbor_tour(&kt, n, 0, dat, nn.data(), &nn_len, &r);
    std::printf("%-10s n=%8d nearest neighbour start %s\n", name, n, Excess(nn_len, ref).c_str());
    struct Kind {
        const char *label;
        int kind;              // 0 2-opt, 1 2.5-opt, 2 3-opt
    };
    for (const Kind& k : {Kind{"2-opt", 0}, Kind{"2.5-opt", 1}, Kind{"3-opt", 2}}) {
        double len = 0;
        int rc = 0;
        double secs = 0;
        // The swaps are known only from the engine's report, so it runs with its report captured.
        const std::string report = Quietly([&] {
            const auto start = std::chrono::steady_clock::now();
            // Kind 2 calls the 3-opt routine, and kinds 0 and 1 are passed on to the 2-opt routine
            // as its variant flag.
            rc = (k.kind == 2) ? KSkdtree_3opt_tour(&kt, n, dat, nn.data(), out.data(), &len, 0, &r)
                               : KSkdtree_twoopt_tour(&kt, n, dat, nn.data(), out.data(), &len, k.kind, 0, &r);
            secs = Seconds(start);
        });
        std::printf("%-10s n=%8d %-8s %8.3fs  %8d swaps  length %.0f %s%s\n", name, n, k.label, secs,
                    SwapsIn(report), len, Excess(len, ref).c_str(), rc ? " FAILED" : "");
    }
    // Matching Lin-Kernighan is run only for an even point count; an odd count just prints a note.
    if (n % 2 == 0) {
        for (int iterations : {1, 10}) {
            int ecount = 0;
            int *elist = nullptr;
            int rc = 0;
            double secs = 0;
            Quietly([&] {
                const auto start = std::chrono::steady_clock::now();
                rc = mlinkern(n, dat, 1, &ecount, &elist, &kt, iterations, &r);
                secs = Seconds(start);
            });
            std::printf("%-10s n=%8d mlinkern %2d iterations %8.3fs  %d edges%s\n", name, n, iterations, secs,
                        ecount, rc ? " FAILED" : "");
            if (elist != nullptr) KSutil_free_bytes(elist);
        }
    } else {
        std::printf("%-10s n=%8d mlinkern: odd count, no edges\n", name, n);
    }
    KSkdtree_release(&kt);
}

// Seeding with n gives the same points for the same n. Coordinates are integers in [0, side). When
// tours is false, only the Delaunay row is produced.
void Uniform(int n, bool tours) {
    random_state r;
    KSutil_rand_seed(n, &r);
    datagroup dat;
    KSutil_datagroup_setup(&dat);
    dat.x = static_cast<double *>(KSutil_alloc_bytes(n * sizeof(double)));
    dat.y = static_cast<double *>(KSutil_alloc_bytes(n * sizeof(double)));
    const double side = 10000000;
    for (int i = 0; i < n; i++) {
        dat.x[i] = KSutil_rand_next(&r) % static_cast<int>(side);
        dat.y[i] = KSutil_rand_next(&r) % static_cast<int>(side);
    }
    KSutil_dat_choose_norm(&dat, EUC_2D_NORM);
    DelaunayRow("uniform", &dat, n);
    // For n = 10000, sqrt(10000 * 1e14) is 1e9, so the estimate is 7.124e8.
    if (tours) OptRows("uniform", &dat, n, Reference{0.7124 * std::sqrt(n * side * side), "est"});
    KSutil_datagroup_release(&dat);
}

}  // namespace

int main(int argc, char **argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Uniform(10000, true);
    Uniform(100000, true);
    // A million points get only the Delaunay timing.
    Uniform(1000000, false);
    // Without a folder argument, only the random instances are run.
    if (argc < 2) return 0;

    const std::string folder = argv[1];
    std::vector<std::string> names;
    for (int i = 2; i < argc; i++) names.push_back(argv[i]);
    if (names.empty()) names = {"pr1002", "pcb3038", "usa13509", "pla33810"};
    const std::map<std::string, long long> best = ReadTsplibOptima(folder);
    for (const std::string& name : names) {
        TsplibInstance inst;
        std::string error;
        if (!ReadTsplibInstance(folder + "/" + name + ".tsp", &inst, &error)) {
            std::printf("%s: %s\n", name.c_str(), error.c_str());
            continue;
        }
        if ((inst.norm & KS_NORM_BITS) != KS_KD_NORM) {
            std::printf("%s: not a kd-tree norm\n", name.c_str());
            continue;
        }
        datagroup dat;
        if (TsplibToDatagroup(inst, &dat)) continue;
        auto it = best.find(name);
        DelaunayRow(name.c_str(), &dat, inst.Count());
        OptRows(name.c_str(), &dat, inst.Count(),
                Reference{it == best.end() ? 0.0 : static_cast<double>(it->second), ""});
        KSutil_datagroup_release(&dat);
    }
    return 0;
}

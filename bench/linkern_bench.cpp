// Times chained Lin-Kernighan as the solve driver runs it for its starting tour: the quadrant-2
// edge set, a greedy start, stall count n, kick type 1 (geometric), n/2 kicks for n <= 1000 and
// 500 above; and, for comparison, n kicks. Seconds are measured here (the engine's clock reads 0).
// Prints per instance the excess over the optimum of bestSolutions.txt (for uniform random points,
// over the estimate 0.7124 sqrt(n A) of the optimal length), kicks, seconds and kicks per second.
//
//   linkern_bench [tsplib folder [instance ...]]
//   (default instances: pr1002 pcb3038 fnl4461 rl5915 pla7397 usa13509)

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/base/util/random_state.h"
#include "solver/tours/kdtree/kdtour.h"
#include "solver/tours/kdtree/kdtree.h"
#include "solver/tours/linkern/linkern.h"
#include "solver/tsplib/tsplib_reader.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The reference length: the optimum, or an estimate of it (then `estimated` is set).
struct Reference {
    double length;
    bool estimated;
};

void Run(const char *name, datagroup *dat, int n, Reference ref) {
    random_state r;
    KSutil_rand_seed(99, &r);
    KSkdtree kt;
    int ecount = 0;
    int *elist = nullptr;
    std::vector<int> start(n), tour(n);
    double start_len = 0;

    auto t0 = std::chrono::steady_clock::now();
    if (KSkdtree_build(&kt, n, dat, nullptr, &r) ||
        KSkdtree_quadrant_k_nearest(&kt, n, 2, dat, nullptr, 1, &ecount, &elist, 1, &r) ||
        KSkdtree_greedy_tour(&kt, n, dat, start.data(), &start_len, 1, &r)) {
        std::printf("%s: edge set or greedy tour failed\n", name);
        return;
    }
    KSkdtree_release(&kt);
    const double prep = Seconds(t0);
    std::printf("%-10s n=%7d  quadrant-2 edges %d, greedy %.0f (+%.2f%%%s) in %.2fs\n", name, n, ecount, start_len,
                100.0 * (start_len - ref.length) / ref.length, ref.estimated ? " est" : "", prep);

    const int driver_kicks = n <= 1000 ? n / 2 : 500;
    for (int kicks : {driver_kicks, n}) {
        random_state rs;
        KSutil_rand_seed(99, &rs);
        double len = 0;
        t0 = std::chrono::steady_clock::now();
        const int rc = KSlinkern_tour(n, dat, ecount, elist, n, kicks, start.data(), tour.data(), &len, 1, 0.0, 0.0,
                                      nullptr, LK_KICK_GEOMETRIC, &rs);
        const double secs = Seconds(t0);
        if (rc) {
            std::printf("%s: KSlinkern_tour failed\n", name);
            break;
        }
        std::printf("%-10s kicks %7d  length %12.0f  +%6.3f%%%s  %8.2fs  %9.0f kicks/s\n", name, kicks, len,
                    100.0 * (len - ref.length) / ref.length, ref.estimated ? " est" : "", secs, kicks / secs);
        std::fflush(stdout);
    }
    KSutil_free_bytes(elist);
}

void Uniform(int n) {
    random_state r;
    KSutil_rand_seed(n, &r);
    datagroup dat;
    KSutil_datagroup_setup(&dat);
    const int side = 1000000;
    dat.x = static_cast<double *>(KSutil_alloc_bytes(n * sizeof(double)));
    dat.y = static_cast<double *>(KSutil_alloc_bytes(n * sizeof(double)));
    for (int i = 0; i < n; i++) {
        dat.x[i] = KSutil_rand_next(&r) % side;
        dat.y[i] = KSutil_rand_next(&r) % side;
    }
    KSutil_dat_choose_norm(&dat, EUC_2D_NORM);
    Run("uniform", &dat, n, {0.7124 * std::sqrt(static_cast<double>(n) * side * side), true});
    KSutil_datagroup_release(&dat);
}

}  // namespace

int main(int argc, char **argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc >= 2) {
        const std::string folder = argv[1];
        std::vector<std::string> names;
        for (int i = 2; i < argc; i++) names.push_back(argv[i]);
        if (names.empty()) names = {"pr1002", "pcb3038", "fnl4461", "rl5915", "pla7397", "usa13509"};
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
            auto it = best.find(name);
            if (it == best.end()) {
                std::printf("%s: no optimum listed\n", name.c_str());
                continue;
            }
            datagroup dat;
            if (TsplibToDatagroup(inst, &dat)) continue;
            Run(name.c_str(), &dat, inst.Count(), {static_cast<double>(it->second), false});
            KSutil_datagroup_release(&dat);
        }
    }
    for (int n : {10000, 100000}) Uniform(n);
    return 0;
}

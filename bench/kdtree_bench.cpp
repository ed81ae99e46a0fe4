// Times the kd-tree: the build, the quadrant (k = 2) and 10- and 50-nearest edge lists, and the
// greedy and space-filling-curve tours, on uniform random points and on TSPLIB files of the
// kd-tree norms. Seconds are measured here (the engine's clock reads 0); peak memory is the
// process's resident high-water mark so far. Where bestSolutions.txt lists the optimum, the
// tours' excess over it is printed too.
//
//   kdtree_bench [tsplib folder [instance ...]]   (default instances: pla33810 pla85900)

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/base/util/random_state.h"
#include "solver/tours/kdtree/kdtour.h"
#include "solver/tours/kdtree/kdtree.h"
#include "solver/tsplib/tsplib_reader.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long PeakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// Runs every step on one point set; stdout of the engine is silenced where it can be.
void Run(const char *name, datagroup *dat, int n, long long optimum) {
    random_state r;
    KSutil_rand_seed(99, &r);
    KSkdtree kt;
    auto start = std::chrono::steady_clock::now();
    if (KSkdtree_build(&kt, n, dat, nullptr, &r)) {
        std::printf("%s: build failed\n", name);
        return;
    }
    const double build = Seconds(start);

    double lists[3];
    int edges[3];
    const int ks[3] = {2, 10, 50};
    for (int i = 0; i < 3; i++) {
        int *elist = nullptr;
        start = std::chrono::steady_clock::now();
        const int rc = (i == 0) ? KSkdtree_quadrant_k_nearest(&kt, n, ks[i], dat, nullptr, 1, &edges[i], &elist, 1, &r)
                                : KSkdtree_k_nearest(&kt, n, ks[i], dat, nullptr, 1, &edges[i], &elist, 1, &r);
        lists[i] = Seconds(start);
        if (rc) edges[i] = -1;
        if (elist != nullptr) KSutil_free_bytes(elist);
    }

    std::vector<int> order(n);
    double greedy_len = 0, curve_len = 0;
    start = std::chrono::steady_clock::now();
    KSkdtree_greedy_tour(&kt, n, dat, order.data(), &greedy_len, 1, &r);
    const double greedy = Seconds(start);
    std::fflush(stdout);
    start = std::chrono::steady_clock::now();
    space_fill_curve(n, dat, order.data(), &curve_len);
    const double curve = Seconds(start);
    KSkdtree_release(&kt);

    std::printf("%-12s n=%8d build %7.3fs | quadrant-2 %7.3fs (%d edges) | 10-nearest %7.3fs (%d) | "
                "50-nearest %7.3fs (%d) | greedy %7.3fs | curve %7.3fs | peak %ld MB\n",
                name, n, build, lists[0], edges[0], lists[1], edges[1], lists[2], edges[2], greedy, curve,
                PeakMegabytes());
    if (optimum > 0)
        std::printf("%-12s optimum %lld: greedy %.0f (+%.2f%%), curve %.0f (+%.2f%%)\n", name, optimum, greedy_len,
                    100.0 * (greedy_len - optimum) / optimum, curve_len, 100.0 * (curve_len - optimum) / optimum);
    std::fflush(stdout);
}

void Uniform(int n) {
    random_state r;
    KSutil_rand_seed(n, &r);
    datagroup dat;
    KSutil_datagroup_setup(&dat);
    dat.x = static_cast<double *>(KSutil_alloc_bytes(n * sizeof(double)));
    dat.y = static_cast<double *>(KSutil_alloc_bytes(n * sizeof(double)));
    for (int i = 0; i < n; i++) {
        dat.x[i] = KSutil_rand_next(&r) % 10000000;
        dat.y[i] = KSutil_rand_next(&r) % 10000000;
    }
    KSutil_dat_choose_norm(&dat, EUC_2D_NORM);
    const std::string name = "uniform";
    Run(name.c_str(), &dat, n, 0);
    KSutil_datagroup_release(&dat);
}

}  // namespace

int main(int argc, char **argv) {
    // The engine prints its progress; keep the table readable.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    for (int n : {10000, 100000, 1000000}) Uniform(n);
    if (argc < 2) return 0;

    const std::string folder = argv[1];
    std::vector<std::string> names;
    for (int i = 2; i < argc; i++) names.push_back(argv[i]);
    if (names.empty()) names = {"pla33810", "pla85900"};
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
        Run(name.c_str(), &dat, inst.Count(), it == best.end() ? 0 : it->second);
        KSutil_datagroup_release(&dat);
    }
    return 0;
}

// The fractional 2-matching on quadrant-3 nearest edge sets (the kind of sparse set the LP start
// sees): seconds without a basis, with a basis, and with a basis and kd-tree price repair
// against the complete graph, plus the edges that the repair added. TSPLIB instances of the 2-D
// kd norms and 10^5 uniform points. Times are taken from outside the engine (its own clock
// reads 0).
//
// Usage: fmatch_bench <folder of TSPLIB files> [instance ...]

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"
#include "solver/cuts/fractional_2match.h"
#include "solver/tours/kdtree/kdtree.h"
#include "solver/tsplib/tsplib_reader.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The engine's report lines go to a scratch file; the repair's pass lines give the edges added.
struct Run {
    int rc = 1;
    double seconds = 0.0;
    double value = 0.0;
    long long added = 0;
};

Run run(int n, std::vector<int>& elist, std::vector<int>& elen, datagroup *dat, int wantbasic)
{
    Run r;
    std::vector<int> matching(6 * n + 1), dual(n), basis(2 * n);
    random_state rs;
    KSutil_rand_seed(99, &rs);
    fflush(stdout);
    const int saved = dup(fileno(stdout));
    FILE *log = tmpfile();
    dup2(fileno(log), fileno(stdout));
    auto t0 = std::chrono::steady_clock::now();
    r.rc = KSfmatch_fractional_2match(n, static_cast<int>(elen.size()), elist.data(), elen.data(), dat, &r.value,
                                      matching.data(), dual.data(), basis.data(), wantbasic, 1, &rs);
    r.seconds = seconds_since(t0);
    fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    rewind(log);
    char line[256];
    while (fgets(line, sizeof line, log) != nullptr) {
        int pass = 0, added = 0;
        if (sscanf(line, "Pass %d: %d edges added", &pass, &added) == 2) r.added += added;
    }
    fclose(log);
    return r;
}

void bench(const std::string& name, datagroup *dat, int n)
{
    random_state rs;
    KSutil_rand_seed(1, &rs);
    int ecount = 0;
    int *list = nullptr;
    auto t0 = std::chrono::steady_clock::now();
    if (KSkdtree_quadrant_k_nearest(nullptr, n, 3, dat, nullptr, 1, &ecount, &list, 1, &rs)) {
        printf("%-10s quadrant edges failed\n", name.c_str());
        return;
    }
    const double tedges = seconds_since(t0);
    std::vector<int> elist(list, list + 2 * ecount), elen(ecount);
    KSutil_free_bytes(list);
    for (int e = 0; e < ecount; e++) elen[e] = KSutil_dat_edgelen(elist[2 * e], elist[2 * e + 1], dat);

    Run plain = run(n, elist, elen, nullptr, 0);
    Run basic = run(n, elist, elen, nullptr, 1);
    Run repaired = run(n, elist, elen, dat, 1);
    printf("%-10s %7d %8d %8.3f | %8.3f %8.3f %9.3f %8lld | %14.1f %14.1f%s\n", name.c_str(), n, ecount, tedges,
           plain.seconds, basic.seconds, repaired.seconds, repaired.added, plain.value, repaired.value,
           (plain.rc || basic.rc || repaired.rc) ? "  (a run failed)" : "");
    fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s <folder of TSPLIB files> [instance ...]\n", argv[0]);
        return 1;
    }
    std::string folder = argv[1];
    std::vector<std::string> names;
    for (int i = 2; i < argc; i++) names.push_back(argv[i]);
    if (names.empty()) names = {"pr1002", "pcb3038", "rl5915", "usa13509", "pla33810"};

    printf("%-10s %7s %8s %8s | %8s %8s %9s %8s | %14s %14s\n", "instance", "nodes", "edges", "quad s", "plain s",
           "basis s", "repair s", "added", "sparse value", "complete value");
    for (const std::string& name : names) {
        TsplibInstance inst;
        std::string error;
        if (!ReadTsplibInstance(folder + "/" + name + ".tsp", &inst, &error)) {
            printf("%-10s %s\n", name.c_str(), error.c_str());
            continue;
        }
        datagroup dat;
        if (TsplibToDatagroup(inst, &dat)) continue;
        bench(name, &dat, inst.Count());
        KSutil_datagroup_release(&dat);
    }

    // 10^5 uniform points on a 10^6 square, fixed seed.
    const int n = 100000;
    random_state rs;
    KSutil_rand_seed(4242, &rs);
    datagroup dat;
    KSutil_datagroup_setup(&dat);
    dat.x = static_cast<double *>(KSutil_alloc_bytes(n * sizeof(double)));
    dat.y = static_cast<double *>(KSutil_alloc_bytes(n * sizeof(double)));
    for (int i = 0; i < n; i++) {
        dat.x[i] = KSutil_rand_next(&rs) % 1000000;
        dat.y[i] = KSutil_rand_next(&rs) % 1000000;
    }
    KSutil_dat_choose_norm(&dat, EUC_2D_NORM);
    bench("uniform", &dat, n);
    KSutil_datagroup_release(&dat);
    return 0;
}

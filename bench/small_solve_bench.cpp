// Milliseconds of whole exact solves (KStsp_solve_dat with the application's settings) of
// random problems of 5 to 50 cities on a 1000 by 1000 map, as dragging a city re-solves them:
// per size, the mean and the largest of 20 problems, timed from outside the engine.
//
//   small_solve_bench

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/search/solve_dat.h"

// Times KStsp_solve_dat on seven sizes of random Euclidean problems, twenty each, drawn from one
// generator seeded once, so every problem gets fresh coordinates in a fixed order. The engine runs
// inside a private temporary folder with stdout sent to /dev/null, while the table goes to a
// duplicate of the original stdout.
int main() {
    KSutil_alloc_keep_freed_memory();
    char tmpl[] = "/tmp/small_solve_bench.XXXXXX";
    if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) return 1;
    // Duplicated before freopen, so the table still reaches the original output.
    int saved = dup(1);
    if (freopen("/dev/null", "w", stdout) == nullptr) return 1;
    FILE* out = fdopen(saved, "w");
    fprintf(out, "%6s %10s %10s %8s\n", "cities", "mean ms", "max ms", "failed");
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> coord(0, 999);
    for (int n : {5, 10, 15, 20, 30, 40, 50}) {
        double sum = 0.0, worst = 0.0;
        int failed = 0;
        const int trials = 20;
        for (int t = 0; t < trials; t++) {
            datagroup dat;
            KSutil_datagroup_setup(&dat);
            dat.x = static_cast<double*>(KSutil_alloc_bytes(n * sizeof(double)));
            dat.y = static_cast<double*>(KSutil_alloc_bytes(n * sizeof(double)));
            for (int i = 0; i < n; i++) {
                dat.x[i] = coord(rng);
                dat.y[i] = coord(rng);
            }
            KSutil_dat_choose_norm(&dat, EUC_2D_NORM);
            std::vector<int> tour(n);
            random_state rs;
            // The same engine seed for every problem, so only the coordinates change between runs.
            KSutil_rand_seed(1812555, &rs);
            double opt = 0, bound = 1000.0;
            int success = 0, found = 0, hit = 0;
            auto t0 = std::chrono::steady_clock::now();
            int rc = KStsp_solve_dat(n, &dat, nullptr, tour.data(), nullptr, &opt, &success, &found, nullptr, &bound,
                                     &hit, 0, &rs);
            // A run counts as failed unless it returns 0 and reports both success and a found
            // tour; its time still goes into the mean and the largest.
            if (rc != 0 || success != 1 || found != 1) failed++;
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            sum += ms;
            worst = std::max(worst, ms);
            KSutil_datagroup_release(&dat);
        }
        fprintf(out, "%6d %10.2f %10.2f %8d\n", n, sum / trials, worst, failed);
        fflush(out);
    }
    // Removes the folder the engine wrote into; it is still the working directory at this point.
    std::filesystem::remove_all(tmpl);
    return 0;
}

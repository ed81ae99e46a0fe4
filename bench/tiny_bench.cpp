// Times the tiny exact TSP solvers on graphs shaped like the local-cut oracle's: the k nearest
// nodes (k = 7, 11, 15) around 200 random centres of a TSPLIB instance as the chunk, node 0
// standing for the rest (pairs to it at cost 0, bounds 0..2), chunk pairs at bounds 0..1.
// Objectives: (a) the edge lengths, maximised; (b) random integers up to 12252240 in magnitude,
// maximised with a bound just below and just above the optimum. Prints per chunk size the calls,
// mean and largest milliseconds of the branch and bound (limit 4000) and how often it hits its
// limit, and of the branch and cut with the exact check on and off.
//
//   tiny_bench <tsplib folder> [instance ...]   (default instances: pr1002 pcb3038)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "solver/base/util/random_state.h"
#include "solver/cuts/localcuts/tiny_bnb.h"
#include "solver/cuts/localcuts/tiny_bnc.h"
#include "solver/tsplib/tsplib_reader.h"

namespace {

struct Chunk {
    int n = 0;
    std::vector<int> ends, len, lo, up;
};

struct Timing {
    int calls = 0;
    double total = 0.0;
    double largest = 0.0;
    int limits = 0;
    void Add(double ms) {
        calls++;
        total += ms;
        largest = std::max(largest, ms);
    }
};

double Ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

Chunk MakeChunk(datagroup *dat, int n, int centre, int k, bool random_obj, random_state *r) {
    std::vector<std::pair<int, int>> by;
    for (int v = 0; v < n; v++) by.push_back({KSutil_dat_edgelen(centre, v, dat), v});
    std::partial_sort(by.begin(), by.begin() + k, by.end());
    Chunk c;
    c.n = k + 1;
    for (int a = 0; a < k; a++)
        for (int b = a + 1; b < k; b++) {
            c.ends.push_back(a + 1);
            c.ends.push_back(b + 1);
            const int length = KSutil_dat_edgelen(by[a].second, by[b].second, dat);
            c.len.push_back(random_obj ? KSutil_rand_next(r) % (2 * 12252240 + 1) - 12252240 : length);
            c.lo.push_back(0);
            c.up.push_back(1);
        }
    for (int v = 1; v <= k; v++) {
        c.ends.push_back(0);
        c.ends.push_back(v);
        c.len.push_back(0);
        c.lo.push_back(0);
        c.up.push_back(2);
    }
    return c;
}

void Print(const char *what, int k, const Timing& t) {
    std::printf("  k=%2d %-22s calls %5d  mean %8.3f ms  largest %9.3f ms", k, what, t.calls,
                t.calls ? t.total / t.calls : 0.0, t.largest);
    if (t.limits) std::printf("  at limit %d", t.limits);
    std::printf("\n");
}

void Run(const std::string& name, datagroup *dat, int n) {
    std::printf("%s\n", name.c_str());
    for (int k : {7, 11, 15}) {
        Timing bnb, exact, plain;
        random_state r;
        KSutil_rand_seed(k, &r);
        for (int i = 0; i < 200; i++) {
            const int centre = KSutil_rand_next(&r) % n;
            for (int kind = 0; kind < 2; kind++) {
                Chunk c = MakeChunk(dat, n, centre, k, kind == 1, &r);
                const int m = static_cast<int>(c.len.size());
                std::vector<int> x(m);
                double opt = 0.0;
                auto t0 = std::chrono::steady_clock::now();
                int rc = KStiny_bnb_msp(c.n, m, c.ends.data(), c.len.data(), 0, c.lo.data(), c.up.data(), nullptr,
                                        -1, &opt, x.data(), 4000);
                bnb.Add(Ms(t0));
                if (rc == 1) bnb.limits++;
                t0 = std::chrono::steady_clock::now();
                rc = KStiny_bnc_msp(c.n, m, c.ends.data(), c.len.data(), 0, c.lo.data(), c.up.data(), nullptr, -1,
                                    &opt, x.data(), 1, -1);
                exact.Add(Ms(t0));
                if (rc != 0) std::printf("  bnc failed: %d\n", rc);
                t0 = std::chrono::steady_clock::now();
                KStiny_bnc_msp(c.n, m, c.ends.data(), c.len.data(), 0, c.lo.data(), c.up.data(), nullptr, -1, &opt,
                               x.data(), 0, -1);
                plain.Add(Ms(t0));
                if (kind == 0) continue;
                // With a bound just below and just above the optimum.
                for (double bound : {opt - 1.0, opt + 1.0}) {
                    double val = 0.0;
                    t0 = std::chrono::steady_clock::now();
                    rc = KStiny_bnb_msp(c.n, m, c.ends.data(), c.len.data(), 0, c.lo.data(), c.up.data(), &bound, -1,
                                        &val, x.data(), 4000);
                    bnb.Add(Ms(t0));
                    if (rc == 1) bnb.limits++;
                    t0 = std::chrono::steady_clock::now();
                    KStiny_bnc_msp(c.n, m, c.ends.data(), c.len.data(), 0, c.lo.data(), c.up.data(), &bound, -1,
                                   &val, x.data(), 1, -1);
                    exact.Add(Ms(t0));
                    t0 = std::chrono::steady_clock::now();
                    KStiny_bnc_msp(c.n, m, c.ends.data(), c.len.data(), 0, c.lo.data(), c.up.data(), &bound, -1,
                                   &val, x.data(), 0, -1);
                    plain.Add(Ms(t0));
                }
            }
        }
        Print("branch and bound", k, bnb);
        Print("branch and cut, exact", k, exact);
        Print("branch and cut", k, plain);
    }
}

}  // namespace

int main(int argc, char **argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 2) {
        std::printf("usage: tiny_bench <tsplib folder> [instance ...]\n");
        return 0;
    }
    const std::string folder = argv[1];
    std::vector<std::string> names;
    for (int i = 2; i < argc; i++) names.push_back(argv[i]);
    if (names.empty()) names = {"pr1002", "pcb3038"};
    for (const std::string& name : names) {
        TsplibInstance inst;
        std::string error;
        if (!ReadTsplibInstance(folder + "/" + name + ".tsp", &inst, &error)) {
            std::printf("%s: %s\n", name.c_str(), error.c_str());
            continue;
        }
        datagroup dat;
        if (TsplibToDatagroup(inst, &dat)) continue;
        Run(name, &dat, inst.Count());
        KSutil_datagroup_release(&dat);
    }
    return 0;
}

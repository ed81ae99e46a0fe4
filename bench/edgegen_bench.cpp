// Times the edge generation plans that every exact solve pays for at its start, from outside
// the engine (its clock reads 0): (a) the quadrant-2 edge set plus one greedy tour, (b) the
// union of 10 chained Lin-Kernighan tours (n div 100 + 1 kicks, nearest-neighbour starts,
// quadrant-2 edge sets), (c) the LP-guided greedy tour with Lin-Kernighan on x = 1/2 over two
// random tours. Prints per instance the seconds of each, the edge counts, and each plan's best
// tour above the optimum of bestSolutions.txt (for uniform random points over the estimate
// 0.7124 sqrt(n A), marked "est"); then milliseconds on 10 to 200 uniform random points.
//
//   edgegen_bench [tsplib folder [instance ...]]
//   (default instances: eil51 kroA100 pr1002 pcb3038 rl5915 usa13509)

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/base/util/random_state.h"
#include "solver/edgegen/edgegen.h"
#include "solver/edgegen/x_greedy_tour.h"
#include "solver/tsplib/tsplib_reader.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Reference {
    double length;
    bool estimated;
};

struct PlanResult {
    bool ok = false;
    double seconds = 0.0;
    int edges = 0;
    double best = 0.0;  // the best tour the plan made
};

// Runs the plan not silent with standard output going to a file, so that the lengths of its
// Lin-Kernighan tours can be read back from the report lines.
PlanResult RunPlan(const KSedgegen_plan& plan, datagroup *dat, int n, bool read_lk) {
    PlanResult res;
    random_state r;
    KSutil_rand_seed(99, &r);
    int ecount = 0;
    int *elist = nullptr;
    char path[] = "/tmp/edgegen_bench_XXXXXX";
    int fd = mkstemp(path);
    std::fflush(stdout);
    const int saved = dup(1);
    if (read_lk) dup2(fd, 1);
    auto t0 = std::chrono::steady_clock::now();
    const int rc = KSedgegen_edges(&plan, n, dat, nullptr, &ecount, &elist, read_lk ? 0 : 1, &r);
    res.seconds = Seconds(t0);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(fd);
    if (rc == 0) {
        res.ok = true;
        res.edges = ecount;
        if (read_lk) {
            FILE *f = std::fopen(path, "r");
            char line[512];
            res.best = 1e30;
            while (f && std::fgets(line, sizeof line, f)) {
                int i;
                double from, len;
                if (std::sscanf(line, "  LK tour %d (from %lf): %lf", &i, &from, &len) == 3 && len < res.best)
                    res.best = len;
            }
            if (f) std::fclose(f);
        } else if (ecount == n) {
            // The greedy plan's n edges are its tour.
            for (int e = 0; e < ecount; e++) res.best += KSutil_dat_edgelen(elist[2 * e], elist[2 * e + 1], dat);
        }
    }
    std::remove(path);
    if (elist) KSutil_free_bytes(elist);
    return res;
}

// x = 1/2 on the edges of two random tours (1 where they share an edge).
void TwoTours(int n, random_state *r, std::vector<int>& elist, std::vector<double>& x) {
    std::map<std::pair<int, int>, double> val;
    for (int t = 0; t < 2; t++) {
        std::vector<int> perm(n);
        for (int i = 0; i < n; i++) perm[i] = i;
        for (int c = n; c >= 2; c--) std::swap(perm[c - 1], perm[KSutil_rand_next(r) % c]);
        for (int i = 0; i < n; i++) {
            int a = perm[i], b = perm[(i + 1) % n];
            val[{std::min(a, b), std::max(a, b)}] += 0.5;
        }
    }
    for (const auto& [e, v] : val) {
        elist.push_back(e.first);
        elist.push_back(e.second);
        x.push_back(v);
    }
}

PlanResult RunXTour(datagroup *dat, int n) {
    PlanResult res;
    random_state r;
    KSutil_rand_seed(7, &r);
    std::vector<int> elist;
    std::vector<double> x;
    TwoTours(n, &r, elist, x);
    std::vector<int> cycle(n);
    double len = 0.0;
    auto t0 = std::chrono::steady_clock::now();
    const int rc = KStsp_x_greedy_tour_lk(dat, n, static_cast<int>(x.size()), elist.data(), x.data(), cycle.data(),
                                         &len, 1, &r);
    res.seconds = Seconds(t0);
    res.ok = rc == 0;
    res.edges = static_cast<int>(x.size());
    res.best = len;
    return res;
}

double Above(double len, const Reference& ref) { return 100.0 * (len - ref.length) / ref.length; }

// The measured plans: quadrant 2-nearest, a greedy tour, and 10 Lin-Kernighan tours.
struct Plans {
    KSedgegen_plan quad, greedy, lk;
    explicit Plans(int n) {
        KSedgegen_plan_init(&quad);
        quad.quad_k = 2;
        KSedgegen_plan_init(&greedy);
        greedy.greedy_tour = 1;
        KSedgegen_plan_init(&lk);
        lk.lk_tours = 10;
        lk.lk_quad_k = 2;
        lk.lk_kicks = n / 100 + 1;
    }
};

void Run(const char *name, datagroup *dat, int n, Reference ref) {
    const Plans p(n);
    const KSedgegen_plan &quad = p.quad, &greedy = p.greedy, &lk = p.lk;

    PlanResult a = RunPlan(quad, dat, n, false);
    PlanResult g = RunPlan(greedy, dat, n, false);
    PlanResult b = RunPlan(lk, dat, n, true);
    PlanResult c = RunXTour(dat, n);
    const char *est = ref.estimated ? " est" : "";
    std::printf("%-9s n=%6d | quad-2 + greedy %8.3fs %7d edges, greedy %+7.2f%%%s | 10 LK %8.3fs %7d edges, best "
                "%+6.2f%%%s | x-tour LK %8.3fs %+6.2f%%%s\n",
                name, n, a.seconds + g.seconds, a.edges, g.ok ? Above(g.best, ref) : 0.0, est, b.seconds, b.edges,
                b.ok ? Above(b.best, ref) : 0.0, est, c.seconds, c.ok ? Above(c.best, ref) : 0.0, est);
    if (!a.ok || !g.ok || !b.ok || !c.ok) std::printf("%s: a plan failed\n", name);
}

// n uniform random points in a side by side square under the Euclidean norm.
void UniformGroup(int n, int side, datagroup *dat) {
    random_state r;
    KSutil_rand_seed(n, &r);
    KSutil_datagroup_setup(dat);
    dat->x = static_cast<double *>(KSutil_alloc_bytes(n * sizeof(double)));
    dat->y = static_cast<double *>(KSutil_alloc_bytes(n * sizeof(double)));
    for (int i = 0; i < n; i++) {
        dat->x[i] = KSutil_rand_next(&r) % side;
        dat->y[i] = KSutil_rand_next(&r) % side;
    }
    KSutil_dat_choose_norm(dat, EUC_2D_NORM);
}

void Uniform(int n) {
    datagroup dat;
    const int side = 1000000;
    UniformGroup(n, side, &dat);
    Run("uniform", &dat, n, {0.7124 * std::sqrt(static_cast<double>(n) * side * side), true});
    KSutil_datagroup_release(&dat);
}

// Milliseconds on small problems, the median of repeated runs.
void Small(int n) {
    datagroup dat;
    UniformGroup(n, 1000, &dat);
    const Plans p(n);
    const KSedgegen_plan &quad = p.quad, &greedy = p.greedy, &lk = p.lk;
    std::vector<double> a, b, c;
    for (int rep = 0; rep < 21; rep++) {
        a.push_back(1e3 * (RunPlan(quad, &dat, n, false).seconds + RunPlan(greedy, &dat, n, false).seconds));
        b.push_back(1e3 * RunPlan(lk, &dat, n, false).seconds);
        c.push_back(1e3 * RunXTour(&dat, n).seconds);
    }
    for (auto *v : {&a, &b, &c}) std::sort(v->begin(), v->end());
    std::printf("uniform n=%4d | quad-2 + greedy %7.3f ms | 10 LK %8.3f ms | x-tour LK %7.3f ms\n", n, a[10], b[10],
                c[10]);
    KSutil_datagroup_release(&dat);
}

}  // namespace

int main(int argc, char **argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc >= 2) {
        const std::string folder = argv[1];
        std::vector<std::string> names;
        for (int i = 2; i < argc; i++) names.push_back(argv[i]);
        if (names.empty()) names = {"eil51", "kroA100", "pr1002", "pcb3038", "rl5915", "usa13509"};
        const std::map<std::string, long long> best = ReadTsplibOptima(folder);
        for (const std::string& name : names) {
            TsplibInstance inst;
            std::string error;
            if (!ReadTsplibInstance(folder + "/" + name + ".tsp", &inst, &error)) {
                std::printf("%s: %s\n", name.c_str(), error.c_str());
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
    for (int n : {10, 20, 50, 100, 200}) Small(n);
    return 0;
}

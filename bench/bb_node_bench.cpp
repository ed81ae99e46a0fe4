// Times the three kinds of branch-and-bound task from outside the engine (its clock reads 0) on
// nodes that grow from a saved root node file: the root built as the driver builds it (10
// Lin-Kernighan tours as edges, the cutting loop, exact pricing and elimination, the root file
// written), then branching on the root, splitting it, cutting both children, and the same again
// on the first child that stays open. Where each task spends its time (file reading, LP loads,
// the loop, exact pricing, the x-heuristic, strong branching) is for a profiler (perf record).
//
//   bb_node_bench [tsplib folder [instance ...]]   (default instances: kroA200 ch150)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/util/allocator.h"
#include "solver/edgegen/edgegen.h"
#include "solver/lp/exact_price.h"
#include "solver/lp/lp_build.h"
#include "solver/lp/lp_probfile.h"
#include "solver/search/bb_node.h"
#include "solver/search/cutting_loop.h"
#include "solver/search/pricing_steps.h"
#include "solver/tsplib/tsplib_reader.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Kind {
    const char* name;
    int count = 0;
    double seconds = 0.0;
};

void Bench(const std::string& folder, const std::string& name, double optimum) {
    TsplibInstance inst;
    std::string error;
    if (!ReadTsplibInstance(folder + "/" + name + ".tsp", &inst, &error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return;
    }
    datagroup dat;
    KSutil_datagroup_setup(&dat);
    TsplibToDatagroup(inst, &dat);
    const int n = inst.Count();
    random_state rs;
    KSutil_rand_seed(1812555, &rs);
    int ecount = 0;
    int* elist = nullptr;
    KSedgegen_plan plan;
    KSedgegen_plan_init(&plan);
    plan.lk_tours = 10;
    plan.lk_kicks = n / 100 + 1;
    plan.lk_quad_k = 2;
    KSedgegen_edges(&plan, n, &dat, nullptr, &ecount, &elist, 1, &rs);
    std::vector<int> elen(ecount), perm(n), best(n);
    for (int e = 0; e < ecount; e++) elen[e] = KSutil_dat_edgelen(elist[2 * e], elist[2 * e + 1], &dat);
    for (int i = 0; i < n; i++) perm[i] = i;
    cutpool* pool = nullptr;
    int m = n;
    KStsp_init_cutpool(&m, nullptr, &pool);
    tsp_lp_record* lp = nullptr;
    KStsp_init_lp(&lp, name.c_str(), -1, nullptr, n, &dat, ecount, elist, elen.data(), 0, nullptr, nullptr, 0,
                  perm.data(), optimum, pool, nullptr, 1, &rs);
    cutselect sel;
    KStsp_cutselect_defaults(&sel);
    KStsp_cutselect_set_tols(&sel, lp, 1, 1);
    KStsp_cutting_loop(lp, &sel, 1, 1, &rs);
    bigguy b;
    KStsp_exact_price(lp, &b, 0, 0, 1);
    lp->exact_lowerbound = b;
    KStsp_eliminate_variables(lp, 1, 1);
    KStsp_write_probroot_id(name.c_str(), lp);
    KStsp_release_lp(&lp);

    Kind kinds[3] = {{"branching"}, {"split"}, {"cutting"}};
    double ub = optimum;
    int node = 0;
    int next = 1;
    for (int level = 0; level < 3; level++) {
        int ngot = 0, prune = 0, found = 0;
        KStsp_branchobj* bobj = nullptr;
        auto t0 = std::chrono::steady_clock::now();
        KStsp_bb_find_branch(name.c_str(), node, n, &dat, perm.data(), &ub, pool, 1, &ngot, &bobj, 1, 0, &prune, &found,
                             best.data(), 1, &rs);
        kinds[0].seconds += Seconds(t0);
        kinds[0].count++;
        if (ngot == 0) break;
        double v[2];
        int p[2];
        int ids[2] = {next, next + 1};
        next += 2;
        t0 = std::chrono::steady_clock::now();
        KStsp_bb_splitprob(name.c_str(), node, n, &dat, perm.data(), ub, pool, &bobj[0], ids[0], ids[1], &v[0], &v[1],
                           &p[0], &p[1], 1, &rs);
        kinds[1].seconds += Seconds(t0);
        kinds[1].count++;
        KStsp_free_branchobj(&bobj[0]);
        KSutil_free_bytes(bobj);
        int open = -1;
        for (int side = 0; side < 2; side++) {
            if (p[side]) continue;
            double bound = 0;
            int pr = 0, fd = 0;
            t0 = std::chrono::steady_clock::now();
            KStsp_bb_cutting(name.c_str(), ids[side], next, n, &dat, perm.data(), &ub, pool, &sel, &bound, &pr, &fd,
                             best.data(), 1, 1, &rs);
            kinds[2].seconds += Seconds(t0);
            kinds[2].count++;
            if (!pr && open == -1) open = next;
            next++;
        }
        if (open == -1) break;
        node = open;
    }
    fflush(stdout);
    for (const Kind& k : kinds)
        fprintf(stderr, "%-10s %-10s %3d tasks %9.4f s each\n", name.c_str(), k.name, k.count,
                k.count ? k.seconds / k.count : 0.0);
    KStsp_release_cutpool(&pool);
    KSutil_free_bytes(elist);
    KSutil_datagroup_release(&dat);
}

}  // namespace

int main(int argc, char** argv) {
    KSutil_alloc_keep_freed_memory();
    std::string folder = std::filesystem::absolute(argc > 1 ? argv[1] : "../shared/data/tsplib").string();
    std::vector<std::string> names;
    for (int i = 2; i < argc; i++) names.push_back(argv[i]);
    if (names.empty()) names = {"kroA200", "ch150"};
    auto optima = ReadTsplibOptima(folder);
    char tmpl[] = "/tmp/bb_node_bench.XXXXXX";
    if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) return 1;
    // The engine's progress lines are not the figures: they go away, the figures to stderr.
    if (freopen("/dev/null", "w", stdout) == nullptr) return 1;
    for (const std::string& name : names) Bench(folder, name, optima.count(name) ? optima[name] : 1e30);
    std::filesystem::remove_all(tmpl);
    return 0;
}

// Times the root cutting loop from outside the engine (its clock reads 0): the driver's edge set
// (the union of 10 chained Lin-Kernighan tours), the root LP, the tolerances at level 1 and the
// loop with saving on, the optimum of bestSolutions.txt as upper bound. The engine's output goes
// to a scratch file and is read back for the rounds, outer rounds and cuts added. Where the
// seconds go inside the loop is for a profiler (perf record on this program).
//
// The separators of the cut tree: --no-cuttree runs without consecutive ones (the earlier
// defaults), --necklaces adds the necklace separator. Unless --no-cuttree, each instance is first
// run with the earlier defaults as well, for the share of their gap that the run closes. A second
// table gives the cut-tree improvement (calls; seconds of cleaning, intervals, pool and the whole
// call; sets offered per source), the P and Q nodes of the final cut tree and the consecutive-ones
// calls, cliques, offers, conflicts, cuts and seconds. Those seconds are read on a real clock
// through the statistics records the two steps fill when the bench installs them; the records
// only count, so the loop's results are the same with them.
//
//   root_loop_bench [--no-cuttree] [--necklaces] [tsplib folder [instance ...]]
//   (default instances: eil51 st70 kroA100 ch150 kroA200 a280 pcb442 pr1002 pcb3038)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "solver/core/cutpool/cutpool_ops.h"
#include "solver/core/lp/lp_build.h"
#include "solver/core/search/cutting_loop.h"
#include "solver/core/search/pricing_steps.h"
#include "solver/core/util/allocator.h"
#include "solver/core/util/random_state.h"
#include "solver/cuts/pq/consecutive_ones.h"
#include "solver/cuts/pq/cuttree.h"
#include "solver/cuts/pq/cuttree_improve.h"
#include "solver/tours/edgegen/edgegen.h"
#include "tests/solver/tsplib_reader.h"

namespace {

bool g_cuttree = true;
bool g_necklaces = false;

// P and Q nodes of a cut tree.
void CountNodes(const KSpq_cuttree* t, int* p, int* q) {
    *p = *q = 0;
    if (t->root == nullptr) return;
    std::vector<const cutnode*> stack{t->root};
    while (!stack.empty()) {
        const cutnode* u = stack.back();
        stack.pop_back();
        if (u->type == KSpq_CUTNODE_P) (*p)++;
        if (u->type == KSpq_CUTNODE_Q) (*q)++;
        for (const cutnode* c = u->child; c != nullptr; c = c->sibling) stack.push_back(c);
    }
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double WallClock() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One run of the root loop on one instance.
struct Run {
    bool ok = false;
    int n = 0, ecount = 0, rounds = 0, outer = 0, necks = 0, pnodes = 0, qnodes = 0, pool_cuts = 0;
    long added = 0;
    double value = 0.0, edge_secs = 0.0, init_secs = 0.0, loop_secs = 0.0;
    KSpq_improve_stats improve{};
    KSpq_consecutiveones_stats ones{};
};

// Rows of the second table, printed after the first.
std::vector<std::string> g_tree_rows;

// Engine output into a file while f runs.
template <typename F>
void Quiet(const char* file, F f) {
    fflush(stdout);
    int saved = dup(1);
    FILE* out = fopen(file, "w");
    dup2(fileno(out), 1);
    f();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    fclose(out);
}

Run RunLoop(const std::string& folder, const std::string& name, long long optimum, bool cuttree) {
    Run run;
    TsplibInstance inst;
    std::string error;
    if (!ReadTsplibInstance(folder + "/" + name + ".tsp", &inst, &error)) {
        printf("%-10s %s\n", name.c_str(), error.c_str());
        return run;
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
    auto t0 = std::chrono::steady_clock::now();
    Quiet("/dev/null", [&] { KSedgegen_edges(&plan, n, &dat, nullptr, &ecount, &elist, 1, &rs); });
    double edge_secs = Seconds(t0);
    std::vector<int> elen(ecount), perm(n);
    for (int e = 0; e < ecount; e++) elen[e] = KSutil_dat_edgelen(elist[2 * e], elist[2 * e + 1], &dat);
    for (int i = 0; i < n; i++) perm[i] = i;

    cutpool* pool = nullptr;
    int m = n;
    KStsp_init_cutpool(&m, nullptr, &pool);
    tsp_lp_record* lp = nullptr;
    int rc = 0;
    t0 = std::chrono::steady_clock::now();
    Quiet("/dev/null", [&] {
        rc = KStsp_init_lp(&lp, "noname", -1, nullptr, n, &dat, ecount, elist, elen.data(), 0, nullptr, nullptr, 0,
                           perm.data(), static_cast<double>(optimum), pool, nullptr, 1, &rs);
    });
    double init_secs = Seconds(t0);
    if (rc) {
        printf("%-10s KStsp_init_lp failed\n", name.c_str());
        KStsp_release_cutpool(&pool);
        KSutil_free_bytes(elist);
        KSutil_datagroup_release(&dat);
        return run;
    }
    cutselect sel;
    KStsp_cutselect_defaults(&sel);
    if (!cuttree) sel.consecutive_ones = 0;
    if (g_necklaces) sel.necklace_cuts = 1;
    double loop_secs = 0.0;
    run.improve.clock = WallClock;
    run.ones.clock = WallClock;
    KSpq_improve_stats_set(&run.improve);
    KSpq_consecutiveones_stats_set(&run.ones);
    Quiet("root_loop_bench.log", [&] {
        KStsp_cutselect_set_tols(&sel, lp, 1, 0);
        t0 = std::chrono::steady_clock::now();
        rc = KStsp_cutting_loop(lp, &sel, 1, 0, &rs);
        loop_secs = Seconds(t0);
    });
    KSpq_improve_stats_set(nullptr);
    KSpq_consecutiveones_stats_set(nullptr);
    if (rc) printf("%-10s KStsp_cutting_loop failed (%d)\n", name.c_str(), rc);
    std::ifstream log("root_loop_bench.log");
    int rounds = 0, outer = 0;
    long added = 0;
    int necks = 0;
    for (std::string line; std::getline(log, line);) {
        int k = 0;
        double sec = 0.0;
        if (sscanf(line.c_str(), "Found %d necklace cuts in %lf seconds", &k, &sec) == 2) necks += k;
        if (line.rfind("Write Pool: ", 0) == 0) {
            rounds++;
            run.pool_cuts = atoi(line.c_str() + 12);
        }
        if (line.rfind("Number of outside rounds: ", 0) == 0) outer = atoi(line.c_str() + 26);
        if (line.rfind("  Add ", 0) == 0) added += atol(line.c_str() + 6);
    }
    double value = 0.0;
    lp_value(lp, &value);
    int pnodes = 0, qnodes = 0;
    CountNodes(&lp->tree, &pnodes, &qnodes);
    KStsp_release_lp(&lp);
    KStsp_release_cutpool(&pool);
    KSutil_free_bytes(elist);
    KSutil_datagroup_release(&dat);
    run.ok = rc == 0;
    run.n = n;
    run.ecount = ecount;
    run.rounds = rounds;
    run.outer = outer;
    run.added = added;
    run.value = value;
    run.edge_secs = edge_secs;
    run.init_secs = init_secs;
    run.loop_secs = loop_secs;
    run.necks = necks;
    run.pnodes = pnodes;
    run.qnodes = qnodes;
    return run;
}

void Bench(const std::string& folder, const std::string& name, long long optimum) {
    if (optimum <= 0) {
        printf("%-10s no listed optimum\n", name.c_str());
        return;
    }
    // The earlier defaults' gap, for the share of it closed.
    double earlier_gap = 0.0;
    if (g_cuttree) {
        Run earlier = RunLoop(folder, name, optimum, false);
        if (!earlier.ok) return;
        earlier_gap = optimum - earlier.value;
    }
    Run r = RunLoop(folder, name, optimum, g_cuttree);
    if (!r.ok) return;
    char closed[32] = "-";
    if (g_cuttree && earlier_gap > 1e-9)
        snprintf(closed, sizeof closed, "%.1f", 100.0 * (earlier_gap - (optimum - r.value)) / earlier_gap);
    printf("%-10s %6d %7d %6d %6d %8ld %14.2f %7.3f %8s %9.2f %9.2f %9.2f %6ld %6d\n", name.c_str(), r.n, r.ecount,
           r.rounds, r.outer, r.added, r.value, 100.0 * (optimum - r.value) / optimum, closed, r.edge_secs,
           r.init_secs, r.loop_secs, r.ones.cuts, r.necks);
    fflush(stdout);
    const KSpq_improve_stats& s = r.improve;
    char row[512];
    snprintf(row, sizeof row,
             "%-10s %5d %8.3f %8.3f %8.3f %8.3f %7ld %7ld %7ld %7ld %7ld %6d %6d %6d %5d %7ld %7ld %6ld %6ld %8.3f",
             name.c_str(), s.calls, s.clean_secs, s.interval_secs, s.pool_secs, s.total_secs, s.tight_sets,
             s.sibling_sets, s.edges_at_one, s.intervals, s.pool_cliques, r.pnodes, r.qnodes, r.pool_cuts, r.ones.calls,
             r.ones.cliques, r.ones.offered, r.ones.conflicts, r.ones.cuts, r.ones.secs);
    g_tree_rows.push_back(row);
}

}  // namespace

int main(int argc, char** argv) {
    int a = 1;
    for (; a < argc && std::string(argv[a]).rfind("--", 0) == 0; a++) {
        if (std::string(argv[a]) == "--no-cuttree") g_cuttree = false;
        if (std::string(argv[a]) == "--necklaces") g_necklaces = true;
    }
    std::string folder = argc > a ? argv[a] : "../shared/data/tsplib";
    std::vector<std::string> names;
    for (int i = a + 1; i < argc; i++) names.push_back(argv[i]);
    if (names.empty())
        names = {"eil51", "st70", "kroA100", "ch150", "kroA200", "a280", "pcb442", "pr1002", "pcb3038"};
    folder = std::filesystem::absolute(folder).string();
    auto optima = ReadTsplibOptima(folder);
    // The loop writes its files into the current folder: a scratch folder of its own.
    char tmpl[] = "/tmp/root_loop_bench.XXXXXX";
    if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) return 1;
    printf("%-10s %6s %7s %6s %6s %8s %14s %7s %8s %9s %9s %9s %6s %6s\n", "instance", "n", "edges", "rounds",
           "outer", "cuts", "LP value", "gap %", "closed %", "edges s", "LP s", "loop s", "c1", "neck");
    for (const std::string& name : names) Bench(folder, name, optima.count(name) ? optima[name] : 0);
    printf("\ncut-tree improvement: calls, seconds (clean, intervals, pool, whole call), sets offered per source\n"
           "(tight: the old tree's tight sets; sib: unions of siblings joined at one and complements; edge: edges\n"
           "at one; intv: intervals of the node numbering; pool: pool cliques); the final tree's P and Q nodes;\n"
           "the cuts in the pool after the last round;\n"
           "consecutive ones: calls, cheap cliques, of them offered, offers that conflicted, cuts, seconds\n");
    printf("%-10s %5s %8s %8s %8s %8s %7s %7s %7s %7s %7s %6s %6s %6s %5s %7s %7s %6s %6s %8s\n", "instance", "calls",
           "clean s", "intv s", "pool s", "total s", "tight", "sib", "edge", "intv", "pool", "P", "Q", "pool c", "c1 #",
           "cliques", "offered", "confl", "c1", "c1 s");
    for (const std::string& row : g_tree_rows) printf("%s\n", row.c_str());
    std::filesystem::remove_all(tmpl);
    return 0;
}

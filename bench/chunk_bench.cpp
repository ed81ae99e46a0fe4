// Local-cut separation on the last root LP solution of the root loop (bench/root_loop_bench's
// set-up, the default separators with local cuts off). For classes and spheres at chunk sizes 8,
// 12 and 16 (sphere size two less, as the loop asks for them), the local-cut driver runs with
// lifting off, and every chunk is separated with a fault callback that only counts the fault and
// stops the chunk, as the driver does once a fault is lifted. Per run: chunks, faults, seconds,
// LP solves, oracle calls and oracle node limits per chunk, the share of oracle calls that reach
// the branch and cut after the branch and bound gave up, the chunks stopped at the iteration
// limit, and the 22 stopwatches of local-cut separation on a real clock.
//
// The counts are kept on the bench's side: the separation, the oracle and the LP solve are
// wrapped at link time, and the oracle's two solvers are replaced by counting stand-ins that
// call the real ones; none of this changes what the separation finds.
//
// Usage: chunk_bench [folder of TSPLIB files [instance ...]] (by default pr1002 and pcb3038)

#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/root_bench_support.h"
#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/lp/lp_handle.h"
#include "solver/base/util/allocator.h"
#include "solver/cuts/localcuts/chunk.h"
#include "solver/cuts/localcuts/local_cuts.h"
#include "solver/cuts/localcuts/tiny_bnb.h"
#include "solver/cuts/localcuts/tiny_bnc.h"
#include "solver/lp/tsp_lp_record.h"
#include "solver/search/pricing_steps.h"
#include "solver/tsplib/tsplib_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// What one run of the driver did, counted by the wrappers below.
struct Counts {
    long chunks = 0;        /* chunks separated */
    long faults = 0;        /* faults handed to the callback */
    long lp_solves = 0;     /* separation LP solves (the oracle's own LP not counted) */
    long oracle_calls = 0;  /* oracle calls by separation */
    long node_limits = 0;   /* oracle calls that ended at the node limit */
    long bnb_calls = 0;     /* branch and bound runs */
    long bnc_calls = 0;     /* branch and cut runs */
    double seconds = 0.0;   /* inside the separation of chunks */
};

Counts g_counts;
bool g_in_separation = false;
bool g_in_oracle = false;

int count_fault(KSchunk_graph *, KSchunk_fault *, int *stop, void *)
{
    g_counts.faults++;
    *stop = 1;
    return 0;
}

int counting_bnb(int ncount, int ecount, const int *elist, const int *elen, int depot, const int *lower,
                 const int *upper, const double *bound, int objsense, double *objval, int *xsol, int nodelimit)
{
    g_counts.bnb_calls++;
    return KStiny_bnb_msp(ncount, ecount, elist, elen, depot, lower, upper, bound, objsense, objval, xsol, nodelimit);
}

int counting_bnc(int ncount, int ecount, const int *elist, const int *elen, int depot, const int *lower,
                 const int *upper, const double *bound, int objsense, double *objval, int *xsol, int exactcheck,
                 int nodelimit)
{
    g_counts.bnc_calls++;
    return KStiny_bnc_msp(ncount, ecount, elist, elen, depot, lower, upper, bound, objsense, objval, xsol,
                          exactcheck, nodelimit);
}

const KSchunk_oracle_solvers kCountingSolvers = {counting_bnb, counting_bnc};

}  // namespace

extern "C" int __real__Z22KSchunk_separate_chunkP13KSchunk_graphP23KSchunk_separate_timingP22KSchunk_fault_callback(
    KSchunk_graph *, KSchunk_separate_timing *, KSchunk_fault_callback *);
extern "C" int __wrap__Z22KSchunk_separate_chunkP13KSchunk_graphP23KSchunk_separate_timingP22KSchunk_fault_callback(
    KSchunk_graph *c, KSchunk_separate_timing *t, KSchunk_fault_callback *)
{
    KSchunk_fault_callback counter = {count_fault, nullptr};
    const auto start = Clock::now();
    g_in_separation = true;
    const int r =
        __real__Z22KSchunk_separate_chunkP13KSchunk_graphP23KSchunk_separate_timingP22KSchunk_fault_callback(
            c, t, &counter);
    g_in_separation = false;
    g_counts.seconds += seconds_since(start);
    g_counts.chunks++;
    return r;
}

extern "C" int __real__Z14KSchunk_oraclePK13KSchunk_graphPK16chunk_inequalityPiS5_iiP21KSchunk_oracle_timing(
    const KSchunk_graph *, const chunk_inequality *, int *, int *, int, int, KSchunk_oracle_timing *);
extern "C" int __wrap__Z14KSchunk_oraclePK13KSchunk_graphPK16chunk_inequalityPiS5_iiP21KSchunk_oracle_timing(
    const KSchunk_graph *c, const chunk_inequality *ineq, int *tour, int *value, int bound, int nodelimit,
    KSchunk_oracle_timing *t)
{
    g_in_oracle = true;
    const int r =
        __real__Z14KSchunk_oraclePK13KSchunk_graphPK16chunk_inequalityPiS5_iiP21KSchunk_oracle_timing(
            c, ineq, tour, value, bound, nodelimit, t);
    g_in_oracle = false;
    g_counts.oracle_calls++;
    if (r == 1) g_counts.node_limits++;
    return r;
}

extern "C" int __real__Z8KSlp_optP9lp_handlei(lp_handle *, int);
extern "C" int __wrap__Z8KSlp_optP9lp_handlei(lp_handle *lp, int method)
{
    if (g_in_separation && !g_in_oracle) g_counts.lp_solves++;
    return __real__Z8KSlp_optP9lp_handlei(lp, method);
}

namespace {

// One run of the driver over x: counts and the stopwatches.
void run_chunks(const char *finder, int kind, int size, int ncount, int ecount, const int *elist, const double *x)
{
    g_counts = Counts{};
    bench_watches_reset();
    KSchunk_timing timing;
    KSchunk_timing_init(&timing);
    random_state rs;
    KSutil_rand_seed(1812555, &rs);
    const int nolift_count = 1 << 6;
    const int flags = kind | nolift_count | (size << 8) | ((size - 2) << 16);
    lpcut_in *cuts = nullptr;
    int cutcount = 0;
    KSchunk_oracle_set_solvers(&kCountingSolvers);
    StdoutCapture capture;
    capture.begin();
    const auto start = Clock::now();
    const int rc = KSchunk_run_local_cuts(&cuts, &cutcount, ncount, ecount, elist, x, 0.0, flags, &timing, 1, &rs);
    const double secs = seconds_since(start);
    const std::vector<std::string> lines = capture.end();
    KSchunk_oracle_set_solvers(nullptr);
    while (cuts != nullptr) {
        lpcut_in *c = cuts;
        cuts = c->next;
        KStsp_release_lpcut_in(c);
        KSutil_free_bytes(c);
    }
    int at_limit = 0;
    for (const std::string &l : lines)
        if (l.rfind("ITERATION LIMIT", 0) == 0) at_limit++;
    const Counts &k = g_counts;
    const double per = k.chunks > 0 ? 1.0 / static_cast<double>(k.chunks) : 0.0;
    printf("  %-8s %2d  chunks %6ld  faults %5ld (%5.3f a chunk)  %7.2f s (%7.3f ms a chunk; driver %.2f s)"
           "  LP solves %6.1f  oracle calls %6.1f  node limits %4ld  to branch and cut %5.1f %%"
           "  at iteration limit %d%s\n",
           finder, size, k.chunks, k.faults, k.faults * per, k.seconds, 1000.0 * k.seconds * per, secs,
           k.lp_solves * per, k.oracle_calls * per, k.node_limits,
           k.oracle_calls > 0 ? 100.0 * static_cast<double>(k.bnc_calls) / static_cast<double>(k.oracle_calls) : 0.0,
           at_limit, rc ? "  (driver failed)" : "");
    WatchReading w[22];
    chunk_watch_readings(&timing, w);
    print_watch_readings(w, 22, 4);
    fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    KSutil_alloc_keep_freed_memory();
    const std::string given = argc > 1 ? argv[1] : "../shared/data/tsplib";
    std::vector<std::string> names;
    for (int i = 2; i < argc; i++) names.push_back(argv[i]);
    if (names.empty()) names = {"pr1002", "pcb3038"};
    char resolved[PATH_MAX];
    if (realpath(given.c_str(), resolved) == nullptr) {
        fprintf(stderr, "usage: %s [tsplib folder [instance ...]]\n", argv[0]);
        return 1;
    }
    const std::string folder = resolved;
    const auto optima = ReadTsplibOptima(folder);
    if (!enter_scratch_folder("chunk_bench")) {
        fprintf(stderr, "no scratch folder\n");
        return 1;
    }
    for (const std::string &name : names) {
        RootInstance root;
        if (!build_root(folder, name, &root)) {
            printf("%-8s could not be set up\n", name.c_str());
            release_root(&root);
            continue;
        }
        RootLoop rl;
        cutselect cs;
        KStsp_cutselect_defaults(&cs);
        cs.max_chunk_size = 0;
        StdoutCapture capture;
        capture.begin();
        const auto t0 = Clock::now();
        int rc = root_loop_init(&root, &rl);
        if (rc == 0) rc = root_loop_run(&rl, &cs);
        const double loop_seconds = seconds_since(t0);
        double value = 0.0;
        int ecount = 0;
        int *elist = nullptr;
        double *x = nullptr;
        if (rc == 0) rc = lp_value(rl.lp, &value);
        if (rc == 0) rc = lp_x(rl.lp, &ecount, &elist, &x);
        capture.end();
        if (rc) {
            printf("%-8s the root loop failed (%d)\n", name.c_str(), rc);
        } else {
            auto it = optima.find(name);
            const long long optimum = it == optima.end() ? -1 : it->second;
            printf("%-8s n %d, root LP %.3f (gap %.3f %% to %lld) after %.2f s, support %d edges\n", name.c_str(),
                   root.n, value, optimum > 0 ? 100.0 * (optimum - value) / optimum : 0.0, optimum, loop_seconds,
                   ecount);
            const struct {
                const char *name;
                int kind;
            } kFinders[] = {{"classes", 0}, {"spheres", 8}};
            for (const auto &f : kFinders)
                for (int size : {8, 12, 16}) run_chunks(f.name, f.kind, size, root.n, ecount, elist, x);
        }
        KSutil_free_if(elist);
        KSutil_free_if(x);
        root_loop_release(&rl);
        release_root(&root);
    }
    return 0;
}

/*
 * Builds the root LP used by the benchmarks and keeps real-clock totals for the engine's
 * stopwatches. build_root reads a TSPLIB file, takes the union of Lin-Kernighan tours as edges,
 * builds one more tour from a greedy start, renumbers the cities in that tour's order and remaps
 * the edges to match. root_loop_init then builds the cut pool and the LP over the result,
 * root_loop_run sets tolerances and runs the loop, and root_loop_release frees both. The four
 * stopwatch wrappers share g_watches, keyed by stopwatch address; chunk_watch_readings reads it
 * and bench_watches_reset clears it.
 */
#include "bench/root_bench_support.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <unordered_map>

#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/datagroup_copy.h"
#include "solver/base/util/edge_list.h"
#include "solver/edgegen/edgegen.h"
#include "solver/lp/lp_build.h"
#include "solver/search/cutting_loop.h"
#include "solver/tours/linkern/linkern.h"
#include "solver/tsplib/tsplib_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds since the steady clock's epoch; only differences between two readings mean anything.
double now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// One stopwatch's reading on the real clock; start -1 while it is not running.
struct RealWatch {
    double start = -1.0;
    double total = 0.0;
    int count = 0;
};

// Entries are created on first use by operator[] and outlive their stopwatch, so a new record at a
// reused address would add to stale totals unless the map is cleared.
std::unordered_map<const stopwatch *, RealWatch> g_watches;

}  // namespace

// The engine's stopwatches, mirrored on the real clock. Each wrapper does what the engine's
// function does (which keeps its warnings and its printed lines) and then keeps the same
// account with real time.
extern "C" void __real__Z22KSutil_stopwatch_beginP9stopwatch(stopwatch *);
extern "C" void __wrap__Z22KSutil_stopwatch_beginP9stopwatch(stopwatch *t)
{
    __real__Z22KSutil_stopwatch_beginP9stopwatch(t);
    // Begin always restarts the interval, even on a running watch, dropping the unfinished time;
    // total and count are kept.
    g_watches[t].start = now();
}
extern "C" void __real__Z22KSutil_stopwatch_pauseP9stopwatch(stopwatch *);
extern "C" void __wrap__Z22KSutil_stopwatch_pauseP9stopwatch(stopwatch *t)
{
    __real__Z22KSutil_stopwatch_pauseP9stopwatch(t);
    RealWatch &w = g_watches[t];
    // Pausing a watch that is not running adds nothing, because start is -1.
    if (w.start >= 0.0) w.total += now() - w.start;
    w.start = -1.0;
}
extern "C" void __real__Z25KSutil_stopwatch_continueP9stopwatch(stopwatch *);
extern "C" void __wrap__Z25KSutil_stopwatch_continueP9stopwatch(stopwatch *t)
{
    __real__Z25KSutil_stopwatch_continueP9stopwatch(t);
    RealWatch &w = g_watches[t];
    // Continuing a running watch keeps its earlier start, so the interval is not cut short.
    if (w.start < 0.0) w.start = now();
}
extern "C" double __real__Z20KSutil_stopwatch_endP9stopwatchi(stopwatch *, int);
extern "C" double __wrap__Z20KSutil_stopwatch_endP9stopwatchi(stopwatch *t, int mode)
{
    const double r = __real__Z20KSutil_stopwatch_endP9stopwatchi(t, mode);
    RealWatch &w = g_watches[t];
    // Only a running watch counts a completed run; ending a paused one adds neither time nor a
    // count. The engine's own result is passed back unchanged.
    if (w.start >= 0.0) {
        w.total += now() - w.start;
        w.count++;
    }
    w.start = -1.0;
    return r;
}

bool build_root(const std::string &folder, const std::string &name, RootInstance *r)
{
    TsplibInstance inst;
    std::string error;
    KSutil_datagroup_setup(&r->dat);
    if (!ReadTsplibInstance(folder + "/" + name + ".tsp", &inst, &error)) {
        printf("%-8s %s\n", name.c_str(), error.c_str());
        return false;
    }
    // r->dat is already set up at this point, so the caller's release_root still frees it on this
    // failure.
    if (TsplibToDatagroup(inst, &r->dat)) return false;
    const int n = inst.Count();
    r->n = n;
    random_state rs;
    KSutil_rand_seed(99, &rs);
    KSedgegen_plan plan;
    KSedgegen_plan_init(&plan);
    // Ten tours, with kicks growing with size: for n = 1002, 1002 / 100 + 1 = 11 kicks.
    plan.lk_tours = 10;
    plan.lk_kicks = n / 100 + 1;
    plan.lk_quad_k = 2;
    int ecount = 0, tcount = 0;
    int *el = nullptr, *tl = nullptr;
    const double te = now();
    if (KSedgegen_edges(&plan, n, &r->dat, nullptr, &ecount, &el, 1, &rs)) return false;
    r->edge_seconds = now() - te;
    // The plan is reset so that the second call produces only a greedy tour, returned as tcount
    // edges.
    KSedgegen_plan_init(&plan);
    plan.greedy_tour = 1;
    if (KSedgegen_edges(&plan, n, &r->dat, nullptr, &tcount, &tl, 1, &rs)) {
        KSutil_free_bytes(el);
        return false;
    }
    std::vector<int> start(n), tour(n);
    int yes = 0;
    // The greedy edges must form one cycle; start then holds its node order for Lin-Kernighan to
    // begin from.
    const bool cycle = KSutil_edge_to_cycle(n, tl, &yes, start.data()) == 0 && yes;
    KSutil_free_bytes(tl);
    if (!cycle || KSlinkern_tour(n, &r->dat, ecount, el, n, n, start.data(), tour.data(), &r->tourlen, 1, -1.0, -1.0,
                                 nullptr, 1, &rs)) {
        KSutil_free_bytes(el);
        return false;
    }
    // Node i becomes the tour's i-th city, as the driver numbers them.
    std::vector<int> inv(n);
    // inv maps an old node to its tour position: tour = {4, 0, ...} gives inv[4] = 0 and inv[0] =
    // 1.
    for (int i = 0; i < n; i++) inv[tour[i]] = i;
    // After this call, new node i holds old city tour[i]; the edges below are remapped through inv
    // to stay consistent with it.
    if (KSutil_datagroup_perm(n, &r->dat, tour.data())) {
        KSutil_free_bytes(el);
        return false;
    }
    r->elist.resize(2 * ecount);
    r->elen.resize(ecount);
    for (int e = 0; e < ecount; e++) {
        r->elist[2 * e] = inv[el[2 * e]];
        r->elist[2 * e + 1] = inv[el[2 * e + 1]];
        // Lengths are taken from the permuted data with the new indices, so they match elist.
        r->elen[e] = KSutil_dat_edgelen(r->elist[2 * e], r->elist[2 * e + 1], &r->dat);
    }
    KSutil_free_bytes(el);
    return true;
}

void release_root(RootInstance *r) { KSutil_datagroup_release(&r->dat); }

int root_loop_init(RootInstance *root, RootLoop *rl)
{
    // A fixed seed makes every run on the same instance repeatable.
    KSutil_rand_seed(1812555, &rl->rs);
    int m = root->n;
    std::vector<int> ident(root->n);
    for (int i = 0; i < root->n; i++) ident[i] = i;
    // Working copies are passed to the LP set-up as non-const pointers, so root's edge set stays
    // unchanged for later runs.
    std::vector<int> el = root->elist, len = root->elen;
    const double t0 = now();
    int rc = KStsp_init_cutpool(&m, nullptr, &rl->pool);
    if (rc == 0)
        rc = KStsp_init_lp(&rl->lp, "rootbench", -1, nullptr, root->n, &root->dat, static_cast<int>(len.size()),
                           el.data(), len.data(), 0, nullptr, nullptr, 0, ident.data(), root->tourlen, rl->pool,
                           nullptr, 1, &rl->rs);
    // The time covers the pool and the LP together, and is recorded even when a call fails.
    rl->init_seconds = now() - t0;
    return rc;
}

int root_loop_run(RootLoop *rl, cutselect *cs)
{
    int rc = KStsp_cutselect_set_tols(cs, rl->lp, 1, 0);
    if (rc == 0) rc = KStsp_cutting_loop(rl->lp, cs, 1, 0, &rl->rs);
    return rc;
}

void root_loop_release(RootLoop *rl)
{
    KStsp_release_lp(&rl->lp);
    KStsp_release_cutpool(&rl->pool);
}

void StdoutCapture::begin()
{
    // Flushing first sends output already buffered to the real stdout, not into the file.
    fflush(stdout);
    saved_ = dup(1);
    log_ = tmpfile();
    // If no temporary file can be made, output is not redirected, and end() just restores the
    // saved descriptor.
    if (log_ != nullptr) dup2(fileno(log_), 1);
}

std::vector<std::string> StdoutCapture::end()
{
    std::vector<std::string> lines;
    // Flushing before restoring descriptor 1 makes sure the engine's buffered lines land in the
    // file.
    fflush(stdout);
    if (saved_ >= 0) {
        dup2(saved_, 1);
        close(saved_);
        saved_ = -1;
    }
    if (log_ == nullptr) return lines;
    rewind(log_);
    char buf[4096];
    while (fgets(buf, sizeof buf, log_) != nullptr) lines.emplace_back(buf);
    fclose(log_);
    log_ = nullptr;
    return lines;
}

bool enter_scratch_folder(const char *prefix)
{
    std::string path = std::string("/tmp/") + prefix + ".XXXXXX";
    std::vector<char> buf(path.begin(), path.end());
    buf.push_back('\0');
    // mkdtemp fills in the XXXXXX in place, which is why a writable copy of the path is used; the
    // folder is not removed afterwards.
    return mkdtemp(buf.data()) != nullptr && chdir(buf.data()) == 0;
}

void bench_watches_reset() { g_watches.clear(); }

void chunk_watch_readings(const KSchunk_timing *t, WatchReading out[22])
{
    const KSchunk_separate_timing *s = &t->separate_timing;
    const KSchunk_lift_timing *l = &t->lift_timing;
    const stopwatch *w[22] = {&t->find_shrink,
                              &t->find_locate,
                              &t->find_chunks,
                              &s->lpsolver,
                              &s->oracle_timing.bnbtsp,
                              &s->oracle_timing.tinytsp,
                              &s->oracle_timing.all,
                              &s->all,
                              &l->all,
                              &l->liberate_equality,
                              &l->liberate_fixed,
                              &l->strengthen_edges,
                              &l->strengthen_equality,
                              &l->strengthen_work,
                              &l->decompose,
                              &l->tilt_oracle,
                              &l->liberate_oracle,
                              &l->verify_oracle,
                              &l->oracle_timing.bnbtsp,
                              &l->oracle_timing.tinytsp,
                              &l->oracle_timing.all,
                              &t->localcuts};
    for (int i = 0; i < 22; i++) {
        // The oracle's watches carry the same names under separation and under lifting.
        const bool lift_oracle = w[i] == &l->oracle_timing.bnbtsp || w[i] == &l->oracle_timing.tinytsp ||
                                 w[i] == &l->oracle_timing.all;
        const char *name = w[i]->name;
        int lead = 0;
        while (name[lead] == ' ') lead++;
        snprintf(out[i].name, sizeof out[i].name, "%.*s%s%s", lead, name, lift_oracle ? "lift's " : "", name + lead);
        auto it = g_watches.find(w[i]);
        // A watch that never ran reads 0 seconds and 0 runs.
        out[i].seconds = it == g_watches.end() ? 0.0 : it->second.total;
        out[i].count = it == g_watches.end() ? 0 : it->second.count;
    }
}

void print_watch_readings(const WatchReading *w, int count, int indent)
{
    int on_line = 0;
    for (int i = 0; i < count; i++) {
        // Entries with no runs and no time are skipped and take no place on a line.
        if (w[i].count == 0 && w[i].seconds == 0.0) continue;
        if (on_line == 0) printf("%*s", indent, "");
        printf("  %-26s %9.3f s %7d", w[i].name, w[i].seconds, w[i].count);
        if (++on_line == 3) {
            printf("\n");
            on_line = 0;
        }
    }
    if (on_line) printf("\n");
}

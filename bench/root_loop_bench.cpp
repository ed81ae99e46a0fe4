// The root cutting loop as a solve runs it: the union of 10 Lin-Kernighan tours as the edge set,
// the nodes renumbered by one more Lin-Kernighan tour whose length is the upper bound, the LP
// built over them, the tolerances at level 1 and the loop with saving on (in a scratch folder).
// Each instance runs under several separator selections, each adding to an earlier one:
//
//   subtours    pool, connect, segment and exact subtour cuts
//   blossoms    subtours + fast and odd-component blossoms
//   exact       blossoms + exact blossoms
//   combs       blossoms + block combs + tightening of the LP's cuts
//   grown       combs + grown block combs + tightening of the pool's cuts
//   transform   combs + double deckers + handling + teething (the defaults)
//   all         transform + stars, clique trees from combs, clique trees from the support and
//               the four pool transformations
//   nolocal     transform + consecutive ones: the defaults with local cuts off
//   defaults    nolocal + local cuts (the defaults); --no-cuttree leaves consecutive ones off
//               in both, --necklaces adds the necklaces to both; the final cut tree's P and Q
//               nodes
//
// Per instance the edges and the seconds of setting them up; per run: nodes, rounds, outer
// rounds, cuts added, the root LP value, its gap to the listed optimum, the share of its base
// selection's gap it closes, and seconds from outside (the loop, its separation, building the
// LP). Then per separator its cuts (summed from its report lines) and seconds: the benchmark wraps each separator at link time with a clock of its own; the engine's clock stays
// at 0.0. With --lines NAME, the report lines of the last round of that instance's runs are
// printed too.
//
// Where the cut tree is improved or consecutive ones run, two more lines per run: the cut-tree
// improvement (calls; seconds of cleaning, intervals, pool and the whole call; sets offered per
// source) and the consecutive-ones calls, cliques, offers, conflicts, cuts and seconds, with the
// cuts in the pool after the last round. Those seconds are read on a real clock through the
// statistics records the two steps fill when the bench installs them; the records only count, so
// the loop's results are the same with them. Where local cuts run: their calls, cuts and seconds
// per pass (classes, spheres) and chunk size, from a link-time wrapper of the local-cut driver,
// and the 22 stopwatches of local-cut separation on a real clock (the stopwatch calls are
// wrapped too; the engine's own readings stay 0). `--only defaults` runs the defaults after
// their base.
//
// Usage: root_loop_bench [--no-cuttree] [--necklaces] [folder of TSPLIB files [--only SELECTION]
//        [--lines NAME] [instance ...]]

#include <unistd.h>

#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/root_bench_support.h"
#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/datagroup_copy.h"
#include "solver/base/util/edge_list.h"
#include "solver/base/util/random_state.h"
#include "solver/cuts/pq/consecutive_ones.h"
#include "solver/cuts/pq/cuttree.h"
#include "solver/cuts/pq/cuttree_improve.h"
#include "solver/edgegen/edgegen.h"
#include "solver/lp/lp_build.h"
#include "solver/search/cutselect.h"
#include "solver/search/cutting_loop.h"
#include "solver/search/pricing_steps.h"
#include "solver/tours/linkern/linkern.h"
#include "solver/tsplib/tsplib_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double wall_clock() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// The separators' clocks, filled by the link-time wrappers below.
enum Sep {
    SEP_CONNECT,
    SEP_SEGMENT,
    SEP_FAST,
    SEP_GH,
    SEP_BLOCK,
    SEP_GROWN,
    SEP_PR,
    SEP_SUBTOURS,
    SEP_EXACT_BLOSSOMS,
    SEP_TIGHTEN,
    SEP_TIGHTEN_CLOSE,
    SEP_DECKERS,
    SEP_DECKERS_CLOSE,
    SEP_STARS,
    SEP_HANDLING,
    SEP_CLIQUETREES,
    SEP_TEETHING,
    SEP_TIGHTEN_POOL,
    SEP_POOL_DECKERS,
    SEP_POOL_STARS,
    SEP_POOL_HANDLING,
    SEP_POOL_TEETHING,
    SEP_CUTTREE,
    SEP_CONSECUTIVE_ONES,
    SEP_NECKLACES,
    SEP_LOCAL_CUTS,
    SEP_COUNT
};

// Name and report-line prefix of each separator, in the loop's order.
const char *const kSepName[SEP_COUNT] = {
    "connect",   "segment",     "fast blossoms", "gh blossoms",  "block combs",   "grown combs",
    "pr cliquetrees", "exact subtours", "exact blossoms", "tighten_lp", "tighten_lp close",
    "double deckers", "double deckers close", "stars", "handling", "comb cliquetrees", "teething",
    "tighten pool", "pool deckers", "pool stars", "pool handling", "pool teething", "cut tree improvement",
    "consecutive ones", "necklaces", "local cuts"};
const char *const kSepLine[SEP_COUNT] = {
    " connect cuts in",        " segment cuts in",        " Fast Blossoms in",
    " Groetschel-Holland Blossoms in", " block_combs in", " grown combs in",
    " PR cliquetrees",         " exact subtours in",      " Exact Blossoms in",
    " tighten_lp cuts (viol",  " CLOSE tighten_lp cuts (viol", " double deckers (viol",
    " CLOSE double deckers (viol", " Star Inequalities (viol", " Handling Inequalities (viol",
    " comb cliquetrees (viol", " teethed combs (viol",    " tighten pool cuts (viol",
    " pool double deckers (viol", " Pool Star Inequalities (viol", " Pool Handling Inequalities (viol",
    " pool teething combs (viol", "\x01", " consecutiveones cuts in", " necklace cuts in", " LocalCuts in"};

double g_sep_seconds[SEP_COUNT];
cutpool *g_lp_cuts = nullptr;  // the LP's own cut set: calls on it are the LP steps
// The plain and the close run of one step take the same separator one after the other in a
// round; the exact subtours run before them in every round and start the pairing afresh.
int g_tighten_calls = 0;
int g_decker_calls = 0;

struct SepClock {
    Sep sep;
    Clock::time_point start = Clock::now();
    explicit SepClock(Sep s) : sep(s) {}
    ~SepClock() { g_sep_seconds[sep] += seconds_since(start); }
};

// Local cuts per pass (classes, spheres) and chunk size, and the 22 stopwatches of local-cut
// separation after the latest call, filled by the wrapper of the local-cut driver.
constexpr int kMaxChunk = 255;
struct LocalCutFigures {
    int calls[2][kMaxChunk + 1] = {};
    int cuts[2][kMaxChunk + 1] = {};
    double seconds[2][kMaxChunk + 1] = {};
    WatchReading watches[22] = {};
    bool ran = false;
};
LocalCutFigures g_local;

}  // namespace

// Link-time wrappers (-Wl,--wrap) of the separators the loop calls: each times its separator.
#define OVIX_WRAP_PLAIN(mangled, sep)                                                                          \
    extern "C" int __real_##mangled(lpcut_in **, int *, int, int, const int *, const double *);              \
    extern "C" int __wrap_##mangled(lpcut_in **c, int *n, int nc, int ec, const int *el, const double *x)    \
    {                                                                                                         \
        SepClock clock(sep);                                                                                  \
        return __real_##mangled(c, n, nc, ec, el, x);                                                         \
    }
#define OVIX_WRAP_STATS(mangled, sep)                                                                          \
    extern "C" int __real_##mangled(lpcut_in **, int *, int, int, const int *, const double *, tighten_info *); \
    extern "C" int __wrap_##mangled(lpcut_in **c, int *n, int nc, int ec, const int *el, const double *x,    \
                                    tighten_info *st)                                                         \
    {                                                                                                         \
        SepClock clock(sep);                                                                                  \
        return __real_##mangled(c, n, nc, ec, el, x, st);                                                     \
    }
#define OVIX_WRAP_TRANSFORM(mangled, lp_sep_expr, pool_sep)                                                     \
    extern "C" int __real_##mangled(cutpool *, tighten_info *, lpcut_in **, int *, int, int, const int *,     \
                                    const double *, double, int, double *, random_state *);                   \
    extern "C" int __wrap_##mangled(cutpool *p, tighten_info *st, lpcut_in **c, int *n, int nc, int ec,       \
                                    const int *el, const double *x, double lim, int cl, double *v,            \
                                    random_state *rs)                                                         \
    {                                                                                                         \
        SepClock clock(p == g_lp_cuts ? (lp_sep_expr) : (pool_sep));                                          \
        return __real_##mangled(p, st, c, n, nc, ec, el, x, lim, cl, v, rs);                                  \
    }

OVIX_WRAP_PLAIN(_Z18KStsp_connect_cutsPP8lpcut_inPiiiPKiPKd, SEP_CONNECT)
OVIX_WRAP_PLAIN(_Z18KStsp_segment_cutsPP8lpcut_inPiiiPKiPKd, SEP_SEGMENT)
OVIX_WRAP_PLAIN(_Z17KStsp_fastblossomPP8lpcut_inPiiiPKiPKd, SEP_FAST)
OVIX_WRAP_PLAIN(_Z19KStsp_ghfastblossomPP8lpcut_inPiiiPKiPKd, SEP_GH)
OVIX_WRAP_STATS(_Z19KScombs_block_combsPP8lpcut_inPiiiPKiPKdP12tighten_info, SEP_GROWN)
OVIX_WRAP_STATS(_Z19KStsp_pr_cliquetreePP8lpcut_inPiiiPKiPKdP12tighten_info, SEP_PR)
OVIX_WRAP_TRANSFORM(_Z16KStsp_tighten_lpP7cutpoolP12tighten_infoPP8lpcut_inPiiiPKiPKddiPdP12random_state,
                    (g_tighten_calls++ % 2 == 0 ? SEP_TIGHTEN : SEP_TIGHTEN_CLOSE), SEP_TIGHTEN_POOL)
OVIX_WRAP_TRANSFORM(_Z22KStsp_double_decker_lpP7cutpoolP12tighten_infoPP8lpcut_inPiiiPKiPKddiPdP12random_state,
                    (g_decker_calls++ % 2 == 0 ? SEP_DECKERS : SEP_DECKERS_CLOSE), SEP_POOL_DECKERS)
OVIX_WRAP_TRANSFORM(_Z13KStsp_star_lpP7cutpoolP12tighten_infoPP8lpcut_inPiiiPKiPKddiPdP12random_state, SEP_STARS,
                    SEP_POOL_STARS)
OVIX_WRAP_TRANSFORM(_Z17KStsp_handling_lpP7cutpoolP12tighten_infoPP8lpcut_inPiiiPKiPKddiPdP12random_state,
                    SEP_HANDLING, SEP_POOL_HANDLING)
OVIX_WRAP_TRANSFORM(_Z18KStsp_cliqutree_lpP7cutpoolP12tighten_infoPP8lpcut_inPiiiPKiPKddiPdP12random_state,
                    SEP_CLIQUETREES, SEP_CLIQUETREES)
OVIX_WRAP_TRANSFORM(_Z17KStsp_teething_lpP7cutpoolP12tighten_infoPP8lpcut_inPiiiPKiPKddiPdP12random_state,
                    SEP_TEETHING, SEP_POOL_TEETHING)

extern "C" int __real__Z20KStsp_exact_subtoursPP8lpcut_inPiiiPKiPKd(lpcut_in **, int *, int, int, const int *,
                                                                      const double *);
extern "C" int __wrap__Z20KStsp_exact_subtoursPP8lpcut_inPiiiPKiPKd(lpcut_in **c, int *n, int nc, int ec,
                                                                      const int *el, const double *x)
{
    g_tighten_calls = g_decker_calls = 0;
    SepClock clock(SEP_SUBTOURS);
    return __real__Z20KStsp_exact_subtoursPP8lpcut_inPiiiPKiPKd(c, n, nc, ec, el, x);
}
extern "C" int __real__Z17KStsp_block_combsPP8lpcut_inPiiiPKiPKdi(lpcut_in **, int *, int, int, const int *,
                                                                   const double *, int);
extern "C" int __wrap__Z17KStsp_block_combsPP8lpcut_inPiiiPKiPKdi(lpcut_in **c, int *n, int nc, int ec,
                                                                   const int *el, const double *x, int silent)
{
    SepClock clock(SEP_BLOCK);
    return __real__Z17KStsp_block_combsPP8lpcut_inPiiiPKiPKdi(c, n, nc, ec, el, x, silent);
}
extern "C" int __real__Z18KStsp_exactblossomPP8lpcut_inPiiiPKiPKdP12random_state(lpcut_in **, int *, int, int,
                                                                                 const int *, const double *,
                                                                                 random_state *);
extern "C" int __wrap__Z18KStsp_exactblossomPP8lpcut_inPiiiPKiPKdP12random_state(lpcut_in **c, int *n, int nc,
                                                                                 int ec, const int *el,
                                                                                 const double *x, random_state *rs)
{
    SepClock clock(SEP_EXACT_BLOSSOMS);
    return __real__Z18KStsp_exactblossomPP8lpcut_inPiiiPKiPKdP12random_state(c, n, nc, ec, el, x, rs);
}

extern "C" int __real__Z26KSpq_cuttree_improve_quickP12KSpq_cuttreeP7cutpooliPKiPKd(KSpq_cuttree *, cutpool *, int,
                                                                                 const int *, const double *);
extern "C" int __wrap__Z26KSpq_cuttree_improve_quickP12KSpq_cuttreeP7cutpooliPKiPKd(KSpq_cuttree *t, cutpool *p,
                                                                                 int ec, const int *el,
                                                                                 const double *x)
{
    SepClock clock(SEP_CUTTREE);
    return __real__Z26KSpq_cuttree_improve_quickP12KSpq_cuttreeP7cutpooliPKiPKd(t, p, ec, el, x);
}
extern "C" int __real__Z20KSpq_consecutiveonesPP8lpcut_inPiP12KSpq_cuttreeP7cutpooliPKiPKd(
    lpcut_in **, int *, KSpq_cuttree *, cutpool *, int, const int *, const double *);
extern "C" int __wrap__Z20KSpq_consecutiveonesPP8lpcut_inPiP12KSpq_cuttreeP7cutpooliPKiPKd(
    lpcut_in **c, int *n, KSpq_cuttree *t, cutpool *p, int ec, const int *el, const double *x)
{
    SepClock clock(SEP_CONSECUTIVE_ONES);
    return __real__Z20KSpq_consecutiveonesPP8lpcut_inPiP12KSpq_cuttreeP7cutpooliPKiPKd(c, n, t, p, ec, el, x);
}
extern "C" int __real__Z14KSpq_necklacesPP8lpcut_inPiP12KSpq_cuttreeiPKiPKdP12random_state(
    lpcut_in **, int *, KSpq_cuttree *, int, const int *, const double *, random_state *);
extern "C" int __wrap__Z14KSpq_necklacesPP8lpcut_inPiP12KSpq_cuttreeiPKiPKdP12random_state(
    lpcut_in **c, int *n, KSpq_cuttree *t, int ec, const int *el, const double *x, random_state *rs)
{
    SepClock clock(SEP_NECKLACES);
    return __real__Z14KSpq_necklacesPP8lpcut_inPiP12KSpq_cuttreeiPKiPKdP12random_state(c, n, t, ec, el, x, rs);
}

extern "C" int __real__Z22KSchunk_run_local_cutsPP8lpcut_inPiiiPKiPKddiP14KSchunk_timingiP12random_state(
    lpcut_in **, int *, int, int, const int *, const double *, double, int, KSchunk_timing *, int, random_state *);
extern "C" int __wrap__Z22KSchunk_run_local_cutsPP8lpcut_inPiiiPKiPKddiP14KSchunk_timingiP12random_state(
    lpcut_in **c, int *n, int nc, int ec, const int *el, const double *x, double th, int flags, KSchunk_timing *t,
    int silent, random_state *rs)
{
    const auto start = Clock::now();
    SepClock clock(SEP_LOCAL_CUTS);
    const int r = __real__Z22KSchunk_run_local_cutsPP8lpcut_inPiiiPKiPKddiP14KSchunk_timingiP12random_state(
        c, n, nc, ec, el, x, th, flags, t, silent, rs);
    // The loop asks for classes (no finder bit) or spheres (bit 3).
    const int pass = (flags & 15) != 0 ? 1 : 0;
    const int size = (flags >> 8) & 0xff;
    g_local.calls[pass][size]++;
    g_local.cuts[pass][size] += *n;
    g_local.seconds[pass][size] += seconds_since(start);
    g_local.ran = true;
    chunk_watch_readings(t, g_local.watches);
    return r;
}

namespace {

bool g_cuttree = true;     // the defaults run consecutive ones; --no-cuttree leaves them off
bool g_necklaces = false;  // --necklaces adds the necklaces to the defaults

// P and Q nodes of a cut tree.
void count_nodes(const KSpq_cuttree *t, int *p, int *q)
{
    *p = *q = 0;
    if (t->root == nullptr) return;
    std::vector<const cutnode *> stack{t->root};
    while (!stack.empty()) {
        const cutnode *u = stack.back();
        stack.pop_back();
        if (u->type == KSpq_CUTNODE_P) (*p)++;
        if (u->type == KSpq_CUTNODE_Q) (*q)++;
        for (const cutnode *c = u->child; c != nullptr; c = c->sibling) stack.push_back(c);
    }
}

struct Selection {
    const char *name;
    const char *base;  // the selection whose gap the share refers to, null for none
    void (*apply)(cutselect *);
};

void subtours(cutselect *s)
{
    KStsp_cutselect_defaults(s);
    s->fast_blossoms = s->gh_blossoms = s->exact_blossoms = 0;
    s->block_combs = s->grown_combs = s->pr_cliquetrees = 0;
    s->tighten_lp = s->tighten_pool = 0;
    s->double_deckers = s->star_inequalities = s->handling_inequalities = 0;
    s->comb_cliquetrees = s->teethed_combs = 0;
    s->pool_double_deckers = s->pool_star_inequalities = s->pool_handling_inequalities = 0;
    s->pool_teething_combs = 0;
    s->consecutive_ones = s->necklace_cuts = 0;
    s->max_chunk_size = 0;
}
void blossoms(cutselect *s)
{
    subtours(s);
    s->fast_blossoms = s->gh_blossoms = 1;
}
void exact(cutselect *s)
{
    blossoms(s);
    s->exact_blossoms = 1;
}
void combs(cutselect *s)
{
    blossoms(s);
    s->block_combs = s->tighten_lp = 1;
}
void grown(cutselect *s)
{
    combs(s);
    s->grown_combs = s->tighten_pool = 1;
}
void transform(cutselect *s)
{
    combs(s);
    s->double_deckers = s->handling_inequalities = s->teethed_combs = 1;
}
// The defaults as a solve uses them: transform with the cut-tree separators.
void defaults(cutselect *s)
{
    KStsp_cutselect_defaults(s);
    if (!g_cuttree) s->consecutive_ones = 0;
    if (g_necklaces) s->necklace_cuts = 1;
}
// The defaults with local cuts off, the base of the defaults' share.
void nolocal(cutselect *s)
{
    defaults(s);
    s->max_chunk_size = 0;
}
void all(cutselect *s)
{
    transform(s);
    s->star_inequalities = s->comb_cliquetrees = s->pr_cliquetrees = 1;
    s->pool_double_deckers = s->pool_star_inequalities = s->pool_handling_inequalities = 1;
    s->pool_teething_combs = 1;
}

const Selection kSelections[] = {
    {"subtours", nullptr, subtours},     {"blossoms", "subtours", blossoms}, {"exact", "subtours", exact},
    {"combs", "blossoms", combs},        {"grown", "blossoms", grown},      {"transform", "combs", transform},
    {"all", "combs", all},               {"nolocal", "transform", nolocal},
    {"defaults", "nolocal", defaults},
};

struct Result {
    double value = 0.0;
    double seconds = 0.0;
    bool ok = false;
};

// Runs the loop with stdout going to a file (its lines are the measured output), then reads it.
Result run(const std::string &name, RootInstance &root, const Selection &sel, const std::map<std::string, Result> &done,
           long long optimum, bool show_lines)
{
    Result res;
    RootLoop rl;
    for (double &s : g_sep_seconds) s = 0.0;
    g_local = LocalCutFigures{};
    bench_watches_reset();
    KSpq_improve_stats improve{};
    KSpq_consecutiveones_stats ones{};
    improve.clock = wall_clock;
    ones.clock = wall_clock;
    KSpq_improve_stats_set(&improve);
    KSpq_consecutiveones_stats_set(&ones);

    StdoutCapture capture;
    capture.begin();
    int rc = root_loop_init(&root, &rl);
    cutselect cs;
    sel.apply(&cs);
    auto t0 = Clock::now();
    if (rc == 0) {
        g_lp_cuts = &rl.lp->cuts;
        rc = root_loop_run(&rl, &cs);
    }
    res.seconds = seconds_since(t0);
    if (rc == 0) rc = lp_value(rl.lp, &res.value);
    int pnodes = 0, qnodes = 0;
    if (rl.lp != nullptr) count_nodes(&rl.lp->tree, &pnodes, &qnodes);
    const std::vector<std::string> lines = capture.end();
    root_loop_release(&rl);
    g_lp_cuts = nullptr;
    KSpq_improve_stats_set(nullptr);
    KSpq_consecutiveones_stats_set(nullptr);

    // The loop's own lines: rounds, outer rounds, cuts added, cuts per separator.
    int rounds = 0, outer = 0, added = 0, pool_cuts = 0;
    int cuts[SEP_COUNT] = {0};
    size_t last_round = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string &l = lines[i];
        int k = 0;
        if (l.rfind("Write Pool: ", 0) == 0) {
            rounds++;
            pool_cuts = atoi(l.c_str() + 12);
        }
        if (l.rfind("Found", 0) == 0 && l.find(" pool cuts (viol") != std::string::npos) last_round = i;
        if (sscanf(l.c_str(), "Number of outside rounds: %d", &k) == 1) outer = k;
        if (sscanf(l.c_str(), "  Add %d cuts", &k) == 1) added += k;
        if (l.rfind("Found", 0) == 0 && sscanf(l.c_str(), "Found %d", &k) == 1) {
            for (int s = 0; s < SEP_COUNT; s++)
                if (l.find(kSepLine[s]) != std::string::npos && l.find(" extra connect") == std::string::npos) {
                    // " pool double deckers" also holds " double deckers": take the longest match.
                    bool longer = false;
                    for (int t = 0; t < SEP_COUNT; t++)
                        if (t != s && strlen(kSepLine[t]) > strlen(kSepLine[s]) &&
                            l.find(kSepLine[t]) != std::string::npos)
                            longer = true;
                    if (!longer) cuts[s] += k;
                }
        }
    }
    if (rc) {
        printf("%-8s %-9s failed (%d)\n", name.c_str(), sel.name, rc);
        return res;
    }
    res.ok = true;
    double sep_total = 0.0;
    for (double s : g_sep_seconds) sep_total += s;
    const double gap = optimum > 0 ? 100.0 * (optimum - res.value) / optimum : 0.0;
    char share[32] = "";
    if (sel.base != nullptr && optimum > 0) {
        auto it = done.find(sel.base);
        if (it != done.end() && it->second.ok && optimum - it->second.value > 1e-9)
            snprintf(share, sizeof share, "%5.1f %%", 100.0 * (res.value - it->second.value) /
                                                          (optimum - it->second.value));
    }
    printf("%-8s %-9s n %5d  rounds %3d  outer %2d  cuts %6d  LP %14.3f  gap %6.3f %%  closed %-8s  %8.2f s"
           " (separation %8.2f s; LP built in %.2f s)\n",
           name.c_str(), sel.name, root.n, rounds, outer, added, res.value, gap, share[0] ? share : "-",
           res.seconds, sep_total, rl.init_seconds);
    for (int s = 0; s < SEP_COUNT; s++)
        if (cuts[s] > 0 || g_sep_seconds[s] > 0.0)
            printf("%28s %-22s cuts %6d  %8.3f s\n", "", kSepName[s], cuts[s], g_sep_seconds[s]);
    if (pnodes + qnodes > 0) printf("%28s cut tree: %d P nodes, %d Q nodes\n", "", pnodes, qnodes);
    if (improve.calls > 0)
        printf("%28s cut-tree improvement: %d calls, seconds clean %.3f intervals %.3f pool %.3f whole %.3f;"
               " sets offered: tight %ld sibling %ld edge %ld interval %ld pool %ld\n",
               "", improve.calls, improve.clean_secs, improve.interval_secs, improve.pool_secs, improve.total_secs,
               improve.tight_sets, improve.sibling_sets, improve.edges_at_one, improve.intervals,
               improve.pool_cliques);
    if (ones.calls > 0)
        printf("%28s consecutive ones: %d calls, %ld cliques, %ld offered, %ld conflicts, %ld cuts, %.3f s;"
               " pool after the last round %d cuts\n",
               "", ones.calls, ones.cliques, ones.offered, ones.conflicts, ones.cuts, ones.secs, pool_cuts);
    if (g_local.ran) {
        static const char *const kPass[2] = {"classes", "spheres"};
        for (int pass = 0; pass < 2; pass++) {
            bool any = false;
            for (int k = 0; k <= kMaxChunk; k++) {
                if (g_local.calls[pass][k] == 0) continue;
                if (!any) printf("%28s local cuts, %s:", "", kPass[pass]);
                any = true;
                printf("  size %d: %d calls %d cuts %.2f s;", k, g_local.calls[pass][k], g_local.cuts[pass][k],
                       g_local.seconds[pass][k]);
            }
            if (any) printf("\n");
        }
        printf("%28s local-cut stopwatches (seconds, runs):\n", "");
        print_watch_readings(g_local.watches, 22, 28);
    }
    if (show_lines) {
        printf("%28s last round:\n", "");
        for (size_t i = last_round; i < lines.size(); i++) printf("%28s %s", "", lines[i].c_str());
    }
    fflush(stdout);
    return res;
}

}  // namespace

int main(int argc, char **argv)
{
    KSutil_alloc_keep_freed_memory();
    std::string given = "../shared/data/tsplib";
    bool have_folder = false;
    std::vector<std::string> names;
    std::string only, lines_of;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--no-cuttree") {
            g_cuttree = false;
        } else if (a == "--necklaces") {
            g_necklaces = true;
        } else if (a == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (a == "--lines" && i + 1 < argc) {
            lines_of = argv[++i];
        } else if (!have_folder) {
            given = a;
            have_folder = true;
        } else {
            names.push_back(a);
        }
    }
    char resolved[PATH_MAX];
    if (realpath(given.c_str(), resolved) == nullptr) {
        fprintf(stderr,
                "usage: %s [--no-cuttree] [--necklaces] [tsplib folder [--only SELECTION] [--lines NAME] "
                "[instance ...]]\n",
                argv[0]);
        return 1;
    }
    const std::string folder = resolved;
    if (names.empty()) names = {"eil51", "st70", "kroA100", "ch150", "kroA200", "a280", "pcb442", "pr1002", "pcb3038"};
    const auto optima = ReadTsplibOptima(folder);

    // The loop writes its LP and pool every round: keep them out of the caller's folder.
    if (!enter_scratch_folder("root_loop_bench")) {
        fprintf(stderr, "no scratch folder\n");
        return 1;
    }
    for (const std::string &name : names) {
        RootInstance root;
        auto t0 = Clock::now();
        if (!build_root(folder, name, &root)) {
            printf("%-8s could not be set up\n", name.c_str());
            release_root(&root);
            continue;
        }
        auto it = optima.find(name);
        const long long optimum = it == optima.end() ? -1 : it->second;
        printf("%-8s n %d, %zu edges in %.2f s, tour %.0f, optimum %lld (set up in %.2f s)\n", name.c_str(), root.n,
               root.elen.size(), root.edge_seconds, root.tourlen, optimum, seconds_since(t0));
        std::map<std::string, Result> done;
        for (const Selection &sel : kSelections) {
            if (!only.empty() && only != sel.name) {
                // A share needs its base: run the bases of the one asked for as well.
                bool needed = false;
                for (const Selection &o : kSelections)
                    if (only == o.name && o.base != nullptr && std::string(o.base) == sel.name) needed = true;
                if (!needed) continue;
            }
            done[sel.name] = run(name, root, sel, done, optimum, name == lines_of);
        }
        release_root(&root);
    }
    return 0;
}

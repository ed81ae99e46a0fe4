// Times the LP of the exact solver from outside the engine (its clock reads 0): the root LP
// over the driver's edge set (the union of 10 chained Lin-Kernighan tours), then rounds of
// exact subtour cuts through the cut queue and of pricing over the 50 nearest neighbours until
// no cut is found; the root problem file written and read; exact pricing over all pairs and
// over the full edge set, and edge elimination with the optimum of bestSolutions.txt as the
// upper bound.
//
// Prints per instance: seconds of first_lp, of loading, of the first solve, of all
// process_cuts (and the share of building cut coefficients and sparsifying, measured by
// building and sparsifying the same rows once more on the side), of all pricing; the final LP
// value against the optimum; the seconds to write and read the root problem file; exact
// pricing seconds, pairs generated against all pairs, the exact bound against the LP value;
// elimination seconds with the edges remaining and newly fixed.
//
//   lp_bench [tsplib folder [instance ...]]   (LP_BENCH_LP_ONLY=1: the LP part alone)
//   (default instances: eil51 kroA100 pr1002 pcb3038 rl5915 usa13509)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "solver/base/cutpool/cut_coefficients.h"
#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/util/allocator.h"
#include "solver/cuts/subtour_cuts.h"
#include "solver/edgegen/edgegen.h"
#include "solver/lp/cut_rows.h"
#include "solver/lp/exact_price.h"
#include "solver/lp/lp_build.h"
#include "solver/lp/lp_pricing.h"
#include "solver/lp/lp_probfile.h"
#include "solver/tsplib/tsplib_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Engine output goes to /dev/null while it runs; the figures to the real standard output.
struct Quiet {
    FILE *saved = nullptr;
    Quiet() {
        std::fflush(stdout);
        saved = stdout;
        stdout = std::fopen("/dev/null", "w");
    }
    ~Quiet() {
        std::fclose(stdout);
        stdout = saved;
    }
};

// Builds and sparsifies the rows of the queued cuts on the side; its seconds.
double SideRows(tsp_lp_record *lp) {
    qsparse_work *work = nullptr;
    auto t0 = Clock::now();
    for (lpcut_in *c = lp->cutqueue.next; c != &lp->cutqueue; c = c->next) {
        int head = KStsp_lpcut_in_coefficients(&lp->graph, c);
        if (head == KStsp_COEFFICIENTS_FAILED) continue;
        int modcount = 0, saved = 0;
        lpcut_mod *mods = nullptr;
        if (KStsp_qsparsify(&work, &lp->graph, &head, &modcount, &mods, &saved) == 0 && mods != nullptr)
            KSutil_free_bytes(mods);
        KStsp_clear_coefficients(head, &lp->graph);
    }
    double s = Seconds(t0);
    qsparse_work_release(&work);
    return s;
}

void Run(const std::string &folder, const std::string &name, long long optimum) {
    TsplibInstance inst;
    std::string error;
    if (!ReadTsplibInstance(folder + "/" + name + ".tsp", &inst, &error)) {
        std::printf("%s: %s\n", name.c_str(), error.c_str());
        return;
    }
    datagroup dat;
    KSutil_datagroup_setup(&dat);
    if (TsplibToDatagroup(inst, &dat)) return;
    const int n = inst.Count();
    random_state rs;
    KSutil_rand_seed(99, &rs);

    KSedgegen_plan plan;
    KSedgegen_plan_init(&plan);
    plan.lk_tours = 10;
    plan.lk_quad_k = 2;
    plan.lk_kicks = n / 100 + 1;
    int ecount = 0;
    int *elist = nullptr;
    auto t0 = Clock::now();
    {
        Quiet q;
        if (KSedgegen_edges(&plan, n, &dat, nullptr, &ecount, &elist, 1, &rs)) return;
    }
    const double t_edges = Seconds(t0);
    std::vector<int> len(ecount), perm(n);
    for (int e = 0; e < ecount; e++) len[e] = KSutil_dat_edgelen(elist[2 * e], elist[2 * e + 1], &dat);
    for (int i = 0; i < n; i++) perm[i] = i;

    tsp_lp_record *lp = static_cast<tsp_lp_record *>(KSutil_alloc_bytes(sizeof(tsp_lp_record)));
    KStsp_clear_lp_record(lp);
    lp->perm = perm.data();
    lp->dat = &dat;
    int m = n;
    cutpool *pool = nullptr;
    KStsp_init_cutpool(&m, nullptr, &pool);
    lp->pool = pool;
    double t_first = 0, t_load = 0, t_solve = 0, t_cuts = 0, t_side = 0, t_price = 0;
    int rounds = 0, cuts = 0, added_edges = 0;
    bool root_failed = false;
    {
        Quiet q;
        t0 = Clock::now();
        int rc = first_lp(lp, n, name.c_str(), ecount, elist, len.data(), 1, &rs);
        t_first = Seconds(t0);
        if (rc == 0) rc = KSlp_init(&lp->lp);
        t0 = Clock::now();
        if (rc == 0) rc = load_lp(lp, 1);
        t_load = Seconds(t0);
        KSlp_release_warmstart(&lp->warmstart);
        lp->edge_life = 1000000;
        lp->cut_life = 10;
        if (rc == 0) rc = KSpq_cuttree_trivial(&lp->tree, n, 0);
        t0 = Clock::now();
        if (rc == 0) rc = KSlp_opt(lp->lp, 1);
        t_solve = Seconds(t0);
        if (rc == 0) rc = KStsp_update_result(lp);
        root_failed = rc != 0;
        edgegenerator eg;
        KStsp_init_edgegenerator(&eg, n, &dat, nullptr, 50, 1, &rs);
        for (; !root_failed;) {
            int count = 0;
            lpcut_in *found = nullptr;
            if (KStsp_exact_subtours(&found, &count, n, lp->result.ecount, lp->result.elist, lp->result.x)) break;
            if (count > 0) {
                KStsp_queue_cuts(lp, &found);
                t_side += SideRows(lp);
                int added = 0;
                t0 = Clock::now();
                int prc = process_cuts(lp, &added, 0, 1, &rs);
                t_cuts += Seconds(t0);
                if (prc) break;
                cuts += added;
            }
            double penalty = 0;
            int nadded = 0;
            t0 = Clock::now();
            int arc = KStsp_addbad_variables(lp, &eg, &penalty, &nadded, -1e-5, 0.1, 0, nullptr, 1, &rs);
            t_price += Seconds(t0);
            if (arc) break;
            added_edges += nadded;
            rounds++;
            if (count == 0 && nadded == 0) break;
        }
        KStsp_free_edgegenerator(&eg);
    }
    if (root_failed) {
        std::printf("%s: the root LP failed\n", name.c_str());
        return;
    }
    std::printf("%-9s n=%6d  edges %7d (%.2fs)  first_lp %.3fs  load %.3fs  first solve %.3fs\n", name.c_str(), n,
                ecount, t_edges, t_first, t_load, t_solve);
    std::printf("%-9s rounds %d  cuts %d  process_cuts %.3fs (rows built and sparsified: %.3fs, %.0f%%)  pricing "
                "%.3fs (%d edges added)\n",
                name.c_str(), rounds, cuts, t_cuts, t_side, t_cuts > 0 ? 100.0 * t_side / t_cuts : 0.0, t_price,
                added_edges);
    const double value = lp->result.lb;
    std::printf("%-9s LP value %.2f  optimum %lld  gap %.3f%%  LP: %d rows %d columns\n", name.c_str(), value, optimum,
                100.0 * (optimum - value) / optimum, KSlp_row_count(lp->lp), KSlp_column_count(lp->lp));

    // The root problem file.
    double t_write = 0, t_read = 0;
    {
        Quiet q;
        t0 = Clock::now();
        KStsp_write_probfile_sav(lp);
        t_write = Seconds(t0);
        tsp_lp_record *back = static_cast<tsp_lp_record *>(KSutil_alloc_bytes(sizeof(tsp_lp_record)));
        KStsp_clear_lp_record(back);
        int count = 0;
        std::string file = std::string(lp->problabel) + ".sav";
        t0 = Clock::now();
        KStsp_read_probfile(back, file.c_str(), nullptr, &count, 1);
        t_read = Seconds(t0);
        KStsp_release_lp(&back);
        std::remove(file.c_str());
        std::remove(("O" + file).c_str());
    }
    std::printf("%-9s problem file: write %.3fs  read %.3fs\n", name.c_str(), t_write, t_read);

    // LP_BENCH_LP_ONLY set: stop here (to profile the cutting and pricing alone).
    if (std::getenv("LP_BENCH_LP_ONLY") != nullptr) {
        KStsp_release_lp(&lp);
        KStsp_release_cutpool(&pool);
        KSutil_free_bytes(elist);
        KSutil_datagroup_release(&dat);
        return;
    }

    // Exact pricing over all pairs: how many the estimate lets through.
    bigguy bound = KSbigguy_ZERO;
    long long generated = 0;
    double t_exact = 0, t_elim = 0, t_exact_full = 0;
    int fixed_before = lp->nfixededges;
    {
        Quiet q;
        t0 = Clock::now();
        KStsp_exact_price(lp, &bound, 1, 0, 1);
        t_exact = Seconds(t0);
        std::vector<bigguy> npi(n), est(n), cpi(lp->cuts.cutcount + 1), qpi(lp->cuts.cliqueend + 1);
        bigguy obj;
        big_pricing_duals(lp, npi.data(), est.data(), nullptr, cpi.data(), qpi.data(), &obj);
        std::vector<bigpriced_edge> list(KStsp_EXACT_SLICE);
        int node = 0, pos = 0, finished = 0, count = 0;
        while (!finished) {
            if (big_generate_edges(lp, 0, est.data(), nullptr, KStsp_EXACT_SLICE, &count, list.data(), &node, &pos,
                                   &finished, KSbigguy_ZERO, 0))
                break;
            generated += count;
        }
        lp->exact_lowerbound = bound;
        lp->upperbound = static_cast<double>(optimum);
        t0 = Clock::now();
        KStsp_eliminate_variables(lp, 1, 1);
        t_elim = Seconds(t0);
        bigguy b2;
        t0 = Clock::now();
        KStsp_exact_price(lp, &b2, 0, 0, 1);
        t_exact_full = Seconds(t0);
    }
    const long long pairs = static_cast<long long>(n) * (n - 1) / 2;
    std::printf("%-9s exact price: all pairs %.3fs (%lld of %lld pairs priced exactly, %.4f%%), full edge set "
                "%.3fs\n",
                name.c_str(), t_exact, generated, pairs, 100.0 * generated / pairs, t_exact_full);
    std::printf("%-9s exact bound %.6f  LP value %.6f  difference %.2e\n", name.c_str(), KSbigguy_to_double(bound),
                value, value - KSbigguy_to_double(bound));
    std::printf("%-9s elimination %.3fs: %d edges remain, %d newly fixed\n\n", name.c_str(), t_elim, lp->fullcount,
                lp->nfixededges - fixed_before);
    std::fflush(stdout);

    KStsp_release_lp(&lp);
    KStsp_release_cutpool(&pool);
    KSutil_free_bytes(elist);
    KSutil_datagroup_release(&dat);
}

}  // namespace

int main(int argc, char **argv) {
    std::string folder = argc > 1 ? argv[1] : "../shared/data/tsplib";
    std::vector<std::string> names;
    for (int i = 2; i < argc; i++) names.push_back(argv[i]);
    if (names.empty()) names = {"eil51", "kroA100", "pr1002", "pcb3038", "rl5915", "usa13509"};
    std::map<std::string, long long> optima = ReadTsplibOptima(folder);
    for (const std::string &name : names) Run(folder, name, optima.count(name) ? optima[name] : 0);
    return 0;
}

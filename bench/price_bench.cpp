// Times one complete pass of the pricing edge generator over the complete graph (the x sweep)
// against a plain enumeration of all pairs, with node duals of half each node's nearest
// distance, and the 50-nearest lists by the kd-tree and by the x-sorted scans. Seconds are
// measured here (the engine's clock reads 0); "pairs" are the candidate pairs whose reduced
// cost was computed, "offered" those below the tolerance, of which "< 0" are negative. With
// these duals many edges are tight (reduced cost 0); the sweep may leave those out.
//
//   price_bench [tsplib folder [instance ...]]
//   (default instances: pr1002 pcb3038 usa13509 att532 gr666)

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/base/util/random_state.h"
#include "solver/price/price_edges.h"
#include "solver/tours/kdtree/kdtree.h"
#include "solver/tours/xnear/xnear.h"
#include "solver/tsplib/tsplib_reader.h"

namespace {

// Plain enumeration is quadratic; above this many nodes it is left out.
constexpr int kMaxPairNodes = 20000;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool KdNorm(int norm) { return (norm & KS_NORM_BITS) == KS_KD_NORM; }

// Half of each node's nearest distance, from the 1-nearest lists.
bool HalfNearest(datagroup *dat, int n, std::vector<double> *pi) {
    int ecount = 0;
    int *elist = nullptr;
    if (KSedgegen_x_k_nearest(n, 1, dat, nullptr, 1, &ecount, &elist, 1)) return false;
    pi->assign(n, 1e30);
    for (int e = 0; e < ecount; e++) {
        const int u = elist[2 * e], v = elist[2 * e + 1];
        const double half = KSutil_dat_edgelen(u, v, dat) / 2.0;
        if (half < (*pi)[u]) (*pi)[u] = half;
        if (half < (*pi)[v]) (*pi)[v] = half;
    }
    KSutil_free_bytes(elist);
    return true;
}

// The candidates the sweep hands to the reduced-cost test in one pass from position 0.
long long SweepPairs(datagroup *dat, int n, const std::vector<double>& pi) {
    xprice xp;
    if (xprice_build(1, &xp, dat, n)) return -1;
    std::vector<int> buf(n);
    long long pairs = 0;
    if (xprice_reset(pi.data(), &xp, 1, 0) == 0) {
        for (int i = 0; i < n; i++) {
            int count = 0;
            if (xprice_node(&xp, buf.data(), &count, i)) break;
            pairs += count;
        }
    }
    xprice_free(&xp);
    return pairs;
}

void Run(const char *name, datagroup *dat, int n) {
    std::vector<double> pi;
    if (!HalfNearest(dat, n, &pi)) {
        std::printf("%s: nearest lists failed\n", name);
        return;
    }
    random_state r;
    KSutil_rand_seed(99, &r);

    // One pass of the generator in batches of 20000.
    edgegenerator eg;
    const int w = 20000;
    std::vector<int> elist(2 * w), elen(w);
    long long offered = 0;
    long long negative = 0;
    auto start = std::chrono::steady_clock::now();
    if (KStsp_init_edgegenerator(&eg, n, dat, nullptr, -1, 1, &r) || KStsp_reset_edgegenerator(&eg, pi.data(), 1)) {
        std::printf("%s: generator set-up failed\n", name);
        return;
    }
    for (int finished = 0; !finished;) {
        int count = 0;
        if (KStsp_generate_edges(&eg, w, &count, elist.data(), elen.data(), &finished, 1, &r)) break;
        offered += count;
        for (int i = 0; i < count; i++)
            if (elen[i] - pi[elist[2 * i]] - pi[elist[2 * i + 1]] < -1e-9) negative++;
    }
    KStsp_free_edgegenerator(&eg);
    const double sweep = Seconds(start);
    const long long sweep_pairs = SweepPairs(dat, n, pi);

    // The same pricing by plain enumeration of every pair.
    double plain = -1;
    long long plain_offered = 0;
    long long plain_negative = 0;
    if (n <= kMaxPairNodes) {
        start = std::chrono::steady_clock::now();
        for (int u = 0; u < n; u++)
            for (int v = u + 1; v < n; v++)
            {
                const double rc = KSutil_dat_edgelen(u, v, dat) - pi[u] - pi[v];
                plain_offered += rc < KS_PRICE_EDGE_TOLERANCE;
                plain_negative += rc < -1e-9;
            }
        plain = Seconds(start);
    }

    // The 50-nearest lists: kd-tree (kd-tree norms only) and x-sorted scans.
    double kd50 = -1, x50 = -1;
    int ecount = 0;
    int *list = nullptr;
    if (KdNorm(dat->norm)) {
        start = std::chrono::steady_clock::now();
        if (KSkdtree_k_nearest(nullptr, n, 50, dat, nullptr, 1, &ecount, &list, 1, &r) == 0) kd50 = Seconds(start);
        if (list != nullptr) KSutil_free_bytes(list);
        list = nullptr;
    }
    start = std::chrono::steady_clock::now();
    if (KSedgegen_x_k_nearest(n, 50, dat, nullptr, 1, &ecount, &list, 1) == 0) x50 = Seconds(start);
    if (list != nullptr) KSutil_free_bytes(list);

    const double half_square = static_cast<double>(n) * (n - 1) / 2.0;
    std::printf("%-14s n=%7d  sweep %8.3fs pairs %12lld (%.4f of n^2/2) offered %7lld (%lld < 0)", name, n, sweep,
                sweep_pairs, sweep_pairs / half_square, offered, negative);
    if (plain >= 0) {
        std::printf("  |  all pairs %8.3fs pairs %12.0f offered %7lld (%lld < 0)", plain, half_square, plain_offered,
                    plain_negative);
    } else {
        std::printf("  |  all pairs skipped");
    }
    std::printf("  |  50-nearest kd %s x %.3fs\n", kd50 < 0 ? "   -   " : (std::to_string(kd50).substr(0, 6) + "s").c_str(),
                x50);
    std::fflush(stdout);
}

void Uniform(int n) {
    random_state r;
    KSutil_rand_seed(12345 + n, &r);
    datagroup dat;
    KSutil_datagroup_setup(&dat);
    dat.x = static_cast<double *>(KSutil_alloc_bytes(n * sizeof(double)));
    dat.y = static_cast<double *>(KSutil_alloc_bytes(n * sizeof(double)));
    for (int i = 0; i < n; i++) {
        dat.x[i] = KSutil_rand_next(&r) % 1000000;
        dat.y[i] = KSutil_rand_next(&r) % 1000000;
    }
    KSutil_dat_choose_norm(&dat, EUC_2D_NORM);
    Run(("uniform " + std::to_string(n)).c_str(), &dat, n);
    KSutil_datagroup_release(&dat);
}

}  // namespace

int main(int argc, char **argv) {
    for (int n : {1000, 10000, 100000}) Uniform(n);
    if (argc < 2) return 0;
    std::vector<std::string> names;
    for (int i = 2; i < argc; i++) names.push_back(argv[i]);
    if (names.empty()) names = {"pr1002", "pcb3038", "usa13509", "att532", "gr666"};
    for (const std::string& name : names) {
        TsplibInstance inst;
        std::string error;
        if (!ReadTsplibInstance(std::string(argv[1]) + "/" + name + ".tsp", &inst, &error)) {
            std::printf("%s: %s\n", name.c_str(), error.c_str());
            continue;
        }
        datagroup dat;
        if (TsplibToDatagroup(inst, &dat)) {
            std::printf("%s: no datagroup\n", name.c_str());
            continue;
        }
        Run(name.c_str(), &dat, inst.Count());
        KSutil_datagroup_release(&dat);
    }
    return 0;
}

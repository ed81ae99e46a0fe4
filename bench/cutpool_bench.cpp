// Cut pool figures on a fixed random instance: adding 10^5 combs on 10^4 nodes, searching the
// pool for violated cuts, writing and reading the pool file, and tightening combs.

#include <chrono>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "solver/base/cutpool/cut_file.h"
#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/cutpool/tighten.h"
#include "solver/base/lp/lpgraph.h"
#include "solver/base/util/util.h"

namespace {

// 10^4 nodes, 10^5 pool cuts, 20 timed searches and 2000 timed tightenings.
constexpr int kNodes = 10000;
constexpr int kCuts = 100000;
constexpr int kSearches = 20;
constexpr int kTightens = 2000;

double Now()
{
    // Seconds since the steady clock's epoch; only differences between two readings are used.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Returns a value in 0..n-1.
int Draw(random_state *r, int n) { return KSutil_rand_next(r) % n; }

// x = 0.5 on the edges of two random tours.
void TwoTours(random_state *r, std::vector<int> *elist, std::vector<double> *x)
{
    // Edges are keyed by (smaller end, larger end), so an edge on both tours adds up to 1.0 and an
    // edge on one tour stays at 0.5.
    std::map<std::pair<int, int>, double> w;
    std::vector<int> tour(kNodes);
    for (int t = 0; t < 2; t++) {
        for (int i = 0; i < kNodes; i++) tour[i] = i;
        // A Fisher-Yates shuffle of 0..kNodes-1 gives each random tour.
        for (int i = kNodes - 1; i > 0; i--) std::swap(tour[i], tour[Draw(r, i + 1)]);
        for (int i = 0; i < kNodes; i++) {
            int a = tour[i], b = tour[(i + 1) % kNodes];
            w[{std::min(a, b), std::max(a, b)}] += 0.5;
        }
    }
    for (const auto &[e, v] : w) {
        elist->push_back(e.first);
        elist->push_back(e.second);
        x->push_back(v);
    }
}

// A comb-shaped cut: a handle interval and three teeth across its ends and middle, so that
// pool cuts share sets as they do in a solve. Its rhs is about its left side, so that a share
// of the pool is violated.
void RandomComb(random_state *r, lpcut_in *cut)
{
    KStsp_clear_lpcut_in(cut);
    KStsp_create_lpcliques(cut, 4);
    // lo is in 1..kNodes-70 and len in 3..32, so the handle fits in 64 ints and every tooth end
    // stays in 0..kNodes-1. E.g. lo = 100, len = 5: the handle is 100..104, the teeth are {99,100}
    // and {104,105}, and the third tooth runs from 101..103 to 106..110.
    int lo = 1 + Draw(r, kNodes - 70), len = 3 + Draw(r, 30);
    int handle[64];
    for (int i = 0; i < len; i++) handle[i] = lo + i;
    KStsp_array_to_lpclique(handle, len, &cut->cliques[0]);
    int teeth[3][2] = {{lo - 1, lo}, {lo + len - 1, lo + len}, {lo + 1 + Draw(r, len - 2), lo + len + 1 + Draw(r, 5)}};
    for (int t = 0; t < 3; t++) KStsp_array_to_lpclique(teeth[t], 2, &cut->cliques[t + 1]);
    cut->rhs = 2 * len + 12;
    cut->sense = 'G';
    KStsp_construct_skeleton(cut, kNodes);
}

}  // namespace

int main()
{
    random_state r;
    KSutil_rand_seed(20240611, &r);
    std::vector<int> elist;
    std::vector<double> x;
    TwoTours(&r, &elist, &x);
    const int ecount = static_cast<int>(x.size());

    int n = kNodes;
    cutpool *pool = nullptr;
    if (KStsp_init_cutpool(&n, nullptr, &pool)) return 1;
    double t0 = Now();
    int attempts = 0;
    // Offers combs until the pool holds kCuts. attempts can exceed cutcount when an offer does not
    // raise the count.
    while (pool->cutcount < kCuts) {
        lpcut_in cut;
        RandomComb(&r, &cut);
        KStsp_add_to_cutpool_lpcut_in(pool, &cut);
        KStsp_release_lpcut_in(&cut);
        attempts++;
    }
    double t1 = Now();
    printf("add: %d cuts (%d offered) on %d nodes, %d sets: %.3f s (%.2f us per cut)\n", pool->cutcount, attempts,
           kNodes, pool->cliqueend, t1 - t0, 1e6 * (t1 - t0) / attempts);

    int found = 0;
    double viol = 0.0;
    t0 = Now();
    // found and viol are overwritten by each search, so the printed figures come from the last
    // one.
    for (int s = 0; s < kSearches; s++) {
        lpcut_in *list = nullptr;
        if (KStsp_search_cutpool(pool, &list, &found, &viol, kNodes, ecount, elist.data(), x.data(), 0, &r)) return 1;
        while (list) {
            lpcut_in *next = list->next;
            KStsp_release_lpcut_in(list);
            KSutil_free_bytes(list);
            list = next;
        }
    }
    t1 = Now();
    printf("search: %.2f ms per search of %d cuts (%d returned, largest violation %.3f)\n",
           1e3 * (t1 - t0) / kSearches, pool->cutcount, found, viol);

    t0 = Now();
    // The pool is written, then read into a second pool; both times are printed separately.
    // Afterwards the file and its backup are deleted.
    if (KStsp_write_cutpool(kNodes, "bench.pul", pool)) return 1;
    t1 = Now();
    cutpool *back = nullptr;
    n = 0;
    if (KStsp_init_cutpool(&n, "bench.pul", &back)) return 1;
    double t2 = Now();
    printf("pool file: write %.1f ms, read %.1f ms (%d cuts back)\n", 1e3 * (t1 - t0), 1e3 * (t2 - t1),
           back->cutcount);
    KStsp_release_cutpool(&back);
    KSutil_sfile_delete("bench.pul");
    KSutil_sfile_delete_backup("bench.pul");

    lpgraph g;
    KStsp_clear_lpgraph(&g);
    // Tightening works on the lp graph of the two-tour support together with its adjacency.
    if (KStsp_build_lpgraph(&g, kNodes, ecount, elist.data(), nullptr) || KStsp_build_lpadj(&g, 0, ecount)) return 1;
    tighten_info st;
    KStsp_init_tighten_info(&st);
    double gain = 0.0;
    t0 = Now();
    // Each tightening starts from a fresh random comb. The add and removal counts build up in st
    // over all 2000, and moves per comb is an integer quotient.
    for (int i = 0; i < kTightens; i++) {
        lpcut_in cut, out;
        RandomComb(&r, &cut);
        KStsp_clear_lpcut_in(&out);
        double imp = 0.0;
        KStsp_tighten_lpcut_in(&g, &cut, x.data(), &out, &st, &imp);
        gain += imp;
        KStsp_release_lpcut_in(&cut);
        KStsp_release_lpcut_in(&out);
    }
    t1 = Now();
    printf("tighten: %.1f us per comb on %d nodes (%d moves per comb, mean improvement %.3f)\n",
           1e6 * (t1 - t0) / kTightens, kNodes, (st.adds + st.removals) / kTightens, gain / kTightens);
    KStsp_release_lpgraph(&g);
    KStsp_release_cutpool(&pool);
    return 0;
}

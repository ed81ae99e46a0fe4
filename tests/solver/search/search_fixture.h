#pragma once
// Root LPs of small TSPLIB instances built as the solve driver builds them: the data group
// renumbered by a tour, so that node i is the tour's i-th city, and a sparse starting edge set.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/util/datagroup_copy.h"
#include "solver/base/util/random_state.h"
#include "solver/lp/lp_build.h"
#include "solver/search/cutselect.h"
#include "solver/tsplib/tsplib_reader.h"
#include "tests/solver/dat_fixture.h"

inline std::string TsplibDir() { return std::string(OVIX_TEST_DATA_DIR) + "/tsplib"; }

inline long long ListedOptimum(const std::string& name) {
    auto optima = ReadTsplibOptima(TsplibDir());
    auto it = optima.find(name);
    return it == optima.end() ? -1 : it->second;
}

// A TSPLIB instance renumbered by its optimal tour.
struct TourInstance {
    datagroup dat;
    int n = 0;
    std::vector<int> perm;  // perm[i]: the file's number of node i
    explicit TourInstance(const std::string& name) {
        KSutil_datagroup_setup(&dat);
        TsplibInstance inst;
        std::string error;
        EXPECT_TRUE(ReadTsplibInstance(TsplibDir() + "/" + name + ".tsp", &inst, &error)) << error;
        EXPECT_TRUE(ReadTsplibTour(TsplibDir() + "/" + name + ".opt.tour", &perm, &error)) << error;
        EXPECT_EQ(TsplibToDatagroup(inst, &dat), 0);
        n = inst.Count();
        EXPECT_EQ(KSutil_datagroup_perm(n, &dat, perm.data()), 0);
    }
    ~TourInstance() { KSutil_datagroup_release(&dat); }
    TourInstance(const TourInstance&) = delete;
    TourInstance& operator=(const TourInstance&) = delete;
    int Len(int a, int b) { return KSutil_dat_edgelen(a, b, &dat); }
};

// The tour edges (i, i+1) and each node's k nearest neighbours.
inline void StartEdges(TourInstance& in, int k, std::vector<int>* el, std::vector<int>* len) {
    std::set<std::pair<int, int>> s;
    for (int i = 0; i < in.n; ++i) s.insert({std::min(i, (i + 1) % in.n), std::max(i, (i + 1) % in.n)});
    for (int v = 0; v < in.n; ++v) {
        std::vector<std::pair<int, int>> d;
        for (int w = 0; w < in.n; ++w)
            if (w != v) d.push_back({in.Len(v, w), w});
        std::sort(d.begin(), d.end());
        for (int j = 0; j < k && j < static_cast<int>(d.size()); ++j)
            s.insert({std::min(v, d[j].second), std::max(v, d[j].second)});
    }
    el->clear();
    len->clear();
    for (auto [a, b] : s) {
        el->push_back(a);
        el->push_back(b);
        len->push_back(in.Len(a, b));
    }
}

// A root LP with its pool, released at the end of the scope.
struct RootLp {
    tsp_lp_record* lp = nullptr;
    cutpool* pool = nullptr;
    random_state rs;
    std::vector<int> tour;
    RootLp() { KSutil_rand_seed(1812555, &rs); }
    ~RootLp() {
        KStsp_release_lp(&lp);
        KStsp_release_cutpool(&pool);
    }
    RootLp(const RootLp&) = delete;
    RootLp& operator=(const RootLp&) = delete;
    tsp_lp_record* operator->() { return lp; }

    // With full, the edges are also the complete full edge set.
    int Init(int n, datagroup* dat, std::vector<int> el, std::vector<int> len, double ub,
             const char* name = "noname", bool full = false) {
        tour.resize(n);
        for (int i = 0; i < n; ++i) tour[i] = i;
        int m = n;
        EXPECT_EQ(KStsp_init_cutpool(&m, nullptr, &pool), 0);
        testing::internal::CaptureStdout();
        std::vector<int> fel = el, flen = len;
        int m2 = full ? static_cast<int>(len.size()) : 0;
        int rc = KStsp_init_lp(&lp, name, -1, nullptr, n, dat, static_cast<int>(len.size()), el.data(), len.data(), m2,
                               full ? fel.data() : nullptr, full ? flen.data() : nullptr, full ? 1 : 0, tour.data(), ub,
                               pool, nullptr, 1, &rs);
        testing::internal::GetCapturedStdout();
        return rc;
    }
    int Init(TourInstance& in, int k, double ub, const char* name = "noname") {
        std::vector<int> el, len;
        StartEdges(in, k, &el, &len);
        return Init(in.n, &in.dat, el, len, ub, name);
    }
};

// Small LPs over every pair of a few points; with full, the pairs are also the full edge set.
struct PairsLp {
    datagroup dat;
    RootLp root;
    PairsLp(const std::vector<double>& x, const std::vector<double>& y, bool full = false) {
        CoordGroup(&dat, EUC_2D_NORM, x, y);
        int n = static_cast<int>(x.size());
        std::vector<int> el, len;
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b) {
                el.push_back(a);
                el.push_back(b);
                len.push_back(KSutil_dat_edgelen(a, b, &dat));
            }
        EXPECT_EQ(root.Init(n, &dat, el, len, 1e30, "noname", full), 0);
    }
    ~PairsLp() { KSutil_datagroup_release(&dat); }
    PairsLp(const PairsLp&) = delete;
    PairsLp& operator=(const PairsLp&) = delete;
};

// Only the separators of subtour inequalities: the loop then stops at the subtour bound, with a
// fractional x on most instances.
inline void SubtourSeparatorsOnly(cutselect* sel) {
    sel->fast_blossoms = sel->gh_blossoms = sel->exact_blossoms = 0;
    sel->block_combs = sel->grown_combs = sel->pr_cliquetrees = 0;
    sel->tighten_lp = sel->tighten_pool = 0;
    sel->double_deckers = sel->star_inequalities = sel->handling_inequalities = 0;
    sel->comb_cliquetrees = sel->teethed_combs = 0;
    sel->pool_double_deckers = sel->pool_star_inequalities = sel->pool_handling_inequalities = 0;
    sel->pool_teething_combs = 0;
    sel->consecutive_ones = sel->necklace_cuts = 0;
    sel->max_chunk_size = 0;
}

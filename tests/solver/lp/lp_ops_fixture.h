#pragma once
// LPs of small instances for the LP operation tests: eil51 and att48 over a sparse edge set,
// crafted LPs of paired triangles, and a naive dense twin of the loaded LP computed from the
// record's node sets, to compare with what the LP solver holds entry by entry.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/lp/qs_prob.h"
#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/util/util.h"
#include "solver/cuts/subtour_cuts.h"
#include "solver/lp/cut_rows.h"
#include "solver/lp/lp_build.h"
#include "solver/lp/lp_check.h"
#include "solver/lp/lp_pricing.h"
#include "solver/tsplib/tsplib_reader.h"

// A TSPLIB instance as a data group, with its optimal tour.
struct Instance {
    datagroup dat;
    int n = 0;
    std::vector<int> tour;
    explicit Instance(const std::string& name) {
        KSutil_datagroup_setup(&dat);
        TsplibInstance inst;
        std::string error;
        const std::string dir = std::string(OVIX_TEST_DATA_DIR) + "/tsplib/";
        EXPECT_TRUE(ReadTsplibInstance(dir + name + ".tsp", &inst, &error)) << error;
        EXPECT_TRUE(ReadTsplibTour(dir + name + ".opt.tour", &tour, &error)) << error;
        EXPECT_EQ(TsplibToDatagroup(inst, &dat), 0);
        n = inst.Count();
    }
    ~Instance() { KSutil_datagroup_release(&dat); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    int Len(int a, int b) { return KSutil_dat_edgelen(a, b, &dat); }
};

// The tour's edges and each node's k nearest neighbours, once each, smaller end first.
inline std::vector<int> SparseEdges(Instance& in, int k) {
    std::set<std::pair<int, int>> s;
    for (int i = 0; i < in.n; ++i) {
        int a = in.tour[i], b = in.tour[(i + 1) % in.n];
        s.insert({std::min(a, b), std::max(a, b)});
    }
    for (int v = 0; v < in.n; ++v) {
        std::vector<std::pair<int, int>> d;
        for (int w = 0; w < in.n; ++w)
            if (w != v) d.push_back({in.Len(v, w), w});
        std::sort(d.begin(), d.end());
        for (int j = 0; j < k; ++j) s.insert({std::min(v, d[j].second), std::max(v, d[j].second)});
    }
    std::vector<int> el;
    for (auto [a, b] : s) {
        el.push_back(a);
        el.push_back(b);
    }
    return el;
}

// A record from KStsp_init_lp with its pool, released at the end of the scope.
struct Lp {
    tsp_lp_record* lp = nullptr;
    cutpool* pool = nullptr;
    std::vector<int> perm;
    random_state rs;
    Lp() { KSutil_rand_seed(7, &rs); }
    ~Lp() {
        KStsp_release_lp(&lp);
        KStsp_release_cutpool(&pool);
    }
    Lp(const Lp&) = delete;
    Lp& operator=(const Lp&) = delete;
    tsp_lp_record* operator->() { return lp; }

    // The root LP over the edges; 0 on success.
    int Init(int n, datagroup* dat, std::vector<int> el, const std::vector<int>& len, const char* name = "test") {
        perm.resize(n);
        for (int i = 0; i < n; ++i) perm[i] = i;
        int m = n;
        EXPECT_EQ(KStsp_init_cutpool(&m, nullptr, &pool), 0);
        std::vector<int> l = len;
        testing::internal::CaptureStdout();
        int rc = KStsp_init_lp(&lp, name, -1, nullptr, n, dat, static_cast<int>(len.size()), el.data(), l.data(), 0,
                               nullptr, nullptr, 0, perm.data(), 1e30, pool, nullptr, 1, &rs);
        testing::internal::GetCapturedStdout();
        return rc;
    }
    int Init(Instance& in, int k) {
        std::vector<int> el = SparseEdges(in, k), len;
        for (size_t e = 0; e < el.size(); e += 2) len.push_back(in.Len(el[e], el[e + 1]));
        return Init(in.n, &in.dat, el, len, "inst");
    }

    std::vector<double> X() {
        std::vector<double> x(lp->graph.ecount);
        EXPECT_EQ(KSlp_x(lp->lp, x.data()), 0);
        return x;
    }
    std::vector<int> Elist() {
        std::vector<int> el;
        for (int e = 0; e < lp->graph.ecount; ++e) {
            el.push_back(lp->graph.edges[e].ends[0]);
            el.push_back(lp->graph.edges[e].ends[1]);
        }
        return el;
    }
    double Value() {
        double v = 0;
        EXPECT_EQ(KSlp_objval(lp->lp, &v), 0);
        return v;
    }
    // Queues the exact subtour cuts of the current solution and processes them; the count.
    int SubtourRound() {
        std::vector<double> x = X();
        std::vector<int> el = Elist();
        lpcut_in* cuts = nullptr;
        int count = 0;
        testing::internal::CaptureStdout();
        EXPECT_EQ(KStsp_exact_subtours(&cuts, &count, lp->graph.ncount, lp->graph.ecount, el.data(), x.data()), 0);
        KStsp_queue_cuts(lp, &cuts);
        int added = 0;
        EXPECT_EQ(process_cuts(lp, &added, 0, 1, &rs), 0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(KStsp_lp_check(lp), 0);
        return added;
    }
};

// A comb on the first nodes of the tour: handle of 6 tour nodes, three teeth of two.
inline lpcut_in* Comb(const std::vector<int>& t, int n) {
    lpcut_in* c = static_cast<lpcut_in*>(KSutil_alloc_bytes(sizeof(lpcut_in)));
    KStsp_clear_lpcut_in(c);
    std::vector<std::vector<int>> sets = {{t[0], t[1], t[2], t[3], t[4], t[5]}, {t[0], t[20]}, {t[3], t[30]},
                                          {t[5], t[40]}};
    EXPECT_EQ(KStsp_create_lpcliques(c, 4), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(KStsp_array_to_lpclique(sets[i].data(), static_cast<int>(sets[i].size()), &c->cliques[i]), 0);
    c->rhs = 10;
    c->sense = 'G';
    EXPECT_EQ(KStsp_construct_skeleton(c, n), 0);
    return c;
}

// ---- naive twin of the loaded LP ----------------------------------------------------------------

inline bool InSet(const lpclique& c, int v) {
    for (int s = 0; s < c.segcount; ++s)
        if (c.nodes[s].lo <= v && v <= c.nodes[s].hi) return true;
    return false;
}

// The coefficient of edge (u, v) in cut i: the sets it crosses plus the mods at its ends.
inline int NaiveCoef(tsp_lp_record* lp, int i, int u, int v) {
    const lpcut& c = lp->cuts.cuts[i];
    int coef = 0;
    for (int k = 0; k < c.cliquecount; ++k) {
        const lpclique& s = lp->cuts.cliques[c.cliques[k]];
        if (InSet(s, u) != InSet(s, v)) coef++;
    }
    for (int k = 0; k < c.modcount; ++k) {
        int w = KStsp_mod_node(c.mods[k]);
        if (w == u || w == v) coef += KStsp_mod_mult(c.mods[k]);
    }
    return coef;
}

struct DenseLp {
    std::vector<double> obj, lo, up, rlo, rup;
    std::vector<std::vector<double>> a;  // rows x columns
};

inline DenseLp NaiveLp(tsp_lp_record* lp) {
    const int n = lp->graph.ncount, m = lp->graph.ecount, k = lp->cuts.cutcount;
    DenseLp d;
    d.a.assign(n + k, std::vector<double>(m, 0.0));
    for (int e = 0; e < m; ++e) {
        const lpgraph_edge& ed = lp->graph.edges[e];
        d.obj.push_back(ed.len);
        d.lo.push_back(ed.fixed || ed.branch > 0 ? 1.0 : 0.0);
        d.up.push_back(ed.branch < 0 ? 0.0 : 1.0);
        d.a[ed.ends[0]][e] = 1.0;
        d.a[ed.ends[1]][e] = 1.0;
        for (int i = 0; i < k; ++i) d.a[n + i][e] = NaiveCoef(lp, i, ed.ends[0], ed.ends[1]);
    }
    const double inf = 1e300;
    for (int v = 0; v < n; ++v) {
        d.rlo.push_back(2.0);
        d.rup.push_back(2.0);
    }
    for (int i = 0; i < k; ++i) {
        const lpcut& c = lp->cuts.cuts[i];
        double rhs = c.rhs;
        for (int q = 0; q < c.modcount; ++q) rhs += 2.0 * KStsp_mod_mult(c.mods[q]);
        d.rlo.push_back(c.sense == 'L' ? -inf : rhs);
        d.rup.push_back(c.sense == 'G' ? inf : rhs);
    }
    return d;
}

// What the LP solver holds, in the same form.
inline DenseLp SolverLp(tsp_lp_record* lp) {
    const ClpSimplex& s = lp->lp->problem->lp;
    const int rows = s.getNumRows(), cols = s.getNumCols();
    DenseLp d;
    d.a.assign(rows, std::vector<double>(cols, 0.0));
    const CoinPackedMatrix* mat = s.matrix();
    EXPECT_TRUE(mat->isColOrdered());
    for (int j = 0; j < cols; ++j) {
        d.obj.push_back(s.getObjCoefficients()[j]);
        d.lo.push_back(s.getColLower()[j]);
        d.up.push_back(s.getColUpper()[j]);
        for (CoinBigIndex q = mat->getVectorStarts()[j]; q < mat->getVectorStarts()[j] + mat->getVectorLengths()[j]; ++q)
            d.a[mat->getIndices()[q]][j] += mat->getElements()[q];
    }
    for (int i = 0; i < rows; ++i) {
        double lo = s.getRowLower()[i], up = s.getRowUpper()[i];
        d.rlo.push_back(lo < -1e290 ? -1e300 : lo);
        d.rup.push_back(up > 1e290 ? 1e300 : up);
    }
    return d;
}

inline void ExpectSameLp(const DenseLp& want, const DenseLp& got) {
    ASSERT_EQ(got.a.size(), want.a.size());
    ASSERT_EQ(got.obj.size(), want.obj.size());
    EXPECT_EQ(got.obj, want.obj);
    EXPECT_EQ(got.lo, want.lo);
    EXPECT_EQ(got.up, want.up);
    EXPECT_EQ(got.rlo, want.rlo);
    EXPECT_EQ(got.rup, want.rup);
    for (size_t i = 0; i < want.a.size(); ++i) EXPECT_EQ(got.a[i], want.a[i]) << "row " << i;
}

// ---- paired triangles ---------------------------------------------------------------------------

// Triangle t on nodes 3t .. 3t+2 (edges of length 1); triangles 2j and 2j+1 are joined by all
// nine edges between them (length 10). The degree LP takes every triangle alone; a subtour cut
// on a triangle merges it with its partner and no other.
struct Triangles {
    int n;
    std::vector<int> el, len;
    explicit Triangles(int t) : n(3 * t) {
        for (int i = 0; i < t; ++i) {
            int b = 3 * i;
            for (auto [p, q] : {std::pair{0, 1}, {1, 2}, {0, 2}}) Add(b + p, b + q, 1);
        }
        for (int j = 0; 2 * j + 1 < t; ++j)
            for (int p = 0; p < 3; ++p)
                for (int q = 0; q < 3; ++q) Add(6 * j + p, 6 * j + 3 + q, 10);
    }
    void Add(int a, int b, int l) {
        el.push_back(a);
        el.push_back(b);
        len.push_back(l);
    }
};

// A new subtour cut on triangle t (nodes 3t .. 3t+2) with the given rhs.
inline lpcut_in* TriangleCut(int t, int n, int rhs = 2) {
    lpcut_in* c = nullptr;
    EXPECT_EQ(KStsp_segment_to_subtour(&c, 3 * t, 3 * t + 2, n), 0);
    c->rhs = rhs;
    return c;
}

/*
 * Builds the inputs the Lin-Kernighan tests run on: Instance owns a datagroup read from a TSPLIB
 * file or filled with seeded random integer points, and derives nearest-neighbour edge lists and
 * cycle lengths from it. LkWorld builds, around a given cycle, every part of the search state in a
 * fixed order and joins pointers to them in one lk_state. The destructor frees each part whatever
 * the build reached. IsTour and RandomOrder check and produce node orders.
 */
#pragma once
// Instances, edge sets and a hand-built search state for the Lin-Kernighan tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"
#include "solver/tours/linkern/linkern_driver.h"
#include "solver/tours/linkern/lk_search.h"
#include "solver/tsplib/tsplib_reader.h"
#include "tests/solver/dat_fixture.h"

// A datagroup that frees itself: a TSPLIB file of tests/data/tsplib or uniform random points.
class Instance {
public:
    // ok_ is true only if both reading and conversion succeed, but n_ is taken from the read
    // instance either way.
    static Instance Tsplib(const std::string& name) {
        Instance inst;
        TsplibInstance t;
        std::string error;
        inst.ok_ = ReadTsplibInstance(std::string(OVIX_TEST_DATA_DIR) + "/tsplib/" + name + ".tsp", &t, &error) &&
                   TsplibToDatagroup(t, &inst.dat_) == 0;
        inst.n_ = t.Count();
        inst.name_ = name;
        return inst;
    }
    // Each point draws x, then y, from the seeded generator, reduced into 0 to range - 1, so a
    // seed always yields the same points.
    static Instance Uniform(int n, int range, int seed, int norm = EUC_2D_NORM) {
        Instance inst;
        random_state r;
        KSutil_rand_seed(seed, &r);
        std::vector<double> x, y;
        for (int i = 0; i < n; i++) {
            x.push_back(KSutil_rand_next(&r) % range);
            y.push_back(KSutil_rand_next(&r) % range);
        }
        CoordGroup(&inst.dat_, norm, x, y);
        inst.ok_ = true;
        inst.n_ = n;
        inst.name_ = "uniform " + std::to_string(n);
        return inst;
    }
    // The datagroup struct is copied and the source gives up ownership, so only the new Instance
    // releases it. Declaring this move constructor also removes the implicit copy constructor.
    Instance(Instance&& o) noexcept : dat_(o.dat_), n_(o.n_), ok_(o.ok_), name_(o.name_) { o.owned_ = false; }
    ~Instance() {
        if (owned_) KSutil_datagroup_release(&dat_);
    }
    Instance& operator=(const Instance&) = delete;
    datagroup *dat() { return &dat_; }
    int n() const { return n_; }
    bool ok() const { return ok_; }
    const std::string& name() const { return name_; }

    // Every node joined to its k nearest (by length, then number), each pair once.
    std::vector<int> NearestEdges(int k) {
        std::vector<int> elist;
        for (int i = 0; i < n_; i++) {
            std::vector<std::pair<int, int>> d;
            for (int j = 0; j < n_; j++)
                if (j != i) d.emplace_back(KSutil_dat_edgelen(i, j, &dat_), j);
            std::sort(d.begin(), d.end());
            for (int q = 0; q < k && q < static_cast<int>(d.size()); q++) {
                const int j = d[q].second;
                bool seen = false;
                for (size_t e = 0; e < elist.size() && !seen; e += 2)
                    seen = (elist[e] == j && elist[e + 1] == i) || (elist[e] == i && elist[e + 1] == j);
                if (!seen) {
                    elist.push_back(i);
                    elist.push_back(j);
                }
            }
        }
        return elist;
    }

    // The modulo closes the cycle with the edge from the last node back to the first. An empty
    // cycle gives 0.
    double Length(const std::vector<int>& cycle) {
        double len = 0;
        for (size_t i = 0; i < cycle.size(); i++) len += KSutil_dat_edgelen(cycle[i], cycle[(i + 1) % cycle.size()], &dat_);
        return len;
    }

private:
    Instance() { KSutil_datagroup_setup(&dat_); }
    datagroup dat_;
    int n_ = 0;
    bool ok_ = false;
    bool owned_ = true;
    std::string name_;
};

// The cycle is taken by value, so sorting it leaves the caller's order intact.
inline bool IsTour(std::vector<int> cycle, int n) {
    if (static_cast<int>(cycle.size()) != n) return false;
    std::sort(cycle.begin(), cycle.end());
    for (int i = 0; i < n; i++)
        if (cycle[i] != i) return false;
    return true;
}

inline std::vector<int> RandomOrder(int n, int seed) {
    random_state r;
    KSutil_rand_seed(seed, &r);
    std::vector<int> c(n);
    lk_random_cycle(n, c.data(), &r);
    return c;
}

// The search state of one Lin-Kernighan run, built by hand around a given tour.
class LkWorld {
public:
    // The && chain stops at the first part that fails, leaving ok_ false. The later parts keep the
    // null initialisers given below, and the destructor still frees every one. A negative
    // undo_limit means lk_undo_limit(n) is used.
    LkWorld(datagroup *dat, int n, const std::vector<int>& elist, const std::vector<int>& cycle, int seed,
            int undo_limit = -1)
        : n_(n) {
        KSutil_rand_seed(seed, &rstate_);
        KSutil_ptr_pool_setup(&intptrs_);
        KSutil_ptr_pool_setup(&edgelooks_);
        ok_ = build_distobj(dat, &D_, n) == 0 &&
              buildgraph(&G_, n, static_cast<int>(elist.size() / 2), elist.data(), &D_) == 0 &&
              build_adddel(n, &E_) == 0 && build_aqueue(n, &Q_, &intptrs_) == 0 &&
              init_flipstack(&fstack_, LK_FLIP_LIMIT, 0) == 0 &&
              init_flipstack(&undo_, undo_limit < 0 ? lk_undo_limit(n) : undo_limit, LK_UNDO_SPARE) == 0 &&
              twolevel_setup(&F_, n, cycle.data()) == 0;
        G_.rstate = &rstate_;
        // S_ holds pointers into this object, so the deleted copy and the move that is therefore
        // not declared keep those pointers from dangling.
        S_ = {&G_, &D_, &E_, &Q_, &F_, &fstack_, &intptrs_, &edgelooks_};
    }
    ~LkWorld() {
        aqueue_free(&Q_, &intptrs_);
        adddel_free(&E_);
        free_flipstack(&fstack_);
        free_flipstack(&undo_);
        twolevel_free(&F_);
        lk_graph_free(&G_);
        distobj_free(&D_);
        lk_pools_release(&intptrs_, &edgelooks_);
    }
    LkWorld(const LkWorld&) = delete;
    LkWorld& operator=(const LkWorld&) = delete;

    bool ok() const { return ok_; }
    lk_state *state() { return &S_; }
    flipstack *undo() { return &undo_; }
    twolevel_list *list() { return &F_; }
    distobj *cache() { return &D_; }
    lk_graph *graph() { return &G_; }
    std::vector<int> Tour() {
        std::vector<int> out(n_);
        twolevel_cycle(&F_, out.data());
        return out;
    }
    void QueueAll() {
        for (int i = 0; i < n_; i++) aqueue_push(&intptrs_, i, &Q_);
    }
    int OutstandingEdgelooks() { return edgelook_pool_count_outstanding(&edgelooks_); }
    // Counts queued nodes by walking the queue from its head.
    int Queued() {
        int k = 0;
        for (intptr *ip = Q_.head; ip != nullptr; ip = ip->next) k++;
        return k;
    }

private:
    int n_;
    bool ok_ = false;
    random_state rstate_;
    ptr_pool intptrs_;
    ptr_pool edgelooks_;
    distobj D_{nullptr, nullptr, nullptr, 0};
    lk_graph G_{nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr};
    adddel E_{nullptr, nullptr};
    aqueue Q_{nullptr, nullptr, nullptr};
    flipstack fstack_{nullptr, 0, 0, 0};
    flipstack undo_{nullptr, 0, 0, 0};
    twolevel_list F_{nullptr, nullptr, 0, 0, 0, 0};
    lk_state S_;
};

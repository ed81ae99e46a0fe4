// The union of the generators a plan asks for.

#include "solver/edgegen/edgegen.h"

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/stopwatch.h"
#include "solver/edgegen/edgegen_work.h"

// Sets every field to 0, so a plan fresh from here turns every generator off until the caller sets
// the ones it wants.
void KSedgegen_plan_init(KSedgegen_plan *plan)
{
    *plan = KSedgegen_plan{};
}

namespace {

// Builds the shared kd-tree before the first generator that uses it.
int need_tree(edgegen_work *w)
{
    // Returns at once when the tree is already built or the norm class has no kd-tree. That is why
    // callers may call it before every generator, and why other norm classes never build a tree.
    if (w->kt_built || w->norm_class != EDGEGEN_KD) return 0;
    if (call_kdtree_build(w)) {
        fprintf(stderr, "call_kdtree_build failed\n");
        return 1;
    }
    return 0;
}

// Runs the generators in a fixed order: the ones that need no tree or check it themselves, then
// the table of steps below. The first failure prints its line and returns 1, so later generators
// never run. Edges already added stay in the table for the caller to give back.
int run_generators(edgegen_work *w, const KSedgegen_plan *p)
{
    // Random edges come first and need no tree.
    if (p->random_edges && call_random_edge(w, p->random_edges)) {
        fprintf(stderr, "call_random_edge failed\n");
        return 1;
    }
    if (p->near_k) {
        if (need_tree(w)) return 1;
        if (call_nearest(w, p->near_k)) {
            fprintf(stderr, "call_nearest failed\n");
            return 1;
        }
    }
    if (p->quad_k) {
        if (need_tree(w)) return 1;
        if (call_quadnearest(w, p->quad_k)) {
            fprintf(stderr, "call_quadnearest failed\n");
            return 1;
        }
    }
    if (p->delaunay_edges && call_delaunay(w)) {
        fprintf(stderr, "call_delaunay failed\n");
        return 1;
    }
    // On a norm class without a kd-tree this only prints a notice on stdout and carries on. It is
    // not a failure.
    if (p->mlinkern_iterations) {
        if (w->norm_class != EDGEGEN_KD) {
            printf("Cannot run matching Lin-Kernighan with this norm\n");
            fflush(stdout);
        } else {
            if (need_tree(w)) return 1;
            if (call_mlinkern(w, p->mlinkern_iterations)) {
                fprintf(stderr, "call_mlinkern failed\n");
                return 1;
            }
        }
    }
    // Random tours need no tree either.
    if (p->random_tours && call_random_tour(w, p->random_tours)) {
        fprintf(stderr, "call_random_tour failed\n");
        return 1;
    }
    // The rest all use the tree on kd-tree norms.
    struct step {
        int field;
        int (*run)(edgegen_work *, const KSedgegen_plan *);
        const char *failure;
    };
    // Entries run in array order. A nonzero field turns its entry on. The lambdas capture nothing,
    // so they convert to the plain function pointer in step.
    const step steps[] = {
        {p->nn_tours, [](edgegen_work *x, const KSedgegen_plan *q) { return call_nearest_tour(x, q->nn_tours); },
         "call_nearest_tour failed"},
        {p->greedy_tour, [](edgegen_work *x, const KSedgegen_plan *) { return call_greedy_tour(x); },
         "call_greedy_tour failed"},
        {p->boruvka_tour, [](edgegen_work *x, const KSedgegen_plan *) { return call_boruvka_tour(x); },
         "call_boruvka_tour failed"},
        {p->qboruvka_tour, [](edgegen_work *x, const KSedgegen_plan *) { return call_qboruvka_tour(x); },
         "call_qboruvka_tour failed"},
        {p->twoopt_tours,
         [](edgegen_work *x, const KSedgegen_plan *q) { return call_twoopt_tour(x, q->twoopt_tours, 0); },
         "call_twoopt_tour failed"},
        {p->twohalfopt_tours,
         [](edgegen_work *x, const KSedgegen_plan *q) { return call_twoopt_tour(x, q->twohalfopt_tours, 1); },
         "call_twoopt_tour failed"},
        {p->threeopt_tours,
         [](edgegen_work *x, const KSedgegen_plan *q) { return call_threeopt_tour(x, q->threeopt_tours); },
         "call_threeopt_tour failed"},
        {p->lk_tours, [](edgegen_work *x, const KSedgegen_plan *q) { return call_linkern(x, q); },
         "call_linkern failed"},
        {p->spanning_tree, [](edgegen_work *x, const KSedgegen_plan *) { return call_spanning_tree(x); },
         "call_spanning_tree failed"},
        {p->nn_twomatches,
         [](edgegen_work *x, const KSedgegen_plan *q) { return call_nearest_twomatch(x, q->nn_twomatches); },
         "call_nearest_twomatch failed"},
        {p->f2match,
         [](edgegen_work *x, const KSedgegen_plan *q) { return call_f2match(x, q->f2match_basic, q->f2match_priced); },
         "call_f2match failed"},
        {p->f2match_near_k,
         [](edgegen_work *x, const KSedgegen_plan *q) {
             return call_f2match_nearest(x, q->f2match_near_k, q->f2match_near_basic, q->f2match_near_priced);
         },
         "call f2match_nearest failed"},
    };
    for (const step& s : steps) {
        // need_tree is a no-op for norm classes without a kd-tree, so those generators run their
        // own fallbacks.
        if (!s.field) continue;
        if (need_tree(w)) return 1;
        if (s.run(w, p)) {
            fprintf(stderr, "%s\n", s.failure);
            return 1;
        }
    }
    return 0;
}

}  // namespace

// The outputs are set to 0 and null first, so every failure, including the early node-count check,
// hands back an empty result.
int KSedgegen_edges(const KSedgegen_plan *plan, int ncount, datagroup *dat, const double *weights, int *ecount,
                    int **elist, int silent, random_state *rstate)
{
    int rc = 0;
    ptr_pool pool;
    edge_table table;
    edgegen_work w;
    const double start = KSutil_now_seconds();

    *ecount = 0;
    *elist = nullptr;
    // Returns before the pool or table exist, so nothing needs freeing here.
    if (ncount < 3) {
        fprintf(stderr, "Cannot run KSedgegen_edges in an %d node graph\n", ncount);
        return 1;
    }
    KSutil_ptr_pool_setup(&pool);
    // A null list lets CLEANUP tell whether the table was ever set up.
    table.lists_by_low = nullptr;
    w.ncount = ncount;
    w.dat = dat;
    w.weights = weights;
    w.silent = silent;
    w.rstate = rstate;
    KSutil_dat_norm_code(dat, &w.norm);
    w.norm_class = edgegen_class_of(w.norm);
    // kt_built starts at 0, so CLEANUP releases the tree only when a generator built it.
    w.kt_built = 0;
    w.table = &table;
    if (edge_table_init(&table, ncount, &pool)) {
        fprintf(stderr, "Out of memory in KSedgegen_edges\n");
        rc = 1;
        goto CLEANUP;
    }

    if (run_generators(&w, plan)) {
        rc = 1;
        goto CLEANUP;
    }
    // Reports the count now, because collect_table_edges leaves the table empty.
    edgegen_report(&w, "Edgegen total edges: %d (%.2f seconds)\n", table.edge_count, KSutil_now_seconds() - start);
    if (collect_table_edges(ecount, elist, &table, ncount)) {
        fprintf(stderr, "collect_table_edges failed\n");
        rc = 1;
        goto CLEANUP;
    }

CLEANUP:
    // The tree is released on success and failure alike.
    if (w.kt_built) KSkdtree_release(&w.kt);
    if (table.lists_by_low != nullptr) {
        // Gives back what a failure left in the table, then counts the items still out.
        intptr_edge_release(ncount, table.lists_by_low, &pool, "kdnear");
        KSutil_free_bytes(table.lists_by_low);
    }
    // The pool is dropped only after every table item has gone back to it.
    KSutil_ptr_pool_drop(&pool);
    // On failure, any list made is freed and the outputs return to 0 and null, matching the
    // early-return state.
    if (rc) {
        if (*elist != nullptr) KSutil_free_bytes(*elist);
        *elist = nullptr;
        *ecount = 0;
    }
    return rc;
}

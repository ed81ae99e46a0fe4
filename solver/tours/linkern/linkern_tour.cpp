// The entry point of chained Lin-Kernighan.

#include <cstdio>
#include <cstring>

#include "solver/base/util/allocator.h"
#include "solver/base/util/stopwatch.h"
#include "solver/tours/intptr_pool.h"
#include "solver/tours/linkern/linkern.h"
#include "solver/tours/linkern/linkern_driver.h"

namespace {

// A repeated or out-of-range node would be read as an index everywhere below.
bool is_permutation(int ncount, const int *cycle)
{
    char *seen = static_cast<char *>(KSutil_alloc_bytes(ncount));
    // If the scratch array cannot be allocated, the cycle is treated as not a permutation, so the
    // caller reports it as invalid.
    if (seen == nullptr) return false;
    bool ok = true;
    for (int i = 0; i < ncount; i++) seen[i] = 0;
    for (int i = 0; i < ncount && ok; i++) {
        const int v = cycle[i];
        // The first bad entry ends the scan, e.g. ncount 3 and {0, 2, 2} fail at the third entry,
        // because 2 is already seen.
        ok = v >= 0 && v < ncount && !seen[v];
        if (ok) seen[v] = 1;
    }
    KSutil_free_bytes(seen);
    return ok;
}

}  // namespace

// Builds the length cache and a starting cycle (a copy of incycle or a random one). For four or
// more nodes it then runs repeated Lin-Kernighan on that cycle. On success, outcycle (if given)
// gets the tour and *val its length; on the early exits *val stays 0. Returns 0 on success and 1
// on failure.
int KSlinkern_tour(int ncount, datagroup *dat, int ecount, const int *elist, int stallcount, int repeatcount,
                   const int *incycle, int *outcycle, double *val, int silent, double time_bound, double length_bound,
                   const char *saveit_name, int kicktype, random_state *rstate)
{
    int rc = 0;
    int *cycle = nullptr;
    lk_graph G;
    distobj D;
    ptr_pool intptr_world;
    ptr_pool edgelook_world;
    double start;
    double len = 0.0;
    int norm = 0;

    // Every owned pointer starts out empty, so CLEANUP can be reached from any failure point
    // below.
    G.lists = nullptr;
    G.list_space = nullptr;
    G.degree = nullptr;
    G.stamp = nullptr;
    G.stamp_counter = 0;
    G.ncount = 0;
    G.rstate = rstate;
    D.dat = dat;
    D.values = nullptr;
    D.keys = nullptr;
    D.mask = 0;
    KSutil_ptr_pool_setup(&intptr_world);
    KSutil_ptr_pool_setup(&edgelook_world);
    *val = 0.0;

    if (!silent) {
        printf("linkern ...\n");
        fflush(stdout);
    }
    start = KSutil_now_seconds();

    // Below 10 nodes no kicks are made; only the first full pass runs.
    if (ncount < 10 && repeatcount > 0) {
        printf("Less than 10 nodes, setting repeatcount to 0\n");
        fflush(stdout);
        repeatcount = 0;
    }
    KSutil_dat_norm_code(dat, &norm);
    // Geometric kicks need the kd-tree, which is only built for kd norms; any other norm falls
    // back to close kicks.
    if (kicktype == LK_KICK_GEOMETRIC && (norm & KS_NORM_BITS) != KS_KD_NORM) {
        if (!silent) {
            printf("Setting kick type to close\n");
            fflush(stdout);
        }
        kicktype = LK_KICK_CLOSE;
    }
    // No nodes: returns 0 with *val left at 0 and outcycle untouched.
    if (ncount < 1) goto CLEANUP;
    if (incycle != nullptr && !is_permutation(ncount, incycle)) {
        fprintf(stderr, "the starting cycle is no permutation of 0..%d\n", ncount - 1);
        rc = 1;
        goto CLEANUP;
    }

    cycle = static_cast<int *>(KSutil_alloc_bytes(ncount * sizeof(int)));
    if (cycle == nullptr) {
        fprintf(stderr, "out of memory in linkern\n");
        rc = 1;
        goto CLEANUP;
    }
    if (build_distobj(dat, &D, ncount)) {
        fprintf(stderr, "build_distobj failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // The input is copied because incycle is const and the search rewrites cycle in place.
    if (incycle != nullptr) {
        memcpy(cycle, incycle, ncount * sizeof(int));
    } else {
        lk_random_cycle(ncount, cycle, rstate);
    }
    len = lk_cycle_length(ncount, cycle, &D);
    if (!silent) {
        printf("Starting Cycle: %.0f\n", len);
        fflush(stdout);
    }

    // Below four nodes the tour list cannot be built, and every cycle is optimal anyway.
    if (ncount >= 4) {
        // The queue draws its items from intptr_world; ncount items cover a queue holding every
        // node at once.
        if (intptr_pool_grow(ncount, &intptr_world)) {
            fprintf(stderr, "Unable to allocate initial intptrs\n");
            rc = 1;
            goto CLEANUP;
        }
        if (edgelook_pool_grow(&edgelook_world, LK_INITIAL_EDGELOOKS)) {
            fprintf(stderr, "Unable to allocate initial edgelooks\n");
            rc = 1;
            goto CLEANUP;
        }
        if (buildgraph(&G, ncount, ecount, elist, &D)) {
            fprintf(stderr, "buildgraph failed\n");
            rc = 1;
            goto CLEANUP;
        }
        // buildgraph clears the graph, rstate included, so the random state has to be set again
        // afterward.
        G.rstate = rstate;
        // len goes in as the starting length and comes back as the best length found.
        rc = repeated_lin_kernighan(&G, &D, cycle, stallcount, repeatcount, &len, time_bound, length_bound,
                                    saveit_name, silent, kicktype, &intptr_world, &edgelook_world, rstate);
        if (rc) {
            fprintf(stderr, "repeated_lin_kernighan failed\n");
            goto CLEANUP;
        }
    }

    if (!silent) {
        printf("Best cycle length: %.0f\n", len);
        printf("Lin-Kernighan Running Time: %.2f\n", KSutil_now_seconds() - start);
        fflush(stdout);
    }
    // outcycle is optional; with fewer than four nodes it receives the starting cycle unchanged.
    if (outcycle != nullptr) memcpy(outcycle, cycle, ncount * sizeof(int));
    *val = len;

CLEANUP:
    if (cycle != nullptr) KSutil_free_bytes(cycle);
    lk_graph_free(&G);
    distobj_free(&D);
    lk_pools_release(&intptr_world, &edgelook_world);
    return rc;
}

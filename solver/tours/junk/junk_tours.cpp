// Nearest-neighbour, greedy and Quick-Boruvka tours by full scans.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/tours/junk/candidate_tours.h"
#include "solver/tours/junk/junk.h"

namespace {

// Adapts the full scan to candidate_tour_kind's callback: ctx carries the datagroup, and no
// weights are used.
int scan_nearest_unmarked(void *ctx, int ncount, int p, const char *marks)
{
    return junk_nearest_unmarked(static_cast<datagroup *>(ctx), nullptr, ncount, p, marks);
}

// The closing step needs two path ends, and the arrays one entry per node.
bool too_small_for_candidate_tour(int ncount)
{
    // ncount 0 or 1 is refused, while 2 is accepted; the nearest-neighbour tour refuses 2 as well.
    if (ncount >= 2) return false;
    fprintf(stderr, "Cannot find tour in an %d node graph\n", ncount);
    return true;
}

}  // namespace

int KSedgegen_junk_nearest_neighbor_tour(int ncount, int start, datagroup *dat, int *outcycle, double *val,
                                         int silent)
{
    int rc = 0;
    char *marks = nullptr;
    double len = 0.0;
    int current = start;

    *val = 0.0;
    if (!silent) {
        printf("This is a JUNK norm, so expect a quadratic running time\n");
        fflush(stdout);
    }
    // The JUNK notice is printed before this check, so a refused call still shows it.
    if (ncount <= 2) {
        fprintf(stderr, "Cannot find tour in an %d node graph\n", ncount);
        return 1;
    }
    marks = static_cast<char *>(KSutil_alloc_bytes(ncount * sizeof(char)));
    if (marks == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < ncount; i++) marks[i] = 0;
    // Position 0 is the start; each later position holds the node reached at step i.
    if (outcycle != nullptr) outcycle[0] = start;
    for (int i = 1; i < ncount; i++) {
        // Marking the current node before the search keeps it from choosing itself or going back.
        // After ncount - 1 steps every node has been visited once.
        marks[current] = 1;
        const int next = junk_nearest_unmarked(dat, nullptr, ncount, current, marks);
        if (outcycle != nullptr) outcycle[i] = next;
        len += KSutil_dat_edgelen(current, next, dat);
        current = next;
    }
    // The closing edge back to start completes the cycle length. For example, three nodes visited
    // 0, 2, 1 add lengths (0,2), (2,1) and (1,0).
    len += KSutil_dat_edgelen(current, start, dat);
    *val = len;

CLEANUP:
    if (marks != nullptr) KSutil_free_bytes(marks);
    return rc;
}

int KSedgegen_junk_greedy_tour(int ncount, datagroup *dat, int *outcycle, double *val, int ecount,
                               const int *elist, int silent)
{
    // The heading is printed before the size check, so a refused call still shows it.
    if (!silent) {
        printf("Grow a greedy tour \n");
        fflush(stdout);
    }
    if (too_small_for_candidate_tour(ncount)) return 1;
    // The kind bundles the full-scan search with this module's datagroup as its context for the
    // shared construction.
    const candidate_tour_kind kind = {scan_nearest_unmarked, dat, "Out of memory in KSedgegen_junk_greedy_tour\n"};
    return candidate_greedy_tour(&kind, ncount, dat, outcycle, val, ecount, elist, silent);
}

int KSedgegen_junk_qboruvka_tour(int ncount, datagroup *dat, int *outcycle, double *val, int ecount,
                                 const int *elist, int silent)
{
    if (!silent) {
        printf("Grow a Quick-Boruvka tour \n");
        fflush(stdout);
    }
    // A refused call returns here with *val untouched, because the shared construction is the one
    // that zeroes it.
    if (too_small_for_candidate_tour(ncount)) return 1;
    const candidate_tour_kind kind = {scan_nearest_unmarked, dat, "Out of memory in KSedgegen_junk_greedy_tour\n"};
    return candidate_qboruvka_tour(&kind, ncount, dat, outcycle, val, ecount, elist);
}
